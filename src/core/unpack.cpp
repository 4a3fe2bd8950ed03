#include "core/unpack.h"

#include "core/heap.h"
#include "core/util.h"
#include "core/zipcode.h"
#include "host/file.h"
#include "host/filesystem.h"
#include "host/process.h"
#include "lib/gzip.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cerrno>
#include <charconv>
#include <cstring>

namespace
{

using argument_list = std::vector<std::string>;
using attempt = std::optional<unpacked_file>; // nothing: the next unpacker is tried

// How a listing row gives its member: either the name starts the row, or it follows columns of which the first is
// the member's length and the last is parted from the name by a gap of fixed width (a name may start with blanks).
struct listing_form {
    int columns_before_name = 0;
    size_t gap_before_name = 0;
};

struct archive_helper {
    const char *program;
    const char *list_option;
    const char *extract_option;
    std::string_view extension;
    listing_form listing = {};
    std::string_view pattern_characters = {}; // what the program takes as patterns in a name unless after a backslash
};

constexpr listing_form unzip_listing{3, 3}; // length, date, time, then three blanks

constexpr archive_helper zfile_archive_helpers[] = {
    {"unzip", "-l", "-p", ".zip", unzip_listing, "*?[\\"},
    {"lha", "lv", "pq", ".lzh"},
    {"lha", "lv", "pq", ".lha"},
    {"gtar", "-tf", "-xOf", ".tar"},
    {"tar", "-tf", "-xOf", ".tar"},
    {"gtar", "-ztf", "-zxOf", ".tar.gz"},
    {"tar", "-ztf", "-zxOf", ".tar.gz"},
    {"gtar", "-ztf", "-zxOf", ".tgz"},
    {"tar", "-ztf", "-zxOf", ".tgz"},
    {"zoo", "lf1q", "xpq", ".zoo"},
};

constexpr std::string_view zfile_image_extensions[] = {
    ".d64", ".d71", ".d80", ".d81", ".d82", ".g64", ".g41", ".zyn", ".dsk", ".t64", ".p00", ".prg", ".lnx", ".tap",
};

constexpr std::string_view zipcode_parts = "1234";
constexpr size_t zipcode_header_size = 4;
constexpr int zipcode_sectors_checked = 20;
constexpr int sectors_on_track_1 = 21;

// Enough of a file for any of the signatures.
constexpr size_t head_size = 0x4000;

byte_vector read_head(const std::string &path)
{
    const host_file file = host_file_open(path, "rb");
    byte_vector head(head_size);
    head.resize(file ? std::fread(head.data(), 1, head.size(), file.get()) : 0);
    return head;
}

bool has_extension(const std::string &path, std::string_view extension)
{
    return util_split_path(path).name.size() > extension.size() && util_ends_with_ignoring_case(path, extension);
}

std::string no_copy_fault()
{
    return heap_format_string("no temporary copy can be made: %s", std::strerror(errno));
}

std::string too_large_fault()
{
    return heap_format_string("it unpacks to more than %zu MB", util_max_file_size >> 20);
}

// Why a program did not unpack the file, in words that follow the file's name.
std::string program_fault(const std::string &program, int status, const char *step = "unpack")
{
    if (status < 0)
        return heap_format_string("the program `%s' that would %s it cannot be run", program.c_str(), step);
    return heap_format_string("`%s' cannot %s it (exit status %d)", program.c_str(), step, status);
}

// Sets the fault when the program cannot make the output.
std::optional<temp_file> output_of(const std::string &program, const argument_list &arguments, std::string *fault,
                                   const char *step = "unpack")
{
    std::optional<temp_file> output = archdep_make_temp_file();
    if (!output) {
        *fault = no_copy_fault();
        return std::nullopt;
    }
    const int status = archdep_spawn(program, arguments, output->name());
    // A program that writes past the limit is stopped, unless it ends first; either way the output is too large.
    const std::optional<host_file_status> written = host_fs_stat(output->name());
    if (written && written->size > util_max_file_size) {
        *fault = too_large_fault();
        return std::nullopt;
    }
    if (status != 0) {
        *fault = program_fault(program, status, step);
        return std::nullopt;
    }
    return output;
}

// A file that the program does not unpack is refused with the reason.
unpacked_file unpack_with(packed_kind kind, const std::string &program, const argument_list &arguments)
{
    unpacked_file result{kind};
    result.copy = output_of(program, arguments, &result.fault);
    return result;
}

// The disk tool writes the image itself, to a name that stands between its other arguments.
attempt unpack_with_disk_tool(packed_kind kind, argument_list arguments, const argument_list &after_image)
{
    std::optional<temp_file> image = archdep_make_temp_file();
    if (!image)
        return unpacked_file{kind, std::nullopt, no_copy_fault()};
    arguments.push_back(image->name());
    arguments.insert(arguments.end(), after_image.begin(), after_image.end());
    if (const int status = archdep_spawn("kelpo", arguments); status != 0)
        return unpacked_file{kind, std::nullopt, program_fault("kelpo", status)};
    return unpacked_file{kind, std::move(image)};
}

bool is_zipcode_part(std::string_view name)
{
    return name.size() > 2 && zipcode_parts.find(name[0]) != std::string_view::npos && name[1] == '!';
}

bool zfile_is_image_name(std::string_view name)
{
    return is_zipcode_part(name) || std::ranges::any_of(zfile_image_extensions, [&](std::string_view extension) {
               return util_ends_with_ignoring_case(name, extension);
           });
}

// Listings may have more columns behind the names, so the longest beginning that names an image counts.
std::optional<std::string> image_name_in(std::string_view text)
{
    // The archivers have no common way to end their options, and this name would be taken for one.
    if (text.starts_with('-'))
        return std::nullopt;
    for (; !text.empty(); text.remove_suffix(1)) {
        if (zfile_is_image_name(text))
            return std::string(text);
    }
    return std::nullopt;
}

struct listed_member {
    std::string_view name;
    uint64_t length = 0;
};

// The member that a row of the listing names, when it names one; a length too long to count stands for too large.
std::optional<listed_member> member_of_row(const listing_form &form, std::string_view row)
{
    if (form.columns_before_name == 0)
        return listed_member{row};
    listed_member member;
    size_t at = 0;
    for (int column = 0; column < form.columns_before_name; column++) {
        const size_t start = row.find_first_not_of(' ', at);
        if (start == std::string_view::npos)
            return std::nullopt;
        at = std::min(row.find(' ', start), row.size());
        if (column == 0) {
            const std::string_view length = row.substr(start, at - start);
            const auto [end, error] = std::from_chars(length.data(), length.data() + length.size(), member.length);
            if (end != length.data() + length.size())
                return std::nullopt;
            if (error == std::errc::result_out_of_range)
                member.length = UINT64_MAX;
        }
    }
    const std::string_view gap = row.substr(at, form.gap_before_name);
    if (gap.size() < form.gap_before_name || gap.find_first_not_of(' ') != std::string_view::npos)
        return std::nullopt;
    member.name = row.substr(at + gap.size());
    return member;
}

std::optional<std::string> find_member(const archive_helper &helper, const std::string &path, std::string *fault)
{
    const std::optional<temp_file> output = output_of(helper.program, {helper.list_option, path}, fault, "list");
    const std::optional<byte_vector> listing = output ? util_read_file(output->name()) : std::nullopt;
    if (!listing)
        return std::nullopt;
    *fault = "it holds no disk, tape or program image";

    for (const std::string &row : util_split(text_of(*listing), '\n')) {
        const std::optional<listed_member> listed = member_of_row(helper.listing, row);
        std::optional<std::string> member = listed ? image_name_in(listed->name) : std::nullopt;
        if (member && listed->length > util_max_file_size) {
            *fault = too_large_fault();
            return std::nullopt;
        }
        if (member)
            return member;
    }
    return std::nullopt;
}

// The archivers take names as patterns, and game collections put square brackets and the like in their names.
std::string member_argument(const archive_helper &helper, const std::string &member)
{
    std::string argument;
    for (const char c : member) {
        if (helper.pattern_characters.find(c) != std::string_view::npos)
            argument += '\\';
        argument += c;
    }
    return argument;
}

// The first helper that works for the extension unpacks; when none does, the file is refused with the last one's fault.
attempt zfile_try_archive(const std::string &path, bool for_writing)
{
    std::optional<unpacked_file> refused;
    for (const archive_helper &helper : zfile_archive_helpers) {
        if (!has_extension(path, helper.extension))
            continue;
        refused = unpacked_file{packed_kind::archive};
        const std::optional<std::string> member = find_member(helper, path, &refused->fault);
        if (!member)
            continue;
        if (for_writing)
            return unpacked_file{packed_kind::archive};

        argument_list arguments{helper.extract_option, path};
        if (is_zipcode_part(*member)) {
            for (const char part : zipcode_parts)
                arguments.push_back(member_argument(helper, part + member->substr(1)));
        } else {
            arguments.push_back(member_argument(helper, *member));
        }
        if (unpacked_file result = unpack_with(packed_kind::archive, helper.program, arguments); result.copy)
            return result;
        else
            refused = std::move(result);
    }
    return refused;
}

std::string gunzip_fault(int failure)
{
    switch (failure) {
    case orba2_gunzip_damaged: return "its gzip data is damaged";
    case orba2_gunzip_cut_short: return "its gzip data is cut short";
    case orba2_gunzip_too_large: return too_large_fault();
    case orba2_gunzip_stopped: return "the program is ending";
    default: return std::strerror(errno);
    }
}

attempt zfile_try_gzip(const std::string &path, bool)
{
    if (!archdep_file_is_gzip(path) || !byte_reader{read_head(path)}.matches("\x1f\x8b"))
        return std::nullopt;

    // Straight into the copy: what a small file unpacks to need not fit in memory.
    const auto go_on = [] { return !host_termination_requested(); };
    const host_file packed = host_file_open(path, "rb");
    std::optional<temp_file> copy = packed ? archdep_make_temp_file() : std::nullopt;
    host_file plain = copy ? host_file_open(copy->name(), "wb") : nullptr;
    int result = plain ? orba2_gunzip(packed.get(), plain.get(), util_max_file_size, go_on) : orba2_gunzip_unwritten;
    if (result == 0 && host_file_close(plain) < 0)
        result = orba2_gunzip_unwritten;
    if (result == 0)
        return unpacked_file{packed_kind::gzip, std::move(copy)};
    return unpacked_file{packed_kind::gzip, std::nullopt, gunzip_fault(result)};
}

attempt zfile_try_bzip2(const std::string &path, bool)
{
    if (!has_extension(path, ".bz2") || !byte_reader{read_head(path)}.matches("BZh"))
        return std::nullopt;
    return unpack_with(packed_kind::bzip2, "bzip2", {"-cd", path});
}

bool starts_like_zipcode(byte_view head)
{
    byte_reader in{head};
    in.skip(zipcode_header_size);
    std::bitset<sectors_on_track_1> seen;
    std::array<uint8_t, 256> data;
    for (int record = 0; record < zipcode_sectors_checked; record++) {
        const int sector = zipcode_read_sector(in, 1, data);
        if (sector < 0 || sector >= sectors_on_track_1 || seen[sector])
            return false;
        seen[sector] = true;
    }
    return true;
}

attempt zfile_try_zipcode(const std::string &path, bool for_writing)
{
    const std::string name = util_split_path(path).name;
    if (name.size() < 3 || name[1] != '!' || !starts_like_zipcode(read_head(path)))
        return std::nullopt;
    if (for_writing)
        return unpacked_file{packed_kind::zipcode};
    return unpack_with_disk_tool(packed_kind::zipcode, {"-zcreate"}, {path});
}

// A Lynx archive is a BASIC program, followed by a line that starts with the number of its directory blocks.
bool starts_like_lynx(byte_view head)
{
    using namespace std::string_view_literals;
    constexpr size_t max_line_length = 254;

    const std::string_view text = text_of(head);
    const size_t program_end = text.find("\0\0\0"sv, 2);
    if (!text.starts_with("\x01\x08") || program_end == std::string_view::npos)
        return false;
    const std::string_view line = text.substr(program_end + 3, 1 + max_line_length);
    if (!line.starts_with('\r') || (line.size() <= max_line_length && line.find('\r', 1) == std::string_view::npos))
        return false;
    const std::optional<parsed_number> blocks = util_parse_number(line.substr(1));
    return blocks && blocks->value != 0;
}

attempt zfile_try_lynx(const std::string &path, bool for_writing)
{
    if (!starts_like_lynx(read_head(path)))
        return std::nullopt;
    if (for_writing)
        return unpacked_file{packed_kind::lynx};
    return unpack_with_disk_tool(packed_kind::lynx, {"-format", "lynximage,00", "zyn"}, {"-unlynx", path});
}

attempt zfile_try_tzx(const std::string &path, bool for_writing)
{
    if (!util_ends_with_ignoring_case(path, ".tzx"))
        return std::nullopt;
    if (for_writing)
        return unpacked_file{packed_kind::tzx};
    return unpack_with(packed_kind::tzx, "64tzxtap", {path});
}

int pack(const std::string &copy, const std::string &target, packed_kind kind)
{
    if (kind == packed_kind::bzip2)
        return archdep_spawn("bzip2", {"-c", copy}, target) == 0 ? 0 : -1;
    const std::optional<byte_vector> plain = util_read_file(copy);
    const std::optional<byte_vector> packed = plain ? orba2_gzip(*plain) : std::nullopt;
    return packed ? save_file(target, *packed) : -1;
}

} // namespace

unpacked_file unpack_file(const std::string &path, bool for_writing)
{
    for (const auto unpacker :
         {zfile_try_archive, zfile_try_gzip, zfile_try_bzip2, zfile_try_zipcode, zfile_try_lynx, zfile_try_tzx}) {
        if (attempt result = unpacker(path, for_writing))
            return std::move(*result);
    }
    return {};
}

int zfile_compress(const std::string &copy, const std::string &path, packed_kind kind, host_write_hold *hold)
{
    return util_write_through_draft(
        path, [&](const std::string &target) { return pack(copy, target, kind); }, {}, hold);
}
