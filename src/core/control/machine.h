// The layer around the main CPU: start, reset, JAM and shutdown of the whole machine.
#pragma once

#include "core/machine_state.h"

enum class reset_mode : uint32_t { soft, hard };
enum class jam_action { go_on, soft_reset, hard_reset, monitor };

void machine_maincpu_alarms_init();
void machine_maincpu_init();
[[nodiscard]] int machine_init();

// The CPU resets the machine before its next instruction. Ignored while a history plays back.
void machine_request_reset(reset_mode mode);

// The same for a reset that the history holds.
void machine_play_reset_event(reset_mode mode);

// Called by the main CPU when it serves the request.
void machine_reset();

// Asks the user. After the answer "Continue" nobody is asked again until the next reset request.
[[gnu::format(printf, 1, 2)]] jam_action machine_ask_jam_action(const char *format, ...);

// Writes back whatever modules still hold: tracks, images, pages and recordings. Returns what could not be written, one
// text each, for the user to be told before the program ends.
[[nodiscard]] std::vector<std::string> machine_shutdown();

// For a module's shutdown: what it held is lost, and why.
void machine_shutdown_failed(std::string text);

// For a module that finds, while the machine runs, that it cannot keep what the user made: the user is told now, on the
// terminal and in a box, and the program will end with status 1.
void machine_report_loss(const std::string &text);
bool machine_lost_while_running();

// Supplied by the program: the orderly way out, with status 0, or 1 when the shutdown or the run lost something.
// Emulation thread only.
[[noreturn]] void machine_quit();
