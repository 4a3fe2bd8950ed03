/*
 * Recognises an image file by trying each geometry in table order until one fits. G64 and ZYN
 * files are told by their headers, the other types by their exact length, after which every block
 * is read once. A match fills in the type and track count of the image, and for a file matched by
 * size the error info as well. The messages go to a log that fsimage_probe_init opens; before that
 * call they go to log_discard.
 */
#include "media/disk/probe.h"

#include "core/heap.h"
#include "core/util.h"
#include "media/disk/g64.h"

#include <algorithm>

namespace
{

constexpr std::array<uint8_t, 4> zyn_magic{0x43, 0x15, 0x41, 0x64};
constexpr std::size_t g64_probe_size = 32;

log_source probe_log = log_discard;

// Reads each block into the same buffer and drops the contents, since just the success of the read
// matters. The first failure ends the check.
bool all_blocks_readable(const disk_image &image, const disk_geometry &geometry, unsigned blocks)
{
    disk_sector sector;
    for (unsigned block = 0; block < blocks; ++block) {
        if (util_read_at(image.file.get(), block * disk_sector_size, sector) == 0)
            continue;
        if (geometry.type == disk_image_type::d64)
            log_error(probe_log, "Cannot read D64 image.");
        else
            log_error(probe_log, "Cannot read block %d.", block);
        return false;
    }
    return true;
}

// Each probe gives the number of tracks if it recognises the file.

std::optional<unsigned> probe_by_size(disk_image &image, const disk_geometry &geometry)
{
    const std::size_t length = util_file_length(image.file.get());
    // One type may come in several lengths, so every track count from the blank image's up to the
    // maximum is tried. A D64 of 35 tracks has 683 blocks, which makes 174848 bytes, or 175531
    // with one error byte per block.
    for (unsigned tracks = geometry.tracks; tracks <= geometry.max_tracks; ++tracks) {
        const unsigned blocks = disk_geometry_blocks(geometry, tracks);
        const std::size_t data_size = blocks * disk_sector_size;
        const bool has_error_info = geometry.may_have_error_info && length == data_size + blocks;
        if (length != data_size && !has_error_info)
            continue;

        // Holds one byte per block if the file has error info and is empty otherwise, because the
        // length then equals data_size.
        byte_vector error_info(length - data_size);
        // A read failure rejects this geometry outright instead of trying more tracks, as the
        // length has already matched. The image is left untouched until all reads have succeeded.
        if (!all_blocks_readable(image, geometry, blocks) ||
            (has_error_info && util_read_at(image.file.get(), data_size, error_info) < 0))
            return std::nullopt;
        image.error_info = std::move(error_info);
        return tracks;
    }
    return std::nullopt;
}

std::optional<unsigned> probe_g64(const disk_image &image)
{
    std::array<uint8_t, g64_probe_size> header;
    if (util_read_at(image.file.get(), 0, header) < 0) {
        log_error(probe_log, "Cannot read image header.");
        return std::nullopt;
    }
    return fsimage_gcr_probe(header, probe_log);
}

// The header is read whole before its bytes are compared, so a file shorter than header_size is
// turned down. The track count comes from the header, not from the file length.
std::optional<unsigned> probe_zyn(const disk_image &image, const disk_geometry &geometry)
{
    byte_vector header(geometry.header_size);
    if (util_read_at(image.file.get(), 0, header) < 0 ||
        !std::equal(zyn_magic.begin(), zyn_magic.end(), header.begin()) ||
        header[zyn_tracks_offset] > geometry.max_tracks)
        return std::nullopt;
    return header[zyn_tracks_offset];
}

} // namespace

void fsimage_probe_init()
{
    probe_log = log_open("Filesystem Image Probe");
}

int fsimage_probe(disk_image &image)
{
    // The order of the table decides which type wins if a file would satisfy more than one probe.
    for (const disk_geometry &geometry : disk_geometries()) {
        const bool is_g64 = geometry.type == disk_image_type::g64;
        const auto tracks = is_g64                                  ? probe_g64(image)
                            : geometry.type == disk_image_type::zyn ? probe_zyn(image, geometry)
                                                                    : probe_by_size(image, geometry);
        if (!tracks)
            continue;
        image.type = geometry.type;
        image.tracks = *tracks;
        log_message(probe_log, "%s disk image recognised: %s, %d tracks%s",
                    heap_shown_text(is_g64 ? "GCR" : geometry.name).c_str(), heap_shown_text(image.name).c_str(),
                    image.tracks, image.read_only ? " (read only)." : ".");
        return 0;
    }
    // No geometry fitted, and the type and track count are as the caller left them.
    return -1;
}

byte_vector zyn_blank_header()
{
    const disk_geometry &geometry = disk_geometry_of(disk_image_type::zyn);
    // The zero at index 7 holds the place of the track count, which the next line stores there.
    // The resize then pads the ten bytes with zeros to the 64 of the header.
    byte_vector header{zyn_magic[0], zyn_magic[1], zyn_magic[2], zyn_magic[3], 1, 2, 1, 0, 1, 0};
    header[zyn_tracks_offset] = static_cast<uint8_t>(geometry.tracks);
    header.resize(geometry.header_size);
    return header;
}
