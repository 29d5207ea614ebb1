// Editing a shape's outline through its scene node, as the canvas tools and
// the host interface do: the current time, closing, finishing, reopening,
// the interpolation and the contour queries.

#include "ElementTestSupport.h"

#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <Vantrix/VxSimpleCamera.h>

#include <Contourkit/QVChannelShape.h>

#include <Contourkit/QVShape.h>

#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>

#include <gtest/gtest.h>

#include <cmath>

#include <utility>
#include <vector>

using elementtest::ElementFixture;

namespace qvrotoshapeediting_test {

// Builds outlines at time zero, edits them through the scene node or its inner shape, and reads
// the results back from vertices and channels. The helpers supply a node with a chosen
// interpolation and points, and the sign of its polygon's area, from which a test tells the vertex
// order. A camera helper further down gives the projection tests world coordinates that are easy
// to check by hand. A node added to the scene is left to it, while a node kept outside is deleted
// by the test that made it.
class QVRotoshapeEditingTest : public ElementFixture {
protected:
    // The points are added in the order given, so vertex indexes in a test match positions in its
    // list. An empty list is allowed and gives a node without vertices, as the ellipse case needs.
    QVRotoshape* outline(const std::vector<std::pair<double, double>>& points, std::int32_t interpolation = 1)
    {
        auto* shape = make<QVRotoshape>("QVRotoshape_Factory", "Outline");
        shape->getInterpolationModeChannel().setValue(kCMTimeZero, interpolation);
        for (const auto& [x, y] : points)
            shape->addVertex(kCMTimeZero, x, y);
        return shape;
    }
    /// Twice the signed area of the vertices' polygon at time zero.
    static double area(const QVRotoshape& shape)
    {
        // Shoelace sum: (0, 0), (10, 0), (10, 10), (0, 10) gives 0 + 100 + 100 + 0 = 200, and the
        // same square walked the other way gives −200. Without vertices the loop does not run, so
        // the modulo by n is not reached.
        const std::size_t n = shape.getNumberOfVertices();
        double sum = 0;
        for (std::size_t i = 0; i < n; ++i) {
            double x0, y0, x1, y1;
            shape.getVertex(i, kCMTimeZero, x0, y0);
            shape.getVertex((i + 1) % n, kCMTimeZero, x1, y1);
            sum += x0 * y1 - x1 * y0;
        }
        return sum;
    }
};

TEST_F(QVRotoshapeEditingTest, EditsWithoutATimeUseTheScenesCurrentTime)
{
    QVRotoshape* shape = outline({{0, 0}, {10, 0}});
    EXPECT_TRUE(shape->getCurrentEditTime() == kCMTimeZero) << "outside a scene";
    scene().addRootNode(shape);
    // Three seconds differs from the zero answered outside a scene, so the next check can pass
    // only if the node asks its scene.
    scene().setCurrentTime(CMTimeMake(3, 1));
    EXPECT_TRUE(shape->getCurrentEditTime() == CMTimeMake(3, 1));
    shape->addVertices(shape->getCurrentEditTime(), {{10, 10}, {0, 10}});
    EXPECT_EQ(shape->getNumberOfVertices(), 4u);
}

TEST_F(QVRotoshapeEditingTest, ClosingGivesEveryOutlineOneVertexOrder)
{
    const std::vector<std::pair<double, double>> counter = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const std::vector<std::pair<double, double>> clockwise = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};
    QVRotoshape* a = outline(counter);
    QVRotoshape* b = outline(clockwise);
    // The areas start at 200 and −200, so the product is negative. After closing both must be
    // negative: the first outline is reversed and the second keeps its order.
    EXPECT_LT(area(*a) * area(*b), 0) << "the two start in opposite orders";
    for (QVRotoshape* shape : {a, b}) {
        shape->closeCurve();
        EXPECT_EQ(shape->getShape().getClosedChannel()->getValueAsInt(kCMTimeZero), 1);
    }
    EXPECT_LT(area(*a), 0);
    EXPECT_LT(area(*b), 0);
    // Two vertices close without any look at the area.
    QVRotoshape* line = outline({{0, 0}, {10, 0}});
    line->closeCurve();
    EXPECT_EQ(line->getShape().getClosedChannel()->getValueAsInt(kCMTimeZero), 1);
    double x, y;
    line->getVertex(0, kCMTimeZero, x, y);
    // Vertex 0 would read 10 had the line been reversed. The area of two points is 0, so its sign
    // could not choose an order anyway.
    EXPECT_EQ(x, 0);
    for (QVRotoshape* shape : {a, b, line})
        delete shape;
}

