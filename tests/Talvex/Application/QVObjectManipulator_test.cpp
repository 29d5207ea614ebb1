#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/Undo/QVPasteEntry.h>

#include <cmtime/KWTimeRange.h>
#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWUUID.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <paramlink/QVFactory.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

class TestObject;

/// A scene stand-in: 25 fps, a dependants table, naming candidates, and
/// counters of what the objects asked of it.
class TestScene : public QVManipulatorScene {
public:
    CMTime getFrameDuration() const override { return CMTimeMake(1, 25); }
    CMTime getCurrentTime() const override { return now; }
    // Appends to the caller's list and never clears it. An id without an entry adds nothing, so an
    // object has no dependants until a test registers some.
    void getDependants(std::uint32_t id, std::vector<QVObjectManipulator*>& out) override
    {
        auto it = dependants.find(id);
        if (it != dependants.end())
            out.insert(out.end(), it->second.begin(), it->second.end());
    }
    void invalidateStaticHash() override { ++sceneInvalidations; }
    void postNotification(std::uint32_t flags) override { posted.push_back(flags); }
    // The answer does not depend on who asks, so the asking object can find itself in the list and
    // has to skip itself.
    void getNamingCandidates(const QVObjectManipulator&, std::vector<QVObjectManipulator*>& out) override
    {
        out.insert(out.end(), candidates.begin(), candidates.end());
    }

    // Null unless a test sets the field, so most objects here work without a memo for their state
    // hashes.
    QVStateHashCache* getStateHashCache() override { return cache; }

    CMTime now = kCMTimeZero;
    QVStateHashCache* cache = nullptr;
    std::map<std::uint32_t, std::vector<QVObjectManipulator*>> dependants;
    std::vector<QVObjectManipulator*> candidates;
    std::vector<std::uint32_t> posted;
    int sceneInvalidations = 0;
};

// Minimal concrete object: it owns its root channel and borrows the scene, which may be null.
// Tests therefore declare the scene before the object, so that the scene is destroyed last.
class TestObject : public QVObjectManipulator {
public:
    // The base class is constructed before the members, which is what makes it possible to call
    // takeObjectID while the root channel is being initialized.
    TestObject(const KWString& name, TestScene* scene, QVFactory* factory = nullptr)
        : QVObjectManipulator(factory), _root(factory, name, takeObjectID(0)), _scene(scene)
    {
    }

    // The accessor is const but hands out a mutable channel. The cast is well defined as long as
    // the object itself was not declared const, which holds for the objects in these tests.
    QVChannelObjectRoot* getRootChannel() const override { return const_cast<QVChannelObjectRoot*>(&_root); }

    QVManipulatorScene* getScene() const override { return _scene; }
    void calcStaticHash(KWSerializerWriteStream& stream, QVObjectList& visited) override
    {
        ++staticCalcs;
        // Records whether the caller had put this object on the visited list before asking for its
        // content. The caching test expects it there during the call and gone afterwards.
        insideDuringCalc = isInObjectList(visited);
        // This override writes the content number and not the name, so two objects with different
        // names and equal content can be compared by hash.
        // InvalidationDuringTheComputationIsNotLost relies on that.
        stream.writeValue(content);
        // The old content is already in the stream when the edit lands, so the hash being computed
        // is out of date on return. The counter goes down by one per call, so a value of 1
        // disturbs just the first computation.
        if (changeWhileCalculating > 0) {
            // An edit lands while the hash is being computed.
            --changeWhileCalculating;
            ++content;
            invalidateStaticHash();
        }
    }
    // Counts the call and then lets the base do the work. Because the base reaches dependants
    // through this virtual method, the counter shows how often each object was visited.
    void dirty() override
    {
        ++dirtyCalls;
        QVObjectManipulator::dirty();
    }

    std::uint32_t content = 7;
    int changeWhileCalculating = 0;
    int staticCalcs = 0;
    int dirtyCalls = 0;
    bool insideDuringCalc = false;

private:
    QVChannelObjectRoot _root;
    TestScene* _scene;
};

class QVObjectManipulatorTest : public ::testing::Test {
protected:
    void SetUp() override { QVSetLocalizationAssertions(true); }
    // The formats are set through a static call and outlive the test's objects. Setting them again
    // here keeps the formats chosen by one test from reaching the next.
    void TearDown() override { QVObjectManipulator::setNameFormats(KWString(), KWString()); }
};

} // namespace

