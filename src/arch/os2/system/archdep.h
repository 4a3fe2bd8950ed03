// The platform's names and places, and its way of running other programs.
#pragma once

#include "core/log.h"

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
    explicit temp_file(std::string name) : name_(std::move(name)) {}
    temp_file(temp_file &&other) noexcept : name_(other.release()) {}
    temp_file &operator=(temp_file &&other) noexcept;
    ~temp_file();

    const std::string &name() const { return name_; }
    std::string release();

private:
    std::string name_;
};

// A new, empty file in the host's folder for temporary files.
std::optional<temp_file> archdep_make_temp_file();

// Looks beside the running program, then along PATH; never in the current directory.
std::optional<std::string> archdep_find_program(const std::string &name);

// Runs a program, without a shell, and returns its exit code; -1 when it cannot be started. Its standard output goes
// to the named file, if any; the program is stopped once that outgrows the largest file that is ever read, so that a
// small hostile archive cannot fill the disk. Child programs run one at a time.
[[nodiscard]] int archdep_spawn(const std::string &program, const std::vector<std::string> &arguments,
                                const std::string &output_file = {});
