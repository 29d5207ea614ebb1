// Image masks: their channels, source resolution and disabling, source
// time, activity and the guard against sources that lead back to the mask.

#include "ElementTestSupport.h"
#include "QVSceneNodeTestKit.h"

#include <Talvex/Channels/QVChanRefClassIDs.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageMask.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderGraphState.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <Vantrix/VxEmptyImage.h>

#include <cmtime/KWTimeRange.h>
#include <footloom/FLFrameRequest.h>
#include <footloom/FLTestClip.h>
#include <kernwell/KWHash128.h>
#include <kernwell/KWHashWriteStream.h>
#include <paramlink/QVChannelObjectRootBase.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using elementtest::BoxElement;

namespace {

// Exercises image masks in a small scene where one element carries the mask and another can be
// named as its source by object ID. Most tests point the mask at a node and then question the
// mask, so the answer shows what was resolved: the named node, else the owner, else nothing.
// Resolving has a side effect, since getMaskSource switches a named source off the first time and
// sets a flag, so the order of calls matters. Later tests cover masks that refer to each other,
// effects on a mask, and media calls passed on at a converted time.
CMTime sec(double s) { return CMTimeMakeWithSeconds(s, 600); }

qvnodetest::TestFactory& maskElementFactory()
{
    // Built on first use and kept until the program ends, so the pointer given to setFactory
    // outlasts the scenes that use it.
    static qvnodetest::TestFactory factory(KWUUID{0x05B553B9u, 0x0CA311D7u, 0xB6B70003u, 0x93670732u});
    return factory;
}

// An owner element with one image mask, and a box element as a possible
// source, all in one 30 fps scene whose objects span 0–10 s.
struct MaskScene {
    QVScene scene{nullptr};
    // The nodes are plain pointers with no delete here: the constructor hands the two elements to
    // the scene and the mask to its owner.
    QVElement* owner = new QVElement(nullptr, KWString("Owner"), 0);
    BoxElement* source = new BoxElement(KWString("Source"), KWRect<double>(10, 20, 30, 40));
    QVImageMask* mask = new QVImageMask(nullptr, KWString("Mask"), 0);

    MaskScene()
    {
        // At 30 fps a source frame of 30 stands for 1 s, which the source time tests rely on.
        scene.getSettings().setFrameRate(30.0, false);
        source->setFactory(&maskElementFactory());
        scene.addRootNode(owner);
        scene.addRootNode(source);
        owner->addMaskBefore(mask, nullptr);
        // All three get the same extent, so a test that needs a limit can change a single object
        // and know that the limit comes from there.
        for (QVObjectManipulator* object : {static_cast<QVObjectManipulator*>(owner),
                                            static_cast<QVObjectManipulator*>(source),
                                            static_cast<QVObjectManipulator*>(mask)})
            object->getRootChannel()->setTimeExtent(KWTimeRange(sec(0), sec(10)), true);
    }
    // Stores the reference and no more; the source stays enabled until the mask resolves it.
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
    // No source has been named, so resolution falls back to the element that carries the mask.
    EXPECT_EQ(s.mask->getMaskSource(), static_cast<QVImageNode*>(s.owner));
    // Looking the channels up by number pins the IDs themselves, which the named getters would not
    // reveal.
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
    // The source is switched on by hand while the mask's flag is still set, so the next resolution
    // has to leave it alone.
    s.source->enable();
    s.mask->getMaskSource();
    EXPECT_TRUE(s.source->isEnabled()) << "not a second time";

    // A copy keeps the flag; assignment leaves the target's alone.
    QVImageMask copy(*s.mask, 0);
    EXPECT_TRUE(copy.isSourceDisabled());
    QVImageMask fresh(nullptr, KWString("F"), 0);
    // The cast selects assignment through the base type, so the mask must check at run time what
    // it was given. Another mask passes and its source ID is taken over, while a plain scene node
    // throws bad_cast.
    fresh = static_cast<const QVSceneNode&>(*s.mask);
    EXPECT_FALSE(fresh.isSourceDisabled());
    EXPECT_EQ(fresh.getSourceChannel().getImage().getObjectID(), s.source->getInstanceID());
    QVSceneNode other(nullptr, KWString("N"), 0);
    EXPECT_THROW(fresh = static_cast<const QVSceneNode&>(other), std::bad_cast);

