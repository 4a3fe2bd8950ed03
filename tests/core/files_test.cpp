/*
 * Checks loading, saving, snapshots, packed files and Commodore-named files on real files, by
 * comparing the bytes, names and permissions that are left. A test fills its temporary folder,
 * with the host's shell tools where an archive is needed, calls into the core, and looks at the
 * folder again. To stop a write half way, tests kill a forked child or lower the file-size limit.
 * Limit and environment belong to the whole process, so they hold for a block or test and are then
 * undone. Some tests change a file's owner or group, which needs the rights to do so.
 */
#include "core/cbm_file.h"
#include "core/file_draft.h"
#include "core/file_writer.h"
#include "core/resources.h"
#include "core/snapshot.h"
#include "core/system_file.h"
#include "core/util.h"
#include "core/zfile.h"
#include "host/filesystem.h"
#include "host/process.h"
#include "support/machine.h"

#include <csignal>
#include <filesystem>
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::string_literals;
using testing::ElementsAre;
using testing::HasSubstr;

namespace
{

// The test framework makes a new fixture for each test, so names that one test writes cannot meet
// those of another.
struct files : testing::Test {
    test_folder folder;

    // With -e the first failing command ends the script, and its status fails the test. In a
    // pipeline just the last command's status counts, so a producer that is cut off, as by `head`,
    // goes unnoticed. The check does not end the test: the output so far is returned all the same.
    std::string shell(const std::string &script) const
    {
        const run_result result = run_program(folder, {"sh", "-ec", script});
        EXPECT_EQ(result.status, 0) << result.err;
        return result.out;
    }

    // A refused open gives nullopt, which keeps it apart from a file that opens but is empty. With
    // "rb+" the file is opened for changing yet nothing is written, which is how tests show that
    // reading alone leaves the packed file as it was.
    std::optional<std::string> unpacked(const std::string &name, const char *mode = "rb") const
    {
        const zfile file = zfile_open(folder.path(name), mode);
        return file ? std::optional{std::string(text_of(*util_read_stream(file.get())))} : std::nullopt;
    }

    std::optional<cbm_file> open_cbm(const std::string &name, unsigned formats, cbm_file_access access) const
    {
        return cbm_file_open(name, folder.path("disk"), formats, access, cbm_file_type::prg);
    }
};

} // namespace

TEST_F(files, load_file_applies_the_size_rules)
{
    // The buffer holds 8 bytes. "..abcdefgh" has 10 and fits once the 2 address bytes are skipped,
    // but is refused as an exact load. "abc" repeated fills whole copies only: 3 + 3 = 6 bytes,
    // and the last two keep their dashes. An empty file has nothing to repeat and is refused.
    const std::tuple<const char *, unsigned, const char *> cases[] = {
        {"abcdefgh", load_file_exact, "abcdefgh"}, {"..abcdefgh", load_file_skip_address, "abcdefgh"},
        {"..abcdefgh", load_file_exact, nullptr},  {"abcd", load_file_exact, nullptr},
        {"abc", load_file_repeat, "abcabc--"},     {"", load_file_repeat, nullptr},
    };
    for (const auto &[content, flags, expected] : cases) {
        byte_vector buffer(8, '-');
        EXPECT_EQ(load_file(folder.write("f", content), buffer, flags), expected ? 0 : -1) << content;
        // A refused load must not have touched the buffer, so the eight dashes it started with are
        // expected back.
        EXPECT_EQ(text_of(buffer), expected ? expected : "--------");
    }
}

