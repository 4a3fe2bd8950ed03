/*
 * Works out a condition held as a list of postfix nodes. Numbers and current register values go
 * onto a stack, and an operator replaces the top two entries by its result. What is left at the
 * end decides: the condition holds if it is not zero.
 */
#include "monitor/condition.h"

namespace
{

bool apply(mon_cond_operator operation, int left, int right)
{
    switch (operation) {
    case mon_cond_operator::equal: return left == right;
    case mon_cond_operator::not_equal: return left != right;
    case mon_cond_operator::greater: return left > right;
    case mon_cond_operator::less: return left < right;
    case mon_cond_operator::greater_or_equal: return left >= right;
    case mon_cond_operator::less_or_equal: return left <= right;
    case mon_cond_operator::both: return left != 0 && right != 0;
    case mon_cond_operator::either: return left != 0 || right != 0;
    }
    return false;
}

} // namespace

bool mon_cond_evaluate(const mon_condition &condition)
{
    std::vector<int> stack;
    for (const mon_cond_node &node : condition.nodes) {
        if (const auto *constant = std::get_if<int>(&node)) {
            stack.push_back(*constant);
        } else if (const auto *cpu_register = std::get_if<mon_cond_register>(&node)) {
            stack.push_back(static_cast<int>(mon_6502_register_get(cpu_register->space, cpu_register->id)));
        } else {
            // The right operand was pushed last and comes off first: 5, 3, greater gives 5 > 3.
            const int right = stack.back();
            stack.pop_back();
            stack.back() = apply(std::get<mon_cond_operator>(node), stack.back(), right);
        }
    }
    // Needs at least one operand among the nodes.
    return stack.back() != 0;
}
