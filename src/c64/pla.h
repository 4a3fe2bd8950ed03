// The page tables of the 32 memory configurations. Only the memory map uses them.
#pragma once

#include "c64/memory.h"

#include <array>

// The bits of a configuration's number: three lines of the processor port, and the cartridge's two while asserted.
constexpr unsigned pla_loram = 0x01;
constexpr unsigned pla_hiram = 0x02;
constexpr unsigned pla_charen = 0x04;
constexpr unsigned pla_exrom = 0x08;
constexpr unsigned pla_game = 0x10;
constexpr unsigned pla_port_lines = pla_loram | pla_hiram | pla_charen;
constexpr unsigned pla_config_count = 32;

constexpr unsigned pla_page_count = 256;
constexpr unsigned vic_bank_count = 4;

template <class entry>
using page_table = std::array<entry, pla_page_count>;

struct pla_tables {
    page_table<memory_read_fn> read;
    std::array<page_table<memory_store_fn>, vic_bank_count> store; // the VIC-II must hear of stores into its bank
    page_table<c64mem_direct_page> direct;
    std::array<page_table<c64mem_direct_store_page>, vic_bank_count> direct_store; // by the store handlers
};

extern std::array<pla_tables, pla_config_count> c64mem_tables;

// For the attached cartridge and the RAM expansions that are enabled now.
void pla_build_tables();
// Draws the pages that the CPU reaches without a call from the handlers, after the shortcuts were switched.
void pla_find_direct_pages();

bool pla_maps_kernal(unsigned config);

// The chip in a page of $D000-$DFFF.
struct io_page {
    memory_read_fn read;
    memory_read_fn peek;
    memory_store_fn store;
};

const io_page &pla_io_page(uint16_t address);
