// The depth-first scene walk: order, accumulated transforms, the end state,
// policies and the scene instance of a light.

#include <Vantrix/VxGeode.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxLight.h>
#include <Vantrix/VxSceneInstance.h>
#include <Vantrix/VxSceneIterator.h>

#include "VxSceneTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vxsceneiterator_test {

using Matrix = KWMatrix44Tmpl<double>;
using vxscene_test::translation;

Matrix scaling(double s)
{
    return Matrix(s, 0, 0, 0, 0, s, 0, 0, 0, 0, s, 0, 0, 0, 0, 1);
}

// Builds an object of any of the scene types used here with its name and own transform set;
// without a matrix the transform is the identity.
template <class T>
KWPtr<T> named(const char* name, const Matrix& m = Matrix())
{
    KWPtr<T> object(new T());
    object->name = VxString(name);
    object->transform = m;
    return object;
}

std::string nameOf(const VxSceneObject* object)
{
    // The null check lets a finished iterator, whose object is null, be named in a failure
    // message.
    return object ? std::string(object->name.c_str()) : std::string("(end)");
}

/// root (moved by 1000: never part of a transform)
///   a            geode at (1, 0, 0)
///   g1           group scaled by 2
///     b          geode at (1, 0, 0)      -> (2, 0, 0)
///     (empty)
///     g2         group at (0, 10, 0)     -> (0, 20, 0)
///       c        geode at (0, 0, 1)      -> (0, 20, 2)
///     d          empty group
///   e            geode at (0, 0, 5)
struct World {
    KWPtr<VxGroup> root = named<VxGroup>("root", translation(1000, 1000, 1000));
    KWPtr<VxGeode> a = named<VxGeode>("a", translation(1, 0, 0));
    KWPtr<VxGroup> g1 = named<VxGroup>("g1", scaling(2));
    KWPtr<VxGeode> b = named<VxGeode>("b", translation(1, 0, 0));
    KWPtr<VxGroup> g2 = named<VxGroup>("g2", translation(0, 10, 0));
    KWPtr<VxGeode> c = named<VxGeode>("c", translation(0, 0, 1));
    KWPtr<VxGroup> d = named<VxGroup>("d");
    KWPtr<VxGeode> e = named<VxGeode>("e", translation(0, 0, 5));

    // The order of the addChild calls on one parent fixes the visiting order: b, the empty child,
    // g2 and d under g1. Filling g2 after it was attached makes no difference, because the parent
    // holds the same object.
    World()
    {
        root->addChild(KWPtr<VxSceneObject>(a));
        root->addChild(KWPtr<VxSceneObject>(g1));
        g1->addChild(KWPtr<VxSceneObject>(b));
        g1->addChild(KWPtr<VxSceneObject>());
        g1->addChild(KWPtr<VxSceneObject>(g2));
        g2->addChild(KWPtr<VxSceneObject>(c));
        g1->addChild(KWPtr<VxSceneObject>(d));
        root->addChild(KWPtr<VxSceneObject>(e));
    }
};

// Holds copies of the name and matrix, so a visit stays valid after the iterator has moved on.
struct Visit {
    std::string name;
    int depth;
    Matrix transform;
};

// Runs a whole walk and records its stops. Kind selects which objects are stops, Policy can narrow
// that further and limit the groups entered, and Start is deduced from the pointer passed in.
template <class Kind, class Policy = VxSceneIteratorAlways, class Start>
std::vector<Visit> walk(const KWPtr<Start>& start)
{
    std::vector<Visit> out;
    for (VxSceneIterator<Kind, Policy> it(start); it; ++it)
        out.push_back({nameOf(it.get()), it.depth(), it.transform()});
    return out;
}

void expectVisits(const std::vector<Visit>& got, const std::vector<Visit>& want, const char* what)
{
    // A fatal check, since the loop below indexes both lists by the expected size. It leaves only
    // this helper, so the calling test goes on with its next walk.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].name, want[i].name) << what << " #" << i;
        EXPECT_EQ(got[i].depth, want[i].depth) << what << " " << want[i].name;
        // Exact comparison works because the transforms are built from small whole numbers, which
        // doubles add and multiply without rounding.
        EXPECT_TRUE(got[i].transform == want[i].transform) << what << " " << want[i].name;
    }
}

