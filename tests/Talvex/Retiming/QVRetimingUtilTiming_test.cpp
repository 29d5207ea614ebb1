// Limits, root sets and the set operations of the retiming utility on an
// image element over a 100-frame footage stand-in at 30 fps, with a linked
// partner, a filter and a behaviour below it.

#include "Talvex/CompositorObject/QVSceneNodeTestKit.h"

#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/Retiming/QVRetimingUtil.h>
#include <Talvex/UI/state/QVTimeMarkerSet.h>

#include <cmtime/CMTimeHelpers.h>
#include <footloom/FLTestClip.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelRetiming.h>
#include <paramlink/QVCurve.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace qvretimingtimingtest {

using qvnodetest::NodeTestScene;
using qvnodetest::TestBehavior;
using qvnodetest::TestEffect;
using qvnodetest::TestNode;
using U = QVRetimingUtil;

CMTime frames(double n)
{
    return CMTimeMultiplyByFloat64(CMTimeMake(1, 30), n);
}

double inFrames(CMTime t)
{
    return KW_CMTimeDivideToFloat64(t, CMTimeMake(1, 30));
}

/// The value channels with curves below `folder`, depth first, nested
/// object roots left out.
void valueChannels(QVChannelFolder* folder, std::vector<QVChannel*>& out)
{
    for (QVChannelBase* child : folder->getChildren()) {
        if (auto* channel = dynamic_cast<QVChannel*>(child); channel && channel->getCurve())
            out.push_back(channel);
        else if (auto* sub = dynamic_cast<QVChannelFolder*>(child); sub && !dynamic_cast<QVChannelObjectRoot*>(sub))
            valueChannels(sub, out);
    }
}

/// A keyframable number below `folder`.
QVChannel* addValueChannel(QVChannelFolder* folder, std::uint32_t id)
{
    return new QVChannelDouble(0.0, KWString("amount"), folder, id, 0);
}

QVChannel* firstValueChannel(QVChannelFolder* folder)
{
    std::vector<QVChannel*> channels;
    valueChannels(folder, channels);
    return channels.empty() ? nullptr : channels.front();
}

/// A scene at 30 fps with an element over 100 frames of footage.
struct Clip {
    NodeTestScene scene{nullptr, CMTimeMake(1, 30)};
    QVFootage* footage = nullptr;
    QVImageElement* element = nullptr;

    explicit Clip(std::uint64_t mediaFrames = 100)
    {
        footage = new QVFootage(nullptr, "movie", 7101);
        scene.addRootNodeBefore(footage, nullptr);
        auto clip = std::make_shared<FLTestClip>(KWURL(KWString("/media/clip.mov")));
        clip->setVideo(64, 48, mediaFrames, CMTimeMake(1, 30));
        footage->setClip(clip);
        element = new QVImageElement(nullptr, "Clip", 7102);
        scene.addRootNodeBefore(element, nullptr);
        element->setFootage(footage, false, 0);
        place(0, 0, 100);
    }
    QVChannelObjectRoot* root() const { return element->getRootChannel(); }
    /// Time offset, start and duration in frames, then the default state.
    void place(double offset, double start, double duration) const
    {
        root()->setTimeOffset(frames(offset), true);
        root()->setTimeExtent(KWTimeRange(frames(start), frames(duration)), true);
        U::SetDefaultRetimingState(root());
    }
    void setEndCondition(int value, double loopFrames) const
    {
        U::GetEndConditionChannel(root())->setValue(kCMTimeZero, value, false);
        U::GetLoopDurationChannel(root())->setValue(kCMTimeZero, loopFrames, false);
    }
    KWTimeRange extent() const { return root()->getTimeExtent(); }
};

// ---- Limits ----

TEST(QVRetimingUtilLimits, FollowTheMediaTheSpeedAndTheScene)
{
    struct Case {
        const char* name;
        double speed;
        int endCondition;
        double offset, start, duration;
        double minOffset, maxOffset, maxDuration, maxEnd;
    };
    constexpr double kFree = -1; // positive infinity
    const Case cases[] = {
        // The media's 100 frames from the time offset on.
        {"plain", 1.0, 0, 10, 10, 100, 10, 109, 100, 109},
        {"trimmed head", 1.0, 0, 10, 30, 50, 10, 79, 80, 109},
        // With no end condition the last frame bounds the start whatever
        // the media; with one, the media's first pass does.
        {"end condition: the length is free", 1.0, 1, 0, 10, 120, 0, 99, kFree, kFree},
        {"speed 2: 50 frames", 2.0, 0, 0, 0, 50, 0, 49, 50, 49},
        {"speed 3: 33.3 frames round to 33", 3.0, 0, 0, 0, 30, 0, 29, 33, 32},
    };
    for (const Case& c : cases) {
        Clip clip;
        clip.place(c.offset, c.start, c.duration);
        U::GetTimeScaleChannel(clip.root())->setValue(kCMTimeZero, c.speed, false);
        clip.setEndCondition(c.endCondition, 0);
        QVChannelObjectRoot* root = clip.root();
        EXPECT_EQ(inFrames(U::GetMinOffset(root)), c.minOffset) << c.name;
        EXPECT_EQ(inFrames(U::GetMaxOffset(root, U::kIgnoreSceneTime)), c.maxOffset) << c.name;
        auto frameLimit = [](CMTime t) { return CMTIME_IS_POSITIVE_INFINITY(t) ? kFree : inFrames(t); };
        EXPECT_EQ(frameLimit(U::GetMaxDuration(root)), c.maxDuration) << c.name;
        EXPECT_EQ(frameLimit(U::GetMaxEnd(root)), c.maxEnd) << c.name;
        EXPECT_EQ(inFrames(U::GetEnd(root)), c.start + c.duration - 1) << c.name;
        EXPECT_EQ(inFrames(U::GetMinDuration(root, U::kIgnoreSceneTime)), 1.0) << c.name;
        EXPECT_EQ(inFrames(U::GetMinEnd(root, U::kIgnoreSceneTime)), c.start) << c.name;
    }
    EXPECT_EQ(U::GetMinTimeScale(nullptr), 0.001);
    EXPECT_EQ(U::GetMaxTimeScale(nullptr), 8.0);
}

TEST(QVRetimingUtilLimits, SceneRangeEmptyExtentAndObjectsWithoutMedia)
{
    Clip clip;
    clip.place(0, 10, 50);
    clip.scene.setTimeRange(KWTimeRange(frames(20), frames(30)));
    // One frame inside the scene's range at least; no start past its last frame.
    EXPECT_EQ(inFrames(U::GetMinDuration(clip.root(), U::kLimitToSceneTime)), 11.0);
    EXPECT_EQ(inFrames(U::GetMaxOffset(clip.root(), U::kLimitToSceneTime)), 49.0);
    EXPECT_EQ(inFrames(U::GetMinLoopOffset(clip.root())), 1.0);
    clip.root()->setTimeExtent(KWTimeRange(frames(10), kCMTimeZero), true);
    EXPECT_EQ(U::GetMinDuration(clip.root(), U::kIgnoreSceneTime), kCMTimeZero) << "empty extent";

    // A node without media (natural-duration flag 1 clear) and out of any scene.
    TestNode loose("loose");
    QVChannelObjectRoot* root = loose.getRootChannel();
    root->setTimeExtent(KWTimeRange(frames(5), frames(10)), true);
    EXPECT_TRUE(CMTIME_IS_NEGATIVE_INFINITY(U::GetMinOffset(root)));
    EXPECT_TRUE(CMTIME_IS_POSITIVE_INFINITY(U::GetMaxDuration(root)));
    EXPECT_TRUE(CMTIME_IS_POSITIVE_INFINITY(U::GetMaxEnd(root)));
    EXPECT_EQ(U::GetEnd(root), frames(15)) << "no scene: no frame to take off";
    EXPECT_EQ(U::GetMinLoopOffset(root), kCMTimeZero);
}

