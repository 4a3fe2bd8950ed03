// The monitor on a computer and a drive 8 that are nothing but registers and 64 KB of RAM each. Its checkpoints, labels
// and settings are the process's, so each test runs in_own_process.
#pragma once

#include "core/interrupt.h"
#include "cpu/monitor_interface.h"
#include "support/own_process.h"

#include <gmock/gmock.h>

#include <array>
#include <string>
#include <vector>

struct flat_cpu {
    flat_cpu();

    byte_vector bytes(unsigned address, size_t count) const;

    std::array<uint8_t, 0x10000> ram{};
    cpu6502_registers registers;
    interrupt_status interrupts;
    cpu_clock clock = 0;
    bool watching = false;
    monitor_interface interface;
};

// A line of input, and all that the monitor is to print for it.
struct exchange {
    std::string line;
    std::string answer;
};

class flat_monitor : public testing::Test
{
protected:
    flat_monitor();

    // What the monitor prints for the line.
    std::string run(const std::string &line);
    void expect_dialogue(const std::vector<exchange> &dialogue);

    // A whole visit by the computer, with its prompts and the lines typed. They must end it.
    std::string visit(std::vector<std::string> lines);

    // What has been printed since the last call.
    std::string take_output();

    flat_cpu computer;
    flat_cpu drive;
};
