/*
 * Turns cartridge files into a ROM image of the size that the hardware type prescribes, and writes
 * the Expert's RAM as a CRT file. Both readers take the layout from a descriptor: a raw image is
 * checked for size and copied, while a CRT file is read packet by packet. There a `place` function
 * picks each chip's offset, and the packet loop checks that against the ROM before it copies a
 * byte. A failed read returns an empty optional and leaves its reason in `why`.
 */
#include "cartridge/image.h"

#include "cartridge/descriptor.h"
#include "cartridge/memory.h"
#include "core/byte_reader.h"
#include "core/file_writer.h"
#include "core/heap.h"
#include "core/util.h"
#include "core/zfile.h"

#include <cerrno>
#include <cstring>

namespace
{

constexpr std::string_view crt_signature = "C64 CARTRIDGE   ";
constexpr size_t crt_header_size = 64;
constexpr size_t crt_hardware_type_offset = 22;
constexpr size_t crt_name_size = 32;
constexpr size_t chip_header_size = 16;
constexpr size_t chip_bank_offset = 10;
constexpr uint16_t chip_kind_flash = 2;

constexpr unsigned roml_page = 0x80;

// Hardware type 0: up to 16 KB at $8000, a chip that ends at $FFFF, or the one and then the other.
crt_verdict place_generic_chip(crt_chip &chip, std::span<const crt_chip> earlier)
{
    // The low byte of the size is ignored: 0x2000 gives 0x20 pages, so 8192 bytes.
    chip.length = chip.size_pages() << 8;
    // Offset 0 is left from the initialiser. A second chip at $8000 falls through and is refused
    // below.
    if (earlier.empty() && chip.address_page() == roml_page)
        return crt_accept_if(chip.length > 0);

    // The address wraps within 16 KB: $E000 goes to offset 0x2000, $F000 to 0x3000.
    chip.offset = (chip.address_page() << 8) % (16 * kilobyte);
    // The chip has to end exactly at $FFFF: page 0xe0 plus 0x20 pages is 0x100. No packet is read
    // after it.
    const bool holds_vectors = chip.address_page() >= 0xe0 && chip.address_page() + chip.size_pages() == 0x100;
    return holds_vectors ? crt_verdict::accepted_as_last : crt_verdict::refused;
}

// Used for reading only; the caller replaces the type with the one that the chips imply. Its
// minimum of one chip is what makes `chips.back()` valid there.
constexpr cartridge_descriptor generic_crt{
    .type = cartridge_type::crt,
    .rom_size = 16 * kilobyte,
    .crt = {.place = place_generic_chip, .fewest_chips = 1},
};

cartridge_type generic_type_of(const crt_chip &last_chip)
{
    // `place_generic_chip` accepts a chip elsewhere only if it ends at $FFFF, so this is Ultimax
    // even when a chip at $8000 came first.
    if (last_chip.address_page() != roml_page)
        return cartridge_type::generic_ultimax;
    return last_chip.length > 8 * kilobyte ? cartridge_type::generic_16k : cartridge_type::generic_8k;
}

// Files in circulation get a packet's signature and length wrong, so the hardware type alone says how long a chip is.
std::optional<cartridge_image> read_chips(byte_reader &in, const cartridge_descriptor &hardware)
{
    const crt_format &format = hardware.crt;
    cartridge_image image{.type = hardware.type, .rom = byte_vector(hardware.rom_size, format.fill)};

    // Fewer than 16 bytes left over end the loop without an error; whether enough chips were found
    // is judged afterwards.
    while (image.chips.size() < format.most_chips && in.remaining() >= chip_header_size) {
        // Ten bytes skipped and three 16-bit fields make up the 16-byte header. Braced
        // initialisers run in order, so the fields must be listed as they lie in the packet.
        in.skip(chip_bank_offset);
        crt_chip chip{.bank = in.be16(), .address = in.be16(), .size = in.be16(), .length = format.chip_length};

        const crt_verdict verdict = format.place(chip, image.chips);
        // This has to precede `subspan`, which must not start or reach beyond the ROM. With 8 KB
        // chips in a 64 KB ROM, bank 8 gives offset 0x10000 and is refused.
        if (verdict == crt_verdict::refused || chip.offset + chip.length > image.rom.size())
            return std::nullopt;
        in.read(std::span{image.rom}.subspan(chip.offset, chip.length));
        image.chips.push_back(chip);
        // A chip that is cut short leaves the loop here and makes the test below refuse the whole
        // file.
        if (!in.ok() || verdict == crt_verdict::accepted_as_last)
            break;
    }
    if (!in.ok() || image.chips.size() < format.fewest_chips)
        return std::nullopt;
    return image;
}

constexpr size_t load_address_size = 2;
constexpr size_t first_part_size = 4 * kilobyte;

// The bytes of a raw image without the load address that a file of the format may begin with: one is there where the
// length is 2 more than a multiple of 4.
byte_view raw_content(raw_format format, byte_view file)
{
    const bool may_have_address = format == raw_format::load_address || format == raw_format::repeated;
    // 8194 has the bit for 2 set and loses two bytes, 8192 stays whole. The smallest size with
    // that bit is 2, so the cut never exceeds the file.
    return may_have_address && (file.size() & load_address_size) ? file.subspan(load_address_size) : file;
}

// The one rule for the size of every raw image: the whole ROM of the type; where a shorter image is repeated, one that
// fills it with whole copies of banks; where only the first part is used, at least that part.
bool raw_size_fits(raw_format format, size_t rom_size, size_t size)
{
    switch (format) {
    case raw_format::exact:
    case raw_format::load_address: return size == rom_size;
    case raw_format::repeated:
        // The test for zero comes first because the last one divides by the size. In a 64 KB ROM
        // 16 KB fits four times, while 24 KB leaves a remainder and is refused.
        return size > 0 && size <= rom_size && size % cartridge_bank_size == 0 && rom_size % size == 0;
    case raw_format::first_4k: return size >= first_part_size;
    case raw_format::no_file:
    case raw_format::none: break;
    }
    return false;
}

void fill_rom(raw_format format, byte_view content, std::span<uint8_t> rom)
{
    if (format == raw_format::first_4k)
        content = content.first(first_part_size);
    // Each pass moves the window on by one copy until the rest is shorter than the content. Empty
    // content would never shrink the window, so it must not get here.
    for (; rom.size() >= content.size(); rom = rom.subspan(content.size()))
        std::ranges::copy(content, rom.begin());
}

// Lets a reader store its reason and return in one statement; a null `why` drops the reason.
std::nullopt_t refused(std::string *why, std::string reason)
{
    if (why)
        *why = std::move(reason);
    return std::nullopt;
}

} // namespace

