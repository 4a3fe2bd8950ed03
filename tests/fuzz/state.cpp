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

namespace
{

std::vector<fuzz_original> originals;

void let_a_frame_pass() {}

// The regions are the modules. The large ones have their registers at one end, so their ends are regions too.
fuzz_original snapshot_original(const std::string &name)
{
    constexpr size_t file_header_size = 37, size_offset = 18, end_size = 64;
    fuzz_original file{fuzz_folder().read(name)};
    byte_reader in{file.bytes};
    for (size_t start = file_header_size, size; start < file.bytes.size(); start += size) {
        in.seek(start + size_offset);
        size = in.le32();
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

fuzz_inputs prepare_snapshot()
{
    argument_list options = fuzz_busy_roms();
    options.insert(options.end(), {"-sound", "-sounddev", "dummy"});
    fuzz_start_machine(options);
    resources_set_int("REUsize", 128);
    for (const random_io_drive &drive : random_io_drives()) {
        const bool first = originals.empty();
        resources_set_int("SidEngine", originals.size() % 2);
        resources_set_int("REU", originals.size() == 1);
        resources_set_int("Acia1Enable", originals.size() == 2);
        if (originals.size() == 3)
            std::ignore = cartridge_attach_image(cartridge_type::ieee488, fuzz_folder().write("rom", rom_blocks(1)));
        resources_set_int("Drive8Type", std::stoi(drive.type));
        run_tarvo(fuzz_folder(), {"-format", "test,ab", drive.image_type, "disk." + drive.image_type});
        std::ignore = attach_disk_image(8, "disk." + drive.image_type);
        fuzz_run_machine({insert_tape, [&] { std::ignore = machine_write_snapshot("state", first, first, false); }});
        originals.push_back(snapshot_original("state"));
    }
    return fuzz_damage_seeds(originals);
}

void run_snapshot(byte_view input)
{
    fuzz_folder().write("state", fuzz_damage(originals, input));
    fuzz_run_machine({[] { std::ignore = machine_read_snapshot("state", false); }, let_a_frame_pass});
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

// The regions are the headers of the file and of its chips.
fuzz_inputs prepare_cartridge()
{
    constexpr size_t file_header_size = 64, chip_header_size = 16, fields_offset = 16, fields_size = 10;
    fuzz_start_machine({"-kernal", fuzz_folder().write("kernal", random_io_rom(computer_io, 1))});
    for (const auto &[hardware_type, chips] : random_io_crt_layouts()) {
        fuzz_original file{crt_file(hardware_type, chips), {{fields_offset, fields_size}}};
        size_t position = file_header_size;
        for (const test_chip &chip : chips) {
            file.regions.emplace_back(position, chip_header_size);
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

} // namespace

std::vector<fuzz_target> fuzz_state_targets()
{
    return {{"snapshot", prepare_snapshot, run_snapshot},
            {"history", prepare_history, run_history},
            {"cartridge", prepare_cartridge, run_cartridge},
            {"psid", prepare_psid, run_psid}};
}
