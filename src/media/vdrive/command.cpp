/*
 * Interprets the text sent to a drive's command channel and keeps the status message that answers
 * it. A command enters through `vdrive_command_execute`, its first letter chooses a handler, and
 * the code that the handler returns is posted as the status. A handler with more to say posts its
 * own message first, which works because a standing error hides later ones. File commands search
 * the directory and pass entries or whole files to the directory and file functions, while a
 * memory read fills a buffer that becomes the message itself.
 */
#include "media/vdrive/command.h"

#include "core/byte_reader.h"
#include "core/heap.h"
#include "core/util.h"
#include "media/vdrive/bam.h"
#include "media/vdrive/block_commands.h"
#include "media/vdrive/dir.h"
#include "media/vdrive/file.h"
#include "media/vdrive/hooks.h"
#include "media/vdrive/logs.h"
#include "media/vdrive/rel.h"

namespace
{

constexpr std::size_t npos = std::string_view::npos;
constexpr std::size_t max_command_length = 128;
constexpr uint16_t rom_start = 0x8000;
constexpr uint8_t missing_rom_byte = 0x55;

// The character at an index, or 0 beyond the end.
char letter_at(std::string_view text, std::size_t index)
{
    // The 0 matches no case in the switches below, so a command that is cut short, such as a lone
    // "U", ends in their default.
    return index < text.size() ? text[index] : '\0';
}

// What follows the colon, or else the command's first `skipped` characters.
std::string_view parameters_of(std::string_view command, std::size_t skipped)
{
    const std::size_t colon = command.find(':');
    // Both "U1:2 0 18 1" and "U1 2 0 18 1", with 2 skipped, leave the four numbers. The minimum
    // keeps `substr` from throwing on a command shorter than that.
    return command.substr(colon != npos ? colon + 1 : std::min(skipped, command.size()));
}

// A name with its options. Its drive prefix is skipped, and "$" is a character like any other.
int parse_file_name(std::string_view text, cbm_dos_open_command &name)
{
    if (const std::size_t colon = text.find(':'); colon != npos)
        text.remove_prefix(colon + 1);
    // A colon goes in front of the bare name, so "0:GAME" and "GAME" both reach the parser as
    // ":GAME".
    if (const int error = cbm_dos_parse_open_command(":" + std::string(text), 0, name))
        return error;
    return name.name.empty() ? dos_no_name : dos_ok;
}

// The two sides of "X:new=old".
struct assignment {
    std::string_view target;
    std::string_view sources;
};

std::optional<assignment> split_assignment(std::string_view command)
{
    const std::size_t colon = command.find(':');
    // Without a colon this search starts at npos and finds nothing, so the one test below covers
    // both signs. "C:NEW=A,B" gives "NEW" and "A,B".
    const std::size_t equals = command.find('=', colon);
    if (equals == npos)
        return std::nullopt;
    return assignment{command.substr(colon + 1, equals - colon - 1), command.substr(equals + 1)};
}

int load_named_file(const vdrive &drive, std::string_view text, vdrive_file &file)
{
    cbm_dos_open_command name;
    if (const int error = parse_file_name(text, name))
        return error;
    const auto found = vdrive_dir_find_file(vdrive_dir_read(drive), name.name);
    return found ? vdrive_file_load(drive, found->entry, file) : dos_file_not_found;
}

// The copy has the type of the first source, unless its name gives one.
int copy_files(vdrive &drive, std::string_view command)
{
    const auto sides = split_assignment(command);
    if (!sides)
        return dos_syntax;
    cbm_dos_open_command target;
    if (const int error = parse_file_name(sides->target, target))
        return error;
    if (const int error = vdrive_file_check_new(drive, target.name))
        return error;

    // The parts are joined in memory and stored once at the end, so a source that cannot be loaded
    // leaves nothing half copied. Later sources add only their data.
    std::optional<vdrive_file> copy;
    for (const std::string &source : util_split(sides->sources, ',')) {
        vdrive_file part;
        if (const int error = load_named_file(drive, source, part))
            return error;
        if (copy)
            copy->data.insert(copy->data.end(), part.data.begin(), part.data.end());
        else
            copy = std::move(part);
    }
    if (!copy)
        return dos_no_name;

    // The copy began as the first source and still carries its name.
    copy->name = target.name;
    // Here `del` stands for a name without a type.
    if (target.file_type != cbm_file_type::del)
        copy->type = target.file_type;
    if (target.record_length != 0)
        copy->record_length = target.record_length;
    return vdrive_file_store(drive, *copy);
}

int rename_file(vdrive &drive, std::string_view command)
{
    const auto sides = split_assignment(command);
    if (!sides)
        return dos_syntax;
    cbm_dos_open_command to;
    cbm_dos_open_command from;
    if (const int error = parse_file_name(sides->target, to))
        return error;
    if (const int error = parse_file_name(sides->sources, from))
        return error;
    if (const int error = vdrive_check_writable(drive))
        return error;

    const vdrive_directory directory = vdrive_dir_read(drive);
    // A type given with the new name limits this search to that type. Without one, any file of
    // that name stands in the way.
    if (!vdrive_dir_find_slots(directory, to.name, to.file_type).empty())
        return dos_file_exists;
    // The new name could be in the part that cannot be read, so nothing is renamed then.
    if (directory.chain.error != dos_ok)
        return directory.chain.error;
    const std::vector<dir_slot> found = vdrive_dir_find_slots(directory, from.name, from.file_type);
    if (found.empty())
        return dos_file_not_found;
    // The old name may be a pattern that fits several files; only the first is renamed.
    dir_slot slot = found.front();
    if (vdrive_dir_slot_is_busy(drive, slot.position))
        return dos_write_file_open;

    dir_entry_set_name(slot.entry, to.name);
    uint8_t &type = slot.entry[dir_entry_type];
    // The bits outside the type mask are kept.
    if (to.file_type != cbm_file_type::del)
        type = (type & ~dir_type_mask) | static_cast<uint8_t>(to.file_type);
    return vdrive_dir_write_slot(drive, slot);
}

int scratch_files(vdrive &drive, std::string_view command)
{
    // The colon stays in front for the parser. Without one the text is empty, since the minimum
    // then picks the command's size.
    const std::string_view text = command.substr(std::min(command.find(':'), command.size()));
    cbm_dos_open_command pattern;
    if (cbm_dos_parse_open_command(text, 0, pattern) != dos_ok)
        return dos_no_name;
    if (const int error = vdrive_check_writable(drive))
        return error;
    if (pattern.name.empty())
        return dos_file_not_found;
    log_message_default("remove name= '%s' len=%d (%d) type= %d.", pattern.name.c_str(),
                        static_cast<int>(pattern.name.size()), static_cast<int>(text.size()),
                        static_cast<int>(pattern.file_type));

    // A file that is being written stays: its close would overwrite whatever had taken its slot. As in the DOS, a
    // locked file stays too.
    // Where the directory breaks off, the files beyond could match as well: none is scratched then.
    const vdrive_directory directory = vdrive_dir_read(drive);
    if (directory.chain.error != dos_ok)
        return directory.chain.error;
    unsigned deleted_files = 0;
    // The answer if no file goes. Locked files leave it at "not found", and a busy one changes it.
    // Once at least one file is gone, the skipped ones are not mentioned.
    int nothing_deleted = dos_file_not_found;
    for (const dir_slot &slot : vdrive_dir_find_slots(directory, pattern.name)) {
        if (slot.entry[dir_entry_type] & dir_type_locked)
            continue;
        if (vdrive_dir_slot_is_busy(drive, slot.position))
            nothing_deleted = dos_write_file_open;
        else if (const int error = vdrive_dir_remove_slot(drive, slot))
            return error;
        else
            ++deleted_files;
    }
    if (deleted_files == 0)
        return nothing_deleted;
    // The count takes the place of the track: three files show as 03, followed by 00.
    vdrive_command_set_error(drive, dos_files_scratched, {deleted_files, 0});
    return dos_files_scratched;
}

int initialise(vdrive &drive)
{
    vdrive_close_all_channels(drive);
    // With no disk there is no BAM to read, and the command succeeds.
    return drive.image ? vdrive_bam_read(drive) : dos_ok;
}

// The arguments are binary, so a carriage return among them is one of them.
int position_record(vdrive &drive, std::string_view raw_command)
{
    // Skips the command letter, which is there because an empty command is never dispatched.
    byte_reader in{bytes_of(raw_command.substr(1))};
    const auto next_or = [&in](unsigned missing) { return in.remaining() > 0 ? in.u8() : missing; };
    // Only the low four bits name the channel: 0x62 is channel 2.
    const unsigned channel = next_or(vdrive_command_channel) & 0x0f;
    // Read in a statement of its own, because the operands of `|` have no fixed order of
    // evaluation and the low byte comes first. The bytes 0x2C and 0x01 make record 300.
    const unsigned record_low = next_or(1);
    const unsigned record = next_or(0) << 8 | record_low;
    const unsigned position = next_or(1);

    auto *const file = channel < drive.buffers.size() ? std::get_if<vdrive_rel_file>(&drive.buffers[channel]) : nullptr;
    if (!file)
        return dos_no_channel;
    const int error = vdrive_rel_position(drive, *file, record, position);
    if (error == dos_ok)
        log_message_default("Requested position %d, %d on channel %d.", file->record, file->position, channel);
    return error;
}

// The length of the answer goes by the length of the command, not by its count byte.
int memory_command(vdrive &drive, std::string_view raw_command, std::size_t length)
{
    const std::size_t dash = raw_command.find('-');
    if (dash == npos)
        return dos_invalid_command;
    if (letter_at(raw_command, dash + 1) != 'R')
        return dos_syntax;
    const uint8_t address[] = {static_cast<uint8_t>(letter_at(raw_command, dash + 2)),
                               static_cast<uint8_t>(letter_at(raw_command, dash + 3))};
    const std::size_t address_end = std::min(dash + 4, raw_command.size());
    // `length` leaves out a final carriage return, but that byte can be the address's high half.
    // `address_end` counts it again: "M-R" with two address bytes has a length of 5 even if the
    // last one is 0x0D.
    return vdrive_command_memory_read(drive, util_read_le_word(address), std::max(length, address_end));
}

int block_command(vdrive &drive, std::string_view command)
{
    const std::size_t dash = command.find('-');
    if (dash == npos)
        return dos_invalid_command;
    return vdrive_command_block(drive, letter_at(command, dash + 1), parameters_of(command, dash + 2));
}

int user_command(vdrive &drive, std::string_view command)
{
    switch (letter_at(command, 1)) {
    case '0': return dos_ok;
    case '1':
    case 'A': return vdrive_command_read_whole_block(drive, parameters_of(command, 2));
    case '2':
    case 'B': return vdrive_command_write_whole_block(drive, parameters_of(command, 2));
    case '9':
    case 'I':
        // These two choose the bus timing, which a virtual drive does not have.
        if (letter_at(command, 2) == '-' || letter_at(command, 2) == '+')
            return dos_ok;
        // UI without a sign is a reset, like UJ.
        [[fallthrough]];
    case ':':
    case 'J': vdrive_close_all_channels(drive); return dos_version;
    default: return dos_not_ready;
    }
}

// Handlers with binary arguments get the raw text, in which a final 0x0D may be data; the others
// get the text without it. `raw_command` must not be empty.
int dispatch(vdrive &drive, std::string_view raw_command, std::string_view command)
{
    switch (raw_command[0]) {
    case 'B': return block_command(drive, command);
    case 'C': return copy_files(drive, command);
    case 'I': return initialise(drive);
    case 'M': return memory_command(drive, raw_command, command.size());
    // The colon is known to be there when the parameters are taken, so the 0 to skip has no
    // effect.
    case 'N': return command.find(':') == npos ? dos_syntax : vdrive_command_format(drive, parameters_of(command, 0));
    case 'P': return position_record(drive, raw_command);
    case 'R': return rename_file(drive, command);
    case 'S': return scratch_files(drive, command);
    case 'U': return user_command(drive, command);
    case 'V': return vdrive_command_validate(drive);
    default: return dos_invalid_command;
    }
}

} // namespace

