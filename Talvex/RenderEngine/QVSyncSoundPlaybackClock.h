#pragma once

#include <Talvex/RenderEngine/QVPlaybackClock.h>

#include <kernwell/KWSpinLock.h>

class QVAudioMixer;
class QVScene;

/// Follows the audio mixer while sound plays: display shows the mixer's
/// frame and rendering jumps to it, never going back behind the frame
/// already scheduled. In play mode 0, when the mixer wraps before the last
/// frame of a pass was rendered, that last frame is rendered first.
class QV_EXPORT QVSyncSoundPlaybackClock : public QVPlaybackClock {
public:
    QVSyncSoundPlaybackClock(QVScene* scene, QVAudioMixer* mixer, const CMTime& start, std::int32_t playMode);

    /// The mixer's time with its epoch, floored to a whole frame.
    CMTime getFlooredMixerTime();

    CMTime nextFrameToRender(bool* wrapped) override;
    CMTime nextFrameToDisplay() override;
    void incrementDisplayTime() override;
    void setPlayMode(std::int32_t mode) override;

private:
    CMTime flooredMixerTime() const;

    QVScene* _scene;
    CMTime _frameDuration;
    KWSpinLock _lock;
    QVAudioMixer* _mixer;
    CMTime _nextRenderTime;
    std::int32_t _playMode;
    CMTime _lastRenderTime;
};
