// The MOS 6526 Complex Interface Adapter: two ports, two timers, a time-of-day clock and a shift register. Whatever
// leaves the chip goes through hooks that its owner fills.
#pragma once

#include "chips/cia_timer.h"
#include "core/alarm.h"
#include "core/clock_guard.h"
#include "core/interrupt.h"
#include "core/log.h"
#include "core/snapshot.h"
#include "core/types.h"

#include <array>
#include <string>

enum cia_register : uint8_t {
    cia_pra,
    cia_prb,
    cia_ddra,
    cia_ddrb,
    cia_ta_low,
    cia_ta_high,
    cia_tb_low,
    cia_tb_high,
    cia_tod_tenths,
    cia_tod_seconds,
    cia_tod_minutes,
    cia_tod_hours,
    cia_sdr,
    cia_icr,
    cia_cra,
    cia_crb,
};

struct cia_context;

// Every hook may be null but the two port reads. Port values are pin levels: an input pin is high.
struct cia_hooks {
    void (*restore_port_a)(cia_context &, cpu_clock, uint8_t value) = nullptr; // from a snapshot
    void (*restore_port_b)(cia_context &, cpu_clock, uint8_t value) = nullptr;
    void (*store_port_a)(cia_context &, cpu_clock, uint8_t value) = nullptr; // only when the value changes
    void (*store_port_b)(cia_context &, cpu_clock, uint8_t value) = nullptr;
    void (*serial_byte_sent)(cia_context &, uint8_t value) = nullptr;
    uint8_t (*read_port_a)(cia_context &) = nullptr; // the finished byte, outputs included
    uint8_t (*read_port_b)(cia_context &) = nullptr;
    void (*icr_read_hook)(cia_context &) = nullptr; // before the flags are taken
    void (*sdr_read_hook)(cia_context &) = nullptr;
    void (*reset_hook)(cia_context &) = nullptr;
    void (*port_b_access)(cia_context &, cpu_clock) = nullptr; // the handshake pulse on PC
    void (*before_store)() = nullptr;
    void (*before_read)() = nullptr; // and before a peek
};

// Tenths, seconds, minutes and hours in BCD; bit 7 of the hours is PM.
using cia_time_of_day = std::array<uint8_t, 4>;

// Alarms refer to the context, so it must stay where it is once it has been initialised.
struct cia_context {
    // Filled by the owner before cia_init. The chip drives the CPU's line that `kind` names by itself.
    std::string name; // of the log, the alarms, the interrupt source and the snapshot module
    interrupt_kind kind = interrupt_kind::none;
    const cpu_clock *clock = nullptr;
    const bool *rmw_flag = nullptr;
    void *owner = nullptr;
    cia_hooks hooks;

    // The TOD pin counts the pulses of the power line. Without them the time of day ticks every 100000 cycles,
    // whatever CRA says. The owner may change them at any time; they count from the next tenth.
    uint32_t tod_pulses_per_second = 0;
    uint32_t tod_cycles_per_second = 0;

    // For the hooks to read.
    std::array<uint8_t, 16> registers{}; // without timers and time of day; the ICR's place holds the mask
    uint8_t old_port_a = 0xff;           // the levels last given to the store hooks
    uint8_t old_port_b = 0xff;

    // The rest is the chip's own.
    std::array<cia_timer, 2> timers;
    std::array<bool, 2> toggles{}; // what PB6 and PB7 show in toggle mode

    uint8_t interrupt_flags = 0;
    bool interrupt_line = false;
    cpu_clock icr_read_clock = 0; // 0: never

    cia_time_of_day tod{};
    cia_time_of_day tod_alarm_time{};
    cia_time_of_day tod_latch{};
    bool tod_stopped = true;
    bool tod_latched = false;
    cpu_clock tod_tick_clock = 0;
    uint32_t tod_tick_remainder = 0; // the part of a cycle that the last tenth left over, in parts per pulse rate
    alarm_entry *tod_alarm = nullptr;

    uint8_t shift_register = 0;
    uint8_t shift_count = 0; // underflows of timer A until the byte is out
    bool sdr_pending = false;

    cpu_clock read_clock = 0;
    cpu_clock read_offset = 0;
    uint8_t last_read = 0;

    bool enabled = false;
    interrupt_status *interrupts = nullptr;
    unsigned source = 0;
    log_source log = log_default;
};

void cia_init(cia_context &cia, alarm_context &alarms, interrupt_status &interrupts, clock_guard &guard);
void cia_reset(cia_context &cia);

// Leaves the chip inert until its next reset.
void cia_disable(cia_context &cia);

// Only the low four bits of the address count.
uint8_t cia_read(cia_context &cia, uint16_t address);
uint8_t cia_peek(cia_context &cia, uint16_t address);
void cia_store(cia_context &cia, uint16_t address, uint8_t value);

// A whole byte arrives at the serial port; ignored while that is an output.
void cia_set_sdr(cia_context &cia, uint8_t value);

// A falling edge on the FLAG input.
void cia_signal_flag(cia_context &cia);

[[nodiscard]] int cia_write_snapshot_module(cia_context &cia, snapshot &file);
[[nodiscard]] int cia_read_snapshot_module(cia_context &cia, snapshot &file);
