// Printing from the real machine, and the files that come of it.
#include "core/byte_reader.h"
#include "core/resources.h"
#include "printer/bench.h"
#include "printer/driver.h"
#include "support/machine.h"
#include "video/gfxoutput.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <gmock/gmock.h>
#include <sys/wait.h>
#include <thread>

using testing::HasSubstr;

namespace
{

// Strobes the bytes through the user port, and counts the acknowledges at $02.
machine_result print_on_user_port(const test_folder &folder, const std::string &bytes, const argument_list &options)
{
    // The data must be on port B before PA2 goes low and high again, which is the strobe. Reading
    // $dd0d clears its flags, so bit 4 is set anew by each acknowledge and none is counted twice.
    // X counts the bytes, which limits the text to 256.
    const std::string source = R"(
        lda #$ff
        sta $dd03
        sta $dd02
        ldx #0
        stx $02
next    lda text,x
        sta $dd01
        lda #$00
        sta $dd00
        lda #$04
        sta $dd00
        lda $dd0d
        and #$10
        beq missed
        inc $02
missed  inx
        cpx #end-text
        bne next
        STOP
text    .byte )";
    // The bytes are spelled as operands of .byte, such as "65, 66, 13", and the label after them
    // gives the loop its length.
    return run_as_kernal(folder, source + bytes + "\nend\n", {.options = options});
}

machine_result print_hi(const test_folder &folder, const argument_list &options)
{
    return run_on_free_roms(folder, print_hi_on_unit_4(), {.options = options, .time_limit_seconds = 10});
}

// A page has one bit for each dot, 0 for ink, and its rows from the bottom up.
void expect_page(const byte_vector &file, unsigned width, unsigned height, unsigned ink_x, unsigned ink_y)
{
    // 14 bytes of file header, 40 of image header and two palette entries of 4 bytes, black and
    // then white.
    constexpr size_t header_size = 62;
    // Rows are padded to whole 32-bit words: 480 dots take 60 bytes and 2432 take 304.
    const size_t pitch = (width + 31) / 32 * 4;
    ASSERT_EQ(file.size(), header_size + pitch * height);
    byte_reader header{byte_view{file}.subspan(18)};
    EXPECT_EQ(header.le32(), width);
    EXPECT_EQ(header.le32(), height);
    EXPECT_THAT(byte_vector(&file[54], &file[header_size]), testing::ElementsAre(0, 0, 0, 0, 255, 255, 255, 0));
    // The first byte is the bottom left corner of the page, which must be blank.
    EXPECT_EQ(file[header_size], 0xff);
    // The leftmost dot is the highest bit. Ink at x = 21 is bit 5 from the left in byte 2, so that
    // byte must be 0xff ^ 0x04 = 0xfb; the other seven dots in it have to be blank.
    EXPECT_EQ(file[header_size + pitch * (height - 1 - ink_y) + ink_x / 8], 0xff ^ 0x80 >> ink_x % 8);
}

} // namespace

TEST(printer, user_port_takes_and_acknowledges_each_byte)
{
    const test_folder folder;
    const machine_result result = print_on_user_port(folder, "65, 66, 13", {"-pruser", "-prtxtdev1", "o.txt"});
    // Only the end is compared, because the program makes PA2 a low output before it has put out
    // the first byte, and that can count as a strobe too.
    EXPECT_THAT(folder.read_text("o.txt"), testing::EndsWith("AB\r\n"));
    EXPECT_EQ(result.ram[2], 3);
    EXPECT_FALSE(folder.exists("orba2.prn"));
}

TEST(printer, user_port_prints_at_power_on_and_reset_only_when_the_kernal_strobes)
{
    // A KERNAL makes PA2 an output together with the serial bus lines. Set high first, it never goes low; made an
    // output first, it is low until it is set, which is a strobe of the port's data lines, all pulled high.
    const std::pair<const char *, const char *> cases[] = {
        {"lda #$07\nsta $dd00\nlda #$3f\nsta $dd02\n", ""},
        {"lda #$3f\nsta $dd02\nlda #$07\nsta $dd00\n", "\xff\xff"},
    };
    // The start code runs at power on and again at the reset command, so a KERNAL that strobes
    // leaves two bytes, both $ff from the pulled-up lines.
    for (const auto &[start, printed] : cases) {
        const test_folder folder;
        run_as_kernal(folder, start + std::string{"STOP"},
                      {.options = {"-pruser", "-prtxtdev1", "o.txt"}, .commands = "reset\n"});
        EXPECT_EQ(folder.read_text("o.txt"), printed) << start;
    }
}

