/*
 * Draws the play-range band with its two handles and the playhead, and answers where the handles
 * can be grabbed. The three stored fractions are clamped on entry, and positionForPercent turns
 * them into x positions for both drawing and hit-testing, so what is seen and what is grabbed stay
 * aligned. Changing a fraction only asks for a redraw; it reports nothing back.
 */
#include <Talvex/UI/FunctionBar/QVKBSProjectNavigatorPlayRangeView.h>

#include <Talvex/UI/KWImageForResource.h>

#include <ui/Painter.h>
#include <ui/Path.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// NaN becomes 0, so a stored fraction is a usable number between 0 and 1.
double kbsPlayRangeClamp(double v) { return std::isnan(v) ? 0 : std::min(1.0, std::max(0.0, v)); }
double kbsPlayRangeDegrees(double d) { return d * std::numbers::pi / 180.0; }

/// The in handle's outline: rounded on the left, its right side on x = 16.5.
ui::Path kbsPlayRangeHandleShape(double height)
{
    const double r = QVKBSProjectNavigatorPlayRangeView::kHandleRadius;
    const double m = QVKBSProjectNavigatorPlayRangeView::kMargin;
    ui::Path p;
    p.moveTo({r, 0});
    // With y pointing down, 270 degrees is the top of the corner circle and 180 its left, so this
    // runs from (6, 0) to (0, 6). The second arc runs from (0, height − 6) to (6, height).
    p.arc({r, r}, r, kbsPlayRangeDegrees(270), kbsPlayRangeDegrees(180), true);
    p.lineTo({0, height - r});
    p.arc({r, height - r}, r, kbsPlayRangeDegrees(180), kbsPlayRangeDegrees(90), true);
    p.lineTo({m, height});
    p.lineTo({m, 0});
    p.lineTo({r, 0});
    p.close();
    return p;
}

} // namespace

QVKBSProjectNavigatorPlayRangeView::QVKBSProjectNavigatorPlayRangeView(const ui::Rect& frame) : ui::View(frame)
{
    // The handles' icons are resources the bundle may not have: without
    // them the handles show their plain shape.
    for (auto [name, image] : {std::pair{"M_KBS_navigator_HandleIn", &inHandleImage},
                               std::pair{"M_KBS_navigator_HandleOut", &outHandleImage}}) {
        // Loaded into a local first, so that a placeholder does not reach the member and the null
        // tests in draw still mean "no icon".
        ui::Image loaded = KWImageForResource(name);
        if (!KWImageIsPlaceholder(loaded))
            *image = loaded;
    }
}

void QVKBSProjectNavigatorPlayRangeView::updateCurrentTimeWithPercent(double percent)
{
    _current = kbsPlayRangeClamp(percent);
    setNeedsDisplay();
}

void QVKBSProjectNavigatorPlayRangeView::updateInPointWithPercent(double percent)
{
    _in = kbsPlayRangeClamp(percent);
    setNeedsDisplay();
}

void QVKBSProjectNavigatorPlayRangeView::updateOutPointWithPercent(double percent)
{
    _out = kbsPlayRangeClamp(percent);
    setNeedsDisplay();
}

double QVKBSProjectNavigatorPlayRangeView::usableWidth(double viewWidth) { return std::max(0.0, viewWidth - 2 * kMargin); }

double QVKBSProjectNavigatorPlayRangeView::positionForPercent(double viewWidth, double percent)
{
    // The margin is added after rounding, so positions fall on half points: a 233-point view has U
    // = 200, and a fraction of 0.25 sits at 50 + 16.5 = 66.5.
    return std::round(usableWidth(viewWidth) * percent) + kMargin;
}

ui::Rect QVKBSProjectNavigatorPlayRangeView::inHandleHitRect() const
{
    const ui::Rect b = bounds();
    // Reaches 36 points to either side of the edge and may leave the view: at fraction 0 it starts
    // at 16.5 − 36 = −19.5.
    return ui::Rect(positionForPercent(b.size.width, _in) - kHitWidth / 2, 0, kHitWidth, b.size.height);
}

ui::Rect QVKBSProjectNavigatorPlayRangeView::outHandleHitRect() const
{
    const ui::Rect b = bounds();
    return ui::Rect(positionForPercent(b.size.width, _out) - kHitWidth / 2, 0, kHitWidth, b.size.height);
}

void QVKBSProjectNavigatorPlayRangeView::draw(ui::Painter& painter, const ui::Rect&)
{
    const ui::Rect b = bounds();
    const double w = b.size.width;
    const double h = b.size.height;
    const double xi = positionForPercent(w, _in);
    const double xo = positionForPercent(w, _out);
    const double xp = positionForPercent(w, _current);
    const ui::Path shape = kbsPlayRangeHandleShape(h);

    // In handle, its right side on the in edge; out handle mirrored.
    painter.setFillColor(inOutHandleFillColor);
    // The shape's straight side is at x = 16.5, so shifting by xi − 16.5 puts it on xi.
    painter.fill(shape.transformed(ui::AffineTransform::translation(xi - kMargin, 0)));
    // The flip must come before the shift: it maps the shape to −16.5 … 0, and the shift then
    // places it at xo … xo + 16.5. The other way round, the offset would be mirrored too.
    painter.fill(shape.transformed(
        ui::AffineTransform::scaling(-1, 1).then(ui::AffineTransform::translation(xo + kMargin, 0))));
    if (!inHandleImage.isNull()) {
        const ui::Size s = inHandleImage.size();
        painter.drawImage(inHandleImage, ui::Rect(xi - s.width - 4.5, std::round((h - s.height) / 2), s.width, s.height));
    }
    if (!outHandleImage.isNull()) {
        const ui::Size s = outHandleImage.size();
        painter.drawImage(outHandleImage, ui::Rect(xo + 4.5, std::round((h - s.height) / 2), s.width, s.height));
    }
    // Bars along the band's top and bottom, and its inner rounded frame.
    painter.setFillColor(outerOutlineColor);
    painter.fillRect(ui::Rect(xi, 0, xo - xi, 2.5));
    painter.fillRect(ui::Rect(xi, h - 2.5, xo - xi, 2.5));
    painter.save();
    const ui::Path inner = ui::Path::roundedRect(ui::Rect(xi - 0.5, 1.5, (xo - xi) + 1, h - 3), 2, 2);
    // Clipping to the path being stroked hides the outer half of the 2-point line, so 1 point
    // shows inside the frame. The restore lifts the clip before the playhead is drawn.
    painter.clip(inner);
    painter.setStrokeColor(innerOutlineColor);
    painter.setLineWidth(2);
    painter.stroke(inner);
    painter.restore();
    // The playhead.
    if (!playheadHandleImage.isNull()) {
        const ui::Size s = playheadHandleImage.size();
        painter.drawImage(playheadHandleImage, ui::Rect(std::round(xp - s.width / 2), 0, s.width, s.height));
    } else {
        // The constructor loads no playhead image; until one is set, a white bar 2 points wide
        // stands in, centred on xp to within rounding.
        painter.setFillColor(ui::Color::rgb(1, 1, 1));
        painter.fillRect(ui::Rect(std::round(xp - 1), 0, 2, h));
    }
}
