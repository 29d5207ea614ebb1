// Drawn bounds, border sizes and the state hash of shapes.

#include "ShapeTestSupport.h"

#include <kernwell/KWHashWriteStream.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelDouble.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <mutex>

namespace qvshapebounds_test {

using Rect = KWRect<double>;

/// A shape whose parameter sets are set by the test: validation keeps them.
class FixedShape : public shapetest::OwnedShape {
public:
    // Left empty so that the values a test writes straight into the render params survive; the
    // channels are not copied over them.
    void validateChannels(const QVShapeRenderState&, QVShapeRenderParams&, bool, bool) override {}
    // Reports the field below, which each bounds row sets. An aspect of 2 halves the growth in x
    // and leaves y alone: 4.5 becomes 2.25 by 4.5.
    double getPixelAspectRatio() const override { return aspect; }
    double aspect = 1;
};

// An open line from (0, 0) to (100, 0) (bounds (0, 0, 100, 0)) or the
// closed 100 × 100 square with it as its bottom edge.
void makeShape(FixedShape& s, bool square)
{
    s.setInterpolation(QVShape::kLinear);
    // Adding the points does not close the curve. A test that wants the square closed says so
    // itself, in the render params, the closed channel or both.
    if (square)
        shapetest::addPoints(s, {{0, 0}, {0, 100}, {100, 100}, {100, 0}});
    else
        shapetest::addPoints(s, {{0, 0}, {100, 0}});
}

// Each row gives the growth on one side. Width 10 with round caps grows by 10 / 2 = 5. A plain
// fill at initial scale 4 grows by 2 / 1 / 4 = 0.5. Feather 10 over initial scales 2 and 0 grows
// by 10 / 2 = 5 in x and by the full 10 in y, because a zero scale must not be divided by.
TEST(QVShapeBounds, GrowthByOutlineFeatherAndAntiAliasing)
{
    struct Row {
        const char* what;
        bool square;
        int outline, fill;
        double width, feather;
        int cap;
        double arrowLength, arrowWidth, aspect, renderScale, initialX, initialY;
        double dx, dy; // growth on each side
    };
    const Row rows[] = {
        // Half the width 1.5 plus the arrow's larger reach 3 · 2 / 2 = 3.
        {"width 3, arrow caps 2 and 1", false, 1, 0, 3, 0, 3, 2, 1, 1, 1, 1, 1, 4.5, 4.5},
        {"the same at pixel aspect 2", false, 1, 0, 3, 0, 3, 2, 1, 2, 1, 1, 1, 2.25, 4.5},
        {"width 10, round caps", false, 1, 0, 10, 0, 1, 0, 0, 1, 1, 1, 1, 5, 5},
        // Width 2 and no fill: the anti-aliasing margin, 2 / render scale.
        {"width 2, render scale 2", false, 1, 0, 2, 0, 1, 0, 0, 1, 2, 1, 1, 1, 1},
        // A fill's margin is divided by the initial scale too.
        {"plain fill, initial scale 4", true, 0, 1, 0, 0, 1, 0, 0, 1, 1, 4, 4, 0.5, 0.5},
        {"feather 10 over initial scales 2 and 0", true, 0, 1, 0, 10, 1, 0, 0, 1, 1, 2, 0, 5, 10},
        {"inward feather: nothing", true, 0, 1, 0, -10, 1, 0, 0, 1, 1, 1, 1, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        FixedShape shape;
        makeShape(shape, r.square);
        shape.aspect = r.aspect;
        // getChannel finds a channel by its id under a general type, so the cast is checked before
        // use; a wrong id or type stops the test here.
        auto* ix = dynamic_cast<QVChannelDouble*>(shape.getChannel(QVShape::kInitialScaleXID));
        auto* iy = dynamic_cast<QVChannelDouble*>(shape.getChannel(QVShape::kInitialScaleYID));
        ASSERT_TRUE(ix && iy);
        // The initial scales are given through channels, unlike the values below, which go
        // straight into the params.
        ix->setValue(kCMTimeZero, r.initialX);
        iy->setValue(kCMTimeZero, r.initialY);
        QVShapeRenderState state;
        state.scaleX = state.scaleY = r.renderScale;
        // Held until the end of the iteration, because p refers to the shape's own params and must
        // not change between writing them and asking for the bounds.
        std::lock_guard<KWRecursiveMutex> lock(shape.getLock());
        QVShapeRenderParams& p = shape.getCurrentRenderParams(state);
        p.closed = r.square ? 1 : 0;
        p.drawOutline = r.outline;
        p.fillEnabled = r.fill;
        p.strokeWidth = r.width;
        p.softEdgeRadius = r.feather;
        p.jointType = 1;
        p.leftCap = p.rightCap = r.cap;
        p.arrowLength = r.arrowLength;
        p.arrowWidth = r.arrowWidth;
        p.scaleX = p.scaleY = 1;
        Rect out;
        shape.getShapeBounds(&out, state, &p);
        // The points span 100 in x for both shapes, while the open line has no height, so for it
        // the expected height is the growth alone.
        const double size = 100;
        const double h = r.square ? 100 : 0;
        // The points start at the origin, so growth shows as a negative corner and twice over in
        // the size: the first row gives x = -4.5 and width 100 + 2 · 4.5 = 109.
        EXPECT_NEAR(out.x, -r.dx, 1e-6);
        EXPECT_NEAR(out.y, -r.dy, 1e-6);
        EXPECT_NEAR(out.width, size + 2 * r.dx, 1e-6);
        EXPECT_NEAR(out.height, h + 2 * r.dy, 1e-6);
    }
}

// A half width of 10 around the corner (0, 100) spans x from -10 to 10 and y from 90 to 110, hence
// Rect(-10, 90, 20, 20). The square cap at the line's end adds two corners 10 beyond (100, 0), at
// (110, -10) and (110, 10), hence a rectangle of width 0 and height 20.
TEST(QVShapeBounds, OutlineCornersAtAPoint)
{
    // The square (0, 0), (0, 100), (100, 100), (100, 0), closed, and the
    // line; corners asked at vertex 1, the right angle at (0, 100), with the
    // half width 10. Growth is read from an empty rectangle's union.
    struct Row {
        const char* what;
        bool square;
        int joint, cap;
        // Position on the curve counted in vertices: 1 is the square's corner (0, 100) or the
        // line's end (100, 0), and 0 is the first vertex.
        double u;
        Rect want; // empty: nothing added
    };
    const Row rows[] = {
        {"mitre at the corner", true, 0, 1, 1, Rect(-10, 90, 20, 20)},
        {"bevel at the corner", true, 2, 1, 1, Rect(-10, 90, 20, 20)},
        {"rounded joint, round caps: nothing", true, 1, 1, 1, Rect()},
        {"square cap at the line's end", false, 1, 0, 1, Rect(110, -10, 0, 20)},
        {"square cap at the line's start", false, 1, 0, 0, Rect(-10, -10, 0, 20)},
        {"a closed curve has no cap corners", true, 1, 0, 0, Rect()},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        FixedShape shape;
        makeShape(shape, r.square);
        const QVShapeRenderState state;
        QVShapeRenderParams p;
        p.closed = r.square ? 1 : 0;
        p.jointType = r.joint;
        p.leftCap = p.rightCap = r.cap;
        // The square is marked closed in the channel as well as in the params, so the curve and
        // the params agree about the joint at each vertex.
        if (r.square)
            shape.getClosedChannel()->setValue(kCMTimeZero, 1);
        Rect out;
        shape.calcIntersectionForOutlineAtPoint(state, &p, r.u, 10, &out);
        // An empty result has no meaningful position or size, so it is tested as empty and its
        // coordinates are not compared.
        if (r.want.isEmpty()) {
            EXPECT_TRUE(out.isEmpty()) << out.x << " " << out.y << " " << out.width << " " << out.height;
            continue;
        }
        EXPECT_NEAR(out.x, r.want.x, 1e-6);
        EXPECT_NEAR(out.y, r.want.y, 1e-6);
        EXPECT_NEAR(out.width, r.want.width, 1e-6);
        EXPECT_NEAR(out.height, r.want.height, 1e-6);
    }
    // Doubled vertices (no direction at the point) add nothing and never a
    // non-finite point.
    FixedShape doubled;
    doubled.setInterpolation(QVShape::kLinear);
    shapetest::addPoints(doubled, {{0, 0}, {0, 0}, {0, 0}});
    QVShapeRenderParams p;
    p.closed = 0;
    // Joint 0 and cap 0 are the settings that did add corners in the rows above, so an empty
    // result here comes from the missing direction and not from the style.
    p.jointType = 0;
    p.leftCap = p.rightCap = 0;
    Rect out;
    doubled.calcIntersectionForOutlineAtPoint(QVShapeRenderState(), &p, 1, 10, &out);
    EXPECT_TRUE(out.isEmpty());
}

// A plain fill, or an unfilled outline of width 2, asks for a border of 2. Width 3 needs none, and
// neither does a feather, whether as small as 1e-9 or negative.
TEST(QVShapeBounds, BorderSizes)
{
    struct Row {
        int outline, fill;
        double width, feather, want;
    };
    for (const Row& r : {Row{0, 1, 0, 0, 2}, Row{0, 1, 0, 1e-9, 0}, Row{1, 0, 3, 0, 0}, Row{1, 0, 2, 0, 2},
                         Row{0, 1, 0, -4, 0}, Row{0, 0, 0, 0, 7}}) {
        FixedShape shape;
        const QVShapeRenderState state;
        QVShapeRenderParams& p = shape.getCurrentRenderParams(state);
        p.drawOutline = r.outline;
        p.fillEnabled = r.fill;
        p.strokeWidth = r.width;
        p.softEdgeRadius = r.feather;
        // Both start at 7 so that the last row, with neither outline nor fill, can show that the
        // arguments are left untouched.
        double x = 7, y = 7;
        shape.getBorderSize(state, &x, &y);
        EXPECT_EQ(x, r.want) << r.outline << r.fill << " " << r.width << " " << r.feather;
        EXPECT_EQ(y, r.want);
        // Both outputs are optional: the call has to accept null for them.
        shape.getBorderSize(state, nullptr, nullptr);
    }
}

KWHash128 stateHash(QVShape& shape)
{
    // A new stream for each call, so that the result depends on this one pass over the shape and
    // not on earlier hashes.
    KWHashWriteStream stream;
    shape.calcHashForState(stream, kCMTimeZero);
    return stream.getHash();
}

TEST(QVShapeBounds, TheHashFollowsWhatIsDrawn)
{
    shapetest::OwnedShape shape;
    shapetest::addPoints(shape, {{0, 0}, {50, 0}, {0, 50}});
    const KWHash128 base = stateHash(shape);
    // Also shows that computing the hash does not alter the state it covers.
    EXPECT_EQ(stateHash(shape), base) << "the same state, the same hash";
    shape.getFillFolder()->enable(false, false);
    const KWHash128 unfilled = stateHash(shape);
    EXPECT_NE(unfilled, base);
    shape.getFillColorChannel()->setColor(kCMTimeZero, KWColor(0.1f, 0.9f, 0.3f, KWColorSpaceHandle()));
    EXPECT_EQ(stateHash(shape), unfilled) << "a hidden fill's colour does not count";
    shape.getFillFolder()->enable(true, false);
    EXPECT_NE(stateHash(shape), base) << "shown again, its new colour counts";
    // Taken again because the colour has changed since base; comparing the feathered hash with
    // base would pass on the colour alone.
    const KWHash128 filled = stateHash(shape);
    shape.getSoftEdgeRadiusChannel()->setValue(kCMTimeZero, 3);
    EXPECT_NE(stateHash(shape), filled);
    const KWHash128 feathered = stateHash(shape);
    shape.addVertex(kCMTimeZero, 20, 20);
    EXPECT_NE(stateHash(shape), feathered) << "the curve counts";
}

} // namespace qvshapebounds_test
