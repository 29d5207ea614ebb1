// The element's geometry (crop, four corner, drop shadow, masks, snaps,
// hit rectangles, scale in a 360 group) and drops onto elements.

#include "ElementTestSupport.h"
#include "QVSceneNodeTestKit.h"

#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVImageMask.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <Vantrix/VxChannelT.h>
#include <Vantrix/VxSimpleCamera.h>

#include <kernwell/KWBox.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWVector3.h>
#include <paramlink/QVChannelFlags.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using elementtest::BoxElement;
using elementtest::ElementFixture;

namespace {

// The element kind, which image wells accept.
qvnodetest::TestFactory& geoElementFactory()
{
    // Elements are given the address of this factory, so it is static and outlives them.
    static qvnodetest::TestFactory factory(KWUUID{0x05B553B9u, 0x0CA311D7u, 0xB6B70003u, 0x93670732u});
    return factory;
}

// Without a state it uses a default QVRenderState, in which a four-corner pin counts towards the
// bounds.
KWRect<double> geoBounds(QVElement& element, const QVRenderState& state = QVRenderState())
{
    KWRect<double> r;
    element.getBounds(&r, state);
    return r;
}

// None of the four checks is fatal, so one wrong rectangle shows all its differing sides at once,
// each labelled with the case.
void geoExpectRect(const KWRect<double>& r, double x, double y, double w, double h, const char* what)
{
    EXPECT_DOUBLE_EQ(r.x, x) << what;
    EXPECT_DOUBLE_EQ(r.y, y) << what;
    EXPECT_DOUBLE_EQ(r.width, w) << what;
    EXPECT_DOUBLE_EQ(r.height, h) << what;
}

} // namespace

TEST(QVElementGeometry, CropIsRoundedAndNeverNegative)
{
    struct Case {
        double left, right, bottom, top;
        bool cropSwitch;
        KWRect<double> expected;
        const char* what;
    };
    // In the first row the width is 100 - 10 = 90 and the height 50 - 1 = 49; y stays 0 because
    // the top is cropped, not the bottom. In the third row 80 + 40 exceeds 100, so the width is
    // held at 0 and not -20, while x keeps the left crop of 80. The last row does the same in
    // height, with 50 - 60.
    const Case cases[] = {
        {10.4, 0, 0, 0.5, true, {10, 0, 90, 49}, "10.4 left rounds to 10, 0.5 top to 1"},
        {10.4, 0, 0, 0.5, false, {0, 0, 100, 50}, "crop switch off in the state"},
        {80, 40, 0, 0, true, {80, 0, 0, 50}, "wider than the image: width 0"},
        {0, 0, 30, 30, true, {0, 30, 100, 0}, "taller than the image: height 0"},
    };
    for (const Case& c : cases) {
        BoxElement element(KWString("E"), KWRect<double>(0, 0, 100, 50));
        // Two switches must both be on for a crop to count, this one on the element and the one in
        // the render state; the table varies the second.
        element.setCrop(true);
        element.getCropChannel().setValue(kCMTimeZero, c.left, c.right, c.bottom, c.top);
        QVRenderState state;
        state.includeCropInBounds = c.cropSwitch;
        const KWRect<double> r = geoBounds(element, state);
        geoExpectRect(r, c.expected.x, c.expected.y, c.expected.width, c.expected.height, c.what);
    }
    BoxElement off(KWString("E"), KWRect<double>(0, 0, 100, 50));
    // The amounts are set but setCrop() is not called, so they must have no effect.
    off.getCropChannel().setValue(kCMTimeZero, 10, 10, 10, 10);
    geoExpectRect(geoBounds(off), 0, 0, 100, 50, "crop switched off on the element");
}

