/*
 * Runs the built command-line tool as child processes on disk images in a test folder, and checks
 * exit status, printed text and the bytes left on the host. The fixture gives its tests a freshly
 * formatted a.d64; its run checks the status and joins both output streams, while run_tarvo and
 * run_program keep them apart and can take input or an environment. Results are often read back by
 * a later process, so a change must have reached the file to be seen. The table of host files near
 * the end is held against the tool's own command table and then drives the last test.
 */
#include "host/filesystem.h"
#include "support/own_process.h"
#include "support/tapes.h"
#include "tool/command_table.h"
#include "tool_fixture.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace std::string_literals;

// A block carries 254 bytes of a file, so the sizes sit on its edges: 0 and 1 and 254 take one
// block, 255 takes two ((255 + 253) / 254 = 2), and 1282 takes six. The empty file still counts as
// one block, hence the max.
TEST_F(tarvo, files_come_back_the_same_from_every_image_type)
{
    for (const std::string type : {"d64", "d67", "d71", "d81", "d80", "d82", "g64", "zyn"}) {
        for (const size_t size : {0, 1, 254, 255, 1282}) {
            folder.write("f", random_text(size));
            // Old content in the output file shows that reading replaces it, even where the file
            // read is empty.
            folder.write("out", "stale");
            EXPECT_THAT(run({"-format", "test,ab", type, "n." + type, "-write", "f", "-dir", "-read", "f", "out"}),
                        HasSubstr(std::to_string(std::max<size_t>((size + 253) / 254, 1)) + "     \"f\"   "));
            EXPECT_EQ(folder.read_text("out"), random_text(size)) << type << ' ' << size;
        }
    }
}

TEST_F(tarvo, exchanges_images_with_cc1541)
{
    // The first pair fixes the element type of the list, so its name needs the s suffix: with a
    // plain literal, type would be a const char * and "theirs." + type would not compile.
    for (const auto &[type, blocks] : {std::pair{"d64"s, 600}, {"d71", 1200}, {"d81", 3000}}) {
        SCOPED_TRACE(type);
        // Seven bytes short of full blocks, so the last block is partly used and its length must
        // survive too: 600 * 254 - 7 = 152393 bytes still take 600 blocks.
        const std::string data = random_text(blocks * 254 - 7);
        folder.write("big", data);
        folder.write("small", "small");
        ASSERT_EQ(run_program(folder, {"cc1541", "-w", "big", "-T", "SEQ", "-w", "small", "theirs." + type}).status, 0);
        // Compared inside EXPECT_TRUE, so that a mismatch does not print hundreds of kilobytes.
        EXPECT_TRUE(file_on("theirs." + type, "big") == data);
        EXPECT_EQ(file_on("theirs." + type, "small,s"), "small");

        // "-V" refuses an image that is not valid, but knows only the D64 format.
        const std::string ours = "ours." + type;
        run({"-format", "test,ab", type, ours, "-write", "big"});
        const run_result added = run_program(folder, {"cc1541", type == "d64" ? "-V" : "-o", "-w", "small", ours});
        EXPECT_EQ(added.status, 0) << added.out << added.err;
        EXPECT_THAT(added.out, testing::ContainsRegex(std::to_string(blocks) + " +\"big\" +prg"));
        // Read again after the other program has added its own file, which must not have taken any
        // block of this one.
        EXPECT_TRUE(file_on(ours, "big") == data);
    }
    // cc1541 converts its D64 to a G64 here, and the tool is expected to refuse that one with exit
    // code 1, though it reads back the G64 images that it formats itself.
    run_program(folder, {"cc1541", "-g", "theirs.g64", "theirs.d64"});
    EXPECT_THAT(run({"theirs.g64", "-dir"}, 1), HasSubstr("Import GCR: Invalid track field number 7692."));
}

