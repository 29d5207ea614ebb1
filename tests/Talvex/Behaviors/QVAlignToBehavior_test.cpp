// The align-to behaviour: its alignment table, the mix factor of every
// transition (with spans of 0 and below), exact right-angle rotations, and
// the solution in a scene, also evaluated on two threads at once.

#include "../CompositorObject/QVSceneCommandTestKit.h"

#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Behaviors/QVAlignToBehavior.h>
#include <Talvex/Channels/QVChanTransformNodeRef.h>
#include <Talvex/Document/QVDocument.h>

#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelPositionPercent.h>
#include <paramlink/QVChannelUint32.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

using namespace qvcmdtest;

namespace {

using Align = QVAlignToBehavior;

// A point is a share of the bounds, x from the left and y from the bottom: (0, 0) is the bottom
// left corner and (1, 1) the top right. The shares 0, 0.5 and 1 are exact in a double, so they are
// compared without a tolerance.
TEST(QVAlignToTablesTest, AlignmentPoints)
{
    struct Case {
        int tag;
        double x, y;
        int bounds;
    };
    // Tags outside the table's range, such as 99 and −1, get the same answer as tag 0: the centre,
    // with bounds type 3.
    const std::vector<Case> cases = {
        {0, 0.5, 0.5, 3},  {1, 0.5, 0.5, 3},  {2, 0, 0.5, 3},    {3, 1, 0.5, 3},  {4, 0.5, 1, 3},
        {5, 0.5, 0, 3},    {6, 0.5, 0.5, 3},  {7, 0, 1, 3},      {8, 1, 1, 3},    {9, 0, 0, 3},
        {10, 1, 0, 3},     {11, 0.5, 0.5, 3}, {13, 0.5, 0.5, 3}, {14, 0, 0, 1},   {15, 0.5, 0, 1},
        {16, 1, 0, 1},     {17, 0, 1, 1},     {19, 1, 1, 1},     {20, 0, 1, 0},   {22, 1, 1, 0},
        {23, 0, 0, 0},     {25, 1, 0, 0},     {26, 0, 1, 2},     {27, 0.5, 1, 2}, {28, 1, 1, 2},
        {29, 0.5, 0.5, 3}, {33, 0.5, 0.5, 3}, {99, 0.5, 0.5, 3}, {-1, 0.5, 0.5, 3},
    };
    for (const Case& c : cases) {
        const Align::AlignmentPoint p = Align::alignmentPoint(c.tag);
        EXPECT_EQ(p.x, c.x) << c.tag;
        EXPECT_EQ(p.y, c.y) << c.tag;
        EXPECT_EQ(p.boundsType, c.bounds) << c.tag;
        EXPECT_EQ(Align::getBoundsType(c.tag), c.bounds) << c.tag;
        // Tags 12 and 34 stand apart: they are recognised by a flag and are checked separately
        // below.
        EXPECT_FALSE(p.custom || p.pivot) << c.tag;
    }
    EXPECT_TRUE(Align::alignmentPoint(12).custom);
    EXPECT_TRUE(Align::alignmentPoint(34).pivot);
    // The list offered depends on the argument: 2 leaves tag 0 alone, while 0 and 1 give 14 and 20
    // tags.
    EXPECT_EQ(Align::alignmentTags(2), std::vector<std::int32_t>{0});
    EXPECT_EQ(Align::alignmentTags(0).size(), 14u);
    EXPECT_EQ(Align::alignmentTags(1).size(), 20u);
}

// The mix factor says how far the result has moved from the incoming value (0) to the aligned one
// (1).
TEST(QVAlignToTablesTest, MixFactors)
{
    // Extent 0..2 s, frames of 0.1 s: span = 2 − 0.1 − 0.1·offset.
    const CMTime start = kCMTimeZero;
    const CMTime duration = CMTimeMake(2, 1);
    // With no End Offset the span is 1.9 s, so the linear transition at 0.95 s gives 0.95 / 1.9 =
    // 0.5.
    const CMTime frame = CMTimeMake(1, 10);
    struct Case {
        int transition;
        double t;
        double endOffset;
        double expected;
    };
    const std::vector<Case> cases = {
        {0, 0.0, 0, 1.0},   {7, 0.5, 0, 1.0},
        {1, 0.0, 0, 0.0},   {1, 0.95, 0, 0.5},   {1, 1.9, 0, 1.0},  {1, 1.95, 0, 1.0}, // past the span: clamped
        {1, 0.9, 9, 0.9},                                                             // span 2 − 0.1 − 0.9 = 1
        {1, 0.3, 19, 1.0},  {1, 0.0, 19, 1.0},                                         // span 0: fully mixed
        {1, 0.0, 50, 1.0},  {4, 0.0, 50, 1.0},                                         // negative span: fully mixed
        {2, 0.0, 0, 0.0},   {2, 1.9, 0, 1.0},    {3, 0.0, 0, 0.0},  {3, 1.9, 0, 1.0},
        {4, 0.95, 0, 0.5},  {5, 1.9, 0, 1.0},    {6, 0.0, 0, 0.0},
        {2, 5.0, 0, 1.0},   {6, -1.0, 0, 0.0},                                         // clamped before easing
    };
    for (const Case& c : cases) {
        // The last argument, 0.3, is the custom mix factor. None of these rows expects it, so a
        // transition that used it by mistake would show up.
        const double m = Align::mixFactor(c.transition, CMTimeMakeWithSeconds(c.t, 1000), start, duration, frame,
                                          c.endOffset, 0.3);
        EXPECT_NEAR(m, c.expected, 1e-12) << "transition " << c.transition << " at " << c.t << " offset "
                                          << c.endOffset;
    }
    // Transition 8 returns the custom factor whatever the time; here it gives 0.3 at the very
    // start, where the linear one gives 0.
    EXPECT_DOUBLE_EQ(Align::mixFactor(8, kCMTimeZero, start, duration, frame, 0, 0.3), 0.3);
    // Eased transitions are monotone between 0 and 1.
    for (int transition = 2; transition <= 6; ++transition) {
        // Starts below the range so that the first sample passes the comparison.
        double previous = -1;
        for (int i = 0; i <= 100; ++i) {
            // A hundred steps of 0.019 s cover the span of 1.9 s exactly, from its start to its
            // end.
            const double m = Align::mixFactor(transition, CMTimeMakeWithSeconds(0.019 * i, 1000), start, duration,
                                              frame, 0, 0);
            EXPECT_GE(m, previous) << transition;
            EXPECT_GE(m, 0.0);
            EXPECT_LE(m, 1.0);
            previous = m;
        }
    }
}

// The cosine of π/2 in doubles is about 6e-17, not 0. Comparing with EXPECT_EQ therefore demands
// that right angles give true zeros and ones, which plain sines and cosines would not.
TEST(QVAlignToTablesTest, RightAnglesRotateExactly)
{
    const double half = 3.14159265358979323846 / 2;
    struct Case {
        double rx, ry, rz;
        // Expected rotated identity (upper 3x3, row major).
        double m[9];
    };
    // A quarter turn about Z has the rows (0, −1, 0) and (1, 0, 0), which send the X axis to Y for
    // column vectors. Three quarter turns must equal one turned back, as the fourth and last rows
    // show.
    const std::vector<Case> cases = {
        {0, 0, half, {0, -1, 0, 1, 0, 0, 0, 0, 1}},
        {half, 0, 0, {1, 0, 0, 0, 0, -1, 0, 1, 0}},
        {0, half, 0, {0, 0, 1, 0, 1, 0, -1, 0, 0}},
        {0, 0, -half, {0, 1, 0, -1, 0, 0, 0, 0, 1}},
        {0, 0, 2 * half, {-1, 0, 0, 0, -1, 0, 0, 0, 1}},
        {0, 0, 3 * half, {0, 1, 0, -1, 0, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        // A new matrix is the identity, so after the call it holds the rotation alone.
        KWMatrix44Tmpl<double> m;
        Align::rotateRows(m, c.rx, c.ry, c.rz);
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(m(r, k), c.m[3 * r + k]) << c.rx << " " << c.ry << " " << c.rz << " at " << r << k;
    }
    // Zero angles leave the matrix as it is, bit for bit.
    KWMatrix44Tmpl<double> m;
    // One entry off the diagonal makes this differ from the identity, so a call that reset the
    // matrix would be noticed.
    m(0, 1) = 0.25;
    KWMatrix44Tmpl<double> copy = m;
    Align::rotateRows(m, 0, 0, 0);
    EXPECT_TRUE(m == copy);
}

// One layer holds Target, left at the origin, and Source at (100, 50). The behaviour sits on
// Target and refers to Source, so with the default settings Target should land on (100, 50).
class QVAlignToBehaviorTest : public SceneCommandTest {
protected:
    void SetUp() override
    {
        layer = rootGroup("Layer");
        target = element(layer, "Target");
        source = element(layer, "Source");
        source->setTranslation(100, 50, 0, kCMTimeZero);
        behavior = new QVAlignToBehavior(&qvnodetest::behaviorFactory(), KWString("Align"), 0);
        target->addBehavior(behavior, nullptr);
        // The extent is 0 to 2 s. At 25 frames a second, a transition without End Offset has 2 −
        // 0.04 = 1.96 s to run.
        behavior->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(2, 1)));
        // The reference is set by object ID, and an ID of 0 stands for no source.
        behavior->getSourceChannel().setObjectID(source->getObjectID());
    }
    void TearDown() override
    {
        // Taken off the node before it is deleted, so that Target is not left holding a pointer to
        // a destroyed behaviour.
        target->removeBehavior(behavior);
        delete behavior;
    }

    // The three nodes are left to the scene; `behavior` is the one object TearDown() deletes.
    QVGroup* layer = nullptr;
    CmdTestElement* target = nullptr;
    CmdTestElement* source = nullptr;
    QVAlignToBehavior* behavior = nullptr;
};

TEST_F(QVAlignToBehaviorTest, TheTargetCentreSitsOnTheSourceCentre)
{
    ASSERT_EQ(behavior->getSourceObject(), source);
    ASSERT_EQ(behavior->getTargetObject(), target);
    const CMTime t = CMTimeMake(1, 2);
    // Indices 0 to 2 are position X, Y and Z. The incoming 7 must vanish completely, as the
    // default transition mixes fully.
    EXPECT_NEAR(behavior->solveNode(0, t, 0, 7.0), 100.0, 1e-9);
    EXPECT_NEAR(behavior->solveNode(1, t, 0, 7.0), 50.0, 1e-9);
    EXPECT_NEAR(behavior->solveNode(2, t, 0, 7.0), 0.0, 1e-9);
    // Other channels and times outside the extent pass the incoming value.
    EXPECT_EQ(behavior->solveNode(6, t, 0, 7.0), 7.0);
    // 3 s lies past the end of the 2 s extent.
    EXPECT_EQ(behavior->solveNode(0, CMTimeMake(3, 1), 0, 7.0), 7.0);
}

TEST_F(QVAlignToBehaviorTest, OffsetsAndAlignmentPointsMoveTheTarget)
{
    const CMTime t = CMTimeMake(1, 2);
    // The target's right edge on the source's left edge (bounds −10..10).
    behavior->getTargetAlignmentChannel().setValue(kCMTimeZero, 3);
    // Tag 3 is the middle of the right edge and tag 2 the middle of the left. The source's left
    // edge is at 100 − 10 = 90, and the target's centre lies 10 left of its own right edge, so it
    // goes to 80.
    behavior->getSourceAlignmentChannel().setValue(kCMTimeZero, 2);
    // Called after the alignments change and before solving. The transition and End Offset in the
    // next test take effect without it.
    behavior->dirty();
    EXPECT_NEAR(behavior->solveNode(0, t, 0, 0.0), 100.0 - 10.0 - 10.0, 1e-9);
    EXPECT_NEAR(behavior->solveNode(1, t, 0, 0.0), 50.0, 1e-9);
}

TEST_F(QVAlignToBehaviorTest, LinearTransitionMixesFromTheIncomingValue)
{
    behavior->getTransitionChannel().setValue(kCMTimeZero, 1);
    // At the start the factor is 0, so the incoming 20 comes through unchanged.
    EXPECT_NEAR(behavior->solveNode(0, kCMTimeZero, 0, 20.0), 20.0, 1e-9);
    // Half-way through the span (duration − one frame, 25 fps).
    const CMTime half = CMTimeMakeWithSeconds((2.0 - 0.04) / 2, 100000);
    // The factor is 0.98 / 1.96 = 0.5, which gives 20 + (100 − 20) × 0.5 = 60.
    EXPECT_NEAR(behavior->solveNode(0, half, 0, 20.0), 60.0, 1e-6);
    // A large End Offset leaves no span: aligned at once.
    behavior->getEndOffsetChannel().setValue(kCMTimeZero, 90u);
    // 90 frames are 3.6 s, more than the 1.96 s there are. The negative span counts as fully
    // mixed, even at time zero.
    EXPECT_NEAR(behavior->solveNode(0, kCMTimeZero, 0, 20.0), 100.0, 1e-9);
}

// A target aligned to its own descendant would follow something that moves with it, so such a
// choice is refused. Siblings and the parent are allowed.
TEST_F(QVAlignToBehaviorTest, TheSourcePickerRefusesTheTargetsDescendants)
{
    EXPECT_TRUE(behavior->canChanRefBeSetTo(&behavior->getSourceChannel(), source));
    EXPECT_TRUE(behavior->canChanRefBeSetTo(&behavior->getSourceChannel(), layer)) << "the target's parent";
    EXPECT_FALSE(behavior->canChanRefBeSetTo(&behavior->getSourceChannel(), behavior)) << "no transform node";
    // On the group, its own children are refused.
    auto* onGroup = new QVAlignToBehavior(&qvnodetest::behaviorFactory(), KWString("On group"), 0);
    // Once attached to the layer, the behaviour has the layer as its target, and Source, accepted
    // above as a sibling, becomes a descendant.
    layer->addBehavior(onGroup, nullptr);
    EXPECT_FALSE(onGroup->canChanRefBeSetTo(&onGroup->getSourceChannel(), source));
    // TearDown() knows nothing of this second behaviour, so the test removes and deletes it, in
    // the same order.
    layer->removeBehavior(onGroup);
    delete onGroup;
}

TEST_F(QVAlignToBehaviorTest, WithoutASourceEveryChannelKeepsItsValue)
{
    behavior->getSourceChannel().setObjectID(0);
    // Goes through the three position and the three rotation channels.
    for (std::uint32_t k = 0; k < 6; ++k)
        EXPECT_EQ(behavior->solveNode(k, CMTimeMake(1, 2), 0, 3.5), 3.5) << k;
}

// Two threads solve while a third keeps calling dirty(). With full mixing the answer does not
// depend on the time, so any other value means a solve saw a half-updated state.
TEST_F(QVAlignToBehaviorTest, ConcurrentSolvesOnTwoThreads)
{
    // Atomic because both workers add to it.
    std::atomic<int> wrong{0};
    auto work = [&](int offset) {
        for (int i = 0; i < 2000; ++i) {
            // Times run from 0 to 49/25 = 1.96 s, inside the 2 s extent, so each solve is active
            // and must give 100 for X or 50 for Y.
            const CMTime t = CMTimeMake((i + offset) % 50, 25);
            if (std::fabs(behavior->solveNode(static_cast<std::uint32_t>(i % 2), t, 0, 0.0) - (i % 2 ? 50.0 : 100.0)) >
                1e-9)
                wrong.fetch_add(1);
        }
    };
    std::thread a(work, 0);
    // The shift of 7 makes the threads ask for different times at the same step.
    std::thread b(work, 7);
    for (int i = 0; i < 200; ++i)
        behavior->dirty();
    // Both must end before the count is read, and before TearDown() deletes the behaviour they
    // use.
    a.join();
    b.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace

// What the target depends on must include whatever can move the source: for a group its members at
// any depth, for an element the groups that hold it.
TEST_F(QVAlignToBehaviorTest, AGroupSourceDependsOnTheMotionOfEverythingInIt)
{
    // Another group with a member and a nested group holding one more.
    QVGroup* outer = rootGroup("Outer");
    CmdTestElement* member = element(outer, "Member");
    auto* inner = make<QVGroup>(kCmdLayerClass, "Inner");
    outer->addDescendantBefore(inner, nullptr);
    CmdTestElement* deep = element(inner, "Deep");

    QVConstChannelList dependencies;
    // The node is passed in; the channel itself still refers to Source. The list thus has to
    // follow the argument.
    behavior->getEvalDepChansForRef(&behavior->getSourceChannel(), outer, dependencies);
    // Compares addresses: a node counts as found when its own transform folder is in the list.
    auto has = [&](QVTransformNode* node) {
        return std::find(dependencies.begin(), dependencies.end(), &node->getTransformFolder()) != dependencies.end();
    };
    EXPECT_TRUE(has(outer));
    EXPECT_TRUE(has(member));
    EXPECT_TRUE(has(inner));
    EXPECT_TRUE(has(deep));
    EXPECT_FALSE(has(target));
    EXPECT_TRUE(behavior->canChanRefBeSetTo(&behavior->getSourceChannel(), outer));

    // An element source brings its own motion and its owners', not its
    // siblings'.
    dependencies.clear();
    // Moving Outer carries Member along, so the owner belongs in the list. Inner and Deep can move
    // without changing Member.
    behavior->getEvalDepChansForRef(&behavior->getSourceChannel(), member, dependencies);
    EXPECT_TRUE(has(member));
    EXPECT_TRUE(has(outer));
    EXPECT_FALSE(has(inner));
    EXPECT_FALSE(has(deep));
}

TEST_F(QVAlignToBehaviorTest, CustomAlignmentsAreFractionsOfTheBounds)
{
    QVChannelPositionPercent& custom = behavior->getCustomSourceAlignmentChannel();
    // These channels hold shares of the bounds, not places in the scene.
    EXPECT_FALSE(custom.showsMotionPath());
    EXPECT_FALSE(behavior->getCustomTargetAlignmentChannel().showsMotionPath());
    double x = 0, y = 0;
    // Until it is set, a custom point is the centre.
    custom.getValue(kCMTimeZero, x, y);
    EXPECT_EQ(x, 0.5);
    EXPECT_EQ(y, 0.5);
    // The source's right edge, a quarter up from its bottom (bounds −10..10).
    behavior->getSourceAlignmentChannel().setValue(kCMTimeZero, 12);
    // Tag 12 makes the behaviour read this channel. On bounds of −10 to 10, the share 1 gives −10
    // + 20 = 10 and the share 0.25 gives −10 + 5 = −5.
    custom.setPosition(kCMTimeZero, 1.0, 0.25);
    behavior->dirty();
    const CMTime t = CMTimeMake(1, 2);
    EXPECT_NEAR(behavior->solveNode(0, t, 0, 0.0), 100.0 + 10.0, 1e-9);
    EXPECT_NEAR(behavior->solveNode(1, t, 0, 0.0), 50.0 - 5.0, 1e-9);
}

// The items offered for the source's alignment depend on the kind of source, so they are rebuilt
// when the source may have changed, and left alone otherwise.
TEST_F(QVAlignToBehaviorTest, NotificationsRefreshTheSourceAlignmentItems)
{
    QVChannelEnum& items = behavior->getSourceAlignmentChannel();
    QVNotificationManager* manager = scene->getDocument()->getNotificationManager();
    ASSERT_NE(manager, nullptr);
    // Tag 99 is not among the real items, so it shows whether the list was replaced.
    const std::vector<std::int32_t> stale{99};
    const std::vector<std::int32_t> fresh = Align::alignmentTags(0);
    struct Case {
        const char* what;
        unsigned flags;
        bool sourceModified;
        bool refreshed;
    };
    // Flag 0x10 refreshes by itself. Flags 0x8 and 0x4 do so here when the Source channel is among
    // the modified ones, and 0x1 does not even then.
    const Case cases[] = {
        {"source list changed", 0x10, false, true},
        {"structure changed, Source untouched", 0x8, false, false},
        {"structure changed, Source modified", 0x8, true, true},
        {"values changed, Source modified", 0x4, true, true},
        {"other flags, Source modified", 0x1, true, false},
    };
    for (const Case& c : cases) {
        // A delivered change forgets the channels it modified.
        manager->postNotification(kQVNotifyChangeDone);
        // Processing comes before the stale list is set, so that a refresh caused by it cannot be
        // mistaken for one made by notify() below.
        manager->processNotifications();
        items.setTags(stale);
        if (c.sourceModified)
            manager->willModifyChannel(&behavior->getSourceChannel(), 1);
        // Called directly, so that exactly the flags of this row arrive.
        behavior->notify(c.flags);
        EXPECT_EQ(items.getTags(), c.refreshed ? fresh : stale) << c.what;
    }
}

// A turn that source and target share through a common group already applies to the target, and
// adding it again would count it twice.
TEST_F(QVAlignToBehaviorTest, TheSourceRotationIsCountedFromTheGroupBothShare)
{
    const double degree = 3.14159265358979323846 / 180;
    // A new source waits for the running renders (they read the old one).
    EXPECT_TRUE(behavior->getSourceChannel().getWaitOnLink());
    // The setting must survive copying as well.
    EXPECT_TRUE(QVAlignToBehavior(*behavior, 0).getSourceChannel().getWaitOnLink());
    // The target stays in the layer; the source is in the layer itself or
    // in a group of its own beside it. Rotations about Z in degrees.
    QVGroup* other = rootGroup("Other");
    CmdTestElement* apart = element(other, "Apart");
    apart->setTranslation(100, 50, 0, kCMTimeZero);
    struct Case {
        const char* what;
        CmdTestElement* source;
        double layerTurn, otherTurn, sourceTurn;
        double wantTurn;
    };
    // In the first row the layer's 30° turn both nodes, leaving the source's 20°. In the third,
    // 30° of Other and 20° of Apart add up to 50°. In the last, the layer's 15° are not taken off.
    const Case cases[] = {
        // Both in one turned layer: only the source's own turn, once.
        {"shared group turned", source, 30, 0, 20, 20},
        {"shared group turned back", source, -45, 0, 10, 10},
        // In another group, the source's whole turn up to the scene.
        {"separate group turned", apart, 0, 30, 20, 50},
        {"both groups turned", apart, 15, 30, 20, 50},
    };
    for (const Case& c : cases) {
        // Both groups are set in every row, so no turn is left over from the row before.
        layer->setRotationZ(c.layerTurn * degree, kCMTimeZero);
        other->setRotationZ(c.otherTurn * degree, kCMTimeZero);
        c.source->setRotationZ(c.sourceTurn * degree, kCMTimeZero);
        behavior->getSourceChannel().setObjectID(c.source->getObjectID());
        behavior->dirty();
        const CMTime t = CMTimeMake(1, 2);
        // Index 5 is the rotation about Z, in radians; 3 and 4 are those about X and Y and must
        // stay 0.
        EXPECT_NEAR(behavior->solveNode(5, t, 0, 0.0), c.wantTurn * degree, 1e-9) << c.what;
        EXPECT_NEAR(behavior->solveNode(3, t, 0, 0.0), 0.0, 1e-9) << c.what;
        EXPECT_NEAR(behavior->solveNode(4, t, 0, 0.0), 0.0, 1e-9) << c.what;
        if (c.source == source) {
            // The centre lands on the source's, in the layer's own space.
            EXPECT_NEAR(behavior->solveNode(0, t, 0, 0.0), 100.0, 1e-9) << c.what;
            EXPECT_NEAR(behavior->solveNode(1, t, 0, 0.0), 50.0, 1e-9) << c.what;
        }
    }
}

TEST_F(QVAlignToBehaviorTest, AGroupSourceIsMeasuredWithItsTransparentMembers)
{
    // A group of two: one seen at the origin, one faded out to its right
    // (each 20 wide). The source's right edge is the faded member's.
    QVGroup* pair = rootGroup("Pair");
    CmdTestElement* seen = element(pair, "Seen");
    // Centred at 100 and 20 wide, this member reaches from 90 to 110.
    CmdTestElement* faded = element(pair, "Faded", 100.0);
    faded->setOpacity(0.0, kCMTimeZero);
    for (QVSceneNode* node : {static_cast<QVSceneNode*>(pair), static_cast<QVSceneNode*>(seen),
                              static_cast<QVSceneNode*>(faded)})
        node->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(2, 1)), true);
    // Target keeps its centre alignment, so its centre goes to the source's right edge: 110 with
    // the faded member counted, 10 without it.
    behavior->getSourceChannel().setObjectID(pair->getObjectID());
    behavior->getSourceAlignmentChannel().setValue(kCMTimeZero, 3);
    behavior->dirty();
    const CMTime t = CMTimeMake(1, 2);
    EXPECT_NEAR(behavior->solveNode(0, t, 0, 0.0), 110.0, 1e-9);
    EXPECT_NEAR(behavior->solveNode(1, t, 0, 0.0), 0.0, 1e-9);

