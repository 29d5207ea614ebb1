/*
 * Draws a gradient channel as a strip with draggable tags, opacity stops above and colour stops
 * below, and edits the stops with the mouse. A press copies the channel's stops and picks or adds
 * a tag, a drag changes its position or tears it off, and the release ends the action. Each write
 * is rebuilt from the copies taken at the press, so _tag stays a valid index into them throughout
 * the drag. With a controller set, the writes go through its performEdit() between
 * startSliderAction() and endSliderAction().
 */
#include <Talvex/UI/QVGradientView.h>

#include <paneline/QVViewController.h>

#include <kernwell/KWColorSpaceCache.h>
#include <paramlink/QVChannelGradient.h>
#include <ui/Color.h>
#include <ui/Event.h>
#include <ui/Painter.h>
#include <ui/Path.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

/// A tag: a small pointer towards the strip, filled with its value.
void gradientDrawTag(ui::Painter& painter, double x, const ui::Rect& row, bool pointsDown, const ui::Color& fill,
                     bool dragged)
{
    // The tip lies on the row's edge next to the strip: the lower edge for the opacity row, the
    // upper one for the colour row.
    const double tip = pointsDown ? row.maxY() : row.minY();
    const double base = pointsDown ? row.minY() : row.maxY();
    ui::Path path;
    path.moveTo(ui::Point{x, tip}).lineTo(ui::Point{x - 4.5, base}).lineTo(ui::Point{x + 4.5, base}).close();
    painter.setFillColor(fill);
    painter.fill(path);
    painter.setStrokeColor(dragged ? ui::Color::rgb(0.2, 0.5, 1.0) : ui::Color::white(0.1));
    painter.setLineWidth(1.0);
    painter.stroke(path);
}

} // namespace

QVGradientView::QVGradientView(const ui::Rect& frame) : ui::View(frame) {}

QVGradientView::~QVGradientView() = default;

void QVGradientView::setGradientChannel(QVChannelBase* channel)
{
    // A channel of another kind leaves null here, and the view then draws a plain grey strip and
    // ignores presses. The selected tag is dropped because its index belonged to the former
    // channel's stops.
    _channel = dynamic_cast<QVChannelGradient*>(channel);
    _tag = -1;
    setNeedsDisplay();
}

void QVGradientView::setRenderMode(int mode)
{
    // Mode 2 shows the colours opaque, 3 the opacity alone as white, and 1 both together; a number
    // outside that range falls back to 1.
    _mode = mode >= 1 && mode <= 3 ? mode : 1;
    setNeedsDisplay();
}

void QVGradientView::update() { setNeedsDisplay(); }

ui::Rect QVGradientView::opacityTagRow() const
{
    // A hidden row keeps its place at the edge with no height, so stripRect() gains the room
    // without a special case.
    return showsOpacity() ? ui::Rect(0, 0, bounds().width(), kTagRow) : ui::Rect(0, 0, bounds().width(), 0);
}

ui::Rect QVGradientView::colorTagRow() const
{
    const double h = bounds().height();
    return showsColor() ? ui::Rect(0, h - kTagRow, bounds().width(), kTagRow) : ui::Rect(0, h, bounds().width(), 0);
}

ui::Rect QVGradientView::stripRect() const
{
    const double top = opacityTagRow().maxY();
    const double bottom = colorTagRow().minY();
    return ui::Rect(kInset, top, std::max(0.0, bounds().width() - 2 * kInset), std::max(0.0, bottom - top));
}

double QVGradientView::xForPosition(double position) const
{
    const ui::Rect strip = stripRect();
    return strip.minX() + position * strip.width();
}

double QVGradientView::positionForX(double x) const
{
    const ui::Rect strip = stripRect();
    // Guards the division when the view is too narrow for its insets. Otherwise the result is
    // clamped, so dragging past an end holds the tag at 0 or 1.
    if (strip.width() <= 0)
        return 0.0;
    return std::clamp((x - strip.minX()) / strip.width(), 0.0, 1.0);
}

