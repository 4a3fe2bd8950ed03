// Autostart does what a user would: attach the file, reset the machine, wait for the prompt, type LOAD and RUN.
#pragma once

#include "core/types.h"

#include <string>
#include <vector>

[[nodiscard]] int autostart_resources_init();
[[nodiscard]] int autostart_cmdline_options_init();

// A `start_delay` of 0 disables autostart. The addresses are those of the KERNAL's screen editor; a blink switch of 0
// means none, and a negative `line_length_source` is the negated, fixed length of a line.
void autostart_init(cpu_clock start_delay, bool handle_drive_emulation, uint16_t blink_switch_address,
                    uint16_t line_pointer_address, uint16_t column_address, int line_length_source);

// Starts a disk image, tape image, snapshot or program file. The program is chosen by its PETSCII name or, when that
// is empty, by its number counting from 1; with neither it is the first.
// A file that cannot be started says why in `why`, in words that follow its name.
[[nodiscard]] int autostart_autodetect(const std::string &file_name, const std::string &program_name,
                                       unsigned program_number, bool load_only, std::string *why = nullptr);

// The kinds of file that autostart tries, in its order: "disk image" and so on.
std::vector<std::string> autostart_kinds();

// Once per frame.
void autostart_advance();

// Any reset but autostart's own cancels it.
void autostart_on_machine_reset();

// Whether the reset under way, or about to come, is autostart's own.
bool autostart_is_resetting();
