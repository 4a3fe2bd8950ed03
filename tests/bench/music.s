; Three voices through a sweeping, resonant filter. The player runs once a frame while the main program computes.

sid = $d400
tick = $02

        ldx #$18
voices  lda sid_registers,x
        sta sid,x
        dex
        bpl voices
        lda #0
        sta $d012
        lda #1
        sta $d01a
        cli
#include "compute.s"

irq     pha
        txa
        pha
        inc tick
        ldx #14
voice   txa
        clc
        adc tick
        sta sid+2,x             ; pulse width
        and #$3f
        ora #8
        sta sid+1,x             ; pitch
        and #$10
        cmp #$10
        lda sid_registers+4,x
        adc #0                  ; the gate is open half of the time
        sta sid+4,x
        txa
        sec
        sbc #7
        tax
        bpl voice
        lda tick
        sta sid+$16             ; cutoff
        asl $d019
        pla
        tax
        pla
        rti

sid_registers
        .byte 0,0,0,8,$40,$29,$a9       ; pulse
        .byte 0,0,0,8,$20,$29,$a9       ; sawtooth
        .byte 0,0,0,8,$10,$29,$a9       ; triangle
        .byte 0,0,$f7,$1f