/// A node whose media and natural-duration flags the test sets.
class MediaNode : public TestNode {
public:
    MediaNode(CMTime natural, std::uint32_t flags) : TestNode("media"), _natural(natural), _flags(flags) {}
    CMTime getNaturalDuration() override { return _natural; }
    std::uint32_t getNaturalDurationFlags() override { return _flags; }

private:
    CMTime _natural;
    std::uint32_t _flags;
};

TEST(QVRetimingUtilLimits, MediaOfOneFrameOrFreedEdgesLimitNothing)
{
    struct Case {
        const char* name;
        double naturalFrames;
        std::uint32_t flags;
        bool minOffsetFree, maxDurationFree;
    };
    const Case cases[] = {
        {"100 frames of media", 100, 1, false, false},
        {"media of exactly one frame", 1, 1, true, true},
        {"flag 1 clear", 100, 0, true, true},
        {"flag 2: the start is free", 100, 1 | 2, true, false},
        {"flag 4: the length is free", 100, 1 | 4, false, true},
    };
    for (const Case& c : cases) {
        NodeTestScene scene{nullptr, CMTimeMake(1, 30)};
        auto* node = new MediaNode(frames(c.naturalFrames), c.flags);
        scene.addRootNode(node);
        QVChannelObjectRoot* root = node->getRootChannel();
        root->setTimeOffset(frames(10), true);
        root->setTimeExtent(KWTimeRange(frames(20), frames(50)), true);
        const CMTime minOffset = U::GetMinOffset(root);
        const CMTime maxDuration = U::GetMaxDuration(root);
        EXPECT_EQ(CMTIME_IS_NEGATIVE_INFINITY(minOffset), c.minOffsetFree) << c.name;
        EXPECT_EQ(CMTIME_IS_POSITIVE_INFINITY(maxDuration), c.maxDurationFree) << c.name;
        EXPECT_EQ(CMTIME_IS_POSITIVE_INFINITY(U::GetMaxEnd(root)), c.maxDurationFree) << c.name;
        if (!c.minOffsetFree) {
            EXPECT_EQ(inFrames(minOffset), 10.0) << c.name << ": the media's first frame";
        }
        if (!c.maxDurationFree) {
            EXPECT_EQ(inFrames(maxDuration), 90.0) << c.name << ": to the media's end";
            EXPECT_EQ(inFrames(U::GetMaxEnd(root)), 109.0) << c.name;
        }
        // No end condition: the start is held to the extent's last frame
        // whatever the media.
        EXPECT_EQ(inFrames(U::GetMaxOffset(root, U::kIgnoreSceneTime)), 69.0) << c.name;
    }
    // Footage with time remap on carries the flags 2 and 4.
    Clip remapped;
    remapped.place(10, 20, 50);
    EXPECT_EQ(inFrames(U::GetMinOffset(remapped.root())), 10.0);
    U::GetTimeRemapChannel(remapped.root())->setValue(kCMTimeZero, 1.0, false);
    EXPECT_EQ(remapped.element->getNaturalDurationFlags() & 6u, 6u);
    EXPECT_TRUE(CMTIME_IS_NEGATIVE_INFINITY(U::GetMinOffset(remapped.root())));
    EXPECT_TRUE(CMTIME_IS_POSITIVE_INFINITY(U::GetMaxDuration(remapped.root())));
}

TEST(QVRetimingUtilLimits, AStoredSpeedOutsideTheRangeIsReadWithinIt)
{
    struct Case {
        double stored;
        double read;
    };
    const Case cases[] = {{0.0, 0.001}, {-2.0, 0.001}, {20.0, 8.0}, {NAN, 1.0}, {0.5, 0.5}};
    for (const Case& c : cases) {
        Clip clip;
        U::GetTimeScaleChannel(clip.root())->setValue(kCMTimeZero, c.stored, false);
        EXPECT_EQ(U::GetTimeScale(clip.root()), c.read) << c.stored;
        EXPECT_TRUE(CMTIME_IS_NUMERIC(U::GetMaxDuration(clip.root()))) << c.stored;
        // The file's value stays as read.
        const double kept = U::GetTimeScaleChannel(clip.root())->getValueAsDouble(kCMTimeZero, 0.0);
        EXPECT_TRUE(kept == c.stored || (std::isnan(kept) && std::isnan(c.stored))) << c.stored;
    }
}

// ---- Root sets ----

class QVRetimingUtilRootSets : public ::testing::Test {
protected:
    Clip clip;
    QVAudioTrack* audio = nullptr;
    TestEffect* filter = new TestEffect("filter");
    TestBehavior* behavior = new TestBehavior("behaviour");

    void SetUp() override
    {
        audio = new QVAudioTrack(nullptr, "Sound", 7103);
        clip.scene.addRootNodeBefore(audio, nullptr);
        // The sound starts one frame later and ends with the picture.
        audio->getRootChannel()->setTimeExtent(KWTimeRange(frames(1), frames(99)), true);
        clip.element->addLinkedID(audio->getInstanceID());
        audio->addLinkedID(clip.element->getInstanceID());
        clip.root()->setFoldFlag(kQVFoldFlagLinkOn);
        audio->getRootChannel()->setFoldFlag(kQVFoldFlagLinkOn);
        clip.element->addEffect(filter, nullptr);
        clip.element->addBehavior(behavior, nullptr);
    }
    static std::vector<QVChannelObjectRoot*> keys(const U::RootSet& set)
    {
        std::vector<QVChannelObjectRoot*> out;
        for (const auto& entry : set)
            out.push_back(entry.first);
        return out;
    }
};

