/*
 * Keeps two independent positions that begin at the same start time: asking for a frame to render
 * advances the render position itself, while the display position moves only through a separate
 * increment call. Both step by the same signed frame duration.
 */
#include <Talvex/RenderEngine/QVEveryFramePlaybackClock.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/QVIncrementTimeLooped.h>

#include <kernwell/KWMutex.h>

QVPlaybackClock::~QVPlaybackClock() = default;

QVEveryFramePlaybackClock::QVEveryFramePlaybackClock(QVScene* scene, const CMTime& start, bool forward)
    : _scene(scene), _frameDuration(scene->getSettings().getFrameDuration()), _renderTime(start), _displayTime(start)
{
    if (!forward)
        _frameDuration = CMTimeMake(-_frameDuration.value, _frameDuration.timescale);
}

CMTime QVEveryFramePlaybackClock::nextFrameToRender(bool* wrapped)
{
    KWLockGuard<KWSpinLock> guard(_renderLock);
    const QVIncrementTimeLooped step(_renderTime, _scene);
    const CMTime result = _renderTime;
    // Read before the step below overwrites it, so the flag describes the step that led to the
    // returned frame, not the one after it. The first frame reports false.
    if (wrapped)
        *wrapped = _renderWrapped;
    _renderTime = step(_renderTime, _frameDuration, &_renderWrapped);
    return result;
}

CMTime QVEveryFramePlaybackClock::nextFrameToDisplay()
{
    KWLockGuard<KWSpinLock> guard(_displayLock);
    return _displayTime;
}

void QVEveryFramePlaybackClock::incrementDisplayTime()
{
    KWLockGuard<KWSpinLock> guard(_displayLock);
    const QVIncrementTimeLooped step(_displayTime, _scene);
    _displayTime = step(_displayTime, _frameDuration);
}

void QVEveryFramePlaybackClock::setPlayMode(std::int32_t) {}
