/*
 * Gives the CPU its view of memory through tables with one entry for each 256-byte page. The
 * processor port and the cartridge lines combine into a configuration number, which together with
 * the VIC-II's bank picks the tables that c64mem_current points to. A change to any of these, or
 * to watching, has to be followed by a new selection, or accesses go on through the old tables.
 * While watching is on, the tables lead to functions that record an access and then pass it to the
 * real configuration.
 */
#include "c64/memory.h"

#include "c64/expansion/c64_256k.h"
#include "c64/expansion/dqbb.h"
#include "c64/expansion/plus256k.h"
#include "c64/expansion/ramcart.h"
#include "c64/fast_paths.h"
#include "c64/pla.h"
#include "c64/processor_port.h"
#include "c64/reu/reu.h"
#include "c64/roms.h"
#include "cartridge/memory.h"
#include "cartridge/mmc64.h"
#include "core/machine_state.h"
#include "core/ram_pattern.h"
#include "core/shortcuts.h"
#include "monitor/monitor.h"
#include "video/vicii.h"

#include <algorithm>

std::array<uint8_t, 0x10000> c64_ram;
std::array<uint8_t, c64_color_ram_size> c64_color_ram;
// Holds bare pointers into tables that live elsewhere, so those tables must outlast the selection.
c64mem_selection c64mem_current;

namespace
{

// Configuration 0 has neither port lines nor cartridge lines set.
constexpr unsigned all_ram_config = 0;
constexpr uint16_t last_port_address = 0x0001;

// The VIC-II sees the character ROM at $1000-$1FFF of banks 0 and 2.
constexpr uint16_t chargen_window_mask = 0x7000;
// The mask leaves out bit 15, so one comparison covers both banks: $1234 and $9234 both give
// $1000, while $5234 gives $5000 and sees RAM.
constexpr uint16_t chargen_window = 0x1000;

// BASIC's and the KERNAL's pointers in the zero page.
constexpr uint16_t program_start_pointer = 0x2b;
constexpr uint16_t variables_pointer = 0x2d;
constexpr uint16_t arrays_pointer = 0x2f;
constexpr uint16_t arrays_end_pointer = 0x31;
constexpr uint16_t load_start_pointer = 0xac;
constexpr uint16_t load_end_pointer = 0xae;

unsigned pla_config = pla_port_lines;
// Stores depend on the bank because some pages have to tell the VIC-II about changes it can see;
// reads do not depend on it.
unsigned vic_bank = 0;
bool watching = false;

// The high byte picks the page's function, which still gets the full address: $D020 goes to entry
// $D0.
uint8_t read_in(unsigned config, uint16_t address)
{
    return c64mem_tables[config].read[address >> 8](address);
}

void store_in(unsigned config, uint16_t address, uint8_t value)
{
    c64mem_tables[config].store[vic_bank][address >> 8](address, value);
}

// Goes to the tables of the configuration directly. Going through c64mem_current would lead
// straight back here.
uint8_t read_watched(uint16_t address)
{
    mon_watch_record_load(address, memspace::computer);
    return read_in(pla_config, address);
}

void store_watched(uint16_t address, uint8_t value)
{
    mon_watch_record_store(address, memspace::computer);
    store_in(pla_config, address, value);
}

// Watchpoints see every access to data; instructions are fetched as ever.
void select_watch_tables()
{
    // The tables are static because c64mem_current keeps pointing to them after the return. The
    // one for direct stores is left without entries, so that no store finds a way past the
    // recorder.
    static page_table<memory_read_fn> read;
    static page_table<memory_store_fn> store;
    static page_table<c64mem_direct_page> direct;
    static const page_table<c64mem_direct_store_page> direct_store{};
    read.fill(read_watched);
    store.fill(store_watched);
    // Derived from the current configuration, so this must run again whenever that changes, even
    // while watching stays on.
    std::ranges::transform(c64mem_tables[pla_config].direct, direct.begin(), fast_path_watched_page);
    c64mem_current.read = read.data();
    c64mem_current.store = store.data();
    c64mem_current.direct = direct.data();
    c64mem_current.direct_store = direct_store.data();
}

void select_tables()
{
    c64mem_current.zero_page = fast_path_zero_page_ram(watching);
    if (watching) [[unlikely]] {
        select_watch_tables();
        return;
    }
    const pla_tables &tables = c64mem_tables[pla_config];
    c64mem_current.read = tables.read.data();
    c64mem_current.store = tables.store[vic_bank].data();
    c64mem_current.direct = tables.direct.data();
    c64mem_current.direct_store = tables.direct_store[vic_bank].data();
}

void build_and_select_tables()
{
    pla_build_tables();
    select_tables();
}

// If both expansions are on, the 256K one takes precedence; store_zero_page_ram tests them in the
// same order, so that reads and stores reach the same memory.
uint8_t read_zero_page_ram(uint16_t address)
{
    if (c64_256k_enabled)
        return c64_256k_read_segment(address);
    return plus256k_enabled ? plus256k_read_low_ram(address) : c64_ram[address];
}

// The zero page lies in the VIC-II's bank 0, so only with that bank selected does a store to the
// built-in RAM go through the VIC-II.
void store_zero_page_ram(uint16_t address, uint8_t value)
{
    if (c64_256k_enabled) [[unlikely]]
        c64_256k_store_segment(address, value);
    else if (plus256k_enabled) [[unlikely]]
        plus256k_store_low_ram(address, value);
    else if (vic_bank == 0)
        vicii_ram_store(address, value);
    else
        c64_ram[address] = value;
}

// The port is inside the CPU, which leaves the data bus alone: the RAM below gets what the VIC-II had put there.
[[gnu::noinline]] void store_port(uint16_t address, uint8_t value)
{
    // The RAM is written before the port, since the port's new value may switch the configuration.
    store_zero_page_ram(address, vicii_read_phi1());
    // The argument is 1 for an ordinary store and 2 while a read-modify-write instruction is
    // storing.
    if (vic_bank != 0)
        vicii_catch_up(maincpu_rmw_flag + 1);
    c64_processor_port_store(address, value);
}

// Low byte first: $01 at $2B and $08 at $2C give $0801. The watchpoints do not see these reads.
uint16_t read_pointer(uint16_t address)
{
    return read_zero_page_ram(address) | read_zero_page_ram(address + 1) << 8;
}

// The choice is made once for both bytes. Without banked low RAM they go straight to c64_ram, past
// the VIC-II.
void store_pointer(uint16_t address, uint16_t value)
{
    const memory_store_fn store = fast_path_low_ram_banked() ? store_zero_page_ram : c64mem_store_ram;
    store(address, value);
    store(address + 1, value >> 8);
}

} // namespace

