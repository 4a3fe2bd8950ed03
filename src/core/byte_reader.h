// The one reader for bytes that come from outside. A read past the end gives zeros and makes ok() false for good,
// so a caller reads a whole record and tests once.
#pragma once

#include "core/types.h"

#include <algorithm>

class byte_reader
{
public:
    byte_reader() = default;
    explicit byte_reader(byte_view bytes) : bytes_(bytes) {}

    bool ok() const { return ok_; }
    size_t position() const { return position_; }
    size_t remaining() const { return bytes_.size() - position_; }

    // The next bytes, or none when there are fewer.
    byte_view take(size_t count)
    {
        if (!ok_ || count > remaining()) {
            ok_ = false;
            return {};
        }
        position_ += count;
        return bytes_.subspan(position_ - count, count);
    }

    byte_view rest() { return take(remaining()); }
    void skip(size_t count) { take(count); }

    void seek(size_t position)
    {
        ok_ = ok_ && position <= bytes_.size();
        position_ = std::min(position, bytes_.size());
    }

    // Fills the target, or leaves it untouched when the bytes are not there.
    void read(std::span<uint8_t> target) { std::ranges::copy(take(target.size()), target.begin()); }

    // A field of fixed size that holds a text up to its first zero byte.
    std::string text(size_t size)
    {
        const std::string_view field = text_of(take(size));
        return std::string(field.substr(0, field.find('\0')));
    }

    // Consumes as many bytes as the signature has and says whether they spell it.
    bool matches(std::string_view signature) { return text_of(take(signature.size())) == signature; }

    uint8_t u8() { return uint8_t(little_endian(1)); }
    uint16_t le16() { return uint16_t(little_endian(2)); }
    uint32_t le24() { return little_endian(3); }
    uint32_t le32() { return little_endian(4); }
    uint16_t be16() { return uint16_t(big_endian(2)); }
    uint32_t be32() { return big_endian(4); }

private:
    uint32_t little_endian(size_t size)
    {
        uint32_t value = 0;
        unsigned shift = 0;
        for (const uint32_t byte : take(size)) {
            value |= byte << shift;
            shift += 8;
        }
        return value;
    }

    uint32_t big_endian(size_t size)
    {
        uint32_t value = 0;
        for (const uint32_t byte : take(size))
            value = value << 8 | byte;
        return value;
    }

    byte_view bytes_;
    size_t position_ = 0;
    bool ok_ = true;
};
