// True drives and the computer on the serial bus and the parallel cable.
#include "true_drive.h"

#include <gmock/gmock.h>

#include <set>

namespace
{

using testing::HasSubstr;

const std::string port_1541 = "PORT = $1800\nDIRECTION = $1802\n#define PAUSE\n";
// A 1581 runs at 2 MHz, so the same loop needs four NOPs more to keep the bits on the lines long
// enough.
const std::string port_1581 = "PORT = $4001\nDIRECTION = $4003\n#define PAUSE .dsb 4, $ea\n";

// All lines released, and time for the drive to get going.
const std::string bus_idle = R"(
        lda #$3f
        sta $dd02
        ldx #0
settle  dex
        bne settle
)";

// Builds a delay of exactly lead_cycles from NOPs of 2 cycles. An odd count starts with BIT $00,
// written as bytes, which takes 3: 13 becomes one BIT and five NOPs. An odd count must be at least
// 3, or the number of NOPs would be negative. The definitions have to stand before the source that
// uses them.
std::string receiver(int lead_cycles, const std::string &half_way = "")
{
    const std::string lead = lead_cycles % 2 ? ".byte $24, 0 : .dsb " + std::to_string((lead_cycles - 3) / 2)
                                             : ".dsb " + std::to_string(lead_cycles / 2);
    return "#define LEAD " + lead + ", $ea\n#define HALF_WAY " + half_way + "\n" +
           test_source("drive/firmware/receive_fast.s");
}

TEST(serial_bus, a_drive_runs_at_one_megahertz_whatever_the_computers_clock)
{
    // The drive's timer 2 measures a CLK pulse of 50000 of the computer's cycles.
    const std::string firmware = R"(
        lda #$1a
        sta $1802
        lda #$04
start   bit $1800
        beq start
        stx $1808
        stx $1809
end     bit $1800
        bne end
        lda $1808
        ldx $1809
        sta $10
        stx $11
        jmp *
)";
    // The loops take 49,981 cycles, the six NOPs 12, BIT $00 3 and the closing sty 4, together
    // 50,000 from store to store. Y is 0 by then, which releases CLK. The loop at again gives the
    // drive time to put its result into RAM before the machine stops.
    const std::string computer = bus_idle + R"(
        lda #$10
        sta $dd00
        ldy #49
outer   ldx #202
inner   dex
        bne inner
        nop
        nop
        dey
        bne outer       ; 2 + 49 * 1020 - 1 cycles
        .dsb 6, $ea
        bit $00
        sty $dd00
again   dex
        bne again
        lda $dd00
        STOP
)";
    // A PAL machine runs at 985,248 Hz, so 50,000 of its cycles last about 50,748 microseconds, or
    // 1014 drive cycles per thousand. An NTSC machine is faster than 1 MHz, so its pulse is
    // shorter for the drive.
    for (const auto &[standard, per_thousand] : {std::pair{"-pal", 1014}, {"-ntsc", 977}}) {
        const test_folder folder;
        const drive_result run = run_drive(folder, {1541, firmware, computer, {standard}});
        // The timer counts down from $ffff, so the time passed is the difference.
        const int cycles = 0xffff - (run.drive_ram[0x10] | run.drive_ram[0x11] << 8);
        EXPECT_EQ(cycles / 50, per_thousand) << cycles;
    }
}

TEST(serial_bus, a_drive_answers_atn_in_hardware_and_its_firmware_then_takes_over)
{
    // In a 1541 the acknowledge output ends the answer; in a 1581 it arms it.
    const std::string firmware_1541 = R"(
        lda #$1a
        sta $1802
        lda #$01
        sta $180c
        lda #$82
        sta $180e
        cli
        jmp *
irq     lda $1800
        sta $10
        lda #$10
        sta $1800
        jmp *
)";
    // The acknowledge output is set before ATN comes, so the hardware can answer, and is cleared
    // in the interrupt to let DATA go. The mask keeps the ATN, CLK and DATA inputs alone, so that
    // both firmwares leave the same value in $10.
    const std::string firmware_1581 = R"(
        lda #$10
        sta $4001
        lda #$1a
        sta $4003
        lda #$90
        sta $400d
        cli
        jmp *
