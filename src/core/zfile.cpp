/*
 * Gives callers an ordinary stream for a packed file by unpacking it to a temporary copy, and
 * packs the copy back on close if its bytes changed. Opening checks access, unpacks, takes a
 * snapshot of the copy when the mode may write, and enters the stream in a table shared by all
 * threads under one mutex. An explicit close and the deleter both take that entry out, close the
 * stream, and only then remove or repack the file. The fault functions enter nothing in the table:
 * they try the file and put the reason into words.
 */
#include "core/zfile.h"

#include "core/heap.h"
#include "core/unpack.h"
#include "core/util.h"
#include "host/file.h"
#include "host/filesystem.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

namespace
{

struct zfile_entry {
    std::string requested_name; // absolute
    unpacked_file unpacked;
    std::optional<byte_vector> packed_content; // what the packed file holds; known only when it may be written
    zfile_close_action close_action = zfile_close_action::keep;
    std::string request_text;
};

// The file dialog previews images on its own thread.
struct zfile_table {
    std::recursive_mutex mutex;
    // Plain files have entries too, so that a close action can find them by name.
    std::map<FILE *, zfile_entry> entries;
    log_source log = log_open("ZFile");
};

// Never destroyed: a file that another static object owns is closed later than any static table would be.
zfile_table &open_files()
{
    static zfile_table &table = *new zfile_table;
    return table;
}

// What the user is told: the system's reason, and where the new content is, or that no file could take it.
std::string kept_copy_text(zfile_entry &entry, int reason, const char *content)
{
    // The reason came in by value, so keep() may change errno here without losing why the write
    // failed.
    const std::optional<std::string> kept = entry.unpacked.copy->keep();
    const std::string where =
        kept ? heap_format_string("%s is in `%s'", content, kept->c_str())
             : heap_format_string("%s is lost, as no file could take it (%s)", content, std::strerror(errno));
    const std::string text =
        heap_format_string("%s; %s", reason != 0 ? std::strerror(reason) : "it cannot be packed", where.c_str());
    log_error(open_files().log, "Cannot write `%s' back: %s.", entry.requested_name.c_str(), text.c_str());
    return text;
}

int pack_back_if_changed(zfile_entry &entry, host_write_hold *hold, std::string *why)
{
    // Without a snapshot there is nothing to write back: the file is plain or was opened for
    // reading only.
    if (!entry.packed_content)
        return 0;
    const std::string &copy = entry.unpacked.copy->name();
    // Cleared so that a failure which sets no errno reads as 0, which kept_copy_text words as "it
    // cannot be packed".
    errno = 0;
    const std::optional<byte_vector> content = util_read_file(copy);
    // Bytes are compared, not times, so rewriting the same content leaves the packed file alone. A
    // copy that cannot be read gives an empty optional, which never equals the snapshot, and so
    // goes on to the failure below.
    if (content == entry.packed_content)
        return 0;
    if (!content || zfile_compress(copy, entry.requested_name, entry.unpacked.kind, hold) < 0) {
        const std::string text = kept_copy_text(entry, errno, "its new content");
        if (why)
            *why = text;
        return -1;
    }
    return 0;
}

int zfile_finish_close(zfile_entry &entry, host_write_hold *hold, std::string *why)
{
    // Removal comes before any packing, so changes to the copy are dropped with the file. A failed
    // removal is logged but does not make the close fail.
    if (entry.close_action == zfile_close_action::remove) {
        if (host_fs_remove(entry.requested_name) < 0)
            log_error(open_files().log, "Cannot unlink `%s': %s", entry.requested_name.c_str(), std::strerror(errno));
        return 0;
    }
    return pack_back_if_changed(entry, hold, why);
}

int close_stream(FILE *stream, host_write_hold *hold = nullptr, std::string *why = nullptr)
{
    zfile_table &table = open_files();
    const std::lock_guard lock{table.mutex};
    // The entry leaves the table before the stream is closed, because a later open may get the
    // same FILE pointer, and emplace would not replace an old entry. The local node keeps the
    // entry, and with it the copy, until this function returns.
    auto entry = table.entries.extract(stream);
    host_file file{stream};
    errno = 0;
    const bool closed = host_file_close(file) == 0;
    // Taken at once, before later calls can change errno.
    const int reason = errno;
    // A copy that lacks its last writes must not take the place of the packed file.
    if (!closed && entry && entry.mapped().packed_content) {
        const std::string text =
            kept_copy_text(entry.mapped(), reason, "it is left as it was, and what could be written");
        if (why)
            *why = text;
        return -1;
    }
    if (!closed && why)
        *why = util_reason(reason != 0 ? -reason : util_failure());
    // A failed close still carries out the close action, and the result is -1 whichever of the two
    // failed.
    return (entry && zfile_finish_close(entry.mapped(), hold, why) < 0) || !closed ? -1 : 0;
}

bool may_open(const std::string &name, bool for_writing)
{
    if (name.empty() || host_fs_check_access(name, for_writing ? host_access_write : host_access_read) < 0)
        return false;
    // The programs that unpack open the file themselves, and one given a pipe would wait for it.
    if (const std::optional<host_file_status> status = host_fs_stat(name); !status || !status->is_regular) {
        // A directory gives EISDIR, another special file ENXIO, and a failed stat keeps its own
        // errno.
        errno = status && status->is_directory ? EISDIR : status ? ENXIO : errno;
        return false;
    }
    return true;
}

} // namespace

