// The registry, and the one driver that serves every built-in format.
#include "video/gfxoutput.h"

#include "core/heap.h"
#include "core/log.h"
#include "core/util.h"
#include "host/filesystem.h"
#include "video/gfxoutput/formats.h"

#include <utility>
#include <vector>

namespace
{

using enum screenshot_line_mode;

// The flag decides what happens above 256 colours: BMP changes to RGB, while IFF and PCX, whose
// writers know nothing but indices, refuse.
constexpr picture_format bmp{"BMP", "BMP screenshot", "bmp", indices, false, gfxoutput_write_bmp};
constexpr picture_format iff{"IFF", "IFF screenshot", "iff", indices, true, gfxoutput_write_iff};
constexpr picture_format pcx{"PCX", "PCX screenshot", "pcx", indices, true, gfxoutput_write_pcx};
constexpr picture_format png{"PNG", "PNG screenshot", "png", rgb32, false, gfxoutput_write_png};
constexpr picture_format ppm{"PPM", "PPM screenshot", "ppm", rgb24, false, gfxoutput_write_ppm};

log_source gfxoutput_log = log_default;
// Holds bare pointers, so a registered driver must outlive its place in the list.
std::vector<const gfxoutput_driver *> drivers;

// A device or a pipe is written as it is named: with the extension, the picture would go to a new file beside it.
std::string picture_file_name(const std::string &name, const char *extension)
{
    // A name that does not exist yet, a regular file and a directory all take the extension; only
    // what exists as something else keeps its exact name.
    const std::optional<host_file_status> file = host_fs_stat(name);
    return file && !file->is_regular && !file->is_directory ? name : util_copy_with_extension(name, extension);
}

int open_picture(const picture_format &format, screenshot_info &info, const std::string &file_name)
{
    const bool too_many_colors = info.palette->entries.size() > max_indexed_colors;
    // Checked before the file is opened, so a refused picture leaves an existing file alone.
    if (too_many_colors && format.needs_indices) {
        log_error(log_default, "Max 256 colors supported.");
        return -1;
    }
    auto picture = std::make_shared<gfxoutput_picture>();
    if (picture->file.replace(picture_file_name(file_name, format.extension)) < 0)
        return -1;
    picture->mode = too_many_colors && format.mode == indices ? rgb24 : format.mode;
    picture->line_size = info.width * screenshot_pixel_size(picture->mode);
    picture->pixels.resize(picture->line_size * info.height);
    // Set last, so a failed open hands over no half-made picture.
    info.driver_data = std::move(picture);
    return 0;
}

int write_line(screenshot_info &info)
{
    gfxoutput_picture *picture = info.driver_data.get();
    // Refuses a call without an open picture and a line past the last, which would lie outside the
    // pixels.
    if (!picture || picture->next_line >= info.height)
        return -1;
    const unsigned number = picture->next_line++;
    info.convert_line(info, picture->line(number), number, picture->mode);
    return 0;
}

int close_picture(const picture_format &format, screenshot_info &info)
{
    // Moving the pointer out empties driver_data, so a second close gives -1, and the picture is
    // released on every way out.
    const std::shared_ptr<gfxoutput_picture> picture = std::move(info.driver_data);
    if (!picture)
        return -1;
    if (format.write(info, *picture) < 0) {
        picture->file.discard();
        return -1;
    }
    // Errors from the writes above come out here, so this result must reach the caller.
    return picture->file.close();
}

int save_picture(const picture_format &format, screenshot_info &info, const std::string &file_name)
{
    if (open_picture(format, info, file_name) < 0)
        return -1;
    for (unsigned line = 0; line < info.height; line++)
        write_line(info);
    return close_picture(format, info);
}

// The driver's plain function pointers cannot carry data, so the format is a template argument,
// and each format gets its own set of captureless lambdas.
template <const picture_format &format>
constexpr gfxoutput_driver driver_for{
    .name = format.name,
    .display_name = format.display_name,
    .default_extension = format.extension,
    .open = [](screenshot_info &info, const std::string &name) { return open_picture(format, info, name); },
    .close = [](screenshot_info &info) { return close_picture(format, info); },
    .write_line = write_line,
    .save = [](screenshot_info &info, const std::string &name) { return save_picture(format, info, name); },
    .record = nullptr,
};

} // namespace

void gfxoutput_init()
{
    // Replaces the whole list, so other drivers have to be registered after this call.
    drivers = {&driver_for<bmp>, &driver_for<iff>, &driver_for<pcx>, &driver_for<png>, &driver_for<ppm>};
}

void gfxoutput_open_log()
{
    gfxoutput_log = log_open("Graphics Output");
}

void gfxoutput_register_driver(const gfxoutput_driver &driver)
{
    drivers.push_back(&driver);
}

std::span<const gfxoutput_driver *const> gfxoutput_drivers()
{
    // The span looks straight into the vector: registering another driver may move the elements
    // and leave it dangling.
    return drivers;
}

const gfxoutput_driver *gfxoutput_find_driver(const std::string &name)
{
    // The first match in order of registration wins, so a later driver of the same name is not
    // reached.
    for (const gfxoutput_driver *driver : drivers)
        if (name == driver->name || name == driver->display_name)
            return driver;
    log_error(gfxoutput_log, "Requested graphics output driver %s not found.", heap_shown_text(name).c_str());
    return nullptr;
}
