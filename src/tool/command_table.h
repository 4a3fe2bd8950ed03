// The table of the tool's commands, and the commands that are about the tool itself.
#pragma once

#include "tool/units.h"

struct tool_command {
    const char *name;
    const char *syntax;
    std::size_t min_arguments;
    std::size_t max_arguments;
    tool_result (*handler)(tool_words words);
    const char *description;
};

constexpr std::size_t tool_max_words = 256;

// The command of just that name, or else all whose names begin with the word.
std::vector<const tool_command *> tool_find_commands(std::string_view word);

// Whether `quit` or `exit` has run.
bool tool_quit_requested();
