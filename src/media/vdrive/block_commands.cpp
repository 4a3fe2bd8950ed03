/*
 * Carries out commands on single blocks: it moves sectors between the disk image and a channel's
 * direct buffer, sets that buffer's pointer, and marks blocks used or free. The parameter text is
 * first cut into numbers, then the channel or block they name is checked, and only then is
 * anything changed. Results go back as DOS codes for the caller to post, except that a refused
 * allocation posts its own message, since that one names a block.
 */
#include "media/vdrive/block_commands.h"

#include "media/vdrive/bam.h"
#include "media/vdrive/command.h"
#include "media/vdrive/logs.h"

#include <cctype>
#include <charconv>

namespace
{

struct parameter_list {
    std::array<unsigned, 4> values{};
    std::size_t count = 0; // 0 if the text is refused
};

// Reading ends at the first text that is no unsigned decimal or is too large for one, and `count`
// tells how many numbers came before it: "2 0 18 1" gives 4, "2 0 X" gives 2. Values that were not
// read stay 0.
parameter_list vdrive_command_parse_numbers(std::string_view text)
{
    constexpr std::string_view separators = " ),#\x1d"; // the last is CURSOR RIGHT, which PRINT# puts after a number
    parameter_list list;
    for (;;) {
        text.remove_prefix(std::min(text.find_first_not_of(separators), text.size()));
        if (list.count == list.values.size())
            break;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), list.values[list.count]);
        if (error != std::errc{})
            return list;
        text.remove_prefix(end - text.data());
        ++list.count;
    }
    // Reached only with four numbers read. A fifth number or a word after them refuses the whole
    // list, while other trailing characters are ignored.
    if (!text.empty() && std::isalnum(static_cast<unsigned char>(text[0])))
        list.count = 0;
    return list;
}

vdrive_direct_buffer *direct_buffer(vdrive &drive, unsigned channel)
{
    return channel < drive.buffers.size() ? std::get_if<vdrive_direct_buffer>(&drive.buffers[channel]) : nullptr;
}

struct transfer {
    int error;
    vdrive_direct_buffer *buffer = nullptr;
    block_address block{};
};

transfer parse_transfer(vdrive &drive, std::string_view parameters)
{
    const parameter_list list = vdrive_command_parse_numbers(parameters);
    const auto [channel, mechanism, track, sector] = list.values;
    if (list.count != list.values.size()) {
        log_error(vdrive_logs.command, "B-R/W invalid parameter C:%i D:%i T:%i S:%i.", channel, mechanism, track,
                  sector);
        return {dos_syntax};
    }
    vdrive_direct_buffer *const buffer = direct_buffer(drive, channel);
    if (!buffer)
        return {dos_no_channel};
    // The channel is looked up before the image, so a command with neither a buffer nor a disk
    // reports the channel.
    return {drive.image ? dos_ok : dos_not_ready, buffer, {track, sector}};
}

enum class first_byte { data, count };

int read_block(vdrive &drive, std::string_view parameters, first_byte meaning)
{
    const auto [error, buffer, block] = parse_transfer(drive, parameters);
    if (error != dos_ok)
        return error;
    const int result = block_read(*drive.image, block, buffer->data);
    buffer->position = meaning == first_byte::count ? 1 : 0;
    // The count byte is the index of the last valid byte: 5 makes a length of 6, and 255 one of
    // 256.
    if (meaning == first_byte::count)
        buffer->length = buffer->data[0] + 1;
    return result;
}

int write_block(vdrive &drive, std::string_view parameters, first_byte meaning)
{
    const auto [error, buffer, block] = parse_transfer(drive, parameters);
    if (error != dos_ok)
        return error;
    if (drive.image->read_only)
        return dos_write_protected;
    // The inverse of what a read does: a pointer at 6 stores 5. A pointer of 0 or 1 counts as 2,
    // so the least count stored is 1.
    if (meaning == first_byte::count)
        buffer->data[0] = std::max(buffer->position, 2u) - 1;
    if (block_write(*drive.image, block, buffer->data) != dos_ok)
        return dos_not_ready;
    buffer->position = meaning == first_byte::count ? 1 : 0;
    return dos_ok;
}

int set_buffer_pointer(vdrive &drive, std::string_view parameters)
{
    const parameter_list list = vdrive_command_parse_numbers(parameters);
    if (list.count < 2)
        return dos_syntax;
    vdrive_direct_buffer *const buffer = direct_buffer(drive, list.values[0]);
    if (!buffer)
        return dos_no_channel;
    buffer->position = list.values[1] % disk_sector_size; // a drive's pointer is one byte
    return dos_ok;
}

int change_bam(vdrive &drive, std::string_view parameters, bool allocate)
{
    const parameter_list list = vdrive_command_parse_numbers(parameters);
    const block_address block{list.values[1], list.values[2]};
    if (list.count < 3)
        return dos_syntax;
    if (!drive.image)
        return dos_not_ready;
    if (disk_image_check_sector(*drive.image, block.track, block.sector) < 0)
        return dos_illegal_block;

    if (!allocate) {
        // Freeing a block that is free already succeeds too, as the result is not looked at.
        vdrive_bam_free_sector(drive, block);
        return dos_ok;
    }
    if (vdrive_bam_allocate_sector(drive, block))
        return dos_ok;

    // The message offers the next free block, which stays free.
    const auto next = vdrive_bam_alloc_next_free_sector(drive, block);
    if (next)
        vdrive_bam_free_sector(drive, *next);
    // Posted here because the returned code alone would lose the address. Posting the same code
    // again later has no effect while this error stands. With no free block left, the message
    // shows 0 for both track and sector.
    vdrive_command_set_error(drive, dos_no_block, next.value_or(block_address{}));
    return dos_no_block;
}

} // namespace

int vdrive_command_block(vdrive &drive, char letter, std::string_view parameters)
{
    switch (letter) {
    case 'A':
    case 'F': return change_bam(drive, parameters, letter == 'A');
    case 'P': return set_buffer_pointer(drive, parameters);
    case 'R': return read_block(drive, parameters, first_byte::count);
    case 'W': return write_block(drive, parameters, first_byte::count);
    default: return dos_invalid_command;
    }
}

int vdrive_command_read_whole_block(vdrive &drive, std::string_view parameters)
{
    return read_block(drive, parameters, first_byte::data);
}

int vdrive_command_write_whole_block(vdrive &drive, std::string_view parameters)
{
    return write_block(drive, parameters, first_byte::data);
}
