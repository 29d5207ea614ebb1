#include <widgetry/WGCell.h>

#include <ui/Menu.h>
#include <ui/Painter.h>
#include <ui/Path.h>
#include <ui/View.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

double wgDoubleValue(const WGObjectValue& value)
{
    if (const double* d = std::get_if<double>(&value))
        return *d;
    if (const std::string* s = std::get_if<std::string>(&value)) {
        double d = 0;
        const char* begin = s->data();
        while (begin < s->data() + s->size() && (*begin == ' ' || *begin == '\t'))
            ++begin;
        std::from_chars(begin, s->data() + s->size(), d);
        return d;
    }
    return 0;
}

std::string wgStringValue(const WGObjectValue& value)
{
    if (const std::string* s = std::get_if<std::string>(&value))
        return *s;
    if (const double* d = std::get_if<double>(&value)) {
        char buffer[64];
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, *d);
        return ec == std::errc() ? std::string(buffer, end) : std::string();
    }
    return {};
}

WGCell::WGCell() = default;
WGCell::~WGCell() = default;

std::shared_ptr<WGCell> WGCell::copy() const { return std::make_shared<WGCell>(*this); }

void WGCell::drawWithFrame(ui::Painter& painter, const ui::Rect& cellFrame, ui::View& controlView)
{
    _controlView = &controlView;
    drawInteriorWithFrame(painter, cellFrame, controlView);
}

void WGCell::drawInteriorWithFrame(ui::Painter&, const ui::Rect&, ui::View&) {}

bool WGCell::trackMouse(const ui::Event&, const ui::Rect&, ui::View& controlView, bool)
{
    _controlView = &controlView;
    return false;
}

std::shared_ptr<ui::Menu> WGCell::menuForEvent(const ui::Event&, const ui::Rect&, ui::View&) { return _menu; }

WGCellHitResult WGCell::hitTestForEvent(const ui::Event& event, const ui::Rect& cellFrame, ui::View& controlView)
{
    const ui::Point p = controlView.convertFromWindow(event.locationInWindow);
    return cellFrame.contains(p) ? kWGCellHitContentArea : kWGCellHitNone;
}

ui::Size WGCell::cellSizeForBounds(const ui::Rect& bounds) const { return bounds.size; }

void WGCell::setAccessibilityOverrideValue(ui::AccessibilityAttribute attribute, ui::AccessibilityValue value)
{
    _accessibilityOverrides[attribute] = std::move(value);
}

ui::AccessibilityValue WGCell::accessibilityAttributeValue(ui::AccessibilityAttribute attribute) const
{
    const auto it = _accessibilityOverrides.find(attribute);
    return it != _accessibilityOverrides.end() ? it->second : accessibilityOwnValue(attribute);
}

ui::AccessibilityValue WGCell::accessibilityOwnValue(ui::AccessibilityAttribute attribute) const
{
    if (attribute == ui::AccessibilityAttribute::enabled)
        return isEnabled();
    return {};
}

// --- Text

WGTextFieldCell::WGTextFieldCell()
{
    _attributes.font.size = 11;
    _attributes.color = ui::Color::white(0.88);
    _attributes.lineBreak = ui::LineBreak::truncateTail;
}

WGTextFieldCell::~WGTextFieldCell() = default;

std::shared_ptr<WGCell> WGTextFieldCell::copy() const { return std::make_shared<WGTextFieldCell>(*this); }

ui::Rect WGTextFieldCell::titleRectForBounds(const ui::Rect& bounds) const
{
    return ui::Rect(bounds.minX() + 2, bounds.minY(), std::max(0.0, bounds.width() - 4), bounds.height());
}

