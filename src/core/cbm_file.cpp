/*
 * Maps Commodore file names to host files in two formats, and opens, creates, extends, renames and
 * removes them. Where both formats are allowed, the P00 lookup runs first, reading the name inside
 * each candidate's header, and the raw path built from the converted name is the fallback. Opened
 * files come back as a cbm_file positioned at their data. Creating and appending write to a draft
 * instead, which replaces the target only when cbm_file_close succeeds. Failures leave their cause
 * in errno or the host's last error, so nothing may disturb it before the caller asks.
 */
#include "core/cbm_file.h"

#include "core/byte_reader.h"
#include "core/heap.h"
#include "core/petscii.h"
#include "core/util.h"
#include "host/filesystem.h"

#include <cctype>
#include <cerrno>

namespace
{

using namespace std::string_view_literals;

// A P00 header: the magic, the name padded with zeros, a closing zero, and the record length of a relative file.
constexpr std::string_view p00_magic = "C64File\0"sv;
constexpr size_t p00_name_size = 16;
// The 8 bytes of the magic, 16 of name, 1 closing zero and 1 record length make 26.
constexpr size_t p00_header_size = 26;

// A letter's position is the numeric value of its cbm_file_type, in both directions: S is 1 and P
// is 2. The order must follow that enum.
constexpr std::string_view p00_type_letters = "DSPUR";
constexpr size_t p00_base_name_size = 8;
constexpr int p00_numbers = 100;

host_file raw_file_open(const std::string &path, cbm_file_access access)
{
    // Indexed by cbm_file_access, so the order must match the enum. Neither mode creates or
    // truncates a file.
    constexpr const char *modes[] = {"rb", "rb+"};
    return host_file_open(path, modes[size_t(access)]);
}

bool exists(const std::string &path)
{
    return host_fs_check_access(path, host_access_exists) == 0;
}

cbm_file_result last_failure()
{
    // Every failure other than a denied access counts as not found. Call it straight after the
    // failing step, before another call can change the last error.
    return host_fs_last_error_is(host_error::access_denied) ? cbm_file_result::access_denied
                                                            : cbm_file_result::not_found;
}

cbm_file_result raw_file_remove(const std::string &path)
{
    return host_fs_remove(path) == 0 ? cbm_file_result::removed : last_failure();
}

cbm_file_result raw_file_rename(const std::string &from, const std::string &to)
{
    // A missing source skips this test, so that the rename itself fails and its error is reported,
    // rather than the existence of the target.
    if (exists(from) && exists(to))
        return cbm_file_result::exists;
    return host_fs_rename(from, to) == 0 ? cbm_file_result::done : last_failure();
}

std::optional<std::string> p00_read_name(FILE *stream)
{
    std::array<uint8_t, p00_header_size> header;
    byte_reader in{header};
    // The header array holds nothing defined until the read succeeds, so the magic is compared
    // only after that.
    if (util_read_at(stream, 0, header) < 0 || !in.matches(p00_magic))
        return std::nullopt;
    // Takes the closing zero along with the 16 bytes of the name, 17 in all.
    return in.text(p00_name_size + 1);
}

int p00_write_name(FILE *stream, const std::string &name)
{
    // Cut to 16 bytes and filled with zeros to 17, the field wipes out all of a longer old name.
    // It covers offsets 8 to 24, so the record length at 25 survives a rename.
    std::string field = name.substr(0, p00_name_size);
    field.resize(p00_name_size + 1);
    return util_write_at(stream, p00_magic.size(), bytes_of(field));
}

int p00_write_header(FILE *stream, const std::string &name)
{
    std::string header{p00_magic};
    // The magic keeps its own zero, being a view with a length. The 18 bytes added here are zeros,
    // which also makes the record length 0.
    header.resize(p00_header_size);
    if (util_write_at(stream, 0, bytes_of(header)) < 0 || p00_write_name(stream, name) < 0)
        return -1;
    // Writing the name left the stream inside the header; the data that the caller writes next
    // must start at offset 26.
    return std::fseek(stream, p00_header_size, SEEK_SET);
}

bool name_matches(const std::string &pattern, const std::string &name)
{
    return cbm_dos_match_pattern(cbm_dos_make_padded_name(pattern), cbm_dos_make_padded_name(name));
}

std::vector<std::string> names_in(const std::string &directory)
{
    // A directory that cannot be listed counts as empty, so a search in it ends as not found.
    return host_fs_list_dir(directory).value_or(std::vector<std::string>{});
}

// Drops, from the end, first the separators, then the vowels, then the other letters, then whatever is left over.
void p00_shorten_name(std::string &name)
{
    for (const std::string_view expendable : {"_"sv, "AEIOU"sv, "BCDFGHJKLMNPQRSTVWXYZ"sv}) {
        // Going backwards, an erase moves only characters that were already looked at.
        // COMMODORE_64 loses its underscore, then E, O and O from the end, and stops at the eight
        // characters of COMMDR64.
        for (size_t i = name.size(); i-- > 0 && name.size() > p00_base_name_size;) {
            if (expendable.find(name[i]) != std::string_view::npos)
                name.erase(i, 1);
        }
    }
    // Digits are in none of the sets, so a name with more than eight of them is still too long
    // here and loses its tail.
    name.resize(std::min(name.size(), p00_base_name_size));
}

// The first of NAME.P00 to NAME.P99 that is free.
std::optional<std::string> p00_make_file_name(const std::string &name, const std::string &directory, cbm_file_type type)
{
    std::string base;
    // Characters other than letters, digits, spaces and hyphens are dropped. The header keeps the
    // real name, so the host name may lose some of it.
    for (const char c : util_to_upper(name.substr(0, p00_name_size))) {
        if (c == ' ' || c == '-')
            base += '_';
        else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            base += c;
    }
    // A name made up of dropped characters, such as "!?", would otherwise give a host name that
    // starts with the dot.
    if (base.empty())
        base.push_back('_');
    p00_shorten_name(base);

    // A type beyond the five letters is stored under P.
    const char letter = size_t(type) < p00_type_letters.size() ? p00_type_letters[size_t(type)] : 'P';
    for (int number = 0; number < p00_numbers; number++) {
        const std::string path =
            util_join_path(directory, heap_format_string("%s.%c%02d", base.c_str(), letter, number));
        if (!exists(path))
            return path;
    }
    // All hundred numbers are taken for this base name. Different Commodore names can shorten to
    // the same base and share them.
    errno = EEXIST;
    return std::nullopt;
}

std::optional<cbm_file> p00_open(const std::string &path, cbm_file_access access)
{
    // The type comes from the host extension alone; the header supplies only the name.
    const std::optional<cbm_file_type> type = p00_type_from_name(path);
    if (!type || !exists(path)) {
        errno = ENOENT;
        return std::nullopt;
    }
    // The name stays empty until the header has been read. If the open fails, its own error is
    // left for the caller.
    cbm_file file{{}, *type, cbm_format_p00, raw_file_open(path, access)};
    if (!file.stream)
        return std::nullopt;

    const std::optional<std::string> stored_name = p00_read_name(file.stream.get());
    if (!stored_name) {
        // A file with a fitting extension but no valid header is reported as not found, which lets
        // callers go on to the raw format.
        errno = ENOENT;
        return std::nullopt;
    }
    file.name = *stored_name;
    std::fseek(file.stream.get(), p00_header_size, SEEK_SET); // a stream may be written only after a seek
    return file;
}

cbm_file_result p00_rename(const std::string &old_name, const std::string &new_name, const std::string &directory)
{
    // The new name is tested first, so a name already held by a P00 file gives exists even when
    // the old one is missing.
    if (p00_find_file(new_name, directory))
        return cbm_file_result::exists;
    const std::optional<std::string> old_path = p00_find_file(old_name, directory);
    if (!old_path)
        return cbm_file_result::not_found;
    // The type has a value here, because p00_find_file returns only paths whose extension gives
    // one. The new host name keeps that type but may get another number.
    const std::optional<std::string> new_path = p00_make_file_name(new_name, directory, *p00_type_from_name(*old_path));
    if (!new_path)
        return cbm_file_result::exists;

    // Opened before the rename, so a file that cannot be updated fails while its host name is
    // still unchanged. The name in the header is written only after the rename succeeded.
    const host_file file = raw_file_open(*old_path, cbm_file_access::update);
    if (!file || host_fs_rename(*old_path, *new_path) < 0 || p00_write_name(file.get(), new_name) < 0)
        return cbm_file_result::access_denied;
    return cbm_file_result::done;
}

std::optional<cbm_file> cbm_raw_open(const std::string &path, std::string name, cbm_file_access access,
                                     cbm_file_type type)
{
    host_file stream = raw_file_open(path, access);
    if (!stream)
        return std::nullopt;
    // A raw file records neither name nor type, so both are what the caller says.
    return cbm_file{std::move(name), type, cbm_format_raw, std::move(stream)};
}

std::optional<std::string> cbm_raw_path(const std::string &name, const std::string &directory)
{
    // The check must come before the join, which would let a name with a slash or ".." point
    // elsewhere. EACCES makes callers report a denied access.
    if (!cbm_file_name_is_safe(name)) {
        errno = EACCES;
        return std::nullopt;
    }
    return util_join_path(directory, petscii_convert_string(name, petscii_rule::to_ascii));
}

// The file that a name stands for, not a pattern, in the first format that has it.
std::optional<std::string> find_file(const std::string &name, const std::string &directory, unsigned formats)
{
    if (std::optional<std::string> path = formats & cbm_format_p00 ? p00_find_file(name, directory) : std::nullopt)
        return path;
    std::optional<std::string> path = formats & cbm_format_raw ? cbm_raw_path(name, directory) : std::nullopt;
    // cbm_raw_path only builds a path, so whether the file exists has to be tested here.
    if (path && util_file_exists(*path))
        return path;
    errno = ENOENT;
    return std::nullopt;
}

// The writer of a draft that will take the path's place, holding the content to begin with.
std::optional<cbm_file_draft> begin_draft(const std::string &path, cbm_file file, byte_view content)
{
    // A link stays a link, and what it names gets the new content.
    const std::optional<std::string> target = host_fs_write_target(path);
    file_draft draft;
    if (!target || draft.open(*target) < 0 || !(file.stream = host_file_open(draft.name(), "wb")))
        return std::nullopt;
    // Written as one item, so any result but 1 means that bytes are missing. Empty content is
    // skipped because fwrite returns 0 for it, which would look like a failure. The flush brings
    // out a write error now.
    if (!content.empty() &&
        (std::fwrite(content.data(), content.size(), 1, file.stream.get()) != 1 || std::fflush(file.stream.get()) != 0))
        return std::nullopt;
    return cbm_file_draft{std::move(file), *target, std::move(draft)};
}

std::optional<std::string> cbm_raw_find_file(const std::string &pattern, const std::string &directory)
{
    // Raw files carry ASCII names, so the pattern is converted once instead of every directory
    // entry.
    const std::string host_pattern = petscii_convert_string(pattern, petscii_rule::to_ascii);
    for (const std::string &host_name : names_in(directory)) {
        const std::string path = util_join_path(directory, host_name);
        if (name_matches(host_pattern, host_name) && util_file_exists(path))
            return path;
    }
    errno = ENOENT;
    return std::nullopt;
}

} // namespace

