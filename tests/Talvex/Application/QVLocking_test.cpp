/*
 * Tests how the lock holders of a scene are sorted into groups, and how locking one holder's group
 * mutex locks the members of its group. TestShape and TestLink are the holders; TestScene answers
 * what the grouping asks, such as parents, behaviours and dependants, from plain tables. rebuild()
 * derives groups from the links between objects, while setGroups() writes them by hand, so that
 * mutex tests need not rely on the walk. Shapes can write to a shared LockLog, which makes the
 * order of locks visible. A look-up made while groups exist is kept, so changing groups afterwards
 * may call for a reset of the mutex.
 */
#include <Talvex/Application/QVLocking.h>
#include <Talvex/Application/QVLockingGroup.h>
#include <Talvex/Application/QVLockingGroupMutex.h>
#include <Talvex/Application/QVLockingScene.h>

#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVSceneNode.h>

#include <kernwell/KWDirectedGraph.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using Members = std::set<std::uint32_t>;

/// Records every object lock taken and released, as "+id" and "-id".
struct LockLog {
    std::vector<std::string> entries;
    void add(char sign, std::uint32_t id) { entries.push_back(sign + std::to_string(id)); }
};

// Declared early because the holders keep a pointer to the scene; their methods that use it are
// defined after TestScene is complete.
class TestScene;

/// A lock-holding element (a shape, say).
class TestShape : public QVSceneNode, public QVLocking {
public:
    TestShape(TestScene* scene, std::uint32_t id) : QVSceneNode(nullptr, "Shape", id), _scene(scene) {}

    void acquireObjectLock() override;
    void releaseObjectLock() override;
    std::uint32_t getLockingID() const override { return getObjectID(); }
    QVLockingGroupList* getLockingGroups() override;
    void getLockDependencies(QVLocking* source, Graph& graph, PathSet& path) override;

    // Null means that nothing is recorded. The shape does not own the log.
    LockLog* log = nullptr;

private:
    TestScene* _scene;
};

/// A lock-holding link behaviour: reads the element it follows.
class TestLink : public QVObjectManipulator, public QVLocking {
public:
    TestLink(TestScene* scene, std::uint32_t id, QVSceneNode* followed)
        : QVObjectManipulator(nullptr), _root(nullptr, "Link", takeObjectID(id)), _scene(scene), _followed(followed)
    {
    }

    // The override is const but hands out a mutable pointer; _root itself is not const, so writing
    // through it is defined as long as the link was not created const.
    QVChannelObjectRoot* getRootChannel() const override { return const_cast<QVChannelObjectRoot*>(&_root); }

    std::uint32_t getLockingID() const override { return getObjectID(); }
    QVLockingGroupList* getLockingGroups() override;
    void getLockDependencies(QVLocking* source, Graph& graph, PathSet& path) override;

private:
    QVChannelObjectRoot _root;
    TestScene* _scene;
    QVSceneNode* _followed;
};

/// The scene double: an object map, parent links, behaviour lists, group
/// children and a dependants table.
class TestScene : public QVLockingScene {
public:
    // Clears the groups while the derived object and its tables still exist, so getLockHolder()
    // can still answer if members are looked up. In the base destructor this override would be
    // gone.
    ~TestScene() override { clearLockingGroups(); }

    TestShape* addShape(std::uint32_t id, QVSceneNode* parent = nullptr)
    {
        auto shape = std::make_unique<TestShape>(this, id);
        TestShape* raw = shape.get();
        registerNode(raw, parent);
        _owned.push_back(std::move(shape));
        return raw;
    }
    QVSceneNode* addGroup(std::uint32_t id, QVSceneNode* parent = nullptr)
    {
        // A plain node is no QVLocking, so getLockHolder() gives null for its ID, and the walk
        // collects the holders below it but not the node.
        auto group = std::make_unique<QVSceneNode>(nullptr, "Group", id);
        QVSceneNode* raw = group.get();
        registerNode(raw, parent);
        _owned.push_back(std::move(group));
        return raw;
    }
    TestLink* addLink(std::uint32_t id, QVSceneNode* owner, QVSceneNode* followed)
    {
        auto link = std::make_unique<TestLink>(this, id, followed);
        TestLink* raw = link.get();
        // Files the link in three tables. addLink(11, a, b), with 20 as the ID of b, puts it under
        // object 11, among the behaviours of a and among the dependants of 20. It gets no parent
        // entry.
        _objects[id] = raw;
        _behaviors[owner].push_back(raw);
        _dependants[followed->getObjectID()].push_back(raw);
        _owned.push_back(std::move(link));
        return raw;
    }
    /// Takes the object out of the node map (the object itself stays alive).
    void forget(std::uint32_t id) { _objects.erase(id); }

