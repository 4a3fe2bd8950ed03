// The one writer of an image that a program keeps open and changes: a disk, a tape, a cartridge's disk or card, and
// the file that keeps a RAM expansion. The program that has the image first holds it until it is done with it; any
// other reads it only, and says so.
#pragma once

#include "core/log.h"
#include "host/filesystem.h"

#include <string>

enum class image_hold_state {
    held,           // this program writes the image, and no other
    unguarded,      // the file system keeps no locks: the image is written all the same, and the log warns of that
    held_elsewhere, // another program holds it: it is only read
    not_writable,   // it does not exist, or this program may not write it
};

struct image_hold {
    image_hold_state state = image_hold_state::not_writable;
    std::string target; // the file that a write reaches, behind any links, once it may be written
    host_held_file file;

    bool may_write() const { return state == image_hold_state::held || state == image_hold_state::unguarded; }
};

// Takes the hold of an image for writing. `what` names its kind in the log, such as "Disk image".
image_hold image_hold_take(const std::string &name, const std::string &what, log_source log);

// What the user is told, in a message box, when another program holds the image: "Tape image `a.tap' is in use by
// another program; it is attached read-only."
std::string image_hold_held_elsewhere_text(const std::string &what, const std::string &name,
                                           const std::string &consequence);