bool cbm_file_name_is_safe(std::string_view name)
{
    // Tested after conversion, since the host sees that form. Only whole names of one or two dots
    // are refused: "A..B" passes.
    const std::string host_name = petscii_convert_string(name, petscii_rule::to_ascii);
    return !host_name.empty() && host_name != "." && host_name != ".." && host_name.find('/') == std::string::npos;
}

std::optional<cbm_file> cbm_file_open(const std::string &name, const std::string &directory, unsigned formats,
                                      cbm_file_access access, cbm_file_type type)
{
    if (formats & cbm_format_p00) {
        const auto path = p00_find_file(name, directory);
        // A P00 file that is found but cannot be opened also falls through to the raw format.
        if (std::optional<cbm_file> file = path ? p00_open(*path, access) : std::nullopt)
            return file;
    }
    if (!(formats & cbm_format_raw))
        return std::nullopt;

    // Only a pattern needs a directory search. A plain name gives its path directly, and opening
    // it shows whether it exists.
    const auto path = cbm_dos_has_wildcards(name) ? cbm_raw_find_file(name, directory) : cbm_raw_path(name, directory);
    return path ? cbm_raw_open(*path, name, access, type) : std::nullopt;
}

std::optional<cbm_file_draft> cbm_file_create(const std::string &name, const std::string &directory,
                                              cbm_file_format format, cbm_file_type type)
{
    const bool p00 = format == cbm_format_p00;
    // A P00 file gets an unused host name, while a raw one aims at the path of its name, where an
    // older file may stand.
    const auto path = p00 ? p00_make_file_name(name, directory, type) : cbm_raw_path(name, directory);
    std::optional<cbm_file_draft> file =
        path ? begin_draft(*path, {p00 ? name.substr(0, p00_name_size) : name, type, format, nullptr}, {})
             : std::nullopt;
    // The header must be in the draft before the caller's first byte, and leaves the stream right
    // behind it.
    if (file && p00 && p00_write_header(file->file.stream.get(), name) < 0)
        return std::nullopt;
    return file;
}

