/*
 * Keeps a TAP image in memory and, when it may be written, in step with its file. tap_open loads
 * the pulses, tap_write puts new ones in the file and then in memory, and tap_close brings the
 * length in the header up to date. Files on the tape have no directory: seeking searches the
 * pulses for headers, and reading decodes the current file once and serves it from that copy. Both
 * work from data_offset, which a recording moves as well.
 */
#include "media/tape/tap.h"

#include "core/byte_reader.h"
#include "core/heap.h"
#include "core/image_hold.h"
#include "core/util.h"
#include "media/tape/tap_decoder.h"

#include <cerrno>

namespace
{

constexpr std::string_view signature_c64 = "C64-TAPE-RAW";
constexpr std::string_view signature_c16 = "C16-TAPE-RAW";
constexpr std::size_t data_length_offset = 16;
constexpr std::size_t min_data_size = 3;
constexpr std::size_t blank_data_size = 4;

// The decoded bytes belong to the file that was current, so each seek must drop them before
// another is chosen; otherwise tap_read would go on serving the old one.
void forget_decoded_file(tap &image)
{
    image.decoded.reset();
    image.decode_failed = false;
    image.read_position = 0;
}

// Changes the image only once a header is found, so a failed search leaves the current file and
// its offset in place.
int select_header_from(tap &image, std::size_t offset, int index)
{
    const auto header = tap_find_next_header(image, offset);
    if (!header)
        return -1;
    image.current_record = header->record;
    image.data_offset = static_cast<uint32_t>(header->leader_offset);
    image.current_file = index;
    return index;
}

} // namespace

std::unique_ptr<tap> tap_open(const std::string &name, bool read_only)
{
    auto image = std::make_unique<tap>();
    // The hold is asked for before the file is opened for writing. A caller that wants read-only
    // access takes none.
    image_hold hold = read_only ? image_hold{} : image_hold_take(name, "its tape");
    image->held_elsewhere = hold.state == image_hold_state::held_elsewhere;
    image->in_use_as = hold.in_use_as;
    if (hold.may_write())
        image->file = zfile_open(name, "rb+");
    // Covers a refused hold as well as a file that cannot be opened for writing; both fall back to
    // a plain read-only open.
    image->read_only = !image->file;
    if (image->file)
        image->hold = std::move(hold.file);
    else
        image->file = zfile_open(name, "rb");

    std::array<uint8_t, tap_header_size> header;
    if (!image->file || util_read_at(image->file.get(), 0, header) < 0)
        return nullptr;
    byte_reader in{header};
    image->signature = text_of(in.take(signature_c64.size()));
    image->version = in.u8();
    image->system = in.u8();
    if (image->signature != signature_c64 && image->signature != signature_c16)
        return nullptr;

    // No offset is passed, so this relies on the header read having left the stream just past the
    // header. Moving the stream in between would shift every offset into data.
    auto data = util_read_stream(image->file.get());
    if (!data || data->size() < min_data_size)
        return nullptr;
    image->data = std::move(*data);
    return image;
}

std::optional<std::string> tap_fault(byte_view bytes)
{
    const std::string_view start = text_of(bytes.first(std::min(bytes.size(), signature_c64.size())));
    if (start != signature_c64 && start != signature_c16)
        return std::nullopt;
    // Also guards the read of the four length bytes at offset 16 below.
    if (bytes.size() < tap_header_size + min_data_size)
        return heap_format_string("it is %zu bytes, shorter than the %zu-byte header of a TAP file and %zu bytes of "
                                  "pulses",
                                  bytes.size(), std::size_t{tap_header_size}, min_data_size);
    const std::size_t counted = util_read_le_dword(bytes.data() + data_length_offset);
    const std::size_t held = bytes.size() - tap_header_size;
    // A header that counts fewer bytes than the file holds is no fault.
    if (counted > held)
        return heap_format_string("it is cut short: its header counts %zu bytes of pulses, and it holds %zu", counted,
                                  held);
    return std::nullopt;
}

