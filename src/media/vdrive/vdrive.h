// The virtual drive: answers CBM DOS straight from a disk image, with no drive processor. This is its record; the
// channel operations are in iec.h and the DOS commands in command.h.
#pragma once

#include "media/disk/block_chain.h"
#include "media/vdrive/dir_entry.h"

#include <functional>
#include <string>
#include <variant>
#include <vector>

constexpr unsigned vdrive_command_channel = 15;
constexpr unsigned vdrive_internal_unit = 100;

enum class vdrive_image_format { d64, d71, d81, d80, d82, d67 }; // ZYN and G64 images are of format d64

// Where a DOS keeps its own structures, and its limits.
struct vdrive_layout {
    vdrive_image_format format;
    unsigned model;                             // the drive that writes this format
    unsigned rom_model;                         // whose ROM answers a memory read
    std::span<const block_address> bam_sectors; // the first is the header sector
    unsigned name_offset;                       // in the header sector
    unsigned id_offset;
    block_address directory;
    unsigned interleave;
    unsigned max_rel_blocks;
    bool has_super_side_sector;
};

const vdrive_layout &vdrive_layout_of(disk_image_type type);

// The states that a channel can be in.

struct vdrive_listing {
    std::vector<uint8_t> program;
    std::size_t position = 0;
};

struct vdrive_reader {
    block_chain chain;
    unsigned position = block_link_size;
};

struct vdrive_writer {
    dir_slot slot;
    disk_sector data{};
    unsigned position = block_link_size;
    block_address block{};                  // where `data` will go; track 0 until the file has a block
    std::vector<block_address> allocated{}; // since the open
    unsigned earlier_blocks = 0;            // that the file had when an append began
    bool appends = false;                   // to a file that was there
    bool replace = false;                   // the entry on disk describes the old file until the close
    bool added_directory_sector = false;    // for the slot of a new file
    int error = 0;                          // the DOS error that has cost the file some of its data
};

struct vdrive_direct_buffer {
    disk_sector data{};
    unsigned position = 1;
    unsigned length = disk_sector_size;
};

struct vdrive_rel_file {
    dir_slot slot;
    unsigned record_length = 0;
    std::vector<block_address> data_blocks{};
    std::vector<block_address> side_sectors{};
    block_address super_side_sector{}; // track 0 if the file has none
    unsigned record_max = 0;           // the number of records

    unsigned record = 0;                 // the selected one, from 0
    unsigned position = 0;               // in that record
    std::vector<uint8_t> record_data{};  // empty until it is needed
    bool record_written = false;         // `record_data` has yet to be padded and stored
    bool added_directory_sector = false; // for the slot of a new file
};

using vdrive_buffer =
    std::variant<std::monostate, vdrive_listing, vdrive_reader, vdrive_writer, vdrive_direct_buffer, vdrive_rel_file>;

// Channel 15.
struct vdrive_status {
    std::string command; // being received
    std::string message;
    std::size_t position = 0; // in the message
    int last_code = 0;
};

struct vdrive {
    disk_image *image = nullptr; // not owned
    const vdrive_layout *layout = &vdrive_layout_of(disk_image_type::d64);
    unsigned unit = 0;
    unsigned num_tracks = 0;

    std::array<uint8_t, 5 * disk_sector_size> bam{}; // the layout's BAM sectors, one after another
    bool bam_valid = false;                          // no file is written by a BAM that could not be read

    std::array<vdrive_buffer, vdrive_command_channel> buffers;
    vdrive_status status;
    std::string mem_buffer; // the answer to the last memory read
};

void vdrive_init();

// Frees every channel without closing its file, and posts the power-on message.
void vdrive_setup_unit(vdrive &drive, unsigned unit);

// -1 if the BAM cannot be read. The image is in the drive all the same, so that it can be formatted.
[[nodiscard]] int vdrive_attach_image(disk_image &image, unsigned unit, vdrive &drive);

// Closes the open files and lets go of the image, if there is one.
void vdrive_detach_image(vdrive &drive);

// All but the command channel.
void vdrive_close_all_channels(vdrive &drive);

// 0, or the DOS error that forbids changing files on this disk.
[[nodiscard]] int vdrive_check_writable(const vdrive &drive);

// The last block that any virtual drive read for a file channel.
struct vdrive_last_read {
    unsigned track = 0;
    unsigned sector = 0;
    disk_sector data{};
};

const vdrive_last_read &vdrive_get_last_read();
void vdrive_set_last_read(block_address block, const disk_sector &data);

// Opens an image file in a private drive, runs `job` on it and closes it. The result is the job's, or -1 if the
// file does not open or close.
[[nodiscard]] int vdrive_internal_use_disk_image(const std::string &file_name, disk_image_access access,
                                                 const std::function<int(vdrive &)> &job);

// Creates an image file and formats it. `disk_name` is "name,id" in PETSCII, and may be empty. A file of that name
// stays as it was unless all of it worked; one that another program holds is refused.
[[nodiscard]] int vdrive_internal_create_format_disk(const std::string &file_name, const std::string &disk_name,
                                                     disk_image_type type);
