/*
 * Connects the monitor to two plain CPUs and to a scripted console. The constructor points the
 * frontend at the shared output and input, then starts the monitor on both interfaces. run feeds
 * one line straight to the monitor, while visit queues lines that the monitor fetches itself
 * through read_line; both hand back the printed text through take_output.
 */
#include "flat_monitor.h"

#include "arch/os2/frontend.h"
#include "monitor/commands.h"
#include "monitor/mon_util.h"
#include "monitor/monitor.h"
#include "monitor/playback.h"

#include <cstdlib>
#include <deque>
#include <utility>

namespace
{

std::string output;
std::deque<std::string> input;

flat_cpu &cpu_of(void *context)
{
    return *static_cast<flat_cpu *>(context);
}

std::optional<std::string> read_line(const std::string &prompt)
{
    if (input.empty()) {
        ADD_FAILURE() << "The monitor wants more input after:\n" << output;
        // A failure alone would not end the visit, which would go on asking for input.
        std::abort();
    }
    std::string line = std::move(input.front());
    input.pop_front();
    output += prompt + line + "\n";
    return line;
}

} // namespace

// The interface holds pointers to this object's own members and to the object itself, so a
// flat_cpu must stay where it was built; a copy would still work on the original.
flat_cpu::flat_cpu() : interface {
    .registers = &registers, .interrupts = &interrupts, .clock = &clock,
    .read = [](int, uint16_t address, void *context) { return cpu_of(context).ram[address]; },
    .store = [](int, uint16_t address, uint8_t value, void *context) { cpu_of(context).ram[address] = value; },
    .io_areas =
        [](void *) {
            return std::vector<monitor_io_area>{{"VIA1", 0x1800, 0x1803}};
        },
    .switch_watch_tables = [](bool on, void *context) { cpu_of(context).watching = on; }, .context = this,
} {}

// There is no wrap at the top: address + count may be at most $10000.
byte_vector flat_cpu::bytes(unsigned address, size_t count) const
{
    return {ram.begin() + address, ram.begin() + address + count};
}

flat_monitor::flat_monitor()
{
    frontend.monitor_write = [](std::string_view text) { output += text; };
    frontend.monitor_read_line = read_line;
    mon_init(computer.interface, {&drive.interface});
}

std::string flat_monitor::take_output()
{
    mon_output_flush();
    return std::exchange(output, {});
}

std::string flat_monitor::run(const std::string &line)
{
    mon_output_open();
    mon_execute_line(line);
    // A playback command only queues its file. It is played here, after the rest of the line.
    mon_playback_run();
    return take_output();
}

void flat_monitor::expect_dialogue(const std::vector<exchange> &dialogue)
{
    for (const auto &[line, answer] : dialogue)
        EXPECT_EQ(run(line), answer) << "for: " << line;
}

std::string flat_monitor::visit(std::vector<std::string> lines)
{
    input.assign(lines.begin(), lines.end());
    mon_run_visit(memspace::computer);
    return take_output();
}
