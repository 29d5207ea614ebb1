// The object delegate without GL: it finds its object again by identifier
// at every call, answers neutrally once the object is gone, ignores the
// transform setters inside a 360 group, and splits the world transform
// around the factor each handle kind edits.

#include "../../CompositorObject/ElementTestSupport.h"
#include "../../../platform/paramlink/ChannelTestSupport.h"

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Behaviors/QVSingleChannelBehavior.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/UI/state/QVSnap.h>
#include <Talvex/Viewer/OnScreenControls/QVOSCObjectDelegate.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVFactories.h>
#include <paramlink/QVFactory.h>
#include <runtime/MainLoop.h>
#include <runtime/ManualLoop.h>
#include <runtime/UndoManager.h>

#include <ui/Event.h>
#include <ui/Menu.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace qvoscobjectdelegate_test {

using M44 = KWMatrix44Tmpl<double>;

// Compares all sixteen entries with a tolerance of 1e-9. EXPECT_ lets the loop go on after a
// mismatch, so one failure lists every wrong entry with its row and column, which helps to tell a
// wrong translation from a wrong rotation.
void expectNear(const M44& a, const M44& b, const char* what)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a(r, c), b(r, c), 1e-9) << what << " at (" << r << ", " << c << ")";
}

// Sets up a root group, the layer, with an image element inside it, both carrying transforms other
// than the identity. The tests make delegates on the root channels of these nodes and compare what
// the delegates answer with the nodes' own channels and matrices. Both other constructor arguments
// are null, so the delegates work without a view.
class QVOSCObjectDelegateTest : public elementtest::ElementFixture {
protected:
    void SetUp() override
    {
        layer = make<QVGroup>("QVGroup_Factory", "Layer");
        scene().addRootNode(layer);
        element = make<QVElement>("QVImageElement_Factory", "Image");
        layer->addDescendantAfter(element, nullptr);
        const CMTime t = kCMTimeZero;
        // The layer is moved, turned about three axes and scaled unevenly, so a parent transform
        // that was left out or applied in the wrong order shows up in the matrix comparisons.
        layer->setTranslation(30, -20, 5, t);
        layer->setRotation(0.1, 0.2, 0.3, t);
        layer->setScale(1.5, 0.5, 1, t);
        // Later tests repeat these numbers as literals, such as position (12, 7, 3), scale (2, 3,
        // 1), Z rotation 0.6 and pivot (4, -6, 0). Changing one here means changing it there too.
        element->setTranslation(12, 7, 3, t);
        element->setRotation(0.4, -0.25, 0.6, t);
        element->setScale(2, 3, 1, t);
        element->setShear(0.2, -0.1, t);
        element->setPivot(4, -6, 0, t);
    }

    QVGroup* layer = nullptr;
    QVElement* element = nullptr;
};

TEST_F(QVOSCObjectDelegateTest, ANullChannelAnswersNeutrallyAndIgnoresSetters)
{
    QVOSCObjectDelegate d(nullptr, nullptr, nullptr);
    EXPECT_EQ(d.getObjectManipulator(), nullptr);
    EXPECT_EQ(d.getSceneNode(), nullptr);
    EXPECT_EQ(d.getElement(), nullptr);
    EXPECT_EQ(d.getChannel(), nullptr);
    EXPECT_EQ(d.getProperties(), 0u);
    EXPECT_EQ(d.getPosition(), KWVector3<double>(0, 0, 0));
    EXPECT_EQ(d.getScale(), KWVector3<double>(0, 0, 0));
    // With no object behind the delegate, a setter has to return quietly.
    d.setPosition({1, 2, 3});
    d.setRoundness(3);
    const KWRect<double> empty = d.getBounds();
    // No bounds are expressed by a size of -1, which stays distinct from a real rectangle of size
    // 0.
    EXPECT_EQ(empty.width, -1);
    EXPECT_EQ(empty.height, -1);
    // The neutral count is 1 and not 0.
    EXPECT_EQ(d.getCropKeyframeCount(), 1);
    EXPECT_EQ(d.getCropType(), 0);
    // kCMTimeZero has a timescale of 1, so a timescale of 0 tells the empty time from a real time
    // zero.
    EXPECT_EQ(d.getTime().timescale, 0) << "no host: the all-zero time";
}

