/*
 * Answers where the program's files are, manages temporary files and runs other programs. A
 * temp_file owns its file until release() passes the hold to a list that lasts as long as the
 * process. archdep_spawn() finds the program with archdep_find_program(), then runs it under a
 * lock that it keeps until the child is done. Failures are logged to archdep_log and come back as
 * an empty optional or -1.
 */
#include "arch/os2/system/archdep.h"

#include "core/machine_state.h"
#include "core/util.h"
#include "host/filesystem.h"
#include "host/process.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>

log_source archdep_log = log_discard;

namespace
{

std::mutex spawn_mutex;

constexpr const char *temp_prefix = "orba2-";
constexpr const char *kept_prefix = "orba2-kept-";

// Files that were handed on, held for as long as they are there.
struct handed_on_files {
    // Guards the list, as temp files may be released on different threads.
    std::mutex mutex;
    std::vector<host_held_file> files;
};

handed_on_files &handed_on()
{
    // Allocated and not deleted, so no destructor lets go of the files at exit, and a release
    // during the shutdown of other static objects still finds the list.
    static handed_on_files &files = *new handed_on_files;
    return files;
}

// The path is made absolute, so that it does not depend on the current directory later.
std::string temp_path(const char *prefix)
{
    return archdep_expand_path(util_join_path(host_fs_temp_dir(), prefix));
}

const split_path &program_path()
{
    // Worked out once, on first use; the references that the functions below return stay valid
    // from then on.
    static const split_path path = util_split_path(host_fs_program_path());
    return path;
}

// Joins the words without quoting, for the log. The program itself is started from the separate
// words, so a space in a file name does no harm there.
std::string archdep_build_command_line(const std::vector<std::string> &command)
{
    std::string line;
    for (const std::string &word : command)
        line += (line.empty() ? "" : " ") + word;
    return line;
}

} // namespace

const std::string &archdep_program_directory()
{
    return program_path().directory;
}

const std::string &archdep_program_name()
{
    return program_path().name;
}

bool archdep_path_is_relative(std::string_view path)
{
    // An empty path counts as relative too, which archdep_find_program() relies on.
    return !path.starts_with('/');
}

std::string archdep_expand_path(const std::string &path)
{
    return archdep_path_is_relative(path) ? util_join_path(host_fs_get_current_dir(), path) : path;
}

bool archdep_file_is_gzip(std::string_view name)
{
    // The sizes ask for at least one character before the extension, so a file named just ".gz"
    // does not match. The last test takes three-letter extensions that end in z, as in "a.tgz".
    const size_t size = name.size();
    return (size > 3 && util_ends_with_ignoring_case(name, ".gz")) ||
           (size > 2 && util_ends_with_ignoring_case(name, ".z")) ||
           (size > 3 && name[size - 4] == '.' && util_ends_with_ignoring_case(name, "z"));
}

std::string archdep_backup_file_name(const std::string &name)
{
    return name + '~';
}

std::string archdep_default_settings_file_name()
{
    return util_join_path(archdep_program_directory(), "orba2.cfg");
}

std::string archdep_default_fliplist_name()
{
    return util_join_path(archdep_program_directory(), std::string("orba2-") + machine_name + ".ofl");
}

std::string archdep_default_system_file_path(std::string_view machine)
{
    std::string path;
    // The three folders come first with an empty parent, then under the program's directory. Each
    // entry ends with a semicolon, so the ROM directory can be appended as it is.
    for (const std::string &parent : {std::string(), archdep_program_directory()}) {
        for (const std::string_view folder : {machine, std::string_view("DRIVES"), std::string_view("PRINTER")})
            path += util_join_path(parent, folder) + ';';
    }
    return path + host_fs_free_rom_dir();
}

temp_file &temp_file::operator=(temp_file &&other) noexcept
{
    // The file held so far moves into the other object, whose destructor removes it.
    std::swap(file_, other.file_);
    return *this;
}

temp_file::~temp_file()
{
    const int reason = errno; // of the failure that ends this file's life, if one does
    const std::string &name = file_.name();
    // There is nothing to remove without a name, as after release(). A file that has already gone
    // is no failure.
    if (!name.empty() && host_fs_remove(name) < 0 && !host_fs_last_error_is(host_error::not_found))
        log_error(archdep_log, "Cannot unlink `%s': %s", name.c_str(), std::strerror(errno));
    errno = reason;
}

std::string temp_file::release()
{
    std::string name = file_.name();
    handed_on_files &held = handed_on();
    const std::lock_guard lock{held.mutex};
    // Drops the files that have lost their names since, so that the list does not grow with each
    // release.
    std::erase_if(held.files, [](const host_held_file &file) { return !file.is_named(); });
    if (file_.is_named())
        held.files.push_back(std::move(file_));
    // Leaves this object without a file, or its destructor would remove the one just handed on.
    file_ = {};
    return name;
}

std::optional<std::string> temp_file::keep()
{
    return host_fs_keep_file(file_, temp_path(kept_prefix));
}

std::optional<temp_file> archdep_make_temp_file()
{
    static std::once_flag cleared;
    // Runs before the first file is made; other threads that arrive meanwhile wait here until the
    // clearing is over.
    std::call_once(cleared, [] { host_fs_remove_abandoned(temp_path(temp_prefix)); });
    std::optional<host_held_file> file = host_fs_make_unique_file(temp_path(temp_prefix));
    if (!file)
        return std::nullopt;
    return temp_file{std::move(*file)};
}

std::optional<std::string> archdep_find_program(const std::string &name)
{
    const char *path = std::getenv("PATH");
    if (!path)
        log_warning(archdep_log, "Environment variable PATH not found.");

    std::vector<std::string> directories = util_split(path ? path : "", ':');
    // Put in front, so a program beside this one wins over one of the same name along PATH.
    directories.insert(directories.begin(), archdep_program_directory());
    for (const std::string &directory : directories) {
        const std::string candidate = util_join_path(directory, name);
        // A relative entry of PATH, or an empty one, would lead to the current directory, so it is
        // passed over.
        if (!archdep_path_is_relative(directory) && host_fs_check_access(candidate, host_access_execute) == 0)
            return candidate;
    }
    log_error(archdep_log, "File \"%s\" not found.", name.c_str());
    return std::nullopt;
}

int archdep_spawn(const std::string &program, const std::vector<std::string> &arguments, const std::string &output_file)
{
    const std::optional<std::string> path = archdep_find_program(program);
    if (!path)
        return -1;
    std::vector<std::string> command{*path};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const std::string line = archdep_build_command_line(command);
    log_message(archdep_log, "Spawning \"%s\"", line.c_str());

    // Taken after the search, so just the runs wait for each other; held until the child has
    // ended.
    const std::lock_guard lock{spawn_mutex};
    const std::optional<int> result = host_run_program(command, output_file, util_max_file_size);
    if (!result)
        log_error(archdep_log, "DosStartSession (rc=%li).", long{errno});
    else if (*result != 0)
        log_message(archdep_log, "'%s' returns rc = %li", line.c_str(), long{*result});
    // A child's own failure code goes back to the caller unchanged; no result at all becomes -1.
    return result.value_or(-1);
}