void WGTextFieldCell::drawInteriorWithFrame(ui::Painter& painter, const ui::Rect& cellFrame, ui::View&)
{
    if (_drawsBackground) {
        painter.setFillColor(_background);
        painter.fillRect(cellFrame);
    }
    const std::string text = stringValue();
    if (text.empty())
        return;
    ui::TextAttributes a = _attributes;
    if (!isEnabled())
        a.color.alpha *= 0.5;
    const ui::TextMetrics m = painter.measureText(text, a);
    ui::Rect box = titleRectForBounds(cellFrame);
    // The line, at least its minimum height, is centred; a line raised to
    // that height has the extra above its text.
    const double line = std::max(m.height(), a.minimumLineHeight);
    const double top = std::floor(box.minY() + (box.height() - line) * 0.5 + (line - m.height()));
    box = ui::Rect(box.minX(), top, box.width(), std::max(m.height(), 1.0));
    painter.drawText(text, box, a);
}

// --- Image and text

WGImageAndTextCell::WGImageAndTextCell() = default;
WGImageAndTextCell::~WGImageAndTextCell() = default;

std::shared_ptr<WGCell> WGImageAndTextCell::copy() const { return std::make_shared<WGImageAndTextCell>(*this); }

ui::Rect WGImageAndTextCell::imageRectForBounds(const ui::Rect& bounds) const
{
    if (image().isNull())
        return ui::Rect();
    const double side = std::max(0.0, std::min(_imageSize, std::min(bounds.height(), bounds.width())));
    const ui::Size size = image().size();
    const double scale = size.width > 0 && size.height > 0 ? std::min(1.0, side / std::max(size.width, size.height)) : 0;
    const double w = std::floor(size.width * scale), h = std::floor(size.height * scale);
    return ui::Rect(bounds.minX() + 2 + std::floor((side - w) / 2), bounds.minY() + std::floor((bounds.height() - h) / 2),
                    w, h);
}

ui::Rect WGImageAndTextCell::textFrameForBounds(const ui::Rect& bounds) const
{
    if (image().isNull())
        return bounds;
    const double side = std::max(0.0, std::min(_imageSize, std::min(bounds.height(), bounds.width())));
    const double left = std::min(bounds.width(), 2 + side + 3);
    return ui::Rect(bounds.minX() + left, bounds.minY(), bounds.width() - left, bounds.height());
}

void WGImageAndTextCell::drawInteriorWithFrame(ui::Painter& painter, const ui::Rect& cellFrame, ui::View& controlView)
{
    if (!image().isNull()) {
        const ui::Rect to = imageRectForBounds(cellFrame);
        if (to.width() > 0 && to.height() > 0)
            painter.drawImage(image(), to, ui::Rect(), isEnabled() ? 1.0 : 0.5);
    }
    WGTextFieldCell::drawInteriorWithFrame(painter, textFrameForBounds(cellFrame), controlView);
}

// --- Image

WGImageCell::WGImageCell() = default;
WGImageCell::~WGImageCell() = default;

std::shared_ptr<WGCell> WGImageCell::copy() const { return std::make_shared<WGImageCell>(*this); }

ui::Rect WGImageCell::imageRectForBounds(const ui::Rect& bounds) const
{
    const ui::Size s = image().size();
    if (image().isNull() || bounds.isEmpty())
        return ui::Rect();
    const double k = std::min({1.0, bounds.width() / s.width, bounds.height() / s.height});
    const double w = s.width * k, h = s.height * k;
    return ui::Rect(bounds.minX() + (bounds.width() - w) * 0.5, bounds.minY() + (bounds.height() - h) * 0.5, w, h);
}

void WGImageCell::drawInteriorWithFrame(ui::Painter& painter, const ui::Rect& cellFrame, ui::View&)
{
    const ui::Rect r = imageRectForBounds(cellFrame);
    if (!r.isEmpty())
        painter.drawImage(image(), r, ui::Rect(), isEnabled() ? 1.0 : 0.5);
}

// --- Button

WGButtonCell::WGButtonCell() { setObjectValue(0.0); }
WGButtonCell::~WGButtonCell() = default;

std::shared_ptr<WGCell> WGButtonCell::copy() const { return std::make_shared<WGButtonCell>(*this); }

