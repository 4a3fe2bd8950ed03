// Puts the machine's picture straight onto a window of an X server that shares this machine's memory, without the
// round trips and copies of painting through Qt. It is only for a picture shown at its own size: every other case
// paints through Qt.
#pragma once

#include "arch/os2/canvas.h"

#include <cstdint>
#include <memory>
#include <span>

struct shm_screen;

struct shm_screen_closer {
    void operator()(shm_screen *screen) const;
};

using shm_screen_pointer = std::unique_ptr<shm_screen, shm_screen_closer>;

// Whether the program was built to use such screens at all.
bool shm_screen_built();

// Null where the window is on no such screen, or where the program was built without it.
shm_screen_pointer shm_screen_open(uintptr_t window);

// Shows the part of the picture that differs from what the screen was last given, with the picture's top left corner
// at (left, top) in the window; a picture of another size is shown whole. A negative result means the screen has failed
// and the window must paint through Qt from now on.
[[nodiscard]] int shm_screen_show(shm_screen &screen, uintptr_t window, const canvas_picture &picture,
                                  const canvas_rectangle &changed, int left, int top);

// Shows again a part of what the screen was last given, and fills the given parts of the window with black.
[[nodiscard]] int shm_screen_repaint(shm_screen &screen, uintptr_t window, const canvas_rectangle &part, int left,
                                     int top, std::span<const canvas_rectangle> black);
