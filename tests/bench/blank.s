; The busy workload with the screen blanked, which leaves the VIC-II no bad lines to fetch and nothing to draw.

        lda $d011
        and #$ef
        sta $d011
#include "busy.s"
