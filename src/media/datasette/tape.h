// The machine's one tape slot. A T64 archive in it is served to the KERNAL by two traps; a TAP recording goes to the
// datasette, and the traps are taken out so that the KERNAL's own loader runs on its pulses.
#pragma once

#include "core/types.h"
#include "media/bus/traps.h"

#include <array>
#include <span>
#include <string>

struct snapshot;
struct tape_image;

constexpr unsigned tape_unit = 1;

// Where the machine's KERNAL keeps what the traps read and write.
struct tape_init_parameters {
    uint16_t buffer_pointer_address;
    uint16_t status_address;
    uint16_t verify_flag_address;
    uint16_t irq_save_address; // 0: none
    uint16_t irq_value;
    uint16_t start_pointer_address;
    uint16_t end_pointer_address;
    uint16_t keyboard_buffer_address;
    uint16_t keyboard_count_address;
    std::span<const rom_trap> traps;
    std::array<int, 6> pulse_bounds; // in cycles: least and greatest short, medium and long pulse
};

void tape_init(const tape_init_parameters &parameters);

// Takes the traps and addresses of another KERNAL. Its traps are out while a TAP image is attached, as ever.
void tape_set_kernal(const tape_init_parameters &parameters);

// If the file cannot be opened, the slot keeps its image. Both are refused while an event history plays back.
[[nodiscard]] int tape_image_attach(unsigned unit, const std::string &file_name);
int tape_image_detach(unsigned unit);

// The same for autostart, which tries every file as a tape: one that is no tape image is no error.
[[nodiscard]] int tape_image_try_attach(unsigned unit, const std::string &file_name);

// For the playback itself, and for shutdown. An empty name detaches.
[[nodiscard]] int tape_image_attach_internal(unsigned unit, const std::string &file_name);
int tape_image_detach_internal(unsigned unit);
// At exit: what cannot be written back goes to machine_shutdown_failed().
void tape_shutdown();

// Null while the slot is empty.
tape_image *tape_get_image();
bool tape_is_tap_attached();
std::string tape_get_file_name();

bool tape_trap_find_header();
bool tape_trap_receive();
// For a KERNAL whose tape routine knows no VERIFY, and so asks for nothing but a load.
bool tape_trap_load();

// With `save_image`, a TAP file goes into the snapshot whole.
[[nodiscard]] int tape_snapshot_write(snapshot &file, bool save_image);
[[nodiscard]] int tape_snapshot_read(snapshot &file);