    // An ordinary bounds query leaves the faded member out; the switch of
    // the render state brings it in.
    KWRect<double> bounds(0, 0, -1, -1);
    QVRenderState state(t);
    pair->getBounds(&bounds, state);
    EXPECT_NEAR(bounds.x + bounds.width, 10.0, 1e-9);
    // The same state object is used for both queries, so this switch is the one difference between
    // them.
    state.setIncludeTransparentInBounds(true);
    // Set back to its starting value so that the first result cannot carry over into the second.
    bounds = KWRect<double>(0, 0, -1, -1);
    pair->getBounds(&bounds, state);
    EXPECT_NEAR(bounds.x + bounds.width, 110.0, 1e-9);
}

TEST_F(QVAlignToBehaviorTest, AFixedFrameReadsTheSourceAtThatShareOfItsDuration)
{
    // The fixed frame is a share of the source's duration, so the source needs a known extent.
    source->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(2, 1)), true);
    QVCurve* x = source->getPositionChannel().getX().getCurve();
    // The expected values below are read from this channel, not computed as 100 × s, so the test
    // does not depend on how the curve runs between its keyframes.
    x->setKeyframe(kCMTimeZero, 0.0);
    x->setKeyframe(CMTimeMake(2, 1), 200.0);
    behavior->dirty();
    // Following the current time: the source where it is at that time.
    for (double s : {0.3, 1.5}) {
        const CMTime t = CMTimeMakeWithSeconds(s, 100000);
        EXPECT_NEAR(behavior->solveNode(0, t, 0, 0.0), source->getPositionChannel().getX().getValueAsDouble(t), 1e-6)
            << s;
    }
    // A fixed frame at 50 %: start + (duration − one frame) × 0.5 = 0.98 s
    // in frames of 1/25 s, whatever the time.
    behavior->getFrameAlignmentChannel().setValue(kCMTimeZero, 1);
    // The share is given as 0.5, not as 50.
    behavior->getSourceFrameChannel().setValue(kCMTimeZero, 0.5);
    behavior->dirty();
    // 0.98 s is not a whole number of ticks at this scale: 256901.12 becomes 256901. A time
    // rounded at another scale could differ by more than the tolerance below.
    const double fixed = source->getPositionChannel().getX().getValueAsDouble(CMTimeMakeWithSeconds(0.98, 0x40000));
    for (double s : {0.3, 1.5})
        EXPECT_NEAR(behavior->solveNode(0, CMTimeMakeWithSeconds(s, 100000), 0, 0.0), fixed, 1e-6) << s;
}

