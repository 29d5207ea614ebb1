/*
 * Checks the shape behaviour base class through a small subclass that adds a constant to the
 * vertex coordinates of a four-vertex shape. Attaching a behaviour puts its curve nodes into the
 * shape's vertex channels, and the tests read the effect back through node counts, per-vertex
 * flags, channel values and the shape's dirty count. Some tests call the vertex notifications
 * directly, so that the flags move while the shape's vertices stay as they are. A behaviour put on
 * the shape must be taken off before it is deleted, which is why the tests that attach one end by
 * detaching it, the later behaviour first where there are two.
 */
#include "PathBehaviorTestKit.h"

#include <Talvex/Behaviors/QVShapeBehavior.h>
#include <Talvex/Behaviors/QVShapeBehaviorCurveNode.h>
#include <Talvex/CompositorObject/QVRotoshape.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelVertexFolder.h>

#include <atomic>

namespace qvshapebehavior_test {
namespace {

using pathbehaviortest::frames;

// A shape behaviour that adds `offset` to every vertex coordinate and keeps
// copies of cache entries (counting how many entries are alive).
class OffsetBehavior : public QVShapeBehavior {
public:
    explicit OffsetBehavior(double o) : QVShapeBehavior(nullptr, KWString("Offset"), 0), offset(o) {}
    // Depends on nothing but the input, so two chained behaviours add up: 20 with offsets 1 and
    // 100 gives 121 in either order.
    double solveNode(QVChannelBase*, const CMTime&, double, double input) override { return input + offset; }

    // Counts itself in and out, which lets a test see when the cache deletes an entry or hands out
    // a copy.
    struct Entry : QVShapeBehaviorVertexCacheEntry {
        explicit Entry(const CMTime& t) : QVShapeBehaviorVertexCacheEntry(t) { ++alive; }
        ~Entry() override { --alive; }
        // Static, so one count serves all tests in the process; a test has to take a base value
        // first and compare differences.
        static inline std::atomic<int> alive{0};
    };
    QVShapeBehaviorVertexCacheEntry* createVertexCacheEntry(int, const CMTime& t) override { return new Entry(t); }
    // Builds the copy from the time alone, so the generation stamp is not carried over here. A
    // null entry gives null.
    QVShapeBehaviorVertexCacheEntry* createVertexCacheEntryCopy(QVShapeBehaviorVertexCacheEntry* e) override
    {
        return e ? new Entry(e->time) : nullptr;
    }

    double offset;
};

// An offset behaviour that, like Shape Wriggle, has its bake sample through
// its own node.
class OwnNodeBakeBehavior : public OffsetBehavior {
public:
    using OffsetBehavior::OffsetBehavior;
    // Names the first node this behaviour itself has in the channel, so a value sampled through it
    // includes the behaviour's own offset. Without a node in the channel the answer is null.
    QVCurveNode* getCurveNodeForChannel(QVChannel* channel) override
    {
        const std::vector<QVShapeBehaviorCurveNode*> own = getNodesInChan(channel);
        return own.empty() ? nullptr : own.front();
    }
};

// Gives each test a new shape with vertices at (10i, 20i), so expected coordinates follow from the
// index: vertex 2 has x = 20 and vertex 3 has y = 60.
class QVShapeBehaviorTest : public pathbehaviortest::BehaviorFixture {
protected:
    void SetUp() override
    {
        shape = make<QVRotoshape>("QVRotoshape_Factory", "Shape");
        scene().addRootNode(shape);
        for (int i = 0; i < 4; ++i) {
            shape->addVertex(i, 10.0 * i, 20.0 * i);
        }
    }

    // Sums the behaviour's nodes over the channels below the vertices folder. Descendants that are
    // not a QVChannel fail the cast and are passed over.
    std::size_t nodesOf(const QVShapeBehavior* behavior)
    {
        std::size_t n = 0;
        for (QVChannelBase* child : shape->getVerticesFolder()->getAllDescendantsFlattened()) {
            if (auto* channel = dynamic_cast<QVChannel*>(child)) {
                n += behavior->getNodesInChan(channel).size();
            }
        }
        return n;
    }

    // Picks the Y folder of the vertex when y is true, otherwise the X folder. The result is null
    // if the child with that ID is not a QVChannel, and callers use it without a check.
    QVChannel* vertexChannel(std::size_t vertex, bool y, std::uint32_t id)
    {
        return dynamic_cast<QVChannel*>(shape->getVertexFolder(vertex, y)->getChildWithID(id));
    }