TEST_F(QVObjectManipulatorTest, DragOperationsConvertBothWays)
{
    struct Case {
        std::uint32_t qv;
        std::uint32_t ns;
    };
    // Bits are converted one by one and combined: 0x2F is 0x1, 0x2, 0x4, 0x8 and 0x20, giving 1 +
    // 16 + 32 + 2 + 0 = 51. Both 0x8 and 0x10 map to 2, so 0x18 is still 2, and 0x20 alone gives
    // 0.
    const Case toPlatform[] = {
        {0x1, 1}, {0x2, 16}, {0x4, 32}, {0x8, 2}, {0x10, 2}, {0x18, 2}, {0x20, 0}, {0x3, 17}, {0x2F, 51}, {0, 0},
    };
    for (const Case& c : toPlatform)
        EXPECT_EQ(QVDragOpToNSDragOpQV(c.qv), c.ns) << "editor bits 0x" << std::hex << c.qv;

    // The fields keep their order, so the input is the second number here. Mask 4 expands to 0x23
    // when it stands alone, but 5 gives just 0x1, so the other bit wins. The two directions are
    // not inverses: 0x10 becomes 2, and 2 comes back as 0x8.
    const Case fromPlatform[] = {
        {0x23, 4}, {0x1, 1}, {0x2, 16}, {0x4, 32}, {0x8, 2}, {0x1, 5}, {0xF, 51}, {0, 0}, {0, 8},
    };
    for (const Case& c : fromPlatform)
        EXPECT_EQ(NSDragOpToQVDragOpQV(c.ns), c.qv) << "platform mask " << c.ns;
}

TEST_F(QVObjectManipulatorTest, CopySuffixIsAddedOnce)
{
    struct Case {
        std::string name;
        std::string expected;
    };
    // Expected names are built from the localized format instead of a fixed English text, so the
    // test does not depend on the language it runs in.
    const std::string format = QVLocalizedString("Object Name Copy").toUTF8();
    // The format must contain the placeholder: if find fails, replace is given a position past the
    // end and throws std::out_of_range.
    auto applied = [&](const std::string& name) {
        std::string text = format;
        text.replace(text.find("%@"), 2, name);
        return text;
    };
    // The second and third names already carry the suffix and must come back unchanged. In the
    // third a number follows it, so looking at the end of the name alone would not be enough to
    // recognize it.
    const Case cases[] = {
        {"Circle", applied("Circle")},
        {applied("Circle"), applied("Circle")},
        {applied("Circle") + " 2", applied("Circle") + " 2"},
    };
    for (const Case& c : cases) {
        TestObject object(KWString(c.name), nullptr);
        object.appendCopyToName();
        EXPECT_EQ(object.getName().toUTF8(), c.expected) << c.name;
    }
}

TEST_F(QVObjectManipulatorTest, FootageKeepsItsNameWhenCopied)
{
    // The first identifier given to this factory is what sets the object apart from the others in
    // these tests. It makes both naming calls leave the name alone.
    QVFactory footage(KWUUID(0x0D38AC82u, 0xF69B11D6u, 0xB2920003u, 0x93670732u), KWUUID(), 0);
    TestScene scene;
    TestObject object("Clip", &scene, &footage);
    TestObject other("Clip", &scene);
    // A sibling with the same name is offered, which is the situation where the index tests expect
    // a number to be added.
    scene.candidates = {&other};
    object.appendCopyToName();
    object.appendIndexToName();
    EXPECT_EQ(object.getName().toUTF8(), "Clip");
}

namespace {

struct IndexCase {
    std::string name;
    std::vector<std::string> siblings;
    std::string expected;
};

// Runs each case in a scene of its own, so names from one case cannot raise the index in the next.
void checkIndexCases(const std::vector<IndexCase>& cases)
{
    for (const IndexCase& c : cases) {
        TestScene scene;
        TestObject object(KWString(c.name), &scene);
        // The siblings are held by pointer because the scene stores their addresses. Keeping the
        // objects directly in a growing vector would move them and leave those addresses dangling.
        std::vector<std::unique_ptr<TestObject>> siblings;
        scene.candidates.push_back(&object); // the object itself never counts
        for (const std::string& name : c.siblings) {
            siblings.push_back(std::make_unique<TestObject>(KWString(name), &scene));
            scene.candidates.push_back(siblings.back().get());
        }
        object.appendIndexToName();
        EXPECT_EQ(object.getName().toUTF8(), c.expected) << c.name;
    }
}

} // namespace

TEST_F(QVObjectManipulatorTest, RunningIndexWithNameBeforeIndex)
{
    QVObjectManipulator::setNameFormats("%@ copy", "%@ %d");
    // The new index is one above the highest found on the object or on a sibling with the same
    // base name, where a sibling without a number counts as 0. "Circle" next to "CIRCLE 5" and
    // "circle" becomes "Circle 6", so letter case is ignored. With no matching sibling and no
    // number of its own the name stays. "Circle -2" does not count as numbered, and "Circles" is a
    // different base name.
    checkIndexCases({
        {"Circle copy 3", {}, "Circle copy 4"},
        {"Circle copy", {}, "Circle copy"},
        {"Circle copy", {"Circle copy"}, "Circle copy 1"},
        {"Circle copy", {"Circle copy", "Circle copy 2"}, "Circle copy 3"},
        {"Circle", {"Circle"}, "Circle 1"},
        {"Circle", {"CIRCLE 5", "circle"}, "Circle 6"},
        {"Circle", {"Circle -2"}, "Circle"},
        {"Circle", {"Circles", "Square 4"}, "Circle"},
        {"Circle copy 3", {"Circle copy 9"}, "Circle copy 10"},
    });
}

