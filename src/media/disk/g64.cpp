/*
 * Reads, checks, changes and creates G64 files, in which a 12-byte header and two tables lead to
 * the tracks, each a length field followed by GCR bytes. An operation on an open image starts by
 * reading the tables from the file, so no copy goes stale when a track moves. Sector access
 * fetches a whole track and lets the GCR functions find the sector in it; a write then puts the
 * whole track back. While `image.gcr` is set, that record supplies the track instead of the file,
 * and sector writes reach both.
 */
#include "media/disk/g64.h"

#include "core/byte_reader.h"
#include "core/cbm_dos.h"
#include "core/heap.h"
#include "core/util.h"

#include <algorithm>

namespace
{

constexpr std::string_view signature = "GCR-1541";
// The signature takes 8 bytes, the version and the half-track count one each, and the largest
// track size two.
constexpr std::size_t header_size = 12;
// Tables count half-tracks, so these limits stand for 35 and 42 whole tracks.
constexpr unsigned min_half_tracks = 70;
constexpr unsigned max_half_tracks = 84;
constexpr std::size_t table_entry_size = 4;
constexpr std::size_t length_field_size = 2;
constexpr std::size_t min_track_size = 5000;
constexpr std::size_t empty_track_size = gcr_raw_track_sizes[0];
constexpr uint8_t empty_track_byte = 0xff;
constexpr uint32_t max_speed_zone = 3; // a larger speed entry is the offset of a speed map
constexpr unsigned zones_per_map_byte = 4;

// Messages are discarded until fsimage_gcr_init() opens the log.
log_source gcr_log = log_discard;

int fail(const char *message)
{
    log_error(gcr_log, "%s", message);
    return -1;
}

struct g64_header {
    bool has_signature;
    unsigned version;
    unsigned half_tracks;
    unsigned max_track_size;
};

// The braced list is evaluated from left to right, which keeps the reads in the order of the
// fields in the file.
g64_header parse_header(byte_view bytes)
{
    byte_reader in{bytes};
    return {in.matches(signature), in.u8(), in.u8(), in.le16()};
}

// The track offsets and the speeds, each with one entry per half-track, follow the header.
struct g64_tables {
    g64_header header;
    std::vector<uint32_t> entries;

