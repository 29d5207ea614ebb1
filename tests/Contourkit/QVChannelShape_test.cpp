/*
 * Checks how a shape's curve channel works with the shape that owns it, with baking and with its
 * wrapper class. Edits of the whole channel must mark both sets of render parameters of the owning
 * shape dirty and leave other shapes alone. Baking writes the processed value of a vertex
 * coordinate back into its curve as keyframes. The dirty flags persist between edits, so each
 * check has to clear them first.
 */
#include "ShapeTestSupport.h"

#include <Contourkit/CHChannelShape.h>

#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelWrapperRegistry.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelVertexFolder.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVCurveNode.h>

#include <gtest/gtest.h>

#include <string>

namespace qvchannelshape_test {

using shapetest::OwnedShape;

// The contour flag is read in both sets, the rounded flag in the main set and the reparametrized
// flag in the alternate one. One clear flag among the four makes the result false.
bool bothDirty(const QVShape& shape)
{
    return shape.getMainRenderParams().contourDirty && shape.getAlternateRenderParams().contourDirty &&
           shape.getMainRenderParams().roundedDirty && shape.getAlternateRenderParams().reparametrizedDirty;
}

// Has to run before the edit under test, since flags left by adding points or by an earlier case
// would make bothDirty true without it.
void clean(QVShape& shape)
{
    shape.getMainRenderParams().setDirty(false);
    shape.getAlternateRenderParams().setDirty(false);
}

TEST(QVChannelShape, editsOfTheWholeChannelDirtyTheOwningShape)
{
    OwnedShape shape;
    shapetest::addPoints(shape, {{0, 0}, {10, 0}, {10, 10}});
    OwnedShape other;
    shapetest::addPoints(other, {{1, 1}, {2, 2}});
    QVChannelShape* curve = shape.getCurve();
    EXPECT_STREQ(curve->getObjCWrapperName(), "CHChannelShape");
    struct Case {
        const char* what;
        void (*edit)(QVChannelShape&, const QVChannelShape&);
    };
    // The lambdas capture nothing, so they convert to the plain function pointer in Case. The last
    // two ignore the second channel.
    const Case cases[] = {
        {"assign", [](QVChannelShape& c, const QVChannelShape& o) { c.assign(&o); }},
        {"copy", [](QVChannelShape& c, const QVChannelShape& o) { c.copy(&o, false); }},
        {"reset", [](QVChannelShape& c, const QVChannelShape&) { c.reset(); }},
        {"refresh", [](QVChannelShape& c, const QVChannelShape&) { c.refreshAnimation(); }},
    };
    for (const Case& c : cases) {
        clean(shape);
        clean(other);
        c.edit(*curve, *other.getCurve());
        EXPECT_TRUE(bothDirty(shape)) << c.what;
        // The channel that is copied from must not be touched, so its shape stays as clean() left
        // it.
        EXPECT_FALSE(other.getMainRenderParams().contourDirty) << c.what;
    }
    // A free-standing channel touches no shape.
    std::unique_ptr<QVChannelBase> loose(curve->clone());
    // The clone is owned by loose; this pointer just views it as its real class.
    auto* free = dynamic_cast<QVChannelShape*>(loose.get());
    ASSERT_NE(free, nullptr);
    EXPECT_EQ(free->getShape(), nullptr);
    // The last case of the loop left the shape dirty, so it is cleaned again before the clone is
    // edited.
    clean(shape);
    free->reset();
    free->refreshAnimation();
    EXPECT_FALSE(shape.getMainRenderParams().contourDirty);
}

// Adds 1 to whatever the curve says: a stand-in for a behaviour.
class PlusOne : public QVCurveNode {
public:
    double solveNode(const CMTime&, double, double incoming) override { return incoming + 1; }
    QVCurveNode* cloneNode() const override { return new PlusOne(); }
};

// Three keys of 10 are baked through a node that adds 1. Frames 0 and 5 become keys of 11, while
// frame 9, the last of the range, keeps its 10.
TEST(QVChannelShape, didBakeRekeysAllButTheLastFrame)
{
    OwnedShape shape;
    shapetest::addPoints(shape, {{0, 0}, {10, 0}});
    QVChannelDouble* x = shape.getCurve()->getVertex(1).x->getValueChannel();
    const CMTime frame = CMTimeMake(1, 30);
    for (int f : {0, 5, 9})
        x->getCurve()->setKeyframe(CMTimeMake(f, 30), 10);
    // Appended before the bake, because the bake is expected to pick up the value after
    // processing.
    x->appendCurveProcessingNode(new PlusOne());
    // Ten frames of 1/30 starting at zero, so frame 9 is the last one inside.
    const KWTimeRange range{kCMTimeZero, CMTimeMake(10, 30)};
    shape.getCurve()->didBake(range, frame);
    // The node must be gone before the curve is read: it would add its 1 again, and a baked 11
    // would read as 12.
    x->deleteCurveProcessingNode(x->enumerateCurveProcessingNodes().front());
    EXPECT_EQ(x->getCurveValue(CMTimeMake(0, 30)), 11);
    EXPECT_EQ(x->getCurveValue(CMTimeMake(5, 30)), 11);
    EXPECT_EQ(x->getCurveValue(CMTimeMake(9, 30)), 10) << "the last frame is not re-keyed";
}

TEST(QVChannelShape, wrapperBinding)
{
    OwnedShape shape;
    EXPECT_TRUE(CHChannelShape::_isQVChannelClassOK(shape.getCurve()));
    EXPECT_FALSE(CHChannelShape::_isQVChannelClassOK(nullptr));
    // The closed channel belongs to the same shape but is of another class, so belonging to a
    // shape is not enough to pass.
    EXPECT_FALSE(CHChannelShape::_isQVChannelClassOK(shape.getClosedChannel()));
    std::unique_ptr<QVChannelShape> made(CHChannelShape::_newQVChannelWithName(KWString("Made"), 117, 0));
    EXPECT_EQ(made->getID(), 117u);
    EXPECT_EQ(made->getShape(), nullptr);
    // The registry finds the wrapper by the name the channel reports. The static cast does not
    // check the type, so that name must stay tied to CHChannelShape.
    const auto binding = std::static_pointer_cast<CHChannelShape>(
        QVChannelWrapperRegistry::getInstance().makeWrapper(shape.getCurve()->getObjCWrapperName(), shape.getCurve()));
    ASSERT_NE(binding, nullptr);
    EXPECT_EQ(binding->qvChannel(), shape.getCurve());
    // Wrapping a channel of the wrong class gives a wrapper around null instead of a failure.
    EXPECT_EQ(CHChannelShape(shape.getClosedChannel()).qvChannel(), nullptr);
}

} // namespace qvchannelshape_test
