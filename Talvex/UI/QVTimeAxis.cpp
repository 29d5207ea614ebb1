/*
 * Draws the time ruler and turns mouse drags on it into scrubbing or a range selection. Times and
 * scale come from the timing coordinator; a time in seconds multiplied by pixels per second is an
 * x coordinate, and scrolling moves the bounds origin to the start of the display range. A press
 * with Command and Option selects a range when a target is set, and other presses go to the base
 * class. During a drag mouseDragged keeps the event and asks for autoscroll,
 * timeDisplayRangeModified replays that event once the display has moved, and mouseUp ends both.
 */
#include <Talvex/UI/QVTimeAxis.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/KWImageForResource.h>
#include <Talvex/UI/QVFrameIterator.h>
#include <Talvex/UI/state/QVTimeMarkerSet.h>
#include <Talvex/UI/QVTimecodeFormatter.h>
#include <Talvex/UI/QVTimingCoordinator.h>

#include <cmtime/CMTimeHelpers.h>
#include <ui/Application.h>
#include <ui/Backend.h>
#include <ui/Menu.h>
#include <ui/Painter.h>
#include <ui/TextStyle.h>
#include <ui/Window.h>
#include <widgetry/WGFont.h>

#include <cmath>

namespace {

constexpr double kAxisEpsilon = 0.0000001;

// Rounds to the nearest whole pixel, halves upward. The epsilon lifts products that fall just
// short of a half through floating-point error: 2.49999999 gives 3, not 2.
double axisNearest(double v) { return std::floor(v + 0.5 + kAxisEpsilon); }

double axisSeconds(const CMTime& t) { return CMTimeGetSeconds(t); }

/// The marker colours by index (red, green, blue, purple, orange, yellow,
/// grey, cyan, magenta) at the light alpha of the ruler's ticks.
ui::Color lightMarkerColor(std::int32_t index)
{
    static constexpr ui::Color colors[9] = {
        ui::Color::rgb(0.85, 0.16, 0.16, 0.25), ui::Color::rgb(0.20, 0.75, 0.25, 0.25),
        ui::Color::rgb(0.22, 0.40, 0.95, 0.25), ui::Color::rgb(0.60, 0.30, 0.85, 0.25),
        ui::Color::rgb(0.95, 0.55, 0.10, 0.25), ui::Color::rgb(0.95, 0.85, 0.15, 0.25),
        ui::Color::rgb(0.55, 0.55, 0.55, 0.25), ui::Color::rgb(0.15, 0.80, 0.85, 0.25),
        ui::Color::rgb(0.90, 0.25, 0.80, 0.25)};
    // Any index is brought into 0 to 8, negative ones included: 9 gives 0, and -1 gives (-1 + 9) %
    // 9 = 8. A plain remainder would leave -1 and read before the table.
    const std::int32_t i = ((index % 9) + 9) % 9;
    return colors[i];
}

std::shared_ptr<ui::Image> sharedImage(const char* name)
{
    // An image that cannot be loaded becomes a null pointer, so holders need test just the
    // pointer.
    auto image = std::make_shared<ui::Image>(KWImageForResource(name));
    return image->isNull() ? nullptr : image;
}

const std::shared_ptr<ui::Image>& inImage()
{
    // Loaded on first use and then shared by all rulers. A failed load is kept as well and is not
    // tried again.
    static const std::shared_ptr<ui::Image> image = sharedImage("M_Timeline_Marker-PlayRangeIn");
    return image;
}

const std::shared_ptr<ui::Image>& outImage()
{
    static const std::shared_ptr<ui::Image> image = sharedImage("M_Timeline_Marker-PlayRangeOut");
    return image;
}

} // namespace