TEST_F(files, roms_are_found_along_the_path_and_fitted)
{
    ASSERT_EQ(system_file_resources_init(), 0);
    // Two folders joined by a semicolon are searched in order. Both hold a file named rom, and the
    // one in the second must stay hidden, even when the first is too short to be used.
    resources_set_string("Directory", folder.path("first") + ";" + folder.path("second"));
    folder.write("second/rom", "hidden");

    // The buffer takes 4 bytes and the call asks for at least 2. Six bytes are read as an address
    // and 4 of content; five lose their tail; two go to the end of the buffer, leaving "--ab"; one
    // is below the least size, so the result is -1 and the buffer stays as it was.
    const std::tuple<const char *, int, const char *> cases[] = {
        {"abcd", 4, "abcd"}, {"..abcd", 4, "abcd"}, {"abcde", 4, "abcd"}, {"ab", 2, "--ab"}, {"a", -1, "----"}};
    for (const auto &[content, size, expected] : cases) {
        folder.write("first/rom", content);
        byte_vector rom(4, '-');
        EXPECT_EQ(system_file_load_rom("rom", rom, 2), size);
        EXPECT_EQ(text_of(rom), expected);
    }
}

TEST_F(files, a_full_disk_is_reported)
{
    // On Linux, writes to /dev/full fail as on a disk with no room left.
    EXPECT_EQ(save_file("/dev/full", bytes_of("x")), -1);
    std::optional<snapshot> file = snapshot_create("/dev/full", 1, 0, "C64");
    // A short header can wait in a buffer, so the failure may show as late as the close. Either
    // call may report it, but one of them must.
    EXPECT_TRUE(!file || snapshot_close(*file) < 0);
}

TEST_F(files, only_a_complete_snapshot_replaces_an_earlier_one)
{
    // The 64 KB of RAM are 65536 bytes, so 66000 lets them through and stops the write after them:
    // the failure comes when much of the snapshot is already on the disk.
    constexpr size_t more_than_the_ram_and_less_than_a_snapshot = 66000;
    const machine_setup save{.commands = "dump \"saved.osf\""};
    folder.write("saved.osf", "earlier");
    {
        // The limit holds until the end of this block, so the second run below can write its
        // snapshot whole.
        const file_size_limit limit{more_than_the_ram_and_less_than_a_snapshot};
        run_as_kernal(folder, "STOP", save);
    }
    EXPECT_EQ(folder.read_text("saved.osf"), "earlier");
    // The pattern would also list a draft beside the file, so this shows that the failed write
    // left none.
    EXPECT_EQ(shell("ls saved*"), "saved.osf\n");

    run_as_kernal(folder, "STOP", save);
    EXPECT_TRUE(snapshot_open(folder.path("saved.osf"), "C64"));
    EXPECT_EQ(shell("ls saved*"), "saved.osf\n");
}

// A log that has grown past a file-size limit only loses its new lines: the program still runs and saves what fits.
TEST_F(files, a_log_past_the_size_limit_ends_no_program)
{
    constexpr size_t limit = 1 << 20; // more than a snapshot
    // A program that holds the log keeps the next from emptying it, as programs side by side do.
    const std::string log = folder.path("shared.log");
    const host_file held = host_file_open_shared(log);
    ASSERT_TRUE(held);
    // Written before the limit is set, so the log is already 1000 bytes beyond it when the program
    // starts, and every line appended from then on is past the limit.
    const byte_vector lines(limit + 1000, '.');
    ASSERT_EQ(std::fwrite(lines.data(), 1, lines.size(), held.get()), lines.size());
    // Without the flush the end of the log could still wait in this process's buffer, and the file
    // might be shorter than the limit when the program opens it.
    std::fflush(held.get());
    const file_size_limit small{limit};
    const machine_result run =
        run_as_kernal(folder, "STOP", {.options = {"-logfile", log}, .commands = "dump \"s.osf\""});
    // By default the system ends a process that writes past its file-size limit, with a signal.
    // Status 0 shows that the program outlives it.
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(shell("ls s.osf*"), "s.osf\n");
}

