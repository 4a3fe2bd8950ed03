/*
 * Takes the program from its arguments to its exit code. tool_main sets up the drives and units,
 * splits the arguments at the first command word, and continues with either a prompt or a batch.
 * Both attach the leading names as images and hand lists of words to tool_run_command, which finds
 * the handler, runs it and then commits the images. Handlers answer with a tool_result, which
 * succeeded turns into a message unless the count of printed errors shows that one has appeared.
 * At the end tool_main detaches the images, and a failure there overrides the exit code.
 */
#include "tool/interpreter.h"

#include "core/log.h"
#include "tool/command_table.h"
#include "tool/commands.h"
#include "tool/terminal.h"

#include <algorithm>
#include <cstdlib>
#include <sys/wait.h>
#include <utility>

namespace
{

constexpr int version_major = 4;
constexpr int version_minor = 0;
// Follows the shell's convention for a process ended by a signal: an interrupt, signal 2, gives
// 130.
constexpr int signal_exit_base = 128;

using word_list = std::vector<std::string>;

// A result without a row here is printed as an unknown error. `ok` and `reported` need none, as
// succeeded returns before the search.
constexpr std::pair<tool_result, const char *> result_messages[] = {
    {tool_result::not_ready, "Drive not ready.\n"},
    {tool_result::image_changed, "Image file has changed on disk.\n"},
    {tool_result::cannot_read_file, "Cannot read file.\n"},
    {tool_result::cannot_write_file, "Cannot write file.\n"},
    {tool_result::write_failed, "Floppy write failed.\n"},
    {tool_result::read_failed, "Floppy read failed.\n"},
    {tool_result::wrong_dos_version, "Incompatible DOS version.\n"},
    {tool_result::bad_image, "Invalid image.\n"},
    {tool_result::bad_name, "Invalid filename.\n"},
    {tool_result::bad_value, "Illegal value.\n"},
    {tool_result::bad_device, "Illegal device number.\n"},
    {tool_result::bad_block, "Inaccessible Track or Sector.\n"},
};

// Prints the message of a failure that the command has not explained. One that has printed an error has.
bool succeeded(tool_result result, unsigned errors_before = tool_errors_printed())
{
    if (result == tool_result::ok)
        return true;
    // With a count of 3 before the handler and 4 after it, the handler has already explained
    // itself and a general message would only repeat it.
    if (result == tool_result::reported || tool_errors_printed() != errors_before)
        return false;
    const auto found = std::ranges::find(result_messages, result, [](const auto &row) { return row.first; });
    tool_print_error("%s", found != std::end(result_messages) ? found->second : "Unknown error.\n");
    return false;
}

// Needs at least one word. The name may match several commands, and only a single match is run.
bool tool_run_command(tool_words words)
{
    const auto found = tool_find_commands(words[0]);
    if (found.size() != 1) {
        tool_print_error(found.empty() ? "Command `%s' unrecognized.  Try `help'.\n"
                                       : "Command `%s' is ambiguous.  Try `help'.\n",
                         words[0].c_str());
        return false;
    }
    const tool_command &command = *found[0];
    // The command's own name is not counted as an argument.
    const std::size_t arguments = words.size() - 1;
    if (arguments < command.min_arguments || arguments > command.max_arguments) {
        tool_print_error("Wrong number of arguments.\n");
        tool_print_error("Syntax: %s\n", command.syntax);
        return false;
    }
    // Taken before the handler runs, so that succeeded can tell whether the handler printed an
    // error.
    const unsigned errors_before = tool_errors_printed();
    tool_hold_log_lines(true);
    const tool_result result = command.handler(words);
    tool_hold_log_lines(false);
    const bool ran = succeeded(result, errors_before);
    // The commit stands on the left of `&&` so that it also takes place after a failed command.
    // Swapped, a failure would leave the images uncommitted.
    return succeeded(tool_commit_images()) && ran;
}

bool sends_data_to_standard_output(const word_list &words)
{
    const auto found = tool_find_commands(words[0]);
    // Compares the handler instead of the typed word, so any spelling that finds the command
    // counts.
    return found.size() == 1 && found[0]->handler == cmd_read && words.size() == 3 && words[2] == "-";
}

// Empty, after a message, if the line is malformed.
word_list tool_split_args(std::string_view line)
{
    word_list words;
    bool in_word = false;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        // Within quotes a blank is an ordinary character and does not end the word.
        if (!quoted && std::string_view{" \t\r\n"}.find(line[i]) != std::string_view::npos) {
            in_word = false;
            continue;
        }
        // A word begins at its first character, even if that is a quote, so `""` gives an empty
        // word. Quotes may also open in mid-word: `a"b c"d` becomes `ab cd`.
        if (!std::exchange(in_word, true))
            words.emplace_back();
        // A backslash takes the next character literally, be it a quote or a blank, and is dropped
        // at the end of the line.
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] != '\\' || ++i < line.size())
            words.back() += line[i];
    }
    if (quoted || words.size() > tool_max_words) {
        tool_print_error(quoted ? "Unbalanced quotes.\n" : "Too many arguments.\n");
        return {};
    }
    return words;
}

