/*
 * Checks how ellipses and rectangles given by a few channels become outlines: converted to
 * editable curves, sampled as contours, and changed through setters that mark derived data as
 * stale. The conversion and sampling tests first write channels, then refresh the render params
 * from them, and then ask for a contour, because contours are computed from the params and not
 * from the channels directly. A converted curve is read back as vertices with tangents and
 * compared with worked values. Where the curve is fitted and its vertices are not known
 * beforehand, the distance from the old samples to the new outline is measured instead.
 */
#include "ShapeTestSupport.h"

#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelUint32.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace qvshapegeometricshapes_test {

using shapetest::OwnedShape;
using V = KWVector2<double>;

// Returns the shape's own params by reference after refreshing them from the channels. It has to
// be called again once channels have changed, as the conversion test does before asking for the
// new contour.
QVShapeRenderParams& validated(QVShape& shape, const QVShapeRenderState& state)
{
    QVShapeRenderParams& p = shape.getCurrentRenderParams(state);
    shape.validateChannels(state, p, false, true);
    return p;
}

// The radii are half extents: 40 and 20 give an outline from -40 to 40 and from -20 to 20.
// Curvature 0 is the bounding rectangle and 1 the true ellipse.
void makeEllipse(QVShape& shape, double curvature, double rx, double ry)
{
    shape.getInterpolationChannel()->setValue(kCMTimeZero, QVShape::kEllipse);
    shape.getEllipseRadiusChannel()->setValue(kCMTimeZero, rx, ry);
    shape.getEllipseCurvatureChannel()->setValue(kCMTimeZero, curvature);
}

// The tangents are offsets from p and not positions: at (-40, 0) the outgoing one is (0, k · 20),
// straight up.
struct Point {
    V p, in, out;
};

// Reads the curve at time zero, in vertex order, so that the results can be compared index by
// index.
std::vector<Point> points(const QVShape& shape)
{
    std::vector<Point> list;
    const QVChannelShape& curve = *shape.getCurve();
    for (std::size_t i = 0; i < curve.getNumberOfVertices(); ++i) {
        Point p;
        curve.getVertexValue(i, kCMTimeZero, p.p.x, p.p.y);
        curve.getInputTangent(i, kCMTimeZero, p.in.x, p.in.y);
        curve.getOutputTangent(i, kCMTimeZero, p.out.x, p.out.y);
        list.push_back(p);
    }
    return list;
}

// The distance from p to the polygon through the samples (closed).
double distanceToOutline(const std::vector<double>& xs, const std::vector<double>& ys, const V& p)
{
    // Starts at infinity, so an outline without samples counts as infinitely far and fails a
    // distance check.
    double best = INFINITY;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        // The last sample is joined to the first, which closes the polygon.
        const std::size_t j = (i + 1) % xs.size();
        const V a(xs[i], ys[i]), b(xs[j], ys[j]);
        const V ab = b - a;
        const double l2 = ab.dot(ab);
        // Projects p onto the segment and clamps to its ends. For a segment from (0, 0) to (10,
        // 0), p = (4, 3) gives s = 0.4 and distance 3, while p = (12, 0) gives 1.2, clamped to 1,
        // and distance 2. Two equal samples make l2 zero; s = 0 then avoids the division and
        // measures to the point itself.
        const double s = l2 > 0 ? std::clamp((p - a).dot(ab) / l2, 0.0, 1.0) : 0;
        best = std::min(best, (a + ab * s - p).length());
    }
    return best;
}