QVTimeAxis::QVTimeAxis(const ui::Rect& frame) : QVTimebarViewBase(frame)
{
    _formatter = std::make_shared<QVTimecodeFormatter>();
    // No real scale is 0, so the first change of the display range takes the full redraw and
    // records the scale.
    _lastPixelsPerSecond = 0.0;
    _scrubbing = false;
    _displayTimecode = QVPreferenceManager::Instance()->getDisplayTimecode();
    _inPointImage = inImage();
    _outPointImage = outImage();
}

QVTimeAxis::~QVTimeAxis()
{
    // A coordinator that outlives the ruler must not tell it anything more.
    if (_timingCoordinator)
        _timingCoordinator->removeView(this);
}

// Null is accepted: drawMidground then draws the ticks without labels.
void QVTimeAxis::setFormatter(std::shared_ptr<QVTimecodeFormatter> formatter) { _formatter = std::move(formatter); }

void QVTimeAxis::setRangeSelection(const KWTimeRange* range)
{
    // Changes or clears a selection that exists; a range given while there is none is ignored. New
    // selections begin in mouseDown.
    if (range && _selectedRange) {
        *_selectedRange = *range;
        setNeedsDisplay();
    } else if (!range && _selectedRange) {
        setNeedsDisplay();
        _selectedRange.reset();
    }
}

// --- Passed to the coordinator ---------------------------------------------------------

CMTime QVTimeAxis::getSecondsPerPixel()
{
    // Without a coordinator this and the getters below answer zero, false, null or a default
    // range, and the setters do nothing. Drawing has to allow for a scale of 0.
    return _timingCoordinator ? _timingCoordinator->getSecondsPerPixel() : kCMTimeZero;
}

double QVTimeAxis::getPixelsPerSecond() { return _timingCoordinator ? _timingCoordinator->getPixelsPerSecond() : 0.0; }

KWTimeRange QVTimeAxis::getDisplayRange()
{
    return _timingCoordinator ? _timingCoordinator->getDisplayRange() : KWTimeRange();
}

KWTimeRange QVTimeAxis::getActiveRange()
{
    return _timingCoordinator ? _timingCoordinator->getActiveRange().value_or(KWTimeRange()) : KWTimeRange();
}

KWTimeRange QVTimeAxis::getTotalRange()
{
    return _timingCoordinator ? _timingCoordinator->getTotalRange().value_or(KWTimeRange()) : KWTimeRange();
}

CMTime QVTimeAxis::getCurrentTime() { return _timingCoordinator ? _timingCoordinator->getCurrentTime() : kCMTimeZero; }

void QVTimeAxis::setCurrentTime(const CMTime& time)
{
    if (_timingCoordinator)
        _timingCoordinator->setCurrentTime(time);
}

KWTimeRange QVTimeAxis::getPlayRange()
{
    return _timingCoordinator ? _timingCoordinator->getPlayRange().value_or(KWTimeRange()) : KWTimeRange();
}

void QVTimeAxis::setPlayRange(const KWTimeRange& range)
{
    if (_timingCoordinator)
        _timingCoordinator->setPlayRange(range);
}

void QVTimeAxis::addPlayRangeToUndo(const KWString& undoName)
{
    if (_timingCoordinator)
        _timingCoordinator->addPlayRangeToUndo(undoName);
}

bool QVTimeAxis::isPlaying() { return _timingCoordinator && _timingCoordinator->isPlaying(); }

void QVTimeAxis::play()
{
    if (_timingCoordinator)
        _timingCoordinator->play();
}

void QVTimeAxis::pause()
{
    if (_timingCoordinator)
        _timingCoordinator->pause();
}

QVDocument* QVTimeAxis::currentQVDocument() { return _timingCoordinator ? _timingCoordinator->document() : nullptr; }

const ui::Image* QVTimeAxis::inPointImage() const { return _inPointImage.get(); }

const ui::Image* QVTimeAxis::outPointImage() const { return _outPointImage.get(); }

// The inset moves the top and bottom edges and leaves x alone, so x coordinates mean the same here
// as in bounds().
ui::Rect QVTimeAxis::controlBounds() const { return bounds().insetBy(0, 5); }

