#pragma once

// The disappearance puff shown where something is dragged off the canvas
// (a guide dragged back onto its ruler): a grey puff that grows and fades
// out over HKPoofDuration seconds at a point of a view.

#include <handlewick/HandlewickExport.h>

#include <vector>

namespace ui {
class View;
}

inline constexpr double HKPoofDuration = 0.3;

/// Plays the puff at point (x, y) of view (view points, the view's own
/// coordinates); animate NO shows nothing but still records the puff.
HK_EXPORT void HKPoofAtViewLocation(double x, double y, ui::View* view, bool animate);

/// One puff played: where, in which view, and when (seconds of the kit's clock).
struct HKPoofRecord {
    double x = 0.0;
    double y = 0.0;
    ui::View* view = nullptr;
    bool animate = false;
    double startTime = 0.0;
};

/// The puffs played in this process, oldest first (offscreen runs and tests
/// read them; the list keeps the last 64).
HK_EXPORT std::vector<HKPoofRecord> HKRecordedPoofs();
HK_EXPORT void HKClearRecordedPoofs();

/// The puff's opacity t seconds after it started: 1 at 0, falling linearly
/// to 0 at HKPoofDuration, 0 after.
HK_EXPORT double HKPoofOpacityAt(double t);
/// Its radius in points t seconds after it started (grows from 8 to 24).
HK_EXPORT double HKPoofRadiusAt(double t);
