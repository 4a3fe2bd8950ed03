// The host's file system. Operations that fail return -1 and leave the reason in errno.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

constexpr size_t host_fs_max_path_length = 1024;

enum host_access : unsigned {
    host_access_exists = 0,
    host_access_execute = 1,
    host_access_write = 2,
    host_access_read = 4
};
enum class host_error { exists = 1, access_denied, not_found, no_space };

struct host_file_status {
    size_t size;
    bool is_directory;
    bool is_regular; // neither a directory nor a device, pipe or socket
};

// What tells a file from another that has taken its place since, and from itself before it was written again.
struct host_file_version {
    uint64_t device;
    uint64_t inode;
    uint64_t size;
    int64_t changed_ns;

    bool operator==(const host_file_version &) const = default;
};

std::string host_fs_get_current_dir();
bool host_fs_last_error_is(host_error kind);
[[nodiscard]] int host_fs_check_access(const std::string &path, unsigned mode);
std::optional<host_file_status> host_fs_stat(const std::string &path);
bool host_fs_same_file(const std::string &a, const std::string &b);
std::optional<host_file_version> host_fs_version(const std::string &path);

// The sorted names in a directory, "." and ".." among them; nothing when it cannot be listed.
std::optional<std::vector<std::string>> host_fs_list_dir(const std::string &path);

[[nodiscard]] int host_fs_rename(const std::string &from, const std::string &to);
[[nodiscard]] int host_fs_make_dir(const std::string &path);
[[nodiscard]] int host_fs_change_dir(const std::string &path);

// Removes a file or an empty directory.
int host_fs_remove(const std::string &path);

// The two ways in which this program holds a file while the handle lives. Each hold ends with the program, however it
// ends.
enum class host_hold_kind {
    // The mark that a draft or a temporary file is being written: a file that nobody marks was left by a program that
    // could not finish with it, and may be cleared away.
    in_use,
    // The lock of the one program that may write a file: any other that asks for it is refused.
    one_writer,
};

template <host_hold_kind kind>
class host_hold
{
public:
    host_hold() = default;
    host_hold(std::string name, int descriptor) : name_(std::move(name)), descriptor_(descriptor) {}
    host_hold(host_hold &&other) noexcept;
    host_hold &operator=(host_hold &&other) noexcept;
    ~host_hold();

    const std::string &name() const { return name_; }
    // False once the name has gone, or names another file.
    bool is_named() const;
    // For a file that has been given a new name; the hold stays.
    void moved_to(std::string name) { name_ = std::move(name); }
    // What this program holds a file for writing for, as it was given when the hold was taken.
    std::string use() const;

private:
    friend std::optional<std::string> host_fs_keep_file(host_hold<host_hold_kind::in_use> &file,
                                                        const std::string &prefix);

    std::string name_;
    int descriptor_ = -1;
};

using host_held_file = host_hold<host_hold_kind::in_use>;
using host_write_hold = host_hold<host_hold_kind::one_writer>;

// A file system that keeps no locks, as a network one without its lock service, still lets files be made and written:
// they are held without a lock, and neither kind of hold keeps another program away from them. The function hears of
// the first such file once in a program, also of one that came before it was given.
void host_fs_on_missing_lock(void (*report)(const std::string &name, int error));

// Whether the lock of the file failed, as errno says, only because its file system keeps none: that is no reason to
// fail, and the function above hears of it. errno is kept for the caller.
bool host_fs_goes_on_without_lock(const std::string &name);

// Creates an empty file that only the user can read, named by the prefix and six random characters, and marks it in
// use. One that cannot be made whole leaves nothing behind.
std::optional<host_held_file> host_fs_make_unique_file(const std::string &prefix);

// Holds an existing file for writing, as each program that writes a disk image in place or replaces it does: another
// that asks for it while this one holds it is refused with EWOULDBLOCK, also another open file of this program. Reading
// needs no hold, and the mark of the files above is another hold. A file that has been replaced after it was opened
// is not taken for its successor. The use says what this program holds it for, as host_fs_held_here() tells it.
std::optional<host_write_hold> host_fs_hold_file(const std::string &path, const std::string &use = {});

// What this program holds the file for, behind any name or link of it, while it holds it for writing; nothing while it
// does not.
std::optional<std::string> host_fs_held_here(const std::string &path);

// Removes the files that host_fs_make_unique_file made with the prefix and that nobody holds any more. Only a regular
// file of this user, and only under a name of that very form, is taken. A file that its program holds without a lock
// is marked so, as the lock cannot show that it is in use, and is never taken, nor is one that host_fs_keep_file
// kept; where the folder keeps no locks, none is taken.
void host_fs_remove_abandoned(const std::string &prefix);

// Keeps what the held file holds for the user, under a name of the prefix and six random characters that
// host_fs_remove_abandoned never takes: the file itself goes there, or, where its name has gone, a copy of its content.
// Where no such name can be made, the file keeps its own, marked so that no clean-up takes it. The name of the file
// that holds the content, which the handle then no longer names; nothing, with errno set, when none does.
std::optional<std::string> host_fs_keep_file(host_held_file &file, const std::string &prefix);

// Puts a finished file in the place of another in a single step. It takes the permissions and group of the model, which
// is the target itself unless another is named; where the model does not exist, those that a program's new files get.
[[nodiscard]] int host_fs_replace(const std::string &finished, const std::string &target,
                                  const std::string &model = {});

// The longest name that a file in the folder can have.
size_t host_fs_max_name_length(const std::string &directory);

// The absolute path without links; the path itself when it does not exist.
std::string host_fs_resolve(const std::string &path);
// The absolute path without links, "." or "..", also of a path whose end does not exist yet, and without a "/" at its
// end: where a name that is made there would lie.
std::string host_fs_resolve_place(const std::string &path);

// The file that a write to the path reaches: links are followed, also to a file that does not exist yet. Nothing, with
// errno set, for links that go round in a circle, and with EACCES for a link in a folder that all may write and whose
// sticky bit keeps each user to their own names there, when the link belongs neither to this user nor to the folder's
// owner: another user may have planted it there to have this one write a file of theirs. Every write of the host by a
// name passes this, so that no writer follows such a link.
std::optional<std::string> host_fs_write_target(const std::string &path);

// The function hears of each link that a write was refused through, as above.
void host_fs_on_refused_link(void (*report)(const std::string &link));

std::string host_fs_temp_dir();
std::string host_fs_program_path();
std::string host_fs_free_rom_dir();
