// The 6502 core alone on 64 KB of plain RAM, as a measure for the whole machine: it runs a program in the format that
// scripts/bench also gives a plain 6502 simulator, for a number of cycles.
// usage: cpu_bench <program> <cycles>
#include "cpu/cpu6502.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace
{

// The file starts with a magic text, the format's version, the CPU, a zero-page address, and the load and start
// addresses, low byte first.
constexpr char magic[] = "sim65";
constexpr size_t magic_size = sizeof magic - 1;
constexpr size_t header_size = 12;
constexpr size_t load_offset = 8;
constexpr size_t start_offset = 10;

struct flat_bus {
    std::array<uint8_t, 0x10000 + 2> memory{}; // an instruction at $FFFF takes two bytes more
    cpu_clock now = 0;
    uint32_t opcode_info = 0;

    cpu_clock &clock() { return now; }
    uint32_t &last_opcode_info() { return opcode_info; }
    const uint8_t *direct_code(uint16_t address) { return &memory[address]; }
    uint8_t read(uint16_t address) { return memory[address]; }
    void store(uint16_t address, uint8_t value) { memory[address] = value; }
    void store_modified(uint16_t address, uint8_t value) { memory[address] = value; }
    uint8_t read_zero_page(uint8_t address) { return memory[address]; }
    void store_zero_page(uint8_t address, uint8_t value) { memory[address] = value; }
    uint8_t read_stack(uint8_t offset) { return memory[0x100 + offset]; }
    void store_stack(uint8_t offset, uint8_t value) { memory[0x100 + offset] = value; }
    static bool overflow_input() { return false; }
    static void overflow_cleared() {}
};

uint16_t word_at(const uint8_t *bytes)
{
    return bytes[0] | bytes[1] << 8;
}

// Gives the instruction that stopped the CPU, or -1 once the cycles are spent.
[[gnu::flatten]] int run(flat_bus &bus, uint16_t start, cpu_clock cycles)
{
    cpu6502_registers registers{.pc = start, .sp = 0xff, .z_source = 1};
    cpu6502 cpu{bus, registers};
    while (bus.now < cycles) {
        const cpu6502_instruction instruction = cpu.fetch();
        if (cpu.execute(instruction) != cpu6502_outcome::done) [[unlikely]]
            return instruction & 0xff;
    }
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    char *end = nullptr;
    const unsigned long cycles = argc == 3 ? strtoul(argv[2], &end, 10) : 0;
    if (argc != 3 || *end || cycles == 0 || cycles >= clock_never) {
        fprintf(stderr, "usage: %s <program> <cycles, from 1 to %u>\n", argv[0], clock_never - 1);
        return 2;
    }

    std::ifstream file(argv[1], std::ios::binary);
    const byte_vector program{std::istreambuf_iterator<char>(file), {}};
    if (program.size() <= header_size || memcmp(program.data(), magic, magic_size) != 0) {
        fprintf(stderr, "%s: not a program\n", argv[1]);
        return 1;
    }
    static flat_bus bus;
    const uint16_t load = word_at(&program[load_offset]);
    const size_t size = std::min(program.size() - header_size, size_t(0x10000 - load));
    std::copy_n(&program[header_size], size, &bus.memory[load]);

    const int stop = run(bus, word_at(&program[start_offset]), cycles);
    if (stop >= 0) {
        fprintf(stderr, "%s: the CPU stopped at opcode $%02X\n", argv[1], stop);
        return 1;
    }
    return 0;
}
