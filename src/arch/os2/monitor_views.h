// The texts of the monitor window: its output, cut into lines, and its views of registers, code and memory.
#pragma once

#include "monitor/space.h"

#include <string>

class monitor_output_lines
{
public:
    // Returns the lines that the text completes. A run of newlines counts as one.
    std::vector<std::string> add(std::string_view text);

private:
    std::string pending_;
};

enum class monitor_view_kind { registers, disassembly, memory };

constexpr int monitor_memory_line_bytes = 16;

// A copy that a window may keep.
struct monitor_view_text {
    std::vector<std::string> lines = {};
    uint16_t first_address = 0;
    std::optional<int> pc_line = {};
};

std::string monitor_view_title(monitor_view_kind kind, memspace space);

// Belongs to the emulation thread.
class monitor_view
{
public:
    monitor_view(monitor_view_kind kind, memspace space) : kind_{kind}, space_{space} {}

    // The lines that the window has room for. A view without any reads nothing, as reading has side effects.
    void set_rows(int rows) { rows_ = rows; }

    // These two place a memory view.
    void move_to(uint16_t address) { memory_start_ = address; }
    void follow_program_counter() { memory_start_.reset(); }

    // Only while the monitor has stopped the machine; at other times its reads would trigger watchpoints.
    monitor_view_text read();

private:
    monitor_view_text read_disassembly();
    monitor_view_text read_memory() const;

    monitor_view_kind kind_;
    memspace space_;
    int rows_ = 0;
    std::optional<uint16_t> memory_start_;
    std::vector<uint16_t> listed_instructions_;
};
