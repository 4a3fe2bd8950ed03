// The RS232 interface on the user port.
#pragma once

[[nodiscard]] int rsuser_resources_init();
[[nodiscard]] int rsuser_cmdline_options_init();
void c64_rsuser_init();
void rsuser_reset();
