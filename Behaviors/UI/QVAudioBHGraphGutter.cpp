/*
 * Runs the part of a handle drag that both gutters share: a press opens one undo capture, moves
 * write to the picked channel, and the release closes the capture and clears `_selectedChannel`.
 */
#include "QVAudioBHGraphGutter.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>

#include <paramlink/QVChannel.h>

#include <ui/Event.h>

#include <cmath>

QVAudioBHGraphGutter::~QVAudioBHGraphGutter() = default;

ui::Point QVAudioBHGraphGutter::location(const ui::Event& e) const
{
    return convertFromWindow(e.locationInWindow);
}

void QVAudioBHGraphGutter::beginDrag(QVScene& scene, const CMTime& now)
{
    scene.startCaptureModifiedChannels(QVLocalizedString(KWString("Undo Audio Graph Move")));
    if (_selectedChannel->isAnimated() && _selectedChannel->hasKeypointAt(now))
        _selectedChannel->addKeypointAt(now);
    setNeedsDisplay();
    if (_pDocument)
        _pDocument->postNotification(8);
}

void QVAudioBHGraphGutter::writeDragValue(QVScene& scene, double value)
{
    // A NaN can get past range limits built on comparisons, since those come out false for it, so
    // it has to be stopped before the write.
    if (!std::isfinite(value))
        return;
    _selectedChannel->setValue(scene.getCurrentTime(), value, false);
    setNeedsDisplay();
    if (_pDocument)
        _pDocument->postNotification(4);
}

void QVAudioBHGraphGutter::mouseUp(const ui::Event& e)
{
    (void)e;
    // Without a picked handle no capture was opened, so there is none to end.
    if (!_selectedChannel)
        return;
    if (QVScene* s = scene())
        s->endCaptureModifiedChannels();
    setNeedsDisplay();
    _selectedChannel = nullptr;
    if (_pDocument)
        _pDocument->postNotification(8);
}
