/*
 * Runs the retiming helpers on a scene of three root nodes at 30 frames per second. A test has a
 * root set collected from chosen roots, with or without their linked partners, hands that set to
 * the call that moves the in or out point, and reads the result back from the root channels. The
 * set maps a root channel to its time offset and extent as collected, so collecting comes after
 * the roots are set up.
 */
#include "Talvex/CompositorObject/QVSceneNodeTestKit.h"

#include <Talvex/Retiming/QVRetimingUtil.h>

#include <gtest/gtest.h>

using namespace qvnodetest;

namespace {

// A partner joins the set only when both ends of the link carry this flag and the caller asks for
// partners.
constexpr std::uint32_t kLinkOn = 0x4000;

CMTime frames(std::int64_t n) { return CMTimeMake(n, 30); }

class QVRetimingUtilTest : public ::testing::Test {
protected:
    NodeTestScene scene{nullptr, CMTimeMake(1, 30)};
    // Members are initialised in declaration order, so scene must stay above the nodes: add()
    // already uses it here.
    TestNode* a = add("a", 30, 60); // frames 30 to 89
    TestNode* b = add("b", 0, 300);
    TestNode* c = add("c", 10, 20);

    TestNode* add(const char* name, std::int64_t start, std::int64_t duration)
    {
        auto* node = new TestNode(name);
        scene.addRootNode(node);
        root(node)->setTimeExtent(KWTimeRange(frames(start), frames(duration)), true);
        return node;
    }
    static QVChannelObjectRoot* root(QVSceneNode* node) { return node->getRootChannel(); }
    static KWTimeRange extent(QVSceneNode* node) { return root(node)->getTimeExtent(); }
};

TEST_F(QVRetimingUtilTest, TheSetHoldsTheRootsAndTheirLinkedPartners)
{
    a->addLinkedID(b->getInstanceID());
    a->addLinkedID(c->getInstanceID());
    root(a)->setFoldFlag(kLinkOn);
    root(b)->setFoldFlag(kLinkOn); // c's link is off: it stays out
    root(a)->setTimeOffset(frames(5), true);

    QVRetimingUtil::RootSet set;
    set[root(c)] = {};
    QVRetimingUtil::GetRootSetForSetOffset({root(a), nullptr}, set, true);
    // The entry for c put in beforehand is gone and the null root is skipped, which leaves a and
    // its partner b.
    ASSERT_EQ(set.size(), 2u);
    EXPECT_TRUE(set.count(root(b)));
    EXPECT_EQ(set[root(a)].timeOffset, frames(5));
    EXPECT_EQ(set[root(a)].timeExtent, KWTimeRange(frames(30), frames(60)));

    QVRetimingUtil::GetRootSetForSetEnd({root(a)}, set, false);
    EXPECT_EQ(set.size(), 1u);
    // A link switched off on the root itself takes no partner along.
    root(a)->resetFoldFlag(kLinkOn);
    QVRetimingUtil::GetRootSetForSetOffset({root(a)}, set, true);
    EXPECT_EQ(set.size(), 1u);
}

TEST_F(QVRetimingUtilTest, InAndOutPointsMoveKeepingTheOtherEnd)
{
    struct Case {
        const char* name;
        bool in;
        std::int64_t time;     // frames
        std::int64_t start;    // expected, frames
        std::int64_t duration; // expected, frames
    };
    // An extent's end is exclusive, an out point inclusive. In point 40: the end stays at 90, so
    // 90 − 40 = 50 frames remain. Out point 59: the start stays at 30, so 59 − 30 + 1 = 30 frames
    // remain.
    const Case cases[] = {
        {"in point later", true, 40, 40, 50},
        {"in point earlier", true, 0, 0, 90},
        {"in point on the last frame", true, 89, 89, 1},
        {"in point past the end: one frame left", true, 200, 89, 1},
        {"out point earlier", false, 59, 30, 30},
        {"out point later", false, 119, 30, 90},
        {"out point on the first frame", false, 30, 30, 1},
        {"out point before the start: one frame left", false, 0, 30, 1},
    };
    for (const Case& c : cases) {
        // Every case starts from the same extent, since the one before has moved it.
        root(a)->setTimeExtent(KWTimeRange(frames(30), frames(60)), true);
        root(a)->setTimeOffset(frames(7), true);
        QVRetimingUtil::RootSet set;
        if (c.in) {
            QVRetimingUtil::GetRootSetForSetOffset({root(a)}, set, false);
            QVRetimingUtil::SetOffset(set, frames(c.time), false, frames(1));
        } else {
            QVRetimingUtil::GetRootSetForSetEnd({root(a)}, set, false);
            QVRetimingUtil::SetEnd(set, frames(c.time), false, frames(1));
        }
        EXPECT_EQ(extent(a), KWTimeRange(frames(c.start), frames(c.duration))) << c.name;
        EXPECT_EQ(root(a)->getTimeOffset(), frames(7)) << c.name << ": the offset stays";
    }
}

TEST_F(QVRetimingUtilTest, LinkedPartnersTakeTheSamePoint)
{
    a->addLinkedID(b->getInstanceID());
    root(a)->setFoldFlag(kLinkOn);
    root(b)->setFoldFlag(kLinkOn);
    QVRetimingUtil::RootSet set;
    QVRetimingUtil::GetRootSetForSetOffset({root(a)}, set, true);
    QVRetimingUtil::SetOffset(set, frames(45), false, frames(1));
    EXPECT_EQ(extent(a), KWTimeRange(frames(45), frames(45)));
    // The partner keeps its own end, not that of a: 300 − 45 = 255 frames.
    EXPECT_EQ(extent(b), KWTimeRange(frames(45), frames(255)));
    EXPECT_EQ(extent(c), KWTimeRange(frames(10), frames(20)));
}

TEST_F(QVRetimingUtilTest, SetTimeOffsetAndExtentSetsBothOrNothing)
{
    const KWTimeRange moved(frames(60), frames(60));
    QVRetimingUtil::SetTimeOffsetAndExtentInteractive(root(a), frames(30), moved, frames(1));
    EXPECT_EQ(root(a)->getTimeOffset(), frames(30));
    EXPECT_EQ(extent(a), moved);

    // Only the offset changes: the extent stays as given.
    QVRetimingUtil::SetTimeOffsetAndExtentInteractive(root(a), frames(-3), moved, frames(1));
    EXPECT_EQ(root(a)->getTimeOffset(), frames(-3));
    EXPECT_EQ(extent(a), moved);
    // A null root must be accepted; no expectation follows, the call just has to return.
    QVRetimingUtil::SetTimeOffsetAndExtentInteractive(nullptr, frames(1), moved, frames(1)); // nothing
}

} // namespace
