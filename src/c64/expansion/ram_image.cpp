#include "c64/expansion/ram_image.h"

#include "c64/memory.h"
#include "core/control/machine.h"
#include "core/heap.h"
#include "core/image_hold.h"
#include "core/resources.h"
#include "core/ui.h"
#include "core/util.h"
#include "core/zfile.h"
#include "host/filesystem.h"
#include "video/vicii.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace
{

constexpr uint8_t snapshot_major_version = 0;
constexpr uint8_t snapshot_minor_version = 0;

std::vector<ram_image *> images;
const ram_image *cpu_lines_holder;

// Logs a step such as "Reading", and passes its result on.
int report(const ram_image &image, const char *step, int result)
{
    if (result < 0 && (!image.device.quiet || image.unsaved))
        log_message(image.log, "%s %s image %s failed.", step, heap_shown_text(image.device.name).c_str(),
                    heap_shown_text(image.file_name).c_str());
    else if (result >= 0 && !image.device.quiet)
        log_message(image.log, "%s %s image %s.", step, heap_shown_text(image.device.name).c_str(),
                    heap_shown_text(image.file_name).c_str());
    return result;
}

void report_foreign_file(const ram_image &image)
{
    log_warning(image.log, "%s is no %dKB image and stays as it is; the RAM will not be saved.",
                heap_shown_text(image.file_name).c_str(), image.size_kb);
}

void announce(const ram_image &image)
{
    if (image.device.installed)
        log_message(image.log, "%s", image.device.installed);
    else if (!image.device.quiet)
        log_message(image.log, "%dKB unit installed.", image.size_kb);
}

std::string kind_of_image(const ram_image &image)
{
    return std::string(image.device.name) + " image";
}

// The file is held before it is read, so that what it holds stays this program's to write back.
int read_or_create_file(ram_image &image)
{
    const std::string use = "its " + kind_of_image(image);
    image_hold hold = image_hold_take(image.file_name, use);
    if (report(image, "Reading", load_file(image.file_name, image.ram)) < 0) {
        if (const auto file = host_fs_stat(image.file_name)) {
            // The user hears at once that the RAM stays unsaved, and why.
            const std::string why = zfile_read_fault(image.file_name)
                                        .value_or(heap_format_string("it is %zu bytes, not the %d KB of an image",
                                                                     file->size, image.size_kb));
            report_foreign_file(image);
            ui_report_failure(heap_format_string("Cannot read the %s image `%s': %s; it stays as it is, and the RAM "
                                                 "will not be saved.",
                                                 heap_shown_text(image.device.name).c_str(), image.file_name.c_str(),
                                                 why.c_str()));
            return 0;
        }
        const int created = save_file(image.file_name, image.ram);
        const int reason = errno;
        if (report(image, "Creating", created) < 0) {
            errno = reason;
            return -1;
        }
        hold = image_hold_take(image.file_name, use);
    }
    if (hold.in_use()) {
        ui_message("%s", image_hold_in_use_text(hold, kind_of_image(image), image.file_name,
                                                "its RAM will not be written back")
                             .c_str());
        return 0;
    }
    // The user hears at once, not only when the RAM is lost at the end.
    if (hold.state == image_hold_state::not_writable) {
        ui_message("%s `%s' is read-only; its RAM will not be written back.", kind_of_image(image).c_str(),
                   image.file_name.c_str());
        return 0;
    }
    if (hold.state == image_hold_state::held)
        image.hold = std::move(hold.file);
    image.in_file = true;
    return 0;
}

int activate(ram_image &image)
{
    // RAM that could not be saved gets another chance, in the next file.
    if (!std::exchange(image.unsaved, false))
        std::ranges::fill(image.ram, 0);
    image.ram.resize(size_t(image.size_kb) * 1024);
    image.in_file = false;
    image.hold.reset();
    if (!cartridge_port_powered)
        return 0;

    announce(image);
    const int result = image.file_name.empty() ? 0 : read_or_create_file(image);
    const int reason = errno;
    if (image.device.reset)
        image.device.reset();
    errno = reason;
    return result;
}

// The held file has the image's length, so writing it over changes no block of the disk but its own. Only while the
// hold still names the file: one that has taken its place since is another program's.
int write_in_place(const ram_image &image)
{
    if (!image.hold || !image.hold->is_named())
        return -ESTALE;
    host_file file = host_file_open(image.file_name, "rb+");
    if (!file || util_write_at(file.get(), 0, image.ram) < 0)
        return util_failure();
    return host_file_close(file) < 0 ? util_failure() : 0;
}

int write_back(ram_image &image)
{
    if (!image.in_file)
        return 0;

    // Another program may have replaced the file meanwhile. After a failed write, its length is our own doing.
    if (const auto file = host_fs_stat(image.file_name); file && file->size != image.ram.size() && !image.unsaved) {
        report_foreign_file(image);
        return 0;
    }
    // The new file takes over the hold, and keeps it while the device stays on.
    int result =
        save_file(image.file_name, image.ram, {}, image.hold ? &*image.hold : nullptr) < 0 ? util_failure() : 0;
    if (result < 0 && image.hold &&
        image_hold_writes_in_place(image.log, kind_of_image(image), image.file_name, *image.hold, -result))
        result = write_in_place(image);
    image.unsaved = result < 0;
    return report(image, "Writing", result);
}

// A device that stays on without the file that should keep its RAM. The user learns of it at once; the RAM is written
// at the end all the same, as after a failed write-back, in case the file can be made by then.
void activate_staying_on(ram_image &image)
{
    if (activate(image) >= 0)
        return;
    image.in_file = true;
    image.unsaved = true;
    machine_report_loss(heap_format_string("Cannot create the %s image %s: %s.",
                                           heap_shown_text(image.device.name).c_str(),
                                           heap_shown_text(image.file_name).c_str(), std::strerror(errno)));
}

// An enabled device stays on whatever becomes of its files; the log tells.
template <typename Value>
void change_setup(ram_image &image, Value &variable, const Value &value)
{
    if (image.enabled)
        write_back(image);
    variable = value;
    if (image.enabled)
        activate_staying_on(image);
}

// What the size setting takes.
bool takes_size(const ram_image_device &device, uint32_t size_kb)
{
    if (device.sizes_kb.empty())
        return size_kb == uint32_t(device.size_kb);
    return std::ranges::find(device.sizes_kb, int(size_kb)) != device.sizes_kb.end();
}

int set_size(ram_image &image, int size_kb)
{
    if (size_kb != image.size_kb)
        change_setup(image, image.size_kb, size_kb);
    return 0;
}

int set_file_name(ram_image &image, const std::string &name)
{
    if (name == image.file_name)
        return 0;
    if (!name.empty() && util_check_file_creatable(name) < 0) {
        const int error = errno; // a folder is there already, but is no file
        return resources_refuse_file(name, zfile_read_fault(name).value_or(std::strerror(error)));
    }
    change_setup(image, image.file_name, name);
    return 0;
}

} // namespace