TEST_F(tarvo, a_failure_gives_exit_code_1_and_changes_nothing)
{
    // The same name exists in the folder and on the image, so that writing or copying to `f' fails
    // because the name is taken, not because the source is missing.
    folder.write("f", "data");
    run({"a.d64", "-write", "f"});
    const std::string before = folder.read_text("a.d64");
    // The first row also shows that a failure stops the words after it: were -delete still carried
    // out, the image would differ from before. The block rows lie just past the limits, as a D64
    // has tracks 1 to 35 and a sector has bytes 0 to 255.
    const std::pair<argument_list, const char *> cases[] = {
        {{"-nonsense", "-delete", "f"}, "Command `nonsense' unrecognized."},
        {{"-ex"}, "Command `ex' is ambiguous."},
        {{"-rename", "f"}, "Syntax: rename <oldname> <newname>"},
        {{"-attach", "missing.d64"}, "Cannot open file `missing.d64': No such file or directory."},
        {{"-attach", "a.d64", "10"}, "Illegal device number."},
        {{"-unit", "10", "-dir"}, "Drive not ready."},
        {{"-p00save", "1", "12"}, "Illegal device number."},
        {{"-format", "no id", "d64", "a.d64"}, "There must be ID on the name."},
        {{"-format", "x,id", "d65", "a.d64"}, "Illegal value."},
        {{"-zcreate", "a.d64", "missing"}, "Cannot open `missing' or `1!missing': No such file or directory."},
        {{"-block", "36", "0", "0"}, "Inaccessible Track or Sector."},
        {{"-block", "18", "0", "256"}, "Illegal value."},
        {{"-write", "f"}, "Cannot open `f' for writing on image."},
        {{"-write", "f", "@:f"}, "`@:f' is not a valid CBM DOS file name."},
        {{"-write", "missing"}, "Cannot read file `missing': No such file"},
        {{"-read", "missing"}, "Cannot read `missing': there is no such file on unit 8."},
        {{"-read", "f", "/dev/full"}, "Cannot create output file `/dev/full': No space left on device."},
        {{"-read", "f", "a.d64"}, "Cannot create output file `a.d64'"},
        {{"-copy", "f", "f"}, "Cannot write `f'."},
        {{"-copy", "f", "g", "h"}, "The destination must be a drive"},
        {{"-delete", "missing"}, "ERRORCODE 62"},
        {{"-rename", "missing", "g"}, "Invalid filename."},
        {{"a.d64", "-name", "new", "9"}, "Floppy write failed."},
    };
    // Taken by value, because the table is const and the image's name is put in front of each
    // copy.
    for (auto [arguments, message] : cases) {
        arguments.insert(arguments.begin(), "a.d64");
        EXPECT_THAT(run(arguments, 1), HasSubstr(message));
        EXPECT_TRUE(folder.read_text("a.d64") == before) << message;
    }
    // A command sent to the drive itself is no failure of the tool: the status 62 is printed and
    // the exit code stays 0, whereas -delete of the same missing name above exits with 1.
    EXPECT_THAT(run({"a.d64", "-@", "s:missing"}), HasSubstr("\n62,FILE NOT FOUND,00,00\n"));
}

TEST_F(tarvo, a_refusal_names_only_its_cause)
{
    folder.write("f", "data");
    // The tape's one entry has the name of the file that the next line puts on the disk, so
    // copying the tape must fail on it.
    folder.write("a.t64", make_t64({{"F", 0x0801, {1}}}));
    run({"a.d64", "-write", "f"});
    const std::pair<argument_list, const char *> cases[] = {
        {{"-help", "zz"}, "Unknown command `zz'.\n"},
        {{"-?", "ex"}, "Command `ex' is ambiguous.\n"},
        {{"-copy", "f", "f"}, "Cannot write `f'.\n"},
        {{"-tape", "a.t64"}, "Cannot open `f' for writing on drive 8.\n"},
        {{"-read", "nosuch"}, "Cannot read `nosuch': there is no such file on unit 8.\n"},
        {{"-copy", "nosuch", "g"}, "Cannot read `nosuch': there is no such file on unit 8.\n"},
        {{"-format", "t,id", "d64", "."}, "Cannot create disk image `.': Is a directory.\n"},
    };
    for (auto [arguments, message] : cases) {
        arguments.insert(arguments.begin(), "a.d64");
        // Here run would not do, as it joins the two streams: standard error is compared as a
        // whole, so any second message fails the test.
        const run_result result = run_tarvo(folder, arguments);
        EXPECT_EQ(result.status, 1) << message;
        EXPECT_EQ(result.err, message);
    }
}

TEST_F(tarvo, a_file_that_does_not_fit_leaves_nothing_behind)
{
    // An empty D64 has 664 free blocks, and one byte more than they hold needs a 665th.
    folder.write("huge", random_text(664 * 254 + 1));
    EXPECT_THAT(run({"a.d64", "-write", "huge"}, 1), HasSubstr("No space on image?"));
    // A new process reads the image: no entry is left, and the blocks taken before space ran out
    // are free again.
    EXPECT_THAT(run({"a.d64", "-dir"}), HasSubstr("(Empty image.)\n664 BLOCKS FREE."));
}

