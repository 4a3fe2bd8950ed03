/*
 * Turns opens, closes and single bytes from the bus into work on the channels of a virtual drive.
 * Opening parses the name and puts a state into the channel's buffer; reading and writing visit
 * that state and pick the overload of `read_from` or `write_to` for its type; closing finishes
 * what was being written and empties the buffer. The command channel has no buffer: bytes sent to
 * it gather in `drive.status`, the flush runs them as a command, and reading delivers the message.
 */
#include "media/vdrive/iec.h"

#include "media/vdrive/command.h"
#include "media/vdrive/dir.h"
#include "media/vdrive/logs.h"
#include "media/vdrive/rel.h"
#include "media/vdrive/writer.h"

#include <utility>

namespace
{

constexpr uint8_t filler_byte = 0xc7; // what a drive sends when it has nothing to send
constexpr std::size_t command_capacity = 256;
constexpr block_address not_ready_block{18, 0};

// Posts the error, if there is one, and gives the status that goes with it.
int report(vdrive &drive, int error, block_address block = {})
{
    if (error == dos_ok)
        return serial_status_ok;
    vdrive_command_set_error(drive, error, block);
    return serial_status_error;
}

// A write that the drive could not carry out answers with its own error, whatever message was still waiting: the 50
// that announced a record to be added, or the answer to a command, must not hide that the data went nowhere.
int report_failed_write(vdrive &drive, int error)
{
    if (error != dos_ok)
        vdrive_command_set_error(drive, dos_ok);
    return report(drive, error);
}

int status_of_byte(bool is_last)
{
    // The end of the data is signalled along with its last byte, not after it.
    return is_last ? serial_status_eof : serial_status_ok;
}

int nothing_left(uint8_t &byte)
{
    byte = filler_byte;
    return serial_status_eof;
}

bool read_next_block(vdrive &drive, vdrive_reader &reader)
{
    if (!block_chain_step(reader.chain, *drive.image)) {
        // If the step fails without leaving an error, dos_illegal_block is posted, so that the
        // caller still finds a reason on the error channel.
        report(drive, reader.chain.error != dos_ok ? reader.chain.error : dos_illegal_block, reader.chain.next);
        return false;
    }
    vdrive_set_last_read(reader.chain.current, reader.chain.data);
    reader.position = block_link_size;
    return true;
}

// Opening

struct open_request {
    cbm_dos_open_command command;
    unsigned channel;
    bool replace;
};

int vdrive_iec_open_read(vdrive &drive, block_address first, unsigned channel)
{
    vdrive_reader reader{{first}};
    // The first block is read at once, so a file that starts at a bad block fails at the open and
    // leaves the channel free.
    if (!read_next_block(drive, reader))
        return serial_status_error;
    drive.buffers[channel] = reader;
    return serial_status_ok;
}

int vdrive_iec_open_directory(vdrive &drive, const open_request &request)
{
    // Channels other than 0 get the sectors themselves, from the first BAM sector along the links,
    // not a BASIC listing.
    if (request.channel != 0)
        return vdrive_iec_open_read(drive, drive.layout->bam_sectors[0], request.channel);

    const vdrive_directory directory = vdrive_dir_read(drive);
    const std::string &pattern = request.command.name;
    auto program = vdrive_dir_create_listing(
        drive, vdrive_dir_find_slots(directory, pattern.empty() ? "*" : pattern, request.command.file_type));
    if (!program)
        return report(drive, dos_file_not_found);

    // A directory that breaks off is listed as far as it goes.
    report(drive, directory.chain.error, directory.chain.next);
    drive.buffers[request.channel] = vdrive_listing{std::move(*program)};
    return serial_status_ok;
}

int vdrive_iec_open_write(vdrive &drive, const open_request &request, const std::optional<dir_slot> &found)
{
    if (const int error = vdrive_check_writable(drive))
        return report(drive, error);

    vdrive_writer writer{found.value_or(dir_slot{})};
    int error = dos_ok;
    if (!found) {
        // A file without a type could never be opened again.
        const cbm_file_type type = request.command.file_type;
        writer.slot.entry =
            dir_entry_make(request.command.name, type == cbm_file_type::del ? cbm_file_type::seq : type);
        error = vdrive_dir_create_slot(drive, writer.slot, &writer.added_directory_sector);
    } else if (!request.replace && request.command.access != cbm_access::append) {
        error = dos_file_exists;
    } else if (dir_entry_get_type(found->entry) == cbm_file_type::cbm) {
        error = dos_type_mismatch;
    } else if (vdrive_dir_slot_is_busy(drive, found->position)) {
        error = dos_write_file_open;
    } else if (request.replace) {
        // Opening does not touch the old file: it only marks the writer.
        writer.replace = true;
    } else {
        error = vdrive_writer_append(drive, writer);
    }

    // The channel is taken only on success, so a failed open leaves it free for the next.
    if (error == dos_ok)
        drive.buffers[request.channel] = writer;
    return report(drive, error, writer.block);
}

int open_existing_relative(vdrive &drive, const open_request &request, vdrive_rel_file &file)
{
    const unsigned record_length = file.slot.entry[dir_entry_record_length];
    if (dir_entry_get_type(file.slot.entry) != cbm_file_type::rel)
        return dos_type_mismatch;

    // A SAVE under the file's name must not end up in its first record.
    if (request.command.access == cbm_access::write && request.command.file_type != cbm_file_type::rel)
        return request.replace ? dos_type_mismatch : dos_file_exists;
    // A length of 0 means that the command gave none, which fits every file. For a file with
    // records of 100 bytes, 0 and 100 pass and 50 is refused.
    if (request.command.record_length != 0 && request.command.record_length != record_length)
        return dos_no_record;

    // Two channels would each extend the file from an index of their own.
    if (vdrive_dir_slot_is_busy(drive, file.slot.position))
        return dos_write_file_open;
    log_message_default("Open existing REL file '%s' with record length %i on channel %d.",
                        request.command.name.c_str(), record_length, request.channel);
    return vdrive_rel_open(drive, file);
}

int open_new_relative(vdrive &drive, const open_request &request, vdrive_rel_file &file)
{
    // Without a record length there is nothing to create from, so the file counts as missing.
    if (request.command.record_length == 0)
        return dos_file_not_found;
    if (const int error = vdrive_check_writable(drive))
        return error;
    log_message_default("Open new REL file '%s' with record length %i on channel %d.", request.command.name.c_str(),
                        request.command.record_length, request.channel);
    file.slot.entry = dir_entry_make(request.command.name, cbm_file_type::rel);
    file.slot.entry[dir_entry_record_length] = request.command.record_length;
    return vdrive_rel_create(drive, file);
}

int open_relative(vdrive &drive, const open_request &request, const std::optional<dir_slot> &found)
{
    vdrive_rel_file file{found.value_or(dir_slot{})};
    const int error = found ? open_existing_relative(drive, request, file) : open_new_relative(drive, request, file);
    if (error == dos_ok)
        drive.buffers[request.channel] = file;
    return report(drive, error);
}

int open_file(vdrive &drive, const open_request &request)
{
    const cbm_dos_open_command &command = request.command;
    const vdrive_directory directory = vdrive_dir_read(drive);
    const bool is_write = command.access == cbm_access::write;
    // A write searches under every type, so it meets a file of another type and does not create a
    // second one. Reading and appending ask for the type given: LOG,S,A finds no entry if LOG is a
    // PRG file, and the search below without a type then answers dos_type_mismatch.
    const auto found = vdrive_dir_find_file(directory, command.name, is_write ? cbm_file_type::del : command.file_type);

    // A relative file is recognised by its entry too, so it opens even if the command names no
    // type.
    const bool is_relative =
        command.file_type == cbm_file_type::rel || (found && dir_entry_get_type(found->entry) == cbm_file_type::rel);
    if (!is_relative && command.access == cbm_access::read) {
        if (!found)
            return report(drive, dos_file_not_found);
        return vdrive_iec_open_read(drive, block_link(found->entry, dir_entry_first_block), request.channel);
    }

    // What follows creates a missing file, which must not become the twin of one of another type.
    if (!found && vdrive_dir_find_file(directory, command.name))
        return report(drive, dos_type_mismatch);
    return is_relative ? open_relative(drive, request, found) : vdrive_iec_open_write(drive, request, found);
}

// Reading, by what the channel holds

int read_from(vdrive &drive, std::monostate, uint8_t &, unsigned)
{
    return report(drive, dos_file_not_open);
}

int read_from(vdrive &, vdrive_listing &listing, uint8_t &byte, unsigned)
{
    if (listing.position == listing.program.size())
        return nothing_left(byte);
    byte = listing.program[listing.position++];
    return status_of_byte(listing.position == listing.program.size());
}

int read_from(vdrive &drive, vdrive_reader &reader, uint8_t &byte, unsigned)
{
    const block_chain &chain = reader.chain;
    // The next block is fetched only when a byte of it is wanted. `chain` is a reference, so the
    // lines below see the new block. If the fetch fails, the caller gets a filler byte with the
    // end of file, and the reason is on the error channel.
    if (reader.position == disk_sector_size && chain.next.track != 0 && !read_next_block(drive, reader))
        return nothing_left(byte);
    // A block with 4 used data bytes ends at 2 + 4 = 6: bytes 2 to 5 are delivered, and the one at
    // 5 carries the end of file if no block follows.
    const std::size_t end = block_link_size + block_used_data(chain.data).size();
    if (reader.position == end)
        return nothing_left(byte);
    byte = chain.data[reader.position++];
    return status_of_byte(reader.position == end && chain.next.track == 0);
}

int read_from(vdrive &, vdrive_writer &, uint8_t &, unsigned)
{
    return serial_status_error;
}

int read_from(vdrive &, vdrive_direct_buffer &buffer, uint8_t &byte, unsigned)
{
    byte = buffer.data[buffer.position++];
    if (buffer.position < buffer.length)
        return serial_status_ok;
    buffer.position = 1;
    return serial_status_eof;
}

int read_from(vdrive &drive, vdrive_rel_file &file, uint8_t &byte, unsigned channel)
{
    if (const int error = vdrive_rel_read(drive, file, byte)) {
        report(drive, error);
        // A missing record reads as a single carriage return, any other failure as the filler
        // byte; both end the transfer.
        byte = error == dos_no_record ? '\r' : filler_byte;
        return serial_status_eof;
    }
    // Position 0 after a read means that the record is through, so the end of file here marks the
    // end of a record, not of the file.
    if (file.position != 0)
        return serial_status_ok;
    log_message_default("Forced from read to position %d, 0 on channel %d.", file.record, channel);
    return serial_status_eof;
}

int read_message(vdrive &drive, uint8_t &byte)
{
    vdrive_status &status = drive.status;
    // A message that has been read to its end is replaced by a fresh OK message, so the channel
    // has something to send however often it is read.
    if (status.position >= status.message.size())
        vdrive_command_set_error(drive, dos_ok);
    byte = status.message[status.position++];
    return status_of_byte(status.position == status.message.size());
}

// Writing, likewise

int write_to(vdrive &drive, std::monostate, uint8_t)
{
    return report_failed_write(drive, dos_file_not_open);
}

int write_to(vdrive &drive, vdrive_listing &, uint8_t)
{
    return report_failed_write(drive, dos_write_file_open);
}

int write_to(vdrive &, vdrive_reader &, uint8_t)
{
    return serial_status_error;
}

int write_to(vdrive &drive, vdrive_writer &writer, uint8_t byte)
{
    return report_failed_write(drive, vdrive_writer_put(drive, writer, byte));
}

int write_to(vdrive &, vdrive_direct_buffer &buffer, uint8_t byte)
{
    buffer.data[buffer.position++] = byte;
    if (buffer.position >= buffer.length)
        buffer.position = 0;
    return serial_status_ok;
}

int write_to(vdrive &drive, vdrive_rel_file &file, uint8_t byte)
{
    if (const int error = vdrive_check_writable(drive))
        return report_failed_write(drive, error);

    // The drive takes the byte off the bus even if it has no place for it.
    report_failed_write(drive, vdrive_rel_write(drive, file, byte));
    return serial_status_ok;
}

int receive_command(vdrive &drive, byte_view bytes)
{
    std::string &command = drive.status.command;
    // The command never grows beyond its 256 characters here, so the subtraction cannot wrap. With
    // 250 held and 10 arriving, 6 are kept and the caller gets an error.
    const std::size_t room = command_capacity - command.size();
    command += text_of(bytes).substr(0, room);
    return bytes.size() <= room ? serial_status_ok : serial_status_error;
}

} // namespace

