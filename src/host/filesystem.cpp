#include "host/filesystem.h"

#include "host/file.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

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

// What mkstemp puts in place of the six X.
constexpr size_t unique_part_length = 6;
// As many links as the kernel follows in one path.
constexpr int max_links = 40;

bool is_unique_part(std::string_view text)
{
    return text.size() == unique_part_length && std::ranges::all_of(text, [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
           });
}

bool names_file(const std::string &name, const struct stat &file)
{
    struct stat named;
    return lstat(name.c_str(), &named) == 0 && named.st_dev == file.st_dev && named.st_ino == file.st_ino;
}

// The files that this program holds for writing, by their open descriptors, with what each is held for. Holds that
// static objects keep end after every static object, so this one never ends.
struct write_hold_list {
    std::mutex lock;
    std::map<int, std::string> uses;
};

write_hold_list &write_holds()
{
    static write_hold_list &list = *new write_hold_list;
    return list;
}

// The descriptor of this program's write hold of the file, or -1. The list must be locked.
int write_hold_of(const struct stat &file)
{
    for (const auto &[descriptor, use] : write_holds().uses) {
        struct stat held;
        if (fstat(descriptor, &held) == 0 && held.st_dev == file.st_dev && held.st_ino == file.st_ino)
            return descriptor;
    }
    return -1;
}

// An exclusive hold is granted only when no other open file holds one; a program's holds end with it.
bool take_hold(int descriptor)
{
    return flock(descriptor, LOCK_EX | LOCK_NB) == 0;
}

// A lock of the open file for writing, which is not a hold of the kind above: a program that holds a file it made for
// another to write does not keep that one from writing it. It ends when the last handle of the open file is closed.
bool take_write_hold(int descriptor)
{
    struct flock whole_file {
    };
    whole_file.l_type = F_WRLCK;
    whole_file.l_whence = SEEK_SET;
    if (fcntl(descriptor, F_OFD_SETLK, &whole_file) == 0)
        return true;
    if (errno == EACCES)
        errno = EWOULDBLOCK;
    return false;
}

// What a file system answers that keeps no locks at all, rather than one that another program holds.
bool keeps_no_locks(int error)
{
    return error == ENOLCK || error == EOPNOTSUPP || error == EINVAL;
}

// The sticky bit, which means nothing to the kernel for a regular file, marks one that no clean-up may take: one that
// its program holds without a lock, where a lock cannot show that it is in use, or one kept for the user.
constexpr mode_t not_to_be_cleared = S_ISVTX;

bool is_marked_not_to_be_cleared(int descriptor)
{
    struct stat file;
    return fstat(descriptor, &file) == 0 && (file.st_mode & not_to_be_cleared) != 0;
}

int mark_not_to_be_cleared(int descriptor)
{
    struct stat file;
    return fstat(descriptor, &file) == 0 ? fchmod(descriptor, (file.st_mode & ALLPERMS) | not_to_be_cleared) : -1;
}

// In a folder that all may write, whose sticky bit keeps each user to their own names, a link is followed only when it
// belongs to this user or to the folder's owner, as the kernel has it where it guards links: one that another user
// planted there could turn a write towards any file that this one may write.
bool is_planted(const struct stat &link, const struct stat &folder)
{
    constexpr mode_t open_to_all = S_ISVTX | S_IWOTH;
    return (folder.st_mode & open_to_all) == open_to_all && link.st_uid != geteuid() && link.st_uid != folder.st_uid;
}

std::atomic<void (*)(const std::string &link)> refused_link_listener = nullptr;

struct missing_locks {
    std::mutex mutex;
    std::optional<std::pair<std::string, int>> first; // the file and the reason
    void (*report)(const std::string &name, int error) = nullptr;
    bool reported = false;
};

missing_locks &missing()
{
    static missing_locks &state = *new missing_locks;
    return state;
}

// Tells the listener once of the first file that could not be locked.
void report_missing_lock()
{
    missing_locks &state = missing();
    std::unique_lock lock{state.mutex};
    if (!state.report || !state.first || std::exchange(state.reported, true))
        return;
    const auto [name, error] = *state.first;
    const auto report = state.report;
    lock.unlock();
    report(name, error);
}

// What one descriptor's file holds, written into another's from its start.
int copy_content(int from, int to)
{
    std::array<char, 0x10000> block;
    off_t at = 0;
    for (;;) {
        const ssize_t count = pread(from, block.data(), block.size(), at);
        if (count < 0)
            return -1;
        if (count == 0)
            return fsync(to);
        for (ssize_t written = 0; written < count;) {
            const ssize_t step = pwrite(to, block.data() + written, size_t(count - written), at + written);
            if (step < 0)
                return -1;
            written += step;
        }
        at += count;
    }
}

void remove_if_abandoned(const std::string &name)
{
    const int descriptor = open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return;
    struct stat file;
    if (fstat(descriptor, &file) == 0 && S_ISREG(file.st_mode) && file.st_uid == geteuid() &&
        (file.st_mode & not_to_be_cleared) == 0 && take_hold(descriptor) && !is_marked_not_to_be_cleared(descriptor) &&
        names_file(name, file))
        unlink(name.c_str());
    close(descriptor);
}

} // namespace

