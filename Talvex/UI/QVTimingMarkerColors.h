#pragma once

#include <Talvex/TalvexExport.h>

#include <ui/Color.h>

#include <optional>

/// The nine marker colours of the time views, by colour index: 0 red,
/// 1 green, 2 blue, 3 purple, 4 orange, 5 yellow, 6 grey, 7 cyan,
/// 8 magenta. Views take stored indices modulo 9 before asking.
class QV_EXPORT QVTimingMarkerColors {
public:
    static constexpr int kCount = 9;

    /// The marker colour of the index, or none for an index outside 0 to 8.
    static std::optional<ui::Color> color(int index);
    /// The same colour at alpha 0.25 (the lines markers draw across rows).
    static std::optional<ui::Color> light(int index);
    /// The colour itself (as color) and at alpha 0.5 (a marker's duration bar).
    static std::optional<ui::Color> solid(int index) { return color(index); }
    static std::optional<ui::Color> medium(int index);
};
