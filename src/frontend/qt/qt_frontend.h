// The frontend for a desktop. The calling thread serves the windows, and the emulation gets a thread of its own.
#pragma once

#include "core/types.h"

// Whether the environment names a display.
bool qt_frontend_wanted();

// Runs the whole program. Before the application object goes, every window that is left is deleted, so windows are
// made with `new` and remembered in a QPointer.
[[noreturn]] void qt_frontend_run(char *program_name, std::vector<std::string> arguments);
