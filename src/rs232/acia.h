// The 6551 ACIA of the RS232 cartridges.
#pragma once

[[nodiscard]] int acia_resources_init();
[[nodiscard]] int acia_cmdline_options_init();
void acia_init();
void acia_reset();