TEST(QVElementGeometry, FourCornerPinWidensTheBoundsUnlessLocalRootOrSwitchedOff)
{
    BoxElement element(KWString("E"), KWRect<double>(0, 0, 100, 50));
    element.setFourCorner(true);
    // The values are an offset from the corner, not a position: the top right corner at (100, 50)
    // moves by (50, 30) to (150, 80), which gives the bounds below.
    element.getFourCornerChannel().setCorner(QVChannelQuad::kTopRight, kCMTimeZero, 50, 30);
    EXPECT_TRUE(element.isFourCornerInitialized());
    geoExpectRect(geoBounds(element), 0, 0, 150, 80, "pinned");
    QVRenderState local;
    // Naming the element itself as the own-space node asks for its bounds before the pin, so the
    // plain 100 by 50 box comes back.
    local.ownSpaceNode = &element;
    geoExpectRect(geoBounds(element, local), 0, 0, 100, 50, "local root");
    QVRenderState off;
    off.includeFourCornerInBounds = false;
    geoExpectRect(geoBounds(element, off), 0, 0, 100, 50, "four-corner switch off");

    // The projection maps the image's corners onto the pinned ones.
    KWMatrix44Tmpl<double> m;
    ASSERT_TRUE(element.computeFourCornerMatrix(&m, QVRenderState()));
    // Unlike setCorner(), the matrix works on positions: (100, 50) must land on (150, 80).
    const KWVector3<double> topRight = m.transform(KWVector3<double>(100, 50, 0));
    EXPECT_NEAR(topRight.x, 150, 1e-9);
    EXPECT_NEAR(topRight.y, 80, 1e-9);
    // The bottom left corner was not pinned and must map to itself. The 7 is there to show that
    // depth is carried through unchanged.
    const KWVector3<double> bottomLeft = m.transform(KWVector3<double>(0, 0, 7));
    EXPECT_NEAR(bottomLeft.x, 0, 1e-9);
    EXPECT_NEAR(bottomLeft.z, 7, 1e-9) << "z passes";
}

TEST(QVElementGeometry, DropShadowWidensTheBoundsByItsOffset)
{
    BoxElement element(KWString("E"), KWRect<double>(0, 0, 100, 50));
    KWRect<double> r;
    element.getImageBoundsWithDropShadow(&r, QVRenderState());
    geoExpectRect(r, 0, 0, 100, 50, "drop shadow off");
    element.setDropShadowEnable(true, kCMTimeZero);
    element.setDropShadowDistance(10, kCMTimeZero);
    element.setDropShadowAngle(0, kCMTimeZero);
    // Blur is set to 0 so that the offset alone decides the result: the box and its copy moved 10
    // to the right together span a width of 110.
    element.setDropShadowBlur(0, kCMTimeZero);
    element.getImageBoundsWithDropShadow(&r, QVRenderState());
    geoExpectRect(r, 0, 0, 110, 50, "distance 10 at angle 0");
}

