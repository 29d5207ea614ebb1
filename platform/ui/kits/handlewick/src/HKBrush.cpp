/*
 * Draws the kit's lines, arcs, discs and dashed shapes with immediate-mode GL. Coordinates and
 * radii are taken as they come, while brush bands, line widths, dash lengths and shadow offsets
 * are in points and get multiplied by the backing scale. A brush is a list of coloured bands lying
 * side by side or over each other across the stroke, painted in the order they were added. The
 * free functions either pass their work to a brush or issue plain GL primitives themselves.
 */
#include <handlewick/HKBrush.h>

#include <handlewick/HKOnScreenControl.h>

#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace {

namespace GLenums = Rasterine::GLenums;

struct HKNamedColourEntry {
    const char* name;
    HKColor colour;
};

// The kit's colour set: rods and rings white over dark shadows, the
// constrained (snapped) variants in the highlight colour.
const HKNamedColourEntry kHKNamedColours[] = {
    {"playerOSCBlack", {0.0f, 0.0f, 0.0f, 1.0f, true}},
    {"playerOSCWhite", {1.0f, 1.0f, 1.0f, 1.0f, true}},
    {"playerOSCRotateTrackStroke", {1.0f, 1.0f, 1.0f, 0.85f, true}},
    {"playerOSCRotateTrackShadow", {0.0f, 0.0f, 0.0f, 0.45f, true}},
    {"playerOSCRotateLineStroke", {1.0f, 1.0f, 1.0f, 1.0f, true}},
    {"playerOSCRotateLineShadow", {0.0f, 0.0f, 0.0f, 0.5f, true}},
    {"playerOSCRotateLineStrokeConstrained", {1.0f, 0.78f, 0.2f, 1.0f, true}},
    {"playerOSCRotateLineShadowConstrained", {0.25f, 0.15f, 0.0f, 0.6f, true}},
    {"playerOSCRotatePreviousMarkerFill", {0.6f, 0.6f, 0.6f, 1.0f, true}},
    {"playerOSCRotatePreviousMarkerStroke", {0.0f, 0.0f, 0.0f, 0.6f, true}},
    {"playerOSCLineStroke", {1.0f, 1.0f, 1.0f, 1.0f, true}},
    {"playerOSCLineShadow", {0.0f, 0.0f, 0.0f, 0.5f, true}},
    {"playerOSCRed", {0.93f, 0.16f, 0.14f, 1.0f, true}},
    {"playerOSCDeselectedTextMotionPath", {0.75f, 0.55f, 0.55f, 0.8f, true}},
    {"playerOSCMotionPathFrame", {1.0f, 1.0f, 1.0f, 1.0f, true}},
    {"playerOSCMotionPathStroke", {0.9f, 0.9f, 0.9f, 0.9f, true}},
    {"playerOSCKeyframePathShadow", {0.0f, 0.0f, 0.0f, 0.45f, true}},
    {"playerOSCTextPathStroke", {0.55f, 0.7f, 0.95f, 0.9f, true}},
};

// Multiplies component by component, so a dark shadow stays dark under any tint: black at alpha
// 0.5 tinted with red at alpha 0.5 gives black at 0.25. An unset tint changes nothing, and the
// result is set only if the band's own colour is.
HKColor tinted(const HKColor& c, const HKColor& tint)
{
    if (!tint.set)
        return c;
    return HKColor{c.r * tint.r, c.g * tint.g, c.b * tint.b, c.a * tint.a, c.set};
}

double brushScale()
{
    const double s = HKGetBackingScaleFactor();
    // Zero, negative and NaN scales all fail this test and count as 1, so widths never collapse or
    // flip.
    return s > 0 ? s : 1.0;
}

/// The segments of an arc: about one per 3 view pixels of its length, at least 8.
int arcSteps(double r, double a0, double a1)
{
    const double length = std::abs(a1 - a0) * std::abs(r);
    // A full circle of radius 100 is 628.3 long and gets 210 segments; one of radius 2 would get 5
    // and is raised to 8. The cap of 720 bounds the vertex count for huge radii.
    return std::clamp(static_cast<int>(std::ceil(length / 3.0)), 8, 720);
}

} // namespace

