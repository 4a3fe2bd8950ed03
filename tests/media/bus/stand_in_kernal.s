; A KERNAL that is nothing but the seven trap sites and their exits. It follows a test's own code at $E000.
; Where a trap declines, the site counts the call in DECLINED.

DECLINED = $02

listen  ora #$20
        bne attention
talk    ora #$40
        bne attention
unlisten
        lda #$3f
        bne attention
untalk  lda #$5f
attention
        sta $95
        jmp $ed24
second
talksecond
        sta $95
        jmp $ed37
send    sta $95
        jmp $ed41
receive = $ee14
ready = $eea9
findheader = $f72f
loadtape = $f8a1

declined
        inc DECLINED
        rts

        .dsb $ed24 - *, $ff
        jsr $ee97
        jmp declined
        .dsb $ed37 - *, $ff
        jsr $ee8e
        jmp declined
        .dsb $ed41 - *, $ff
        jsr $ee97
        jmp declined
        .dsb $edab - *, $ff
        rts
        .dsb $ee14 - *, $ff
        lda #$00
        sta $a5
        jmp declined
        .dsb $ee8e - *, $ff
        rts
        .dsb $ee97 - *, $ff
        rts
        .dsb $eea9 - *, $ff
        lda $dd00
        jmp declined

        .dsb $f72f - *, $ff
        jsr $f841
        rts
        .dsb $f841 - *, $ff
        jmp declined
        .dsb $f8a1 - *, $ff
        jsr $fcbd
        jmp declined
        .dsb $fc93 - *, $ff
        rts
        .dsb $fcbd - *, $ff
        rts