std::optional<cbm_file_draft> cbm_file_append(const std::string &name, const std::string &directory, unsigned formats)
{
    const std::optional<std::string> path = find_file(name, directory, formats);
    // Opened for its format, type and name only; a raw file is taken for a program.
    std::optional<cbm_file> file =
        path ? cbm_file_open_host(*path, formats, cbm_file_access::read, cbm_file_type::prg) : std::nullopt;
    // The whole file is read, any P00 header included, so the draft starts as a full copy and new
    // bytes land at its end.
    const std::optional<byte_vector> content = file ? util_read_file(*path) : std::nullopt;
    if (!content)
        return std::nullopt;
    file->stream.reset();
    return begin_draft(*path, std::move(*file), *content);
}

int cbm_file_close(cbm_file_draft &file)
{
    // Buffered bytes may fail to arrive as late as the close, so the draft is committed only after
    // that succeeded.
    if (host_file_close(file.file.stream) < 0)
        return -1;
    return file.draft.commit();
}

std::optional<cbm_file> cbm_file_open_host(const std::string &path, unsigned formats, cbm_file_access access,
                                           cbm_file_type type)
{
    const std::string name = petscii_convert_string(util_split_path(path).name, petscii_rule::from_ascii);
    // The name converted from the path serves the raw format only; a P00 file brings its own from
    // the header.
    if (std::optional<cbm_file> file = formats & cbm_format_p00 ? p00_open(path, access) : std::nullopt)
        return file;
    return formats & cbm_format_raw ? cbm_raw_open(path, name, access, type) : std::nullopt;
}