void vdrive_command_set_error(vdrive &drive, int code, block_address block)
{
    vdrive_status &status = drive.status;
    // This lets a handler post a code with a block address and then return the same code: the
    // second post, which has no address, is dropped.
    if (code != dos_ok && status.last_code != dos_ok)
        return;
    status.last_code = code;
    status.position = 0;
    if (code == vdrive_memory_read_reply) {
        // These bytes may contain zeros, so they are taken as they are and not formatted as text.
        status.message = drive.mem_buffer;
        return;
    }

    const char *const text = cbm_dos_error_text(code);
    status.message = heap_format_string("%02d,%s,%02d,%02d\r", code, text, block.track, block.sector);
    if (code != dos_ok && code != dos_version)
        log_message(vdrive_logs.command, "ERR = %02d, %s, %02d, %02d", code, text, block.track, block.sector);
}

int vdrive_command_execute(vdrive &drive, std::string_view raw_command)
{
    // Leaves the status alone, so an error that is still standing is not cleared.
    if (raw_command.empty())
        return dos_ok;
    const std::string_view command = raw_command.substr(0, raw_command.size() - raw_command.ends_with('\r'));
    // The limit includes the carriage return: 128 bytes with it are accepted, 129 are not.
    const int result = raw_command.size() > max_command_length ? dos_long_line : dispatch(drive, raw_command, command);
    if (result == dos_invalid_command)
        log_error(vdrive_logs.command, "Wrong command `%s'.", std::string(command).c_str());
    // A result of 0 clears an earlier error, whereas a new error is hidden by one that still
    // stands. The returned code can therefore differ from the one in the status.
    vdrive_command_set_error(drive, result);
    return result;
}

int vdrive_command_memory_read(vdrive &drive, uint16_t address, unsigned count)
{
    if (count == 0 || count > max_command_length)
        count = max_command_length;
    // A count of 5 gives 4 bytes. Addresses below the ROM keep the 0 that is filled in here.
    drive.mem_buffer.assign(count - 1, 0);
    for (char &byte : drive.mem_buffer) {
        if (address >= rom_start)
            byte =
                static_cast<char>(drive_machine_rom_read(drive.layout->rom_model, address).value_or(missing_rom_byte));
        // Sixteen bits wide, so 0xFFFF is followed by 0, which lies below the ROM and reads as 0.
        ++address;
    }
    return vdrive_memory_read_reply;
}
