/*
 * A view that acts as a push button, a toggle or a check box. A press highlights it, dragging
 * makes the highlight follow the pointer, and a release inside goes to performClick, which steps
 * the state (except for a push button) and runs the action. setState on its own runs no action, so
 * code can set the state without setting off the handler.
 */
#include <widgetry/WGButton.h>

#include <ui/Image.h>
#include <ui/ImagePainting.h>
#include <ui/Painter.h>
#include <ui/Path.h>
#include <ui/TextStyle.h>

WGButton::WGButton(const ui::Rect& frame) : ui::View(frame) {}

WGButton::~WGButton() = default;

void WGButton::setImage(const ui::Image& image)
{
    _image = image;
    setNeedsDisplay();
}

void WGButton::setAlternateImage(const ui::Image& image)
{
    _alternateImage = image;
    setNeedsDisplay();
}

void WGButton::setShowsBorderOnlyWhileMouseInside(bool on)
{
    if (on == _borderWhileInside)
        return;
    _borderWhileInside = on;
    if (_borderTrackingTag)
        removeTrackingArea(_borderTrackingTag);
    // A tag of 0 stands for no tracking area, which frameDidChange relies on.
    _borderTrackingTag = on ? addTrackingArea(bounds(), ui::kTrackMouseEnteredAndExited) : 0;
    // Once off, mouseExited no longer clears the flag, so a value left true would show the border
    // wrongly when the setting is turned on again.
    if (!on)
        _mouseInside = false;
    setNeedsDisplay();
}

void WGButton::mouseEntered(const ui::Event& e)
{
    if (!_borderWhileInside) {
        ui::View::mouseEntered(e);
        return;
    }
    if (!_mouseInside) {
        _mouseInside = true;
        setNeedsDisplay();
    }
}

void WGButton::mouseExited(const ui::Event& e)
{
    if (!_borderWhileInside) {
        ui::View::mouseExited(e);
        return;
    }
    if (_mouseInside) {
        _mouseInside = false;
        setNeedsDisplay();
    }
}

// The tracking area is registered with the bounds of that moment, so a new size needs a new area.
void WGButton::frameDidChange(const ui::Rect& old)
{
    ui::View::frameDidChange(old);
    if (!_borderTrackingTag)
        return;
    removeTrackingArea(_borderTrackingTag);
    _borderTrackingTag = addTrackingArea(bounds(), ui::kTrackMouseEnteredAndExited);
}

void WGButton::setTitle(std::string title)
{
    _title = std::move(title);
    setNeedsDisplay();
}

void WGButton::setEnabled(bool on)
{
    _enabled = on;
    setNeedsDisplay();
}

void WGButton::setState(int state)
{
    // Any number is brought to one of three states: 5 becomes on, and -1 becomes mixed, or on
    // where mixed is not allowed.
    const int next = state < 0 ? (_allowsMixed ? kMixedState : kOnState) : (state > 0 ? kOnState : kOffState);
    if (next == _state)
        return;
    _state = next;
    setNeedsDisplay();
}

void WGButton::setAllowsMixedState(bool on)
{
    _allowsMixed = on;
    if (!on && _state == kMixedState)
        setState(kOnState);
}

// Clicks go from on to off and from off or mixed to on; mixed is reached only through setState.
int WGButton::nextState() const
{
    return _state == kOnState ? kOffState : kOnState;
}

void WGButton::performClick()
{
    if (!_enabled)
        return;
    // The state changes before the action runs, so the handler reads the new one.
    if (_type != Type::push)
        setState(nextState());
    if (_action)
        _action(*this);
}

void WGButton::mouseDown(const ui::Event&)
{
    if (!_enabled)
        return;
    _highlighted = true;
    setNeedsDisplay();
}

void WGButton::mouseDragged(const ui::Event& e)
{
    if (!_enabled)
        return;
    // Leaving the button drops the highlight and coming back restores it, matching what a release
    // at that point would do.
    const bool inside = bounds().contains(convertFromWindow(e.locationInWindow));
    if (inside != _highlighted) {
        _highlighted = inside;
        setNeedsDisplay();
    }
}