crt_verdict crt_place_in_file_order(crt_chip &chip, std::span<const crt_chip> earlier)
{
    // Relies on all chips having the same length: the third 8 KB chip goes to 0x4000.
    chip.offset = earlier.size() * chip.length;
    return crt_verdict::accepted;
}

crt_verdict crt_place_by_bank(crt_chip &chip, std::span<const crt_chip>)
{
    // Bank 3 with 8 KB chips gives 0x6000. A bank beyond the ROM is caught by the caller's range
    // check.
    chip.offset = chip.bank_low() * chip.length;
    return crt_verdict::accepted;
}

crt_verdict crt_place_by_address(crt_chip &chip, std::span<const crt_chip>)
{
    // Any page but 0x80 gets the second 8 KB, and the verdict then refuses those that are not
    // 0xa0.
    chip.offset = chip.address_page() == roml_page ? 0 : cartridge_bank_size;
    return crt_accept_if(chip.in_roml_or_romh());
}

crt_verdict crt_place_8000_by_bank(crt_chip &chip, std::span<const crt_chip> earlier)
{
    chip.offset = chip.bank_low() * chip.length;
    return crt_place_8000_unbanked(chip, earlier);
}

crt_verdict crt_place_8000_unbanked(crt_chip &chip, std::span<const crt_chip>)
{
    // The offset is left alone, so the banked variant can set it first and share this check.
    return crt_accept_if(chip.address_page() == roml_page && chip.size_pages() << 8 == chip.length);
}