HKColor HKColorNamed(const std::string& name)
{
    for (const HKNamedColourEntry& e : kHKNamedColours)
        if (name == e.name)
            return e.colour;
    // An unknown name yields an unset colour, which callers can tell from a real black.
    HKColor none;
    none.set = false;
    return none;
}

// ---- brushes ----------------------------------------------------------------------------------

HKMultiResBrush1D::HKMultiResBrush1D(double from, double to) : _from(std::min(from, to)), _to(std::max(from, to)) {}
HKMultiResBrush1D::~HKMultiResBrush1D() = default;

void HKMultiResBrush1D::addBand(double from, double to, const HKColor& colour)
{
    // Sorts the ends and trims them to the brush's range: in a brush from -2 to 2, a band from 3
    // to -1 becomes -1 to 2, and one from 3 to 5 ends up with b below a and is dropped.
    const double a = std::max(std::min(from, to), _from), b = std::min(std::max(from, to), _to);
    if (b > a)
        _bands.push_back(Band{a, b, colour});
}

void HKMultiResBrush1D::addBand(double from, double to, const std::string& colourName)
{
    addBand(from, to, HKColorNamed(colourName));
}

void HKMultiResBrush1D::strokeLine(double x1, double y1, double x2, double y2, const HKColor& tint) const
{
    const double dx = x2 - x1, dy = y2 - y1, l = std::hypot(dx, dy);
    // Written as a negation so that NaN lengths leave here too; a shorter line has no usable
    // direction to divide by.
    if (!(l > 1e-9))
        return;
    // The unit normal, already scaled to pixels. For a line from (0, 0) to (10, 0) at scale 2 it
    // is (0, 2), so a band from -0.5 to 0.5 becomes a quad from y -1 to y 1.
    const double s = brushScale(), nx = -dy / l * s, ny = dx / l * s;
    Rasterine::GL gl;
    for (const Band& band : _bands) {
        HKLoadColor(tinted(band.colour, tint));
        gl.begin(GLenums::kQuads);
        gl.vertex2d(x1 + nx * band.from, y1 + ny * band.from);
        gl.vertex2d(x2 + nx * band.from, y2 + ny * band.from);
        gl.vertex2d(x2 + nx * band.to, y2 + ny * band.to);
        gl.vertex2d(x1 + nx * band.to, y1 + ny * band.to);
        gl.end();
    }
}

void HKMultiResBrush1D::strokeArc(double cx, double cy, double r, double a0, double a1, const HKColor& tint) const
{
    const double s = brushScale();
    const int steps = arcSteps(r, a0, a1);
    Rasterine::GL gl;
    for (const Band& band : _bands) {
        HKLoadColor(tinted(band.colour, tint));
        // Radii stop at 0 so that a band wider than a small circle doesn't fold through the
        // centre: radius 1 with a band from -1.5 to 1.5 at scale 1 gives 0 and 2.5.
        const double r0 = std::max(0.0, r + band.from * s), r1 = std::max(0.0, r + band.to * s);
        gl.begin(GLenums::kQuadStrip);
        // One more pair of points than there are segments: the last pair lands on a1, which closes
        // a full circle.
        for (int i = 0; i <= steps; ++i) {
            const double a = a0 + (a1 - a0) * i / steps;
            gl.vertex2d(cx + r0 * std::cos(a), cy + r0 * std::sin(a));
            gl.vertex2d(cx + r1 * std::cos(a), cy + r1 * std::sin(a));
        }
        gl.end();
    }
}

void HKMultiResBrush1D::fillCircle(double cx, double cy, const HKColor& tint) const
{
    const double s = brushScale();
    const double full = 2 * std::numbers::pi;
    Rasterine::GL gl;
    for (const Band& band : _bands) {
        HKLoadColor(tinted(band.colour, tint));
        // Distances count from the brush's lower edge and are halved, so the full brush width
        // becomes the disc's diameter.
        const double r0 = (band.from - _from) / 2 * s, r1 = (band.to - _from) / 2 * s;
        const int steps = arcSteps(r1, 0.0, full);
        gl.begin(GLenums::kQuadStrip);
        for (int i = 0; i <= steps; ++i) {
            const double a = full * i / steps;
            gl.vertex2d(cx + r0 * std::cos(a), cy + r0 * std::sin(a));
            gl.vertex2d(cx + r1 * std::cos(a), cy + r1 * std::sin(a));
        }
        gl.end();
    }
}

