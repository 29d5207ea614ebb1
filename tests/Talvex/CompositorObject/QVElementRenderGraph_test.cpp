// The element's render graph: what it adds to the builder for each kind of
// element, read back from the builder's root group.

#include "ElementTestSupport.h"
#include "Talvex/CompositorObject/RenderGraphTestKit.h"

#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/QVCrop.h>
#include <Talvex/RenderEngine/QVMaskComp.h>
#include <Talvex/RenderEngine/QVRenderGraphState.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/VxDropShadow.h>
#include <Vantrix/VxGaussianBlur.h>
#include <Vantrix/VxGeode.h>
#include <Vantrix/VxGraphBuilder.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxImageAlphaFill.h>
#include <Vantrix/VxImageTransform.h>

#include <kernwell/KWBlend.h>
#include <kernwell/KWColor.h>
#include <paramlink/QVChannelFlags.h>

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

using elementtest::BoxElement;

/// A box element with a pixel aspect ratio of its own.
class AspectBox : public BoxElement {
public:
    AspectBox(double aspect) : BoxElement(KWString("A"), KWRect<double>(0, 0, 100, 50)), aspect(aspect) {}
    double getPixelAspectRatio() const override { return aspect; }
    double aspect;
};

/// What one build added: the builder's root and its children.
struct Built {
    // The order of these two members matters: members are initialised in declaration order and the
    // builder is constructed from root, so root has to come first.
    KWPtr<VxGroup> root{new VxGroup()};
    VxGraphBuilder builder{root, VxAASettings()};

    int count() const { return root->numChildren(); }
    // Gives null when the child is of another class, which lets tests tell a bare geode from a
    // group. The index is not checked against the number of children, so callers assert the count
    // first.
    VxGeode* geode(int i = 0) const { return dynamic_cast<VxGeode*>(root->child(i).get()); }
    VxGroup* group(int i = 0) const { return dynamic_cast<VxGroup*>(root->child(i).get()); }
};

// The state is taken by value, so whatever the build does to it stays in this copy and the
// caller's object can be used again.
void build(QVElement& element, Built& built, const QVRenderParams& params = QVRenderParams(),
           QVRenderGraphState state = QVRenderGraphState())
{
    element.buildRenderGraph(params, built.builder, state);
}

TEST(QVElementRenderGraph, WhatAddsNothing)
{
    struct Case {
        double opacity;
        double scaleX;
        bool unrendered;
        int expected;
        const char* what;
    };
    // The opacity rows pin down a strict comparison: 1e-7 itself still renders and 9.9e-8 does
    // not. Changing it to "less than or equal" would break the second row.
    const Case cases[] = {
        {1.0, 1.0, false, 1, "a plain element"},
        {1e-7, 1.0, false, 1, "opacity exactly 1e-7 renders"},
        {1.5e-7, 1.0, false, 1, "opacity just above the band renders"},
        {9.9e-8, 1.0, false, 0, "opacity just inside the near-zero band"},
        {0.0, 1.0, false, 0, "transparent"},
        {1.0, 0.0, false, 0, "zero X scale on a flat element"},
        {1.0, 1.0, true, 0, "in the unrendered set"},
    };
    for (const Case& c : cases) {
        BoxElement element(KWString("E"), KWRect<double>(0, 0, 100, 50));
        element.getOpacityChannel().setValue(kCMTimeZero, c.opacity, false);
        element.getScaleChannel().getX().setValue(kCMTimeZero, c.scaleX, false);
        QVRenderParams params;
        // The parameters only store a pointer to this set, so it has to stay alive until the build
        // has returned. It is attached for the last row alone; the other rows run without it.
        std::set<QVSceneNode*> unrendered{&element};
        if (c.unrendered)
            params.getRenderState().nodeSet = &unrendered;
        Built built;
        build(element, built, params);
        EXPECT_EQ(built.count(), c.expected) << c.what;
    }
}

