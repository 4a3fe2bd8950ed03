/*
 * Passes each access to the two expansion pages on to the enabled devices that listen at the
 * address. On a read, io_read asks them in turn and counts those that claim the bus through
 * io_source; resolve then returns the one answer, or the VIC-II's byte when there is none or more
 * than one. In the latter case report_collision first shows a message and switches the claimants
 * off. A store is simply offered to each listener, with no claim to check.
 */
#include "c64/io.h"

#include "c64/emuid.h"
#include "c64/expansion/c64_256k.h"
#include "c64/expansion/digimax.h"
#include "c64/expansion/dqbb.h"
#include "c64/expansion/georam.h"
#include "c64/expansion/ramcart.h"
#include "c64/memory.h"
#include "c64/reu/reu.h"
#include "cartridge/cartridge.h"
#include "cartridge/isepic.h"
#include "cartridge/memory.h"
#include "cartridge/mmc64.h"
#include "core/heap.h"
#include "core/resources.h"
#include "core/translate.h"
#include "core/ui.h"
#include "sound/sid.h"
#include "video/vicii.h"

#include <array>
#include <utility>

// ask_if clears this before it calls a handler and takes the id out afterwards, so that no claim
// is carried over from one device to the next.
io_source_id io_source = io_source_id::none;

namespace
{

struct io_source_entry {
    const char *name;
    const char *resource; // switches the device off; null for a cartridge, which is detached
};

// In the order of io_source_id.
constexpr io_source_entry io_sources[] = {
    {"NONE"},
    {"ACIA/SWIFTLINK/TURBO232", "Acia1Enable"},
    {"C64 256K", "C64_256K"},
    {"GEORAM", "GEORAM"},
    {"RAMCART", "RAMCART"},
    {"REU", "REU"},
    {"ETHERNET CART", "ETHERNET_ACTIVE"},
    {"STEREO SID", "SidStereo"},
    {"ACTION_REPLAY"},
    {"ATOMIC POWER"},
    {"EPYX FASTLOAD"},
    {"FINAL I"},
    {"FINAL III"},
    {"IDE64"},
    {"IEEE488"},
    {"KCS POWER"},
    {"MAGIC FORMEL"},
    {"RETRO REPLAY"},
    {"SUPER SNAPSHOT 4"},
    {"SUPER SNAPSHOT 5"},
    {"WARPSPEED"},
    {"EMU ID", "EmuID"},
    {"MIKRO ASSEMBLER"},
    {"MMC64", "MMC64"},
    {"DIGIMAX", "DIGIMAX"},
    {"ACTION REPLAY 4"},
    {"STARDOS"},
    {"MIDI", "MIDIEnable"},
    {"ISEPIC", "Isepic"},
};
// Catches a missing or surplus entry, but not two in the wrong order. It relies on isepic staying
// the last id.
static_assert(std::size(io_sources) == size_t(io_source_id::isepic) + 1);

constexpr int c64_256k_window = 0x80;
constexpr int digimax_window = 4;
constexpr uint16_t georam_registers = 0xdf80;
constexpr uint16_t mmc64_registers = 0xdf10;
constexpr int mmc64_window = 4;

bool in_window(uint16_t address, int base, int size)
{
    // The end is exclusive: four bytes from 0xdf10 cover 0xdf10 to 0xdf13.
    return address >= base && address < base + size;
}

bool c64_256k_responds_to(uint16_t address)
{
    return c64_256k_enabled && in_window(address, c64_256k_base, c64_256k_window);
}

bool digimax_responds_to(uint16_t address)
{
    return digimax_enabled && in_window(address, digimax_base, digimax_window);
}

bool mmc64_responds_to(uint16_t address)
{
    return mmc64_enabled && in_window(address, mmc64_registers, mmc64_window);
}

bool is_mmc64_port_enable(uint16_t address)
{
    // The enable register sits one byte below the clock port and moves with it: a base of 0xde02
    // puts it at 0xde01.
    return mmc64_enabled && address == mmc64_clock_port_base() - 1;
}

bool has_cartridge()
{
    return cartridge_memory_type != cartridge_type::none;
}

// The Retro Replay can make room for the REU's registers, and so gets its turn at I/O-2 before the REU.
bool has_retro_replay()
{
    return cartridge_memory_type == cartridge_type::retro_replay;
}

uint8_t read_emuid(uint16_t address)
{
    io_source = io_source_id::emuid;
    // Called only for addresses from emuid_address upward, so the offset cannot be negative.
    return emuid_read(address - emuid_address);
}

// One read: who has driven the bus, and with what.
struct io_read {
    uint16_t address;
    uint8_t value = 0;
    size_t count = 0;
    // ask_if does not check for room, so there must be an element for every call that one read can
    // make. I/O-2 makes ten, three of them in begin_read.
    std::array<const io_source_entry *, 12> sources{};

