// What the VIC-II sees of the machine's memory, and the CPU's stores into it.
#include "video/vicii/chip.h"

#include "c64/fast_paths.h"
#include "c64/memory.h"
#include "c64/roms.h"
#include "cartridge/memory.h"

#include <algorithm>

namespace
{

// Translates the chip's addresses within its video bank into pointers to RAM, character ROM or
// cartridge ROM, and keeps the pointers used for fetching and drawing up to date. A change of
// bank, RAM or character window ends in vicii_update_fetch_pointers, which queues new graphics
// pointers at the beam's column. CPU stores first run the fetches and the drawing that are due, so
// that these still see the old bytes; stores to the two idle addresses are then passed on to the
// picture. vicii_read_phi1 works out from the cycle alone which access the chip makes in its own
// half.
constexpr unsigned block_size = 0x1000; // RAM, character ROM and cartridge change places in blocks of this size
constexpr unsigned bitmap_size = 0x2000;
constexpr unsigned ultimax_window = 0x3000; // shows the upper half of ROMH
constexpr unsigned refresh_page = 0x3f00;
constexpr size_t idle_write_log_size = 64;

// The first-half accesses of a line.
constexpr int first_refresh_cycle = 10;
constexpr int refreshes_per_line = 5;
constexpr uint8_t extra_cycle_bus_value = 0x40;

// The cycle of the store lies one before the clock, or two for the first write of a
// read-modify-write instruction: at clock 100, 99 or 98. The minimum keeps it from going below
// zero.
cpu_clock write_clock()
{
    return maincpu_clock - std::min(cpu_clock(maincpu_rmw_flag + 1), maincpu_clock);
}

void catch_up_for_ram_store(uint16_t address, uint8_t value)
{
    for (bool ran = true; ran;) {
        // Computed afresh in each round, so that a clock moved by the handlers counts. The loop
        // ends when neither a fetch nor a line to draw is due.
        const cpu_clock clock = write_clock();
        ran = clock >= vicii.fetch_clock;
        if (ran) {
            // A fetch in the very cycle of the write sees the new value.
            if (clock == vicii.fetch_clock)
                vicii_ram(address) = value;
            // The handler may go on from the check to read sprite data later than this store,
            // although RAM gets the value only after the return. check_sprites therefore puts it
            // there in time.
            if (vicii.fetch_state == vicii_fetch_state::sprite_check)
                vicii.pending_store = {clock, address, value};
            vicii_raster_fetch_alarm(maincpu_clock - vicii.fetch_clock);
            vicii.pending_store.reset();
        }
        if (write_clock() >= vicii.draw_clock) {
            vicii_raster_draw_alarm();
            ran = true;
        }
    }
}

void follow_idle_store(unsigned offset, uint8_t value)
{
    if (vicii.idle_byte_source == offset)
        vicii_change_foreground(vicii_column(vicii_cycle_at(maincpu_clock)), vicii.idle_byte, value);
}

uint8_t read_bank_phi1(unsigned offset)
{
    return vicii_ram(vicii.video_bank_phi1 + offset);
}

uint8_t read_graphics_phi1(int column)
{
    const int mode = vicii.raster.video_mode;
    if (vicii.idle_state)
        return read_bank_phi1(mode & mode_bit_extended ? extended_idle_address : idle_address);
    return vicii_graphics_byte(mode, column);
}

} // namespace

// The pointer holds only to the end of its 4K block, as the next block may lie in other memory. In
// Ultimax mode the character ROM is out of sight.
const uint8_t *vicii_memory_at(vicii_phase phase, unsigned offset)
{
    const bool first_half = phase == vicii_phase::phi1;
    const unsigned address = (first_half ? vicii.video_bank_phi1 : vicii.video_bank_phi2) + offset;

    if (first_half ? cartridge_config.ultimax_phi1 : cartridge_config.ultimax_phi2) {
        if (offset >= ultimax_window) {
            const auto &romh = cartridge_memory.romh_banks;
            const size_t bank = cartridge_config.romh_bank * cartridge_bank_size % romh.size();
            return &romh[bank + block_size + offset % block_size];
        }
    } else if ((address & vicii.chargen_mask) == vicii.chargen_value) {
        // With a mask of $7000 and a value of $1000, the addresses $1800 and $9800 both lead to
        // offset $800 of the ROM.
        return &c64_chargen_rom[offset % block_size];
    }
    return &vicii_ram(address);
}

unsigned vicii_idle_offset()
{
    return vicii.registers[reg_control_1] & control_1_extended_color ? extended_idle_address : idle_address;
}

uint8_t vicii_read_idle_byte(unsigned offset)
{
    return vicii_ram(vicii.video_bank_phi2 + offset);
}

