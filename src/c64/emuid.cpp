/*
 * Answers reads of a 96-byte block with an identification text, zeros after it and a last byte
 * that flips at each read.
 */
#include "c64/emuid.h"

#include "core/machine_state.h"

int emuid_enabled = 0;

namespace
{

constexpr unsigned block_size = 96;

uint8_t last_byte = 0x55;

} // namespace

uint8_t emuid_read(unsigned offset)
{
    static const std::string text = std::string("ORBA ") + program_version + " " + machine_name + " EMULATOR";
    offset %= block_size;
    if (offset == block_size - 1)
        return last_byte ^= 0xff;
    return offset < text.size() ? text[offset] : 0;
}
