/*
 * Exercises a registry of UI components that is asked three ways: by class identifier, by owner
 * identifier, and along the parent chain of an object's factory. The fixture registers a small
 * tree of factories and fills its own registry through one helper, so each test picks which
 * factory owns which component. Expected answers are raw pointers kept from the moment of adding,
 * while the registry holds the ownership. Further cases cover a looping chain, the emptied list
 * that still keeps its components alive, and the shared instance.
 */
#include <paneline/QVUIComponents.h>

#include <paramlink/QVFactories.h>
#include <paramlink/QVFactory.h>
#include <paramlink/QVFactoryBase.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Two families and a component of each.
class ToolFamily : public QVUIComponent {
public:
    using QVUIComponent::QVUIComponent;
};
class ControlFamily : public QVUIComponent {
public:
    using QVUIComponent::QVUIComponent;
};
class DerivedControl : public ControlFamily {
public:
    using ControlFamily::ControlFamily;
};

constexpr KWUUID testID(std::uint32_t n)
{
    // Just the last word varies, so two test identifiers are equal exactly when their numbers are.
    return KWUUID(0x54455354u, 0x00510000u, 0u, n);
}

// The smallest concrete object that has a factory: the chain queries need one as their starting
// point, and the null serializer is not used by them here.
class Object final : public QVFactoryBase {
public:
    explicit Object(QVFactory* factory) : QVFactoryBase(factory) {}
    KWSerializer* getSerializer() override { return nullptr; }
};

// A three-level chain: root <- middle <- leaf, registered for the test's
// life (the factories leave the registry when they are destroyed).
class QVUIComponentsTest : public ::testing::Test {
protected:
    // The second identifier names the parent: middle points to root by testID(1), leaf to middle
    // by testID(2). A null identifier ends the chain, as for root and lone.
    QVUIComponentsTest()
        : root(testID(1), KWUUID(), 0), middle(testID(2), testID(1), 0), leaf(testID(3), testID(2), 0),
          lone(testID(4), KWUUID(), 0)
    {
        // Parents are given by identifier only, so the factories must be registered before a walk
        // can get from leaf to middle.
        for (QVFactory* factory : {&root, &middle, &leaf, &lone})
            QVFactories::getInstance().addFactory(factory);
    }

    template <class F>
    F* add(std::uint32_t classNumber, const KWUUID& owner)
    {
        // Class identifiers start at 100 to stay apart from the factories' own: add(2, ...) makes
        // testID(102), while testID(2) is the middle factory.
        auto component = std::make_unique<F>(testID(100 + classNumber), owner);
        F* raw = component.get();
        registry.addUIComponent(std::move(component));
        return raw;
    }

    QVFactory root;
    QVFactory middle;
    QVFactory leaf;
    QVFactory lone;
    QVUIComponents registry;
};

// A look-up has to match both the identifier and the C++ type; testID(101) exists in the registry,
// yet asking for it as a tool gives null.
TEST_F(QVUIComponentsTest, ClassIdentifierLookUpAnswersOnlyItsFamily)
{
    ControlFamily* control = add<ControlFamily>(1, testID(1));
    ToolFamily* tool = add<ToolFamily>(2, KWUUID());

    EXPECT_EQ(registry.findByClassID<ToolFamily>(testID(102)), tool);
    EXPECT_EQ(registry.findByClassID<ControlFamily>(testID(101)), control);
    // The control's identifier names no tool: the tool look-up finds nothing.
    EXPECT_EQ(registry.findByClassID<ToolFamily>(testID(101)), nullptr);
    EXPECT_EQ(registry.findByClassID<ToolFamily>(testID(999)), nullptr);
    EXPECT_EQ(registry.findByClassID<ToolFamily>(KWUUID()), nullptr);
    // All four words count.
    EXPECT_EQ(registry.findByClassID<ToolFamily>(KWUUID(0x54455354u, 0x00510000u, 1u, 102u)), nullptr);
}