TEST_F(QVRetimingUtilRootSets, LinkedPartnersJoinByTheEditedEdge)
{
    QVChannelObjectRoot* picture = clip.root();
    QVChannelObjectRoot* sound = audio->getRootChannel();
    U::RootSet set;
    U::GetRootSetForSetOffset({picture}, set, false);
    EXPECT_EQ(keys(set), std::vector<QVChannelObjectRoot*>{picture}) << "a later start: not in the offset set";
    U::GetRootSetForSetEnd({picture}, set, false);
    EXPECT_EQ(set.size(), 2u) << "same end: in the end set";
    U::RootSet duration;
    U::GetRootSetForSetDuration({picture}, duration, false);
    EXPECT_EQ(keys(duration), keys(set));
    U::GetRootSetForSetOffset({picture}, set, true);
    EXPECT_EQ(set.size(), 2u) << "all linked";
    U::GetRootSetForSetTimeScale({picture}, set);
    EXPECT_EQ(set.size(), 2u);
    U::GetRootSetForSetLoopDuration({picture}, set);
    EXPECT_EQ(set.size(), 2u);

    audio->lock();
    U::GetRootSetForSetOffset({picture}, set, true);
    EXPECT_EQ(set.size(), 1u) << "a locked partner stays out";
    audio->unlock();
    sound->resetFoldFlag(kQVFoldFlagLinkOn);
    U::GetRootSetForSetOffset({picture}, set, true);
    EXPECT_EQ(set.size(), 1u) << "a partner whose own link is off stays out";
}

TEST_F(QVRetimingUtilRootSets, EntriesRecordTheTimingAndTheDependents)
{
    QVChannelObjectRoot* picture = clip.root();
    clip.setEndCondition(1, 40);
    U::RootSet set;
    U::GetRootSetForSetOffset({picture}, set, false);
    const U::RootInfo& info = set.at(picture);
    EXPECT_EQ(info.timeExtent, KWTimeRange(frames(0), frames(100)));
    EXPECT_EQ(info.timeOffset, kCMTimeZero);
    EXPECT_EQ(info.timeScale, 1.0);
    EXPECT_EQ(info.loopOffset, frames(60));
    ASSERT_EQ(info.dependentRoots.size(), 2u);
    EXPECT_NE(std::find(info.dependentRoots.begin(), info.dependentRoots.end(), filter->getRootChannel()),
              info.dependentRoots.end());
    EXPECT_NE(std::find(info.dependentRoots.begin(), info.dependentRoots.end(), behavior->getRootChannel()),
              info.dependentRoots.end());

    // A filter ending earlier is no dependent of the end; a locked or
    // hidden one is none at all.
    filter->getRootChannel()->setTimeExtent(KWTimeRange(frames(0), frames(50)), true);
    U::GetRootSetForSetEnd({picture}, set, false);
    EXPECT_EQ(set.at(picture).dependentRoots, std::vector<QVChannelObjectRoot*>{behavior->getRootChannel()});
    behavior->getRootChannel()->setFlag(kQVChannelFlagHidden);
    U::GetRootSetForSetEnd({picture}, set, false);
    EXPECT_TRUE(set.at(picture).dependentRoots.empty());
    behavior->getRootChannel()->resetFlag(kQVChannelFlagHidden);
    behavior->getRootChannel()->setFlag(kQVChannelFlagLocked);
    U::GetRootSetForSetEnd({picture}, set, false);
    EXPECT_TRUE(set.at(picture).dependentRoots.empty());

    // Reached twice: one entry, read again, its dependents listed again.
    behavior->getRootChannel()->resetFlag(kQVChannelFlagLocked);
    U::GetRootSetForSetTimeScale({picture, audio->getRootChannel()}, set);
    EXPECT_EQ(set.size(), 2u);
    EXPECT_EQ(set.at(picture).dependentRoots.size(), 2u);
}

TEST_F(QVRetimingUtilRootSets, TheWalkGoesOnBelowARootLeftOut)
{
    QVChannelObjectRoot* picture = clip.root();
    QVChannelObjectRoot* held = behavior->getRootChannel();
    // An object root inside the behaviour's tree, sharing the picture's extent.
    auto* inner = new QVChannelObjectRoot(KWString("inner"), held, 9020, 0);
    inner->setTimeExtent(clip.extent(), true);
    auto dependents = [picture] {
        U::RootSet set;
        U::GetRootSetForSetTimeScale({picture}, set);
        std::vector<QVChannelObjectRoot*> found = set.at(picture).dependentRoots;
        std::sort(found.begin(), found.end());
        return found;
    };
    auto sorted = [](std::vector<QVChannelObjectRoot*> roots) {
        std::sort(roots.begin(), roots.end());
        return roots;
    };
    EXPECT_EQ(dependents(), sorted({filter->getRootChannel(), held, inner}));
    for (std::uint64_t flag : {kQVChannelFlagHidden, kQVChannelFlagSubChannel, kQVChannelFlagObjectRootMarker}) {
        held->setFlag(flag);
        EXPECT_EQ(dependents(), sorted({filter->getRootChannel(), inner}))
            << std::hex << flag << ": the behaviour is left out, the root below it is not";
        held->resetFlag(flag);
    }
}

TEST(QVRetimingUtilEditableRoot, TextStylesAreEditableWhateverTheirFlags)
{
    const KWUUID textStyleClass{0x044BEBA5u, 0xAD3211D7u, 0xAC9B0003u, 0x93833F6Au};
    static qvnodetest::TestFactory textStyles(textStyleClass);
    QVStyle textStyle(&textStyles, KWString("text style"), 0);
    qvnodetest::TestStyle plainStyle("style");
    EXPECT_TRUE(U::EditableRoot(textStyle.getRootChannel()));
    textStyle.getRootChannel()->setFlag(kQVChannelFlagHidden);
    EXPECT_TRUE(U::EditableRoot(textStyle.getRootChannel()));
    plainStyle.getRootChannel()->setFlag(kQVChannelFlagHidden);
    EXPECT_FALSE(U::EditableRoot(plainStyle.getRootChannel()));
    // Any of the flags 0x2, 0x10000 and 0x20 leaves a root out, and a lock;
    // a text style only by its lock.
    struct Case {
        std::uint64_t flag;
        bool lock;
        bool editable;
    };
    const Case cases[] = {
        {0, false, true},
        {kQVChannelFlagHidden, false, false},
        {kQVChannelFlagSubChannel, false, false},
        {kQVChannelFlagObjectRootMarker, false, false},
        {kQVChannelFlagSelected, false, true},
        {0, true, false},
    };
    for (const Case& c : cases) {
        TestNode node("n");
        QVStyle style(&textStyles, KWString("text style"), 0);
        for (QVChannelBase* root : {static_cast<QVChannelBase*>(node.getRootChannel()),
                                    static_cast<QVChannelBase*>(style.getRootChannel())}) {
            if (c.flag)
                root->setFlag(c.flag);
            if (c.lock)
                root->setFlag(kQVChannelFlagLocked);
        }
        EXPECT_EQ(U::EditableRoot(node.getRootChannel()), c.editable) << c.flag << " " << c.lock;
        EXPECT_EQ(U::EditableRoot(style.getRootChannel()), !c.lock) << c.flag << " " << c.lock;
    }
    TestNode plain("plain");
    EXPECT_FALSE(plain.getRootChannel()->testFlag(kQVChannelFlagObjectRootMarker))
        << "a new object root does not carry the mark";
}

// ---- Start, end and duration ----

