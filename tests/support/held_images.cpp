#include "support/held_images.h"

#include "cartridge/images.h"

#include <algorithm>

namespace
{

// Version 1, and 4 bytes of data.
byte_vector blank_tap()
{
    const std::string_view signature = "C64-TAPE-RAW";
    byte_vector tape{signature.begin(), signature.end()};
    tape.insert(tape.end(), {1, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0});
    return tape;
}

// Of 1023 cylinders, 15 heads and 63 sectors a track.
byte_vector blank_hard_disk()
{
    byte_vector disk(512);
    std::ranges::copy(bytes_of("C64-IDE V"), disk.begin());
    std::ranges::copy(byte_vector{0x01, 0xff, 0x0f, 0x3f}, &disk[16]);
    return disk;
}

} // namespace

// Cylinder 0, head 1, sector 2 of a disk of 63 sectors a track, which is block 64.
std::string ide64_writes(const char *low, const char *high)
{
    const auto ata = [](const char *reg, const char *value) {
        return std::string{" de30="} + value + " " + reg + "=00 ";
    };
    return ata("de22", "01") + ata("de23", "02") + ata("de26", "01") + ata("de27", "30") + " de30=" + low +
           " de31=" + high + " de20=00*256 de27";
}

// The block at byte $200 of the card.
std::string mmc64_writes(const char *first, const char *middle)
{
    const auto command = [](const char *code) {
        return std::string{" df10=ff*2 df10="} + code + " df10=00*2 df10=02 df10=00 df10=ff*4 ";
    };
    return "df12" + command("40") + "df10 df10" + command("58") + "df10=fe df10=" + first + " df10=" + middle +
           "*255 df10=" + middle + "*255 df10=" + first + " df10=ff*2 df10";
}

// A stash of 256 bytes of RAM at $8000, which hold $CC, to the address in the expansion.
std::string reu_stash(const char *page)
{
    return std::string{"df02=00 df03=80 df04=00 df05="} + page + " df06=00 df07=00 df08=01 df01=90";
}

// Pulses on the cassette's write line while the record key is down.
std::string recording(int pulses, int length)
{
    std::string script = "{tapectrl 4}";
    for (int pulse = 0; pulse < pulses; pulse++)
        script += " 0001=1f*" + std::to_string(length) + " 0001=17*" + std::to_string(length);
    return script;
}

const std::vector<held_image> &held_images()
{
    static const std::vector<held_image> images = {
        {"t.tap",
         blank_tap(),
         {"-1", "t.tap"},
         recording(40, 1),
         recording(20, 3),
         "Tape image `t.tap' is in use by another program; it is attached read-only."},
        {"disk.hdd",
         blank_hard_disk(),
         {"-cartide", "rom", "-IDE64image", "disk.hdd"},
         ide64_writes("34", "12"),
         ide64_writes("78", "56"),
         "IDE64 disk image `disk.hdd' is in use by another program; it is connected read-only."},
        {"card",
         byte_vector(0x600, 0xee),
         {"-mmc64", "-mmc64image", "card", "-mmc64bios", "rom"},
         mmc64_writes("11", "22"),
         mmc64_writes("55", "66"),
         "MMC64 card image `card' is in use by another program; it is inserted write-protected."},
        {"r.bin",
         byte_vector(128 * 1024),
         {"-reu", "-reusize", "128", "-reuimage", "r.bin"},
         reu_stash("00"),
         reu_stash("01"),
         "REU image `r.bin' is in use by another program; its RAM will not be written back."},
    };
    return images;
}

void prepare_held_image(const test_folder &folder, const held_image &image)
{
    folder.write(image.file, image.blank);
    folder.write("rom", rom_blocks(image.options[0] == "-cartide" ? 8 : 1));
}