// --- Drawing ----------------------------------------------------------------------------

void QVTimeAxis::draw(ui::Painter& painter, const ui::Rect& dirty)
{
    const bool timecode = QVPreferenceManager::Instance()->getDisplayTimecode();
    // A cached picture still shows labels in the old format after the preference changes, so it is
    // marked for redrawing before the base class draws.
    if (_useViewRectCache && timecode != _displayTimecode) {
        _displayTimecode = timecode;
        _viewRectCacheNeedsRedraw = true;
    }
    QVTimebarViewBase::draw(painter, dirty);
}

void QVTimeAxis::drawBackground(ui::Painter& painter, const ui::Rect& rect)
{
    painter.save();
    painter.setFillColor(kBackgroundColor);
    painter.fillRect(rect);
    painter.restore();
    drawCachedRange(painter, rect);
}

void QVTimeAxis::drawMidground(ui::Painter& painter, const ui::Rect& rect)
{
    if (!_timingCoordinator)
        return;
    QVTimingCoordinator& coordinator = *_timingCoordinator;
    const CMTime labelStep = coordinator.getSecondsPerTextStep();
    const CMTime minorStep = coordinator.getSecondsPerStep();
    // Both loops below advance by these steps, and a step of zero or less would not move them to
    // the right.
    if (CMTimeCompare(labelStep, kCMTimeZero) <= 0 || CMTimeCompare(minorStep, kCMTimeZero) <= 0)
        return;
    const CMTime spp = coordinator.getSecondsPerPixel();
    const double pps = coordinator.getPixelsPerSecond();
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // scales; isfinite then rejects infinity.
    if (!(pps > 0) || !std::isfinite(pps))
        return;
    const CMTime frame = frameDuration();
    const ui::Rect b = bounds();
    const ui::Rect control = controlBounds();
    // Drawing starts at the left edge of the dirty area rather than of the view, which skips ticks
    // and labels further left.
    const double x0 = rect.minX();
    QVFrameIterator it(minorStep, coordinator.getSecondsPerBigStep(), labelStep);

    painter.save();
    painter.setLineWidth(1);

    // Ticks, brighter on the label steps.
    it.setFrameModStep(CMTimeMultiplyByFloat64(spp, x0));
    // The first x just lets the loop begin; the body replaces it with the position of the
    // iterator's current step. The test therefore sees the tick already drawn, and the last one
    // may fall beyond the right edge.
    for (double x = b.minX(); x < b.maxX();) {
        painter.setStrokeColor(it.isTextFrame() ? kLabelTickColor : kMinorTickColor);
        x = axisSeconds(it.current) * pps;
        // The half pixel centres a line of width 1 on one pixel column: a tick at 1.5 s and 100
        // pixels per second is drawn at 150.5. On a whole coordinate it would straddle two
        // columns.
        const double px = axisNearest(x) + 0.5;
        painter.strokeLine({px, control.minY()}, {px, control.maxY()});
        const CMTime before = it.current;
        // Ends the loop if the time does not grow, which would otherwise repeat the same tick
        // without end.
        if (CMTimeCompare(it.nextFrame(), before) <= 0)
            break;
    }

    // Labels, one beyond the right edge so that a cut label is completed.
    ui::TextAttributes attrs;
    attrs.font = WGFont::systemFontOfSize(kLabelFontSize);
    attrs.font.weight = 300;
    attrs.color = kLabelTextColor;
    // Adding half a frame before rounding down gives the nearest frame: a left edge at 4.6 frames
    // becomes 5.1 and then 5, one at 4.4 becomes 4.9 and then 4. The iterator then starts from a
    // whole frame.
    it.setFrameModTextStep(KW_CMTimeFloorToSampleDuration(
        KW_CMTimeSaferAdd(CMTimeMultiplyByFloat64(spp, x0), KW_CMTimeHalve(frame)), frame));
    // The distance between labels in pixels: a step of 2 s at 50 pixels per second gives 100.
    const double labelWidth = axisSeconds(labelStep) * pps;
    for (double x = b.minX(); x < b.maxX() + labelWidth;) {
        x = axisNearest(axisSeconds(it.current) * pps) + kLabelOffsetX;
        if (_formatter) {
            // The formatter takes a frame number, not seconds: 2 s with frames of 1/30 s is passed
            // as 60.
            const double frames = KW_CMTimeDivideToFloat64(it.current, frame);
            // A formatter that gives no text leaves a gap, and the loop goes on. The box is at
            // least 40 wide even when the labels stand closer together.
            if (std::optional<std::string> text = _formatter->stringForObjectValue(frames))
                painter.drawText(*text, ui::Rect(x, kLabelY + b.minY(), std::max(labelWidth, 40.0), 14), attrs);
        }
        const CMTime before = it.current;
        if (CMTimeCompare(it.nextTextFrame(), before) <= 0)
            break;
    }

    // Project markers as short ticks from the top.
    QVDocument* document = currentQVDocument();
    QVScene* scene = document ? document->getScene() : nullptr;
    const QVTimeMarkerSet* markers = scene ? scene->getRootChannel()->getTimeMarkers() : nullptr;
    if (_drawMarkers && markers && !markers->empty()) {
        for (const QVTimeMarker& marker : *markers) {
            // Aligned to the pixels of the screen so that the short line stays sharp at any scale.
            const ui::Point p = backingAlignedPoint({axisSeconds(marker.range.start) * pps, b.minY()});
            painter.setStrokeColor(lightMarkerColor(marker.color));
            painter.strokeLine(p, {p.x, b.minY() + kMarkerTickLength});
        }
    }

    // The band outside the play range.
    const ui::Rect begin = playRangeBeginRect();
    const ui::Rect end = playRangeEndRect();
    painter.setFillColor(kPlayRangeBandColor);
    // The band runs kHandleOverlap pixels in under the handle, so no gap shows between the two.
    // The right-hand band does the same from the other side.
    const double left = begin.maxX() - kHandleOverlap;
    // When the play range begins left of the view there is nothing to cover, and the width would
    // be negative.
    if (left > b.minX())
        painter.fillRect(ui::Rect(b.minX(), b.minY(), left - b.minX(), b.height()));
    const double right = end.minX() + kHandleOverlap;
    if (right < b.maxX())
        painter.fillRect(ui::Rect(right, b.minY(), b.maxX() - right, b.height()));
    painter.restore();
}

