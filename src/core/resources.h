// The registry of named settings, and the configuration file that keeps them. Names ignore case.
// A setting's variable belongs to its module and changes only through the setter, on the emulation thread.
#pragma once

#include "core/types.h"

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <optional>

// What a setting takes. The registry refuses any other value before the setter sees it, and says what the setting
// takes instead: "`Speed' takes 0 or more, not -5.". A setting that takes every value says what they mean.
template <typename Value>
struct resource_domain {
    std::string takes;                              // as "0 to 90"; empty for a setting that has declared nothing
    std::function<bool(const Value &)> accepts{};   // none: every value
    std::function<Value(const Value &)> taken_as{}; // what the setter gets for a value, when that is another
    std::function<std::string()> takes_now{};       // in place of `takes`, for a list that grows
    bool names_file = false;                        // the value is the name of a file that is read or written
    bool names_folder = false;                      // the value is the name of a folder whose files are used
};
using resource_int_domain = resource_domain<int>;
using resource_string_domain = resource_domain<std::string>;

resource_int_domain resource_range(int lowest, int highest);  // "0 to 90"; "0 or 1" for two
resource_int_domain resource_switch();                        // 0 off, 1 on; any other number is on, taken as 1
resource_int_domain resource_at_least(int lowest);            // "0 or more"
resource_int_domain resource_one_of(std::vector<int> values); // "1, 2 or 4"
resource_int_domain resource_one_of(std::string takes, std::vector<int> values);
resource_int_domain resource_any_number(std::string meaning);  // every number, which the setter gives a meaning
resource_int_domain resource_nearest(int lowest, int highest); // every number, a number beyond taken as the nearest
resource_string_domain resource_names(std::vector<std::string> names, bool ignoring_case = false); // "" is "nothing"
// The names that the function gives at the time of the set.
resource_string_domain resource_names_of(std::function<std::vector<std::string>()> names, bool ignoring_case = false);
resource_string_domain resource_any_text(std::string what); // "any text"
resource_string_domain resource_file_name();                // a file's name, or nothing
resource_string_domain resource_folder_name();              // a folder's name, or nothing

// "a, b or c".
std::string resources_list(const std::vector<std::string> &items);

// A setter stores the value, carries out every side effect and returns 0, or refuses with a negative result. It sees
// only values of its domain. A row without a setter just stores.
template <typename Value, typename Argument>
struct resource_declaration {
    std::string name;
    Value factory_value;
    Value *variable;
    resource_domain<Value> takes;
    std::function<int(Argument)> setter = {};
};
using resource_int_declaration = resource_declaration<int, int>;
using resource_string_declaration = resource_declaration<std::string, const std::string &>;

enum class resource_type { unknown = -1, integer, string };

void resources_init(std::string_view machine);
const std::string &resources_machine_name();

// Registering calls no setter. A row without a variable, or whose factory value its domain refuses, is inconsistent.
[[nodiscard]] int resources_register_int_table(std::initializer_list<resource_int_declaration> table);
[[nodiscard]] int resources_register_string_table(std::initializer_list<resource_string_declaration> table);

resource_type resources_get_type(std::string_view name);

// An unknown name or the wrong type logs a warning and gives nothing.
std::optional<int> resources_get_int(std::string_view name);
std::optional<std::string> resources_get_string(std::string_view name);

// These return the setter's result, or -1 for an unknown name or the wrong type.
int resources_set_int(std::string_view name, int value);
int resources_set_string(std::string_view name, std::string value);
int resources_set_value_from_text(std::string_view name, const std::string &text);
int resources_toggle(std::string_view name, int *new_value = nullptr);
int resources_reapply_value(std::string_view name);

// What the setting takes, as its refusals say it; empty for an unknown name or a setting that declares nothing.
std::string resources_takes(std::string_view name);
bool resources_int_in_domain(std::string_view name, int value);
bool resources_string_in_domain(std::string_view name, const std::string &value);
// Whether the setting's value is the name of a file (resource_file_name).
bool resources_names_file(std::string_view name);
// Whether the setting's value is the name of a folder (resource_folder_name).
bool resources_names_folder(std::string_view name);

