// The host's pointer as the emulated mouse. These are for the window thread, and do nothing while "Mouse" is off.
#pragma once

enum class mouse_button { left, right };

// The position is in pixels of the stretched picture, from its top left corner, and may lie outside it.
void mouse_os2_move(int x, int y, int width, int height);
void mouse_os2_button(mouse_button button, bool pressed);

// Whether the host's pointer is to be invisible over the canvas.
bool mouse_os2_hides_pointer();