TEST(QVElementGeometry, MaskModesCombineInListOrder)
{
    struct MaskSpec {
        KWRect<double> bounds;
        int mode;
    };
    struct Case {
        std::vector<MaskSpec> masks;
        KWRect<double> expected;
        const char* what;
    };
    const KWRect<double> input(0, 0, 100, 100);
    // As the rows show, mode 0 adds, 1 subtracts, 2 replaces and 3 intersects. A leading subtract
    // starts from the whole input, a leading add or intersect from nothing, so two adds give 30 by
    // 30 and not the input. The result is a bounding box: cutting out a corner leaves it at 100 by
    // 100, while cutting the full width up to y = 50 leaves y from 50 to 100. Add then intersect
    // keeps 5 to 10 on both axes.
    const Case cases[] = {
        {{{{-10, -10, 120, 60}, 1}}, {0, 50, 100, 50}, "subtract from below to the middle leaves the top half"},
        {{{{0, 0, 10, 10}, 1}}, {0, 0, 100, 100}, "subtracting a corner changes nothing"},
        {{{{0, 0, 10, 10}, 3}}, {0, 0, -1, -1}, "a single intersect finds an empty result"},
        {{{{0, 0, 10, 10}, 0}, {{20, 20, 10, 10}, 0}}, {0, 0, 30, 30}, "adds unite"},
        {{{{0, 0, 10, 10}, 0}, {{5, 5, 10, 10}, 3}}, {5, 5, 5, 5}, "add then intersect"},
        {{{{0, 0, 10, 10}, 0}, {{50, 50, 10, 10}, 2}}, {50, 50, 10, 10}, "replace"},
        {{{{0, 0, 10, 10}, 0}, {{50, 50, 10, 10}, 9}}, {0, 0, 10, 10}, "an unknown mode changes nothing"},
    };
    for (const Case& c : cases) {
        // Each mask takes its shape from an element of its own, placed at the
        // origin, so the mask's bounds are that element's box.
        QVScene scene{nullptr};
        auto* element = new QVElement(nullptr, KWString("E"), 0);
        scene.addRootNode(element);
        for (const MaskSpec& spec : c.masks) {
            auto* source = new BoxElement(KWString("S"), spec.bounds);
            source->setFactory(&geoElementFactory());
            scene.addRootNode(source);
            auto* mask = new QVImageMask(nullptr, KWString("M"), 0);
            // The null reference appends, so the masks are combined in the order the case lists
            // them.
            element->addMaskBefore(mask, nullptr);
            // The mask refers to its source by instance ID and not by pointer; the source was put
            // into the same scene beforehand.
            mask->getSourceChannel().getImage().setObjectID(source->getInstanceID());
            mask->getBlendModeChannel().setValue(kCMTimeZero, spec.mode);
        }
        const KWRect<double> r = element->getMaskBounds(input, QVRenderState());
        // The -1 sizes in the table just mark an empty result. Which empty rectangle comes back is
        // left open.
        if (c.expected.isEmpty())
            EXPECT_TRUE(r.isEmpty()) << c.what;
        else
            geoExpectRect(r, c.expected.x, c.expected.y, c.expected.width, c.expected.height, c.what);
    }
    // A mask that shows its owner (no source of its own) meets itself again
    // through the owner's bounds: that visit has no shape, and nothing
    // recurses.
    QVElement element(nullptr, KWString("E"), 0);
    auto* stencil = new QVImageMask(nullptr, KWString("S"), 0);
    element.addMaskBefore(stencil, nullptr);
    EXPECT_EQ(stencil->getMaskSource(), static_cast<QVImageNode*>(&element));
    KWRect<double> own;
    // The rectangle itself is not checked; what counts is that the call returns.
    stencil->getBounds(&own, QVRenderState());
    EXPECT_TRUE(element.getMaskBounds(input, QVRenderState()).isEmpty());
    EXPECT_TRUE(element.hasStencilMask());
    // The flag switches masks off without removing them: the stencil is still in the element's
    // list, yet both queries now say no.
    element.setFlags(kQVSceneNodeMasksOff);
    EXPECT_FALSE(element.hasStencilMask());
    EXPECT_FALSE(element.hasEnabledMasks());
}

TEST(QVElementGeometry, SnapLinesOfTheBounds)
{
    struct Case {
        double width;
        bool edges;
        float left, right;
    };
    // At width 100 the edge lines lie inside the box, at 1 and 98; at width 2 they lie on its
    // edges, 0 and 2. At width 2.5 there are no edge lines at all.
    const Case cases[] = {{100, true, 1, 98}, {2.5, false, 0, 0}, {2, true, 0, 2}};
    for (const Case& c : cases) {
        BoxElement element(KWString("E"), KWRect<double>(0, 0, c.width, 10));
        QVSnapSet snaps;
        element.createSnapSetForCamera(nullptr, snaps, QVRenderState(), true, true);
        const auto left = std::find_if(snaps.begin(), snaps.end(), [](const QVSnap& s) { return s.kind == kQVSnapLeft; });
        const auto right =
            std::find_if(snaps.begin(), snaps.end(), [](const QVSnap& s) { return s.kind == kQVSnapRight; });
        // Compares presence first and stops on a mismatch, because the iterators may be
        // dereferenced below only when the lines exist.
        ASSERT_EQ(left != snaps.end(), c.edges) << c.width;
        ASSERT_EQ(right != snaps.end(), c.edges) << c.width;
        if (c.edges) {
            EXPECT_FLOAT_EQ(left->position, c.left) << c.width;
            EXPECT_FLOAT_EQ(right->position, c.right) << c.width;
        }
        // The centre line does not depend on the edges and is expected at each width, 2.5
        // included.
        EXPECT_TRUE(std::any_of(snaps.begin(), snaps.end(), [](const QVSnap& s) { return s.kind == kQVSnapCenterX; }));
    }
    // A width of 5e9 is above 4294967295, the largest unsigned 32-bit value; such a box yields no
    // lines, not even a centre.
    BoxElement huge(KWString("E"), KWRect<double>(0, 0, 5e9, 10));
    QVSnapSet none;
    huge.createSnapSetForCamera(nullptr, none, QVRenderState(), true, true);
    EXPECT_TRUE(none.empty()) << "outside the 32-bit range";
}

