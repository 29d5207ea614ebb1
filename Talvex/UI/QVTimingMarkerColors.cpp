/*
 * Maps a marker's colour index to a fixed colour, with light and medium giving the same colour at
 * a lower alpha; an index outside 0 to 8 yields none throughout.
 */
#include <Talvex/UI/QVTimingMarkerColors.h>

#include <widgetry/WGColor.h>

std::optional<ui::Color> QVTimingMarkerColors::color(int index)
{
    switch (index) {
    case 0: return JXColor::markerLineRed();
    case 1: return JXColor::markerLineGreen();
    case 2: return JXColor::markerLineBlue();
    case 3: return JXColor::markerLinePurple();
    case 4: return JXColor::markerLineOrange();
    case 5: return JXColor::markerLineYellow();
    case 6: return JXColor::markerLineGrey();
    case 7: return JXColor::markerLineTeal();
    case 8: return JXColor::markerLinePink();
    default: return std::nullopt;
    }
}

std::optional<ui::Color> QVTimingMarkerColors::light(int index)
{
    std::optional<ui::Color> c = color(index);
    // Without this test an index such as 9 would dereference an empty optional.
    if (c)
        c->alpha = 0.25;
    return c;
}

std::optional<ui::Color> QVTimingMarkerColors::medium(int index)
{
    std::optional<ui::Color> c = color(index);
    if (c)
        c->alpha = 0.5;
    return c;
}
