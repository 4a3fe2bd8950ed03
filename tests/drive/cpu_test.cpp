// The drive's processor on its own memory map.
#include "true_drive.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{

// An instruction is fetched from host memory only while its bytes follow there. The 1571's 2 KB of RAM repeat above
// themselves, so an instruction in their last bytes takes the rest of itself from their first ones, which begin with
// $03 and go on with STA $11 : JMP done. Past the RAM in host memory lies $00, which leads elsewhere.
TEST(drive_cpu, an_instruction_in_the_last_bytes_of_ram_goes_on_in_their_mirror)
{
    const struct {
        const char *at;
        const char *instruction; // its bytes up to $07FF
        size_t result;           // where the three lands
    } cases[] = {
        {"$07fe", "$4c, $40", 0x10}, // JMP $0340, which holds LDA #3 : STA $10 : JMP done, and $0040 the same with 0
        {"$07ff", "$a9", 0x11},      // LDA #$03, and on at $0801
    };
    for (const auto &c : cases) {
        const test_folder folder;
        const drive_result result = run_drive(folder, {.type = 1571, .firmware = "at = " + std::string(c.at) + R"(
        ldx #code_end - code - 1
copy    lda code,x
        sta at,x
        dex
        bpl copy
        ldx #6
fill    lda mirror,x
        sta $00,x
        lda handler,x
        sta $0340,x
        sta $40,x
        dex
        bpl fill
        lda #0
        sta $41
        jmp at
code    .byte )" + c.instruction + R"(
code_end
mirror  .byte $03, $85, $11, $4c, <done, >done, 0
handler .byte $a9, $03, $85, $10, $4c, <done, >done
done    STOP
        )"});
        EXPECT_EQ(result.drive_ram[c.result], 3) << c.at;
    }
}

// Likewise in the drive, whose loop must bring its next event forward for the alarm that a store into a VIA sets.
TEST(drive_cpu, a_timer_that_a_store_starts_interrupts_on_time_in_each_round)
{
    const test_folder folder;
    const drive_result result = run_drive(folder, {.firmware = R"(
        lda #$c0
        sta $180e
        ldy #0
round   lda #7
        sta $1804
        lda #0
        tax
        cli
        sta $1805
    )" + count_until_interrupt("$0300", "$1804")});
    const byte_vector counts = result.drive_bytes(0x300, 256);
    EXPECT_EQ(std::ranges::count(counts, counts[0]), 256) << int(counts[0]);
}

} // namespace
