/*
 * Keeps the list of checkpoints and decides, for a memory access it is told about, whether the CPU
 * must stop. Adding or removing a checkpoint refreshes the mode flags of its memory space, which
 * record whether the space has checkpoints on execution or on loads and stores. An access first
 * gathers the numbers of the checkpoints it touches and then handles them one by one. Each is
 * looked up again by number, because a checkpoint's command may change the list and leave pointers
 * into it dangling.
 */
#include "monitor/checkpoint.h"

#include "monitor/commands.h"
#include "monitor/disassembler.h"
#include "monitor/mon_util.h"
#include "monitor/playback.h"

#include <algorithm>

namespace
{

struct kind_traits {
    const char *heading;
    bool executes;
    bool loads;
    bool stores;
};

// By checkpoint_kind.
constexpr kind_traits kinds[] = {
    {"BREAK: ", true, false, false}, {"UNTIL: ", true, false, false}, {"TRACE: ", true, false, false},
    {"WATCH: ", false, true, false}, {"WATCH: ", false, false, true}, {"WATCH: ", false, true, true},
};

struct checkpoint {
    int number;
    checkpoint_kind kind;
    monitor_address start;
    uint16_t end;
    bool enabled = true;
    int ignore_count = 0;
    std::optional<mon_condition> condition = {};
    std::string command = {};

    // The kind's value is the index, so the rows of `kinds` must stay in the order of the
    // enumerators.
    const kind_traits &traits() const { return kinds[static_cast<size_t>(kind)]; }

    // In a range from $FFF0 to $000F the end lies $1F from the start: $0005 lies $15 from it and
    // is covered, $0010 lies $20 from it and is not.
    bool covers(memspace space, uint16_t address, memory_access access) const
    {
        // Measuring from the start also serves a range that wraps past $FFFF.
        if (static_cast<uint16_t>(address - start.offset) > static_cast<uint16_t>(end - start.offset) ||
            space != start.space)
            return false;
        if (access == memory_access::execute)
            return traits().executes;
        return access == memory_access::load ? traits().loads : traits().stores;
    }
};

std::vector<checkpoint> checkpoints; // by number
// Only counts up, so appending keeps the list sorted for the binary search in `find`.
int next_number = 1;

checkpoint *find(int number)
{
    const auto found = std::ranges::lower_bound(checkpoints, number, {}, &checkpoint::number);
    return found != checkpoints.end() && found->number == number ? &*found : nullptr;
}

checkpoint *find_or_complain(int number)
{
    checkpoint *point = find(number);
    if (!point)
        mon_out("#%d not a valid breakpoint\n", number);
    return point;
}

// Works both flags out afresh, so the space's other checkpoints keep them set. Disabled ones count
// too, which is why a change of state needs no update.
void update_mode(memspace space)
{
    const auto any = [space](bool executes) {
        return std::ranges::any_of(checkpoints, [=](const checkpoint &point) {
            return point.start.space == space && point.traits().executes == executes;
        });
    };
    mon_set_mode(space, &monitor_mode::breakpoints, any(true));
    mon_set_mode(space, &monitor_mode::watchpoints, any(false));
}

// `point` must be an element of the list, not a copy, since its index comes from its address. The
// erase ends the use of the reference, so the space is read first.
void remove(const checkpoint &point)
{
    const memspace space = point.start.space;
    checkpoints.erase(checkpoints.begin() + (&point - checkpoints.data()));
    update_mode(space);
}

const char *state_name(bool enabled)
{
    return enabled ? "enabled" : "disabled";
}

void describe(const checkpoint &point)
{
    mon_out("%s%d %s:$%04x", point.traits().heading, point.number, mon_memspace_prefix(point.start.space),
            point.start.offset);
    if (point.end != point.start.offset)
        mon_out("-$%04x", point.end);
    if (point.traits().loads)
        mon_out(" load");
    if (point.traits().stores)
        mon_out(" store");
    mon_out("   %s\n", state_name(point.enabled));
    if (point.condition)
        mon_out("\tCondition: %s\n", point.condition->text.c_str());
    if (!point.command.empty())
        mon_out("\tCommand: %s\n", point.command.c_str());
}

const char *hit_name(checkpoint_kind kind, memory_access access)
{
    if (access == memory_access::execute)
        return kind == checkpoint_kind::trace ? "Trace" : "Break";
    return access == memory_access::load ? "Watch-load" : "Watch-store";
}

// The CPU has reached the checkpoint's range. True if it is to stop.
bool cross(checkpoint &point, memory_access access)
{
    if (!point.enabled || (point.condition && !mon_cond_evaluate(*point.condition)))
        return false;
    // Only crossings that pass the condition count. With a count of 2, two of them go by silently
    // and the third is reported.
    if (point.ignore_count > 0) {
        --point.ignore_count;
        return false;
    }

    mon_out("#%d (%s) ", point.number, hit_name(point.kind, access));
    mon_disassemble_line(mon_program_counter(point.start.space));

    // The command may add and delete checkpoints, this one included.
    const int number = point.number;
    const checkpoint_kind kind = point.kind;
    // A copy, since the checkpoint and its string may be gone before the line has finished.
    if (const std::string command = point.command; !command.empty()) {
        mon_out("Executing: %s\n", command.c_str());
        mon_execute_line(command);
        mon_playback_run();
    }
    // Finds nothing if the command has deleted this checkpoint already.
    if (const checkpoint *left = find(number); left && kind == checkpoint_kind::until)
        remove(*left);
    return kind != checkpoint_kind::trace;
}

} // namespace

