/*
 * Fills the page tables that decide, for each memory configuration, which handler serves a read or
 * a store. Every configuration starts as plain RAM, and the ROMs, I/O, cartridge and RAM
 * expansions are then laid over it in that order, each layer replacing handlers of the ones
 * before. Stores have a separate table per VIC-II bank, because RAM that the chip can see needs
 * other handlers. The pages that need no call are worked out last, from the finished handlers.
 */
#include "c64/pla.h"

#include "c64/cias.h"
#include "c64/expansion/c64_256k.h"
#include "c64/expansion/plus256k.h"
#include "c64/expansion/plus60k.h"
#include "c64/fast_paths.h"
#include "c64/io.h"
#include "c64/roms.h"
#include "cartridge/cartridge.h"
#include "cartridge/memory.h"
#include "cartridge/mmc64.h"
#include "sound/sid.h"
#include "video/vicii.h"

// Rebuilt in place, so pointers to these tables stay valid.
std::array<pla_tables, pla_config_count> c64mem_tables;

namespace
{

struct page_range {
    unsigned first;
    unsigned last;
};

constexpr page_range area_0100{0x01, 0x0f};
constexpr page_range area_1000{0x10, 0x7f};
constexpr page_range area_8000{0x80, 0x9f};
constexpr page_range area_a000{0xa0, 0xbf};
constexpr page_range area_c000{0xc0, 0xcf};
constexpr page_range area_d000{0xd0, 0xdf};
constexpr page_range area_e000{0xe0, 0xff};

constexpr io_page vicii_page{vicii_read, vicii_peek, vicii_store};
// The read handler doubles as the peek handler here, as it does for color RAM and the two
// cartridge I/O pages.
constexpr io_page sid_page{sid_read, sid_read, sid_store};
constexpr io_page color_page{c64mem_read_color_ram, c64mem_read_color_ram, c64mem_store_color_ram};

// clang-format off
constexpr std::array<io_page, 16> io_pages{{
    vicii_page, vicii_page, vicii_page, vicii_page,
    sid_page, sid_page, sid_page, sid_page,
    color_page, color_page, color_page, color_page,
    {cia1_read, cia1_peek, cia1_store},
    {cia2_read, cia2_peek, cia2_store},
    {c64io_read_io1, c64io_read_io1, c64io_store_io1},
    {c64io_read_io2, c64io_read_io2, c64io_store_io2},
}};
// clang-format on

bool has_lines(unsigned config, unsigned lines)
{
    return (config & lines) == lines;
}

bool is_ultimax(unsigned config)
{
    // A set bit means an asserted line: this is GAME without EXROM.
    return (config & (pla_game | pla_exrom)) == pla_game;
}

void map_reads(pla_tables &tables, page_range pages, memory_read_fn read)
{
    for (unsigned page = pages.first; page <= pages.last; page++)
        tables.read[page] = read;
}

// Writes the same handler for every VIC-II bank, for pages where the bank makes no difference.
void map_stores(pla_tables &tables, page_range pages, memory_store_fn store)
{
    for (page_table<memory_store_fn> &table : tables.store) {
        for (unsigned page = pages.first; page <= pages.last; page++)
            table[page] = store;
    }
}

void map(pla_tables &tables, page_range pages, memory_read_fn read, memory_store_fn store)
{
    map_reads(tables, pages, read);
    map_stores(tables, pages, store);
}

memory_store_fn ram_store_for(unsigned page, unsigned vic_bank)
{
    constexpr unsigned pages_per_bank = pla_page_count / vic_bank_count;
    // Must come before the bank test: page $FF is also page $3F of bank 3 and would otherwise get
    // that page's handler.
    if (page == 0xff)
        return c64mem_store_ram_page_ff;
    if (page / pages_per_bank != vic_bank)
        return c64mem_store_ram;
    // The page within the bank counts, so for bank 2 page $B9 gives $39 and takes the first case.
    switch (page % pages_per_bank) {
    case 0x39: return vicii_ram_store_39ff;
    case 0x3f: return vicii_ram_store_3fff;
    default: return vicii_ram_store;
    }
}

void map_ram(pla_tables &tables)
{
    tables.read.fill(c64mem_read_ram);
    for (unsigned bank = 0; bank < vic_bank_count; bank++) {
        for (unsigned page = 0; page < pla_page_count; page++)
            tables.store[bank][page] = ram_store_for(page, bank);
    }
    // Comes after the fill, which gave page 0 the ordinary RAM handlers.
    map(tables, {0x00, 0x00}, c64mem_read_zero_page, c64mem_store_zero_page);
}

// In Ultimax mode the computer keeps 4 KB of its RAM and leaves the rest of the address space to the cartridge.
void map_ultimax(pla_tables &tables)
{
    // Pages $00 to $0F are not touched and keep the handlers from `map_ram`.
    map(tables, area_1000, cartridge_ultimax_read_1000, cartridge_ultimax_store_1000);
    map(tables, area_8000, cartridge_read_roml, cartridge_ultimax_store_roml);
    map(tables, area_a000, cartridge_ultimax_read_a000, cartridge_ultimax_store_a000);
    map(tables, area_c000, cartridge_ultimax_read_c000, cartridge_ultimax_store_c000);
    map(tables, area_d000, cartridge_ultimax_read_io, cartridge_ultimax_store_io);
    map(tables, area_e000, cartridge_read_romh, cartridge_ultimax_store_e000);
}

// A store to a ROM goes to the RAM under it.
void map_roms_and_io(pla_tables &tables, unsigned config)
{
    if (has_lines(config, pla_loram | pla_hiram | pla_exrom))
        map(tables, area_8000, cartridge_read_roml, cartridge_store_roml);

    // The cartridge is tested first because it hides BASIC when both conditions hold. BASIC
    // replaces only the reads, so the stores keep their RAM handlers.
    if (has_lines(config, pla_hiram | pla_game))
        map(tables, area_a000, cartridge_read_romh, cartridge_store_romh);
    else if (has_lines(config, pla_loram | pla_hiram))
        map_reads(tables, area_a000, c64rom_basic_read);

    if (pla_maps_kernal(config))
        map_reads(tables, area_e000, c64rom_kernal_read);

    // With both lines low, $D000-$DFFF stays RAM, whatever CHAREN says.
    if (!(config & (pla_loram | pla_hiram)))
        return;
    if (!(config & pla_charen)) {
        map_reads(tables, area_d000, c64rom_chargen_read);
        return;
    }
    for (unsigned page = area_d000.first; page <= area_d000.last; page++)
        map(tables, {page, page}, pla_io_page(page << 8).read, pla_io_page(page << 8).store);
}

// The Expert's RAM takes stores wherever it is seen, and the cartridge leaves Ultimax mode for all addresses not its
// own. That uses the tables of configurations 0 to 7, which must have been built.
void map_expert(pla_tables &tables, unsigned config)
{
    // With EXROM alone asserted, the cartridge appears at $8000 even if the port lines would hide
    // it. Otherwise this only changes the store handler where ROML is already visible.
    if ((config & (pla_game | pla_exrom)) == pla_exrom || tables.read[area_8000.first] == cartridge_read_roml)
        map(tables, area_8000, cartridge_read_roml, cartridge_ultimax_store_roml);
    if (!is_ultimax(config))
        return;
    // Keeping just the port lines gives the configuration with neither GAME nor EXROM. Its number
    // is below 8 and an Ultimax one is not, so building in ascending order has it ready. The
    // copied pages may already hold expansion handlers, which `replace_ram` then leaves as they
    // are.
    const pla_tables &normal = c64mem_tables[config & pla_port_lines];
    for (const page_range pages : {area_1000, area_a000, area_c000}) {
        for (unsigned page = pages.first; page <= pages.last; page++) {
            tables.read[page] = normal.read[page];
            for (unsigned bank = 0; bank < vic_bank_count; bank++)
                tables.store[bank][page] = normal.store[bank][page];
        }
    }
}

// Wherever the pages show the computer's RAM, puts an expansion's handlers in its place. `replace_store` gives the
// handler for one of the computer's own.
template <class store_mapping>
void replace_ram(pla_tables &tables, page_range pages, memory_read_fn read, store_mapping replace_store)
{
    for (unsigned page = pages.first; page <= pages.last; page++) {
        // Reads and stores are tested separately. Under BASIC the read stays with the ROM, while
        // the store goes to the expansion. Pages taken over by a cartridge match neither test.
        if (tables.read[page] == c64mem_read_ram)
            tables.read[page] = read;
        for (unsigned bank = 0; bank < vic_bank_count; bank++) {
            memory_store_fn &store = tables.store[bank][page];
            if (store == ram_store_for(page, bank))
                store = replace_store(store);
        }
    }
}

// The wrapped handler is a template argument and must be known at compile time, hence one case for
// each handler that `ram_store_for` can return. The one left for the end is the plain RAM store.
memory_store_fn plus60k_store_for(memory_store_fn store)
{
    if (store == vicii_ram_store)
        return plus60k_wrapped_store<vicii_ram_store>;
    if (store == vicii_ram_store_39ff)
        return plus60k_wrapped_store<vicii_ram_store_39ff>;
    if (store == vicii_ram_store_3fff)
        return plus60k_wrapped_store<vicii_ram_store_3fff>;
    if (store == c64mem_store_ram_page_ff)
        return plus60k_wrapped_store<c64mem_store_ram_page_ff>;
    return plus60k_store_ram;
}

// PLUS60K and PLUS256K take the VIC-II's mirror pages away from it to make room for a register, which is write-only.
void unmap_vicii_mirrors(pla_tables &tables, memory_store_fn register_in_page_d1)
{
    // The mirror pages read as the high byte of their address, $D2 for $D200, and ignore stores.
    // Page $D1 is then mapped again if the register lies there, and reads as $FF.
    map(
        tables, {0xd1, 0xd3}, [](uint16_t address) -> uint8_t { return address >> 8; }, [](uint16_t, uint8_t) {});
    if (register_in_page_d1)
        map(
            tables, {0xd1, 0xd1}, [](uint16_t) -> uint8_t { return 0xff; }, register_in_page_d1);
}

void map_ram_expansions(pla_tables &tables)
{
    constexpr page_range high_ram{area_1000.first, 0xff};
    // Taken before anything below can replace the handlers of page $D0, which would make the test
    // fail for the second expansion.
    const bool shows_io = tables.read[area_d000.first] == vicii_read;
    // Pages $01 to $0F remain the computer's own RAM with this expansion, as the range starts at
    // $10.
    if (plus60k_enabled) {
        replace_ram(tables, high_ram, plus60k_read_ram, plus60k_store_for);
        const bool shares_page_d0 = plus60k_base == plus60k_base_d040;
        if (shows_io)
            unmap_vicii_mirrors(tables, shares_page_d0 ? nullptr : plus60k_store_latch);
        if (shows_io && shares_page_d0)
            map(tables, {0xd0, 0xd0}, plus60k_read_page_d0, plus60k_store_page_d0);
    }
    if (plus256k_enabled) {
        // Low and high pages have different handlers, so the range is split at $10. Pages that the
        // expansion above has taken over no longer match and stay with it.
        replace_ram(tables, area_0100, plus256k_read_low_ram, [](memory_store_fn) { return plus256k_store_low_ram; });
        replace_ram(tables, high_ram, plus256k_read_ram, [](memory_store_fn) { return plus256k_store_ram; });
        if (shows_io)
            unmap_vicii_mirrors(tables, plus256k_store_register);
    }
    // Page 0 is left out and keeps its handlers, which serve the processor port.
    if (c64_256k_enabled)
        replace_ram(tables, {0x01, 0xff}, c64_256k_read_segment,
                    [](memory_store_fn) { return c64_256k_store_segment; });
}

void find_direct_pages(pla_tables &tables)
{
    for (unsigned page = 0; page < pla_page_count; page++)
        tables.direct[page] = fast_path_direct_page(tables.read[page], page << 8);
    // Needs the loop above to be complete, because it works on the whole table of direct pages.
    fast_path_find_code_limits(tables.read, tables.direct);
    for (unsigned bank = 0; bank < vic_bank_count; bank++) {
        for (unsigned page = 0; page < pla_page_count; page++)
            tables.direct_store[bank][page] = fast_path_direct_store_page(tables.store[bank][page], page, bank);
    }
}

} // namespace