TEST_F(QVRetimingUtilRootSets, StartEndAndDurationAreHeldToTheMedia)
{
    QVChannelObjectRoot* picture = clip.root();
    struct Case {
        const char* name;
        int which; // 0 offset, 1 end, 2 duration
        double time;
        double start, duration;
    };
    const Case cases[] = {
        {"start before the media's first frame", 0, -12, 0, 100},
        {"start later: the end stays", 0, 20.6, 20, 80},
        {"end below one frame after the start", 1, -5, 0, 1},
        {"end past the media", 1, 300, 0, 100},
        {"end earlier", 1, 49, 0, 50},
        {"duration", 2, 30, 0, 30},
    };
    for (const Case& c : cases) {
        clip.place(0, 0, 100);
        filter->getRootChannel()->setTimeExtent(KWTimeRange(frames(0), frames(100)), true);
        U::RootSet set;
        if (c.which == 0) {
            U::GetRootSetForSetOffset({picture}, set, false);
            U::SetOffset(set, frames(c.time), false, frames(1));
        } else if (c.which == 1) {
            U::GetRootSetForSetEnd({picture}, set, false);
            U::SetEnd(set, frames(c.time), false, frames(1));
        } else {
            U::GetRootSetForSetDuration({picture}, set, false);
            U::SetDuration(set, frames(c.time), false);
        }
        EXPECT_EQ(clip.extent(), KWTimeRange(frames(c.start), frames(c.duration))) << c.name;
        EXPECT_EQ(picture->getTimeOffset(), kCMTimeZero) << c.name;
        EXPECT_EQ(filter->getRootChannel()->getTimeExtent(), clip.extent()) << c.name << ": the filter follows";
    }
}

TEST_F(QVRetimingUtilRootSets, DurationGivesLinkedRootsOneEnd)
{
    U::RootSet set;
    U::GetRootSetForSetDuration({clip.root()}, set, true);
    ASSERT_EQ(set.size(), 2u);
    QVChannelObjectRoot* first = set.begin()->first;
    U::SetDuration(set, frames(40), false);
    const CMTime end = KW_CMTimeSaferAdd(first->getTimeExtent().start, frames(39));
    for (const auto& entry : set)
        EXPECT_EQ(U::GetEnd(entry.first), end);
}

TEST_F(QVRetimingUtilRootSets, AFilterSharingTheStartMovesWithItsKeysScaled)
{
    QVChannel* opacity = addValueChannel(filter->getRootChannel(), 9001);
    ASSERT_NE(opacity, nullptr) << "the filter has a value channel";
    opacity->getCurve()->setKeyframe(frames(50), 1.0);
    U::RootSet set;
    U::GetRootSetForSetOffset({clip.root()}, set, false);
    U::SetOffset(set, frames(50), false, frames(1));
    EXPECT_EQ(filter->getRootChannel()->getTimeExtent(), KWTimeRange(frames(50), frames(50)));
    // Halved about the old start and moved onto the new one: scene frame 50
    // becomes 75 (local 75 − the filter's time offset 0).
    const std::vector<QVKeyframe> keysAfter = opacity->getCurve()->getKeyframes();
    ASSERT_EQ(keysAfter.size(), 1u);
    EXPECT_EQ(inFrames(keysAfter[0].time), 75.0);

    // A filter that ends before the new start stays where it is.
    filter->getRootChannel()->setTimeExtent(KWTimeRange(frames(50), frames(10)), true);
    clip.root()->setTimeExtent(KWTimeRange(frames(50), frames(50)), true);
    U::GetRootSetForSetOffset({clip.root()}, set, false);
    U::SetOffset(set, frames(70), false, frames(1));
    EXPECT_EQ(filter->getRootChannel()->getTimeExtent(), KWTimeRange(frames(50), frames(10)));
}

TEST(QVRetimingUtilExtent, InteractiveAndPlainFormsOfTheExtentSetter)
{
    Clip clip;
    QVChannelObjectRoot* root = clip.root();
    QVChannel* retime = U::GetRetimeFrameChannel(root);
    const std::vector<QVKeyframe> before = retime->getCurve()->getKeyframes();
    // The current values change nothing.
    U::SetTimeOffsetAndExtentInteractive(root, kCMTimeZero, clip.extent(), frames(1));
    EXPECT_EQ(retime->getCurve()->getKeyframes(), before);
    // Held to the media: no end past them, no start before them.
    U::SetTimeOffsetAndExtentInteractive(root, kCMTimeZero, KWTimeRange(frames(0), frames(200)), frames(1));
    EXPECT_EQ(clip.extent(), KWTimeRange(frames(0), frames(100)));
    EXPECT_EQ(retime->getCurve()->getKeyframes(), before) << "unchanged: nothing done";
    U::SetTimeOffsetAndExtentInteractive(root, kCMTimeZero, KWTimeRange(frames(-10), frames(50)), frames(1));
    EXPECT_EQ(clip.extent(), KWTimeRange(frames(0), frames(40)));
    U::SetTimeExtent(root, KWTimeRange(frames(10), frames(20)), frames(1));
    EXPECT_EQ(clip.extent(), KWTimeRange(frames(10), frames(20)));

    // The plain form moves the keys with the offset; the interactive keeps them.
    NodeTestScene scene{nullptr, CMTimeMake(1, 30)};
    auto* owned = new TestNode("n");
    scene.addRootNode(owned);
    QVChannelObjectRoot* plain = owned->getRootChannel();
    plain->setTimeExtent(KWTimeRange(frames(0), frames(30)), true);
    QVChannel* channel = addValueChannel(plain, 9003);
    ASSERT_NE(channel, nullptr);
    channel->getCurve()->setKeyframe(frames(3), 1.0);
    U::SetTimeOffsetAndExtentInteractive(plain, frames(5), KWTimeRange(frames(0), frames(30)), frames(1));
    EXPECT_EQ(channel->getCurve()->getKeyframes()[0].time, frames(3));
    U::SetTimeOffsetAndExtent(plain, frames(9), KWTimeRange(frames(0), frames(30)), frames(1));
    EXPECT_EQ(channel->getCurve()->getKeyframes()[0].time, frames(7)) << "moved by the change of offset";
    EXPECT_EQ(plain->getTimeOffset(), frames(9));

    // An empty extent takes the values as given and the default state.
    Clip fresh;
    fresh.root()->setTimeExtent(KWTimeRange(kCMTimeZero, kCMTimeZero), true);
    U::SetTimeOffsetAndExtentInteractive(fresh.root(), frames(-5), KWTimeRange(frames(-5), frames(400)), frames(1));
    EXPECT_EQ(fresh.extent(), KWTimeRange(frames(-5), frames(400)));
    EXPECT_EQ(U::ValidateRetimingState(fresh.root()), 0);
}

// ---- Speed, remap, reverse, loops ----