TEST_F(QVOSCObjectDelegateTest, TheObjectIsFoundAgainAtEveryCall)
{
    QVOSCObjectDelegate d(element->getRootChannel(), nullptr, nullptr);
    EXPECT_EQ(d.getSceneNode(), element);
    EXPECT_EQ(d.getElement(), element);
    EXPECT_EQ(d.getChannel(), element->getRootChannel());
    EXPECT_EQ(d.getPosition(), KWVector3<double>(12, 7, 3));
    // The offset is added to the current position: 12 + 1, 7 - 2 and 3 + 0 give (13, 5, 3).
    d.offsetPosition({1, -2, 0});
    EXPECT_EQ(d.getPosition(), KWVector3<double>(13, 5, 3));
    d.setRotationZ(1.25);
    EXPECT_DOUBLE_EQ(d.getRotation().z, 1.25);
    EXPECT_EQ(d.getScale(), KWVector3<double>(2, 3, 1));

    // Taken out of the scene and deleted: the delegate holds no pointer.
    layer->removeDescendant(element);
    delete element;
    // The fixture's pointer would otherwise dangle. The delegate needs no such reset, because it
    // looks the object up by identifier.
    element = nullptr;
    EXPECT_EQ(d.getSceneNode(), nullptr);
    EXPECT_EQ(d.getElement(), nullptr);
    EXPECT_EQ(d.getProperties(), 0u);
    d.setPosition({1, 2, 3}); // nothing to change, no crash
}

TEST_F(QVOSCObjectDelegateTest, SettersAreIgnoredInsideA360GroupButShearApplies)
{
    // Switched only after SetUp has placed the element, so the values that must survive the
    // setters below are those from SetUp.
    layer->setDimensionType(QVGroup::kDimension360, false);
    QVOSCObjectDelegate d(element->getRootChannel(), nullptr, nullptr);
    d.setPosition({100, 100, 0});
    d.offsetPosition({5, 5, 0});
    d.setRotation({1, 1, 1});
    d.setScale({9, 9, 9});
    d.setPivot({8, 8, 8});
    // The one setter in this list that is expected to take effect inside the 360 group.
    d.setShear({0.5, 0.25});
    EXPECT_EQ(d.getPosition(), KWVector3<double>(12, 7, 3));
    EXPECT_EQ(d.getPivot(), KWVector3<double>(4, -6, 0));
    EXPECT_DOUBLE_EQ(d.getRotation().z, 0.6);
    EXPECT_EQ(d.getShear(), KWVector2<double>(0.5, 0.25));
}

TEST_F(QVOSCObjectDelegateTest, RotationScaleAndAnchorAreSetAsSeenWithTheBehavioursShareTakenOff)
{
    // A behaviour adds to each component (a spin, a grow, a drift): the
    // value a handle sets is what the canvas shows afterwards, and the
    // channel's own value is that less the behaviour's share.
    QVTransformNode& node = *element;
    // The order matches adds below: rotation gets 0.5, scale 0.25 and the anchor point 10.
    QVChannel3D* channels[] = {&node.getRotationChannel(), &node.getScaleChannel(), &node.getAnchorPointChannel()};
    const double adds[] = {0.5, 0.25, 10};
    // Every component of the three channels gets its own adding node, so the shown value is the
    // channel's own value plus the amount for that channel.
    for (int i = 0; i < 3; ++i)
        for (QVChannelDouble* c : {&channels[i]->getX(), &channels[i]->getY(), &channels[i]->getZ()})
            c->appendCurveProcessingNode(new channeltest::AddNode(adds[i]));
    QVOSCObjectDelegate d(element->getRootChannel(), nullptr, nullptr);
    d.setRotation({0.1, 0.2, 0.3});
    d.setScale({2, 3, 1});
    d.setPivot({40, -6, 0});
    struct Row {
        const char* what;
        QVChannel3D* channel;
        KWVector3<double> shown, own;
    };
    // Own is shown less the added amount: 0.1 - 0.5 = -0.4 for rotation X, 2 - 0.25 = 1.75 for
    // scale X, -6 - 10 = -16 for anchor Y.
    const Row rows[] = {
        {"rotation", channels[0], {0.1, 0.2, 0.3}, {-0.4, -0.3, -0.2}},
        {"scale", channels[1], {2, 3, 1}, {1.75, 2.75, 0.75}},
        {"anchor point", channels[2], {40, -6, 0}, {30, -16, -10}},
    };
    const CMTime t = kCMTimeZero;
    for (const Row& r : rows) {
        QVChannelDouble* c[] = {&r.channel->getX(), &r.channel->getY(), &r.channel->getZ()};
        for (int k = 0; k < 3; ++k) {
            // getValueAsDouble() runs through the processing nodes and gives what the canvas
            // shows, while getCurveValue() on the next line gives the channel's value without
            // them.
            EXPECT_NEAR(c[k]->getValueAsDouble(t), r.shown[k], 1e-12) << r.what << " component " << k;
            EXPECT_NEAR(c[k]->getCurveValue(t), r.own[k], 1e-12) << r.what << " component " << k;
        }
    }
    // The same subtraction for a single component: -1.0 - 0.5 = -1.5. X must keep its earlier
    // value, since a setter that rewrote the whole rotation could take the share off twice.
    d.setRotationZ(-1.0);
    EXPECT_NEAR(node.getRotationChannel().getZ().getValueAsDouble(t), -1.0, 1e-12);
    EXPECT_NEAR(node.getRotationChannel().getZ().getCurveValue(t), -1.5, 1e-12);
    EXPECT_NEAR(node.getRotationChannel().getX().getValueAsDouble(t), 0.1, 1e-12) << "Z alone";
}

