// What a drive is set to be, and the state of its mechanism and of the disk in it.
#pragma once

#include "core/log.h"
#include "drive/type.h"
#include "media/disk/gcr.h"

#include <array>
#include <memory>

struct disk_image;

// Values of "Drive8IdleMethod".
constexpr int drive_idle_no_traps = 0;
constexpr int drive_idle_skip_cycles = 1; // the drive runs only when the computer touches its bus
constexpr int drive_idle_trap = 2;        // the DOS's idle loop is skipped

// Values of "Drive8ExtendImagePolicy".
constexpr int drive_extend_never = 0;
constexpr int drive_extend_ask = 1;
constexpr int drive_extend_on_access = 2;

// 8 KB each, from $2000 up.
constexpr int drive_ram_expansion_count = 5;

// The bits of `byte_ready_active`. It takes both for the disk to turn.
constexpr uint8_t drive_byte_ready_enabled = 0x02;
constexpr uint8_t drive_motor_on = 0x04;

// The bit stream under the head, as far as anybody has looked.
struct drive_rotation {
    bool fast_clock = false; // the drive's cycles are half as long
    unsigned zone = 0;
    uint32_t bit_count = 0;      // passed, and not yet part of a byte
    uint32_t bit_fraction = 0;   // in 1/65536 bits
    uint32_t bit_count_copy = 0; // bits of the next byte that the SYNC detector has seen
    bool mode_change_pending = false;
    bool reading = true;
    cpu_clock last_clock = 0;
};

// A DOS dims and flashes its LED by switching it fast, so the display is told for how much of the time it was on.
struct drive_led {
    unsigned status = 0; // bit 0 the drive's LED, bit 1 a second one
    cpu_clock last_change_clock = 0;
    cpu_clock last_update_clock = 0;
    cpu_clock active_cycles = 0;
    unsigned level_shown = 0;
    int status_shown = 0; // -1 forces an update
};

struct drive_state {
    int index = 0;
    cpu_clock clock = 0;
    int clock_multiplier = 1;
    bool enabled = false;
    const drive_model *model = drive_find_model(drive_type_none);
    log_source log = log_default;

    // The unit's settings.
    int type = drive_type_none;
    int idle_method = drive_idle_trap;
    int extend_image_policy = drive_extend_never;
    int parallel_cable = 0;
    int profdos = 0;
    std::array<int, drive_ram_expansion_count> ram_expansion_enabled{};

    drive_led led;

    // The head. Half-track 2 is track 1, and the second side continues at half-track 72.
    int half_track = 2;
    int half_track_shown = 0; // -1 forces an update
    std::span<uint8_t> track; // empty where the disk has none
    uint32_t head_offset = 0;
    bool track_dirty = false;

    // The read and write electronics.
    drive_rotation rotation;
    uint8_t byte_ready_active = 0;
    bool byte_ready_level = true;
    bool byte_ready_edge = true; // at the CPU's SO pin
    bool read_mode = true;
    uint8_t read_byte = 0;
    uint8_t write_byte = 0x55;

    // The disk. One that came with a snapshot has GCR tracks but no image.
    disk_image *image = nullptr;
    std::unique_ptr<gcr_image> gcr;
    bool gcr_loaded = false;
    bool read_only = false;
    bool may_ask_to_extend = true;
    std::array<uint8_t, 2> disk_id{};

    // When a disk went in, came out, and went in right after another came out; 0 once that is long enough ago.
    cpu_clock attach_clock = 0;
    cpu_clock detach_clock = 0;
    cpu_clock reattach_clock = 0;

    // $8000 to $FFFF, and what the idle patch has replaced there.
    std::array<uint8_t, 0x8000> rom{};
    std::array<uint8_t, 8> idle_saved_bytes{};
};

constexpr uint16_t drive_rom_base = 0x8000;

inline void drive_led_set(drive_led &led, unsigned status, cpu_clock now)
{
    if (led.status != 0)
        led.active_cycles += now - led.last_change_clock;
    led.last_change_clock = now;
    led.status = status;
}

// For when the drive's clock has jumped.
inline void drive_led_restart(drive_led &led, cpu_clock now)
{
    led.last_change_clock = led.last_update_clock = now;
    led.active_cycles = 0;
}
