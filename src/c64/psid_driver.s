; The driver that plays a PSID tune. The KERNAL's reset code takes it for a cartridge and jumps to its first byte.
; It is assembled into a relocatable object, which psid.cpp moves to free pages and fills with the tune's parameters.

        .fopt 0, "player.o65", 0
        .fopt 3, "The Orba project", 0

#define PORT_DIRECTION $00
#define PORT           $01
#define RAM_VECTORS    $0314
#define CARTRIDGE      $8000
#define VIC_CONTROL    $d011
#define VIC_RASTER     $d012
#define VIC_IRQ_FLAGS  $d019
#define VIC_IRQ_MASK   $d01a
#define SID_VOLUME     $d418
#define CIA1_TIMER_A   $dc04
#define CIA1_ICR       $dc0d
#define CIA1_CONTROL_A $dc0e
#define CIA2_ICR       $dd0d

#define MAP_ALL_RAM    $34
#define MAP_IO         $35
#define MAP_IO_KERNAL  $36

; 60 interrupts in a second
#define PAL_LATCH      $4025
#define NTSC_LATCH     $4295

        .text
        .(

        jmp start
displaced       .dsb 9, 0       ; what the cartridge header overwrote
tune            .byte 0         ; counts from 1
tune_count      .byte 0
load_address    .word 0
init_address    .word 0
play_address    .word 0         ; a high byte of 0 means that the tune installs its own interrupt
speed_bits      .dsb 4, 0
is_pal          .byte 0
play_map        .byte 0
vectors         .word on_irq, on_brk, on_nmi

start   lda #0
        sta VIC_IRQ_MASK
        lda VIC_IRQ_FLAGS
        sta VIC_IRQ_FLAGS
        lda #$7f
        sta CIA1_ICR
        sta CIA2_ICR
        lda CIA1_ICR
        lda CIA2_ICR

        ldx #8
restore lda displaced,x
        sta CARTRIDGE,x
        dex
        bpl restore

        ; A tune that loads over the vectors brings its own.
        lda load_address
        cmp #<(RAM_VECTORS + 6)
        lda load_address + 1
        sbc #>(RAM_VECTORS + 6)
        bcc set_up_chips
        ldx #5
hook    lda vectors,x
        sta RAM_VECTORS,x
        dex
        bpl hook

set_up_chips
        lda #$1b
        sta VIC_CONTROL
        lda #0
        sta VIC_RASTER
        ldx #<PAL_LATCH
        ldy #>PAL_LATCH
        lda is_pal
        bne set_latch
        ldx #<NTSC_LATCH
        ldy #>NTSC_LATCH
set_latch
        stx CIA1_TIMER_A
        sty CIA1_TIMER_A + 1
        lda #$0f
        sta SID_VOLUME

        ldx tune
        dex
        cpx tune_count
        bcc choose_timer
        ldx #0
choose_timer
        txa
        pha                     ; the tune's index
        lda play_address + 1
        beq use_cia
        jsr get_speed_bit
        bcs use_cia
        lda #$81
        sta VIC_IRQ_MASK
        bne init_tune
use_cia lda #$81
        sta CIA1_ICR
        lda #$01
        sta CIA1_CONTROL_A

init_tune
        lda #$2f
        sta PORT_DIRECTION
        lda init_address + 1
        jsr map_for_page
        sta PORT
        pla
        jsr call_init

        lda play_address + 1
        beq run
        jsr map_for_page
        sta play_map
        lda #MAP_IO_KERNAL
        sta PORT
run     cli
idle    jmp idle

call_init
        jmp (init_address)
call_play
        jmp (play_address)

; Gives in the carry the speed bit of the tune whose index is in X. The tunes past the 32nd share the last bit.
get_speed_bit
        cpx #32
        bcc find_byte
        ldx #31
find_byte
        txa
        lsr
        lsr
        lsr
        tay
        txa
        and #7
        tax
        lda speed_bits,y
shift   lsr
        dex
        bpl shift
        rts

; Gives in A the memory map in which the page in A is RAM.
map_for_page
        tax
        lda #MAP_IO
        cpx #$e0
        bcs mapped
        lda #MAP_ALL_RAM
        cpx #$d0
        bcs mapped
        lda #MAP_IO_KERNAL
mapped  rts

on_irq  lda play_address + 1
        beq acknowledge
        lda play_map
        sta PORT
        jsr call_play
        lda #MAP_IO_KERNAL
        sta PORT
acknowledge
        lda VIC_IRQ_FLAGS
        sta VIC_IRQ_FLAGS
        lda CIA1_ICR
on_brk  pla                     ; what the KERNAL pushed
        tay
        pla
        tax
        pla
        rti

on_nmi  bit CIA2_ICR
        rti

        .)
