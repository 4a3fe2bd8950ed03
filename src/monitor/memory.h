// The commands that show, search and change memory.
#pragma once

#include "monitor/scanner.h"

#include <vector>

// The bytes that follow ">", "fill" or "hunt". Only a hunt list has wildcards.
using mon_data_list = std::vector<std::optional<uint8_t>>;
constexpr std::optional<uint8_t> mon_wildcard;
constexpr size_t mon_data_list_capacity = 256;

enum class text_code { petscii, screen_code };

struct bitmap_shape {
    size_t bytes_per_line;
    size_t lines;
};

constexpr bitmap_shape character_shape{1, 8};
constexpr bitmap_shape sprite_shape{3, 21};

void mon_compare(const monitor_range &range, monitor_address other);
void mon_move(const monitor_range &range, monitor_address destination);

// Repeats the list through the range; a range without an end takes it once.
void mon_fill(const monitor_range &range, const mon_data_list &list);
void mon_hunt(const monitor_range &range, const mon_data_list &list);

void mon_memory_display(monitor_radix radix, const monitor_range &range);
void mon_text_display(text_code code, const monitor_range &range);
void mon_bitmap_display(bitmap_shape shape, const monitor_range &range);
void mon_show_io();
void mon_show_screen();

// Lists the words on the stack that look like the return addresses of JSRs.
void mon_backtrace();

// Shows the value in all four radixes.
void mon_convert_number(int value);
