/*
 * Gathers what a disk or tape image holds and formats it as text or as lines of screen codes. A
 * disk is read through a virtual drive, either one opened just for this or the one attached to a
 * unit, or over the bus when a real drive serves the unit. If the caller leaves the kind open, a
 * file that gives no disk contents is tried as a tape. Both ways of formatting work from the
 * gathered contents alone and do not go back to the image.
 */
#include "media/vdrive/image_contents.h"

#include "core/heap.h"
#include "core/petscii.h"
#include "media/tape/tape_image.h"
#include "media/vdrive/bam.h"
#include "media/vdrive/dir.h"
#include "media/vdrive/hooks.h"

namespace
{

constexpr std::size_t name_size = sizeof(cbm_padded_name);

std::optional<image_contents> disk_contents_read(const std::string &file_name, unsigned unit)
{
    if (unit == 0 || serial_device_is_virtual(unit)) {
        std::optional<image_contents> contents;
        // The callback returns 0 in any case; a disk that could not be read shows by `contents`
        // staying empty.
        const int result = vdrive_internal_use_disk_image(file_name, disk_image_access::read_only, [&](vdrive &drive) {
            contents = disk_contents_read_image(drive);
            return 0;
        });
        return result < 0 ? std::nullopt : contents;
    }

    const vdrive *const drive = attach_get_vdrive(unit);
    if (!drive)
        return std::nullopt;
    return serial_device_is_real(unit) ? machine_read_unit_directory(unit) : disk_contents_read_image(*drive);
}

image_contents_file describe_tape_file(const tape_file_record &record)
{
    const std::string marker = record.encoding == tape_encoding::turbo ? "T" : " ";
    if (record.type == tape_type_sequential)
        return {record.name, marker + "SEQ ", 0};
    // With 254 data bytes to a block, a program of 1000 bytes counts as 1000 / 254 + 1 = 4 blocks.
    return {record.name, marker + "PRG ", (record.end - record.start) / int{block_data_size} + 1};
}

std::optional<image_contents> tape_contents_read(const std::string &file_name)
{
    const auto image = tape_image_open(file_name, true);
    if (!image) {
        log_error(log_default, "Cannot open file `%s'", file_name.c_str());
        return std::nullopt;
    }
    image_contents contents;
    contents.disk_name = tape_image_copy_name(*image);
    while (tape_image_seek_next_file(*image, false) >= 0)
        contents.file_list.push_back(describe_tape_file(*tape_image_get_current_file_record(*image)));
    return contents;
}

// Here and below a name ends at a zero byte, as on a tape or a disk that is not formatted.
std::string header_line(const image_contents &contents)
{
    return heap_format_string("0 \"%s\" %s", contents.disk_name.c_str(), contents.disk_id.c_str());
}

std::string file_text(const image_contents_file &file)
{
    // The name ends at a zero byte, at the first padding byte or after 16 characters, whichever
    // comes first. GAME then gets 12 spaces behind its closing quote, which keeps the types in one
    // column.
    const std::string name{dir_name_without_padding(file.name.c_str()).substr(0, name_size)};
    const std::string fill(name_size - name.size(), ' ');
    return heap_format_string("%-5d \"%s\" %s%s", file.size, name.c_str(), fill.c_str(), file.type.c_str());
}

// As a drive shows it: the closing quote replaces the first padding byte, and what follows stays in sight.
std::string file_line(const image_contents_file &file)
{
    std::string name = file.name.c_str();
    name.resize(name_size, static_cast<char>(cbm_name_padding));
    name += ' ';
    // The space added above gives a name of 16 characters a place for its quote. GAME has its
    // first padding at 4 and gets the quote there. A full name has none, so the search yields 17,
    // which is cut to 16, the place of that space.
    name[std::min(dir_name_without_padding(name).size(), name_size)] = '"';
    return heap_format_string("%-5d \"%s %s", file.size, name.c_str(), file.type.c_str());
}

} // namespace

std::optional<image_contents> disk_contents_read_image(const vdrive &drive)
{
    if (!drive.image || !drive.bam_valid)
        return std::nullopt;
    image_contents contents{vdrive_bam_disk_name(drive),
                            vdrive_bam_disk_id_text(drive),
                            static_cast<int>(vdrive_bam_free_block_count(drive)),
                            {}};
    // An error in the directory's chain is not looked at here, so a directory that breaks off
    // gives the files up to the break.
    for (const dir_slot &slot : vdrive_dir_find_slots(vdrive_dir_read(drive), "*"))
        contents.file_list.push_back({dir_entry_get_name(slot.entry), dir_entry_type_text(slot.entry),
                                      static_cast<int>(dir_entry_get_blocks(slot.entry))});
    return contents;
}

std::optional<image_contents> image_contents_read(image_contents_kind kind, const std::string &file_name, unsigned unit)
{
    std::optional<image_contents> contents;
    if (kind != image_contents_kind::tape)
        contents = disk_contents_read(file_name, unit);
    // A kind that is neither disk nor tape has tried the disk by now and falls back to the tape
    // only if that gave nothing.
    if (kind != image_contents_kind::disk && !contents)
        contents = tape_contents_read(file_name);
    return contents;
}

std::optional<std::string> image_contents_filename_by_number(image_contents_kind kind, const std::string &file_name,
                                                             unsigned unit, unsigned number)
{
    const auto contents = image_contents_read(kind, file_name, unit);
    // Files are numbered from 1, so 0 is refused like a number past the end.
    if (!contents || number == 0 || number > contents->file_list.size())
        return std::nullopt;
    return contents->file_list[number - 1].name.c_str();
}

std::string image_contents_to_string(const image_contents &contents, image_contents_charset charset)
{
    // The conversion to ASCII swaps the letter case of our own words too.
    const bool to_ascii = charset == image_contents_charset::ascii;
    std::string text = header_line(contents);
    if (contents.file_list.empty())
        text += to_ascii ? "\n(eMPTY IMAGE.)" : "\n(EMPTY IMAGE.)";
    for (const image_contents_file &file : contents.file_list)
        text += '\n' + file_text(file);
    // A negative count gets no line, here as in `image_contents_to_lines`.
    if (contents.blocks_free >= 0)
        text += heap_format_string(to_ascii ? "\n%d blocks free." : "\n%d BLOCKS FREE.", contents.blocks_free);
    text += '\n';
    return to_ascii ? petscii_convert_string(text, petscii_rule::to_ascii) : text;
}

std::vector<byte_vector> image_contents_to_lines(const image_contents &contents)
{
    // An image without files gets no line that says so, unlike in the text form.
    std::vector<byte_vector> lines{petscii_string_to_screencodes(header_line(contents))};
    for (const image_contents_file &file : contents.file_list)
        lines.push_back(petscii_string_to_screencodes(file_line(file)));
    if (contents.blocks_free >= 0)
        lines.push_back(petscii_string_to_screencodes(heap_format_string("%d BLOCKS FREE.", contents.blocks_free)));
    return lines;
}
