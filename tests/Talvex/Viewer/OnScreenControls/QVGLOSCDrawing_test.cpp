// The canvas drawing helpers: arc and circle points by the 0.1-radian
// step, and the line width the helpers draw with on a real context (Mesa),
// whole widths times the backing scale.

#include <Talvex/Viewer/OnScreenControls/QVGLOSCDrawing.h>

#include <handlewick/HKOnScreenControl.h>
#include <rasterine/Context.h>
#include <rasterine/GL.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <rasterine/GLConstants.h>

namespace qvgloscdrawing_test {

TEST(QVGLOSCDrawing, ArcPointsStepByATenthOfARadianAndEndAtTheEnd)
{
    struct Case {
        double start, end;
        std::size_t points;
        const char* what;
    };
    const Case cases[] = {
        {0.0, 0.95, 11, "0 .. 0.9 then 0.95"},
        {6.0, 0.5, 9, "across 0: the end goes round to 6.783"},
        {1.0, 1.0, 1, "an empty arc: only the end"},
        {0.0, 6.283185307179586, 64, "a full turn"},
    };
    for (const Case& c : cases) {
        const std::vector<KWVector2<double>> p = QVGLArcPoints(10, 20, 5, 2, c.start, c.end);
        ASSERT_EQ(p.size(), c.points) << c.what;
        const double end = c.end < c.start ? c.end + 6.283185307179586 : c.end;
        EXPECT_NEAR(p.back().x, 10 + 5 * std::cos(end), 1e-6) << c.what;
        EXPECT_NEAR(p.back().y, 20 + 2 * std::sin(end), 1e-6) << c.what;
        EXPECT_NEAR(p.front().x, 10 + 5 * std::cos(c.start), 1e-6) << c.what;
    }
    EXPECT_EQ(QVGLCirclePoints(0, 0, 1, 1).size(), 63u);
}

TEST(QVGLOSCDrawing, LinesAreWholeWidthsTimesTheBackingScale)
{
    std::string why;
    ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no OpenGL context can be made: " << why;
    Rasterine::ContextPtr context = Rasterine::makeSharedContext();
    ASSERT_TRUE(context && context->makeCurrent()) << "the test's OpenGL context could not be made current";
    constexpr unsigned kLineWidth = Rasterine::GLenums::kLineWidth;
    constexpr unsigned kLineBit = Rasterine::GLenums::kLineBit;
    Rasterine::GL gl;
    const float before = HKGetBackingScaleFactor();
    HKSetBackingScaleFactor(2.0f);
    gl.lineWidth(1.5f);
    gl.pushAttrib(kLineBit);
    scaleLineWidthByBackingScale();
    float w = 0;
    gl.getFloatv(kLineWidth, &w);
    EXPECT_EQ(w, 2.0f) << "1.5 is read as 1, then doubled";
    scaleLineWidthByBackingScale();
    gl.getFloatv(kLineWidth, &w);
    EXPECT_EQ(w, 4.0f) << "repeated calls compound";
    gl.popAttrib();
    gl.getFloatv(kLineWidth, &w);
    EXPECT_EQ(w, 1.5f);
    // The helpers restore what they push.
    QVGLSmoothLine(0, 0, 10, 10, std::nullopt);
    QVGLOSCLine(0, 0, 10, 10, std::nullopt, std::nullopt);
    QVGLSmoothArc(0, 0, 5, 5, 0, 1, std::nullopt);
    QVGLTransformedSmoothArc(KWMatrix44Tmpl<double>(), 0, 0, 1, 1, 5, 5, 0, 1, std::nullopt);
    gl.getFloatv(kLineWidth, &w);
    EXPECT_EQ(w, 1.5f);
    while (gl.getError() != 0) {
        // Drawing without a framebuffer bound: only the state matters here.
    }
    HKSetBackingScaleFactor(before);
    Rasterine::Context::clearCurrent();
}

} // namespace qvgloscdrawing_test