TEST_F(QVRotoshapeEditingTest, FinishingAnOpenOutlineDrawsItAsAStroke)
{
    QVRotoshape* shape = outline({{0, 0}, {40, 0}, {40, 30}});
    // Fill on and stroke off is the opposite of what finishing an open outline must leave, so both
    // folder checks below need finishCurve to have switched them.
    shape->getShape().getFillFolder()->enable(true, false);
    shape->getShape().getStrokeFolder()->enable(false, false);
    shape->finishCurve();
    EXPECT_EQ(shape->getShape().getDrawingCompletedChannel()->getValueAsInt(kCMTimeZero), 1);
    EXPECT_FALSE(shape->getShape().getFillFolder()->isEnabled());
    EXPECT_TRUE(shape->getShape().getStrokeFolder()->isEnabled());
    // A Bézier outline without tangents becomes linear.
    EXPECT_EQ(shape->getInterpolationModeChannel().getValueAsInt(kCMTimeZero), 0);
    auto* aspect = dynamic_cast<QVChannelDouble*>(shape->getShape().getChannel(QVShape::kPixelAspectRatioID));
    ASSERT_NE(aspect, nullptr);
    EXPECT_DOUBLE_EQ(aspect->getValueAsDouble(kCMTimeZero), 1.0);
    delete shape;
}

TEST_F(QVRotoshapeEditingTest, FinishingTheShapeStoresItsOwnersPixelAspectRatio)
{
    struct Case {
        double ownerRatio, stored;
    };
    // An owner without a ratio of its own counts as square.
    const Case cases[] = {{1.0, 1.0}, {0.9, 0.9}, {2.0, 2.0}, {0.0, 1.0}};
    for (const Case& c : cases) {
        for (const bool throughTheNode : {false, true}) {
            QVRotoshape* shape = outline({{10, 10}, {50, 10}, {50, 40}});
            auto* aspect =
                dynamic_cast<QVChannelDouble*>(shape->getShape().getChannel(QVShape::kPixelAspectRatioID));
            ASSERT_NE(aspect, nullptr);
            // No row stores 3.5, so a finish that leaves the channel alone shows up. The owner's
            // ratio has to be set before finishing, which is when it is copied into the channel.
            aspect->setValue(kCMTimeZero, 3.5, false);
            shape->setPixelAspectRatio(c.ownerRatio);
            if (throughTheNode)
                shape->finishCurve();
            else
                shape->getShape().finishCurve(kCMTimeZero);
            EXPECT_DOUBLE_EQ(aspect->getValueAsDouble(kCMTimeZero), c.stored)
                << c.ownerRatio << (throughTheNode ? " through the node" : " through the shape");
            EXPECT_EQ(shape->getShape().getDrawingCompletedChannel()->getValueAsInt(kCMTimeZero), 1);
            // Finished with the translation step: the outline's bounds run
            // from (10, 10) to (50, 40) whatever the ratio, so the vertices
            // are centred on (30, 25) and the element moves there.
            const std::pair<double, double> centred[] = {{-20, -15}, {20, -15}, {20, 15}};
            // Vertex 0 shows the step: (10 − 30, 10 − 25) = (−20, −15). Adding the element's new
            // position (30, 25) gives (10, 10) again, so the outline stays where it was drawn.
            for (std::size_t i = 0; i < 3; ++i) {
                double x = 0, y = 0;
                shape->getVertex(i, kCMTimeZero, x, y);
                EXPECT_DOUBLE_EQ(x, centred[i].first) << c.ownerRatio << " vertex " << i;
                EXPECT_DOUBLE_EQ(y, centred[i].second) << c.ownerRatio << " vertex " << i;
            }
            double px = 0, py = 0, pz = 0;
            shape->getPositionChannel().getValue(kCMTimeZero, px, py, pz);
            EXPECT_DOUBLE_EQ(px, 30.0) << c.ownerRatio;
            EXPECT_DOUBLE_EQ(py, 25.0) << c.ownerRatio;
            delete shape;
        }
    }
}