TEST_F(QVOSCObjectDelegateTest, PropertyBits)
{
    // Both delegates stay alive through all the changes below, which works because the bits are
    // worked out afresh at each call.
    QVOSCObjectDelegate image(element->getRootChannel(), nullptr, nullptr);
    QVOSCObjectDelegate group(layer->getRootChannel(), nullptr, nullptr);
    // The layer is a root node of the scene, so it has the no-parent bit, and the image inside it
    // does not. Masking keeps unrelated bits out of each comparison.
    EXPECT_EQ(group.getProperties() & kHKPropertyNoParent, kHKPropertyNoParent);
    EXPECT_EQ(image.getProperties() & kHKPropertyNoParent, 0u);
    EXPECT_EQ(group.getProperties() & kHKPropertyFlattenedGroup, 0u);
    layer->setDimensionType(QVGroup::kDimension360, false);
    EXPECT_EQ(group.getProperties() & kHKPropertyFlattenedGroup, kHKPropertyFlattenedGroup);
    // The group is selected, but the bit is looked for on the image, as it tells of the parent's
    // selection and not of the node's own.
    layer->select();
    EXPECT_EQ(image.getProperties() & kHKPropertyParentSelected, kHKPropertyParentSelected);
    element->lock();
    EXPECT_EQ(image.getProperties() & kHKPropertyLocked, kHKPropertyLocked);
}

TEST_F(QVOSCObjectDelegateTest, CropFourCornerAndShapePropertyBits)
{
    // The crop and four-corner bits follow the switches and the hidden flag
    // of their channels; 0x40 a shape of a curve type other than ellipse (4)
    // and rectangle (5).
    QVOSCObjectDelegate image(element->getRootChannel(), nullptr, nullptr);
    const std::uint32_t mask = kHKPropertyCropped | kHKPropertyFourCornerPinned | kHKPropertyFourCornerShown |
                               kHKPropertyCropHidden | kHKPropertyCurvedShape;
    // The shown bit depends on the four-corner channel not being hidden, not on its switch, so an
    // element with four-corner off has it too.
    EXPECT_EQ(image.getProperties() & mask, kHKPropertyFourCornerShown) << "a plain element";
    element->setCrop(true);
    element->setFourCorner(true);
    EXPECT_EQ(image.getProperties() & mask,
              kHKPropertyCropped | kHKPropertyFourCornerPinned | kHKPropertyFourCornerShown);
    // Both switches stay on. Hiding the channels alone takes away the cropped, pinned and shown
    // bits and brings the crop-hidden bit.
    element->getCropChannel().setFlag(kQVChannelFlagHidden, true);
    element->getFourCornerChannel().setFlag(kQVChannelFlagHidden, true);
    EXPECT_EQ(image.getProperties() & mask, kHKPropertyCropHidden) << "hidden channels count as off";

    auto* shape = make<QVRotoshape>("QVRotoshape_Factory", "Shape");
    scene().addRootNode(shape);
    QVOSCObjectDelegate outline(shape->getRootChannel(), nullptr, nullptr);
    struct Row {
        int curveType;
        bool curved;
    };
    // The delegate is made once, outside the loop, so each curve type must be read from the
    // channel at the time of the call.
    for (const Row r : {Row{0, true}, Row{1, true}, Row{2, true}, Row{4, false}, Row{5, false}}) {
        shape->getInterpolationModeChannel().setValue(kCMTimeZero, r.curveType);
        EXPECT_EQ((outline.getProperties() & kHKPropertyCurvedShape) != 0, r.curved) << r.curveType;
    }
    EXPECT_EQ(image.getProperties() & kHKPropertyCurvedShape, 0u) << "not a shape";
}

TEST_F(QVOSCObjectDelegateTest, RotationVisibilityFollowsTheFolderFirst)
{
    QVOSCObjectDelegate d(element->getRootChannel(), nullptr, nullptr);
    EXPECT_EQ(d.rotationChannelsVisible(), 0x7u);
    element->getRotationChannel().getY().setFlag(kQVChannelFlagHidden, true);
    // X is bit 0x1, Y 0x2 and Z 0x4, so hiding Y leaves 0x7 - 0x2 = 0x5.
    EXPECT_EQ(d.rotationChannelsVisible(), 0x5u);
    // X and Z are not hidden themselves, so only the folder's flag can bring the answer down to 0.
    element->getRotationChannel().setFlag(kQVChannelFlagHidden, true);
    EXPECT_EQ(d.rotationChannelsVisible(), 0u) << "a hidden folder hides all three";
}

TEST_F(QVOSCObjectDelegateTest, RoundnessIsTruncatedTowardZero)
{
    auto* shape = make<QVRotoshape>("QVRotoshape_Factory", "Shape");
    layer->addDescendantAfter(shape, nullptr);
    QVOSCObjectDelegate d(shape->getRootChannel(), nullptr, nullptr);
    // 2.9 becomes 2, where rounding would give 3. Below, -0.5 becomes 0, where rounding down would
    // give -1.
    d.setRoundness(2.9);
    EXPECT_EQ(d.getRoundness(), 2);
    d.setRoundness(-0.5);
    EXPECT_EQ(d.getRoundness(), 0);
}

