#include "QVTrackingTime.h"

#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVScene.h>

#include <cmtime/CMTimeHelpers.h>

#include <cmath>

void QVGlobalToTrackingTime(const QVImageElement* element, const CMTime& global, CMTime& a, CMTime& b, double& f)
{
    a = b = global;
    f = 0;
    const QVScene* scene = element ? element->getScene() : nullptr;
    if (!scene)
        return;
    const CMTime fd = scene->getFrameDuration();
    const double frame = CMTimeGetSeconds(fd);
    if (!(frame > 0) || !CMTIME_IS_NUMERIC(global))
        return;
    a = KW_CMTimeFloorToSampleDuration(global, fd);
    b = KW_CMTimeSaferAdd(a, fd);
    f = CMTimeGetSeconds(KW_CMTimeSaferSubtract(global, a)) / frame;
    if (!std::isfinite(f) || f < 0)
        f = 0;
}

CMTime QVTrackingTimeOf(const QVImageElement* element, const CMTime& global)
{
    CMTime a, b;
    double f = 0;
    QVGlobalToTrackingTime(element, global, a, b, f);
    return KW_CMTimeSaferAdd(a, CMTimeMultiplyByFloat64(KW_CMTimeSaferSubtract(b, a), f));
}
