/*
 * Describes the tool's commands in one constant table and looks entries up in it. An entry pairs a
 * command's name and argument counts with its handler and help text. `tool_find_commands` turns a
 * typed word into candidate entries, and the help command uses it too, so `help` accepts the same
 * abbreviations. Pointers and spans handed out refer to the static table itself, so they stay
 * valid for the whole run and nobody frees them. The only changing state is the quit flag, which
 * `quit` and `exit` raise and `tool_quit_requested` reports.
 */
#include "tool/command_table.h"

#include "lib/info.h"
#include "tool/commands.h"
#include "tool/terminal.h"

namespace
{

// Starts false, is raised by `cmd_quit` and is not lowered again.
bool quit_requested = false;

// Declared ahead because the table holds this function's address while its body walks the table.
tool_result cmd_help(tool_words words);

// Ends nothing by itself: the caller has to ask `tool_quit_requested` after the handler returns.
tool_result cmd_quit(tool_words)
{
    quit_requested = true;
    return tool_result::ok;
}

tool_result cmd_show(tool_words words)
{
    // `words[1]` exists because the table demands exactly one argument. The comparison is exact,
    // so unlike command names, `show war` is refused.
    if (words[1] != "copying" && words[1] != "warranty") {
        tool_print_error("Use either `show copying' or `show warranty'.\n");
        return tool_result::bad_value;
    }
    tool_pager_print(words[1] == "copying" ? info_license_text : info_warranty_text);
    return tool_result::ok;
}

// Shared by `?` and `help`, which are one command under two names, as the next text is by `dir`
// and `list`.
constexpr const char *help_description =
    "Explain specified command.  If no command is specified, list available\nones.";
constexpr const char *dir_description = "List files matching <pattern> (default is all files).";

// The two counts leave out the command word, which is `words[0]`. Handlers index their words
// without checking, so a minimum must cover what its handler reads: `copy` has 2, which gives
// `cmd_copy` at least three words. The optional last number is an index into the words: 2 for
// `zcreate` means `words[2]`, the zip name.
constexpr tool_command commands[] = {
    {"@", "@ [<command>]", 0, 1, cmd_dos_command,
     "Execute specified CBM DOS command and print the current status of the\n"
     "drive.  If no <command> is specified, just print the status."},
    {"?", "? [<command>]", 0, 1, cmd_help, help_description},
    {"attach", "attach <diskimage> [<unit>]", 1, 2, cmd_attach, "Attach <diskimage> to <unit> (default unit is 8).", 1},
    {"block", "block <track> <sector> <disp> [<drive>]", 3, 4, cmd_block, "Show specified disk block in hex form."},
    {"copy", "copy <source1> [<source2> ... <sourceN>] <destination>", 2, tool_max_words, cmd_copy,
     "Copy `source1' ... `sourceN' into destination.  If N > 1, `destination'\n"
     "must be a simple drive specifier (@n:)."},
    {"delete", "delete <file1> [<file2> ... <fileN>]", 1, tool_max_words, cmd_delete, "Delete the specified files."},
    {"dir", "dir [<pattern>]", 0, 1, cmd_dir, dir_description},
    {"exit", "exit", 0, 0, cmd_quit, "Exit (same as `quit')."},
    {"extract", "extract [<unit>]", 0, 1, cmd_extract, "Extract all the files to the file system."},
    {"format", "format <diskname,id> [<type> <imagename>] [<unit>]", 1, 4, cmd_format,
     "If <unit> is specified, format the disk in that unit.\n"
     "If <type> and <imagename> are specified, create a new image named\n"
     "<imagename>, attach it to unit 8 (or to <unit>) and format it.\n"
     "Otherwise, format the disk in the current unit.\n"
     "<type> is one of `zyn', `d64' and `g64' (for the 1541 and 2031), `d67'\n"
     "(for the 2040), `d71' (for the 1571), `d81' (for the 1581), `d80' (for\n"
     "the 8050) and `d82' (for the 8250 and 1001)."},
    {"geosread", "geosread <source> [<destination>]", 1, 2, cmd_geosread,
     "Read GEOS <source> from the disk image and copy it as a Convert file into \n"
     "<destination> in the file system.  If <destination> is not specified, copy \n"
     "it into a file with the same name as <source>."},
    {"geoswrite", "geoswrite <source>", 1, 1, cmd_geoswrite,
     "Write GOES Convert file <source> from the file system on a disk image.", 1},
    {"help", "help [<command>]", 0, 1, cmd_help, help_description},
    {"info", "info [<unit>]", 0, 1, cmd_info,
     "Display information about unit <unit> (if unspecified, use the current\none)."},
    {"list", "list [<pattern>]", 0, 1, cmd_dir, dir_description},
    {"name", "name <diskname>[,<id>] <unit>", 1, 2, cmd_name, "Change image name."},
    {"p00save", "p00save <enable> [<unit>]", 1, 2, cmd_p00save, "Save P00 files to the file system."},
    {"quit", "quit", 0, 0, cmd_quit, "Exit (same as `exit')."},
    {"read", "read <source> [<destination>]", 1, 2, cmd_read,
     "Read <source> from the disk image and copy it into <destination> in\n"
     "the file system.  If <destination> is not specified, copy it into a\n"
     "file with the same name as <source>."},
    {"rename", "rename <oldname> <newname>", 2, 2, cmd_rename,
     "Rename <oldname> into <newname>.  The files must be on the same drive."},
    {"show", "show [copying | warranty]", 1, 1, cmd_show,
     "Show conditions for redistributing copies of Kelpo (`copying') or the\n"
     "various kinds of warranty you do not have with Kelpo (`warranty')."},
    {"tape", "tape <t64name> [<file1> ... <fileN>]", 1, tool_max_words, cmd_tape,
     "Extract files from a T64 image into the current drive.", 1},
    {"unit", "unit <number>", 1, 1, cmd_unit, "Make unit <number> the current unit."},
    {"unlynx", "unlynx <lynxname> [<unit>]", 1, 2, cmd_unlynx,
     "Extract the specified Lynx image file into the specified unit (default\nis the current unit).", 1},
    {"validate", "validate [<unit>]", 0, 1, cmd_validate,
     "Validate the disk in unit <unit>.  If <unit> is not specified, validate\nthe disk in the current unit."},
    {"write", "write <source> [<destination>]", 1, 2, cmd_write,
     "Write <source> from the file system into <destination> on a disk image.", 1},
    {"zcreate", "zcreate <d64name> <zipname> [<label,id>]", 2, 3, cmd_zcreate,
     "Create a D64 disk image out of a set of four Zipcoded files named\n"
     "`1!<zipname>', `2!<zipname>', `3!<zipname>' and `4!<zipname>'.",
     2},
};

tool_result cmd_help(tool_words words)
{
    // Only the command word is there, so no command was asked about.
    if (words.size() == 1) {
        std::string text = "Available commands are:";
        for (const tool_command &command : commands)
            text.append("\n  ").append(command.syntax);
        tool_pager_print(text + '\n');
        return tool_result::ok;
    }

    // `help rea` finds just `read`, but `help re` finds `read` and `rename` and is refused as
    // ambiguous.
    const auto found = tool_find_commands(words[1]);
    if (found.size() != 1) {
        tool_print_error(found.empty() ? "Unknown command `%s'.\n" : "Command `%s' is ambiguous.\n", words[1].c_str());
        return tool_result::reported;
    }
    tool_print("Syntax: %s\n%s\n", found[0]->syntax, found[0]->description);
    return tool_result::ok;
}

} // namespace

// The result is empty for an unknown word and has several entries, in table order, for an
// ambiguous one. An empty word is a prefix of every name and so returns the whole table.
std::vector<const tool_command *> tool_find_commands(std::string_view word)
{
    std::vector<const tool_command *> found;
    for (const tool_command &command : commands) {
        // An exact match discards the prefix matches gathered so far, so a name stays usable even
        // if a longer name begins with it.
        if (word == command.name)
            return {&command};
        if (std::string_view{command.name}.starts_with(word))
            found.push_back(&command);
    }
    return found;
}

std::span<const tool_command> tool_all_commands()
{
    return commands;
}

bool tool_quit_requested()
{
    return quit_requested;
}
