// An event history in memory, its form in a snapshot module, and the payloads that name or carry images.
#pragma once

#include "arch/os2/system/archdep.h"
#include "core/control/event.h"
#include "core/log.h"

#include <map>
#include <optional>

struct snapshot_module;

struct event_node {
    event_type type;
    cpu_clock clock;
    byte_vector data = {};
};

struct event_list {
    std::vector<event_node> nodes;
    unsigned timestamp_total = 0;

    // While recording, the images that the history carries already. In playback, the host file that stands in for each.
    std::map<std::string, std::string> images;
    // The files that playback unpacked the carried images into; they go with the history.
    std::vector<temp_file> unpacked_images;
};

// How a history begins: the payload of its first node.
struct event_initial_record {
    enum class start : uint8_t { snapshot = 0, hard_reset = 2 };

    start kind;
    std::string snapshot_name;
    std::string version;
};

byte_vector event_initial_payload(const event_initial_record &record);
event_initial_record event_parse_initial_payload(byte_view payload);

void event_list_write(const event_list &list, snapshot_module &module);

// Reads up to the end event and puts a timestamp at every emulated second. Nothing when a record is cut short, does not
// fit its type, or has a clock that the machine never reaches.
std::optional<event_list> event_list_read(snapshot_module &module, uint32_t cycles_per_second);

// Cuts the end event off, so that recording goes on from there.
void event_list_reopen(event_list &list);

// The event carries the image the first time that its name occurs, or else the image's checksum.
void event_list_append_image(event_list &list, unsigned unit, const std::string &file_name, bool read_only,
                             bool include_image, log_source log);
void event_replay_attach_image(event_list &list, byte_view payload);
void event_replay_attach_by_name(byte_view payload);