// post · X · pre is the world transform for every handle kind, where X is
// the factor the handle edits.
TEST_F(QVOSCObjectDelegateTest, SplitTransformsRecomposeTheWorldTransform)
{
    QVOSCObjectDelegate d(element->getRootChannel(), nullptr, nullptr);
    M44 world;
    d.getLocalToWorld(world);
    // The factors are rebuilt from the values the delegate reports, so the test checks only how
    // the world matrix is split around them.
    const KWVector3<double> p = d.getPosition(), r = d.getRotation(), s = d.getScale();
    const KWVector2<double> sh = d.getShear();
    struct Case {
        int kind;
        const char* what;
    };
    // Kinds 4 and 1 edit no factor: x stays the identity and pre must be the identity, so post
    // alone has to equal the world transform.
    const Case cases[] = {{3, "shear"}, {5, "scale"}, {6, "rotation"}, {7, "position"}, {4, "none"}, {1, "none"}};
    for (const Case& c : cases) {
        M44 pre, post, x;
        d.getPreTransform(c.kind, pre);
        d.getPostTransform(c.kind, post);
        switch (c.kind) {
        case 3: x.rightShear(sh.x, sh.y); break;
        case 5: x.rightScale(s.x, s.y, s.z); break;
        case 6:
            // The order is part of the contract. Multiplying on the right by Y, then X, then Z
            // gives Ry · Rx · Rz, and any other order gives a different matrix for these three
            // angles.
            x.rightRotate(r.y, M44::kYAxis);
            x.rightRotate(r.x, M44::kXAxis);
            x.rightRotate(r.z, M44::kZAxis);
            break;
        case 7: x.rightTranslate(p.x, p.y, p.z); break;
        default: EXPECT_TRUE(pre.isIdentity()) << c.kind;
        }
        // The factor stands between the two parts: pre acts on a point first, then the edited
        // factor, then post.
        expectNear(post * x * pre, world, c.what);
    }
}

// The inverse forms at a time and with the flattening switch: the world
// into the element is its own inverse after its parent's, as the plain
// forms give it, at any time of an unanimated layer; unflattened, the flat
// parent's inverse keeps the depth the flattened one drops.
TEST_F(QVOSCObjectDelegateTest, TheInverseTransformsAtATimeComposeAsThePlainOnes)
{
    QVOSCObjectDelegate d(element->getRootChannel(), nullptr, nullptr);
    M44 parentToLocal, worldToParentNow;
    d.getParentToLocal(parentToLocal);
    d.getWorldToParent(worldToParentNow);
    // Guards the test itself: with an identity parent, the compositions below would hold even if
    // the parent were ignored.
    EXPECT_FALSE(worldToParentNow.isIdentity());
    // Nothing in the fixture is animated, so time zero and three seconds must give the same
    // matrices.
    const CMTime times[] = {kCMTimeZero, CMTimeMake(3, 1)};
    for (const CMTime& t : times) {
        M44 fromWorld, worldToParent;
        d.getWorldToLocal(fromWorld, t);
        d.getWorldToParent(worldToParent, t);
        // The right-hand matrix acts first: a point goes from the world into the parent and from
        // there into the element.
        expectNear(fromWorld, parentToLocal * worldToParent, "world to local at t");
        expectNear(worldToParent, worldToParentNow, "world to parent at t");
    }
    // Unflattened, the parent's inverse undoes its forward transform; the
    // plain form is the flattened one the delegate's render state asks for.
    M44 flattened, unflattened;
    d.getWorldToParentWithFlattening(flattened, true);
    d.getWorldToParentWithFlattening(unflattened, false);
    expectNear(flattened, worldToParentNow, "world to parent flattened");
    // The flat group's inverse drops depth; unflattened it keeps it.
    EXPECT_NEAR(flattened(2, 2), 0, 1e-9);
    // The layer's depth scale is 1 and it turns by 0.1 about X and 0.2 about Y, so this entry is
    // about cos 0.1 · cos 0.2 = 0.975, well above the limit, while the flattened one is 0.
    EXPECT_GT(std::abs(unflattened(2, 2)), 0.5);
    M44 local, atTime;
    d.getWorldToLocal(local);
    d.getWorldToLocal(atTime, d.getTime());
    expectNear(atTime, local, "world to local at the delegate's time");

    // A root layer has no parent transform: the matrix is left as it was.
    QVOSCObjectDelegate top(layer->getRootChannel(), nullptr, nullptr);
    M44 untouched;
    // Filled with a translation because a call that wrongly reset the matrix to the identity would
    // go unnoticed on a fresh one.
    untouched.rightTranslate(1, 2, 3);
    const M44 before = untouched;
    top.getWorldToParent(untouched, kCMTimeZero);
    top.getWorldToParentWithFlattening(untouched, true);
    expectNear(untouched, before, "no parent");

    // Gone: nothing answers.
    QVOSCObjectDelegate gone(nullptr, nullptr, nullptr);
    M44 same = before;
    gone.getWorldToLocal(same, kCMTimeZero);
    expectNear(same, before, "no object");
}