// The last directory sector is full, so the file's entry had a new one, which must not stay in the directory.
TEST_F(tarvo, a_file_that_finds_a_full_disk_leaves_its_directory_as_it_was)
{
    constexpr size_t bam_offset = 1561 * 256;            // 40/1, with the BAM of tracks 1 to 40
    constexpr size_t last_directory_offset = 1563 * 256; // 40/3
    // An empty D81 has 3160 free blocks. This file takes 3153 and the seven small ones take one
    // each, which fills the disk; the eight entries of 32 bytes also fill the 256 bytes of the
    // first directory sector.
    folder.write("big", random_text(3153 * 254));
    folder.write("small", "small");
    argument_list filling{"-format", "test,ab", "d81", "full.d81", "-write", "big"};
    for (const std::string name : {"1", "2", "3", "4", "5", "6", "7"})
        filling.insert(filling.end(), {"-write", "small", name});
    run(filling);
    const std::string before = folder.read_text("full.d81");
    // Guards the setup: a link of 0 and 255 marks the last sector of the chain, so the directory
    // has not yet grown a second one. The s suffix keeps the leading zero byte in the string.
    ASSERT_EQ(before.substr(last_directory_offset, 2), "\0\xff"s);

    // One block or thousands, the outcome must be the same: the ninth entry needs a new directory
    // sector, which comes from track 40 and not from the full data tracks.
    for (const std::string file : {"small", "big"}) {
        EXPECT_THAT(run({"full.d81", "-write", file, "late"}, 1), HasSubstr("No space on image?"));
        const std::string after = folder.read_text("full.d81");
        // 512 bytes cover both BAM sectors, 40/1 and 40/2, so a block left marked as used on
        // either half of the disk shows up.
        EXPECT_EQ(after.substr(bam_offset, 512), before.substr(bam_offset, 512)) << file;
        // The link in the first two bytes is part of this, so a new directory sector that stayed
        // chained would be noticed.
        EXPECT_EQ(after.substr(last_directory_offset, 256), before.substr(last_directory_offset, 256)) << file;
    }
}

TEST_F(tarvo, output_that_cannot_be_written_leaves_nothing_new_behind)
{
    folder.write("big", random_text(100 * 1024));
    run({"a.d64", "-write", "big"});
    folder.write("old.prg", "old");
    const std::string image = folder.read_text("a.d64");
    const std::vector<std::string> names = folder.names();

    // New and existing targets, for images and for plain files. Each output is larger than the
    // limit below: a D64 has 174848 bytes and big has 102400, against 65536.
    const argument_list cases[] = {
        {"-format", "new,01", "d64", "new.d64"}, {"-format", "new,01", "d64", "a.d64"}, {"a.d64", "-extract"},
        {"a.d64", "-read", "big", "out.prg"},    {"a.d64", "-read", "big", "old.prg"},
    };
    // Made only after the setup, whose own files are larger than the limit.
    const file_size_limit full_disk{64 * 1024};
    for (const argument_list &arguments : cases) {
        run(arguments, 1);
        // The list of names was taken before the first case, so a half-written output or a
        // forgotten draft fails here.
        EXPECT_EQ(folder.names(), names) << testing::PrintToString(arguments);
        EXPECT_TRUE(folder.read_text("a.d64") == image);
        EXPECT_EQ(folder.read_text("old.prg"), "old");
    }
}

TEST_F(tarvo, copies_and_p00_files_keep_name_and_type)
{
    // A P00 header is 26 bytes: the 8 of the signature, 16 for the name, a zero and the record
    // length. The s suffix is needed, as a plain literal would end at the first zero.
    folder.write("x.s00", "C64File\0#NOTES\0\0\0\0\0\0\0\0\0\0\0\0text"s);
    // The last header byte makes records of 127 bytes, so the 254 bytes that follow are two whole
    // records.
    folder.write("y.r00", "C64File\0RECORDS\0\0\0\0\0\0\0\0\0\0\x7f"s + std::string(254, 'r'));
    // One process does it all, with a.d64 on unit 8 and the new b.d81 on unit 9. -p00save must
    // come before the two reads, since it is what makes them write files with a P00 header.
    const std::string output =
        run({"a.d64", "-write",   "x.s00", "-write",  "y.r00", "-format",   "b,cd",     "d81",       "b.d81",
             "9",     "-copy",    "#n*",   "records", "@9:",   "-name",     "other,xy", "9",         "-dir",
             "@9:",   "-p00save", "1",     "9",       "-read", "@9:#notes", "-read",    "@9:records"});
    // The 254 bytes of the relative file fill one block; its side sector and the super side sector
    // of a D81 make three.
    EXPECT_THAT(output, HasSubstr("0 \"other           \" xy 3d\n1     \"#notes\"            seq \n"
                                  "3     \"records\"           rel \n"));
    // The host name drops the `#' and takes its ending from the file type, while the header still
    // has the full name, so the files match byte for byte.
    EXPECT_EQ(folder.read("NOTES.S00"), folder.read("x.s00"));
    EXPECT_EQ(folder.read("RECORDS.R00"), folder.read("y.r00"));
}

