// Bus transfers in the real machine. Each runs twice: through the traps of a stand-in KERNAL, and bit by bit on the
// bus lines.
#include "support/machine.h"

#include <gmock/gmock.h>

using namespace std::string_literals;
using testing::ElementsAre;
using testing::HasSubstr;

namespace
{

// Serves as the test parameter and chooses the KERNAL source that run() appends to the
// conversation.
enum class route { traps, bus_lines };

// Answer n starts at 0x4000 + 0x100 * n, so the third one is at 0x4200.
constexpr unsigned answers_address = 0x4000;
// Byte 0 holds the length, byte 1 the status and the rest the data, so an answer must fit in 254
// bytes or it runs into the next page.
constexpr unsigned answer_size = 0x100;

// Writes a 6502 program that holds a conversation on the bus. Each `read` keeps its answer in a page of its own, behind
// its length and the status that ended it.
class conversation
{
public:
    // Like write(), close() and read(), this just appends assembly text; nothing happens on the
    // bus until run(). The high half of the secondary address tells what is meant: for channel 2,
    // 0xf2 opens, 0x62 carries data and 0xe2 closes.
    void open(unsigned unit, unsigned channel, const std::string &name) { send(unit, 0xf0 + channel, name); }
    void write(unsigned unit, unsigned channel, const std::string &data) { send(unit, 0x60 + channel, data); }
    void close(unsigned unit, unsigned channel) { send(unit, 0xe0 + channel, ""); }

    void read(unsigned unit, unsigned channel)
    {
        const std::string page = std::to_string(answers_address + answer_size * reads_++);
        source_ += " lda #0\n sta $90\n sta " + page + "\n";
        call("talk", unit);
        call("talksecond", 0x60 + channel);
        // The byte stays in A, since neither inc nor ldx touches it. The count is raised before it
        // is used as the index, so the first byte goes to page + 1 + 1, behind the length and the
        // status. The block around the label keeps it local, because each read adds the same label
        // again.
        source_ += " .(\nnext jsr receive\n inc " + page + "\n ldx " + page + "\n sta " + page + "+1,x\n";
        // Any status but zero ends the loop, an error as well as the end of file, and is kept for
        // answers() to check.
        source_ += " lda $90\n beq next\n sta " + page + "+1\n .)\n jsr untalk\n";
    }

    machine_result run(const test_folder &folder, route by, const argument_list &options) const
    {
        const char *kernal = by == route::traps ? "media/bus/stand_in_kernal.s" : "media/bus/bit_level_kernal.s";
        // The KERNAL source is assembled together with the conversation, which is how the names
        // after each jsr are resolved. STOP stands between the two.
        return run_as_kernal(folder, source_ + " STOP\n" + test_source(kernal),
                             {.options = options, .time_limit_seconds = 10});
    }

    // Every answer must have come with end of file and nothing else.
    std::vector<std::string> answers(const machine_result &result) const
    {
        std::vector<std::string> texts;
        for (unsigned i = 0; i < reads_; i++) {
            const byte_vector page = result.bytes(answers_address + answer_size * i, answer_size);
            // An EXPECT lets the loop go on, so a wrong status still leaves the texts for the
            // caller to compare.
            EXPECT_EQ(page[1], 0x40) << "status of answer " << i;
            texts.emplace_back(text_of(page).substr(2, page[0]));
        }
        return texts;
    }

private:
    // The value becomes an immediate operand in decimal and must fit in a byte: call("talk", 8)
    // adds "lda #8" and "jsr talk".
    void call(const std::string &routine, unsigned value)
    {
        source_ += " lda #" + std::to_string(value) + "\n jsr " + routine + "\n";
    }

    void send(unsigned unit, unsigned secondary, const std::string &bytes)
    {
        // Clears the status first, so that what an earlier transfer left there is not taken for
        // the result of this one.
        source_ += " lda #0\n sta $90\n";
        call("listen", unit);
        call("second", secondary);
        for (const uint8_t byte : bytes_of(bytes))
            call("send", byte);
        source_ += " jsr unlisten\n";
    }