irq     lda $4001
        and #$85
        sta $10
        lda #0
        sta $4001
        jmp *
)";
    // Samples the port at rest, right after asserting ATN, once the firmware has had its turn, and
    // right after releasing ATN. X is 0 after the loop at later, so stx $dd00 lets all lines go.
    const std::string computer = bus_idle + R"(
        lda $dd00
        sta $10
        lda #$08
        sta $dd00
        lda $dd00
        sta $11
later   dex
        bne later
        lda $dd00
        sta $12
        stx $dd00
        lda $dd00
        sta $13
        STOP
)";
    for (const int type : {1541, 1542, 1570, 1571, 1581}) {
        const test_folder folder;
        const drive_result run = run_drive(folder, {type, type == 1581 ? firmware_1581 : firmware_1541, computer});
        // A 1541 pulls DATA whenever ATN and its acknowledge output disagree. With the output
        // still set, releasing ATN pulls DATA low again; the 1581 has disarmed its answer and
        // leaves the line high.
        const uint8_t after_release = type == 1581 ? 0xc0 : 0x40;
        // Bit 7 is DATA, bit 6 CLK, and bit 3 the computer's own ATN output. Hence $c0 at rest,
        // $48 while the hardware holds DATA, and $c8 once the firmware has released it.
        EXPECT_EQ(run.bytes(0x10, 4), (byte_vector{0xc0, 0x48, 0xc8, after_release})) << type;
        // ATN in bit 7 and DATA in bit 0 are both asserted when the interrupt comes.
        EXPECT_EQ(run.drive_ram[0x10], 0x81) << type;
    }
}

TEST(serial_bus, drives_know_their_unit_and_hear_each_other)
{
    // Unit 10 pulls CLK, and unit 8 answers with DATA.
    const std::string firmware = R"(
        lda #$1a
        sta $1802
        ldx #$08
        lda $1800
        and #$60
        cmp #$40
        beq pull
        ldx #$02
listen  lda $1800
        and #$04
        beq listen
pull    stx $1800
        jmp *
)";
    // The port reads 0 only when CLK and DATA are both low, so STOP is reached only after both
    // drives have played their part.
    const std::string computer = bus_idle + "poll lda $dd00\n bne poll\n STOP";
    const test_folder folder;
    // Both drives run the same firmware and tell themselves apart by bits 5 and 6 of the port,
    // which hold the unit less 8: $40 for unit 10 and 0 for unit 8.
    run_drive(folder, {1541, firmware, computer, {"-drive10type", "1541"}});
}

TEST(serial_bus, a_cycle_counted_fast_loader_works_with_the_delay_that_hardware_needs_and_no_other)
{
    // The drive's loop takes 7 cycles and a pair of bits stands for 8, which leaves the computer a single cycle.
    const byte_vector block = test_pattern(256);
    // The sender asks next_byte for each byte and takes it from A. The index in $10 is a single
    // byte, so it wraps after 256 and stays inside the table.
    const std::string firmware = port_1541 + test_source("drive/firmware/send_fast.s") +
                                 "next_byte ldx $10\n inc $10\n lda block,x\n rts" + table("block", block);
    // The delays next to the right one must fail as well. If they worked, the emulated timing
    // would be looser than that of the hardware.
    for (const auto &[lead_cycles, works] : {std::pair{12, false}, {14, true}, {16, false}}) {
        const test_folder folder;
        const drive_result run = run_drive(folder, {1541, firmware, receiver(lead_cycles)});
        EXPECT_EQ(run.bytes(0x1000, 256) == block, works) << lead_cycles;
    }
}

