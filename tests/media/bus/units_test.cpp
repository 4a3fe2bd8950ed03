// The units behind the bus, reached without a running machine: host directories, attached images, IEEE-488.
#include "core/resources.h"
#include "drive/drive.h"
#include "host/filesystem.h"
#include "media/bus/attach.h"
#include "media/bus/bus_unit.h"
#include "media/bus/fsdevice.h"
#include "media/bus/fsdevice_unit.h"
#include "media/bus/ieee488_device.h"
#include "media/bus/serial_device.h"
#include "media/vdrive/vdrive.h"
#include "support/programs.h"
#include "support/tapes.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <map>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::string_literals;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

namespace
{

// Calls the units directly within the test process, where their state outlives a single test. What
// is registered is set up once for the suite, and settings, images and the directory of unit 8 are
// set anew for each test.
struct bus_units : testing::Test {
    static void SetUpTestSuite()
    {
        resources_init("C64");
        drive_create_contexts();
        ASSERT_EQ(attach_resources_init(), 0);
        ASSERT_EQ(fsdevice_resources_init(), 0);
    }

    void SetUp() override
    {
        // Undoes the settings that an earlier test changed, such as the read-only flag or the P00
        // mode.
        ASSERT_EQ(resources_set_defaults(), 0);
        attach_init();
        // The unit gets a subfolder and not the test folder itself, so that tests can put files
        // beside it and see whether a command reaches them.
        std::filesystem::create_directory(folder.path("disk"));
        ASSERT_EQ(fsdevice_set_directory(folder.path("disk"), 8), 0);
    }

    // Runs before the folder member is destroyed, so the images are detached while their files
    // still exist.
    void TearDown() override { attach_detach_all_images(); }

    // The byte that comes with the ending status is kept too, because the last byte of a file
    // arrives together with the end of file. For "AB", A comes with status 0 and B with the one
    // that stops the loop.
    static std::string read_to_end(unsigned channel)
    {
        std::string text;
        for (int status = 0; status == 0;) {
            uint8_t byte = 0;
            status = bus_unit_read(8, channel, byte);
            text.push_back(static_cast<char>(byte));
        }
        return text;
    }

    static std::string status() { return read_to_end(15); }

    // The text goes out as the name of an open on channel 15. Of the answer just the two digits of
    // the code are returned, such as "62".
    static std::string command(const std::string &text)
    {
        bus_unit_open(8, 15, text);
        return status().substr(0, 2);
    }

    // Despite its name, the function called here reads files as well as directories. In these
    // tests a load that fails gives an empty string.
    static std::string load(const std::string &name) { return std::string{text_of(bus_unit_read_directory(8, name))}; }

    // Channel 1 always writes; on others the name may say how.
    static void begin_saving(const std::string &name, const std::string &data, unsigned channel = 1)
    {
        // The results of the open and of the writes are not looked at; a test learns of a failure
        // from status(). The channel stays open, so that a test can look at the folder or attach
        // an image in the middle of a save.
        bus_unit_open(8, channel, name);
        for (const uint8_t byte : bytes_of(data))
            bus_unit_write(8, channel, byte);
    }

    static void save(const std::string &name, const std::string &data, unsigned channel = 1)
    {
        begin_saving(name, data, channel);
        bus_unit_close(8, channel);
    }

    // As a SAVE does, or through another channel where the name asks to append.
    static void save_or_append(const std::string &name, const std::string &data)
    {
        save(name, data, name.ends_with(",A") ? 2 : 1);
    }

    static std::string p00_header(const std::string &name)
    {
        // Eight bytes of signature with its zero, then the name, filled with zeros to 26 bytes.
        // The suffix keeps the zero within the literal, which would otherwise end the string
        // before the name is added.
        std::string header = "C64File\0"s + name;
        header.resize(26);
        return header;
    }

    std::string new_image(const std::string &name)
    {
        // An EXPECT, because an ASSERT cannot be used in a function that returns a value.
        EXPECT_EQ(vdrive_internal_create_format_disk(folder.path(name), "WORK,42", disk_image_type::d64), 0);
        return folder.path(name);
    }

