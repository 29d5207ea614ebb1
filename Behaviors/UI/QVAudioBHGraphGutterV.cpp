#include "QVAudioBHGraphGutterV.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVAudioBehavior.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>

#include <paramlink/QVChannelDouble.h>

#include <ui/Event.h>
#include <ui/Painter.h>

#include <algorithm>
#include <cmath>

QVAudioBHGraphGutterV::~QVAudioBHGraphGutterV() = default;

ui::Point QVAudioBHGraphGutterV::location(const ui::Event& e) const
{
    return convertFromWindow(e.locationInWindow);
}

ui::Rect QVAudioBHGraphGutterV::floorHandleBox() const
{
    QVAudioBehavior* b = behavior();
    QVScene* s = scene();
    if (!b || !s)
        return ui::Rect();
    const ui::Rect bounds = this->bounds();
    const double floor = b->getFloorChannel().getValueAsDouble(s->getCurrentTime());
    return ui::Rect(0, bounds.minY() + bounds.height() * floor, kHandleSize, kHandleSize);
}

ui::Rect QVAudioBHGraphGutterV::ceilingHandleBox() const
{
    QVAudioBehavior* b = behavior();
    QVScene* s = scene();
    if (!b || !s)
        return ui::Rect();
    const ui::Rect bounds = this->bounds();
    const double ceiling = b->getCeilingChannel().getValueAsDouble(s->getCurrentTime());
    return ui::Rect(0, bounds.minY() + bounds.height() * ceiling - kHandleSize, kHandleSize, kHandleSize);
}

void QVAudioBHGraphGutterV::draw(ui::Painter& painter, const ui::Rect& dirty)
{
    QVAudioBehavior* b = behavior();
    QVScene* s = scene();
    if (!b || !s)
        return;
    const ui::Rect bounds = this->bounds();
    const double y0 = bounds.minY();
    const double h = bounds.height();
    const CMTime now = s->getCurrentTime();
    const double fl = b->getFloorChannel().getValueAsDouble(now);
    const double ce = b->getCeilingChannel().getValueAsDouble(now);
    drawUpright(painter, graphImage("M_AudioBehaviorGraph_Track"), dirty.intersection(bounds));
    const ui::Image fill = graphImage("M_AudioBehaviorGraph_OutputVerticalFill_HUD_Normal");
    drawUpright(painter, fill, ui::Rect(0, y0 + h * fl, fill.size().width, (ce - fl) * h));
    const ui::Image floorHandle = graphImage("M_AudioBehaviorGraph_HandleUp");
    const ui::Image ceilingHandle = graphImage("M_AudioBehaviorGraph_HandleDown");
    drawUpright(painter, floorHandle,
                ui::Rect(0, y0 + h * fl, floorHandle.size().width, floorHandle.size().height));
    drawUpright(painter, ceilingHandle,
                ui::Rect(0, y0 + h * ce - ceilingHandle.size().height, ceilingHandle.size().width,
                         ceilingHandle.size().height));
}

void QVAudioBHGraphGutterV::mouseDown(const ui::Event& e)
{
    QVAudioBehavior* b = behavior();
    QVScene* s = scene();
    if (!b || !s)
        return;
    _startingLocation = location(e);
    // A collapsed gutter has no height to drag along.
    if (!(bounds().height() >= 1))
        return;
    const CMTime now = s->getCurrentTime();
    _selectedChannel = nullptr;
    // The second box wins where both hold the point.
    if (floorHandleBox().contains(_startingLocation))
        _selectedChannel = &b->getFloorChannel();
    if (ceilingHandleBox().contains(_startingLocation))
        _selectedChannel = &b->getCeilingChannel();
    if (!_selectedChannel)
        return;
    _startingValue = _selectedChannel->getValueAsDouble(now);
    s->startCaptureModifiedChannels(QVLocalizedString(KWString("Undo Audio Graph Move")));
    if (_selectedChannel->isAnimated() && _selectedChannel->hasKeypointAt(now))
        _selectedChannel->addKeypointAt(now);
    setNeedsDisplay();
    if (_pDocument)
        _pDocument->postNotification(8);
}

void QVAudioBHGraphGutterV::mouseDragged(const ui::Event& e)
{
    QVScene* s = scene();
    if (!behavior() || !s || !_selectedChannel)
        return;
    const ui::Point p = location(e);
    const double v = std::clamp((p.y - _startingLocation.y) / bounds().height() + _startingValue, 0.0, 1.0);
    if (!std::isfinite(v))
        return;
    _selectedChannel->setValue(s->getCurrentTime(), v, false);
    setNeedsDisplay();
    if (_pDocument)
        _pDocument->postNotification(4);
}

void QVAudioBHGraphGutterV::mouseUp(const ui::Event& e)
{
    (void)e;
    if (!_selectedChannel)
        return;
    if (QVScene* s = scene())
        s->endCaptureModifiedChannels();
    setNeedsDisplay();
    _selectedChannel = nullptr;
    if (_pDocument)
        _pDocument->postNotification(8);
}