TEST(serial_bus, a_transfer_in_the_drives_own_code_meets_nobody_else_on_the_bus)
{
    // While true drives are on, the virtual drives of the other units keep off the lines, whatever the KERNAL, as the
    // traps leave them alone. Under ATN they would pull DATA, and the blocks would come again and again.
    //
    // The drive holds DATA while it is busy. The computer answers its release with ATN, and under ATN the byte comes
    // on CLK and DATA, two bits every eight microseconds, lowest first. A block of 256 bytes ends with their sum; the
    // computer asks for it again with CLK, up to twice, and takes it with DATA.
    const std::string firmware = R"(
BLOCKS = 4
pairs = $0200
        lda #$02
        sta $1800
        lda #$1a
        sta $1802
        lda #BLOCKS
        sta $10
block   ldx #0
read    dex             ; in place of reading the block from the disk
        bne read
        stx $11
        stx $12
byte    lda $11
        eor $10
        jsr send
        inc $11
        bne byte
        lda $12
        jsr send
        lda #0
        sta $1800
verdict lda $1800
        and #$05
        beq verdict
        ldx #$02
        stx $1800
        and #$04
        bne block
        dec $10
        bne block
        jmp *

send    tay
        clc
        adc $12
        sta $12
        tya
        ldy #0
split   pha
        and #3
        tax
        lda levels,x
        sta pairs,y
        pla
        lsr
        lsr
        iny
        cpy #4
        bne split
        lda #0
        sta $1800
go      bit $1800
        bpl go
        lda pairs
        sta $1800
        lda pairs+1
        sta $1800
        lda pairs+2
        sta $1800
        lda pairs+3
        sta $1800
        nop
        lda #$12
        sta $1800
        rts

levels  .byte $1a, $12, $18, $10 ; with ATN acknowledged, so that the drive's gate leaves DATA alone
)";
    // Timer A of the first CIA counts the cycles and timer B its underflows.
    const std::string computer = bus_idle + R"(
        lda #$ff
        sta $dc04
        sta $dc05
        sta $dc06
        sta $dc07
        lda #0
        sta $fb
        lda #$10
        sta $fc
        lda #3
        sta $ff
        lda #$51
        sta $dc0f
        lda #$11
        sta $dc0e

block   ldy #0
        sty $fd
byte    jsr receive
        sta ($fb),y
        clc
        adc $fd
        sta $fd
        iny
        bne byte
        jsr receive
        ldx #$20
        cmp $fd
        beq answer
        dec $ff
        beq answer
        ldx #$10
answer  stx $dd00
        stx $fe
        ldx #20
hold    dex
        bne hold
        stx $dd00
        lda $fe
        cmp #$10
        beq block
        lda #3
        sta $ff
        inc $fc
        lda $fc
        cmp #$14
        bne block

        lda #0
        sta $dc0e
        lda $dc04
        sta $20
        lda $dc05
        sta $21
        lda $dc06
        sta $22
        lda $dc07
        sta $23
        STOP

receive bit $dd00
        bpl receive
        lda #$08
        sta $dd00
        .dsb 7, $ea
        lda $dd00
        lsr
        lsr
        eor $dd00
        lsr
        lsr
        eor $dd00
        lsr
        lsr
        eor $dd00
        eor #$0a        ; what ATN, set in the port, has added
        ldx #0
        stx $dd00
        rts
)";
    // The checksum traps, so that the ROM has them planted.
    const std::string trapped_kernal = computer + R"(
        .dsb $ed24-*, 0
        .byte $20, $97, $ee
        .dsb $ed37-*, 0
        .byte $20, $8e, $ee
        .dsb $ed41-*, 0
        .byte $20, $97, $ee
        .dsb $ee14-*, 0
        .byte $a9, $00, $85
        .dsb $eea9-*, 0
        .byte $ad, $00, $dd
)";
    // The drive sends the index XORed with its count of blocks still to go, so the first block is
    // i ^ 4 and the last i ^ 1. A block that is missing or out of place therefore shows.
    byte_vector blocks;
    for (int block = 0; block < 4; block++) {
        for (int i = 0; i < 256; i++)
            blocks.push_back(static_cast<uint8_t>(i ^ (4 - block)));
    }

    // The first run has no virtual devices, and its time is the measure for the two after it.
    std::optional<unsigned> alone;
    for (const auto &[kernal, virtual_devices] :
         {std::pair{&computer, "+virtualdev"}, {&computer, "-virtualdev"}, {&trapped_kernal, "-virtualdev"}}) {
        const test_folder folder;
        const drive_result run = run_drive(folder, {1541, firmware, *kernal, {virtual_devices}});
        // Both timers count down from $ffff, and timer B moves once for every 65,536 cycles of
        // timer A. With B at $fffe and A at $fff0 this gives 65536 + 15 cycles.
        const unsigned cycles = (0xffff - run.word(0x22)) << 16 | (0xffff - run.word(0x20));
        EXPECT_EQ(run.bytes(0x1000, blocks.size()), blocks) << virtual_devices;
        // A repeated block lands on the same addresses and ends up right in memory, so only the
        // time gives it away. The first run is compared with itself and sets the value.
        EXPECT_EQ(cycles, alone.value_or(cycles)) << virtual_devices;
        alone = alone.value_or(cycles);
    }
}