std::optional<cartridge_image> cartridge_read_raw_image(cartridge_type type, const std::string &file_name,
                                                        std::string *why)
{
    const cartridge_descriptor *hardware = cartridge_find_descriptor(type);
    if (!hardware || hardware->raw == raw_format::none)
        return refused(why, "no cartridge of this type takes a raw image");

    cartridge_image image{.type = type, .rom = byte_vector(hardware->rom_size)};
    // Returns before the file name is used, so it may be anything for such a type.
    if (hardware->raw == raw_format::no_file)
        return image;
    const std::optional<byte_vector> file = util_read_file(file_name);
    if (!file)
        return refused(why, zfile_read_fault(file_name).value_or(std::strerror(EFBIG)));
    // A view into `file`, which therefore has to live until the ROM is filled.
    const byte_view content = raw_content(hardware->raw, *file);
    if (!raw_size_fits(hardware->raw, hardware->rom_size, content.size()))
        return refused(why, heap_format_string("it is %zu bytes, not an image of the size that the %s cartridge takes",
                                               file->size(), std::string(hardware->user.name).c_str()));
    fill_rom(hardware->raw, content, image.rom);
    return image;
}

std::optional<cartridge_image> cartridge_read_crt_image(const std::string &file_name, std::string *why)
{
    const std::optional<byte_vector> file = util_read_file(file_name);
    if (!file)
        return refused(why, zfile_read_fault(file_name).value_or(std::strerror(EFBIG)));

    byte_reader in{*file};
    if (!in.matches(crt_signature))
        return refused(why, "it is no CRT file");
    in.seek(crt_hardware_type_offset);
    const auto type = cartridge_type(in.be16());
    // Packets are taken to start at byte 64; the length that the header itself states is not
    // consulted.
    in.seek(crt_header_size);

    const cartridge_descriptor *hardware = type == cartridge_type::crt ? &generic_crt : cartridge_find_descriptor(type);
    // Tested before the descriptor, so that a short file is reported as such and not as an unknown
    // type.
    if (!in.ok())
        return refused(why, "its header is cut short");
    if (!hardware)
        return refused(why, heap_format_string("its hardware type %d is not known", int(type)));

    std::optional<cartridge_image> image = read_chips(in, *hardware);
    if (!image)
        return refused(why, "its chip packets are damaged or cut short");
    if (type == cartridge_type::crt)
        image->type = generic_type_of(image->chips.back());
    return image;
}

// Written through a draft, so that an earlier image is replaced whole or not at all.
int cartridge_crt_save_expert(const std::string &file_name, std::span<const uint8_t> ram)
{
    constexpr std::string_view name = "Expert Cartridge";

    return util_write_through_draft(file_name, [&](const std::string &draft) {
        file_writer out;
        if (out.open(draft) < 0)
            return -1;

        out.text(crt_signature);
        out.be32(crt_header_size);
        out.be16(0x0100); // version 1.0
        out.be16(uint16_t(cartridge_type::expert));
        out.fill(1, 2); // the levels of EXROM and GAME
        out.fill(0, 6);
        out.text(name);
        // The name has 16 characters, so 16 zeros complete the field and bring the header to 64
        // bytes.
        out.fill(0, crt_name_size - name.size());

        out.text("CHIP");
        // The packet's length includes its own header: 8 KB of RAM gives 8208.
        out.be32(uint32_t(chip_header_size + ram.size()));
        out.be16(chip_kind_flash);
        out.be16(0); // the bank
        out.be16(roml_page << 8);
        // The field has 16 bits, so the RAM must be smaller than 64 KB.
        out.be16(uint16_t(ram.size()));
        out.write(ram);
        // The writes above are not checked one by one; the result of closing decides for the
        // draft.
        return out.close();
    });
}