TEST_F(QVOSCObjectDelegateTest, TheMatrixFromValuesUsesThePixelAspectRatios)
{
    QVOSCObjectDelegate d(element->getRootChannel(), nullptr, nullptr);
    // With the element's own values and onlyObj the node's local matrix.
    const KWVector3<double> p = d.getPosition(), r = d.getRotation(), s = d.getScale(), a = d.getPivot();
    const KWVector2<double> sh = d.getShear();
    M44 fromValues, local, world, fromValuesWorld, inverse;
    // The final argument, true, leaves the parent out, so the result is compared with the node's
    // local matrix. With false, further down, it is compared with the world matrix.
    d.getTransformMatrix(fromValues, p.x, p.y, p.z, r.x, r.y, r.z, s.x, s.y, s.z, sh.x, sh.y, a.x, a.y, a.z, true);
    d.getLocalToParent(local, true);
    expectNear(fromValues, local, "own values, object only");
    d.getTransformMatrix(fromValuesWorld, p.x, p.y, p.z, r.x, r.y, r.z, s.x, s.y, s.z, sh.x, sh.y, a.x, a.y, a.z,
                         false);
    d.getLocalToWorld(world);
    expectNear(fromValuesWorld, world, "own values with the parent");
    d.getInvTransformMatrix(inverse, p.x, p.y, p.z, r.x, r.y, r.z, s.x, s.y, s.z, sh.x, sh.y, a.x, a.y, a.z, true);
    // A default-constructed matrix is the identity, which is what the inverse times the forward
    // matrix must give.
    expectNear(inverse * fromValues, M44(), "the inverse, object only");


    // A pixel aspect ratio of 2 stretches X before the rest.
    element->setPixelAspectRatio(2);
    M44 wide, plain;
    // Zero translation, rotation, shear and pivot with a scale of 1 leave the aspect ratio as the
    // only thing that differs between the two matrices.
    d.getTransformMatrix(wide, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, true);
    element->setPixelAspectRatio(1);
    d.getTransformMatrix(plain, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, true);
    // Comparing with the matrix for a ratio of 1, and not with a literal 2, lets any factor common
    // to both cancel out. Y must not change at all.
    EXPECT_NEAR(wide(0, 0), 2 * plain(0, 0), 1e-12);
    EXPECT_NEAR(wide(1, 1), plain(1, 1), 1e-12);
}

TEST_F(QVOSCObjectDelegateTest, WorkingSpacesOfTheControlMatrix)
{
    // The layer: its world matrix is rotation times scale, no shear.
    QVOSCObjectDelegate d(layer->getRootChannel(), nullptr, nullptr);
    // The scope lives in a manager shared by the whole process, so it is remembered here and put
    // back at the end to keep it from reaching other tests.
    const unsigned before = QVPreferenceManager::Instance()->getTransformScope();
    M44 start;
    // A start other than the identity shows both an unwanted reset in scope 0 and a multiplication
    // on the wrong side in scope 1.
    start.rightTranslate(1, 2, 3);
    struct Case {
        unsigned scope;
        bool unchanged;
    };
    for (const Case c : {Case{0, true}, Case{1, false}}) {
        QVPreferenceManager::Instance()->setTransformScope(c.scope);
        EXPECT_EQ(d.workingSpace(), static_cast<int>(c.scope));
        M44 m = start;
        d.getLocalToOsc(m, false);
        if (c.unchanged) {
            expectNear(m, start, "own axes");
        } else {
            // The layer's own rotation, on the right.
            M44 rotation;
            // These are the layer's angles from SetUp, (0.1, 0.2, 0.3) for X, Y and Z, applied in
            // the order Y, X, Z. The layer's scale of 1.5 by 0.5 must not appear in the result.
            rotation.rightRotate(0.2, M44::kYAxis);
            rotation.rightRotate(0.1, M44::kXAxis);
            rotation.rightRotate(0.3, M44::kZAxis);
            expectNear(m, start * rotation, "world axes");
        }
    }
    QVPreferenceManager::Instance()->setTransformScope(before);
}

TEST_F(QVOSCObjectDelegateTest, CornersAreAlwaysFour)
{
    QVOSCObjectDelegate d(element->getRootChannel(), nullptr, nullptr);
    std::vector<KWVector2<double>> six(6), none;
    // Six entries are cut down to four and the empty vector grows to four, so callers need not
    // size it beforehand.
    d.getCorners(six, false);
    d.getCorners(none, false);
    EXPECT_EQ(six.size(), 4u);
    EXPECT_EQ(none.size(), 4u);
    std::vector<bool> visible;
    // A count of zero goes with null point arrays, and the visibility list stays empty.
    d.clipOutline(nullptr, 0, nullptr, visible);
    EXPECT_TRUE(visible.empty());
}

