/*
 * Draws the lines, arcs, circles and rectangles of onscreen controls with immediate-mode GL.
 * Curves are cut into chords of a fixed angle step. The plain shapes go through one emitter that
 * draws in the caller's GL state, while the smooth ones set blending, line smoothing and colour
 * between an attribute push and pop. Nothing is drawn without a current context unless a selection
 * pass is running. Most smooth shapes are built from QVGLSmoothLine, which reads the current line
 * width, scales it for the backing store and restores it afterwards.
 */
#include <Talvex/Viewer/OnScreenControls/QVGLOSCDrawing.h>

#include <Talvex/UI/ContextSpecificAdditions.h>

#include <handlewick/HKOnScreenControl.h>

#include <rasterine/Context.h>
#include <rasterine/GL.h>

#include <cmath>
#include <vector>
#include <rasterine/GLConstants.h>

namespace {

// The masks name what a push must save: line width, the blend and smoothing switches, the blend
// function, and the current colour. A function that changes another kind of state has to add its
// mask, or the change leaks to the caller.
constexpr unsigned kLineBit = Rasterine::GLenums::kLineBit;         // GL_LINE_BIT
constexpr unsigned kEnableBit = Rasterine::GLenums::kEnableBit;       // GL_ENABLE_BIT
constexpr unsigned kColorBufferBit = Rasterine::GLenums::kColorBufferBit;  // GL_COLOR_BUFFER_BIT
constexpr unsigned kCurrentBit = Rasterine::GLenums::kCurrentBit;      // GL_CURRENT_BIT
constexpr unsigned kLineWidthQuery = Rasterine::GLenums::kLineWidth;  // GL_LINE_WIDTH
constexpr unsigned kLineSmooth = Rasterine::GLenums::kLineSmooth;
constexpr unsigned kBlend = Rasterine::GLenums::kBlend;
constexpr unsigned kSrcAlpha = Rasterine::GLenums::kSrcAlpha;
constexpr unsigned kOneMinusSrcAlpha = Rasterine::GLenums::kOneMinusSrcAlpha;
constexpr unsigned kLines = Rasterine::GLenums::kLines;
constexpr unsigned kLineStrip = Rasterine::GLenums::kLineStrip;

constexpr unsigned kLineLoop = Rasterine::GLenums::kLineLoop;
constexpr unsigned kTriangleFan = Rasterine::GLenums::kTriangleFan;
constexpr double kFullCircle = 6.283185307179586;
// In radians, so a full turn takes 63 chords whatever the radius. At radius 100 a chord is about
// 10 units long and strays about 0.125 from the true curve.
constexpr double kAngleStep = 0.1;

/// The current line width as a whole number (a fractional width is cut).
float currentLineWidth(Rasterine::GL& gl)
{
    float w = 1.0f;
    gl.getFloatv(kLineWidthQuery, &w);
    w = std::trunc(w);
    // A width of 2.7 counts as 2; one of 0.5 is cut to 0 and then raised to 1, so a line never
    // vanishes.
    return w > 0.0f ? w : 1.0f;
}

/// The arc point at angle a: angle, cosine and sine in single precision.
KWVector2<double> arcPoint(double x, double y, double rx, double ry, double a)
{
    const float angle = static_cast<float>(std::fmod(a, kFullCircle));
    const float c = std::cos(angle), s = std::sin(angle);
    return {x + rx * static_cast<double>(c), y + ry * static_cast<double>(s)};
}

QVOSCColor oscColor(const ui::Color& c)
{
    return {static_cast<float>(c.red), static_cast<float>(c.green), static_cast<float>(c.blue),
            static_cast<float>(c.alpha)};
}

// A selection pass lets the calls through even when no context is current.
bool haveGL() { return Rasterine::currentContext() != nullptr || HKIsSelecting(); }

} // namespace

QVOSCColor QVOSCDefaultLineColor() { return oscColor(ContextSpecificAdditions::qvGLOSCDefaultLineColor()); }
QVOSCColor QVOSCShadowColor() { return oscColor(ContextSpecificAdditions::qvGLOSCDefaultShadowColor()); }

// Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2. The tiny extra term lifts values
// that rounding error left just under a half, so 2.49999995 gives 3 as well.
double QVOSCRoundToPixel(double v) { return std::floor(v + 0.5 + 0.0000001); }

// The scaled width stays in the GL state, so calls accumulate: width 1 at scale 2 becomes 2, then
// 4. The functions here that scale the width themselves multiply on top of it.
void scaleLineWidthByBackingScale()
{
    if (!haveGL())
        return;
    Rasterine::GL gl;
    gl.lineWidth(currentLineWidth(gl) * HKGetBackingScaleFactor());
}

