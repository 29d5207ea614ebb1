/*
 * Implements a row of segments that can carry an image, a label, a menu or a hosted slider, and a
 * one-segment variant that edits a timecode. rectForSegment is the common source of geometry for
 * hit testing, drawing, tool tips and slider layout. Drawing goes from the control to its cell,
 * which calls back into drawSegments or drawField, so a replaced cell can change the look. The
 * timecode variant replaces the mouse handling with dragging and typing, and both report changes
 * through sendAction.
 */
#include <widgetry/WGSegmentedControl.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGSlider.h>

#include <ui/Application.h>
#include <ui/Backend.h>
#include <ui/Path.h>
#include <ui/Window.h>

#include <ui/Color.h>
#include <ui/Event.h>
#include <ui/Menu.h>
#include <ui/Painter.h>
#include <ui/TextStyle.h>

#include <algorithm>
#include <cctype>
#include <cmath>

WGSegmentedControl::WGSegmentedControl(int segmentCount, const ui::Rect& frame) : ui::View(frame)
{
    setSegmentCount(segmentCount);
}

WGSegmentedControl::~WGSegmentedControl() = default;

// A negative count gives no segments. Existing segments keep their state when the count grows, and
// those past the end are dropped when it shrinks.
void WGSegmentedControl::setSegmentCount(int count) { _segments.resize(static_cast<std::size_t>(std::max(0, count))); }

// Changes this segment alone: others stay selected and no action is sent. Keeping a single
// selection is done in mouseDown.
void WGSegmentedControl::setSelected(bool selected, int index)
{
    segment(index).selected = selected;
    setNeedsDisplay();
}

// With several segments selected the lowest index is returned, and -1 when there is none.
int WGSegmentedControl::selectedSegment() const
{
    for (int i = 0; i < segmentCount(); ++i)
        if (_segments[static_cast<std::size_t>(i)].selected)
            return i;
    return -1;
}

// Menus are matched by identity, not by content; null never matches, even though segments without
// a menu hold null.
int WGSegmentedControl::segmentWithMenu(const ui::Menu* menu) const
{
    if (!menu)
        return -1;
    for (int i = 0; i < segmentCount(); ++i)
        if (segment(i).menu.get() == menu)
            return i;
    return -1;
}

void WGSegmentedControl::deselectSelectedSegment()
{
    const int selected = selectedSegment();
    if (selected >= 0)
        setSelected(false, selected);
}

void WGSegmentedControl::sendAction()
{
    if (_action)
        _action(*this);
}

// Segments lie side by side from the left edge, so the position is the sum of the widths before
// it. With widths 30, 40 and 50, segment 2 starts at x 70.
ui::Rect WGSegmentedControl::rectForSegment(int index) const
{
    const ui::Rect b = bounds();
    double x = b.minX();
    for (int i = 0; i < index; ++i)
        x += widthForSegment(i);
    return ui::Rect(x, b.minY(), widthForSegment(index), b.height());
}

int WGSegmentedControl::segmentAtPoint(ui::Point p) const
{
    for (int i = 0; i < segmentCount(); ++i) {
        const ui::Rect r = rectForSegment(i);
        // The right and bottom edges are excluded, so a point on the border of two segments
        // belongs to the right one.
        if (p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY())
            return i;
    }
    return -1;
}

void WGSegmentedControl::setSlider(std::shared_ptr<WGSlider> slider, int index)
{
    Segment& s = segment(index);
    // The old slider must leave the view hierarchy before its pointer is replaced, or it would
    // remain as a subview the segment no longer knows.
    if (s.slider)
        s.slider->removeFromSuperview();
    s.slider = std::move(slider);
    if (s.slider)
        addSubview(s.slider);
    tileSliders();
}

void WGSegmentedControl::tileSliders()
{
    for (int i = 0; i < segmentCount(); ++i) {
        const Segment& s = _segments[static_cast<std::size_t>(i)];
        if (!s.slider)
            continue;
        const ui::Rect r = rectForSegment(i);
        // Room is kept for an image when the segment has one or just names one; otherwise there is
        // a margin of 2. A segment 100 wide without an image gives its slider a width of 96, with
        // 2 free on each side.
        const double left = s.image.isNull() && s.imageName.empty() ? 2 : kSliderImageWidth;
        s.slider->setFrame(ui::Rect(r.minX() + left, r.minY(), std::max(0.0, r.width() - left - 2), r.height()));
    }
}