TEST_F(QVOSCObjectDelegateTest, ProjectionsAndSnapBounds)
{
    QVOSCObjectDelegate d(element->getRootChannel(), nullptr, nullptr);
    std::vector<KWVector3<double>> none;
    // An empty list succeeds even without a view, while a single point fails, so false means that
    // a point could not be projected.
    EXPECT_TRUE(d.projectPoints(none, 3)) << "nothing to project";
    KWVector3<double> p(10, 20, 0);
    EXPECT_FALSE(d.projectPoint(p, 3)) << "no view, no ray";
    // A failed projection must leave the caller's point as it was.
    EXPECT_EQ(p, KWVector3<double>(10, 20, 0));
    std::vector<KWVector3<double>> two{{1, 2, 0}, {3, 4, 0}};
    EXPECT_FALSE(d.projectPoints(two, 3));

    auto* box = new elementtest::BoxElement(KWString("Box"), KWRect<double>(0, 0, 100, 50));
    scene().addRootNode(box);
    QVOSCObjectDelegate b(box->getRootChannel(), nullptr, nullptr);
    // All four start at 7, a value that differs from the range expected for a box 100 wide and 50
    // high, so an output left unwritten is noticed.
    double x1 = 7, y1 = 7, x2 = 7, y2 = 7;
    b.calculateSnapBounds(&x1, &y1, &x2, &y2);
    // The range of the box's own vertical (0x100) and horizontal (0x200) lines.
    QVSnapSet snaps;
    // The expected range is gathered from the box's own snap lines and not written as literals, so
    // it follows however the element places them.
    box->createSnapSetForCamera(nullptr, snaps, QVRenderState(), false, true);
    ASSERT_FALSE(snaps.empty());
    // The limits start inverted, so the first line found replaces both the minimum and the
    // maximum.
    double ax = 1e300, bx = -1e300, ay = 1e300, by = -1e300;
    for (const QVSnap& snap : snaps) {
        // The kind is tested as a set of bits, and both tests run for every line, so one carrying
        // both bits would count for both axes.
        if (snap.kind & 0x100)
            ax = std::min(ax, double(snap.position)), bx = std::max(bx, double(snap.position));
        if (snap.kind & 0x200)
            ay = std::min(ay, double(snap.position)), by = std::max(by, double(snap.position));
    }
    EXPECT_DOUBLE_EQ(x1, ax);
    EXPECT_DOUBLE_EQ(x2, bx);
    EXPECT_DOUBLE_EQ(y1, ay);
    EXPECT_DOUBLE_EQ(y2, by);
    // Catches swapped axes, which the comparisons above could miss if the snap lines were swapped
    // in the same way.
    EXPECT_GT(x2 - x1, y2 - y1) << "the box is wider than high";
    QVOSCObjectDelegate nothing(nullptr, nullptr, nullptr);
    // The variables still hold the box's range, so an unchanged x2 shows that nothing was written.
    nothing.calculateSnapBounds(&x1, &y1, &x2, &y2);
    EXPECT_DOUBLE_EQ(x2, bx) << "nothing written without an element";
}

TEST_F(QVOSCObjectDelegateTest, ThePositionMenuNeedsAnObjectRootAndAPositionPart)
{
    QVOSCObjectDelegate d(element->getRootChannel(), nullptr, nullptr);
    const ui::Event e;
    struct Case {
        int activePart, positions;
        bool menu;
    };
    // Parts count from 1 up to the number of positions: 0 is too low and 3 of 2 too high, while 2
    // of 2 and 1 of 1 give a menu.
    for (const Case c : {Case{0, 2, false}, Case{3, 2, false}, Case{2, 2, true}, Case{1, 1, true}}) {
        const std::shared_ptr<ui::Menu> menu = d.menuForEvent(e, c.activePart, c.positions, nullptr);
        EXPECT_EQ(menu != nullptr, c.menu) << c.activePart << " of " << c.positions;
        if (menu) {
            ASSERT_EQ(menu->items().size(), 1u);
            EXPECT_EQ(menu->items()[0]->command(), "menuAddTrack:");
        }
    }
    // Asked with part 1 of 1, which gave a menu above, so only the different channel can explain
    // the null answer.
    QVOSCObjectDelegate position(&element->getPositionChannel(), nullptr, nullptr);
    EXPECT_EQ(position.menuForEvent(e, 1, 1, nullptr), nullptr) << "not an object root";
}

