; A KERNAL that no trap fits, with bus routines that work the lines of CIA 2. It follows a test's own code at $E000.

PORT = $dd00
ATN = $08
CLK = $10
DATA = $20
SHIFTER = $95
HELD = $94              ; a data byte is held back, for only UNLISTEN shows that it was the last
HELD_BYTE = $96

listen  ora #$20
        bne attention
talk    ora #$40
attention
        ldx #0
        stx HELD
        ldx #ATN | CLK
        stx PORT
        ldx #$3f
        stx $dd02
        ldy #40
        jsr pause
        ldx #ATN
        clc
        jmp sendbyte

second  ldx #ATN
        clc
        jsr sendbyte
        lda #CLK
        sta PORT
        rts

talksecond
        ldx #ATN
        clc
        jsr sendbyte
        lda #DATA
        sta PORT
turn    bit PORT
        bvs turn
        rts

send    pha
        clc
        jsr flush
        pla
        sta HELD_BYTE
        inc HELD
        rts

unlisten
        sec
        jsr flush
        lda #$3f
        bne release
untalk  lda #$5f
release jsr attention
        lda #0
        sta PORT
        rts

flush   lda HELD
        beq flushed
        ldx #0
        stx HELD
        lda HELD_BYTE
        jsr sendbyte
flushed rts

; Sends A with ATN as in X. Carry marks the last byte.
sendbyte
        sta SHIFTER
        stx PORT
ready   bit PORT
        bpl ready
        bcc bits
eoi     bit PORT
        bmi eoi
eoiend  bit PORT
        bpl eoiend
bits    lda #8
        sta $a5
nextbit txa
        ora #CLK
        lsr SHIFTER
        bcs setup
        ora #DATA
setup   sta PORT
        ldy #3
        jsr pause
        and #ATN | DATA
        sta PORT
        ldy #3
        jsr pause
        dec $a5
        bne nextbit
        txa
        ora #CLK
        sta PORT
        ldy #3
        jsr pause
frame   bit PORT
        bmi frame
        rts

; Gives a byte in A, and sets bit 6 of the status with the last one.
receive bit PORT
        bvc receive
        lda #0
        sta PORT
        ldx #24
first   bit PORT
        bvc getbits
        dex
        bne first
        lda #$40
        sta $90
        lda #DATA
        sta PORT
        ldy #6
        jsr pause
        lda #0
        sta PORT
late    bit PORT
        bvs late
getbits ldx #8
valid   lda PORT
        asl
        bpl valid
        ror SHIFTER
over    bit PORT
        bvs over
        dex
        bne valid
        lda #DATA
        sta PORT
        lda SHIFTER
        rts

; Y rounds of 9 cycles, in which the devices see the lines.
pause   bit PORT
        dey
        bne pause
        rts
