; A picture that changes all over in every frame. Sixteen raster splits scroll their bands sideways and change the
; colours, and eight large sprites move across them while the main program computes.

frame = $02
band = $03
band_count = 16
sprite_shape = $0800

        ldx #63
shape   txa
        ora #$c3
        sta sprite_shape,x
        dex
        bpl shape
        ldx #7
sprite  lda #sprite_shape/64
        sta screen+$3f8,x
        txa
        sta $d027,x
        dex
        bpl sprite
        stx $d015
        stx $d017
        stx $d01d
        lda #$aa
        sta $d01c
        lda #0
        sta band
        lda band_lines
        sta $d012
        lda #1
        sta $d01a
        cli
#include "compute.s"

irq     pha
        txa
        pha
        lda band
        clc
        adc frame
        sta $d020
        sta $d021
        and #7
        sta $d016
        inc band
        ldx band
        cpx #band_count
        bne next_band
        jsr move_sprites
        inc frame
        ldx #0
        stx band
next_band
        lda band_lines,x
        sta $d012
        asl $d019
        pla
        tax
        pla
        rti

move_sprites
        ldx #14
move    txa
        asl
        asl
        asl
        adc frame
        sta $d000,x
        and #$7f
        adc #60
        sta $d001,x
        dex
        dex
        bpl move
        rts

band_lines
        .byte 56,68,80,92,104,116,128,140,152,164,176,188,200,212,224,236
