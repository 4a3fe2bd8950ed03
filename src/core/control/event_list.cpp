/*
 * Converts an event history to and from its snapshot module, and builds and replays the payloads
 * that concern images. On reading, the records are checked one by one and the one-second
 * timestamps, which are not stored, are worked out again from the clocks. An attached image is
 * recorded either with its bytes or with a checksum; replay turns that into a host file by
 * unpacking it, reusing a known file or asking the user. The map `images` in the list links the
 * two sides, but means different things in recording and in playback.
 */
#include "core/control/event_list.h"

#include "arch/os2/system/archdep.h"
#include "core/crc32.h"
#include "core/heap.h"
#include "core/machine_state.h"
#include "core/resources.h"
#include "core/snapshot.h"
#include "core/translate.h"
#include "core/ui.h"
#include "core/util.h"
#include "core/zfile.h"
#include "media/bus/attach.h"
#include "media/datasette/datasette.h"
#include "media/datasette/tape.h"

#include <algorithm>

namespace
{

constexpr size_t matrix_payload_size = 64;
constexpr size_t joystick_payload_size = 3;
constexpr size_t max_version_length = 15;
// As the unit of an attach by name, this detaches the images of all the disk units.
constexpr uint8_t all_units = 0xff;

// The guard pulls the clock back within a frame or a long DMA of its limit.
constexpr cpu_clock highest_clock = clock_guard_cpu_limit + 0x80000;

// Twelve days of emulated time.
constexpr unsigned max_timestamps = 1 << 20;

// An attach event taken apart. `checksum` is set exactly when the event was recorded without
// carrying the image. `image` refers to the bytes that were parsed, so it must not outlive them.
struct image_payload {
    unsigned unit;
    bool read_only;
    std::string name;
    std::optional<uint32_t> checksum;
    byte_view image;
};

void append_text(byte_vector &payload, std::string_view text)
{
    payload.insert(payload.end(), text.begin(), text.end());
    payload.push_back(0);
}

// A zero-terminated text; without its terminator the reader fails.
std::string read_text(byte_reader &in)
{
    std::string text;
    while (const uint8_t character = in.u8())
        text += char(character);
    return text;
}

// Two forms share this layout. 8, 0, "a.d64", 0 and then bytes carries the image itself. When the
// first name is empty, as in 8, 0, 0, a checksum of four bytes follows and then the real name.
std::optional<image_payload> parse_image_payload(byte_view data)
{
    byte_reader in{data};
    // Initialisers in braces are evaluated from left to right, so the three reads happen in the
    // order of the bytes.
    image_payload payload{.unit = in.u8(), .read_only = in.u8() != 0, .name = read_text(in)};
    if (payload.name.empty()) {
        payload.checksum = in.le32();
        payload.name = read_text(in);
    }
    payload.image = in.rest();
    return in.ok() ? std::optional{payload} : std::nullopt;
}

// Checks what replay will rely on: that the payload is long enough and that command numbers are in
// range. Extra bytes pass, and so do unknown types, which playback logs and passes over.
bool payload_fits_type(const event_node &node)
{
    byte_reader in{node.data};
    switch (node.type) {
    case event_type::keyboard_matrix: in.skip(matrix_payload_size); break;
    case event_type::joystick_values: in.skip(joystick_payload_size); break;
    case event_type::restore_key: in.le32(); break;
    case event_type::datasette: return in.le32() <= uint32_t(datasette_command::reset_counter) && in.ok();
    case event_type::reset: return in.le32() <= 1 && in.ok();
    // One byte at least, which lets `event_list_read` look at `data[0]`.
    case event_type::initial: in.u8(); break;
    case event_type::attach_disk:
    case event_type::attach_tape:
        in.u8();
        read_text(in);
        break;
    case event_type::attach_image: return parse_image_payload(node.data).has_value();
    default: break;
    }
    return in.ok();
}

std::optional<event_node> read_record(snapshot_module &module)
{
    event_node node{event_type(snapshot_module_read_dword(module)), snapshot_module_read_dword(module)};
    const size_t size = snapshot_module_read_dword(module);
    if (node.type != event_type::timestamp) {
        // Checked before the resize, so that a corrupt length cannot ask for a huge buffer.
        if (size > snapshot_module_remaining(module))
            return std::nullopt;
        node.data.resize(size);
        snapshot_module_read_byte_array(module, node.data);
    }
    if (!snapshot_module_ok(module) || node.clock > highest_clock || !payload_fits_type(node))
        return std::nullopt;
    return node;
}

// A packed image goes in unpacked, for the file that stands in for it will have another name.
void append_image_bytes(byte_vector &payload, const std::string &file_name, log_source log)
{
    const zfile file = zfile_open(file_name, "rb");
    if (!file)
        log_error(log, "Cannot open image file %s", heap_shown_text(file_name).c_str());
    else if (const std::optional<byte_vector> image = util_read_stream(file.get()))
        payload.insert(payload.end(), image->begin(), image->end());
    else
        log_error(log, "Cannot load image file %s", heap_shown_text(file_name).c_str());
}

std::optional<std::string> ask_for_image(const image_payload &payload)
{
    const std::string request = heap_format_string("Please attach image %s (CRC32 checksum 0x%x)",
                                                   heap_shown_text(payload.name).c_str(), *payload.checksum);
    // Asks again until the checksum matches or the user gives no file. The payload must have a
    // checksum.
    while (std::optional<std::string> file = ui_request_file(request)) {
        if (crc32_of_file(*file) == payload.checksum)
            return file;
    }
    ui_error("Image wasn't attached. Playback will probably get out of sync.");
    return std::nullopt;
}

std::optional<std::string> unpack_image(event_list &list, byte_view image)
{
    std::optional<temp_file> file = archdep_make_temp_file();
    if (!file) {
        ui_error("%s", translate_text(text_id::cannot_create_image));
    } else if (save_file(file->name(), image) < 0) {
        ui_error(translate_text(text_id::cannot_write_image), file->name().c_str());
    } else {
        // The list keeps the temporary file, since the attached image needs it after this function
        // returns.
        list.unpacked_images.push_back(std::move(*file));
        return list.unpacked_images.back().name();
    }
    return std::nullopt;
}

// Tries the sources in order: the carried bytes, then a file already known by that name, then the
// user. The result is remembered under the name, so a later attach of the same image finds it
// without asking.
std::optional<std::string> event_image_lookup(event_list &list, const image_payload &payload)
{
    std::optional<std::string> file;
    if (!payload.checksum && !payload.image.empty())
        file = unpack_image(list, payload.image);
    else if (!list.images[payload.name].empty())
        file = list.images[payload.name];
    else if (payload.checksum)
        file = ask_for_image(payload);
    else
        ui_error(translate_text(text_id::cannot_find_mapped_name), payload.name.c_str());

    if (file)
        list.images[payload.name] = *file;
    return file;
}

// The attach layers log why an image is refused, and the playback goes on without it.
int attach(unsigned unit, const std::string &file_name)
{
    return unit == tape_unit ? tape_image_attach_internal(unit, file_name)
                             : attach_disk_image_internal(unit, file_name);
}

} // namespace