void WGButtonCell::drawInteriorWithFrame(ui::Painter& painter, const ui::Rect& cellFrame, ui::View&)
{
    const ui::Image& shown = state() != 0 && !_alternate.isNull() ? _alternate : image();
    if (shown.isNull())
        return;
    const ui::Size s = shown.size();
    const ui::Rect r(std::floor(cellFrame.minX() + (cellFrame.width() - s.width) * 0.5),
                     std::floor(cellFrame.minY() + (cellFrame.height() - s.height) * 0.5), s.width, s.height);
    painter.drawImage(shown, r, ui::Rect(), isEnabled() ? 1.0 : 0.5);
}

WGCellHitResult WGButtonCell::hitTestForEvent(const ui::Event& event, const ui::Rect& cellFrame, ui::View& controlView)
{
    const WGCellHitResult inside = WGCell::hitTestForEvent(event, cellFrame, controlView);
    return inside != kWGCellHitNone && isEnabled() ? inside | kWGCellHitTrackableArea : inside;
}

// --- Slider

WGSliderCell::WGSliderCell() = default;
WGSliderCell::~WGSliderCell() = default;

std::shared_ptr<WGCell> WGSliderCell::copy() const { return std::make_shared<WGSliderCell>(*this); }

void WGSliderCell::setRange(double minimum, double maximum)
{
    _min = minimum;
    _max = std::max(minimum, maximum);
}

void WGSliderCell::decideOrientation(const ui::Rect& frame) const
{
    if (_vertical < 0)
        _vertical = frame.height() > frame.width() ? 1 : 0;
}

void WGSliderCell::drawWithFrame(ui::Painter& painter, const ui::Rect& cellFrame, ui::View& controlView)
{
    decideOrientation(cellFrame);
    WGCell::drawWithFrame(painter, cellFrame, controlView);
}

void WGSliderCell::drawInteriorWithFrame(ui::Painter& painter, const ui::Rect& f, ui::View&)
{
    const bool vertical = _vertical > 0;
    const double length = vertical ? f.height() : f.width();
    if (length < 12)
        return;
    const double alpha = isEnabled() ? 1.0 : 0.4;
    const double t = _max > _min ? std::clamp((doubleValue() - _min) / (_max - _min), 0.0, 1.0) : 0.0;
    painter.setStrokeColor(ui::Color::white(0.45, alpha));
    painter.setLineWidth(2);
    ui::Point knob;
    if (vertical) {
        const double x = std::floor(f.minX() + f.width() * 0.5) + 0.5;
        const double y0 = f.maxY() - 4, y1 = f.minY() + 4;
        painter.strokeLine({x, y0}, {x, y1});
        knob = {x, y0 + (y1 - y0) * t};
    } else {
        const double y = std::floor(f.minY() + f.height() * 0.5) + 0.5;
        const double x0 = f.minX() + 4, x1 = f.maxX() - 4;
        painter.strokeLine({x0, y}, {x1, y});
        knob = {x0 + (x1 - x0) * t, y};
    }
    painter.setFillColor(ui::Color::white(0.85, alpha));
    painter.fill(ui::Path::oval(ui::Rect(knob.x - 4, knob.y - 4, 8, 8)));
}

ui::Size WGSliderCell::cellSizeForBounds(const ui::Rect& bounds) const
{
    decideOrientation(bounds);
    if (_vertical > 0)
        return ui::Size{std::min(kThickness, bounds.width()), bounds.height()};
    return ui::Size{bounds.width(), std::min(kThickness, bounds.height())};
}

bool WGButtonCell::trackMouse(const ui::Event& event, const ui::Rect& cellFrame, ui::View& controlView, bool)
{
    setControlView(&controlView);
    if (!isEnabled() || !cellFrame.contains(controlView.convertFromWindow(event.locationInWindow)))
        return false;
    setState(state() != 0 ? 0 : 1);
    return true;
}
