// The program's own options, and the images that the command line names.
#pragma once

#include "core/types.h"

[[nodiscard]] int main_cmdline_options_init();

// The one argument that may follow the options is a file to autostart.
[[nodiscard]] int main_cmdline_parse(std::vector<std::string> arguments);

// In SID-player mode, loads that file as the tune.
[[nodiscard]] int main_check_psid_file();

// Once the machine is built: autostarts and attaches. Failures are logged.
void main_attach_from_cmdline();

// In the name of a program inside an image, "$" and a run of hexadecimal digits stand for one byte.
std::string main_decode_dollar_escapes(std::string_view name);