void WGSegmentedControl::frameDidChange(const ui::Rect&) { tileSliders(); }

// The point is not considered, so a segment with a menu opens it wherever it is pressed.
bool WGSegmentedControl::opensMenuAt(int index, ui::Point) const { return menuForSegment(index) != nullptr; }

// Opens the segment's menu if there is one, then updates the selection, then sends the action. A
// press outside the segments or on a disabled one does nothing.
void WGSegmentedControl::mouseDown(const ui::Event& e)
{
    const ui::Point p = convertFromWindow(e.locationInWindow);
    const int index = segmentAtPoint(p);
    if (index < 0 || !isEnabledForSegment(index))
        return;
    if (opensMenuAt(index, p)) {
        _openedMenu = menuForSegment(index);
        // A menu whose owner does not take the choice itself sends the
        // chosen item's command.
        if (!_openedMenu->hasChooseHandler())
            _openedMenu->setChooseHandler([](ui::Menu&, ui::MenuItem* item) {
                if (item)
                    WGPopUpButton::sendItemCommand(*item);
            });
        // Without an application or a window there is nowhere to show the menu, so it is just told
        // that it opened.
        if (ui::Application* app = ui::Application::shared(); app && window())
            app->backend().popUpMenu(*_openedMenu, *this, rectForSegment(index), -1);
        else
            _openedMenu->opened();
    }
    // In select-one mode pressing the selected segment leaves it selected; in other modes the
    // press toggles that segment alone.
    if (_trackingMode == kSelectOne) {
        for (int i = 0; i < segmentCount(); ++i)
            _segments[static_cast<std::size_t>(i)].selected = i == index;
        setNeedsDisplay();
    } else {
        setSelected(!isSelectedForSegment(index), index);
    }
    // The clicked segment and modifiers are stored before the action so its handler can read them.
    // The modifiers are cleared straight after and hold good only during the call.
    _clickedSegment = index;
    _actionModifiers = e.modifierFlags;
    sendAction();
    _actionModifiers = 0;
}

void WGSegmentedCell::drawWithFrame(ui::Painter& painter, const ui::Rect&, ui::View& controlView)
{
    // The cell is tied to the view it is drawing for on each pass. A view of another type draws
    // nothing, and the frame is not used because the control works from its own bounds.
    setControlView(&controlView);
    if (auto* control = dynamic_cast<WGSegmentedControl*>(&controlView))
        control->drawSegments(painter);
}

void WGSegmentedScrubberCell::drawWithFrame(ui::Painter& painter, const ui::Rect&, ui::View& controlView)
{
    setControlView(&controlView);
    if (auto* scrubber = dynamic_cast<WGSegmentedScrubber*>(&controlView))
        scrubber->drawField(painter);
}

WGSegmentedCell& WGSegmentedControl::cell()
{
    // The cell is made on first use, so one given to setCell earlier is kept and makeCell is not
    // called.
    if (!_cell) {
        _cell = makeCell();
        _cell->setControlView(this);
    }
    return *_cell;
}

void WGSegmentedControl::setCell(std::shared_ptr<WGSegmentedCell> cell)
{
    // Null is ignored, so a control that has a cell does not lose it.
    if (!cell)
        return;
    _cell = std::move(cell);
    _cell->setControlView(this);
    setNeedsDisplay();
}

void WGSegmentedControl::draw(ui::Painter& painter, const ui::Rect& dirty)
{
    ui::View::draw(painter, dirty);
    cell().drawWithFrame(painter, bounds(), *this);
}

