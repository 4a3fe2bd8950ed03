// The IDE64 cartridge: 64 KB of ROM, 32 KB of RAM, an ATA hard disk and a real-time clock.
#pragma once

[[nodiscard]] int ide64_resources_init();
[[nodiscard]] int ide64_cmdline_options_init();