    void ask_if(bool listening, memory_read_fn read)
    {
        if (!listening)
            return;
        io_source = io_source_id::none;
        const uint8_t byte = read(address);
        // An enabled device may stay silent at an address, and then leaves neither a value nor a
        // name.
        if (io_source == io_source_id::none)
            return;
        // Each answer overwrites the one before, as the value is used only when the count ends at
        // 1.
        value = byte;
        sources[count++] = &io_sources[size_t(std::exchange(io_source, io_source_id::none))];
    }
};

void report_collision(const io_read &read)
{
    const auto sources = std::span(read.sources).first(read.count);
    std::string message = heap_format_string(translate_text(text_id::io_collision_at), read.address);
    for (size_t i = 0; i < sources.size(); i++) {
        // Three names are joined by a comma and then the translated "and"; two names get only the
        // "and".
        if (i > 0)
            message += i + 1 < sources.size() ? ", " : translate_text(text_id::io_collision_and);
        message += sources[i]->name;
    }
    ui_error("%s%s", message.c_str(), translate_text(text_id::io_collision_detached));

    for (const io_source_entry *source : sources) {
        if (source->resource)
            resources_set_int(source->resource, 0);
        else
            cartridge_detach_image();
    }
}

// The devices that can be set to an address in either page come first.
io_read begin_read(uint16_t address)
{
    // Has to come before the handlers and resolve, so that the byte read from the VIC-II's bus
    // belongs to the clock of this read.
    vicii_catch_up(0);
    io_read read{address};
    read.ask_if(sid_second_responds_to(address), sid_second_read_expansion);
    read.ask_if(c64_256k_responds_to(address), c64_256k_read_register);
    read.ask_if(digimax_responds_to(address), digimax_read);
    return read;
}

uint8_t resolve(const io_read &read)
{
    if (read.count == 1)
        return read.value;
    if (read.count > 1)
        report_collision(read);
    // After a collision the read still needs a value, and gets the same as from an address where
    // nobody answers.
    return vicii_read_phi1();
}

struct io_store {
    uint16_t address;
    uint8_t value;

    void offer_if(bool listening, memory_store_fn store) const
    {
        if (listening)
            store(address, value);
    }
};

void store_mmc64_port_enable(uint16_t, uint8_t value)
{
    mmc64_store_port_enable(value);
}

} // namespace

uint8_t c64io_read_io1(uint16_t address)
{
    io_read read = begin_read(address);
    read.ask_if(georam_enabled, georam_read_io1);
    read.ask_if(ramcart_enabled, ramcart_read_io1);
    read.ask_if(isepic_enabled, isepic_read_io1);
    read.ask_if(has_cartridge(), cartridge_read_io1);
    return resolve(read);
}

uint8_t c64io_read_io2(uint16_t address)
{
    io_read read = begin_read(address);
    read.ask_if(ramcart_enabled, ramcart_read_io2);
    read.ask_if(isepic_enabled, isepic_read_io2);
    read.ask_if(has_retro_replay(), cartridge_read_io2);
    read.ask_if(reu_enabled, reu_read_io2);
    read.ask_if(mmc64_responds_to(address), mmc64_read_io2);
    // This condition and the one for the Retro Replay exclude each other, so the cartridge is
    // asked once, either before the REU or after the MMC64.
    read.ask_if(has_cartridge() && !has_retro_replay(), cartridge_read_io2);
    read.ask_if(emuid_enabled && address >= emuid_address, read_emuid);
    return resolve(read);
}

void c64io_store_io1(uint16_t address, uint8_t value)
{
    vicii_catch_up_for_store();
    const io_store store{address, value};
    store.offer_if(sid_second_responds_to(address), sid_second_store_expansion);
    store.offer_if(c64_256k_responds_to(address), c64_256k_store_register);
    store.offer_if(digimax_responds_to(address), digimax_store);
    store.offer_if(georam_enabled, georam_store_io1);
    store.offer_if(ramcart_enabled, ramcart_store_io1);
    store.offer_if(isepic_enabled, isepic_store_io1);
    store.offer_if(is_mmc64_port_enable(address), store_mmc64_port_enable);
    store.offer_if(has_cartridge(), cartridge_store_io1);
    // The DQBB is offered stores to this page only; neither read function asks it.
    store.offer_if(dqbb_enabled, dqbb_store_io1);
}

void c64io_store_io2(uint16_t address, uint8_t value)
{
    vicii_catch_up_for_store();
    const io_store store{address, value};
    store.offer_if(sid_second_responds_to(address), sid_second_store_expansion);
    store.offer_if(has_retro_replay(), cartridge_store_io2);
    store.offer_if(c64_256k_responds_to(address), c64_256k_store_register);
    store.offer_if(digimax_responds_to(address), digimax_store);
    store.offer_if(reu_enabled, reu_store_io2);
    // The GEORAM sees no store below 0xdf80 in this page, and reads of the page are not passed to
    // it.
    store.offer_if(georam_enabled && address >= georam_registers, georam_store_io2);
    store.offer_if(ramcart_enabled, ramcart_store_io2);
    store.offer_if(isepic_enabled, isepic_store_io2);
    store.offer_if(mmc64_responds_to(address), mmc64_store_io2);
    store.offer_if(is_mmc64_port_enable(address), store_mmc64_port_enable);
    store.offer_if(has_cartridge() && !has_retro_replay(), cartridge_store_io2);
}

void c64io_add_monitor_io_areas(std::vector<monitor_io_area> &areas)
{
    if (reu_enabled)
        areas.push_back({"REU", 0xdf00, 0xdf0f});
    if (georam_enabled)
        areas.insert(areas.end(), {{"GEORAM", 0xde00, 0xdeff}, {"GEORAM", 0xdffe, 0xdfff}});
    if (ramcart_enabled)
        areas.insert(areas.end(), {{"RAMCART", 0xde00, 0xde01}, {"RAMCART", 0xdf00, 0xdfff}});
    // An area includes its last address, hence the minus 1: a base of 0xde00 would end at 0xde7f.
    // The casts are needed because braces refuse to narrow an int.
    if (c64_256k_enabled)
        areas.push_back({"C64_256K", uint16_t(c64_256k_base), uint16_t(c64_256k_base + c64_256k_window - 1)});
}