    std::string source_;
    // The number of answers asked for, which is also the page of the next one. answers() goes by
    // it, so it must be called on the conversation that was run.
    unsigned reads_ = 0;
};

// Each test gets a new folder and an empty conversation, and starts from a disk a.d64 that holds
// one small program.
struct bus_transfer : testing::TestWithParam<route> {
    void SetUp() override
    {
        folder.write("hello", "\x01\x08HELLO");
        ASSERT_EQ(run_tarvo(folder, {"-format", "work,42", "d64", "a.d64", "-write", "hello", "hello"}).status, 0);
    }

    std::vector<std::string> answers(const argument_list &options)
    {
        // Runs all that has been put into talk so far, so it comes after the last step of a test.
        return talk.answers(talk.run(folder, GetParam(), options));
    }

    // Opens a new relative file, gives it a first record, positions past its end and writes there. Channel 15 is read
    // after the position.
    void write_past_the_end(const std::string &name, const std::string &position, const std::string &record)
    {
        // Channel 15 is opened before the position is written to it. Channel 2 is left open for
        // the caller to close, and the status read in between becomes the first answer.
        talk.open(8, 15, "");
        talk.open(8, 2, name);
        talk.write(8, 2, "FIRST");
        talk.write(8, 15, position);
        talk.read(8, 15);
        talk.write(8, 2, record);
    }

    test_folder folder;
    conversation talk;
};

INSTANTIATE_TEST_SUITE_P(by, bus_transfer, testing::Values(route::traps, route::bus_lines),
                         [](const auto &info) { return info.param == route::traps ? "traps" : "bus_lines"; });

TEST_P(bus_transfer, each_unit_has_its_own_status_channel)
{
    folder.write("b.d64", folder.read("a.d64"));
    talk.read(8, 15);
    talk.read(9, 15);
    talk.read(10, 15);
    // The error is raised on unit 9 alone: unit 8 is asked first and must still say OK.
    talk.open(9, 2, "MISSING");
    talk.read(8, 15);
    talk.read(9, 15);
    talk.open(8, 15, "S:HELLO");
    talk.read(8, 15);

    EXPECT_THAT(answers({"-8", "a.d64", "-9", "b.d64"}),
                ElementsAre("73,VIRTUAL DRIVE EMULATION V2.2,00,00\r", "73,VIRTUAL DRIVE EMULATION V2.2,00,00\r",
                            "73,ORBA FS DRIVER V2.0,00,00\r", "00, OK,00,00\r", "62,FILE NOT FOUND,00,00\r",
                            "01,FILES SCRATCHED,01,00\r"));
}

TEST_P(bus_transfer, directory_and_file_arrive_whole)
{
    talk.open(8, 0, "$");
    talk.read(8, 0);
    talk.close(8, 0);
    talk.open(8, 0, "HEL*");
    talk.read(8, 0);
    talk.close(8, 0);

    const std::vector<std::string> got = answers({"-8", "a.d64"});
    EXPECT_THAT(got[0], HasSubstr("\"WORK            \" 42 2A"));
    EXPECT_THAT(got[0], HasSubstr("\"HELLO\"            PRG"));
    // 663 blocks are free, 664 less one for HELLO, and 663 is 2 * 256 + 0x97. The literal is split
    // because a hex escape would take the B that follows as another digit.
    EXPECT_THAT(got[0], HasSubstr("\x97\x02"
                                  "BLOCKS FREE."));
    EXPECT_EQ(got[1], "\x01\x08HELLO");
}

TEST_P(bus_transfer, relative_file_grows_to_the_record_that_is_written)
{
    // Channel 2 as 0x62, then the record with its low byte first, 0x012c for 300, then position 1
    // in it.
    const std::string record_300 = "P\x62\x2c\x01\x01";
    write_past_the_end("DATA,L,\x64", record_300, "FAR OUT");
    talk.close(8, 2);
    talk.open(8, 2, "DATA");
    talk.read(8, 2);
    talk.write(8, 15, record_300);
    talk.read(8, 2);
    talk.close(8, 2);

    EXPECT_THAT(answers({"-8", "a.d64"}), ElementsAre(testing::StartsWith("50,"), "FIRST", "FAR OUT"));

    // 300 records of 100 bytes fill 119 blocks, and one side sector lists them.
    EXPECT_THAT(run_tarvo(folder, {"a.d64", "-list"}).out, testing::ContainsRegex("120 +\"data"));
}

TEST_P(bus_transfer, relative_file_says_when_the_disk_has_no_room_for_a_record)
{
    // Fills 650 blocks of 254 bytes. With HELLO on the disk 13 of its 664 blocks are left, far
    // fewer than 98 records of 254 bytes need.
    folder.write("filler", std::string(650 * 254, 'F'));
    ASSERT_EQ(run_tarvo(folder, {"a.d64", "-write", "filler", "filler"}).status, 0);
    const std::string record_98 = "P\x62\x62\x00\x01";
    write_past_the_end("R0,L,\xfe", record_98, "X\r");
    talk.read(8, 15);
    talk.close(8, 2);

    EXPECT_THAT(answers({"-8", "a.d64"}), ElementsAre(testing::StartsWith("50,"), "72,DISK FULL,00,00\r"));
    EXPECT_EQ(run_tarvo(folder, {"a.d64", "-validate"}).status, 0);
    // One block for the first record and one side sector: the failed growth leaves no blocks
    // behind.
    EXPECT_THAT(run_tarvo(folder, {"a.d64", "-list"}).out, testing::ContainsRegex("2 +\"r0\" +rel"));
}

TEST_P(bus_transfer, host_directory_keeps_what_is_written_to_it)
{
    talk.open(11, 1, "NOTE");
    // The suffix makes a string that keeps its leading zero byte; as a plain literal it would end
    // there.
    talk.write(11, 1, "\x00\xff\x55"s);
    talk.close(11, 1);
    talk.open(11, 0, "NOTE");
    talk.read(11, 0);

    EXPECT_THAT(answers({}), ElementsAre("\x00\xff\x55"s));
    EXPECT_THAT(folder.read("note"), ElementsAre(0x00, 0xff, 0x55));
}

TEST(serial_traps, report_an_absent_unit_and_are_gone_without_virtual_devices)
{
    // Stores in $03 what the ready routine leaves in A, to be checked next to the count of
    // declined calls.
    const std::string source = R"(
        lda #0
        sta $90
        sta DECLINED
        lda #7
        jsr listen
        jsr ready
        sta $03
        STOP
)" + test_source("media/bus/stand_in_kernal.s");
    const test_folder folder;