template <host_hold_kind kind>
host_hold<kind>::host_hold(host_hold &&other) noexcept
    : name_(std::exchange(other.name_, {})), descriptor_(std::exchange(other.descriptor_, -1))
{
}

template <host_hold_kind kind>
host_hold<kind> &host_hold<kind>::operator=(host_hold &&other) noexcept
{
    std::swap(name_, other.name_);
    std::swap(descriptor_, other.descriptor_);
    return *this;
}

template <host_hold_kind kind>
host_hold<kind>::~host_hold()
{
    if (descriptor_ < 0)
        return;
    if constexpr (kind == host_hold_kind::one_writer) {
        const std::scoped_lock guard{write_holds().lock};
        write_holds().uses.erase(descriptor_);
    }
    close(descriptor_);
}

template <host_hold_kind kind>
std::string host_hold<kind>::use() const
{
    const std::scoped_lock guard{write_holds().lock};
    const auto found = write_holds().uses.find(descriptor_);
    return found == write_holds().uses.end() ? std::string{} : found->second;
}

template <host_hold_kind kind>
bool host_hold<kind>::is_named() const
{
    struct stat file;
    return descriptor_ >= 0 && fstat(descriptor_, &file) == 0 && names_file(name_, file);
}

template class host_hold<host_hold_kind::in_use>;
template class host_hold<host_hold_kind::one_writer>;

bool host_fs_goes_on_without_lock(const std::string &name)
{
    const int error = errno;
    if (!keeps_no_locks(error))
        return false;
    {
        missing_locks &state = missing();
        const std::lock_guard lock{state.mutex};
        if (!state.first)
            state.first.emplace(name, error);
    }
    report_missing_lock();
    errno = error;
    return true;
}

void host_fs_on_missing_lock(void (*report)(const std::string &name, int error))
{
    {
        missing_locks &state = missing();
        const std::lock_guard lock{state.mutex};
        state.report = report;
    }
    report_missing_lock();
}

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
    case host_error::no_space: return errno == ENOSPC || errno == EFBIG || errno == EDQUOT;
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