TEST(QVElementGeometry, AMarqueeSelectsOnlyWhenItCrossesTheOutline)
{
    BoxElement element(KWString("E"), KWRect<double>(0, 0, 100, 100));
    EXPECT_FALSE(element.hitCheck(KWRect<double>(40, 40, 10, 10), QVRenderState(), nullptr)) << "inside";
    // The marquee runs from 90 to 110 and so crosses the edge at x = 100. The one before it spans
    // 40 to 50 on both axes and touches no edge, which is why lying inside does not select.
    EXPECT_TRUE(element.hitCheck(KWRect<double>(90, 40, 20, 10), QVRenderState(), nullptr)) << "crossing";
    EXPECT_FALSE(element.hitCheck(KWRect<double>(200, 200, 10, 10), QVRenderState(), nullptr)) << "outside";
}

TEST(QVElementGeometry, CornersAndBoundaryInDocumentSpace)
{
    BoxElement element(KWString("E"), KWRect<double>(0, 0, 100, 50));
    element.setTranslation(10, 20, kCMTimeZero);
    VxChannelT<KWVector3<double>> points;
    ASSERT_TRUE(element.getDocumentSpaceCorners(points, QVRenderState()));
    ASSERT_EQ(points.size(), 4u);
    EXPECT_DOUBLE_EQ(points[0].x, 10);
    // The top left corner is (0, 50) in the element, and the translation by (10, 20) takes it to
    // (10, 70).
    EXPECT_DOUBLE_EQ(points[0].y, 70) << "top-left first";
    KWBox<double> box;
    ASSERT_TRUE(element.getDocumentSpaceBoundary(box, QVRenderState()));
    EXPECT_DOUBLE_EQ(box.minX, 10);
    EXPECT_DOUBLE_EQ(box.maxX, 110);
    BoxElement empty(KWString("E"), KWRect<double>(0, 0, -1, -1));
    EXPECT_FALSE(empty.getDocumentSpaceCorners(points, QVRenderState()));
    // The list still held the four corners from the call above, so this shows that a failing call
    // empties it and does not leave old points.
    EXPECT_TRUE(points.empty());
}

// A new element is placed where the camera's ray through the film point
// meets the element's own plane (set through the focal point, facing the
// camera), not at the film point's coordinates: with a camera of scale 2
// the two differ by that scale.
TEST(QVElementGeometry, ANewElementIsPlacedUnderThePointThroughTheCamera)
{
    VxSimpleCamera camera; // a frame camera: its focal point is its position
    camera.setTranslation(KWVector3<double>(0, 0, 10));
    camera.setEulerRotation(KWVector3<double>(0, 0, 0.3));
    camera.setScale(2);
    const QVRenderState state;

    BoxElement element(KWString("E"), KWRect<double>(-50, -50, 100, 100));
    element.setInitialTransform(&camera, KWVector2<double>(1, 0.5), nullptr, state);
    KWVector3<double> t;
    element.getTranslation(&t, kCMTimeZero);
    // The film point (1, 0.5) is (2, 1) on the camera's film plane, turned
    // by the camera's 0.3 about z and moved to its position.
    const double c = std::cos(0.3), s = std::sin(0.3);
    // With the angle 0.3 this is about 1.615 for x and 1.546 for y, well away from the film
    // point's own (1, 0.5).
    EXPECT_NEAR(t.x, 2 * c - 1 * s, 1e-9);
    EXPECT_NEAR(t.y, 2 * s + 1 * c, 1e-9);
    // The plane goes through the focal point, so the element takes the camera's own depth of 10.
    EXPECT_NEAR(t.z, 10, 1e-9);

    // The camera's ray through the film point meets the placed element at
    // its origin: the element sits under the point.
    double x = 1, y = 0.5, z = 0;
    // The three values go in as the film point and come back as a point in the element's space.
    // The origin is the expected hit, since the box is centred on it.
    ASSERT_TRUE(element.projectPointToObject(&camera, &x, &y, &z, state, nullptr));
    EXPECT_NEAR(x, 0, 1e-9);
    EXPECT_NEAR(y, 0, 1e-9);
    EXPECT_NEAR(z, 0, 1e-9);
}

