/*
 * Shows one 256-byte page of a large RAM through a window in the I/O area. Stores to the second
 * I/O page choose the page and the bank, and window turns both into an index for each access. The
 * ram_image functions look after the file, the size and the RAM part of the snapshot.
 */
#include "c64/expansion/georam.h"

#include "c64/expansion/ram_image.h"
#include "c64/io.h"
#include "core/cmdline.h"

int georam_enabled;

namespace
{

constexpr unsigned bank_size_kb = 16;
constexpr unsigned pages_per_bank = 64;
constexpr int sizes_kb[] = {64, 128, 256, 512, 1024, 2048, 4096};
constexpr const char *module_name = "GEORAM";

int georam_set_enabled(int value);

constexpr ram_image_device device{
    .name = "GEORAM",
    .size_kb = 512,
    .sizes_kb = sizes_kb,
    .set_enabled = georam_set_enabled,
    .reset = georam_reset,
};

ram_image image{device, georam_enabled};
uint8_t page;
uint8_t bank;

int georam_set_enabled(int value)
{
    return ram_image_set_enabled(image, value);
}

void select_page(uint8_t value)
{
    page = value % pages_per_bank;
}

void select_bank(uint8_t value)
{
    // 512 KB has 32 banks, so 33 selects bank 1. At 4096 KB all 256 values are distinct.
    bank = uint8_t(value % (image.size_kb / bank_size_kb));
}

// Bank 2, page 3 and $DE10 give (2 * 64 + 3) << 8 | $10 = $8310. There is no bounds check: the
// index stays inside the RAM because the select functions reduce their values first.
uint8_t &window(uint16_t address)
{
    return image.ram[(bank * pages_per_bank + page) << 8 | (address & 0xff)];
}

} // namespace

int georam_resources_init()
{
    return ram_image_register(image);
}

int georam_cmdline_options_init()
{
    return cmdline_register_options({
        option_set("-georam", "GEORAM", 1, "Enable the GEORAM expansion unit"),
        option_set("+georam", "GEORAM", 0, "Disable the GEORAM expansion unit"),
        option_value("-georamimage", "GEORAMfilename", text_id::param_name, "Specify name of GEORAM image"),
        option_value("-georamsize", "GEORAMsize", "<size in KB>", "Size of the GEORAM expansion unit"),
    });
}

// Also runs when a powered unit is switched on or changes size. A smaller RAM needs that: bank 31
// of 512 KB would lie far outside 64 KB.
void georam_reset()
{
    page = 0;
    bank = 0;
}

void georam_shutdown()
{
    ram_image_shutdown(image);
}

uint8_t georam_read_io1(uint16_t address)
{
    io_source = io_source_id::georam;
    return window(address);
}

void georam_store_io1(uint16_t address, uint8_t value)
{
    window(address) = value;
}

void georam_store_io2(uint16_t address, uint8_t value)
{
    // Even addresses take the page, odd ones the bank.
    if (address & 1)
        select_bank(value);
    else
        select_page(value);
}

int georam_write_snapshot_module(snapshot &file)
{
    // The reader expects this order, page before bank.
    return ram_image_write_snapshot(image, file, module_name, std::array{page, bank});
}

int georam_read_snapshot_module(snapshot &file)
{
    std::array<uint8_t, 2> registers{};
    if (ram_image_read_snapshot(image, file, module_name, registers) < 0)
        return -1;
    // These come after the RAM is restored, because select_bank divides by the restored size and
    // switching the unit on resets both registers. Without a module the zeros stand.
    select_page(registers[0]);
    select_bank(registers[1]);
    return 0;
}
