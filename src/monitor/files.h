// The commands that move bytes between memory and files or disks, and those for the host's directories.
#pragma once

#include "monitor/space.h"

#include <string>

enum class file_format {
    program, // begins with its load address
    binary,
};

// Device 0 is the host; 8 to 11 are the disk images in those units.
void mon_file_load(file_format format, const std::string &name, int device, std::optional<monitor_address> address);
void mon_file_save(file_format format, const std::string &name, int device, const monitor_range &range);

// These three work on the disk in unit 8. A block that is read without an address is shown.
void mon_block_read(int track, int sector, std::optional<monitor_address> address);
void mon_block_write(int track, int sector, monitor_address address);
void mon_disk_command(const std::string &command);

void mon_dir(const std::optional<std::string> &directory);
void mon_chdir(const std::string &directory);
void mon_pwd();