// Size, file and switch, in that order: a configuration file lists them so, and each depends on those before it.
int ram_image_register(ram_image &image)
{
    const ram_image_device &device = image.device;
    const std::string setting = device.setting;
    images.push_back(&image);
    image.log = log_open(device.log_name);

    const auto size_setter = [&image](int size_kb) { return set_size(image, size_kb); };
    const auto file_setter = [&image](const std::string &name) { return set_file_name(image, name); };
    if (!device.sizes_kb.empty() &&
        resources_register_int_table(
            {{setting + "size", device.size_kb, &image.size_kb,
              resource_one_of({device.sizes_kb.begin(), device.sizes_kb.end()}), size_setter}}) < 0)
        return -1;
    if (resources_register_string_table(
            {{setting + "filename", "", &image.file_name, resource_file_name(), file_setter}}) < 0)
        return -1;
    return resources_register_int_table({{setting, 0, &image.enabled, resource_switch(), device.set_enabled}});
}

void ram_images_power_up()
{
    for (ram_image *image : images) {
        if (image->enabled)
            activate_staying_on(*image);
    }
}

int ram_image_set_enabled(ram_image &image, bool enabled)
{
    if (enabled == bool(image.enabled))
        return 0;
    if (enabled && cartridge_port_claim(image.device.port_user) < 0)
        return -1;

    const int result = enabled ? activate(image) : write_back(image) < 0 ? -1 : 0;
    if (result >= 0)
        image.enabled = enabled;
    if (!image.enabled) {
        image.hold.reset();
        cartridge_port_release(image.device.port_user);
    }
    return result;
}

int ram_image_set_enabled_on_cpu_lines(ram_image &image, bool enabled)
{
    if (enabled == bool(image.enabled))
        return 0;
    if (enabled && cpu_lines_holder) {
        cartridge_port_report_conflict("CPU-LINES", cpu_lines_holder->device.name);
        return -1;
    }
    if (ram_image_set_enabled(image, enabled) < 0)
        return -1;

    cpu_lines_holder = enabled ? &image : nullptr;
    if (!enabled && cartridge_port_powered)
        vicii_set_ram_base(c64_ram);
    cartridge_port_restart_machine();
    return 0;
}

void ram_image_reload(ram_image &image)
{
    change_setup(image, image.size_kb, image.size_kb);
}

void ram_image_shutdown(ram_image &image)
{
    if (const int failure = image.enabled ? write_back(image) : 0; failure < 0)
        machine_shutdown_failed(heap_format_string(
            "Cannot write the %s image %s: what the RAM held is lost. %s.", heap_shown_text(image.device.name).c_str(),
            heap_shown_text(image.file_name).c_str(), util_reason(failure).c_str()));
}

int ram_image_write_snapshot(const ram_image &image, snapshot &file, const char *module_name, byte_view registers)
{
    if (!image.enabled)
        return 0;

    snapshot_module module = snapshot_module_create(file, module_name, snapshot_major_version, snapshot_minor_version);
    snapshot_module_write_dword(module, uint32_t(image.size_kb));
    snapshot_module_write_byte_array(module, registers);
    snapshot_module_write_byte_array(module, image.ram);
    return snapshot_module_close(module);
}

// The whole module is read and checked before the device changes at all: a size that the size setting refuses, a
// module cut short, and the device stays as it was.
int ram_image_read_snapshot(ram_image &image, snapshot &file, const char *module_name, std::span<uint8_t> registers)
{
    std::optional<snapshot_module> module = snapshot_module_open(file, module_name);
    if (!module)
        return image.device.set_enabled(0);

    if (module->major_version != snapshot_major_version)
        return snapshot_module_fail(*module, image.log, "Major version %d not valid; should be %d.",
                                    module->major_version, snapshot_major_version);
    const uint32_t size_kb = snapshot_module_read_dword(*module);
    if (!snapshot_module_ok(*module))
        return snapshot_module_close(*module);
    if (!takes_size(image.device, size_kb))
        return snapshot_module_fail(*module, image.log, "Size %u in snapshot not supported.", unsigned(size_kb));
    byte_vector ram(size_t(size_kb) * 1024);
    snapshot_module_read_byte_array(*module, registers);
    snapshot_module_read_byte_array(*module, ram);
    if (snapshot_module_close(*module) < 0)
        return -1;

    set_size(image, int(size_kb));
    if (image.device.set_enabled(1) < 0)
        return -1;
    std::ranges::copy(ram, image.ram.begin());
    return 0;
}
