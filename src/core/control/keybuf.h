// Types text into the machine past the key matrix: a queue that refills the KERNAL's own keyboard buffer.
#pragma once

#include "core/types.h"

#include <string_view>

[[nodiscard]] int keybuf_cmdline_options_init();

// Nothing is typed before the main clock reaches the start delay; a delay of 0 disables the module.
void keybuf_init(uint16_t buffer_address, uint16_t count_address, int buffer_size, cpu_clock start_delay);

// Queues PETSCII text, all of it or (with -1) none.
int keybuf_feed(std::string_view text);

// The same, with a backslash and two hexadecimal digits standing for one byte.
int keybuf_queue_escaped_text(std::string_view text);

// Refills the machine's buffer if the KERNAL has emptied it. Called once per frame.
void keybuf_flush();

bool keybuf_machine_buffer_empty();