void zfile_closer::operator()(FILE *stream) const
{
    close_stream(stream);
}

zfile zfile_open(const std::string &name, const char *mode)
{
    // "r+" counts as writing just as "w" and "a" do; "rb" does not.
    const bool for_writing = std::strpbrk(mode, "wa+") != nullptr;
    if (!may_open(name, for_writing))
        return nullptr;

    zfile_entry entry{archdep_expand_path(name)};
    entry.unpacked = unpack_file(entry.requested_name, for_writing);
    const std::optional<temp_file> &copy = entry.unpacked.copy;
    if (entry.unpacked.kind != packed_kind::plain && !copy) {
        if (!entry.unpacked.fault.empty())
            log_error(open_files().log, "Cannot unpack `%s': %s.", name.c_str(), entry.unpacked.fault.c_str());
        // A file that does not unpack is damaged, and is not tried again to be read only.
        errno = entry.unpacked.kind == packed_kind::gzip || !entry.unpacked.fault.empty() ? EIO : EACCES;
        return nullptr;
    }
    // The snapshot must precede the open below, since a "w" mode empties the copy at once.
    if (copy && for_writing && !(entry.packed_content = util_read_file(copy->name())))
        return nullptr;

    host_file stream = host_file_open(copy ? copy->name() : name, mode);
    if (!stream)
        return nullptr;
    zfile_table &table = open_files();
    const std::lock_guard lock{table.mutex};
    table.entries.emplace(stream.get(), std::move(entry));
    // Ownership passes on only after the entry is in the table; from here the deleter closes
    // through close_stream.
    return zfile{stream.release()};
}

std::optional<std::string> zfile_fault(const std::string &name)
{
    if (!may_open(name, false))
        return std::nullopt;
    // The file is really unpacked to find a fault; a copy that results goes out of use with this
    // local.
    const unpacked_file unpacked = unpack_file(archdep_expand_path(name), false);
    if (unpacked.kind == packed_kind::plain || unpacked.copy || unpacked.fault.empty())
        return std::nullopt;
    return unpacked.fault;
}

std::optional<std::string> zfile_read_fault(const std::string &name)
{
    if (!host_file_open(archdep_expand_path(name), "rb"))
        return std::string(std::strerror(errno));
    return zfile_fault(name);
}

std::optional<std::string> zfile_folder_fault(const std::string &name)
{
    const std::string path = archdep_expand_path(name.empty() ? "." : name);
    const std::optional<host_file_status> status = host_fs_stat(path);
    if (!status)
        return std::string(std::strerror(errno));
    if (!status->is_directory)
        return std::string(std::strerror(ENOTDIR));
    // A folder can pass stat and still refuse to be listed, so the listing itself is tried.
    if (!host_fs_list_dir(path))
        return std::string(std::strerror(errno));
    return std::nullopt;
}

std::string zfile_failure_text(const std::string &what_failed, const std::string &name, const std::string &otherwise)
{
    // The file is tried again here, so the reason tells its state now, not when the caller failed.
    return what_failed + ' ' + util_sentence_start(zfile_read_fault(name).value_or(otherwise)) + '.';
}

int zfile_close(zfile &file, host_write_hold *hold, std::string *why)
{
    // Releasing first keeps the deleter from closing the stream twice. The handle is null
    // afterwards even when -1 is returned, and closing a null handle gives 0.
    return file ? close_stream(file.release(), hold, why) : 0;
}

bool zfile_is_copy(const zfile &file)
{
    zfile_table &table = open_files();
    const std::lock_guard lock{table.mutex};
    const auto entry = table.entries.find(file.get());
    return entry != table.entries.end() && entry->second.unpacked.copy;
}

int zfile_set_close_action(const std::string &name, zfile_close_action action, std::string request_text)
{
    zfile_table &table = open_files();
    const std::lock_guard lock{table.mutex};
    for (auto &[stream, entry] : table.entries) {
        // Both names are compared in expanded form, so a relative name finds its file. The search
        // stops at the first match, which is also why the text may be moved inside the loop.
        if (entry.requested_name == archdep_expand_path(name)) {
            entry.close_action = action;
            entry.request_text = std::move(request_text);
            return 0;
        }
    }
    return -1;
}
