// The registered retiming examiners: each one made joins the list, each one
// destroyed leaves it, and the utility takes the first answer that is not
// null.

#include "Talvex/CompositorObject/QVSceneNodeTestKit.h"

#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/Retiming/QVRetimingUtil.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFolder.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace qvnodetest;

namespace {

/// Answers the time scale and the timing group of one root only.
class OneRootExaminer : public QVRetimingUtil::RetimingExaminer {
public:
    OneRootExaminer(QVChannelObjectRoot* root, QVChannel* scale, QVChannelFolder* group)
        : _root(root), _scale(scale), _group(group)
    {
    }
    QVChannel* getTimeScaleChannel(QVChannelObjectRoot* root) override { return root == _root ? _scale : nullptr; }
    QVChannelFolder* getTimingGroupChannel(QVChannelObjectRoot* root) override
    {
        return root == _root ? _group : nullptr;
    }

private:
    QVChannelObjectRoot* _root;
    QVChannel* _scale;
    QVChannelFolder* _group;
};

int listLength()
{
    int n = 0;
    for (auto* e = QVRetimingUtil::sHead; e; e = e->next)
        ++n;
    return n;
}

bool listed(const QVRetimingUtil::RetimingExaminer* examiner)
{
    for (auto* e = QVRetimingUtil::sHead; e; e = e->next)
        if (e == examiner)
            return true;
    return false;
}


/// Serves one root the roles of `roles`, each a double channel of its own.
class SubsetExaminer : public QVRetimingUtil::RetimingExaminer {
public:
    enum Role { kScale, kReverse, kRemap, kEndCondition, kLoop, kDurationCache, kRoles };

    SubsetExaminer(QVChannelObjectRoot* root, const std::string& roles) : _root(root), _holder(nullptr, KWString("holder"), 1)
    {
        static const char kLetters[kRoles + 1] = "svrelc";
        for (int r = 0; r < kRoles; ++r)
            _channels[r] = roles.find(kLetters[r]) != std::string::npos
                               ? new QVChannelDouble(r == kScale ? 1.0 : 0.0, KWString(std::string(1, kLetters[r])), &_holder,
                                                     std::uint32_t(10 + r), 0)
                               : nullptr;
    }
    QVChannel* channel(Role r) const { return _channels[r]; }
    QVChannel* getTimeScaleChannel(QVChannelObjectRoot* root) override { return mine(root, kScale); }
    QVChannel* getTimeReverseChannel(QVChannelObjectRoot* root) override { return mine(root, kReverse); }
    QVChannel* getTimeRemapChannel(QVChannelObjectRoot* root) override { return mine(root, kRemap); }
    QVChannel* getEndConditionChannel(QVChannelObjectRoot* root) override { return mine(root, kEndCondition); }
    QVChannel* getLoopDurationChannel(QVChannelObjectRoot* root) override { return mine(root, kLoop); }
    QVChannel* getDurationCacheChannel(QVChannelObjectRoot* root) override { return mine(root, kDurationCache); }

private:
    QVChannel* mine(QVChannelObjectRoot* root, Role r) const { return root == _root ? _channels[r] : nullptr; }
    QVChannelObjectRoot* _root;
    QVChannelFolder _holder;
    QVChannel* _channels[kRoles] = {};
};

} // namespace

TEST(QVRetimingExaminer, MakingAndDestroyingKeepTheListWhole)
{
    const int before = listLength();
    auto first = std::make_unique<QVRetimingUtil::RetimingExaminer>();
    auto second = std::make_unique<QVRetimingUtil::RetimingExaminer>();
    auto third = std::make_unique<QVRetimingUtil::RetimingExaminer>();
    EXPECT_EQ(listLength(), before + 3);
    EXPECT_TRUE(listed(first.get()) && listed(second.get()) && listed(third.get()));

    second.reset(); // from the middle
    EXPECT_EQ(listLength(), before + 2);
    EXPECT_TRUE(listed(first.get()) && listed(third.get()));
    for (auto* e = QVRetimingUtil::sHead; e; e = e->next) {
        if (e->next) {
            EXPECT_EQ(e->next->previous, e) << "every link points back";
        }
    }

    third.reset();
    first.reset();
    EXPECT_EQ(listLength(), before);
}

TEST(QVRetimingExaminer, TheFirstAnswerThatIsNotNullIsTaken)
{
    TestNode node("n");
    TestNode other("o");
    QVChannelObjectRoot* root = node.getRootChannel();
    QVChannelFolder holder(nullptr, KWString("holder"), 1);
    auto* mine = new QVChannelDouble(1.0, KWString("scale"), &holder, 2, 0);
    auto* group = new QVChannelFolder(nullptr, KWString("group"), &holder, 3, 0);

    EXPECT_EQ(QVRetimingUtil::GetTimeScaleChannel(root), nullptr) << "no examiner serves a plain node";
    {
        const QVRetimingUtil::RetimingExaminer silent; // answers null for every root
        OneRootExaminer examiner(root, mine, group);
        EXPECT_EQ(QVRetimingUtil::GetTimeScaleChannel(root), mine);
        EXPECT_EQ(QVRetimingUtil::GetTimingGroupChannel(root), group);
        EXPECT_EQ(QVRetimingUtil::GetTimeScaleChannel(other.getRootChannel()), nullptr);
        EXPECT_EQ(QVRetimingUtil::GetTimeRemapChannel(root), nullptr) << "a role nobody answers";
        EXPECT_EQ(QVRetimingUtil::GetTimeScaleChannel(nullptr), nullptr);
    }
    EXPECT_EQ(QVRetimingUtil::GetTimeScaleChannel(root), nullptr) << "a destroyed examiner is asked no more";
    EXPECT_EQ(QVRetimingUtil::GetTimingGroupChannel(root), nullptr);
}