std::optional<std::string> cbm_file_program_fault(const cbm_file &file)
{
    constexpr size_t load_address_size = 2;
    FILE *const stream = file.stream.get();
    // The length and the magic are read through the same stream, so its place is kept and restored
    // below.
    const long place = std::ftell(stream);
    const size_t length = util_file_length(stream);
    std::array<uint8_t, p00_magic.size()> start{};
    // p00_open rejects a file too short for its header, so such a file arrives here as raw and is
    // recognised by its magic.
    const bool cut_p00 = file.format == cbm_format_raw && length < p00_header_size &&
                         util_read_at(stream, 0, start) == 0 && text_of(start) == p00_magic;
    std::fseek(stream, place, SEEK_SET);

    if (cut_p00)
        return heap_format_string("it is %zu bytes, shorter than the %zu-byte header of a P00 file", length,
                                  p00_header_size);
    const size_t header = file.format == cbm_format_p00 ? p00_header_size : 0;
    if (length >= header + load_address_size)
        return std::nullopt;
    // Cannot wrap for a file from p00_open, which has read all 26 bytes. A P00 file of 27 bytes
    // holds 1, one short of a load address.
    const size_t held = length - header;
    return heap_format_string(
        "it holds %zu byte%s%s, too few for a program, which begins with its %zu-byte load address", held,
        held == 1 ? "" : "s", header != 0 ? " behind its P00 header" : "", load_address_size);
}