byte_vector event_initial_payload(const event_initial_record &record)
{
    byte_vector payload{uint8_t(record.kind)};
    // Only a start from a snapshot has a name here. The parser makes the same choice by the first
    // byte, so the two must change together.
    if (record.kind == event_initial_record::start::snapshot)
        append_text(payload, record.snapshot_name);
    append_text(payload, record.version);
    return payload;
}

event_initial_record event_parse_initial_payload(byte_view payload)
{
    byte_reader in{payload};
    event_initial_record record{event_initial_record::start(in.u8())};
    if (record.kind == event_initial_record::start::snapshot)
        record.snapshot_name = read_text(in);
    record.version = read_text(in).substr(0, max_version_length);
    return record;
}

void event_list_write(const event_list &list, snapshot_module &module)
{
    const auto write_record = [&](const event_node &node) {
        snapshot_module_write_dword(module, uint32_t(node.type));
        snapshot_module_write_dword(module, node.clock);
        snapshot_module_write_dword(module, uint32_t(node.data.size()));
        snapshot_module_write_byte_array(module, node.data);
    };
    for (const event_node &node : list.nodes) {
        // Timestamps follow from the other clocks, and the reader puts them back.
        if (node.type != event_type::timestamp)
            write_record(node);
    }
    // A milestone is saved in mid-recording and has no end event yet, so this one closes it. A
    // finished history has its own, and the reader stops at the first.
    write_record({event_type::end, 0});
}

