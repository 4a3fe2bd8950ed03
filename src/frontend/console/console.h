// The frontend for a host without a display. The log and message boxes go to standard error, and the monitor is
// standard input and output, so that a whole machine can be scripted.
#pragma once

void console_frontend_install();
