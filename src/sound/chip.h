// The sound chip of one channel: a SID in the selected engine, with the DIGIMAX beside it.
#pragma once

#include "core/types.h"
#include "sound/engine.h"

#include <memory>
#include <string>

struct sound_chip {
    const sid_engine *engine = nullptr;
    std::unique_ptr<sid_engine_state> state;
};

// The engine starts from what the CPU last wrote to that channel's SID.
sound_chip sound_chip_open(int channel);

[[nodiscard]] bool sound_chip_init(sound_chip &chip, int rate, int cycles_per_second);
uint8_t sound_chip_read(sound_chip &chip, int reg);
void sound_chip_store(sound_chip &chip, int reg, uint8_t value);
void sound_chip_reset(sound_chip &chip, cpu_clock clock);
int sound_chip_calculate_samples(sound_chip &chip, sample_target target, int &cycle_budget);
void sound_chip_clock_overflow(sound_chip &chip, cpu_clock amount);
std::string sound_chip_dump_state(const sound_chip &chip);

// The number of channels that the settings ask for.
int sound_chip_channels();
