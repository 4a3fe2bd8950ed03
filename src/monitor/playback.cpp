/*
 * Records typed lines to a file and plays command files back line by line. Playback is requested
 * in one step and done in another: mon_playback_start queues a file, and mon_playback_run plays
 * what is queued. Each played line may queue further files, which run before the line after it, so
 * playback nests. The kind and place of the running line are kept in shared variables that each
 * file saves and restores.
 */
#include "monitor/playback.h"

#include "core/file_writer.h"
#include "core/heap.h"
#include "core/system_file.h"
#include "core/util.h"
#include "monitor/commands.h"
#include "monitor/mon_util.h"

#include <cerrno>
#include <utility>
#include <vector>

namespace
{

constexpr int max_playback_depth = 8;
constexpr size_t max_command_file_size = 16 << 20;

struct playback {
    std::string file_name;
    command_file kind;
};

file_writer recording;
std::string recording_name;

// Files that the running line has asked for and that have not begun yet.
std::vector<playback> pending;
int depth = 0;
command_file running_kind = command_file::commands;

// The file that plays, and the number of its line that runs.
struct file_place {
    std::string file_name;
    int line = 0;
};
std::optional<file_place> running_place;

std::optional<byte_vector> read_command_file(const std::string &name)
{
    host_file file = host_file_open(name, "rb");
    // A file that is nowhere on the search path either failed for the reason of the name as given.
    const int error = errno;
    if (!file)
        file = system_file_open(name);
    if (!file)
        errno = error;
    return file ? util_read_stream(file.get(), max_command_file_size) : std::nullopt;
}

void play(const playback &file)
{
    // Cleared so that a failure without a system error is not explained by an old one.
    errno = 0;
    const auto content = read_command_file(file.file_name);
    if (!content) {
        // Kept before any output, which could change errno.
        const int error = errno;
        if (file.kind == command_file::labels)
            mon_out_file_failure("read labels from", file.file_name, error);
        else
            mon_out_failure(heap_format_string("Playback for `%s' failed", file.file_name.c_str()), error);
        return;
    }

    // The outer file's state waits in locals until this one ends, so nested files each see their
    // own kind and line number.
    const command_file outer_kind = std::exchange(running_kind, file.kind);
    const std::optional<file_place> outer_place = std::exchange(running_place, file_place{file.file_name});
    ++depth;
    for (std::string_view rest = text_of(*content); !rest.empty();) {
        ++running_place->line;
        std::string_view line = rest.substr(0, rest.find('\n'));
        // The last line may lack a newline. Without the minimum, "ab" would ask to remove three
        // characters out of two.
        rest.remove_prefix(std::min(line.size() + 1, rest.size()));
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        // Ends this file only; a file that started it goes on with its next line.
        if (line == "stop")
            break;
        mon_execute_line(line);
        // Plays what the line has queued before the next line is read.
        mon_playback_run();
    }
    --depth;
    running_kind = outer_kind;
    running_place = outer_place;
}

// A failed write of a line ends the recording, and its reason is the one told.
void report_recording_failure()
{
    mon_out("Error while recording commands to `%s': %s. Output file closed.\n", recording_name.c_str(),
            recording.reason().c_str());
}

} // namespace

void mon_record_start(const std::string &file_name)
{
    errno = 0;
    if (recording.is_open()) {
        mon_out("Recording already in progress. Use 'stop' to end recording.\n");
    } else if (recording.replace(file_name) < 0) {
        const int error = errno;
        mon_out_failure(heap_format_string("Cannot create `%s'", file_name.c_str()), error);
    } else {
        // Set only on success, since later messages name the running recording by it.
        recording_name = file_name;
    }
}

void mon_record_stop()
{
    if (!recording.is_open())
        mon_out("No file is currently being recorded.\n");
    else if (recording.close() < 0)
        report_recording_failure();
    else
        mon_out("Closed file %s.\n", recording_name.c_str());
}

void mon_record_end()
{
    if (recording.is_open() && recording.close() < 0)
        report_recording_failure();
}

void mon_record_line(const std::string &line)
{
    if (!recording.is_open())
        return;
    recording.text(line + "\n");
    // Flushed line by line, so a failed write shows at once.
    recording.flush();
    if (!recording.ok())
        mon_record_stop();
}

void mon_playback_start(command_file kind, const std::string &file_name)
{
    // Files playing and files waiting count together: with three playing and five queued, another
    // is refused.
    if (depth + static_cast<int>(pending.size()) >= max_playback_depth)
        mon_out("Playback for `%s' failed (recursion > %i).\n", file_name.c_str(), max_playback_depth);
    else
        pending.push_back({file_name, mon_loading_labels() ? command_file::labels : kind});
}

void mon_playback_run()
{
    // The queue is emptied first, because playing a file adds to it and would otherwise disturb
    // this loop.
    for (const playback &file : std::exchange(pending, {}))
        play(file);
}

bool mon_loading_labels()
{
    return running_kind == command_file::labels;
}

std::string mon_playback_place()
{
    return running_place ? heap_format_string("line %d of `%s'", running_place->line, running_place->file_name.c_str())
                         : std::string{};
}
