// Images of each kind that a machine holds while it has them: tape, the IDE64's disk, the MMC64's card and a RAM
// expansion's file, each with two machine scripts (support/bus_script.h) that write different bytes into it.
#pragma once

#include "support/files.h"
#include "support/programs.h"

struct held_image {
    const char *file;
    byte_vector blank;
    argument_list options;
    std::string first_writes;
    std::string second_writes;
    const char *said; // by a second program, which may only read it
};

const std::vector<held_image> &held_images();

// What each writes into its image.
// Words to block 64 of the IDE64's disk, which is cylinder 0, head 1, sector 2 of a disk of 63 sectors a track.
std::string ide64_writes(const char *low, const char *high);
// The block at byte $200 of the MMC64's card.
std::string mmc64_writes(const char *first, const char *middle);
// A stash of 256 bytes of RAM at $8000, which hold $CC, to the page of the REU.
std::string reu_stash(const char *page);
// Pulses on the cassette's write line while the record key is down.
std::string recording(int pulses, int length);

// Writes the blank image, and the ROM that its options name, into the folder.
void prepare_held_image(const test_folder &folder, const held_image &image);
