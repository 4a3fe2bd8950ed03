// The one writer of an image that a program keeps open and changes: a disk, a tape, a cartridge's disk or card, and
// the file that keeps a RAM expansion. The program that has the image first holds it until it is done with it; any
// other reads it only, and says so.
#pragma once

#include "core/log.h"
#include "host/filesystem.h"

#include <string>

enum class image_hold_state {
    held,           // this program writes the image, and no other
    held_here,      // this program has it already, for another use: that one writes it, and this one only reads it
    held_elsewhere, // another program holds it: it is only read
    not_writable,   // it does not exist, or this program may not write it
};

struct image_hold {
    image_hold_state state = image_hold_state::not_writable;
    std::string target; // the file that a write reaches, behind any links, once it may be written
    host_write_hold file;
    std::string in_use_as; // what this program has it for already, when it is held here

    bool may_write() const { return state == image_hold_state::held; }
    // Whether another program, or another use of this one, writes it.
    bool in_use() const { return state == image_hold_state::held_here || state == image_hold_state::held_elsewhere; }
};

// Takes the hold of an image for writing, for the use that it names in words that follow "in use by this program
// as": "its tape", "the disk of unit 8".
image_hold image_hold_take(const std::string &name, const std::string &use);

// What the user is told, in a message box, when the image is in use: by this program, as it has it already for
// another use ("Tape image `a.tap' is in use by this program as its IDE64 disk; it is attached read-only."), or by
// another program, where nothing is given for that use ("... is in use by another program; it is attached
// read-only.").
std::string image_hold_in_use_text(const std::string &what, const std::string &name, const std::string &in_use_as,
                                   const std::string &consequence);
std::string image_hold_in_use_text(const image_hold &hold, const std::string &what, const std::string &name,
                                   const std::string &consequence);

// Where no draft of an image can stand beside it, because its folder takes no new file or its disk has no room for a
// second copy, the image that this program holds is written in place, as a drive writes its disk. Gives whether that
// is so for the reason, an errno, and then tells the log: "Disk image `a.d64' cannot be written whole in its folder
// (Permission denied); it is written in place." errno is kept.
bool image_hold_writes_in_place(log_source log, const std::string &what, const std::string &name,
                                const host_write_hold &hold, int reason);