// A writer that is killed leaves its draft; the next write of the file clears it away, and every look-alike stays.
TEST_F(files, drafts_that_a_kill_left_go_at_the_next_write)
{
    const std::string file = folder.write("f", "old");
    const byte_vector content = test_pattern(1 << 20);
    enum class moment { draft_made, half_written, written };
    for (const moment kill_at : {moment::draft_made, moment::half_written, moment::written}) {
        const pid_t writer = fork();
        if (writer == 0) {
            // The callback gets the draft's name, writes a part of the content and kills its own
            // process. It does not return, so the steps that follow it, putting the draft in the
            // file's place or clearing it away, are not reached.
            std::ignore = util_write_through_draft(file, [&](const std::string &draft) {
                file_writer out;
                std::ignore = out.open(draft);
                out.write(byte_view{content}.first(kill_at == moment::draft_made     ? 0
                                                   : kill_at == moment::half_written ? content.size() / 2
                                                                                     : content.size()));
                // Bytes still in the writer's buffer would be lost with the process; after the
                // flush the draft has the size that the moment stands for, up to the whole
                // megabyte.
                out.flush();
                kill(getpid(), SIGKILL);
                return -1;
            });
            // Reached only if the kill did not happen, which the check of the signal below then
            // reports. `_exit` skips the destructors, so the child cannot clear away the folder
            // that the parent still uses.
            _exit(0);
        }
        int status;
        waitpid(writer, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
        // The draft of the killed writer before has gone already.
        EXPECT_EQ(folder.names().size(), 2U);
        EXPECT_EQ(folder.read_text("f"), "old");
    }

    // What is not our draft stays: another name, another form, another owner, a link, one that is being written.
    const std::string marker{util_draft_marker};
    // Each name misses the form of a draft of "f" in one point: another file's name, five
    // characters after the marker, seven, or a dash among six. "nobody" and "linked" have six
    // letters and thus the right form; the owner and the link made below are what set them apart.
    const std::vector<std::string> others = {"g" + marker + "aB3dE9", "f" + marker + "aB3dE",  "f" + marker + "aB3dE9x",
                                             "f" + marker + "aB-dE9", "f" + marker + "nobody", "f" + marker + "linked"};
    for (const std::string &name : others)
        folder.write(name, "not ours");
    // Giving a file to another user needs the rights for it, so the test stops here when run
    // without them.
    ASSERT_EQ(chown(folder.path(others[4]).c_str(), 1, 1), 0);
    std::filesystem::remove(folder.path(others[5]));
    std::filesystem::create_symlink(folder.path(others[0]), folder.path(others[5]));
    // The held file stays in scope to the end of the test, so this draft is still in use while
    // `save_file` looks for leftovers, and must survive although its name has the right form.
    const std::optional<host_held_file> being_written = host_fs_make_unique_file(file + marker);
    ASSERT_TRUE(being_written);

    ASSERT_EQ(save_file(file, content), 0);
    EXPECT_TRUE(folder.read("f") == content);
    std::vector<std::string> expected = others;
    expected.push_back("f");
    expected.push_back(util_split_path(being_written->name()).name);
    // The directory listing is compared as a sorted list, so the expected names, gathered in
    // another order, are sorted first.
    std::ranges::sort(expected);
    EXPECT_EQ(folder.names(), expected);
}

// A draft's name is cut to fit beside a file of the longest name, and one that a kill left still goes.
TEST_F(files, a_file_of_the_longest_name_is_written_through_a_draft_that_fits)
{
    // 255 bytes is the longest name that common Linux file systems take, so nothing can be
    // appended and a draft's name has to give up part of the file's own.
    const std::string name(255, 'n');
    const std::string file = folder.path(name);
    ASSERT_EQ(save_file(file, bytes_of("first")), 0);
    const pid_t writer = fork();
    // `_exit` runs no destructors, not even that of the held file made in its own argument, so the
    // draft stays behind just as after a kill.
    if (writer == 0)
        _exit(host_fs_make_unique_file(util_draft_prefix(file)) ? 0 : 1);
    int status;
    waitpid(writer, &status, 0);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(folder.names().size(), 2U);
    // Both names have 255 characters: the draft's is cut by exactly what its ending needs.
    EXPECT_EQ(folder.names()[1].size(), 255U) << "the draft";

    ASSERT_EQ(save_file(file, bytes_of("second")), 0);
    EXPECT_EQ(folder.read_text(name), "second");
    EXPECT_THAT(folder.names(), ElementsAre(name));
}

TEST_F(files, a_file_written_anew_keeps_its_permissions_group_and_links)
{
    const std::string file = folder.write("f", "old");
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    // An owner of -1 means unchanged, so this sets the group alone.
    ASSERT_EQ(chown(file.c_str(), uid_t(-1), 1), 0);
    std::filesystem::create_symlink("f", folder.path("link"));
    std::filesystem::create_symlink("missing", folder.path("dangling"));
    std::filesystem::create_symlink("loop", folder.path("loop"));

    // Saving through a link must write the file it points to. Were the draft renamed over the link
    // itself, "f" would keep "old" and the link would turn into a plain file.
    ASSERT_EQ(save_file(folder.path("link"), bytes_of("new")), 0);
    struct stat facts;
    ASSERT_EQ(stat(file.c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & ACCESSPERMS, 0640U);
    EXPECT_EQ(facts.st_gid, 1U);
    EXPECT_EQ(folder.read_text("f"), "new");

    // A link to a missing file creates that file, while one that points to itself leads nowhere
    // and is refused.
    ASSERT_EQ(save_file(folder.path("dangling"), bytes_of("made")), 0);
    EXPECT_EQ(folder.read_text("missing"), "made");
    EXPECT_EQ(save_file(folder.path("loop"), bytes_of("x")), -1);
    for (const char *link : {"link", "dangling", "loop"})
        EXPECT_TRUE(std::filesystem::is_symlink(folder.path(link))) << link;
    // The listing also shows that no draft is left from the three saves, the refused one included.
    EXPECT_THAT(folder.names(), ElementsAre("dangling", "f", "link", "loop", "missing"));
}

TEST_F(files, snapshots_have_their_format)
{
    std::optional<snapshot> file = snapshot_create(folder.path("s"), 1, 0, "C64");
    snapshot_module module = snapshot_module_create(*file, "CHIP", 2, 3);
    snapshot_module_write_dword(module, 0x04030201);
    snapshot_module_write_string(module, "a");
    ASSERT_EQ(snapshot_module_close(module), 0);
    ASSERT_EQ(snapshot_close(*file), 0);

    // The names are padded with zeros to 16 bytes: "C64" with 13, "CHIP" with 12. The module's
    // size is little-endian and counts its own header: 16 for the name, 2 for the version, 4 for
    // the size, then 4 for the number and 4 for the string, 30 in all or 0x1e. The string's
    // length, 2, includes its closing zero.
    EXPECT_EQ(folder.read_text("s"), "ORBA Snapshot File\x1a\1\0C64"s + std::string(13, '\0') + "CHIP" +
                                         std::string(12, '\0') + "\2\3\x1e\0\0\0\1\2\3\4\2\0a\0"s);
}

TEST_F(files, snapshot_reads_stay_inside_their_module)
{
    // Fits names of one letter, as it pads with a fixed 15 zeros. The size is given as its low
    // byte and is taken as it stands, so that a test can state a wrong one.
    const auto module_named = [](const char *name, char size, const std::string &body) {
        return name + std::string(15, '\0') + "\1\0"s + size + "\0\0\0"s + body;
    };
    const std::string header = "ORBA Snapshot File\x1a\1\0C64"s + std::string(13, '\0');
    // A module's header is 22 bytes, so 24 and 23 are right for bodies of two bytes and one. C
    // claims 0, less than its own header, which leaves no way to step on to D.
    const std::string path = folder.write("s", header + module_named("A", 24, "xy") + module_named("B", 23, "z") +
                                                   module_named("C", 0, "") + module_named("D", 22, ""));
    // The machine's name must match in full; a mere beginning of it is not enough.
    EXPECT_FALSE(snapshot_open(path, "C6"));
    std::optional<snapshot> file = snapshot_open(path, "C64");
    ASSERT_TRUE(file);

    EXPECT_FALSE(snapshot_module_open(*file, "b"));
    EXPECT_FALSE(snapshot_module_open(*file, "D")); // behind a module whose size is impossible
    std::optional<snapshot_module> module = snapshot_module_open(*file, "B");
    EXPECT_EQ(snapshot_module_read_byte(*module), 'z');
    EXPECT_EQ(snapshot_module_close(*module), 0);
    module = snapshot_module_open(*file, "A");
    // A holds two bytes and this asks for four, which would reach into B. The result is not looked
    // at here: the failure is remembered and comes out when the module is closed.
    snapshot_module_read_dword(*module);
    EXPECT_EQ(snapshot_module_close(*module), -1);
}

TEST_F(files, compressed_files_are_packed_back_only_when_changed)
{
    // If a name reached a shell unquoted, `touch` would run and leave a file that the listing
    // below shows. The leading dash would make the second name an option to a packer that is not
    // told otherwise.
    for (const auto &[name, packer] : {std::pair{"a;touch x.gz"s, "gzip"s}, {"-a;touch x.bz2", "bzip2"}}) {
        SCOPED_TRACE(name);
        const std::string quoted = "'./" + name + "'";
        // Level 1 is noted in the header of both formats, so packing the file again at another
        // level would change its bytes and show in the comparison with `before`.
        shell("rm -f ./*; printf old | " + packer + " -1 >" + quoted + "; chmod 640 " + quoted);
        folder.write(name + "~", "the user's backup");
        const byte_vector before = folder.read(name);

        EXPECT_EQ(unpacked(name, "rb+"), "old");
        EXPECT_EQ(folder.read(name), before);

        zfile file = zfile_open(folder.path(name), "rb+");
        // Five bytes go over the three of "old", so the file grows as well as changes; the packer
        // itself then reads the result, with the permissions still 640.
        ASSERT_EQ(util_write_at(file.get(), 0, bytes_of("newer")), 0);
        EXPECT_EQ(zfile_close(file), 0);
        EXPECT_EQ(shell(packer + " -cd " + quoted + "; stat -c ' %a' " + quoted), "newer 640\n");
        EXPECT_THAT(folder.names(), ElementsAre(name, name + "~"));
        EXPECT_EQ(folder.read_text(name + "~"), "the user's backup");
    }
}

TEST_F(files, an_incomplete_copy_is_not_packed_back)
{
    shell("printf old | gzip >a.gz");
    // Temporary copies are now made in the test's own folder, so the count of names at the end
    // takes them in: a.gz and one more are expected.
    setenv("TMPDIR", folder.path().c_str(), 1);
    zfile file = zfile_open(folder.path("a.gz"), "wb");
    // Two hundred bytes stay in the stream's buffer, so they meet the limit of 100 at the close
    // and not here. The archive must then keep its old content, as the copy was never whole.
    std::fputs(std::string(200, 'x').c_str(), file.get());
    {
        const file_size_limit limit{100};
        EXPECT_EQ(zfile_close(file), -1);
    }
    EXPECT_EQ(unpacked("a.gz"), "old");
    EXPECT_EQ(folder.names().size(), 2U);
    // The environment is shared by the tests of this process, and the folder goes with this one.
    unsetenv("TMPDIR");
}

// An unpacker that writes a gigabyte, as a small hostile archive makes one do, is stopped near the limit.
TEST_F(files, a_child_program_is_stopped_once_its_output_outgrows_the_limit)
{
    constexpr size_t limit = 1 << 20;
    const std::string output = folder.path("out");
    // With `exec` the shell becomes `head`, so the process that is stopped is the one that writes,
    // and no child of it goes on filling the disk.
    const auto run = [&](const char *bytes) {
        return host_run_program({"/bin/sh", "-c", "exec head -c "s + bytes + " /dev/zero"}, output, limit);
    };
    // A stop by signal is reported as shells do it, as 128 plus the signal's number. The program
    // is caught some time after it passes the limit, so the size is only held between the limit
    // and half of what was asked for.
    EXPECT_EQ(run("1000000000"), 128 + SIGKILL);
    EXPECT_GT(std::filesystem::file_size(output), limit);
    EXPECT_LT(std::filesystem::file_size(output), 500'000'000U);
    // 1048576 bytes are exactly the limit, which is still allowed.
    EXPECT_EQ(run("1048576"), 0);
    EXPECT_EQ(std::filesystem::file_size(output), limit);
}

TEST_F(files, what_only_looks_compressed_is_left_as_it_was)
{
    // cut.gz begins as a proper archive but ends too early, so it is refused. The other two have
    // just the name of a packed file; their plain content is read as it is.
    shell("seq 9999 | gzip | head -c 2000 >cut.gz; printf plain >x.d6z; printf plain >'a;touch x.bz2'");
    const byte_vector cut = folder.read("cut.gz");

    EXPECT_EQ(unpacked("cut.gz", "rb+"), std::nullopt);
    EXPECT_EQ(folder.read("cut.gz"), cut);
    for (const char *name : {"x.d6z", "a;touch x.bz2"}) {
        EXPECT_EQ(unpacked(name, "rb+"), "plain");
        EXPECT_EQ(folder.read_text(name), "plain");
    }
    EXPECT_THAT(folder.names(), ElementsAre("a;touch x.bz2", "cut.gz", "x.d6z"));
}

TEST_F(files, archives_give_their_first_image_and_cannot_be_written)
{
    folder.write("readme.txt", "text");
    folder.write("My Game [$(touch x)].PRG", "program");
    folder.write("--to-command=touch x.prg", "attack");
    // The archives list readme.txt first, yet the image is what must come out. In a.tgz the member
    // named like an option of tar stands before the game and is passed over. The four parts in
    // parts.zip are joined in order to "1234".
    shell("zip -q 'Name.zip' readme.txt My*; tar czf a.tgz -- readme.txt --to* My*;"
          "for n in 1 2 3 4; do printf $n >$n!game; done; zip -q parts.zip ?!game");

    EXPECT_EQ(unpacked("Name.zip"), "program");
    EXPECT_EQ(unpacked("a.tgz"), "program");
    EXPECT_EQ(unpacked("parts.zip"), "1234");
    EXPECT_EQ(unpacked("Name.zip", "rb+"), std::nullopt);
    folder.write("tape.tzx", "ZXTape!");
    EXPECT_EQ(unpacked("tape.tzx", "rb+"), std::nullopt);
}

// Archivers take the names they are given as patterns; each member listed first must come out alone and whole.
TEST_F(files, an_archive_member_is_unpacked_by_its_own_name_only)
{
    // The first name of each pair, read as a pattern or with its blank trimmed, matches the
    // second. The content of each file is its own name, so the text shows which was unpacked, or
    // that both were.
    const std::pair<const char *, const char *> look_alikes[] = {
        {"game?.d64", "gameX.d64"},   {"game*.d64", "gameX.d64"}, {"game[1].d64", "game1.d64"},
        {"game\\X.d64", "gameX.d64"}, {"game\\.d64", "game.d64"}, {" lead.d64", "lead.d64"},
    };
    for (const char *pack : {"zip -q a.zip", "tar cf a.tar", "tar czf a.tgz", "tar czf a.tar.gz"}) {
        const std::string archive = util_split(pack, ' ').back();
        for (const auto &[member, other] : look_alikes) {
            SCOPED_TRACE(archive + " " + member);
            // An archive left from the last pair would be added to by `zip`, so each round starts
            // with an empty folder.
            shell("rm -f ./*");
            folder.write(member, member);
            folder.write(other, other);
            shell(std::string(pack) + " -- '" + member + "' '" + other + "'");
            EXPECT_EQ(unpacked(archive), member);
        }
    }
}

// The length of a zip member is read from its own column, however many digits it has.
TEST_F(files, a_zip_member_too_large_to_unpack_is_refused_as_such)
{
    folder.write("big.d64", "small");
    shell("zip -q big.zip big.d64");
    byte_vector zip = folder.read("big.zip");
    const std::string_view text = text_of(zip);
    // This signature begins a member's entry in the zip directory. The unpacked size is four
    // bytes, low byte first, at offset 24 of it. Only this entry is changed, while the packed data
    // still holds five bytes, so the refusal must rest on the listed size.
    const size_t central = text.find("PK\x01\x02");
    ASSERT_NE(central, std::string_view::npos);
    constexpr uint32_t three_gigabytes = 3'000'000'000;
    for (int i = 0; i < 4; i++)
        zip[central + 24 + i] = uint8_t(three_gigabytes >> (8 * i));
    folder.write("big.zip", zip);

    EXPECT_EQ(zfile_fault(folder.path("big.zip")), "it unpacks to more than 256 MB");
}

// A program that unpacks past the limit is stopped, and the file is refused as too large, not for the stop.
TEST_F(files, a_member_that_unpacks_past_the_limit_is_refused_as_too_large)
{
    // `truncate` makes the file without writing 257 MB of zeros, one megabyte more than is
    // allowed, and they pack into very small files.
    shell("truncate -s 257M big.d64 && tar -czf big.tar.gz big.d64 && bzip2 -k big.d64 && rm big.d64");
    for (const char *packed : {"big.tar.gz", "big.d64.bz2"})
        EXPECT_EQ(zfile_fault(folder.path(packed)), "it unpacks to more than 256 MB") << packed;
}

TEST_F(files, p00_files_get_short_host_names_and_keep_their_own)
{
    shell("mkdir disk");
    const std::pair<const char *, const char *> cases[] = {
        {"HELLO", "HELLO.P00"},         {"HELLO", "HELLO.P01"},   {"LONG NAME OF GAME", "LNGNMFGM.P00"},
        {"STARSHIP 2", "STARSHP2.P00"}, {"DEMO-2", "DEMO_2.P00"}, {"../", "_.P00"},
    };
    for (const auto &[name, host_name] : cases) {
        std::optional<cbm_file_draft> file =
            cbm_file_create(name, folder.path("disk"), cbm_format_p00, cbm_file_type::prg);
        cbm_file_write(file->file, bytes_of(host_name));
        ASSERT_EQ(cbm_file_close(*file), 0);
        EXPECT_TRUE(folder.exists("disk/"s + host_name)) << host_name;
    }
    // After the mark of 8 bytes come 18 for the name, its closing zero and the record length: 5
    // letters and 13 zeros.
    EXPECT_EQ(folder.read_text("disk/HELLO.P00"), "C64File\0HELLO"s + std::string(13, '\0') + "HELLO.P00");

    // The pattern is matched and the name reported from the header; the host's name has lost a
    // letter and the blank.
    std::optional<cbm_file> found = open_cbm("STAR*", cbm_format_p00, cbm_file_access::read);
    EXPECT_EQ(found->name, "STARSHIP 2");
    EXPECT_EQ(text_of(*util_read_stream(found->stream.get())), "STARSHP2.P00");
}

TEST_F(files, renaming_keeps_the_record_length_and_replaces_nothing)
{
    const std::string directory = folder.path("disk");
    const unsigned both = cbm_format_raw | cbm_format_p00;
    // The byte before the data is the record length, which the rename must carry over. The literal
    // is split after "\x20" because the "da" of "data" would be read as further hex digits.
    folder.write("disk/OLD.R00", "C64File\0OLD"s + std::string(14, '\0') +
                                     "\x20"
                                     "data");
    folder.write("disk/a", "first");
    folder.write("disk/b", "second");

    EXPECT_EQ(cbm_file_rename("OLD", "NEW", directory, both), cbm_file_result::done);
    EXPECT_EQ(folder.read_text("disk/NEW.R00"), "C64File\0NEW"s + std::string(14, '\0') +
                                                    "\x20"
                                                    "data");
    // Commodore names in capitals find the lower-case host files. B exists, so the rename is
    // refused and the second file keeps its content.
    EXPECT_EQ(cbm_file_rename("A", "B", directory, both), cbm_file_result::exists);
    EXPECT_EQ(folder.read_text("disk/b"), "second");
    EXPECT_EQ(cbm_file_remove("A", directory, both), cbm_file_result::removed);
    EXPECT_EQ(cbm_file_remove("A", directory, both), cbm_file_result::not_found);
}

TEST_F(files, commodore_names_cannot_leave_their_directory)
{
    folder.write("disk/inside", "x");
    folder.write("secret", "x");
    EXPECT_FALSE(open_cbm("../SECRET", cbm_format_raw, cbm_file_access::read));
    EXPECT_FALSE(
        cbm_file_create("\xff\xff/NEW", folder.path("disk"), cbm_format_raw, cbm_file_type::prg)); // $FF becomes "."
    // The refusal is about the name itself: "secret" does exist one folder up, and an answer of
    // `not_found` would mean that the name had been looked for.
    EXPECT_EQ(cbm_file_remove("../SECRET", folder.path("disk"), cbm_format_raw), cbm_file_result::access_denied);
    EXPECT_EQ(cbm_file_rename("INSIDE", "../OUT", folder.path("disk"), cbm_format_raw), cbm_file_result::access_denied);
    EXPECT_THAT(folder.names(), ElementsAre("disk", "secret"));
}

TEST(special_files, are_refused_at_once)
{
    // Opening a named pipe for reading waits until another process opens it for writing, which no
    // one does here. The time limits below turn such a wait into a failed test.
    const test_folder folder;
    mkfifo(folder.path("fifo.d64").c_str(), S_IRUSR | S_IWUSR);
    run_tarvo(folder, {"-format", "disk,01", "d64", "a.d64"});

    const std::string rom_setting = "[C64]\nKernalName=\"" + folder.path("fifo.d64") + "\"\n";
    const std::string rom_failure =
        "Cannot load the kernal ROM `" + folder.path("fifo.d64") + "': No such device or address.";
    // A disk that cannot be attached or started leaves the program running until it reads `quit`,
    // so the status is 0. Without its kernal ROM it cannot start, and ends with 255.
    const std::tuple<argument_list, std::string, int, std::string> zyn_cases[] = {
        {{"-8", "fifo.d64"}, "", 0, "Cannot attach disk image `fifo.d64' to unit 8."},
        {{"fifo.d64"}, "", 0, "Autostart `fifo.d64'. No such device or address."},
        {{}, rom_setting, 255, rom_failure},
    };
    for (const auto &[arguments, configuration, status, message] : zyn_cases) {
        folder.write("orba2.cfg", configuration);
        argument_list options{"-initbreak", "0xfce2"};
        options.insert(options.end(), arguments.begin(), arguments.end());
        const run_result result = run_zyn(folder, options, {.input = "quit\n", .time_limit_seconds = 10});
        EXPECT_EQ(result.status, status) << message;
        EXPECT_THAT(result.err, HasSubstr(message));
    }

    const std::pair<argument_list, const char *> tarvo_cases[] = {
        {{"fifo.d64", "-dir"}, "Cannot open file `fifo.d64': No such device or address."},
        {{"a.d64", "-write", "fifo.d64", "x"}, "Cannot read file `fifo.d64'"},
    };
    for (const auto &[arguments, message] : tarvo_cases) {
        argument_list command{built_program("tarvo")};
        command.insert(command.end(), arguments.begin(), arguments.end());
        const run_result result = run_program(folder, command, {.time_limit_seconds = 10});
        EXPECT_EQ(result.status, 1) << message;
        EXPECT_THAT(result.out + result.err, HasSubstr(message));
    }
}
