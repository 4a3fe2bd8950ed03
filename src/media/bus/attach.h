// Units 8 to 11: their virtual drives, and the one place where a disk image is put into a unit or taken out of it.
#pragma once

#include "media/vdrive/hooks.h"

#include <string>

struct snapshot;

constexpr int attach_all_units = -1;

[[nodiscard]] int attach_resources_init();
[[nodiscard]] int attach_cmdline_options_init();
void attach_init();

// Empty when the unit holds no image.
std::string attach_get_image_name(unsigned unit);

// If the file cannot be opened, the unit keeps its image, and the user hears which file failed and why. Refused while
// an event history plays back.
[[nodiscard]] int attach_disk_image(unsigned unit, const std::string &file_name);
// The same for autostart, which tries every file as a disk: one that is no disk image is no error. One that is a disk
// image and cannot be used is refused in silence too, with the reason in `damage`, in words that follow its name.
[[nodiscard]] int attach_try_disk_image(unsigned unit, const std::string &file_name, std::string &damage);
// For the playback itself. An empty name detaches.
[[nodiscard]] int attach_disk_image_internal(unsigned unit, const std::string &file_name);

// `unit` may be `attach_all_units`. Ignored while an event history plays back.
void attach_detach_disk_image(int unit);
void attach_detach_disk_image_internal(int unit);

// At exit: closes open files and writes back whatever the drives still hold. What cannot be written goes to
// machine_shutdown_failed().
void attach_detach_all_images();

// An empty module marks each unit from `first_unit` up that holds an image.
[[nodiscard]] int vdrive_snapshot_module_write(snapshot &file, unsigned first_unit);
[[nodiscard]] int vdrive_snapshot_module_read(snapshot &file, unsigned first_unit);
