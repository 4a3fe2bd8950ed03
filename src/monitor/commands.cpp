/*
 * Holds the monitor's commands as constant tables and finds the row for a typed keyword. A row
 * gives the long and the short name, the function to run, the syntax, the help text and, where
 * needed, a trust mark. Many of the functions are made by templates from a target function and a
 * list of parser steps, so a new command often takes a new row and no parsing code of its own. The
 * tables are joined into sections, which the lookup searches in order and which a caller can also
 * walk through as a whole.
 */
#include "monitor/commands.h"

#include "core/control/keybuf.h"
#include "monitor/disassembler.h"
#include "monitor/files.h"
#include "monitor/labels.h"
#include "monitor/machine_commands.h"
#include "monitor/playback.h"
#include "monitor/syntax.h"
#include "monitor/visit.h"

namespace
{

using enum command_trust;

// Short names for members of the parser, so that a row can list its arguments in reading order.
// They are `constexpr` because they become template arguments. In `run_with` the target comes
// first and the parsers follow in the order of its parameters: `ignore` gives
// `mon_checkpoint_set_ignore` a checkpoint number and then a count. `run_variant` puts a fixed
// value before them, so `disable` calls `mon_checkpoint_set_state` with false and then the number.
constexpr auto address = &mon_parser::address;
constexpr auto checkpoint_number = &mon_parser::checkpoint_number;
constexpr auto device_number = &mon_parser::device_number;
constexpr auto expression = &mon_parser::expression;
constexpr auto file_name = &mon_parser::file_name;
constexpr auto label = &mon_parser::label;
// With an `optional_` parser the target has to deal with a missing argument itself, whereas
// `expression_or<1>` fills in a number, as the plain `int` count of `ignore` needs.
constexpr auto optional_address = &mon_parser::optional_address;
constexpr auto optional_expression = &mon_parser::optional_expression;
constexpr auto optional_prefix = &mon_parser::optional_prefix;
constexpr auto optional_range = &mon_parser::optional_range;
constexpr auto range = &mon_parser::range;
constexpr auto text = &mon_parser::text;

// clang-format off
constexpr mon_command machine_state_commands[] = {
    {"bank", "", run_bank, "[<memspace>] [bankname]",
     "Choose the view of memory that the monitor reads and writes: \"cpu\" is\n"
     "what the processor sees, \"ram\" the RAM under ROM and I/O, and so on.\n"
     "Without a name, list the banks. Only the computer has any."},
    {"backtrace", "bt", run_with<mon_backtrace>, "",
     "List the JSRs whose return addresses seem to be on the stack, the latest\n"
     "first, each with its distance from the top. Data can pass for an address."},
    {"cpu", "", run_with<mon_set_cpu_type, cpu_type_name>, "<type>",
     "Choose the processor to assemble and disassemble for. This machine has\n"
     "only the 6502."},
    {"cpuhistory", "chis", run_memmap_command<optional_expression>, "[<count>]",
     "Show the instructions that ran last. Not available in this build."},
    {"dump", "", run_with<mon_dump, file_name>, "\"<filename>\"",
     "Write a snapshot of the machine, without ROMs and disks. Not possible\n"
     "while it is a drive that has stopped.", user_only},
    {"goto", "g", run_with<mon_goto, address>, "<address>",
     "Set the program counter and leave the monitor."},
    {"io", "", run_with<mon_show_io>, "",
     "Show the registers of the default device's chips. They are read as the\n"
     "processor reads them, which may acknowledge an interrupt."},
    {"next", "n", run_with<mon_next, optional_expression>, "",
     "Run one instruction, or as many as the count that follows. A subroutine\n"
     "or an interrupt handler runs through without being counted."},
    {"registers", "r", run_registers, "[<reg_name> = <number> [, <reg_name> = <number>]*]",
     "Show the default device's registers, or set A, X, Y, PC and SP."},
    {"reset", "", run_with<mon_reset, expression_or<0>>, "[<type>]",
     "Reset the computer and leave the monitor: type 0 is soft, 1 is hard.\n"
     "Types 8, 9, +10 and +11 reset that drive and stay."},
    {"return", "ret", run_with<mon_return>, "",
     "Run until the current subroutine or interrupt handler has returned."},
    {"screen", "sc", run_with<mon_show_screen>, "",
     "Show the computer's text screen."},
    {"step", "z", run_with<mon_step, optional_expression>, "[<count>]",
     "Run one instruction, or <count> of them, into subroutines and interrupt\n"
     "handlers. It is the processor that stopped that steps."},
    {"undump", "", run_with<mon_undump, file_name>, "\"<filename>\"",
     "Put the machine into the state of a snapshot. Checkpoints and labels stay.\n"
     "Not possible while it is a drive that has stopped.", user_only},
};

// Labels go to a file and back as `al` lines: `save_labels` writes them and `load_labels` plays
// them. Renaming `al` would therefore break label files that exist already. Loading uses the same
// `mon_playback_start` as `playback`, with another `command_file` value, so a change to that
// function touches both commands. By the help text a label file may not change files, disks or
// settings, so a row's trust mark matters for more than typed lines.
constexpr mon_command symbol_table_commands[] = {
    {"add_label", "al", run_with<mon_label_add, address, after_comma<label>>, "[<memspace>] <address> <label>",
     "Name an address. A label begins with a dot; it can stand for an address\n"
     "and appears in disassemblies. \"name = <address>\" also defines .name."},
    {"delete_label", "dl", run_with<mon_label_delete, optional_prefix, label>, "[<memspace>] <label>",
     "Forget a label."},
    {"load_labels", "ll", run_variant<mon_playback_start, command_file::labels, file_name>,
     "[<memspace>] \"<filename>\"",
     "Read a file of \"al\" commands, as \"save_labels\" and many assemblers write\n"
     "it. Its numbers are hexadecimal, and it may not change files, disks or\n"
     "settings. The memory space is the one that each of its lines names."},
    {"save_labels", "sl", run_variant<mon_labels_save, memspace::current, file_name>, "[<memspace>] \"<filename>\"",
     "Write the default device's labels to a file that \"load_labels\" reads.", user_only},
    {"show_labels", "shl", run_with<mon_labels_show, optional_prefix>, "[<memspace>]",
     "List the labels, the newest first."},
};

// Rows that do similar work share a target and differ in a fixed value: `i` and `ii` pass a text
// code, `memchar` and `memsprite` a shape. The memmap rows name parsers but no target, in keeping
// with their help text. `delete` removes checkpoints although it is listed here; the section
// decides where a command appears in the list, not whether it is found. An example for `fill`: the
// range $1000 to $1007 with a list of two bytes holds that pair four times.
constexpr mon_command memory_commands[] = {
    {">", "", run_write_bytes, "[<address>] <data_list>",
     "Store up to 256 bytes, given as numbers and \"strings\". A number above\n"
     "255 gives two bytes, the low one first. Write $b and $d for those two\n"
     "numbers: alone, the letters name a radix."},
    {"a", "", mon_run_assemble, "<address> [ <instruction> [: <instruction>]* ]",
     "Assemble at the address. With one instruction or none, every further line\n"
     "is an instruction too, until an empty line ends that."},
    {"compare", "c", run_with<mon_compare, range, after_comma<address>>, "<address_range> <address>",
     "List the bytes of the range that differ from those at the address."},
    {"delete", "del", run_delete, "<checknum>",
     "Delete a checkpoint, or all of them if no number is given."},
    {"disass", "d", run_with<mon_disassemble_range, optional_range>, "[<address> [<address>]]",
     "Disassemble the range, or 40 bytes. Without an address, go on where the\n"
     "last listing ended."},
    {"fill", "f", run_with<mon_fill, range, after_comma<&mon_parser::data_list>>, "<address_range> <data_list>",
     "Fill the range by repeating the bytes of the list."},
    {"hunt", "h", run_with<mon_hunt, range, after_comma<&mon_parser::hunt_list>>, "<address_range> <data_list>",
     "List the places in the range that hold the bytes. \"xx\" matches any byte."},
    {"i", "", run_variant<mon_text_display, text_code::petscii, optional_range>, "<address_opt_range>",
     "Show memory as PETSCII text."},
    {"ii", "", run_variant<mon_text_display, text_code::screen_code, optional_range>, "<address_opt_range>",
     "Show memory as text in screen codes."},
    {"mem", "m", run_mem, "[<data_type>] [<address_opt_range>]",
     "Show memory as numbers and characters; the type is H, D, O or B, as for\n"
     "\"radix\". Without an address, go on where the last listing ended."},
    {"memchar", "mc", run_variant<mon_bitmap_display, character_shape, optional_range>,
     "[<data_type>] [<address_opt_range>]",
     "Show memory as characters of 8 by 8 pixels. A set bit is a dot."},
    {"memmapsave", "mmsave", run_memmap_command<file_name, after_comma<expression>>, "\"<filename>\" <format>",
     "Save the map of memory accesses as a picture. Not available in this build."},
    {"memmapshow", "mmsh", run_memmap_command<optional_expression, optional_range>, "[<mask>] [<address_opt_range>]",
     "Show the map of memory accesses. Not available in this build."},
    {"memmapzap", "mmzap", run_memmap_command<>, "",
     "Clear the map of memory accesses. Not available in this build."},
    {"memsprite", "ms", run_variant<mon_bitmap_display, sprite_shape, optional_range>,
     "[<data_type>] [<address_opt_range>]",
     "Show memory as sprites of 24 by 21 pixels. A set bit is a dot."},
    {"move", "t", run_with<mon_move, range, after_comma<address>>, "<address_range> <address>",
     "Copy the range to the address. The two may overlap, or lie in different\n"
     "memory spaces."},
};

// `ignore 3` fills in a count of 1 and lets checkpoint 3 pass once; after `ignore 3 5` it hits
// again on the sixth crossing. The line given to `command` is stored as text and goes through
// `mon_execute_line` on each reported hit, so a mistake in it shows only then. Conditions have no
// precedence: `.A == 0 && .X > 5` compares the outcome of `(.A == 0) && .X` with 5, not .X alone,
// hence the parentheses in the help text.
constexpr mon_command checkpoint_commands[] = {
    {"break", "", run_break, "[<address> [if <cond_expr>] ]",
     "Stop before the instruction at the address, or anywhere in a range, runs.\n"
     "For conditions see \"condition\". Without arguments, list all checkpoints."},
    {"command", "", run_set_command, "<checknum> \"<command>\"",
     "Give a checkpoint a command line to run whenever it is hit.", user_only},
    {"condition", "cond", run_with<mon_checkpoint_set_condition, checkpoint_number, &mon_parser::condition>,
     "<checknum> if <cond_expr>",
     "Let a checkpoint hit only while the condition holds. It compares numbers\n"
     "and .A, .X, .Y, .PC and .SP with == != < > <= >= && ||, strictly from\n"
     "left to right, so use parentheses: (.A == 0) && (.X > 5)."},
    {"disable", "", run_variant<mon_checkpoint_set_state, false, checkpoint_number>, "<checknum>",
     "Switch a checkpoint off without deleting it."},
    {"enable", "", run_variant<mon_checkpoint_set_state, true, checkpoint_number>, "<checknum>",
     "Switch a disabled checkpoint on again."},
    {"ignore", "", run_with<mon_checkpoint_set_ignore, checkpoint_number, expression_or<1>>, "<checknum> [<count>]",
     "Pass a checkpoint once, or <count> times, before it hits again."},
    {"until", "un", run_until, "[<address>]",
     "Run to the address: set a breakpoint that its first hit deletes, and\n"
     "leave the monitor. Without arguments, list all checkpoints."},
    {"watch", "w", run_watch, "[loadstore] [address [address]]",
     "Stop after an instruction that reads (\"load\") or writes (\"store\") the\n"
     "range; with neither word, both. Most zero-page accesses and all of the\n"
     "stack's go unseen. Without arguments, list all checkpoints."},
    {"trace", "tr", run_trace, "[address [address]]",
     "Report every instruction that runs in the range, without stopping.\n"
     "Without arguments, list all checkpoints."},
};

// `device` and `radix` outlast their own line and change how later ones are read: the first picks
// the memory space of an address without a prefix, the second the meaning of a plain number. With
// hexadecimal set, 10 is sixteen, while +10 is ten in any radix.
constexpr mon_command monitor_state_commands[] = {
    {"device", "dev", run_device, "[c:|8:|9:|10:|11:]",
     "Choose the computer or a drive as the memory space of addresses that name\n"
     "none, and of \"registers\"."},
    {"exit", "x", run_exit, "",
     "Leave the monitor and let the machine run on."},
    {"quit", "", run_quit, "",
     "End the emulator, after writing back disks and other images."},
    {"radix", "rad", run_radix, "[H|D|O|B]",
     "Show or set the radix of dumps and of plain numbers. A number can always\n"
     "name its own: $ hexadecimal, + decimal, & octal, % binary."},
    {"sidefx", "sfx", run_sidefx, "[on|off|toggle]",
     "Show or set the side-effects flag. Whatever it says, the monitor reads I/O\n"
     "registers as the processor does."},
};

// `load` and `bload` share a target, as do `save` and `bsave`; the `file_format` decides whether
// the file's first two bytes are a load address or data. Units above 9 have a plus sign in the
// help texts because a plain number follows the current radix: in hexadecimal, 10 would be sixteen
// and 32 would be fifty, while 8 and 9 stay the same. Rows that write, change images, change the
// directory or send a DOS command carry `user_only`; those that load, read or list do not, and a
// new row has to follow that split.
constexpr mon_command disk_commands[] = {
    {"@", "", run_with<mon_disk_command, rest_of_line>, "<disk command>",
     "Carry out a DOS command, written in capitals, on the disk in unit 8.", user_only},
    {"attach", "", run_with<mon_attach, file_name, expression>, "<filename> <device>",
     "Attach a tape image (device 1), a disk image (8, 9, +10, +11) or a CRT\n"
     "cartridge (+32). The name goes in quotes.", user_only},
    {"bload", "bl", run_variant<mon_file_load, file_format::binary, file_name, device_number, optional_address>,
     "\"<filename>\" <device> <address>",
     "Load a whole file, its first two bytes too, to the address. For devices\n"
     "see \"load\"."},
    {"block_read", "br", run_with<mon_block_read, expression, expression, optional_address>,
     "<track> <sector> [<address>]",
     "Read a sector of the disk in unit 8 to the address, or show it."},
    {"bsave", "bs", run_variant<mon_file_save, file_format::binary, file_name, device_number, saved_range>,
     "\"<filename>\" <device> <address1> <address2>",
     "Save the range without a load address. For devices see \"load\".", user_only},
    {"block_write", "bw", run_with<mon_block_write, expression, expression, address>, "<track> <sector> <address>",
     "Write 256 bytes from the address to a sector of the disk in unit 8.", user_only},
    {"cd", "", run_with<mon_chdir, folder_name>, "<directory>",
     "Change the host's current directory. The name goes in quotes, or else is\n"
     "the rest of the line.", user_only},
    {"detach", "", run_with<mon_detach, expression>, "<device>",
     "Take out the tape (device 1), a disk (8, 9, +10, +11) or the cartridge\n"
     "(+32).", user_only},
    {"dir", "ls", run_with<mon_dir, optional_folder_name>, "[<directory>]",
     "List a directory of the host, or else the current one. The name goes in\n"
     "quotes, or else is the rest of the line."},
    {"load", "l", run_variant<mon_file_load, file_format::program, file_name, device_number, optional_address>,
     "\"<filename>\" <device> [<address>]",
     "Load a program file to the address, or else to its own. A BASIC program\n"
     "goes to the start of BASIC, ready to run. Device 0 is the host; 8, 9, +10\n"
     "and +11 are disk images, whose file names are written in capitals."},
    {"pwd", "", run_with<mon_pwd>, "",
     "Show the host's current directory."},
    {"save", "s", run_variant<mon_file_save, file_format::program, file_name, device_number, saved_range>,
     "\"<filename>\" <device> <address1> <address2>",
     "Save the range, both ends included, as a program file. For devices see\n"
     "\"load\".", user_only},
};

// `stop` has two uses: it ends a recording, and in a played file it also marks the end, as the
// help for `playback` says. `keybuf` takes the rest of the line as it stands, so quotes are typed
// too. For `print`, the +2 in `1 +2` is a decimal number and not an addition, whereas `1 + 2`
// gives 3. `screenshot` without a format passes 0, which means BMP.
constexpr mon_command other_commands[] = {
    {"~", "", run_with<mon_convert_number, expression>, "<number>",
     "Show the number in decimal, hexadecimal, octal and binary."},
    {"cartfreeze", "", run_with<mon_cartfreeze>, "",
     "Press the cartridge's freeze button."},
    {"help", "?", run_with<mon_help, optional_rest_of_line>, "[<command>]",
     "List the commands, or explain one. A \";\" separates the commands of a line,\n"
     "and an empty line repeats the last one."},
    {"keybuf", "", run_with<keybuf_queue_escaped_text, rest_of_line>, "\"<string>\"",
     "Type the rest of the line, quotes and all, once the machine runs. A\n"
     "backslash and two hexadecimal digits give one code: \\0d is RETURN.", user_only},
    {"playback", "pb", run_variant<mon_playback_start, command_file::commands, file_name>, "\"<filename>\"",
     "Run the commands in a file, up to its end or to a line \"stop\". Files may\n"
     "play other files, eight deep."},
    {"print", "p", run_print, "<expression>",
     "Work out an expression of + - * / and parentheses, and show it in decimal.\n"
     "Leave a blank after a plus sign: \"+2\" is a decimal number."},
    {"record", "rec", run_with<mon_record_start, file_name>, "\"<filename>\"",
     "Write the lines typed from now on to a file for \"playback\", until \"stop\".", user_only},
    {"resourceget", "resget", run_with<mon_resource_get, text>, "\"<resource>\"",
     "Show the value of a setting."},
    {"resourceset", "resset", run_with<mon_resource_set, text, text>, "\"<resource>\" \"<value>\"",
     "Change a setting.", user_only},
    {"stop", "", run_with<mon_record_stop>, "",
     "End the recording that \"record\" began."},
    {"screenshot", "scrsh", run_with<mon_screenshot, file_name, expression_or<0>>, "\"<filename>\" [<format>]",
     "Save a picture of the screen as BMP, or in format 1 (PCX), 2 (PNG) or\n"
     "4 (IFF).", user_only},
    {"tapectrl", "", run_with<mon_tapectrl, after_comma<expression>>, "<command>",
     "Press a key of the datasette: 0 stop, 1 play, 2 forward, 3 rewind,\n"
     "4 record, 5 reset, 6 reset the counter.", user_only},
};
// clang-format on

constexpr mon_command_section sections[] = {
    {"Machine state commands:", machine_state_commands},
    {"Symbol table commands:", symbol_table_commands},
    {"Assembler and memory commands:", memory_commands},
    {"Checkpoint commands:", checkpoint_commands},
    {"Monitor state commands:", monitor_state_commands},
    {"Disk commands:", disk_commands},
    {"Other commands:", other_commands},
};

// Commands that the list leaves out.
constexpr mon_command hidden_commands[] = {
    {"yydebug", "", run_with<mon_parser::start_tracing>, "",
     "From now on, write every token that the parser takes to standard error."},
};

} // namespace