TEST_F(QVObjectManipulatorTest, RunningIndexWithIndexBeforeName)
{
    QVObjectManipulator::setNameFormats("copy of %@", "%d %@");
    // The same rules with the number in front. The object keeps its own spelling when a sibling
    // differs in case: "Circle" next to "4 circle" becomes "5 Circle". The whole remainder has to
    // match, so "4 Circle x" has no effect on "Circle".
    checkIndexCases({
        {"3 copy of Circle", {}, "4 copy of Circle"},
        {"copy of Circle", {}, "copy of Circle"},
        {"copy of Circle", {"Copy Of circle"}, "1 copy of Circle"},
        {"copy of Circle", {"2 COPY OF CIRCLE"}, "3 copy of Circle"},
        {"Circle", {"4 circle"}, "5 Circle"},
        {"Circle", {"4 Circle x", "Circle x"}, "Circle"},
    });
}

TEST_F(QVObjectManipulatorTest, RunningIndexNeedsASceneAndBothPlaceholders)
{
    QVObjectManipulator::setNameFormats("%@ copy", "%@ %d");
    // With a scene and these formats the name would become "Circle copy 4", as in the first case
    // of the test with the name before the index. Without a scene there are no siblings to ask
    // for, and the name stays.
    TestObject alone("Circle copy 3", nullptr);
    alone.appendIndexToName();
    EXPECT_EQ(alone.getName().toUTF8(), "Circle copy 3");

    // This index format has no %d, so there is no place to read a number from or write one to, and
    // the name must survive unchanged.
    QVObjectManipulator::setNameFormats("%@ copy", "%@ #");
    TestScene scene;
    TestObject object("Circle copy 3", &scene);
    object.appendIndexToName();
    EXPECT_EQ(object.getName().toUTF8(), "Circle copy 3");
}

TEST_F(QVObjectManipulatorTest, ActiveAtTimeAtTheEdgesOfTheExtent)
{
    TestScene scene;
    TestObject object("Shape", &scene);
    struct Case {
        CMTime start;
        CMTime duration;
        CMTime t;
        bool active;
    };
    // The extent includes its start and excludes its end: from 0 for 2 s, 0 and 1.99 s are active
    // and 2 s is not. The last two cases use a single frame of 1/25 s starting at 1 s, which ends
    // at 1.04 s, so 1.039 s is inside and 1.040 s is outside.
    const Case cases[] = {
        {kCMTimeZero, CMTimeMake(2, 1), CMTimeMake(199, 100), true},
        {kCMTimeZero, CMTimeMake(2, 1), CMTimeMake(2, 1), false},
        {kCMTimeZero, CMTimeMake(2, 1), CMTimeMake(-1, 100), false},
        {kCMTimeZero, CMTimeMake(2, 1), kCMTimeZero, true},
        {CMTimeMake(1, 1), CMTimeMake(1, 1), CMTimeMake(99, 100), false},
        {CMTimeMake(1, 1), CMTimeMake(1, 1), CMTimeMake(103, 100), true},
        {CMTimeMake(1, 1), CMTimeMake(1, 25), CMTimeMake(1039, 1000), true},
        {CMTimeMake(1, 1), CMTimeMake(1, 25), CMTimeMake(1040, 1000), false},
    };
    for (const Case& c : cases) {
        object.getRootChannel()->setTimeExtent(KWTimeRange(c.start, c.duration), true);
        EXPECT_EQ(object.isActiveAtTime(c.t), c.active) << CMTimeGetSeconds(c.t) << " s in extent from "
                                                        << CMTimeGetSeconds(c.start);
    }
}

TEST_F(QVObjectManipulatorTest, ActiveAtTimeWithoutSceneAndWhenDisabled)
{
    TestObject alone("Shape", nullptr);
    alone.getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(1, 1)), true);
    // Without a scene the extent is not consulted: 50 s counts as active although the extent ends
    // at 1 s.
    EXPECT_TRUE(alone.isActiveAtTime(CMTimeMake(50, 1)));

    TestScene scene;
    TestObject object("Shape", &scene);
    object.getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(1, 1)), true);
    object.disable(false);
    EXPECT_FALSE(object.isActiveAtTime(CMTimeMake(1, 2)));
    // Passing false for the three flags makes the disabled state stop mattering, but the extent
    // still applies. Half a second lies inside it and passes; 3 s lies outside and fails.
    EXPECT_TRUE(object.isActiveAtTime(CMTimeMake(1, 2), false, false, false));
    EXPECT_FALSE(object.isActiveAtTime(CMTimeMake(3, 1), false, false, false));
}

TEST_F(QVObjectManipulatorTest, StaticHashIsCachedUntilInvalidated)
{
    TestScene scene;
    TestObject object("Shape", &scene);
    KWHashWriteStream stream;
    QVObjectList visited;
    EXPECT_TRUE(object.areStaticHashesInvalid());

    const KWHash128 first = object.getStaticHash(stream, visited);
    EXPECT_FALSE(first.isZero());
    // The object is on the visited list while it computes and is taken off before the call
    // returns, so the same list can be passed to the next call.
    EXPECT_TRUE(object.insideDuringCalc);
    EXPECT_TRUE(visited.empty());

    EXPECT_EQ(stream.getHash(), first) << "the stream holds the hash it made";

    object.content = 8; // not seen until the hash is invalidated
    // Unrelated data goes into the stream first. If the cached path merely returned the stored
    // value, the stream would still hold the hash of that data, and the check on it below would
    // fail.
    stream.reset();
    stream.writeValue(std::int32_t(5));
    EXPECT_EQ(object.getStaticHash(stream, visited), first);
    EXPECT_EQ(object.staticCalcs, 1);
    EXPECT_EQ(stream.getHash(), first) << "and the one it had stored";

    object.invalidateStaticHash();
    EXPECT_TRUE(object.areStaticHashesInvalid());
    // Exactly one: neither computing the hash nor changing the content field told the scene
    // anything, so the count comes from the explicit call alone.
    EXPECT_EQ(scene.sceneInvalidations, 1);
    const KWHash128 second = object.getStaticHash(stream, visited);
    EXPECT_EQ(object.staticCalcs, 2);
    EXPECT_NE(second, first);
}

