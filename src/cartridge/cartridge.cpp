/*
 * Keeps track of the one cartridge in the expansion port and carries it from a file to the bus.
 * Attaching first empties the port, then reads the image, claims the port lines, lets the
 * hardware's descriptor set up its memory and makes that descriptor current. The settings lead to
 * the same path once all of them have arrived. A freeze raises the NMI at once and changes the
 * mapping a little later, from an alarm or when the CPU takes the NMI, whichever comes first.
 * Images can be attached before cartridge_init, which then connects them.
 */
#include "cartridge/cartridge.h"

#include "c64/expansion/ram_image.h"
#include "cartridge/descriptor.h"
#include "cartridge/expert.h"
#include "cartridge/ide64.h"
#include "cartridge/isepic.h"
#include "cartridge/mmc64.h"
#include "cartridge/settings.h"
#include "core/cmdline.h"
#include "core/heap.h"
#include "core/log.h"
#include "core/machine_state.h"
#include "core/resources.h"
#include "core/ui.h"
#include "core/util.h"
#include "monitor/monitor.h"

#include <bitset>

namespace
{

// Stands in for a cartridge when the port is empty, so `cartridge_attached` always points to a
// descriptor and its users need no null test.
constexpr cartridge_descriptor empty_port{.reset_mode = mode_off};

// From the freeze button to the cartridge's Ultimax mapping.
constexpr cpu_clock freeze_delay = 3;

// What the user attached: `crt` for every CRT file.
cartridge_type cartridge_attached_type = cartridge_type::none;
// Empty while nothing is attached, and for an Expert attached without a file.
std::string cartridge_file_name;
// What the last attach claimed. The detach must release exactly this, and it cannot be worked out
// from the descriptor alone, because it also depends on the image and on whether that was raw.
cartridge_port_user claimed_lines;

// What the settings ask for, which can differ from what is attached, for example when the file
// could not be read.
int type_setting;
std::string file_setting;
int reset_setting;
// One bit for each setting that has arrived in the current round.
std::bitset<size_t(cartridge_setting::count)> settings_seen;

// This and the interrupt source exist only after cartridge_init.
alarm_entry *cartridge_alarm;
unsigned cartridge_interrupt_source;
// True from the press of the button until the freeze is carried out or cancelled.
bool freeze_pending;

// An Ultimax image with a single chip leaves ROML free for other devices; only a second chip makes
// it claim that window.
cartridge_port_user lines_needed(const cartridge_descriptor &hardware, const cartridge_image &image, bool raw)
{
    cartridge_port_user user = raw && hardware.raw_user ? *hardware.raw_user : hardware.user;
    if (hardware.type == cartridge_type::generic_ultimax)
        user.uses_roml = image.chips.size() > 1;
    return user;
}

// The VIC can be given a mapping of its own: Magic Formel holds the CPU in Ultimax mode while the
// VIC sees no cartridge.
void set_start_mode(cartridge_mode mode)
{
    cartridge_set_config(cartridge_attached->reset_vic_mode.value_or(mode), mode, false);
}

// Does nothing before the port has power; cartridge_init calls it again for a cartridge that was
// attached by then.
void connect_cartridge()
{
    if (cartridge_port_powered && cartridge_attached->connect)
        cartridge_attached->connect();
}

void select_hardware(const cartridge_descriptor &hardware)
{
    // Must come before set_start_mode, which reads the VIC's mode from the current descriptor.
    cartridge_attached = &hardware;
    cartridge_memory_type = hardware.type;
    set_start_mode(hardware.attach_mode.value_or(hardware.reset_mode));
    if (reset_setting)
        cartridge_port_restart_machine();
}

// A freezer can refuse for the moment through `freeze_allowed`; without that hook it is always
// ready.
bool attached_cartridge_can_freeze()
{
    const cartridge_descriptor &hardware = *cartridge_attached;
    return hardware.freeze_mode && (!hardware.freeze_allowed || hardware.freeze_allowed());
}

void cancel_freeze()
{
    if (freeze_pending)
        alarm_unset(cartridge_alarm);
    freeze_pending = false;
}

void freeze_now()
{
    // Comes first so that the freeze happens once: after an NMI that was taken early, the alarm
    // must not fire as well.
    cancel_freeze();
    if (cartridge_attached->freeze)
        cartridge_attached->freeze();
    if (cartridge_attached->freeze_mode)
        cartridge_set_mode(*cartridge_attached->freeze_mode);
    if (isepic_active())
        isepic_freeze();
}

void cartridge_freeze_alarm(cpu_clock, void *)
{
    freeze_now();
}

// The CPU can take the NMI two cycles after the button, before the alarm, and the vector must be the freezer's.
void on_nmi_taken()
{
    // With the button pressed at clock 1000 the alarm is due at 1003. If the CPU takes the NMI at
    // 1002, the freeze is done here and the alarm is dropped. The cartridge's own hook runs
    // afterwards and so finds the freezer mapped.
    if (freeze_pending)
        freeze_now();
    if (cartridge_attached->nmi_taken)
        cartridge_attached->nmi_taken();
}

// Builds the setter for a setting that needs no more than storing. The lambda keeps a reference,
// so `variable` must live as long as the setting is registered. The value stays stored even if the
// attach that it sets off fails.
template <typename Value>
auto setter_of(Value &variable, cartridge_setting setting)
{
    return [&variable, setting](const Value &value) {
        variable = value;
        return cartridge_update_from_resources(setting);
    };
}

int set_mode(int mode)
{
    expert_set_mode(mode);
    return cartridge_update_from_resources(cartridge_setting::mode);
}

// For `none` the detach does the work, and the attach after it returns 0 at once.
int cartridge_cmdline_attach(cartridge_type type, const std::string &file_name)
{
    if (type == cartridge_type::none)
        cartridge_detach_image();
    return cartridge_attach_image(type, file_name);
}

cmdline_option attach_option(const char *name, cartridge_type type, const char *description)
{
    const auto attach = [type](const std::string &file_name) { return cartridge_cmdline_attach(type, file_name); };
    // These two need no file, so their options take no argument.
    if (type == cartridge_type::expert || type == cartridge_type::none)
        return option_call(name, attach, {}, description);
    return option_file(name, attach, text_id::param_name, description);
}

// A file that cannot be used says why in `why`, and in the refusal for whoever set the setting.
int attach_image(cartridge_type type, const std::string &file_name, std::string &why)
{
    // Nothing to attach counts as success, and what is in the port stays there.
    if (type != cartridge_type::expert && (type == cartridge_type::none || file_name.empty()))
        return 0;

    std::string name = file_name; // may be the attached cartridge's own, which the detach clears
    cartridge_detach_image();

    // Only for `crt` does the file name its own hardware. From here on `image->type` is the
    // effective type, while `type` stays what the user asked for.
    const bool raw = type != cartridge_type::crt;
    const auto image = raw ? cartridge_read_raw_image(type, name, &why) : cartridge_read_crt_image(name, &why);
    if (!image) {
        log_error(log_default, "Cannot attach cartridge image `%s': %s.", name.c_str(), why.c_str());
        return resources_refuse_file(name, why);
    }

    const cartridge_descriptor &hardware = *cartridge_find_descriptor(image->type);
    const cartridge_port_user lines = lines_needed(hardware, *image, raw);
    // The lines are claimed before any state changes, so a refusal leaves the port empty and
    // consistent. `why` stays empty in this case.
    if (cartridge_port_claim(lines) < 0)
        return -1;

    claimed_lines = lines;
    cartridge_attached_type = type;
    type_setting = int(type);
    cartridge_file_name = std::move(name);
    // The memory is filled before select_hardware maps it and perhaps restarts the machine, and
    // `connect` comes last because it is looked up in the new descriptor.
    hardware.setup(*image);
    select_hardware(hardware);
    connect_cartridge();
    return 0;
}

} // namespace

