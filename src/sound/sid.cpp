/*
 * Decodes the CPU's reads and writes of SID registers, picks the first or second chip, and passes
 * them to the sound core with the CPU's clock set to the cycle of the access. Written values are
 * also kept in chip_registers, whether sound runs or not. When the engine gives no answer,
 * sid_read_silent makes one up.
 */
#include "sound/sid.h"

#include "c64/io.h"
#include "c64/mouse.h"
#include "core/machine_state.h"
#include "sound/settings.h"
#include "sound/sound.h"
#include "video/vicii.h"

namespace
{

std::array<sid_registers, 2> chip_registers;
// Shared by both chips: sid_store_chip writes it back for a read-modify-write instruction.
uint8_t last_value_read;
bool sound_enabled;

// Programs take random numbers from voice 3, so even without an engine its two registers must change.
uint8_t sid_read_silent(int reg, cpu_clock clock)
{
    if (reg == sid_pot_x || reg == sid_pot_y)
        return 0xff;
    // Clock $1234 reads as $34.
    return reg == sid_osc3 || reg == sid_env3 ? static_cast<uint8_t>(clock) : 0;
}

// A read happens in the cycle after the one that the CPU's clock shows.
uint8_t read_engine(int reg, int chip)
{
    if (!sound_enabled)
        return sid_read_silent(reg, maincpu_clock + 1);
    // sound_read generates samples up to maincpu_clock, so the clock must stand on the cycle of
    // the read and be put back afterwards.
    ++maincpu_clock;
    const int value = sound_read(reg, chip);
    --maincpu_clock;
    // Negative means that sound is paused or could not run.
    return value >= 0 ? static_cast<uint8_t>(value) : sid_read_silent(reg, maincpu_clock);
}

uint8_t sid_read_chip(uint16_t address, int chip)
{
    const int reg = address % sid_register_count;
    vicii_catch_up(0);
    if (chip == 0 && (reg == sid_pot_x || reg == sid_pot_y) && mouse_is_enabled())
        last_value_read = reg == sid_pot_x ? mouse_read_pot_x() : mouse_read_pot_y();
    else
        last_value_read = read_engine(reg, chip);
    return last_value_read;
}

void sid_store_chip(uint16_t address, uint8_t value, int chip)
{
    const int reg = address % sid_register_count;
    // Stored before the check for sound, since snapshots take the registers from here.
    chip_registers[chip][reg] = value;
    vicii_catch_up_for_store();
    if (!sound_enabled)
        return;

    // A read-modify-write instruction first writes back what it read.
    if (maincpu_rmw_flag) {
        // INC on a register that read $40 stores $40 one cycle earlier and then $41.
        --maincpu_clock;
        sound_store(reg, last_value_read, chip);
        ++maincpu_clock;
    }
    sound_store(reg, value, chip);
}

} // namespace

bool sid_second_responds_to(uint16_t address)
{
    return sid_settings.stereo && address >= sid_stereo_address_start &&
           address < sid_stereo_address_start + sid_register_count;
}

uint8_t sid_read(uint16_t address)
{
    return sid_read_chip(address, sid_second_responds_to(address) ? 1 : 0);
}

void sid_store(uint16_t address, uint8_t value)
{
    sid_store_chip(address, value, sid_second_responds_to(address) ? 1 : 0);
}

uint8_t sid_second_read_expansion(uint16_t address)
{
    io_source = io_source_id::stereo_sid;
    return sid_read_chip(address, 1);
}

void sid_second_store_expansion(uint16_t address, uint8_t value)
{
    sid_store_chip(address, value, 1);
}

sid_registers &sid_get_registers(int chip)
{
    return chip_registers[chip];
}

void sid_set_sound_enabled(bool enabled)
{
    sound_enabled = enabled;
}

void sid_reset()
{
    sound_reset();
    chip_registers = {};
}