TEST(VxSceneIterator, NestedGroupsInPreOrderWithAccumulatedTransforms)
{
    World w;
    // Every object, parents before children, the empty child stepped over.
    expectVisits(walk<VxSceneObject>(w.root),
                 {
                     {"root", 0, Matrix()},
                     {"a", 1, translation(1, 0, 0)},
                     {"g1", 1, scaling(2)},
                     {"b", 2, scaling(2) * translation(1, 0, 0)},
                     {"g2", 2, scaling(2) * translation(0, 10, 0)},
                     {"c", 3, scaling(2) * translation(0, 10, 0) * translation(0, 0, 1)},
                     {"d", 2, scaling(2)},
                     {"e", 1, translation(0, 0, 5)},
                 },
                 "objects");
    // Parent times child: b sits at (2, 0, 0), not (1, 0, 0).
    const Matrix b = scaling(2) * translation(1, 0, 0);
    // Row 0, column 3 holds the x offset: the group's scale of 2 times the child's offset of 1.
    EXPECT_EQ(b(0, 3), 2.0);
    // Choosing a kind filters the stops but not the descent: groups are still entered and counted,
    // so b keeps depth 2. For c, scale 2 applied to the offsets (0, 10, 0) and (0, 0, 1) gives (0,
    // 20, 2), with the scale remaining on the right.
    expectVisits(walk<VxGeode>(w.root),
                 {
                     {"a", 1, translation(1, 0, 0)},
                     {"b", 2, b},
                     {"c", 3, translation(0, 20, 2) * scaling(2)},
                     {"e", 1, translation(0, 0, 5)},
                 },
                 "geodes");
    // The group d has no children and is still a stop; its own transform is the identity, so it
    // shows only the scale inherited from g1.
    expectVisits(walk<VxGroup>(w.root),
                 {{"root", 0, Matrix()},
                  {"g1", 1, scaling(2)},
                  {"g2", 2, translation(0, 20, 0) * scaling(2)},
                  {"d", 2, scaling(2)}},
                 "groups");
    // A walk started inside the tree leaves out the start's own transform.
    expectVisits(walk<VxGeode>(w.g1), {{"b", 1, translation(1, 0, 0)}, {"c", 2, translation(0, 10, 1)}}, "from g1");
}

// The parent transform is what a stop inherits. Children of the root get the identity, because the
// start's own offset of 1000 stays out of it just as it stays out of the full transform.
TEST(VxSceneIterator, TheParentTransformLeavesOutTheObjectsOwn)
{
    World w;
    struct Case {
        std::string name;
        Matrix parent;
    };
    const std::vector<Case> want = {
        {"root", Matrix()},
        {"a", Matrix()},
        {"g1", Matrix()},
        {"b", scaling(2)},
        {"g2", scaling(2)},
        {"c", scaling(2) * translation(0, 10, 0)},
        {"d", scaling(2)},
        {"e", Matrix()},
    };
    std::size_t i = 0;
    VxSceneIterator<VxSceneObject> it(w.root);
    // The bound on i keeps the table access in range if the walk yields too many stops. The two
    // checks after the loop tell the cases apart: too few leaves i short, too many leaves the
    // iterator valid.
    for (; it && i < want.size(); ++it, ++i) {
        EXPECT_EQ(nameOf(it.get()), want[i].name);
        EXPECT_TRUE(it.parentTransform() == want[i].parent) << want[i].name;
        if (i > 0) { // the start object's own transform is never part of the walk
            EXPECT_TRUE(it.parentTransform() * it->transform == it.transform()) << want[i].name;
        }
    }
    EXPECT_EQ(i, want.size());
    EXPECT_FALSE(it);
    EXPECT_TRUE(it.parentTransform().isIdentity()) << "at the end";
}

TEST(VxSceneIterator, StartsAndEnds)
{
    World w;
    struct Case {
        const char* what;
        // Held as the base type so that one table can start walks from groups, geodes, lights and
        // nothing at all.
        KWPtr<VxSceneObject> start;
        std::vector<std::string> geodes;
    } cases[] = {
        {"empty start", KWPtr<VxSceneObject>(), {}},
        {"group without geodes", KWPtr<VxSceneObject>(w.d), {}},
        {"group holding only an empty child", KWPtr<VxSceneObject>(named<VxGroup>("holder")), {}},
        {"a geode is its own first stop", KWPtr<VxSceneObject>(w.c), {"c"}},
        {"a light is no geode", KWPtr<VxSceneObject>(named<VxLight>("light")), {}},
    };
    // The holder is created inside the table, so its empty child can only be added afterwards. The
    // index must keep pointing at that row: on a start that isn't a group the cast gives null.
    dynamic_cast<VxGroup*>(cases[2].start.get())->addChild(KWPtr<VxSceneObject>());
    for (const Case& c : cases) {
        VxSceneIterator<VxGeode> it(c.start);
        std::vector<std::string> got;
        for (; it; ++it) {
            got.push_back(nameOf(it.get()));
            // The start object has the identity, whatever its own transform.
            if (it.get() == c.start.get()) {
                // For c this shows that its own offset of (0, 0, 1) is dropped when the walk
                // starts at it.
                EXPECT_TRUE(it.transform().isIdentity()) << c.what;
            }
        }
        EXPECT_EQ(got, c.geodes) << c.what;
        // At the end: no object, identity, no instance; stepping on stays there.
        EXPECT_TRUE(it.atEnd()) << c.what;
        EXPECT_EQ(it.get(), nullptr) << c.what;
        EXPECT_TRUE(it.transform().isIdentity()) << c.what;
        EXPECT_FALSE(it.instance()) << c.what;
        // Stepping past the end must be harmless, also for the empty start, where the iterator was
        // finished before its first step.
        ++it;
        EXPECT_TRUE(it.atEnd()) << c.what;
        EXPECT_EQ(it.depth(), 0) << c.what;
    }
}