void QVTimeAxis::drawForeground(ui::Painter& painter, const ui::Rect& rect)
{
    QVTimebarViewBase::drawForeground(painter, rect);
    if (!_selectedRange)
        return;
    const double pps = getPixelsPerSecond();
    const ui::Rect control = controlBounds();
    // Both ends are rounded and the width is their difference, so the right edge does not wander
    // against the ticks as it would if the width were rounded by itself.
    const double x0 = axisNearest(axisSeconds(_selectedRange->start) * pps);
    // A selection that has just begun has zero duration and is drawn one pixel wide so that it can
    // be seen.
    const double width = CMTimeCompare(_selectedRange->duration, kCMTimeZero) > 0
                             ? axisNearest(axisSeconds(_selectedRange->getEnd()) * pps) - x0
                             : 1.0;
    painter.save();
    painter.setFillColor(ContextSpecificAdditions::qvTimeAxisSelectedRangeColor());
    painter.fillRect(ui::Rect(x0, control.minY(), width, control.height()));
    painter.setStrokeColor(ContextSpecificAdditions::qvTimeAxisSelectedRangeOutlineColor());
    painter.setLineWidth(1);
    painter.strokeLine({x0 + 0.5, control.minY()}, {x0 + 0.5, control.maxY()});
    // The right outline lies on the last filled column: x0 100 and width 20 put the lines at 100.5
    // and 119.5. With width 1 both fall on 100.5.
    painter.strokeLine({x0 + 0.5 + width - 1, control.minY()}, {x0 + 0.5 + width - 1, control.maxY()});
    painter.restore();
}

