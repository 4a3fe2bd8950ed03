; The computer's half of the fast loader, for 256 bytes. The test supplies LEAD, the delay before the first two bits,
; and HALF_WAY. After a stop there, the program goes on at $0200.

        lda #$4c
        sta $0200
        lda #<byte
        sta $0201
        lda #>byte
        sta $0202
        lda #$3f
        sta $dd02
        ldy #0

byte    lda #$20
        sta $dd00
        tya                     ; a pause that varies, so that the drive's loop is met in every phase
        and #7
        ora #64
        tax
pause   dex
        bne pause
        stx $dd00
        LEAD
        lda $dd00
        lsr
        lsr
        eor $dd00
        lsr
        lsr
        eor $dd00
        lsr
        lsr
        eor $dd00
        sta $1000,y
        iny
        beq done
        cpy #100
        bne byte
        HALF_WAY
        jmp byte
done    STOP
