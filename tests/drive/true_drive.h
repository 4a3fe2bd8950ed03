// Runs firmware of our own in a true drive of the real zyn.
#pragma once

#include "support/machine.h"

struct drive_setup {
    int type = 1541;
    std::string firmware;           // starts with interrupts off and the stack set; may STOP
    std::string computer = "jmp *"; // the KERNAL; may STOP
    argument_list options;
    std::string commands;
};

struct drive_result : machine_result {
    byte_vector drive_ram; // $0000 to $07FF

    byte_vector drive_bytes(unsigned address, size_t count) const;
};

// The options that put the drive on unit 8. An IEEE-488 drive comes with the interface cartridge.
argument_list drive_options(const test_folder &folder, int type, const std::string &firmware);

drive_result run_drive(const test_folder &folder, const drive_setup &setup);

// Source text that lays the bytes down under a label.
std::string table(const std::string &label, byte_view bytes);

// A formatted image with the ID "AB", made by tarvo. The name's extension gives its type.
byte_vector format_disk(const test_folder &folder, const std::string &name);
