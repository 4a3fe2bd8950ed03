// The MOS 6525 Tri-Port Interface: three ports, of which the third can turn into an interrupt controller with five
// inputs and the two handshake outputs CA and CB.
#pragma once

#include "core/snapshot.h"
#include "core/types.h"

#include <array>
#include <string>

// In interrupt mode PC holds the interrupt latches and DDRC their mask.
enum tpi_register : uint8_t { tpi_pa, tpi_pb, tpi_pc, tpi_ddra, tpi_ddrb, tpi_ddrc, tpi_cr, tpi_air };

struct tpi_context;

// Every hook may be null but the three port reads. Port values are pin levels, and while a store hook runs the context
// still holds the old ones.
struct tpi_hooks {
    void (*store_port_a)(tpi_context &, uint8_t value) = nullptr;
    void (*store_port_b)(tpi_context &, uint8_t value) = nullptr;
    void (*store_port_c)(tpi_context &, uint8_t value) = nullptr;
    uint8_t (*read_port_a)(tpi_context &) = nullptr; // the finished byte, outputs included
    uint8_t (*read_port_b)(tpi_context &) = nullptr;
    uint8_t (*read_port_c)(tpi_context &) = nullptr;
    void (*restore_port_a)(tpi_context &, uint8_t value) = nullptr; // from a snapshot
    void (*restore_port_b)(tpi_context &, uint8_t value) = nullptr;
    void (*restore_port_c)(tpi_context &, uint8_t value) = nullptr;
    void (*reset_hook)(tpi_context &) = nullptr;
    void (*set_interrupt)(tpi_context &, bool asserted) = nullptr;
};

struct tpi_context {
    // Filled by the owner.
    std::string name; // of the snapshot module
    cpu_clock *clock = nullptr;
    const bool *rmw_flag = nullptr;
    tpi_hooks hooks;

    // For the hooks to read.
    std::array<uint8_t, 8> registers{};
    uint8_t old_port_a = 0xff; // the levels last given to the store hooks
    uint8_t old_port_b = 0xff;
    bool ca = false;
    bool cb = false;

    // The rest is the chip's own.
    uint8_t low_inputs = 0;      // a bit for each of I0 to I4 that was low when last seen
    uint8_t interrupt_stack = 0; // latched and unmasked, but not yet acknowledged
    uint8_t last_read = 0;
};

void tpi_reset(tpi_context &tpi);

// Only the low three bits of the address count.
uint8_t tpi_read(tpi_context &tpi, uint16_t address);
void tpi_store(tpi_context &tpi, uint16_t address, uint8_t value);

// A new level on one of the interrupt inputs 0 to 4.
void tpi_signal_line(tpi_context &tpi, unsigned line, bool high);

// The same without an edge.
void tpi_set_line_state(tpi_context &tpi, unsigned line, bool low);

[[nodiscard]] int tpi_write_snapshot_module(const tpi_context &tpi, snapshot &file);
[[nodiscard]] int tpi_read_snapshot_module(tpi_context &tpi, snapshot &file);
