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

// The values sit in the order of registration; the index is built again only when the registry has changed. Names
// in the index are in lower case, and of two with one name it holds the later.
struct settings_copy {
    std::vector<std::string> names; // as registered, to see that the registry is still the same
    std::vector<int> numbers;
    std::vector<std::string> texts;
    std::unordered_map<std::string, size_t> number_index;
    std::unordered_map<std::string, size_t> text_index;
    ui_attached_media attached;
};

std::mutex copy_mutex;
settings_copy published;
uint64_t published_at = 0;

template <typename Value>
Value look_up(const std::unordered_map<std::string, size_t> &index, const std::vector<Value> &values,
              std::string_view name)
{
    const std::string lower = util_to_lower(name);
    const std::lock_guard lock{copy_mutex};
    const auto found = index.find(lower);
    return found == index.end() ? Value{} : values[found->second];
}

// Under the mutex. Reads every value in place, so that no name is looked up and nothing is allocated once the copy
// has its shape, unless a text has grown.
void copy_values(settings_copy &copy)
{
    size_t count = 0;
    size_t numbers = 0;
    size_t texts = 0;
    bool same_registry = true;
    resources_visit_values([&](const std::string &name, const int *number, const std::string *text) {
        same_registry = same_registry && count < copy.names.size() && copy.names[count] == name &&
                        (number ? numbers < copy.numbers.size() : texts < copy.texts.size());
        if (!same_registry)
            return;
        ++count;
        if (number)
            copy.numbers[numbers++] = *number;
        else
            copy.texts[texts++] = *text;
    });
    if (same_registry && count == copy.names.size())
        return;

    copy = {.attached = copy.attached};
    resources_visit_values([&](const std::string &name, const int *number, const std::string *text) {
        copy.names.push_back(name);
        if (number) {
            copy.number_index[util_to_lower(name)] = copy.numbers.size();
            copy.numbers.push_back(*number);
        } else {
            copy.text_index[util_to_lower(name)] = copy.texts.size();
            copy.texts.push_back(*text);
        }
    });
}

} // namespace

int ui_setting_int(std::string_view name)
{
    return look_up(published.number_index, published.numbers, name);
}

std::string ui_setting_string(std::string_view name)
{
    return look_up(published.text_index, published.texts, name);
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
    ui_attached_media attached{cartridge_memory_type, cartridge_can_freeze(), tape_get_image() != nullptr};
    for (unsigned unit = first_disk_unit; bool &disk : attached.disks)
        disk = !attach_get_image_name(unit++).empty();
    published_at = host_clock_microseconds();

    const std::lock_guard lock{copy_mutex};
    copy_values(published);
    published.attached = attached;
}

void ui_settings_keep_fresh()
{
    if (host_clock_microseconds() - published_at >= fresh_microseconds)
        ui_settings_publish();
}
