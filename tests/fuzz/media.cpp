// Disks, tapes and archives.
#include "core/byte_reader.h"
#include "core/cbm_file.h"
#include "core/util.h"
#include "core/zfile.h"
#include "fuzz/fuzz.h"
#include "lib/gzip.h"
#include "media/bus/attach.h"
#include "media/bus/bus_unit.h"
#include "media/bus/fsdevice.h"
#include "media/datasette/datasette.h"
#include "media/datasette/tape.h"
#include "media/tape/tape_image.h"
#include "media/vdrive/iec.h"
#include "support/tapes.h"
#include "tool/commands.h"

#include <filesystem>
#include <set>
#include <sys/resource.h>

using namespace std::string_literals;

namespace
{

// A line is an operation (Open, Write, Read or Close), a channel from "0" to "?", and a name or data.
const std::vector<std::string> dos_scripts{
    "O0$\nR0\nC0\nO0$:F*=P\nR0\nC0\nO2$\nR2\nC2\nO0FILE\nR0\nC0\nO0*\nR0\nC0\nR?",
    "O2NEW,S,W\nW2DATA\nC2\nO2FILE,A\nW2MORE\nC2\nO1@:FILE\nW1DATA\nC1\nW?C:BOTH=FILE,FILE\nW?R:OLD=NEW\nW?S:O*\nW?V",
    "O2REL,L,\x40\nW?P\x02\x50\x01\x01\nW2RECORD\nW?P\x02\x03\x00\x01\nR2\nC2\nO3REL\nR3\nW3RECORD\nC3"s,
    "O2#\nW?U1 2 0 18 1\nW?B-P 2 2\nW2\x84\x12\x01\nW?U2 2 0 18 1\nW?B-R 2 0 1 0\nR2\nW?B-W 2 0 1 1\nC2",
    "W?B-A 0 1 0\nW?B-F 0 1 0\nW?M-R\x00\x03\x10\nR?\nW?M-W\x00\x03\x01\x01\nW?I\nW?UJ\nW?N:NAME,ID\nR?"s,
};

// Filled once by the prepare step and only read after that. The first byte of a "disk" or "dos"
// input chooses from it by position, so a changed order gives saved inputs another meaning.
std::vector<fuzz_original> disks;

void run_dos_script(vdrive &drive, std::string_view script)
{
    // Limits each R line, since the links of a damaged disk may lead in a circle and a file then
    // has no end.
    constexpr int most_bytes_read = 2000;
    for (const std::string &line : util_split(script, '\n')) {
        byte_reader in{bytes_of(line)};
        const uint8_t operation = in.u8();
        // The mask keeps the low bits of the character: "0" is $30 and gives 0, "?" is $3F and
        // gives 15, the command channel.
        const unsigned channel = in.u8() & vdrive_command_channel;
        const byte_view text = in.rest();
        if (operation == 'O') {
            vdrive_iec_open(drive, text, channel);
        } else if (operation == 'C') {
            vdrive_iec_close(drive, channel);
        } else if (operation == 'R') {
            uint8_t byte;
            for (int count = 0; count < most_bytes_read && vdrive_iec_read(drive, byte, channel) == serial_status_ok;)
                count++;
        } else {
            // Any other letter writes too, so a mutated operation still does something. Flush and
            // listen come once, after the last byte of the line, so that a DOS command arrives
            // whole.
            for (const uint8_t byte : text)
                vdrive_iec_write(drive, byte, channel);
            vdrive_iec_flush(drive, channel);
            vdrive_iec_listen(drive, channel);
        }
    }
}

// Leaves the image attached to unit 8, so the caller can go on working with it and has to detach
// it. An image that is refused runs no script.
void use_disk(byte_view image, const std::vector<std::string> &scripts)
{
    if (attach_disk_image(8, fuzz_folder().write("disk", image)) < 0)
        return;
    // The scripts share one drive and one image, so each finds the files, open channels and
    // changes that those before it left.
    for (const std::string &script : scripts)
        run_dos_script(*attach_get_vdrive(8), script);
}

// The blocks that matter are those that hold more than a fill pattern.
fuzz_original disk_original(const std::string &type)
{
    fuzz_folder().write("file", test_pattern(600));
    run_tarvo(fuzz_folder(), {"-format", "test,ab", type, "disk", "-write", "file"});
    // The third script adds a relative file, so that its records and side sectors are among the
    // blocks to damage. If the image can't be attached, it stays as the tool made it.
    if (attach_disk_image(8, "disk") == 0)
        run_dos_script(*attach_get_vdrive(8), dos_scripts[2]);
    attach_detach_disk_image(8);

    // Read only after the detaching, when the drive no longer holds the file.
    fuzz_original disk{fuzz_folder().read("disk")};
    // Counts from the start of the file, whatever its format: in a g64 the slices don't fall on
    // sectors. A last piece shorter than a sector is left out.
    for (size_t start = 0; start + disk_sector_size <= disk.bytes.size(); start += disk_sector_size) {
        const byte_view block = byte_view{disk.bytes}.subspan(start, disk_sector_size);
        // Counts different byte values: a block of zeros has one, and an empty one that starts
        // with 00 FF has two, so neither becomes a region.
        if (std::set(block.begin(), block.end()).size() > 4)
            disk.regions.emplace_back(start, disk_sector_size);
    }
    return disk;
}

void make_disks(const argument_list &options)
{
    // The machine has to run first, because making each disk attaches it to unit 8.
    fuzz_start_machine(options);
    for (const char *type : {"d64", "g64", "zyn", "d71", "d81", "d80", "d82"})
        disks.push_back(disk_original(type));
}

fuzz_inputs prepare_disk()
{
    make_disks(fuzz_busy_roms());
    return fuzz_damage_seeds(disks);
}

// The true drive turns the image into tracks, scribbles on some and writes them back.
void run_disk(byte_view input)
{
    // Leaves out the last script, whose N command would format the disk and so wipe out damage
    // that the steps below should meet.
    use_disk(fuzz_damage(disks, input), {dos_scripts.begin(), dos_scripts.end() - 1});
    image_contents_read(image_contents_kind::disk, "disk", 0);
    // With one byte for the disk and four for each change, sizes of 1, 9 or 17 mean an even number
    // of changes and nothing left over. Other inputs skip the machine, which takes far longer than
    // the scripts.
    if (input.size() % 8 == 1)
        fuzz_run_machine({});
    attach_detach_disk_image(8);
}

fuzz_inputs prepare_dos()
{
    make_disks({"-drive8type", "0"});
    fuzz_inputs seeds;
    // Seven disks with five scripts each make 35 seeds. The number goes in front as a raw byte, so
    // disk 0 starts its seeds with a zero byte, which std::string keeps.
    for (char disk = 0; disk < char(disks.size()); disk++) {
        for (const std::string &script : dos_scripts)
            seeds.push_back(fuzz_inputs_of({disk + script}).front());
    }
    return seeds;
}

void run_dos(byte_view input)
{
    byte_reader in{input};
    // Only the byte that chooses the disk is passed on, so the image stays undamaged and all the
    // rest of the input is script.
    const byte_vector image = fuzz_damage(disks, in.take(1));
    use_disk(image, {std::string(text_of(in.rest()))});
    attach_detach_disk_image(8);
}

fuzz_inputs prepare_tape()
{
    fuzz_start_machine();
    tap_recorder standard, turbo;
    // The addresses span $0811 - $0801 = $10 bytes, the size of the block that follows.
    standard.header(3, "FILE", 0x0801, 0x0811);
    standard.block(test_pattern(0x10), 100);
    turbo.turbo_file("TURBO", 0x0801, test_pattern(0x10));
    return {make_t64({{"ONE", 0x0801, test_pattern(20)}, {"TWO", 0xc000, test_pattern(9)}}), standard.image(),
            turbo.image()};
}

void run_tape(byte_view input)
{
    constexpr int most_files = 8;
    if (tape_image_attach(tape_unit, fuzz_folder().write("tape", input)) < 0)
        return;
    image_contents_read(image_contents_kind::tape, "tape", 0);
    byte_vector data(0x1000);
    // The limit holds however many files the image claims to have, and each is read for 4 KB at
    // most.
    for (int file = 0; file < most_files && tape_image_seek_next_file(*tape_get_image(), true) >= 0; file++)
        std::ignore = tape_image_read(*tape_get_image(), data);

    // A TAP holds pulses, so the machine has to play it, with one key for each frame and the motor
    // on. Other images go through the tape traps, which receive data only after a header was
    // found.
    if (tape_is_tap_attached()) {
        const auto press = [](datasette_command key) {
            return [key] {
                datasette_control(key);
                datasette_set_motor(true);
            };
        };
        fuzz_run_machine(
            {press(datasette_command::forward), press(datasette_command::play), press(datasette_command::rewind)});
    } else if (tape_trap_find_header()) {
        tape_trap_receive();
    }
    tape_image_detach(tape_unit);
}

std::string zipcode_seed()
{
    std::string file = "\xfe\x03ID";
    for (char track = 1; track <= 35; track++) {
        // The archive consists of four parts, with tracks 1 to 8, 9 to 16, 17 to 25 and 26 to 35;
        // these two bytes start each part after the first.
        if (track == 9 || track == 17 || track == 26)
            file += "\0\4"s;
        // Sector 0 is run-length coded: 5 bytes follow, with "#" as the mark of a run. They unpack
        // to "A", 254 zeros and "Z", which is 1 + 254 + 1 = 256 bytes. The other sectors are each
        // filled with a single value.
        file += {char(0x80 | track), 0, 5, '#', 'A', '#', char(254), 0, 'Z'};
        for (char sector = 1; sector < char(disk_image_sector_per_track(disk_image_type::d64, track)); sector++)
            file += {char(0x40 | track), sector, 0};
    }
    return file;
}

// The first byte chooses the command of the disk tool that reads the rest.
fuzz_inputs prepare_archive()
{
    fuzz_start_machine();
    disks.push_back(disk_original("d64"));
    tool_units_init();

    // Pads to the 254 bytes that a sector holds beside its two link bytes. The text must not be
    // longer, or the count wraps around and append throws.
    const auto block = [](std::string text) { return text.append(254 - text.size(), '\0'); };
    const std::string name = "NAME" + std::string(12, '\xa0');
    const auto convert = [&](char structure) {
        return block("\x83\x11\x0a" + name + "\x11\0"s + structure + "\x06\x58\1\2\3\4\3") + block("INFO");
    };
    const byte_vector t64 = make_t64({{"ONE", 0x0801, test_pattern(20)}});
    // The leading number is the command's index in run_archive, so both lists must keep the same
    // order. Structure 0 is followed by the data itself, structure 1 by a table of records: here
    // one block, an empty record and one block again.
    return fuzz_inputs_of({
        "\0"s + block("\x01\x08\x0b\x08\x0a\x00\x80\0\0\0\r 1  *LYNX\r 1 \r"s + name + "\r 1 \rP\r 5 \r") + "DATA",
        "\1" + zipcode_seed(),
        "\2" + convert(0) + "DATA",
        "\2" + convert(1) + block("\1\x05\0\xff\1\x05"s) + block("DATA") + "DATA",
        "\3C64File\0NAME"s + std::string(14, '\0') + "DATA",
        "\4" + std::string(text_of(t64)),
    });
}

void run_archive(byte_view input)
{
    const std::pair<tool_result (*)(tool_words), argument_list> commands[] = {
        {cmd_unlynx, {"unlynx", "archive.p00"}},       {cmd_zcreate, {"zcreate", "new.d64", "archive.p00"}},
        {cmd_geoswrite, {"geoswrite", "archive.p00"}}, {cmd_write, {"write", "archive.p00"}},
        {cmd_tape, {"tape", "archive.p00"}},
    };
    byte_reader in{input};
    const auto &[command, words] = commands[in.u8() % std::size(commands)];
    fuzz_folder().write("archive.p00", in.rest());
    // Each input gets a fresh copy of the disk, as the commands change it. This copy is sound, so
    // a failure to attach it isn't the input's doing and stops the run.
    if (tool_attach_image(tool_current_unit(), fuzz_folder().write("disk", disks.front().bytes)) != tool_result::ok)
        std::abort();
    // A command may well refuse a hostile archive. What it left on the disk is then read and
    // validated in either case.
    std::ignore = command(words);
    std::ignore = cmd_geosread(argument_list{"geosread", "name", "copy"});
    std::ignore = cmd_validate(argument_list{"validate"});
    std::ignore = tool_detach_all_images();
    cbm_file_open("N*", "", cbm_format_p00, cbm_file_access::read, cbm_file_type::prg);
}

// The first byte chooses the kind of file, and whether a byte is written back into it.
const char *const packed_names[] = {"game.prg.gz", "game.prg.bz2", "games.zip", "games.tar", "games.tgz"};

fuzz_inputs prepare_packed()
{
    fuzz_start_machine();
    const byte_vector game = test_pattern(300);
    fuzz_folder().write("game.prg", game);
    // Programs that match archive members by pattern, such as unzip, take the brackets for a set
    // of characters.
    fuzz_folder().write("x[1].d64", test_pattern(200, 2));
    // Without -k, bzip2 would delete game.prg, which the commands below still pack.
    run_program(fuzz_folder(), {"bzip2", "-k", "game.prg"});
    run_program(fuzz_folder(), {"zip", "-q", "games.zip", "game.prg", "x[1].d64"});
    run_program(fuzz_folder(), {"tar", "-cf", "games.tar", "game.prg"});
    run_program(fuzz_folder(), {"tar", "-czf", "games.tgz", "x[1].d64", "game.prg"});
    fuzz_folder().write("game.prg.gz", orba2_gzip(game).value());

    fuzz_inputs seeds;
    for (uint8_t kind = 0; kind < std::size(packed_names); kind++) {
        // With the top bit set, run_packed also writes a byte back, so each file is a seed for
        // both ways.
        for (const uint8_t choice : {kind, uint8_t(kind + 0x80)}) {
            seeds.push_back({choice});
            const byte_vector file = fuzz_folder().read(packed_names[kind]);
            seeds.back().insert(seeds.back().end(), file.begin(), file.end());
        }
    }
    return seeds;
}

// The programs that unpack write into the scratch tree, and no more than a few megabytes each.
void run_packed(byte_view input)
{
    constexpr size_t most_bytes = 8 << 10, most_read = 64 << 10, most_unpacked = 16 << 20;
    if (input.size() > most_bytes)
        return;
    byte_reader in{input};
    const uint8_t choice = in.u8();
    const std::string name = packed_names[(choice & 0x7f) % std::size(packed_names)];
    const char *const temp_dir = std::getenv("TMPDIR");
    // A copy, because setenv may invalidate the text that getenv returned. The pointer itself is
    // later only compared with null.
    const std::string saved_temp_dir = temp_dir ? temp_dir : "";
    const byte_view packed = in.rest();
    fuzz_enter_scratch();
    if (save_file(name, packed) < 0)
        std::abort();
    setenv("TMPDIR", std::filesystem::current_path().c_str(), true);
    rlimit limit;
    getrlimit(RLIMIT_FSIZE, &limit);
    // Child programs inherit this limit, which counts for each file they write. The hard limit
    // stays as it was, so that the soft one can be raised again below.
    const rlimit unpacking{most_unpacked, limit.rlim_max};
    setrlimit(RLIMIT_FSIZE, &unpacking);

    byte_vector data(most_read);
    zfile file = zfile_open(name, "rb");
    data.resize(file ? std::fread(data.data(), 1, data.size(), file.get()) : 0);
    // Equal bytes mean that the file was opened as it is, without unpacking.
    const bool unpacked = file && !std::ranges::equal(data, packed);
    file.reset();
    if (choice & 0x80) {
        // What is written into an unpacked copy goes back into the packed file, unless the writing fails.
        const uint8_t changed = data.empty() ? 1 : ~data.front();
        file = zfile_open(name, "r+b");
        const bool written = file && std::fputc(changed, file.get()) != EOF && zfile_close(file) == 0;
        // Checked only for a file that was unpacked: in a plain one, the byte may have damaged the
        // packed data itself.
        const zfile again = written && unpacked ? zfile_open(name, "rb") : nullptr;
        if (written && unpacked && (!again || std::fgetc(again.get()) != changed))
            std::abort();
    }

    // Nothing returns between the changes and here, so the next input finds the old limit and
    // TMPDIR, which is removed again if it wasn't set.
    setrlimit(RLIMIT_FSIZE, &limit);
    if (temp_dir)
        setenv("TMPDIR", saved_temp_dir.c_str(), true);
    else
        unsetenv("TMPDIR");
}

// A line names a file, or a folder when it ends with "/", and a tab puts the file's content after its name. A line that
// starts with ">" is a command instead. The units load each name and the listings.
fuzz_inputs prepare_folder()
{
    fuzz_start_machine({"-drive8type", "0"});
    // 255 bytes is the longest name that Linux file systems usually take.
    const std::string long_name(255, 'L');
    return fuzz_inputs_of({
        "one\tdata\nTWO\nsub/three\tmore\nempty/\n\xc1\xe9\x80\n.hidden\n*?,:=\"\n" + long_name + "\n$",
        "x.p00\tC64File\0NAME/2\0\0\0\0\0\0\0\0\0\0\0\0\1\x08"
        "data\ny.s01\tC64File\0\0\0"s,
        "sub/a\tone\n>CD:SUB\n$\n>CD:..\n>MD:NEW\n>R:B=ONE\n>S:T*\n>C:BOTH=ONE,B\none\tx\nthree\ty",
        "a,s\tseq\nb,p,w\nc.prg\t\1\x08\n>I\n>UJ\n>CD/SUB/\n>\x5f\nsub/",
    });
}

void run_folder(byte_view input)
{
    constexpr size_t most_lines = 24;
    if (!fuzz_stays_in_scratch(input))
        return;
    fuzz_enter_scratch();
    if (fsdevice_set_directory(std::filesystem::current_path(), 8) < 0)
        return;
    std::vector<std::string> lines = util_split(text_of(input), '\n');
    lines.resize(std::min(lines.size(), most_lines));
    // All files exist before the first command runs, wherever their lines stand. Errors are
    // ignored, since a line may need a folder where an earlier one made a file.
    for (const std::string &line : lines) {
        const size_t tab = line.find('\t');
        const std::filesystem::path name = line.substr(0, tab);
        std::error_code error;
        if (line.starts_with('>') || name.empty())
            continue;
        std::filesystem::create_directories(name.parent_path(), error);
        // "empty/" has the parent "empty", which now exists, and no file name, so there is nothing
        // to save.
        if (!name.has_filename())
            continue;
        std::ignore = save_file(name, bytes_of(tab == line.npos ? "" : line.substr(tab + 1)));
    }

    std::ignore = bus_unit_read_directory(8, "$");
    std::ignore = bus_unit_read_directory(8, "$:*=P");
    for (const std::string &line : lines) {
        const std::string name = line.substr(0, line.find('\t'));
        if (name.starts_with('>')) {
            // A command is sent as the name of an open on channel 15, whose answer is then read,
            // up to 100 bytes. A CD therefore changes where the names after it are looked up.
            bus_unit_open(8, 15, std::string_view{name}.substr(1));
            uint8_t byte;
            for (int count = 0; count < 100 && bus_unit_read(8, 15, byte) == serial_status_ok;)
                count++;
            bus_unit_close(8, 15);
        } else {
            std::ignore = bus_unit_read_directory(8, name);
        }
    }
    // A file left open here would reach into the next input, which empties the tree.
    std::ignore = fsdevice_close_all_channels(8);
}

} // namespace

// The names select a target in the environment and also name the tests, so they must be unique and
// made of letters, digits and underscores.
std::vector<fuzz_target> fuzz_media_targets()
{
    return {{"disk", prepare_disk, run_disk},       {"dos", prepare_dos, run_dos},
            {"tape", prepare_tape, run_tape},       {"archive", prepare_archive, run_archive},
            {"packed", prepare_packed, run_packed}, {"folder", prepare_folder, run_folder}};
}