TEST(serial_bus, a_transfer_goes_on_from_a_snapshot_as_it_would_have)
{
    // What is sent depends on the disk's position, or the controller's, and on a timer.
    const std::string start_1541 = R"(
        lda #$6f
        sta $1c02
        lda #$ee
        sta $1c0c
        lda #$44
        sta $1c00
        lda #$40
        sta $180b
        sta $1804
        sta $1805
)";
    // Timer A is started and the controller told to read a sector, so both are under way when the
    // snapshot is taken.
    const std::string start_1581 = R"(
        lda #$01
        sta $4000
        sta $4002
        sta $6002
        sta $400e
        lda #$88
        sta $6000
)";
    const std::string sender = test_source("drive/firmware/send_fast.s");
    const struct {
        int type;
        std::string firmware;
        int lead_cycles;
        std::string disk;
    } cases[] = {
        {1541, port_1541 + start_1541 + sender + "next_byte lda $1c01\n eor $1804\n rts", 14, "disk.d64"},
        {1581, port_1581 + start_1581 + sender + "next_byte lda $6003\n eor $4004\n rts", 12, "disk.d81"},
    };
    for (const auto &[type, firmware, lead_cycles, disk] : cases) {
        const test_folder folder;
        // format_disk serves only to tell the size of such an image. Its contents are replaced by
        // a pattern, so that the bytes under the head vary.
        folder.write(disk, test_pattern(format_disk(folder, disk).size()));
        // STOP in the middle of the transfer hands over to the monitor, which saves the snapshot
        // and lets the machine go on. This run is the reference for the second one.
        drive_setup setup{type, firmware, receiver(lead_cycles, "STOP"), {"-8", disk}, "dump \"half\"\ng 0200"};
        const drive_result unbroken = run_drive(folder, setup);

        // The second run breaks before its own program can begin and loads the snapshot in place
        // of that state. It must use the same folder, where the first run has left it.
        setup.options.insert(setup.options.end(), {"-initbreak", "0xe000"});
        setup.commands = "undump \"half\"\ng 0200";
        const drive_result resumed = run_drive(folder, setup);

        EXPECT_EQ(resumed.bytes(0x1000, 256), unbroken.bytes(0x1000, 256)) << type << resumed.err;
        EXPECT_EQ(resumed.drive_ram, unbroken.drive_ram) << type;
        // Guards against a comparison that proves nothing: if the drive sent one value over and
        // over, both runs would agree without any state having been restored. It looks at bytes
        // 100 to 255 of the block.
        EXPECT_GT(std::set(&unbroken.ram[0x1064], &unbroken.ram[0x1100]).size(), 64u) << type;
    }
}

TEST(parallel_cable, carries_a_byte_each_way_with_strobes)
{
    // Reading $1801 pulses the strobe that tells the computer its byte was taken. The answer goes
    // through $180f, the same port without a handshake, and is in place before the port is turned
    // to output.
    const std::string via = R"(
        lda #$0a
        sta $180c
        lda #$10
strobe  bit $180d
        beq strobe
        ldx $1801
        inx
        stx $180f
        lda #$ff
        sta $1803
        jmp *
)";
    const std::string cia = R"(
        lda #$10