    /// The holders in the scene's walk order: depth first, behaviours first.
    std::vector<QVLocking*> holdersInWalkOrder()
    {
        // Two roots 10 and 20 that carry links 11 and 21 give 11, 10, 21, 20.
        std::vector<QVLocking*> holders;
        for (QVSceneNode* root : _roots)
            collect(root, holders);
        return holders;
    }
    void rebuild() { rebuildLockingGroups(holdersInWalkOrder()); }

    std::set<Members> groupMembers()
    {
        std::set<Members> result;
        for (QVLockingGroup* group : getLockingGroupList())
            result.insert(group->getMembers());
        return result;
    }

    QVLocking* getLockHolder(std::uint32_t objectID) override
    {
        const auto found = _objects.find(objectID);
        // Null stands both for an ID not in the map and for an object that holds no lock. The cast
        // goes sideways, from the manipulator base to the QVLocking base of the same object.
        return found == _objects.end() ? nullptr : dynamic_cast<QVLocking*>(found->second);
    }
    QVSceneNode* getParentNode(QVSceneNode* node) override
    {
        const auto found = _parents.find(node);
        return found == _parents.end() ? nullptr : found->second;
    }
    void getBehaviors(QVSceneNode* node, std::vector<QVObjectManipulator*>& behaviors) override
    {
        const auto found = _behaviors.find(node);
        if (found != _behaviors.end())
            behaviors.insert(behaviors.end(), found->second.begin(), found->second.end());
    }
    void getDescendantElements(QVSceneNode* node, std::vector<QVSceneNode*>& elements) override
    {
        const auto found = _children.find(node);
        if (found == _children.end())
            return;
        for (QVSceneNode* child : found->second) {
            elements.push_back(child);
            getDescendantElements(child, elements);
        }
    }
    void getDependants(std::uint32_t instanceID, std::vector<QVObjectManipulator*>& dependants) override
    {
        const auto found = _dependants.find(instanceID);
        if (found != _dependants.end())
            dependants.insert(dependants.end(), found->second.begin(), found->second.end());
    }

private:
    void registerNode(QVSceneNode* node, QVSceneNode* parent)
    {
        _objects[node->getObjectID()] = node;
        if (parent != nullptr) {
            _parents[node] = parent;
            _children[parent].push_back(node);
        } else {
            _roots.push_back(node);
        }
    }
    void collect(QVSceneNode* node, std::vector<QVLocking*>& holders)
    {
        for (QVObjectManipulator* behavior : _behaviors[node]) {
            if (auto* holder = dynamic_cast<QVLocking*>(behavior))
                holders.push_back(holder);
        }
        if (auto* holder = dynamic_cast<QVLocking*>(node))
            holders.push_back(holder);
        // operator[] may insert an empty list for this node or, in the recursion, for others;
        // std::map keeps references to existing entries valid, so the running loops are not
        // disturbed.
        for (QVSceneNode* child : _children[node])
            collect(child, holders);
    }

    // The one owner of nodes and links; the tables below hold bare pointers. Declared first, it is
    // destroyed after them.
    std::vector<std::unique_ptr<QVObjectManipulator>> _owned;
    std::vector<QVSceneNode*> _roots;
    std::map<std::uint32_t, QVObjectManipulator*> _objects;
    std::map<QVSceneNode*, QVSceneNode*> _parents;
    std::map<QVSceneNode*, std::vector<QVSceneNode*>> _children;
    std::map<QVSceneNode*, std::vector<QVObjectManipulator*>> _behaviors;
    std::map<std::uint32_t, std::vector<QVObjectManipulator*>> _dependants;
};

void TestShape::acquireObjectLock()
{
    // Logged after the lock is taken and, in releaseObjectLock(), before it is given back, so each
    // entry is written while the shape's own lock is held.
    QVLocking::acquireObjectLock();
    if (log != nullptr)
        log->add('+', getObjectID());
}

void TestShape::releaseObjectLock()
{
    if (log != nullptr)
        log->add('-', getObjectID());
    QVLocking::releaseObjectLock();
}

QVLockingGroupList* TestShape::getLockingGroups() { return &_scene->getLockingGroupList(); }

void TestShape::getLockDependencies(QVLocking* source, Graph& graph, PathSet& path)
{
    getLockDependenciesForElement(_scene, this, source, graph, path);
}

QVLockingGroupList* TestLink::getLockingGroups() { return &_scene->getLockingGroupList(); }

void TestLink::getLockDependencies(QVLocking* source, Graph& graph, PathSet& path)
{
    // Ties source to this link, then passes the link on as the new source, so what the followed
    // element leads to is reached from the link rather than from the original source. The link's
    // own dependants come last.
    addLockDependency(graph, source, this);
    getLockDependenciesForElement(_scene, _followed, this, graph, path);
    addLockDependenciesForDependents(this, _scene, graph, path);
}

