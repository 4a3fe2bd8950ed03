/*
 * Opens a descriptor first, checks with fstat what was really opened, and only then wraps it in a
 * stdio stream. Checking the descriptor rather than the name rules out a swap in between. The
 * shared variant builds on this and uses flock to find out whether it is the first holder.
 */
#include "host/file.h"

#include "host/filesystem.h"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

struct open_mode {
    int flags;
    const char *stream_mode;
};

std::optional<open_mode> parse_mode(std::string_view mode)
{
    // The first letter decides, and + and x may follow anywhere: "wx" gives O_WRONLY, O_CREAT,
    // O_TRUNC and O_EXCL with the stream mode "w". With "r" an x is ignored.
    const bool both = mode.find('+') != std::string_view::npos;
    const int exclusive = mode.find('x') != std::string_view::npos ? O_EXCL : 0;
    switch (mode.empty() ? '\0' : mode[0]) {
    case 'r': return open_mode{both ? O_RDWR : O_RDONLY, both ? "r+" : "r"};
    case 'w': return open_mode{(both ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC | exclusive, both ? "w+" : "w"};
    case 'a': return open_mode{(both ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND | exclusive, both ? "a+" : "a"};
    default: return std::nullopt;
    }
}

bool is_allowed(const struct stat &status, const open_mode &mode, host_file_kind kind)
{
    if (S_ISREG(status.st_mode))
        return true;
    if (kind == host_file_kind::device)
        return true;
    // Reading from a device or a pipe may wait for ever, or never end.
    return S_ISCHR(status.st_mode) && (mode.flags & O_ACCMODE) == O_WRONLY;
}

} // namespace

host_file host_file_open(const std::string &name, const char *mode, host_file_kind kind)
{
    const std::optional<open_mode> parsed = parse_mode(mode);
    if (!parsed) {
        errno = EINVAL;
        return nullptr;
    }
    if ((parsed->flags & O_ACCMODE) != O_RDONLY && !host_fs_write_target(name))
        return nullptr;
    // O_NONBLOCK keeps the open from waiting for a pipe's other end; the umask narrows the
    // permissions.
    const int descriptor = open(name.c_str(), parsed->flags | O_NONBLOCK | O_CLOEXEC, DEFFILEMODE);
    if (descriptor < 0)
        return nullptr;

    struct stat status;
    const bool known = fstat(descriptor, &status) == 0;
    if (!known || S_ISDIR(status.st_mode) || !is_allowed(status, *parsed, kind)) {
        // Saved first, since close may overwrite errno.
        const int reason = !known ? errno : S_ISDIR(status.st_mode) ? EISDIR : ENXIO;
        close(descriptor);
        errno = reason;
        return nullptr;
    }
    // A device that was chosen on purpose may keep its writer waiting.
    fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    // On success the stream owns the descriptor; on failure it must still be closed here.
    host_file file{fdopen(descriptor, parsed->stream_mode)};
    if (!file) {
        const int reason = errno;
        close(descriptor);
        errno = reason;
    }
    return file;
}

host_file host_file_open_shared(const std::string &name)
{
    // Append mode does not truncate, so opening leaves other holders' output intact, and each
    // write goes to the end.
    host_file file = host_file_open(name, "a");
    if (!file)
        return file;
    // Every holder keeps a shared lock, so an exclusive one is granted only to the first. A device is not emptied.
    // Where the file system keeps no locks, each program is the first.
    const int descriptor = fileno(file.get());
    struct stat status;
    const bool regular = fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
    // The second call judges the errno that flock has just set, so nothing may come between them.
    const bool first = flock(descriptor, LOCK_EX | LOCK_NB) == 0 || host_fs_goes_on_without_lock(name);
    if (first && regular && ftruncate(descriptor, 0) != 0)
        return nullptr;
    (void)flock(descriptor, LOCK_SH | LOCK_NB);
    return file;
}

int host_file_close(host_file &file)
{
    if (!file)
        return 0;
    // Read before fclose, which frees the stream and would not report an earlier failed write.
    const bool failed_before = std::ferror(file.get());
    return std::fclose(file.release()) != 0 || failed_before ? -1 : 0;
}

int host_file_truncate(FILE *stream, size_t length)
{
    // Buffered output must reach the file before the cut, or a later flush would write it back
    // past the new end.
    std::fflush(stream);
    return ftruncate(fileno(stream), static_cast<off_t>(length));
}