strobe  bit $400d
        beq strobe
        ldx $4001
        inx
        stx $4001
        lda #$ff
        sta $4003
        jmp *
)";
    const std::string pia = R"(
        lda #$2c
        sta $5001
strobe  bit $5001
        bpl strobe
        ldx $5000
        inx
        stx $5000
        jmp *
)";
    // X is 0 after the loop at settle, so stx $dd03 turns the port to input. That must wait for
    // the drive's strobe, or the byte would be gone before it was read. The drive then needs the
    // time of the loop at wait to put $5b + 1 on the cable.
    const std::string computer = bus_idle + R"(
        lda #$ff
        sta $dd03
        lda #$5b
        sta $dd01
        lda #$10
taken   bit $dd0d
        beq taken
        stx $dd03
wait    dex
        bne wait
        lda $dd01
        sta $10
        STOP
)";
    // Cable 1 ends at the drive's own port chip, a VIA in a 1541 and a CIA in a 1571. Cable 2 ends
    // at an added PIA at $5000, so one firmware serves both drives.
    const std::tuple<int, std::string, const char *> cases[] = {
        {1541, via, "1"}, {1571, cia, "1"}, {1541, pia, "2"}, {1571, pia, "2"}};
    for (const auto &[type, firmware, cable] : cases) {
        const test_folder folder;
        EXPECT_EQ(run_drive(folder, {type, firmware, computer, {"-parallel8", cable}}).ram[0x10], 0x5c)
            << type << cable;
    }
}

TEST(drive_monitor, stops_at_checkpoints_in_a_drive_even_after_its_map_has_changed)
{
    const test_folder folder;
    // The computer stops at once, so that the monitor can set the checkpoint and then change the
    // drive's memory map by adding RAM at $4000. The bytes 4c 00 02 are a jump to itself, which
    // keeps the computer busy while the drive runs on to its store.
    const drive_result run = run_drive(folder, {.firmware = "loop inc $10\n bne loop\n lda #7\n sta $0300\n nop\n STOP",
                                                .computer = "STOP",
                                                .commands = "watch store 8:0300\n"
                                                            "resourceset \"Drive8RAM4000\" \"1\"\n"
                                                            "> c:0200 4c 00 02\n"
                                                            "g c:0200"});
    EXPECT_EQ(run.drive_ram[0x300], 7);
    EXPECT_THAT(run.out, HasSubstr("(Watch-store) .8:c00e"));
}

TEST(no_drive_rom, leaves_the_disk_to_the_virtual_drive)
{
    const test_folder folder;
    format_disk(folder, "disk.d64");
    folder.write("program", assemble_prg("lda #42\n sta $c000\n STOP\n rts"));
    ASSERT_EQ(run_tarvo(folder, {"disk.d64", "-write", "program"}).status, 0);

    // Once the program has stopped, the commands take the drives through a snapshot, a reset, a
    // change of disks and a look at drive memory, none of which may need a ROM.
    const machine_result run = run_machine(folder, {.options = {"disk.d64"},
                                                    .commands = "dump \"state\"\n"
                                                                "reset 8\n"
                                                                "detach 8\n"
                                                                "attach \"disk.d64\" 9\n"
                                                                "undump \"state\"\n"
                                                                "m 8:0000 8:0010\n"
                                                                "resourceset \"Drive8Type\" \"1541\"\n"
                                                                "resourceget \"Drive8Type\"\n"
                                                                "resourceget \"DriveTrueEmulation\"\n",
                                                    .time_limit_seconds = 20});
    EXPECT_EQ(run.status, 0);
    // Written by the program on the disk, so it shows that the virtual drive has loaded it.
    EXPECT_EQ(run.ram[0xc000], 42);
    EXPECT_THAT(run.err, HasSubstr("switching true drive emulation off"));
    // The monitor asked for a 1541, but without a ROM the type stays 0.
    EXPECT_THAT(run.out, HasSubstr("Drive8Type=0"));
    EXPECT_THAT(run.out, HasSubstr("DriveTrueEmulation=0"));
}

} // namespace