TEST_F(QVAlignToBehaviorTest, TheInspectorShowsWhatTheChoicesUse)
{
    // A control counts as shown when its hidden-for-now flag is clear.
    auto shown = [](QVChannelBase& c) { return !c.testFlag(kQVChannelFlagHiddenForNow); };
    struct Case {
        int target, source, frame, transition;
        bool customTarget, customSource, sourceFrame, customMix, endOffset;
    };
    // Alignment 12 brings up its custom point, and frame choices 1 and 2 the source frame.
    // Transition 8 shows the custom mix. End Offset appears for 1 and 4, which run over a span,
    // and not for 0 and 8.
    const Case cases[] = {
        {0, 0, 0, 0, false, false, false, false, false},
        {12, 0, 0, 1, true, false, false, false, true},
        {0, 12, 1, 8, false, true, true, true, false},
        {12, 12, 2, 4, true, true, true, false, true},
    };
    for (const Case& c : cases) {
        behavior->getTargetAlignmentChannel().setValue(kCMTimeZero, c.target);
        behavior->getSourceAlignmentChannel().setValue(kCMTimeZero, c.source);
        behavior->getFrameAlignmentChannel().setValue(kCMTimeZero, c.frame);
        behavior->getTransitionChannel().setValue(kCMTimeZero, c.transition);
        // Takes a list of behaviours; here it holds just this one.
        behavior->updateHiddenFlags(std::vector<QVAlignToBehavior*>{behavior});
        EXPECT_EQ(shown(behavior->getCustomTargetAlignmentChannel()), c.customTarget) << c.target;
        EXPECT_EQ(shown(behavior->getCustomSourceAlignmentChannel()), c.customSource) << c.source;
        EXPECT_EQ(shown(behavior->getSourceFrameChannel()), c.sourceFrame) << c.frame;
        EXPECT_EQ(shown(behavior->getCustomMixFactorChannel()), c.customMix) << c.transition;
        EXPECT_EQ(shown(behavior->getEndOffsetChannel()), c.endOffset) << c.transition;
    }
    for (QVChannelBase* c : {static_cast<QVChannelBase*>(&behavior->getFrameAlignmentChannel()),
                             static_cast<QVChannelBase*>(&behavior->getTargetAlignmentChannel()),
                             static_cast<QVChannelBase*>(&behavior->getSourceAlignmentChannel()),
                             static_cast<QVChannelBase*>(&behavior->getTransitionChannel())})
        EXPECT_TRUE(behavior->isRebuildUIChannel(static_cast<const QVChannelBase*>(c)));
    // End Offset decides nothing about which other controls are shown, unlike the four choices
    // above.
    EXPECT_FALSE(behavior->isRebuildUIChannel(static_cast<const QVChannelBase*>(&behavior->getEndOffsetChannel())));
}