TEST_F(tarvo, hostile_names_and_chains_stay_inside_the_folder)
{
    const char *const names[] = {"../X", "*", "#", "..", "LOOP", "A.D64", "#"};
    // Each file holds its own index as a digit, which later tells whose data reached the host.
    // Every round writes `z' anew, which works because the patch has just renamed the previous
    // one.
    for (size_t i = 0; i < std::size(names); ++i) {
        folder.write("f", std::to_string(i));
        run({"a.d64", "-write", "f", "z"});
        // Directory entries are 32 bytes apart, with the name at byte 5 of each: the third name,
        // for example, goes to 32 * 2 + 5 = 69.
        patch(directory_offset + 32 * i + 5, names[i]);
    }
    // The bytes are a link to track 17, sector 4, which is this very sector. The file LOOP is
    // stored there, so following its chain would never end.
    patch(track_17_offset + 4 * 256, "\x11\x04");
    // The directory sector 18/1 links to itself as well, so a listing that trusts the links would
    // run forever.
    patch(directory_offset, "\x12\x01");
    const std::string image = folder.read_text("a.d64");

    run({"a.d64", "-extract"}, 1);
    run({"a.d64", "-read", "../x"});
    run({"a.d64", "-read", "?"});
    run({"a.d64", "-read", ".."}, 1);
    run({"a.d64", "-read", "loop"}, 1);
    // The slash of `../X' has become an underscore, so nothing was put in the parent folder, and
    // neither `..' nor LOOP left a file.
    EXPECT_THAT(folder.names(), testing::UnorderedElementsAre("a.d64", "f", ".._x", "*", "#"));
    // The digits name the sources: entry 0 in `.._x', 1 in `*' and 2 in `#'. The last entry is
    // also called `#' but did not replace the earlier one, and f still has the 6 of the final
    // round.
    EXPECT_EQ(folder.read_text(".._x") + folder.read_text("*") + folder.read_text("#") + folder.read_text("f"), "0126");
    // An entry is called A.D64, so extracting it under that name would have overwritten the image
    // being read.
    EXPECT_TRUE(folder.read_text("a.d64") == image);
}

// A DOS looks through the whole directory before it changes it, and stops where the directory breaks off.
TEST_F(tarvo, a_directory_that_breaks_off_is_changed_by_no_command)
{
    folder.write("f", "data");
    run({"a.d64", "-write", "f"});
    // 0x63 is track 99, where a D64 has 35; 0x12 and 0x01 are track 18, sector 1, the patched
    // sector itself. The first link ends in a zero byte, which the s suffix preserves.
    for (const std::string &link : {"\x63\x00"s, "\x12\x01"s}) { // off the disk, and back to itself
        patch(directory_offset, link);
        const std::string before = folder.read_text("a.d64");
        for (const argument_list &command : std::initializer_list<argument_list>{
                 {"-write", "f", "g"},
                 {"-delete", "f"},
                 {"-rename", "f", "g"},
                 {"-name", "new,id"},
                 {"-copy", "f", "g"},
                 {"-validate"},
             }) {
            // Error 65 or 66 will do, as the two kinds of broken link need not be reported alike.
            EXPECT_THAT(run(joined({"a.d64"}, command), 1), testing::ContainsRegex("ERR = 6[56]")) << command[0];
            EXPECT_TRUE(folder.read_text("a.d64") == before) << command[0];
        }
        // Reading is still allowed, for the entry stands in the sector before the break.
        EXPECT_EQ(file_on("a.d64", "f"), "data");
    }
}

TEST_F(tarvo, changes_reach_a_compressed_image)
{
    // gzip replaces a.d64 by a.d64.gz, so from here on the packed file is the only image in the
    // folder.
    ASSERT_EQ(run_program(folder, {"gzip", "a.d64"}).status, 0);
    folder.write("f", "data");
    // -quit ends the run before -delete is reached, so the next line must still find the file.
    EXPECT_THAT(run({"a.d64.gz", "-write", "f", "-dir", "-quit", "-delete", "f"}), HasSubstr("\"f\""));
    EXPECT_EQ(file_on("a.d64.gz", "f"), "data");

    // The shell's parent is the tool.
    EXPECT_EQ(run_tarvo(folder, {"a.d64.gz"}, "write f g\n!kill $PPID\ndelete g\n").status, 128 + 15);
    // The write had reached the packed file before SIGTERM (15) ended the tool, and `delete g'
    // behind the kill was never carried out.
    EXPECT_EQ(file_on("a.d64.gz", "g"), "data");
}