// A setter refuses a value that its domain lets through but that means nothing now with this, saying what the
// setting takes instead, and returns the result; so does a handler of an option that sets no setting. The registry
// adds the setting's name and the value, and whoever set it shows the text: the start-up error of an option, the
// complaint about a configuration file, the monitor's answer.
[[nodiscard]] int resources_refuse(std::string_view what_it_takes);
// The same for a file that cannot be used, which is named with the reason: "`small.rom': it is 100 bytes, not 8192.",
// after what the setting takes when the refusal says that too.
[[nodiscard]] int resources_refuse_file(const std::string &file_name, const std::string &why,
                                        std::string_view what_it_takes = {});

// Why the last set above was refused, as "`Speed' takes 0 or more, not -5."; empty when its setter did not say.
const std::string &resources_refusal();
void resources_forget_refusal();
// Whether the setter that failed the last set above had stored the value all the same, and failed only at what the
// value names: a ROM or palette that cannot be read, a cartridge that cannot be attached. The value stands.
bool resources_refused_value_kept();

// For names with a unit number in them, such as "Drive%dType".
std::optional<int> resources_get_int_by_format(const char *format, int number);
std::optional<std::string> resources_get_string_by_format(const char *format, int number);
int resources_set_int_by_format(const char *format, int number, int value);
int resources_set_string_by_format(const char *format, int number, std::string value);

// Gives every setting its factory value, in the order of registration. One that refuses, as for want of a ROM, keeps
// its value and makes the result negative, but does not hold up the others.
[[nodiscard]] int resources_set_defaults();

// The names of all settings, in the order of registration.
std::vector<std::string> resources_names();

// The same with their values, read in place: one of the two pointers is null.
using resource_value_visitor = std::function<void(const std::string &name, const int *number, const std::string *text)>;
void resources_visit_values(const resource_value_visitor &visit);

// The file given with "-config", or empty.
extern std::string config_file_name;

constexpr int resources_cannot_open = -1;
constexpr int resources_bad_line = -2;
constexpr int resources_no_section = -3;

// The lines of a configuration file that could not be applied, or why none could.
struct resources_bad_lines {
    std::string file_name;
    std::vector<int> numbers;
    std::vector<std::string> reasons; // beside each number, what the setter said of its value, or nothing
    std::vector<bool> kept;           // beside each number, whether the setter kept the value all the same
    std::string unusable; // with resources_no_section, unless the file held nothing; with resources_cannot_open, why,
                          // unless there is no such file
};

// An empty name stands for config_file_name, or else the default file. Saving keeps other sections and a backup of the
// old file, and puts the new one in its place only once it is whole.
[[nodiscard]] int resources_load(const std::string &file_name = {}, resources_bad_lines *bad_lines = nullptr);
std::string resources_describe_bad_line(const std::string &file_name, int line_number);

// A load of the configuration file, and what the user is to be told of it, one line each: every bad line with what its
// setter said of its value, or why the file could not be used. When each bad line kept its value all the same, the
// file counts as used (result 0), and a last line says so.
struct resources_load_outcome {
    std::string file_name;
    int result = 0;
    std::vector<std::string> complaints;
};
resources_load_outcome resources_load_and_tell(const std::string &file_name = {});
// A failed save says in `why' which file failed and the system's reason.
[[nodiscard]] int resources_save(const std::string &file_name = {}, std::string *why = nullptr);

// A setting's line as files hold it.
std::optional<std::string> resources_format_item(std::string_view name, std::string_view line_end);

struct file_writer;
[[nodiscard]] int resources_write_item_to_file(file_writer &file, std::string_view name);

enum class resource_item { unknown_name = -2, invalid = -1, section_end = 0, applied = 1 };

// Reads one line and applies it.
resource_item resources_read_item_from_file(FILE *file);
