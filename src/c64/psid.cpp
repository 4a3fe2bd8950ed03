/*
 * Holds one parsed tune and places it in C64 memory together with a relocated driver. Control runs
 * from psid_load_file(), which fills `loaded`, through psid_install_driver(), which writes the
 * driver, the tune and the parameters to RAM, to psid_init_tune(), which picks the tune number and
 * plants the header that makes the KERNAL enter the driver. Installing has to come first, because
 * initialising saves displaced bytes and the tune number inside the driver. Installing,
 * initialising and frame counting do nothing while `loaded` is empty.
 */
#include "c64/psid.h"

#include "c64/memory.h"
#include "c64/o65.h"
#include "c64/psid_file.h"
#include "c64/timing.h"
#include "core/cmdline.h"
#include "core/control/machine.h"
#include "core/heap.h"
#include "core/resources.h"
#include "core/ui.h"
#include "core/util.h"
#include "core/zfile.h"
#include "sound/engine.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

// Assembled from psid_driver.s by the build.
extern const std::span<const unsigned char> psid_driver_image;

namespace
{

// Offsets into the driver.
enum driver_field {
    // Nine bytes, from here up to driver_tune, just enough for what the autostart header
    // displaces.
    driver_displaced_bytes = 3,
    driver_tune = 12,
    driver_tune_count = 13,
    driver_load_address = 14,
    driver_init_address = 16,
    driver_play_address = 18,
    driver_speed_bits = 20,
    driver_is_pal = 24,
    driver_start_code = 32,
};

constexpr size_t system_ram_size = 0x800;
constexpr uint16_t cartridge_address = 0x8000;

// Also emptied when the driver cannot be relocated. driver_address() may be called only while it
// holds a tune.
std::optional<psid_tune> loaded;
uint32_t frames_played;
// 0 stands for the file's own start tune; other tunes count from 1.
int current_tune;
int keep_environment;

log_source melo_log()
{
    static const log_source log = log_open("Melo");
    return log;
}

uint16_t driver_address()
{
    return static_cast<uint16_t>(loaded->driver_page << 8);
}

// The 16-bit address wraps: $200 bytes loaded at $FF00 end up in $FF00-$FFFF and $0000-$00FF.
void copy_to_ram(uint16_t address, byte_view bytes)
{
    for (const uint8_t byte : bytes)
        c64_ram[address++] = byte;
}

int int_setting(const char *name)
{
    return resources_get_int(name).value_or(0);
}

// Changes only the settings that the file decides. write_parameters() and display_tune() read the
// settings back instead of using the tune's wishes, so they stay right when the environment is
// kept.
void apply_environment(const psid_tune &tune)
{
    if (tune.video_standard == psid_video_pal || tune.video_standard == psid_video_ntsc)
        resources_set_int("MachineVideoStandard",
                          tune.video_standard == psid_video_pal ? video_standard_pal : video_standard_ntsc);
    if (tune.sid_model == psid_model_6581 || tune.sid_model == psid_model_8580)
        resources_set_int("SidModel", tune.sid_model == psid_model_6581 ? sid_model_6581 : sid_model_8580);
}

// Has to follow the copying of the driver image, which would overwrite these fields. The tune
// number stays 0 until psid_init_tune() fills it in.
void write_parameters(const psid_tune &tune)
{
    uint8_t *driver = &c64_ram[driver_address()];
    driver[driver_tune] = 0;
    driver[driver_tune_count] = static_cast<uint8_t>(tune.tune_count);
    util_store_le_word(driver + driver_load_address, tune.load_address);
    util_store_le_word(driver + driver_init_address, tune.init_address);
    util_store_le_word(driver + driver_play_address, tune.play_address);
    util_store_le_dword(driver + driver_speed_bits, tune.speed_bits);
    driver[driver_is_pal] = int_setting("MachineVideoStandard") == video_standard_pal;
}

int choose_tune(const psid_tune &tune)
{
    // Tune 5 of a file with 3 tunes is reported and replaced by the start tune, while 0 chooses
    // the start tune silently.
    if (current_tune < 0 || current_tune > tune.tune_count) {
        log_warning(melo_log(), "Tune out of range.");
        return tune.start_tune;
    }
    return current_tune == 0 ? tune.start_tune : current_tune;
}

void display_tune(const psid_tune &tune, int number)
{
    // Tune 3 looks at bit 2. Tunes from 32 up share bit 31, and the clamp keeps the shift within
    // the 32-bit word.
    const char *timer = tune.speed_bits >> (std::clamp(number, 1, 32) - 1) & 1 ? "CIA 1" : "VICII";
    meloui_display_name(tune.name);
    meloui_display_author(tune.author);
    meloui_display_copyright(tune.released);
    meloui_display_sync(int_setting("MachineVideoStandard"));
    meloui_display_sid_model(int_setting("SidModel"));
    meloui_display_irq(tune.play_address != 0 ? timer : heap_format_string("custom (%s ?)", timer));
    meloui_display_tune_nr(number);
    meloui_display_nr_of_tunes(tune.tune_count);
    meloui_display_time(0);
}

// The KERNAL starts a cartridge through the word at $8000 when "CBM80" follows. The driver puts back what was there.
void write_autostart_header()
{
    // A driver that itself lies at $8000 loses its first jump to the header.
    const uint16_t driver = driver_address();
    // A driver in page $20 is entered at $2000, one in page $80 at $8020, behind the header.
    const uint16_t entry = driver == cartridge_address ? driver + driver_start_code : driver;
    std::array<uint8_t, 9> header{0, 0, 0, 0, 0xc3, 0xc2, 0xcd, 0x38, 0x30};
    util_store_le_word(header.data(), entry);

    // After two resets in a row the header is still in place, and must not be saved as the tune's data.
    std::array<uint8_t, header.size()> displaced{};
    // The nine bytes at $8000-$8008 have to be saved before the header replaces them.
    std::copy_n(&c64_ram[cartridge_address], displaced.size(), displaced.begin());
    if (displaced != header)
        copy_to_ram(driver + driver_displaced_bytes, displaced);
    copy_to_ram(cartridge_address, header);
}

// The setter of PSIDTune. The new number reaches the driver through the soft reset requested here,
// whereas psid_set_tune() changes the number and leaves the reset to its caller.
int set_tune_and_restart(int tune)
{
    current_tune = tune == -1 ? 0 : tune;
    vsync_resync();
    machine_request_reset(reset_mode::soft);
    return 0;
}

int enable_melo_mode(const std::string &)
{
    melo_mode = true;
    return 0;
}

// Sets the number without asking for a reset, unlike the setter of PSIDTune.
int select_first_tune(const std::string &number)
{
    current_tune = util_parse_number(number).value_or(parsed_number{}).value;
    return 0;
}

} // namespace

