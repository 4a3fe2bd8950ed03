// Files that become the machine's state. The machine runs on whatever it has accepted.
#include "c64/joystick.h"
#include "c64/keyboard.h"
#include "c64/machine_snapshot.h"
#include "c64/psid.h"
#include "cartridge/cartridge.h"
#include "core/byte_reader.h"
#include "core/control/event.h"
#include "core/control/machine.h"
#include "core/resources.h"
#include "fuzz/fuzz.h"
#include "fuzz/random_io.h"
#include "media/bus/attach.h"
#include "media/datasette/datasette.h"
#include "media/datasette/tape.h"
#include "support/machine.h"
#include "support/tapes.h"

#include <cstdio>
#include <set>

namespace
{

std::vector<fuzz_original> originals;

void let_a_frame_pass() {}

constexpr size_t snapshot_header_size = 37, module_name_size = 16, module_size_offset = 18, module_header_size = 22;

struct snapshot_module_region {
    std::string name;
    size_t region; // in the regions of its file
};

// The regions are the modules. The large ones have their registers at one end, so their ends are regions too.
fuzz_original snapshot_original(const std::string &name, std::vector<snapshot_module_region> *modules = nullptr)
{
    constexpr size_t end_size = 64;
    fuzz_original file{fuzz_folder().read(name)};
    byte_reader in{file.bytes};
    for (size_t start = snapshot_header_size, size; start < file.bytes.size(); start += size) {
        in.seek(start);
        const std::string module = in.text(module_name_size).c_str();
        in.seek(start + module_size_offset);
        size = in.le32();
        if (modules && file.regions.size() <= UINT8_MAX)
            modules->push_back({module, file.regions.size()});
        file.regions.emplace_back(start, size);
        if (size > 4 * end_size)
            file.regions.insert(file.regions.end(), {{start, 2 * end_size}, {start + size - end_size, end_size}});
    }
    return file;
}

void insert_tape()
{
    tap_recorder tape;
    tape.turbo_file("FILE", 0x0801, test_pattern(0x10));
    if (tape_image_attach(tape_unit, fuzz_folder().write("tape", tape.image())) == 0)
        datasette_control(datasette_command::play);
}

// A module read back may leave no setting with a value that its setter would refuse.
void check_settings()
{
    resources_visit_values([](const std::string &name, const int *number, const std::string *) {
        if (number && !resources_int_in_domain(name, *number)) {
            std::fprintf(stderr, "%s is %d after the snapshot.\n", name.c_str(), *number);
            std::abort();
        }
    });
}

// Each value in turn in each field at the start of each module: a size, count, index or divisor of none, of one and
// of the most. A module that is in several files is damaged in the first.
void add_field_seeds(fuzz_inputs &seeds, uint8_t number, const std::vector<snapshot_module_region> &modules,
                     std::set<std::string> &damaged)
{
    constexpr size_t fields_damaged = 32;
    for (const auto &[name, region] : modules) {
        if (!damaged.insert(name).second)
            continue;
        for (size_t field = 0; field < fields_damaged; field++) {
            for (const uint32_t value : {0u, 1u, 0xffffffffu}) {
                byte_vector &seed = seeds.emplace_back(byte_vector{number});
                for (size_t byte = 0; byte < 4; byte++) {
                    const size_t offset = module_header_size + field + byte;
                    seed.insert(seed.end(),
                                {uint8_t(region), uint8_t(offset), uint8_t(offset >> 8), uint8_t(value >> 8 * byte)});
                }
            }
        }
    }
}

// Every device whose part the machine's snapshot has is on, and the first file also has all that a choice adds.
fuzz_inputs prepare_snapshot()
{
    argument_list options = fuzz_busy_roms();
    options.insert(options.end(), {"-sound", "-sounddev", "dummy"});
    fuzz_start_machine(options);
    resources_set_int("REUsize", 128);
    resources_set_int("GEORAMsize", 64);
    for (const machine_snapshot_part &part : machine_snapshot_parts()) {
        if (part.device && resources_set_int(part.device, 1) < 0)
            std::abort();
    }
    fuzz_inputs seeds;
    std::set<std::string> damaged;
    for (const random_io_drive &drive : random_io_drives()) {
        const bool first = originals.empty();
        resources_set_int("SidEngine", originals.size() % 2);
        resources_set_int("Acia1Enable", originals.size() == 2);
        if (originals.size() == 3)
            std::ignore = cartridge_attach_image(cartridge_type::ieee488, fuzz_folder().write("rom", rom_blocks(1)));
        resources_set_int("Drive8Type", std::stoi(drive.type));
        run_tarvo(fuzz_folder(), {"-format", "test,ab", drive.image_type, "disk." + drive.image_type});
        std::ignore = attach_disk_image(8, "disk." + drive.image_type);
        fuzz_run_machine({insert_tape, [&] { std::ignore = machine_write_snapshot("state", first, first, first); }});
        std::vector<snapshot_module_region> modules;
        originals.push_back(snapshot_original("state", &modules));
        for (const machine_snapshot_part &part : machine_snapshot_parts()) {
            if (first && std::ranges::find(modules, part.module, &snapshot_module_region::name) == modules.end()) {
                std::fprintf(stderr, "The snapshot has no module %s.\n", part.module);
                std::abort();
            }
        }
        add_field_seeds(seeds, uint8_t(originals.size() - 1), modules, damaged);
    }
    const fuzz_inputs damage = fuzz_damage_seeds(originals);
    seeds.insert(seeds.end(), damage.begin(), damage.end());
    return seeds;
}

void run_snapshot(byte_view input)
{
    fuzz_folder().write("state", fuzz_damage(originals, input));
    fuzz_run_machine({[] {
                          std::ignore = machine_read_snapshot("state", false);
                          check_settings();
                      },
                      let_a_frame_pass});
}

fuzz_inputs prepare_history()
{
    fuzz_start_machine();
    const auto play = [] {
        keyboard_set_key(1, 2, true);
        joystick_set_port(1, 0x10);
        insert_tape();
        attach_detach_disk_image(8);
    };
    const auto reset = [] { machine_request_reset(reset_mode::soft); };
    for (const int setting : {0, 1}) {
        resources_set_int("EventImageInclude", setting);
        resources_set_int("EventStartMode", 2 * setting);
        fuzz_run_machine({event_recording_begin, play, let_a_frame_pass, reset, event_recording_end});

        // Only the last module is the history.
        fuzz_original &file = originals.emplace_back(snapshot_original("end.osf"));
        const size_t start = text_of(file.bytes).rfind("EVENT");
        std::erase_if(file.regions, [&](const auto &region) { return region.first < start; });
    }
    return fuzz_damage_seeds(originals);
}

void run_history(byte_view input)
{
    fuzz_folder().write("end.osf", fuzz_damage(originals, input));
    fuzz_run_machine({event_playback_begin, let_a_frame_pass, let_a_frame_pass, let_a_frame_pass, event_playback_end});
}

// The regions are the headers of the file and of its chips, and the chips' data.
fuzz_inputs prepare_cartridge()
{
    constexpr size_t file_header_size = 64, chip_header_size = 16, fields_offset = 16, fields_size = 10;
    fuzz_start_machine({"-kernal", fuzz_folder().write("kernal", random_io_rom(computer_io, 1))});
    for (const auto &[hardware_type, chips] : random_io_crt_layouts()) {
        fuzz_original file{crt_file(hardware_type, chips), {{fields_offset, fields_size}}};
        size_t position = file_header_size;
        for (const test_chip &chip : chips) {
            file.regions.insert(file.regions.end(),
                                {{position, chip_header_size}, {position + chip_header_size, chip.size_kb * 1024}});
            position += chip_header_size + chip.size_kb * 1024;
        }
        originals.push_back(file);
    }
    return fuzz_damage_seeds(originals);
}

void run_cartridge(byte_view input)
{
    if (cartridge_attach_image(cartridge_type::crt, fuzz_folder().write("image", fuzz_damage(originals, input))) == 0)
        fuzz_run_machine({cartridge_trigger_freeze});
}

fuzz_inputs prepare_psid()
{
    const byte_vector tune = assemble(R"(
        .byte "PSID", 0, 2, 0, $7c, 0, 0, $10, 0, $10, 3, 0, 2, 0, 1
        .dsb 106, 0
        .word $1000
        sta $d418
        inc $d404
        rts)");
    fuzz_start_machine({"-melo", "-sound", "-sounddev", "dummy", fuzz_folder().write("tune", tune)});
    return {tune};
}

void run_psid(byte_view input)
{
    if (psid_load_file(fuzz_folder().write("tune", input)) < 0)
        return;
    psid_install_driver();
    fuzz_run_machine({let_a_frame_pass});
}

// The first byte chooses the type of a cartridge whose image is bare ROM; the rest give that image's length and
// content.
constexpr int raw_cartridge_types[] = {-29, -11, -7, -6, -5, -4, -3, -2, 1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                       12,  13,  14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 30, 31};
constexpr size_t most_cartridge_bytes = 1 << 20;
byte_vector raw_cartridge_original;

fuzz_inputs prepare_raw_cartridge()
{
    fuzz_start_machine({"-kernal", fuzz_folder().write("kernal", random_io_rom(computer_io, 1))});
    raw_cartridge_original = rom_blocks(most_cartridge_bytes / 0x2000);
    fuzz_inputs seeds;
    for (uint8_t type = 0; type < std::size(raw_cartridge_types); type++) {
        for (const size_t size : {0x2000, 0x4000, 0x10000, 0x80000}) {
            seeds.push_back(fuzz_resize_seed(size));
            seeds.back().insert(seeds.back().begin(), type);
        }
    }
    return seeds;
}

void run_raw_cartridge(byte_view input)
{
    byte_reader in{input};
    const auto type = cartridge_type(raw_cartridge_types[in.u8() % std::size(raw_cartridge_types)]);
    const byte_vector image = fuzz_resize(raw_cartridge_original, in.rest(), most_cartridge_bytes);
    if (cartridge_attach_image(type, fuzz_folder().write("image", image)) == 0)
        fuzz_run_machine({cartridge_trigger_freeze});
    cartridge_detach_image();
}

// The first byte chooses the ROM; the rest give the file's length and content. A ROM file is only ever read.
struct rom_slot {
    std::string setting;
    int drive_type; // that uses the ROM, or 0
    byte_vector original;
    std::string sound_file{};
};
std::vector<rom_slot> rom_slots;

fuzz_inputs prepare_rom()
{
    fuzz_start_machine(fuzz_busy_roms());
    rom_slots = {{"KernalName", 0, random_io_rom(computer_io, 2)},
                 {"BasicName", 0, test_pattern(0x2000)},
                 {"ChargenName", 0, test_pattern(0x1000)}};
    for (const random_io_drive &drive : random_io_drives())
        rom_slots.push_back(
            {"DosName" + drive.rom_option.substr(4), std::stoi(drive.type), random_io_firmware(drive, 2)});

    fuzz_inputs seeds;
    for (uint8_t number = 0; number < rom_slots.size(); number++) {
        rom_slot &slot = rom_slots[number];
        slot.sound_file = resources_get_string(slot.setting).value();
        for (const size_t size :
             {slot.original.size(), slot.original.size() / 2, 2 * slot.original.size(), size_t(1)}) {
            seeds.push_back(fuzz_resize_seed(size));
            seeds.back().insert(seeds.back().begin(), number);
        }
    }
    return seeds;
}

void run_rom(byte_view input)
{
    constexpr size_t most_bytes = 0x20000;
    byte_reader in{input};
    const rom_slot &slot = rom_slots[in.u8() % rom_slots.size()];
    const byte_vector rom = fuzz_resize(slot.original, in.rest(), most_bytes);
    const std::string file = fuzz_folder().write("rom", rom);
    if (slot.drive_type)
        resources_set_int("Drive8Type", slot.drive_type);
    if (resources_set_string(slot.setting, file) == 0)
        fuzz_run_machine({let_a_frame_pass});
    if (fuzz_folder().read("rom") != rom || resources_set_string(slot.setting, slot.sound_file) < 0)
        std::abort();
}

// The first byte chooses the expansion; the rest give the length and content of its image. An image of another length
// than the RAM stays as it is.
struct ram_expansion {
    const char *setting;
    byte_vector original;
};
std::vector<ram_expansion> ram_expansions;

fuzz_inputs prepare_ram()
{
    fuzz_start_machine({"-kernal", fuzz_folder().write("kernal", random_io_rom(computer_io, 1))});
    fuzz_inputs seeds;
    // Each in the size that it has unless told otherwise.
    const std::pair<const char *, size_t> expansions[] = {
        {"REU", 512},    {"GEORAM", 512},   {"RAMCART", 128},  {"DQBB", 16},
        {"PLUS60K", 60}, {"PLUS256K", 256}, {"C64_256K", 256},
    };
    for (const auto &[setting, size_kb] : expansions) {
        ram_expansions.push_back({setting, test_pattern(size_kb * 1024)});
        for (const size_t size : {size_kb * 1024, size_kb * 1024 - 1, size_t(1)}) {
            seeds.push_back(fuzz_resize_seed(size));
            seeds.back().insert(seeds.back().begin(), uint8_t(ram_expansions.size() - 1));
        }
    }
    return seeds;
}

void run_ram(byte_view input)
{
    byte_reader in{input};
    const ram_expansion &expansion = ram_expansions[in.u8() % ram_expansions.size()];
    const byte_vector image = fuzz_resize(expansion.original, in.rest(), 2 * expansion.original.size());
    const std::string setting = expansion.setting, file = fuzz_folder().write("ram", image);
    if (resources_set_string(setting + "filename", file) < 0)
        std::abort();
    if (resources_set_int(setting, 1) == 0)
        fuzz_run_machine({let_a_frame_pass});
    if (resources_set_int(setting, 0) < 0 || resources_set_string(setting + "filename", "") < 0)
        std::abort();
    if (image.size() != expansion.original.size() && fuzz_folder().read("ram") != image)
        std::abort();
}

} // namespace

std::vector<fuzz_target> fuzz_state_targets()
{
    return {{"snapshot", prepare_snapshot, run_snapshot},
            {"history", prepare_history, run_history},
            {"cartridge", prepare_cartridge, run_cartridge},
            {"psid", prepare_psid, run_psid},
            {"raw_cartridge", prepare_raw_cartridge, run_raw_cartridge},
            {"rom", prepare_rom, run_rom},
            {"ram", prepare_ram, run_ram}};
}