size_t cbm_file_read(cbm_file &file, std::span<uint8_t> buffer)
{
    // An empty span may have a null pointer, which must not reach fread. A short count can mean
    // the end or an error; cbm_file_error tells which.
    return buffer.empty() ? 0 : std::fread(buffer.data(), 1, buffer.size(), file.stream.get());
}

size_t cbm_file_write(cbm_file &file, byte_view data)
{
    // A full count means that the stream took the bytes, perhaps only into its buffer;
    // cbm_file_close reports whether they arrived.
    return data.empty() ? 0 : std::fwrite(data.data(), 1, data.size(), file.stream.get());
}

bool cbm_file_error(const cbm_file &file)
{
    return std::ferror(file.stream.get());
}

cbm_file_result cbm_file_remove(const std::string &name, const std::string &directory, unsigned formats)
{
    std::optional<std::string> path = formats & cbm_format_p00 ? p00_find_file(name, directory) : std::nullopt;
    if (!path && (formats & cbm_format_raw))
        path = cbm_raw_path(name, directory);
    // With no path, the error set by the failed lookup decides: a refused raw name gives access
    // denied, a missing P00 file not found.
    return path ? raw_file_remove(*path) : last_failure();
}

cbm_file_result cbm_file_rename(const std::string &old_name, const std::string &new_name, const std::string &directory,
                                unsigned formats)
{
    const cbm_file_result result =
        formats & cbm_format_p00 ? p00_rename(old_name, new_name, directory) : cbm_file_result::not_found;
    // Only not found leads on to the raw format; a clash or a denied access among the P00 files
    // ends the rename.
    if (result != cbm_file_result::not_found || !(formats & cbm_format_raw))
        return result;

    const std::optional<std::string> from = cbm_raw_path(old_name, directory);
    const std::optional<std::string> to = cbm_raw_path(new_name, directory);
    return from && to ? raw_file_rename(*from, *to) : cbm_file_result::access_denied;
}

std::optional<cbm_file_type> p00_type_from_name(std::string_view host_name)
{
    const std::string extension = util_to_upper(util_get_extension(host_name).value_or(""));
    // The casts matter because isdigit is undefined for negative values, which a plain char can
    // have.
    if (extension.size() != 3 || !std::isdigit(uint8_t(extension[1])) || !std::isdigit(uint8_t(extension[2])))
        return std::nullopt;
    const size_t type = p00_type_letters.find(extension[0]);
    return type == std::string_view::npos ? std::nullopt : std::optional{cbm_file_type(type)};
}

std::optional<std::string> p00_find_file(const std::string &pattern, const std::string &directory)
{
    for (const std::string &host_name : names_in(directory)) {
        const std::string path = util_join_path(directory, host_name);
        // The extension is tested first, so that only likely files are opened. The first match in
        // listing order wins.
        const host_file file = p00_type_from_name(host_name) ? host_file_open(path, "rb") : nullptr;
        const std::optional<std::string> name = file ? p00_read_name(file.get()) : std::nullopt;
        if (name && name_matches(pattern, *name))
            return path;
    }
    errno = ENOENT;
    return std::nullopt;
}