// The tool is added with a null owner, so a plain comparison would match the null query; the
// expected null shows that such a query is turned away.
TEST_F(QVUIComponentsTest, OwnerLookUpTakesTheFirstMemberAndNeverANullOwner)
{
    add<ToolFamily>(1, KWUUID());
    ControlFamily* first = add<ControlFamily>(2, testID(2));
    add<ControlFamily>(3, testID(2));

    EXPECT_EQ(registry.findByOwnerID<ControlFamily>(testID(2)), first);
    EXPECT_EQ(registry.findByOwnerID<ToolFamily>(testID(2)), nullptr);
    EXPECT_EQ(registry.findByOwnerID<ToolFamily>(KWUUID()), nullptr);
}

// Nothing is owned by leaf, so the leaf object's search climbs one step and stops at middle. The
// root object starts at root and never looks down to middle.
TEST_F(QVUIComponentsTest, FactoryChainFindsTheMostSpecificLevel)
{
    ControlFamily* atRoot = add<ControlFamily>(1, testID(1));
    ControlFamily* atMiddle = add<ControlFamily>(2, testID(2));
    add<ControlFamily>(3, KWUUID());
    Object leafObject(&leaf);
    Object rootObject(&root);
    Object loneObject(&lone);

    EXPECT_EQ(registry.findAlongFactoryChain<ControlFamily>(&leafObject), atMiddle);
    EXPECT_EQ(registry.findAlongFactoryChain<ControlFamily>(&rootObject), atRoot);
    // A type whose chain owns nothing (and a null owner never matching).
    EXPECT_EQ(registry.findAlongFactoryChain<ControlFamily>(&loneObject), nullptr);
    EXPECT_EQ(registry.findAlongFactoryChain<ToolFamily>(&leafObject), nullptr);
    EXPECT_EQ(registry.findAlongFactoryChain<ControlFamily>(static_cast<const QVFactoryBase*>(nullptr)), nullptr);
}

TEST_F(QVUIComponentsTest, CollectingAlongTheChainInBothOrders)
{
    // Components are added out of chain order, so the expected lists can come only from sorting by
    // level. Within a level the order of adding stays, in both directions: leaf1 before leaf2,
    // root1 before root2.
    ControlFamily* root1 = add<ControlFamily>(1, testID(1));
    ControlFamily* leaf1 = add<ControlFamily>(2, testID(3));
    ControlFamily* middle1 = add<ControlFamily>(3, testID(2));
    DerivedControl* root2 = add<DerivedControl>(4, testID(1));
    add<ToolFamily>(5, testID(3));
    add<ControlFamily>(6, KWUUID());
    ControlFamily* leaf2 = add<ControlFamily>(7, testID(3));
    Object leafObject(&leaf);

    std::vector<ControlFamily*> specificFirst;
    registry.getUIComponents<ControlFamily>(&leafObject, specificFirst, true);
    EXPECT_EQ(specificFirst, (std::vector<ControlFamily*>{leaf1, leaf2, middle1, root1, root2}));

    std::vector<ControlFamily*> rootFirst;
    registry.getUIComponents<ControlFamily>(&leafObject, rootFirst, false);
    EXPECT_EQ(rootFirst, (std::vector<ControlFamily*>{root1, root2, middle1, leaf1, leaf2}));

    // Starting at a given factory; the caller's list is appended to.
    std::vector<ControlFamily*> fromMiddle{leaf2};
    // The object is a leaf, but the walk starts at middle, so leaf1 and leaf2 are not collected;
    // the leaf2 in front is what the list held before.
    registry.getUIComponents<ControlFamily>(&leafObject, fromMiddle, false, &middle);
    EXPECT_EQ(fromMiddle, (std::vector<ControlFamily*>{leaf2, root1, root2, middle1}));

    std::vector<ControlFamily*> none;
    registry.getUIComponents<ControlFamily>(nullptr, none, true);
    Object loneObject(&lone);
    registry.getUIComponents<ControlFamily>(&loneObject, none, false);
    EXPECT_TRUE(none.empty());
}

