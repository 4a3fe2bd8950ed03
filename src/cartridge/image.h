// Cartridge image files: raw ROM dumps, and CRT files, which hold a header and one packet for each chip.
#pragma once

#include "cartridge/cartridge.h"
#include "core/types.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

constexpr size_t kilobyte = 1024;

struct crt_chip {
    // From the packet's header.
    unsigned bank = 0;
    unsigned address = 0;
    unsigned size = 0;

    // Where its bytes go in the image, and how many there are.
    size_t offset = 0;
    size_t length = 0;

    // Most types go by these bytes of the header alone.
    unsigned bank_low() const { return bank & 0xff; }
    unsigned address_page() const { return address >> 8; }
    unsigned size_pages() const { return size >> 8; }
    bool in_roml_or_romh() const { return address_page() == 0x80 || address_page() == 0xa0; }
};

struct cartridge_image {
    cartridge_type type = cartridge_type::none; // the effective type
    std::vector<uint8_t> rom;                   // as long as the type's ROM
    std::vector<crt_chip> chips;                // empty for a raw image
};

enum class raw_format {
    none,
    no_file, // a RAM cartridge, which starts cleared
    exact,
    load_address, // exact, or after a two-byte load address
    repeated,     // as `load_address`, but a shorter file fills the ROM with copies of itself
    first_4k,     // of a file that may be longer
};

enum class crt_verdict { refused, accepted, accepted_as_last };

constexpr crt_verdict crt_accept_if(bool sound)
{
    return sound ? crt_verdict::accepted : crt_verdict::refused;
}

// How the chips of one hardware type are laid out in a CRT file.
struct crt_format {
    // Judges a chip by its header and sets its offset and, unless it is `chip_length`, its length. A chip that does not
    // lie within the type's ROM is refused afterwards, which is what limits bank numbers.
    crt_verdict (*place)(crt_chip &chip, std::span<const crt_chip> earlier) = nullptr;
    size_t chip_length = 8 * kilobyte;
    size_t fewest_chips = 0;
    size_t most_chips = SIZE_MAX; // further packets are not read
    uint8_t fill = 0;             // where no chip goes
};

// The usual `place` functions.
crt_verdict crt_place_in_file_order(crt_chip &chip, std::span<const crt_chip> earlier); // ignores the header
crt_verdict crt_place_by_bank(crt_chip &chip, std::span<const crt_chip> earlier);
crt_verdict crt_place_by_address(crt_chip &chip, std::span<const crt_chip> earlier);    // $8000, then $A000
crt_verdict crt_place_8000_by_bank(crt_chip &chip, std::span<const crt_chip> earlier);  // of the right size, too
crt_verdict crt_place_8000_unbanked(crt_chip &chip, std::span<const crt_chip> earlier); // likewise

constexpr crt_format crt_exactly(size_t chips, size_t chip_length, decltype(crt_format::place) place)
{
    return {.place = place, .chip_length = chip_length, .fewest_chips = chips, .most_chips = chips};
}

// A file that cannot be read says why in `why`, in words that follow its name.
std::optional<cartridge_image> cartridge_read_raw_image(cartridge_type type, const std::string &file_name,
                                                        std::string *why = nullptr);
std::optional<cartridge_image> cartridge_read_crt_image(const std::string &file_name, std::string *why = nullptr);

[[nodiscard]] int cartridge_crt_save_expert(const std::string &file_name, std::span<const uint8_t> ram);