TEST_F(QVObjectManipulatorTest, InvalidationDuringTheComputationIsNotLost)
{
    TestScene scene;
    TestObject object("Shape", &scene);
    TestObject reference("Reference", nullptr);
    KWHashWriteStream stream;
    QVObjectList visited;

    // Trace: the first call writes 7, then the content becomes 8 and the hash is invalidated, so
    // the returned value stands for 7 and must not be kept as current. The second call writes 8
    // with no further edit, and that result stays.
    object.changeWhileCalculating = 1;
    const std::uint64_t generationBefore = object.getStaticHashGeneration();
    const KWHash128 stale = object.getStaticHash(stream, visited);
    // The generation moves while the computation runs. A result computed under the earlier number
    // describes content that has since changed.
    EXPECT_EQ(object.getStaticHashGeneration(), generationBefore + 1);
    EXPECT_FALSE(stale.isZero()); // the call still answers what it computed
    EXPECT_TRUE(object.areStaticHashesInvalid());

    // The next call sees the edit, and its result is kept.
    const KWHash128 fresh = object.getStaticHash(stream, visited);
    EXPECT_EQ(object.staticCalcs, 2);
    EXPECT_NE(fresh, stale);
    // A second object given the same content and hashed from scratch must agree. This shows that
    // the fresh hash describes the edited content and carries nothing over from the disturbed run.
    reference.content = object.content;
    EXPECT_EQ(fresh, reference.getStaticHash(stream, visited));
    EXPECT_FALSE(object.areStaticHashesInvalid());
    EXPECT_EQ(object.getStaticHash(stream, visited), fresh);
    EXPECT_EQ(object.staticCalcs, 2);
}

TEST_F(QVObjectManipulatorTest, DirtyVisitsOnlyValidDependantsAndEndsOnCycles)
{
    TestScene scene;
    TestObject a("A", &scene), b("B", &scene), c("C", &scene), d("D", &scene);
    // a -> b -> a is a cycle; c depends on a but is already invalid; d
    // depends on b.
    scene.dependants[a.getInstanceID()] = {&b, &c};
    scene.dependants[b.getInstanceID()] = {&a, &d};
    KWHashWriteStream stream;
    QVObjectList visited;
    // A new object starts with an invalid hash, so computing it for a, b and d but not for c is
    // what makes c the invalid dependant.
    for (TestObject* object : {&a, &b, &d})
        object->getStaticHash(stream, visited);

    // From a the walk goes to b and skips c; from b it skips a, which is invalid by now, and goes
    // on to d. The cycle ends only because an object's hash is already invalid when its dependants
    // are visited. In the other order a and b would keep calling each other.
    a.dirty();

    EXPECT_EQ(a.dirtyCalls, 1);
    EXPECT_EQ(b.dirtyCalls, 1);
    EXPECT_EQ(c.dirtyCalls, 0);
    EXPECT_EQ(d.dirtyCalls, 1);
    for (TestObject* object : {&a, &b, &d})
        EXPECT_TRUE(object->areStaticHashesInvalid()) << object->getName().toUTF8();
}

TEST_F(QVObjectManipulatorTest, RenumbersOnlyIdentifiersAbove9999)
{
    TestObject object("Shape", nullptr);
    // The limit is tested from both sides: 9999 keeps its number and 10000 is the first to be
    // renumbered.
    const std::pair<std::uint32_t, bool> cases[] = {{1, false}, {9999, false}, {10000, true}, {70000, true}};
    for (const auto& [id, renumbered] : cases) {
        QVChannelObjectRootBase channel(nullptr, "Channel", id);
        EXPECT_EQ(object.shouldRenumberChannel(&channel), renumbered) << id;
    }
    // A null channel is answered with false and must not be dereferenced.
    EXPECT_FALSE(object.shouldRenumberChannel(nullptr));
}

TEST_F(QVObjectManipulatorTest, RenameWithUndoAndDefaults)
{
    TestObject object("Shape", nullptr);
    object.setName("Star", true);
    EXPECT_EQ(object.getName().toUTF8(), "Star");
    object.lock();
    EXPECT_TRUE(object.isLocked());
    EXPECT_FALSE(object.canDelete());
    object.unlock();
    EXPECT_TRUE(object.canDelete());
    // No channel gives no operations. A channel gives 0x1, and passing true as the second argument
    // adds 0x8, which makes 0x9.
    EXPECT_EQ(object.getSourceOperationMask(nullptr, true), 0u);
    EXPECT_EQ(object.getSourceOperationMask(object.getRootChannel(), false), 0x1u);
    EXPECT_EQ(object.getSourceOperationMask(object.getRootChannel(), true), 0x9u);
    EXPECT_EQ(object.getNaturalDurationFlags(), 6u);
    EXPECT_EQ(object.getIndexOfMaterial(nullptr), 0xffffffffu);
}