int psid_resources_init()
{
    return resources_register_int_table({
        {"PSIDKeepEnv", 0, &keep_environment, resource_switch()},
        {"PSIDTune", 0, &current_tune, resource_any_number("the number of a tune, 0 or -1 for the file's own"),
         set_tune_and_restart},
    });
}

int psid_cmdline_options_init()
{
    return cmdline_register_options({
        option_set("-pal", "MachineVideoStandard", video_standard_pal, text_id::help_pal),
        option_set("-ntsc", "MachineVideoStandard", video_standard_ntsc, text_id::help_ntsc),
        option_set("-ntscold", "MachineVideoStandard", video_standard_ntsc_old, text_id::help_ntsc_old),
        option_call("-melo", enable_melo_mode, {}, text_id::help_sid_player),
        option_set("-keepenv", "PSIDKeepEnv", 1, text_id::help_keep_environment),
        option_call("-tune", select_first_tune, text_id::param_number, text_id::help_tune),
    });
}

int psid_load_file(const std::string &name, std::string *failure)
{
    const auto refuse = [failure](const std::string &what_failed, const std::string &why) {
        if (failure)
            *failure = what_failed + ' ' + util_sentence_start(why) + '.';
        return -1;
    };
    const std::string cannot_load = heap_format_string("Cannot load `%s'.", name.c_str());
    // Otherwise a stale code from an earlier call could be reported when zfile_read_fault() has no
    // reason to give.
    errno = 0;
    const zfile file = zfile_open(name, "rb");
    if (!file)
        return refuse(cannot_load, zfile_read_fault(name).value_or(std::strerror(errno)));
    // Not earlier, so that a file that cannot be opened leaves the previous tune in place.
    loaded.reset();

    // One byte more than fits tells a file that is too long.
    byte_vector bytes(psid_max_file_size + 1);
    errno = 0;
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file.get()));
    if (std::ferror(file.get())) {
        const int error = errno;
        log_error(melo_log(), "Reading PSID data.");
        return refuse(cannot_load, std::strerror(error));
    }
    std::string why;
    loaded = psid_parse(bytes, melo_log(), &why);
    return loaded ? 0 : refuse(heap_format_string("`%s' is not a valid PSID file.", name.c_str()), why);
}

void psid_install_driver()
{
    if (!loaded)
        return;
    // The video standard has to be settled before write_parameters() tells the driver whether the
    // machine is PAL.
    if (!keep_environment)
        apply_environment(*loaded);
    // Clears $0000-$07FF. This precedes the copies because the driver or the tune may lie in pages
    // 4 to 7.
    std::fill_n(c64_ram.begin(), system_ram_size, 0);

    byte_vector image(psid_driver_image.begin(), psid_driver_image.end());
    const std::optional<std::span<uint8_t>> driver = o65_relocate(image, driver_address());
    if (!driver) {
        log_error(melo_log(), "Relocation.");
        // Without a driver the tune must go too, or the next reset would plant a header that leads
        // to no driver. It destroys *loaded, so nothing below may run.
        psid_set_tune(-1);
        return;
    }
    copy_to_ram(driver_address(), *driver);
    copy_to_ram(loaded->load_address, loaded->data);
    write_parameters(*loaded);
}

void psid_init_tune()
{
    if (!loaded)
        return;
    const psid_tune &tune = *loaded;
    frames_played = 0;
    log_message(melo_log(), "Driver=$%04X, Image=$%04X-$%04X, Init=$%04X, Play=$%04X", driver_address(),
                tune.load_address, static_cast<unsigned>(tune.load_address + tune.data.size() - 1), tune.init_address,
                tune.play_address);
    const int number = choose_tune(tune);
    if (tune.playsid_specific)
        log_warning(melo_log(), "Image is PlaySID specific - trying anyway.");
    display_tune(tune, number);
    write_autostart_header();
    // Written anew at each call, so a changed current_tune takes effect without installing the
    // driver again.
    c64_ram[driver_address() + driver_tune] = static_cast<uint8_t>(number);
}

void psid_set_tune(int tune)
{
    // Unloading also returns to 0, so the next file begins with its own start tune.
    current_tune = tune == -1 ? 0 : tune;
    if (tune == -1)
        loaded.reset();
}

uint32_t psid_count_frame()
{
    return loaded ? ++frames_played : 0;
}
