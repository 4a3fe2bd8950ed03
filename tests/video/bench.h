// The VIC-II on a bench: no CPU, but a clock that the test moves, so that every store lands in a chosen cycle.
#pragma once

#include "c64/memory.h"
#include "video/vicii/chip.h"

#include <gtest/gtest.h>

#include <functional>

#include <string>

constexpr unsigned bench_screen = 0x0400;
constexpr unsigned bench_graphics = 0x2000; // character set or bitmap
constexpr unsigned bench_sprite_data = 0x0800;
constexpr int bench_left = 32;     // the first pixel of the graphics
constexpr int bench_top = 51;      // and their first line
constexpr int bench_sprite_x0 = 8; // the pixel of a sprite whose X is 0

// Starts with an empty text screen, blue in a light blue border.
class vicii_bench : public testing::Test
{
protected:
    // The chip and its alarms belong to the process, so each test runs in a process of its own, which starts them.
    void on_bench(const std::function<void()> &body);

    static void power_on();

    // These move to the next time the beam is there. They return the cycles that the chip took on the way.
    static int run_to(int line, int cycle = 0);
    static int run_frame() { return run_to(vicii_line_at(maincpu_clock), vicii_cycle_at(maincpu_clock)); }

    // As the end of an instruction that began two cycles before.
    static int store_at(int line, int cycle, int index, uint8_t value);
    static void set(int index, uint8_t value) { vicii_store(uint16_t(0xd000 + index), value); }

    // Shows sprite `number` with the same three bytes on every line, in colour `number` + 1.
    static void show_sprite(int number, int x, int y, uint32_t data = 0xffffff);

    // Colours as hexadecimal digits.
    static std::string pixels(int line, int x, int count);
};

// The chip's clock, moved cycle by cycle to the target. Returns the cycles stolen.
int bench_run_until(cpu_clock target);