TEST_F(QVObjectManipulatorTest, PasteEntryHoldsTheObjectItsSerializerAndTheChannel)
{
    // Filters, styles and materials take the base's entry: the object, read
    // through its own serializer, and the channel reached from its root.
    TestObject object("Shape", nullptr);
    // The channel hangs below the object's root because the entry keeps a reference that is
    // resolved from that root later. The root itself is the second case, where the reference has
    // no step to take.
    auto* opacity = new QVChannelDouble(0.5, "Opacity", object.getRootChannel(), 20011, 0);
    struct Case {
        QVChannelBase* channel;
    };
    for (const Case c : {Case{opacity}, Case{object.getRootChannel()}}) {
        // The caller owns the returned entry and has to delete it, while the object it points to
        // is not the entry's to delete.
        std::unique_ptr<QVPasteEntry> entry(object.getPasteEntry(c.channel));
        ASSERT_NE(entry, nullptr);
        // The object is compared through the base type the entry returns. With several base
        // classes the address of a base part can differ from that of the whole object, so both
        // sides need the same type.
        EXPECT_EQ(entry->getObject(), static_cast<QVFactoryBase*>(&object));
        EXPECT_EQ(entry->getSerializer(), static_cast<KWSerializer*>(&object));
        ASSERT_TRUE(entry->hasChannelRef());
        EXPECT_EQ(entry->getChannelRef().getChannel(object.getRootChannel()), c.channel);
        EXPECT_EQ(entry->getXMLPath(), nullptr);
        EXPECT_EQ(entry->getLibraryPath(), nullptr);
        EXPECT_EQ(entry->getFlags(), 0u);
        EXPECT_FALSE(entry->isOwnedByPasteboard()) << "the object stays its owner's";
    }
}

TEST_F(QVObjectManipulatorTest, DropGivesTheTargetTheSourceValue)
{
    TestScene scene;
    TestObject object("Shape", &scene);
    QVChannelDouble source(0.0, "Opacity", nullptr, 20001, 0);
    QVChannelDouble target(0.0, "Opacity", nullptr, 20002, 0);
    source.setValue(kCMTimeZero, 0.25);
    KWHashWriteStream stream;
    QVObjectList visited;
    // The hash has to be valid before the drop, or finding it invalid afterwards would prove
    // nothing.
    object.getStaticHash(stream, visited);

    // The result starts at 9, which is neither answer the tests expect, so the check shows that
    // the call wrote to it. The allowed positions go in as 0x3 and come back narrowed to 0x1.
    std::uint32_t result = 9, allowed = 0x3;
    EXPECT_TRUE(object.allowDrag(&source, &target, 0x1, &result, &allowed, 0));
    EXPECT_EQ(result, 1u);
    EXPECT_EQ(allowed, 0x1u);

    EXPECT_TRUE(object.performDragOperation(&source, &target, 0x1, 0x1, 0x1, 0, kCMTimeZero));
    EXPECT_DOUBLE_EQ(target.getValueAsDouble(kCMTimeZero), 0.25);
    EXPECT_TRUE(object.areStaticHashesInvalid());
    EXPECT_EQ(scene.posted, std::vector<std::uint32_t>{0x8});
}

TEST_F(QVObjectManipulatorTest, DropOfNoChannelOrOnItselfChangesNothing)
{
    TestScene scene;
    TestObject object("Shape", &scene), other("Other", &scene);
    QVChannelDouble target(0.5, "Opacity", nullptr, 20003, 0);

    std::uint32_t result = 9, allowed = 0x3;
    // An object that is not a channel is refused. On refusal the operation is set to 0, while the
    // position mask keeps the 0x3 it came in with.
    EXPECT_FALSE(object.allowDrag(&other, &target, 0x1, &result, &allowed, 0));
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(allowed, 0x3u);
    EXPECT_FALSE(object.allowDrag(&target, &target, 0x1, &result, &allowed, 0));

    // Performing repeats the refusals by itself and does not depend on allowDrag having been asked
    // first.
    EXPECT_FALSE(object.performDragOperation(&other, &target, 0x1, 0x1, 0x1, 0, kCMTimeZero));
    EXPECT_FALSE(object.performDragOperation(&target, &target, 0x1, 0x1, 0x1, 0, kCMTimeZero));
    EXPECT_DOUBLE_EQ(target.getValueAsDouble(kCMTimeZero), 0.5);
    EXPECT_TRUE(scene.posted.empty());
}