// The shape draws at its element's ratio, not at the one its channel kept
// from the last finish; without a ratio of the element's the channel holds.
TEST_F(QVRotoshapeEditingTest, TheShapeAnswersItsOwnersPixelAspectRatio)
{
    struct Case {
        double ownerRatio, answered;
    };
    // With an owner ratio of 0 the channel's 3.5 is answered here, whereas finishing stores 1.0
    // for such an owner.
    for (const Case& c : {Case{0.9, 0.9}, Case{2.0, 2.0}, Case{0.0, 3.5}}) {
        QVRotoshape* shape = outline({{10, 10}, {50, 10}, {50, 40}});
        auto* aspect = dynamic_cast<QVChannelDouble*>(shape->getShape().getChannel(QVShape::kPixelAspectRatioID));
        ASSERT_NE(aspect, nullptr);
        aspect->setValue(kCMTimeZero, 3.5, false);
        shape->setPixelAspectRatio(c.ownerRatio);
        EXPECT_DOUBLE_EQ(shape->getShape().getPixelAspectRatio(), c.answered) << c.ownerRatio;
        delete shape;
    }
}

TEST_F(QVRotoshapeEditingTest, InterpolationAndDeletion)
{
    struct Case {
        std::int32_t interpolation;
        bool tangents, polygon;
    };
    const Case cases[] = {{0, true, false}, {1, true, false}, {2, false, true}, {4, true, false}, {5, true, false}};
    for (const Case& c : cases) {
        QVRotoshape* shape = outline({{0, 0}, {10, 0}, {10, 10}});
        shape->setInterpolation(c.interpolation);
        EXPECT_EQ(shape->useTangents(), c.tangents) << c.interpolation;
        EXPECT_EQ(shape->useControlPolygon(), c.polygon) << c.interpolation;
        delete shape;
    }
    QVRotoshape* shape = outline({{0, 0}, {10, 0}, {10, 10}});
    shape->closeCurve();
    shape->completeCurve();
    EXPECT_EQ(shape->getShape().getDrawingCompletedChannel()->getValueAsInt(kCMTimeZero), 1);
    shape->continueCurve();
    EXPECT_EQ(shape->getShape().getDrawingCompletedChannel()->getValueAsInt(kCMTimeZero), 0);
    shape->completeCurve();
    shape->deleteAll();
    EXPECT_EQ(shape->getNumberOfVertices(), 0u);
    EXPECT_EQ(shape->getShape().getClosedChannel()->getValueAsInt(kCMTimeZero), 0);
    EXPECT_EQ(shape->getShape().getDrawingCompletedChannel()->getValueAsInt(kCMTimeZero), 0);
    delete shape;
}

TEST_F(QVRotoshapeEditingTest, ContourQueriesAnswerForTheRenderState)
{
    // An open linear path along three sides of a 40 × 40 square (120 long),
    // then with its last point moved 20 further out (140).
    QVRotoshape* shape = outline({{0, 0}, {40, 0}, {40, 40}, {0, 40}}, 0);
    // The first pass writes the x that is already there: 40 + 40 + 40 = 120. The second stretches
    // the last side to 60 and gives 140. A closed path would measure 160 in the first pass, so the
    // length also shows that the path is taken as open.
    for (const auto& [end, length] : {std::pair{0.0, 120.0}, {-20.0, 140.0}}) {
        shape->getShape().getCurve()->setVertexValue(3, kCMTimeZero, end, 40);
        // The point was written straight to the curve channel, so the node is marked dirty before
        // it is asked for its contour.
        shape->setDirty(true, true);
        const CMTime t = kCMTimeZero;
        QVRenderState state;
        state.time = t;
        EXPECT_NEAR(shape->getReparametrizedContourLength(state, true, nullptr), length, 0.5) << length;
        double x = 0, y = 0, nx = 0, ny = 0;
        shape->getReparametrizedPointOnContour(state, 0.0, &x, &y, &nx, &ny, true, nullptr, false);
        EXPECT_NEAR(x, 0, 1e-6);
        EXPECT_NEAR(y, 0, 1e-6);
        std::vector<double> xs, ys;
        shape->getSamples(state, xs, ys);
        EXPECT_FALSE(xs.empty());
        EXPECT_EQ(xs.size(), ys.size());
    }
    delete shape;
}

