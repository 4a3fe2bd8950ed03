/*
 * Holds one constant table of drive models and answers questions about them from a row's columns.
 * Callers turn a type number into a row with drive_find_model and pass that row on; the bus check
 * takes the number and does the lookup itself. Nothing changes at run time, so a row's address
 * stays valid.
 */
#include "drive/type.h"

#include <algorithm>

namespace
{

using board = drive_board;
using media = drive_media;
using rom = drive_rom_family;

// A disk controller seeks to any track that fits a byte, and its head position is only shown.
constexpr int any_half_track = 512;

// Rows that leave out the last columns get a clock multiplier of 1 and a single mechanism. The
// limits count two half-tracks per track: 84 is track 42, and 140 is track 35 of a second side
// that starts at 72.
constexpr drive_model models[] = {
    {drive_type_none, "  Drive", board::none, media::none, rom::none, 0, any_half_track},
    {1541, "  1541", board::d1541, media::gcr_single_sided, rom::d1541, drive_bus_serial, 84},
    {1542, "1541-II", board::d1541, media::gcr_single_sided, rom::d1541ii, drive_bus_serial, 84},
    {1551, "  1551", board::d1551, media::gcr_single_sided, rom::none, drive_bus_tcbm, 84, 2},
    {1570, "  1570", board::d1571, media::gcr_single_sided, rom::d1570, drive_bus_serial, 84},
    {1571, "  1571", board::d1571, media::gcr_double_sided, rom::d1571, drive_bus_serial, 140},
    {1573, "  1571CR", board::d1571, media::gcr_double_sided, rom::none, drive_bus_serial, 140},
    {1581, "  1581", board::d1581, media::mfm, rom::d1581, drive_bus_serial, any_half_track, 2},
    {2031, "  2031", board::d2031, media::gcr_single_sided, rom::d2031, drive_bus_ieee488, 84},
    {2040, "  2040", board::d2040, media::gcr_single_sided, rom::d2040, drive_bus_ieee488, any_half_track, 1, true},
    {3040, "  3040", board::d2040, media::gcr_single_sided, rom::d3040, drive_bus_ieee488, any_half_track, 1, true},
    {4040, "  4040", board::d2040, media::gcr_single_sided, rom::d4040, drive_bus_ieee488, any_half_track, 1, true},
    {1001, "  1001", board::d2040, media::quad_density, rom::d1001, drive_bus_ieee488, any_half_track},
    {8050, "  8050", board::d2040, media::quad_density, rom::d1001, drive_bus_ieee488, any_half_track, 1, true},
    {8250, "  8250", board::d2040, media::quad_density, rom::d1001, drive_bus_ieee488, any_half_track, 1, true},
};

} // namespace

const drive_model *drive_find_model(int type)
{
    // Without a match the search yields the end of the table, which must not reach a caller as a
    // row.
    const auto found = std::ranges::find(models, type, &drive_model::type);
    return found != std::end(models) ? found : nullptr;
}

std::vector<int> drive_model_types()
{
    std::vector<int> types;
    for (const drive_model &model : models)
        types.push_back(model.type);
    return types;
}

bool drive_bus_supports_type(int type, unsigned buses)
{
    const drive_model *model = drive_find_model(type);
    // The machine must offer every bus in the row. Type 0 needs none, so it passes even when buses
    // is 0.
    return model && (model->bus & buses) == model->bus;
}

bool drive_image_type_fits(disk_image_type image_type, const drive_model &model)
{
    switch (image_type) {
    case disk_image_type::d71: return model.media == media::gcr_double_sided;
    case disk_image_type::d81: return model.media == media::mfm;
    case disk_image_type::d80:
    case disk_image_type::d82: return model.media == media::quad_density;
    // Types not named above count as GCR images, which fit single-sided and double-sided
    // mechanisms alike.
    default: return model.media == media::gcr_single_sided || model.media == media::gcr_double_sided;
    }
}

bool drive_model_reads_gcr(const drive_model &model)
{
    return model.board == board::d1541 || model.board == board::d1571 || model.board == board::d2031;
}

int drive_model_home_half_track(const drive_model &model)
{
    // Track 18 gives half-track 36 and track 38 gives 76.
    return 2 * (model.media == media::quad_density ? 38 : 18);
}