TEST(QVRetimingUtilSpeed, SetTimeScaleTable)
{
    struct Case {
        const char* name;
        double speed;
        double offset, start, duration;
        int endCondition;
        double loop;
        double stored, newDuration, newOffset, loopOffset;
    };
    const Case cases[] = {
        {"too fast: 8", 10.0, 0, 0, 100, 0, 0, 8.0, 13, 0, 13},
        {"zero: 0.001", 0.0, 0, 0, 100, 0, 0, 0.001, 100000, 0, 100000},
        {"half speed with a loop", 0.5, 0, 0, 100, 1, 40, 0.5, 200, 0, 120},
        // A local start of 15 frames becomes 30 at half speed, exactly.
        {"half speed, trimmed head", 0.5, 0, 15, 50, 0, 0, 0.5, 100, -15, 100},
        {"speed 0.3 is not rounded", 0.3, 0, 15, 30, 0, 0, 0.3, 100, 15 - 50, 100},
    };
    for (const Case& c : cases) {
        Clip clip;
        clip.place(c.offset, c.start, c.duration);
        clip.setEndCondition(c.endCondition, c.loop);
        U::RootSet set;
        U::GetRootSetForSetTimeScale({clip.root()}, set);
        U::SetTimeScale(set, c.speed);
        QVChannelObjectRoot* root = clip.root();
        EXPECT_EQ(U::GetTimeScaleChannel(root)->getValueAsDouble(kCMTimeZero, 0.0), c.stored) << c.name;
        EXPECT_EQ(inFrames(U::GetDuration(root)), c.newDuration) << c.name;
        EXPECT_NEAR(inFrames(root->getTimeOffset()), c.newOffset, 1e-6) << c.name;
        EXPECT_EQ(inFrames(U::GetLoopOffset(root)), c.loopOffset) << c.name;
        EXPECT_EQ(U::ValidateRetimingState(root), 0) << c.name;
    }
}

TEST(QVRetimingUtilSpeed, HalfSpeedShowsEachMediaFrameTwice)
{
    Clip clip;
    U::RootSet set;
    U::GetRootSetForSetTimeScale({clip.root()}, set);
    U::SetTimeScale(set, 0.5);
    // Scene frame n shows media frame n / 2, to the nearest frame (halves up).
    for (double n : {0.0, 1.0, 2.0, 9.0, 101.0, 199.0})
        EXPECT_EQ(inFrames(U::RemapTimeValue(clip.root(), frames(n))), std::floor(n / 2 + 0.5)) << n;
}

TEST(QVRetimingUtilSpeed, RemappedObjectsOnlyTakeTheValue)
{
    Clip clip;
    U::SetTimeRemap(clip.root(), 1);
    const KWTimeRange extent = clip.extent();
    U::RootSet set;
    U::GetRootSetForSetTimeScale({clip.root()}, set);
    U::SetTimeScale(set, 2.0);
    EXPECT_EQ(U::GetTimeScale(clip.root()), 2.0);
    EXPECT_EQ(clip.extent(), extent);
}

TEST(QVRetimingUtilSpeed, RemapOnThenOffRestoresCurveAndDuration)
{
    Clip clip;
    clip.place(0, 10, 60);
    QVChannel* curve = U::GetRetimeFrameChannel(clip.root());
    const std::vector<QVKeyframe> keys = curve->getCurve()->getKeyframes();
    U::SetTimeRemap(clip.root(), 1);
    EXPECT_FALSE(Paramlink::useRetimingExtrapolation(*curve));
    // The user draws a curve of their own.
    curve->getCurve()->setKeyframe(frames(30), 50.0);
    const std::vector<QVKeyframe> drawn = curve->getCurve()->getKeyframes();
    U::SetTimeRemap(clip.root(), 0);
    EXPECT_EQ(clip.extent(), KWTimeRange(frames(10), frames(60)));
    EXPECT_EQ(clip.root()->getTimeOffset(), kCMTimeZero);
    EXPECT_EQ(curve->getCurve()->getNumberOfKeyframes(), keys.size());
    EXPECT_TRUE(Paramlink::useRetimingExtrapolation(*curve));
    EXPECT_EQ(U::ValidateRetimingState(clip.root()), 0);
    U::SetTimeRemap(clip.root(), 1);
    std::vector<QVKeyframe> back = curve->getCurve()->getKeyframes();
    ASSERT_EQ(back.size(), drawn.size()) << "the drawn curve comes back";
    for (std::size_t i = 0; i < back.size(); ++i) {
        EXPECT_EQ(back[i].time, drawn[i].time);
        EXPECT_EQ(back[i].value, drawn[i].value);
    }
}

TEST(QVRetimingUtilSpeed, RemapOffEndsAtTheMediaEnd)
{
    Clip clip;
    U::SetTimeRemap(clip.root(), 1);
    // Remapped, the object may last longer than its media.
    clip.root()->setTimeExtent(KWTimeRange(frames(0), frames(150)), true);
    U::GetDurationCacheChannel(clip.root())->setValue(kCMTimeZero, 150.0, false);
    U::SetTimeRemap(clip.root(), 0);
    EXPECT_EQ(clip.extent(), KWTimeRange(frames(0), frames(100)));
}

TEST(QVRetimingUtilSpeed, AStoredSpeedOfZeroGivesFiniteTimes)
{
    Clip clip;
    clip.place(0, 10, 50);
    // As read from a file.
    U::GetTimeScaleChannel(clip.root())->setValue(kCMTimeZero, 0.0, false);
    U::SetTimeRemap(clip.root(), 1);
    U::SetTimeRemap(clip.root(), 0);
    EXPECT_TRUE(CMTIME_IS_NUMERIC(clip.root()->getTimeOffset()));
    EXPECT_TRUE(CMTIME_IS_NUMERIC(clip.extent().start));
    EXPECT_TRUE(CMTIME_IS_NUMERIC(clip.extent().duration));
    for (const QVKeyframe& key : U::GetRetimeFrameChannel(clip.root())->getCurve()->getKeyframes()) {
        EXPECT_TRUE(CMTIME_IS_NUMERIC(key.time));
        EXPECT_TRUE(std::isfinite(key.value));
    }
}

TEST(QVRetimingUtilSpeed, AnEmptyExtentTakesTheBarrierAtItsEnd)
{
    Clip clip;
    clip.root()->setTimeExtent(KWTimeRange(frames(0), kCMTimeZero), true);
    clip.setEndCondition(1, 0);
    U::RootSet set;
    U::GetRootSetForSetTimeScale({clip.root()}, set);
    U::SetTimeScale(set, 0.5);
    EXPECT_EQ(inFrames(U::GetDuration(clip.root())), 1.0);
    EXPECT_EQ(U::GetLoopDurationChannel(clip.root())->getValueAsDouble(kCMTimeZero, 0.0), 0.0);
    for (const QVKeyframe& key : U::GetRetimeFrameChannel(clip.root())->getCurve()->getKeyframes())
        EXPECT_TRUE(std::isfinite(key.value));
}

