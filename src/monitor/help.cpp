// The "help" command.
#include "monitor/commands.h"

#include "core/heap.h"
#include "core/util.h"
#include "monitor/mon_util.h"

#include <algorithm>

namespace
{

constexpr size_t list_columns = 80;
constexpr size_t column_gap = 2;

bool has_short_name(const mon_command &command)
{
    return command.short_name[0] != '\0';
}

std::string list_entry(const mon_command &command)
{
    return command.name + (has_short_name(command) ? heap_format_string(" (%s)", command.short_name) : "");
}

// Goes through the table twice: first for the widest entry, so that the columns line up across the
// sections, then to print.
void list_commands()
{
    size_t width = 0;
    for (const mon_command_section &section : mon_command_sections()) {
        for (const mon_command &command : section.commands)
            width = std::max(width, list_entry(command).size() + column_gap);
    }
    // A longest entry of 18 characters makes the width 20 and gives 80 / 22 = 3 entries per line.
    // Entries must stay within 76 characters, or this becomes 0 and cannot serve as the divisor
    // below.
    const size_t per_line = list_columns / (width + column_gap);

    mon_out("\nAvailable commands are:\n");
    for (const auto &[title, commands] : mon_command_sections()) {
        mon_out("\n%s\n", title);
        for (size_t listed = 1; const mon_command &command : commands) {
            std::string entry = list_entry(command);
            // Counting from 1 puts the line break behind the third entry of three. The last entry
            // of a section ends its line as well, however full that is.
            if (listed % per_line == 0 || listed == commands.size())
                entry += '\n';
            else
                entry.resize(width, ' ');
            mon_output_text(entry);
            ++listed;
        }
    }
}

void explain(const std::string &name)
{
    // Lowered for the search only; the message shows the name as it was typed.
    const mon_command *command = mon_find_command(util_to_lower(name));
    if (!command) {
        mon_out("Command `%s' unknown.\n", name.c_str());
        return;
    }
    mon_out("\nSyntax: %s %s\n", command->name, command->parameters);
    if (has_short_name(*command))
        mon_out("Abbreviation: %s\n", command->short_name);
    mon_out("\n%s\n\n", command->description);
}

} // namespace

void mon_help(const std::optional<std::string> &name)
{
    if (name)
        explain(std::string{util_trim(*name)});
    else
        list_commands();
}