// The mask drops both cartridge lines and keeps the port's, so the access goes as if no cartridge
// were plugged in, without changing the selected tables.
uint8_t c64mem_read_without_cartridge(uint16_t address)
{
    return read_in(pla_config & pla_port_lines, address);
}

void c64mem_store_without_cartridge(uint16_t address, uint8_t value)
{
    store_in(pla_config & pla_port_lines, address, value);
}

void c64mem_store_all_ram(uint16_t address, uint8_t value)
{
    store_in(all_ram_config, address, value);
}

// Reaches the I/O page whether or not the current configuration maps it.
uint8_t c64mem_read_io(uint16_t address)
{
    return pla_io_page(address).read(address);
}

void c64mem_store_io(uint16_t address, uint8_t value)
{
    pla_io_page(address).store(address, value);
}

// The CPU's loop reads and stores plain RAM without these two, and the zero page without the next two where
// c64/fast_paths.h lets it.
uint8_t c64mem_read_ram(uint16_t address)
{
    return c64_ram[address];
}

void c64mem_store_ram(uint16_t address, uint8_t value)
{
    c64_ram[address] = value;
}

uint8_t c64mem_read_zero_page(uint16_t address)
{
    return address <= last_port_address ? c64_processor_port_read(address) : read_zero_page_ram(address);
}

void c64mem_store_zero_page(uint16_t address, uint8_t value)
{
    if (address <= last_port_address) [[unlikely]]
        store_port(address, value);
    else
        store_zero_page_ram(address, value);
}