    // Whole tracks use every second entry. Track 18 has index 34, at byte 12 + 34 * 4 = 148; with
    // 84 half-tracks its speed has index 118, at byte 484.
    static std::size_t offset_index(unsigned track) { return 2 * (track - 1); }
    std::size_t speed_index(unsigned track) const { return header.half_tracks + offset_index(track); }
    static std::size_t place_in_file(std::size_t index) { return header_size + index * table_entry_size; }
};

// Reads the header and then both tables, whose size depends on the header's half-track count.
// Signature and version are left for the caller to check.
std::optional<g64_tables> read_tables(const disk_image &image)
{
    byte_vector bytes(header_size);
    if (util_read_at(image.file.get(), 0, bytes) < 0)
        return std::nullopt;
    g64_tables tables{parse_header(bytes), {}};

    tables.entries.resize(2 * tables.header.half_tracks);
    bytes.resize(tables.entries.size() * table_entry_size);
    // A table shorter than the image's track count is refused, so that the indexes of tracks 1 to
    // `image.tracks` stay inside `entries`.
    if (tables.header.half_tracks / 2 < image.tracks || util_read_at(image.file.get(), header_size, bytes) < 0)
        return std::nullopt;
    byte_reader in{bytes};
    std::ranges::generate(tables.entries, [&in] { return in.le32(); });
    return tables;
}

// Changes the file only: a `g64_tables` that the caller holds keeps the old value.
int write_table_entry(disk_image &image, std::size_t index, uint32_t value)
{
    std::array<uint8_t, table_entry_size> bytes;
    util_store_le_dword(bytes.data(), value);
    return util_write_at(image.file.get(), g64_tables::place_in_file(index), bytes);
}

// Gives the track's length, or -1.
int fsimage_gcr_read_track(const disk_image &image, const g64_tables &tables, unsigned track, gcr_track_bytes &data)
{
    // Bytes past the track's length, and the whole of a track that the file lacks, read as ones.
    data.fill(empty_track_byte);
    const std::size_t offset = tables.entries[tables.offset_index(track)];
    // Offset 0 marks a track that is not in the file. That is no error: it counts as an empty
    // track of the usual length.
    if (offset == 0)
        return empty_track_size;

    std::array<uint8_t, length_field_size> field;
    if (util_read_at(image.file.get(), offset, field) < 0)
        return fail("Could not read GCR disk image.");
    const uint16_t length = util_read_le_word(field.data());
    // The length comes from the file, so it must be checked before it sets how many bytes are read
    // into `data`.
    if (length < min_track_size || length > gcr_max_track_size) {
        log_error(gcr_log, "Track field length %i is not supported.", length);
        return -1;
    }
    if (util_read_at(image.file.get(), offset + field.size(), std::span{data}.first(length)) < 0)
        return fail("Could not read GCR disk image.");
    return length;
}

// Expands a track's speed entry to one zone per byte. An entry of 0 to 3 holds for the whole
// track; a larger one leads to a map with two bits per track byte.
int read_speed_zones(const disk_image &image, uint32_t entry, std::size_t length, gcr_track_bytes &zones)
{
    if (entry <= max_speed_zone) {
        zones.fill(static_cast<uint8_t>(entry));
        return 0;
    }
    // Rounds up, so that a last, partly used map byte is read too: 7 track bytes need (7 + 3) / 4
    // = 2 map bytes.
    byte_vector map((length + zones_per_map_byte - 1) / zones_per_map_byte);
    if (util_read_at(image.file.get(), entry, map) < 0)
        return fail("Could not read GCR disk image.");
    zones.fill(0);
    // The first track byte has the highest two bits. A map byte $E4, binary 11 10 01 00, gives the
    // zones 3, 2, 1, 0.
    for (std::size_t i = 0; i < length; ++i)
        zones[i] = map[i / zones_per_map_byte] >> (6 - 2 * (i % zones_per_map_byte)) & max_speed_zone;
    return 0;
}

// The bytes that can be written at a track's offset without harm to anything else: some files pack their tracks
// tightly.
std::size_t room_for_track(const g64_tables &tables, unsigned track)
{
    const std::size_t offset = tables.entries[tables.offset_index(track)];
    // An offset inside the header or the tables has no room at all; this covers the 0 of an absent
    // track.
    if (offset < tables.place_in_file(tables.entries.size()))
        return 0;
    std::size_t room = length_field_size + gcr_max_track_size;
    for (std::size_t index = 0; index < tables.entries.size(); ++index) {
        // Whatever starts next sets the limit, be it a track or a speed map. With tracks at 684
        // and 6984, the first has 6300 bytes. Two tracks at the same offset get no room, so that
        // writing one cannot change the other. Speed entries of 0 to 3 lie below any offset that
        // gets this far.
        if (index != tables.offset_index(track) && tables.entries[index] >= offset)
            room = std::min(room, tables.entries[index] - offset);
    }
    return room;
}

// Overwrites the track where it is if it fits there, and otherwise appends it as a new record of
// full size and points the table to that. The old bytes then stay in the file unused.
int write_track_data(disk_image &image, const g64_tables &tables, unsigned track, byte_view data)
{
    byte_vector record(length_field_size + gcr_max_track_size);
    util_store_le_word(record.data(), static_cast<uint16_t>(data.size()));
    std::ranges::copy(data, record.begin() + length_field_size);

    FILE *const file = image.file.get();
    const std::size_t index = tables.offset_index(track);
    const std::size_t end = util_file_length(file);
    const std::size_t room = room_for_track(tables, track);
    // The length field needs room as well. An offset at or past the end of the file is not written
    // to; such a track is appended.
    if (room >= length_field_size + data.size() && tables.entries[index] < end) {
        if (util_write_at(file, tables.entries[index], std::span{record}.first(room)) < 0)
            return fail("Could not write GCR disk image.");
        return 0;
    }

    // The record goes in before the table entry. If this write fails, the table still points to
    // the old track.
    if (util_write_at(file, end, record) < 0)
        return fail("Could not extend GCR disk image.");
    if (write_table_entry(image, index, static_cast<uint32_t>(end)) < 0)
        return fail("Could not write GCR disk image.");
    return 0;
}

int write_speed_zone(disk_image &image, const g64_tables &tables, unsigned track, byte_view zones)
{
    // Looks for two neighbours that differ; finding none means one zone for the whole track, which
    // fits in a table entry. `zones` must not be empty, as its first element is used below.
    if (std::ranges::adjacent_find(zones, std::not_equal_to{}) != zones.end())
        return fail("Saving different speed zones is not supported yet.");
    if (tables.entries[tables.speed_index(track)] > max_speed_zone)
        return fail("Adding new speed zones is not supported yet.");
    if (write_table_entry(image, tables.speed_index(track), zones[0] & max_speed_zone) < 0)
        return fail("Could not write GCR disk image.");
    return 0;
}

// Has to be asked before a track number is used as an index: track 0 would wrap around in `track -
// 1`.
bool has_track(const disk_image &image, unsigned track)
{
    return track >= 1 && track <= image.tracks;
}

// The track as the true drive holds it, or else as read from the file into `buffer`. Empty on failure.
std::span<uint8_t> fetch_track(const disk_image &image, unsigned track, gcr_track_bytes &buffer)
{
    // This is a view of the drive's own bytes, so what a caller writes through it changes the
    // drive's track at once. In the other case the result points into `buffer`, which must outlive
    // it.
    if (image.gcr)
        return gcr_image_track(*image.gcr, track);
    const auto tables = read_tables(image);
    const int length =
        tables ? fsimage_gcr_read_track(image, *tables, track, buffer) : fail("Could not read GCR disk image.");
    if (length < 0) {
        log_error(gcr_log, "Cannot read track %i from GCR image.", track);
        return {};
    }
    return std::span{buffer}.first(length);
}

// Writes one record of a new image: the length field, then a full-size slot whatever the length
// says. Equal slots are what makes the offsets computed in disk_create_gcr_image() come true.
void write_blank_track(file_writer &out, unsigned track)
{
    gcr_track_bytes data;
    data.fill(empty_track_byte);
    // Sectors are laid end to end from the start of the track, and the bytes after the last one
    // stay $FF.
    for (unsigned sector = 0; sector < disk_image_sector_per_track(disk_image_type::g64, track); ++sector)
        gcr_convert_sector_to_gcr(disk_sector{}, std::span{data}.subspan(sector * gcr_sector_size), track, sector,
                                  cbm_name_padding, cbm_name_padding, dos_ok);
    // The speed map counts tracks from 0, while the sector functions count from 1.
    out.le16(static_cast<uint16_t>(gcr_raw_track_sizes[disk_image_speed_map_1541(track - 1)]));
    out.write(data);
}

} // namespace

