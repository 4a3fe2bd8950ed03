; Finds a sector's header, writes a new data block behind it and reads that back, all as a DOS does.
; The test supplies PORT_B (motor and speed zone), the tables header and block, and what follows at done.

found = $30                     ; the ten bytes of the header
read_back = $0300               ; the 325 bytes of the block

        lda #$6f
        sta $1c02
        lda #$ee                ; read, with BYTE READY
        sta $1c0c
        lda #PORT_B
        sta $1c00

        jsr find_header
        ldx #9
gap     bvc gap
        clv
        dex
        bne gap

        lda #$ff
        sta $1c03
        lda #$ce                ; write
        sta $1c0c
        lda #$ff
        sta $1c01
        ldx #5
        clv
sync    bvc sync
        clv
        dex
        bne sync
put1    lda block,x
        bvc *
        clv
        sta $1c01
        inx
        bne put1
put2    lda block+256,x
        bvc *
        clv
        sta $1c01
        inx
        cpx #69
        bne put2
        bvc *
        lda #$ee
        sta $1c0c
        lda #0
        sta $1c03

        jsr find_header
        jsr wait_for_sync
get1    bvc get1
        clv
        lda $1c01
        sta read_back,x
        inx
        bne get1
get2    bvc get2
        clv
        lda $1c01
        sta read_back+256,x
        inx
        cpx #69
        bne get2
        jmp done

; The first five bytes hold the mark, the checksum, the sector and the track.
find_header
        jsr wait_for_sync
match   bvc match
        clv
        lda $1c01
        sta found,x
        cmp header,x
        bne find_header
        inx
        cpx #5
        bne match
rest    bvc rest
        clv
        lda $1c01
        sta found,x
        inx
        cpx #10
        bne rest
        rts

wait_for_sync
        bit $1c00
        bmi wait_for_sync
        lda $1c01
        clv
        ldx #0
        rts
