// The platform's names and places, and its way of running other programs.
#pragma once

#include "core/log.h"
#include "host/filesystem.h"

#include <optional>

// The log source "Archdep"; it discards until the platform's log is open.
extern log_source archdep_log;

const std::string &archdep_program_directory();
const std::string &archdep_program_name();

bool archdep_path_is_relative(std::string_view path);
std::string archdep_expand_path(const std::string &path);
bool archdep_file_is_gzip(std::string_view name);

std::string archdep_backup_file_name(const std::string &name);
std::string archdep_default_settings_file_name();
std::string archdep_default_fliplist_name();
std::string archdep_default_system_file_path(std::string_view machine);

// A file that is removed with its handle, unless it was released.
class temp_file
{
public:
    explicit temp_file(host_held_file file) : file_(std::move(file)) {}
    temp_file(temp_file &&other) noexcept = default;
    temp_file &operator=(temp_file &&other) noexcept;
    ~temp_file();

    const std::string &name() const { return file_.name(); }
    // The file stays held as long as it keeps its name, so that no other program clears it away meanwhile.
    std::string release();
    // Keeps what the file holds under a name of its own, which nothing clears away, for the user to look at: that name,
    // or nothing, with errno set, when no file could take the content.
    std::optional<std::string> keep();

private:
    host_held_file file_;
};

// A new, empty file in the host's folder for temporary files. The first one clears away those that programs which
// were killed left there.
std::optional<temp_file> archdep_make_temp_file();

// Looks beside the running program, then along PATH; never in the current directory.
std::optional<std::string> archdep_find_program(const std::string &name);

// Runs a program, without a shell, and returns its exit code; -1 when it cannot be started. Its standard output goes
// to the named file, if any; the program is stopped once that outgrows the largest file that is ever read, so that a
// small hostile archive cannot fill the disk. Child programs run one at a time.
[[nodiscard]] int archdep_spawn(const std::string &program, const std::vector<std::string> &arguments,
                                const std::string &output_file = {});