/// Adds a list of groups by hand (for look-up cases the walk does not make).
void setGroups(TestScene& scene, const std::vector<Members>& groups)
{
    scene.clearLockingGroups();
    QVLockingGroupList& list = scene.getLockingGroupList();
    for (const Members& members : groups) {
        // The old count is the new index: the first group grows the list to 1 and fills slot 0.
        // List order matters, since the last matching group wins.
        const int index = list.count();
        list.resize(index + 1, index + 1);
        list[index] = new QVLockingGroup(members, &scene);
    }
}

std::vector<std::string> lockAndUnlock(TestShape* holder, LockLog& log)
{
    log.entries.clear();
    {
        // The inner scope releases the lock before the entries are copied, so the "-" entries are
        // in the result.
        std::lock_guard<QVLockingGroupMutex> guard(holder->getGroupMutex());
    }
    return log.entries;
}

} // namespace

TEST(QVLockingGroups, MutuallyLinkedElementsFormOneGroupAndLoneElementsTheirOwn)
{
    TestScene scene;
    TestShape* a = scene.addShape(10);
    TestShape* b = scene.addShape(20);
    scene.addShape(30);
    TestShape* d = scene.addShape(40);
    scene.addLink(11, a, b); // link on a, following b
    scene.addLink(21, b, a); // link on b, following a
    scene.addLink(41, d, a); // d follows a, nothing follows d

    scene.rebuild();

    // A link is a dependant of what it follows, so it shares that object's
    // group; the element carrying it only depends on it and stays apart.
    EXPECT_EQ(scene.groupMembers(), (std::set<Members>{{10, 11, 20, 21, 41}, {30}, {40}}));
}

TEST(QVLockingGroups, ChildLinkedToItsOwnGroupTerminatesAndGroupsWithParentHolder)
{
    TestScene scene;
    QVSceneNode* group = scene.addGroup(1);
    TestShape* parent = scene.addShape(5, group);
    TestShape* child = scene.addShape(6, parent);
    scene.addLink(7, child, parent);

    scene.rebuild();

    // The walk stops where it meets a holder already on its path; the link
    // reads the parent and is its dependant, which closes one cycle. The plain
    // group holds no lock and is in no group.
    EXPECT_EQ(scene.groupMembers(), (std::set<Members>{{5, 6, 7}}));
}

TEST(QVLockingGroups, RebuildReplacesGroupsAndDetachesHolders)
{
    TestScene scene;
    TestShape* a = scene.addShape(10);
    TestShape* b = scene.addShape(20);
    scene.addLink(11, a, b);
    scene.addLink(21, b, a);
    scene.rebuild();
    QVLockingGroup* first = a->getGroupMutex().getLockingGroup();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getMembers(), (Members{10, 11, 20, 21}));

    scene.clearLockingGroups();
    EXPECT_TRUE(scene.getLockingGroupList().isEmpty());
    // Clearing also detaches the holders, so a no longer reports the old group; first is not used
    // beyond this point.
    EXPECT_EQ(a->getGroupMutex().getLockingGroup(), nullptr);

    scene.rebuild();
    EXPECT_EQ(a->getGroupMutex().getLockingGroup(), b->getGroupMutex().getLockingGroup());
    // Without this check two null pointers would pass the comparison above.
    EXPECT_NE(a->getGroupMutex().getLockingGroup(), nullptr);
}

TEST(QVLockingGroupMutex, LocksMembersInAscendingAndReleasesInDescendingIDOrder)
{
    TestScene scene;
    // The shapes are created and logged as 30, 10, 20, so the expected order follows from the IDs
    // and not from creation.
    TestShape* high = scene.addShape(30);
    TestShape* low = scene.addShape(10);
    TestShape* mid = scene.addShape(20);
    LockLog log;
    for (TestShape* shape : {high, low, mid})
        shape->log = &log;
    setGroups(scene, {{10, 20, 30}});

    const std::vector<std::string> expected{"+10", "+20", "+30", "-30", "-20", "-10"};
    for (TestShape* holder : {high, low, mid})
        EXPECT_EQ(lockAndUnlock(holder, log), expected) << holder->getObjectID();
}

TEST(QVLockingGroupMutex, SkipsMembersNoLongerInTheScene)
{
    TestScene scene;
    TestShape* a = scene.addShape(10);
    TestShape* b = scene.addShape(20);
    TestShape* c = scene.addShape(30);
    LockLog log;
    for (TestShape* shape : {a, b, c})
        shape->log = &log;
    setGroups(scene, {{10, 20, 30, 99}}); // 99 never existed
    // The shape is still alive and in the group, but getLockHolder(20) now gives null, as it does
    // for 99.
    scene.forget(20);

    EXPECT_EQ(lockAndUnlock(a, log), (std::vector<std::string>{"+10", "+30", "-30", "-10"}));
}

