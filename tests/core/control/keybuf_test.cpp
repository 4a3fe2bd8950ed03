/*
 * Tests the queue that types text into the emulated keyboard buffer, its decoding and pacing
 * through a small program and its size limit through direct calls.
 */
#include "core/control/keybuf.h"
#include "support/machine.h"

#include <gtest/gtest.h>

namespace
{

TEST(keybuf, the_option_text_arrives_decoded_and_ten_keys_at_a_time)
{
    // Three times: wait for keys, note their number, copy them and empty the buffer.
    const test_folder folder;
    const machine_result result = run_as_kernal(folder, R"(
        lda #3
        sta $02
        ldy #0
refill  ldx #0
        stx $c6
wait    lda $c6
        beq wait
        sta $0400,y
        iny
copy    lda $0277,x
        sta $0400,y
        iny
        inx
        cpx $c6
        bne copy
        dec $02
        bne refill
        STOP
)",
                                                {.options = {"-keybuf", R"(0123456789LIST\0d\9Ba\4z\-1\4\00lost)"}});
    const byte_vector typed = result.bytes(0x400, 28);
    // The batches begin with their counts, 10, 10 and 5. A backslash with two hex digits becomes
    // one byte, others stay as they stand, and \00 ends the text. The literal is split where a hex
    // escape would swallow the character after it.
    EXPECT_EQ(text_of(typed), "\x0a"
                              "0123456789\x0aLIST\r\x9b"
                              "a\\4z\x05\\-1\\4");
}

TEST(keybuf, a_text_that_does_not_fit_is_refused_whole)
{
    // Nothing can be queued before keybuf_init.
    EXPECT_LT(keybuf_feed("early"), 0);
    keybuf_init(0x277, 0xc6, 10, 1'000'000);
    EXPECT_EQ(keybuf_feed(std::string(16380, 'a')), 0);
    // With 16380 bytes queued, five more would pass the limit of 16384. Had a part of them been
    // kept, the next four, 123 and the decoded \34, would no longer fit.
    EXPECT_LT(keybuf_feed("12345"), 0);
    EXPECT_EQ(keybuf_queue_escaped_text(R"(123\34)"), 0);
    EXPECT_LT(keybuf_feed("1"), 0);
}

} // namespace
