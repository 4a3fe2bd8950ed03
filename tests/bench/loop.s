; The busy loop of the workloads alone, for a bare 6502 on 64 KB of RAM, which sim65 and our own core both run. The
; header is the one that sim65 reads, a magic text, version 2, a 6502, the zero-page address of a C stack pointer that
; the loop leaves alone, then the load and start addresses.

start = $0200

        .byt "sim65", 2, 0, $80
        .word start, start

        * = start
#include "compute.s"