void QVTimeAxis::drawPlayhead(ui::Painter&, const ui::Rect&) {}

void QVTimeAxis::drawPlayRangeHandles(ui::Painter&) {}

// --- Scrolling and zooming -----------------------------------------------------------------

void QVTimeAxis::timeDisplayRangeModified()
{
    if (!_timingCoordinator)
        return;
    const double pps = _timingCoordinator->getPixelsPerSecond();
    // The new left edge in pixels: a display that starts at 3 s with 100 pixels per second puts it
    // at 300.
    const double newX = axisNearest(axisSeconds(_timingCoordinator->getDisplayRange().start) * pps);
    const double oldX = bounds().minX();
    // A picture kept for the old display range no longer fits the new one.
    _useViewRectCache = false;
    _viewRectCacheNeedsRedraw = true;
    const ui::Rect b = bounds();
    // Pixels can be kept only while the scale is the same; after a zoom the whole ruler is drawn
    // again.
    if (_useScrollRect && std::fabs(pps - _lastPixelsPerSecond) < kAxisEpsilon) {
        const double dx = oldX - newX;
        if (std::fabs(dx) < kAxisEpsilon)
            return;
        // The pixels that stay in view keep their content: only the strip
        // that scrolls in is drawn again.
        const ui::Rect pending = dirtyRect();
        // The area that was already dirty was saved first, because clearNeedsDisplay drops it
        // along with whatever the move marked; it is then marked again.
        setBoundsOrigin({newX, b.minY()});
        clearNeedsDisplay();
        if (!pending.isEmpty())
            setNeedsDisplayInRect(pending);
        // A negative dx means the display moved to later times and the new strip is on the right.
        // From 300 to 320 with a width of 800, dx is -20 and the strip starts at 320 + 800 - 20 =
        // 1100, 20 wide. The opposite move uncovers 20 pixels at the left edge.
        if (dx < 0)
            setNeedsDisplayInRect(ui::Rect(newX + b.width() + dx, b.minY(), -dx, b.height()));
        else
            setNeedsDisplayInRect(ui::Rect(newX, b.minY(), dx, b.height()));
        // The rectangle of the current time is drawn again even when it lies in the part that was
        // kept.
        if (!_currentTimeRect.isEmpty())
            setNeedsDisplayInRect(_currentTimeRect);
    } else {
        setBoundsOrigin({newX, b.minY()});
        setNeedsDisplay();
        _lastPixelsPerSecond = pps;
    }
    // A drag under a held pointer follows the time that moved under it; the
    // step runs once the bounds show the new display, so the time is the one
    // under the pointer now.
    if (_lastEvent) {
        // Copied, so the event stays valid should the stored one be reset during the call.
        // qv_mouseDragged is used because mouseDragged would store the event and set the
        // autoscroll again.
        const ui::Event held = *_lastEvent;
        qv_mouseDragged(held);
    }
}

void QVTimeAxis::frameDidChange(const ui::Rect&)
{
    if (_timingCoordinator)
        _timingCoordinator->masterViewNotify(this);
}

// --- Mouse ------------------------------------------------------------------------------

CMTime QVTimeAxis::rangeTimeForEvent(const ui::Event& e)
{
    const ui::Point p = convertFromWindow(e.locationInWindow);
    const double x = p.x - (controlBounds().minX() - bounds().minX());
    // Kept as a side effect: mouseDragged measures the autoscroll distance from this point.
    _currentLocation = p;
    return timeAtX(x);
}