int vdrive_iec_open(vdrive &drive, byte_view name, unsigned channel)
{
    if (channel == vdrive_command_channel) {
        // A name sent to the command channel is command text, added to what is there; an empty one
        // drops what was gathered.
        if (name.empty())
            drive.status.command.clear();
        return receive_command(drive, name);
    }
    if (name.empty())
        return serial_status_not_present;
    // A direct buffer lives in memory, so '#' opens without a disk. The empty name is ruled out
    // above, which makes `name[0]` valid here and below.
    if (!drive.image && name[0] != '#') {
        report(drive, dos_not_ready, not_ready_block);
        log_message(vdrive_logs.iec, "Drive not ready.");
        return serial_status_error;
    }

    vdrive_command_set_error(drive, dos_ok);
    // An open channel has to be closed before it can be opened again; otherwise its writer would
    // be lost unfinished.
    if (!std::holds_alternative<std::monostate>(drive.buffers[channel]))
        return report(drive, dos_no_channel);
    open_request request{{}, channel, name[0] == '@'};
    if (const int error = cbm_dos_parse_open_command(text_of(name), channel, request.command))
        return report(drive, error);

    if (name[0] == '#') {
        drive.buffers[channel] = vdrive_direct_buffer{};
        return serial_status_ok;
    }
    return name[0] == '$' ? vdrive_iec_open_directory(drive, request) : open_file(drive, request);
}

