// What a CPU shows the monitor of itself and of its address space.
#pragma once

#include "core/types.h"
#include "cpu/registers.h"

#include <span>
#include <string_view>
#include <vector>

struct interrupt_status;

// The registers of one chip, for the "io" command.
struct monitor_io_area {
    const char *name;
    uint16_t first;
    uint16_t last;
};

struct raster_position {
    unsigned line = 0;
    unsigned cycle = 0;
    int half_cycle = -1; // negative where the video chip does not tell the halves apart
};

struct monitor_interface {
    cpu6502_registers *registers = nullptr;
    interrupt_status *interrupts = nullptr;
    const cpu_clock *clock = nullptr;
    int current_bank = 0; // the monitor's to write

    // Both are null for a CPU without banks. An unknown name gives a negative number.
    std::span<const char *const> (*bank_names)() = nullptr;
    int (*bank_from_name)(std::string_view name) = nullptr;

    // A read has the side effects of the CPU's own; a peek avoids them where the chip allows it.
    uint8_t (*read)(int bank, uint16_t address, void *context) = nullptr;
    uint8_t (*peek)(int bank, uint16_t address, void *context) = nullptr;
    void (*store)(int bank, uint16_t address, uint8_t value, void *context) = nullptr;

    std::vector<monitor_io_area> (*io_areas)(void *context) = nullptr;
    void (*switch_watch_tables)(bool on, void *context) = nullptr;

    // Either may be null.
    void (*pc_changed)(void *context) = nullptr;
    raster_position (*get_raster_position)() = nullptr;

    void *context = nullptr;
};
