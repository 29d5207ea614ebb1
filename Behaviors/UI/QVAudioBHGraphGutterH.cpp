/*
 * Maps the two frequency channels to x positions and back through QVAudioBHFrequencyAxis, for
 * drawing, hit testing and dragging. A press picks a channel and stores its position on the axis,
 * and the base class then opens the undo capture. Moves turn the shifted position back into a
 * frequency, limit it and hand it to writeDragValue. The base class's mouseUp ends the drag, so
 * `_selectedChannel` has to stay set from press to release.
 */
#include "QVAudioBHGraphGutterH.h"

#include <Talvex/Behaviors/QVAudioBehavior.h>
#include <Talvex/CompositorObject/QVScene.h>

#include <paramlink/QVChannelUint32.h>

#include <ui/Event.h>
#include <ui/Painter.h>

#include <algorithm>

QVAudioBHGraphGutterH::~QVAudioBHGraphGutterH() = default;

ui::Rect QVAudioBHGraphGutterH::handleBox(bool upper) const
{
    QVAudioBehavior* b = behavior();
    QVScene* s = scene();
    if (!b || !s)
        return ui::Rect();
    const ui::Rect bounds = this->bounds();
    const QVAudioBHFrequencyAxis axis = QVAudioBHFrequencyAxis::of(*b);
    const double scale = axis.scale(bounds.width(), false);
    const QVChannelUint32& channel = upper ? b->getHighFrequencyChannel() : b->getLowFrequencyChannel();
    const double x = axis.x(channel.getValueAsDouble(s->getCurrentTime()), scale);
    // Both boxes lie inside the band: with x at 100 the low handle spans 100 to 108 and the high
    // one 92 to 100.
    return ui::Rect(bounds.minX() + x - (upper ? kHandleSize : 0), 0, kHandleSize, kHandleSize);
}

ui::Rect QVAudioBHGraphGutterH::lowHandleBox() const
{
    return handleBox(false);
}

ui::Rect QVAudioBHGraphGutterH::highHandleBox() const
{
    return handleBox(true);
}

void QVAudioBHGraphGutterH::draw(ui::Painter& painter, const ui::Rect& dirty)
{
    (void)dirty;
    QVAudioBehavior* b = behavior();
    QVScene* s = scene();
    if (!b || !s)
        return;
    const ui::Rect bounds = this->bounds();
    drawUpright(painter, graphImage("M_AudioBehaviorGraph_Track"), bounds);
    const QVAudioBHFrequencyAxis axis = QVAudioBHFrequencyAxis::of(*b);
    const double scale = axis.scale(bounds.width(), false);
    const CMTime now = s->getCurrentTime();
    const double xl = bounds.minX() + axis.x(b->getLowFrequencyChannel().getValueAsDouble(now), scale);
    const double xh = bounds.minX() + axis.x(b->getHighFrequencyChannel().getValueAsDouble(now), scale);
    const ui::Image fill = graphImage("M_AudioBehaviorGraph_OutputFill_HUD_Normal");
    drawUpright(painter, fill, integral(ui::Rect(xl, 0, xh - xl, fill.size().height)));
    const ui::Image lowHandle = graphImage("M_AudioBehaviorGraph_HandleRight");
    const ui::Image highHandle = graphImage("M_AudioBehaviorGraph_HandleLeft");
    const ui::Size handle = lowHandle.size();
    // The handles go on top of the fill, and the high one last, so it covers the low one in a
    // narrow band just as it wins the press in mouseDown.
    drawUpright(painter, lowHandle, integral(ui::Rect(xl, 0, handle.width, handle.height)));
    drawUpright(painter, highHandle, integral(ui::Rect(xh - handle.width, 0, handle.width, handle.height)));
}

void QVAudioBHGraphGutterH::mouseDown(const ui::Event& e)
{
    QVAudioBehavior* b = behavior();
    QVScene* s = scene();
    if (!b || !s)
        return;
    _startingLocation = location(e);
    // A collapsed gutter has no axis to drag along.
    if (!(bounds().width() >= 1))
        return;
    const ui::Rect bounds = this->bounds();
    const QVAudioBHFrequencyAxis axis = QVAudioBHFrequencyAxis::of(*b);
    const double scale = axis.scale(bounds.width(), false);
    const CMTime now = s->getCurrentTime();
    // Cleared before the hit tests, so a press outside both boxes leaves nothing picked and later
    // drag events return early.
    _selectedChannel = nullptr;
    // The second box wins where both hold the point.
    if (lowHandleBox().contains(_startingLocation)) {
        _selectedChannel = &b->getLowFrequencyChannel();
        // Kept as a position on the axis, not as a frequency, because mouseDragged adds the
        // pointer's travel to it before converting.
        _startingValue = axis.x(_selectedChannel->getValueAsDouble(now), scale);
    }
    if (highHandleBox().contains(_startingLocation)) {
        _selectedChannel = &b->getHighFrequencyChannel();
        _startingValue = axis.x(_selectedChannel->getValueAsDouble(now), scale);
    }
    if (_selectedChannel)
        beginDrag(*s, now);
}

void QVAudioBHGraphGutterH::mouseDragged(const ui::Event& e)
{
    QVAudioBehavior* b = behavior();
    QVScene* s = scene();
    if (!b || !s || !_selectedChannel)
        return;
    const QVAudioBHFrequencyAxis axis = QVAudioBHFrequencyAxis::of(*b);
    const double scale = axis.scale(bounds().width(), false);
    const ui::Point p = location(e);
    // Adding the travel to the starting position keeps the handle from jumping to the pointer:
    // pressed at 123 with the handle at 120, then dragged to 143, it converts 140, not 143.
    double f = axis.frequencyAt(p.x - _startingLocation.x + _startingValue, scale);
    const double lowest = _selectedChannel->getSliderMin();
    if (f < lowest)
        f = lowest;
    else
        f = std::min(f, _selectedChannel->getSliderMax());
    writeDragValue(*s, f);
}