TEST(QVElementRenderGraph, GeodeCarriesTheElement)
{
    BoxElement element(KWString("E"), KWRect<double>(0, 0, 100, 50));
    element.getOpacityChannel().setValue(kCMTimeZero, 0.5, false);
    // Only X is negative, with the other scales left at their defaults, so exactly one axis is
    // mirrored and the geode must report itself as flipped.
    element.getScaleChannel().getX().setValue(kCMTimeZero, -2.0, false);
    element.getPreserveTransparencyChannel().setValue(kCMTimeZero, 1.0, false);
    Built built;
    built.builder.getAndIncrementCompositeOrder();
    build(element, built);
    ASSERT_EQ(built.count(), 1);
    VxGeode* geode = built.geode();
    ASSERT_TRUE(geode);
    EXPECT_EQ(geode->elementID[0], element.getInstanceID());
    EXPECT_DOUBLE_EQ(geode->opacity, 0.5);
    EXPECT_TRUE(geode->preserveOpacity());
    EXPECT_TRUE(geode->flipped) << "one negative scale mirrors";
    EXPECT_TRUE(geode->depthClip);
    EXPECT_EQ(geode->numFilters(), 0) << "no optional filter for nothing";
    EXPECT_DOUBLE_EQ(geode->reflectivity(), 0.0);
}

TEST(QVElementRenderGraph, CropOnlyWhereAllowed)
{
    for (bool allowed : {true, false}) {
        BoxElement element(KWString("E"), KWRect<double>(0, 0, 100, 50));
        element.setCrop(true);
        // The four values are insets in the order left, right, then the two vertical ones, not a
        // rectangle. For the 100 by 50 box they give x = 10, y = 5, width 100 - 10 - 20 = 70 and
        // height 50 - 5 - 15 = 30.
        element.getCropChannel().setValue(kCMTimeZero, 10, 20, 5, 15);
        QVRenderGraphState state;
        state.cropSources = allowed;
        QVRenderParams params;
        // The cast looks only at the outermost node of the returned chain, so this test also fixes
        // the crop's place as the last step when nothing else is applied.
        KWPtr<VxImageSource> chain = element.makeRender(params, state, false);
        auto* crop = dynamic_cast<QVCrop*>(chain.get());
        if (!allowed) {
            EXPECT_EQ(crop, nullptr) << "crop not allowed by the graph state";
            continue;
        }
        // An ASSERT rather than an EXPECT, because the next lines read the rectangle through this
        // pointer.
        ASSERT_NE(crop, nullptr);
        const KWRect<double>& r = crop->getCropRect();
        EXPECT_DOUBLE_EQ(r.x, 10);
        EXPECT_DOUBLE_EQ(r.y, 5);
        EXPECT_DOUBLE_EQ(r.width, 70);
        EXPECT_DOUBLE_EQ(r.height, 30);
    }
}

// The builder's dump of a cropped element, with and without crops allowed:
// the crop shows inside the element's time wrapper only where allowed.
TEST(QVElementRenderGraph, CropNotAllowedDump)
{
    VxGraphBuilder::reserveAutomaticCompositeOrders();
    std::string text;
    // Both passes append to one text under their own heading, so a single golden covers both
    // cases. Swapping the two values would swap the sections and no longer match it.
    for (bool allowed : {true, false}) {
        BoxElement element(KWString("E"), KWRect<double>(0, 0, 100, 50));
        element.setCrop(true);
        element.getCropChannel().setValue(kCMTimeZero, 10, 20, 5, 15);
        QVRenderGraphState state;
        state.cropSources = allowed;
        Built built;
        build(element, built, QVRenderParams(), state);
        text += allowed ? "# crop allowed\n" : "# crop not allowed\n";
        text += VxGraphBuilder::dump(*built.root);
    }
    // This check has to come before the next one. When the name is missing, find and rfind both
    // return npos and compare equal, so the comparison proves "exactly one" only once "at least
    // one" is known.
    EXPECT_NE(text.find("QVCrop"), std::string::npos) << text;
    EXPECT_EQ(text.find("QVCrop"), text.rfind("QVCrop")) << "one crop, where allowed:\n" << text;
    rendergraphtest::expectGolden("element-crop-not-allowed", text);
}