int mon_checkpoint_add(checkpoint_kind kind, const monitor_range &range)
{
    const monitor_block block = mon_range_or_default(range, 1);
    // The end is inclusive: 16 bytes from $1000 end at $100F, and the default length of 1 makes
    // start and end equal.
    checkpoints.push_back({next_number, kind, block.start, (block.start + (block.length - 1)).offset});
    update_mode(block.start.space);
    describe(checkpoints.back());
    return next_number++;
}

void mon_checkpoint_list()
{
    std::ranges::for_each(checkpoints, describe);
    if (checkpoints.empty())
        mon_out("No breakpoints are set\n");
}

void mon_checkpoint_delete(int number)
{
    if (const checkpoint *point = find_or_complain(number))
        remove(*point);
}

void mon_checkpoint_delete_all()
{
    mon_out("Deleting all breakpoints\n");
    while (!checkpoints.empty())
        remove(checkpoints.back());
}

void mon_checkpoint_set_state(bool enabled, int number)
{
    if (checkpoint *point = find_or_complain(number)) {
        point->enabled = enabled;
        mon_out("Set breakpoint #%d to state: %s\n", number, state_name(enabled));
    }
}

void mon_checkpoint_set_ignore(int number, int count)
{
    if (checkpoint *point = find_or_complain(number)) {
        // A negative count ignores one crossing; zero ends the ignoring.
        point->ignore_count = count < 0 ? 1 : count;
        mon_out("Ignoring the next %d crossings of breakpoint #%d\n", point->ignore_count, number);
    }
}

void mon_checkpoint_set_condition(int number, mon_condition condition)
{
    if (checkpoint *point = find_or_complain(number)) {
        // Printed before the move, which may leave the text empty.
        mon_out("Setting breakpoint %d condition to: %s\n", number, condition.text.c_str());
        point->condition = std::move(condition);
    }
}

void mon_checkpoint_set_command(int number, const std::string &command)
{
    if (checkpoint *point = find_or_complain(number)) {
        point->command = command;
        mon_out("Setting breakpoint %d command to: %s\n", number, command.c_str());
    }
}

bool mon_checkpoint_check_hit(memspace space, uint16_t address, memory_access access)
{
    // Hits are reported in the order of their start addresses.
    std::vector<std::pair<uint16_t, int>> reached;
    for (const checkpoint &point : checkpoints) {
        if (point.covers(space, address, access))
            reached.emplace_back(point.start.offset, point.number);
    }
    if (reached.empty())
        return false;
    // Checkpoints with the same start go by number, so the older one comes first.
    std::ranges::sort(reached);

    bool stop = false;
    for (const auto &[start, number] : reached) {
        // One that an earlier command has deleted is skipped. The others still get their turn
        // after one has asked for a stop.
        if (checkpoint *point = find(number))
            stop |= cross(*point, access);
    }
    return stop;
}
