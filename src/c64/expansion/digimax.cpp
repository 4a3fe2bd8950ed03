/*
 * Carries the CPU's stores to four converters and adds their levels to the sound samples. A store
 * comes to digimax_store from the I/O area, or through digimax_store_userport when the base is
 * $DD00. It is kept in last_written and goes on to the sound layer, which hands it back through
 * digimax_sound_store and so sets the level that digimax_sound_calculate_samples mixes in.
 */
#include "c64/expansion/digimax.h"

#include "c64/io.h"
#include "core/cmdline.h"
#include "core/resources.h"
#include "core/ui.h"
#include "sound/sid.h"
#include "sound/sound.h"

#include <array>
#include <numeric>

int digimax_enabled;
int digimax_base;

namespace
{

constexpr int userport_base = 0xdd00;
constexpr int first_io_base = 0xde00;
constexpr int last_io_base = 0xdfe0;
constexpr int io_base_step = 0x20;

constexpr unsigned converter_count = 4;
// A multiple of four, so register modulo converter_count gives the converter even with this offset
// still in it: 0x23 gives 3.
constexpr int first_sound_register = 0x20; // the converters follow the SID's registers

enum cia_register { port_a, port_b, direction_a, direction_b };

std::array<uint8_t, converter_count> last_written; // by the CPU
std::array<uint8_t, converter_count> levels;       // at the sound layer's time
std::array<uint8_t, 4> cia_registers;

int digimax_set_enabled(int value)
{
    // Only switching on is refused; 0 passes with either engine.
    if (value && sid_engine_is_cycle_exact()) {
        ui_error("Digimax cannot be used with Tonix\nPlease switch SID Engine to DezoDAV");
        return -1;
    }
    digimax_enabled = value;
    return 0;
}

int digimax_set_base(int base)
{
    digimax_base = base;
    return 0;
}

// Two positive levels add up softly. A sum above the largest sample wraps.
int16_t mix(int sample, int level)
{
    // Sample 16384 and level 16320 give 32704 - 8160 = 24544. A sample of zero or below takes the
    // plain sum.
    return int16_t(sample + level - (sample > 0 ? sample * level / 32768 : 0));
}

} // namespace

int digimax_resources_init()
{
    return resources_register_int_table({
        {"DIGIMAX", 0, &digimax_enabled, resource_switch(), digimax_set_enabled},
        {"DIGIMAXbase",
         first_io_base,
         &digimax_base,
         {"$DD00 (the user port) or $DE00 to $DFE0 in steps of $20 (56576, or 56832 to 57312 in steps of 32)",
          [](int base) {
              // $DE20 passes, while $DE10 leaves a remainder of $10 and is refused.
              return base == userport_base ||
                     (base >= first_io_base && base <= last_io_base && base % io_base_step == 0);
          }},
         digimax_set_base},
    });
}

int digimax_cmdline_options_init()
{
    return cmdline_register_options({
        option_set("-digimax", "DIGIMAX", 1, "Enable the digimax cartridge"),
        option_set("+digimax", "DIGIMAX", 0, "Disable the digimax cartridge"),
        option_value("-digimaxbase", "DIGIMAXbase", text_id::param_base_address,
                     "Base address of the digimax cartridge"),
    });
}

uint8_t digimax_read(uint16_t address)
{
    io_source = io_source_id::digimax;
    return uint8_t(sound_read(first_sound_register + address % converter_count, 0));
}

void digimax_store(uint16_t address, uint8_t value)
{
    last_written[address % converter_count] = value;
    sound_store(first_sound_register + address % converter_count, value, 0);
}

// Port B carries the level, and PA2 and the inverted PA3 the converter's number.
void digimax_store_userport(uint16_t address, uint8_t value)
{
    const unsigned reg = address & 0x1f;
    if (reg >= cia_registers.size())
        return;

    // Kept even while the unit is off or based elsewhere, so the port lines are known once it
    // listens here.
    cia_registers[reg] = value;
    if (reg == port_b && digimax_enabled && digimax_base == userport_base) {
        const unsigned lines = (cia_registers[port_a] & cia_registers[direction_a]) >> 2;
        digimax_store(uint16_t(lines ^ 2), value & cia_registers[direction_b]);
    }
}

void digimax_sound_init()
{
    levels = {};
}

void digimax_sound_reset()
{
    levels = {};
    last_written = {};
}

uint8_t digimax_sound_read(unsigned converter)
{
    // The CPU reads back its latest store, which levels may not have taken over yet.
    return last_written[converter % converter_count];
}

void digimax_sound_store(unsigned converter, uint8_t value)
{
    levels[converter % converter_count] = value;
}

void digimax_sound_calculate_samples(int16_t *samples, int count, int stride)
{
    // Tested again here because the setter looks at the engine only when the unit is switched on.
    if (!digimax_enabled || sid_engine_is_cycle_exact())
        return;

    // One converter at 255 adds 16320, all four 65280.
    const int level = std::accumulate(levels.begin(), levels.end(), 0) * 64;
    for (int i = 0; i < count; ++i)
        samples[i * stride] = mix(samples[i * stride], level);
}
