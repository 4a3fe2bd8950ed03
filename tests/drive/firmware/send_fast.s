; The drive's half of a fast loader. When the computer lets go of DATA, a byte follows on CLK and DATA, two bits every
; eight microseconds, lowest first. The test supplies PORT, its DIRECTION register, PAUSE (for a 2 MHz drive) and the
; routine next_byte.

pairs = $0200

        lda #0
        sta PORT
        lda #$1a
        sta DIRECTION

byte    jsr next_byte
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

        lda #1
asked   bit PORT
        beq asked
go      bit PORT
        bne go
        PAUSE
        lda pairs
        sta PORT
        PAUSE
        lda pairs+1
        sta PORT
        PAUSE
        lda pairs+2
        sta PORT
        PAUSE
        lda pairs+3
        sta PORT
        PAUSE
        nop
        lda #0
        sta PORT
        jmp byte

levels  .byte $0a, $02, $08, $00