TEST(QVElementRenderGraph, FourCornerThatCannotBeSolvedDrawsNothing)
{
    BoxElement element(KWString("E"), KWRect<double>(0, 0, 100, 50));
    // Corner values are offsets from the box's own corners, not positions. The bottom right corner
    // starts at (100, 0), so an offset of (-100, 0) moves it to (0, 0).
    element.setFourCorner(true);
    // Every corner pulled onto one point: no projection maps the box there.
    element.getFourCornerChannel().setCorner(QVChannelQuad::kBottomRight, kCMTimeZero, -100, 0);
    // The top right corner goes from (100, 50) to (0, 0), and the next line brings the top left
    // from (0, 50) to the same point. The bottom left is already there and needs no offset.
    element.getFourCornerChannel().setCorner(QVChannelQuad::kTopRight, kCMTimeZero, -100, -50);
    element.getFourCornerChannel().setCorner(QVChannelQuad::kTopLeft, kCMTimeZero, 0, -50);
    Built built;
    build(element, built);
    EXPECT_EQ(built.count(), 0);

    BoxElement pinned(KWString("P"), KWRect<double>(0, 0, 100, 50));
    pinned.setFourCorner(true);
    // Only one corner moves, from (100, 50) to (150, 80). The four points still form a proper
    // quadrilateral, so a projection exists.
    pinned.getFourCornerChannel().setCorner(QVChannelQuad::kTopRight, kCMTimeZero, 50, 30);
    QVRenderGraphState state;
    KWPtr<VxImageSource> chain = pinned.makeRender(QVRenderParams(), state, false);
    EXPECT_NE(dynamic_cast<VxImageTransform*>(chain.get()), nullptr) << "a solvable pin transforms the chain";
}

TEST(QVElementRenderGraph, PixelAspectScalesTheFirstRowOnly)
{
    // The aspect of 1.0 is tested as well because the source must be wrapped in a transform even
    // when the scale changes nothing; the ASSERT below would fail if that step were skipped for
    // square pixels.
    for (double aspect : {1.0, 2.0}) {
        AspectBox element(aspect);
        QVRenderGraphState state;
        KWPtr<VxImageSource> source = element.makeImageSource(QVRenderParams(), state, false);
        auto* transform = dynamic_cast<VxImageTransform*>(source.get());
        ASSERT_NE(transform, nullptr);
        EXPECT_DOUBLE_EQ(transform->matrix(0, 0), aspect);
        EXPECT_DOUBLE_EQ(transform->matrix(1, 1), 1.0);
        // A zero here means the stretch is made about x = 0 and adds no sideways shift.
        EXPECT_DOUBLE_EQ(transform->matrix(0, 3), 0.0);
    }
}

TEST(QVElementRenderGraph, CastsReflectionSetting)
{
    struct Case {
        int value;
        bool hidden;
        bool reflects;
        bool showsOutside;
    };
    // Value 0 shows the element in both places, 1 keeps it out of reflections, and 2 shows it only
    // in the reflection. The last row sets 2 on a hidden channel and expects the same result as 1,
    // so the hidden flag overrides the stored value.
    const Case cases[] = {
        {0, false, true, true},
        {1, false, false, true},
        {2, false, true, false},
        {2, true, false, true},
    };
    for (const Case& c : cases) {
        BoxElement element(KWString("E"), KWRect<double>(0, 0, 100, 50));
        element.getCastsReflectionChannel().setValue(kCMTimeZero, c.value, false);
        // The flag is written in both branches, so no row depends on the state in which the
        // channel starts.
        if (c.hidden)
            element.getCastsReflectionChannel().setFlag(kQVChannelFlagHidden);
        else
            element.getCastsReflectionChannel().resetFlag(kQVChannelFlagHidden);
        Built built;
        build(element, built);
        ASSERT_EQ(built.count(), 1);
        EXPECT_EQ(built.geode()->doesReflect, c.reflects) << c.value << (c.hidden ? " hidden" : "");
        EXPECT_EQ(built.geode()->visibleOutsideReflection, c.showsOutside) << c.value << (c.hidden ? " hidden" : "");
    }
}

