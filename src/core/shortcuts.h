// The one switch over every shortcut: a way to the hardware's result with less work, or a vector form of plain code.
// Off, the machine takes the long way everywhere and vector code its plain form; the results must not differ by a bit,
// and the differential tests hold each shortcut to that.
#pragma once

namespace shortcuts_detail
{
extern bool enabled;
}

// Read wherever a shortcut is chosen; cheap enough for every instruction.
inline bool shortcuts_enabled()
{
    return shortcuts_detail::enabled;
}

// A module that derives tables from the switch (flat pages, chosen vector forms) rebuilds them when it turns.
// Listeners run in the order added, on the emulation thread, only when the value changes.
void shortcuts_add_listener(void (*listener)());

[[nodiscard]] int shortcuts_resources_init();
[[nodiscard]] int shortcuts_cmdline_options_init();
