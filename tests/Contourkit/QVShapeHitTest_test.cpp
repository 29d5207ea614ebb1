// Hit tests and pick drawing through GL selection on the test context
// (window coordinates are the shape's: a 200 × 200 target).

#include "ShapeTestSupport.h"

#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelUint32.h>

#include <rasterine/GL.h>
#include <rasterine/PickRecorder.h>
#include <rasterine/GLConstants.h>
#include <support/GLTestContext.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>

namespace GLe = Rasterine::GLenums;

namespace qvshapehittest_test {

class QVShapeHitTestGL : public plexa::test::GLContextTest {
protected:
    void SetUp() override
    {
        GLContextTest::SetUp();
        if (HasFatalFailure())
            return;
        _gl = std::make_unique<Rasterine::GL>();
        _target = std::make_unique<plexa::test::OffscreenTarget>(*_gl, 200, 200);
        _target->bind(*_gl);
    }
    void TearDown() override
    {
        _target.reset();
        _gl.reset();
        GLContextTest::TearDown();
    }
    std::unique_ptr<Rasterine::GL> _gl;
    std::unique_ptr<plexa::test::OffscreenTarget> _target;
};

// A line from (20, 100) to (180, 100), stroked 10 wide (round caps), or the
// same two points closed and filled (a contour collapsed to a line), or the
// square (50, 50)–(150, 150) filled.
void line(shapetest::OwnedShape& s, bool stroked)
{
    s.setInterpolation(QVShape::kLinear);
    shapetest::addPoints(s, {{20, 100}, {180, 100}});
    if (stroked) {
        s.getStrokeFolder()->enable(true, false);
        s.getStrokeWidthChannel()->setValue(kCMTimeZero, 10);
        s.getFillFolder()->enable(false, false);
    } else {
        s.getClosedChannel()->setValue(kCMTimeZero, 1);
    }
}

void square(shapetest::OwnedShape& s)
{
    s.setInterpolation(QVShape::kLinear);
    shapetest::addPoints(s, {{50, 50}, {150, 50}, {150, 150}, {50, 150}});
    s.getClosedChannel()->setValue(kCMTimeZero, 1);
}

// The state's contour is brought up to date first, as the drawing does.
void validate(QVShape& s, const QVShapeRenderState& state)
{
    std::lock_guard<KWRecursiveMutex> lock(s.getLock());
    s.validateChannels(state, s.getCurrentRenderParams(state), false, true);
}

TEST_F(QVShapeHitTestGL, PointsOnStrokesAndInsideShapes)
{
    struct Row {
        const char* what;
        int shape; // 0 stroked line, 1 collapsed closed line, 2 square, 3 stroked diagonal
        double x, y;
        bool hit;
    };
    const Row rows[] = {
        // The stroked line: bounds y 95 … 105; band 5 + 2 = 7 each side.
        {"on the line", 0, 100, 100, true},
        {"6 off the line, within the band", 0, 100, 106, true},
        {"1.9 outside the bounds, still within the band", 0, 100, 93.1, true},
        {"2.1 outside the bounds", 0, 100, 92.9, false},
        {"beyond the grown bounds", 0, 100, 107.45, false},
        // The diagonal from (20, 20) to (180, 180): the band alone decides.
        {"5.7 off the diagonal", 3, 100, 108, true},
        {"14.1 off the diagonal, inside its bounds", 3, 100, 120, false},
        // The collapsed line: its bounds rectangle (the 2-unit margin) is hit.
        {"inside the collapsed line's bounds", 1, 100, 101, true},
        {"beyond the collapsed line's bounds", 1, 100, 106, false},
        // The square: inside the contour scaled to the drawn bounds.
        {"inside the square", 2, 100, 100, true},
        {"just inside the square's margin", 2, 151, 100, true},
        {"outside the square", 2, 160, 100, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        shapetest::OwnedShape s;
        if (r.shape == 2)
            square(s);
        else
            line(s, r.shape != 1);
        if (r.shape == 3) {
            const QVVertex2D v = s.getCurve()->getVertex(0);
            s.setVertexValue(v, kCMTimeZero, 20, 20);
            const QVVertex2D w = s.getCurve()->getVertex(1);
            s.setVertexValue(w, kCMTimeZero, 180, 180);
        }
        const QVShapeRenderState state;
        validate(s, state);
        EXPECT_EQ(s.hitCheck(state, r.x, r.y), r.hit);
    }
}

TEST_F(QVShapeHitTestGL, ACrossingOutlineIsHitInsideItsLoopsThroughTheKeptCrossingVertex)
{
    // A bow-tie: the edges cross at (100, 100), where the tessellator asks
    // for a vertex of its own. The two loops are hit, the notches between
    // them are not, and the kept vertex is gone once the primitive ended.
    struct Row {
        double x, y;
        bool hit;
        const char* what;
    };
    const Row rows[] = {
        {60, 100, true, "the left loop"},
        {140, 100, true, "the right loop"},
        {97, 100, true, "the left loop next to the crossing"},
        {100, 60, false, "the upper notch"},
        {100, 140, false, "the lower notch"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        shapetest::OwnedShape s;
        s.setInterpolation(QVShape::kLinear);
        shapetest::addPoints(s, {{50, 50}, {150, 150}, {150, 50}, {50, 150}});
        s.getClosedChannel()->setValue(kCMTimeZero, 1);
        const QVShapeRenderState state;
        validate(s, state);
        EXPECT_EQ(s.pointInShape(state, r.x, r.y), r.hit);
        EXPECT_EQ(QVShape::shapeTesselationVertexCount(), 0u);
    }
}

TEST_F(QVShapeHitTestGL, TheTessellatorsCrossingVerticesLiveUntilTheEnd)
{
    // Numbered −1, −2, … as they are kept; a number not kept reads as the
    // origin; the end callback ends the primitive and frees them.
    EXPECT_EQ(QVShape::shapeTesselationCallback(1, 2, 3), -1);
    EXPECT_EQ(QVShape::shapeTesselationCallback(4, 5, 6), -2);
    EXPECT_EQ(QVShape::shapeTesselationVertexCount(), 2u);
    const KWVector3<double> a = QVShape::shapeTesselationVertex(-1), b = QVShape::shapeTesselationVertex(-2);
    EXPECT_EQ(a.x, 1);
    EXPECT_EQ(a.z, 3);
    EXPECT_EQ(b.y, 5);
    for (int other : {-3, 0, 7}) {
        const KWVector3<double> none = QVShape::shapeTesselationVertex(other);
        EXPECT_EQ(none.x, 0) << other;
        EXPECT_EQ(none.y, 0) << other;
    }
    _gl->begin(GLe::kTriangles);
    QVShape::shapeTesselationEndCallback(*_gl);
    EXPECT_EQ(_gl->getError(), 0u) << "the primitive begun was ended";
    EXPECT_EQ(QVShape::shapeTesselationVertexCount(), 0u);
    EXPECT_EQ(QVShape::shapeTesselationCallback(7, 8, 9), -1) << "numbering starts again";
    _gl->begin(GLe::kTriangles);
    QVShape::shapeTesselationEndCallback(*_gl);
}

TEST_F(QVShapeHitTestGL, TheEdgeCallbackDrawsEveryTriangleEdgeAsAnInnerOne)
{
    // Whatever the tessellator says of an edge, the hit tests' triangles
    // draw no edges of their own; a hit test leaves the flag off.
    constexpr unsigned kEdgeFlag = 0x0B43;
    for (bool boundary : {true, false}) {
        _gl->edgeFlag(1);
        QVShape::shapeTesselationEdgeCallback(*_gl, boundary);
        int flag = -1;
        _gl->getIntegerv(kEdgeFlag, &flag);
        EXPECT_EQ(flag, 0) << boundary;
    }
    _gl->edgeFlag(1);
    shapetest::OwnedShape s;
    square(s);
    const QVShapeRenderState state;
    validate(s, state);
    EXPECT_TRUE(s.pointInShape(state, 100, 100));
    int flag = -1;
    _gl->getIntegerv(kEdgeFlag, &flag);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(_gl->getError(), 0u);
}

TEST_F(QVShapeHitTestGL, PickSegmentsCarryTheirParameters)
{
    EXPECT_EQ(QVShape::pickName(0.5), 8388608u);
    EXPECT_EQ(QVShape::pickName(1.0), 16777216u);
    // From 256 on the product passes 32 bits: the low 32 are kept.
    EXPECT_EQ(QVShape::pickName(256.0), 0u);
    EXPECT_EQ(QVShape::pickName(300.25), static_cast<unsigned>(static_cast<std::uint64_t>(300.25 * 16777216.0)));
    EXPECT_EQ(QVShape::pickName(0.9999999999), 16777215u) << "truncated";

    for (bool closed : {true, false}) {
        SCOPED_TRACE(closed ? "closed" : "open");
        shapetest::OwnedShape s;
        square(s);
        s.getClosedChannel()->setValue(kCMTimeZero, closed ? 1 : 0);
        const QVShapeRenderState state;
        validate(s, state);
        const KWMatrix44Tmpl<double> identity;
        std::size_t n = 0;
        double first = 0, last = 0;
        {
            std::lock_guard<KWRecursiveMutex> lock(s.getLock());
            const QVShapeContour* o = s.getOSCContour(state, s.getCurrentRenderParams(state), &identity);
            ASSERT_TRUE(o && o->size() >= 4);
            n = o->size();
            first = o->params.front();
            last = o->params.back();
        }
        Rasterine::GL& gl = *_gl;
        int viewport[4] = {0, 0, 0, 0};
        gl.getIntegerv(GLe::kViewport, viewport);
        gl.matrixMode(GLe::kProjection);
        gl.pushMatrix();
        gl.loadIdentity();
        gl.ortho(0, viewport[2], 0, viewport[3], -1000, 1000);
        gl.matrixMode(GLe::kModelview);
        Rasterine::PickRecorder picker(4096);
        picker.begin(gl);
        s.drawCurvePick(state, identity, 0);
        const std::vector<Rasterine::PickRecorder::Hit> hits = picker.end(gl);
        gl.matrixMode(GLe::kProjection);
        gl.popMatrix();
        gl.matrixMode(GLe::kModelview);
        ASSERT_FALSE(picker.overflowed());
        ASSERT_EQ(hits.size(), closed ? n : n - 1) << "one line per segment, the closing one on a closed curve";
        for (const auto& h : hits) {
            ASSERT_EQ(h.names.size(), 4u) << "the base name and three of the segment";
            EXPECT_EQ(h.names[3], 4u);
        }
        if (closed) {
            EXPECT_EQ(hits.back().names[1], QVShape::pickName(first)) << "the closing segment ends at the start";
            EXPECT_EQ(hits.back().names[2], QVShape::pickName(last));
        }
    }
}

TEST_F(QVShapeHitTestGL, TheOnscreenCurveDrawsItsSegmentsAndRestoresTheState)
{
    // The square (50, 50)–(150, 150) moved by (0.5, 0.5) so that its lines
    // run through pixel centres; with m33 = 2 (and a move of 1) every point
    // lands at (x + 1)/2. Blending is on with source-alpha over, so a
    // colour of alpha 0.5 over the cleared target reads half of it.
    struct Row {
        const char* what;
        bool closed;
        double move, w;
        int probes[4][2]; // pixels on the lines (x, y with y from the bottom)
        int gap[2];       // a pixel no line reaches
    };
    const Row rows[] = {
        {"closed", true, 0.5, 1, {{100, 50}, {100, 150}, {50, 100}, {150, 100}}, {100, 100}},
        {"open: no closing segment", false, 0.5, 1, {{100, 50}, {100, 150}, {150, 100}, {150, 60}}, {50, 100}},
        {"projective", true, 1, 2, {{50, 25}, {50, 75}, {25, 50}, {75, 50}}, {50, 50}},
    };
    Rasterine::GL& gl = *_gl;
    int viewport[4] = {0, 0, 0, 0};
    gl.getIntegerv(GLe::kViewport, viewport);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        shapetest::OwnedShape s;
        square(s);
        s.getClosedChannel()->setValue(kCMTimeZero, r.closed ? 1 : 0);
        gl.clearColor(0, 0, 0, 0);
        gl.clear(GLe::kColorBufferBit);
        gl.matrixMode(GLe::kProjection);
        gl.pushMatrix();
        gl.loadIdentity();
        gl.ortho(0, viewport[2], 0, viewport[3], -1000, 1000);
        gl.matrixMode(GLe::kModelview);
        gl.loadIdentity();
        gl.blendFunc(GLe::kSrcAlpha, GLe::kOneMinusSrcAlpha); // source alpha, one minus source alpha
        gl.color4f(0.1f, 0.2f, 0.3f, 0.4f);
        KWMatrix44Tmpl<double> m;
        m(0, 3) = r.move;
        m(1, 3) = r.move;
        m(3, 3) = r.w;
        const double rgba[4] = {1, 0.5, 0, 0.5};
        s.drawCurveOSC(QVShapeRenderState(), m, 0, rgba, false);
        float colour[4] = {0, 0, 0, 0};
        gl.getFloatv(GLe::kCurrentColor, colour); // the current colour
        EXPECT_FLOAT_EQ(colour[0], 0.1f);
        EXPECT_FLOAT_EQ(colour[3], 0.4f);
        EXPECT_EQ(gl.isEnabled(GLe::kBlend), 0) << "blending off again";
        int depth = 0;
        gl.getIntegerv(GLe::kModelviewStackDepth, &depth); // the model-view stack depth
        EXPECT_EQ(depth, 1);
        gl.matrixMode(GLe::kProjection);
        gl.popMatrix();
        gl.matrixMode(GLe::kModelview);
        const std::vector<float> px = _target->readRGBA(gl);
        const auto at = [&](int x, int y) { return &px[(std::size_t(y) * 200 + std::size_t(x)) * 4]; };
        for (const auto& p : r.probes) {
            const float* v = at(p[0], p[1]);
            EXPECT_NEAR(v[0], 0.5f, 1.5f / 255) << p[0] << "," << p[1];
            EXPECT_NEAR(v[1], 0.25f, 1.5f / 255) << p[0] << "," << p[1];
            EXPECT_NEAR(v[2], 0.0f, 1.5f / 255) << p[0] << "," << p[1];
            EXPECT_NEAR(v[3], 0.25f, 1.5f / 255) << p[0] << "," << p[1];
        }
        EXPECT_EQ(at(r.gap[0], r.gap[1])[3], 0.0f);
    }
}

} // namespace qvshapehittest_test
