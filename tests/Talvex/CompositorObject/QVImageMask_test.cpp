// Image masks: their channels, source resolution and disabling, source
// time, activity and the guard against sources that lead back to the mask.

#include "ElementTestSupport.h"
#include "QVSceneNodeTestKit.h"

#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVImageMask.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderGraphState.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <Vantrix/VxEmptyImage.h>

#include <cmtime/KWTimeRange.h>
#include <paramlink/QVChannelObjectRootBase.h>

#include <gtest/gtest.h>

using elementtest::BoxElement;

namespace {

CMTime sec(double s) { return CMTimeMakeWithSeconds(s, 600); }

qvnodetest::TestFactory& maskElementFactory()
{
    static qvnodetest::TestFactory factory(KWUUID{0x05B553B9u, 0x0CA311D7u, 0xB6B70003u, 0x93670732u});
    return factory;
}

// An owner element with one image mask, and a box element as a possible
// source, all in one 30 fps scene whose objects span 0–10 s.
struct MaskScene {
    QVScene scene{nullptr};
    QVElement* owner = new QVElement(nullptr, KWString("Owner"), 0);
    BoxElement* source = new BoxElement(KWString("Source"), KWRect<double>(10, 20, 30, 40));
    QVImageMask* mask = new QVImageMask(nullptr, KWString("Mask"), 0);

    MaskScene()
    {
        scene.getSettings().setFrameRate(30.0, false);
        source->setFactory(&maskElementFactory());
        scene.addRootNode(owner);
        scene.addRootNode(source);
        owner->addMaskBefore(mask, nullptr);
        for (QVObjectManipulator* object : {static_cast<QVObjectManipulator*>(owner),
                                            static_cast<QVObjectManipulator*>(source),
                                            static_cast<QVObjectManipulator*>(mask)})
            object->getRootChannel()->setTimeExtent(KWTimeRange(sec(0), sec(10)), true);
    }
    void name(QVSceneNode* node) { mask->getSourceChannel().getImage().setObjectID(node->getInstanceID()); }
};

} // namespace

TEST(QVImageMask, ANewMaskShowsItsOwnerInAlphaAddedStencilled)
{
    MaskScene s;
    EXPECT_EQ(s.mask->getColorChannel(), 3);
    EXPECT_EQ(s.mask->getMaskBlendMode(), 0);
    EXPECT_FALSE(s.mask->getInvert());
    EXPECT_TRUE(s.mask->getStencil());
    EXPECT_FALSE(s.mask->getStretch());
    EXPECT_EQ(s.mask->getWrapMode(), 0);
    EXPECT_TRUE(s.mask->isMask());
    EXPECT_EQ(s.mask->getMaskSource(), static_cast<QVImageNode*>(s.owner));
    for (std::uint32_t id : {100u, 101u, 102u, 103u, 104u, 105u})
        EXPECT_NE(s.mask->getObjectFolder().getChildWithID(id), nullptr) << id;

    // The getters read time zero, also for an animated channel.
    s.mask->getBlendModeChannel().setValue(kCMTimeZero, 1);
    s.mask->getInvertChannel().setValue(kCMTimeZero, 1);
    QVImageMask copy(*s.mask, 0);
    EXPECT_EQ(copy.getMaskBlendMode(), 1);
    EXPECT_TRUE(copy.getInvert());
}

