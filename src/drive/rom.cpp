/*
 * Loads one ROM image per drive family and hands each drive its own copy, which can then be
 * patched with traps. A new image goes through load_family, which replaces the shared bytes and
 * refreshes the drives that use them. drive_rom_setup_drive has to run before drive_rom_patch,
 * because it saves the original bytes that the patch may put back. File names can be set before
 * drive_rom_init, but no image is read until it switches loading on.
 */
#include "drive/rom.h"

#include "core/cmdline.h"
#include "core/heap.h"
#include "core/resources.h"
#include "core/system_file.h"
#include "core/ui.h"
#include "drive/context.h"
#include "media/vdrive/hooks.h"

#include <algorithm>
#include <numeric>

namespace
{

constexpr size_t kb = 1024;
constexpr unsigned long known_1541_sum = 1988651;

struct rom_family {
    const char *setting;
    const char *factory_name;
    const char *option;
    const char *name;
    const char *models; // as the user knows them
    unsigned bus;
    size_t dos_size;
    size_t mapped_size; // an expanded DOS may fill it all
};

// In the order of drive_rom_family.
constexpr rom_family families[] = {
    {"DosName1541", "dos1541", "-dos1541", "1541", "1541", drive_bus_serial, 16 * kb, 32 * kb},
    {"DosName1541ii", "d1541II", "-dos1541II", "1541-II", "1541-II", drive_bus_serial, 16 * kb, 32 * kb},
    {"DosName1570", "dos1570", "-dos1570", "1570", "1570", drive_bus_serial, 32 * kb, 32 * kb},
    {"DosName1571", "dos1571", "-dos1571", "1571", "1571", drive_bus_serial, 32 * kb, 32 * kb},
    {"DosName1581", "dos1581", "-dos1581", "1581", "1581", drive_bus_serial, 32 * kb, 32 * kb},
    {"DosName2031", "dos2031", "-dos2031", "2031", "2031", drive_bus_ieee488, 16 * kb, 16 * kb},
    {"DosName2040", "dos2040", "-dos2040", "2040", "2040", drive_bus_ieee488, 8 * kb, 8 * kb},
    {"DosName3040", "dos3040", "-dos3040", "3040", "3040", drive_bus_ieee488, 12 * kb, 12 * kb},
    {"DosName4040", "dos4040", "-dos4040", "4040", "4040", drive_bus_ieee488, 12 * kb, 12 * kb},
    {"DosName1001", "dos1001", "-dos1001", "1001", "1001/8050/8250", drive_bus_ieee488, 16 * kb, 16 * kb},
};
constexpr size_t family_count = std::size(families);

struct rom_image {
    std::string file_name;
    int in_romset = 0;
    byte_vector bytes; // empty until loaded
};

struct rom_patch {
    uint16_t address;
    uint8_t value;
};

constexpr uint8_t op_brk = 0x00;
constexpr uint8_t op_jmp = 0x4c;
constexpr uint8_t op_nop = 0xea;

// The patches below take the address of their BRK from these constants, so that
// drive_rom_find_trap recognises what they write.
constexpr drive_rom_trap trap_1541{0xec9b, 0xebff, true};
constexpr drive_rom_trap trap_1551{0xead9, 0xeabd, true};
constexpr drive_rom_trap trap_1581{0xdaee, 0xdaf6, false};
constexpr drive_rom_trap traps[] = {trap_1541, trap_1551, trap_1581};

// A trap changes the ROM's checksum, so each patch also disarms the DOS's self-test.
constexpr rom_patch idle_patch_1541[] = {
    {0xeae4, op_nop}, {0xeae5, op_nop}, {0xeae8, op_nop}, {0xeae9, op_nop}, {trap_1541.address, op_brk},
};
constexpr rom_patch idle_patch_1551[] = {
    {0xe9f4, op_nop}, {0xe9f5, op_nop}, {0xeabf, op_nop}, {0xeac0, op_nop}, {0xead0, 0x08}, {trap_1551.address, op_brk},
};
// The first three bytes make a JMP to 0xafca, low byte first. This list goes in whatever the idle
// method is, so the bytes it replaces are not saved.
constexpr rom_patch patch_1581[] = {{0xaf6f, op_jmp}, {0xaf70, 0xca}, {0xaf71, 0xaf}, {trap_1581.address, op_brk}};

std::array<rom_image, family_count> images;
bool loading_enabled = false;
log_source iec_log = log_default;
log_source ieee_log = log_default;

size_t family_index(const drive_model &model)
{
    return static_cast<size_t>(model.rom);
}

byte_view image_of(const drive_model &model)
{
    // `none` has no entry in images, so it must be ruled out before indexing.
    return model.rom != drive_rom_family::none ? images[family_index(model)].bytes : byte_view{};
}

std::span<const rom_patch> idle_patch_of(const drive_model &model)
{
    if (model.board == drive_board::d1541)
        return idle_patch_1541;
    if (model.board == drive_board::d1551)
        return idle_patch_1551;
    // The empty list makes the saving and patching loops do nothing for other boards.
    return {};
}

void copy_image(drive_state &state, byte_view image)
{
    state.rom.fill(0);
    // Aligned to the end, so that a short image still puts the processor's vectors at the top of
    // the address space.
    std::ranges::copy(image, state.rom.end() - image.size());

    // The 1541 doesn't decode A14 for its ROM.
    if (2 * image.size() == drive_rom_mapped_size(*state.model))
        std::ranges::copy(image, state.rom.begin());
}

void check_1541_sum(byte_view image)
{
    const unsigned long sum = std::accumulate(image.begin(), image.end(), 0ul);
    // A mismatch is only logged; the image is used all the same.
    if (sum != known_1541_sum)
        log_warning(iec_log, "Unknown 1541 ROM image.  Sum: %lu.", sum);
}

// A failure leaves the family the image it had.
int load_family(size_t index, const std::string &file_name, std::string *why = nullptr)
{
    const rom_family &family = families[index];
    byte_vector buffer(family.mapped_size);
    std::string reason;
    const int size = system_file_load_rom(file_name, buffer, family.dos_size, &reason);
    if (size < 0) {
        log_error(family.bus == drive_bus_serial ? iec_log : ieee_log,
                  "%s ROM image `%s': %s.  Hardware-level %s emulation is not available.",
                  heap_shown_text(family.name).c_str(), file_name.c_str(), reason.c_str(), family.models);
        if (why)
            *why = reason;
        return -1;
    }

    // A short file lies at the end of the buffer, so the image is its last `size` bytes: 16 KB in
    // a 32 KB buffer start at offset 0x4000.
    images[index].bytes.assign(buffer.end() - size, buffer.end());
    if (index == static_cast<size_t>(drive_rom_family::d1541))
        check_1541_sum(images[index].bytes);
    // Drives run from their own copies and would keep the old DOS without this. A fresh copy
    // carries no traps until drive_rom_patch is called.
    for (drive_context &drive : drive_contexts()) {
        if (family_index(*drive.state.model) == index)
            drive_rom_setup_drive(drive.state);
    }
    return 0;
}

int set_dos_name(size_t index, const std::string &file_name)
{
    // Before drive_rom_init the name is just stored. Afterwards an unchanged name isn't loaded
    // again, and a name whose file fails to load leaves both the old name and the old image in
    // place.
    if (std::string why;
        loading_enabled && file_name != images[index].file_name && load_family(index, file_name, &why) < 0)
        return resources_refuse_file(file_name, why, "the name of a ROM image that can be read");
    images[index].file_name = file_name;
    return 0;
}

} // namespace