void fsimage_gcr_init()
{
    gcr_log = log_open("Filesystem Image GCR");
}

// A missing signature just means another kind of file and is not logged. With the signature
// present, a header that cannot be used is logged with its reason.
std::optional<unsigned> fsimage_gcr_probe(byte_view bytes, log_source log)
{
    const g64_header header = parse_header(bytes);
    if (!header.has_signature)
        return std::nullopt;
    if (header.version != 0)
        log_error(log, "Import GCR: Unknown GCR image version %i.", header.version);
    else if (header.half_tracks < min_half_tracks || header.half_tracks > max_half_tracks)
        log_error(log, "Import GCR: Invalid number of tracks (%i).", header.half_tracks);
    else if (header.max_track_size != gcr_max_track_size)
        log_error(log, "Import GCR: Invalid track field number %i.", header.max_track_size);
    else
        return header.half_tracks / 2;
    return std::nullopt;
}

// Makes the checks that reading would make, but for all tracks without loading them, and returns
// the reason as text instead of logging it.
std::optional<std::string> disk_image_gcr_fault(const disk_image &image)
{
    FILE *const file = image.file.get();
    const std::size_t end = util_file_length(file);
    const auto cut_short = [end](const std::string &part) {
        return heap_format_string("it is cut short: %s runs past its end at byte %zu", part.c_str(), end);
    };
    const auto tables = read_tables(image);
    if (!tables)
        return cut_short("its track table");

    for (unsigned track = 1; track <= image.tracks; ++track) {
        const std::size_t offset = tables->entries[tables->offset_index(track)];
        // An absent track has nothing to check, and its speed entry is ignored, as it is when the
        // tracks are loaded.
        if (offset == 0)
            continue;
        std::array<uint8_t, length_field_size> field;
        if (util_read_at(file, offset, field) < 0)
            return cut_short("track " + std::to_string(track));
        const uint16_t length = util_read_le_word(field.data());
        if (length < min_track_size || length > gcr_max_track_size)
            return heap_format_string("its track %u is %u bytes long, and a track is %zu to %zu", track,
                                      unsigned{length}, min_track_size, gcr_max_track_size);
        // The length field counts too: a track of 7000 bytes at offset 684 needs a file of at
        // least 684 + 2 + 7000 = 7686 bytes.
        if (offset + field.size() + length > end)
            return cut_short("track " + std::to_string(track));
        const uint32_t speed = tables->entries[tables->speed_index(track)];
        if (speed > max_speed_zone && speed + (length + zones_per_map_byte - 1) / zones_per_map_byte > end)
            return cut_short("the speed map of track " + std::to_string(track));
    }
    return std::nullopt;
}