TEST(QVElementRenderGraph, TheOutermostReflectionWins)
{
    BoxElement outer(KWString("O"), KWRect<double>(0, 0, 100, 50));
    outer.setReflectionEnable(true);
    outer.getReflectivityChannel().setValue(kCMTimeZero, 0.3, false);
    BoxElement inner(KWString("I"), KWRect<double>(0, 0, 100, 50));
    inner.setReflectionEnable(true);
    inner.getReflectivityChannel().setValue(kCMTimeZero, 0.9, false);

    QVRenderParams params;
    QVRenderGraphState state;
    // The calls go from the outer element to the inner one, and the first to enable reflection
    // fixes the amount: 0.3 is written, then the inner 0.9 is ignored. In the reverse order 0.9
    // would be the value kept.
    outer.modifyGraphState(params, &state);
    inner.modifyGraphState(params, &state);
    EXPECT_TRUE(state.reflectionEnabled);
    EXPECT_DOUBLE_EQ(state.reflectivity, 0.3);

    Built built;
    // The inner element has its own reflection enabled at 0.9, so this also shows that the build
    // reads the amount from the passed state and not from the element's channel.
    build(inner, built, params, state);
    ASSERT_EQ(built.count(), 1);
    EXPECT_DOUBLE_EQ(built.geode()->reflectivity(), 0.3) << "the inner element shows the outer reflection";
}

TEST(QVElementRenderGraph, DropShadowAsFilterOrSeparateGeode)
{
    struct Case {
        int blendMode;
        float red;
        bool asFilter;
        const char* what;
    };
    // Colour matters only where the blend mode makes it matter. Multiply with red 0 stays a filter
    // but with red 0.5 needs its own geode, while screen needs one even for black. Green and blue
    // are 0 in each row, so red alone decides whether the shadow is black.
    const Case cases[] = {
        {kKWBlendModeNormal, 0.8f, true, "normal"},
        {kKWBlendModeMultiply, 0.0f, true, "black with a mode that treats black like normal"},
        {kKWBlendModeMultiply, 0.5f, false, "coloured with multiply"},
        {kKWBlendModeScreen, 0.0f, false, "screen"},
    };
    for (const Case& c : cases) {
        BoxElement element(KWString("E"), KWRect<double>(0, 0, 100, 50));
        // The mode is set on the element, not on the shadow; it is the element's own blending that
        // decides how the shadow can be drawn.
        element.getBlendModeChannel().setValue(kCMTimeZero, c.blendMode, false);
        element.setDropShadowEnable(true, kCMTimeZero);
        element.setDropShadowColor(KWColor(c.red, 0.0f, 0.0f, KWColorSpaceHandle()), kCMTimeZero);
        // Angle 0 with distance 7 gives the offset (7, 0). Both branches below expect that same
        // offset, once in the filter's matrix and once in the transform of the shadow geode.
        element.setDropShadowAngle(0.0, kCMTimeZero);
        element.setDropShadowDistance(7.0, kCMTimeZero);
        Built built;
        build(element, built);
        // The count is 1 in both forms, because a separate shadow is put into a group with the
        // element's geode and only that group is added to the root.
        ASSERT_EQ(built.count(), 1) << c.what;
        if (c.asFilter) {
            VxGeode* geode = built.geode();
            ASSERT_TRUE(geode) << c.what;
            ASSERT_GE(geode->numFilters(), 1) << c.what;
            auto* shadow = dynamic_cast<VxDropShadow*>(geode->filters()[0]);
            ASSERT_NE(shadow, nullptr) << c.what;
            EXPECT_DOUBLE_EQ(shadow->offsetTransform(0, 3), 7.0) << "angle 0 offsets along +x";
            EXPECT_NEAR(shadow->offsetTransform(1, 3), 0.0, 1e-12);
            // The test never sets a shadow opacity, so 0.75 is the default. In the filter form it
            // travels in the colour's alpha; in the separate form it becomes the opacity of the
            // shadow geode.
            EXPECT_FLOAT_EQ(shadow->color.alpha(), 0.75f) << "the opacity goes into alpha";
            continue;
        }
        VxGroup* group = built.group();
        ASSERT_TRUE(group) << c.what;
        ASSERT_EQ(group->numChildren(), 2) << c.what;
        // The shadow is the first child and the element the second, while their composite orders
        // run the other way round: if the element has order n, the shadow has n + 1. Code that
        // looks for either one must not assume that the two sequences agree.
        auto* shadow = dynamic_cast<VxGeode*>(group->child(0).get());
        auto* geode = dynamic_cast<VxGeode*>(group->child(1).get());
        ASSERT_TRUE(shadow && geode);
        EXPECT_TRUE(group->layerOrder());
        // The element's order is taken before the shadow's.
        EXPECT_EQ(shadow->compositeOrder, geode->compositeOrder + 1);
        EXPECT_DOUBLE_EQ(shadow->opacity, 0.75);
        EXPECT_DOUBLE_EQ(shadow->transform(0, 3), 7.0) << "not fixed: the shadow geode moves";
        // The blur comes from the default setting, since the test sets none. The order is part of
        // the check: the alpha is filled with colour first and the result is then blurred.
        ASSERT_EQ(shadow->numFilters(), 2) << "alpha fill, then the blur of 5";
        EXPECT_NE(dynamic_cast<VxImageAlphaFill*>(shadow->filters()[0]), nullptr);
        EXPECT_NE(dynamic_cast<VxGaussianBlur*>(shadow->filters()[1]), nullptr);
        EXPECT_EQ(geode->numFilters(), 0) << "the element's geode keeps no shadow filter";
    }
}

