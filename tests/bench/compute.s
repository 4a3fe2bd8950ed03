; Keeps a 6502 busy for ever with a mix of loads, stores, arithmetic, branches and calls. It uses the zero page, the
; stack and page 3, which the computer and a drive both have.

pointer = $10
factor = $12
product = $13
table = $0300

compute lda #<table
        sta pointer
        lda #>table
        sta pointer+1
        ldy #0
element tya
        eor (pointer),y
        jsr square
        adc product
        sta table,y
        iny
        bne element
        jmp compute

square  sta factor
        sta product
        lda #0
        ldx #8
        lsr product
next_bit
        bcc shift
        clc
        adc factor
shift   ror
        ror product
        dex
        bne next_bit
        rts
