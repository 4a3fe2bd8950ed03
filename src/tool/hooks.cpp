// The tool's answers to what the shared code asks of the program around it. It has no true drives and no bus.
#include "media/vdrive/hooks.h"
#include "core/cmdline.h"
#include "core/heap.h"
#include "core/log.h"
#include "core/ui.h"
#include "tool/terminal.h"
#include "tool/units.h"

vdrive *attach_get_vdrive(unsigned number)
{
    tool_unit *const unit = tool_get_unit(static_cast<int>(number));
    if (!unit)
        tool_print_error("Wrong unit for vdrive\n");
    return unit && tool_unit_takes_image(*unit) ? &unit->drive : nullptr;
}

void drive_machine_flush_images() {}

std::optional<uint8_t> drive_machine_rom_read(unsigned, uint16_t)
{
    return std::nullopt;
}

bool serial_device_is_real(unsigned)
{
    return false;
}

bool serial_device_is_virtual(unsigned)
{
    return true;
}

std::optional<image_contents> machine_read_unit_directory(unsigned)
{
    return std::nullopt;
}

void archdep_open_default_log_file() {}

int archdep_log_write(const std::string &prefix, const std::string &text)
{
    tool_print_log_line(prefix + text);
    return 0;
}

// The tool's log is the terminal, which a named log file replaces.
void archdep_log_show(const std::string &) {}
void archdep_tell_terminal(const std::string &) {}

void archdep_startup_error(const char *format, ...)
{
    tool_print_error("%s", FORMATTED_ARGUMENTS(format).c_str());
}

// The tool registers no options.
void ui_show_cmdline_options(std::span<const cmdline_option>) {}

unsigned ui_errors_told()
{
    return 0;
}
