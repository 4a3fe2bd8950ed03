// The settings as windows see them: a copy that the emulation thread publishes after every request, at every monitor
// prompt and ten times a second. Reading it is safe on any thread and never waits for the emulation.
#pragma once

#include "cartridge/cartridge.h"
#include "core/types.h"

#include <array>

// 0 or an empty string for a name that is not registered.
int ui_setting_int(std::string_view name);
std::string ui_setting_string(std::string_view name);

// What is plugged into the machine, which no setting tells.
struct ui_attached_media {
    cartridge_type cartridge = cartridge_type::none; // the effective type
    bool can_freeze = false;
    bool tape = false;
    std::array<bool, 4> disks{};
};

ui_attached_media ui_attached();

// These post a request, so the copy shows the new value only once that has run.
void ui_request_int(std::string name, int value);
void ui_request_string(std::string name, std::string value);
void ui_toggle_resource(std::string name);

// For the emulation thread. The second does nothing while the copy is fresh.
void ui_settings_publish();
void ui_settings_keep_fresh();