    // The interface's change disables the new source again.
    s.source->enable();
    // Without this call the flag set earlier would keep the re-enabled source on, as the second
    // resolution above showed.
    s.mask->sourceDidChange();
    EXPECT_FALSE(s.source->isEnabled());
}

// The aspect follows the order of resolution: a named source's value, else the owner's, else 1.0.
// The two elements get different values, 2.0 and 0.9, so each answer identifies the node it came
// from.
TEST(QVImageMask, ThePixelAspectIsTheSourcesAndTheHashesTheMasksOwn)
{
    MaskScene s;
    s.owner->setPixelAspectRatio(2.0);
    s.source->setPixelAspectRatio(0.9);
    EXPECT_DOUBLE_EQ(s.mask->getPixelAspectRatioRN(), 2.0) << "no source named: the owner's";
    s.name(s.source);
    EXPECT_DOUBLE_EQ(s.mask->getPixelAspectRatioRN(), 0.9) << "a named element's transform aspect";

    auto* footage = new QVFootage(nullptr, "wide", 7301);
    static qvnodetest::TestFactory footageFactory(qvChanRefClassID::kFootage);
    footage->setFactory(&footageFactory);
    s.scene.addRootNode(footage);
    auto clip = std::make_shared<FLTestClip>(KWURL(KWString("/media/wide.mov")));
    clip->setVideo(64, 48, 30, CMTimeMake(1, 30));
    clip->setPixelAspectRatio(1.5);
    footage->setClip(clip);
    // Confirms that the footage takes 1.5 from its clip, so that a failure below points to the
    // mask and not to the setup.
    ASSERT_DOUBLE_EQ(footage->getPixelAspectRatio(), 1.5);
    s.name(footage);
    ASSERT_EQ(s.mask->getMaskSource(), static_cast<QVImageNode*>(footage));
    EXPECT_DOUBLE_EQ(s.mask->getPixelAspectRatioRN(), 1.5) << "a media item's own";

    QVImageMask loose(nullptr, KWString("Loose"), 0);
    EXPECT_DOUBLE_EQ(loose.getPixelAspectRatioRN(), 1.0) << "no source, no owner";

    // The render face hashes the mask's own state: what the object hashes,
    // and it moves with the mask's channels.
    QVRenderParams params;
    params.setTime(sec(1));
    // Each call starts with a fresh stream and visited list, so earlier calls cannot influence the
    // result and a difference comes from the mask's state.
    const auto stateHash = [&](QVImageMask& mask) {
        KWHashWriteStream stream;
        QVRenderNode::ObjectList visited;
        return mask.getHashForStateRN(stream, params, visited);
    };
    const auto staticHash = [&](QVImageMask& mask) {
        KWHashWriteStream stream;
        QVRenderNode::ObjectList visited;
        return mask.getStaticHashRN(stream, visited);
    };
    const KWHash128 state = stateHash(*s.mask);
    const KWHash128 fixed = staticHash(*s.mask);
    // Ruling out zero first keeps the comparisons below from passing on two empty results.
    EXPECT_FALSE(state.isZero());
    EXPECT_FALSE(fixed.isZero());
    {
        KWHashWriteStream stream;
        QVObjectList visited;
        EXPECT_EQ(state, s.mask->getHashForState(stream, params, visited));
    }
    {
        KWHashWriteStream stream;
        QVObjectList visited;
        EXPECT_EQ(fixed, s.mask->getStaticHash(stream, visited));
    }
    s.mask->getInvertChannel().setValue(kCMTimeZero, 1);
    EXPECT_NE(stateHash(*s.mask), state) << "inverted";
    EXPECT_NE(staticHash(*s.mask), fixed) << "inverted";
}

TEST(QVImageMask, WithNeitherSourceNorOwnerTheMaskAnswersNothingAndForgetsItsDisabling)
{
    MaskScene s;
    s.name(s.source);
    // Resolving sets the flag on the mask before it is copied, which is how the copy comes to
    // carry it.
    ASSERT_EQ(s.mask->getMaskSource(), static_cast<QVImageNode*>(s.source));
    // A copy stands outside any element and keeps the disabling flag.
    QVImageMask loose(*s.mask, 0);
    ASSERT_EQ(loose.getParent(), nullptr);
    ASSERT_TRUE(loose.isSourceDisabled());
    // An ID of 0 clears the reference, and without a parent there is no owner to fall back on, so
    // resolution returns null.
    loose.getSourceChannel().getImage().setObjectID(0);
    ASSERT_EQ(loose.getMaskSource(), nullptr);

    // Four distinct starting values show which fields were written: the size becomes -1 by -1 and
    // the origin stays at 3, 4.
    KWRect<double> bounds(3, 4, 5, 6);
    loose.getImageBounds(&bounds, QVRenderState());
    EXPECT_EQ(bounds.x, 3) << "the origin is left alone";
    EXPECT_EQ(bounds.y, 4);
    EXPECT_EQ(bounds.width, -1);
    EXPECT_EQ(bounds.height, -1);
    // Dimensions report 0 when there is no source, unlike the bounds, which report -1, so a caller
    // cannot test both in the same way.
    float w = 7, h = 7;
    loose.getDimensions(&w, &h, QVRenderState());
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(CMTimeCompare(loose.getNaturalDuration(), kCMTimeZero), 0);
    EXPECT_EQ(loose.getNaturalDurationFlags(), 6u);
    EXPECT_DOUBLE_EQ(loose.getPixelAspectRatioRN(), 1.0);
    QVRenderParams params;
    EXPECT_EQ(loose.eval(params), 0);
    EXPECT_EQ(loose.openMedia(), 0);

    // Finding no source, the activity test forgets that a source was
    // disabled: one named later is switched off in its turn.
    loose.isActiveAtTime(sec(1), false, true, true);
    EXPECT_FALSE(loose.isSourceDisabled());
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
    // Following adds the 1 s offset to the time asked: 2 gives 3 and 4 gives 5, while 0 gives 1
    // and is raised to the extent's start at 2. Holding ignores the time asked and gives start
    // plus offset, 2 + 1 = 3, in all three rows.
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
    // Only the source is shortened; the mask and its owner still span 10 s, so inactivity at 4 s
    // and 9 s comes from the source.
    s.source->getRootChannel()->setTimeExtent(KWTimeRange(sec(0), sec(4)), true);
    const double frame = 1.0 / 30;
    struct Case {
        double t;
        bool active;
    };
    // The end is exclusive. In units of 1/600 s it lies at 2400: half a frame earlier, 2390, is
    // still active, and 2400 itself is not.
    const Case cases[] = {{0, true}, {4 - frame, true}, {4 - frame / 2, true}, {4, false}, {9, false}};
    for (const Case& c : cases)
        EXPECT_EQ(s.mask->isActiveAtTime(sec(c.t), false, true, true), c.active) << c.t;
    // Adds one flag and keeps the owner's others. At 1 s the source has content, so the flag alone
    // makes the mask inactive.
    s.owner->setFlags(s.owner->getFlags() | kQVSceneNodeMasksOff);
    EXPECT_FALSE(s.mask->isActiveAtTime(sec(1), false, true, true)) << "the owner's masks are off";
}

TEST(QVImageMask, SourcesThatLeadBackToTheMaskEndThere)
{
    // Two elements masking each other through image masks.
    MaskScene s;
    // This mask sits on the source and shows the owner, while the first sits on the owner and
    // shows the source, so following either one leads back to it.
    auto* back = new QVImageMask(nullptr, KWString("Back"), 0);
    s.source->addMaskBefore(back, nullptr);
    s.name(s.source);
    back->getSourceChannel().getImage().setObjectID(s.owner->getInstanceID());

    KWRect<double> r;
    // The bounds, dimensions and duration are not compared: what counts is that the calls return,
    // since following the loop unchecked would recurse without end.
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
    // This temporary ends with the statement. The null source on the next line shows that a guard
    // which did not enter leaves the outer mark in place when it goes.
    EXPECT_FALSE(QVImageMask::Resolving(s.mask).entered());
    EXPECT_EQ(s.mask->getMaskSource(), nullptr);
    s.mask->getImageBounds(&r, QVRenderState());
    EXPECT_EQ(r.width, -1);
    QVRenderGraphState graph;
    // The render still hands back an image object, an empty one, and not a null pointer.
    KWPtr<VxImageSource> image = s.mask->makeRender(params, graph, true);
    EXPECT_NE(dynamic_cast<VxEmptyImage*>(image.get()), nullptr);
}

TEST(QVImageMask, TheEffectsChainEndsAtTheMask)
{
    // With an effect, the first effect answers the bounds; its chain ends at
    // the mask, which answers with its source's bounds (once, not again
    // through the effects).
    MaskScene s;
    s.name(s.source);
    KWRect<double> plain;
    // Measured before the effect is added, as the reference for the comparison below.
    s.mask->getBounds(&plain, QVRenderState());
    auto* effect = new QVEffect(nullptr, KWString("Fx"), 0);
    s.mask->addEffect(effect, nullptr);
    // With no enabled effect the mask would answer on its own, and the equal bounds would prove
    // nothing about the chain.
    ASSERT_TRUE(s.mask->hasEnabledEffects());
    KWRect<double> withEffects(0, 0, 0, 0);
    s.mask->getBounds(&withEffects, QVRenderState());
    // The effect takes the mask as its input, so the request comes back to the mask. If the mask
    // turned to its effects again at that point, the two would call each other without end.
    EXPECT_EQ(effect->getInput(), static_cast<QVImageNode*>(s.mask));
    EXPECT_EQ(withEffects.x, plain.x);
    EXPECT_EQ(withEffects.y, plain.y);
    EXPECT_EQ(withEffects.width, plain.width);
    EXPECT_EQ(withEffects.height, plain.height);
    // Rules out two empty results, which would also compare as equal.
    EXPECT_GT(withEffects.width, 0);
}

namespace {

// A source that notes the media calls it is given, with their times.
class MediaBox : public BoxElement {
public:
    MediaBox() : BoxElement(KWString("Media"), KWRect<double>(0, 0, 10, 10)) {}
    std::int64_t openMedia() override
    {
        calls.push_back("open");
        // A mask without a source answers 0, so a 1 returned by the mask shows that the call
        // reached this object.
        return 1;
    }
    std::int64_t prerollBegin(const QVRenderParams& params, FLFrameRequest&, double, RBPrerollSync*) override
    {
        return note("preroll", params.getTime());
    }
    std::int64_t setRate(const QVRenderParams& params, FLFrameRequest&, double) override
    {
        return note("rate", params.getTime());
    }
    std::int64_t scheduleTokens(const QVRenderParams& params, const QVTokenRequestList& requests, FLFrameRequest&,
                                QVScheduleTokenList*) override
    {
        // Notes the requested times before the time in the parameters, so the log shows separately
        // which of the two the mask converted.
        for (const QVTokenRequest& r : requests)
            for (const CMTime& t : r.second)
                note("token", t);
        return note("schedule", params.getTime());
    }
    void pruneAllTokens(const char* reason) override { calls.push_back(std::string("prune ") + reason); }
    std::int64_t note(const char* what, const CMTime& t)
    {
        // Writes the time as whole tenths of a second. Adding 0.5 before the cut rounds to the
        // nearest tenth: 3 s gives 30.5 and so 30, and a value a hair under 3 s still reads 30.
        calls.push_back(std::string(what) + " " + std::to_string(static_cast<int>(CMTimeGetSeconds(t) * 10 + 0.5)));
        return 1;
    }
    std::vector<std::string> calls;
};

} // namespace

TEST(QVImageMask, MediaCallsReachTheSourceAtItsOwnTime)
{
    // The mask's extent starts at 2 s and holds frame 30 (1 s): the source
    // is asked at 3 s whatever the time (tenths of seconds below).
    MaskScene s;
    auto* media = new MediaBox();
    media->setFactory(&maskElementFactory());
    s.scene.addRootNode(media);
    media->getRootChannel()->setTimeExtent(KWTimeRange(sec(0), sec(10)), true);
    s.name(media);
    s.mask->getRootChannel()->setTimeExtent(KWTimeRange(sec(2), sec(5)), true);
    s.mask->getSourceChannel().getFrameChannel().setValue(kCMTimeZero, 30);
    s.mask->getSourceChannel().getHoldFrame().setValue(kCMTimeZero, 1);

    QVRenderParams params;
    params.setTime(sec(4));
    FLFrameRequest request;
    EXPECT_EQ(s.mask->openMedia(), 1);
    s.mask->prerollBegin(params, request, 1.0, nullptr);
    s.mask->setRate(params, request, 2.0);
    // One entry asks for two times, 4 s and 6 s. The held frame turns both into 3 s, hence two
    // equal token lines in the log.
    const QVTokenRequestList requests = {{sec(4), {sec(4), sec(6)}}};
    s.mask->scheduleTokens(params, requests, request, nullptr);
    s.mask->pruneAllTokens("done");
    // Preroll and rate receive the converted time, 30, but scheduling receives the parameters
    // unchanged at 4 s, logged as 40, with only its token times converted. The lists are compared
    // whole, so the order of the calls counts too.
    EXPECT_EQ(media->calls, (std::vector<std::string>{"open", "preroll 30", "rate 30", "token 30", "token 30",
                                                      "schedule 40", "prune done"}));
    // The vector is rewritten in place. One time lies before the mask's start and one well after
    // it, and the held frame gives 3 s for both.
    std::vector<CMTime> times = {sec(1), sec(7)};
    s.mask->remapTokens(times);
    EXPECT_NEAR(CMTimeGetSeconds(times[0]), 3, 1e-9);
    EXPECT_NEAR(CMTimeGetSeconds(times[1]), 3, 1e-9);

    // No element or media item as source: nothing to open.
    QVImageMask loose(nullptr, KWString("Loose"), 0);
    EXPECT_EQ(loose.openMedia(), 0);
}