// The span refers to constant tables that live as long as the program, so a caller may keep it.
// The hidden commands are not in it, which keeps them off a list made from it.
std::span<const mon_command_section> mon_command_sections()
{
    return sections;
}

// Compares whole words exactly, so neither `brea` nor `BREAK` finds `break`, while `bt` and
// `backtrace` give the same row. The result points into the constant tables and must not be freed;
// it is null for an unknown keyword.
const mon_command *mon_find_command(std::string_view keyword)
{
    // An empty keyword would otherwise equal an empty short name and find that row.
    if (keyword.empty())
        return nullptr;
    // One search serves the sections and the hidden table, so both follow the same rule for a
    // match.
    const auto find_in = [keyword](std::span<const mon_command> commands) -> const mon_command * {
        for (const mon_command &command : commands) {
            if (keyword == command.name || keyword == command.short_name)
                return &command;
        }
        return nullptr;
    };
    // The first match wins, by the order of the sections and then of the rows. If a new row reuses
    // a name, nothing here reports it; the later row just cannot be reached by that name.
    for (const mon_command_section &section : sections) {
        if (const mon_command *command = find_in(section.commands))
            return command;
    }
    // Searched last, so a listed command wins over a hidden one of the same name. A miss here as
    // well gives null.
    return find_in(hidden_commands);
}