// Page $FF ends the VIC-II's last bank, whose offset $3FFF is address $FFFF, so only that bank
// needs the special store. The byte is in RAM before the DMA starts, so that a transfer which
// reads this address finds the new value.
void c64mem_store_ram_page_ff(uint16_t address, uint8_t value)
{
    if (vic_bank == vic_bank_count - 1)
        vicii_ram_store_3fff(address, value);
    else
        c64_ram[address] = value;
    if (address == reu_trigger_address)
        reu_dma(reu_trigger::ff00_store);
}

// The colour RAM is four bits wide; the other four keep what the VIC-II left on the bus.
uint8_t c64mem_read_color_ram(uint16_t address)
{
    // With $A7 on the bus and 5 in the colour RAM the result is $A5. The remainder makes addresses
    // past the end wrap round.
    return (vicii_read_phi1() & 0xf0) | c64_color_ram[address % c64_color_ram_size];
}

void c64mem_store_color_ram(uint16_t address, uint8_t value)
{
    c64_color_ram[address % c64_color_ram_size] = value & 0x0f;
}

void c64mem_init()
{
    clock_guard_add_callback(maincpu_clock_guard,
                             [](cpu_clock amount, void *) { c64_processor_port_clock_overflow(amount); });

    // The direct pages must be found before the selection, because the watch tables are derived
    // from them.
    shortcuts_add_listener([] {
        pla_find_direct_pages();
        select_tables();
    });

    // A machine that starts by playing a history back runs without a first reset.
    build_and_select_tables();
}

// Changes only the contents of memory; the configuration stays until the reset that follows a hard
// reset's call.
void c64mem_powerup()
{
    ram_fill_init_pattern(c64_ram);
    cartridge_memory.ram.fill(0xff);
}

// The cartridge lines are cleared before the expansions set up their configuration. The other way
// round, this would wipe out the lines they had just set.
void c64mem_build_tables()
{
    build_and_select_tables();
    vicii_set_chargen_window(chargen_window_mask, chargen_window);

    c64_processor_port_reset();
    cartridge_config.exrom = false;
    cartridge_config.game = false;
    c64mem_update_config();

    cartridge_init_config();
    ramcart_init_config();
    dqbb_init_config();
    if (mmc64_enabled)
        mmc64_init_config();
}

// With data $35 and direction $2F the low three lines are 101. With direction $2D the middle one
// becomes an input and reads as 1, which gives 111 whatever its data bit holds.
void c64mem_update_config()
{
    // A line of the port that is an input is pulled high.
    pla_config = ((c64_processor_port.data | ~c64_processor_port.direction) & pla_port_lines) |
                 (cartridge_config.exrom ? pla_exrom : 0) | (cartridge_config.game ? pla_game : 0);
    c64_update_processor_port();
    select_tables();
}

void c64mem_set_exrom(int level)
{
    // The line is active low: level 0 is stored as true, which sets its bit in the configuration.
    cartridge_config.exrom = level == 0;
    c64mem_update_config();
}

// The bank is an index into the store tables, so it must be below vic_bank_count.
void c64mem_set_vic_bank(int bank)
{
    vic_bank = bank;
    select_tables();
    vicii_set_video_bank(bank);
}

void c64mem_switch_watch_tables(bool on)
{
    watching = on;
    select_tables();
}

// The CPU's loop asks this on a BRK opcode, so that the same byte in RAM or in a cartridge is not
// taken for a trap.
bool c64mem_kernal_is_mapped(uint16_t address)
{
    return address >= c64_kernal_address && pla_maps_kernal(pla_config);
}

basic_bounds c64mem_get_basic_bounds()
{
    return {read_pointer(program_start_pointer), read_pointer(variables_pointer)};
}

// Leaves memory as after loading a program: variables and arrays are empty, so their pointers all
// equal the end. For $0801 to $0900, $2B and $AC get $0801, and $2D, $2F, $31 and $AE get $0900.
void c64mem_set_basic_bounds(uint16_t start, uint16_t end)
{
    for (const uint16_t pointer : {program_start_pointer, load_start_pointer})
        store_pointer(pointer, start);
    for (const uint16_t pointer : {variables_pointer, arrays_pointer, arrays_end_pointer, load_end_pointer})
        store_pointer(pointer, end);
}
