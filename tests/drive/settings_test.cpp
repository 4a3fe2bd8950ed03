// Drive types, memory maps, ROMs and idling.
#include "drive/iecbus.h"
#include "drive_bench.h"

namespace
{

TEST(drive_settings, a_type_needs_its_rom_and_its_bus)
{
    in_own_process([&] {
        drive_bench bench{1541};
        // An empty outcome means that the call is refused. 2031 and 1551 are accepted but read
        // back as 1541, and since the refused types follow them, 1541 is the value that has to
        // survive each refusal.
        const std::pair<int, std::optional<int>> cases[] = {
            {0, 0}, {2031, 1541}, {1551, 1541}, {1581, std::nullopt}, {1573, std::nullopt}, {1234, std::nullopt}};
        for (const auto &[wanted, outcome] : cases) {
            EXPECT_EQ(resources_set_int("Drive9Type", wanted) == 0, outcome.has_value()) << wanted;
            EXPECT_EQ(resources_get_int("Drive9Type"), outcome.value_or(1541)) << wanted;
        }
        EXPECT_LT(resources_set_int("Drive8IdleMethod", 3), 0);
        EXPECT_LT(resources_set_string("DosName1541", "no such file"), 0);
        EXPECT_EQ(resources_get_string("DosName1541"), bench.folder.path("firmware"));
    });
}

TEST(drive_settings, the_factory_settings_come_back_though_the_1541_has_no_rom)
{
    in_own_process([&] {
        drive_bench bench{1581, {"-drive8type", "0", "-drive11idle", "0", "+virtualdev"}};
        ASSERT_EQ(resources_get_int("DriveTrueEmulation"), 0);

        // The call reports failure but does not stop at the refused type: the idle method and
        // VirtualDevices return to their defaults, while Drive8Type stays at 0.
        EXPECT_LT(resources_set_defaults(), 0);
        EXPECT_EQ(resources_get_int("Drive11IdleMethod"), drive_idle_trap);
        EXPECT_EQ(resources_get_int("VirtualDevices"), 1);
        EXPECT_EQ(resources_get_int("Drive8Type"), 0);
        EXPECT_EQ(resources_get_int("DriveTrueEmulation"), 0);

        // A refusal takes nothing away from a drive that is at work.
        ASSERT_EQ(resources_load(bench.folder.write("1581", "[C64]\nDriveTrueEmulation=1\nDrive8Type=1581\n")), 0);
        EXPECT_LT(resources_set_int("Drive9Type", 1541), 0);
        EXPECT_TRUE(drive_unit_is_enabled(8));
    });
}

TEST(drive_settings, a_dual_drive_takes_the_place_of_unit_9)
{
    in_own_process([&] {
        drive_bench bench{1001, {"-drive9type", "1001"}};
        EXPECT_FALSE(drive_type_allowed(8050, 0));
        // The 8050 takes unit 9 as well, so the 1001 chosen on the command line drops to type 0. A
        // type can still be set there afterwards, but the unit stays disabled.
        ASSERT_EQ(resources_set_int("Drive8Type", 8050), 0);
        EXPECT_EQ(drive_unit_type(9), 0);
        ASSERT_EQ(resources_set_int("Drive9Type", 1001), 0);
        EXPECT_FALSE(drive_unit_is_enabled(9));
    });
}

TEST(drive_settings, a_drive_chosen_while_emulation_is_off_joins_the_bus_and_finds_its_disk_later)
{
    in_own_process([&] {
        const std::string firmware = "lda #$0a\n sta $1800\n lda #$1a\n sta $1802\n jmp *";
        drive_bench bench{1541, {"+truedrive", "-drive8type", "0"}, firmware};
        // 683 sectors of 256 bytes, a 35-track disk. It goes in while unit 8 has no drive, so
        // gcr_loaded can only become true if the drive looks for its disk when it is switched on.
        bench.insert("disk.d64", byte_vector(174848));
        ASSERT_EQ(resources_set_int("Drive8Type", 1541), 0);
        EXPECT_FALSE(drive_unit_is_enabled(8));
        ASSERT_EQ(resources_set_int("DriveTrueEmulation", 1), 0);
        EXPECT_EQ(iecbus_cpu_read_handler(maincpu_clock + 100), 0);
        EXPECT_TRUE(bench.state.gcr_loaded);
    });
}

TEST(drive_memory, a_1541_has_mirrors_and_open_bus_until_expansions_fill_them)
{
    in_own_process([&] {
        drive_bench bench{1541};
        bench.store(0x0005, 0x42);
        bench.store(0x1c02, 0x6f);
        bench.store(0xc000, 0x99);
        // $2005 mirrors $0005, and $7ff2 mirrors the VIA register at $1c02. Nothing answers at
        // $0805, which reads as the high byte of its own address, $08. The ROM ignores the $99
        // stored at $c000 and shows its first byte, the $78 of SEI, at $8000 too.
        const std::pair<uint16_t, uint8_t> map[] = {
            {0x2005, 0x42}, {0x0805, 0x08}, {0x7ff2, 0x6f}, {0x8000, 0x78}, {0xc000, 0x78}};
        for (const auto &[address, value] : map)
            EXPECT_EQ(bench.read(address), value) << address;

        ASSERT_EQ(resources_set_int("Drive8RAM2000", 1), 0);
        EXPECT_EQ(bench.read(0x2005), 0);
        ASSERT_EQ(resources_set_int("Drive8ParallelCable", 2), 0);
        bench.store(0x5001, 0x2c);
        EXPECT_EQ(bench.read(0x5ffd), 0x2c);
    });
}

TEST(drive_memory, code_runs_from_expansion_ram_over_the_rom_and_across_the_end_of_memory)
{
    in_own_process([&] {
        // The last byte of the IRQ vector, $A9, is LDA immediate; its operand is the first byte of the RAM.
        drive_bench bench{1541, {"-drive8ram8000"}, "irq = $a900\n lda $0300\n beq reset\n jmp $8000"};
        // $8000 holds JMP $FFFF. There the CPU fetches $A9, wraps to $0000 for the operand $37,
        // stores it with STA $20 and stays in JMP $0003. The flag at $0300 comes last because the
        // firmware goes back to reset for as long as it reads 0 there.
        const std::pair<uint16_t, byte_vector> code[] = {
            {0x8000, {0x4c, 0xff, 0xff}}, {0x0000, {0x37, 0x85, 0x20, 0x4c, 0x03, 0x00}}, {0x0300, {1}}};
        for (auto [address, bytes] : code) {
            for (const uint8_t byte : bytes)
                bench.store(address++, byte);
        }
        bench.run(100);
        EXPECT_EQ(bench.read(0x20), 0x37);
    });
}

TEST(drive_memory, a_dual_drive_shares_zero_page_and_stack_and_repeats_its_buffers)
{
    in_own_process([&] {
        // PHA writes $42 to $01ff, which is the same cell as $00ff and $0dff. The buffer at $4000
        // repeats $0c00 higher, while $3005 is separate memory and stays 0.
        drive_bench bench{8050, {}, "lda #$42\n pha\n sta $4005\n jmp *"};
        bench.run(100);
        for (const uint16_t address : {0x00ff, 0x01ff, 0x0dff, 0x4005, 0x4c05})
            EXPECT_EQ(bench.read(address), 0x42) << address;
        EXPECT_EQ(bench.read(0x3005), 0);
    });
}

TEST(drive_memory, professional_dos_joins_a_nibble_of_each_address_with_one_of_the_last)
{
    in_own_process([&] {
        drive_bench bench{1571, {"-drive8profdos"}};
        const byte_vector rom = test_pattern(0x2000);
        ASSERT_EQ(resources_set_string("DriveProfDOS1571Name", bench.folder.write("profdos", rom)), 0);
        // The order of the reads matters. $7850 comes after $6123, so its offset $1835 joins the 3
        // of that address with its own 5. $7012 then takes the 5 of $7850 and keeps its own 2,
        // which gives $1052.
        const std::pair<uint16_t, size_t> reads[] = {
            {0x7003, 0x1003}, {0x6123, 0x0123}, {0x7850, 0x1835}, {0x7012, 0x1052}, {0x7800, 0x1820}};
        for (const auto &[address, offset] : reads)
            EXPECT_EQ(bench.read(address), rom[offset]) << address;
    });
}

TEST(drive_cpu, cycles_are_converted_without_drift_however_they_are_sliced)
{
    in_own_process([&] {
        drive_bench bench{1581};
        const cpu_clock start = bench.drive.cpu.stop_clock;
        // The slices add up to 985,248 cycles, one second of the PAL clock, in which a 2 MHz drive
        // has to advance by 2,000,000. Fractions dropped at each conversion would add up beyond
        // the tolerance.
        for (const cpu_clock cycles : {1, 7, 4096, 4097, 977'047}) // a second of a PAL machine
            bench.run(cycles);
        EXPECT_NEAR(bench.drive.cpu.stop_clock - start, 2'000'000, 10);
    });
}

TEST(drive_cpu, the_idle_trap_skips_the_doss_loop_but_no_timer_interrupt)
{
    in_own_process([&] {
        // Timer 1 runs freely with a period of 9998 + 2 = 10,000 drive cycles, and BIT $1C04
        // clears its interrupt flag. $12 counts the interrupts, and $10 and $11 count the passes
        // through the idle loop.
        const std::string firmware = R"(
        lda #$40
        sta $1c0b
        lda #<9998
        sta $1c04
        lda #>9998
        sta $1c05
        lda #$c0
        sta $1c0e
        cli
        jmp idle
irq     bit $1c04
        inc $12
        rti
        .dsb $ebff-*, $ff
idle    inc $10
        bne same
        inc $11
same    jmp again
        .dsb $ec9b-*, $ff
again   jmp idle
)";
        drive_bench bench{1541, {}, firmware};
        for (const int method : {drive_idle_trap, drive_idle_no_traps}) {
            ASSERT_EQ(resources_set_int("Drive8IdleMethod", method), 0);
            bench.store(0x11, 0);
            bench.store(0x12, 0);
            // 201,000 machine cycles are about 204,000 of the 1 MHz drive, hence 20 interrupts
            // with either method. $11 passes 10 only if the loop is really executed, as it rises
            // once in 256 passes.
            bench.run(201'000);
            EXPECT_EQ(bench.read(0x11) > 10, method != drive_idle_trap);
            EXPECT_EQ(bench.read(0x12), 20);
        }
    });
}

TEST(drive_cpu, the_led_is_shown_as_bright_as_the_share_of_time_it_was_on)
{
    in_own_process([&] {
        drive_bench bench{1541};
        bench.store(0x1c02, 0x6f);
        // This first call ends the time before the measurement. Of the 1000 cycles that follow,
        // the LED bit, $08, is set for 250, so the level is 250 in a thousand.
        drive_update_ui_status();
        for (const auto &[port, cycles] : {std::pair{0x00, 500}, {0x08, 250}, {0x00, 250}}) {
            bench.store(0x1c00, port);
            bench.state.clock += cycles;
        }
        drive_update_ui_status();
        EXPECT_EQ(bench.state.led.level_shown, 250u);
    });
}

} // namespace
