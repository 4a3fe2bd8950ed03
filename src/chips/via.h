// The MOS 6522 Versatile Interface Adapter: two ports with handshake lines and two timers. The shift register is not
// clocked and timer 2 doesn't count pulses; no drive uses either.
#pragma once

#include "chips/read_clock.h"
#include "core/alarm.h"
#include "core/clock_guard.h"
#include "core/interrupt.h"
#include "core/log.h"
#include "core/snapshot.h"
#include "core/types.h"

#include <array>
#include <string>
#include <vector>

enum via_register : uint8_t {
    via_orb,
    via_ora,
    via_ddrb,
    via_ddra,
    via_t1_low,
    via_t1_high,
    via_t1_latch_low,
    via_t1_latch_high,
    via_t2_low,
    via_t2_high,
    via_sr,
    via_acr,
    via_pcr,
    via_ifr,
    via_ier,
    via_ora_no_handshake,
};

enum class via_line { ca1, ca2, cb1, cb2 };
enum class via_edge { falling, rising };

struct via_context;

// Every hook may be null but the two port reads. Port values are pin levels, and while a store hook runs the context
// still holds the old levels or the old PCR. `handshake` tells whether the access pulses CA2.
struct via_hooks {
    void (*restore_port_a)(via_context &, uint8_t value) = nullptr; // from a snapshot
    void (*restore_port_b)(via_context &, uint8_t value) = nullptr;
    void (*restore_pcr)(via_context &, uint8_t value) = nullptr;
    void (*store_port_a)(via_context &, uint8_t value, bool handshake) = nullptr;
    void (*store_port_b)(via_context &, uint8_t value) = nullptr;
    void (*store_pcr)(via_context &, uint8_t value) = nullptr;
    uint8_t (*read_port_a)(via_context &, bool handshake) = nullptr; // the finished byte, outputs included
    uint8_t (*read_port_b)(via_context &) = nullptr;                 // the pins
    void (*reset_hook)(via_context &) = nullptr;
};

// A timer does nothing per cycle: its count follows from the clock and the reference.
struct via_timer {
    uint16_t latch = 0xffff;
    cpu_clock reference = 0;
    bool armed = false; // an interrupt is to come, at interrupt_clock
    cpu_clock interrupt_clock = 0;
    alarm_entry *alarm = nullptr;
};

// Timer 1's output on PB7, as of the clock up to which it was last worked out.
struct via_pb7_state {
    bool toggle = false;
    bool underflow = false;       // in this very cycle
    bool after_underflow = false; // in the cycle before
    bool forced_high = false;     // a one-shot has run out
    bool underflow_at_acr_write = false;
};

// Alarms refer to the context, so it must stay where it is once it has been initialised.
struct via_context {
    // Filled by the owner before via_init. The chip drives the CPU's IRQ line.
    std::string name;                      // of the alarms and the interrupt source
    std::vector<std::string> module_names; // of the log and the snapshot module, then those of older snapshots
    cpu_clock *clock = nullptr;
    const bool *rmw_flag = nullptr;
    void *owner = nullptr;
    via_hooks hooks;

    // For the hooks to read.
    std::array<uint8_t, 16> registers{}; // without the counts
    uint8_t old_port_a = 0xff;           // the levels last given to the store hooks
    uint8_t old_port_b = 0xff;
    bool ca2 = true;
    bool cb2 = true;

    // The rest is the chip's own.
    via_timer t1;
    via_timer t2;
    via_pb7_state pb7;
    uint8_t input_latch_a = 0;
    uint8_t input_latch_b = 0;
    chip_read_clock reads;
    uint8_t last_read = 0;

    bool enabled = false;
    interrupt_status *interrupts = nullptr;
    unsigned irq_source = 0;
    log_source log = log_default;
};

void via_init(via_context &via, alarm_context &alarms, interrupt_status &interrupts, clock_guard &guard);
void via_reset(via_context &via);

// Leaves the chip inert until its next reset.
void via_disable(via_context &via);

// Only the low four bits of the address count.
uint8_t via_read(via_context &via, uint16_t address);
uint8_t via_peek(via_context &via, uint16_t address);
void via_store(via_context &via, uint16_t address, uint8_t value);

void via_signal_line(via_context &via, via_line line, via_edge edge);

[[nodiscard]] int via_write_snapshot_module(via_context &via, snapshot &file);
[[nodiscard]] int via_read_snapshot_module(via_context &via, snapshot &file);