int run_shell_command(const std::string &command)
{
    // Without this, the tool's own buffered output could appear after that of the command.
    std::fflush(stdout);
    const int status = std::system(command.c_str());
    // The status is encoded, so a failed start and a death by signal must be sorted out before
    // WEXITSTATUS applies.
    const int exit_code = status == -1          ? EXIT_FAILURE
                          : WIFSIGNALED(status) ? signal_exit_base + WTERMSIG(status)
                                                : WEXITSTATUS(status);
    tool_print("Exit code: %d.\n", exit_code);
    return exit_code;
}

bool attach_leading_image(unsigned index, const std::string &name)
{
    tool_hold_log_lines(true);
    const tool_result result = tool_attach_image(*tool_get_unit(tool_first_unit + int(index)), name);
    tool_hold_log_lines(false);
    return result == tool_result::ok;
}

// False if one of them does not open.
bool attach_leading_images(tool_words names)
{
    bool attached = true;
    for (unsigned index = 0; index < names.size(); ++index) {
        // A surplus name is reported but does not count as a failure, and a failed attach does not
        // keep the later names from being tried.
        if (index >= tool_drive_count)
            tool_print_error("Ignoring disk image `%s'.\n", names[index].c_str());
        else if (!attach_leading_image(index, names[index]))
            attached = false;
    }
    return attached;
}

int run_interactive(tool_words images)
{
    // The result is ignored on purpose of the prompt: the user can still attach an image by hand.
    attach_leading_images(images);
    tool_print("Kelpo Version %d.%02d.\n", version_major, version_minor);
    tool_print("The disk image tool of Orba.  Type `help' for its commands.\n\n");
    tool_pager_enable();

    int exit_code = EXIT_SUCCESS;
    while (!tool_quit_requested()) {
        tool_print("kelpo #%d> ", tool_current_unit().number);
        const auto line = tool_read_line();
        if (!line) {
            tool_print("\n");
            // The end of input passes on the last shell command's exit code, or success if none
            // was run. The tool's own commands do not change it.
            return exit_code;
        }
        if (line->starts_with('!')) {
            exit_code = run_shell_command(line->substr(1));
        } else if (const word_list words = tool_split_args(*line); !words.empty()) {
            // Applies to this one command and is lifted right after it, so that the next prompt
            // can be printed normally.
            tool_reserve_standard_output(sends_data_to_standard_output(words));
            tool_run_command(words);
            tool_reserve_standard_output(false);
        }
    }
    return EXIT_SUCCESS;
}

// A lone "-" stands for standard output.
bool is_command_word(const std::string &argument)
{
    return argument.size() > 1 && argument[0] == '-';
}

// The first argument must be a command word, or groups.back() would be called on an empty list.
// tool_main ensures this by splitting at the first one. `-attach a.d64 -dir` gives two groups,
// `attach a.d64` and `dir`.
int run_batch(tool_words images, tool_words arguments)
{
    std::vector<word_list> groups;
    for (const std::string &argument : arguments) {
        if (is_command_word(argument))
            groups.push_back({argument.substr(1)});
        else
            groups.back().push_back(argument);
    }

    // Not even the log lines of the attach may get in front of the data.
    tool_reserve_standard_output(std::ranges::any_of(groups, sends_data_to_standard_output));
    if (!attach_leading_images(images))
        return EXIT_FAILURE;
    for (const word_list &words : groups) {
        // Stopping here still returns success; after a signal, tool_main replaces that with the
        // signal's exit code.
        if (tool_quit_requested() || tool_termination_signal() != 0)
            break;
        if (!tool_run_command(words))
            return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}

} // namespace

int tool_main(tool_words arguments)
{
    if (log_init() < 0)
        return EXIT_FAILURE;
    disk_image_init();
    vdrive_init();
    tool_units_init();
    tool_catch_termination();

    const auto first_command = std::ranges::find_if(arguments, is_command_word);
    const tool_words images{arguments.begin(), first_command};
    const tool_words commands{first_command, arguments.end()};
    const int exit_code = commands.empty() ? run_interactive(images) : run_batch(images, commands);

    // Detaching may still fail, so it has to precede the exit code. The stream is flushed and its
    // error flag tested because data sent to standard output may have been lost, for example on a
    // full disk.
    if (!succeeded(tool_detach_all_images()) || std::fflush(stdout) != 0 || std::ferror(stdout))
        return EXIT_FAILURE;
    return tool_termination_signal() != 0 ? signal_exit_base + tool_termination_signal() : exit_code;
}
