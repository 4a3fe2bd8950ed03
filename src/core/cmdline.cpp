#include "core/cmdline.h"

#include "core/heap.h"
#include "core/resources.h"
#include "core/ui.h"

namespace
{

std::vector<cmdline_option> options;
bool parsing = false;

// An exact name wins; otherwise the argument must begin just one name.
const cmdline_option *match(const std::string &argument, std::string &complaint)
{
    std::vector<const cmdline_option *> candidates;
    for (const cmdline_option &option : options) {
        if (option.name == argument)
            return &option;
        if (option.name.starts_with(argument))
            candidates.push_back(&option);
    }
    if (candidates.size() == 1)
        return candidates.front();
    if (candidates.empty())
        complaint = heap_format_string("Unknown option '%s'.\n", argument.c_str());
    else
        complaint = heap_format_string("Option '%s' is ambiguous.\n", argument.c_str());
    return nullptr;
}

// What the setter said of a value it refused, as a line of its own, unless the handler has told its failure already.
std::string reason(unsigned told_before)
{
    const std::string &refusal = resources_refusal();
    return refusal.empty() || ui_errors_told() != told_before ? std::string() : refusal + '\n';
}

// The option that the arguments begin with, or nullptr with the complaint. The arguments hold its own, if it takes one.
const cmdline_option *next_option(std::span<const std::string> arguments, std::string &complaint)
{
    if (arguments[0].size() == 1) {
        complaint = heap_format_string("Invalid option '%s'.\n", arguments[0].c_str());
        return nullptr;
    }
    const cmdline_option *option = match(arguments[0], complaint);
    if (option && !option->parameter.empty() && arguments.size() < 2) {
        complaint = heap_format_string("Option '%s' requires a parameter.\n", option->name.c_str());
        return nullptr;
    }
    return option;
}

using option_visit = std::function<int(const cmdline_option &option, const std::string &argument)>;

// Hands the options that the arguments begin with, as far as "--" or the first argument that is no option, one by
// one and with their arguments to `visit`. It stops at a bad option, with the complaint, or where `visit` refuses one
// with a negative result; `used` is then the number of arguments that the options before it took.
int walk_options(std::span<const std::string> arguments, size_t &used, std::string &complaint,
                 const option_visit &visit)
{
    used = 0;
    while (used < arguments.size() && (arguments[used].starts_with('-') || arguments[used].starts_with('+'))) {
        // Only "--" itself; any other word after two dashes is an option that nobody offers.
        if (arguments[used] == "--") {
            used++;
            break;
        }
        const cmdline_option *option = next_option(arguments.subspan(used), complaint);
        if (!option)
            return -1;
        const bool takes_argument = !option->parameter.empty();
        if (visit(*option, takes_argument ? arguments[used + 1] : std::string()) < 0)
            return -1;
        used += takes_argument ? 2 : 1;
    }
    return 0;
}

// Runs the option's handler, and says why it refused, if it does.
int carry_out(const cmdline_option &option, const std::string &argument, std::string &complaint)
{
    resources_forget_refusal();
    const unsigned told = ui_errors_told();
    if (option.handler(argument) >= 0)
        return 0;
    const char *name = option.name.c_str();
    if (option.parameter.empty())
        complaint = heap_format_string("Option '%s' not valid.\n%s", name, reason(told).c_str());
    else
        complaint = heap_format_string("Argument '%s' not valid for option `%s'.\n%s", argument.c_str(), name,
                                       reason(told).c_str());
    return -1;
}

// The options that say so of their argument, and those of option_value whose setting says so of its value.
std::vector<std::string> options_naming(bool cmdline_option::*names, bool (*setting_names)(std::string_view))
{
    std::vector<std::string> found;
    for (const cmdline_option &option : options) {
        if (option.*names || (!option.setting.empty() && setting_names(option.setting)))
            found.push_back(option.name);
    }
    return found;
}

} // namespace

option_text::option_text(text_id id)
{
    if (const char *translated = translate_text(id))
        text = translated;
}

cmdline_option option_call(std::string name, option_handler handler, option_text parameter, option_text description)
{
    return {std::move(name), std::move(parameter.text), std::move(description.text), std::move(handler)};
}

cmdline_option option_file(std::string name, option_handler handler, option_text parameter, option_text description)
{
    cmdline_option option =
        option_call(std::move(name), std::move(handler), std::move(parameter), std::move(description));
    option.names_file = true;
    return option;
}

cmdline_option option_folder(std::string name, option_handler handler, option_text parameter, option_text description)
{
    cmdline_option option =
        option_call(std::move(name), std::move(handler), std::move(parameter), std::move(description));
    option.names_folder = true;
    return option;
}

cmdline_option option_set(std::string name, std::string resource, int value, option_text description)
{
    const auto handler = [=](const std::string &) { return resources_set_int(resource, value); };
    return option_call(std::move(name), handler, {}, std::move(description));
}

cmdline_option option_set(std::string name, std::string resource, std::string value, option_text description)
{
    const auto handler = [=](const std::string &) { return resources_set_string(resource, value); };
    return option_call(std::move(name), handler, {}, std::move(description));
}

cmdline_option option_value(std::string name, std::string resource, option_text parameter, option_text description)
{
    const auto handler = [=](const std::string &argument) { return resources_set_value_from_text(resource, argument); };
    cmdline_option option = option_call(std::move(name), handler, std::move(parameter), std::move(description));
    option.setting = std::move(resource);
    return option;
}

void cmdline_init()
{
    options.clear();
}

int cmdline_register_options(std::initializer_list<cmdline_option> table)
{
    options.insert(options.end(), table);
    return 0;
}

int cmdline_parse(std::vector<std::string> &arguments, std::string &complaint)
{
    size_t used = 0;
    parsing = true;
    const int result =
        walk_options(arguments, used, complaint, [&](const cmdline_option &option, const std::string &argument) {
            return carry_out(option, argument, complaint);
        });
    parsing = false;
    arguments.erase(arguments.begin(), arguments.begin() + ptrdiff_t(used));
    return result;
}

bool cmdline_parsing()
{
    return parsing;
}

void cmdline_look_ahead(std::span<const std::string> arguments, const option_sighting &seen)
{
    size_t used = 0;
    std::string complaint;
    (void)walk_options(arguments, used, complaint, [&](const cmdline_option &option, const std::string &argument) {
        seen(option, argument);
        return 0;
    });
}

void cmdline_show_help()
{
    ui_show_cmdline_options(options);
}

std::vector<std::string> cmdline_file_options()
{
    return options_naming(&cmdline_option::names_file, resources_names_file);
}

std::vector<std::string> cmdline_folder_options()
{
    return options_naming(&cmdline_option::names_folder, resources_names_folder);
}
