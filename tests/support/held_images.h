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

// Writes the blank image, and the ROM that its options name, into the folder.
void prepare_held_image(const test_folder &folder, const held_image &image);
