; A program that computes, interrupted 60 times a second as it would be under BASIC.

        lda #<16421
        sta $dc04
        lda #>16421
        sta $dc05
        lda #$81
        sta $dc0d
        lda #$11
        sta $dc0e
        cli
#include "compute.s"

irq     bit $dc0d
        inc screen
        rti