HKOutlineBrush::HKOutlineBrush() : HKOutlineBrush(1.5, 0.0, std::string(), std::string()) {}

HKOutlineBrush::HKOutlineBrush(double strokeWidth, double shadowWidth, const std::string& strokeColour,
                               const std::string& shadowColour)
    : HKMultiResBrush1D(-(strokeWidth + shadowWidth) / 2, (strokeWidth + shadowWidth) / 2),
      lineWidth(static_cast<float>(strokeWidth)), outlineWidth(static_cast<float>(shadowWidth)),
      lineTexture(strokeColour), outlineTexture(shadowColour)
{
    // The shadow spans the whole brush and must be added first, or it would cover the stroke.
    // Widths 1 and 2 give a shadow from -1.5 to 1.5 and a stroke from -0.5 to 0.5.
    addBand(-(strokeWidth + shadowWidth) / 2, (strokeWidth + shadowWidth) / 2, shadowColour);
    addBand(-strokeWidth / 2, strokeWidth / 2, strokeColour);
}

// Its constructor looks its colours up in kHKNamedColours during start-up, so that table has to
// stay above it in this file.
const HKOutlineBrush gHKOutlineBrush{1.0, 2.0, "playerOSCLineStroke", "playerOSCLineShadow"};

// ---- dashes and shapes ------------------------------------------------------------------------

HKDashPattern::~HKDashPattern() = default;

double HKDashPattern::period() const
{
    double total = 0.0;
    // Negative lengths count as zero, here and in entryAt; the two must agree or the walk there
    // would miss its entry.
    for (const Entry& e : _entries)
        total += std::max(0.0, e.length);
    return total;
}

const HKDashPattern::Entry* HKDashPattern::entryAt(double d, double* rest) const
{
    const double p = period();
    if (!(p > 0.0))
        return nullptr;
    // With entries of 4 and 2, distance 9 wraps to 3: the first entry, 1 left. Distance -1 gives
    // -1 from fmod, which keeps the sign, and is moved up to 5: the second entry, 1 left.
    double at = std::fmod(d, p);
    if (at < 0)
        at += p;
    for (const Entry& e : _entries) {
        const double length = std::max(0.0, e.length);
        if (at < length) {
            if (rest)
                *rest = length - at;
            return &e;
        }
        at -= length;
    }
    // Rounding can leave a distance equal to the period, past the last entry. The list can't be
    // empty here because the period is positive.
    if (rest)
        *rest = 0.0;
    return &_entries.back();
}

void HKShape::moveTo(double x, double y)
{
    _points.clear();
    _closed = false;
    _points.push_back(HKPath::Point{x, y});
}

void HKShape::lineTo(double x, double y) { _points.push_back(HKPath::Point{x, y}); }

void HKShape::stroke() const
{
    if (_points.size() < 2)
        return;
    const double s = brushScale();
    Rasterine::GL gl;
    gl.pushAttrib(GLenums::kLineBit | GLenums::kCurrentBit);
    gl.lineWidth(static_cast<float>(std::max(1.0, _lineWidth * s)));
    // Works on a copy so that a closed shape gets its first point again at the end, and both
    // branches below can treat it as an open run.
    std::vector<HKPath::Point> run = _points;
    if (_closed)
        run.push_back(_points.front());
    // An undashed shape is drawn in the current GL colour, which the caller sets.
    if (!_dash || !(_dash->period() > 0.0)) {
        gl.begin(GLenums::kLineStrip);
        for (const HKPath::Point& p : run)
            gl.vertex2d(p.x, p.y);
        gl.end();
        gl.popAttrib();
        return;
    }
    // Each dash its own segment, its colour by the distance along the
    // stroke (in points), the run going on across corners.
    double along = 0.0;
    gl.begin(GLenums::kLines);
    for (std::size_t i = 0; i + 1 < run.size(); ++i) {
        const double dx = run[i + 1].x - run[i].x, dy = run[i + 1].y - run[i].y;
        const double l = std::hypot(dx, dy);
        double t = 0.0;
        // With dashes of 4 and 2 points at scale 2, a 10 pixel side takes steps of 8 and 2 pixels;
        // the next side starts at 5 points, inside the second dash. A side of length 0 skips the
        // loop, so the divisions by l are sound.
        while (t < l) {
            double rest = 0.0;
            const HKDashPattern::Entry* e = _dash->entryAt((along + t) / s, &rest);
            // The small floor keeps the loop moving when entryAt reports nothing left.
            const double step = std::min(l - t, std::max(rest * s, 1e-6));
            // Unset or fully transparent entries are the gaps; they advance the distance without
            // drawing.
            if (e && e->colour.set && e->colour.a > 0.0f) {
                HKLoadColor(e->colour);
                gl.vertex2d(run[i].x + dx * t / l, run[i].y + dy * t / l);
                gl.vertex2d(run[i].x + dx * (t + step) / l, run[i].y + dy * (t + step) / l);
            }
            t += step;
        }
        along += l;
    }
    gl.end();
    gl.popAttrib();
}

