// Finds and runs the tool's commands, typed at its prompt or given on its command line.
#pragma once

#include "tool/units.h"

// Gives the program's exit code.
int tool_main(tool_words arguments);
