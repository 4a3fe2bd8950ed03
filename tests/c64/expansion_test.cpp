/*
 * Tests the memory expansions and the DigiMAX, mostly by running short bus scripts in a whole
 * machine and then looking at its output or at the image file it wrote back. The table of cases
 * feeds one parameterized test, which checks an image's size and one marked byte. Other tests
 * cover changes of file and size, address collisions, and a program killed while it writes. The
 * mixing test alone calls the DigiMAX functions directly, without a machine.
 */
#include "c64/expansion/digimax.h"
#include "support/bus_script.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <gmock/gmock.h>
#include <sys/wait.h>
#include <thread>

using testing::HasSubstr;

namespace
{

struct expansion_case {
    const char *name;
    argument_list options; // the last takes the image's name
    // In a script, address=value stores a byte and address:value reads one and expects that value;
    // a mask after & limits the comparison. All are hexadecimal.
    const char *script;
    size_t image_size;
    size_t offset; // at which the script leaves $5A
};

// The offsets follow from the banking. For georam, block 5 wraps to 1 in 64 KB and page $41 to 1,
// so $DE10 lands at $4000 + $100 + $10 = $4110. For ramcart, $10000 + $1200 + $34 gives $11234. A
// PLUS60K image begins with address $1000, so $8000 is at $7000.
const expansion_case cases[] = {
    {"georam",
     {"-georam", "-georamsize", "64", "-georamimage"},
     "de10=11 dfff=05 df80=41 de10:00 de10=5a df7f=00 de10:5a dfff=00 dffe=00 de10:11",
     0x10000,
     0x4110},
    {"ramcart",
     {"-ramcart", "-ramcartimage"},
     R"(de00=12 de01=ff de02:12 de01&81:81 df34=5a 8034=77 8034:77 {resourceset "RAMCART_RO" "1"} 8034:5a 8100=66 )"
     "8100:66 de01=00 df34:00",
     0x20000,
     0x11234},
    {"small_ramcart", {"-ramcart", "-ramcartsize", "64", "-ramcartimage"}, "de01=01 de01:00 df00=5a", 0x10000, 0},
    {"dqbb",
     {"-dqbb", "-dqbbimage"},
     "8000=11 8000:00 a000:ba de00=14 a000=5a a000:5a de00=80 8000:11 a000:ba 0001=36 a000:5a",
     0x4000,
     0x2000},
    {"plus60k",
     {"-plus60k", "-plus60kimage"},
     "0fff=11 1000=22 d1ff=80 0fff:11 1000:00 1000=5a 3fff=33 3fff:33 d100:ff d200:d2 d100=7f 1000:22",
     0xf000,
     0},
    {"plus60k_at_d040",
     {"-plus60k", "-plus60kbase", "53312", "-plus60kimage"},
     "d100=80 8000:cc d0c0=80 8000:cc d050=80 8000=5a d020=05 d020&0f:05 d040:ff d080:d0 d100:d1",
     0xf000,
     0x7000},
    {"plus256k",
     {"-plus256k", "-plus256kimage"},
     "0010=11 0800=22 1000=33 d100=c0 0010:11 1000:00 1000=5a d100=d1 0010:00 0800:00 d100=00 1000:5a d100:ff",
     0x40000,
     0x31000},
    {"c64_256k",
     {"-256k", "-256kimage"},
     "df80:dc dffe:fe 0010=11 df82=3c 8010:11 c000=5a df81=c0 df81:00 df80=77 df80:77 0010:11 df81=04 df80=d3 "
     "0010:00",
     0x40000,
     3 * 0x4000},
};

class ram_expansions : public testing::TestWithParam<expansion_case>
{
};

TEST_P(ram_expansions, bank_their_ram_and_leave_it_in_the_image)
{
    const test_folder folder;
    argument_list options = GetParam().options;
    // Completes the image option that ends each list, so that option has to stay last in a case.
    options.push_back("ram.bin");
    run_script_in_rom(folder, options, GetParam().script);

    const byte_vector image = folder.read("ram.bin");
    // Stops the test on a wrong size, which keeps the index below within the image.
    ASSERT_EQ(image.size(), GetParam().image_size);
    EXPECT_EQ(image[GetParam().offset], 0x5a);
}

INSTANTIATE_TEST_SUITE_P(all, ram_expansions, testing::ValuesIn(cases),
                         [](const auto &test) { return test.param.name; });

TEST(ram_expansion, follows_changes_of_its_file_and_size)
{
    const test_folder folder;
    folder.write("b.bin", byte_vector(0x20000, 0xbb));
    run_script_in_rom(folder, {"-georam", "-georamimage", "a.bin"},
                      R"(dfff=1f de00=5a {resourceset "GEORAMfilename" "b.bin"} de00:00 dfff=1f )"
                      R"({resourceset "GEORAMsize" "128"} de00:bb de00=11)");
    // Block $1F is 31, and 31 * $4000 = $7C000. The $11 is expected at 0 in the other file, so the
    // change of size must also reset the block: 31 would wrap to 7 in 128 KB and land at $1C000.
    EXPECT_EQ(folder.read("a.bin").at(0x7c000), 0x5a);
    EXPECT_EQ(folder.read("b.bin").at(0), 0x11);
}

TEST(ram_expansion, two_that_answer_one_read_are_both_detached)
{
    const machine_result result = run_script_in_rom(test_folder{}, {"-georam", "-ramcart"},
                                                    R"(de00 de00 {resourceget "GEORAM"} {resourceget "RAMCART"})");
    EXPECT_THAT(result.err, HasSubstr("I/O read collision at DE00 from GEORAM and RAMCART."));
    EXPECT_THAT(result.out, testing::AllOf(HasSubstr("GEORAM=0"), HasSubstr("RAMCART=0")));
}

TEST(ram_expansion, only_one_can_have_the_cpu_lines)
{
    // The 256K expansion comes first and takes the lines, so the PLUS60K is the one refused, and
    // the program ends with an error.
    const run_result result = run_zyn(test_folder{}, {"-256k", "-plus60k"});
    EXPECT_NE(result.status, 0);
    EXPECT_THAT(result.err, HasSubstr("Resource CPU-LINES blocked by 256K."));
}

TEST(ram_expansion, one_that_a_collision_detaches_leaves_the_machine_running)
{
    // The load from $DF80 collides. The store after it must then reach the machine's own RAM,
    // although the expansion that had been serving the CPU is gone.
    const machine_result result = run_as_kernal(test_folder{}, R"(
        lda $df80
        lda #$5a
        sta $4000
        STOP)",
                                                {.options = {"-256k", "-ramcart"}});
    EXPECT_THAT(result.err, HasSubstr("from C64 256K and RAMCART."));
    EXPECT_EQ(result.ram[0x4000], 0x5a);
}