std::vector<KWVector2<double>> QVGLArcPoints(double x, double y, double rx, double ry, double start, double end)
{
    // An end below the start means the arc runs through angle zero: 6.0 to 1.0 becomes 6.0 to
    // about 7.28. Only one turn is added.
    if (end < start)
        end += kFullCircle;
    std::vector<KWVector2<double>> points;
    for (double a = start; a < end; a += kAngleStep)
        points.push_back(arcPoint(x, y, rx, ry, a));
    // The loop stops short of the end, so the exact end point is appended; equal angles give this
    // single point.
    points.push_back(arcPoint(x, y, rx, ry, end));
    return points;
}

// The start point isn't repeated at the end; a line loop has to close the last, shorter gap from
// 6.2 to a full turn.
std::vector<KWVector2<double>> QVGLCirclePoints(double x, double y, double rx, double ry)
{
    std::vector<KWVector2<double>> points;
    for (double a = 0.0; a < kFullCircle; a += kAngleStep)
        points.emplace_back(x + rx * std::cos(a), y + ry * std::sin(a));
    return points;
}

namespace {

void emit(unsigned mode, const std::vector<KWVector2<double>>& points, const KWVector2<double>* first)
{
    if (!haveGL())
        return;
    Rasterine::GL gl;
    gl.begin(mode);
    // The centre must come first, since a triangle fan shares its first vertex among its
    // triangles.
    if (first)
        gl.vertex2d(first->x, first->y);
    for (const KWVector2<double>& p : points)
        gl.vertex2d(p.x, p.y);
    gl.end();
}

} // namespace

void QVGLCircle(double x, double y, double rx, double ry) { emit(kLineLoop, QVGLCirclePoints(x, y, rx, ry), nullptr); }

void QVGLArc(double x, double y, double rx, double ry, double start, double end)
{
    emit(kLineStrip, QVGLArcPoints(x, y, rx, ry, start, end), nullptr);
}

void QVGLArcf(double x, double y, double rx, double ry, double start, double end)
{
    const KWVector2<double> centre(x, y);
    emit(kTriangleFan, QVGLArcPoints(x, y, rx, ry, start, end), &centre);
}

// Each chord is a separate QVGLSmoothLine call, which also does the context check. Because that
// call restores the line width, the backing scale isn't multiplied up from chord to chord.
void QVGLSmoothArc(double x, double y, double rx, double ry, double start, double end,
                   const std::optional<QVOSCColor>& color)
{
    if (end < start)
        end += kFullCircle;
    KWVector2<double> previous(static_cast<float>(x + rx * std::cos(start)), static_cast<float>(y + ry * std::sin(start)));
    auto to = [&](double a) {
        const KWVector2<double> p = arcPoint(x, y, rx, ry, a);
        const KWVector2<double> next(static_cast<float>(p.x), static_cast<float>(p.y));
        QVGLSmoothLine(previous.x, previous.y, next.x, next.y, color);
        previous = next;
    };
    for (double a = start + kAngleStep; a < end; a += kAngleStep)
        to(a);
    to(end);
}

void QVGLTransformedSmoothArc(const KWMatrix44Tmpl<double>& m, double x, double y, double ox, double oy, double rx,
                              double ry, double start, double end, const std::optional<QVOSCColor>& color)
{
    if (!haveGL())
        return;
    if (end < start)
        end += kFullCircle;
    auto map = [&](double a) {
        const double px = x + rx * std::cos(a), py = y + ry * std::sin(a);
        // The point lies in the plane z = 0, so the matrix's third column drops out. The division
        // applies perspective; (ox, oy) is added after it and is therefore an offset in the target
        // space.
        const double w = m(3, 0) * px + m(3, 1) * py + m(3, 3);
        return KWVector2<double>((m(0, 0) * px + m(0, 1) * py + m(0, 3)) / w + ox,
                                 (m(1, 0) * px + m(1, 1) * py + m(1, 3)) / w + oy);
    };
    std::vector<KWVector2<double>> points;
    for (double a = start; a < end; a += kAngleStep)
        points.push_back(map(std::fmod(a, kFullCircle)));
    points.push_back(map(end));
    Rasterine::GL gl;
    // The line width isn't saved because it isn't changed: this arc uses the caller's width
    // without the backing scale.
    gl.pushAttrib(kEnableBit | kColorBufferBit | kCurrentBit);
    gl.enable(kBlend);
    gl.blendFunc(kSrcAlpha, kOneMinusSrcAlpha);
    gl.enable(kLineSmooth);
    const QVOSCColor c = color.value_or(QVOSCDefaultLineColor());
    gl.color4f(c.r, c.g, c.b, c.a);
    gl.begin(kLines);
    // Separate line pairs need each inner point twice. A single point, from equal angles, draws
    // nothing.
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        gl.vertex2d(points[i].x, points[i].y);
        gl.vertex2d(points[i + 1].x, points[i + 1].y);
    }
    gl.end();
    gl.popAttrib();
}

