// Zipcode archives: the packed sectors of a 1541 disk, in four files or in one that joins them.
#include "core/zipcode.h"

#include "core/heap.h"
#include "core/util.h"
#include "core/zfile.h"
#include "host/filesystem.h"
#include "tool/commands.h"
#include "tool/terminal.h"

#include <cerrno>
#include <cstring>
#include <map>

namespace
{

struct zipcode_part {
    const char *prefix;
    unsigned first_track;
    unsigned last_track;
    std::size_t header_size; // a load address, and in the first part the disk ID
};

constexpr zipcode_part parts[] = {{"1!", 1, 8, 4}, {"2!", 9, 16, 2}, {"3!", 17, 25, 2}, {"4!", 26, 35, 2}};

using track_sectors = std::map<unsigned, disk_sector>;

// The records of a track come in any order, but each sector must come once.
tool_result unpack_part(const zipcode_part &part, byte_reader &in, std::vector<track_sectors> &tracks)
{
    in.skip(part.header_size);
    for (unsigned track = part.first_track; track <= part.last_track; ++track) {
        const unsigned count = disk_image_sector_per_track(disk_image_type::d64, track);
        for (track_sectors &sectors = tracks.emplace_back(); sectors.size() < count;) {
            disk_sector data;
            const int sector = zipcode_read_sector(in, static_cast<int>(track), data);
            if (sector < 0 || static_cast<unsigned>(sector) >= count || !sectors.emplace(sector, data).second)
                return tool_result::bad_image;
        }
    }
    return tool_result::ok;
}

tool_result unpack_archive(const std::string &name, std::vector<track_sectors> &tracks)
{
    split_path path = util_split_path(name);
    if (std::ranges::any_of(parts, [&](const zipcode_part &part) { return path.name.starts_with(part.prefix); }))
        path.name.erase(0, 2);

    // A file of that very name that cannot be read is no reason to look for the four parts instead.
    const std::string one_file = util_join_path(path.directory, path.name);
    std::optional<byte_vector> bytes = util_read_file(one_file);
    if (!bytes && host_fs_stat(one_file)) {
        tool_print_error("Cannot open `%s': %s.\n", one_file.c_str(),
                         zfile_read_fault(one_file).value_or(std::strerror(EFBIG)).c_str());
        return tool_result::cannot_read_file;
    }
    const bool is_one_file = bytes.has_value();
    byte_reader in;
    if (is_one_file) {
        tool_print("Reading zipfile on one-file mode\n");
        in = byte_reader{*bytes};
    }
    for (const zipcode_part &part : parts) {
        if (!is_one_file) {
            const std::string part_name = util_join_path(path.directory, part.prefix + path.name);
            bytes = util_read_file(part_name);
            if (!bytes) {
                // Where the first part is missing too, the name was meant as the file of one part.
                const std::string tried = &part == parts && !host_fs_stat(part_name)
                                              ? heap_format_string("%s' or `%s", one_file.c_str(), part_name.c_str())
                                              : part_name;
                tool_print_error("Cannot open `%s': %s.\n", tried.c_str(),
                                 zfile_read_fault(part_name).value_or(std::strerror(EFBIG)).c_str());
                return tool_result::cannot_read_file;
            }
            in = byte_reader{*bytes};
        }
        if (const tool_result result = unpack_part(part, in, tracks); result != tool_result::ok) {
            const std::string read = is_one_file ? one_file : util_join_path(path.directory, part.prefix + path.name);
            tool_print_error("`%s': its Zipcode records of track %u to %u are damaged or cut short.\n", read.c_str(),
                             part.first_track, part.last_track);
            return result;
        }
    }
    return tool_result::ok;
}

} // namespace

tool_result cmd_zcreate(tool_words words)
{
    tool_unit &unit = tool_current_unit();
    if (!tool_unit_takes_image(unit))
        return tool_result::bad_image;

    // No file is overwritten until the whole archive has proved sound.
    tool_print("Copying blocks to image.\n");
    std::vector<track_sectors> tracks;
    if (const tool_result result = unpack_archive(words[2], tracks); result != tool_result::ok)
        return result;
    return tool_create_image(unit, words[1], disk_image_type::d64, [&] {
        for (unsigned track = 1; track <= tracks.size(); ++track) {
            for (const auto &[sector, data] : tracks[track - 1]) {
                if (const int error = block_write(*unit.image, {track, sector}, data))
                    return tool_report(unit, error);
            }
        }
        return tool_report(unit, tool_run_dos_command(unit, "i"));
    });
}
