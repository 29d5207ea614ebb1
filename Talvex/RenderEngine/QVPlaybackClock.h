#pragma once

#include <Talvex/TalvexExport.h>

#include <cmtime/CMTime.h>

#include <cstdint>

/// Answers, during playback, which frame to render next and which frame to
/// show now. Times carry the loop epoch. `nextFrameToRender` runs on the
/// playback scheduler's thread, the display side on the display driver's.
class QV_EXPORT QVPlaybackClock {
public:
    virtual ~QVPlaybackClock();
    /// The next frame to render; `wrapped` (may be null) tells whether that
    /// time was reached by a loop wrap.
    virtual CMTime nextFrameToRender(bool* wrapped) = 0;
    virtual CMTime nextFrameToDisplay() = 0;
    virtual void incrementDisplayTime() = 0;
    virtual void setPlayMode(std::int32_t mode) = 0;
};
