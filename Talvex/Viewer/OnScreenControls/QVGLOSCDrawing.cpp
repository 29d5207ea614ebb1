#include <Talvex/Viewer/OnScreenControls/QVGLOSCDrawing.h>

#include <handlewick/HKOnScreenControl.h>

#include <rasterine/Context.h>
#include <rasterine/GL.h>

#include <cmath>

namespace {

constexpr unsigned kLineBit = 0x0004;         // GL_LINE_BIT
constexpr unsigned kEnableBit = 0x2000;       // GL_ENABLE_BIT
constexpr unsigned kColorBufferBit = 0x4000;  // GL_COLOR_BUFFER_BIT
constexpr unsigned kCurrentBit = 0x0001;      // GL_CURRENT_BIT
constexpr unsigned kLineWidthQuery = 0x0B21;  // GL_LINE_WIDTH
constexpr unsigned kLineSmooth = 0x0B20;
constexpr unsigned kBlend = 0x0BE2;
constexpr unsigned kSrcAlpha = 0x0302;
constexpr unsigned kOneMinusSrcAlpha = 0x0303;
constexpr unsigned kLines = 0x0001;
constexpr unsigned kLineStrip = 0x0003;

float currentLineWidth(Rasterine::GL& gl)
{
    float w = 1.0f;
    gl.getFloatv(kLineWidthQuery, &w);
    return w > 0.0f ? w : 1.0f;
}

bool haveGL() { return Rasterine::currentContext() != nullptr || HKIsSelecting(); }

} // namespace

QVOSCColor QVOSCDefaultLineColor() { return {1.0f, 1.0f, 1.0f, 1.0f}; }
QVOSCColor QVOSCShadowColor() { return {0.0f, 0.0f, 0.0f, 0.5f}; }

double QVOSCRoundToPixel(double v) { return std::floor(v + 0.5 + 0.0000001); }

void QVGLLineRect(double x1, double y1, double x2, double y2)
{
    if (!haveGL())
        return;
    Rasterine::GL gl;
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
    pass(QVOSCShadowColor(), 1.5, -1.5);
    pass(color.value_or(QVOSCDefaultLineColor()), 0.5, -0.5);
    gl.popAttrib();
}

void QVGLSmoothLine(double x0, double y0, double x1, double y1, const std::optional<QVOSCColor>& color,
                    double widthScale1, double widthScale2)
{
    if (!haveGL())
        return;
    Rasterine::GL gl;
    const float width =
        static_cast<float>(currentLineWidth(gl) * HKGetBackingScaleFactor() * widthScale1 * widthScale2);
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
