// The sound device "dart": a ring of buffers that the emulation fills and the host's audio thread plays.
#pragma once

// The output level in percent. It outlives the device, and any thread may call these.
void set_volume(int percent);
int dart_get_volume();