/// Stops on opaque objects only and enters only the start object.
struct OpaqueAtTopLevel {
    // Judges only whether an object is a stop. It has no say in whether the walk goes below it.
    template <class Object>
    static bool accept(const Object& object)
    {
        return object.opacity >= 1.0;
    }
    // Being told which group is the start is what limits this walk to one level; groups further
    // down are refused even when they have children.
    template <class Group>
    static bool enter(const Group& group, bool isStart)
    {
        return isStart && group.numChildren() > 0;
    }
};

TEST(VxSceneIterator, ThePolicyChoosesStopsAndGroupsEntered)
{
    World w;
    // Half opacity removes a from the stops. The other objects keep their full opacity, so g1 is
    // still a stop, but it isn't entered and b, g2, c and d are never reached.
    w.a->opacity = 0.5;
    expectVisits(walk<VxSceneObject, OpaqueAtTopLevel>(w.root),
                 {{"root", 0, Matrix()}, {"g1", 1, scaling(2)}, {"e", 1, translation(0, 0, 5)}}, "top level, opaque");
}

// The path includes the start group while the walk's matrix leaves its transform out. For l1 the
// walk gives (1, 0, 0), whereas multiplying the whole path would give (8, 7, 7).
TEST(VxSceneIterator, LightInstancesHoldTheGroupsAboveTheLight)
{
    // root { l1, outer { inner { l2 }, geode }, l3 }
    KWPtr<VxGroup> root = named<VxGroup>("root", translation(7, 7, 7));
    KWPtr<VxGroup> outer = named<VxGroup>("outer", translation(0, 1, 0));
    KWPtr<VxGroup> inner = named<VxGroup>("inner", scaling(3));
    KWPtr<VxLight> l1 = named<VxLight>("l1", translation(1, 0, 0));
    KWPtr<VxLight> l2 = named<VxLight>("l2", translation(1, 0, 0));
    KWPtr<VxLight> l3 = named<VxLight>("l3");
    root->addChild(KWPtr<VxSceneObject>(l1));
    root->addChild(KWPtr<VxSceneObject>(outer));
    outer->addChild(KWPtr<VxSceneObject>(inner));
    inner->addChild(KWPtr<VxSceneObject>(l2));
    outer->addChild(KWPtr<VxSceneObject>(named<VxGeode>("geode")));
    root->addChild(KWPtr<VxSceneObject>(l3));

    struct Want {
        // A plain pointer is enough, as the lights are owned by the local pointers above for the
        // whole test.
        VxLight* light;
        std::vector<std::string> path;
        Matrix local;
    };
    // For l2 the scale of 3 acts on its offset of 1 before outer's offset is added, which puts it
    // at (3, 1, 0).
    const std::vector<Want> want = {
        {l1.get(), {"root", "l1"}, translation(1, 0, 0)},
        {l2.get(), {"root", "outer", "inner", "l2"}, translation(0, 1, 0) * scaling(3) * translation(1, 0, 0)},
        {l3.get(), {"root", "l3"}, Matrix()},
    };
    std::size_t i = 0;
    for (VxSceneIterator<VxLight, VxSceneIteratorAlways> it(root); it; ++it, ++i) {
        // Fatal, so that an unexpected extra light ends the test before the table is read past its
        // end.
        ASSERT_LT(i, want.size());
        EXPECT_EQ(it.get(), want[i].light);
        EXPECT_TRUE(it.transform() == want[i].local) << nameOf(it.get());
        KWPtr<VxSceneInstance> instance = it.instance();
        ASSERT_TRUE(instance);
        std::vector<std::string> path;
        for (const KWPtr<VxSceneObject>& object : instance->path())
            path.push_back(nameOf(object.get()));
        EXPECT_EQ(path, want[i].path);
        EXPECT_EQ(instance->getObject().get(), static_cast<VxSceneObject*>(want[i].light));
        // Two instances of one stop are equal, and fresh each time.
        KWPtr<VxSceneInstance> again = it.instance();
        // Each call builds a new instance, so a caller that changes the path of one doesn't
        // disturb another; equality compares the paths, not the addresses.
        EXPECT_NE(again.get(), instance.get());
        EXPECT_TRUE(*again == *instance);
    }
    EXPECT_EQ(i, want.size());

    // A light as the start: the path is the light alone, the matrix identity.
    VxSceneIterator<VxLight, VxSceneIteratorAlways> alone(l2);
    // The following checks use the current object and its instance, so they make sense only if the
    // walk stopped at the light.
    ASSERT_EQ(alone.get(), l2.get());
    EXPECT_TRUE(alone.transform().isIdentity());
    // The groups that hold l2 don't appear: the path covers what the walk passed through, and this
    // walk began below them.
    ASSERT_EQ(alone.instance()->path().count(), 1);
    EXPECT_EQ(alone.instance()->getObject().get(), static_cast<VxSceneObject*>(l2.get()));
}

} // namespace vxsceneiterator_test
