; The KERNAL of every workload. It sets up a screen full of text, runs "workload.s" and stops the machine after SECONDS
; of its own time. A workload begins at its first line, never ends, and defines "irq".

jam = $12
sixteenth_second = 61578        ; PAL cycles
screen = $0400
color_ram = $d800

        * = $e000
reset   sei
        cld
        ldx #$ff
        txs
        lda #$37
        sta $01
        lda #$2f
        sta $00

        ldx #0
fill    txa
        sta screen,x
        sta screen+$100,x
        sta screen+$200,x
        sta screen+$2e8,x
        ora #8
        sta color_ram,x
        sta color_ram+$100,x
        sta color_ram+$200,x
        sta color_ram+$2e8,x
        inx
        bne fill
        lda #$1b                ; the display is on, so there are bad lines
        sta $d011
        lda #$08
        sta $d016
        lda #$14
        sta $d018

        lda #<(sixteenth_second-1)
        sta $dd04
        lda #>(sixteenth_second-1)
        sta $dd05
        lda #<(SECONDS*16-1)
        sta $dd06
        lda #>(SECONDS*16-1)
        sta $dd07
        lda #$82                ; timer B counts the underflows of timer A, and its own is an NMI
        sta $dd0d
        lda #$51
        sta $dd0f
        lda #$11
        sta $dd0e

#include "workload.s"

nmi     .byte jam

        .dsb $fffa-*, $ff
        .word nmi, reset, irq