TEST_F(QVAlignToBehaviorTest, LockDependenciesStartAtTheBehaviourOnce)
{
    // The graph is keyed by QVLocking pointers, so the behaviour is looked up through that base.
    QVLocking* self = behavior;
    EXPECT_EQ(behavior->getLockingID(), behavior->getObjectID());
    EXPECT_EQ(behavior->getLockingGroups(), &scene->getLockingGroupList());
    {
        // Without a parent the behaviour is a node of its own; the path is
        // left as it was found.
        QVLocking::Graph graph;
        QVLocking::PathSet path;
        behavior->getLockDependencies(nullptr, graph, path);
        EXPECT_TRUE(path.empty());
        ASSERT_EQ(graph.getEdges().count(self), 1u);
        // With no parent the edge runs from the behaviour to itself, which still enters it in the
        // graph.
        EXPECT_EQ(graph.getEdges().at(self).count(self), 1u);
    }
    {
        // Under a parent: the edge parent → behaviour.
        QVAlignToBehavior parent(&qvnodetest::behaviorFactory(), KWString("Parent"), 0);
        QVLocking::Graph graph;
        QVLocking::PathSet path;
        behavior->getLockDependencies(&parent, graph, path);
        ASSERT_EQ(graph.getEdges().count(&parent), 1u);
        EXPECT_EQ(graph.getEdges().at(&parent).count(self), 1u);
        // The behaviour puts itself on the path while it works and must take itself off again.
        EXPECT_TRUE(path.empty());
    }
    {
        // Already on the path: nothing is added.
        QVLocking::Graph graph;
        // A behaviour found on the path is already being visited. Stopping there keeps a ring of
        // dependencies from being followed for ever.
        QVLocking::PathSet path{self};
        behavior->getLockDependencies(nullptr, graph, path);
        EXPECT_TRUE(graph.getEdges().empty());
        // An entry put there by the caller must stay.
        EXPECT_EQ(path.size(), 1u);
    }
}