// Fills the gaps between events with timestamps. With 1,000,000 cycles per second, a snapshot
// start at 500,000 and an event at 2,700,000, they fall at 500,000, 1,500,000 and 2,500,000, and
// the next is due at 3,500,000. `cycles_per_second` must not be 0, or the filling would not end.
std::optional<event_list> event_list_read(snapshot_module &module, uint32_t cycles_per_second)
{
    event_list list;
    int64_t next_timestamp = 0;
    unsigned timestamps = 0;

    while (list.nodes.empty() || list.nodes.back().type != event_type::end) {
        std::optional<event_node> node = read_record(module);
        // The limit is tested once per record. Within one record the clock check in `read_record`
        // bounds how many timestamps can be added.
        if (!node || timestamps > max_timestamps)
            return std::nullopt;
        if (node->type == event_type::timestamp)
            continue;

        if (node->type == event_type::initial) {
            const bool from_reset = node->data[0] == uint8_t(event_initial_record::start::hard_reset);
            // After a hard reset the clock starts from 0, whatever clock the initial event was
            // stamped with.
            next_timestamp = from_reset ? 0 : node->clock;
        } else if (list.nodes.empty()) {
            next_timestamp = node->clock;
        } else {
            // Time before an overflow runs up to the guard's limit, so the gap is filled that far.
            const cpu_clock until = node->type == event_type::clock_overflow ? maincpu_clock_guard.limit : node->clock;
            for (; next_timestamp < until; next_timestamp += cycles_per_second, timestamps++)
                list.nodes.push_back({event_type::timestamp, cpu_clock(next_timestamp)});
        }

        // Moves the next timestamp over to the new clock. If the event at 2,700,000 is a reset,
        // 3,500,000 becomes 800,000.
        if (node->type == event_type::clock_overflow)
            next_timestamp -= clock_guard_overflow_amount(maincpu_clock_guard);
        else if (node->type == event_type::reset)
            next_timestamp -= node->clock;
        list.nodes.push_back(std::move(*node));
    }
    // The first timestamp marks the start itself, so three of them mean two full seconds.
    list.timestamp_total = timestamps > 0 ? timestamps - 1 : 0;
    return list;
}

void event_list_reopen(event_list &list)
{
    // Without an end event the search gives the end of the list, and nothing is erased.
    list.nodes.erase(std::ranges::find(list.nodes, event_type::end, &event_node::type), list.nodes.end());
    for (const event_node &node : list.nodes) {
        const auto payload = node.type == event_type::attach_image ? parse_image_payload(node.data) : std::nullopt;
        // Registers the names of carried images, so that going on with the recording does not
        // store their bytes again.
        if (payload && !payload->checksum)
            list.images.try_emplace(payload->name);
    }
}

void event_list_append_image(event_list &list, unsigned unit, const std::string &file_name, bool read_only,
                             bool include_image, log_source log)
{
    byte_vector payload{uint8_t(unit), read_only};
    if (include_image) {
        append_text(payload, file_name);
        // The insertion succeeds just the first time, so a disk attached twice has its bytes in
        // the first event and only its name in the second.
        if (list.images.try_emplace(file_name).second)
            append_image_bytes(payload, file_name, log);
    } else {
        std::array<uint8_t, 4> checksum;
        util_store_le_dword(checksum.data(), crc32_of_file(file_name));
        // The empty name tells the parser that a checksum follows.
        append_text(payload, "");
        std::ranges::copy(checksum, std::back_inserter(payload));
        append_text(payload, util_split_path(file_name).name);
    }
    list.nodes.push_back({event_type::attach_image, maincpu_clock, std::move(payload)});
}

void event_replay_attach_image(event_list &list, byte_view data)
{
    const std::optional<image_payload> payload = parse_image_payload(data);
    const std::optional<std::string> file = payload ? event_image_lookup(list, *payload) : std::nullopt;
    if (!file)
        return;
    // Set before the attach, so that the image goes in with the recorded setting.
    if (payload->unit != tape_unit)
        resources_set_int_by_format("AttachDevice%dReadonly", int(payload->unit), payload->read_only);
    attach(payload->unit, *file);
}

void event_replay_attach_by_name(byte_view payload)
{
    byte_reader in{payload};
    const uint8_t unit = in.u8();
    if (unit == all_units)
        attach_detach_disk_image_internal(attach_all_units);
    else
        attach(unit, read_text(in));
}
