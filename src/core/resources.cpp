/*
 * Keeps a registry of named settings, each bound to a variable outside it. Modules register tables
 * of declarations first; names are then found whatever their case. Writes, whether typed, from
 * text, toggled, reapplied or to the defaults, end in apply(), which checks the value against the
 * setting's domain, adjusts it, and stores it or hands it to the setter. A refused write returns
 * -1 and can leave its reason in shared state, until a later write clears or replaces it. The
 * domain builders supply both the checks and the words that the messages use.
 */
#include "core/resources.h"

#include "core/heap.h"
#include "core/log.h"
#include "core/ui.h"
#include "core/util.h"

#include <algorithm>
#include <charconv>
#include <deque>
#include <unordered_map>
#include <variant>

namespace
{

using resource = std::variant<resource_int_declaration, resource_string_declaration>;

std::string registry_machine_name;
// A deque, because by_name points into it: adding at the end does not move the records already
// there.
std::deque<resource> records;                        // in the order of registration
std::unordered_map<std::string, resource *> by_name; // in lower case; of two with one name, the later

// The setting whose setter runs, innermost first, and what became of the last set.
struct setting_being_set {
    // Refers to the name inside the record, so the registry must not be cleared while a setter
    // runs.
    const std::string &name;
    std::string value;
};
// A stack, because a setter may set other settings; the setter that started last is at the back.
std::vector<setting_being_set> being_set;
// Empty after a failed set if the setter returned an error without giving a reason.
std::string refusal;
bool refused_value_kept = false;

// Returns null for an unknown name. Callers pass that straight to std::get_if, which accepts null
// and returns null.
resource *find(std::string_view name)
{
    const auto found = by_name.find(util_to_lower(name));
    return found == by_name.end() ? nullptr : found->second;
}

resource *find_for_writing(std::string_view name)
{
    resource *record = find(name);
    if (!record)
        log_warning(log_default, "Trying to assign value to unknown resource `%s'.", std::string(name).c_str());
    return record;
}

std::string shown(int value)
{
    return std::to_string(value);
}

// The quotes keep an empty or blank value visible in a message.
std::string shown(const std::string &value)
{
    return '"' + value + '"';
}

// A domain whose choices can change supplies takes_now, which then words them at the time of the
// message.
template <typename Value>
std::string described(const resource_domain<Value> &domain)
{
    return domain.takes_now ? domain.takes_now() : domain.takes;
}

std::string refusal_of(const std::string &name, std::string_view takes, const std::string &value)
{
    return heap_format_string("`%s' takes %s, not %s.", name.c_str(), std::string(takes).c_str(), value.c_str());
}

// Takes the value as a copy. A reapplied value comes from the variable itself, which the setter
// may overwrite while it still reads its argument.
template <typename Declaration, typename Value>
int apply(const Declaration &row, Value value)
{
    // A domain without this check accepts every value. A refusal here leaves the variable
    // untouched and the setter uncalled.
    if (row.takes.accepts && !row.takes.accepts(value)) {
        refusal = refusal_of(row.name, described(row.takes), shown(value));
        return -1;
    }
    // Adjusts instead of refusing: under resource_nearest(0, 0xff), 300 is taken as 255 with a
    // warning, and the set goes on.
    if (row.takes.taken_as && row.takes.taken_as(value) != value) {
        Value taken = row.takes.taken_as(value);
        log_warning(log_default, "`%s' takes %s; %s is taken as %s.", row.name.c_str(), described(row.takes).c_str(),
                    shown(value).c_str(), shown(taken).c_str());
        value = std::move(taken);
    }
    // With a setter, storing the value is the setter's task; nothing is written here.
    if (!row.setter) {
        *row.variable = std::move(value);
        return 0;
    }
    // Lets resources_refuse() name the setting and its value when the setter calls it.
    being_set.push_back({row.name, shown(value)});
    const int result = row.setter(value);
    being_set.pop_back();
    // Tells a setter that stored the value and then failed from one that left another value in
    // place. Written after the setter returns, so the outer set has the last word over sets made
    // inside it.
    refused_value_kept = result < 0 && *row.variable == value;
    return result;
}

// Stops at the first bad row; the rows before it stay registered. The variables are not written
// here: they get their factory values from resources_set_defaults().
template <typename Declaration>
int register_table(std::initializer_list<Declaration> table)
{
    for (const Declaration &row : table) {
        if (!row.variable || (row.takes.accepts && !row.takes.accepts(row.factory_value))) {
            archdep_startup_error("Inconsistent resource declaration '%s'.\n", row.name.c_str());
            return -1;
        }
        // The map must point to the copy in records, as the caller's table is gone after the call.
        // A second row of the same name takes over the lookup, but both stay in records.
        by_name[util_to_lower(row.name)] = &records.emplace_back(row);
    }
    return 0;
}

// Gives no value for an unknown name or a setting of the other type, with a different warning for
// each.
template <typename Declaration>
std::optional<decltype(Declaration::factory_value)> get(std::string_view name)
{
    const resource *record = find(name);
    if (const auto *row = std::get_if<Declaration>(record))
        return *row->variable;
    if (record)
        log_warning(log_default, "Unknown resource type for `%s'", std::string(name).c_str());
    else
        log_warning(log_default, "Trying to read value from unknown resource `%s'.", std::string(name).c_str());
    return std::nullopt;
}

// A setting of the other type fails like an unknown one, with -1.
template <typename Declaration, typename Value>
int set(std::string_view name, Value value)
{
    resources_forget_refusal();
    const auto *row = std::get_if<Declaration>(find_for_writing(name));
    return row ? apply(*row, std::move(value)) : -1;
}

// The settings are written in decimal, and every option that takes a number asks for one: an optional sign and the
// digits, blanks around them, and nothing else.
std::optional<int> decimal_value(std::string_view text)
{
    std::string_view digits = util_trim(text);
    // std::from_chars takes a minus sign but no plus, so a plus is dropped first. That of "+-5"
    // stays, or the text would pass as -5.
    if (digits.size() > 1 && digits.front() == '+' && digits[1] != '-')
        digits.remove_prefix(1);
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The number must reach the end of the text: "12x" stops early and fails, as does a number too
    // large for an int.
    if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

} // namespace

// Forgets the declarations; the variables they were bound to keep their values.
void resources_init(std::string_view machine)
{
    registry_machine_name = machine;
    by_name.clear();
    records.clear();
}

const std::string &resources_machine_name()
{
    return registry_machine_name;
}

int resources_register_int_table(std::initializer_list<resource_int_declaration> table)
{
    return register_table(table);
}

int resources_register_string_table(std::initializer_list<resource_string_declaration> table)
{
    return register_table(table);
}

resource_type resources_get_type(std::string_view name)
{
    const resource *record = find(name);
    if (!record)
        return resource_type::unknown;
    return std::holds_alternative<resource_int_declaration>(*record) ? resource_type::integer : resource_type::string;
}

std::optional<int> resources_get_int(std::string_view name)
{
    return get<resource_int_declaration>(name);
}

std::optional<std::string> resources_get_string(std::string_view name)
{
    return get<resource_string_declaration>(name);
}

int resources_set_int(std::string_view name, int value)
{
    return set<resource_int_declaration>(name, value);
}

int resources_set_string(std::string_view name, std::string value)
{
    return set<resource_string_declaration>(name, std::move(value));
}

// Text for an integer setting must be a decimal number; other names go to resources_set_string(),
// which also warns of unknown ones.
int resources_set_value_from_text(std::string_view name, const std::string &text)
{
    resources_forget_refusal();
    const auto *row = std::get_if<resource_int_declaration>(find(name));
    if (!row)
        return resources_set_string(name, text);
    if (const std::optional<int> number = decimal_value(text))
        return resources_set_int(name, *number);
    // For "0x10" this reads: `RAMInitStartValue' takes a decimal number, 0 to 255, not "0x10".
    refusal = refusal_of(row->name, "a decimal number, " + described(row->takes), shown(text));
    return -1;
}

int resources_toggle(std::string_view name, int *new_value)
{
    resources_forget_refusal();
    const resource *record = find(name);
    if (!record)
        log_warning(log_default, "Trying to toggle boolean value of unknown resource `%s'.", std::string(name).c_str());
    const auto *row = std::get_if<resource_int_declaration>(record);
    if (!row)
        return -1;
    // 0 becomes 1 and any other value becomes 0. The caller gets this value before apply() runs,
    // so it is the one tried, even if the setter then fails.
    const int value = *row->variable == 0;
    if (new_value)
        *new_value = value;
    return apply(*row, value);
}

// Puts the present value through the domain and the setter again. A setter that returns early when
// nothing has changed, as the log file's does, then does nothing.
int resources_reapply_value(std::string_view name)
{
    resources_forget_refusal();
    const resource *record = find_for_writing(name);
    return record ? std::visit([](const auto &row) { return apply(row, *row.variable); }, *record) : -1;
}

// Returns -1 so that a setter can return the call itself. It should come after any set made inside
// the setter, as such a set clears the reason.
int resources_refuse(std::string_view what_it_takes)
{
    // No setter runs, so there is no name or value to tell.
    if (being_set.empty())
        refusal = "It takes " + std::string(what_it_takes) + '.';
    else
        refusal = refusal_of(being_set.back().name, what_it_takes, being_set.back().value);
    return -1;
}

// Gives the file and the reason, preceded by a line on what the setting takes unless that is
// empty.
int resources_refuse_file(const std::string &file_name, const std::string &why, std::string_view what_it_takes)
{
    std::string takes;
    if (!what_it_takes.empty()) {
        (void)resources_refuse(what_it_takes);
        takes = refusal + '\n'; // the reason on a line of its own
    }
    refusal = takes + heap_format_string("`%s': %s.", file_name.c_str(), why.c_str());
    return -1;
}

std::string resources_takes(std::string_view name)
{
    const resource *record = find(name);
    return record ? std::visit([](const auto &row) { return described(row.takes); }, *record) : std::string();
}

// Tests without setting or logging. A value that would be adjusted counts as inside: 300 passes
// for resource_nearest(0, 0xff).
template <typename Declaration, typename Value>
bool in_domain(std::string_view name, const Value &value)
{
    const auto *row = std::get_if<Declaration>(find(name));
    return row && (!row->takes.accepts || row->takes.accepts(value));
}

bool resources_int_in_domain(std::string_view name, int value)
{
    return in_domain<resource_int_declaration>(name, value);
}

bool resources_string_in_domain(std::string_view name, const std::string &value)
{
    return in_domain<resource_string_declaration>(name, value);
}

std::string resources_list(const std::vector<std::string> &items)
{
    std::string list;
    // Three items give "1, 2 or 3", two give "1 or 2", and one stands alone.
    for (size_t i = 0; i < items.size(); i++)
        list += (i == 0 ? "" : i + 1 == items.size() ? " or " : ", ") + items[i];
    return list;
}

resource_int_domain resource_range(int lowest, int highest)
{
    // Neighbouring bounds read better as a choice: "1 or 2", but "1 to 3".
    const std::string takes = highest == lowest + 1 ? heap_format_string("%d or %d", lowest, highest)
                                                    : heap_format_string("%d to %d", lowest, highest);
    return {takes, [=](int value) { return value >= lowest && value <= highest; }};
}

// Refuses nothing: 5 is taken as 1, with the warning from apply().
resource_int_domain resource_switch()
{
    return {"0 or 1", {}, [](int value) { return value != 0 ? 1 : 0; }};
}

resource_int_domain resource_at_least(int lowest)
{
    return {heap_format_string("%d or more", lowest), [=](int value) { return value >= lowest; }};
}

resource_int_domain resource_one_of(std::vector<int> values)
{
    std::vector<std::string> shown_values;
    for (const int value : values)
        shown_values.push_back(std::to_string(value));
    return resource_one_of(resources_list(shown_values), std::move(values));
}

resource_int_domain resource_one_of(std::string takes, std::vector<int> values)
{
    return {std::move(takes),
            [values = std::move(values)](int value) { return std::ranges::count(values, value) > 0; }};
}

resource_int_domain resource_any_number(std::string meaning)
{
    return {std::move(meaning)};
}

// Has no check, only an adjustment, so a number out of range moves to the closer bound.
resource_int_domain resource_nearest(int lowest, int highest)
{
    return {heap_format_string("%d to %d", lowest, highest), {}, [=](int value) {
                return std::clamp(value, lowest, highest);
            }};
}

// An accepted value keeps the spelling it was given in, even when case is ignored, so whoever
// reads the variable must ignore case too.
resource_string_domain resource_names(std::vector<std::string> names, bool ignoring_case)
{
    std::vector<std::string> shown_names;
    for (const std::string &name : names)
        shown_names.push_back(name.empty() ? "nothing" : shown(name));
    return {resources_list(shown_names), [names = std::move(names), ignoring_case](const std::string &value) {
                return std::ranges::any_of(names, [&](const std::string &name) {
                    return ignoring_case ? util_equal_ignoring_case(name, value) : name == value;
                });
            }};
}

// Asks for the names again at every check and every message, so the list may change after
// registration.
resource_string_domain resource_names_of(std::function<std::vector<std::string>()> names, bool ignoring_case)
{
    resource_string_domain domain{{},
                                  [names, ignoring_case](const std::string &value) {
                                      return resource_names(names(), ignoring_case).accepts(value);
                                  },
                                  {},
                                  [names] { return resource_names(names()).takes; }};
    return domain;
}

resource_string_domain resource_any_text(std::string what)
{
    return {std::move(what)};
}

// The flag only marks the setting for resources_names_file(); the name itself is not checked.
resource_string_domain resource_file_name()
{
    resource_string_domain domain = resource_any_text("a file name");
    domain.names_file = true;
    return domain;
}

resource_string_domain resource_folder_name()
{
    resource_string_domain domain = resource_any_text("a folder's name");
    domain.names_folder = true;
    return domain;
}

bool resources_names_file(std::string_view name)
{
    const auto *row = std::get_if<resource_string_declaration>(find(name));
    return row && row->takes.names_file;
}

bool resources_names_folder(std::string_view name)
{
    const auto *row = std::get_if<resource_string_declaration>(find(name));
    return row && row->takes.names_folder;
}

// The reference is to shared text that the next set changes; copy it to keep it.
const std::string &resources_refusal()
{
    return refusal;
}

void resources_forget_refusal()
{
    refusal.clear();
    refused_value_kept = false;
}

bool resources_refused_value_kept()
{
    return refused_value_kept;
}

// The format must take exactly one int: "Name%d" with 8 looks up "Name8".
std::optional<int> resources_get_int_by_format(const char *format, int number)
{
    return resources_get_int(heap_format_string(format, number));
}

std::optional<std::string> resources_get_string_by_format(const char *format, int number)
{
    return resources_get_string(heap_format_string(format, number));
}

int resources_set_int_by_format(const char *format, int number, int value)
{
    return resources_set_int(heap_format_string(format, number), value);
}

int resources_set_string_by_format(const char *format, int number, std::string value)
{
    return resources_set_string(heap_format_string(format, number), std::move(value));
}

// Runs in the order of registration. A failure does not stop the rest, but makes the result -1.
int resources_set_defaults()
{
    int result = 0;
    for (const resource &record : records) {
        if (std::visit([](const auto &row) { return apply(row, row.factory_value); }, record) < 0)
            result = -1;
    }
    return result;
}

// Exactly one of the two pointers is set on each call, which tells the visitor the type.
void resources_visit_values(const resource_value_visitor &visit)
{
    for (const resource &record : records) {
        if (const auto *row = std::get_if<resource_int_declaration>(&record))
            visit(row->name, row->variable, nullptr);
        else if (const auto *text = std::get_if<resource_string_declaration>(&record))
            visit(text->name, nullptr, text->variable);
    }
}

std::vector<std::string> resources_names()
{
    std::vector<std::string> names;
    for (const resource &record : records)
        names.push_back(std::visit([](const auto &row) { return row.name; }, record));
    return names;
}

// Gives Name=5 for a number and Name="text" for a string, whose characters go between the quotes
// unchanged.
std::optional<std::string> resources_format_item(std::string_view name, std::string_view line_end)
{
    const resource *record = find(name);
    if (const auto *row = std::get_if<resource_int_declaration>(record))
        return heap_format_string("%s=%d%s", row->name.c_str(), *row->variable, std::string(line_end).c_str());
    if (const auto *row = std::get_if<resource_string_declaration>(record))
        return row->name + "=\"" + *row->variable + '"' + std::string(line_end);
    log_warning(log_default, "Trying to save unknown resource '%s'", std::string(name).c_str());
    return std::nullopt;
}
