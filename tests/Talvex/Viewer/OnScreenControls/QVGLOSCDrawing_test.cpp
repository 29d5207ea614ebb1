// The canvas drawing helpers: arc and circle points by the 0.1-radian
// step, and the line width the helpers draw with on a real context (Mesa),
// whole widths times the backing scale.

#include <Talvex/Viewer/OnScreenControls/QVGLOSCDrawing.h>

#include <handlewick/HKOnScreenControl.h>
#include <rasterine/Context.h>
#include <rasterine/Framebuffer.h>
#include <rasterine/GL.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include <rasterine/GLConstants.h>

namespace qvgloscdrawing_test {

// An arc's points are its start, then each further 0.1 radian before the end, then the end itself,
// so the count alone shows how the stepping went.
TEST(QVGLOSCDrawing, ArcPointsStepByATenthOfARadianAndEndAtTheEnd)
{
    struct Case {
        double start, end;
        std::size_t points;
        const char* what;
    };
    // From 0 to 0.95 there are ten steps, 0 to 0.9, plus the end: 11. From 6.0 the end 0.5 becomes
    // 6.783, giving eight steps, 6.0 to 6.7, plus the end: 9.
    const Case cases[] = {
        {0.0, 0.95, 11, "0 .. 0.9 then 0.95"},
        {6.0, 0.5, 9, "across 0: the end goes round to 6.783"},
        {1.0, 1.0, 1, "an empty arc: only the end"},
        {0.0, 6.283185307179586, 64, "a full turn"},
    };
    for (const Case& c : cases) {
        const std::vector<KWVector2<double>> p = QVGLArcPoints(10, 20, 5, 2, c.start, c.end);
        // This has to stop the test on a wrong count, since back() and front() below are undefined
        // on an empty vector.
        ASSERT_EQ(p.size(), c.points) << c.what;
        // A full turn more leaves cosine and sine unchanged, so it is the point count, not the
        // position, that shows the arc went round through 0.
        const double end = c.end < c.start ? c.end + 6.283185307179586 : c.end;
        EXPECT_NEAR(p.back().x, 10 + 5 * std::cos(end), 1e-6) << c.what;
        EXPECT_NEAR(p.back().y, 20 + 2 * std::sin(end), 1e-6) << c.what;
        EXPECT_NEAR(p.front().x, 10 + 5 * std::cos(c.start), 1e-6) << c.what;
    }
    // A circle has the 63 steps 0 to 6.2 and no closing point; the full-turn arc above has 64
    // because it adds its end.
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
    // The backing scale outlives this test, so it is put back at the end. The checks that can
    // leave early all come before it is changed.
    const float before = HKGetBackingScaleFactor();
    HKSetBackingScaleFactor(2.0f);
    // Set before the push, so that 1.5 is the width the pop must bring back.
    gl.lineWidth(1.5f);
    gl.pushAttrib(kLineBit);
    scaleLineWidthByBackingScale();
    float w = 0;
    gl.getFloatv(kLineWidth, &w);
    EXPECT_EQ(w, 2.0f) << "1.5 is read as 1, then doubled";
    // The helper starts from the context's current width, now 2, and not from a remembered one: 2
    // times 2 is 4.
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
    // Each getError call hands back one recorded error and clears it, so it is repeated until none
    // is left.
    while (gl.getError() != 0) {
        // Drawing without a framebuffer bound: only the state matters here.
    }
    HKSetBackingScaleFactor(before);
    Rasterine::Context::clearCurrent();
}

// On a 64 x 64 target over mid grey: a canvas line is a white line half a
// pixel right of and below its ends over a black shadow a further pixel
// down and right, alone or in a batch; a smooth line without a colour is white; the line
// rectangle takes the colour already set.
TEST(QVGLOSCDrawing, ACanvasLineIsWhiteOverABlackShadowBelowIt)
{
    namespace GLe = Rasterine::GLenums;
    std::string why;
    ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no OpenGL context can be made: " << why;
    Rasterine::ContextPtr context = Rasterine::makeSharedContext();
    ASSERT_TRUE(context && context->makeCurrent()) << "the test's OpenGL context could not be made current";
    {
        // The inner scope destroys the target and its renderbuffer while the context is still
        // current, which deleting OpenGL objects requires.
        Rasterine::GL gl;
        Rasterine::Framebuffer target(gl);
        Rasterine::RenderbufferHandle colour = Rasterine::RenderbufferHandle::create(gl, GLe::kRGBA8, 64, 64);
        target.attachRenderbuffer(gl, GLe::kColorAttachment0, colour);
        ASSERT_TRUE(target.isComplete(gl)) << "the 64 x 64 target is not complete";
        gl.viewport(0, 0, 64, 64);
        gl.matrixMode(GLe::kProjection);
        gl.loadIdentity();
        // One unit is one pixel with y upwards, so pixel centres lie at halves: y 31.5 is the
        // middle of row 31.
        gl.ortho(0, 64, 0, 64, -1, 1);
        gl.matrixMode(GLe::kModelview);
        gl.loadIdentity();
        // Clears to mid grey, runs the painter and returns the pixels, bottom row first. A row is
        // 256 bytes, so the default four-byte pack alignment adds no padding.
        const auto draw = [&](auto paint) {
            gl.clearColor(0.5f, 0.5f, 0.5f, 1.0f);
            gl.clear(GLe::kColorBufferBit);
            paint();
            std::vector<std::uint8_t> pixels(4 * 64 * 64);
            gl.readPixels(0, 0, 64, 64, GLe::kRGBA, GLe::kUnsignedByte, pixels.data());
            return pixels;
        };
        // Pixel (32, 31) starts at byte 4 * (64 * 31 + 32) = 8064. The pointer is good only while
        // the vector lives unchanged.
        const auto at = [](const std::vector<std::uint8_t>& p, int x, int y) { return &p[static_cast<std::size_t>(4 * (64 * y + x))]; };
        const auto white = [](const std::uint8_t* q) { return q[0] > 200 && q[1] > 200 && q[2] > 200; };
        const auto dark = [](const std::uint8_t* q) { return q[0] < 100 && q[1] < 100 && q[2] < 100; };
        // The cleared grey reads about 128; the three ranges leave gaps between them, so a blended
        // pixel can fail them all.
        const auto grey = [](const std::uint8_t* q) { return q[0] > 110 && q[0] < 145; };

        std::vector<std::uint8_t> p = draw([] { QVGLOSCLine(10, 32, 54, 32, std::nullopt, std::nullopt); });
        EXPECT_TRUE(white(at(p, 32, 31))) << "the line at y 31.5";
        EXPECT_TRUE(dark(at(p, 32, 30))) << "its shadow at y 30.5";
        EXPECT_TRUE(grey(at(p, 32, 33))) << "nothing above the line";
        EXPECT_TRUE(grey(at(p, 32, 28))) << "nothing below the shadow";

        // The shadow is opaque black, the same under one line and under a
        // batch of outline segments.
        const auto black = [](const std::uint8_t* q) { return q[0] < 16 && q[1] < 16 && q[2] < 16; };
        // Stricter than the dark check: half-transparent black over the grey would give about 64,
        // which passes as dark but not as black.
        EXPECT_TRUE(black(at(p, 32, 30))) << "the single line's shadow is opaque black: " << int(at(p, 32, 30)[0]);
        const std::vector<std::uint8_t> single = p;
        // The first segment repeats the single line; the second is upright at x 32, so its shadow
        // falls at 33.5, in column 33.
        p = draw([] {
            QVGLOSCLines({{{10, 32}, {54, 32}}, {{32, 10}, {32, 20}}}, std::nullopt);
        });
        EXPECT_TRUE(white(at(p, 32, 31))) << "the batch's line at y 31.5";
        EXPECT_TRUE(black(at(p, 32, 30))) << "the batch's shadow is opaque black: " << int(at(p, 32, 30)[0]);
        EXPECT_TRUE(black(at(p, 33, 15))) << "the second segment's shadow a pixel and a half right";
        EXPECT_TRUE(grey(at(p, 32, 33))) << "nothing above the batch's line";
        // Samples six columns over rows 29 to 32, from below the shadow to above the line. The
        // second segment ends near y 20, too low to disturb them.
        for (int x = 12; x < 52; x += 7)
            for (int y = 29; y < 33; ++y)
                EXPECT_NEAR(int(at(p, x, y)[0]), int(at(single, x, y)[0]), 2)
                    << "a batch draws what single lines draw, at " << x << ", " << y;

        p = draw([] { QVGLSmoothLine(32.5, 10, 32.5, 54, std::nullopt); });
        EXPECT_TRUE(white(at(p, 32, 32))) << "a smooth line without a colour is white";

        p = draw([&] {
            // Set after the clear and just before the call, because the rectangle is given no
            // colour of its own.
            gl.color4f(1.0f, 0.0f, 0.0f, 1.0f);
            QVGLLineRect(10.5, 10.5, 50.5, 40.5);
        });
        const std::uint8_t* edge = at(p, 30, 10);
        EXPECT_TRUE(edge[0] > 200 && edge[1] < 60 && edge[2] < 60) << "the rectangle in the colour set";
        // A red fill would read 255 here, well outside the grey range.
        EXPECT_TRUE(grey(at(p, 30, 25))) << "an outline only";
        Rasterine::Framebuffer::unbind(gl);
    }
    Rasterine::Context::clearCurrent();
}

} // namespace qvgloscdrawing_test
