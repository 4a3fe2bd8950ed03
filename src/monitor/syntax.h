// The grammar of the commands. Each function reads the arguments behind a keyword and, if they are good, acts.
#pragma once

#include "monitor/checkpoint.h"
#include "monitor/parser.h"

#include <functional>
#include <tuple>

// A command whose arguments simply follow each other: `readers` are the parser's functions for them.
template <auto action, auto... readers>
void run_with(mon_parser &in)
{
    const std::tuple arguments{std::invoke(readers, in)...}; // braces keep the order
    if (in.finish())
        std::apply(action, arguments);
}

// The same for an operation that several commands share, each giving it another first argument.
template <auto action, auto variant, auto... readers>
void run_variant(mon_parser &in)
{
    run_with<[](const auto &...arguments) { action(variant, arguments...); }, readers...>(in);
}

// Reads an argument that may have a comma before it.
template <auto reader>
auto after_comma(mon_parser &in)
{
    return std::invoke(reader, in.comma());
}

// Reads an expression that may be left out.
template <int default_value>
int expression_or(mon_parser &in)
{
    return in.optional_expression().value_or(default_value);
}

std::string rest_of_line(mon_parser &in);
std::optional<std::string> optional_rest_of_line(mon_parser &in);
// A folder's name goes in quotes, as a file's does, or else is the rest of the line.
std::string folder_name(mon_parser &in);
std::optional<std::string> optional_folder_name(mon_parser &in);
std::string cpu_type_name(mon_parser &in);

void run_bank(mon_parser &in);
void run_registers(mon_parser &in);
void run_mem(mon_parser &in);
void run_write_bytes(mon_parser &in);
void run_break(mon_parser &in);
void run_until(mon_parser &in);
void run_trace(mon_parser &in);
void run_watch(mon_parser &in);
void run_delete(mon_parser &in);
void run_set_command(mon_parser &in);
void run_device(mon_parser &in);
void run_radix(mon_parser &in);
void run_sidefx(mon_parser &in);
void run_exit(mon_parser &in);
void run_quit(mon_parser &in);
void run_print(mon_parser &in);

// The end of a "save" or "bsave".
monitor_range saved_range(mon_parser &in);

// The answer of the commands that would need every access of the CPU logged.
void mon_memmap_disabled();

template <auto... readers>
constexpr auto run_memmap_command = run_with<[](const auto &...) { mon_memmap_disabled(); }, readers...>;