// GoogleTest does not let TEST and TEST_F share a suite name, so the test that needs the fixture's
// scene has a class of its own.
class QVElementGeometrySceneTest : public ElementFixture {};

TEST_F(QVElementGeometrySceneTest, AMemberOfA360GroupIsScaledToTheScene)
{
    // The expected scales are the scene size over the element's size: 200/100 = 2 across and
    // 100/50 = 2 up, with depth left at 1.
    scene().getSettings().width = 200;
    scene().getSettings().height = 100;
    auto* group = make<QVGroup>("QVGroup_Factory", "360");
    scene().addRootNode(group);
    group->setDimensionType(QVGroup::kDimension360, false);
    auto* half = new BoxElement(KWString("Half"), KWRect<double>(0, 0, 100, 50));
    group->addDescendantAfter(half, nullptr);
    double x = 0, y = 0, z = 0;
    half->getScale(&x, &y, &z, QVRenderState(), false);
    EXPECT_DOUBLE_EQ(x, 2);
    EXPECT_DOUBLE_EQ(y, 2);
    EXPECT_DOUBLE_EQ(z, 1);
    // Here the ratio for the height would be 100/0, so that axis must fall back to 1 while the
    // width still gets its 2.
    auto* flat = new BoxElement(KWString("Flat"), KWRect<double>(0, 0, 100, 0));
    group->addDescendantAfter(flat, nullptr);
    flat->getScale(&x, &y, &z, QVRenderState(), false);
    EXPECT_DOUBLE_EQ(x, 2);
    EXPECT_DOUBLE_EQ(y, 1) << "a height of nothing keeps its axis unscaled";
}

// --- Drops ------------------------------------------------------------------------------------------

class QVElementDropTest : public ElementFixture {};

TEST_F(QVElementDropTest, WhatAnElementAccepts)
{
    auto* element = make<QVElement>("QVImageElement_Factory", "Target");
    scene().addRootNode(element);
    auto* inScene = make("QVImageMask_Factory", "Scene mask");
    element->addMaskBefore(inScene, nullptr);
    // Held by a smart pointer because it never joins the scene, which is also what makes it count
    // as coming from outside.
    std::unique_ptr<QVSceneNode> outside(make("QVImageMask_Factory", "New mask"));
    outside->setIsMask();
    std::unique_ptr<QVSceneNode> shapeWithMask(make("QVRotoshape_Factory", "Shape"));
    shapeWithMask->addMaskBefore(make("QVImageMask_Factory", "Own"), nullptr);

    struct Case {
        QVSceneNode* dragged;
        QVChannelBase* target;
        // 1 stands for a copy and 2 for a move; a 0 in this table does not mean a refusal but that
        // the result must equal that of the base class.
        std::uint32_t expected;
        const char* what;
    };
    auto* other = make<QVElement>("QVImageElement_Factory", "Other");
    scene().addRootNode(other);
    const Case cases[] = {
        {outside.get(), element->getRootChannel(), 1, "a new mask from outside is a copy"},
        {shapeWithMask.get(), element->getRootChannel(), 0, "a shape with masks of its own: general handling"},
    };
    for (const Case& c : cases) {
        // 99 here and 98 below are different on purpose: if neither call wrote its result, the
        // comparison would fail and not pass by accident.
        std::uint32_t operation = 99, position = 0;
        other->allowDrag(c.dragged, c.target, 3, &operation, &position, 1);
        if (c.expected == 0) {
            std::uint32_t general = 98, generalPosition = 0;
            // The qualified name calls the base class version directly, past the override, to get
            // the result to compare with.
            other->QVSceneNode::allowDrag(c.dragged, c.target, 3, &general, &generalPosition, 1);
            EXPECT_EQ(operation, general) << c.what;
        } else {
            EXPECT_EQ(operation, c.expected) << c.what;
        }
    }
    std::uint32_t operation = 99, position = 0;
    other->allowDrag(inScene, other->getRootChannel(), 3, &operation, &position, 1);
    EXPECT_EQ(operation, 2u) << "a mask within the scene moves";
    // Dropping a mask onto its own root channel would place it relative to itself, so the
    // operation must be 0, no drop.
    element->allowDrag(inScene, inScene->getRootChannel(), 3, &operation, &position, 1);
    EXPECT_EQ(operation, 0u) << "onto its own root channel";
}