// An orthographic camera above the scene: film point (x, y) looks straight
// down at world (x, y).
KWPtr<VxSimpleCamera> overhead()
{
    KWPtr<VxSimpleCamera> camera(new VxSimpleCamera());
    camera->setCameraModel(kCameraModelFrame);
    // With a zero angle of view the projection is parallel, so the height of 500 does not scale
    // anything and the expected numbers depend on the element's transform alone.
    camera->setAngleOfView(0.0);
    camera->setTranslation(KWVector3<double>(0, 0, 500));
    return camera;
}

TEST_F(QVRotoshapeEditingTest, DrawnOutlinesAreCarriedOntoTheElementsPlane)
{
    // The element stands at (10, 20) scaled by 2: world (x, y) is local
    // ((x − 10) / 2, (y − 20) / 2), and a tangent halves.
    KWPtr<VxSimpleCamera> camera = overhead();
    QVRotoshape* shape = outline({{30, 40}, {50, 20}});
    shape->setTranslation(10, 20, 0, kCMTimeZero);
    shape->setScale(2, 2, 1, kCMTimeZero);
    QVChannelShape& curve = *shape->getShape().getCurve();
    curve.setInputTangent(0, kCMTimeZero, -10, 4);
    curve.setOutputTangent(0, kCMTimeZero, 10, 0);
    // Vertex 0 becomes ((30 − 10) / 2, (40 − 20) / 2) = (10, 10). Tangents are offsets from their
    // vertex, so only the scale applies to them: (−10, 4) becomes (−5, 2).
    shape->getShape().transformShape(camera.get(), kCMTimeZero);
    double x, y, dx, dy;
    curve.getVertexValue(0, kCMTimeZero, x, y);
    EXPECT_NEAR(x, 10, 1e-9);
    EXPECT_NEAR(y, 10, 1e-9);
    curve.getInputTangent(0, kCMTimeZero, dx, dy);
    EXPECT_NEAR(dx, -5, 1e-9);
    EXPECT_NEAR(dy, 2, 1e-9);
    curve.getOutputTangent(0, kCMTimeZero, dx, dy);
    EXPECT_NEAR(dx, 5, 1e-9);
    EXPECT_NEAR(dy, 0, 1e-9);
    curve.getVertexValue(1, kCMTimeZero, x, y);
    EXPECT_NEAR(x, 20, 1e-9);
    EXPECT_NEAR(y, 0, 1e-9);

    // Without a camera nothing meets the plane: the outline stays.
    shape->getShape().transformShape(nullptr, kCMTimeZero);
    curve.getVertexValue(1, kCMTimeZero, x, y);
    // A second projection would have given (20 − 10) / 2 = 5, so 20 shows that the call left the
    // vertex alone.
    EXPECT_NEAR(x, 20, 1e-9);

    // An ellipse takes the radius its projected corners span.
    QVRotoshape* ellipse = outline({}, QVRotoshape::kShapeTypeSuperEllipse);
    ellipse->setScale(2, 4, 1, kCMTimeZero);
    ellipse->getShape().setGeometricShapeRadius(kCMTimeZero, 20, 10);
    ellipse->getShape().transformShape(camera.get(), kCMTimeZero);
    ellipse->getShape().getEllipseRadiusChannel()->getValue(kCMTimeZero, x, y);
    EXPECT_NEAR(x, 10, 1e-9);
    EXPECT_NEAR(y, 2.5, 1e-9);
    delete shape;
    delete ellipse;
}