TEST_F(tarvo, formatting_through_a_link_writes_the_file_it_names)
{
    // Three kinds of link: to an image that exists, to one that formatting has yet to make, and to
    // itself.
    std::filesystem::create_symlink("a.d64", folder.path("link.d64"));
    std::filesystem::create_symlink("sub/new.d64", folder.path("ahead.d64"));
    std::filesystem::create_directory(folder.path("sub"));
    std::filesystem::create_symlink("loop.d64", folder.path("loop.d64"));

    EXPECT_THAT(run({"-format", "linked,cd", "d64", "link.d64", "-dir"}), HasSubstr("\"linked          \" cd"));
    EXPECT_THAT(run({"-format", "ahead,ef", "d64", "ahead.d64"}), testing::Not(HasSubstr("Cannot")));
    EXPECT_THAT(run({"-format", "loop,gh", "d64", "loop.d64"}, 1),
                HasSubstr("Cannot create disk image `loop.d64': Too many levels of symbolic links.\n"));

    // A tool that renames its draft over the given name would turn the link into a plain file and
    // leave the target as it was.
    for (const char *link : {"link.d64", "ahead.d64", "loop.d64"})
        EXPECT_TRUE(std::filesystem::is_symlink(folder.path(link))) << link;
    EXPECT_THAT(run({"a.d64", "-dir"}), HasSubstr("\"linked          \" cd"));
    EXPECT_THAT(run({"sub/new.d64", "-dir"}), HasSubstr("\"ahead           \" ef"));
    // Also shows that no draft is left in the folder.
    EXPECT_THAT(folder.names(), testing::ElementsAre("a.d64", "ahead.d64", "link.d64", "loop.d64", "sub"));
}

// The drafts of a file fit beside it however long its name is.
TEST_F(tarvo, writes_names_as_long_as_a_folder_allows_again_and_again)
{
    // Linux allows 255 bytes for a file name, so a draft called after the file with something
    // added could not be created.
    constexpr size_t longest = 255;
    folder.write("f", "data");
    run({"a.d64", "-write", "f"});
    const std::string file(longest, 'f');
    const std::string image = std::string(longest - 4, 'i') + ".d64";
    for (const char *id : {"ab", "cd"}) { // the second time over the first one's files
        SCOPED_TRACE(id);
        run({"a.d64", "-read", "f", file});
        EXPECT_EQ(folder.read_text(file), "data");
        EXPECT_THAT(run({"-format", "long,"s + id, "d64", image, "-dir"}), HasSubstr(" "s + id + " 2a"));
    }
    EXPECT_THAT(folder.names(), testing::ElementsAre("a.d64", "f", file, image));
}

// A user may write an image in a folder where they may make no file, so no draft can stand beside it: the image is
// written in place, as the emulator writes it, and the tool says that it is not written whole. Root may make files
// anywhere, so the tool runs as a user without its rights.
TEST_F(tarvo, an_image_in_a_folder_that_takes_no_new_files_is_written_in_place)
{
    const passwd *nobody = getpwnam("nobody");
    // The account matters only to root, which has to give up its rights; another user runs the
    // test as is.
    ASSERT_TRUE(geteuid() != 0 || nobody);
    std::filesystem::create_directory(folder.path("shelf"));
    std::filesystem::rename(folder.path("a.d64"), folder.path("shelf/a.d64"));
    folder.write("f", "data");
    // The other user must be able to pass through the folder and read f in it.
    std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_all |
                                                    std::filesystem::perms::others_read |
                                                    std::filesystem::perms::others_exec);
    std::filesystem::permissions(folder.path("shelf/a.d64"), static_cast<std::filesystem::perms>(0666));
    // Last, as the image could not be moved into the folder once it takes no new entries. The
    // image itself stays writable for everyone.
    std::filesystem::permissions(folder.path("shelf"), static_cast<std::filesystem::perms>(0555));

    // Giving up root cannot be undone, so it happens in a process of its own and the checks below
    // keep their rights.
    in_own_process([&] {
        // The group goes first: after setuid the process may no longer change it.
        ASSERT_TRUE(geteuid() != 0 || (setgid(nobody->pw_gid) == 0 && setuid(nobody->pw_uid) == 0));
        const std::string said = run({"shelf/a.d64", "-write", "f", "-write", "f", "g"});
        EXPECT_THAT(said, HasSubstr("Disk image `shelf/a.d64' cannot be written whole in its folder (Permission "
                                    "denied); it is written in place."));
        EXPECT_THAT(said, testing::Not(HasSubstr("Cannot")));
    });
    EXPECT_EQ(file_on("shelf/a.d64", "f"), "data");
    EXPECT_EQ(file_on("shelf/a.d64", "g"), "data");
    // No draft was left beside the image.
    EXPECT_THAT(*host_fs_list_dir(folder.path("shelf")), testing::ElementsAre(".", "..", "a.d64"));
}

