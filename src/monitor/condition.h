// The condition of a checkpoint: registers and numbers joined by comparisons.
#pragma once

#include "monitor/registers.h"

#include <string>
#include <string_view>
#include <variant>
#include <vector>

enum class mon_cond_operator { equal, not_equal, greater, less, greater_or_equal, less_or_equal, both, either };

constexpr std::string_view mon_cond_operator_signs[] = {"==", "!=", ">", "<", ">=", "<=", "&&", "||"};

struct mon_cond_register {
    memspace space;
    monitor_register id;
};

using mon_cond_node = std::variant<int, mon_cond_register, mon_cond_operator>;

struct mon_condition {
    std::vector<mon_cond_node> nodes; // in postfix order, so that no length of condition needs a deep call stack
    std::string text;                 // as listings show it
};

bool mon_cond_evaluate(const mon_condition &condition);