TEST_F(QVRetimingUtilRootSets, ASharedDependentIsChangedOnce)
{
    QVChannel* opacity = addValueChannel(behavior->getRootChannel(), 9002);
    ASSERT_NE(opacity, nullptr);
    opacity->getCurve()->setKeyframe(frames(40), 1.0);
    audio->getRootChannel()->setTimeExtent(clip.extent(), true);
    U::RootSet set;
    // Both linked roots given: each entry is reached twice and lists the
    // behaviour twice.
    U::GetRootSetForSetTimeScale({clip.root(), audio->getRootChannel()}, set);
    U::SetTimeScale(set, 0.5);
    EXPECT_EQ(behavior->getRootChannel()->getTimeExtent(), KWTimeRange(frames(0), frames(200)));
    EXPECT_EQ(inFrames(opacity->getCurve()->getKeyframes()[0].time), 80.0) << "scaled once";
    EXPECT_EQ(inFrames(U::GetDuration(audio->getRootChannel())), 200.0);
}

TEST(QVRetimingUtilSpeed, ReverseAndLoopDuration)
{
    Clip clip;
    U::SetReverse(clip.root(), true);
    EXPECT_TRUE(U::IsReversed(clip.root()));
    EXPECT_EQ(clip.extent(), KWTimeRange(frames(0), frames(100))) << "nothing else changes";
    U::SetReverse(clip.root(), false);
    EXPECT_FALSE(U::IsReversed(clip.root()));

    U::SetEndCondition(clip.root(), 1);
    U::RootSet set;
    U::GetRootSetForSetLoopDuration({clip.root()}, set);
    U::SetLoopDuration(set, frames(30), false);
    EXPECT_EQ(U::GetLoopDurationChannel(clip.root())->getValueAsDouble(kCMTimeZero, 0.0), 30.0);
    EXPECT_EQ(inFrames(U::GetDuration(clip.root())), 130.0);
    EXPECT_EQ(U::ValidateRetimingState(clip.root()), 0);
    U::GetRootSetForSetLoopDuration({clip.root()}, set);
    U::SetLoopDuration(set, frames(-4), false);
    EXPECT_EQ(U::GetLoopDurationChannel(clip.root())->getValueAsDouble(kCMTimeZero, 0.0), 0.0);
    EXPECT_EQ(inFrames(U::GetDuration(clip.root())), 100.0);
}

// ---- Copying, repairing, validating ----

TEST(QVRetimingUtilRepair, ValidateReportsTheFirstFault)
{
    Clip clip;
    QVChannelObjectRoot* root = clip.root();
    EXPECT_EQ(U::ValidateRetimingState(root), 0) << "the default state";
    QVChannel* curve = U::GetRetimeFrameChannel(root);
    Paramlink::setUseRetimingExtrapolation(*curve, false);
    EXPECT_EQ(U::ValidateRetimingState(root), 7);
    Paramlink::setUseRetimingExtrapolation(*curve, true);
    curve->getCurve()->setKeyframe(frames(50), 3.0);
    EXPECT_EQ(U::ValidateRetimingState(root), 4);
    clip.place(0, 0, 100);
    clip.setEndCondition(1, 100);
    EXPECT_EQ(U::ValidateRetimingState(root), 1);
    clip.setEndCondition(1, 40);
    EXPECT_EQ(U::ValidateRetimingState(root), 6) << "the keys still span the whole extent";
    U::SetTimeRemap(root, 1);
    EXPECT_EQ(U::ValidateRetimingState(root), 0) << "remapped: anything goes";
    root->setTimeExtent(KWTimeRange(frames(0), kCMTimeZero), true);
    EXPECT_EQ(U::ValidateRetimingState(root), 2);
}

TEST(QVRetimingUtilRepair, CopyFixTheExtentAndTheLoop)
{
    Clip from;
    from.place(0, 10, 60);
    U::GetTimeScaleChannel(from.root())->setValue(kCMTimeZero, 2.0, false);
    U::SetReverse(from.root(), true);
    Clip to;
    U::CopyRetimingState(from.root(), to.root());
    EXPECT_EQ(to.extent(), from.extent());
    EXPECT_EQ(U::GetTimeScale(to.root()), 2.0);
    EXPECT_TRUE(U::IsReversed(to.root()));
    EXPECT_EQ(U::GetRetimeFrameChannel(to.root())->getCurve()->getKeyframes().size(), 2u);

    // A curve without keys leaves a first pass of one frame.
    Clip bare;
    bare.setEndCondition(1, 0);
    U::GetRetimeFrameChannel(bare.root())->getCurve()->deleteAllKeyframes();
    U::FixRetimingStateForTimeExtent(bare.root(), frames(1));
    EXPECT_EQ(inFrames(U::GetLoopOffset(bare.root())), 1.0);

    // A loop longer than the extent allows: what the media leave of it.
    Clip looped;
    looped.place(0, 0, 120);
    looped.setEndCondition(1, 200);
    U::FixLoopOffset(looped.root(), frames(1));
    EXPECT_EQ(U::GetLoopDurationChannel(looped.root())->getValueAsDouble(kCMTimeZero, 0.0), 20.0);
}

TEST_F(QVRetimingUtilRootSets, CopyingATracksRetimingGivesNoReverseAndTheTracksDurationAsTheCache)
{
    QVChannelObjectRoot* picture = clip.root();
    QVChannelObjectRoot* sound = audio->getRootChannel();
    U::GetTimeScaleChannel(sound)->setValue(kCMTimeZero, 2.0, false);
    U::GetEndConditionChannel(sound)->setValue(kCMTimeZero, 1, false);
    U::GetLoopDurationChannel(sound)->setValue(kCMTimeZero, 9, false);
    // The picture's own state, which the copy must not keep.
    U::SetReverse(picture, true);
    U::GetDurationCacheChannel(picture)->setValue(kCMTimeZero, 5.0, false);
    ASSERT_EQ(U::GetTimeReverseChannel(sound), nullptr);
    ASSERT_EQ(U::GetDurationCacheChannel(sound), nullptr);

    U::CopyRetimingState(sound, picture);
    EXPECT_EQ(clip.extent(), KWTimeRange(frames(1), frames(99)));
    EXPECT_EQ(picture->getTimeOffset(), sound->getTimeOffset());
    EXPECT_EQ(U::GetTimeScale(picture), 2.0);
    EXPECT_EQ(U::GetEndCondition(picture), 1);
    EXPECT_EQ(U::GetLoopDurationChannel(picture)->getValueAsDouble(kCMTimeZero, 0.0), 9.0);
    EXPECT_FALSE(U::IsReversed(picture)) << "the track has no reverse: the default";
    EXPECT_EQ(U::GetDurationCacheChannel(picture)->getValueAsDouble(kCMTimeZero, 0.0), 99.0)
        << "the track's duration in frames";
    // The picture's cache holds its new retime curve.
    const std::vector<QVKeyframe> curve = U::GetRetimeFrameChannel(picture)->getCurve()->getKeyframes();
    const std::vector<QVKeyframe> cache = U::GetRetimeFrameCacheChannel(picture)->getCurve()->getKeyframes();
    ASSERT_EQ(cache.size(), curve.size());
    for (std::size_t i = 0; i < curve.size(); ++i) {
        EXPECT_EQ(cache[i].time, curve[i].time);
        EXPECT_EQ(cache[i].value, curve[i].value);
    }
}

