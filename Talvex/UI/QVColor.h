#pragma once

#include <Talvex/TalvexExport.h>

#include <widgetry/WGColor.h>

/// The core framework's own colours beside the palette.
class QV_EXPORT QVColor : public WGColor {
public:
    /// The border of a timeline row's selected range: the rulers' cycle
    /// region guide.
    static ui::Color timelineRowSelectedRangeBorderColor() { return JXColor::rulerCycleRegionGuideline(); }
};
