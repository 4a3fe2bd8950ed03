/*
 * Opens a T64 archive by reading its header and whole directory, then serves the files in it
 * through a current entry and a read position. Seeking picks an entry and rewinds the position;
 * reading copies from the entry's offset and moves the position on. The file data stays on disk
 * until it is read. t64_fault applies the checks of t64_open to bytes in memory and puts the
 * failure into words.
 */
#include "media/tape/t64.h"

#include "core/byte_reader.h"
#include "core/heap.h"
#include "core/log.h"
#include "core/util.h"

namespace
{

constexpr std::string_view signatures[] = {"C64 tape image file", "C64S tape file", "C64S tape image file"};
constexpr std::size_t signature_size = 32;
constexpr std::size_t header_size = 64;
constexpr std::size_t entry_size = 32;
constexpr uint8_t entry_type_normal_file = 1;

// The reads and skips must add up to entry_size, because t64_open calls this until the directory
// is used up. Sixteen bytes come before the name.
t64_entry parse_entry(byte_reader &in)
{
    t64_entry entry;
    const uint8_t entry_type = in.u8();
    entry.is_normal_file = entry_type == entry_type_normal_file;
    // Every type but 0 gets a relocatable record, while type 1 alone counts as a normal file that
    // t64_seek_next_file stops at.
    entry.record.type = entry_type != 0 ? tape_type_relocatable : 0;
    in.skip(1); // the file type
    entry.record.start = in.le16();
    entry.record.end = in.le16();
    in.skip(2);
    entry.offset = in.le32();
    in.skip(4);
    entry.record.name = text_of(in.take(tape_name_size));
    return entry;
}

} // namespace

std::unique_ptr<t64> t64_open(const std::string &name)
{
    auto archive = std::make_unique<t64>();
    archive->file = zfile_open(name, "rb");
    std::array<uint8_t, header_size> header;
    if (!archive->file || util_read_at(archive->file.get(), 0, header) < 0)
        return nullptr;

    byte_reader in{header};
    const std::string_view signature = text_of(in.take(signature_size));
    in.skip(2); // the version
    // A directory that claims no entries is taken to have one.
    const unsigned max_entries = std::max<unsigned>(in.le16(), 1);
    const unsigned used_entries = in.le16();
    in.skip(2);
    archive->tape_name = text_of(in.take(tape_name_size));
    if (std::ranges::none_of(signatures, [&](std::string_view known) { return signature.starts_with(known); }) ||
        used_entries > max_entries)
        return nullptr;

    // Covers all slots, not just the used ones, so an index into entries is a slot number in the
    // directory. The used count serves only as a check. With 16-bit counts this is at most 65535 *
    // 32 bytes.
    byte_vector directory(max_entries * entry_size);
    if (util_read_at(archive->file.get(), header_size, directory) < 0)
        return nullptr;
    for (byte_reader entries{directory}; entries.remaining() > 0;)
        archive->entries.push_back(parse_entry(entries));
    return archive;
}

// No value means either that the signature is not one of a T64 file or that nothing was found
// wrong.
std::optional<std::string> t64_fault(byte_view bytes)
{
    // Files shorter than a signature are cut to what they have, as first() must not ask for more
    // than the span holds.
    const std::string_view start = text_of(bytes.first(std::min(bytes.size(), signature_size)));
    if (std::ranges::none_of(signatures, [&](std::string_view known) { return start.starts_with(known); }))
        return std::nullopt;
    if (bytes.size() < header_size)
        return heap_format_string("it is %zu bytes, shorter than the %zu-byte header of a T64 file", bytes.size(),
                                  header_size);

    byte_reader in{bytes.subspan(signature_size + 2)};
    const unsigned max_entries = std::max<unsigned>(in.le16(), 1);
    const unsigned used_entries = in.le16();
    if (used_entries > max_entries)
        return heap_format_string("its directory says that %u of its %u entries are used", used_entries, max_entries);
    // The directory must fit whole: 30 entries end at byte 64 + 30 * 32 = 1024.
    if (bytes.size() < header_size + max_entries * entry_size)
        return heap_format_string("it is cut short: its directory of %u entries runs past its end at byte %zu",
                                  max_entries, bytes.size());
    return std::nullopt;
}

int t64_seek_next_file(t64 &archive, bool wrap)
{
    const std::vector<t64_entry> &entries = archive.entries;
    // With no current file, -1 + 1 starts the search at the first entry.
    auto found =
        std::ranges::find_if(entries.begin() + (archive.current_file + 1), entries.end(), &t64_entry::is_normal_file);
    // The second search covers the whole list, so it can come back to the current file if that is
    // the only normal one.
    if (found == entries.end() && wrap)
        found = std::ranges::find_if(entries, &t64_entry::is_normal_file);
    // If nothing was found, the index equals the number of entries. t64_seek_to_file refuses it
    // and leaves the current file and position as they were.
    if (t64_seek_to_file(archive, static_cast<unsigned>(found - entries.begin())) < 0)
        return -1;
    return archive.current_file;
}

// Takes any slot of the directory, including those that are not normal files.
int t64_seek_to_file(t64 &archive, unsigned index)
{
    if (index >= archive.entries.size())
        return -1;
    archive.current_file = static_cast<int>(index);
    archive.read_position = 0;
    return 0;
}

int t64_read(t64 &archive, std::span<uint8_t> buffer)
{
    if (!archive.file || archive.current_file < 0)
        return -1;
    if (buffer.empty())
        return 0;
    const t64_entry &entry = archive.entries[archive.current_file];
    // The cast wraps the difference to 16 bits, so a file that ends at the top of memory keeps its
    // length: start 0x0801 and end 0x0000 give 0xf7ff bytes.
    const std::size_t length = static_cast<uint16_t>(entry.record.end - entry.record.start);
    // The end of the entry gives -1, and so does an entry whose start and end are equal.
    if (archive.read_position >= length)
        return -1;

    // Many archives are shorter than their directory says.
    const std::size_t offset = std::size_t{entry.offset} + archive.read_position;
    // Taking the greater value first keeps the unsigned subtraction from wrapping when the offset
    // lies past the end of the file; the result is then 0.
    const std::size_t in_file = std::max(util_file_length(archive.file.get()), offset) - offset;
    const std::size_t count = std::min({buffer.size(), length - archive.read_position, in_file});
    // A count of 0 skips the read and is returned as 0: the directory promises more bytes, but the
    // file has run out.
    if (count > 0 && util_read_at(archive.file.get(), offset, buffer.first(count)) < 0)
        return -1;
    archive.read_position += count;
    return static_cast<int>(count);
}

std::optional<tape_file_record> t64_get_current_file_record(const t64 &archive)
{
    if (archive.current_file < 0) {
        log_error(log_default, "T64: Negative file number.");
        return std::nullopt;
    }
    return archive.entries[archive.current_file].record;
}