// ---- lines and arcs ---------------------------------------------------------------------------

void HKGLOSCLine(double x1, double y1, double x2, double y2, const HKColor& colour, const HKMultiResBrush1D* brush)
{
    if (brush) {
        brush->strokeLine(x1, y1, x2, y2, colour);
        return;
    }
    const double s = brushScale();
    Rasterine::GL gl;
    gl.pushAttrib(GLenums::kLineBit | GLenums::kCurrentBit);
    // GL refuses width changes between begin and end, so this comes before.
    gl.lineWidth(static_cast<float>(s));
    gl.begin(GLenums::kLines);
    // The shadow goes first, one point right and down with y up, so that the line lies over it.
    gl.color4f(0.0f, 0.0f, 0.0f, colour.set ? colour.a : 1.0f);
    gl.vertex2d(x1 + s, y1 - s);
    gl.vertex2d(x2 + s, y2 - s);
    HKLoadColor(colour);
    gl.vertex2d(x1, y1);
    gl.vertex2d(x2, y2);
    gl.end();
    gl.popAttrib();
}

void HKGLOSCLines(const std::vector<HKPath::Point>& pairs, const HKColor& colour, unsigned flags, double offsetX,
                  double offsetY, double width)
{
    const double s = brushScale();
    Rasterine::GL gl;
    gl.pushAttrib(GLenums::kLineBit | GLenums::kCurrentBit);
    gl.lineWidth(static_cast<float>(std::max(1.0, width * s)));
    gl.begin(GLenums::kLines);
    // Clears the lowest bit: with five points only four are drawn, and the unpaired last one is
    // ignored.
    const std::size_t n = pairs.size() & ~static_cast<std::size_t>(1);
    // All shadows precede all lines, so no shadow darkens a neighbouring line.
    if (flags & kHKGLOSCLineShadow) {
        gl.color4f(0.0f, 0.0f, 0.0f, colour.set ? colour.a * 0.6f : 0.6f);
        for (std::size_t i = 0; i < n; ++i)
            gl.vertex2d(pairs[i].x + offsetX * s, pairs[i].y + offsetY * s);
    }
    HKLoadColor(colour);
    for (std::size_t i = 0; i < n; ++i)
        gl.vertex2d(pairs[i].x, pairs[i].y);
    gl.end();
    gl.popAttrib();
}

void HKGLSmoothArc(double cx, double cy, double r, double a0, double a1, const HKMultiResBrush1D& brush,
                   const HKColor& tint)
{
    brush.strokeArc(cx, cy, r, a0, a1, tint);
}

void HKGLSmoothFilledCircle(double cx, double cy, const HKMultiResBrush1D& brush, const HKColor& tint)
{
    brush.fillCircle(cx, cy, tint);
}

void HKGLArcf(double cx, double cy, double r, double a0, double a1)
{
    const int steps = arcSteps(r, a0, a1);
    Rasterine::GL gl;
    // A filled sector in the current GL colour: the fan's hub is the centre and the rim runs from
    // a0 to a1.
    gl.begin(GLenums::kTriangleFan);
    gl.vertex2d(cx, cy);
    for (int i = 0; i <= steps; ++i) {
        const double a = a0 + (a1 - a0) * i / steps;
        gl.vertex2d(cx + r * std::cos(a), cy + r * std::sin(a));
    }
    gl.end();
}
