/*
 * Holds the images of the three ROMs and a second copy of the KERNAL that carries the traps, and
 * fills them from files, a cartridge or a snapshot. Storing a new name in one of the name settings
 * runs the matching load function, which does nothing until c64rom_init() has set `roms_loadable`.
 * A KERNAL from a file or a cartridge goes through the same steps: the traps are lifted, the image
 * is copied in, checked and perhaps patched, and the trap copy is made from the result. A snapshot
 * has its trap copy made before the patch instead.
 */
#include "c64/roms.h"

#include "c64/kernal_traps.h"
#include "c64/memory.h"
#include "core/log.h"
#include "core/resources.h"
#include "core/system_file.h"
#include "core/ui.h"
#include "core/util.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <numeric>

std::array<uint8_t, c64_basic_size> c64_basic_rom;
std::array<uint8_t, c64_chargen_size> c64_chargen_rom;
std::array<uint8_t, c64_kernal_size> c64_kernal_rom;
std::array<uint8_t, c64_kernal_size> c64_kernal_trap_rom;

namespace
{

// Modulo 65536, as byte_sum() returns it.
constexpr uint16_t known_basic_sum = 15702;

// The byte that the KERNAL has here is its revision number.
constexpr uint16_t revision_address = 0xff80;
constexpr int revision_sx64 = 67;
constexpr int revision_4064 = 100;

struct known_kernal {
    int revision;
    uint16_t sum;
};

// A revision is listed once for each sum that is accepted for it, so 3 appears twice.
constexpr known_kernal known_kernals[] = {
    {0, 50955}, {3, 50954}, {3, 50633}, {revision_sx64, 50955}, {revision_4064, 49680},
};

// A run of `count` bytes that starts at `address`, which is a CPU address and not an offset into
// the image.
struct kernal_patch_record {
    uint16_t address;
    int count;
};

// Where the revisions differ from each other.
constexpr kernal_patch_record kernal_patch_records[] = {
    {0xe42d, 3}, {0xe477, 54}, {0xe4c8, 21}, {0xe535, 1}, {0xe57c, 30}, {0xe5ef, 1}, {0xe5f4, 2},
    {0xe622, 2}, {0xea07, 12}, {0xecd9, 14}, {0xef94, 3}, {0xf0d8, 15}, {0xf387, 1}, {0xf4b7, 1},
    {0xf5f9, 1}, {0xf81f, 1},  {0xf82c, 1},  {0xff80, 1}, {0xfff8, 2},
};

log_source rom_log = log_default;
// Set by c64rom_init(). Before that a name setting is just stored, so registering the settings
// opens no file.
bool roms_loadable = false;
// Set while a cartridge's KERNAL is installed. As c64rom_load_kernal() then refuses, the setter
// refuses a different "KernalName" as well, and the name in force before is still there for
// c64rom_release_kernal().
bool kernal_locked = false;

std::string chargen_name;
std::string kernal_name;
std::string basic_name;
std::string kernal_revision;

// Whether each name belongs to a ROM set; that module finds these by the names of their settings.
int romset_has_chargen;
int romset_has_kernal;
int romset_has_basic;

// Keeps the traps out of the KERNAL while it is being replaced, and has them planted in the new one.
class traps_lifted
{
public:
    traps_lifted() { resources_set_int(setting, 0); }
    traps_lifted(const traps_lifted &) = delete;
    // Runs on each way out of the scope, so a load that fails gets its traps back too.
    ~traps_lifted() { resources_set_int(setting, virtual_devices); }

private:
    static constexpr const char *setting = "VirtualDevices";
    // Members are initialised before the constructor's body runs, so this reads the setting before
    // it becomes 0.
    const int virtual_devices = resources_get_int(setting).value_or(0);
};

// The tests go from the highest ROM down, so each needs only a lower bound until BASIC, which has
// a gap above it. $D012 gives byte $12 of the character ROM, and $C000 gives null.
uint8_t *rom_byte(uint16_t address)
{
    if (address >= c64_kernal_address)
        return &c64_kernal_rom[address - c64_kernal_address];
    if (address >= c64_chargen_address)
        return &c64_chargen_rom[address - c64_chargen_address];
    if (address >= c64_basic_address && address < c64_basic_address + c64_basic_size)
        return &c64_basic_rom[address - c64_basic_address];
    return nullptr;
}

// The total is cut to 16 bits on return: 8192 bytes can add up to 2088960, far more than the
// result holds.
uint16_t byte_sum(byte_view image)
{
    return std::accumulate(image.begin(), image.end(), 0u);
}

bool is_known_revision(int revision)
{
    return std::ranges::count(known_kernals, revision, &known_kernal::revision) > 0;
}

void check_basic()
{
    if (const int sum = byte_sum(c64_basic_rom); sum != known_basic_sum)
        log_warning(rom_log, "Warning: Unknown Basic image.  Sum: %d ($%04X).", sum, sum);
}

// A KERNAL that claims a known revision but is not it would only be damaged by a patch.
void check_and_patch_kernal()
{
    const int sum = byte_sum(c64_kernal_rom);
    const int revision = c64rom_read(revision_address);
    log_message(rom_log, "Kernal rev #%d.", revision);
    const auto matches = [&](const known_kernal &known) { return known.revision == revision && known.sum == sum; };
    // Only a revision in the table can be contradicted by its sum. Revision 3 with a sum of 50000
    // gets the warning and no patch, while an image with 5 as its revision byte goes on to
    // kernal_patch().
    if (is_known_revision(revision) && std::ranges::none_of(known_kernals, matches))
        log_warning(rom_log, "Warning: Unknown Kernal image.  Sum: %d ($%04X).", sum, sum);
    else
        kernal_patch(kernal_revision);
}

// The order matters: the patch changes only the clean image, so the copy has to come after it for
// the CPU to execute the patched code, and the traps are told of the new KERNAL once both images
// are complete.
void take_new_kernal()
{
    check_and_patch_kernal();
    c64_kernal_trap_rom = c64_kernal_rom;
    kernal_traps_follow_new_kernal();
}

std::optional<int> parse_revision(const std::string &text)
{
    if (text == "sx")
        return revision_sx64;
    // Signs and blanks are refused here, so a number that gets through cannot be negative.
    if (text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    int revision = INT_MAX; // stays for a number that is too large
    // On overflow std::from_chars leaves `revision` alone, and INT_MAX then fails the test for a
    // known revision in kernal_patch().
    std::from_chars(text.data(), text.data() + text.size(), revision);
    return revision;
}

// The name changes only once its image is in.
auto rom_name_setter(std::string &stored, int (*load)(const std::string &, std::string *))
{
    // The setter keeps a reference to `stored`, which must therefore outlive the registered
    // setting, as the strings above do.
    return [&stored, load](const std::string &name) {
        // Setting the same name again succeeds without reading the file, so this is no way to
        // reload an image.
        if (std::string why; name != stored && load(name, &why) < 0)
            return resources_refuse_file(name, why, "the name of a ROM image that can be read");
        stored = name;
        return 0;
    };
}

// Loads an image into the ROM, saying why it cannot in `why` and in the log.
int load_rom(const char *which, const std::string &name, std::span<uint8_t> rom, std::string *why)
{
    std::string reason;
    if (system_file_load_rom(name, rom, rom.size(), &reason) >= 0)
        return 0;
    log_error(rom_log, "Couldn't load %s ROM `%s'. %s.", which, name.c_str(), util_sentence_start(reason).c_str());
    if (why)
        *why = reason;
    return -1;
}

// The machine cannot start without its ROMs. One that is nowhere on the path is left to the start-up's own report,
// which names the folders searched.
int load_for_start(int (*load)(const std::string &, std::string *), const char *which, const std::string &name)
{
    std::string why;
    if (load(name, &why) >= 0)
        return 0;
    // With the file on the path, the fault lies in reading it, and `why` is what the user needs to
    // see.
    if (system_file_is_on_path(name))
        archdep_startup_error("Cannot load the %s ROM `%s': %s.\n", which, name.c_str(), why.c_str());
    return -1;
}

} // namespace

uint8_t c64rom_read(uint16_t address)
{
    const uint8_t *byte = rom_byte(address);
    return byte ? *byte : 0;
}

void c64rom_store(uint16_t address, uint8_t value)
{
    if (uint8_t *byte = rom_byte(address))
        *byte = value;
}

uint8_t c64rom_trap_read(uint16_t address)
{
    return address >= c64_kernal_address ? c64_kernal_trap_rom[address - c64_kernal_address] : 0;
}

void c64rom_trap_store(uint16_t address, uint8_t value)
{
    if (address >= c64_kernal_address)
        c64_kernal_trap_rom[address - c64_kernal_address] = value;
}

uint8_t c64rom_basic_read(uint16_t address)
{
    // $A000 is a multiple of the ROM's size, so the remainder is the offset: $A123 gives $0123. It
    // also keeps the index in range for any address; the two handlers below work the same way.
    return c64_basic_rom[address % c64_basic_size];
}

uint8_t c64rom_chargen_read(uint16_t address)
{
    return c64_chargen_rom[address % c64_chargen_size];
}

uint8_t c64rom_kernal_read(uint16_t address)
{
    return c64_kernal_rom[address % c64_kernal_size];
}

int c64rom_resources_init()
{
    if (resources_register_string_table({
            {"ChargenName", "chargen", &chargen_name, resource_file_name(),
             rom_name_setter(chargen_name, c64rom_load_chargen)},
            {"KernalName", "kernal", &kernal_name, resource_file_name(),
             rom_name_setter(kernal_name, c64rom_load_kernal)},
            {"BasicName", "basic", &basic_name, resource_file_name(), rom_name_setter(basic_name, c64rom_load_basic)},
            {"KernalRev", "", &kernal_revision, resource_any_text("any text, which the patching of the KERNAL judges")},
        }) < 0)
        return -1;
    return resources_register_int_table({
        {"RomsetChargenName", 0, &romset_has_chargen, resource_switch()},
        {"RomsetKernalName", 1, &romset_has_kernal, resource_switch()},
        {"RomsetBasicName", 0, &romset_has_basic, resource_switch()},
    });
}

int c64rom_init()
{
    c64mem_powerup();
    rom_log = log_open("C64MEM");
    // Must come before the loads, which would otherwise report success and leave the ROMs
    // unfilled.
    roms_loadable = true;
    if (load_for_start(c64rom_load_kernal, "kernal", kernal_name) < 0 ||
        load_for_start(c64rom_load_basic, "basic", basic_name) < 0)
        return -1;
    return load_for_start(c64rom_load_chargen, "character", chargen_name);
}

int c64rom_load_kernal(const std::string &name, std::string *why)
{
    if (!roms_loadable)
        return 0;
    // Tested before the traps are lifted, so a refused load does not disturb them.
    if (kernal_locked) {
        if (why)
            *why = "another KERNAL is installed in its place now";
        return -1;
    }
    const traps_lifted lifted;
    if (load_rom("kernal", name, c64_kernal_rom, why) < 0)
        return -1;
    take_new_kernal();
    return 0;
}

int c64rom_load_basic(const std::string &name, std::string *why)
{
    if (!roms_loadable)
        return 0;
    if (load_rom("basic", name, c64_basic_rom, why) < 0)
        return -1;
    check_basic();
    return 0;
}

int c64rom_load_chargen(const std::string &name, std::string *why)
{
    return roms_loadable ? load_rom("character", name, c64_chargen_rom, why) : 0;
}

void c64rom_install_kernal(std::span<const uint8_t, c64_kernal_size> image)
{
    if (!roms_loadable)
        return;
    const traps_lifted lifted;
    std::ranges::copy(image, c64_kernal_rom.begin());
    // Set before the image is processed, and cleared only by c64rom_release_kernal(). Installing
    // another image while it is set is allowed and replaces the first.
    kernal_locked = true;
    take_new_kernal();
}

void c64rom_release_kernal()
{
    // The lock has to go first, or the load below would be refused. That load is called directly
    // because the setter would skip a name that has not changed.
    kernal_locked = false;
    (void)c64rom_load_kernal(kernal_name); // a failure has been logged, and the machine still has a KERNAL
}

void c64rom_restore(std::span<const uint8_t, c64_kernal_size> kernal, std::span<const uint8_t, c64_basic_size> basic,
                    std::span<const uint8_t, c64_chargen_size> chargen)
{
    // Lives to the end of the function, so "VirtualDevices" gets its value back only when all the
    // images are in place.
    const traps_lifted lifted;
    std::ranges::copy(kernal, c64_kernal_rom.begin());
    std::ranges::copy(basic, c64_basic_rom.begin());
    std::ranges::copy(chargen, c64_chargen_rom.begin());

    // The program in the snapshot goes on with the code it was running, whatever "KernalRev" asks for.
    c64_kernal_trap_rom = c64_kernal_rom;
    kernal_traps_follow_new_kernal();
    // Reaches only the clean image now, since the trap copy has already been made.
    check_and_patch_kernal();
    check_basic();
}

// All the checks come before the first byte is written, so a call that returns -1 leaves the
// KERNAL as it was. Only `c64_kernal_rom` is patched: a caller that wants the CPU to execute the
// result must copy it to `c64_kernal_trap_rom` afterwards.
int kernal_patch(const std::string &revision_text)
{
    if (revision_text.empty())
        return 0;
    const std::optional<int> wanted = parse_revision(revision_text);
    if (!wanted) {
        log_error(log_default, "Invalid ROM revision `%s'.", revision_text.c_str());
        return -1;
    }
    if (*wanted == c64rom_read(revision_address)) {
        log_warning(log_default, "ROM not patched: Already revision #%d.", *wanted);
        return 0;
    }

    // The user may ask for 4064, but the table, the revision byte and the dump's name all use 100,
    // so "4064" loads "kernal-rev100".
    const int revision = *wanted == 4064 ? revision_4064 : *wanted;
    if (!is_known_revision(revision)) {
        log_error(log_default, "Cannot patch ROM to revision #%d.", *wanted);
        return -1;
    }
    const std::string dump_name = "kernal-rev" + std::to_string(revision);
    std::array<uint8_t, c64_kernal_size> dump{};
    // The dump must carry the wanted number itself, so a misnamed file is not mixed into the
    // KERNAL.
    if (system_file_load_rom(dump_name, dump, dump.size()) < 0 ||
        dump[revision_address - c64_kernal_address] != revision) {
        log_error(log_default, "Cannot patch ROM to revision #%d: no dump of it in `%s'.", *wanted, dump_name.c_str());
        return -1;
    }

    log_message_default("Installing ROM patch for revision #%d:", *wanted);
    // The records include $FF80, so the KERNAL reports the new revision afterwards and a second
    // request for it ends at the test above.
    for (const auto [address, count] : kernal_patch_records) {
        log_message_default("%.4X (%d byte%s)", address, count, count > 1 ? "s" : "");
        // The dump is a whole KERNAL indexed from $E000: the record at $E42D copies its bytes
        // $042D to $042F.
        for (int i = 0; i < count; i++)
            c64rom_store(address + i, dump[address + i - c64_kernal_address]);
    }
    log_message_default("Patch installed.");
    return 0;
}
