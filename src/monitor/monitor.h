// The machine-code monitor as the rest of the machine sees it: start-up, the ways in, and the hooks of the CPUs.
// Everything here belongs to the emulation thread.
#pragma once

#include "core/types.h"

#include <array>
#include <functional>
#include <string>

struct monitor_interface;

// The address space of one CPU. `current` stands for whichever the "device" command has chosen.
enum class memspace : uint8_t { current, computer, disk8, disk9, disk10, disk11 };

constexpr int mon_drive_count = 4;

constexpr memspace mon_drive_to_memspace(int drive_index)
{
    if (drive_index < 0 || drive_index >= mon_drive_count)
        return memspace::current;
    return static_cast<memspace>(static_cast<int>(memspace::disk8) + drive_index);
}

// What the cartridge port lets the monitor do; mon_cmdline_options_init clears it and the port fills it afterwards.
struct monitor_cartridge_hooks {
    std::function<int(const std::string &crt_file)> attach; // negative on failure
    std::function<void()> detach;
    std::function<void()> freeze;
};

extern monitor_cartridge_hooks mon_cartridge_hooks;

[[nodiscard]] int mon_cmdline_options_init();

// The interfaces must outlive the monitor. A drive that the machine lacks, as in SID-player mode, is null.
void mon_init(monitor_interface &computer, const std::array<monitor_interface *, mon_drive_count> &drives);

// Writes out the output that is still held back.
void mon_shutdown();

// While the monitor runs a command line on this thread with its console open, what the machine has to tell the user of
// it goes to the monitor's output, where the command came from, and not to a box. True when the monitor took the text.
bool mon_take_report(const std::string &text);

// Has the main CPU enter the monitor before its next instruction, unless the monitor is running already.
void mon_request_entry();

// Reads and runs commands until one lets the machine go on. The calling CPU publishes its registers before the call
// and reloads them after it.
void mon_run_visit(memspace caller);

// The one hook of every CPU: checkpoints, stepping and watchpoints. While its MONITOR request is pending, a CPU calls
// it before each instruction, with its registers published, and reloads them afterwards.
void mon_instruction_hook(memspace space);

// A CPU whose MONITOR request is pending calls this when it takes an IRQ or NMI, so that "next" runs through the
// handler.
void mon_note_interrupt_entry(memspace space);

// The watch variants of the memory tables report every access here. The tables stay switched in, whatever else
// changes the memory map, until the monitor switches them off through the CPU's interface.
void mon_watch_record_load(uint16_t address, memspace space);
void mon_watch_record_store(uint16_t address, memspace space);
