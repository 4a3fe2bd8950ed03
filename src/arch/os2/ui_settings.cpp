#include "arch/os2/ui_settings.h"

#include "arch/os2/requests.h"
#include "core/resources.h"
#include "core/util.h"
#include "host/clock.h"
#include "media/bus/attach.h"
#include "media/datasette/tape.h"

#include <mutex>
#include <unordered_map>

namespace
{

constexpr uint64_t fresh_microseconds = 100'000;
constexpr unsigned first_disk_unit = 8;

// Names are in lower case.
struct settings_copy {
    std::unordered_map<std::string, int> numbers;
    std::unordered_map<std::string, std::string> texts;
    ui_attached_media attached;
};

std::mutex copy_mutex;
settings_copy published;
uint64_t published_at = 0;

template <typename Value>
Value look_up(const std::unordered_map<std::string, Value> &values, std::string_view name)
{
    const std::lock_guard lock{copy_mutex};
    const auto found = values.find(util_to_lower(name));
    return found == values.end() ? Value{} : found->second;
}

} // namespace

int ui_setting_int(std::string_view name)
{
    return look_up(published.numbers, name);
}

std::string ui_setting_string(std::string_view name)
{
    return look_up(published.texts, name);
}

ui_attached_media ui_attached()
{
    const std::lock_guard lock{copy_mutex};
    return published.attached;
}

void ui_request_int(std::string name, int value)
{
    emulation_request_post([name = std::move(name), value] { resources_set_int(name, value); });
}

void ui_request_string(std::string name, std::string value)
{
    emulation_request_post([name = std::move(name), value = std::move(value)] { resources_set_string(name, value); });
}

void ui_toggle_resource(std::string name)
{
    emulation_request_post([name = std::move(name)] { resources_toggle(name); });
}

void ui_settings_publish()
{
    settings_copy copy;
    for (const std::string &name : resources_names()) {
        if (resources_get_type(name) == resource_type::integer)
            copy.numbers[util_to_lower(name)] = *resources_get_int(name);
        else
            copy.texts[util_to_lower(name)] = *resources_get_string(name);
    }
    copy.attached = {cartridge_memory_type, cartridge_can_freeze(), tape_get_image() != nullptr};
    for (unsigned unit = first_disk_unit; bool &attached : copy.attached.disks)
        attached = !attach_get_image_name(unit++).empty();
    published_at = host_clock_microseconds();

    const std::lock_guard lock{copy_mutex};
    std::swap(published, copy);
}

void ui_settings_keep_fresh()
{
    if (host_clock_microseconds() - published_at >= fresh_microseconds)
        ui_settings_publish();
}
