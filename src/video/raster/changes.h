// A register that changes while the beam is under way must affect only the rest of the line. The chip therefore
// queues the change at its position, and the raster applies it when the drawing gets there.
#pragma once

#include "core/types.h"

#include <algorithm>
#include <type_traits>
#include <variant>
#include <vector>

struct raster_change {
    template <typename Value>
    struct assignment {
        Value *target;
        Value value;
    };

    int where;
    std::variant<assignment<int>, assignment<bool>, assignment<const uint8_t *>> effect;

    void apply() const
    {
        std::visit([](const auto &store) { *store.target = store.value; }, effect);
    }
};

struct raster_change_list {
    static constexpr size_t capacity = 512;

    std::vector<raster_change> entries;
    // The positions at which a change splits the line. An earlier one holds for the whole line, a later one from the
    // next line on.
    int first = 1;
    int end = 0;
    bool sorted = false; // changes may arrive out of order

    void apply_all()
    {
        for (const raster_change &change : entries)
            change.apply();
        entries.clear();
    }
};

struct raster_changes {
    raster_change_list background; // by pixel
    raster_change_list foreground; // by character column
    raster_change_list border;     // by pixel
    raster_change_list sprites;    // by pixel, off-screen borders included
    raster_change_list next_line;
    bool have_changes = false; // within this line

    void apply_this_line()
    {
        for (raster_change_list *list : {&background, &foreground, &border, &sprites})
            list->apply_all();
        have_changes = false;
    }

    void apply_all()
    {
        apply_this_line();
        next_line.apply_all();
    }

    // Makes the change now, at its position or for the next line, whichever the position calls for.
    template <typename Value>
    void set_at(raster_change_list &list, int where, Value &target, std::type_identity_t<Value> value)
    {
        if (where < list.first)
            target = value;
        else
            add(where < list.end ? list : next_line, {where, raster_change::assignment<Value>{&target, value}});
    }

    template <typename Value>
    void set_next_line(Value &target, std::type_identity_t<Value> value)
    {
        add(next_line, {0, raster_change::assignment<Value>{&target, value}});
    }

private:
    void add(raster_change_list &list, const raster_change &change)
    {
        // Only DMA and the monitor store fast enough to fill a list. Positions are lost then, but no final value.
        if (list.entries.size() == raster_change_list::capacity)
            apply_all();

        auto position = list.entries.end();
        if (list.sorted)
            position = std::ranges::upper_bound(list.entries, change.where, {}, &raster_change::where);
        list.entries.insert(position, change);
        have_changes |= &list != &next_line;
    }
};
