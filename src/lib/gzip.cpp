#include "lib/gzip.h"

#define ZLIB_CONST
#include <zlib.h>

#include <array>
#include <cstring>
#include <memory>

namespace
{

constexpr int gzip_window_bits = MAX_WBITS + 16; // the 16 asks for a gzip header and trailer
constexpr int memory_level = 8;

using stream_guard = std::unique_ptr<z_stream, int (*)(z_stream *)>;

z_stream stream_over(std::span<const uint8_t> input)
{
    return {.next_in = input.data(), .avail_in = uInt(input.size())};
}

// Keeps what the input has not used yet at the start of the buffer, and adds what the file has next.
void refill(z_stream &stream, std::span<uint8_t> buffer, FILE *file)
{
    const size_t left = stream.avail_in;
    // Before the first read the stream points nowhere, which even an empty move may not be given.
    if (left > 0)
        std::memmove(buffer.data(), stream.next_in, left);
    stream.next_in = buffer.data();
    stream.avail_in = uInt(left + std::fread(buffer.data() + left, 1, buffer.size() - left, file));
}

} // namespace

int orba2_gunzip(FILE *packed, FILE *plain, size_t limit, bool (*go_on)())
{
    std::array<uint8_t, 0x10000> input;
    z_stream stream = stream_over({});
    if (inflateInit2(&stream, gzip_window_bits) != Z_OK)
        return orba2_gunzip_unwritten;
    const stream_guard guard{&stream, inflateEnd};

    std::array<uint8_t, 0x4000> block;
    size_t written = 0;
    for (;;) {
        // An input that has ended too soon leaves inflate nothing to do, which it reports as an error.
        if (stream.avail_in == 0)
            refill(stream, input, packed);
        stream.next_out = block.data();
        stream.avail_out = block.size();
        const int result = inflate(&stream, Z_NO_FLUSH);
        const size_t count = block.size() - stream.avail_out;
        written += count;
        if (result == Z_BUF_ERROR && stream.avail_in == 0)
            return std::ferror(packed) ? orba2_gunzip_unwritten : orba2_gunzip_cut_short;
        if (result != Z_OK && result != Z_STREAM_END)
            return orba2_gunzip_damaged;
        if (written > limit)
            return orba2_gunzip_too_large;
        if (go_on && !go_on())
            return orba2_gunzip_stopped;
        if (std::fwrite(block.data(), 1, count, plain) != count)
            return orba2_gunzip_unwritten;
        if (result == Z_STREAM_END) {
            // Another member may follow; anything else behind the first is not looked at.
            if (stream.avail_in < 2)
                refill(stream, input, packed);
            if (stream.avail_in < 2 || stream.next_in[0] != 0x1f || stream.next_in[1] != 0x8b)
                return std::ferror(packed) || std::fflush(plain) != 0 ? orba2_gunzip_unwritten : 0;
            inflateReset(&stream);
        }
    }
}

std::optional<std::vector<uint8_t>> orba2_gzip(std::span<const uint8_t> plain)
{
    z_stream stream = stream_over(plain);
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, gzip_window_bits, memory_level, Z_DEFAULT_STRATEGY) !=
        Z_OK)
        return std::nullopt;
    const stream_guard guard{&stream, deflateEnd};

    std::vector<uint8_t> packed(deflateBound(&stream, plain.size()));
    stream.next_out = packed.data();
    stream.avail_out = uInt(packed.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END)
        return std::nullopt;
    packed.resize(stream.total_out);
    return packed;
}

uint32_t orba2_crc32(std::span<const uint8_t> bytes)
{
    return uint32_t(crc32_z(0, bytes.data(), bytes.size()));
}
