/*
 * Keeps the texts and numbers of the SID player's window in one record, which a mutex guards. Each
 * display call formats its value and stores it through show(), which tells the frontend that
 * something has changed. The frontend then fetches the whole record with meloui_take_display(),
 * and that arms the next announcement.
 */
#include "arch/os2/meloui.h"

#include "arch/os2/frontend.h"
#include "c64/timing.h"
#include "core/heap.h"
#include "core/log.h"
#include "core/ui.h"

#include <mutex>
#include <utility>

namespace
{

constexpr int largest_shown_number = 99;
constexpr unsigned longest_shown_seconds = 599;

std::mutex display_mutex;
meloui_display display;
bool change_announced = false;

// The identity type keeps the value out of deduction, so Value comes from the member alone and a
// literal converts to std::string.
template <typename Value>
void show(Value meloui_display::*item, const std::type_identity_t<Value> &value)
{
    const std::lock_guard lock{display_mutex};
    display.*item = value;
    // The exchange yields the old flag, so a burst of changes makes one call. The mutex is held
    // during it: player_changed() must not take the display on this same thread, or it would
    // deadlock.
    if (!std::exchange(change_announced, true))
        frontend.player_changed();
}

std::string number_text(int number)
{
    // 99 is shown as it is, 100 as a dash.
    return number <= largest_shown_number ? std::to_string(number) : "-";
}

const char *sync_text(int video_standard)
{
    switch (video_standard) {
    case video_standard_pal: return "Synchronization: PAL";
    case video_standard_ntsc: return "Synchronization: NTSC";
    case video_standard_ntsc_old: return "Synchronization: NTSC (old)";
    default: return "";
    }
}

} // namespace

meloui_display meloui_take_display()
{
    const std::lock_guard lock{display_mutex};
    change_announced = false;
    return display;
}

int meloui_init()
{
    frontend.player_open();
    log_message(log_default, "--> SID Player mode <--\n");
    return 0;
}

void meloui_display_name(const std::string &name)
{
    show(&meloui_display::name, name);
}

void meloui_display_author(const std::string &author)
{
    show(&meloui_display::author, author);
}

void meloui_display_copyright(const std::string &copyright)
{
    show(&meloui_display::copyright, copyright);
}

void meloui_display_sync(int video_standard)
{
    show(&meloui_display::sync, sync_text(video_standard));
}

void meloui_display_sid_model(int model)
{
    show(&meloui_display::sid_model, model != 0 ? "SID-Chip: MOS8580" : "SID-Chip: MOS6581");
}

void meloui_display_irq(const std::string &kind)
{
    show(&meloui_display::interrupt, "Interrupt: " + kind);
}

void meloui_display_tune_nr(int number)
{
    show(&meloui_display::tune, number);
    show(&meloui_display::tune_text, number_text(number));
}

void meloui_display_nr_of_tunes(int count)
{
    show(&meloui_display::tune_count, count);
    show(&meloui_display::tune_count_text, number_text(count));
}

void meloui_display_time(unsigned seconds)
{
    // 599 seconds give "09:59", and 600 give dashes.
    show(&meloui_display::time,
         seconds <= longest_shown_seconds ? heap_format_string("%02u:%02u", seconds / 60, seconds % 60) : "--:--");
}
