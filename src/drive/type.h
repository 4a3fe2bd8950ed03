// The drive models. Everything that depends on the model is a column of one table.
#pragma once

#include "media/disk/geometry.h"

#include <vector>

constexpr int drive_type_none = 0;

// Bits for the buses that a machine offers and a drive needs.
constexpr unsigned drive_bus_serial = 1;
constexpr unsigned drive_bus_ieee488 = 2;
constexpr unsigned drive_bus_tcbm = 4;

// The main board decides which chips a drive has and where they are.
enum class drive_board {
    none,
    d1541, // two VIAs
    d1551, // for a bus that the C64 doesn't have
    d1571, // two VIAs, a CIA and a WD1770
    d1581, // a CIA and a WD1770
    d2031, // a 1541 whose first VIA serves the IEEE-488 bus
    d2040, // two RIOTs, and a second processor for the mechanisms: the 2040 and its successors
};

// The disk images that a mechanism takes.
enum class drive_media { none, gcr_single_sided, gcr_double_sided, mfm, quad_density };

enum class drive_rom_family { d1541, d1541ii, d1570, d1571, d1581, d2031, d2040, d3040, d4040, d1001, none };

struct drive_model {
    int type;
    const char *name;
    drive_board board;
    drive_media media;
    drive_rom_family rom;
    unsigned bus;
    int last_half_track;
    int clock_multiplier = 1;
    bool dual = false; // two mechanisms in one unit
};

// The row of a type, or null for an unknown number. Type 0 has a row.
const drive_model *drive_find_model(int type);

// Every type that has a row, in the order of the table.
std::vector<int> drive_model_types();

bool drive_bus_supports_type(int type, unsigned buses);
bool drive_image_type_fits(disk_image_type image_type, const drive_model &model);

// Whether the drive's own processor reads the disk bit by bit, rather than have a controller fetch sectors.
bool drive_model_reads_gcr(const drive_model &model);

// Where the head rests when the drive is switched on: on the directory track.
int drive_model_home_half_track(const drive_model &model);