    test_folder folder;
};

TEST_F(bus_units, host_directory_lists_as_a_basic_program)
{
    // A block holds 254 bytes, so this file takes one block and the next, a single byte longer,
    // takes two.
    folder.write("disk/one", byte_vector(254));
    folder.write("disk/two", byte_vector(255));
    folder.write("disk/empty", "");
    // The name in the header has a slash, which no host file name can have. The header is 8 + 7 +
    // 11 = 26 bytes, and the contents follow it.
    folder.write("disk/X.S00", "C64File\0NOTES/2\0\0\0\0\0\0\0\0\0\0\0text"s);

    // The pattern takes the names with an O in them, which leaves out EMPTY and the entry for the
    // parent folder.
    const std::string listing = load("$:*O*");
    EXPECT_THAT(listing, StartsWith("\x01\x04\x01\x01\0\0\x12\""s));
    EXPECT_THAT(listing, testing::EndsWith("\" ORBA \0"
                                           "\x01\x01\x01\0   \"NOTES/2\"          SEQ  \0"
                                           "\x01\x01\x01\0   \"ONE\"              PRG  \0"
                                           "\x01\x01\x02\0   \"TWO\"              PRG  \0"
                                           "\x01\x01\0\0BLOCKS FREE.             \0\0\0"s));
    EXPECT_THAT(load("$"), HasSubstr("\"EMPTY\"           *PRG"));
    EXPECT_THAT(load("$"), HasSubstr("\"..\"               DIR"));
    // Found by the name in the header and not by X.S00, and loaded without the header.
    EXPECT_EQ(load("NOTES/2"), "text");
}

TEST_F(bus_units, host_directory_replaces_a_file_once_the_new_one_is_complete)
{
    save("SCORE", "first");
    for (const std::string data : {"second", "third"}) {
        const std::vector<std::string> before = *host_fs_list_dir(folder.path("disk"));
        begin_saving("@0:SCORE", data);
        // A superset and not an equal list: a new file may stand beside the old one while it is
        // being written, but nothing that was there may be gone before the close.
        EXPECT_THAT(*host_fs_list_dir(folder.path("disk")), testing::IsSupersetOf(before));
        bus_unit_close(8, 1);
        EXPECT_EQ(load("SCORE"), data);
    }
}

// A second SAVE of a name must not hide behind the first, raw file or P00 file, which is the one that a LOAD finds.
TEST_F(bus_units, save_keeps_a_file_of_the_name_unless_told_to_replace_it)
{
    const struct {
        int save_p00;
        const char *old_file; // none: saved through the unit
    } folders[] = {{1, nullptr}, {0, "score"}, {1, "SCORE.P01"}, {0, "SCORE.P00"}, {1, "score"}};
    for (const auto &[save_p00, old_file] : folders) {
        SCOPED_TRACE(old_file ? old_file : "saved");
        // This removes the folder itself, so it is made again at the same path, the one that the
        // unit was given.
        std::filesystem::remove_all(folder.path("disk"));
        std::filesystem::create_directory(folder.path("disk"));
        resources_set_int("FSDevice8SaveP00", save_p00);
        // Three ways to get an old file: saved by the unit under the current setting, a raw host
        // file where the name has no dot, or a P00 file written by hand. Some rows pair the
        // setting with the other kind of file, so that a save has to look for both.
        if (!old_file)
            save("SCORE", "old");
        else if (std::string_view{old_file}.find('.') == std::string_view::npos)
            folder.write("disk/"s + old_file, "old");
        else
            folder.write("disk/"s + old_file, p00_header("SCORE") + "old");
        const std::vector<std::string> files = *host_fs_list_dir(folder.path("disk"));

        for (const char *name : {"SCORE", "SCORE,S,W"}) {
            // The data is the name it was saved under, so a later load tells which save put it
            // there.
            save(name, name);
            EXPECT_EQ(status().substr(0, 2), "63") << name;
            // The same list as before means that no second file of the name, raw or P00, was
            // added.
            EXPECT_EQ(*host_fs_list_dir(folder.path("disk")), files) << name;
            EXPECT_EQ(load("SCORE"), "old") << name;
        }
        for (const char *name : {"@:SCORE", "@0:SCORE"}) {
            save(name, name);
            EXPECT_EQ(status().substr(0, 2), "00") << name;
            EXPECT_EQ(load("SCORE"), name);
        }
    }
    // An ordinary save under a new name must still work after all those refusals.
    save("FRESH", "new");
    EXPECT_EQ(load("FRESH"), "new");
}

// The old file of the name stays whole, and nothing new is left beside it: no cut file and no draft.
TEST_F(bus_units, host_directory_on_a_full_disk_keeps_its_files_as_they_were)
{
    const std::string program(12 * 1024, 'x'); // past what stdio holds back
    const struct {
        int save_p00;
        const char *name;
        // The largest size that a file may reach, in bytes. 4096 lets a save of 12288 bytes begin
        // and fail on the way, while 0 lets nothing be written.
        rlim_t room;
        const char *answer;
    } cases[] = {
        {1, "NEW", 4096, "25"},     {0, "NEW", 4096, "25"},     {1, "@:OLD", 4096, "25"}, {0, "@0:OLD", 4096, "25"},
        {1, "OLD,S,A", 4096, "25"}, {0, "OLD,S,A", 4096, "25"}, {1, "NEW", 0, "72"},      {0, "NEW", 0, "25"},
    };
    for (const auto &[save_p00, name, room, answer] : cases) {
        SCOPED_TRACE(name + " with SaveP00 "s + std::to_string(save_p00) + ", room " + std::to_string(room));
        std::filesystem::remove_all(folder.path("disk"));
        std::filesystem::create_directory(folder.path("disk"));
        resources_set_int("FSDevice8SaveP00", save_p00);
        save("OLD,S,W", "old");
        const std::vector<std::string> files = *host_fs_list_dir(folder.path("disk"));
        {
            // The limit has a block of its own that also covers the close in the save, where
            // held-back data is written, and ends before the checks.
            const file_size_limit full_disk{room};
            save_or_append(name, program);
        }
        EXPECT_EQ(status().substr(0, 2), answer);
        EXPECT_EQ(*host_fs_list_dir(folder.path("disk")), files);
        EXPECT_EQ(load("OLD"), "old");
    }
}

// What a user may not write to is a write-protected disk, whatever is asked of it. Root may write anywhere, so the
// unit is tried by a child that has given up root's rights.
TEST_F(bus_units, read_only_host_directory_is_write_protected)
{
    folder.write("disk/old", "old");
    // Others may pass through the outer folder but not list it, which is enough for the child to
    // reach the disk folder once it is another user.
    std::filesystem::permissions(folder.path(),
                                 std::filesystem::perms::owner_all | std::filesystem::perms::others_exec);
    // Takes the right to write from the owner as well, so the test also holds when it is run by an
    // ordinary user.
    std::filesystem::permissions(folder.path("disk"), static_cast<std::filesystem::perms>(0555));
    const passwd *nobody = getpwnam("nobody");
    // The child uses this entry if it runs as root, so it must exist in that case.
    ASSERT_TRUE(geteuid() != 0 || nobody);

    for (const int save_p00 : {1, 0}) {
        for (const char *name : {"HI", "@:OLD", "OLD,S,A"}) {
            resources_set_int("FSDevice8SaveP00", save_p00);
            // The child gets a copy of the unit's state, and what it gives up does not change the
            // rights of the test itself.
            const pid_t child = fork();
            if (child == 0) {
                // The group goes first, because after setuid the process may no longer change it.
                // 255 is not a code that the check below expects, so a failure here shows.
                if (geteuid() == 0 && (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0))
                    _exit(255);
                save_or_append(name, "new");
                // Hands the DOS code back as the exit status: stoi reads "26,..." as 26. _exit
                // skips the destructors and exit handlers, which belong to the parent; the folder
                // is still needed there.
                _exit(std::stoi(status()));
            }
            int exit_status = 0;
            waitpid(child, &exit_status, 0);
            EXPECT_EQ(WEXITSTATUS(exit_status), dos_write_protected) << name << " with SaveP00 " << save_p00;
        }
    }
    EXPECT_THAT(*host_fs_list_dir(folder.path("disk")), ElementsAre(".", "..", "old"));
    EXPECT_EQ(folder.read_text("disk/old"), "old");
}

// Two ways to fail: a recording with a header whose block cannot be read, and 300 equal pulses
// without any header. They give different codes.
TEST_F(bus_units, tape_recording_in_a_host_directory_that_does_not_decode_gives_a_read_error)
{
    tap_recorder worn;
    worn.header(1, "WORN", 0x0801, 0x0801 + 100);
    worn.block(test_pattern(100), 1500, {3}, {3});
    tap_recorder noise;
    noise.pulses = byte_vector(300, 0x30);
    folder.write("disk/worn.tap", worn.image());
    folder.write("disk/noise.tap", noise.image());

    for (const auto &[name, code] : {std::pair{"WORN.TAP", "23,READ ERROR"}, {"NOISE.TAP", "20,READ ERROR"}}) {
        bus_unit_open(8, 0, name);
        uint8_t byte = 0;
        EXPECT_EQ(bus_unit_read(8, 0, byte), serial_status_error) << name;
        EXPECT_THAT(status(), StartsWith(code));
        // Both recordings use channel 0, so it is closed before the next one is opened.
        bus_unit_close(8, 0);
    }
}

TEST_F(bus_units, host_directory_obeys_dos_commands)
{
    save("GAME", "12");
    EXPECT_TRUE(folder.exists("disk/GAME.P00"));

    // Kept to show that the unit's CD moves just the unit and not the whole process.
    const std::string process_directory = host_fs_get_current_dir();
    // The steps build on each other. The rename takes GAME away, so renaming it again gives 62.
    // RD:SUB gives 80 while IN is inside, and works out as 00 for IN itself once SUB has been
    // entered. The final CD:SUB is what the path check below relies on.
    const std::pair<std::string, std::string> steps[] = {
        {"R:DEMO=GAME", "00"}, {"R:DEMO", "30"}, {"R:X=GAME", "62"}, {"S:DEMO\r", "01"}, {"S:DEMO", "62"},
        {"MD:SUB", "00"},      {"MD:SUB", "63"}, {"CD:NONE", "62"},  {"/0:SUB", "00"},   {"/:IN,1234,C", "00"},
        {"CD\x5f", "00"},      {"RD:SUB", "80"}, {"CD:SUB", "00"},   {"RD:IN", "00"},    {"UI", "73"},
        {"I0:", "00"},         {"X", "30"},
    };
    for (const auto &[text, code] : steps)
        EXPECT_EQ(command(text), code) << text;

    EXPECT_TRUE(host_fs_same_file(fsdevice_get_path(8), folder.path("disk/sub")));
    // Unit 9 keeps its own path, whatever unit 8 was told.
    EXPECT_EQ(fsdevice_get_path(9), ".");
    EXPECT_EQ(host_fs_get_current_dir(), process_directory);
}

TEST_F(bus_units, file_names_never_lead_out_of_the_host_directory)
{
    folder.write("secret", "keep");
    folder.write("disk/mine", "data");
    std::filesystem::create_directory(folder.path("other"));
    // With P00 files off, the name that the program gives is the one that is used on the host, so
    // a path in it would matter most.
    resources_set_int("FSDevice8SaveP00", 0);

    EXPECT_EQ(load("../SECRET"), "");
    EXPECT_THAT(status(), StartsWith("33,"));
    save("../SECRET", "gone");
    EXPECT_THAT(status(), StartsWith("33,"));
    for (const char *text : {"S:../SECRET", "R:../X=MINE", "R:X=../SECRET", "MD:../NEW", "RD:../OTHER", "RD:.."})
        EXPECT_EQ(command(text), "33") << text;

    EXPECT_EQ(folder.read_text("secret"), "keep");
    // Compares the names beside the disk folder in full, so a new folder, a renamed file or a
    // removed "other" would all show.
    EXPECT_THAT(folder.names(), testing::UnorderedElementsAre("disk", "other", "secret"));
}

// The folder that the unit was given holds the program: it may go into a subfolder and back, but neither ".." nor
// a root nor a link that points elsewhere takes it out, and the files beside the folder stay as they were.
TEST_F(bus_units, directory_changes_stay_inside_the_folder_that_the_unit_was_given)
{
    folder.write("thesis.txt", "keep");
    std::filesystem::create_directories(folder.path("disk/sub/inner"));
    // The link leads to the parent of the disk folder and is what CD:OUT tries.
    std::filesystem::create_directory_symlink("..", folder.path("disk/out"));

    // The depth below the given folder runs through the steps: SUB and INNER make it 2, two steps
    // up bring it to 0, and a third is refused. From 0, CD:SUB/INNER/../../.. would end one above
    // the folder, so it is refused as a whole and the unit stays where it was.
    const std::pair<std::string, std::string> steps[] = {
        {"CD:..", "62"},  {"CD\x5f", "62"},       {"CD://", "62"},        {"CD:/", "62"},
        {"CD:OUT", "62"}, {"/:OUT", "62"},        {"CD:SUB/../..", "62"}, {"S:THESIS.TXT", "62"},
        {"CD:SUB", "00"}, {"CD:INNER", "00"},     {"CD\x5f", "00"},       {"CD:..", "00"},
        {"CD:..", "62"},  {"CD:SUB/INNER", "00"}, {"CD:../..", "00"},     {"CD:SUB/INNER/../../..", "62"},
    };
    for (const auto &[text, code] : steps)
        EXPECT_EQ(command(text), code) << text;
    EXPECT_TRUE(host_fs_same_file(fsdevice_get_path(8), folder.path("disk")));

    // A folder that the user gives holds the program from then on, though the program went there itself.
    EXPECT_EQ(command("CD:SUB"), "00");
    // The same folder that the unit is in already, but given by the user this time, so it becomes
    // the new limit: going up gives 62, while INNER can be entered and left.
    EXPECT_EQ(fsdevice_set_directory(folder.path("disk/sub/"), 8), 0);
    EXPECT_EQ(command("CD\x5f"), "62");
    EXPECT_EQ(command("CD:INNER"), "00");
    EXPECT_EQ(command("CD\x5f"), "00");

    EXPECT_EQ(folder.read_text("thesis.txt"), "keep");
    EXPECT_THAT(folder.names(), testing::UnorderedElementsAre("disk", "thesis.txt"));
}

// Every command that takes a path, and every open, tried where it would act on another folder: a subfolder that the
// program went into has since been swapped for a link to it. A command that is added to the table needs a case here.
TEST_F(bus_units, no_command_of_a_host_directory_acts_outside_its_folder)
{
    folder.write("outside/thesis.txt", "keep");
    std::filesystem::create_directories(folder.path("outside/empty"));
    std::filesystem::create_directory(folder.path("disk/sub"));
    // SUB must still be a real folder when the unit goes in; it is swapped afterwards. It is
    // empty, so a plain remove is enough.
    ASSERT_EQ(command("CD:SUB"), "00");
    std::filesystem::remove(folder.path("disk/sub"));
    std::filesystem::create_directory_symlink(folder.path("outside"), folder.path("disk/sub"));
    const std::string directory = fsdevice_get_path(8);

    // Keyed by the words of the command table, with texts that would change something outside if
    // they were obeyed.
    const std::map<std::string_view, std::vector<std::string>> leaving = {
        {"cd", {"CD:..", "CD://", "CD:EMPTY"}},
        {"CD\x5f", {"CD\x5f"}},
        {"/", {"/:EMPTY", "/EMPTY", "/:NEW,1234,C"}},
        {"md", {"MD:NEW"}},
        {"rd", {"RD:EMPTY"}},
        {"r", {"R:NEW=THESIS.TXT"}},
        {"s", {"S:THESIS.TXT"}},
        {"ui", {}}, // these take no path
        {"i", {}},
    };
    for (const fsdevice_command &row : fsdevice_commands) {
        // Stops with the missing word before at() would throw for it.
        ASSERT_TRUE(leaving.contains(row.word)) << row.word;
        for (const std::string &text : leaving.at(row.word))
            EXPECT_EQ(command(text), "62") << text;
    }

    EXPECT_EQ(load("THESIS.TXT"), "");
    EXPECT_THAT(status(), StartsWith("62,"));
    EXPECT_EQ(load("$"), "");
    EXPECT_THAT(status(), StartsWith("62,"));
    for (const std::string name : {"NEW", "@:THESIS.TXT", "THESIS.TXT,S,A"}) {
        save_or_append(name, "gone");
        EXPECT_THAT(status(), StartsWith("62,")) << name;
    }

    // The refused CD commands must not have changed the path either.
    EXPECT_EQ(fsdevice_get_path(8), directory);
    EXPECT_EQ(folder.read_text("outside/thesis.txt"), "keep");
    // "empty" is still there and no "new" beside it, so nothing was removed, made or saved through
    // the link.
    EXPECT_THAT(*host_fs_list_dir(folder.path("outside")), ElementsAre(".", "..", "empty", "thesis.txt"));
}

TEST_F(bus_units, tape_archive_in_a_host_directory_loads_as_its_first_program)
{
    std::string archive = "C64 tape image file";
    // The header is 64 bytes long, and what the text does not fill stays zero.
    archive.resize(64);
    // An entry of 32 bytes: start 0xc000, end 0xc003, and the data at offset 0x60, which is 64 +
    // 32, right behind this entry. The end is exclusive, so three bytes are loaded.
    archive += "\x01\x82\x00\xc0\x03\xc0\0\0\x60\0\0\0\0\0\0\0FIRST           abc"s;
    folder.write("disk/game.t64", archive);

    // The file has no load address in front of its data; the two bytes come from the start in the
    // entry, low byte first.
    EXPECT_EQ(load("GAME.T64"), "\x00\xc0"s + "abc");
}

TEST_F(bus_units, failed_attach_leaves_the_image_and_its_open_files_alone)
{
    const std::string image = new_image("a.d64");
    ASSERT_EQ(attach_disk_image(8, image), 0);
    // Left open on purpose: the third byte is written after the failed attach and must join the
    // first two.
    begin_saving("FILE", "12");

    EXPECT_EQ(attach_disk_image(8, folder.write("text", "no image")), -1);
    EXPECT_EQ(attach_get_image_name(8), image);
    bus_unit_write(8, 1, '3');
    bus_unit_close(8, 1);
    EXPECT_EQ(load("FILE"), "123");

    attach_detach_disk_image(attach_all_units);
    // Without an image, unit 8 is the host directory again and introduces itself with that
    // driver's text.
    EXPECT_EQ(status(), "73,ORBA FS DRIVER V2.0,00,00\r");
}

TEST_F(bus_units, attaching_a_compressed_image_again_keeps_even_an_unclosed_file)
{
    new_image("a.d64");
    // gzip puts a.d64.gz in the place of a.d64, so just the compressed file is left to attach.
    ASSERT_EQ(run_program(folder, {"gzip", "a.d64"}).status, 0);
    ASSERT_EQ(attach_disk_image(8, folder.path("a.d64.gz")), 0);
    begin_saving("FILE", "123");

    // Another spelling of the same path. FILE was never closed, and its three bytes must still be
    // there after the image is attached anew.
    ASSERT_EQ(attach_disk_image(8, folder.path("disk/../a.d64.gz")), 0);
    EXPECT_EQ(load("FILE"), "123");
}

TEST_F(bus_units, read_only_setting_takes_effect_on_the_attached_image)
{
    ASSERT_EQ(attach_disk_image(8, new_image("a.d64")), 0);
    // Set after the attach, so the flag has to reach an image that is already in the unit. The
    // open alone is refused, before a byte is written.
    ASSERT_EQ(resources_set_int("AttachDevice8Readonly", 1), 0);
    bus_unit_open(8, 1, "FILE");
    EXPECT_THAT(status(), StartsWith("26,"));
}

// Another program that holds the file, or another unit that has it: writing it here as well would overwrite blocks.
TEST_F(bus_units, an_image_that_is_written_elsewhere_is_attached_read_only)
{
    for (const std::string name : {"a.d64", "a.d64.gz"}) {
        ASSERT_EQ(attach_disk_image(8, new_image("a.d64")), 0);
        save("OLD", "old");
        // Gives the file up, so that it can be compressed and then held by someone else.
        attach_detach_disk_image(8);
        if (name.ends_with(".gz")) {
            ASSERT_EQ(run_program(folder, {"gzip", "-f", "a.d64"}).status, 0);
        }
        const std::string image = folder.path(name);
        // Stands in for another program by holding the file directly. The attach below still
        // succeeds, and the old file can be read.
        std::optional<host_write_hold> other_program = host_fs_hold_file(image);
        ASSERT_TRUE(other_program);
        ASSERT_EQ(attach_disk_image(8, image), 0);
        EXPECT_EQ(load("OLD"), "old") << name;
        bus_unit_open(8, 1, "FILE");
        EXPECT_THAT(status(), StartsWith("26,")) << name;

        other_program.reset();
        // Unit 9 takes the file first now that the hold is gone, so unit 8, attached after it, is
        // the one that may not write.
        ASSERT_EQ(attach_disk_image(9, image), 0);
        ASSERT_EQ(attach_disk_image(8, image), 0);
        bus_unit_open(8, 1, "FILE");
        EXPECT_THAT(status(), StartsWith("26,")) << name;
        attach_detach_disk_image(9);

        // Attached again, by the only unit that has it, it is written.
        ASSERT_EQ(attach_disk_image(8, image), 0);
        // The hold fails, which shows that unit 8 has taken the file for writing.
        EXPECT_FALSE(host_fs_hold_file(image)) << name;
        save("FILE", "data");
        // Detached and attached once more, so that the load reads what reached the file and not
        // what the unit had in memory.
        attach_detach_disk_image(8);
        ASSERT_EQ(attach_disk_image(8, image), 0);
        EXPECT_EQ(load("FILE"), "data") << name;
        attach_detach_disk_image(8);
    }
}

TEST_F(bus_units, directory_and_sectors_can_be_read_through_the_bus)
{
    ASSERT_EQ(attach_disk_image(8, new_image("a.d64")), 0);
    save("FILE", std::string(300, 'x'));

    const image_contents contents = machine_read_unit_directory(8).value();
    EXPECT_EQ(contents.disk_name, "WORK            ");
    // 300 bytes take two blocks of 254, and 664 - 2 = 662.
    EXPECT_EQ(contents.blocks_free, 662);
    ASSERT_EQ(contents.file_list.size(), 1u);
    EXPECT_EQ(contents.file_list[0].name, "FILE");
    EXPECT_EQ(contents.file_list[0].size, 2);

    std::array<uint8_t, 256> header{};
    ASSERT_EQ(bus_unit_read_sector(8, 18, 0, header), 0);
    // Track 18, sector 0 of a D64 starts with the place of the first directory sector, 18 and 1,
    // and then the format letter.
    EXPECT_THAT(std::span{header}.first(3), ElementsAre(18, 1, 'A'));

    const byte_vector listing = bus_unit_read_directory(8, "$");
    // The line with the free blocks comes last, so a listing cut by 30 bytes loses it but keeps
    // the entry before it; -1 stands for a count that was not found.
    const image_contents cut = disk_contents_parse_listing(std::span{listing}.first(listing.size() - 30));
    EXPECT_EQ(cut.file_list.size(), 1u);
    EXPECT_EQ(cut.blocks_free, -1);
}

TEST_F(bus_units, ieee488_talker_knows_its_last_byte_before_it_is_taken)
{
    folder.write("disk/f", "AB");
    // Opens the name on channel 2 and turns the unit into the talker: listen to 8, open, one
    // letter of name, unlisten, talk to 8, channel 2. The answers carry the command in the high
    // byte and the status in the low one.
    const auto open_and_talk = [](char name) {
        EXPECT_EQ(ieee488_device_attention(0x28), 0x2800);
        ieee488_device_attention(0xf2);
        ieee488_device_send_byte(name);
        ieee488_device_attention(0x3f);
        ieee488_device_attention(0x48);
        return ieee488_device_attention(0x62);
    };

    ASSERT_EQ(open_and_talk('F'), 0x4800);
    std::vector<std::pair<int, int>> got;
    // Looks at each byte and then takes it. Both calls must give the same byte and status, so B
    // comes with the end-of-file bit 0x40 at the look already.
    for (const bool peek : {true, false, true, false}) {
        uint8_t byte = 0;
        const int word = ieee488_device_receive_byte(byte, peek);
        got.emplace_back(byte, word);
    }
    EXPECT_EQ(got, (decltype(got){{'A', 0x4800}, {'A', 0x4800}, {'B', 0x4840}, {'B', 0x4840}}));
    EXPECT_EQ(ieee488_device_attention(0x5f), 0);

    // There is no file M, which shows at the talk as the time-out bit 0x02 in the status.
    EXPECT_EQ(open_and_talk('M'), 0x4802);
    // Unit 7 does not exist, so the listen itself comes back with 0x80.
    EXPECT_EQ(ieee488_device_attention(0x27), 0x2780);
}

} // namespace

// A new image that does not fit leaves the one of that name as it was, and no cut one.
TEST_F(bus_units, a_new_image_that_finds_a_full_disk_leaves_the_old_one)
{
    const std::string old = folder.write("old.d64", test_pattern(5000));
    {
        // 64 KB is less than the 174848 bytes of a D64 with 683 sectors, so both images fail
        // before they are complete.
        const file_size_limit full_disk{64 * 1024};
        EXPECT_LT(vdrive_internal_create_format_disk(old, "NEW,42", disk_image_type::d64), 0);
        EXPECT_LT(vdrive_internal_create_format_disk(folder.path("new.d64"), "NEW,42", disk_image_type::d64), 0);
    }
    EXPECT_EQ(folder.read("old.d64"), test_pattern(5000));
    // "disk" comes from the set-up; neither new.d64 nor a half-written file may be left next to
    // the old image.
    EXPECT_THAT(folder.names(), ElementsAre("disk", "old.d64"));
}
