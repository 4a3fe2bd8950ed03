/*
 * Passes the sound core's calls on through the engine's table of functions, and adds the DIGIMAX
 * to them. Register numbers past the SID's go to the DIGIMAX, and its samples are worked into the
 * buffer after the engine's. sound_chip_open() has to come first, since it supplies the engine and
 * state that the other calls on a chip dereference. The DIGIMAX calls take no chip, so they do not
 * tell the channels apart.
 */
#include "sound/chip.h"

#include "c64/expansion/digimax.h"
#include "sound/settings.h"
#include "sound/sid.h"

namespace
{

constexpr int first_digimax_register = sid_register_count;

// The engine of the chips that were opened last. A change of the setting waits for the next reopen.
const sid_engine *active_engine;

} // namespace

bool sid_engine_is_cycle_exact()
{
    // False as well before the first chip has been opened.
    return active_engine == &tonix_engine;
}

sound_chip sound_chip_open(int channel)
{
    // Any setting but Tonix selects DezoDAV.
    active_engine = sid_settings.engine == sid_engine_tonix ? &tonix_engine : &dezodav_engine;
    return {active_engine, active_engine->open(sid_get_registers(channel))};
}

bool sound_chip_init(sound_chip &chip, int rate, int cycles_per_second)
{
    digimax_sound_init();
    return chip.engine->init(*chip.state, sid_settings.chip, rate, cycles_per_second);
}

uint8_t sound_chip_read(sound_chip &chip, int reg)
{
    // The DIGIMAX counts its registers from 0, so the first number after the SID's becomes its
    // register 0.
    if (reg >= first_digimax_register)
        return digimax_sound_read(reg - first_digimax_register);
    return chip.engine->read(*chip.state, reg);
}

void sound_chip_store(sound_chip &chip, int reg, uint8_t value)
{
    if (reg >= first_digimax_register)
        digimax_sound_store(reg - first_digimax_register, value);
    else
        chip.engine->store(*chip.state, reg, value);
}

void sound_chip_reset(sound_chip &chip, cpu_clock clock)
{
    digimax_sound_reset();
    chip.engine->reset(*chip.state, clock);
}

int sound_chip_calculate_samples(sound_chip &chip, sample_target target, int &cycle_budget)
{
    // The engine runs first, because its frame count tells the DIGIMAX how much of the buffer to
    // work on.
    const int frames = chip.engine->generate_samples(*chip.state, target, cycle_budget);
    digimax_sound_calculate_samples(target.samples, frames, target.stride);
    return frames;
}

void sound_chip_clock_overflow(sound_chip &chip, cpu_clock amount)
{
    // An engine may leave this slot empty, as it may the one for dumping its state.
    if (chip.engine->clock_overflow)
        chip.engine->clock_overflow(*chip.state, amount);
}

std::string sound_chip_dump_state(const sound_chip &chip)
{
    return chip.engine->dump_state ? chip.engine->dump_state(*chip.state) : std::string();
}

int sound_chip_channels()
{
    return sid_settings.stereo ? 2 : 1;
}