TEST(digimax, takes_its_levels_from_the_io_area_or_the_user_port)
{
    const auto run = [](const char *base, const std::string &script) {
        run_script_in_rom(test_folder{}, {"-sound", "-sounddev", "dummy", "-digimax", "-digimaxbase", base}, script);
    };
    // 57120 is $DF20, in the I/O area.
    run("57120", "df20=01 df21=02 df22=03 df23=04 df22:03 df20:01");
    // 56576 is $DD00, the user port. With direction $F0 only the upper four lines are outputs, so
    // the stored $8F arrives as $80. The levels are read back after the base moves to 56832,
    // $DE00.
    run("56576", "dd02=0c dd00=04 dd03=f0 dd01=8f dd00=08 dd01=30 dd11=70 "
                 R"({resourceset "DIGIMAXbase" "56832"} de03:80 de00:30 de01:00)");
}

TEST(digimax, mixes_the_sum_of_its_levels_into_one_channel)
{
    digimax_enabled = 1;
    for (uint8_t converter = 0; converter < 4; ++converter)
        digimax_sound_store(converter, converter + 1);
    // Three frames of two channels. The sevens belong to the second channel and must stay. Levels
    // 1 to 4 add up to 10 and turn silence into 640; 1000 becomes 1621, less than the plain sum of
    // 1640.
    std::array<int16_t, 6> samples{0, 7, 1000, 7, -1000, 7};
    digimax_sound_calculate_samples(samples.data(), 3, 2);
    EXPECT_THAT(samples, testing::ElementsAre(640, 7, 1621, 7, -360, 7));
}

} // namespace

TEST(ram_expansion, a_kill_during_the_write_back_leaves_the_whole_image)
{
    constexpr size_t reu_size = 16 << 20;
    const test_folder folder;
    // Output goes to a folder of its own, because the names in the image's folder are checked at
    // the end.
    const test_folder streams;
    const byte_vector content = test_pattern(reu_size);
    folder.write("reu.bin", content);
    argument_list command = zyn_test_arguments({"-reu", "-reusize", "16384", "-reuimage", "reu.bin"});
    command.insert(command.begin(), built_program("zyn"));
    const pid_t zyn = start_program(folder, streams, command);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // SIGTERM is held back until the program has begun to read the image, or until 30 seconds have
    // passed.
    while (streams.read_text("err").find("Reading REU image") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    kill(zyn, SIGTERM);

    // The kill comes as soon as the write-back shows: the file cut short, or a draft beside it.
    const auto writing = [&] {
        const std::vector<std::string> names = folder.names();
        return std::filesystem::file_size(folder.path("reu.bin")) != reu_size ||
               std::ranges::any_of(names, [](const std::string &name) { return name.starts_with("reu.bin."); });
    };
    int status;
    // Polls without sleeping, since the write-back may be visible only briefly, and also stops if
    // the program ends first.
    while (waitpid(zyn, &status, WNOHANG) == 0 && !writing()) {
    }
    kill(zyn, SIGKILL);
    waitpid(zyn, &status, 0);
    EXPECT_TRUE(folder.read("reu.bin") == content);

    // The next whole write-back leaves the image alone in its folder.
    EXPECT_EQ(run_as_kernal(folder, "STOP", {{"-reu", "-reusize", "16384", "-reuimage", "reu.bin"}}).status, 0);
    EXPECT_THAT(folder.names(), testing::ElementsAre("reu.bin", "test-kernal"));
    EXPECT_TRUE(folder.read("reu.bin") == content);
}