// A disk without room for a draft holds the image's own blocks all the same, so the image is written in place there
// too.
TEST_F(tarvo, an_image_on_a_disk_without_room_for_a_draft_is_written_in_place)
{
    folder.write("f", "data");
    // Called through run_program, which takes the option that denies room to new files.
    const run_result result =
        run_program(folder, {built_program("tarvo"), "a.d64", "-write", "f"}, {.without_room_for_new_files = true});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_THAT(result.out + result.err, HasSubstr("Disk image `a.d64' cannot be written whole in its folder (No space "
                                                   "left on device); it is written in place."));
    EXPECT_EQ(file_on("a.d64", "f"), "data");
    EXPECT_THAT(folder.names(), testing::ElementsAre("a.d64", "f"));
}

// A killed program leaves its unpacked copy; the next one that unpacks clears it away, and only it.
TEST_F(tarvo, copies_that_a_kill_left_go_when_the_next_copy_is_made)
{
    ASSERT_EQ(run_program(folder, {"gzip", "a.d64"}).status, 0);
    // A folder of its own serves as TMPDIR, so the clearing touches nothing else on the host.
    const test_folder temporary;
    temporary.write("orba2-AbC123", "left by a kill");
    temporary.write("orba2-kept-AbC123", "kept for the user");
    // Five characters after the prefix instead of six, so it does not have the form of the tool's
    // own copies and must stay.
    temporary.write("orba2-AbC12", "someone else's");
    const run_result result = run_program(folder, {built_program("tarvo"), "a.d64.gz", "-dir"},
                                          {.environment = {"TMPDIR=" + temporary.path()}});
    EXPECT_THAT(result.out, HasSubstr("\"test            \" ab"));
    // The copy that this run unpacked for itself is gone too.
    EXPECT_THAT(temporary.names(), testing::ElementsAre("orba2-AbC12", "orba2-kept-AbC123"));
}

// The fixed text of a failure, then the file and the system's reason or the rule broken.
TEST_F(tarvo, failures_name_the_file_and_say_why)
{
    std::filesystem::create_symlink("loop.d64", folder.path("loop.d64"));
    // The first two rows open the same image as a plain word and by -attach, and must read the
    // same. In the third, `d64' has no name after it and is taken for a unit number, which
    // explains the first of its two messages.
    const std::pair<argument_list, std::string> cases[] = {
        {{"loop.d64", "-dir"}, "Cannot open file `loop.d64': Too many levels of symbolic links.\n"},
        {{"-attach", "loop.d64"}, "Cannot open file `loop.d64': Too many levels of symbolic links.\n"},
        {{"-format", "x,yy", "d64"},
         "Illegal device number.\n`d64' is a type of image, which needs the image's name after it: "
         "format <diskname,id> d64 <imagename>.\n"},
    };
    // Once: a command that says why adds no message of its own.
    for (const auto &[arguments, message] : cases) {
        const std::string said = run(arguments, 1);
        EXPECT_THAT(said, HasSubstr(message));
        EXPECT_THAT(said, testing::Not(HasSubstr("Invalid image.")));
    }

    // 51200 bytes, while a D64 needs 174848, so formatting fails part way through.
    const file_size_limit small{50 * 1024};
    const std::string said = run({"-format", "x,yy", "d64", "big.d64"}, 1);
    EXPECT_THAT(said, HasSubstr("Cannot create disk image `big.d64': File too large.\n"));
    // It names the user's file, not the draft that stood in for it, and the log's line of the same gives way to it.
    EXPECT_THAT(said, testing::Not(HasSubstr("draft")));
    EXPECT_THAT(said, testing::Not(HasSubstr("Invalid image.")));
    EXPECT_THAT(said, testing::Not(HasSubstr("Cannot seek to end of disk image `big.d64'.")));
}

TEST_F(tarvo, refuses_a_packed_image_that_does_not_unpack)
{
    ASSERT_EQ(run_program(folder, {"gzip", "a.d64"}).status, 0);
    const byte_vector packed = folder.read("a.d64.gz");
    // Without its last 100 bytes the file loses the 8-byte gzip trailer and the end of the packed
    // data, but its start is still valid.
    folder.write("short.d64.gz", byte_vector(packed.begin(), packed.end() - 100));
    EXPECT_THAT(run({"short.d64.gz", "-dir"}, 1),
                HasSubstr("Cannot open file `short.d64.gz': its gzip data is cut short."));
    // The refused file must not have been written back.
    EXPECT_EQ(folder.read("short.d64.gz").size(), packed.size() - 100);
}

