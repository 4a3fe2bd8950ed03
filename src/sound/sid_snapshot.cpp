// The snapshot modules "SID", with the first chip's registers, and "SIDEXTENDED", with the inside of its engine.
#include "sound/sid.h"

#include "core/heap.h"
#include "core/resources.h"
#include "sound/chip.h"
#include "sound/settings.h"
#include "sound/sound.h"
#include "video/screenshot.h"

namespace
{

constexpr const char *base_module_name = "SID";
constexpr const char *extended_module_name = "SIDEXTENDED";
constexpr uint8_t major_version = 1;
constexpr uint8_t minor_version = 0;

// The base module's three forms are told apart by their sizes.
constexpr size_t size_without_sound = 1;
// read_base_module switches on these sizes, so they must stay different from one another and from
// 0.
constexpr size_t size_registers_only = sid_register_count;
constexpr size_t size_with_sound = 2 + sid_register_count;

bool version_is_known(const snapshot_module &module)
{
    // An older major version passes, but the minor one must match: 0.0 and 1.0 are accepted, 1.1
    // and 2.0 are not.
    if (module.major_version <= major_version && module.minor_version == minor_version)
        return true;
    log_error(log_default, "SID: Snapshot module version (%d.%d) newer than %d.%d.\n", module.major_version,
              module.minor_version, major_version, minor_version);
    return false;
}

// Null while the device is closed, or still runs the engine that was selected before.
sound_chip *running_chip()
{
    const bool engine_is_current = sid_engine_is_cycle_exact() == (sid_settings.engine == sid_engine_tonix);
    return sound_settings.enabled && engine_is_current ? sound_get_chip_state(0) : nullptr;
}

int write_base_module(snapshot &file)
{
    snapshot_module module = snapshot_module_create(file, base_module_name, major_version, minor_version);
    // With sound off the module ends after this byte, which gives size_without_sound. With sound
    // on, the engine and the registers follow and make up size_with_sound. The form with registers
    // alone is read but not written here.
    snapshot_module_write_byte(module, sound_settings.enabled != 0);
    if (sound_settings.enabled) {
        snapshot_module_write_byte(module, static_cast<uint8_t>(sid_settings.engine));
        snapshot_module_write_byte_array(module, sid_get_registers(0));
    }
    return snapshot_module_close(module);
}

int write_extended_module(snapshot &file, const sound_chip &chip)
{
    // An engine without state_read leaves the state as constructed, and the module is written all
    // the same.
    sid_snapshot_state state;
    if (chip.engine->state_read)
        chip.engine->state_read(*chip.state, state);

    // The order of the fields is the file format, and read_extended_module must follow it. The two
    // period arrays stand last because files without them are still read.
    snapshot_module module = snapshot_module_create(file, extended_module_name, major_version, minor_version);
    snapshot_module_write_byte_array(module, state.registers);
    snapshot_module_write_byte(module, state.bus_value);
    snapshot_module_write_dword(module, state.bus_value_lifetime);
    snapshot_module_write_dword_array(module, state.accumulator);
    snapshot_module_write_dword_array(module, state.shift_register);
    snapshot_module_write_word_array(module, state.rate_counter);
    snapshot_module_write_word_array(module, state.exponential_counter);
    snapshot_module_write_byte_array(module, state.envelope_counter);
    snapshot_module_write_byte_array(module, state.envelope_state);
    snapshot_module_write_byte_array(module, state.hold_zero);
    snapshot_module_write_word_array(module, state.rate_period);
    snapshot_module_write_word_array(module, state.exponential_period);
    return snapshot_module_close(module);
}

void restart_sound(snapshot_module &module)
{
    // The old device is closed before the settings change. sound_open below then creates the chips
    // for the restored engine, with the restored registers already in place.
    screenshot_prepare_reopen();
    sound_close_for_reopen();
    screenshot_try_reopen();

    const uint8_t enabled = snapshot_module_read_byte(module);
    resources_set_int("Sound", enabled);
    if (enabled) {
        // Setting the engine requests a reopen. sound_open clears that request when it succeeds,
        // so that sound is not reopened a second time at the end of the frame.
        resources_set_int("SidEngine", snapshot_module_read_byte(module));
        snapshot_module_read_byte_array(module, sid_get_registers(0));
        sound_open();
    }
}

bool read_base_module(snapshot &file)
{
    std::optional<snapshot_module> module = snapshot_module_open(file, base_module_name);
    // A missing module is a failure unless snapshot_module_missing returns 0.
    if (!module)
        return snapshot_module_missing(file, base_module_name) == 0;
    if (!version_is_known(*module))
        return snapshot_module_refuse_for(*module,
                                          heap_format_string("Snapshot module version (%d.%d) newer than %d.%d",
                                                             module->major_version, module->minor_version,
                                                             major_version, minor_version)) == 0;

    switch (snapshot_module_remaining(*module)) {
    case size_with_sound: restart_sound(*module); break;
    case size_registers_only: snapshot_module_read_byte_array(*module, sid_get_registers(0)); break;
    case size_without_sound: sound_close_for_reopen(); break;
    case 0: snapshot_module_read_byte(*module); break; // shorter than the least that it holds
    default: snapshot_module_refuse(*module); break;
    }
    return snapshot_module_close(*module) == 0;
}

// Without this module the engine starts from the registers alone.
void read_extended_module(snapshot &file, sound_chip &chip)
{
    // A module that is absent or of an unknown version does not fail the snapshot.
    std::optional<snapshot_module> module = snapshot_module_open(file, extended_module_name);
    if (!module || !version_is_known(*module))
        return;

    sid_snapshot_state state;
    snapshot_module_read_byte_array(*module, state.registers);
    state.bus_value = snapshot_module_read_byte(*module);
    state.bus_value_lifetime = snapshot_module_read_dword(*module);
    snapshot_module_read_dword_array(*module, state.accumulator);
    snapshot_module_read_dword_array(*module, state.shift_register);
    snapshot_module_read_word_array(*module, state.rate_counter);
    snapshot_module_read_word_array(*module, state.exponential_counter);
    snapshot_module_read_byte_array(*module, state.envelope_counter);
    snapshot_module_read_byte_array(*module, state.envelope_state);
    snapshot_module_read_byte_array(*module, state.hold_zero);
    // A module that ends before this point leaves the engine untouched.
    if (!snapshot_module_ok(*module))
        return;

    // Older files end here.
    snapshot_module_read_word_array(*module, state.rate_period);
    // No check follows, so a file without these two arrays still reaches state_write with the
    // fields above.
    snapshot_module_read_word_array(*module, state.exponential_period);
    if (chip.engine->state_write)
        chip.engine->state_write(*chip.state, state);
}

} // namespace

int sid_snapshot_write(snapshot &s)
{
    if (write_base_module(s) < 0)
        return -1;
    const sound_chip *chip = running_chip();
    // Without a running chip the snapshot holds the base module alone, and that counts as success.
    return chip ? write_extended_module(s, *chip) : 0;
}

int sid_snapshot_read(snapshot &s)
{
    if (!read_base_module(s)) {
        log_error(log_default, "Failed reading SID snapshot");
        return -1;
    }
    // running_chip is asked after the base module has been read, because restart_sound may have
    // closed the old chips and opened new ones. A pointer taken earlier could be stale.
    if (sound_chip *chip = running_chip())
        read_extended_module(s, *chip);
    return 0;
}
