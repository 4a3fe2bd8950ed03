; The ROM of a 1541 that computes without pause.

        * = $c000
reset   sei
        cld
        ldx #$ff
        txs
#include "compute.s"

        .dsb $fffa-*, $ff
        .word reset, reset, reset