// The flat ellipse and the rectangle must give the same four corners without tangents and end up
// linear. Curvature 1 has four vertices at the ends of the axes, with tangents of k times the
// radius along each axis. In between, the curve is fitted and has no fixed list of vertices.
TEST(QVShapeGeometricShapes, convertingToAnEditableOutline)
{
    const double k = QVShape::kKappa;
    struct Case {
        const char* name;
        std::int32_t kind;
        double curvature;
        std::vector<Point> expected; // empty: a fitted outline
        std::int32_t interpolation;
    };
    const Case cases[] = {
        {"ellipse of curvature 0: its bounding rectangle, flat",
         QVShape::kEllipse,
         0,
         {{{-40, 20}, {}, {}}, {{40, 20}, {}, {}}, {{40, -20}, {}, {}}, {{-40, -20}, {}, {}}},
         // Finishing a flat Bézier outline makes it linear.
         QVShape::kLinear},
        {"ellipse of curvature 1: the four-point circle",
         QVShape::kEllipse,
         1,
         {{{-40, 0}, {0, -k * 20}, {0, k * 20}},
          {{0, 20}, {-k * 40, 0}, {k * 40, 0}},
          {{40, 0}, {0, k * 20}, {0, -k * 20}},
          {{0, -20}, {k * 40, 0}, {-k * 40, 0}}},
         QVShape::kBezier},
        {"ellipse of curvature 0.5: fitted through its samples", QVShape::kEllipse, 0.5, {}, QVShape::kBezier},
        {"rectangle: its corners as a polygon",
         QVShape::kRectangle,
         0,
         {{{-40, 20}, {}, {}}, {{40, 20}, {}, {}}, {{40, -20}, {}, {}}, {{-40, -20}, {}, {}}},
         QVShape::kLinear},
    };
    for (const Case& c : cases) {
        OwnedShape shape;
        QVShapeRenderState state;
        if (c.kind == QVShape::kEllipse) {
            makeEllipse(shape, c.curvature, 40, 20);
        } else {
            shape.getInterpolationChannel()->setValue(kCMTimeZero, QVShape::kRectangle);
            // For a rectangle the same channel holds the full width and height: 80 by 40 gives
            // corners at ±40 and ±20, the same as the ellipse with radii 40 and 20.
            shape.getEllipseRadiusChannel()->setValue(kCMTimeZero, 80, 40);
        }
        // Set to a non-zero value so that the check for 0 after converting an ellipse means
        // something.
        shape.getRoundnessChannel()->setValue(kCMTimeZero, 7);
        QVShapeRenderParams& p = validated(shape, state);
        // Copied, not kept as a pointer: the old samples are needed after the conversion, when the
        // shape's contour is computed anew.
        const QVShapeContour before = *shape.getContour(state, p);
        shape.convertGeometricShapeToBezier(state);

        EXPECT_EQ(shape.getInterpolation(), c.interpolation) << c.name;
        EXPECT_FALSE(shape.isGeometricShape()) << c.name;
        EXPECT_TRUE(shape.getCurve()->isClosed()) << c.name;
        EXPECT_EQ(shape.getClosedChannel()->getValueAsInt(kCMTimeZero), 1) << c.name;
        EXPECT_EQ(shape.getDrawingCompletedChannel()->getValueAsInt(kCMTimeZero), 1) << c.name;
        // Checked for ellipses alone; nothing is claimed here about a rectangle's roundness.
        if (c.kind == QVShape::kEllipse) {
            EXPECT_EQ(shape.getRoundnessChannel()->getValueAsInt(kCMTimeZero), 0) << c.name;
        }
        const std::vector<Point> got = points(shape);
        if (!c.expected.empty()) {
            // Stops on a wrong count, since the loop indexes both lists.
            ASSERT_EQ(got.size(), c.expected.size()) << c.name;
            for (std::size_t i = 0; i < got.size(); ++i) {
                const Point& e = c.expected[i];
                EXPECT_NEAR(got[i].p.x, e.p.x, 1e-12) << c.name << " " << i;
                EXPECT_NEAR(got[i].p.y, e.p.y, 1e-12) << c.name << " " << i;
                EXPECT_NEAR(got[i].in.x, e.in.x, 1e-12) << c.name << " " << i;
                EXPECT_NEAR(got[i].in.y, e.in.y, 1e-12) << c.name << " " << i;
                EXPECT_NEAR(got[i].out.x, e.out.x, 1e-12) << c.name << " " << i;
                EXPECT_NEAR(got[i].out.y, e.out.y, 1e-12) << c.name << " " << i;
            }
        } else {
            // Every sample of the old outline lies on the new one within the
            // fit's tolerance (0.1) and the sampling's chord error (0.1).
            ASSERT_GE(got.size(), 2u) << c.name;
            // The conversion changed the channels, so the params are refreshed before the new
            // contour is taken.
            const QVShapeContour* after = shape.getContour(state, validated(shape, state));
            for (std::size_t i = 0; i < before.size(); ++i)
                EXPECT_LE(distanceToOutline(after->xs, after->ys, V(before.xs[i], before.ys[i])), 0.2 + 1e-9)
                    << c.name << " sample " << i;
        }
        // The conversion is final: converting again changes nothing.
        const std::vector<Point> again = (shape.convertGeometricShapeToBezier(state), points(shape));
        // By now the shape is no longer geometric, so the second call has nothing to convert. The
        // vertex count stands for the whole outline here.
        EXPECT_EQ(again.size(), got.size()) << c.name;
    }
}

// The counterpart of the conversion: the curve stays open with its three vertices and drawing
// stays unfinished, although converting a geometric shape sets both.
TEST(QVShapeGeometricShapes, aFreeOutlineIsNotConverted)
{
    OwnedShape shape;
    shapetest::addPoints(shape, {{0, 0}, {10, 0}, {10, 10}});
    shape.convertGeometricShapeToBezier(QVShapeRenderState());
    EXPECT_EQ(shape.getCurve()->getNumberOfVertices(), 3u);
    EXPECT_FALSE(shape.getCurve()->isClosed());
    EXPECT_EQ(shape.getDrawingCompletedChannel()->getValueAsInt(kCMTimeZero), 0);
}