const cartridge_descriptor *cartridge_attached = &empty_port;
cartridge_type cartridge_memory_type = cartridge_type::none;

// The reason for a failure is dropped here; for an unusable file it is in the log.
int cartridge_attach_image(cartridge_type type, const std::string &file_name)
{
    std::string why;
    return attach_image(type, file_name, why);
}

int cartridge_attach_chosen_image(cartridge_type type, const std::string &file_name)
{
    std::string why;
    if (attach_image(type, file_name, why) >= 0)
        return 0;
    // Without a reason, as when the lines could not be claimed, only the return value tells of the
    // failure.
    if (!why.empty())
        ui_report_failure(heap_format_string("Cannot attach cartridge image `%s'. %s.", file_name.c_str(),
                                             util_sentence_start(why).c_str()));
    return -1;
}

// With nothing attached, the type that the settings name stays, so that a cartridge file that is missing for now is
// not forgotten.
void cartridge_detach_image()
{
    if (cartridge_attached_type == cartridge_type::none)
        return;
    type_setting = int(cartridge_type::none);

    // The hook belongs to the old cartridge, so it has to run before select_hardware replaces the
    // descriptor.
    if (cartridge_port_powered && cartridge_attached->disconnect)
        cartridge_attached->disconnect();
    cartridge_port_release(claimed_lines);
    // A cartridge that leaves while it holds the NMI line would otherwise keep it asserted.
    cartridge_release_nmi();
    cartridge_attached_type = cartridge_type::none;
    cartridge_file_name.clear();
    select_hardware(empty_port);
}

