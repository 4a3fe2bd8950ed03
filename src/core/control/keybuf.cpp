/*
 * Moves bytes from a text through a bounded queue into the machine's memory, one buffer load at a
 * time. Text from the command line is decoded early and kept until `keybuf_init` sets the buffer's
 * addresses and feeds it. Later text joins the same queue, and `keybuf_flush` empties it from the
 * front.
 */
#include "core/control/keybuf.h"

#include "c64/memory.h"
#include "core/cmdline.h"
#include "core/machine_state.h"

#include <algorithm>
#include <charconv>
#include <deque>

namespace
{

constexpr size_t queue_capacity = 16384;

struct kernal_buffer {
    uint16_t address = 0;
    uint16_t count_address = 0;
    size_t size = 0;
    cpu_clock start_delay = 0;
} machine_buffer;

std::deque<uint8_t> queue;
std::string keybuf_option_text;

std::string decode_escapes(std::string_view text)
{
    text = text.substr(0, queue_capacity);
    std::string decoded;
    while (!text.empty()) {
        const char *start = text.data();
        uint8_t byte = 0;
        // Both digits must parse, or the backslash stays an ordinary character: `\0d` becomes the
        // byte 13, while `\1g` stays three characters.
        const bool escape =
            text.size() >= 3 && text[0] == '\\' && std::from_chars(start + 1, start + 3, byte, 16).ptr == start + 3;
        decoded += escape ? static_cast<char>(byte) : text[0];
        text.remove_prefix(escape ? 3 : 1);
    }
    return decoded;
}

int keybuf_set_option_text(const std::string &text)
{
    keybuf_option_text = decode_escapes(text);
    return 0;
}

} // namespace

int keybuf_cmdline_options_init()
{
    return cmdline_register_options(
        {option_call("-keybuf", keybuf_set_option_text, text_id::param_string, text_id::help_keybuf)});
}

void keybuf_init(uint16_t buffer_address, uint16_t count_address, int buffer_size, cpu_clock start_delay)
{
    machine_buffer = {buffer_address, count_address, static_cast<size_t>(buffer_size), start_delay};
    // The buffer must be set first, because `keybuf_feed` refuses text while the start delay is 0.
    keybuf_feed(keybuf_option_text);
}

int keybuf_feed(std::string_view text)
{
    // Text ends at its first zero byte, so an escaped `\00` cuts off what follows it.
    text = text.substr(0, text.find('\0'));
    if (machine_buffer.start_delay == 0 || queue.size() + text.size() > queue_capacity)
        return -1;
    queue.insert(queue.end(), text.begin(), text.end());
    keybuf_flush();
    return 0;
}

int keybuf_queue_escaped_text(std::string_view text)
{
    return keybuf_feed(decode_escapes(text));
}

void keybuf_flush()
{
    if (queue.empty() || maincpu_clock < machine_buffer.start_delay || !keybuf_machine_buffer_empty())
        return;
    // With a buffer of 10, a queue of 25 bytes goes out as 10, 10 and 5, each load waiting until
    // the count reads 0 again.
    const size_t count = std::min(queue.size(), machine_buffer.size);
    for (size_t i = 0; i < count; ++i) {
        c64mem_store(static_cast<uint16_t>(machine_buffer.address + i), queue.front());
        queue.pop_front();
    }
    c64mem_store(machine_buffer.count_address, static_cast<uint8_t>(count));
}

bool keybuf_machine_buffer_empty()
{
    return c64mem_read(machine_buffer.count_address) == 0;
}
