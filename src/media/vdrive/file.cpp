/*
 * Loads whole files into memory and adds new ones from it. Storing first makes sure that the disk
 * is writable and the name free, then feeds the data byte by byte to the code for relative files
 * or to a writer. The directory entry is made before the data goes out, so a failure on the way
 * has to undo it.
 */
#include "media/vdrive/file.h"

#include "media/vdrive/dir.h"
#include "media/vdrive/rel.h"
#include "media/vdrive/writer.h"

#include <tuple>

namespace
{

int store_relative(vdrive &drive, const vdrive_file &file)
{
    vdrive_rel_file relative{{dir_entry_make(file.name, file.type), {}}};
    relative.slot.entry[dir_entry_record_length] = file.record_length;
    if (const int error = vdrive_rel_create(drive, relative))
        return error;

    int error = dos_ok;
    for (std::size_t offset = 0; offset < file.data.size() && error == dos_ok; ++offset) {
        error = vdrive_rel_write(drive, relative, file.data[offset]);
        // The last record may be only partly filled, so the end of the data finishes it too. With
        // records of 100 bytes and 250 bytes of data this happens after bytes 100, 200 and 250.
        if (error == dos_ok && (relative.position == file.record_length || offset + 1 == file.data.size()))
            error = vdrive_rel_finish_record(drive, relative);
    }
    // The caller gets the error that stopped the writing, not the outcome of the withdrawal.
    if (error != dos_ok)
        std::ignore = vdrive_dir_withdraw_slot(drive, relative.slot, relative.added_directory_sector);
    return error;
}

int store_chain(vdrive &drive, const vdrive_file &file)
{
    vdrive_writer writer{{dir_entry_make(file.name, file.type), {}}};
    if (const int error = vdrive_dir_create_slot(drive, writer.slot, &writer.added_directory_sector))
        return error;
    for (const uint8_t byte : file.data) {
        if (const int error = vdrive_writer_put(drive, writer, byte)) {
            vdrive_writer_discard(drive, writer);
            return error;
        }
    }
    return vdrive_writer_close(drive, writer);
}

} // namespace

int vdrive_file_load(const vdrive &drive, const dir_entry &entry, vdrive_file &file)
{
    // Whatever `file` held is dropped first, so after an early return its data is empty.
    file = {dir_entry_get_name(entry), dir_entry_get_type(entry), entry[dir_entry_record_length]};
    const block_address first = block_link(entry, dir_entry_first_block);
    if (file.type > cbm_file_type::rel)
        return dos_type_mismatch;
    return first.track == 0 ? dos_illegal_block : block_chain_read_data(*drive.image, first, file.data);
}

int vdrive_file_check_new(const vdrive &drive, std::string_view name)
{
    if (const int error = vdrive_check_writable(drive))
        return error;
    // Put through an entry, the name is compared in the form it would have on the disk.
    const std::string wanted = dir_entry_get_name(dir_entry_make(name, cbm_file_type::del));
    const vdrive_directory directory = vdrive_dir_read(drive);
    for (const dir_slot &slot : directory.slots) {
        if (dir_entry_get_type(slot.entry) != cbm_file_type::del &&
            dir_name_without_padding(dir_entry_get_name(slot.entry)) == dir_name_without_padding(wanted))
            return dos_file_exists;
    }
    // The name may be in the part that cannot be read.
    return directory.chain.error;
}

int vdrive_file_store(vdrive &drive, const vdrive_file &file)
{
    if (const int error = vdrive_file_check_new(drive, file.name))
        return error;
    return file.type == cbm_file_type::rel ? store_relative(drive, file) : store_chain(drive, file);
}