int disk_image_read_gcr_image(disk_image &image, gcr_image &gcr)
{
    // Cleared first and set only after the last track has loaded, so that sector access never goes
    // through a half-filled record.
    image.gcr = nullptr;
    const auto tables = read_tables(image);
    if (!tables)
        return fail("Could not read GCR disk image.");
    const g64_header &header = tables->header;
    if (!header.has_signature)
        return fail("Unexpected GCR header found.");
    // Stricter than fsimage_gcr_probe(), which takes 70 to 84 half-tracks: here there must be
    // exactly 84.
    if (header.version != 0 || header.half_tracks != max_half_tracks || header.max_track_size != gcr_max_track_size)
        return fail("Unexpected GCR image file constants found, ORBA is unable to work with.");

    for (unsigned track = 1; track <= image.tracks; ++track) {
        const int length = fsimage_gcr_read_track(image, *tables, track, gcr.track_data[track - 1]);
        if (length < 0)
            return -1;
        gcr.track_sizes[track - 1] = length;
        const bool is_empty = tables->entries[tables->offset_index(track)] == 0;
        const uint32_t speed = is_empty ? 0 : tables->entries[tables->speed_index(track)];
        if (read_speed_zones(image, speed, length, gcr.speed_zones[track - 1]) < 0)
            return -1;
    }
    image.gcr = &gcr;
    return 0;
}

int disk_image_write_track(disk_image &image, unsigned track, byte_view data, byte_view zones)
{
    // Must come before the tables are read: an image written through a draft gets its draft here,
    // and the tables and writes below then use the file that is current from now on.
    if (disk_image_begin_change(image) < 0)
        return -1;
    if (!has_track(image, track) || data.size() < min_track_size || data.size() > gcr_max_track_size)
        return fail("Could not write GCR disk image.");
    const auto tables = read_tables(image);
    if (!tables)
        return fail("Could not read GCR disk image header.");

    if (write_track_data(image, *tables, track, data) < 0)
        return -1;
    // A caller may pass zones for the largest possible track. Only those of used bytes count, so
    // the rest is cut off before the zones are compared.
    return zones.empty() ? 0
                         : write_speed_zone(image, *tables, track, zones.first(std::min(zones.size(), data.size())));
}

int fsimage_gcr_read_sector(const disk_image &image, std::span<uint8_t, disk_sector_size> buffer, unsigned track,
                            unsigned sector)
{
    if (!has_track(image, track)) {
        log_error(gcr_log, "Track %i out of bounds.  Cannot read GCR track.", track);
        return -1;
    }
    gcr_track_bytes from_file;
    const auto data = fetch_track(image, track, from_file);
    if (data.empty())
        return -1;
    if (gcr_read_sector(data, buffer, track, sector) < 0) {
        log_error(gcr_log, "Cannot find track: %i sector: %i within GCR image.", track, sector);
        return -1;
    }
    return 0;
}

int fsimage_gcr_write_sector(disk_image &image, std::span<const uint8_t, disk_sector_size> buffer, unsigned track,
                             unsigned sector)
{
    if (!has_track(image, track)) {
        log_error(gcr_log, "Track %i out of bounds.  Cannot write GCR sector", track);
        return -1;
    }
    gcr_track_bytes from_file;
    // `from_file` stays unused while a drive holds the tracks. The sector is then changed in the
    // drive's track, and that whole track goes to the file.
    const auto data = fetch_track(image, track, from_file);
    if (data.empty())
        return -1;
    if (gcr_write_sector(data, buffer, track, sector) < 0) {
        log_error(gcr_log, "Could not find track %i sector %i in disk image", track, sector);
        return -1;
    }
    // Without a drive no zones are known, and an empty view leaves the track's speed entry as it
    // is.
    const byte_view zones = image.gcr ? byte_view{image.gcr->speed_zones[track - 1]} : byte_view{};
    if (disk_image_write_track(image, track, data, zones) < 0) {
        log_error(gcr_log, "Failed writing track %i to disk image.", track);
        return -1;
    }
    return 0;
}

int disk_create_gcr_image(file_writer &out)
{
    constexpr unsigned tracks = max_half_tracks / 2;
    // Flushes first, so that a failed write shows up at the stage that made it and gets that
    // stage's message.
    const auto arrived = [&out] {
        out.flush();
        return out.ok();
    };

    out.text(signature);
    out.u8(0);
    out.u8(max_half_tracks);
    out.le16(gcr_max_track_size);
    if (!arrived())
        return fail("Cannot write GCR header.");

    // The tracks start behind both tables, at 12 + 168 * 4 = 684. Each whole track's entry is
    // followed by a 0 for the half-track after it, which is absent.
    const std::size_t first_track = g64_tables::place_in_file(2 * max_half_tracks);
    for (unsigned index = 0; index < tracks; ++index) {
        out.le32(static_cast<uint32_t>(first_track + index * (length_field_size + gcr_max_track_size)));
        out.le32(0);
    }
    if (!arrived())
        return fail("Cannot write track header.");

    for (unsigned index = 0; index < tracks; ++index) {
        out.le32(disk_image_speed_map_1541(index));
        out.le32(0);
    }
    if (!arrived())
        return fail("Cannot write speed header.");

    // The tracks must follow in ascending order without gaps, since their offsets are already in
    // the table.
    for (unsigned track = 1; track <= tracks; ++track)
        write_blank_track(out, track);
    return arrived() ? 0 : fail("Cannot write track data.");
}