const std::string &cartridge_get_file_name()
{
    // This is the live string, which the next attach or detach changes; copy it to keep the name.
    return cartridge_file_name;
}

// Writes the variables directly, past the setters, so nothing is attached again.
void cartridge_set_default()
{
    type_setting = int(cartridge_attached_type);
    file_setting = cartridge_file_name;
}

int cartridge_save_image(const std::string &file_name)
{
    return cartridge_memory_type == cartridge_type::expert ? expert_save_image(file_name) : -1;
}

int cartridge_update_from_resources(cartridge_setting changed)
{
    // Settings arrive one at a time and in any order. Attaching on the first would pair a new type
    // with an old file name, so all but the last to arrive return 0 here. A setting that arrives
    // twice counts once.
    if (!settings_seen.set(size_t(changed)).all())
        return 0;
    settings_seen.reset();

    // Attaching the same Expert again would only wipe its RAM.
    const auto type = cartridge_type(type_setting);
    const bool same_image =
        type == cartridge_attached_type && (type == cartridge_type::expert || file_setting == cartridge_file_name);
    // Testing the effective type also covers an Expert that came from a CRT file. Any other
    // cartridge is attached anew, even from the same file.
    if (same_image && cartridge_memory_type == cartridge_type::expert)
        return 0;

    // The attach would return early for `none` or an empty name and leave the old cartridge in, so
    // the port is emptied here. `type` was read beforehand because the detach sets `type_setting`
    // to `none`.
    cartridge_detach_image();
    return cartridge_attach_image(type, file_setting);
}

bool cartridge_can_freeze()
{
    return attached_cartridge_can_freeze() || isepic_active();
}

void cartridge_trigger_freeze()
{
    // Without power there is neither an alarm nor an interrupt source to use.
    if (!cartridge_port_powered || !cartridge_can_freeze())
        return;

    // Every press is a new edge: some freezers have no register that would release the line after the last one.
    cartridge_release_nmi();
    cartridge_trigger_nmi();
    alarm_set(cartridge_alarm, maincpu_clock + freeze_delay);
    freeze_pending = true;
}

// Call this only after cartridge_init, which registers the interrupt source.
void cartridge_trigger_nmi()
{
    interrupt_set_nmi(maincpu_interrupt_status, cartridge_interrupt_source, true, maincpu_clock);
}

void cartridge_release_nmi()
{
    // A detach can come before cartridge_init, when there is no source yet and no line to release.
    if (cartridge_port_powered)
        interrupt_set_nmi(maincpu_interrupt_status, cartridge_interrupt_source, false, maincpu_clock);
}

void cartridge_init()
{
    cartridge_alarm = alarm_new(maincpu_alarm_context, "Cartridge", cartridge_freeze_alarm);
    cartridge_interrupt_source = interrupt_register_source(maincpu_interrupt_status, "Cartridge");

    // The settings are complete now, so the devices can open their files.
    cartridge_port_powered = true;
    ram_images_power_up();
    mmc64_power_up();
    connect_cartridge();
}

