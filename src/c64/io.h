// The expansion pages I/O-1 ($DE00) and I/O-2 ($DF00). Every enabled device sees every access; a read that several of
// them answer is a collision, which switches them all off.
#pragma once

#include "core/types.h"
#include "cpu/monitor_interface.h"

#include <vector>

enum class io_source_id : uint8_t {
    none,
    acia,
    c64_256k,
    georam,
    ramcart,
    reu,
    ethernet,
    stereo_sid,
    action_replay,
    atomic_power,
    epyx_fastload,
    final_1,
    final_3,
    ide64,
    ieee488,
    kcs_power,
    magic_formel,
    retro_replay,
    super_snapshot_4,
    super_snapshot_5,
    warpspeed,
    emuid,
    mikro_assembler,
    mmc64,
    digimax,
    action_replay_4,
    stardos,
    midi,
    isepic,
};

// A device's read handler puts its id here when, and only when, it drives the data bus.
extern io_source_id io_source;

uint8_t c64io_read_io1(uint16_t address);
uint8_t c64io_read_io2(uint16_t address);
void c64io_store_io1(uint16_t address, uint8_t value);
void c64io_store_io2(uint16_t address, uint8_t value);

void c64io_add_monitor_io_areas(std::vector<monitor_io_area> &areas);
