#pragma once

#include <cmtime/CMTime.h>
#include <kernwell/KWVector2.h>

/// One tracked or detected point: where, how well (match quality, or corner
/// strength for a hint), at which frame, and its displacement from the
/// previous point in tracking order. Points order by score, the higher
/// score first.
struct QVTrackPoint {
    KWVector2<double> position{0.0, 0.0};
    float score = 0.0f;
    CMTime time = kCMTimeZero;
    KWVector2<double> velocity{0.0, 0.0};

    bool operator<(const QVTrackPoint& other) const { return score > other.score; }
};