TEST_F(QVElementDropTest, DropPositionsAndTheShapeScale)
{
    auto* element = make<QVElement>("QVImageElement_Factory", "Target");
    scene().addRootNode(element);
    auto* first = make("QVImageMask_Factory", "First");
    element->addMaskBefore(first, nullptr);
    auto* second = make("QVImageMask_Factory", "Second");
    element->addMaskBefore(second, nullptr);

    auto* front = make("QVImageMask_Factory", "Front");
    front->setIsMask();
    // The fourth argument gives the place relative to the target mask: 2 puts the new mask before
    // it, as here, and 3 after it, as in the next drop. Starting from First, Second this gives the
    // four names checked below.
    EXPECT_TRUE(element->performDragOperation(front, first->getRootChannel(), 0, 2, 0, 0, kCMTimeZero));
    auto* after = make("QVImageMask_Factory", "After first");
    after->setIsMask();
    EXPECT_TRUE(element->performDragOperation(after, first->getRootChannel(), 0, 3, 0, 0, kCMTimeZero));
    std::vector<std::string> names;
    for (auto it = element->masks_begin(); it != element->masks_end(); ++it)
        names.push_back((*it)->getName().toUTF8());
    EXPECT_EQ(names, (std::vector<std::string>{"Front", "First", "After first", "Second"}));

    // A shape dropped into an element scaled (2, 2, 1) keeps its size.
    element->setScale(2, 2, 1, kCMTimeZero);
    auto* shape = make<QVTransformNode>("QVRotoshape_Factory", "Shape");
    EXPECT_TRUE(element->performDragOperation(shape, element->getRootChannel(), 0, 0, 0, 0x08, kCMTimeZero));
    ASSERT_TRUE(shape->isMask());
    double x = 0, y = 0, z = 0;
    shape->getScale(&x, &y, &z, QVRenderState(), false);
    EXPECT_DOUBLE_EQ(x, 0.5);
    EXPECT_DOUBLE_EQ(y, 0.5);
    EXPECT_DOUBLE_EQ(z, 1);
    EXPECT_EQ(element->maskList().front(), shape) << "no insertion point: at the front";

    // Into an element with a zero scale component the scale stays.
    auto* flat = make<QVElement>("QVImageElement_Factory", "Flat");
    scene().addRootNode(flat);
    // A zero in y has no inverse. The whole compensation is then dropped, not just that axis: x
    // stays 1 although 1/2 would be possible.
    flat->setScale(2, 0, 1, kCMTimeZero);
    auto* kept = make<QVTransformNode>("QVRotoshape_Factory", "Kept");
    EXPECT_TRUE(flat->performDragOperation(kept, flat->getRootChannel(), 0, 0, 0, 0x10, kCMTimeZero));
    kept->getScale(&x, &y, &z, QVRenderState(), false);
    EXPECT_DOUBLE_EQ(x, 1);
    EXPECT_DOUBLE_EQ(y, 1);
}

