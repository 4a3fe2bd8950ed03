#include "printer/bench.h"

#include "core/resources.h"
#include "core/system_file.h"
#include "printer/driver.h"
#include "printer/printer.h"

#include <gtest/gtest.h>

namespace
{

std::vector<std::string> finished_rows;
std::string current_row;

int keep_byte(unsigned, uint8_t byte)
{
    if (byte != '\n') {
        current_row.push_back(char(byte));
        return 0;
    }
    finished_rows.push_back(current_row.substr(0, current_row.find_last_of('*') + 1));
    current_row.clear();
    return 0;
}

// "A" is a dot at the top left, and in the second set a dot at the bottom right.
byte_vector mps803_rom()
{
    byte_vector rom(3584);
    rom['A' * 7] = 0x80;
    rom[(256 + 'A') * 7 + 6] = 0x04;
    return rom;
}

// In draft, "A" is the top needle in the first column, and "a" the same with a descender. In NLQ, "A" is the top
// needle of the second pass, in the first column if roman and in the third if italic. Code 147 is spelled "AA".
byte_vector nl10_rom()
{
    byte_vector rom(0x8000);
    rom['A' * 12] = 0x85;
    rom['A' * 12 + 1] = rom['a' * 12 + 1] = 0x80;
    rom[0x0960 + 'A' * 24] = rom[0x1578 + 'A' * 24] = 0x80;
    rom[0x2190 + 'A' * 24 + 1] = rom[0x2da8 + 'A' * 24 + 3] = 0x80;
    rom[0x428c + 2 * (32 + 147 - 128)] = 0xd0;
    std::ranges::copy(bytes_of("AA\xff"), &rom[0x5000]);
    return rom;
}

} // namespace

printer_bench::printer_bench(const std::string &driver, unsigned secondary)
{
    folder.write("mps803", mps803_rom());
    folder.write("nl10-cbm", nl10_rom());
    finished_rows.clear();
    current_row.clear();

    resources_init("C64");
    system_file_init("C64");
    EXPECT_EQ(system_file_resources_init(), 0);
    EXPECT_EQ(printer_resources_init(), 0);
    EXPECT_EQ(resources_set_defaults(), 0);
    output_select_register({.name = "rows",
                            .open = [](unsigned, const printer_output_params &) { return 0; },
                            .close = [](unsigned) {},
                            .putc = keep_byte,
                            .getc = nullptr,
                            .flush = nullptr});
    resources_set_string("Directory", folder.path());
    resources_set_string("Printer4Output", "rows");
    resources_set_string("Printer4Driver", driver);
    printer_init();
    EXPECT_EQ(driver_select_open(0, secondary), 0);
}

void printer_bench::print(std::string_view bytes) const
{
    for (const uint8_t byte : bytes_of(bytes))
        driver_select_putc(0, 0, byte);
}

const std::vector<std::string> &printer_bench::rows() const
{
    return finished_rows;
}