namespace {

/// A channel that refuses what its two drop questions are told to refuse.
class PickyChannel : public QVChannelDouble {
public:
    PickyChannel(std::uint32_t id, bool assignable, bool draggable)
        : QVChannelDouble(0.5, "Opacity", nullptr, id, 0), _assignable(assignable), _draggable(draggable)
    {
    }
    // A true flag only passes the question on to the base class, so the usual rules still apply.
    // That is why a channel of another kind is refused even by a target with both flags set.
    bool allowsAssignment(const QVChannelBase* other) const override
    {
        return _assignable && QVChannelDouble::allowsAssignment(other);
    }
    bool allowsDrag(const QVChannelBase* other) const override
    {
        return _draggable && QVChannelDouble::allowsDrag(other);
    }

private:
    bool _assignable, _draggable;
};

} // namespace

TEST_F(QVObjectManipulatorTest, ADroppedChannelNeedsTheTargetToTakeItsValueAndTheDrag)
{
    TestScene scene;
    TestObject object("Shape", &scene);
    PickyChannel source(20008, true, true);
    QVChannelBool otherKind(false, "Enable", nullptr, 20010, 0);
    source.setValue(kCMTimeZero, 0.25);
    struct Case {
        const char* what;
        bool assignable, draggable, locked;
        QVChannelBase* dropped;
        std::uint32_t position;
        bool taken;     // allowDrag's answer
        bool performed; // performDragOperation's (it does not look at the position)
    };
    // Bit 0x1 of the position decides: 0x7 contains it and is narrowed to 0x1, while 0x2 lacks it,
    // is refused and stays 0x2. That third case can still be performed, because performing ignores
    // the position.
    const Case cases[] = {
        {"a value of its kind dropped on it", true, true, false, &source, 0x1, true, true},
        {"on, with other bits set", true, true, false, &source, 0x7, true, true},
        {"before it, not on it", true, true, false, &source, 0x2, false, true},
        {"a channel of another kind", true, true, false, &otherKind, 0x1, false, false},
        {"the target refuses the value", false, true, false, &source, 0x1, false, false},
        {"the target refuses the drag", true, false, false, &source, 0x1, false, false},
        {"a locked target", true, true, true, &source, 0x1, false, false},
    };
    for (const Case& c : cases) {
        // Each case gets a new target, since a performed drop changes the value and would spoil
        // the 0.5 that the refused cases expect.
        PickyChannel target(20009, c.assignable, c.draggable);
        target.lock(c.locked);
        std::uint32_t operation = 9, position = c.position;
        EXPECT_EQ(object.allowDrag(c.dropped, &target, 0x3, &operation, &position, 1), c.taken) << c.what;
        EXPECT_EQ(operation, c.taken ? 1u : 0u) << c.what;
        EXPECT_EQ(position, c.taken ? 1u : c.position) << c.what;
        // Called even when allowDrag said no, so that the checks made while performing are tested
        // on their own. The target must then hold either the source's 0.25 or its initial 0.5.
        EXPECT_EQ(object.performDragOperation(c.dropped, &target, 0x1, 0x1, 1, 0, kCMTimeZero), c.performed) << c.what;
        EXPECT_DOUBLE_EQ(target.getValueAsDouble(kCMTimeZero), c.performed ? 0.25 : 0.5) << c.what;
    }
}