TEST_F(QVElementDropTest, AShapeBecomingAMaskLosesItsDepthRotationShearAndAnchor)
{
    auto* element = make<QVElement>("QVImageElement_Factory", "Target");
    scene().addRootNode(element);
    auto* shape = make<QVTransformNode>("QVRotoshape_Factory", "Shape");
    // Each property starts at a value other than zero, so that the zeros found after the drop must
    // come from the drop. X and Y of the position are the exception and must survive.
    shape->setTranslation(10, 4, 7, kCMTimeZero);
    shape->setRotation(0.1, 0.2, 0.3, kCMTimeZero);
    shape->setShear(0.5, 0.25, kCMTimeZero);
    shape->getAnchorPointChannel().getX().setValue(kCMTimeZero, 3.0);
    shape->getAnchorPointChannel().getZ().setValue(kCMTimeZero, 2.0);
    EXPECT_TRUE(element->performDragOperation(shape, element->getRootChannel(), 0, 0, 0, 0x08, kCMTimeZero));
    ASSERT_TRUE(shape->isMask());
    double x = 0, y = 0, z = 0;
    shape->getTranslation(&x, &y, &z, kCMTimeZero);
    EXPECT_DOUBLE_EQ(x, 10) << "from outside any element X is scaled by 1";
    EXPECT_DOUBLE_EQ(y, 4);
    EXPECT_DOUBLE_EQ(z, 0);
    KWVector3<double> rotation;
    shape->getRotation(&rotation, kCMTimeZero);
    // All three angles go, including the 0.3 about z, which would have kept the shape within its
    // plane.
    EXPECT_EQ(rotation, KWVector3<double>(0, 0, 0));
    shape->getShear(&x, &y, kCMTimeZero);
    EXPECT_DOUBLE_EQ(x, 0);
    EXPECT_DOUBLE_EQ(y, 0);
    // Only X and Z of the anchor were set, to 3 and 2, so only these two are checked.
    EXPECT_DOUBLE_EQ(shape->getAnchorPointChannel().getX().getValueAsDouble(kCMTimeZero), 0);
    EXPECT_DOUBLE_EQ(shape->getAnchorPointChannel().getZ().getValueAsDouble(kCMTimeZero), 0);
}

TEST_F(QVElementDropTest, AClassWalkVisitsEachNodeThenItsMasksThenItsMembers)
{
    auto* group = make<QVGroup>("QVGroup_Factory", "Group");
    scene().addRootNode(group);
    auto* first = make<QVElement>("QVImageElement_Factory", "First");
    // A null reference puts the first member into the empty group; the later ones follow the
    // member named, which gives First, Inner, Second.
    group->addDescendantAfter(first, nullptr);
    auto* inner = make<QVGroup>("QVGroup_Factory", "Inner");
    group->addDescendantAfter(inner, first);
    auto* second = make<QVElement>("QVImageElement_Factory", "Second");
    group->addDescendantAfter(second, inner);
    inner->addDescendantAfter(make<QVElement>("QVImageElement_Factory", "Inside inner"), nullptr);
    first->addMaskBefore(make("QVImageMask_Factory", "Mask of first"), nullptr);

    std::vector<std::string> all, elements;
    // The walk goes depth first and does not list the group it starts from. The members of Inner
    // come before Second, which is next to Inner.
    for (auto it = group->begin_t<QVSceneNode>(); it != group->end_t<QVSceneNode>(); ++it)
        all.push_back((*it)->getName().toUTF8());
    // The class filters what is reported, not where the walk goes: the image mask is left out, but
    // the walk still enters Inner and finds its member.
    for (auto it = group->begin_t<QVElement>(); it != group->end_t<QVElement>(); ++it)
        elements.push_back((*it)->getName().toUTF8());
    EXPECT_EQ(all, (std::vector<std::string>{"First", "Mask of first", "Inner", "Inside inner", "Second"}));
    EXPECT_EQ(elements, (std::vector<std::string>{"First", "Inner", "Inside inner", "Second"}))
        << "a group is an element, an image mask is not";
}

