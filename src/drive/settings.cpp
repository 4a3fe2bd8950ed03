// The drives' settings and command-line options.
#include "core/cmdline.h"
#include "core/heap.h"
#include "core/resources.h"
#include "drive/context.h"
#include "drive/cpu.h"
#include "drive/iecbus.h"
#include "drive/parallel_cable.h"
#include "drive/profdos.h"
#include "drive/rom.h"
#include "media/bus/machine_bus.h"

namespace
{

// Both the first drive's factory type and the fallback for a type that the available buses don't
// support.
constexpr int default_type = 1541;

// The variable behind DriveTrueEmulation. set_type reads it as well, to decide whether a dual
// first drive pushes out the others.
int true_emulation = 0;

int unit_of(const drive_context &drive)
{
    return drive_first_unit + drive.state.index;
}

// Names carry the unit number, not the index: index 0 with "Type" gives "Drive8Type".
std::string setting_name(const drive_context &drive, std::string_view suffix)
{
    return heap_format_string("Drive%i", unit_of(drive)).append(suffix);
}

// Expansions begin one block above address 0. With blocks of 8 KB, block 0 lies at $2000 and block
// 1 at $4000.
unsigned expansion_address(int block)
{
    return (block + 1) * drive_ram_expansion_size;
}

std::string expansion_setting_name(const drive_context &drive, int block)
{
    return setting_name(drive, heap_format_string("RAM%04X", expansion_address(block)));
}

// As "0 (no drive), 1541, 1542 or 1551".
resource_int_domain drive_types()
{
    // The texts follow the order of drive_model_types(), so the list shown to the user matches the
    // values accepted.
    std::vector<std::string> shown;
    for (const int type : drive_model_types())
        shown.push_back(type == drive_type_none ? "0 (no drive)" : std::to_string(type));
    return resource_one_of(resources_list(shown), drive_model_types());
}

int set_true_emulation(int value)
{
    true_emulation = value;
    // Each drive's processor is resynchronised before the drive is enabled, so that it starts from
    // the present time. The bus learns of the change last, when the drives are already in their
    // new state.
    for (drive_context &drive : drive_contexts()) {
        if (value) {
            drivecpu_resync(drive);
            drive_enable(drive);
        } else {
            drive_disable(drive);
        }
    }
    machine_bus_set_true_drive_emulation(value != 0);
    return 0;
}

int set_type(drive_context &drive, int type)
{
    // At start-up the IEEE-488 cartridge may be named after the drive, so drive_init has the last word.
    const unsigned buses = iecbus_available_buses() | (drive_is_initialised() ? 0 : drive_bus_ieee488);
    // An unsupported type is not refused but replaced by a 1541, so a settings file that names one
    // still loads.
    const drive_model *model = drive_find_model(drive_bus_supports_type(type, buses) ? type : default_type);

    const bool is_first = drive.state.index == 0;
    // A dual first drive takes the place of the second. Setting a type on a later drive then
    // succeeds but leaves it with no drive, provided that true emulation is on.
    const bool displaced = !is_first && true_emulation && drive_get_context(0).state.model->dual;
    if (displaced)
        model = drive_find_model(drive_type_none);
    // Tested before either drive_set_type call, so a missing ROM file leaves the models of both
    // drives as they were. It is the replaced model that counts: a displaced drive is tested as
    // "no drive".
    if (drive_rom_missing(*model)) {
        // The factory settings, or a file from another computer, have just switched emulation on for this drive.
        drive_fall_back_to_virtual_drives();
        return -1;
    }

    if (displaced || (is_first && model->dual))
        log_warning(drive.state.log, "Dual disk drive disables second emulated drive");
    // The second drive is emptied before the first becomes dual, so the two are not fitted side by
    // side even for a moment. This goes straight to drive_set_type and not through the second
    // drive's setting.
    if (is_first && model->dual)
        drive_set_type(*drive_find_model(drive_type_none), drive_get_context(1));
    drive_set_type(*model, drive);
    return 0;
}

int set_extend_image_policy(drive_context &drive, int policy)
{
    drive.state.extend_image_policy = policy;
    return 0;
}

int set_idle_method(drive_context &drive, int method)
{
    drive.state.idle_method = method;
    // The idle trap is a patch in the ROM, so the ROM has to be patched again, after the new
    // method is stored.
    drive_rom_patch(drive.state);
    return 0;
}

int set_parallel_cable(drive_context &drive, int cable)
{
    // Has to be asked before the new cable is stored, or the comparison below would set the new
    // state against itself.
    const bool had_pia = drive_pia_is_fitted(drive.state);
    drive.state.parallel_cable = cable;
    // The memory map is rebuilt when the PIA comes or goes. A 1571 board gets a rebuild for any
    // cable setting.
    if (had_pia != drive_pia_is_fitted(drive.state) || drive.state.model->board == drive_board::d1571)
        drivemem_init(drive);
    return 0;
}

int set_profdos(drive_context &drive, int on)
{
    drive.state.profdos = on;
    // On other boards the value is merely stored.
    if (drive.state.model->board == drive_board::d1571)
        drivemem_init(drive);
    return 0;
}

int register_unit_settings(drive_context &drive)
{
    drive_state &state = drive.state;
    // Builds one table entry. The stored lambda keeps a reference to the drive and a copy of the
    // setter pointer, so the drive context must live as long as the settings do.
    const auto row = [&drive](const char *suffix, int factory, int &variable, resource_int_domain takes,
                              int (*setter)(drive_context &, int)) {
        return resource_int_declaration{setting_name(drive, suffix), factory, &variable, std::move(takes),
                                        [&drive, setter](int value) { return setter(drive, value); }};
    };
    // Just the drive with index 0 starts out with a type; the others have no drive until the user
    // picks one.
    int result = resources_register_int_table({
        row("ExtendImagePolicy", drive_extend_never, state.extend_image_policy,
            resource_range(drive_extend_never, drive_extend_on_access), set_extend_image_policy),
        row("Type", state.index == 0 ? default_type : drive_type_none, state.type, drive_types(), set_type),
        row("ParallelCable", parallel_cable_none, state.parallel_cable,
            resource_range(parallel_cable_none, parallel_cable_dolphin_dos3), set_parallel_cable),
        row("ProfDOS", 0, state.profdos, resource_switch(), set_profdos),
        row("IdleMethod", drive_idle_trap, state.idle_method, resource_range(drive_idle_no_traps, drive_idle_trap),
            set_idle_method),
    });

    for (int block = 0; block < drive_ram_expansion_count; block++) {
        // A reference to the array element itself, so the setter may keep using it after this pass
        // of the loop has ended.
        int &enabled = state.ram_expansion_enabled[block];
        const auto setter = [&drive, &enabled](int on) {
            enabled = on;
            drivemem_init(drive);
            return 0;
        };
        // Results are ORed together: a failure shows in the final value, but the remaining blocks
        // are still registered.
        result |= resources_register_int_table(
            {{expansion_setting_name(drive, block), 0, &enabled, resource_switch(), setter}});
    }
    return result;
}

// One setting gets two options: "-truedrive" stores 1 and "+truedrive" stores 0.
int register_switch(const std::string &option, const std::string &setting, const std::string &what)
{
    return cmdline_register_options({
        option_set("-" + option, setting, 1, "Enable " + what),
        option_set("+" + option, setting, 0, "Disable " + what),
    });
}

int register_unit_options(const drive_context &drive)
{
    const int unit = unit_of(drive);
    // For unit 8 these are -drive8type, -drive8extend, -drive8idle and -parallel8. The text before
    // "Set" names the argument in the help.
    int result = cmdline_register_options({
        option_value(heap_format_string("-drive%itype", unit), setting_name(drive, "Type"), "<type>",
                     "Set drive type (0: no drive)"),
        option_value(heap_format_string("-drive%iextend", unit), setting_name(drive, "ExtendImagePolicy"), "<method>",
                     "Set drive 40 track extension policy (0: never, 1: ask, 2: on access)"),
        option_value(heap_format_string("-drive%iidle", unit), setting_name(drive, "IdleMethod"), "<method>",
                     "Set drive idling method (0: no traps, 1: skip cycles, 2: trap idle)"),
        option_value(heap_format_string("-parallel%i", unit), setting_name(drive, "ParallelCable"), "<type>",
                     "Set parallel cable type (0: none, 1: standard, 2: Dolphin DOS 3)"),
    });
    for (int block = 0; block < drive_ram_expansion_count; block++) {
        const unsigned first = expansion_address(block);
        // The last address belongs to the block: $2000 plus 8 KB less one is $3FFF. The option
        // spells its address with small hexadecimal letters, the setting with capitals.
        const unsigned last = first + drive_ram_expansion_size - 1;
        result |=
            register_switch(heap_format_string("drive%iram%04x", unit, first), expansion_setting_name(drive, block),
                            heap_format_string("8KB RAM expansion at $%04X-$%04X", first, last));
    }
    return result | register_switch(heap_format_string("drive%iprofdos", unit), setting_name(drive, "ProfDOS"),
                                    "Professional DOS");
}

} // namespace

int drive_resources_init()
{
    int result = resources_register_int_table(
        {{"DriveTrueEmulation", 1, &true_emulation, resource_switch(), set_true_emulation}});
    for (drive_context &drive : drive_contexts())
        result |= register_unit_settings(drive);
    result |= profdos_resources_init();
    // The single | has no short cut, so the ROM settings are registered even if something before
    // them failed.
    return result | drive_rom_resources_init();
}

int drive_cmdline_options_init()
{
    int result = register_switch("truedrive", "DriveTrueEmulation", "hardware-level emulation of disk drives");
    for (const drive_context &drive : drive_contexts())
        result |= register_unit_options(drive);
    result |= drive_rom_cmdline_options_init();
    return result | profdos_cmdline_options_init();
}
