// SID-player mode: loads a PSID or RSID file and puts it into the C64 with a small driver that plays it.
#pragma once

#include "core/types.h"

#include <string>

[[nodiscard]] int psid_resources_init();
[[nodiscard]] int psid_cmdline_options_init();

// A file that opens but is refused leaves no tune loaded. A failure is told in `failure`, which names the file and
// says why.
[[nodiscard]] int psid_load_file(const std::string &name, std::string *failure = nullptr);

// Copies the driver, the tune and the driver's parameters into RAM.
void psid_install_driver();

// Run at every reset: makes the KERNAL start the driver with the current tune.
void psid_init_tune();

// 0 is the file's start tune; -1 unloads the file.
void psid_set_tune(int tune);

// Counts one more frame and returns the frames played so far; 0 without a file.
uint32_t psid_count_frame();
