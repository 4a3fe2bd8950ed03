#include "core/cmdline.h"

#include "core/heap.h"
#include "core/resources.h"
#include "core/ui.h"

namespace
{

std::vector<cmdline_option> options;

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

// What the setter said of a value it refused, as a line of its own.
std::string reason()
{
    const std::string &refusal = resources_refusal();
    return refusal.empty() ? refusal : refusal + '\n';
}

// Carries out the option that the arguments begin with and returns how many of them it used, or -1.
int carry_out(std::span<const std::string> arguments, std::string &complaint)
{
    if (arguments[0].size() == 1) {
        complaint = heap_format_string("Invalid option '%s'.\n", arguments[0].c_str());
        return -1;
    }
    const cmdline_option *option = match(arguments[0], complaint);
    if (!option)
        return -1;
    const char *name = option->name.c_str();
    resources_forget_refusal();

    if (option->parameter.empty()) {
        if (option->handler({}) >= 0)
            return 1;
        complaint = heap_format_string("Option '%s' not valid.\n%s", name, reason().c_str());
    } else if (arguments.size() < 2) {
        complaint = heap_format_string("Option '%s' requires a parameter.\n", name);
    } else {
        if (option->handler(arguments[1]) >= 0)
            return 2;
        complaint = heap_format_string("Argument '%s' not valid for option `%s'.\n%s", arguments[1].c_str(), name,
                                       reason().c_str());
    }
    return -1;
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
    while (!arguments.empty() && (arguments[0].starts_with('-') || arguments[0].starts_with('+'))) {
        // Only "--" itself; any other word after two dashes is an option that nobody offers.
        const bool ends_options = arguments[0] == "--";
        const int used = ends_options ? 1 : carry_out(arguments, complaint);
        if (used < 0)
            return -1;
        arguments.erase(arguments.begin(), arguments.begin() + used);
        if (ends_options)
            break;
    }
    return 0;
}

void cmdline_show_help()
{
    ui_show_cmdline_options(options);
}

std::vector<std::string> cmdline_file_options()
{
    std::vector<std::string> names;
    for (const cmdline_option &option : options) {
        if (option.names_file || (!option.setting.empty() && resources_names_file(option.setting)))
            names.push_back(option.name);
    }
    return names;
}
