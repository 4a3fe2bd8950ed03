// What the machine shows and asks the user. The program supplies these.
#pragma once

#include "core/types.h"

#include <optional>

struct cmdline_option;

// Message boxes. The emulation stands still until they are closed; an error also goes to the log.
[[gnu::format(printf, 1, 2)]] void ui_error(const char *format, ...);
[[gnu::format(printf, 1, 2)]] void ui_message(const char *format, ...);
[[gnu::format(printf, 1, 2)]] void archdep_startup_error(const char *format, ...);

// A failure that the user must hear of even without a window, such as what is lost or a file that cannot be read: on
// the terminal, and in a box while there is a window, once the machine's window is there. Any thread.
void ui_report_failure(const std::string &text);
// The same for what is lost, which goes there even while the monitor runs a command: it is more than that command's
// answer.
void ui_report_loss(const std::string &text);
// How many errors ui_error() and ui_report_failure() have shown. An action that failed and said why needs no second box
// to say that it failed.
unsigned ui_errors_told();

enum class ui_jam_answer { soft_reset, hard_reset, monitor, go_on };
ui_jam_answer ui_jam_dialog(const std::string &text);

bool ui_ask_extend_image();
std::optional<std::string> ui_request_file(const std::string &request);
void ui_show_cmdline_options(std::span<const cmdline_option> options);

// Drives. Units count from 0 here; an empty name means that the image was detached.
void ui_display_drive_current_image(unsigned unit_index, const std::string &image_name);
void ui_enable_drive_status(unsigned enabled_drive_bits);
void ui_display_drive_track(unsigned drive, unsigned half_track);
void ui_display_drive_led(unsigned drive, unsigned level1, unsigned level2);

// The datasette.
void ui_display_tape_counter(int counter);
void ui_display_tape_control_status(int control);
void ui_display_tape_motor_status(bool motor_on);
void ui_set_tape_status(bool tape_present);

// The SID player's window.
[[nodiscard]] int meloui_init();
void meloui_display_name(const std::string &name);
void meloui_display_author(const std::string &author);
void meloui_display_copyright(const std::string &copyright);
void meloui_display_sync(int video_standard);
void meloui_display_sid_model(int model);
void meloui_display_irq(const std::string &kind);
void meloui_display_tune_nr(int number);
void meloui_display_nr_of_tunes(int count);
void meloui_display_time(unsigned seconds);