int drive_rom_resources_init()
{
    int result = 0;
    for (size_t index = 0; index < family_count; index++) {
        const rom_family &family = families[index];
        const auto setter = [index](const std::string &name) { return set_dos_name(index, name); };
        rom_image &image = images[index];
        // A failure makes the result non-zero, but the remaining registrations are still tried.
        // The images are static, so the pointers handed over stay valid.
        result |= resources_register_string_table(
            {{family.setting, family.factory_name, &image.file_name, resource_file_name(), setter}});
        result |= resources_register_int_table(
            {{std::string("Romset") + family.setting, 0, &image.in_romset, resource_switch()}});
    }
    return result;
}

int drive_rom_cmdline_options_init()
{
    int result = 0;
    for (const rom_family &family : families) {
        const std::string help = heap_format_string("Specify name of %s DOS ROM image", family.models);
        result |= cmdline_register_options({option_value(family.option, family.setting, "<name>", help)});
    }
    return result;
}

int drive_rom_init()
{
    const log_source log = log_open("DriveROM");
    // The logs are opened before the loop because load_family reports its failures to them.
    iec_log = log_open("IECDriveROM");
    ieee_log = log_open("IEEEDriveROM");
    loading_enabled = true;

    bool any_loaded = false;
    for (size_t index = 0; index < family_count; index++) {
        // Most users have no ROMs of most drives; one that the user named and that cannot be used is told.
        std::string why;
        const std::string &name = images[index].file_name;
        const bool loaded = load_family(index, name, &why) == 0;
        if (!loaded && name != families[index].factory_name)
            ui_report_failure(heap_format_string("Cannot load the %s ROM `%s': %s.",
                                                 heap_shown_text(families[index].name).c_str(), name.c_str(),
                                                 why.c_str()));
        any_loaded |= loaded;
    }
    if (any_loaded)
        return 0;
    log_error(log, "No ROM image found at all!  Hardware-level emulation is not available.");
    return -1;
}

