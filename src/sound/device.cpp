/*
 * Keeps pointers to the devices in the order of their registration, which is also the order of the
 * indexes.
 */
#include "sound/device.h"

#include "core/util.h"

#include <algorithm>
#include <vector>

log_source sound_log = log_default;

namespace
{

constexpr size_t max_devices = 32;

std::vector<const sound_device *> devices;

} // namespace

// Each start of the sound system registers its devices, and each comes into the list once.
void sound_register_device(const sound_device &device)
{
    // Compares addresses, not names. Of two records with the same name, the lookup finds the
    // earlier.
    if (std::ranges::find(devices, &device) != devices.end())
        return;
    // A 33rd device is logged and left out, so it cannot be found by name.
    if (devices.size() == max_devices)
        log_error(sound_log, "available sound devices exceed ORBAs storage");
    else
        devices.push_back(&device);
}

int sound_device_count()
{
    return static_cast<int>(devices.size());
}

const char *sound_device_name(int index)
{
    // The index is not checked and must be below sound_device_count().
    return devices[index]->name;
}

const sound_device *sound_find_device(std::string_view name)
{
    const auto found = std::ranges::find_if(
        devices, [name](const sound_device *device) { return util_equal_ignoring_case(device->name, name); });
    return found == devices.end() ? nullptr : *found;
}
