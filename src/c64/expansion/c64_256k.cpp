/*
 * Maps the CPU's 64 KB onto 256 KB of RAM by four segment numbers held in two ports. ram_byte
 * translates the address of each CPU access, while vicii_segment combines a port's top bits with
 * CIA 2's bank to find the 16 KB that the VIC-II sees. When that changes, connect_vicii hands the
 * new RAM to the video side. The RAM and its image are left to the ram_image layer.
 */
#include "c64/expansion/c64_256k.h"

#include "c64/expansion/ram_image.h"
#include "c64/io.h"
#include "c64/memory.h"
#include "c64/reu/reu.h"
#include "core/cmdline.h"
#include "core/resources.h"
#include "video/vicii.h"

int c64_256k_enabled;
int c64_256k_base;

namespace
{

constexpr size_t segment_size = 0x4000;

constexpr uint8_t control_bits = 0x3f;
constexpr uint8_t control_select_data = 0x04; // else the port's first register is its direction register

// Each nibble of a port's data is the segment of one quarter of the address space, whatever the direction says.
struct port {
    uint8_t data;
    uint8_t direction = 0;
    uint8_t control = control_select_data;
};

// The computer starts in the last four segments.
constexpr std::array<port, 2> ports_after_reset{{{.data = 0xdc}, {.data = 0xfe}}};

int c64_256k_set_enabled(int value);

constexpr ram_image_device device{
    .name = "256K",
    .setting = "C64_256K",
    .size_kb = 256,
    .installed = "256K hack installed.",
    .set_enabled = c64_256k_set_enabled,
    .reset = c64_256k_reset,
};

ram_image image{device, c64_256k_enabled};
// After a reset 0xdc puts segment 12 at $0000 and 13 at $4000, and 0xfe puts 14 at $8000 and 15 at
// $C000.
std::array<port, 2> ports = ports_after_reset;
unsigned cia_vicii_bank;

int c64_256k_set_enabled(int value)
{
    return ram_image_set_enabled_on_cpu_lines(image, value);
}

int c64_256k_set_base(int base)
{
    c64_256k_base = base;
    return 0;
}

uint8_t &ram_byte(uint16_t address)
{
    // Bit 15 of the address picks the port and bit 14 the nibble. After a reset, $5000 falls into
    // segment 13, at offset $35000 of the RAM.
    const uint8_t segments = ports[address >> 15].data;
    const unsigned segment = address & segment_size ? segments >> 4 : segments & 0x0f;
    return image.ram[segment * segment_size + address % segment_size];
}

// The VIC-II stays within the 64 KB that the topmost quarter is taken from, where CIA 2 chooses its segment.
unsigned vicii_segment()
{
    // With 0xfe in the port and bank 2, this is 3 * 4 + 2 = 14.
    return (ports[1].data >> 6) * 4 + cia_vicii_bank;
}

void connect_vicii()
{
    // Resets and bank changes come here with the expansion off too, and must then leave the
    // VIC-II's RAM alone.
    if (!c64_256k_enabled)
        return;
    vicii_set_ram_base(std::span{image.ram}.subspan(vicii_segment() * segment_size));
    // The base already includes the bank, so none may be added to it.
    c64mem_set_vic_bank(0);
}

port &addressed_port(uint16_t address)
{
    // Offsets 0 and 1 are the first port, 2 and 3 the second, and this repeats every four bytes.
    return ports[(address >> 1) & 1];
}

uint8_t &addressed_register(uint16_t address)
{
    port &port = addressed_port(address);
    if (address & 1)
        return port.control;
    return port.control & control_select_data ? port.data : port.direction;
}

} // namespace

int c64_256k_resources_init()
{
    if (ram_image_register(image) < 0)
        return -1;
    return resources_register_int_table({{"C64_256Kbase", 0xdf80, &c64_256k_base,
                                          resource_one_of("$DE00, $DE80, $DF00 or $DF80 (56832, 56960, 57088 or 57216)",
                                                          {0xde00, 0xde80, 0xdf00, 0xdf80}),
                                          c64_256k_set_base}});
}

int c64_256k_cmdline_options_init()
{
    using enum text_id;
    return cmdline_register_options({
        option_set("-256k", "C64_256K", 1, "Enable the 256K RAM expansion"),
        option_set("+256k", "C64_256K", 0, "Disable the 256K RAM expansion"),
        option_value("-256kimage", "C64_256Kfilename", param_name, "Specify name of 256K image"),
        option_value("-256kbase", "C64_256Kbase", param_base_address, "Base address of the 256K expansion"),
    });
}

void c64_256k_reset()
{
    ports = ports_after_reset;
    c64_256k_set_vic_bank(0);
}

void c64_256k_shutdown()
{
    ram_image_shutdown(image);
}

uint8_t c64_256k_read_segment(uint16_t address)
{
    return ram_byte(address);
}

void c64_256k_store_segment(uint16_t address, uint8_t value)
{
    ram_byte(address) = value;
    // Follows the write, so that a transfer finds the new byte in RAM.
    if (address == reu_trigger_address)
        reu_dma(reu_trigger::ff00_store);
}

uint8_t c64_256k_read_register(uint16_t address)
{
    io_source = io_source_id::c64_256k;
    return addressed_register(address);
}

void c64_256k_store_register(uint16_t address, uint8_t value)
{
    const unsigned old_vicii_segment = vicii_segment();
    // A control register keeps six bits: 0xff is stored as 0x3f.
    addressed_register(address) = address & 1 ? value & control_bits : value;
    if (vicii_segment() != old_vicii_segment)
        connect_vicii();
}

void c64_256k_set_vic_bank(int bank)
{
    cia_vicii_bank = unsigned(bank);
    connect_vicii();
}