TEST(QVElementRenderGraph, ShadowOfZeroOpacityIsNoShadow)
{
    BoxElement element(KWString("E"), KWRect<double>(0, 0, 100, 50));
    element.setDropShadowEnable(true, kCMTimeZero);
    // The shadow stays enabled and only its opacity is zero, so the build has to look at the value
    // as well as the switch.
    element.getDropShadowOpacityChannel().setValue(kCMTimeZero, 0.0, false);
    Built built;
    build(element, built);
    ASSERT_EQ(built.count(), 1);
    // A non-null geode rules out the group form, and the missing filter below rules out the other,
    // so neither way of drawing the shadow was used.
    ASSERT_TRUE(built.geode());
    EXPECT_EQ(built.geode()->numFilters(), 0);
}

} // namespace

namespace {

// Adds nothing to the fixture. It gives these tests a suite name of their own while keeping the
// scene and the node factory helper, which the mask test needs and the free-standing tests above
// do without.
class QVElementMaskGraphTest : public elementtest::ElementFixture {};

TEST_F(QVElementMaskGraphTest, MaskCompositorOnlyForAnActiveMask)
{
    // Masks outside their time extent are enabled but not active.
    scene().getSettings().setFrameRate(25, false);
    scene().setTimeRange(KWTimeRange{kCMTimeZero, CMTimeMake(10, 1)});
    for (bool active : {true, false}) {
        // The test keeps using the raw pointer after the element is added to the scene and does
        // not delete it. Nothing removes it between passes, so the first element is still in the
        // scene while the second is built.
        auto* element = new elementtest::BoxElement(KWString("E"), KWRect<double>(0, 0, 100, 50));
        scene().addRootNode(element);
        // An image mask showing its owner is active where the owner is.
        element->getRootChannel()->setTimeExtent(KWTimeRange{kCMTimeZero, CMTimeMake(10, 1)});
        QVSceneNode* mask = make("QVImageMask_Factory", "M");
        element->addMaskBefore(mask, nullptr);
        // The active mask covers 0 to 10 seconds. The inactive one starts at 5 seconds and lasts
        // 1, so time zero, where the check below asks, falls outside it.
        mask->getRootChannel()->setTimeExtent(active ? KWTimeRange{kCMTimeZero, CMTimeMake(10, 1)}
                                                     : KWTimeRange{CMTimeMake(5, 1), CMTimeMake(1, 1)});
        // This holds in both passes, so the different results below come from the mask's time
        // extent and not from its being switched off.
        ASSERT_TRUE(element->hasEnabledMasks());
        EXPECT_EQ(mask->isActiveAtTime(kCMTimeZero, false, true, true), active);
        QVRenderGraphState state;
        KWPtr<VxImageSource> chain = element->makeRender(QVRenderParams(), state, false);
        // Has to come before the cast. A null chain would also give a null compositor, and the
        // inactive case would then pass although the element had drawn nothing.
        ASSERT_TRUE(chain) << "the element draws";
        auto* compositor = dynamic_cast<QVMaskComp*>(chain.get());
        EXPECT_EQ(compositor != nullptr, active) << (active ? "active mask" : "inactive mask");
        if (compositor) {
            EXPECT_EQ(compositor->getMaskedElement(), element);
        }
    }
}

} // namespace
