// The monitor's console as a window: its output, an input line, command buttons and nine views.
#pragma once

// Brings the window to the front, if the monitor has it open.
void monitor_window_raise();

// Fills the monitor's slots of the frontend record. The window is made when the monitor first opens it.
void monitor_window_install();
