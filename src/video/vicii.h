// The VIC-II video chip as the rest of the machine sees it. The chip does no work per cycle: it runs from three
// alarms and is caught up to the CPU's clock before anything touches its state.
#pragma once

#include "core/types.h"

#include <algorithm>
#include <span>

struct screenshot_info;
struct snapshot;
struct video_canvas;

enum vicii_border_mode { vicii_normal_borders, vicii_full_borders, vicii_debug_borders };

constexpr bool vicii_border_mode_is_known(int mode)
{
    return mode >= vicii_normal_borders && mode <= vicii_debug_borders;
}

struct vicii_settings {
    int border_mode = vicii_normal_borders;
    int sprite_sprite_collisions_enabled = 1;
    int sprite_background_collisions_enabled = 1;
    int new_luminances = 1;
};

extern vicii_settings vicii_resources;

[[nodiscard]] int vicii_resources_init();
[[nodiscard]] int vicii_cmdline_options_init();

// Fails when the palette cannot be built or the window cannot be made.
[[nodiscard]] int vicii_init();
void vicii_reset();
// Stores 0 into every register, as power-up does.
void vicii_reset_registers();
void vicii_shutdown();

// Takes the frame of the standard that "MachineVideoStandard" now names. A hard reset must follow.
void vicii_change_timing(int border_mode);

// The registers; the low six bits of the address count.
uint8_t vicii_read(uint16_t address);
uint8_t vicii_peek(uint16_t address);
void vicii_store(uint16_t address, uint8_t value);

// What a CPU store into the chip's memory needs to see without a call: where that memory lies, and the clocks of the
// next fetch and of the next line's start, up to which a store leaves the chip nothing to catch up.
struct vicii_store_view {
    uint8_t *ram_base = nullptr;
    unsigned ram_mask = 0;
    cpu_clock fetch_clock = clock_never;
    cpu_clock draw_clock = clock_never; // cycle 0 of the next line
};

extern const vicii_store_view &vicii_store_state;

// Until this clock, catching up finds nothing to do, unless a store to the chip or its memory map comes first.
inline cpu_clock vicii_next_work_clock()
{
    return std::min(vicii_store_state.fetch_clock, vicii_store_state.draw_clock);
}

inline uint8_t &vicii_ram_byte(unsigned address)
{
    return vicii_store_state.ram_base[address & vicii_store_state.ram_mask];
}

// CPU stores into the video bank: any page, and the two pages that hold a byte the idle chip displays. The CPU's loop
// makes the first itself while the chip is quiet (c64/fast_paths.h), so it may do no more than store.
void vicii_ram_store(uint16_t address, uint8_t value);
void vicii_ram_store_39ff(uint16_t address, uint8_t value);
void vicii_ram_store_3fff(uint16_t address, uint8_t value);

// The byte the chip left on the data bus in the first half of this cycle, which unconnected addresses read.
uint8_t vicii_read_phi1();

// Runs what is due up to the clock less the write cycles of the instruction in progress.
void vicii_catch_up(int write_cycles);
// The same from inside a store handler: up to the cycle of the instruction's first write.
void vicii_catch_up_for_store();

void vicii_set_video_bank(int bank);
// The memory the chip fetches from, starting at its address 0: at least 16 KB. An expansion hands back the
// computer's own RAM before it frees its memory.
void vicii_set_ram_base(std::span<uint8_t> ram);
// The chip sees the character ROM where (address & mask) == value.
void vicii_set_chargen_window(uint16_t mask, uint16_t value);
// To be called after the cartridge's Ultimax lines or ROMH bank changed.
void vicii_update_fetch_pointers_now();

void vicii_latch_light_pen(cpu_clock clock);

video_canvas *vicii_get_canvas();
void vicii_get_screenshot_info(screenshot_info &info);

// The module "VIC-II", which also carries the colour RAM. Preparing stops the chip's alarms before the clock is read.
[[nodiscard]] int vicii_snapshot_write(snapshot &file);
void vicii_snapshot_prepare();
[[nodiscard]] int vicii_snapshot_read(snapshot &file);
