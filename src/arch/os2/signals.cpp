#include "arch/os2/signals.h"

#include "arch/os2/log_sink.h"
#include "arch/os2/vsync_os2.h"
#include "host/process.h"

#include <cstdio>
#include <cstdlib>

namespace
{

// The heap, the locks and the windows may be what has crashed, so this touches none of them.
void signals_handler(int signal_number)
{
    const char digits[] = {char('0' + signal_number / 10), char('0' + signal_number % 10), '\0'};
    const char *number = signal_number < 10 ? digits + 1 : digits;
    for (const int descriptor : {fileno(stderr), archdep_log_descriptor()}) {
        for (const char *piece :
             {"Received signal ", number, " (", host_signal_name(signal_number), "). Orba will be closed.\n"})
            host_write_unbuffered(descriptor, piece);
    }
    std::_Exit(-1);
}

} // namespace

void signals_init(bool dump_core)
{
    host_on_termination([](int) { shutdown_flag = true; });
    if (!dump_core)
        host_on_crash(signals_handler);
}