// The configurations are built in ascending order, which `map_expert` relies on, and within each
// one the order of the layers matters.
void pla_build_tables()
{
    for (unsigned config = 0; config < pla_config_count; config++) {
        pla_tables &tables = c64mem_tables[config];
        map_ram(tables);
        if (is_ultimax(config))
            map_ultimax(tables);
        else
            map_roms_and_io(tables, config);
        if (cartridge_memory_type == cartridge_type::expert)
            map_expert(tables, config);
        // Runs after the ROMs and the cartridge are in place, so that only pages still showing RAM
        // are replaced.
        map_ram_expansions(tables);
        // Only stores change, and only where ROML is visible; the reads stay with the cartridge.
        // Coming last, this also overrides the Expert's store handler.
        if (mmc64_enabled && tables.read[area_8000.first] == cartridge_read_roml)
            map_stores(tables, area_8000, mmc64_store_roml);
    }
    pla_find_direct_pages();
}

// The shortcuts' rules decide which pages the CPU reads and stores without a call.
void pla_find_direct_pages()
{
    // Changes no handlers, so it can be run again by itself when only the rules give a different
    // answer.
    for (pla_tables &tables : c64mem_tables)
        find_direct_pages(tables);
}

bool pla_maps_kernal(unsigned config)
{
    // In Ultimax mode the cartridge holds $E000-$FFFF, whatever HIRAM says.
    return (config & pla_hiram) && !is_ultimax(config);
}

const io_page &pla_io_page(uint16_t address)
{
    // Only the low four bits of the page number count: $D400 gives 4, the first SID page, and
    // $DC00 gives 12, which is CIA1.
    return io_pages[(address >> 8) % io_pages.size()];
}