void vicii_update_fetch_pointers(int cycle)
{
    const int column = vicii_column(cycle);
    vicii.screen_ptr = vicii_memory_at(vicii_phase::phi2, vicii_matrix_offset());
    vicii.sprite_pointer_base = vicii_memory_at(vicii_phase::phi1, vicii_matrix_offset());

    if (vicii.idle_byte_source && vicii.video_bank_phi2 != vicii.latest_video_bank)
        vicii_change_foreground(column, vicii.idle_byte, vicii_read_idle_byte(*vicii.idle_byte_source));
    vicii.latest_video_bank = vicii.video_bank_phi2;

    const bool whole_line = column <= 0 && maincpu_clock < vicii.draw_clock;
    // Compares with the pointer handed over last, not with the one in use, which may still wait
    // for an earlier change. Before the first column of an undrawn line it is handed over even if
    // unchanged.
    const auto hand_over = [&](const uint8_t *vicii_graphics_pointers::*pointer, unsigned offset) {
        const uint8_t *memory = vicii_memory_at(vicii_phase::phi1, offset);
        if (whole_line || memory != vicii.latest_graphics.*pointer)
            vicii_change_foreground(column, vicii.graphics.*pointer, memory);
        vicii.latest_graphics.*pointer = memory;
    };
    // Bits 1 to 3 count in steps of 2K: $18 gives $2000, which is also the upper bitmap. The
    // bitmap needs two pointers because it spans two blocks.
    const unsigned characters = (vicii.registers[reg_memory] & 0x0e) << 10;
    hand_over(&vicii_graphics_pointers::char_ptr, characters);
    hand_over(&vicii_graphics_pointers::bitmap_low_ptr, characters & bitmap_size);
    hand_over(&vicii_graphics_pointers::bitmap_high_ptr, (characters & bitmap_size) + block_size);
}

void vicii_update_fetch_pointers_now()
{
    if (vicii.initialized)
        vicii_update_fetch_pointers(vicii_cycle_at(maincpu_clock));
}

void vicii_set_video_bank(int bank)
{
    // What is due before the store has to be fetched and drawn from the old bank.
    vicii_reach_store_cycle();
    vicii.video_bank_phi1 = vicii.video_bank_phi2 = (bank & 3) * video_bank_size;
    vicii_update_fetch_pointers_now();
}

void vicii_set_ram_base(std::span<uint8_t> ram)
{
    vicii_catch_up_for_store();
    // Only the pointer is kept, so the memory has to outlive its use here, until the next call
    // replaces it.
    vicii.ram_base = ram.data();
    // Near the end of an expansion's memory there is room for one bank only.
    vicii.ram_mask = (ram.size() >= c64_ram.size() ? c64_ram.size() : video_bank_size) - 1;
    vicii_update_fetch_pointers_now();
    // The expansion's memory is about to go, so no pointer into it may wait for the rest of the line.
    if (ram.data() == c64_ram.data())
        vicii.raster.changes.apply_all();
}

void vicii_set_chargen_window(uint16_t mask, uint16_t value)
{
    vicii.chargen_mask = mask;
    vicii.chargen_value = value;
    vicii_update_fetch_pointers_now();
}

// Where the chip is quiet, the CPU's loop stores without calling this.
void vicii_ram_store(uint16_t address, uint8_t value)
{
    if (!fast_path_vicii_is_quiet(maincpu_clock)) [[unlikely]]
        catch_up_for_ram_store(address, value);
    vicii_ram(address) = value;
}

void vicii_ram_store_39ff(uint16_t address, uint8_t value)
{
    vicii_ram_store(address, value);
    // The address counts in each of the four banks, but the picture changes only if the idle byte
    // on show comes from this offset.
    if (address % video_bank_size == extended_idle_address)
        follow_idle_store(extended_idle_address, value);
}

void vicii_ram_store_3fff(uint16_t address, uint8_t value)
{
    vicii_ram_store(address, value);
    if (address % video_bank_size != idle_address)
        return;
    follow_idle_store(idle_address, value);
    if (!vicii_has_sprites())
        return;
    // When the log is full, the newest entry gives way and the older ones stay. check_sprites
    // starts an empty one.
    if (vicii.idle_write_log.size() == idle_write_log_size)
        vicii.idle_write_log.pop_back();
    vicii.idle_write_log.push_back({maincpu_clock, address, value});
}

uint8_t vicii_read_phi1()
{
    vicii_catch_up(0);
    const int cycle = vicii_cycle_at(maincpu_clock);
    if (cycle >= first_refresh_cycle && cycle < first_graphics_cycle) {
        const int refreshes = refreshes_per_line * vicii_line_at(maincpu_clock) + cycle - first_refresh_cycle;
        return read_bank_phi1(refresh_page + uint8_t(0xff - refreshes));
    }
    const int column = vicii_column(cycle);
    if (column >= 0 && column < raster_columns)
        return read_graphics_phi1(column);

    // The NTSC chips have their extra cycles just before the pointer of sprite 0, which is read in every second cycle
    // from there on, across the end of the line.
    const int pointer_0_cycle = vicii_sprite_pointer_cycle(0);
    if (cycle >= sprite_0_pointer_cycle && cycle < pointer_0_cycle)
        return extra_cycle_bus_value;
    // Adding a whole line keeps the difference positive. With 63 cycles and the pointer of sprite
    // 0 in cycle 57, cycle 0 is slot 6, the pointer of sprite 3.
    const int slot = (cycle + vicii.cycles_per_line - pointer_0_cycle) % vicii.cycles_per_line;
    if (slot < 2 * raster_sprite_count && slot % 2 == 0)
        return read_bank_phi1(vicii_matrix_offset() + sprite_pointers_offset + slot / 2);
    return read_bank_phi1(idle_address);
}