int tap_close(tap &image, std::string *why)
{
    int result = 0;
    // The length is left alone unless something was recorded, so closing a tape that was merely
    // played writes nothing to it.
    if (image.header_changed && !image.read_only) {
        std::array<uint8_t, 4> length;
        util_store_le_dword(length.data(), static_cast<uint32_t>(image.data.size()));
        result = util_write_at(image.file.get(), data_length_offset, length);
    }
    // A stream whose write failed fails its close as well, but only the write knew why.
    const int failure = image.write_failure ? image.write_failure : result;
    // The file is closed even after a failed write. The hold is dropped after that, so that it
    // covers the last write.
    const int closed = zfile_close(image.file, &image.hold, why);
    image.hold = {};
    if (closed < 0 && failure == 0)
        return -1;
    // An earlier write failure takes the place of whatever reason the close gave.
    if (failure < 0 && why)
        *why = util_reason(failure);
    return failure;
}

int tap_create(const std::string &name)
{
    tap blank;
    blank.signature = signature_c64;
    blank.version = 1;
    blank.data.resize(blank_data_size);
    return save_file(name, tap_file_bytes(blank));
}

// An offset equal to the size appends. One beyond it is refused, as it would leave a gap in the
// pulses.
int tap_write(tap &image, byte_view bytes)
{
    const std::size_t offset = image.data_offset;
    if (image.read_only || offset > image.data.size())
        return image.read_only ? -EROFS : -EINVAL;
    // The file is written first. If that fails, memory, data_offset and header_changed stay as
    // they were, and write_failure keeps the first error for tap_close.
    if (const int result = util_write_at(image.file.get(), tap_header_size + offset, bytes); result < 0) {
        if (image.write_failure == 0)
            image.write_failure = result;
        return result;
    }
    // Overwrites in place and grows only past the end: 4 bytes at offset 98 of 100 leave 102.
    image.data.resize(std::max(image.data.size(), offset + bytes.size()));
    std::ranges::copy(bytes, image.data.begin() + offset);
    image.data_offset += bytes.size();
    image.header_changed = true;
    return 0;
}

byte_vector tap_file_bytes(const tap &image)
{
    byte_vector bytes(image.signature.begin(), image.signature.end());
    bytes.push_back(image.version);
    bytes.push_back(image.system);
    // Pads the 14 bytes of signature, version and system with zeros to 20, which makes room for
    // the length at 16 to 19.
    bytes.resize(tap_header_size);
    util_store_le_dword(&bytes[data_length_offset], static_cast<uint32_t>(image.data.size()));
    bytes.insert(bytes.end(), image.data.begin(), image.data.end());
    return bytes;
}

void tap_seek_start(tap &image)
{
    forget_decoded_file(image);
    image.current_file = -1;
    image.data_offset = 0;
}

int tap_seek_next_file(tap &image, bool wrap)
{
    forget_decoded_file(image);
    // With no current file the search starts at data_offset, wherever the tape stands. Otherwise
    // the current file is decoded to learn where it ends, so that the search starts behind it.
    const std::size_t offset =
        image.current_file < 0 ? image.data_offset : tap_decode_file(image, image.data_offset).end_offset;
    const int index = select_header_from(image, offset, image.current_file + 1);
    // Wrapping searches again from the start of the tape and numbers what it finds as file 0.
    return index < 0 && wrap ? select_header_from(image, 0, 0) : index;
}

int tap_seek_to_file(tap &image, unsigned index)
{
    tap_seek_start(image);
    // Files are numbered in the order they are met, so each one before the target must be passed:
    // index 2 takes three seeks. On failure the last file found stays current.
    for (unsigned passed = 0; passed <= index; ++passed) {
        if (tap_seek_next_file(image, false) < 0)
            return -1;
    }
    return 0;
}

int tap_read(tap &image, std::span<uint8_t> buffer)
{
    // Reading without a seek selects the next file from the tape's position.
    if (image.current_file < 0 && tap_seek_next_file(image, false) < 0)
        return -1;
    // A failed decode is remembered, so repeated reads do not decode the same pulses again until a
    // seek clears the flag.
    if (!image.decoded && !image.decode_failed)
        image.decoded = tap_decode_file(image, image.data_offset).data;
    image.decode_failed = !image.decoded;
    if (image.decode_failed)
        return -1;

    // At the end of the file the count is 0, and 0 is returned rather than -1.
    const std::size_t count = std::min(buffer.size(), image.decoded->size() - image.read_position);
    std::copy_n(image.decoded->begin() + image.read_position, count, buffer.begin());
    image.read_position += count;
    return static_cast<int>(count);
}
