/*
 * Parses a PSID or RSID file from front to back with one reader and stops at the first reason to
 * refuse it. The numbers in the header are big-endian, but a load address kept in front of the
 * data is little-endian. Once the address and the data are known, the driver gets the pages that
 * the file names or, if it names none, the longest free run in memory. A tune is returned only if
 * the driver has room.
 */
#include "c64/psid_file.h"

#include "core/byte_reader.h"
#include "core/heap.h"

namespace
{

constexpr size_t text_size = 32;
constexpr size_t max_data_size = 0xffff;
constexpr uint16_t flag_music_player_data = 0x01;
constexpr uint16_t flag_playsid_specific = 0x02;
constexpr unsigned page_unspecified = 0;
constexpr unsigned page_none = 0xff;
constexpr unsigned driver_pages = 2;

struct page_run {
    unsigned first = page_unspecified;
    unsigned count = 0;
};

std::string read_text(byte_reader &in)
{
    // Keeps at most 31 characters, even of a field that fills all its 32 bytes.
    return in.text(text_size).substr(0, text_size - 1);
}

// The longest run of pages that belongs neither to the system nor to the tune, and has no ROM or I/O above it.
page_run find_free_pages(const psid_tune &tune)
{
    // A tune at $1000-$1FFF takes pages $10-$1F. That leaves the runs $04-$0F, $20-$9F and
    // $C0-$CF; the second is the longest with 128 pages, so the driver goes to $2000.
    const int first_tune_page = tune.load_address >> 8;
    const int last_tune_page = (tune.load_address + static_cast<int>(tune.data.size()) - 1) >> 8;
    page_run longest{page_none, 0};
    page_run current;
    for (int page = 0; page < 0x100; ++page) {
        const bool used = page < 0x04 || (page >= 0xa0 && page < 0xc0) || page >= 0xd0 ||
                          (page >= first_tune_page && page <= last_tune_page);
        // Page 0 is always used, so `current` gets a proper start here before a page is counted.
        if (used)
            current = {page + 1U, 0};
        else if (++current.count > longest.count)
            longest = current;
    }
    // Of equally long runs the lowest wins. Without a free page this is still page_none.
    return longest;
}

} // namespace

std::optional<psid_tune> psid_parse(byte_view file, log_source log, std::string *why)
{
    const auto refuse = [log, why](const std::string &logged, const std::string &reason) {
        if (!logged.empty())
            log_error(log, "%s", logged.c_str());
        if (why)
            *why = reason;
        return std::nullopt;
    };

    byte_reader in{file};
    const std::string magic = in.text(4);
    const int version = in.be16();
    if (!in.ok() || (magic != "PSID" && magic != "RSID"))
        return refuse({}, "it begins with neither PSID nor RSID");
    if (version != 1 && version != 2)
        return refuse(heap_format_string("Unknown PSID version number: %d.", version),
                      heap_format_string("it is of version %d, not 1 or 2", version));

    psid_tune tune;
    in.skip(2); // the offset of the data, which always follow the header
    tune.load_address = in.be16();
    tune.init_address = in.be16();
    tune.play_address = in.be16();
    tune.tune_count = in.be16();
    tune.start_tune = in.be16();
    tune.speed_bits = in.be32();
    tune.name = read_text(in);
    tune.author = read_text(in);
    tune.released = read_text(in);

    uint16_t flags = 0;
    page_run free_pages;
    // A version 1 header ends before these fields, so `first` stays page_unspecified and the
    // search below runs.
    if (version == 2) {
        flags = in.be16();
        free_pages.first = in.u8();
        free_pages.count = in.u8();
        in.skip(2);
    }
    if (!in.ok())
        return refuse("Reading PSID header.", "its header is cut short");
    if (flags & flag_music_player_data)
        return refuse("SIDPLAYER MUS files not supported.", "it is a SIDPLAYER MUS file, which is not supported");
    tune.playsid_specific = flags & flag_playsid_specific;
    // Flags of $14 give 1 in both fields: PAL and the 6581.
    tune.video_standard = flags >> 2 & 3;
    tune.sid_model = flags >> 4 & 3;

    // The two address bytes belong to the file's data part and must be taken before the rest is
    // read as the tune.
    if (tune.load_address == 0)
        tune.load_address = in.le16();
    if (!in.ok())
        return refuse("Reading PSID load address.", "it ends before its load address");
    // Has to wait until a load address of 0 has been replaced.
    if (tune.init_address == 0)
        tune.init_address = tune.load_address;
    if (in.remaining() > max_data_size)
        return refuse("More than 64K PSID data.", "it holds more than 64K of data");
    const byte_view data = in.rest();
    tune.data.assign(data.begin(), data.end());

    if (free_pages.first == page_unspecified)
        free_pages = find_free_pages(tune);
    // Refuses a file that declares no free page, a failed search, and a run of a single page from
    // either source.
    if (free_pages.first == page_none || free_pages.count < driver_pages)
        return refuse("No space for driver.", "it leaves no two free pages for the driver");
    tune.driver_page = static_cast<uint8_t>(free_pages.first);
    return tune;
}
