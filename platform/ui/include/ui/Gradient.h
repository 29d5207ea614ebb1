#pragma once

#include <ui/Color.h>
#include <ui/UiExport.h>

#include <vector>

namespace ui {

/// Colour stops at locations 0…1, in increasing order.
struct Gradient {
    struct Stop {
        double location;
        Color color;
    };
    std::vector<Stop> stops;

    static Gradient between(Color from, Color to) { return Gradient{{{0, from}, {1, to}}}; }
};

} // namespace ui