void QVGradientView::draw(ui::Painter& painter, const ui::Rect&)
{
    const ui::Rect strip = stripRect();
    painter.setStrokeColor(ui::Color::white(0.35));
    painter.setLineWidth(1.0);
    if (!_channel || strip.width() < 1 || strip.height() < 1) {
        painter.setFillColor(ui::Color::white(0.5));
        painter.fillRect(strip);
        painter.strokeRect(strip);
        return;
    }
    // A checkerboard under the opacity, then one column per point.
    if (showsOpacity()) {
        // Cells are whole points and at least 1, or the loops would not advance. A strip 21 high
        // gives cells of 10, with a last row cut to 1 by the min() below.
        const double cell = std::max(1.0, std::floor(strip.height() / 2));
        for (double y = strip.minY(); y < strip.maxY(); y += cell)
            for (double x = strip.minX(); x < strip.maxX(); x += cell) {
                const bool dark = (int(std::floor((x - strip.minX()) / cell)) + int(std::floor((y - strip.minY()) / cell))) % 2;
                painter.setFillColor(ui::Color::white(dark ? 0.6 : 0.9));
                painter.fillRect(ui::Rect(x, y, std::min(cell, strip.maxX() - x), std::min(cell, strip.maxY() - y)));
            }
    }
    // One sample per point, rounded: a strip 200.4 wide gets 200 columns of 1.002. The extra 0.5
    // in each column's width overlaps the next one and hides seams.
    const int count = std::max(1, int(std::lround(strip.width())));
    std::vector<float> samples(std::size_t(count) * 4);
    _channel->getGradient(kCMTimeZero, QVChannelGradient::kFormatStraight, KWColorSpaceCache::sRGB(), samples.data(),
                          count);
    const double step = strip.width() / count;
    for (int i = 0; i < count; ++i) {
        const float* s = &samples[std::size_t(i) * 4];
        ui::Color c;
        if (_mode == 2)
            c = ui::Color::rgb(s[0], s[1], s[2], 1.0);
        else if (_mode == 3)
            c = ui::Color::white(1.0, s[3]);
        else
            c = ui::Color::rgb(s[0], s[1], s[2], s[3]);
        painter.setFillColor(c);
        painter.fillRect(ui::Rect(strip.minX() + i * step, strip.minY(), step + 0.5, strip.height()));
    }
    // Still uses the stroke colour set at the top, since the code in between changes fill colours;
    // the tags set their own, so the border must come before them.
    painter.strokeRect(strip);
    // The tags, the dragged one last.
    if (showsColor()) {
        const auto& stops = _channel->getColorStops();
        for (const auto& stop : stops)
            gradientDrawTag(painter, xForPosition(stop.position), colorTagRow(), false,
                            ui::Color::rgb(stop.red, stop.green, stop.blue), false);
    }
    if (showsOpacity())
        for (const auto& stop : _channel->getOpacityStops())
            gradientDrawTag(painter, xForPosition(stop.position), opacityTagRow(), true, ui::Color::white(stop.alpha),
                            false);
    // Outlines the held tag in blue over its ordinary drawing. While it is torn off there is no
    // outline, which shows that letting go removes the stop.
    if (_tag >= 0 && !_torn)
        gradientDrawTag(painter, xForPosition(_position), _color ? colorTagRow() : opacityTagRow(), !_color,
                        ui::Color::clear(), true);
}

void QVGradientView::mouseDown(const ui::Event& e) { pressAt(convertFromWindow(e.locationInWindow)); }

void QVGradientView::mouseDragged(const ui::Event& e) { dragTo(convertFromWindow(e.locationInWindow)); }

void QVGradientView::mouseUp(const ui::Event& e)
{
    // Takes in the final pointer position before release() clears the tag, after which dragTo()
    // would ignore it.
    dragTo(convertFromWindow(e.locationInWindow));
    release();
}