// Paints each segment from back to front: selection, border, menu arrow, image, label. Disabled
// segments use the same shapes with lower opacity.
void WGSegmentedControl::drawSegments(ui::Painter& painter)
{
    for (int i = 0; i < segmentCount(); ++i) {
        const ui::Rect r = rectForSegment(i);
        const Segment& s = _segments[static_cast<std::size_t>(i)];
        if (s.selected) {
            painter.setFillColor(ui::Color::white(1, s.enabled ? 0.18 : 0.08));
            painter.fillRect(r);
        }
        if (_bordered) {
            painter.setStrokeColor(ui::Color::white(0, 0.6));
            painter.strokeRect(r);
        }
        // The arrow is left out when it would take half the segment or more.
        const bool indicator = s.showsMenuIndicator && s.menu && r.width() > 2 * kMenuIndicatorWidth;
        if (indicator) {
            // A small triangle pointing down at the foot of the right end.
            const double x = r.maxX() - kMenuIndicatorWidth + 1, y = r.maxY() - 7;
            ui::Path arrow;
            arrow.moveTo({x, y});
            arrow.lineTo({x + 5, y});
            arrow.lineTo({x + 2.5, y + 3});
            arrow.close();
            painter.setFillColor(ui::Color::white(0.88, s.enabled ? 0.9 : 0.35));
            painter.fill(arrow);
        }
        if (!s.image.isNull()) {
            const ui::Size size = s.image.size();
            // Beside a hosted slider the image keeps to the segment's left;
            // beside a menu indicator it is centred in what is left.
            const double imageWidth = s.slider      ? std::min(r.width(), kSliderImageWidth)
                                      : indicator ? r.width() - kMenuIndicatorWidth
                                                  : r.width();
            // Rounding puts the image on whole coordinates. An image 17 wide in a segment 30 wide
            // at x 0 would start at 6.5 and is placed at 7.
            const ui::Rect to(std::round(r.minX() + (imageWidth - size.width) / 2),
                              std::round(r.minY() + (r.height() - size.height) / 2), size.width, size.height);
            painter.drawImage(s.image, to, ui::Rect(), s.enabled ? 1 : 0.4, false, ui::Color::white(0.88));
        }
        if (!s.label.empty()) {
            ui::TextAttributes a;
            a.font.size = 11;
            a.color = ui::Color::white(0.88, s.enabled ? 1 : 0.4);
            a.alignment = ui::TextAlignment::centre;
            painter.drawText(s.label, r, a);
        }
    }
}

std::string WGSegmentedControl::toolTipAt(ui::Point p, ui::Rect* area) const
{
    const int index = segmentAtPoint(p);
    // A segment's own tip comes first, with the segment's rectangle as its area. Between segments,
    // or where the tip is empty, the base view answers. The area pointer may be null.
    if (index >= 0 && !segment(index).toolTip.empty()) {
        if (area)
            *area = rectForSegment(index);
        return segment(index).toolTip;
    }
    return ui::View::toolTipAt(p, area);
}

WGSegmentedScrubber::WGSegmentedScrubber(const ui::Rect& frame) : WGSegmentedControl(1, frame) {}

WGSegmentedScrubber::~WGSegmentedScrubber() = default;

void WGSegmentedScrubber::setObjectValue(std::optional<WGVideoTimecode> value)
{
    _value = std::move(value);
    setNeedsDisplay();
}

// Without a formatter there is no text to show, whatever the value.
std::string WGSegmentedScrubber::stringValue() const { return _formatter ? _formatter->stringForObjectValue(_value) : ""; }

// Returns false and leaves the value alone when there is no formatter or the text does not parse.
// On success the value is stored before the action is sent.
bool WGSegmentedScrubber::takeStringValue(const std::string& text)
{
    if (!_formatter)
        return false;
    std::optional<WGVideoTimecode> v;
    if (!_formatter->getObjectValue(v, text, nullptr))
        return false;
    setObjectValue(v);
    sendAction();
    return true;
}