void QVGLSmoothCircle(double x, double y, double rx, double ry, const std::optional<QVOSCColor>& color)
{
    const KWVector2<double> first(static_cast<float>(x + rx), static_cast<float>(y));
    KWVector2<double> previous = first;
    for (double a = kAngleStep; a < kFullCircle; a += kAngleStep) {
        const KWVector2<double> next(x + rx * std::cos(a), y + ry * std::sin(a));
        QVGLSmoothLine(previous.x, previous.y, next.x, next.y, color);
        previous = next;
    }
    // Returns to the stored first point, so the outline closes exactly.
    QVGLSmoothLine(previous.x, previous.y, first.x, first.y, color);
}

void QVGLOSCLine(double x1, double y1, double x2, double y2, const std::optional<QVOSCColor>& color,
                 const std::optional<QVOSCColor>& shadow)
{
    // The shadow goes first so that the line covers it. A line at (10, 20) is drawn at (10.5,
    // 19.5), its shadow at (11.5, 18.5).
    QVGLSmoothLine(x1 + 1.5, y1 - 1.5, x2 + 1.5, y2 - 1.5, shadow.value_or(QVOSCShadowColor()));
    QVGLSmoothLine(x1 + 0.5, y1 - 0.5, x2 + 0.5, y2 - 0.5, color.value_or(QVOSCDefaultLineColor()));
}

void QVGLLineRect(double x1, double y1, double x2, double y2)
{
    if (!haveGL())
        return;
    Rasterine::GL gl;
    // Only the width is saved and changed; colour, blending and smoothing are the caller's.
    gl.pushAttrib(kLineBit);
    gl.lineWidth(currentLineWidth(gl) * HKGetBackingScaleFactor());
    gl.begin(kLineStrip);
    gl.vertex2d(x1, y1);
    gl.vertex2d(x2, y1);
    gl.vertex2d(x2, y2);
    gl.vertex2d(x1, y2);
    gl.vertex2d(x1, y1);
    gl.end();
    gl.popAttrib();
}

void QVGLOSCLines(const std::vector<QVOSCSegment>& segments, const std::optional<QVOSCColor>& color)
{
    if (segments.empty() || !haveGL())
        return;
    Rasterine::GL gl;
    const float width = currentLineWidth(gl) * HKGetBackingScaleFactor();
    gl.pushAttrib(kLineBit | kEnableBit | kColorBufferBit | kCurrentBit);
    gl.enable(kBlend);
    gl.blendFunc(kSrcAlpha, kOneMinusSrcAlpha);
    gl.enable(kLineSmooth);
    gl.lineWidth(width);
    auto pass = [&](const QVOSCColor& c, double dx, double dy) {
        gl.color4f(c.r, c.g, c.b, c.a);
        gl.begin(kLines);
        for (const QVOSCSegment& s : segments) {
            gl.vertex2d(s.first.x + dx, s.first.y + dy);
            gl.vertex2d(s.second.x + dx, s.second.y + dy);
        }
        gl.end();
    };
    // All shadows are drawn before any line, so no segment's shadow falls across another segment,
    // as it could with one QVGLOSCLine call per segment.
    pass(QVOSCShadowColor(), 1.5, -1.5);
    pass(color.value_or(QVOSCDefaultLineColor()), 0.5, -0.5);
    gl.popAttrib();
}

void QVGLSmoothLine(double x0, double y0, double x1, double y1, const std::optional<QVOSCColor>& color, double,
                    double)
{
    if (!haveGL())
        return;
    Rasterine::GL gl;
    // The two trailing numbers are callers' leftovers: the width is the
    // current one at the backing scale.
    const float width = static_cast<float>(currentLineWidth(gl) * HKGetBackingScaleFactor());
    gl.pushAttrib(kLineBit | kEnableBit | kColorBufferBit | kCurrentBit);
    gl.enable(kBlend);
    gl.blendFunc(kSrcAlpha, kOneMinusSrcAlpha);
    gl.enable(kLineSmooth);
    gl.lineWidth(width);
    const QVOSCColor c = color.value_or(QVOSCDefaultLineColor());
    gl.color4f(c.r, c.g, c.b, c.a);
    gl.begin(kLines);
    gl.vertex2d(x0, y0);
    gl.vertex2d(x1, y1);
    gl.end();
    gl.popAttrib();
}