TEST_F(QVRotoshapeEditingTest, ANewMaskKeepsOnlyScalesAboveOneAsItsInitialScale)
{
    KWPtr<VxSimpleCamera> camera = overhead();
    struct Case {
        double scale, initial;
    } cases[] = {{0.5, 1.0}, {1.0, 1.0}, {-0.5, 1.0}, {-2.0, -2.0}, {3.0, 3.0}};
    for (const Case& c : cases) {
        QVRotoshape* shape = outline({{40, 60}, {60, 60}, {60, 80}});
        // The y scale is twice the x scale and is judged on its own. For −0.5 it is −1, which is
        // not above one in size, so y starts at 1; for 1.0 it is 2 and is kept although x starts
        // at 1. The sign is kept too, as −2 shows.
        shape->setScale(c.scale, 2 * c.scale, 1, kCMTimeZero);
        shape->applyMask(camera.get(), false);
        auto* x = dynamic_cast<QVChannel*>(shape->getShape().getRootFolder()->getDescendant(QVShape::kInitialScaleXID));
        auto* y = dynamic_cast<QVChannel*>(shape->getShape().getRootFolder()->getDescendant(QVShape::kInitialScaleYID));
        ASSERT_TRUE(x && y);
        EXPECT_DOUBLE_EQ(x->getInitialValue(), c.initial) << c.scale;
        EXPECT_DOUBLE_EQ(y->getInitialValue(), std::abs(2 * c.scale) > 1 ? 2 * c.scale : 1.0) << c.scale;
        // The outline was projected: world (40, 60) lands at 40 / scale.
        double px, py;
        // The element stands at the origin, so only the scale enters: for −2 vertex 0 lands at (40
        // / −2, 60 / −4) = (−20, −15).
        shape->getShape().getCurve()->getVertexValue(0, kCMTimeZero, px, py);
        EXPECT_NEAR(px, 40 / c.scale, 1e-9) << c.scale;
        EXPECT_NEAR(py, 60 / (2 * c.scale), 1e-9) << c.scale;
        delete shape;
    }
}

TEST_F(QVRotoshapeEditingTest, SelectionEditsReachTheOutline)
{
    QVRotoshape* shape = outline({{0, 0}, {10, 0}, {10, 10}});
    const QVVertex2D first = shape->getShape().getCurve()->getVertex(0);
    QVShapeOnScreenSelection item;
    item.vertex = first;
    item.kind = 1;
    const std::vector<QVShapeOnScreenSelection> list{item};
    shape->offsetSelected(list, kCMTimeZero, 3, 4);
    double x, y;
    shape->getVertex(0, kCMTimeZero, x, y);
    EXPECT_DOUBLE_EQ(x, 3);
    EXPECT_DOUBLE_EQ(y, 4);
    // The tangent is given as a point, not as an offset: the vertex stands at (3, 4) after the
    // move, so (8, 4) is stored as (5, 0). The expected numbers therefore depend on the move
    // coming first.
    shape->setTangents(item, kCMTimeZero, 8, 4, false);
    double dx, dy;
    shape->getShape().getCurve()->getOutputTangent(0, kCMTimeZero, dx, dy);
    EXPECT_DOUBLE_EQ(dx, 5);
    EXPECT_DOUBLE_EQ(dy, 0);
    shape->setVertexValue(first, kCMTimeZero, -1, -2);
    shape->getVertex(0, kCMTimeZero, x, y);
    EXPECT_DOUBLE_EQ(x, -1);
    EXPECT_DOUBLE_EQ(y, -2);
    EXPECT_TRUE(shape->isValidVertex(first));
    // Deletion leaves the caller's const list as it is, so the handle in it outlives its vertex;
    // isValidVertex tells the two states apart.
    shape->deleteSelected(list);
    EXPECT_FALSE(shape->isValidVertex(first));
    EXPECT_EQ(shape->getNumberOfVertices(), 2u);
    delete shape;
}

} // namespace qvrotoshapeediting_test