    const machine_result trapped = run_as_kernal(folder, source);
    // Bit 7 of the status says that no device is present.
    EXPECT_EQ(trapped.ram[0x90], 0x80);
    EXPECT_THAT(trapped.bytes(0x02, 2), ElementsAre(0, 1));
    EXPECT_THAT(trapped.err, testing::Not(HasSubstr("bus lines")));

    const machine_result untrapped = run_as_kernal(folder, source, {{"+virtualdev"}});
    EXPECT_EQ(untrapped.ram[0x90], 0);
    // With the option off, both calls are declined, listen and ready, and the status stays as it
    // was cleared.
    EXPECT_EQ(untrapped.ram[0x02], 2);
}

TEST(serial_traps, leave_all_but_the_printers_to_the_true_drives)
{
    // Unit 8 is tried with four calls and the count is copied to $03. The two calls to unit 4 that
    // follow must not raise it, so both bytes end as 4.
    const std::string source = R"(
        lda #0
        sta DECLINED
        lda #8
        jsr listen
        jsr send
        jsr receive
        jsr unlisten
        lda DECLINED
        sta $03
        lda #4
        jsr listen
        jsr unlisten
        STOP
)" + test_source("media/bus/stand_in_kernal.s");
    const test_folder folder;
    // A drive ROM of 16 KB that does nothing but jump to itself, enough for the drive to run
    // without taking part.
    folder.write("dos", assemble_rom("reset jmp reset\n", 0xc000, 0x4000));

    EXPECT_THAT(run_as_kernal(folder, source, {{"-dos1541", "./dos"}}).bytes(0x02, 2), ElementsAre(4, 4));
}

} // namespace