    static std::vector<bool> flags(const QVShapeBehavior& b) { return b.getAffectedFlags(); }

    /// A new behaviour added to the shape after `after` (the node owns it).
    OffsetBehavior& attachNew(double offset, QVBehavior* after = nullptr)
    {
        auto* b = new OffsetBehavior(offset);
        shape->addBehavior(b, after);
        return *b;
    }
    /// Takes the behaviour off the shape and deletes it.
    void detach(QVShapeBehavior& b)
    {
        // Must come before the delete: removal takes the behaviour's nodes out of the vertex
        // channels, and those nodes refer back to the behaviour.
        shape->removeBehavior(&b);
        delete &b;
    }

    // Handed to the scene in SetUp; no test deletes it.
    QVRotoshape* shape = nullptr;
};

} // namespace

TEST_F(QVShapeBehaviorTest, attachesSixNodesPerVertexAndRemovesThem)
{
    // Created by hand instead of through attachNew, because canAddToSceneNode is asked while the
    // behaviour is on no node yet.
    auto& b = *new OffsetBehavior(0);
    EXPECT_TRUE(b.canAddToSceneNode(shape));
    QVSceneNode* other = make("QVImageElement_Factory", "Other");
    EXPECT_FALSE(b.canAddToSceneNode(other));
    // This node never joined the scene, so the test has to delete it itself.
    delete other;

    shape->addBehavior(&b, nullptr);
    EXPECT_EQ(flags(b), (std::vector<bool>{true, true, true, true}));
    // Four vertices with six nodes each make 24.
    EXPECT_EQ(nodesOf(&b), 24u);
    EXPECT_TRUE(b.isObserving());
    // Removal does not delete the behaviour, so it can still be asked about its nodes and its
    // observing state afterwards.
    shape->removeBehavior(&b);
    EXPECT_EQ(nodesOf(&b), 0u);
    EXPECT_FALSE(b.isObserving());
    delete &b;
}

// Takes one set of flags through insertion, appending, erasing and rotation. Each expected vector
// builds on the one before, so the steps cannot be reordered on their own.
TEST_F(QVShapeBehaviorTest, flagsFollowTheVertices)
{
    OffsetBehavior& b = attachNew(0);
    shape->addVertex(4, 50, 50); // five vertices
    EXPECT_EQ(flags(b), (std::vector<bool>{true, true, true, true, true}));
    // The added vertex gets its nodes at once: 5 times 6 is 30.
    EXPECT_EQ(nodesOf(&b), 30u);
    b.removeAffectedVertex(1);
    b.removeAffectedVertex(3);
    // Inserting at 2 puts a set flag there; beyond the flags appends one.
    shape->addVertex(2, 1, 1);
    // Before the insertion the flags were true, false, true, false, true; the last three move up
    // by one to make room at index 2.
    EXPECT_EQ(flags(b), (std::vector<bool>{true, false, true, true, false, true}));
    // Called directly, so the shape gains no vertex. Index 40 lies past the six flags, and just
    // one flag is appended, with no filling up to 40.
    b.didAddVertex(40);
    EXPECT_EQ(flags(b), (std::vector<bool>{true, false, true, true, false, true, true}));
    // Erases the first flag, and the six behind it each move down by one.
    b.willRemoveVertex(0);
    EXPECT_EQ(flags(b), (std::vector<bool>{false, true, true, false, true, true}));
    b.willRemoveVertex(99); // beyond: the last goes
    EXPECT_EQ(flags(b), (std::vector<bool>{false, true, true, false, true}));

    // Start point 3 of five: (a, b, c, d, e) becomes (d, e, a, b, c).
    b.didSetStartPoint(3);
    // With a to e being false, true, true, false, true, the last two (false, true) come to the
    // front and the first three follow.
    EXPECT_EQ(flags(b), (std::vector<bool>{false, true, false, true, true}));

    // Five flags are left, so 5 is the first index past the end. Negative and too large indices
    // answer false.
    for (int i : {-1, 5, 100}) {
        EXPECT_FALSE(b.isVertexAffectedByBehavior(i)) << i;
    }
    const std::uint64_t dirty = shape->getDirtyCount();
    b.addAffectedVertex(-1);
    EXPECT_EQ(shape->getDirtyCount(), dirty);
    // An index past the end adds no flag but still marks the shape dirty, whereas the negative
    // index above leaves the dirty count alone.
    b.addAffectedVertex(7);
    EXPECT_GT(shape->getDirtyCount(), dirty);
    EXPECT_EQ(flags(b).size(), 5u);

    // The shape has six vertices here and the behaviour five flags, since the direct calls above
    // moved only the flags. Removing all vertices must still leave no flag behind.
    shape->removeAllVertices();
    EXPECT_TRUE(flags(b).empty());
    detach(b);
}

// Each case deletes vertices 1 and 3 once, whatever the order of the picks and however many parts
// of a vertex are picked. Order matters because indices shift: from true, false, true, false,
// true, erasing 1 and then 3 without adjusting would leave true, true, false instead of three set
// flags.
TEST_F(QVShapeBehaviorTest, deletingSelectedVerticesDropsTheirOwnFlags)
{
    using Selection = QVRotoshape::Selection;
    // Looks the vertex up in the shape's present curve, so it has to be called after the vertices
    // of the case have been built.
    auto pick = [&](std::size_t vertex, std::int32_t kind) {
        Selection s;
        s.vertex = shape->getShape().getCurve()->getVertex(vertex);
        s.kind = kind;
        return s;
    };
    struct Case {
        const char* what;
        std::vector<std::pair<std::size_t, std::int32_t>> picked;
    };
    const Case cases[] = {
        {"two points, first to last", {{1, Selection::kControlPoint}, {3, Selection::kControlPoint}}},
        {"two points, last to first", {{3, Selection::kControlPoint}, {1, Selection::kControlPoint}}},
        {"a point with its tangents",
         {{1, Selection::kControlPoint}, {1, Selection::kInputTangent}, {1, Selection::kOutputTangent},
          {3, Selection::kControlPoint}}},
    };
    for (const Case& c : cases) {
        // The shape starts with four vertices and each case leaves three, so every case rebuilds
        // its own five.
        shape->removeAllVertices();
        for (int i = 0; i < 5; ++i) {
            shape->addVertex(std::size_t(i), 10.0 * i, 0);
        }
        OffsetBehavior& b = attachNew(0);
        // Vertices 1 and 3 are left alone; deleting them leaves 0, 2 and 4,
        // each still affected.
        b.removeAffectedVertex(1);
        b.removeAffectedVertex(3);
        ASSERT_EQ(flags(b), (std::vector<bool>{true, false, true, false, true})) << c.what;
        QVRotoshape::SelectionList list;
        for (const auto& [vertex, kind] : c.picked) {
            list.push_back(pick(vertex, kind));
        }
        shape->deleteSelected(list);
        EXPECT_EQ(shape->getNumberOfVertices(), 3u) << c.what;
        EXPECT_EQ(flags(b), (std::vector<bool>{true, true, true})) << c.what;
        // The nodes of the deleted vertices went with them: 3 times 6 is 18.
        EXPECT_EQ(nodesOf(&b), 18u) << c.what;
        detach(b);
    }
}

// Both calls fit the flags to the five vertices of the shape and cut surplus flags from the end.
// They differ in what they append when flags are lacking: copyAffectedIDs adds set flags,
// restoreAffectedIDs cleared ones.
TEST_F(QVShapeBehaviorTest, copyAndRestoreResizeTheFlags)
{
    shape->addVertex(4, 0, 0); // five vertices
    struct Case {
        std::vector<bool> before;
        bool restore;
        std::vector<bool> after;
    };
    const Case cases[] = {
        {{true, false, true}, false, {true, false, true, true, true}},
        {{true, false, true}, true, {true, false, true, false, false}},
        {{false, true, false, true, false, true, true}, false, {false, true, false, true, false}},
        {{false, true, false, true, false, true, true}, true, {false, true, false, true, false}},
    };
    for (const Case& c : cases) {
        OffsetBehavior& b = attachNew(0);
        b.updateAffectedIDs();
        // Brings the flags to the length of the case while the shape keeps five vertices. Index 99
        // is past the end, so flags come and go at the back only.
        while (flags(b).size() > c.before.size()) {
            b.willRemoveVertex(99);
        }
        while (flags(b).size() < c.before.size()) {
            b.didAddVertex(99);
        }
        for (std::size_t i = 0; i < c.before.size(); ++i) {
            c.before[i] ? b.addAffectedVertex(int(i)) : b.removeAffectedVertex(int(i));
        }
        ASSERT_EQ(flags(b), c.before);
        c.restore ? b.restoreAffectedIDs() : b.copyAffectedIDs();
        EXPECT_EQ(flags(b), c.after) << c.restore;
        detach(b);
    }
}

TEST_F(QVShapeBehaviorTest, laterBehavioursActOnTheEarlierResult)
{
    OffsetBehavior& a = attachNew(1);
    OffsetBehavior& b = attachNew(100, &a);
    QVChannel* x2 = vertexChannel(2, false, QVChannelVertexFolder::kValueID);
    const std::vector<QVCurveNode*> chain = x2->enumerateCurveProcessingNodes();
    ASSERT_EQ(chain.size(), 2u);
    // The node list of the shape holds a, then b; a acts first here as it
    // was applied first.
    const QVBehavior* firstActing = static_cast<QVShapeBehaviorCurveNode*>(chain[0])->getBehavior();
    const QVBehavior* secondActing = static_cast<QVShapeBehaviorCurveNode*>(chain[1])->getBehavior();
    // Takes the later behaviour from the chain itself, so the checks on it below hold whichever of
    // the two acts second.
    const QVShapeBehavior* later = secondActing == &b ? &b : &a;
    EXPECT_NE(firstActing, secondActing);
    // The sum is 121 in either order, so this line says nothing about the order; the value before
    // the second behaviour does.
    EXPECT_DOUBLE_EQ(x2->getValueAsDouble(kCMTimeZero), 20 + 1 + 100);
    auto* second = const_cast<QVShapeBehavior*>(later);
    const double before = second->solveNodeFromPreviousBehavior(x2, kCMTimeZero);
    // Leaves out the second behaviour's own offset: 21 if b acts second, 120 if a does.
    EXPECT_DOUBLE_EQ(before, 20 + (second == &b ? 1 : 100));
    detach(b);
    detach(a);
    EXPECT_EQ(x2->getNumberOfCurveProcessingNodes(), 0u);
}

// addVertexCacheEntry takes ownership of the entry, while getVertexCacheEntry hands out a copy
// that the caller must delete, hence the unique_ptr around each hit.
TEST_F(QVShapeBehaviorTest, vertexCacheKeepsFiveEntriesPerVertex)
{
    OffsetBehavior& b = attachNew(0);
    const int base = OffsetBehavior::Entry::alive;
    for (int i = 0; i < 6; ++i) {
        b.addVertexCacheEntry(1, b.createVertexCacheEntry(1, frames(i)));
    }
    b.addVertexCacheEntry(2, b.createVertexCacheEntry(2, frames(0)));
    // Seven entries were added and one was pushed out: five for vertex 1 and one for vertex 2.
    EXPECT_EQ(OffsetBehavior::Entry::alive - base, 6);
    // The oldest of vertex 1 went; vertex 2 kept its own.
    EXPECT_EQ(b.getVertexCacheEntry(1, frames(0)), nullptr);
    std::unique_ptr<QVShapeBehaviorVertexCacheEntry> hit(b.getVertexCacheEntry(1, frames(5)));
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(CMTimeCompare(hit->time, frames(5)), 0);
    // The copy counts as alive as well, so it has to go before the count is compared with zero.
    hit.reset();
    std::unique_ptr<QVShapeBehaviorVertexCacheEntry> kept(b.getVertexCacheEntry(2, frames(0)));
    EXPECT_NE(kept, nullptr);
    kept.reset();

    // 0x10 empties the caches.
    b.notify(0x10);
    EXPECT_EQ(OffsetBehavior::Entry::alive - base, 0);
    EXPECT_EQ(b.getVertexCacheEntry(1, frames(5)), nullptr);

    // An entry whose values were read before a flush is not kept after it;
    // one stamped after the flush is.
    QVShapeBehaviorVertexCacheEntry* stale = b.createVertexCacheEntry(1, frames(7));
    // The stamp is read before flushCache, so it is out of date by the time the entry is added.
    stale->generation = b.getVertexCacheGeneration();
    b.flushCache();
    b.addVertexCacheEntry(1, stale);
    EXPECT_EQ(b.getVertexCacheEntry(1, frames(7)), nullptr);
    // The refused entry was deleted, not leaked: ownership passes to the cache even when it does
    // not keep the entry.
    EXPECT_EQ(OffsetBehavior::Entry::alive - base, 0);
    QVShapeBehaviorVertexCacheEntry* fresh = b.createVertexCacheEntry(1, frames(7));
    fresh->generation = b.getVertexCacheGeneration();
    b.addVertexCacheEntry(1, fresh);
    std::unique_ptr<QVShapeBehaviorVertexCacheEntry> again(b.getVertexCacheEntry(1, frames(7)));
    EXPECT_NE(again, nullptr);
    again.reset();
    detach(b);
}

TEST_F(QVShapeBehaviorTest, parameterChangesMarkTheShapeDirtyOnlyWhenTheHashChanges)
{
    OffsetBehavior& b = attachNew(0);
    // Parented to the behaviour's root channel, which makes it one of the behaviour's parameters.
    auto* amount = new QVChannelDouble(0.0, KWString("Amount"), b.getRootChannel(), 300, 0);
    // Settles the hash before the dirty count is read, so that the second call, with no value
    // changed, can be seen to leave the count alone.
    b.notify(0x4); // first hash
    const std::uint64_t dirty = shape->getDirtyCount();
    b.notify(0x4);
    EXPECT_EQ(shape->getDirtyCount(), dirty);
    amount->setValue(kCMTimeZero, 2.5);
    b.notify(0x8);
    EXPECT_GT(shape->getDirtyCount(), dirty);
    detach(b);
}

TEST_F(QVShapeBehaviorTest, bakingAnswersTheValuesBeforeTheBehaviour)
{
    OffsetBehavior& a = attachNew(1);
    OffsetBehavior& b = attachNew(100, &a);
    QVChannel* y3 = vertexChannel(3, true, QVChannelVertexFolder::kValueID);
    // Index 1 is the node that acts second, so its behaviour has another one's result as input.
    auto* later = static_cast<QVShapeBehaviorCurveNode*>(y3->enumerateCurveProcessingNodes()[1]);
    auto* second = static_cast<QVShapeBehavior*>(later->getBehavior());
    // Taken before the bake as the reference for both lookups. The vertex is not animated, so the
    // value at frame 2 also holds at frame 40.
    const double live = second->solveNodeFromPreviousBehavior(y3, frames(2));
    KWTimeRange range(kCMTimeZero, frames(10));
    second->willBake(range);
    EXPECT_TRUE(second->isBaking());
    EXPECT_DOUBLE_EQ(second->solveNodeFromPreviousBehavior(y3, frames(2)), live);
    // Outside the baked frames the chain answers.
    EXPECT_DOUBLE_EQ(second->solveNodeFromPreviousBehavior(y3, frames(40)), live);
    second->didBake();
    EXPECT_FALSE(second->isBaking());
    detach(b);
    detach(a);
}

TEST_F(QVShapeBehaviorTest, theBakeSamplesThroughTheNodeASubclassNames)
{
    OffsetBehavior& a = attachNew(1);
    auto* own = new OwnNodeBakeBehavior(100);
    shape->addBehavior(own, &a);
    QVChannel* y3 = vertexChannel(3, true, QVChannelVertexFolder::kValueID);
    // Asked with no node, the channel gives its bare keyframe value, 60 for the Y of vertex 3.
    const double keys = y3->getCurveValueForNode(frames(2), nullptr);
    // The value before the behaviour is the base class's whatever the
    // override: the keyframes and the earlier behaviour.
    EXPECT_DOUBLE_EQ(own->solveNodeFromPreviousBehavior(y3, frames(2)), keys + 1);
    KWTimeRange range(kCMTimeZero, frames(10));
    own->willBake(range);
    // The bake went through its own node: the earlier behaviour and its own.
    EXPECT_DOUBLE_EQ(own->getValueFromBakeEntry(3, frames(2), y3), keys + 1 + 100);
    own->didBake();
    detach(*own);
    detach(a);
}

TEST_F(QVShapeBehaviorTest, affectedVerticesRoundTripInOrder)
{
    OffsetBehavior& b = attachNew(0);
    b.removeAffectedVertex(1);
    b.removeAffectedVertex(2);
    const std::string xml = pathbehaviortest::writeBehavior(b, 5);
    // The flags come first inside the element, one element each.
    const std::size_t first = xml.find("<affectedVertex>");
    ASSERT_NE(first, std::string::npos) << xml;
    EXPECT_LT(first, xml.find("<parameter"));
    std::size_t count = 0;
    for (std::size_t at = xml.find("<affectedVertex>"); at != std::string::npos;
         at = xml.find("<affectedVertex>", at + 1)) {
        ++count;
    }
    // Cleared flags are written too, four elements for four vertices, so an element's place tells
    // which vertex it belongs to.
    EXPECT_EQ(count, 4u);

    // This behaviour is on no shape, so the four flags it ends up with can only come from the XML.
    OffsetBehavior read(0);
    ASSERT_TRUE(pathbehaviortest::readBehavior(read, xml)) << xml;
    EXPECT_EQ(flags(read), (std::vector<bool>{true, false, false, true}));
    detach(b);
}
} // namespace qvshapebehavior_test