KWTimeRange QVTimeAxis::rangeFromStartTo(const CMTime& t)
{
    // The frame under the pointer is part of the range, in either direction. From frame 10 to 14
    // the range starts at 10 and lasts 5 frames; back to frame 6 it starts at 6 and lasts 5;
    // without movement it lasts 1.
    const CMTime start = CMTimeMinimum(t, _startingTime);
    const CMTime later = CMTimeMaximum(t, _startingTime);
    return KWTimeRange(start, KW_CMTimeSaferAdd(KW_CMTimeSaferSubtract(later, start), frameDuration()));
}

void QVTimeAxis::mouseMoved(const ui::Event& e)
{
    if (ui::Responder* next = nextResponder())
        next->mouseMoved(e);
}

void QVTimeAxis::mouseDown(const ui::Event& e)
{
    // Held from the press until mouseUp, which must release it again.
    if (_timingCoordinator)
        _timingCoordinator->setPreventCurrentTimeScrolling(true);
    _scrubbing = true;
    const ui::ModifierFlags both = ui::kCommandKeyMask | ui::kOptionKeyMask;
    // Both keys are needed, and without a target the press is treated as an ordinary one.
    if (_rangeSelectionTarget && (e.modifierFlags & both) == both) {
        const CMTime t = rangeTimeForEvent(e);
        // The fixed end of the range; rangeFromStartTo measures later pointer positions against
        // it.
        _startingTime = t;
        _selectedRange = std::make_unique<KWTimeRange>(t, kCMTimeZero);
        _selectingRange = true;
        if (QVDocument* document = currentQVDocument()) {
            if (QVScene* scene = document->getScene())
                scene->clearSelection();
            document->postNotification(0x20);
        }
        // The second argument tells the target whether the range is final: false here and while
        // dragging, true from mouseUp.
        _rangeSelectionTarget->timeRangeSelection(_selectedRange.get(), false);
        _useViewRectCache = false;
        _viewRectCacheNeedsRedraw = true;
        setNeedsDisplay();
        return;
    }
    // An ordinary press drops the range, and the target is told so with a null range.
    _selectedRange.reset();
    if (_rangeSelectionTarget)
        _rangeSelectionTarget->timeRangeSelection(nullptr, true);
    _useViewRectCache = false;
    _viewRectCacheNeedsRedraw = true;
    setNeedsDisplay();
    QVTimebarViewBase::mouseDown(e);
}

// Returns whether a drag is under way here, so that mouseDragged starts autoscroll for a moved
// item or a growing range but not for a drag that moves nothing.
bool QVTimeAxis::qv_mouseDragged(const ui::Event& e)
{
    if (_selectingRange) {
        const KWTimeRange range = rangeFromStartTo(rangeTimeForEvent(e));
        _selectedRange = std::make_unique<KWTimeRange>(range);
        if (_rangeSelectionTarget)
            _rangeSelectionTarget->timeRangeSelection(_selectedRange.get(), false);
        setNeedsDisplay();
        return true;
    }
    QVTimebarViewBase::mouseDragged(e);
    return _moving != kMovingNone;
}

void QVTimeAxis::mouseDragged(const ui::Event& e)
{
    if (!qv_mouseDragged(e))
        return;
    // Kept so that timeDisplayRangeModified can replay the drag while the pointer is held still
    // and the display scrolls beneath it.
    _lastEvent = e;
    if (!_timingCoordinator)
        return;
    const ui::Rect b = bounds();
    double amount = 0;
    // The amount is the signed distance past the edge. With bounds from 300 and a width of 800, x
    // 290 gives -10 and x 1120 gives 1120 - 1099 = 21. Leaving the ruler just above or below gives
    // 0.
    if (!b.contains(_currentLocation)) {
        if (_currentLocation.x < b.minX())
            amount = _currentLocation.x - b.minX();
        else if (_currentLocation.x > b.minX() + b.width() - 1)
            amount = _currentLocation.x - (b.minX() + b.width() - 1);
    }
    _timingCoordinator->horizontalAutoscroll(amount);
}

