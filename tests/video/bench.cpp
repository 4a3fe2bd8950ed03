/*
 * Drives the VIC-II by moving maincpu_clock by hand and dispatching the alarms that fall due on
 * the way. A line and cycle become a clock value, and bench_run_until advances to it. The helpers
 * share the global chip, clock and RAM, so they need the setup that on_bench does before it calls
 * the body.
 */
#include "bench.h"

#include "support/own_process.h"

#include "c64/maincpu.h"
#include "core/control/vsync.h"
#include "core/resources.h"
#include "video/gfxoutput.h"
#include "video/resources.h"

namespace
{

cpu_clock next_clock_at(int line, int cycle)
{
    const cpu_clock frame = vicii.cycles_per_line * vicii.screen_height;
    const cpu_clock clock = maincpu_clock - maincpu_clock % frame + line * vicii.cycles_per_line + cycle;
    return clock > maincpu_clock ? clock : clock + frame;
}

} // namespace

int bench_run_until(cpu_clock target)
{
    int stolen = 0;
    while (maincpu_clock < target) {
        // Jumps to the next alarm, but by at least one cycle, so an overdue alarm can't stall the
        // loop.
        maincpu_clock = std::clamp(maincpu_alarm_context.next_pending_clock, maincpu_clock + 1, target);
        const cpu_clock before = maincpu_clock;
        // A handler may move the clock itself, which can make further alarms due and carry the
        // clock past the target.
        while (maincpu_clock >= maincpu_alarm_context.next_pending_clock)
            alarm_context_dispatch(maincpu_alarm_context, maincpu_clock);
        stolen += int(maincpu_clock - before);
        // No CPU runs here to use up the recorded steals.
        maincpu_interrupt_status.steals.clear();
    }
    return stolen;
}

namespace
{

void start_bench()
{
    constexpr uint8_t nop = 0xea;
    maincpu_last_opcode_info = nop;
    interrupt_status_init(maincpu_interrupt_status, &maincpu_last_opcode_info);
    resources_init(machine_name);
    ASSERT_EQ(vsync_resources_init(), 0);
    ASSERT_EQ(video_resources_init(), 0);
    ASSERT_EQ(vicii_resources_init(), 0);
    ASSERT_EQ(resources_set_defaults(), 0);
    resources_set_int("Speed", 0);
    resources_set_int("RefreshRate", 1);
    vsync_init([] {});
    gfxoutput_init();
    ASSERT_EQ(vicii_init(), 0);
}

} // namespace

void vicii_bench::on_bench(const std::function<void()> &body)
{
    in_own_process([&] {
        start_bench();
        // A failed ASSERT only leaves start_bench, so the body must be held back here.
        if (HasFatalFailure())
            return;
        power_on();
        body();
    });
}

void vicii_bench::power_on()
{
    vicii_reset_registers();
    maincpu_clock = 6;
    vicii_reset();
    vicii_set_video_bank(0);
    set(reg_control_1, 0x1b);
    set(reg_control_2, 0x08);
    set(reg_memory, 0x18);
    set(reg_border_color, 14);
    set(reg_background_0, 6);
    run_to(0);
    run_to(1);
}

int vicii_bench::run_to(int line, int cycle)
{
    return bench_run_until(next_clock_at(line, cycle));
}

int vicii_bench::store_at(int line, int cycle, int index, uint8_t value)
{
    const cpu_clock target = next_clock_at(line, cycle);
    // The last two cycles are then skipped without dispatching alarms. Cycles stolen up to here
    // aren't returned, only those that the store itself adds.
    bench_run_until(target - 2);
    EXPECT_LE(maincpu_clock, target) << "the chip has the bus then";
    maincpu_clock = target;
    set(index, value);
    return int(maincpu_clock - target);
}

// X has nine bits: 300 is stored as 44 with the sprite's top bit set.
void vicii_bench::show_sprite(int number, int x, int y, uint32_t data)
{
    const unsigned address = bench_sprite_data + 64 * number;
    // The highest of the three bytes comes first, on the left.
    for (int i = 0; i < 63; i++)
        c64_ram[address + i] = uint8_t(data >> 8 * (2 - i % 3));
    c64_ram[bench_screen + sprite_pointers_offset + number] = uint8_t(address / 64);
    set(reg_sprite_x + 2 * number, uint8_t(x));
    set(reg_sprite_x_msb, uint8_t((vicii_peek(reg_sprite_x_msb) & ~(1 << number)) | (x >> 8) << number));
    set(reg_sprite_y + 2 * number, uint8_t(y));
    set(reg_sprite_color + number, uint8_t(number + 1));
    set(reg_sprite_enable, uint8_t(vicii_peek(reg_sprite_enable) | 1 << number));
}

std::string vicii_bench::pixels(int line, int x, int count)
{
    const video_canvas &canvas = vicii.raster.canvas;
    const uint8_t *start = canvas.draw_buffer.buffer + line * canvas.draw_buffer.width;
    std::string digits;
    // A value beyond the 16 colours shows as '?'.
    for (uint8_t color : std::span{start + canvas.geometry.extra_offscreen_left + x, size_t(count)})
        digits += color < 16 ? "0123456789abcdef"[color] : '?';
    return digits;
}
