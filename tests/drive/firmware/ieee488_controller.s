; The computer's side of the IEEE-488 handshake, through the interface cartridge.

control = $df00
data = $df01
attention = $02                 ; $00 while ATN is asserted, else $08

; Becomes the talker, with the ATN level in A.
talk    sta attention
        ora #$32
        sta control
        lda #$3b
        sta $df03
        lda #$ff
        sta data
        sta $df04
        rts

send    eor #$ff
        sta data
ready   lda control
        and #$c0
        cmp #$80                ; NRFD high, NDAC low
        bne ready
        lda attention
        ora #$22
        sta control
taken   bit control
        bvc taken
        ora #$10
        sta control
        rts

; Becomes the listener, not yet ready, and only then releases ATN.
listen  lda #0
        sta $df04
        lda attention
        ora #$32
        sta control
        lda #$fb
        sta $df03
        lda attention
        ora #$30
        sta control
        lda #$cb
        sta $df03
        lda #$08
        sta control
        rts

; Gives the byte in A, and carry set with EOI.
receive lda #$88
        sta control
valid   lda control
        and #$10
        bne valid
        lda #$08
        sta control
        lda control
        eor #$ff
        asl
        asl
        asl
        lda data
        eor #$ff
        pha
        lda #$48
        sta control
gone    lda control
        and #$10
        beq gone
        lda #$08
        sta control
        pla
        rts