void WGButton::mouseUp(const ui::Event& e)
{
    if (!_enabled)
        return;
    const bool inside = bounds().contains(convertFromWindow(e.locationInWindow));
    // The highlight is dropped before the action runs, so the handler finds the button already
    // released.
    _highlighted = false;
    setNeedsDisplay();
    if (inside)
        performClick();
}

void WGButton::draw(ui::Painter& painter, const ui::Rect&)
{
    const ui::Rect b = bounds();
    if (_highlighted) {
        painter.setFillColor(ui::Color::white(1, 0.15));
        painter.fill(ui::Path::roundedRect(b, 3, 3));
    }
    if (_borderWhileInside && _mouseInside && _enabled) {
        painter.setStrokeColor(ui::Color::white(0.6));
        painter.setLineWidth(1);
        painter.stroke(ui::Path::roundedRect(b.insetBy(0.5, 0.5), 3, 3));
    }
    const ui::Color ink = _enabled ? ui::Color::white(0.8) : ui::Color::white(0.8, 0.4);
    if (_type == Type::checkBox) {
        // The 12 point box is centred in height: in a button 20 high it spans y 4 to 16.
        const ui::Rect box(b.minX() + 1, b.minY() + (b.height() - 12) / 2, 12, 12);
        painter.setStrokeColor(ink);
        painter.setLineWidth(1);
        painter.stroke(ui::Path::roundedRect(box, 2, 2));
        painter.setFillColor(ink);
        if (_state == kOnState)
            painter.fillRect(ui::Rect(box.minX() + 3, box.minY() + 3, 6, 6));
        else if (_state == kMixedState)
            painter.fillRect(ui::Rect(box.minX() + 3, box.minY() + 5, 6, 2));
        if (!_title.empty()) {
            ui::TextAttributes attrs;
            attrs.font.size = 11;
            attrs.color = ink;
            painter.drawText(_title, ui::Rect(box.maxX() + 4, b.minY(), b.width() - kCheckBoxTitleInset, b.height()),
                             attrs);
        }
        return;
    }
    // The lighter fill marks a toggle that is on, unless its highlight setting includes the
    // contents bit.
    if (_type == Type::toggle && _state == kOnState && !(_highlightsBy & kContentsCellMask)) {
        painter.setFillColor(ui::Color::white(1, 0.25));
        painter.fill(ui::Path::roundedRect(b, 3, 3));
    }
    // The alternate image shows only while on; without one the normal image stays. The title is
    // drawn only when there is no image to show.
    const ui::Image& shown = _state == kOnState && !_alternateImage.isNull() ? _alternateImage : _image;
    if (!shown.isNull()) {
        const ui::Size s = shown.size();
        // Centred at its own size without scaling, so an image larger than the button reaches past
        // its edges.
        const ui::Rect to(b.minX() + (b.width() - s.width) / 2, b.minY() + (b.height() - s.height) / 2, s.width,
                          s.height);
        painter.drawImage(shown, to, ui::Rect(), _enabled ? 1 : 0.4, false, ui::Color::white(0.8));
    } else if (!_title.empty()) {
        ui::TextAttributes attrs;
        attrs.font.size = 13;
        attrs.color = ink;
        attrs.alignment = ui::TextAlignment::centre;
        painter.drawText(_title, b, attrs);
    }
}

double WGButton::titleTextWidth() const
{
    if (_title.empty())
        return 0;
    ui::TextAttributes attrs;
    // These sizes must match the fonts in draw, or the width will not fit the drawn title.
    attrs.font.size = _type == Type::checkBox ? 11 : 13;
    double width = 0;
    // Measuring text takes a painter, so a throwaway image of one point supplies one outside of
    // drawing.
    ui::Image probe(1, 1, 1.0);
    ui::paintIntoImage(probe, [&](ui::Painter& p) { width = p.measureText(_title, attrs).width; });
    return width;
}