TEST_F(QVOSCObjectDelegateTest, PathsCamerasAndGradientsOfAPlainLayer)
{
    QVOSCObjectDelegate d(element->getRootChannel(), nullptr, nullptr);
    EXPECT_TRUE(d.shouldDrawAnimationPath()) << "no behaviours";
    EXPECT_FALSE(d.positionHasActiveBehaviors(&element->getPositionChannel()));
    EXPECT_FALSE(d.positionHasActiveBehaviors(nullptr));
    // Asked with the X component this time, so a channel below the position folder must be
    // accepted as well.
    EXPECT_FALSE(d.positionHasMotionPathBehavior(&element->getPositionChannel().getX()));
    EXPECT_FALSE(d.objectIsViewersCamera());
    EXPECT_FALSE(d.objectContainsCamera());
    EXPECT_FALSE(d.isIsolatedNode());
    const KWVector3<double> before = d.getPosition();
    EXPECT_TRUE(d.switchViewToSelectedCamera()) << "a transform node that is no camera: YES, nothing changes";
    EXPECT_EQ(d.getPosition(), before);
    // A delegate without object answers false to both questions that the plain layer answered with
    // true, so true here means that there is a node to speak for.
    QVOSCObjectDelegate none(nullptr, nullptr, nullptr);
    EXPECT_FALSE(none.switchViewToSelectedCamera());
    EXPECT_FALSE(none.shouldDrawAnimationPath());
}

// A channel going away is announced to the transform node, which passes it
// (and, for a folder, every channel below it) to its single-channel
// behaviours; a delegate without object tells nobody.
TEST_F(QVOSCObjectDelegateTest, AChannelThatGoesAwayIsAnnouncedToTheNodesBehaviours)
{
    struct SingleChannelFactory : QVFactory {
        SingleChannelFactory() : QVFactory(KWUUID{0x9BC4C1C4u, 0x239011D8u, 0xABA7000Au, 0x95B0025Au}, KWUUID(), 0) {}
    };
    // Static because the recorder made with its address is handed to the element and is not
    // deleted in this test, so it outlives the test body.
    static SingleChannelFactory factory;
    struct Recorder : QVSingleChannelBehavior {
        Recorder() : QVSingleChannelBehavior(&factory, KWString("recorder"), 0) {}
        // Keeps the pointers in order of arrival and does not pass the call on to the base class,
        // so the list holds exactly what the node announced.
        void willDeleteChannel(QVChannelBase* channel) override { announced.push_back(channel); }
        std::vector<QVChannelBase*> announced;
    };
    auto* recorder = new Recorder;
    element->insertBehaviorBefore(recorder, nullptr);
    QVOSCObjectDelegate d(element->getRootChannel(), nullptr, nullptr);
    QVChannelBase* x = &element->getPositionChannel().getX();
    d.willDeleteChannel(x);
    EXPECT_EQ(recorder->announced, std::vector<QVChannelBase*>{x});
    // Emptied between steps so that each check sees the announcements of one call only.
    recorder->announced.clear();
    QVChannelPosition3D& position = element->getPositionChannel();
    d.willDeleteChannel(&position);
    // Only the folder's place at the front is fixed. Z may come anywhere in the list, so the order
    // among the channels below the folder is left open.
    EXPECT_EQ(recorder->announced.front(), &position) << "the folder first";
    EXPECT_NE(std::find(recorder->announced.begin(), recorder->announced.end(), &position.getZ()),
              recorder->announced.end())
        << "then the channels below it";
    recorder->announced.clear();
    d.willDeleteChannel(nullptr);
    QVOSCObjectDelegate none(nullptr, nullptr, nullptr);
    // The channel is a valid one belonging to the element, so the silence can only come from the
    // delegate having no object.
    none.willDeleteChannel(x);
    EXPECT_TRUE(recorder->announced.empty()) << "nothing for no channel, nor from a delegate without object";
}

