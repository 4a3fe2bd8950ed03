// The main window of SID-player mode: the tune's number, time and texts, with the sound and help menus.
#pragma once

// Fills the slots of the frontend record for the player.
void player_window_install();