TEST(printer, port_name_is_refused)
{
    const test_folder folder;
    // Text device 1 is still called LPT1: here, as no -prtxtdev1 names a file. No byte may be
    // acknowledged, and neither the text nor the graphics output may create a file of that name.
    EXPECT_EQ(print_on_user_port(folder, "65, 13", {"-pruser", "-prusertxtdev", "1"}).ram[2], 0);
    print_on_user_port(folder, "65, 13", {"-pruser", "-prusertxtdev", "1", "-pruseroutput", "graphics"});
    EXPECT_THAT(folder.names(), testing::Each(testing::Not(HasSubstr("LPT"))));
}

TEST(printer, bit_images_need_no_rom_and_the_last_page_is_written_at_exit)
{
    const test_folder folder;
    argument_list options{"-pruser", "-pruseroutput", "graphics", "-pruserdrv", "mps803"};
    // The first return moves down one line of 10 rows, so the dot is at row 10. Far too little is
    // printed to fill the page, so it reaches the disk only because the exit closes it.
    print_on_user_port(folder, "13, 8, 192, 13", options);
    expect_page(folder.read("orba2.prn01.bmp"), 480, 594, 0, 10);

    options.back() = "nl10";
    // The form feed finishes page 1, and the return goes to the second line of page 2, at 2 + 48 =
    // 50. The blank column 128 moves the dot from 16 to 21.
    print_on_user_port(folder, "12, 13, 8, 128, 129", options);
    expect_page(folder.read("orba2.prn02.bmp"), 2432, 3172, 21, 50);
}

TEST(printer, unit_4_prints_on_the_free_roms)
{
    const test_folder folder;
    const machine_result result = print_hi(folder, {"-device4", "1"});
    EXPECT_EQ(folder.read_text("orba2.prn"), "HI\r\n") << result.err;
}

TEST(printer, open_printer_follows_a_change_of_driver_or_output)
{
    const printer_bench bench("mps803");
    gfxoutput_init();
    resources_set_string("PrinterTextDevice1", bench.folder.path("out"));
    // Driver names are matched by case, and a refused name leaves the MPS-803 in use, as the page
    // below shows.
    EXPECT_EQ(resources_set_string("Printer4Driver", "NL10"), -1);
    EXPECT_EQ(resources_set_string("Printer4Output", "graphics"), 0);
    // 60 lines of 10 rows are 600, more than the 594 of a page, so the first page is complete and
    // a second is begun.
    bench.print("A" + std::string(60, '\r'));

    // The change of driver closes the open output, which writes the unfinished second page.
    EXPECT_EQ(resources_set_string("Printer4Driver", "ascii"), 0);
    expect_page(bench.folder.read("out01.bmp"), 480, 594, 0, 0);
    EXPECT_TRUE(bench.folder.exists("out02.bmp"));

    EXPECT_EQ(resources_set_string("Printer4Output", "text"), 0);
    bench.print("A\r");
    // The printer is still open, so the text has to be flushed before the file can be read.
    EXPECT_EQ(driver_select_flush(0, 0), 0);
    EXPECT_EQ(bench.folder.read_text("out"), "A\r\n");
}

TEST(printer, failed_write_is_reported)
{
    const printer_bench bench("ascii");
    // This device can be opened but refuses every write, so the error shows up at the flush and
    // not at the open.
    resources_set_string("PrinterTextDevice1", "/dev/full");
    resources_set_string("Printer4Output", "text");
    bench.print("A");
    EXPECT_EQ(driver_select_flush(0, 0), -1);
}