// Drops a freeze that is still waiting, so that it cannot hit the restarted machine. The cartridge
// stays attached.
void cartridge_reset()
{
    cancel_freeze();
}

void cartridge_init_config()
{
    interrupt_set_nmi_callback(maincpu_interrupt_status, on_nmi_taken);
    // Uses the reset mode even if the cartridge was attached in another one. `init_config` runs
    // afterwards and can still change the mapping.
    set_start_mode(cartridge_attached->reset_mode);
    if (cartridge_attached->init_config)
        cartridge_attached->init_config();
}

int cartridge_resources_init()
{
    using enum cartridge_setting;
    if (ide64_resources_init() < 0 ||
        resources_register_string_table(
            {{"CartridgeFile", "", &file_setting, resource_file_name(), setter_of(file_setting, file)}}) < 0)
        return -1;
    const resource_int_domain types{"-1 (none), 0 (what the file says) or the number of a cartridge type",
                                    [](int type) {
                                        // `none` and `crt` are let through by name, because
                                        // neither stands for a piece of hardware with a
                                        // descriptor.
                                        const auto wanted = cartridge_type(type);
                                        return wanted == cartridge_type::none || wanted == cartridge_type::crt ||
                                               cartridge_find_descriptor(wanted) != nullptr;
                                    }};
    return resources_register_int_table({
        {"CartridgeType", int(cartridge_type::none), &type_setting, types, setter_of(type_setting, type)},
        {"CartridgeMode", 0, &expert_mode,
         resource_any_number("0 (off), 1 (programming) or 2 (on); any other number gives the Expert no mode"),
         set_mode},
        {"CartridgeReset", 1, &reset_setting, resource_switch(), setter_of(reset_setting, reset)},
    });
}

int cartridge_cmdline_options_init()
{
    using enum cartridge_type;
    // The monitor attaches through the variant that reports to the user, so a bad file is not
    // passed over in silence.
    mon_cartridge_hooks = {
        .attach = [](const std::string &file_name) { return cartridge_attach_chosen_image(crt, file_name); },
        .detach = cartridge_detach_image,
        .freeze = cartridge_trigger_freeze,
    };

    if (ide64_cmdline_options_init() < 0)
        return -1;
    return cmdline_register_options({
        option_set("-cartreset", "CartridgeReset", 1, "Reset machine if a cartridge is attached or detached"),
        option_set("+cartreset", "CartridgeReset", 0, "Do not reset machine if a cartridge is attached or detached"),
        attach_option("-cartcrt", crt, "Attach CRT cartridge image"),
        attach_option("-cart8", generic_8k, "Attach generic 8KB cartridge image"),
        attach_option("-cart16", generic_16k, "Attach generic 16KB cartridge image"),
        attach_option("-cartar", action_replay, "Attach raw 32KB Action Replay cartridge image"),
        attach_option("-cartar3", action_replay3, "Attach raw 16KB Action Replay III cartridge image"),
        attach_option("-cartar4", action_replay4, "Attach raw 32KB Action Replay IV cartridge image"),
        attach_option("-cartrr", retro_replay, "Attach raw 64KB Retro Replay cartridge image"),
        attach_option("-cartide", ide64, "Attach raw 64KB IDE64 cartridge image"),
        attach_option("-cartap", action_power, "Attach raw 32KB Atomic Power cartridge image"),
        attach_option("-cartepyx", epyx_fastload, "Attach raw 8KB Epyx fastload cartridge image"),
        attach_option("-cartss4", super_snapshot4, "Attach raw 32KB Super Snapshot cartridge image"),
        attach_option("-cartss5", super_snapshot5, "Attach raw 64KB Super Snapshot cartridge image"),
        attach_option("-cartieee488", ieee488, "Attach CBM IEEE488 cartridge image"),
        attach_option("-cartwestermann", westermann, "Attach raw 16KB Westermann learning cartridge image"),
        attach_option("-cartstb", structured_basic, "Attach raw Structured Basic cartridge image"),
        attach_option("-cartstardos", stardos, "Attach raw 16KB StarDOS cartridge image"),
        attach_option("-cartexpert", expert, "Enable expert cartridge"),
        attach_option("+cart", none, "Disable default cartridge"),
    });
}
