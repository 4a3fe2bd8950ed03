// What the SID player's window shows. The calls that change it are in core/ui.h.
#pragma once

#include <string>

struct meloui_display {
    std::string name = "Name";
    std::string author = "Author";
    std::string copyright = "Copyright";
    std::string sync;
    std::string interrupt;
    std::string sid_model;
    std::string tune_text = "-";
    std::string tune_count_text = "-";
    std::string time = "--:--";
    int tune = 0;
    int tune_count = 0;
};

// A copy, for any thread. The frontend hears of a change once, and not again until this has been called.
meloui_display meloui_take_display();
