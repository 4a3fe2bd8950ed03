// The commands that work the machine from outside, as its menus do.
#pragma once

#include <string>

// Device 1 is the datasette, 8 to 11 are the disk units and 32 is the cartridge port.
void mon_attach(const std::string &file_name, int device);
void mon_detach(int device);

void mon_dump(const std::string &file_name);
void mon_undump(const std::string &file_name);

// 0 is a soft reset, 1 a hard one, and 8 to 11 reset that drive.
void mon_reset(int type);

void mon_tapectrl(int command);
void mon_cartfreeze();
void mon_screenshot(const std::string &file_name, int format);
void mon_resource_get(const std::string &name);
void mon_resource_set(const std::string &name, const std::string &value);
