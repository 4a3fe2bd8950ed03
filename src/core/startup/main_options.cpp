#include "core/startup/main_options.h"

#include "arch/os2/file_actions.h"
#include "arch/os2/ui.h"
#include "arch/os2/vsync_os2.h"
#include "c64/psid.h"
#include "core/cmdline.h"
#include "core/control/autostart.h"
#include "core/heap.h"
#include "core/log.h"
#include "core/machine_state.h"
#include "core/petscii.h"
#include "core/resources.h"
#include "core/ui.h"
#include "core/util.h"
#include "core/zfile.h"
#include "media/bus/attach.h"
#include "media/datasette/tape.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <tuple>

namespace
{

std::optional<std::string> autostart_file;
bool autostart_load_only = false;
std::map<unsigned, std::string> disk_images;
std::optional<std::string> tape_image_name;

// The list is all that the program gives: a list that did not reach its reader is a failure.
int show_help_and_exit(const std::string &)
{
    cmdline_show_help();
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "Cannot write the list of options: %s.\n", std::strerror(errno));
        archdep_exit(1);
    }
    archdep_exit(0);
}

option_handler autostart_handler(bool load_only)
{
    return [=](const std::string &name) {
        autostart_file = name;
        autostart_load_only = load_only;
        return 0;
    };
}

option_handler cmdline_attach(unsigned unit)
{
    return [=](const std::string &name) {
        if (unit == tape_unit)
            tape_image_name = name;
        else
            disk_images[unit] = name;
        return 0;
    };
}

// "image:program" names a program inside an image, unless there is no such image.
int start_file(const std::string &argument)
{
    const size_t colon = argument.rfind(':');
    if (colon == std::string::npos || !util_file_exists(argument.substr(0, colon)))
        return file_action_autostart(argument, {}, 0, autostart_load_only);

    const std::string program = petscii_convert_string(argument.substr(colon + 1), petscii_rule::from_ascii);
    return file_action_autostart(argument.substr(0, colon), main_decode_dollar_escapes(program), 0,
                                 autostart_load_only);
}

// Letters arrive here in PETSCII, where capitals have their top bit set.
std::optional<int> hex_digit(char code)
{
    const char character = char(uint8_t(code) >= 0xc1 ? code & 0x7f : code);
    const std::optional<parsed_number> digit = util_parse_number({&character, 1}, 16);
    return digit ? std::optional{digit->value} : std::nullopt;
}

} // namespace

int main_cmdline_options_init()
{
    using enum text_id;
    const int result = cmdline_register_options({
        option_call("-help", show_help_and_exit, {}, help_help),
        option_call("-?", show_help_and_exit, {}, help_help),
        option_call("-h", show_help_and_exit, {}, help_help),
        option_set("-debug", "DoCoreDump", 1, help_debug_on),
        option_set("+debug", "DoCoreDump", 0, help_debug_off),
    });
    if (result < 0 || melo_mode)
        return result;

    const auto restore_defaults = [](const std::string &) { return resources_set_defaults(); };
    const auto taken_by_prescan = [](const std::string &) { return 0; };
    return cmdline_register_options({
        option_call("-default", restore_defaults, {}, help_default),
        option_file("-config", taken_by_prescan, param_filename, help_config),
        option_file("-autostart", autostart_handler(false), param_name, help_autostart),
        option_file("-autoload", autostart_handler(true), param_name, help_autoload),
        option_file("-1", cmdline_attach(tape_unit), param_name, help_attach_tape),
        option_file("-8", cmdline_attach(8), param_name, help_attach_8),
        option_file("-9", cmdline_attach(9), param_name, help_attach_9),
        option_file("-10", cmdline_attach(10), param_name, help_attach_10),
        option_file("-11", cmdline_attach(11), param_name, help_attach_11),
    });
}

int main_cmdline_parse(std::vector<std::string> arguments)
{
    // One box says what was wrong and what it means, under a title that it is wide enough to show. An option that
    // refuses a file tells its failure so, which takes the place of what the log said of the file.
    {
        const ui_action_hold hold;
        if (std::string complaint; cmdline_parse(arguments, complaint) < 0) {
            archdep_startup_error("%sError parsing command-line options, bailing out. For help use '-help'\n",
                                  complaint.c_str());
            return -1;
        }
    }
    std::string extra;
    for (const std::string &argument : arguments) {
        if (autostart_file)
            extra += ' ' + argument;
        else
            autostart_file = argument;
    }
    if (extra.empty())
        return 0;
    archdep_startup_error("Extra arguments on command-line: %s\n", extra.c_str());
    return -1;
}

// The player cannot start without its tune, so the reason reaches the terminal and a box whatever the log is.
int main_check_psid_file()
{
    std::string failure;
    if (!melo_mode || !autostart_file || psid_load_file(*autostart_file, &failure) == 0)
        return 0;
    archdep_startup_error("%s\n", failure.c_str());
    return -1;
}

// Each says why it failed.
void main_attach_from_cmdline()
{
    if (melo_mode)
        return;
    // Each tells its own failure.
    const auto act = [](const auto &action) {
        const ui_action_hold hold;
        std::ignore = action();
    };
    if (autostart_file)
        act([] { return start_file(*autostart_file); });
    for (const auto &[unit, name] : disk_images)
        act([&] { return attach_disk_image(unit, name); });
    if (tape_image_name)
        act([] { return tape_image_attach(tape_unit, *tape_image_name); });
}

std::string main_decode_dollar_escapes(std::string_view name)
{
    std::string decoded;
    for (size_t i = 0; i < name.size();) {
        if (name[i] != '$') {
            decoded += name[i++];
            continue;
        }
        uint8_t value = 0;
        for (i++; i < name.size() && hex_digit(name[i]); i++)
            value = uint8_t(value * 16 + *hex_digit(name[i]));
        if (value == 0)
            break;
        decoded += char(value);
    }
    return decoded;
}