TEST(QVImageMask, ANamedSourceIsDisabledOnceAndALoadedOneNever)
{
    MaskScene s;
    s.name(s.source);
    EXPECT_TRUE(s.source->isEnabled());
    EXPECT_EQ(s.mask->getMaskSource(), static_cast<QVImageNode*>(s.source));
    EXPECT_FALSE(s.source->isEnabled()) << "disabled on first use";
    EXPECT_TRUE(s.mask->isSourceDisabled());
    s.source->enable();
    s.mask->getMaskSource();
    EXPECT_TRUE(s.source->isEnabled()) << "not a second time";

    // A copy keeps the flag; assignment leaves the target's alone.
    QVImageMask copy(*s.mask, 0);
    EXPECT_TRUE(copy.isSourceDisabled());
    QVImageMask fresh(nullptr, KWString("F"), 0);
    fresh = static_cast<const QVSceneNode&>(*s.mask);
    EXPECT_FALSE(fresh.isSourceDisabled());
    EXPECT_EQ(fresh.getSourceChannel().getImage().getObjectID(), s.source->getInstanceID());
    QVSceneNode other(nullptr, KWString("N"), 0);
    EXPECT_THROW(fresh = static_cast<const QVSceneNode&>(other), std::bad_cast);

    // The interface's change disables the new source again.
    s.source->enable();
    s.mask->sourceDidChange();
    EXPECT_FALSE(s.source->isEnabled());
}

TEST(QVImageMask, TheSourceTimeFollowsTheMaskOrHoldsTheFrame)
{
    MaskScene s;
    s.name(s.source);
    s.mask->getRootChannel()->setTimeExtent(KWTimeRange(sec(2), sec(5)), true);
    s.mask->getSourceChannel().getFrameChannel().setValue(kCMTimeZero, 30); // 1 s
    struct Case {
        bool hold;
        double t, expected;
    };
    const Case cases[] = {
        {false, 2, 3}, {false, 4, 5}, {false, 0, 2}, // before the extent: never below its start
        {true, 2, 3},  {true, 4, 3},  {true, 6.5, 3},
    };
    for (const Case& c : cases) {
        s.mask->getSourceChannel().getHoldFrame().setValue(kCMTimeZero, c.hold ? 1 : 0);
        EXPECT_NEAR(CMTimeGetSeconds(s.mask->getMaskSourceTime(sec(c.t))), c.expected, 1e-9)
            << "hold " << c.hold << " at " << c.t;
    }
}

TEST(QVImageMask, ActiveOnlyWhereTheSourceHasContent)
{
    MaskScene s;
    s.name(s.source);
    s.source->getRootChannel()->setTimeExtent(KWTimeRange(sec(0), sec(4)), true);
    const double frame = 1.0 / 30;
    struct Case {
        double t;
        bool active;
    };
    const Case cases[] = {{0, true}, {4 - frame, true}, {4 - frame / 2, true}, {4, false}, {9, false}};
    for (const Case& c : cases)
        EXPECT_EQ(s.mask->isActiveAtTime(sec(c.t), false, true, true), c.active) << c.t;
    s.owner->setFlags(s.owner->getFlags() | kQVSceneNodeMasksOff);
    EXPECT_FALSE(s.mask->isActiveAtTime(sec(1), false, true, true)) << "the owner's masks are off";
}

TEST(QVImageMask, SourcesThatLeadBackToTheMaskEndThere)
{
    // Two elements masking each other through image masks.
    MaskScene s;
    auto* back = new QVImageMask(nullptr, KWString("Back"), 0);
    s.source->addMaskBefore(back, nullptr);
    s.name(s.source);
    back->getSourceChannel().getImage().setObjectID(s.owner->getInstanceID());

    KWRect<double> r;
    s.mask->getBounds(&r, QVRenderState());
    back->getBounds(&r, QVRenderState());
    float w = 1, h = 1;
    s.mask->getDimensions(&w, &h, QVRenderState());
    QVRenderParams params;
    EXPECT_EQ(s.mask->eval(params), 0);
    s.mask->getNaturalDuration();

    // While a mask is being resolved, meeting it again finds no source and
    // renders an empty image.
    QVImageMask::Resolving outer(s.mask);
    ASSERT_TRUE(outer.entered());
    EXPECT_FALSE(QVImageMask::Resolving(s.mask).entered());
    EXPECT_EQ(s.mask->getMaskSource(), nullptr);
    s.mask->getImageBounds(&r, QVRenderState());
    EXPECT_EQ(r.width, -1);
    QVRenderGraphState graph;
    KWPtr<VxImageSource> image = s.mask->makeRender(params, graph, true);
    EXPECT_NE(dynamic_cast<VxEmptyImage*>(image.get()), nullptr);
}
