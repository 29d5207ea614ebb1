#pragma once

#include <Talvex/RenderEngine/QVPlaybackClock.h>

#include <kernwell/KWSpinLock.h>

class QVScene;

/// Steps through every frame in order, for rendering and for display
/// independently (each side under its own lock, so neither waits for the
/// other). Backward playback steps by minus one frame.
class QV_EXPORT QVEveryFramePlaybackClock : public QVPlaybackClock {
public:
    QVEveryFramePlaybackClock(QVScene* scene, const CMTime& start, bool forward);

    CMTime nextFrameToRender(bool* wrapped) override;
    CMTime nextFrameToDisplay() override;
    void incrementDisplayTime() override;
    void setPlayMode(std::int32_t mode) override;

private:
    QVScene* _scene;
    CMTime _frameDuration;
    KWSpinLock _renderLock;
    CMTime _renderTime;
    bool _renderWrapped = false;
    KWSpinLock _displayLock;
    CMTime _displayTime;
};
