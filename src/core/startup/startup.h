// Everything between the program's entry and the first instruction of the emulated CPU.
#pragma once

#include "core/types.h"

// Builds the machine from the settings and the arguments, which do not hold the program's name. A step that fails has
// told the user.
[[nodiscard]] int startup_prepare(std::vector<std::string> arguments);

// Registers every setting of the program, in the order of the configuration file.
[[nodiscard]] int startup_register_resources();
// And every option.
[[nodiscard]] int startup_register_options();

// Prepares the machine and runs it on the calling thread. Returns, with -1, only when the start fails.
int main_program(std::vector<std::string> arguments);
