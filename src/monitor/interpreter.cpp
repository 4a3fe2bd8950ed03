// Takes a line apart into commands, label assignments and instructions.
#include "monitor/commands.h"

#include "monitor/labels.h"
#include "monitor/mon_util.h"
#include "monitor/monitor.h"
#include "monitor/parser.h"
#include "monitor/playback.h"

namespace
{

// Lines run inside lines: a file that one plays, the command of a checkpoint.
thread_local int lines_running = 0;

// Nothing is assembled after a parse error, so a bad instruction does not reach memory.
void assemble_instruction(mon_parser &in)
{
    if (const mon_instruction instruction = in.instruction(); in.ok())
        mon_6502_assemble(instruction);
}

// In assembler mode an empty line ends the mode. Any other line holds one instruction, and text
// left behind it is an error.
void run_assembler_line(mon_parser &in)
{
    if (in.at_end_of_line())
        mon_stop_assemble();
    else
        assemble_instruction(in);
    if (!in.at_end_of_line())
        in.fail();
}

// A word that is no command names a label, which is stored with a dot in front: start = 1000
// defines .start.
void assign_label(mon_parser &in, std::string_view name)
{
    in.enter(scanner_state::label_assignment);
    in.expect("=");
    in.enter(scanner_state::label_assignment, parse_error::unexpected_token);
    const monitor_address address = in.address();
    in.accept(token_kind::comment);
    if (in.finish())
        mon_label_add(address, std::string{"."}.append(name));
}

void run_command(mon_parser &in)
{
    const std::string_view word = in.expect(token_kind::word).text;
    if (!in.ok())
        return;

    const mon_command *command = mon_find_command(word);
    if (!command) {
        assign_label(in, word);
    } else if (command->trust == command_trust::user_only && mon_loading_labels()) {
        mon_out("Command `%s' is not allowed in a label file: %s.\n", command->name, mon_playback_place().c_str());
        // Otherwise the refused command's arguments would be taken for further commands.
        in.skip_rest_of_line();
    } else {
        in.enter(scanner_state::arguments, parse_error::unexpected_token);
        command->run(in);
    }
}

// Label files are written in hexadecimal, whatever radix the user has chosen.
void start_command(mon_parser &in)
{
    in.start_command(mon_loading_labels() ? monitor_radix::hexadecimal : mon_default_radix());
}

} // namespace

void mon_execute_line(std::string_view line)
{
    using namespace std::string_view_literals;
    // A count and not a flag, because the end of an inner line must not make the outer one look
    // finished.
    ++lines_running;
    // Keeps what stands before the first line feed or null character. The sv suffix matters: a
    // plain literal would end at its null and search for the line feed alone.
    mon_parser in{line.substr(0, line.find_first_of("\n\0"sv))};
    start_command(in);
    if (mon_assembler_address())
        run_assembler_line(in);
    while (!in.at_end_of_line()) {
        run_command(in);
        start_command(in);
    }
    if (!in.ok()) {
        in.report_error();
        // An error also leaves assembler mode, so the next line is read as commands again.
        mon_stop_assemble();
    }
    --lines_running;
}

bool mon_take_report(const std::string &text)
{
    // Output that waits for the console to open would come too late.
    if (lines_running == 0 || !mon_output_is_open())
        return false;
    mon_output_text(text + '\n');
    return true;
}

void mon_run_assemble(mon_parser &in)
{
    const monitor_address address = in.address();
    if (!in.ok())
        return;

    // mon_6502_assemble is given no address, so the place has to be set before the first
    // instruction.
    mon_start_assemble(address);
    in.enter(scanner_state::mnemonic);
    int instructions = 0;
    while (!in.at_end_of_line()) {
        assemble_instruction(in);
        ++instructions;
        if (!in.at_end_of_line())
            in.expect(":");
    }
    // Several instructions in one line are complete in themselves. With one or none the mode stays
    // on, and mon_execute_line takes the next line as an instruction.
    if (instructions > 1)
        mon_stop_assemble();
}
