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
    std::size_t host_input = 0; // the word that names a file of the host that the command reads; 0 for none
};

constexpr std::size_t tool_max_words = 256;

// The command of just that name, or else all whose names begin with the word.
std::vector<const tool_command *> tool_find_commands(std::string_view word);

// Every command.
std::span<const tool_command> tool_all_commands();

// Whether `quit` or `exit` has run.
bool tool_quit_requested();
