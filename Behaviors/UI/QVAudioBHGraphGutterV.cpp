/*
 * Shows and edits the Floor and Ceiling channels, whose values are used directly as fractions of
 * the view's height. A press picks a channel and stores its value, then the base class opens the
 * undo capture. Each move adds the pointer's travel, divided by the height, to that stored value
 * and writes the result through writeDragValue. The base class's mouseUp ends the drag.
 */
#include "QVAudioBHGraphGutterV.h"

#include <Talvex/Behaviors/QVAudioBehavior.h>
#include <Talvex/CompositorObject/QVScene.h>

#include <paramlink/QVChannelDouble.h>

#include <ui/Event.h>
#include <ui/Painter.h>

#include <algorithm>

QVAudioBHGraphGutterV::~QVAudioBHGraphGutterV() = default;

ui::Rect QVAudioBHGraphGutterV::handleBox(bool upper) const
{
    QVAudioBehavior* b = behavior();
    QVScene* s = scene();
    if (!b || !s)
        return ui::Rect();
    const ui::Rect bounds = this->bounds();
    const QVChannelDouble& channel = upper ? b->getCeilingChannel() : b->getFloorChannel();
    const double y = bounds.height() * channel.getValueAsDouble(s->getCurrentTime());
    // The boxes lie inside the window: in a 200 high view starting at 0, a floor of 0.25 gives a
    // box from 50 to 58, and a ceiling of 0.75 one from 142 to 150.
    return ui::Rect(0, bounds.minY() + y - (upper ? kHandleSize : 0), kHandleSize, kHandleSize);
}

ui::Rect QVAudioBHGraphGutterV::floorHandleBox() const
{
    return handleBox(false);
}

ui::Rect QVAudioBHGraphGutterV::ceilingHandleBox() const
{
    return handleBox(true);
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
    // The ceiling image hangs down from its value by its own height, so its top edge marks the
    // value, while the floor image starts at its value.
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
    // beginDrag uses the picked channel without a null test, so a press that misses both handles
    // must stop here.
    if (!_selectedChannel)
        return;
    _startingValue = _selectedChannel->getValueAsDouble(now);
    beginDrag(*s, now);
}

void QVAudioBHGraphGutterV::mouseDragged(const ui::Event& e)
{
    QVScene* s = scene();
    if (!behavior() || !s || !_selectedChannel)
        return;
    const ui::Point p = location(e);
    // The travel is measured from the press, not from the last move: with a height of 200 and a
    // start of 0.8, a pointer 40 lower gives -40 / 200 + 0.8 = 0.6.
    const double v = std::clamp((p.y - _startingLocation.y) / bounds().height() + _startingValue, 0.0, 1.0);
    writeDragValue(*s, v);
}
