// A CPU's interrupt lines, and the other requests that it serves between two instructions.
#pragma once

#include "core/types.h"

struct snapshot_module;

enum interrupt_pending : unsigned {
    pending_nmi = 0x01,
    pending_irq = 0x02,
    pending_reset = 0x04,
    pending_trap = 0x08,
    pending_monitor = 0x10,
    pending_dma = 0x20,
    pending_irq_due = 0x40, // set with every assertion; the CPU clears it when it takes the IRQ or finds it gone
};

// How a configurable device routes its line.
enum class interrupt_kind { none, nmi, irq };

// In the CPU's last-opcode word: the instruction makes the CPU notice an interrupt one cycle later.
constexpr unsigned opcode_info_delays_interrupt = 0x100;

using interrupt_trap = void (*)(uint16_t address, void *data);

struct interrupt_source {
    std::string name;
    unsigned lines = 0; // pending_nmi and pending_irq
};

// DMA that halted the current instruction: how far the instruction had got, and when.
struct interrupt_steal {
    cpu_clock offset;
    cpu_clock clock;
};

struct interrupt_status {
    unsigned pending = 0;
    int irq_count = 0;
    int nmi_count = 0;
    cpu_clock irq_clock = 0; // from here the CPU counts the latency
    cpu_clock nmi_clock = 0;
    cpu_clock last_stolen_cycles = 0;
    cpu_clock last_steal_clock = 0;      // when the latest DMA ended
    std::vector<interrupt_steal> steals; // the CPU empties this after every instruction
    const unsigned *last_opcode_info = nullptr;
    std::vector<interrupt_source> sources;
    interrupt_trap trap = nullptr;
    void *trap_data = nullptr;
    void (*service)() = nullptr;
    void (*nmi_callback)() = nullptr; // the CPU calls it when it takes an NMI
    void (*reset_callback)() = nullptr;
    bool counting = false; // the without-clock operations count the lines too
};

void interrupt_status_init(interrupt_status &status, const unsigned *last_opcode_info);

// Clears lines, clocks, requests and callbacks; the sources keep their numbers.
void interrupt_status_reset(interrupt_status &status);

// Adds the amount for a positive direction; subtracts it, not below 0, for a negative one.
void interrupt_status_shift_clocks(interrupt_status &status, cpu_clock amount, int direction);

unsigned interrupt_register_source(interrupt_status &status, std::string name);

// Adds an entry to the list of steals, which is bounded: past its end the oldest entries stand.
void interrupt_record_steal(interrupt_status &status, cpu_clock offset, cpu_clock clock);

// The clock from which the latency of a line counts that changed before the latest DMA had ended.
cpu_clock interrupt_adjust_clock_for_stolen_cycles(const interrupt_status &status, cpu_clock clock);

void interrupt_set_irq_report_bad_count();
void interrupt_set_nmi_report_bad_count();

inline cpu_clock interrupt_edge_clock(const interrupt_status &status, cpu_clock clock)
{
    return status.last_steal_clock > clock ? interrupt_adjust_clock_for_stolen_cycles(status, clock) : clock;
}

inline void interrupt_set_irq(interrupt_status &status, unsigned source, bool asserted, cpu_clock clock)
{
    if (source >= status.sources.size())
        return;
    unsigned &lines = status.sources[source].lines;
    if (asserted == bool(lines & pending_irq))
        return;
    if (asserted) {
        lines |= pending_irq;
        status.irq_count++;
        status.pending |= pending_irq | pending_irq_due;
        status.irq_clock = interrupt_edge_clock(status, clock);
    } else if (status.irq_count > 0) {
        lines &= ~pending_irq;
        if (--status.irq_count == 0)
            status.pending &= ~pending_irq;
    } else {
        interrupt_set_irq_report_bad_count();
    }
}

// The NMI is edge-triggered: only the first of overlapping assertions counts, and it stays pending until taken.
inline void interrupt_set_nmi(interrupt_status &status, unsigned source, bool asserted, cpu_clock clock)
{
    if (source >= status.sources.size())
        return;
    unsigned &lines = status.sources[source].lines;
    if (asserted == bool(lines & pending_nmi))
        return;
    if (asserted) {
        if (status.nmi_count == 0 && !(status.pending & pending_nmi)) {
            status.pending |= pending_nmi;
            status.nmi_clock = interrupt_edge_clock(status, clock);
        }
        lines |= pending_nmi;
        status.nmi_count++;
    } else if (status.nmi_count > 0) {
        lines &= ~pending_nmi;
        status.nmi_count--;
    } else {
        interrupt_set_nmi_report_bad_count();
    }
}

// For chips that restore their lines from a snapshot.
void interrupt_set_irq_without_clock(interrupt_status &status, unsigned source, bool asserted);
void interrupt_set_nmi_without_clock(interrupt_status &status, unsigned source, bool asserted);

bool interrupt_get_irq_state(const interrupt_status &status, unsigned source);
bool interrupt_get_nmi_state(const interrupt_status &status, unsigned source);

void interrupt_request_reset(interrupt_status &status);
void interrupt_acknowledge_reset(interrupt_status &status);
void interrupt_set_reset_callback(interrupt_status &status, void (*callback)());
void interrupt_set_nmi_callback(interrupt_status &status, void (*callback)());
void interrupt_set_monitor_request(interrupt_status &status);
void interrupt_clear_monitor_request(interrupt_status &status);
void interrupt_request_dma(interrupt_status &status);
void interrupt_acknowledge_dma(interrupt_status &status);

// Has the main CPU call the function before its next instruction, with its registers published. A second request
// replaces one that has not run. Emulation thread only.
void interrupt_schedule_trap(interrupt_trap function, void *data = nullptr);

// The same for the platform's own work, which must neither replace a trap nor be replaced by one.
void interrupt_schedule_service(void (*function)());

// Called by the CPU when it finds pending_trap.
void interrupt_run_trap(interrupt_status &status, uint16_t address);

// A CPU's module holds the clocks first and the state later. Reading keeps the live trap and monitor requests, and
// marks the module as failed when the state is impossible.
void interrupt_write_snapshot_clocks(const interrupt_status &status, snapshot_module &module);
void interrupt_write_snapshot_state(const interrupt_status &status, snapshot_module &module);
void interrupt_read_snapshot_clocks(interrupt_status &status, snapshot_module &module);
void interrupt_read_snapshot_state(interrupt_status &status, snapshot_module &module);
