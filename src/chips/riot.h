// The MOS 6532 RAM-I/O-Timer: two ports, an interval timer with a prescaler and an edge detector on PA7. The RAM is
// left to the owner's memory map.
#pragma once

#include "chips/read_clock.h"
#include "core/alarm.h"
#include "core/clock_guard.h"
#include "core/log.h"
#include "core/snapshot.h"
#include "core/types.h"

#include <array>
#include <string>

enum riot_port_register : uint8_t { riot_ora, riot_ddra, riot_orb, riot_ddrb };

struct riot_context;

// Every hook may be null but the two port reads. Port values are pin levels.
struct riot_hooks {
    void (*restore_port_a)(riot_context &, uint8_t value) = nullptr; // from a snapshot
    void (*restore_port_b)(riot_context &, uint8_t value) = nullptr;
    void (*store_port_a)(riot_context &, uint8_t value) = nullptr;
    void (*store_port_b)(riot_context &, uint8_t value) = nullptr;
    uint8_t (*read_port_a)(riot_context &) = nullptr; // the finished byte, outputs included
    uint8_t (*read_port_b)(riot_context &) = nullptr;
    void (*reset_hook)(riot_context &) = nullptr;
    void (*set_interrupt)(riot_context &, bool asserted) = nullptr;
    void (*restore_interrupt)(riot_context &) = nullptr; // the output is asserted in a snapshot
};

// The alarm refers to the context, so it must stay where it is once it has been initialised.
struct riot_context {
    // Filled by the owner before riot_init.
    std::string name; // of the log, the alarm and the snapshot module
    cpu_clock *clock = nullptr;
    const bool *rmw_flag = nullptr;
    void *owner = nullptr;
    riot_hooks hooks;

    // For the hooks to read.
    std::array<uint8_t, 4> ports{};
    uint8_t old_port_a = 0xff; // the levels last given to the store hooks
    uint8_t old_port_b = 0xff;

    // The rest is the chip's own. The timer stood at start_count at write_clock.
    cpu_clock write_clock = 0;
    uint8_t start_count = 0xff;
    cpu_clock divider = 1;
    bool timer_interrupt_enabled = false;
    alarm_entry *alarm = nullptr;

    uint8_t edge_control = 0;
    uint8_t interrupt_flags = 0;
    bool interrupt_line = false;

    chip_read_clock reads;
    uint8_t last_read = 0;
    bool enabled = false;
    log_source log = log_default;
};

void riot_init(riot_context &riot, alarm_context &alarms, clock_guard &guard);
void riot_reset(riot_context &riot);

// Leaves the chip inert until its next reset.
void riot_disable(riot_context &riot);

// Only the low five bits of the address count.
uint8_t riot_read(riot_context &riot, uint16_t address);
void riot_store(riot_context &riot, uint16_t address, uint8_t value);

void riot_signal_pa7(riot_context &riot, bool rising);

[[nodiscard]] int riot_write_snapshot_module(riot_context &riot, snapshot &file);
[[nodiscard]] int riot_read_snapshot_module(riot_context &riot, snapshot &file);
