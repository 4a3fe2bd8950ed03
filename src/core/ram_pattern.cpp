/*
 * Registers three settings and fills RAM from them: a start byte that is inverted at the end of
 * every period.
 */
#include "core/ram_pattern.h"

#include "core/cmdline.h"
#include "core/resources.h"

#include <algorithm>

namespace
{

int start_value = 0;
int value_period = 0;
int pattern_period = 0;

} // namespace

int ram_init_resources_init()
{
    return resources_register_int_table({
        {"RAMInitStartValue", 0, &start_value, resource_nearest(0, 0xff)},
        {"RAMInitValueInvert", 64, &value_period, resource_any_number("a length in bytes; 0 or less for never")},
        {"RAMInitPatternInvert", 0, &pattern_period, resource_any_number("a length in bytes; 0 or less for never")},
    });
}

int ram_init_cmdline_options_init()
{
    using enum text_id;
    return cmdline_register_options({
        option_value("-raminitstartvalue", "RAMInitStartValue", param_value, help_ram_start_value),
        option_value("-raminitvalueinvert", "RAMInitValueInvert", param_byte_count, help_ram_value_invert),
        option_value("-raminitpatterninvert", "RAMInitPatternInvert", param_byte_count, help_ram_pattern_invert),
    });
}

// With start value 0 and a value period of 64, bytes 0 to 63 are 0x00 and bytes 64 to 127 are
// 0xff.
void ram_fill_init_pattern(std::span<uint8_t> ram)
{
    auto value = uint8_t(start_value);
    for (size_t i = 0; i < ram.size(); i++) {
        ram[i] = value;
        for (const int period : {value_period, pattern_period}) {
            // The check for a positive period also prevents a division by 0. Where both periods
            // end together, the two inversions cancel out.
            if (period > 0 && (i + 1) % size_t(period) == 0)
                value ^= 0xff;
        }
    }
}
