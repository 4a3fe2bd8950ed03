/*
 * Joins the setting to the flag that shortcuts_enabled reads: a new value, from the registry or an
 * option, reaches set_shortcuts, which turns the flag and then tells the listeners.
 */
#include "core/shortcuts.h"

#include "core/cmdline.h"
#include "core/resources.h"

#include <vector>

namespace shortcuts_detail
{
bool enabled = true;
}

namespace
{

int setting = 1;

std::vector<void (*)()> &listeners()
{
    // Built at the first call, so other modules may add listeners even during static
    // initialisation.
    static std::vector<void (*)()> list;
    return list;
}

int set_shortcuts(int value)
{
    setting = value;
    if (shortcuts_detail::enabled == bool(value))
        return 0;
    // Turned before the listeners run, so that one that asks shortcuts_enabled sees the new value.
    shortcuts_detail::enabled = bool(value);
    for (void (*listener)() : listeners())
        listener();
    return 0;
}

} // namespace

void shortcuts_add_listener(void (*listener)())
{
    listeners().push_back(listener);
}

int shortcuts_resources_init()
{
    return resources_register_int_table({{"Shortcuts", 1, &setting, resource_range(0, 1), set_shortcuts}});
}

int shortcuts_cmdline_options_init()
{
    return cmdline_register_options({
        option_set("-shortcuts", "Shortcuts", 1, "Take the emulator's shortcuts and vector code (the default)"),
        option_set("+shortcuts", "Shortcuts", 0,
                   "Take the long way everywhere: no shortcuts, and the plain form of all vector code"),
    });
}
