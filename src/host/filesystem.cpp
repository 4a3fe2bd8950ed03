#include "host/filesystem.h"

#include "host/file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <dirent.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

static_assert(host_access_read == R_OK && host_access_write == W_OK && host_access_execute == X_OK);

namespace
{

// Setting the mask to read it would change it for a moment for every thread, so it is read from the kernel's list.
mode_t current_umask()
{
    constexpr mode_t usual_umask = 022;
    const host_file status = host_file_open("/proc/self/status", "r");
    std::array<char, 256> line;
    while (status && std::fgets(line.data(), int(line.size()), status.get())) {
        unsigned mask;
        if (std::sscanf(line.data(), "Umask: %o", &mask) == 1)
            return mode_t(mask);
    }
    return usual_umask;
}

} // namespace

std::string host_fs_get_current_dir()
{
    std::error_code error;
    const std::string directory = std::filesystem::current_path(error);
    return error ? "." : directory;
}

bool host_fs_last_error_is(host_error kind)
{
    switch (kind) {
    case host_error::exists: return errno == EEXIST || errno == ENOTEMPTY;
    case host_error::access_denied: return errno == EACCES || errno == EPERM || errno == EROFS;
    case host_error::not_found: return errno == ENOENT || errno == ENOTDIR;
    }
    return false;
}

int host_fs_check_access(const std::string &path, unsigned mode)
{
    return access(path.c_str(), int(mode));
}

std::optional<host_file_status> host_fs_stat(const std::string &path)
{
    struct stat status;
    if (stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return host_file_status{size_t(status.st_size), S_ISDIR(status.st_mode), S_ISREG(status.st_mode)};
}

bool host_fs_same_file(const std::string &a, const std::string &b)
{
    std::error_code ignored;
    return std::filesystem::equivalent(a, b, ignored);
}

std::optional<std::vector<std::string>> host_fs_list_dir(const std::string &path)
{
    const std::unique_ptr<DIR, int (*)(DIR *)> directory{opendir(path.empty() ? "." : path.c_str()), closedir};
    if (!directory)
        return std::nullopt;
    std::vector<std::string> names;
    while (const dirent *entry = readdir(directory.get()))
        names.emplace_back(entry->d_name);
    std::ranges::sort(names);
    return names;
}

int host_fs_rename(const std::string &from, const std::string &to)
{
    return std::rename(from.c_str(), to.c_str());
}

int host_fs_make_dir(const std::string &path)
{
    return mkdir(path.c_str(), ACCESSPERMS);
}

int host_fs_change_dir(const std::string &path)
{
    return chdir(path.c_str());
}

int host_fs_remove(const std::string &path)
{
    // Output that failed is removed by name, and that name may be a device's.
    if (struct stat status; lstat(path.c_str(), &status) == 0 && (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))) {
        errno = EPERM;
        return -1;
    }
    return std::remove(path.c_str());
}

std::optional<std::string> host_fs_make_unique_file(const std::string &prefix)
{
    std::string name = prefix + "XXXXXX";
    const int descriptor = mkstemp(name.data());
    if (descriptor < 0)
        return std::nullopt;
    close(descriptor);
    return name;
}

int host_fs_replace(const std::string &finished, const std::string &target)
{
    const host_file file = host_file_open(finished, "rb");
    if (!file)
        return -1;

    // The new content must be on the disk before an old one goes.
    struct stat status;
    if (stat(target.c_str(), &status) == 0) {
        if (fsync(fileno(file.get())) != 0)
            return -1;
        fchmod(fileno(file.get()), status.st_mode & ACCESSPERMS);
    } else {
        fchmod(fileno(file.get()), DEFFILEMODE & ~current_umask());
    }
    return host_fs_rename(finished, target);
}

std::string host_fs_resolve(const std::string &path)
{
    std::error_code error;
    const std::string resolved = std::filesystem::canonical(path, error);
    return error ? path : resolved;
}

std::string host_fs_temp_dir()
{
    std::error_code error;
    const std::string directory = std::filesystem::temp_directory_path(error);
    return error ? P_tmpdir : directory;
}

std::string host_fs_program_path()
{
    return host_fs_resolve("/proc/self/exe");
}

std::string host_fs_free_rom_dir()
{
    return ORBA_FREE_ROM_DIR;
}
