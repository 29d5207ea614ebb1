/*
 * Paces rendering and display by the audio mixer's clock. Display reads the mixer afresh on each
 * call, while rendering also consults the last and next render times kept here, which carry the
 * loop pass in their epoch. Calls that ask for a time take the lock and then use the unlocked
 * helper.
 */
#include <Talvex/RenderEngine/QVSyncSoundPlaybackClock.h>

#include <Talvex/Audio/QVAudioMixer.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/QVIncrementTimeLooped.h>

#include <cmtime/CMTimeHelpers.h>
#include <kernwell/KWMutex.h>

QVSyncSoundPlaybackClock::QVSyncSoundPlaybackClock(QVScene* scene, QVAudioMixer* mixer, const CMTime& start,
                                                   std::int32_t playMode)
    : _scene(scene), _frameDuration(scene->getSettings().getFrameDuration()), _mixer(mixer), _nextRenderTime(start),
      _playMode(playMode), _lastRenderTime(start)
{
}

CMTime QVSyncSoundPlaybackClock::flooredMixerTime() const
{
    const CMTime m = _mixer->getFrameTimeWithEpoch();
    // CMTimeMake gives epoch 0, so the mixer's epoch is put back after flooring: 110/1000 at 1/30
    // a frame becomes 3/30.
    const CMTime floored = KW_CMTimeFloorToSampleDuration(CMTimeMake(m.value, m.timescale), _frameDuration);
    return CMTimeMakeWithEpoch(floored.value, floored.timescale, m.epoch);
}

CMTime QVSyncSoundPlaybackClock::getFlooredMixerTime()
{
    KWLockGuard<KWSpinLock> guard(_lock);
    return flooredMixerTime();
}

CMTime QVSyncSoundPlaybackClock::nextFrameToRender(bool* wrapped)
{
    KWLockGuard<KWSpinLock> guard(_lock);
    CMTime r = flooredMixerTime();
    const CMTimeEpoch passEpoch = _lastRenderTime.epoch;
    if (CMTimeCompare(r, _nextRenderTime) < 0)
        r = _nextRenderTime;
    const CMTime last = QVIncrementTimeLooped::getEndTime(_lastRenderTime, _scene);
    // Moved into the last rendered pass so that the comparison is between positions, not epochs.
    // With last frame 9, frame 7 rendered and the mixer already in the next pass, frame 9 comes
    // first.
    const CMTime passLast = CMTimeMakeWithEpoch(last.value, last.timescale, passEpoch);
    if (CMTimeCompare(_lastRenderTime, passLast) < 0 && r.epoch != passEpoch && _playMode == 0)
        r = passLast;
    // Judged against the epoch read before _lastRenderTime is overwritten below.
    if (wrapped)
        *wrapped = r.epoch != passEpoch;
    const QVIncrementTimeLooped step(r, _scene);
    _nextRenderTime = step(r, _frameDuration);
    _lastRenderTime = r;
    return r;
}

CMTime QVSyncSoundPlaybackClock::nextFrameToDisplay()
{
    KWLockGuard<KWSpinLock> guard(_lock);
    return flooredMixerTime();
}

void QVSyncSoundPlaybackClock::incrementDisplayTime() {}

void QVSyncSoundPlaybackClock::setPlayMode(std::int32_t mode)
{
    KWLockGuard<KWSpinLock> guard(_lock);
    _playMode = mode;
}
