// The platform's log: a file in the program directory, and the log window.
#pragma once

// The log file's descriptor, for a crash report; -1 when there is none.
int archdep_log_descriptor();
