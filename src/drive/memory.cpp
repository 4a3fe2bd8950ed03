/*
 * Routes a drive processor's loads, stores and peeks through a table of 256-byte pages.
 * drivemem_init clears the table, lays down the ROM, then the board's own map, then a PIA if one
 * is fitted; a later step replaces what an earlier one put in the same page, so their order
 * decides who answers. The fast-path tables are drawn from the finished pages and therefore come
 * last.
 */
#include "drive/memory.h"

#include "c64/fast_paths.h"
#include "drive/context.h"
#include "drive/profdos.h"
#include "drive/rom.h"
#include "monitor/monitor.h"

namespace
{

constexpr unsigned address_space_size = 0x10000;
constexpr unsigned small_ram_size = 0x0800;
constexpr unsigned fdc_buffer_size = 0x0400;
constexpr unsigned fdc_buffer_count = 4;
constexpr uint16_t address_selects_riot2 = 0x80;

// The lambdas capture nothing, so they convert to the plain function pointers that
// drive_io_handlers holds.
template <auto chip, auto read, auto store, auto peek>
constexpr drive_io_handlers chip_io{
    [](drive_context &drive, uint16_t address) { return read(drive.*chip, address); },
    [](drive_context &drive, uint16_t address, uint8_t value) { store(drive.*chip, address, value); },
    [](drive_context &drive, uint16_t address) { return peek(drive.*chip, address); },
};

constexpr auto via1_io = chip_io<&drive_context::via1, via_read, via_store, via_peek>;
constexpr auto via1_2031_io = chip_io<&drive_context::via1_2031, via_read, via_store, via_peek>;
constexpr auto via2_io = chip_io<&drive_context::via2, via_read, via_store, via_peek>;
constexpr auto cia1571_io = chip_io<&drive_context::cia1571, cia_read, cia_store, cia_peek>;
constexpr auto cia1581_io = chip_io<&drive_context::cia1581, cia_read, cia_store, cia_peek>;
constexpr drive_io_handlers wd1770_io{wd1770_read, wd1770_store};
constexpr drive_io_handlers pia_io{drive_pia_read, drive_pia_store};
constexpr drive_io_handlers profdos_io{profdos_read};

// Both RIOTs lie in the same page, so the page table can't tell them apart and bit 7 of the
// address decides at each access: 0x0210 goes to riot1, 0x0290 to riot2.
riot_context &riot_at(drive_context &drive, uint16_t address)
{
    return (address & address_selects_riot2) ? drive.riot2 : drive.riot1;
}

constexpr drive_io_handlers riots_io{
    [](drive_context &drive, uint16_t address) { return riot_read(riot_at(drive, address), address); },
    [](drive_context &drive, uint16_t address, uint8_t value) { riot_store(riot_at(drive, address), address, value); },
};

// Areas are given by their first address and their size.
void map_io(drive_cpu_memory &memory, unsigned first, unsigned size, const drive_io_handlers &io)
{
    // The pages keep a pointer to the handlers, so io must outlive the map, as the constants above
    // do. Assigning a whole drive_page also drops any RAM or ROM pointer that was there.
    for (unsigned address = first; address < first + size; address += drive_page_size)
        memory.pages[address / drive_page_size] = {.io = &io};
}

// RAM that is smaller than its area repeats in it.
void map_ram(drive_cpu_memory &memory, unsigned first, unsigned size, std::span<uint8_t> ram)
{
    for (unsigned address = first; address < first + size; address += drive_page_size) {
        // The size of the RAM must be a non-zero multiple of the page size, or a page would run
        // past its end. With 0x0400 bytes, address 0x1500 lands on offset 0x0100.
        uint8_t *page = &ram[address % ram.size()];
        memory.pages[address / drive_page_size] = {.readable = page, .writable = page};
    }
}

void map_rom(drive_context &drive)
{
    // 32 KB put the start at 0x8000, 12 KB at 0xd000, and a model without a ROM family has size 0
    // and maps nothing. The pages get no writable pointer, so stores to them are dropped.
    const unsigned rom_start = address_space_size - drive_rom_mapped_size(*drive.state.model);
    for (unsigned address = rom_start; address < address_space_size; address += drive_page_size)
        drive.memory.pages[address / drive_page_size] = {.readable = &drive.state.rom[address - drive_rom_base]};
}

// From `first` to the end of the 8 KB block that it lies in.
void map_expansion(drive_context &drive, unsigned first)
{
    // Block 0 is the one at 0x2000, so `first` must not be lower. 0x4800 gives 2 - 1 = 1.
    const unsigned block = first / drive_ram_expansion_size - 1;
    if (!drive.state.ram_expansion_enabled[block])
        return;
    byte_vector &ram = drive.memory.ram_expansion[block];
    // Must come before map_ram, because the pages keep pointers into the vector's storage.
    ram.assign(drive_ram_expansion_size, 0);
    // For 0x4800 the size is 0x2000 - 0x0800 = 0x1800, which ends the area at 0x5fff.
    map_ram(drive.memory, first, drive_ram_expansion_size - first % drive_ram_expansion_size, ram);
}

void map_1541(drive_context &drive)
{
    // Below the ROM, A13 and A14 are not decoded.
    for (const unsigned mirror : {0x0000, 0x2000, 0x4000, 0x6000}) {
        map_ram(drive.memory, mirror, small_ram_size, drivemem_ram(drive));
        map_io(drive.memory, mirror + 0x1800, 0x400, via1_io);
        map_io(drive.memory, mirror + 0x1c00, 0x400, via2_io);
    }
    // Comes after the mirrors and the ROM, since an enabled block takes its whole 8 KB from them:
    // the one at 0x2000 hides mirrored RAM and VIAs, the one at 0x8000 hides ROM.
    for (const unsigned first : {0x2000, 0x4000, 0x6000, 0x8000, 0xa000})
        map_expansion(drive, first);
}

void map_1571(drive_context &drive)
{
    map_ram(drive.memory, 0x0000, 0x1000, drivemem_ram(drive));
    map_io(drive.memory, 0x1800, 0x400, via1_io);
    map_io(drive.memory, 0x1c00, 0x400, via2_io);
    map_io(drive.memory, 0x2000, 0x1000, wd1770_io);
    map_io(drive.memory, 0x4000, 0x4000, cia1571_io);
    // Starts above 0x4000 so that the CIA keeps 0x4000 to 0x47ff.
    map_expansion(drive, 0x4800);
    map_expansion(drive, 0x6000);
    // Mapped after the expansion at 0x6000, so it wins when both are switched on.
    if (drive.state.profdos)
        map_io(drive.memory, 0x6000, 0x2000, profdos_io);
}

void map_1581(drive_context &drive)
{
    map_ram(drive.memory, 0x0000, 0x2000, drivemem_ram(drive));
    map_io(drive.memory, 0x4000, 0x2000, cia1581_io);
    map_io(drive.memory, 0x6000, 0x2000, wd1770_io);
}

void map_2031(drive_context &drive)
{
    for (const unsigned mirror : {0x0000, 0x2000, 0x4000, 0x6000})
        map_ram(drive.memory, mirror, small_ram_size, drivemem_ram(drive));
    map_io(drive.memory, 0x1800, 0x400, via1_2031_io);
    map_io(drive.memory, 0x1c00, 0x400, via2_io);
}

// Zero page and stack share the 256 bytes inside the two RIOTs. All other RAM is shared with the disk controller.
void map_fdc_board(drive_context &drive)
{
    drive_cpu_memory &memory = drive.memory;
    const std::span<uint8_t> ram = drivemem_ram(drive);
    // Pages 0 and 1 are the same bytes here, so the stack starts at offset 0 and not at the usual
    // 0x100.
    memory.stack_page = ram.data();
    for (const unsigned mirror : {0x0000, 0x0400, 0x0800, 0x0c00}) {
        map_ram(memory, mirror, 0x200, ram.first(drive_page_size));
        map_io(memory, mirror + 0x200, 0x200, riots_io);
    }
    for (unsigned buffer = 0; buffer < fdc_buffer_count; buffer++) {
        // Buffer 0 takes RAM offsets 0x0100 to 0x04ff and answers from 0x1000; buffer 3 takes
        // 0x0d00 to 0x10ff and answers from 0x4000. Each repeats four times in its 4 KB.
        const std::span<uint8_t> bytes = ram.subspan(drive_page_size + buffer * fdc_buffer_size, fdc_buffer_size);
        map_ram(memory, (buffer + 1) * 0x1000, 0x1000, bytes);
    }
}

const monitor_io_area riot_areas[] = {{"RIOT1", 0x0200, 0x021f}, {"RIOT2", 0x0280, 0x029f}};
const monitor_io_area areas_1541[] = {{"VIA1", 0x1800, 0x180f}, {"VIA2", 0x1c00, 0x1c0f}};
const monitor_io_area areas_1551[] = {{"TPI", 0x4000, 0x4007}};
const monitor_io_area areas_1571[] = {
    {"VIA1", 0x1800, 0x180f}, {"VIA2", 0x1c00, 0x1c0f}, {"WD1770", 0x2000, 0x2003}, {"CIA", 0x4000, 0x400f}};
const monitor_io_area areas_1581[] = {{"CIA", 0x4000, 0x400f}, {"WD1770", 0x6000, 0x6003}};

struct board_layout {
    size_t ram_size;
    void (*map)(drive_context &);
    std::span<const monitor_io_area> io_areas;
};

// In the order of drive_board.
constexpr board_layout layouts[] = {
    {0, nullptr, {}},
    {small_ram_size, map_1541, areas_1541},
    {small_ram_size, nullptr, areas_1551},
    {small_ram_size, map_1571, areas_1571},
    {0x2000, map_1581, areas_1581},
    {small_ram_size, map_2031, areas_1541},
    {drive_page_size + fdc_buffer_count * fdc_buffer_size, map_fdc_board, riot_areas},
};

const board_layout &layout_of(const drive_context &drive)
{
    // The enumerator is the index, so a new drive_board value needs its entry at the same position
    // in layouts.
    return layouts[static_cast<size_t>(drive.state.model->board)];
}

// On an open bus the CPU finds the last byte that it fetched, which is the high byte of the address.
uint8_t read_unwatched(drive_context &drive, uint16_t address)
{
    const drive_page &page = drive.memory.pages[address / drive_page_size];
    if (page.io)
        return page.io->read(drive, address);
    return page.readable ? page.readable[address % drive_page_size] : address >> 8;
}

} // namespace

