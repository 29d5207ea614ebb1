#pragma once

#include <Talvex/TalvexExport.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWHash128.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>

#include <memory>

class KWImage;
class QVProcessControl;

/// What a finished render hands its client, always in a shared pointer the
/// client may keep. A default record has an invalid time, empty rectangles
/// (width and height -1) and an identity pixel transform.
struct QV_EXPORT QVRenderResult {
    std::shared_ptr<KWImage> image;
    CMTime time{0, 0, 0, 0};
    KWRect<double> renderBounds{0, 0, -1, -1};
    /// No render fills it.
    KWRect<int> pixelRect{0, 0, -1, -1};
    KWRect<double> renderGate{0, 0, -1, -1};
    KWRect<int> roi{0, 0, -1, -1};
    KWRect<double> contentRect{0, 0, -1, -1};
    double pixelAspectRatio = 0.0;
    KWMatrix44Tmpl<double> pixelTransform;
    KWHash128 cacheKey;
    void* userData = nullptr;
    QVProcessControl* processControl = nullptr;
    bool isPlaybackFrame = false;
    /// Frames per second of the whole request, from the job's construction
    /// to the result.
    double renderRate = 0.0;
};