namespace {

// Records the undo steps and the edits announced below it.
class RecordingRoot : public QVChannelObjectRootBase {
public:
    RecordingRoot() : QVChannelObjectRootBase(nullptr, "Root", 20100) {}
    void willModifyChannel(QVChannelBase*, std::uint32_t kind) override { kinds.push_back(kind); }
    // The overridden method is const, so the list it fills has to be mutable.
    void addToUndo(const QVChannelBase*, const KWString& name) const override { undoNames.push_back(name.toUTF8()); }
    std::vector<std::uint32_t> kinds;
    mutable std::vector<std::string> undoNames;
};

using Keys = std::vector<std::pair<double, double>>; // seconds, value

Keys keysOf(const QVChannel& channel)
{
    Keys keys;
    for (const QVKeyframe& k : channel.getCurve()->getKeyframes())
        keys.emplace_back(CMTimeGetSeconds(k.time), k.value);
    return keys;
}

// With 600 units per second the times in the table are exact: 0.5 s is 300 units and 1.5 s is 900.
CMTime seconds(double s) { return CMTimeMakeWithSeconds(s, 600); }

TEST_F(QVObjectManipulatorTest, DropCopiesKeysAtTheCurrentTimeOrTakesTheValue)
{
    struct Case {
        const char* what;
        std::uint32_t flags;
        double rootOffset;   // seconds
        double sceneNow;     // seconds, global
        Keys sourceKeys;
        double sourceValue;  // without keys
        Keys targetKeys;
        Keys expectedKeys;
        double expectedValue; // at local time 0 when no keys are expected
        bool userEdit;       // kind 1 announced
    };
    // With flag 0x2 the first source key lands at the current time and the others keep their
    // distance. In the second case keys at 0.5 and 1 move by 0.5 to 1 and 1.5, and the latter
    // replaces the target's key. In the third, scene time 2 with a root offset of 1 is local time
    // 1. Flag 0x1 replaces the target's animation without shifting it, and no flags leave a plain
    // value and no keys.
    const Case cases[] = {
        {"keys land at the current time, beside the target's own", 0x2, 0, 2, {{0, 0.1}, {1, 0.9}}, 0, {{5, 0.5}},
         {{2, 0.1}, {3, 0.9}, {5, 0.5}}, 0, false},
        {"a copied key replaces the one it lands on", 0x2, 0, 1, {{0.5, 0.1}, {1, 0.9}}, 0, {{1.5, 0.5}},
         {{1, 0.1}, {1.5, 0.9}}, 0, false},
        {"the current time in the target's local time", 0x2, 1, 2, {{0, 0.1}, {1, 0.9}}, 0, {},
         {{1, 0.1}, {2, 0.9}}, 0, false},
        {"a source without keys gives its value", 0x2, 0, 2, {}, 0.25, {}, {}, 0.25, false},
        {"other flags: the value and animation", 0x1, 0, 2, {{0, 0.1}, {1, 0.9}}, 0, {{5, 0.5}},
         {{0, 0.1}, {1, 0.9}}, 0, true},
        {"no flags: a static value", 0, 0, 2, {}, 0.75, {{5, 0.5}}, {}, 0.75, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestScene scene;
        scene.now = seconds(c.sceneNow);
        TestObject object("Shape", &scene);
        RecordingRoot root;
        root.setTimeOffset(seconds(c.rootOffset), true);
        auto* source = new QVChannelDouble(c.sourceValue, "Opacity", &root, 20101, 0);
        auto* target = new QVChannelDouble(0.0, "Opacity", &root, 20102, 0);
        for (const auto& [t, v] : c.sourceKeys)
            source->getCurve()->setKeyframe(seconds(t), v);
        for (const auto& [t, v] : c.targetKeys)
            target->getCurve()->setKeyframe(seconds(t), v);
        KWHashWriteStream stream;
        QVObjectList visited;
        object.getStaticHash(stream, visited);
        // Setting the offset and the keys above can announce edits too, so the list is emptied to
        // leave just what the drop announces.
        root.kinds.clear();

        // The 9 s passed here must not show up in the result: when there is a scene, its current
        // time decides where the keys land.
        ASSERT_TRUE(object.performDragOperation(source, target, 0x1, 0x1, 0x1, c.flags, seconds(9)));

        const Keys keys = keysOf(*target);
        ASSERT_EQ(keys.size(), c.expectedKeys.size());
        for (std::size_t i = 0; i < keys.size(); ++i) {
            EXPECT_NEAR(keys[i].first, c.expectedKeys[i].first, 1e-9) << i;
            EXPECT_DOUBLE_EQ(keys[i].second, c.expectedKeys[i].second) << i;
        }
        if (c.expectedKeys.empty()) {
            EXPECT_DOUBLE_EQ(target->getValueAsDouble(kCMTimeZero), c.expectedValue);
        }
        EXPECT_EQ(keysOf(*source), c.sourceKeys) << "the source is untouched";
        // Kind 1 has to appear exactly once for the drops that replace the value or animation, and
        // not at all with flag 0x2, even when the source has no keys and gives only its value.
        EXPECT_EQ(std::count(root.kinds.begin(), root.kinds.end(), 1u), c.userEdit ? 1 : 0);
        EXPECT_FALSE(root.kinds.empty()) << "the edit is announced";
        EXPECT_EQ(root.undoNames, std::vector<std::string>{""});
        EXPECT_TRUE(object.areStaticHashesInvalid());
        EXPECT_EQ(scene.posted, std::vector<std::uint32_t>{0x8});
    }
}

TEST_F(QVObjectManipulatorTest, KeysDroppedWithoutASceneLandAtTheGivenTime)
{
    TestObject object("Shape", nullptr);
    RecordingRoot root;
    auto* source = new QVChannelDouble(0.0, "Opacity", &root, 20101, 0);
    auto* target = new QVChannelDouble(0.0, "Opacity", &root, 20102, 0);
    source->getCurve()->setKeyframe(seconds(0), 0.3);
    // With no scene to ask, the time argument is used, so the key at 0 s lands at 4 s.
    ASSERT_TRUE(object.performDragOperation(source, target, 0x1, 0x1, 0x1, 0x2, seconds(4)));
    EXPECT_EQ(keysOf(*target), (Keys{{4, 0.3}}));
}

// Render parameters are opaque to the object: the fake cache tells them apart
// by address and knows the time each stands for.
struct ParamsToken {
    // Only the address of these bytes serves as identity; nothing may read through the reference.
    // A token must stay where it is once added to the cache, because the cache looks it up by that
    // address.
    alignas(std::max_align_t) unsigned char bytes[16] = {};
    QVRenderParams& params() { return *reinterpret_cast<QVRenderParams*>(bytes); }
};

class FakeHashCache : public QVStateHashCache {
public:
    void add(ParamsToken& token, std::uint32_t id, const CMTime& t) { _entries[&token.params()] = {id, t}; }
    CMTime timeOf(const QVRenderParams& params) const { return _entries.at(&params).time; }

    // The leading 1, against the 2 in the version without time, keeps the two kinds of key apart.
    // Value and timescale go in as they are, so equal times written with different timescales
    // would give different hashes; the test uses 600 throughout. A token that was never added
    // makes at() throw.
    KWHash128 getParamsHashWithTime(const QVRenderParams& params) const override
    {
        const Entry& e = _entries.at(&params);
        return KWHash128(1, e.id, std::uint32_t(e.time.value), std::uint32_t(e.time.timescale));
    }
    KWHash128 getParamsHashWithoutTime(const QVRenderParams& params) const override
    {
        return KWHash128(2, _entries.at(&params).id, 0, 0);
    }
    // On a miss the output hash is left untouched, so the caller has to look at the return value
    // first.
    bool findHash(const KWHash128& key, KWHash128& hash) override
    {
        auto it = stored.find(key);
        if (it == stored.end())
            return false;
        hash = it->second;
        return true;
    }
    void storeHash(const KWHash128& key, const KWHash128& hash, std::uint32_t count) override
    {
        stored[key] = hash;
        EXPECT_EQ(count, 1u);
    }
    // Remembers each key it is asked for, so a test can check how the key was built. Only the
    // presence of an entry counts, not the number stored with it.
    bool hasImage(const KWHash128& key) override
    {
        imageKeys.push_back(key);
        return images.count(key) != 0;
    }

    std::map<KWHash128, KWHash128> stored;
    std::vector<KWHash128> imageKeys;
    std::map<KWHash128, int> images;

private:
    struct Entry {
        std::uint32_t id;
        CMTime time;
    };
    std::map<const QVRenderParams*, Entry> _entries;
};

// An object whose state is its root channel tree at the parameters' time.
class AnimatedObject : public QVObjectManipulator {
public:
    AnimatedObject(TestScene* scene, FakeHashCache* cache)
        : QVObjectManipulator(nullptr), _root(nullptr, "Shape", takeObjectID(0)), _scene(scene), _cache(cache)
    {
    }
    QVChannelObjectRoot* getRootChannel() const override { return const_cast<QVChannelObjectRoot*>(&_root); }
    QVManipulatorScene* getScene() const override { return _scene; }
    // The parameters are opaque, so the time comes from the fake cache. What is written depends on
    // the channels at that time and on nothing else in this method, so a still object writes the
    // same at every time.
    void calcHashForState(KWSerializerWriteStream& stream, const QVRenderParams& params, QVObjectList&) override
    {
        ++stateCalcs;
        getRootChannel()->calcHashForState(stream, _cache->timeOf(params));
    }
    int stateCalcs = 0;

private:
    QVChannelObjectRoot _root;
    TestScene* _scene;
    FakeHashCache* _cache;
};

TEST_F(QVObjectManipulatorTest, StateHashKeyHoldsTheTimeAndImageKeyLeavesItOut)
{
    struct Case {
        const char* what;
        bool animated;
        bool sameHash;
    };
    for (const Case& c : {Case{"still", false, true}, Case{"animated", true, false}}) {
        SCOPED_TRACE(c.what);
        FakeHashCache cache;
        TestScene scene;
        scene.cache = &cache;
        AnimatedObject object(&scene, &cache);
        auto* opacity = new QVChannelDouble(0.5, "Opacity", object.getRootChannel(), 20201, 0);
        if (c.animated) {
            // The value runs from 0 at 0 s to 1 at 1 s, so the two times asked for below must give
            // different state hashes.
            opacity->getCurve()->setKeyframe(seconds(0), 0);
            opacity->getCurve()->setKeyframe(seconds(1), 1);
        }
        ParamsToken at0, at1;
        // Both tokens share the id 7 and differ only in time, so their hashes without time are
        // equal and those with time are not.
        cache.add(at0, 7, seconds(0));
        cache.add(at1, 7, seconds(1));
        KWHashWriteStream stream;
        QVObjectList visited;

        const KWHash128 first = object.getHashForState(stream, at0.params(), visited);
        const KWHash128 second = object.getHashForState(stream, at1.params(), visited);
        EXPECT_EQ(first == second, c.sameHash);
        EXPECT_TRUE(visited.empty());
        // One entry per time, under the params hash with time + static hash.
        QVObjectList fresh;
        const KWHash128 staticHash = object.getStaticHash(stream, fresh);
        // The still object gets two entries as well, although both hold the same hash, because the
        // time is part of the key.
        ASSERT_EQ(cache.stored.size(), 2u);
        EXPECT_EQ(cache.stored.at(cache.getParamsHashWithTime(at0.params()) + staticHash), first);
        EXPECT_EQ(cache.stored.at(cache.getParamsHashWithTime(at1.params()) + staticHash), second);

        // Asked again, the memo answers.
        EXPECT_EQ(object.getHashForState(stream, at1.params(), visited), second);
        // Two computations for three requests: the repeated one was answered from the stored
        // entry.
        EXPECT_EQ(object.stateCalcs, 2);

        // The image cache is asked under state hash + params hash without time.
        cache.images[second + cache.getParamsHashWithoutTime(at1.params())] = 1;
        EXPECT_TRUE(object.isCached(at1.params()));
        EXPECT_EQ(cache.imageKeys.back(), second + cache.getParamsHashWithoutTime(at1.params()));
        // The image was stored for 1 s. For the still object the state hash and the parameters
        // without time are the same at 0 s, so one image serves both times. The animated object
        // has another state hash there and misses.
        EXPECT_EQ(object.isCached(at0.params()), c.sameHash);
    }
}

} // namespace
