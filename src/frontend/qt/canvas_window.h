// The window with the emulated screen and the main menu. It takes the keyboard and the mouse for the machine.
#pragma once

// Fills the slots of the frontend record for the canvas and for full screen.
void canvas_window_install();
