/*
 * Decides, page by page, which accesses the processors' loops may make on host memory without a
 * call. The rules compare a page's handler with the few that have a shortcut, and return an empty
 * entry for every other, so that a new handler is called until a rule names it. The answers end up
 * in tables and depend on the shortcut switch at the time, so they must be worked out again when
 * it or the configuration changes.
 */
#include "c64/fast_paths.h"

#include "c64/expansion/c64_256k.h"
#include "c64/expansion/plus256k.h"
#include "c64/pla.h"
#include "c64/roms.h"
#include "core/shortcuts.h"

bool fast_path_low_ram_banked()
{
    return c64_256k_enabled || plus256k_enabled;
}

namespace
{

c64mem_direct_page plain_memory_page(memory_read_fn read, unsigned address)
{
    // The modulo turns a CPU address into an offset in the memory behind it: in a ROM of 8 KB,
    // 0xe100 becomes 0x100.
    const auto page_of = [address](std::span<const uint8_t> memory) { return &memory[address % memory.size()]; };
    if (read == c64mem_read_ram)
        return {page_of(c64_ram), page_of(c64_ram)};
    if (read == c64rom_basic_read)
        return {page_of(c64_basic_rom), page_of(c64_basic_rom)};
    if (read == c64rom_chargen_read)
        return {page_of(c64_chargen_rom), page_of(c64_chargen_rom)};
    if (read == c64rom_kernal_read)
        return {page_of(c64_kernal_rom), page_of(c64_kernal_trap_rom)};
    return {};
}

} // namespace

c64mem_direct_page fast_path_direct_page(memory_read_fn read, unsigned address)
{
    c64mem_direct_page page = plain_memory_page(read, address);
    // The long way still fetches instructions directly, as only a fetch sees the KERNAL's traps.
    if (!shortcuts_enabled())
        page.data = nullptr;
    return page;
}

void fast_path_find_code_limits(std::span<const memory_read_fn, 256> read, std::span<c64mem_direct_page, 256> direct)
{
    constexpr unsigned longest_instruction = 3;
    unsigned end = 0; // of the run of pages that share a handler
    // Going down, each page inherits the end of its run. If pages 0xa0 to 0xbf share a handler,
    // all get the limit 0xbffd, and 0xbffc is the last address fetched directly. The code pointers
    // must be filled in before; without one, the limit 0 turns every address away.
    for (unsigned page = read.size(); page-- > 0;) {
        if (page + 1 == read.size() || read[page] != read[page + 1])
            end = (page + 1) << 8;
        direct[page].code_limit = direct[page].code ? end - longest_instruction : 0;
    }
}

c64mem_direct_store_page fast_path_direct_store_page(memory_store_fn store, unsigned page, unsigned vic_bank)
{
    constexpr unsigned pages_per_bank = pla_page_count / vic_bank_count;
    if (!shortcuts_enabled())
        return {};
    if (store == c64mem_store_ram)
        return {.ram = &c64_ram[page << 8]};
    if (store == vicii_ram_store)
        return {.video = true};
    if (store == c64mem_store_zero_page && !fast_path_low_ram_banked()) {
        // Page 0 lies in bank 0. While the VIC-II uses that bank, a store may pass the handler by
        // only when the chip is quiet, so this test comes before the plain RAM answer.
        if (page / pages_per_bank == vic_bank)
            return {.video = true};
        return {.ram = &c64_ram[page << 8]};
    }
    return {};
}

c64mem_direct_page fast_path_watched_page(c64mem_direct_page page)
{
    page.data = nullptr;
    return page;
}

const uint8_t *fast_path_zero_page_ram(bool watching)
{
    return watching || fast_path_low_ram_banked() || !shortcuts_enabled() ? nullptr : c64_ram.data();
}

namespace
{

// An instruction may run on into the next page if its bytes follow in host memory.
uint32_t drive_code_limit(const drive_cpu_memory &memory, unsigned page)
{
    const uint8_t *bytes = memory.pages[page].readable;
    if (!bytes)
        return 0;
    const bool runs_on = page + 1 < drive_page_count && memory.pages[page + 1].readable == bytes + drive_page_size;
    // With pages of 256 bytes, page 3 gets the limit 0x400 if it runs on, else 0x3fe, so that the
    // last direct fetch takes 0x3fd to 0x3ff.
    return page * drive_page_size + (runs_on ? drive_page_size : drive_page_size - 2);
}

} // namespace

void fast_path_find_drive_pages(drive_cpu_memory &memory)
{
    const bool direct = !memory.watching && shortcuts_enabled();
    for (unsigned page = 0; page < drive_page_count; page++) {
        memory.direct_read[page] = direct ? memory.pages[page].readable : nullptr;
        memory.direct_write[page] = direct ? memory.pages[page].writable : nullptr;
        memory.code[page] = memory.pages[page].readable;
        memory.code_limit[page] = drive_code_limit(memory, page);
    }
    memory.direct_stack = direct ? memory.stack_page : nullptr;
}