void drivemem_init(drive_context &drive)
{
    drive.memory.pages.fill({});
    // Set before the board's map runs, because map_fdc_board replaces it.
    drive.memory.stack_page = &drive.memory.ram[drive_page_size];
    map_rom(drive);
    if (const auto map = layout_of(drive).map)
        map(drive);
    // Has to follow the board's map: on a 1571 these pages already hold the CIA or expansion RAM,
    // which the PIA overrides.
    if (drive_pia_is_fitted(drive.state))
        map_io(drive.memory, 0x5000, 0x1000, pia_io);
    fast_path_find_drive_pages(drive.memory);
}

std::span<uint8_t> drivemem_ram(drive_context &drive)
{
    // A view into drive.memory, from empty for the first layout up to the whole array for the
    // 1581.
    return std::span(drive.memory.ram).first(layout_of(drive).ram_size);
}

uint8_t drivemem_read(drive_context &drive, uint16_t address)
{
    // Recorded here and not in read_unwatched, which peeks use too.
    if (drive.memory.watching) [[unlikely]]
        mon_watch_record_load(address, mon_drive_to_memspace(drive.state.index));
    return read_unwatched(drive, address);
}

void drivemem_store(drive_context &drive, uint16_t address, uint8_t value)
{
    if (drive.memory.watching) [[unlikely]]
        mon_watch_record_store(address, mon_drive_to_memspace(drive.state.index));
    const drive_page &page = drive.memory.pages[address / drive_page_size];
    // ROM and open bus have neither pointer, and a chip may lack a store handler, as profdos_io
    // does; the byte is then dropped.
    if (page.writable)
        page.writable[address % drive_page_size] = value;
    else if (page.io && page.io->store)
        page.io->store(drive, address, value);
}

uint8_t drivemem_peek(drive_context &drive, uint16_t address)
{
    const drive_io_handlers *io = drive.memory.pages[address / drive_page_size].io;
    return io && io->peek ? io->peek(drive, address) : read_unwatched(drive, address);
}

std::vector<monitor_io_area> drivemem_io_area_list(const drive_context &drive)
{
    const std::span<const monitor_io_area> areas = layout_of(drive).io_areas;
    if (areas.empty())
        log_error(log_default, "DRIVEMEM: Unknown drive type `%i'.", drive.state.type);
    return {areas.begin(), areas.end()};
}