void QVTimeAxis::mouseUp(const ui::Event& e)
{
    _scrubbing = false;
    if (_selectingRange) {
        // Worked out once more from the release point, as the pointer may have moved since the
        // last drag event.
        const KWTimeRange range = rangeFromStartTo(rangeTimeForEvent(e));
        _selectedRange = std::make_unique<KWTimeRange>(range);
        if (_rangeSelectionTarget)
            _rangeSelectionTarget->timeRangeSelection(_selectedRange.get(), true);
        _selectingRange = false;
        setNeedsDisplay();
    } else {
        QVTimebarViewBase::mouseUp(e);
    }
    // A stored event left behind would make the next change of the display range continue a drag
    // that has ended.
    _lastEvent.reset();
    if (_timingCoordinator) {
        _timingCoordinator->horizontalAutoscroll(0);
        _timingCoordinator->setPreventCurrentTimeScrolling(false);
    }
}

// The order matters, because menuForEvent finds the items by index, separators included: 0 and 1
// are the display formats, 4 fits the play range and 6 resets it.
std::shared_ptr<ui::Menu> QVTimeAxis::makeRulerMenu()
{
    auto menu = std::make_shared<ui::Menu>();
    menu->addItem(QVLocalizedString("Time Ruler Menu Show Timecode").toUTF8(), "frameDisplayTimecode:");
    menu->addItem(QVLocalizedString("Time Ruler Menu Show Frames").toUTF8(), "frameDisplayFrames:");
    menu->addItem(ui::MenuItem::separator());
    menu->addItem(QVLocalizedString("Time Ruler Menu Fit Project Duration").toUTF8(),
                  "resetDisplayRangeToProjectDuration:");
    menu->addItem(QVLocalizedString("Time Ruler Menu Fit Play Range").toUTF8(), "resetDisplayRangeToPlayRange:");
    menu->addItem(ui::MenuItem::separator());
    menu->addItem(QVLocalizedString("Time Ruler Menu Reset Play Range").toUTF8(), "resetPlayRangeToProjectDuration:");
    return menu;
}

void QVTimeAxis::rightMouseDown(const ui::Event& e)
{
    // Called for its effect too: it brings the check marks and enabled states up to date before
    // the menu opens. Without a menu the click does nothing.
    if (!menuForEvent(e))
        return;
    if (ui::Window* w = window())
        w->application().backend().popUpContextMenu(_menu, *w, e.locationInWindow);
}

ui::Menu* QVTimeAxis::menuForEvent(const ui::Event&)
{
    if (!_menu)
        return nullptr;
    const auto& items = _menu->items();
    const bool timecode = QVPreferenceManager::Instance()->getDisplayTimecode();
    const bool hasPlayRange = CMTimeCompare(getPlayRange().duration, kCMTimeZero) != 0;
    // Each index is checked against the size, so a menu with fewer items can be used.
    if (items.size() > 0)
        items[0]->setState(timecode ? ui::ControlState::on : ui::ControlState::off);
    if (items.size() > 1)
        items[1]->setState(timecode ? ui::ControlState::off : ui::ControlState::on);
    if (items.size() > 4)
        items[4]->setEnabled(hasPlayRange);
    if (items.size() > 6)
        items[6]->setEnabled(hasPlayRange);
    return _menu.get();
}

void QVTimeAxis::notify(std::uint32_t flags)
{
    QVTimebarViewBase::notify(flags);
    // Either bit is enough. With markers hidden the ruler shows nothing that these changes affect,
    // so no redraw is asked for.
    if ((flags & (0x200u | 0x400u)) && _drawMarkers) {
        _viewRectCacheNeedsRedraw = true;
        setNeedsDisplay();
    }
}

void QVTimeAxis::postFrameChanged(bool done)
{
    // The base class goes first, so the target is told after the ruler's own handling is done.
    QVTimebarViewBase::postFrameChanged(done);
    if (_frameChangedTarget)
        _frameChangedTarget->currentFrameChanged();
}
