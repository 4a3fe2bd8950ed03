; A band of every video mode, colour bars, an open lower border, an open side border and eight sprites that move and
; collide. The collision bits of each frame are logged from $C000 and $C100 on. It stops every 20 frames.

frame = $02
pointer = $04
resume = $0300

        lda #$4c                ; where the monitor lets it go on
        sta resume
        lda #<next_frame
        sta resume+1
        lda #>next_frame
        sta resume+2

        ldy #0
        sty frame
        sty pointer
fill    tya                     ; screen codes, colours, and a sprite with a diagonal pattern
        sta $0400,y
        sta $0500,y
        sta $0600,y
        sta $0700,y
        lsr
        lsr
        sta $d800,y
        sta $d900,y
        sta $da00,y
        sta $db00,y
        tya
        ora #$c3
        sta $0800,y
        iny
        bne fill

        ldx #$20                ; the bitmap, whose start is the character set too
page    stx pointer+1
pattern tya
        and #7
        tax
        lda shapes,x
        cpy #$80
        bcc plain
        eor #$1b
plain   sta (pointer),y
        iny
        bne pattern
        ldx pointer+1
        inx
        cpx #$40
        bne page

        lda #$81
        sta $3fff
        ldx #7
sprites lda #$20
        sta $07f8,x
        dex
        bpl sprites
        ldx #$2e
chip    lda registers,x
        sta $d000,x
        dex
        bpl chip

next_frame
        ldx #0
band    lda band_lines,x
band_wait
        cmp $d012
        bne band_wait
        lda band_control_1,x
        sta $d011
        lda band_control_2,x
        sta $d016
        stx $d020
        inx
        cpx #9
        bne band

        lda #249                ; 24 rows, when the beam is past their end
lower   cmp $d012
        bne lower
        lda #$13
        sta $d011

        ldx #60                 ; the border's cycle comes round every few lines
        ldy #$08
side    lda #$00
        sta $d016
        sty $d016
        stx $d021
        bit frame
        dex
        bne side
        lda #6
        sta $d021
        lda #14
        sta $d020

top     lda $d011
        bmi top
        lda #$1b
        sta $d011

        ldx frame
        lda $d01e
        sta $c000,x
        lda $d01f
        sta $c100,x
        inc $d000
        inc $d000
        dec $d002
        inc $d005
        dec $d006
        dec $d006
        inc $0400+45,x
        inx
        stx frame
        cpx #20
        beq pause
        cpx #40
        beq pause
        jmp next_frame
pause   STOP

shapes  .byte $18,$3c,$66,$e7,$7e,$24,$42,$00

band_lines
        .byte 45,74,98,122,146,170,186,202,218
band_control_1
        .byte $1b,$1b,$3b,$3b,$5b,$5b,$7b,$7b,$1b
band_control_2
        .byte $08,$18,$08,$18,$08,$18,$08,$18,$0b

registers
        .byte 40,80, 120,84, 200,130, 255,172, 190,180, 20,225, 60,252, 80,222
        .byte $80,$1b,0,0,0,$ff,$08,$14,$18,0,0,$1a,$a6,$0c,0,0
        .byte 14,6,2,5,9,7,10
        .byte 1,3,13,1,8,4,15,2