TEST(QVRetimingExaminer, CapabilitiesAndValuesFollowTheChannelsThatAnswer)
{
    NodeTestScene scene{nullptr, CMTimeMake(1, 30)};
    auto* node = new TestNode("n");
    scene.addRootNode(node);
    QVChannelObjectRoot* root = node->getRootChannel();
    using E = SubsetExaminer;
    struct Case {
        const char* roles; // s scale, v reverse, r remap, e end condition, l loop, c duration cache
        bool simple, full;
        double speed;                 // GetTimeScale with a stored speed of 2
        std::uint32_t flagsRemap1;    // natural-duration flags with remap 1 and end condition 1
        std::uint32_t flagsRemap2;    // the same with remap 2
    };
    const Case cases[] = {
        {"", false, false, 1.0, 0, 0},
        {"sl", false, false, 1.0, 0, 0},       // no end condition: the stored speed is not read
        {"se", false, false, 1.0, 0, 0},       // no loop duration
        {"sel", true, false, 2.0, 4, 4},       // simple only
        {"selr", true, false, 2.0, 4, 4},      // an audio track: no reverse, no duration cache
        {"selrv", true, false, 2.0, 4, 4},     // no duration cache
        {"selrvc", true, true, 2.0, 6, 4},     // full; only remap 1 frees the length
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.roles);
        E examiner(root, c.roles);
        EXPECT_EQ(QVRetimingUtil::CanRetimeSimple(root), c.simple);
        EXPECT_EQ(QVRetimingUtil::CanRetimeSimple(static_cast<QVSceneNode*>(node)), c.simple);
        EXPECT_EQ(QVRetimingUtil::CanRetimeFull(root), c.full);
        EXPECT_EQ(QVRetimingUtil::CanRetimeFull(static_cast<QVSceneNode*>(node)), c.full);
        // Before any value is set: the defaults.
        EXPECT_EQ(QVRetimingUtil::GetTimeScale(root), 1.0);
        EXPECT_EQ(QVRetimingUtil::GetTimeRemap(root), 0);
        EXPECT_EQ(QVRetimingUtil::GetEndCondition(root), 0);
        EXPECT_FALSE(QVRetimingUtil::IsReversed(root));
        EXPECT_EQ(QVRetimingUtil::GetLoopDuration(root), kCMTimeZero);
        if (QVChannel* scale = examiner.channel(E::kScale))
            scale->setValue(kCMTimeZero, 2.0, false);
        EXPECT_EQ(QVRetimingUtil::GetTimeScale(root), c.speed);
        EXPECT_EQ(QVRetimingUtil::GetEffectiveTimeScale(root), c.speed);
        if (QVChannel* loop = examiner.channel(E::kLoop)) {
            loop->setValue(kCMTimeZero, 12.0, false);
            EXPECT_EQ(QVRetimingUtil::GetLoopDuration(root), CMTimeMake(12, 30));
        }
        if (QVChannel* reverse = examiner.channel(E::kReverse)) {
            reverse->setValue(kCMTimeZero, 1.0, false);
            EXPECT_TRUE(QVRetimingUtil::IsReversed(root));
        }
        if (QVChannel* ending = examiner.channel(E::kEndCondition))
            ending->setValue(kCMTimeZero, 1.0, false);
        if (QVChannel* remap = examiner.channel(E::kRemap)) {
            remap->setValue(kCMTimeZero, 1.0, false);
            EXPECT_EQ(QVRetimingUtil::GetTimeRemap(root), 1);
            EXPECT_EQ(QVRetimingUtil::GetRetimeNaturalDurationFlags(root), c.flagsRemap1);
            remap->setValue(kCMTimeZero, 2.0, false);
            EXPECT_EQ(QVRetimingUtil::GetRetimeNaturalDurationFlags(root), c.flagsRemap2);
        } else {
            EXPECT_EQ(QVRetimingUtil::GetRetimeNaturalDurationFlags(root), c.flagsRemap1);
        }
    }
    // With no examiner left every reader gives its default again.
    EXPECT_FALSE(QVRetimingUtil::CanRetimeSimple(root));
    EXPECT_EQ(QVRetimingUtil::GetRetimeNaturalDurationFlags(root), 0u);
    EXPECT_EQ(QVRetimingUtil::GetTimingGroupChannel(root), nullptr) << "a plain node has no timing folder";
    // An element that no examiner serves still gives its timing folder.
    QVGroup group(nullptr, KWString("group"), 0);
    auto* groupRoot = dynamic_cast<QVChannelObjectRoot*>(group.getRootChannel());
    ASSERT_NE(groupRoot, nullptr);
    EXPECT_EQ(QVRetimingUtil::GetTimeScaleChannel(groupRoot), nullptr);
    EXPECT_EQ(QVRetimingUtil::GetTimingGroupChannel(groupRoot), &group.getTimingFolder());
}
