// The scene's face towards rendering: the camera a render looks through.

#include <Talvex/CompositorObject/QVScene.h>

#include <Talvex/CompositorObject/QVCamera.h>

#include <cmtime/CMTime.h>
#include <cmtime/KWTimeRange.h>

std::uint32_t QVScene::getActiveCamera(const CMTime& time)
{
    const CMTime frame = getFrameDuration();
    QVCamera* best = nullptr;
    CMTime bestEnd = kCMTimeNegativeInfinity;
    for (auto it = begin_t<QVCamera>(); it != end_t<QVCamera>(); ++it) {
        QVCamera* camera = *it;
        if (!camera)
            continue;
        if (camera->isActiveAtTime(time, true, true, true))
            return camera->getInstanceID();
        if (!camera->isEnabled(true, true))
            continue;
        // Otherwise the camera that ends last, the first of equal ones.
        const CMTime last = camera->getTimeExtent().getLast(frame);
        if (CMTimeCompare(last, bestEnd) > 0) {
            best = camera;
            bestEnd = last;
        }
    }
    return best ? best->getInstanceID() : 0;
}