// addToUndo: records the object's state (kind 0): undoing gives the values
// back but not an object deleted afterwards. addToUndoWillDelete: records
// the object as about to go (kind 2): undoing the deletion brings it back.
TEST_F(QVOSCObjectDelegateTest, UndoEntriesRecordTheStateOrTheObjectAboutToGo)
{
    // Undo records live in a window document's undo manager and act on the
    // application's current document.
    rt::ManualLoop loop;
    rt::MainLoop::install(&loop);
    auto windowDocument = std::make_unique<QVObjCDocument>();
    QVDocument& doc = *windowDocument->getDocument();
    _app.setCurrentDoc(&doc);
    rt::UndoManager* undo = doc.getUndoManager();
    ASSERT_NE(undo, nullptr) << "the window document has no undo manager";
    QVScene& s = *doc.getScene();
    auto* image = make<QVElement>("QVImageElement_Factory", "Undone");
    s.addRootNode(image);
    image->setTranslation(12, 7, 3, kCMTimeZero);
    // The identifier is kept because the pointer is of no use once the element has been deleted,
    // and the later lookups go by it.
    const std::uint32_t id = image->getInstanceID();
    QVOSCObjectDelegate d(image->getRootChannel(), nullptr, nullptr);
    // Lets pending work finish and then closes the event group, so that what was just recorded
    // becomes an undo step of its own.
    const auto step = [&] {
        loop.runUntilIdle();
        undo->closeEventGroup();
    };

    d.addToUndo(KWString("Undo Move"));
    step();
    ASSERT_TRUE(undo->canUndo());
    EXPECT_EQ(undo->undoActionName(), "Undo Move");
    // The move follows the recording: the entry holds (12, 7, 3), and undoing has to replace (50,
    // 60, 0) with it.
    image->setTranslation(50, 60, 0, kCMTimeZero);
    undo->undo();
    loop.runUntilIdle();
    EXPECT_EQ(d.getPosition(), KWVector3<double>(12, 7, 3)) << "kind 0 gives the values back";

    // Starts from an empty stack, so canUndo() and the action name can only speak of the entry
    // made next.
    undo->removeAllActions();
    d.addToUndoWillDelete(KWString("Undo Delete Scene Object"));
    step();
    ASSERT_TRUE(undo->canUndo());
    EXPECT_EQ(undo->undoActionName(), "Undo Delete Scene Object");
    image->deleteThis(image->getRootChannel());
    loop.runUntilIdle();
    EXPECT_EQ(d.getElement(), nullptr);
    EXPECT_EQ(s.getNode(id), nullptr);
    undo->undo();
    loop.runUntilIdle();
    ASSERT_NE(s.getNode(id), nullptr) << "kind 2 brings the deleted element back";
    EXPECT_EQ(d.getElement(), s.getNode(id)) << "and the delegate finds it again by identifier";
    // The old pointer refers to the deleted element, so the one brought back is fetched anew
    // before it is used again.
    image = d.getElement();

    undo->removeAllActions();
    // Recorded while the element still exists, as in the case before. Only the kind of entry
    // differs, so it alone explains why the element does not return.
    d.addToUndo(KWString("Undo Move"));
    step();
    image->deleteThis(image->getRootChannel());
    loop.runUntilIdle();
    undo->undo();
    loop.runUntilIdle();
    EXPECT_EQ(s.getNode(id), nullptr) << "kind 0 records no deletion: the element stays gone";

    undo->removeAllActions();
    QVOSCObjectDelegate none(nullptr, nullptr, nullptr);
    none.addToUndo(KWString("Undo Move"));
    none.addToUndoWillDelete(KWString("Undo Move"));
    step();
    EXPECT_FALSE(undo->canUndo()) << "no object, no entry";

    // The order matters: the application lets go of the document before it is destroyed, the loop
    // then runs what that destruction may have queued, and the loop is uninstalled last because it
    // is a local about to go out of scope.
    _app.setCurrentDoc(nullptr);
    windowDocument.reset();
    loop.runUntilIdle();
    rt::MainLoop::install(nullptr);
}

// lock/unlock take the locking group of a shape (its object lock when it is
// in no group) and give it back; an element that locks nothing is left be.
TEST_F(QVOSCObjectDelegateTest, LockAndUnlockTakeAndGiveBackTheShapesLock)
{
    // Counts the calls and still forwards them to the base class, so the real lock is taken and
    // given back while being counted.
    struct CountingShape : QVRotoshape {
        using QVRotoshape::QVRotoshape;
        void acquireObjectLock() override
        {
            ++taken;
            QVRotoshape::acquireObjectLock();
        }
        void releaseObjectLock() override
        {
            ++released;
            QVRotoshape::releaseObjectLock();
        }
        int taken = 0, released = 0;
    };
    // The factory is looked up by hand because the shape has to be of the local counting type,
    // which is constructed directly with it.
    QVFactory* factory = QVFactories::getInstance().findFactory(elementtest::classOf("QVRotoshape_Factory"));
    ASSERT_NE(factory, nullptr) << "no shape factory registered";
    auto* shape = new CountingShape(factory, KWString("Shape"), 0);
    layer->addDescendantAfter(shape, nullptr);
    QVOSCObjectDelegate d(shape->getRootChannel(), nullptr, nullptr);
    ASSERT_EQ(d.getElement(), shape);
    // Constructing and inserting the shape may already have taken locks, so the checks compare
    // with the counts reached by now and not with zero.
    const int takenBefore = shape->taken, releasedBefore = shape->released;
    d.lock();
    EXPECT_EQ(shape->taken, takenBefore + 1);
    // Checks that lock() keeps the lock and does not give it back before unlock() is called.
    EXPECT_EQ(shape->released, releasedBefore);
    d.unlock();
    EXPECT_EQ(shape->taken, takenBefore + 1);
    EXPECT_EQ(shape->released, releasedBefore + 1);

    QVOSCObjectDelegate image(element->getRootChannel(), nullptr, nullptr);
    // Neither the plain element nor the delegate without object has a shape to lock, so both calls
    // must pass without effect.
    image.lock();
    image.unlock();
    QVOSCObjectDelegate none(nullptr, nullptr, nullptr);
    none.lock();
    none.unlock();
    EXPECT_EQ(shape->taken, takenBefore + 1) << "other delegates take nothing";
}

} // namespace qvoscobjectdelegate_test
