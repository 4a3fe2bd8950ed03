/*
 * Runs monitor command lines against the memories of a computer and a drive, and checks both the
 * printed answers and the bytes left behind. A dialogue pairs each line with the text expected of
 * it, empty if it should say nothing. Order matters within a test, as later lines use the memory,
 * default device and dump position that earlier ones left.
 */
#include "flat_monitor.h"

#include "monitor/registers.h"
#include "support/files.h"

namespace
{

using monitor_memory = flat_monitor;

TEST_F(monitor_memory, fills_moves_compares_and_hunts)
{
    in_own_process([&] {
        // The transfer overlaps itself by all but one byte, so a plain upward copy would smear the
        // first 1 over the whole range. The word at ffff wraps, with 34 at ffff and 12 at 0000. As
        // xx matches any byte, 2 3 1 is found at 1002 and 1005.
        expect_dialogue({
            {"f 1000 1006 1 2, 3", ""},
            {"t 1000 1006 1001", ""},
            {"> ffff $1234 \"ab\"", ""},
            {"t 10001003 8:0300", ""},
            {"c 1000 1004 8:0300", "$1004 $0304: 01 00\n"},
            {"h 1000 1007 2 xx 1", "1002\n1005\n"},
            {"h fff0 000f 34 12", "ffff\n"},
            {"h 1000 1001 1 1 2", "Invalid range.\n"},
            {"t 8:1000 c:1001 0", "Invalid range.\n"},
            {"f 9:0 ffff 0", "True drive emulation not supported for this machine.\n"},
        });
        EXPECT_EQ(computer.bytes(0x1000, 9), (byte_vector{1, 1, 2, 3, 1, 2, 3, 1, 0}));
        EXPECT_EQ(computer.bytes(0, 3), (byte_vector{0x12, 'a', 'b'}));
    });
}

TEST_F(monitor_memory, dumps_in_every_form_and_goes_on_where_it_stopped)
{
    in_own_process([&] {
        run("> 1000 \"Hi\" 0 ff 1 2 3 4 7e");
        // In mc a star is a clear bit: 48 is 01001000 and prints as *.**.***.
        expect_dialogue({
            {"m 1000 1008", ">C:1000  48 69 00 ff  01 02 03 04   Hi......\n"
                            ">C:1008  7e                         ~\n"},
            {"m d 1000 1003", ">C:1000  72 105   0 255                   Hi..\n"},
            {"m o, 1000 1007", ">C:1000 110 151 000 377 001 002 003 004   Hi......\n"},
            {"m b 1000 1003", ">C:1000 01001000 01101001 00000000 11111111   Hi..\n"},
            {"mc 1000", ">C:1000 *.**.***\n>C:1001 *..*.**.\n>C:1002 ********\n>C:1003 ........\n"
                        ">C:1004 *******.\n>C:1005 ******.*\n>C:1006 ******..\n>C:1007 *****.**\n\n"},
            {"f 400 427 1; ii 400 400", "*C:0400 " + std::string(40, 'a') + "\n"},
            {"dev 8:; io", "Setting default device to `Disk8'\nVIA1:\n>8:1800  00 00 00 00                ....\n"},
        });
        // Without an end address a dump goes on from the last one: m stops at 2037, and ms takes
        // 63 bytes in rows of three, 2038 to 2076.
        run("m 2000");
        EXPECT_THAT(run("ms"), testing::StartsWith(">8:2038 " + std::string(24, '*') + "\n>8:203b "));
        EXPECT_THAT(run("m"), testing::StartsWith(">8:2077 "));
    });
}

TEST_F(monitor_memory, shows_and_sets_registers_and_finds_the_callers_on_the_stack)
{
    in_own_process([&] {
        cpu6502_set_status(computer.registers, 0x83);
        // With SP at fa the stack is read from 01fb. A JSR pushes its own address plus 2, so 1002
        // leads back to the 20 at 1000; the 99 is stepped over and 2002 found at offset 3.
        expect_dialogue({
            {"r a=1, X=$ff, y=102, pc=c000, sp=fa, r3=7", ""},
            {"> 0 2f 37; r", "  ADDR AC XR YR SP 00 01 NV-BDIZC\n.;c000 01 ff 02 fa 2f 37 10100011\n"},
            {"> 1fb $1002 99 $2002; > 1000 20; > 2000 20; bt", "(0) 1000\n(3) 2000\n"},
        });

        auto list = mon_6502_register_list_get(memspace::computer);
        ASSERT_EQ(list.size(), 9u);
        EXPECT_EQ(mon_6502_register_list_get(memspace::disk8).size(), 7u);
        for (monitor_register_entry &entry : list)
            entry.value = 0x10;
        mon_6502_register_list_set(memspace::computer, list);
        // The flags still print as before, unlike the other registers, which take the 0x10.
        EXPECT_THAT(run("r"), testing::EndsWith(".;0010 10 10 10 10 10 10 10100011\n"));
    });
}

TEST_F(monitor_memory, saves_and_loads_host_files_with_and_without_their_address)
{
    in_own_process([&] {
        const test_folder folder;
        run("cd " + folder.path());
        // s puts the start address in front of the data, low byte first, and bs does not, hence 5
        // and 3 bytes. l takes those two bytes off again, while bl loads them as data and so must
        // be given an address.
        expect_dialogue({
            {"> c000 1 2 3; s \"p\" 0 c000 c002; bs \"b\" 0 c000c002", ""},
            {"dev 8:; l \"p\" 0", "Setting default device to `Disk8'\nLoading p from C000\nto C003 (3 bytes)\n"},
            {"l \"p\" 0 c:2000", "Loading p from 2000\nto 2003 (3 bytes)\n"},
            {"bl \"p\" 0 c:3000", "Loading p from 3000\nto 3005 (5 bytes)\n"},
            {"bl \"p\" 0", "No LOAD address given.\n"},
            {"l \"missing\" 0; l \"p\" 5; bl \"/dev/zero\" 0 0",
             "Cannot open missing: No such file or directory.\nCannot open p: unit 5 holds no disk.\n"
             "Cannot open /dev/zero: No such device or address.\n"},
            {"s \"q\" 0 2 1", "Start address must be below end address.\n"},
            {"s \"/dev/full\" 0 0 1", "Saving for `/dev/full' failed: No space left on device.\n"},
            {"ls .", "Displaying directory: `.'\n     <dir> .\n     <dir> ..\n         3 b\n         5 p\n"},
        });
        EXPECT_EQ(folder.read("p"), (byte_vector{0x00, 0xc0, 1, 2, 3}));
        EXPECT_EQ(drive.bytes(0xc000, 3), (byte_vector{1, 2, 3}));
        EXPECT_EQ(computer.bytes(0x2000, 3), (byte_vector{1, 2, 3}));
        EXPECT_EQ(computer.bytes(0x3000, 5), folder.read("p"));
    });
}

} // namespace
