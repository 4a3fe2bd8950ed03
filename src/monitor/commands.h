// The monitor's command language: one table gives every command its keywords, its syntax, its help and its work.
#pragma once

#include "monitor/scanner.h"

#include <span>
#include <string_view>

class mon_parser;

// Whether a label file may use the command. One that can change a file, a disk or a setting, be it only by way of the
// emulated machine, is for the user alone.
enum class command_trust { anywhere, user_only };

struct mon_command {
    const char *name;
    const char *short_name;
    void (*run)(mon_parser &in); // reads the arguments and, if they are good, acts
    const char *parameters;
    const char *description;
    command_trust trust = command_trust::anywhere;
};

struct mon_command_section {
    const char *title;
    std::span<const mon_command> commands;
};

std::span<const mon_command_section> mon_command_sections();

// By its name or its short name; null if there is none.
const mon_command *mon_find_command(std::string_view keyword);

// For numbers without a sign of their own, and for memory dumps.
monitor_radix mon_default_radix();

// Runs the commands of one line from left to right, up to the first error.
void mon_execute_line(std::string_view line);

// The work of the "a" command, which reads the rest of its line as instructions.
void mon_run_assemble(mon_parser &in);

// Lists all commands, or explains one.
void mon_help(const std::optional<std::string> &name);
