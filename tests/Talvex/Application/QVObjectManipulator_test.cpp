#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVObjectManipulator.h>

#include <cmtime/KWTimeRange.h>
#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWUUID.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <paramlink/QVFactory.h>

#include <gtest/gtest.h>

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
    CMTime getCurrentTime() const override { return kCMTimeZero; }
    void getDependants(std::uint32_t id, std::vector<QVObjectManipulator*>& out) override
    {
        auto it = dependants.find(id);
        if (it != dependants.end())
            out.insert(out.end(), it->second.begin(), it->second.end());
    }
    void invalidateStaticHash() override { ++sceneInvalidations; }
    void postNotification(std::uint32_t flags) override { posted.push_back(flags); }
    void getNamingCandidates(const QVObjectManipulator&, std::vector<QVObjectManipulator*>& out) override
    {
        out.insert(out.end(), candidates.begin(), candidates.end());
    }

    std::map<std::uint32_t, std::vector<QVObjectManipulator*>> dependants;
    std::vector<QVObjectManipulator*> candidates;
    std::vector<std::uint32_t> posted;
    int sceneInvalidations = 0;
};

class TestObject : public QVObjectManipulator {
public:
    TestObject(const KWString& name, TestScene* scene, QVFactory* factory = nullptr)
        : QVObjectManipulator(factory, name, 0), _scene(scene)
    {
    }

    QVManipulatorScene* getScene() const override { return _scene; }
    void calcStaticHash(KWSerializerWriteStream& stream, QVObjectList& visited) override
    {
        ++staticCalcs;
        insideDuringCalc = isInObjectList(visited);
        stream.writeValue(content);
    }
    void dirty() override
    {
        ++dirtyCalls;
        QVObjectManipulator::dirty();
    }

    std::uint32_t content = 7;
    int staticCalcs = 0;
    int dirtyCalls = 0;
    bool insideDuringCalc = false;

private:
    TestScene* _scene;
};

class QVObjectManipulatorTest : public ::testing::Test {
protected:
    void SetUp() override { QVSetLocalizationAssertions(true); }
    void TearDown() override { QVObjectManipulator::setNameFormats(KWString(), KWString()); }
};

} // namespace

TEST_F(QVObjectManipulatorTest, DragOperationsConvertBothWays)
{
    struct Case {
        std::uint32_t qv;
        std::uint32_t ns;
    };
    const Case toPlatform[] = {
        {0x1, 1}, {0x2, 16}, {0x4, 32}, {0x8, 2}, {0x10, 2}, {0x18, 2}, {0x20, 0}, {0x3, 17}, {0x2F, 51}, {0, 0},
    };
    for (const Case& c : toPlatform)
        EXPECT_EQ(QVDragOpToNSDragOpQV(c.qv), c.ns) << "editor bits 0x" << std::hex << c.qv;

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
    const std::string format = QVLocalizedString("Object Name Copy").toUTF8();
    auto applied = [&](const std::string& name) {
        std::string text = format;
        text.replace(text.find("%@"), 2, name);
        return text;
    };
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
    QVFactory footage(KWUUID(0x0D38AC82u, 0xF69B11D6u, 0xB2920003u, 0x93670732u), KWUUID(), 0);
    TestScene scene;
    TestObject object("Clip", &scene, &footage);
    TestObject other("Clip", &scene);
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

void checkIndexCases(const std::vector<IndexCase>& cases)
{
    for (const IndexCase& c : cases) {
        TestScene scene;
        TestObject object(KWString(c.name), &scene);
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
    TestObject alone("Circle copy 3", nullptr);
    alone.appendIndexToName();
    EXPECT_EQ(alone.getName().toUTF8(), "Circle copy 3");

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
    EXPECT_TRUE(alone.isActiveAtTime(CMTimeMake(50, 1)));

    TestScene scene;
    TestObject object("Shape", &scene);
    object.getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(1, 1)), true);
    object.disable(false);
    EXPECT_FALSE(object.isActiveAtTime(CMTimeMake(1, 2)));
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
    EXPECT_TRUE(object.insideDuringCalc);
    EXPECT_TRUE(visited.empty());

    object.content = 8; // not seen until the hash is invalidated
    EXPECT_EQ(object.getStaticHash(stream, visited), first);
    EXPECT_EQ(object.staticCalcs, 1);

    object.invalidateStaticHash();
    EXPECT_TRUE(object.areStaticHashesInvalid());
    EXPECT_EQ(scene.sceneInvalidations, 1);
    const KWHash128 second = object.getStaticHash(stream, visited);
    EXPECT_EQ(object.staticCalcs, 2);
    EXPECT_NE(second, first);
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
    for (TestObject* object : {&a, &b, &d})
        object->getStaticHash(stream, visited);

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
    const std::pair<std::uint32_t, bool> cases[] = {{1, false}, {9999, false}, {10000, true}, {70000, true}};
    for (const auto& [id, renumbered] : cases) {
        QVChannelObjectRootBase channel(nullptr, "Channel", id);
        EXPECT_EQ(object.shouldRenumberChannel(&channel), renumbered) << id;
    }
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
    EXPECT_EQ(object.getSourceOperationMask(nullptr, true), 0u);
    EXPECT_EQ(object.getSourceOperationMask(object.getRootChannel(), false), 0x1u);
    EXPECT_EQ(object.getSourceOperationMask(object.getRootChannel(), true), 0x9u);
    EXPECT_EQ(object.getNaturalDurationFlags(), 6u);
    EXPECT_EQ(object.getIndexOfMaterial(nullptr), 0xffffffffu);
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
    object.getStaticHash(stream, visited);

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
    EXPECT_FALSE(object.allowDrag(&other, &target, 0x1, &result, &allowed, 0));
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(allowed, 0x3u);
    EXPECT_FALSE(object.allowDrag(&target, &target, 0x1, &result, &allowed, 0));

    EXPECT_FALSE(object.performDragOperation(&other, &target, 0x1, 0x1, 0x1, 0, kCMTimeZero));
    EXPECT_FALSE(object.performDragOperation(&target, &target, 0x1, 0x1, 0x1, 0, kCMTimeZero));
    EXPECT_DOUBLE_EQ(target.getValueAsDouble(kCMTimeZero), 0.5);
    EXPECT_TRUE(scene.posted.empty());
}