TEST_F(QVRetimingUtilRootSets, ARemovedBehaviourLeavesTheObjectWithinItsLimits)
{
    QVChannelObjectRoot* picture = clip.root();
    QVChannelObjectRoot* sound = audio->getRootChannel();
    QVChannelObjectRoot* filterRoot = filter->getRootChannel();
    // Within its limits: nothing changes.
    U::FixForRemovedBehavior(picture, frames(1));
    EXPECT_EQ(clip.extent(), KWTimeRange(frames(0), frames(100)));

    // Lengthened past its 100 media frames (as a retime behaviour allows):
    // cut back to the media's end, with the partner and the filter that
    // share its extent.
    const KWTimeRange longer(frames(0), frames(160));
    for (QVChannelObjectRoot* r : {picture, sound, filterRoot})
        r->setTimeExtent(longer, true);
    U::FixForRemovedBehavior(picture, frames(1));
    EXPECT_EQ(clip.extent(), KWTimeRange(frames(0), frames(100)));
    EXPECT_EQ(sound->getTimeExtent(), KWTimeRange(frames(0), frames(100)));
    EXPECT_EQ(filterRoot->getTimeExtent(), KWTimeRange(frames(0), frames(100)));

    // A start before the media's first frame moves onto it; the last frame
    // stays and the loop barrier keeps its scene time (frame 60).
    picture->setTimeExtent(KWTimeRange(frames(-10), frames(110)), true);
    clip.setEndCondition(1, 40);
    U::FixForRemovedBehavior(picture, frames(1));
    EXPECT_EQ(clip.extent(), KWTimeRange(frames(0), frames(100)));
    EXPECT_EQ(inFrames(U::GetLoopOffset(picture)), 60.0);
    EXPECT_EQ(U::GetLoopDurationChannel(picture)->getValueAsDouble(kCMTimeZero, 0.0), 40.0);
}

TEST_F(QVRetimingUtilRootSets, TheLoopBarrierMovesOnTheObjectAndItsPartners)
{
    QVChannelObjectRoot* picture = clip.root();
    QVChannelObjectRoot* sound = audio->getRootChannel();
    // No end condition: nothing.
    U::SetLoopOffset(picture, frames(50));
    EXPECT_EQ(U::GetLoopDurationChannel(picture)->getValueAsDouble(kCMTimeZero, 0.0), 0.0);
    clip.setEndCondition(1, 40);
    U::GetEndConditionChannel(sound)->setValue(kCMTimeZero, 1, false);
    U::GetLoopDurationChannel(sound)->setValue(kCMTimeZero, 9, false);
    U::SetLoopOffset(picture, frames(50));
    EXPECT_EQ(inFrames(U::GetLoopOffset(picture)), 50.0);
    EXPECT_EQ(U::GetLoopDurationChannel(picture)->getValueAsDouble(kCMTimeZero, 0.0), 50.0);
    EXPECT_EQ(U::GetLoopDurationChannel(sound)->getValueAsDouble(kCMTimeZero, 0.0), 49.0) << "the partner follows";
    EXPECT_EQ(clip.extent(), KWTimeRange(frames(0), frames(100))) << "the extent stays";
    EXPECT_EQ(U::ValidateRetimingState(picture), 0);
    // Below one frame: one frame after the start; past the media's end: there.
    U::SetLoopOffset(picture, frames(0.4));
    EXPECT_EQ(inFrames(U::GetLoopOffset(picture)), 1.0);
    U::SetLoopOffset(picture, frames(400));
    EXPECT_EQ(inFrames(U::GetLoopOffset(picture)), 100.0);
}

TEST(QVRetimingUtilRepair, ALoadedObjectGetsTheDurationCacheItsFileLacked)
{
    struct Case {
        const char* name;
        int remap;
        double speed;
        int endCondition;
        double loopFrames;
        double expected;
    };
    // Placed with its start 10 frames into 100 media frames: 90 left.
    const Case cases[] = {
        {"not remapped: the media left", 0, 1.0, 0, 0, 90},
        // A remap value other than 1 leaves the media's end binding.
        {"remapped: the media left at the speed", 2, 2.0, 0, 0, 45},
        // Remap 1 frees the length: the extent, at least the loop and a frame.
        {"remapped with a long loop", 1, 1.0, 1, 70, 71},
        {"remapped with a short loop", 1, 1.0, 1, 10, 60},
    };
    for (const Case& c : cases) {
        Clip clip;
        clip.place(0, 10, 60);
        QVChannelObjectRoot* root = clip.root();
        U::GetTimeScaleChannel(root)->setValue(kCMTimeZero, c.speed, false);
        U::GetTimeRemapChannel(root)->setValue(kCMTimeZero, c.remap, false);
        clip.setEndCondition(c.endCondition, c.loopFrames);
        QVChannel* cache = U::GetDurationCacheChannel(root);
        cache->reset();
        ASSERT_FALSE(cache->isModified(true));
        U::FixLoadedRetimingState(root, frames(1));
        EXPECT_EQ(cache->getValueAsDouble(kCMTimeZero, 0.0), c.expected) << c.name;
    }
    // A cache the file carried stays; a curve without its retiming
    // extrapolation gets it back.
    Clip clip;
    QVChannel* cache = U::GetDurationCacheChannel(clip.root());
    cache->setValue(kCMTimeZero, 77, false);
    QVChannel* curve = U::GetRetimeFrameChannel(clip.root());
    Paramlink::setUseRetimingExtrapolation(*curve, false);
    U::FixLoadedRetimingState(clip.root(), frames(1));
    EXPECT_EQ(cache->getValueAsDouble(kCMTimeZero, 0.0), 77.0);
    EXPECT_TRUE(Paramlink::useRetimingExtrapolation(*curve));
    EXPECT_EQ(U::ValidateRetimingState(clip.root()), 0);
}

TEST(QVRetimingUtilKeyframes, BuiltCurvesAreTwoSmoothedKeysOnTheLine)
{
    Clip clip;
    clip.place(0, 0, 100);
    QVChannel* curve = U::GetRetimeFrameChannel(clip.root());
    const std::vector<QVKeyframe> keys = curve->getCurve()->getKeyframes();
    ASSERT_EQ(keys.size(), 2u);
    for (const QVKeyframe& key : keys)
        EXPECT_EQ(key.interpolation, kQVInterpolationBezier);
    EXPECT_DOUBLE_EQ(keys[0].outTangentTime, CMTimeGetSeconds(frames(100)) / 3);
    for (double f : {0.0, 17.0, 42.5, 99.0})
        EXPECT_DOUBLE_EQ(curve->getValueAsDouble(frames(f), 0.0), f + 1.0) << f;
    U::RootSet set;
    U::GetRootSetForSetTimeScale({clip.root()}, set);
    U::SetTimeScale(set, 0.5);
    EXPECT_EQ(curve->getCurve()->getKeyframes()[1].interpolation, kQVInterpolationBezier);
    EXPECT_DOUBLE_EQ(curve->getValueAsDouble(frames(34), 0.0), 18.0);

    // Reset: the identity from local time zero to the media's end (100
    // frames), not to the extent's (60).
    clip.place(0, 10, 50);
    U::ResetRetimeFrame(clip.root(), frames(1));
    const std::vector<QVKeyframe> reset = curve->getCurve()->getKeyframes();
    ASSERT_EQ(reset.size(), 2u);
    EXPECT_EQ(CMTimeCompare(reset[0].time, kCMTimeZero), 0);
    EXPECT_EQ(reset[0].value, 1.0);
    EXPECT_EQ(CMTimeCompare(reset[1].time, frames(100)), 0);
    EXPECT_DOUBLE_EQ(reset[1].value, 101.0);
}