void WGSegmentedScrubber::scrub(double steps, int sensitivity)
{
    if (!_value)
        return;
    // Only the sign of the sensitivity counts: positive picks coarse, negative fine and zero
    // normal. Three steps at a scale of 10 add 30 frames, and the product is rounded to a whole
    // frame.
    const double scale = sensitivity > 0 ? _coarse : (sensitivity < 0 ? _fine : _normal);
    const auto frame = _value->frameNumber() + static_cast<std::int64_t>(std::llround(steps * scale));
    WGVideoTimecode next = _value->atFrame(frame);
    if (_formatter) {
        // Only the time is replaced at a limit, so the other parts of the timecode stay as atFrame
        // made them. Either limit may be unset.
        if (_formatter->minimum() && CMTimeCompare(next.time, _formatter->minimum()->time) < 0)
            next.time = _formatter->minimum()->time;
        if (_formatter->maximum() && CMTimeCompare(next.time, _formatter->maximum()->time) > 0)
            next.time = _formatter->maximum()->time;
    }
    setObjectValue(next);
    sendAction();
}

void WGSegmentedScrubber::mouseDown(const ui::Event& e)
{
    // The base class's mouseDown is not called, so a press selects no segment and sends no action
    // by itself.
    _dragging = true;
    _dragStartX = convertFromWindow(e.locationInWindow).x;
    _dragStartValue = _value;
}

void WGSegmentedScrubber::mouseDragged(const ui::Event& e)
{
    if (!_dragging || !_dragStartValue)
        return;
    const double dx = convertFromWindow(e.locationInWindow).x - _dragStartX;
    // The modifiers are read from each drag event, so pressing Shift midway rescales the whole
    // distance since the press, not just the rest of it.
    const int sensitivity =
        (e.modifierFlags & ui::kShiftKeyMask) ? 1 : ((e.modifierFlags & ui::kOptionKeyMask) ? -1 : 0);
    // Scrub from where the press was, so the value follows the pointer.
    _value = _dragStartValue;
    // The distance is measured from the press, so _value has to be put back first; otherwise each
    // event would add the full distance again.
    scrub(dx / kPointsPerStep, sensitivity);
}

void WGSegmentedScrubber::mouseUp(const ui::Event&)
{
    _dragging = false;
    _dragStartValue.reset();
}

void WGSegmentedScrubber::keyDown(const ui::Event& e)
{
    const std::string& c = e.characters;
    if (c.empty())
        return;
    const auto first = static_cast<unsigned char>(c[0]);
    if (first == ui::kReturnCharacter || c == "\n") {
        if (_editing) {
            // Editing is switched off before the text is taken, so the action handler finds the
            // field out of editing. Text that does not parse is dropped and the old value shows
            // again.
            _editing = false;
            takeStringValue(_editText);
            _editText.clear();
            setNeedsDisplay();
        }
        return;
    }
    if (first == ui::kEscapeCharacter) {
        _editing = false;
        _editText.clear();
        setNeedsDisplay();
        return;
    }
    if (first == ui::kDeleteCharacter || first == 8) {
        if (_editing && !_editText.empty())
            _editText.pop_back();
        setNeedsDisplay();
        return;
    }
    // Every character is checked before anything is added, so input with one unsuitable character
    // is dropped whole and does not start an edit.
    for (const char ch : c)
        if (!(std::isdigit(static_cast<unsigned char>(ch)) || ch == ':' || ch == ';' || ch == '.' || ch == '+' ||
              ch == '-'))
            return; // other keys go nowhere
    if (!_editing) {
        _editing = true;
        _editText.clear();
    }
    _editText += c;
    setNeedsDisplay();
}

// These factors turn scrub steps into frames: coarse applies with Shift, fine with Option and
// normal otherwise.
void WGSegmentedScrubber::setSensitivities(double coarse, double normal, double fine)
{
    _coarse = coarse;
    _normal = normal;
    _fine = fine;
}

void WGSegmentedScrubber::drawField(ui::Painter& painter)
{
    if (_drawsBackground) {
        painter.setFillColor(ui::Color::white(0.1));
        painter.fillRect(bounds());
    }
    ui::TextAttributes a;
    a.font.size = 22;
    a.font.weight = 200;
    // Digits of equal width keep the centred text from shifting as the value changes.
    a.font.monospacedDigits = true;
    a.color = ui::Color::white(0.88);
    a.alignment = ui::TextAlignment::centre;
    painter.drawText(_editing ? _editText : stringValue(), bounds(), a);
}
