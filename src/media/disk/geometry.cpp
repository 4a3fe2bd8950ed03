/*
 * Answers layout questions from one table of disk types. A track number is first folded onto one
 * side and then looked up in that side's zones, which gives its sector count. Block totals are
 * sums of those counts, and the speed zones come from the same boundaries. The tables are
 * constant, so calls may come in any order.
 */
#include "media/disk/geometry.h"

#include <algorithm>

namespace
{

constexpr disk_zone zones_1541[] = {{17, 21}, {24, 19}, {30, 18}, {42, 17}};
constexpr disk_zone zones_2040[] = {{17, 21}, {24, 20}, {30, 18}, {35, 17}};
constexpr disk_zone zones_1581[] = {{80, 40}};
constexpr disk_zone zones_8050[] = {{39, 29}, {53, 27}, {64, 25}, {77, 23}};

// The 1541 zones reach track 42, but a D71 side ends at track 35. The last zone of a row must
// reach its side_tracks, or the lookup in disk_geometry_sectors runs off the end.
constexpr disk_geometry geometries[] = {
    {disk_image_type::d64, "D64", "d64", 35, 42, 42, zones_1541, true, 0},
    {disk_image_type::d67, "D67", "d67", 35, 35, 35, zones_2040, false, 0},
    {disk_image_type::d71, "D71", "d71", 70, 70, 35, zones_1541, true, 0},
    {disk_image_type::d81, "D81", "d81", 80, 80, 80, zones_1581, false, 0},
    {disk_image_type::d80, "D80", "d80", 77, 77, 77, zones_8050, false, 0},
    {disk_image_type::d82, "D82", "d82", 154, 154, 77, zones_8050, false, 0},
    {disk_image_type::g64, "G64", "g64", 42, 42, 42, zones_1541, false, 0},
    {disk_image_type::zyn, "ZYN", "zyn", 35, 42, 42, zones_1541, false, 64},
};

} // namespace

std::span<const disk_geometry> disk_geometries()
{
    return geometries;
}

const disk_geometry &disk_geometry_of(disk_image_type type)
{
    // Dereferenced unchecked: each enumerator has a row, and a new one needs a row too.
    return *std::ranges::find(geometries, type, &disk_geometry::type);
}

unsigned disk_geometry_sectors(const disk_geometry &geometry, unsigned track)
{
    if (track == 0 || track > geometry.max_tracks)
        return 0;
    // On a D71, track 35 stays 35 and track 36 becomes 1 again.
    const unsigned track_on_side = (track - 1) % geometry.side_tracks + 1;
    // Finds the first zone that ends at or after the track: track 18 passes the zone ending at 17
    // and gets 19 sectors.
    return std::ranges::lower_bound(geometry.zones, track_on_side, {}, &disk_zone::last_track)->sectors;
}

unsigned disk_geometry_blocks(const disk_geometry &geometry, unsigned tracks)
{
    unsigned blocks = 0;
    for (unsigned track = 1; track <= tracks; ++track)
        blocks += disk_geometry_sectors(geometry, track);
    return blocks;
}

unsigned disk_image_speed_map_1541(unsigned index)
{
    // The outermost zone is the fastest.
    const auto faster_zones = std::span{zones_1541}.first<3>();
    // Counts the zones that end beyond the index. Index 16, which is track 17, lies below 17, 24
    // and 30 and gives 3; index 17 gives 2, and 30 or more gives 0.
    return static_cast<unsigned>(
        std::ranges::count_if(faster_zones, [index](const disk_zone &zone) { return index < zone.last_track; }));
}

unsigned disk_image_speed_map_1571(unsigned index)
{
    return disk_image_speed_map_1541(index % disk_geometry_of(disk_image_type::d71).side_tracks);
}