// Roundness counts for a rectangle when it is above zero. An ellipse ignores it, so its samples
// equal the plain contour even with roundness 9.
TEST(QVShapeGeometricShapes, samplesAreTheRoundedContourExceptForEllipses)
{
    struct Case {
        const char* name;
        std::int32_t kind;
        std::uint32_t roundness;
        bool rounded;
    };
    const Case cases[] = {
        {"ellipse with roundness", QVShape::kEllipse, 9, false},
        {"rectangle with roundness", QVShape::kRectangle, 9, true},
        {"rectangle without", QVShape::kRectangle, 0, false},
    };
    for (const Case& c : cases) {
        OwnedShape shape;
        shape.getInterpolationChannel()->setValue(kCMTimeZero, c.kind);
        shape.getEllipseRadiusChannel()->setValue(kCMTimeZero, 60, 30);
        shape.getEllipseCurvatureChannel()->setValue(kCMTimeZero, 0.5);
        shape.getRoundnessChannel()->setValue(kCMTimeZero, c.roundness);
        QVShapeRenderState state;
        QVShapeRenderParams& p = validated(shape, state);
        std::vector<double> xs, ys;
        shape.getSamples(state, xs, ys);
        // Picks the contour the samples should come from, using the same state and params. The
        // comparison is exact because both sides should deliver the same stored numbers.
        const QVShapeContour* expected =
            c.rounded ? shape.getRenderContourWithRoundness(state, p, nullptr) : shape.getContour(state, p);
        EXPECT_EQ(xs, expected->xs) << c.name;
        EXPECT_EQ(ys, expected->ys) << c.name;
        if (c.rounded) {
            // Makes sure that roundness really altered the contour; if the two were equal, the
            // check above could not tell which one was sampled.
            EXPECT_NE(xs, shape.getContour(state, p)->xs) << c.name;
        }

        // The same samples through a matrix, as points.
        KWMatrix44Tmpl<double> m;
        // Scales x by 2 and y by 3; the last column moves x by 10 and z by 5. A sample at (60, 30)
        // becomes (130, 90, 5).
        m(0, 0) = 2;
        m(1, 1) = 3;
        m(0, 3) = 10;
        m(2, 3) = 5;
        // tx begins with a stray element to show that the output is replaced and not appended to;
        // the size check below would otherwise be off by one.
        std::vector<double> tx{1}, ty, tz;
        shape.getTransformedSamples(state, tx, ty, tz, m);
        ASSERT_EQ(tx.size(), xs.size()) << c.name;
        ASSERT_EQ(tz.size(), xs.size()) << c.name;
        for (std::size_t i = 0; i < xs.size(); ++i) {
            EXPECT_DOUBLE_EQ(tx[i], 2 * xs[i] + 10) << c.name << " " << i;
            EXPECT_DOUBLE_EQ(ty[i], 3 * ys[i]) << c.name << " " << i;
            EXPECT_DOUBLE_EQ(tz[i], 5) << c.name << " " << i;
        }
    }
}

TEST(QVShapeGeometricShapes, settersWriteTheirChannelAndDirtyBothSets)
{
    struct Case {
        const char* name;
        // Plain function pointers accept lambdas without captures, which is why the time reaches
        // them through a static variable and not through t.
        void (*set)(QVShape&);
        double (*read)(const QVShape&);
        double expected;
    };
    const CMTime t = CMTimeMake(2, 1);
    static CMTime at;
    at = t;
    const Case cases[] = {
        {"radius", [](QVShape& s) { s.setGeometricShapeRadius(at, 12, 34); },
         [](const QVShape& s) {
             // Packs both radii into one number: 12 · 100 + 34 = 1234, while swapped values would
             // give 3412.
             return s.getEllipseRadiusChannel()->getX().getValueAsDouble(at) * 100 +
                    s.getEllipseRadiusChannel()->getY().getValueAsDouble(at);
         },
         1234},
        {"curvature", [](QVShape& s) { s.setEllipseCurvature(at, 0.25); },
         [](const QVShape& s) { return s.getEllipseCurvatureChannel()->getValueAsDouble(at); }, 0.25},
        {"roundness", [](QVShape& s) { s.setRectangleRoundness(at, 6); },
         [](const QVShape& s) { return double(s.getRoundnessChannel()->getValueAsInt(at)); }, 6},
    };
    for (const Case& c : cases) {
        OwnedShape shape;
        shape.setDirty(false, true);
        c.set(shape);
        EXPECT_DOUBLE_EQ(c.read(shape), c.expected) << c.name;
        // A shape has two sets of render params, and a setter has to mark both; a set left
        // unmarked could go on using contours from before the change.
        for (const QVShapeRenderParams* p : {&shape.getMainRenderParams(), &shape.getAlternateRenderParams()}) {
            // The plain, reparametrized and rounded contours each have a flag, and a setter must
            // raise the three together.
            EXPECT_TRUE(p->contourDirty && p->reparametrizedDirty && p->roundedDirty) << c.name;
        }
    }
}

} // namespace qvshapegeometricshapes_test
