/*
 * Passes each operation on an open tape image to the T64 or the TAP code. tape_image_open sets
 * exactly one of the two pointers, and the other functions choose by testing them, so they need an
 * image that came from a successful open.
 */
#include "media/tape/tape_image.h"

#include "core/util.h"

std::unique_ptr<tape_image> tape_image_open(const std::string &name, bool read_only)
{
    auto image = std::make_unique<tape_image>();
    image->name = name;
    // T64 is tried first, and TAP only when that gives nothing. `type` keeps its default for a
    // T64.
    image->archive = t64_open(name);
    if (image->archive) {
        image->read_only = true;
        return image;
    }

    image->recording = tap_open(name, read_only);
    if (!image->recording)
        return nullptr;
    image->type = tape_image_type::tap;
    // Taken from the recording and not from the argument, so both agree.
    image->read_only = image->recording->read_only;
    return image;
}

std::optional<std::string> tape_image_fault(const std::string &name)
{
    const zfile file = zfile_open(name, "rb");
    // A file that does not open and one that cannot be read end alike, with no fault to report.
    const std::optional<byte_vector> bytes = file ? util_read_stream(file.get()) : std::nullopt;
    if (!bytes)
        return std::nullopt;
    if (std::optional<std::string> fault = t64_fault(*bytes))
        return fault;
    return tap_fault(*bytes);
}

int tape_image_close(tape_image &image, std::string *why)
{
    return image.archive ? zfile_close(image.archive->file, nullptr, why) : tap_close(*image.recording, why);
}

int tape_image_seek_next_file(tape_image &image, bool wrap)
{
    return image.archive ? t64_seek_next_file(*image.archive, wrap) : tap_seek_next_file(*image.recording, wrap);
}

int tape_image_seek_to_file(tape_image &image, unsigned index)
{
    return image.archive ? t64_seek_to_file(*image.archive, index) : tap_seek_to_file(*image.recording, index);
}

void tape_image_seek_start(tape_image &image)
{
    if (image.recording) {
        tap_seek_start(*image.recording);
    } else {
        image.archive->current_file = 0;
        image.archive->read_position = 0;
    }
}

int tape_image_read(tape_image &image, std::span<uint8_t> buffer)
{
    return image.archive ? t64_read(*image.archive, buffer) : tap_read(*image.recording, buffer);
}

std::optional<tape_file_record> tape_image_get_current_file_record(const tape_image &image)
{
    if (image.archive)
        return t64_get_current_file_record(*image.archive);
    // A recording has no current file after a rewind, and its record then describes nothing.
    if (image.recording->current_file < 0)
        return std::nullopt;
    return image.recording->current_record;
}

std::string tape_image_copy_name(const tape_image &image)
{
    return image.archive ? image.archive->tape_name : image.recording->signature;
}
