// A drive processor's address space, page by page. RAM and ROM pages are plain pointers, so only a chip costs a call.
#pragma once

#include "cpu/monitor_interface.h"
#include "drive/state.h"

struct drive_context;

constexpr unsigned drive_page_size = 0x100;
constexpr unsigned drive_page_count = 0x100;
constexpr unsigned drive_ram_expansion_size = 0x2000;

// Null for a chip that cannot be written, or cannot be looked at without side effects.
struct drive_io_handlers {
    uint8_t (*read)(drive_context &, uint16_t address) = nullptr;
    void (*store)(drive_context &, uint16_t address, uint8_t value) = nullptr;
    uint8_t (*peek)(drive_context &, uint16_t address) = nullptr;
};

// A page that is none of the three is open bus.
struct drive_page {
    const uint8_t *readable = nullptr;
    uint8_t *writable = nullptr;
    const drive_io_handlers *io = nullptr;
};

struct drive_cpu_memory {
    bool watching = false; // the monitor has watchpoints here
    uint8_t *stack_page = nullptr;
    std::array<drive_page, drive_page_count> pages;

    // What the processor's loop reaches without a call, drawn from the pages by the rules of c64/fast_paths.h: RAM
    // and ROM, and for reads and stores, the stack's included, only while nothing is watched. The monitor's watchpoints
    // see no fetch. A fetch below a page's code limit finds the instruction's three bytes in a row in host memory, from
    // the page's code on at the address's offset.
    std::array<const uint8_t *, drive_page_count> direct_read{};
    std::array<uint8_t *, drive_page_count> direct_write{};
    uint8_t *direct_stack = nullptr;
    std::array<const uint8_t *, drive_page_count> code{};
    std::array<uint32_t, drive_page_count> code_limit{};

    std::array<uint8_t, 0x2000> ram{};
    std::array<byte_vector, drive_ram_expansion_count> ram_expansion;
};

// Builds the map for the drive's model and settings. The RAM expansions come out empty.
void drivemem_init(drive_context &drive);

// As much of the RAM as the model has.
std::span<uint8_t> drivemem_ram(drive_context &drive);

// The watchpoints see these two, but not a peek. The processor's loop reads and stores RAM and ROM pages without them
// where c64/fast_paths.h lets it, so they may do no more there than read and store.
uint8_t drivemem_read(drive_context &drive, uint16_t address);
void drivemem_store(drive_context &drive, uint16_t address, uint8_t value);
uint8_t drivemem_peek(drive_context &drive, uint16_t address);

std::vector<monitor_io_area> drivemem_io_area_list(const drive_context &drive);