bool drive_rom_missing(const drive_model &model)
{
    // A model with a type but no ROM family counts as missing its ROM; the type that means no
    // drive does not.
    if (model.rom == drive_rom_family::none)
        return model.type != drive_type_none;
    return loading_enabled && image_of(model).empty();
}

size_t drive_rom_mapped_size(const drive_model &model)
{
    return model.rom != drive_rom_family::none ? families[family_index(model)].mapped_size : 0;
}

size_t drive_rom_dos_size(const drive_model &model)
{
    return model.rom != drive_rom_family::none ? families[family_index(model)].dos_size : 0;
}

void drive_rom_setup_drive(drive_state &state)
{
    copy_image(state, image_of(*state.model));
    // Saved in the order of the patch list, which drive_rom_patch walks again to put them back.
    // The copy must still be unpatched, or a trap's BRK would be kept as an original byte. The
    // longest list, the 1551's, needs room for six.
    auto saved = state.idle_saved_bytes.begin();
    for (const rom_patch &patch : idle_patch_of(*state.model))
        *saved++ = state.rom[patch.address - drive_rom_base];
}

void drive_rom_patch(drive_state &state)
{
    auto saved = state.idle_saved_bytes.begin();
    for (const rom_patch &patch : idle_patch_of(*state.model)) {
        // Writes in both cases, so it can run again after the idle method changes: at 0xec9b a
        // 1541 gets a BRK for the trap method and its own byte back for any other.
        state.rom[patch.address - drive_rom_base] = state.idle_method == drive_idle_trap ? patch.value : *saved;
        ++saved;
    }
    if (state.model->board == drive_board::d1581) {
        for (const rom_patch &patch : patch_1581)
            state.rom[patch.address - drive_rom_base] = patch.value;
    }
}

void drive_rom_restore(drive_state &state, byte_view dos)
{
    // Below the DOS of an expanded ROM is what the snapshot doesn't have.
    const byte_view image = image_of(*state.model);
    // With a 32 KB image and a 16 KB DOS, the top 16 KB are replaced and the lower half stays as
    // it is.
    if (image.size() > dos.size())
        std::ranges::copy(dos, state.rom.end() - dos.size());
    else
        copy_image(state, dos);
    // Sums the loaded image and not the snapshot's DOS, whose traps would change the sum.
    if (state.model->rom == drive_rom_family::d1541 && !image.empty())
        check_1541_sum(image);
}

const drive_rom_trap *drive_rom_find_trap(uint16_t address)
{
    // A BRK at any other address gives null. The result points into a static table and stays
    // valid.
    const auto found = std::ranges::find(traps, address, &drive_rom_trap::address);
    return found != std::end(traps) ? found : nullptr;
}

std::optional<uint8_t> drive_machine_rom_read(unsigned type, uint16_t address)
{
    const drive_model *model = drive_find_model(type);
    // Has to precede the call of last, which needs an image of at least the DOS's size.
    if (!model || image_of(*model).empty())
        return std::nullopt;
    // Taken from the shared image, so a drive's traps don't show. Of an expanded ROM, the DOS at
    // its end is used.
    const byte_view dos = image_of(*model).last(drive_rom_dos_size(*model));
    return dos[address % dos.size()];
}