// A small file that unpacks to more than any image is refused without being unpacked into memory.
TEST_F(tarvo, a_gzip_bomb_is_unpacked_into_its_file_and_refused)
{
    ASSERT_EQ(run_program(folder, {"sh", "-c", "head -c 300000000 /dev/zero | gzip -1 >bomb.d64.gz"}).status, 0);
    EXPECT_THAT(run({"bomb.d64.gz", "-dir"}, 1), HasSubstr("Cannot open file `bomb.d64.gz': it unpacks to more than"));
    // On Linux ru_maxrss is in kilobytes, and for RUSAGE_CHILDREN it is the peak of the largest
    // child waited for so far, not a sum over them.
    rusage usage;
    getrusage(RUSAGE_CHILDREN, &usage);
    constexpr long limit_kb = 300 * 1024;
    EXPECT_LT(usage.ru_maxrss, limit_kb);
}

TEST_F(tarvo, the_prompt_splits_words_and_goes_on_after_a_failure)
{
    folder.write("f", "data");
    // The input mixes good lines with a bad one: quotes and a backslash must both give the name `a
    // b', `read "open' fails for its missing quote, and `help wr' finds write by its beginning.
    const run_result result = run_tarvo(folder, {"a.d64", "missing.d64", "c.d64"},
                                        "write f \"a b\"\nread \"open\nread a\\ b out\nhelp wr\nblock 18 0 248\n"
                                        "show warranty\nunit 9\n!exit 3\n");
    // The status of the last command, the shell's exit 3, becomes that of the tool.
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(folder.read_text("out"), "data");
    EXPECT_EQ(result.err, "Cannot open file `missing.d64': No such file or directory.\nIgnoring disk image `c.d64'.\n"
                          "Unbalanced quotes.\n");
    EXPECT_THAT(result.out, HasSubstr("Kelpo Version 4.00.\n"));
    EXPECT_THAT(result.out, HasSubstr("Syntax: write <source> [<destination>]\n"));
    // Starting at byte 248, the row shows the last 8 bytes of 18/0 and wraps to its first 8: the
    // link to 18/1, the format letter A, and track 1 with 0x15 = 21 free sectors.
    EXPECT_THAT(result.out, HasSubstr("< 0: 18  0>\n> F8  00 00 00 00 00 00 00 00 12 01 41 00 15 FF FF 1F  ;"));
    EXPECT_THAT(result.out, HasSubstr("kelpo #9> Exit code: 3.\n"));
}

// Each command changes a draft of the image, which takes the image's place once the command is done.
TEST_F(tarvo, a_kill_at_any_moment_of_a_command_leaves_the_image_as_it_was_or_as_the_command_made_it)
{
    folder.write("big", random_text(300 * 254));
    folder.write("a.t64", make_t64({{"TAPED", 0x0801, test_pattern(40 * 254)}}));
    folder.write("small", "small");
    // The second entry is that of a file that was never closed, which validating takes away.
    for (const auto &[type, directory] : {std::pair{"d64"s, 358 * 256}, {"d81"s, 1563 * 256}}) {
        const std::string image = "s." + type;
        run({"-format", "old,ab", type, image, "-write", "big", "old", "-write", "small", "splat"});
        std::string old_image = folder.read_text(image);
        // Byte 2 of an entry is the file type, where bit 0x80 marks a closed file: a program goes
        // from 0x82 to 0x02.
        old_image[directory + 32 + 2] = 0x02;
        const std::initializer_list<argument_list> commands{
            {"-write", "big", "new"}, {"-delete", "old"},      {"-rename", "old", "new"},
            {"-name", "renamed,xy"},  {"-copy", "old", "new"}, {"-validate"},
            {"-format", "fresh,cd"},  {"-tape", "a.t64"},      {"-format", "fresh,cd", type, image},
        };
        for (const argument_list &command : commands) {
            SCOPED_TRACE(image + " " + testing::PrintToString(command));
            const argument_list tool = joined({built_program("tarvo"), image}, command);
            folder.write(image, old_image);
            // An undisturbed run gives both the time over which the kills are spread and the image
            // that a finished command leaves.
            const auto started = std::chrono::steady_clock::now();
            run(joined({image}, command));
            const auto duration = std::chrono::steady_clock::now() - started;
            const std::string new_image = folder.read_text(image);
            // If the command changed nothing, the check after each kill would prove nothing.
            ASSERT_TRUE(new_image != old_image);

            constexpr int moments = 12;
            // 13 kills, from the very start to the full duration: moment 6 waits for half of it,
            // and moment 12 may find the command already done.
            for (int moment = 0; moment <= moments; ++moment) {
                folder.write(image, old_image);
                const test_folder streams;
                const pid_t child = start_program(folder, streams, tool);
                std::this_thread::sleep_for(duration * moment / moments);
                // A child that has already ended keeps its process number until waitpid, so the
                // signal cannot hit another process.
                kill(child, SIGKILL);
                // The image is read only once the child is gone, when it can no longer change.
                waitpid(child, nullptr, 0);
                const std::string after = folder.read_text(image);
                EXPECT_TRUE(after == old_image || after == new_image) << "killed at moment " << moment;
            }

            // What the kills left goes with the next write.
            folder.write(image, old_image);
            run(joined({image}, command));
            EXPECT_TRUE(folder.read_text(image) == new_image);
            // Leftover drafts would be named after the image with a dot and more behind it.
            for (const std::string &name : folder.names())
                EXPECT_FALSE(name.starts_with(image + ".")) << name;
            folder.write(image, old_image);
        }
    }
}

