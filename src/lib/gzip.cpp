#include "lib/gzip.h"

#define ZLIB_CONST
#include <zlib.h>

#include <array>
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

bool another_member_follows(const z_stream &stream)
{
    return stream.avail_in >= 2 && stream.next_in[0] == 0x1f && stream.next_in[1] == 0x8b;
}

} // namespace

std::optional<std::vector<uint8_t>> orba2_gunzip(std::span<const uint8_t> packed, size_t limit, bool (*go_on)())
{
    z_stream stream = stream_over(packed);
    if (inflateInit2(&stream, gzip_window_bits) != Z_OK)
        return std::nullopt;
    const stream_guard guard{&stream, inflateEnd};

    std::vector<uint8_t> plain;
    std::array<uint8_t, 0x4000> block;
    for (;;) {
        stream.next_out = block.data();
        stream.avail_out = block.size();
        const int result = inflate(&stream, Z_NO_FLUSH);
        plain.insert(plain.end(), block.begin(), block.end() - stream.avail_out);
        if ((result != Z_OK && result != Z_STREAM_END) || plain.size() > limit || (go_on && !go_on()))
            return std::nullopt;
        if (result == Z_STREAM_END) {
            if (!another_member_follows(stream))
                return plain;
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
