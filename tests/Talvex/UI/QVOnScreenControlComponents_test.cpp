// Onscreen-control components: the order a node's components are collected
// in, their validation only when the caller's list was empty, the class
// rules asked through a temporary object delegate, and the position search.

#include "../CompositorObject/ElementTestSupport.h"

#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/UI/QVCanvasClassRegistry.h>
#include <Talvex/UI/QVUIComponentFamilies.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/UI/QVUIComponentTable.h>
#include <Talvex/Viewer/OnScreenControls/QVOSCObjectDelegate.h>

#include <paneline/QVUIComponents.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVFactory.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qvonscreencontrolcomponents_test {

/// A component for a factory whose validation answers what it is told.
class NamedComponent : public QVOnScreenControlComponent {
public:
    // The number n keeps the components' identifiers apart, and the owner is the class identifier
    // of the factory being served. The base is initialised before the members, so it reads the
    // name before the string is moved away.
    NamedComponent(std::string name, std::uint32_t n, const KWUUID& owner, bool valid)
        : QVOnScreenControlComponent(KWUUID(0x54455354u, 0u, 0u, n), owner, KWString(name.c_str()), false, false),
          name(std::move(name)), valid(valid)
    {
    }
    // The channel is ignored; the answer is fixed when the component is made.
    bool validate(QVChannelBase*) override { return valid; }
    std::unique_ptr<QVUIObject> create(QVGLViewer*, QVChannelBase*, HKHostDelegate*, HKViewDelegate*,
                                       HKObjectDelegate*) override
    {
        return nullptr;
    }
    std::string name;
    bool valid;
};

// The static cast holds only because the lists passed in contain nothing but NamedComponent
// objects. The order of the list is kept, as the tests compare it.
std::vector<std::string> names(const std::vector<QVOnScreenControlComponent*>& list)
{
    std::vector<std::string> out;
    for (QVOnScreenControlComponent* c : list)
        out.push_back(static_cast<NamedComponent*>(c)->name);
    return out;
}

// Provides one image element in the scene and a registry with components on two factory levels, so
// that the order of the walk and the effect of validation show up in the names returned.
class OnScreenControlComponentsTest : public elementtest::ElementFixture {
protected:
    // A failed assertion here keeps the test body from running, so the tests can rely on the
    // element and all three components.
    void SetUp() override
    {
        element = make<QVElement>("QVImageElement_Factory", "Image");
        scene().addRootNode(element);
        const QVFactory* own = element->getFactory();
        ASSERT_NE(own, nullptr);
        // B belongs to the parent factory, so the order in which the factory levels are walked can
        // be told from its place in a list.
        const QVFactory* super = own->getSuperFactory();
        ASSERT_NE(super, nullptr);
        // Registry order: own A, super B (refusing), own C.
        registry.addUIComponent(std::make_unique<NamedComponent>("A", 1, own->getClassID(), true));
        registry.addUIComponent(std::make_unique<NamedComponent>("B", 2, super->getClassID(), false));
        registry.addUIComponent(std::make_unique<NamedComponent>("C", 3, own->getClassID(), true));
    }

    // A registry of its own keeps other components out of the expected lists. It owns the three
    // components, and the lists filled from it hold plain pointers that are valid only while it
    // lives.
    QVUIComponents registry;
    QVElement* element = nullptr;
};

TEST_F(OnScreenControlComponentsTest, TheWalkServesTheMostGeneralOrTheOwnFactoryFirst)
{
    // The last argument picks the direction: false starts at the most general factory, true at the
    // element's own. Within one factory the order of registration stays, so A comes before C both
    // times. B appears although it refuses, because this walk does not validate.
    std::vector<QVOnScreenControlComponent*> general, own;
    registry.getUIComponents<QVOnScreenControlComponent>(element, general, false);
    registry.getUIComponents<QVOnScreenControlComponent>(element, own, true);
    EXPECT_EQ(names(general), (std::vector<std::string>{"B", "A", "C"}));
    EXPECT_EQ(names(own), (std::vector<std::string>{"A", "C", "B"}));
    std::vector<QVOnScreenControlComponent*> none;
    registry.getUIComponents<QVOnScreenControlComponent>(nullptr, none, false);
    EXPECT_TRUE(none.empty());
}

