// The window with the latest lines of the log.
#pragma once

// Shows the window and gives it the keyboard.
void log_window_activate();

// Fills the slots of the frontend record for the log.
void log_window_install();
