// The log sources of the virtual drive's modules. `vdrive_init` opens them.
#pragma once

#include "core/log.h"

struct vdrive_log_sources {
    log_source core = log_discard;
    log_source command = log_discard;
    log_source dir = log_discard;
    log_source iec = log_discard;
    log_source internal = log_discard;
    log_source rel = log_discard;
};

extern vdrive_log_sources vdrive_logs;
