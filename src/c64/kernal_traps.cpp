#include "c64/kernal_traps.h"

#include "c64/c64.h"
#include "c64/roms.h"

#include <utility>

namespace
{

// Where both KERNALs keep things.
constexpr uint16_t status_address = 0x0090;
constexpr uint16_t held_flag_address = 0x0094;
constexpr uint16_t held_byte_address = 0x0095;
constexpr uint16_t serial_byte_address = 0x00a4;
constexpr uint16_t keyboard_count_address = 0x00c6;
constexpr uint16_t keyboard_buffer_address = 0x0277;

constexpr rom_trap kernal_trap(const char *name, uint16_t address, uint16_t resume_address,
                               std::array<uint8_t, 3> check_bytes, bool (*handler)())
{
    return {name, address, resume_address, check_bytes, handler, c64rom_trap_read, c64rom_trap_store};
}

constexpr tape_init_parameters tape_parameters(std::span<const rom_trap> traps, uint16_t irq_save_address)
{
    return {
        .buffer_pointer_address = 0x00b2,
        .status_address = status_address,
        .verify_flag_address = 0x0093,
        .irq_save_address = irq_save_address,
        .irq_value = 0,
        .start_pointer_address = 0x00c1,
        .end_pointer_address = 0x00ae,
        .keyboard_buffer_address = keyboard_buffer_address,
        .keyboard_count_address = keyboard_count_address,
        .traps = traps,
        .pulse_bounds = {288, 432, 440, 584, 592, 800},
    };
}

// The standard KERNAL sends both kinds of byte from $95, where CIOUT also holds one back. Its routines all leave
// through the RTS at $EDAB.
constexpr rom_trap standard_serial_traps[] = {
    kernal_trap("SerialListen", 0xed24, 0xedab, {0x20, 0x97, 0xee}, serial_trap_attention),
    kernal_trap("SerialSaListen", 0xed37, 0xedab, {0x20, 0x8e, 0xee}, serial_trap_attention),
    kernal_trap("SerialSendByte", 0xed41, 0xedab, {0x20, 0x97, 0xee}, serial_trap_send_byte),
    kernal_trap("SerialReceiveByte", 0xee14, 0xedab, {0xa9, 0x00, 0x85}, serial_trap_receive_byte),
    kernal_trap("SerialReady", 0xeea9, 0xedab, {0xad, 0x00, 0xdd}, serial_trap_ready),
};

constexpr rom_trap standard_tape_traps[] = {
    kernal_trap("TapeFindHeader", 0xf72f, 0xf732, {0x20, 0x41, 0xf8}, tape_trap_find_header),
    kernal_trap("TapeReceive", 0xf8a1, 0xfc93, {0x20, 0xbd, 0xfc}, tape_trap_receive),
};

// The free KERNAL sends every byte from $A4 and keeps what CIOUT holds back in $95, which it never moves to $A4.
// All its ATN bytes go out through one routine, and so do all its data bytes; the sites are behind the pushes of X
// and Y, so that the common exit at $FAA6 pulls them again and clears the flag of a held byte.
constexpr uint16_t free_exit = 0xfaa6;
constexpr rom_trap free_serial_traps[] = {
    kernal_trap("SerialAttention", 0xfac2, free_exit, {0x20, 0x7c, 0xee}, serial_trap_attention_to_present_unit),
    kernal_trap("SerialSendByte", 0xf0d9, free_exit, {0x20, 0x97, 0xee}, serial_trap_send_byte),
    kernal_trap("SerialReceiveByte", 0xef21, 0xef7c, {0xa5, 0xa3, 0xc9}, serial_trap_receive_byte),
    kernal_trap("SerialReady", 0xfb95, free_exit, {0x08, 0x78, 0x20}, serial_trap_ready),
};

// The free KERNAL's tape loader first tells the recording's format from its pulses, and looks for the next header
// again when one does not match. Both go on at its test of the header's type; the data goes on at its success.
constexpr uint16_t free_header_test = 0xf001;
constexpr rom_trap free_tape_traps[] = {
    kernal_trap("TapeFindHeader", 0xe987, free_header_test, {0x20, 0x5f, 0xed}, tape_trap_find_header),
    kernal_trap("TapeFindNextHeader", 0xefe3, free_header_test, {0x20, 0x4c, 0xf0}, tape_trap_find_header),
    kernal_trap("TapeReceive", 0xf020, 0xf040, {0x20, 0x33, 0xed}, tape_trap_load),
};

constexpr kernal_trap_table standard_table{
    .kernal = "the standard KERNAL",
    .serial = standard_serial_traps,
    .serial_layout = {status_address, held_byte_address, held_byte_address, held_flag_address, held_byte_address,
                      serial_byte_address},
    .tape = tape_parameters(standard_tape_traps, 0x029f),
};

constexpr kernal_trap_table free_table{
    .kernal = "the free KERNAL",
    .serial = free_serial_traps,
    .serial_layout = {status_address, serial_byte_address, serial_byte_address, held_flag_address, held_byte_address,
                      serial_byte_address},
    .tape = tape_parameters(free_tape_traps, 0),
};

constexpr kernal_trap_table no_table{
    .kernal = nullptr,
    .serial = {},
    .serial_layout = standard_table.serial_layout,
    .tape = tape_parameters({}, 0),
};

constexpr const kernal_trap_table *known_tables[] = {&standard_table, &free_table};

const kernal_trap_table *chosen;

bool fits(const kernal_trap_table &table)
{
    return traps_fit(table.serial) && traps_fit(table.tape.traps);
}

} // namespace

const kernal_trap_table &kernal_traps_choose()
{
    const kernal_trap_table *table = &no_table;
    for (const kernal_trap_table *known : known_tables) {
        if (fits(*known)) {
            table = known;
            break;
        }
    }
    if (table != std::exchange(chosen, table)) {
        if (table->kernal)
            log_message(c64_log, "KERNAL traps: those of %s.", table->kernal);
        else
            log_message(c64_log, "No trap table fits this KERNAL, so it runs without traps.");
    }
    return *table;
}

void kernal_traps_follow_new_kernal()
{
    if (!chosen)
        return;
    const kernal_trap_table &table = kernal_traps_choose();
    serial_set_traps(table.serial, table.serial_layout);
    tape_set_kernal(table.tape);
}

bool kernal_traps_fit_standard_kernal()
{
    return chosen == &standard_table;
}