// The user learns of it once, on the terminal, whether the file cannot be opened or fills up, and so does a script.
TEST(printer, output_that_cannot_be_written_is_said_once_and_fails_the_exit)
{
    const test_folder folder;
    std::filesystem::create_directory(folder.path("folder"));
    // The two links point at each other, so opening either fails after too many steps. The name of
    // 300 characters is over the usual limit of 255 for one file name.
    std::filesystem::create_symlink("loop2", folder.path("loop1"));
    std::filesystem::create_symlink("loop1", folder.path("loop2"));
    const std::string long_name(300, 'n');
    // Three lines give the output several chances to fail, while the message may appear only once.
    const std::string lines = "65, 13, 66, 13, 67, 13";
    const argument_list nl10_pages{"-pruseroutput", "graphics", "-pruserdrv", "nl10"};
    const struct {
        argument_list options;
        std::string message;
        rlim_t room = RLIM_INFINITY;
    } cases[] = {
        {{"-prtxtdev1", "/dev/full"}, "output `/dev/full': No space left on device"},
        {{"-prtxtdev1", "folder"}, "output `folder': Is a directory"},
        {{"-prtxtdev1", "loop1"}, "output `loop1': Too many levels of symbolic links"},
        {{"-prtxtdev1", long_name}, "output `" + long_name + "': File name too long"},
        {{"-prusertxtdev", "1"}, "output `LPT1:': this host has no printer ports"},
        {joined(nl10_pages, {"-prtxtdev1", "none/x"}), "page `none/x01.bmp': No such file or directory"},
        // More than the dump of the RAM at the end, and less than a page.
        {nl10_pages, "page `orba2.prn01.bmp': File too large", 256 * 1024},
    };
    for (const auto &[options, message, room] : cases) {
        // Must be in place before the machine starts, and ends with this round so that the next
        // case has its own limit. A page is 304 * 3172 bytes and more, well over 256 KiB.
        const file_size_limit full_disk{room};
        const machine_result result = print_on_user_port(folder, lines, joined({"-pruser"}, options));
        EXPECT_EQ(result.status, 1) << message;
        // The line break in front and the full stop behind make sure that the message stands on a
        // line of its own and is complete.
        EXPECT_EQ(count_of(result.err, "\nCannot write printer " + message + ".\n"), 1) << message << result.err;
    }

    // The same failure by way of the serial bus, where the guest prints to unit 4 instead of the
    // user port.
    const machine_result serial = print_hi(folder, {"-device4", "1", "-prtxtdev1", "folder"});
    EXPECT_EQ(serial.status, 1);
    EXPECT_EQ(count_of(serial.err, "\nCannot write printer output `folder': Is a directory.\n"), 1) << serial.err;
}

// The last page is written, but no more are begun.
TEST(printer_in_real_time, a_guest_that_prints_without_end_ends_soon_after_it_is_told_to)
{
    using namespace std::chrono;
    const test_folder folder;
    const test_folder streams;
    // Sends carriage returns without a pause or a check for the acknowledge, so pages keep coming
    // until the program is stopped.
    const std::string kernal = folder.write("test-kernal", assemble_rom(kernal_start + R"(
        lda #$ff
        sta $dd03
        sta $dd02
next    lda #13
        sta $dd01
        lda #$00
        sta $dd00
        lda #$04
        sta $dd00
        jmp next
)",
                                                                        0xe000, 0x2000));
    argument_list command =
        zyn_test_arguments({"-kernal", kernal, "-pruser", "-pruseroutput", "graphics", "-pruserdrv", "nl10"});
    command.insert(command.begin(), built_program("zyn"));
    const pid_t zyn = start_program(folder, streams, command);

    const auto deadline = steady_clock::now() + seconds(30);
    int status = 0;
    // Waits for the second page, which shows that the guest has gone on past a full one. The loop
    // also ends if the program exits early, when waitpid no longer returns 0, or after 30 seconds.
    while (!folder.exists("orba2.prn02.bmp") && steady_clock::now() < deadline && waitpid(zyn, &status, WNOHANG) == 0)
        std::this_thread::sleep_for(milliseconds(10));
    EXPECT_TRUE(folder.exists("orba2.prn02.bmp")) << "the guest printed no page";
    const auto told = steady_clock::now();
    kill(zyn, SIGTERM);
    // Waits for the real end of the program, so the time below includes writing the last page.
    waitpid(zyn, &status, 0);
    EXPECT_LT(duration_cast<milliseconds>(steady_clock::now() - told).count(), 200);
    // An exit of its own with status 0 is wanted, not death by the signal.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << streams.read_text("err");
}