int vdrive_iec_close(vdrive &drive, unsigned channel)
{
    if (channel == vdrive_command_channel) {
        drive.status.command.clear();
        vdrive_command_set_error(drive, dos_ok);
        return serial_status_ok;
    }

    vdrive_buffer &buffer = drive.buffers[channel];
    int error = dos_ok;
    if (auto *const writer = std::get_if<vdrive_writer>(&buffer)) {
        error = vdrive_writer_close(drive, *writer);
    } else if (auto *const file = std::get_if<vdrive_rel_file>(&buffer)) {
        log_message_default("VDrive REL close channel %d.", channel);
        error = vdrive_rel_finish_record(drive, *file);
    }
    // The channel is freed even if the file could not be finished. This has to come after the
    // finishing, since it destroys the state that `writer` and `file` point to.
    buffer = std::monostate{};
    return report_failed_write(drive, error);
}

int vdrive_iec_read(vdrive &drive, uint8_t &byte, unsigned channel)
{
    if (channel == vdrive_command_channel)
        return read_message(drive, byte);
    return std::visit([&](auto &state) { return read_from(drive, state, byte, channel); }, drive.buffers[channel]);
}

int vdrive_iec_write(vdrive &drive, uint8_t byte, unsigned channel)
{
    if (channel == vdrive_command_channel)
        return receive_command(drive, {&byte, 1});
    // A '#' channel can be open without an image, hence the test for one. On a read-only image
    // this refuses the byte whatever the channel holds.
    if (drive.image && drive.image->read_only)
        return report_failed_write(drive, dos_write_protected);
    return std::visit([&](auto &state) { return write_to(drive, state, byte); }, drive.buffers[channel]);
}

void vdrive_iec_flush(vdrive &drive, unsigned channel)
{
    if (channel != vdrive_command_channel || drive.status.command.empty())
        return;
    // The command is emptied before it runs, so the next one starts afresh. Resetting the position
    // afterwards makes the answer be read from its first character.
    vdrive_command_execute(drive, std::exchange(drive.status.command, {}));
    drive.status.position = 0;
}

void vdrive_iec_listen(vdrive &drive, unsigned channel)
{
    if (channel == vdrive_command_channel)
        return;
    auto *const file = std::get_if<vdrive_rel_file>(&drive.buffers[channel]);
    // Without the second test, a LISTEN that follows mere reading would end a record to which
    // nothing was written.
    if (!file || !file->record_written)
        return;
    report_failed_write(drive, vdrive_rel_finish_record(drive, *file));
    log_message_default("Forced from write to position %d, 0 on channel %d.", file->record, channel);
}