TEST(QVRetimingUtilKeyframes, CopyConvertsValuesNotTimes)
{
    QVChannelDouble source(0.0, KWString("a"), nullptr, 1, 0);
    QVChannelDouble destination(0.0, KWString("b"), nullptr, 2, 0);
    source.setScale(2.0);
    destination.setScale(4.0);
    const std::uint64_t key = source.getCurve()->setKeyframe(frames(3), 8.0);
    source.getCurve()->setKeyframeInterpolation(key, kQVInterpolationBezier);
    source.getCurve()->setKeyframeTangents(key, -0.1, -2.0, 0.1, 2.0);
    source.setExtrapolation(kQVExtrapolationRepeat, 1);
    U::CopyChannelKeyframes(&source, &destination);
    const std::vector<QVKeyframe> keys = destination.getCurve()->getKeyframes();
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].time, frames(3));
    EXPECT_EQ(keys[0].value, 4.0);
    EXPECT_EQ(keys[0].inTangentValue, -1.0);
    EXPECT_EQ(keys[0].outTangentTime, 0.1);
    EXPECT_EQ(keys[0].interpolation, kQVInterpolationBezier);
    EXPECT_EQ(destination.getExtrapolation(1), kQVExtrapolationRepeat);
}

TEST(QVRetimingUtilKeyframes, OffsetAndScaleWalksLeaveFlaggedChannelsAlone)
{
    NodeTestScene scene{nullptr, CMTimeMake(1, 30)};
    auto* node = new TestNode("n");
    scene.addRootNode(node);
    QVChannelObjectRoot* root = node->getRootChannel();
    root->setTimeExtent(KWTimeRange(frames(0), frames(30)), true);
    auto* folder = new QVChannelFolder(nullptr, KWString("folder"), root, 9010, 0);
    addValueChannel(folder, 9011);
    addValueChannel(root, 9012);
    std::vector<QVChannel*> channels;
    valueChannels(root, channels);
    ASSERT_GE(channels.size(), 2u);
    channels[0]->getCurve()->setKeyframe(frames(10), 1.0);
    channels[1]->getCurve()->setKeyframe(frames(10), 1.0);
    channels[1]->setFlag(kQVChannelFlagNotRetimed);
    U::OffsetKeyframesAndMarkers(root, frames(5));
    EXPECT_EQ(channels[0]->getCurve()->getKeyframes()[0].time, frames(15));
    EXPECT_EQ(channels[1]->getCurve()->getKeyframes()[0].time, frames(10));
    U::ScaleKeyframesRecursive(root, kCMTimeZero, frames(3), 2.0);
    EXPECT_EQ(channels[0]->getCurve()->getKeyframes()[0].time, frames(33));
    EXPECT_EQ(channels[1]->getCurve()->getKeyframes()[0].time, frames(10));
    // No move, no change.
    U::MoveTimeOffset(root, root->getTimeOffset());
    EXPECT_EQ(channels[0]->getCurve()->getKeyframes()[0].time, frames(33));
}

TEST(QVRetimingUtilKeyframes, MovingTheTimeOffsetMovesTheMarkersInTimeOrder)
{
    NodeTestScene scene{nullptr, CMTimeMake(1, 30)};
    auto* node = new TestNode("n");
    scene.addRootNode(node);
    QVChannelObjectRoot* root = node->getRootChannel();
    root->setTimeExtent(KWTimeRange(frames(0), frames(30)), true);
    auto* markers = new QVTimeMarkerSet;
    for (double f : {2.0, 12.0, 20.0})
        markers->insert(QVTimeMarker(frames(f)));
    root->setTimeMarkers(markers);
    auto markerFrames = [root] {
        std::vector<double> out;
        for (const QVTimeMarker& marker : *root->getTimeMarkers())
            out.push_back(inFrames(marker.range.start));
        return out;
    };
    U::MoveTimeOffset(root, frames(-5));
    EXPECT_EQ(root->getTimeOffset(), frames(-5));
    EXPECT_EQ(markerFrames(), (std::vector<double>{-3, 7, 15}));
    U::MoveTimeOffset(root, frames(-5));
    EXPECT_EQ(markerFrames(), (std::vector<double>{-3, 7, 15})) << "the same offset moves nothing";
    // The plain extent setter moves them with the offset; the interactive
    // one leaves them.
    U::SetTimeOffsetAndExtentInteractive(root, frames(0), KWTimeRange(frames(0), frames(30)), frames(1));
    EXPECT_EQ(markerFrames(), (std::vector<double>{-3, 7, 15}));
    U::SetTimeOffsetAndExtent(root, frames(4), KWTimeRange(frames(0), frames(30)), frames(1));
    EXPECT_EQ(root->getTimeOffset(), frames(4));
    EXPECT_EQ(markerFrames(), (std::vector<double>{1, 11, 19}));
}

TEST(QVRetimingUtilKeyframes, WithoutAnEndConditionTheLoopOffsetIsTheLargestAllowed)
{
    // 100 media frames, the extent from local frame 10 for 60 frames.
    struct Case {
        int endCondition;
        double asked;
        double loopOffset, loopFrames, secondValue;
    };
    const Case cases[] = {
        {0, 20, 60, 0, 71},    // the given offset is ignored: duration − maximum
        {1, 20, 20, 40, 31},   // kept
        {1, 0.5, 1, 59, 12},   // below one frame
        {1, 80, 60, 0, 71},    // past the maximum
        {1, 20.7, 20, 40, 31}, // floored to frames
    };
    for (const Case& c : cases) {
        Clip clip;
        clip.place(0, 10, 60);
        U::GetEndConditionChannel(clip.root())->setValue(kCMTimeZero, c.endCondition, false);
        U::PreserveLoopOffset(clip.root(), frames(c.asked), frames(1));
        EXPECT_EQ(U::GetLoopDurationChannel(clip.root())->getValueAsDouble(kCMTimeZero, 0.0), c.loopFrames)
            << c.endCondition << " " << c.asked;
        const std::vector<QVKeyframe> keys = U::GetRetimeFrameChannel(clip.root())->getCurve()->getKeyframes();
        ASSERT_EQ(keys.size(), 2u);
        EXPECT_EQ(inFrames(keys[0].time), 10.0);
        EXPECT_EQ(keys[0].value, 11.0);
        EXPECT_EQ(inFrames(keys[1].time), 10.0 + c.loopOffset) << c.endCondition << " " << c.asked;
        EXPECT_DOUBLE_EQ(keys[1].value, c.secondValue) << c.endCondition << " " << c.asked;
    }
}

} // namespace qvretimingtimingtest