void QVGradientView::pressAt(ui::Point p)
{
    _tag = -1;
    if (!_channel || stripRect().width() <= 0)
        return;
    // Each row reaches 2 points into the strip. Where both reach the same point the colour row
    // wins, and a press elsewhere on the strip does nothing.
    const bool inColor = showsColor() && p.y >= colorTagRow().minY() - 2;
    const bool inOpacity = showsOpacity() && p.y <= opacityTagRow().maxY() + 2;
    if (!inColor && !inOpacity)
        return;
    _color = inColor;
    _pressColors = _channel->getColorStops();
    _pressOpacities = _channel->getOpacityStops();
    const double at = positionForX(p.x);
    // The nearest tag within reach, else a new one read from the gradient.
    double best = kPickPoints + 1;
    const std::size_t n = _color ? _pressColors.size() : _pressOpacities.size();
    for (std::size_t i = 0; i < n; ++i) {
        const double position = _color ? _pressColors[i].position : _pressOpacities[i].position;
        const double d = std::fabs(xForPosition(position) - p.x);
        // Distances are in points rather than gradient units, so the reach is the same at each
        // view width. Of two tags equally near, the earlier in the list is taken.
        if (d <= kPickPoints && d < best) {
            best = d;
            _tag = int(i);
        }
    }
    _torn = false;
    _position = at;
    // Starts before the write that adds a new stop, so that the addition belongs to the same
    // action as the drag that follows.
    if (_controller)
        _controller->startSliderAction(this);
    if (_tag < 0) {
        // The new stop takes the gradient's value at the nearest hundredth, so adding it changes
        // the look little: at 0.337 it reads sample 34. The stop itself keeps the exact position.
        float sample[4 * 101];
        _channel->getGradient(kCMTimeZero, QVChannelGradient::kFormatStraight, KWColorSpaceCache::sRGB(), sample, 101);
        const float* s = &sample[std::size_t(std::lround(at * 100)) * 4];
        if (_color) {
            _pressColors.push_back({at, s[0], s[1], s[2]});
            _tag = int(_pressColors.size() - 1);
        } else {
            _pressOpacities.push_back({at, s[3]});
            _tag = int(_pressOpacities.size() - 1);
        }
        writeStops();
    } else {
        // An existing tag starts from its own position, not the pointer's, and the press writes
        // nothing.
        _position = _color ? _pressColors[std::size_t(_tag)].position : _pressOpacities[std::size_t(_tag)].position;
    }
    setNeedsDisplay();
}

void QVGradientView::dragTo(ui::Point p)
{
    if (_tag < 0 || !_channel)
        return;
    const ui::Rect row = _color ? colorTagRow() : opacityTagRow();
    // Vertical distance outside the row, zero within it: for a row from 0 to 10, a pointer at 25
    // is 15 away.
    const double off = p.y < row.minY() ? row.minY() - p.y : p.y > row.maxY() ? p.y - row.maxY() : 0.0;
    // The last tag of a row stays: a gradient keeps one stop of each kind.
    const std::size_t n = _color ? _pressColors.size() : _pressOpacities.size();
    const bool torn = off > kTearOffPoints && n > 1;
    const double at = positionForX(p.x);
    // Skips the write when nothing changed, so a release where the last drag ended adds no further
    // edit.
    if (torn == _torn && at == _position)
        return;
    _torn = torn;
    _position = at;
    writeStops();
    setNeedsDisplay();
}

void QVGradientView::release()
{
    // A press that picked no tag started no action, so this keeps the start and end calls paired.
    if (_tag < 0)
        return;
    _tag = -1;
    _torn = false;
    if (_controller)
        _controller->endSliderAction(this);
    setNeedsDisplay();
}

void QVGradientView::writeStops()
{
    // Works on copies so that the lists from the press stay whole: a torn-off stop returns, with
    // its colour or opacity, when the pointer comes back to the row.
    std::vector<QVChannelGradient::ColorStop> colors = _pressColors;
    std::vector<QVChannelGradient::OpacityStop> opacities = _pressOpacities;
    const auto index = std::size_t(_tag);
    if (_color && index < colors.size()) {
        if (_torn)
            colors.erase(colors.begin() + std::ptrdiff_t(index));
        else
            colors[index].position = _position;
    } else if (!_color && index < opacities.size()) {
        if (_torn)
            opacities.erase(opacities.begin() + std::ptrdiff_t(index));
        else
            opacities[index].position = _position;
    }
    const auto set = [&](QVChannelBase* channel) {
        if (auto* gradient = dynamic_cast<QVChannelGradient*>(channel)) {
            // The stops are no curve: the capture hears of the edit here.
            gradient->willBeModified(1);
            gradient->setColorStops(colors);
            gradient->setOpacityStops(opacities);
        }
    };
    if (_controller)
        _controller->performEdit(set);
    else
        set(_channel);
}