namespace
{

// What is wrong with a file of the host that a command reads.
enum class host_fault { missing, folder, unreadable, damaged };

// One row per command. The words before the file include the command itself, so their count is the
// position of the file: 1 for -attach, 2 for -zcreate, which names the new image first.
struct host_input {
    argument_list before;       // the words of the command before the file
    std::string damaged;        // the content of a damaged or short file; none where any bytes will do
    std::string damaged_reason; // what is said of it
};

// Every command that reads a file of the host. A new one without a row fails the test.
const std::map<std::string, host_input> host_inputs = {
    {"attach", {{"-attach"}, "junk", "it is no disk image that can be read"}},
    {"geoswrite", {{"-geoswrite"}, "junk", "unexpected EOF encountered"}},
    {"tape", {{"-tape"}, "junk", "it is no tape image of a known kind"}},
    {"unlynx", {{"-unlynx"}, "junk", "Invalid Lynx file"}},
    {"write", {{"-write"}}},
    {"zcreate", {{"-zcreate", "new.d64"}, "junk", "its Zipcode records of track 1 to 8 are damaged or cut short"}},
};

} // namespace

TEST(tarvo_commands, every_command_that_reads_a_host_file_has_a_row)
{
    for (const tool_command &command : tool_all_commands()) {
        // Holds in both directions: a command that reads a host file needs a row, and one with
        // position 0 must have none.
        EXPECT_EQ(host_inputs.contains(command.name), command.host_input > 0) << command.name;
        if (host_inputs.contains(command.name)) {
            EXPECT_EQ(host_inputs.at(command.name).before.size(), command.host_input) << command.name;
        }
    }
}

// Root reads every file, so an unreadable one is tried by a tarvo that runs as nobody.
TEST_F(tarvo, a_host_file_that_a_command_cannot_use_is_named_with_the_reason_once)
{
    // The tool may run as nobody, who must be able to enter the folder and open the image.
    std::filesystem::permissions(folder.path(), std::filesystem::perms::all);
    std::filesystem::permissions(folder.path("a.d64"), std::filesystem::perms::all);
    for (const auto &[command, input] : host_inputs) {
        for (const host_fault kind :
             {host_fault::missing, host_fault::folder, host_fault::unreadable, host_fault::damaged}) {
            std::string file;
            std::string reason;
            switch (kind) {
            case host_fault::missing:
                file = folder.path("missing.bin");
                reason = "No such file or directory";
                break;
            case host_fault::folder:
                file = folder.path("a_folder");
                // Also succeeds when an earlier command's round has already made the folder.
                std::filesystem::create_directories(file);
                reason = "Is a directory";
                break;
            case host_fault::unreadable:
                file = folder.write("locked.bin", "locked");
                std::filesystem::permissions(file, std::filesystem::perms::none);
                reason = "Permission denied";
                break;
            case host_fault::damaged:
                // write takes any bytes as a file, so it has no damaged case; the continue goes on
                // with the loop around the switch.
                if (input.damaged.empty())
                    continue;
                file = folder.write("damaged.bin", input.damaged);
                reason = input.damaged_reason;
                break;
            }
            argument_list tool = joined({built_program("tarvo"), "a.d64"}, joined(input.before, {file}));
            if (kind == host_fault::unreadable && geteuid() == 0)
                tool = joined({"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"}, tool);
            // For root and an unreadable file the first word is setpriv, which drops to nobody and
            // then starts the tool, as permissions would not stop root.
            const run_result result = run_program(folder, tool);

            SCOPED_TRACE(command + " " + file);
            EXPECT_EQ(result.status, 1) << result.err;
            EXPECT_THAT(result.err, HasSubstr("`" + file + "'")) << result.err;
            EXPECT_THAT(result.err, HasSubstr(reason)) << result.err;
            // These general messages would come on top of the real reason.
            for (const char *wrong : {"Invalid filename.", "Floppy read failed."})
                EXPECT_THAT(result.err, testing::Not(HasSubstr(wrong))) << result.err;
        }
    }
}
