// Files of text, what is typed into the monitor, and what is sent to a printer.
#include "arch/os2/frontend.h"
#include "c64/keymap.h"
#include "core/byte_reader.h"
#include "core/control/fliplist.h"
#include "core/resources.h"
#include "core/util.h"
#include "fuzz/fuzz.h"
#include "monitor/commands.h"
#include "monitor/monitor.h"
#include "printer/driver.h"
#include "video/palette.h"

#include <algorithm>
#include <deque>
#include <filesystem>

namespace
{

// A name that starts with "|" is a program to run, and the paths that leave the scratch tree may reach a device that
// never stops giving bytes.
bool reaches_outside(byte_view input)
{
    return text_of(input).find('|') != std::string_view::npos || !fuzz_stays_in_scratch(input);
}

fuzz_inputs prepare_config()
{
    fuzz_start_machine(fuzz_busy_roms());
    if (resources_save("sound.cfg") < 0)
        std::abort();

    std::vector<std::string> seeds;
    const std::vector<std::string> names = resources_names();
    for (size_t number = 0; number < names.size(); number++) {
        if (number % 6 == 0)
            seeds.push_back("[C64]\n");
        const std::string line = resources_format_item(names[number], "\n").value_or("");
        if (!reaches_outside(bytes_of(line)))
            seeds.back() += line;
    }
    return fuzz_inputs_of(seeds);
}

void run_config(byte_view input)
{
    if (reaches_outside(input))
        return;
    const std::string sound = fuzz_folder().path("sound.cfg");
    fuzz_enter_scratch();
    std::ignore = save_file("hostile.cfg", input);
    std::ignore = resources_load("hostile.cfg");
    resources_set_int("WarpMode", 1);
    fuzz_run_machine({});
    std::ignore = resources_load(sound);
}

// Keymaps, palettes and flip lists: each reader is given all of them.
fuzz_inputs prepare_lists()
{
    fuzz_start_machine();
    run_tarvo(fuzz_folder(), {"-format", "test,ab", "d64", "disk"});
    fliplist_set_current(8, "disk");
    fliplist_add_current_image();
    std::ignore = fliplist_save_file(fliplist_all_units, "list");
    return fuzz_inputs_of(
        {test_source("../data/C64/os2.okm"), test_source("../data/C64/default.opl"), fuzz_folder().read_text("list")});
}

void run_lists(byte_view input)
{
    if (reaches_outside(input))
        return;
    fuzz_enter_scratch();
    const std::string file = "list";
    std::ignore = save_file(file, input);
    std::ignore = keymap_load(file);
    palette colors = palette_create(16);
    std::ignore = palette_load(file, colors);
    if (fliplist_load_file(fliplist_all_units, file, true) == 0)
        fliplist_flip(8, true);
}

std::deque<std::string> monitor_lines;

fuzz_inputs prepare_monitor()
{
    fuzz_start_machine(fuzz_busy_roms());
    run_tarvo(fuzz_folder(), {"-format", "test,ab", "d64", "disk"});
    frontend.monitor_read_line = [](const std::string &) -> std::optional<std::string> {
        if (monitor_lines.empty())
            return "delete; x";
        const std::string line = monitor_lines.front();
        monitor_lines.pop_front();
        return line;
    };

    std::vector<std::string> seeds{
        "a 1000 lda ($20),y : bne 1000\nsta $d020,x\n\nd 1000 1010\ng 1000",
        "al 1000 .start\nsl \"labels\"\nll \"labels\"\np (.start + 2) * %101 / +3\nr a = 1, pc = .start",
        "break e000 e010 if .x == 1\nwatch store d000 d0ff\ncond 1 if .a > 3 && .y != 0\nz 3\nn\nbt",
        "f 1000 10ff 1 2 \"text\"\nh 1000 10ff 1 xx 2\nt 1000 10ff 8:0300\nc 1000 1010 2000\n> 0400 1 2\nm 8:0 20",
        "attach \"disk\" 8\ns \"file\" 8 1000 10ff\nl \"file\" 8\nbr 12 0 1000\nbw 1 0 1000\n@ V\ndetach 8",
        "cd ..\npwd\ns \"up\" 0 1000 10ff\ncd in\nl \"../up\" 0\ndir\nattach \"disk\" 8\nbload \"../up\" 0 2000",
    };
    for (const mon_command_section &section : mon_command_sections()) {
        for (const mon_command &command : section.commands)
            seeds.push_back(std::string(command.name) + "\n" + command.name + " 1000 1010");
    }
    return fuzz_inputs_of(seeds);
}

void run_monitor(byte_view input)
{
    // Besides ending the process, a user is free to set up commands that call each other for ever, or to slow it down.
    std::string lower{text_of(input)};
    std::ranges::transform(lower, lower.begin(), [](unsigned char letter) { return char(std::tolower(letter)); });
    const bool never_returns = std::ranges::any_of(std::array{"quit", "command", "resourceset", "resset"},
                                                   [&](const char *word) { return lower.find(word) != lower.npos; });
    if (never_returns || reaches_outside(input))
        return;
    const std::string disk = fuzz_folder().path("disk");
    fuzz_enter_scratch();
    std::filesystem::copy_file(disk, "disk");
    const std::vector<std::string> lines = util_split(text_of(input), '\n');
    monitor_lines.assign(lines.begin(), lines.end());
    monitor_lines.insert(monitor_lines.end(), {"", "device c:", "radix h"});
    fuzz_run_machine({[] {
        while (!monitor_lines.empty())
            mon_run_visit(memspace::computer);
    }});
}

// The first byte chooses the printer and its secondary address.
fuzz_inputs prepare_printer()
{
    fuzz_folder().write("PRINTER/mps803", test_pattern(2 * 256 * 7));
    fuzz_folder().write("PRINTER/nl10-cbm", test_pattern(0x8000));
    fuzz_start_machine({"-pr4drv", "mps803", "-pr5drv", "nl10", "-pruserdrv", "ascii", "-prtxtdev1", "/dev/null"});

    std::vector<std::string> seeds{"0Text\r\x0e\x12wide\x0f\x10"
                                   "12\x08\xff\x1a\x05\x81\x1b\x10\x01\x20\r",
                                   "2Text\r"};
    for (char command = '!'; command <= '~'; command++)
        seeds.push_back(std::string("1\x1b") + command + "\1\2\3Text\t\r");
    return fuzz_inputs_of(seeds);
}

void run_printer(byte_view input)
{
    // A page has millions of dots, and one byte can eject it.
    constexpr size_t most_bytes = 100;
    if (input.size() > most_bytes || std::ranges::count(input, '\f') > 1)
        return;
    byte_reader in{input};
    const uint8_t choice = in.u8();
    const unsigned printer = choice % printer_count, secondary = choice / 16;
    if (driver_select_open(printer, secondary) < 0)
        std::abort();
    for (const uint8_t byte : in.rest())
        driver_select_putc(printer, secondary, byte);
    driver_select_close(printer, secondary);
}

} // namespace

std::vector<fuzz_target> fuzz_text_targets()
{
    return {{"config", prepare_config, run_config},
            {"lists", prepare_lists, run_lists},
            {"monitor", prepare_monitor, run_monitor},
            {"printer", prepare_printer, run_printer}};
}
