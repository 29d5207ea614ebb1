/*
 * Blends the two source samples around a global time: samples at 2 s and 3 s with fraction 0.25
 * give 2.25 s.
 */
#include "QVTrackingTime.h"

#include <Talvex/CompositorObject/QVImageElement.h>

#include <cmtime/CMTimeHelpers.h>

#include <cmath>

CMTime QVTrackingTimeOf(const QVImageElement* element, const CMTime& global)
{
    if (!element)
        return global;
    CMTime a = global, b = global;
    double f = 0;
    element->globalToTrackingTime(global, &a, &b, &f);
    // A fraction that is not finite counts as 0, which gives the first sample.
    if (!std::isfinite(f))
        f = 0;
    return KW_CMTimeSaferAdd(a, CMTimeMultiplyByFloat64(KW_CMTimeSaferSubtract(b, a), f));
}
