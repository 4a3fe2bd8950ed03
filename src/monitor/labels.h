// Names for addresses, one table for each memory space. A name includes its leading dot and has one address; an address
// may have several names.
#pragma once

#include "monitor/space.h"

#include <string>

void mon_label_add(monitor_address address, const std::string &name);
void mon_label_delete(memspace space, const std::string &name);

// ".PC" is always defined, as the program counter.
std::optional<uint16_t> mon_label_find_by_name(memspace space, const std::string &name);

// The newest name of the address.
std::optional<std::string> mon_label_find_by_address(memspace space, uint16_t address);

void mon_labels_show(memspace space);

// Writes the table as a file of "al" commands.
void mon_labels_save(memspace space, const std::string &file_name);