TEST_F(OnScreenControlComponentsTest, ANodesOwnAreValidatedOnlyWhenTheListWasEmpty)
{
    std::vector<QVOnScreenControlComponent*> fresh;
    // The walk yields B, A, C, and validation then removes B.
    element->getOnScreenControls(fresh, true, true, true, true, &registry);
    EXPECT_EQ(names(fresh), (std::vector<std::string>{"A", "C"})) << "B refuses the image";

    NamedComponent first("X", 9, KWUUID(), true);
    // One entry is enough to make the list count as filled. X is not in the registry, and it must
    // stay in front of what is appended.
    std::vector<QVOnScreenControlComponent*> held{&first};
    element->getOnScreenControls(held, true, false, false, false, &registry);
    EXPECT_EQ(names(held), (std::vector<std::string>{"X", "B", "A", "C"})) << "appended unvalidated";

    // The first flag is off, which leaves out the node's own components even though the list is
    // empty and A and C would pass.
    std::vector<QVOnScreenControlComponent*> notOwn;
    element->getOnScreenControls(notOwn, false, true, true, true, &registry);
    EXPECT_TRUE(notOwn.empty()) << "no behaviours, no effects";
}

/// The class rule asks through the delegate it is given.
QVSceneNode* gAskedNode = nullptr;
// The rule is registered as a plain function, so what it was given is passed back to the test
// through globals.
bool gHadDelegate = false;

bool ruleOfTestClass(QVChannelBase*, HKObjectDelegate* delegate)
{
    gHadDelegate = delegate != nullptr;
    auto* d = dynamic_cast<QVOSCObjectDelegate*>(delegate);
    gAskedNode = d ? d->getSceneNode() : nullptr;
    // Accepts only a delegate of the expected kind with neither host nor view delegate, whose node
    // is not a group. A missing node passes too, since casting a null pointer gives null.
    return d && d->hostDelegate() == nullptr && d->viewDelegate() == nullptr &&
           dynamic_cast<QVGroup*>(d->getSceneNode()) == nullptr;
}

TEST_F(OnScreenControlComponentsTest, ClassRulesAreAskedThroughATemporaryDelegate)
{
    // The rule is registered under the class name that the first row below carries; the second row
    // names a class for which this test registers no rule.
    QVRegisterCanvasClassValidator("QVTestRuleOSC", ruleOfTestClass);
    static const QVUIComponentRow withDelegate{
        900, QVUIComponentFamily::onScreenControl, "QVTestRuleOSC_UIComponent", "QVTestRuleOSC",
        KWUUID(0x54455354u, 1u, 0u, 0u), QVUIOwnerKind::type, "QVElement", nullptr, false,
        QVOSCValidation::classRuleWithObjectDelegate, false};
    static const QVUIComponentRow unbuilt{
        901, QVUIComponentFamily::onScreenControl, "QVNotBuiltOSC_UIComponent", "QVNotBuiltOSC",
        KWUUID(0x54455354u, 2u, 0u, 0u), QVUIOwnerKind::type, "QVElement", nullptr, false,
        QVOSCValidation::classRuleWithObjectDelegate, false};
    std::unique_ptr<QVUIComponent> made = QVMakeCoreUIComponent(withDelegate);
    auto* component = dynamic_cast<QVOnScreenControlComponent*>(made.get());
    ASSERT_NE(component, nullptr);
    EXPECT_TRUE(component->validate(element->getRootChannel()));
    EXPECT_TRUE(gHadDelegate);
    EXPECT_EQ(gAskedNode, element);
    auto* group = make<QVGroup>("QVGroup_Factory", "Group");
    scene().addRootNode(group);
    // The delegate is as valid as before; only the node differs, and the rule turns groups down.
    EXPECT_FALSE(component->validate(group->getRootChannel()));
    EXPECT_TRUE(component->validate(nullptr)) << "a delegate without object answers neutrally";
    // The call for the group had left that group here, so null shows that the rule ran again and
    // found no node.
    EXPECT_EQ(gAskedNode, nullptr);

    std::unique_ptr<QVUIComponent> other = QVMakeCoreUIComponent(unbuilt);
    EXPECT_FALSE(dynamic_cast<QVOnScreenControlComponent*>(other.get())->validate(element->getRootChannel()))
        << "a class without a rule refuses";
}

TEST(QVOnScreenControlComponents, PositionsAreFoundDepthFirstWhenTheyShowTheirControl)
{
    // A null channel is accepted and gives false.
    EXPECT_FALSE(hasChannelPositions(nullptr));
    QVChannelFolder top(nullptr, KWString("top"), 1);
    EXPECT_FALSE(hasChannelPositions(&top)) << "empty";
    auto* nested = new QVChannelFolder(nullptr, KWString("nested"), &top, 2, 0);
    auto* offset = new QVChannelPosition(KWString("offset"), nested, 3, 0);
    // With this switched off, a position channel alone is not enough for a match.
    offset->setShowsMotionPath(false);
    EXPECT_FALSE(hasChannelPositions(&top)) << "an offset shows no control";
    // The match now lies two levels down, behind a sibling that does not count, so the search has
    // to enter the nested folder and go on past the offset.
    new QVChannelPosition(KWString("centre"), nested, 4, 0);
    EXPECT_TRUE(hasChannelPositions(&top)) << "found inside the nested folder";
}

} // namespace qvonscreencontrolcomponents_test
