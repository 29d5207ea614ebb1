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
/// coordinates, y down): the view draws it over its picture with
/// HKDrawPoofs while it plays. animate NO records the puff but shows
/// nothing.
HK_EXPORT void HKPoofAtViewLocation(double x, double y, ui::View* view, bool animate);
/// The animated puffs of the view still playing now, oldest first.
HK_EXPORT std::vector<struct HKPoofRecord> HKPoofsPlayingIn(const ui::View* view);
/// Draws the view's puffs that still play into the current GL context,
/// whose projection maps the view's pixels (origin at the bottom left,
/// `pixelHeight` high, `scale` pixels a point), blending over what is
/// there; answers whether any played (the view draws again shortly then).
HK_EXPORT bool HKDrawPoofs(const ui::View* view, double scale, double pixelHeight);
/// Forgets the puffs of a view that goes away.
HK_EXPORT void HKForgetPoofsOf(const ui::View* view);

/// One puff played: where, in which view, and when (seconds of the main
/// loop's clock, or of the steady clock without a main loop).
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