TEST_F(QVUIComponentsTest, EveryMemberOfAFamilyInListOrderAndLateMembersFound)
{
    // This query ignores owners: a has none and b belongs to middle, yet both are listed, b by way
    // of its base class.
    ControlFamily* a = add<ControlFamily>(1, KWUUID());
    add<ToolFamily>(2, KWUUID());
    DerivedControl* b = add<DerivedControl>(3, testID(2));
    std::vector<ControlFamily*> all;
    registry.getAllUIComponents<ControlFamily>(all);
    EXPECT_EQ(all, (std::vector<ControlFamily*>{a, b}));

    // A component added later (as a plug-in bundle adds its own) for an
    // existing type is found by the same queries.
    Object leafObject(&leaf);
    EXPECT_EQ(registry.findAlongFactoryChain<ControlFamily>(&leafObject), b);
    // The leaf level was empty a moment ago and b was the answer; an answer remembered from that
    // query would now be wrong.
    ControlFamily* late = add<ControlFamily>(4, testID(3));
    EXPECT_EQ(registry.findAlongFactoryChain<ControlFamily>(&leafObject), late);
    EXPECT_EQ(registry.findByClassID<ControlFamily>(testID(104)), late);
    EXPECT_EQ(registry.size(), 4u);
}

TEST_F(QVUIComponentsTest, ABrokenChainThatLoopsEnds)
{
    // Each factory names the other as its parent. From second the walk visits second, then first,
    // and must stop on meeting second again, which gives the size of 2.
    QVFactory first(testID(10), testID(11), 0);
    QVFactory second(testID(11), testID(10), 0);
    QVFactories::getInstance().addFactory(&first);
    QVFactories::getInstance().addFactory(&second);
    ControlFamily* member = add<ControlFamily>(1, testID(10));
    Object object(&second);

    EXPECT_EQ(QVUIComponents::factoryChain(&second).size(), 2u);
    EXPECT_EQ(registry.findAlongFactoryChain<ControlFamily>(&object), member);
    std::vector<ControlFamily*> list;
    registry.getUIComponents<ControlFamily>(&object, list, false);
    EXPECT_EQ(list, (std::vector<ControlFamily*>{member}));
}

// A control that counts its destructions.
class CountedControl : public ControlFamily {
public:
    CountedControl(const KWUUID& classID, const KWUUID& owner, int& destroyed)
        : ControlFamily(classID, owner), _destroyed(destroyed)
    {
    }
    ~CountedControl() override { ++_destroyed; }

private:
    // Held by reference, so the counter has to outlive the control, whose destructor writes to it.
    int& _destroyed;
};

TEST(QVUIComponentsRemoval, RemovingAllForTestingEmptiesTheListButFreesNothingUntilTheRegistryGoes)
{
    // Declared outside the inner block because the registry destroys its components at the end of
    // that block.
    int destroyed = 0;
    {
        QVUIComponents registry;
        auto first = std::make_unique<CountedControl>(testID(201), testID(3), destroyed);
        CountedControl* held = first.get();
        registry.addUIComponent(std::move(first));
        registry.addUIComponent(std::make_unique<CountedControl>(testID(202), testID(3), destroyed));
        ASSERT_EQ(registry.size(), 2u);

        registry.removeAllForTesting();
        EXPECT_EQ(registry.size(), 0u);
        EXPECT_TRUE(registry.components().empty());
        EXPECT_EQ(registry.findByClassID<ControlFamily>(testID(201)), nullptr);
        EXPECT_EQ(registry.findByOwnerID<ControlFamily>(testID(3)), nullptr);
        // A pointer taken before still names a live component.
        EXPECT_EQ(destroyed, 0);
        EXPECT_EQ(held->getClassID(), testID(201));

        // Filled again, the list holds only what came after.
        registry.addUIComponent(std::make_unique<CountedControl>(testID(203), testID(3), destroyed));
        EXPECT_EQ(registry.size(), 1u);
        EXPECT_EQ(registry.findByOwnerID<ControlFamily>(testID(3))->getClassID(), testID(203));
        registry.removeAllForTesting();
        registry.removeAllForTesting();
        EXPECT_EQ(registry.size(), 0u);
        EXPECT_EQ(destroyed, 0);
    }
    // Identifiers 201, 202 and 203 made one component each, and the two cleared lists kept theirs
    // until now.
    EXPECT_EQ(destroyed, 3);
}

TEST(QVUIComponentsInstance, IsOneRegistryAndRefusesNothingButNull)
{
    QVUIComponents& registry = QVUIComponents::getInstance();
    EXPECT_EQ(&registry, &QVUIComponents::getInstance());
    // The shared instance may already hold components, so the size is compared with what it was
    // and not with zero.
    const std::size_t before = registry.size();
    registry.addUIComponent(nullptr);
    EXPECT_EQ(registry.size(), before);
}

} // namespace
