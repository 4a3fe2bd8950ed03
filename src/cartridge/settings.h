// The settings that together name the default cartridge. They arrive one by one, in any order, so the cartridge is
// attached only once all of them have been set, as loading a configuration file does.
#pragma once

enum class cartridge_setting { type, file, mode, reset, ide64_config, ide64_image, count };

// Ends the setter of each of them. The last one gets the result of the attach.
[[nodiscard]] int cartridge_update_from_resources(cartridge_setting changed);