TEST_F(QVElementDropTest, MasksAndMembersOf360GroupsDeferTheirDrops)
{
    auto* group = make<QVGroup>("QVGroup_Factory", "360");
    scene().addRootNode(group);
    group->setDimensionType(QVGroup::kDimension360, false);
    auto* member = make<QVElement>("QVImageElement_Factory", "Member");
    group->addDescendantAfter(member, nullptr);
    std::unique_ptr<QVSceneNode> mask(make("QVImageMask_Factory", "Mask"));
    mask->setIsMask();
    std::uint32_t operation = 99, position = 0, general = 98, generalPosition = 0;
    // The member lies in a 360 group, so its override must give the same result as the base class
    // called on the next line.
    member->allowDrag(mask.get(), member->getRootChannel(), 3, &operation, &position, 1);
    member->QVSceneNode::allowDrag(mask.get(), member->getRootChannel(), 3, &general, &generalPosition, 1);
    EXPECT_EQ(operation, general) << "the general handling decides";

    auto* owner = make<QVElement>("QVImageElement_Factory", "Owner");
    scene().addRootNode(owner);
    auto* maskElement = make<QVElement>("QVImageElement_Factory", "Mask element");
    // An ordinary element turns into a mask by being added to its owner's mask list; this second
    // half tests the element in that role.
    owner->addMaskAfter(maskElement, nullptr);
    std::unique_ptr<QVSceneNode> another(make("QVImageMask_Factory", "Another"));
    another->setIsMask();
    // Both values still hold the equal results from the first half, so they are set apart again;
    // otherwise calls that write nothing would pass.
    operation = 99;
    general = 98;
    maskElement->allowDrag(another.get(), maskElement->getRootChannel(), 3, &operation, &position, 1);
    maskElement->QVSceneNode::allowDrag(another.get(), maskElement->getRootChannel(), 3, &general, &generalPosition,
                                        1);
    EXPECT_EQ(operation, general) << "a mask never takes drops itself";
}

// Dragging an element parallel to the view keeps its depth in the view's
// eye space; inside a 2D group that space is the group's own plane, so the
// element stays in it.
TEST(QVElementGeometry, ADragParallelToTheViewKeepsTheElementsDepth)
{
    // Both rounds put the element at depth -500: at the top by its own translation, and in the
    // group by the group's, with the element at 0 in the group's plane.
    for (const bool nested : {false, true}) {
        SCOPED_TRACE(nested ? "in a 2D group" : "at the top");
        QVScene scene(nullptr);
        auto* element = new QVElement(nullptr, KWString("E"), 0);
        if (nested) {
            auto* group = new QVGroup(nullptr, "G", 0);
            scene.addRootNode(group);
            group->setDimensionType(QVGroup::kDimension2D, false);
            group->addDescendantAfter(element, nullptr);
            group->setTranslation(0, 0, -500, kCMTimeZero);
        } else {
            scene.addRootNode(element);
        }
        element->setTranslation(30, 20, nested ? 0 : -500, kCMTimeZero);
        // The element is turned about all three axes, so a drag measured along its own axes
        // instead of the view's would show up in z.
        element->setRotation(0.3, 0.2, 0.1, kCMTimeZero);
        VxSimpleCamera camera;
        camera.setCameraModel(kCameraModelViewpoint);
        const QVRenderState state(kCMTimeZero);
        // The drags differ in length by a factor of 100 but share the direction 2 to 1, so the
        // same relations must hold for both.
        for (const KWVector3<double>& to : {KWVector3<double>(0.1, 0.05, 0), KWVector3<double>(10, 5, 0)}) {
            const KWVector3<double> d = element->calcTranslationRelativeToCamera({0, 0, 0}, to, &camera, state);
            EXPECT_GT(d.x, 0);
            EXPECT_GT(d.y, 0);
            EXPECT_NEAR(d.z, 0, 1e-9);
            // The movement must keep the 2 to 1 direction of the drag. The tolerance grows with
            // d.x, so the long drag is held to the same relative precision as the short one.
            EXPECT_NEAR(d.x, 2 * d.y, 1e-6 * d.x);
        }
    }
}