TEST(QVLockingGroupMutex, LookUpCases)
{
    struct Case {
        const char* name;
        std::vector<Members> groups;
        std::vector<std::string> expected; // holder 10's lock and unlock
    };
    // In the last case 10 is in both groups: the later one decides, so 30 is locked and 20 is not.
    // An empty list and a list without 10 both fall back to the holder's own lock.
    const Case cases[] = {
        {"no groups yet: own lock only", {}, {"+10", "-10"}},
        {"in no group: own lock only", {{20}}, {"+10", "-10"}},
        {"last matching group wins", {{10, 20}, {10, 30}}, {"+10", "+30", "-30", "-10"}},
    };
    for (const Case& c : cases) {
        TestScene scene;
        LockLog log;
        for (std::uint32_t id : {10u, 20u, 30u})
            scene.addShape(id)->log = &log;
        setGroups(scene, c.groups);
        auto* holder = dynamic_cast<TestShape*>(scene.getLockHolder(10));
        EXPECT_EQ(lockAndUnlock(holder, log), c.expected) << c.name;
    }
}

TEST(QVLockingGroupMutex, LooksUpAgainOnlyWhileNoGroupsExistOrAfterReset)
{
    TestScene scene;
    LockLog log;
    TestShape* a = scene.addShape(10);
    scene.addShape(20)->log = &log;
    a->log = &log;

    lockAndUnlock(a, log); // no groups yet: the flag stays clear
    setGroups(scene, {{10, 20}});
    EXPECT_EQ(lockAndUnlock(a, log), (std::vector<std::string>{"+10", "+20", "-20", "-10"}));

    scene.getLockingGroupList()[0]->detachFromScene(); // keep the holder attached on clear
    scene.clearLockingGroups();
    setGroups(scene, {{20}});
    // Forces a new look-up. The one group in the list holds just 20, so a finds none and locks
    // itself alone.
    a->getGroupMutex().reset();
    EXPECT_EQ(lockAndUnlock(a, log), (std::vector<std::string>{"+10", "-10"}));

    setGroups(scene, {{10, 20}}); // found none last time and not reset: no new look-up
    EXPECT_EQ(lockAndUnlock(a, log), (std::vector<std::string>{"+10", "-10"}));
}

TEST(QVLockingGroupMutex, RemoveFromLockingGroupTakesTheHolderOut)
{
    TestScene scene;
    TestShape* a = scene.addShape(10);
    TestShape* b = scene.addShape(20);
    setGroups(scene, {{10, 20}});
    QVLockingGroup* group = b->getGroupMutex().getLockingGroup();
    ASSERT_NE(group, nullptr);

    a->getGroupMutex().removeFromLockingGroup();

    EXPECT_EQ(group->getMembers(), (Members{20}));
    EXPECT_EQ(a->getGroupMutex().getLockingGroup(), nullptr);
}

TEST(QVLockingGroupMutex, ThreadsLockingOverlappingGroupsNeitherDeadlockNorOverlap)
{
    TestScene scene;
    TestShape* a = scene.addShape(10);
    TestShape* b = scene.addShape(20);
    TestShape* c = scene.addShape(30);
    // c is linked both ways with a and with b, which puts a and b in one group without a direct
    // link between them.
    scene.addLink(11, a, c);
    scene.addLink(21, c, a);
    scene.addLink(31, b, c);
    scene.addLink(32, c, b);
    scene.rebuild();
    ASSERT_EQ(a->getGroupMutex().getLockingGroup(), b->getGroupMutex().getLockingGroup());

    constexpr int kRounds = 2000;
    int counter = 0; // guarded by the group's object locks only
    auto work = [&counter](TestShape* first, TestShape* second) {
        for (int i = 0; i < kRounds; ++i) {
            // The threads name the shapes in opposite order, which could deadlock if each guard
            // took a single lock. Both guards take the group's locks in ID order, and the inner
            // one takes locks this thread already holds, so the object locks must be re-entrant.
            std::lock_guard<QVLockingGroupMutex> outer(first->getGroupMutex());
            std::lock_guard<QVLockingGroupMutex> inner(second->getGroupMutex()); // re-entry
            ++counter;
        }
    };
    std::thread one(work, a, b);
    std::thread two(work, b, a);
    one.join();
    two.join();

    // A plain int can lose increments when threads overlap, so a total below 2 * 2000 = 4000 would
    // reveal it. Both joins come first, which makes the read here well defined.
    EXPECT_EQ(counter, 2 * kRounds);
}