std::optional<host_file_version> host_fs_version(const std::string &path)
{
    struct stat status;
    if (stat(path.c_str(), &status) != 0)
        return std::nullopt;
    constexpr int64_t ns_per_second = 1'000'000'000;
    return host_file_version{uint64_t(status.st_dev), uint64_t(status.st_ino), uint64_t(status.st_size),
                             int64_t(status.st_ctim.tv_sec) * ns_per_second + status.st_ctim.tv_nsec};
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
    // The names themselves are not followed, only the links on the way to their folders.
    for (const std::string &name : {from, to}) {
        if (!host_fs_write_target(std::filesystem::path{name}.parent_path() / "."))
            return -1;
    }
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

std::optional<host_held_file> host_fs_make_unique_file(const std::string &prefix)
{
    if (!host_fs_write_target(prefix))
        return std::nullopt;
    // Another program that clears abandoned files may see this one before it is marked, and take it.
    constexpr int attempts = 8;
    for (int attempt = 0; attempt < attempts; attempt++) {
        std::string name = prefix + std::string(unique_part_length, 'X');
        const int descriptor = mkostemp(name.data(), O_CLOEXEC);
        if (descriptor < 0)
            return std::nullopt;
        host_held_file file{name, descriptor};
        const bool held = take_hold(descriptor);
        if (held || host_fs_goes_on_without_lock(name)) {
            // A program that keeps locks cannot see that this one is in use; the mark tells it.
            if (!held)
                mark_not_to_be_cleared(descriptor);
            if (file.is_named())
                return file;
        } else if (errno != EWOULDBLOCK) {
            const int reason = errno;
            if (file.is_named())
                unlink(name.c_str());
            errno = reason;
            return std::nullopt;
        }
    }
    errno = EEXIST;
    return std::nullopt;
}

std::optional<std::string> host_fs_keep_file(host_held_file &file, const std::string &prefix)
{
    std::optional<std::string> kept;
    if (const std::optional<host_held_file> place = host_fs_make_unique_file(prefix)) {
        // A file whose name has gone still holds its content for as long as it is open.
        const bool moved = file.is_named() ? host_fs_rename(file.name(), place->name()) == 0
                                           : copy_content(file.descriptor_, place->descriptor_) == 0;
        if (moved) {
            kept = place->name();
        } else {
            const int reason = errno;
            unlink(place->name().c_str());
            errno = reason;
        }
    }
    if (!kept && file.is_named() && mark_not_to_be_cleared(file.descriptor_) == 0)
        kept = file.name();
    if (kept)
        file = {};
    return kept;
}

std::optional<host_write_hold> host_fs_hold_file(const std::string &path, const std::string &use)
{
    if (!host_fs_write_target(path))
        return std::nullopt;
    // Where the file system keeps no locks, this program still keeps to one writer of its own.
    if (host_fs_held_here(path)) {
        errno = EWOULDBLOCK;
        return std::nullopt;
    }
    // A program that holds a file may put another in its place, held as well, so the one opened may be gone already.
    constexpr int attempts = 8;
    for (int attempt = 0; attempt < attempts; attempt++) {
        const int descriptor = open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (descriptor < 0)
            return std::nullopt;
        host_write_hold file{path, descriptor};
        if (!take_write_hold(descriptor) && !host_fs_goes_on_without_lock(path))
            return std::nullopt;
        struct stat held;
        struct stat named;
        if (fstat(descriptor, &held) == 0 && stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            const std::scoped_lock guard{write_holds().lock};
            write_holds().uses[descriptor] = use;
            return file;
        }
    }
    errno = EWOULDBLOCK;
    return std::nullopt;
}

std::optional<std::string> host_fs_held_here(const std::string &path)
{
    struct stat file;
    if (stat(path.c_str(), &file) != 0)
        return std::nullopt;
    const std::scoped_lock guard{write_holds().lock};
    const int descriptor = write_hold_of(file);
    if (descriptor < 0)
        return std::nullopt;
    return write_holds().uses[descriptor];
}

void host_fs_remove_abandoned(const std::string &prefix)
{
    const std::filesystem::path path{prefix};
    const std::string directory = path.parent_path();
    const std::string start = path.filename();
    const std::optional<std::vector<std::string>> names = host_fs_list_dir(directory);
    for (const std::string &name : names ? *names : std::vector<std::string>{}) {
        if (name.starts_with(start) && is_unique_part(std::string_view(name).substr(start.size())))
            remove_if_abandoned((path.parent_path() / name).string());
    }
}

int host_fs_replace(const std::string &finished, const std::string &target, const std::string &model)
{
    const host_file file = host_file_open(finished, "rb");
    if (!file)
        return -1;

    // The new content must be on the disk before an old one goes.
    const int descriptor = fileno(file.get());
    struct stat status;
    struct stat finished_status;
    if (stat((model.empty() ? target : model).c_str(), &status) == 0 && fstat(descriptor, &finished_status) == 0) {
        if (fsync(descriptor) != 0)
            return -1;
        // The file stays with its group; where that cannot be, the rights of a group are not given to another one.
        mode_t mode = status.st_mode & ACCESSPERMS;
        if (finished_status.st_gid != status.st_gid && fchown(descriptor, uid_t(-1), status.st_gid) != 0)
            mode &= ~mode_t(S_IRWXG);
        fchmod(descriptor, mode);
    } else {
        fchmod(descriptor, DEFFILEMODE & ~current_umask());
    }
    return host_fs_rename(finished, target);
}

size_t host_fs_max_name_length(const std::string &directory)
{
    constexpr size_t usual_limit = NAME_MAX;
    const long limit = pathconf(directory.empty() ? "." : directory.c_str(), _PC_NAME_MAX);
    return limit > 0 ? size_t(limit) : usual_limit;
}

std::string host_fs_resolve(const std::string &path)
{
    std::error_code error;
    const std::string resolved = std::filesystem::canonical(path, error);
    return error ? path : resolved;
}

std::string host_fs_resolve_place(const std::string &path)
{
    std::error_code error;
    std::string resolved = std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error);
    while (resolved.size() > 1 && resolved.ends_with('/'))
        resolved.pop_back();
    return resolved;
}

void host_fs_on_refused_link(void (*report)(const std::string &link))
{
    refused_link_listener = report;
}

std::optional<std::string> host_fs_write_target(const std::string &path)
{
    std::error_code unknown;
    const std::filesystem::path whole = std::filesystem::absolute(path, unknown);
    if (path.empty() || unknown)
        return path;
    // The parts of the path that are still to be walked, the next one last.
    std::vector<std::string> ahead;
    const auto walk_next = [&ahead](const std::filesystem::path &part) {
        const size_t end = ahead.size();
        for (const std::filesystem::path &name : part.relative_path())
            ahead.push_back(name);
        std::reverse(ahead.begin() + ptrdiff_t(end), ahead.end());
    };
    walk_next(whole);
    std::filesystem::path place = "/";
    bool missing = false; // what follows a missing part cannot be a link
    int links = 0;
    while (!ahead.empty()) {
        const std::string name = std::move(ahead.back());
        ahead.pop_back();
        if (name.empty() || name == ".")
            continue;
        if (name == "..") {
            place = place.parent_path();
            continue;
        }
        const std::filesystem::path next = place / name;
        struct stat link;
        missing = missing || lstat(next.c_str(), &link) != 0;
        if (missing || !S_ISLNK(link.st_mode)) {
            place = next;
            continue;
        }
        if (struct stat folder; stat(place.c_str(), &folder) == 0 && is_planted(link, folder)) {
            if (const auto report = refused_link_listener.load())
                report(next);
            errno = EACCES;
            return std::nullopt;
        }
        std::error_code error;
        const std::filesystem::path target = std::filesystem::read_symlink(next, error);
        if (error || ++links > max_links) {
            errno = error ? error.value() : ELOOP;
            return std::nullopt;
        }
        if (target.is_absolute())
            place = "/";
        walk_next(target);
    }
    return place.string();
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
