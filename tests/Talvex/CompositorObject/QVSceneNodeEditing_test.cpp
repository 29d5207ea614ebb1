/*
 * Checks that the edits a QVSceneNode offers for its effects, behaviours and styles leave its
 * several records of them in agreement. A typical test builds a node, often inside a
 * NodeTestScene, edits it through its public calls and compares the object lists with the channel
 * folders, the scene's registry by instance ID and its dependency counts. Objects passed in with a
 * bare new belong to the node once it accepts them; after a removal they belong to the test again,
 * which deletes them or hands them to another node. Counters and recorded arguments on the test
 * kit's objects show which hooks ran, and the scene's posted list shows which messages went out.
 * The later tests cover baking, drag and paste answers and the order in which scenes, nodes and
 * styles are destroyed.
 */
#include "QVSceneNodeTestKit.h"

#include <Talvex/Application/Factories/QVLayeredMaterial_Factory.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVMaterialBase.h>
#include <Talvex/Undo/QVPasteEntry.h>

#include <paramlink/QVChannelDouble.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace qvnodetest;

namespace {

class QVSceneNodeEditingTest : public ::testing::Test {
protected:
    // GoogleTest runs this before each test body, so no test depends on an earlier one having
    // switched the assertions on.
    void SetUp() override { QVSetLocalizationAssertions(true); }
};

// Compares by name, in order, what the node lists with what its folders hold, then walks the
// effects to check the input chain. Objects sharing a name look alike to the first two checks; the
// chain check compares pointers.
void expectInStep(QVSceneNode& node)
{
    EXPECT_EQ(namesOf(node.getEffects()), namesOf(node.getEffectsFolder()));
    EXPECT_EQ(namesOf(node.getBehaviors()), namesOf(node.getBehaviorsFolder()));
    const QVEffectList& effects = node.getEffects();
    for (auto it = effects.begin(); it != effects.end(); ++it) {
        auto next = std::next(it);
        // Each effect takes its input from the one after it, and the last takes it from the node
        // itself. For the list {A, B}, A's input is B and B's input is the node. The cast yields
        // null for a node that is no image node, and the last effect is then expected to have no
        // input.
        QVImageNode* expected = next == effects.end() ? dynamic_cast<QVImageNode*>(&node) : *next;
        EXPECT_EQ((*it)->getInput(), expected) << (*it)->getName().toUTF8();
    }
}

// Returns the first effect of that name, or null. Null is also a valid anchor for the insert
// calls, so a mistyped name in a step does not crash: insertEffectBefore would simply put the new
// effect last.
QVEffect* effectNamed(QVSceneNode& node, const std::string& name)
{
    for (QVEffect* effect : node.getEffects())
        if (effect->getName().toUTF8() == name)
            return effect;
    return nullptr;
}

} // namespace

TEST_F(QVSceneNodeEditingTest, AddEffectStopsAtSixtyFourEffects)
{
    TestNode node("node");
    // 63 effects go in first, so that the next two adds fall on either side of the limit: the 64th
    // is accepted and the 65th refused.
    for (int i = 0; i < 63; ++i)
        ASSERT_TRUE(node.addEffect(new TestEffect("E"), nullptr));
    auto* last = new TestEffect("64th");
    EXPECT_TRUE(node.addEffect(last, nullptr));
    EXPECT_EQ(node.getEffects().size(), 64u);
    // A refused effect stays with the caller, so this one is held by a unique_ptr, while the
    // accepted ones are left to the node.
    auto refused = std::make_unique<TestEffect>("65th");
    EXPECT_FALSE(node.addEffect(refused.get(), nullptr));
    EXPECT_EQ(node.getEffects().size(), 64u);
    EXPECT_EQ(refused->getOwner(), nullptr);
    // The folder is counted as well as the list, because a refusal that came too late could leave
    // the effect's channel behind in the folder.
    EXPECT_EQ(node.getEffectsFolder().getNumberOfChildren(), 64u);
    expectInStep(node);
}

// The added effect is moved to the node's start and keeps its own duration, unless that is zero,
// in which case it takes the node's. The node here starts at 10 and lasts 20: an effect lasting 2
// becomes start 10, duration 2, and an effect lasting 0 becomes start 10, duration 20.
TEST_F(QVSceneNodeEditingTest, AddEffectTakesTheNodesStartAndItsOwnDuration)
{
    TestNode node("node");
    node.setTimeOffset(seconds(10), true);
    node.setTimeExtent(KWTimeRange(seconds(10), seconds(20)), true);
    struct Case {
        double ownDuration;
        double expectedDuration;
    };
    for (const Case c : {Case{2, 2}, Case{0, 20}}) {
        auto* effect = new TestEffect("E");
        // Starts at 0, away from the node's 10, so the checks below can tell that the add moved
        // the effect.
        effect->getRootChannel()->setTimeExtent(KWTimeRange(seconds(0), seconds(c.ownDuration)), true);
        ASSERT_TRUE(node.addEffect(effect, nullptr));
        EXPECT_EQ(effect->getRootChannel()->getTimeOffset(), seconds(10));
        EXPECT_EQ(effect->getRootChannel()->getTimeExtent(),
                  KWTimeRange(seconds(10), seconds(c.expectedDuration)))
            << "own duration " << c.ownDuration;
        EXPECT_EQ(effect->added, 1);
        EXPECT_TRUE(effect->lastAddFlag);
    }
}

TEST_F(QVSceneNodeEditingTest, EveryEffectEditKeepsListFolderAndChainInStep)
{
    NodeTestScene scene(nullptr);
    auto* node = new TestNode("node");
    scene.addRootNode(node);
    using Edit = std::function<void(QVSceneNode&)>;
    // One edit, with the effect order expected after it. The steps run in sequence on the same
    // node, so each expected list builds on all the steps before it; inserting or reordering a
    // step means updating those that follow.
    struct Step {
        const char* what;
        Edit edit;
        std::vector<std::string> expected;
    };
    auto* stranger = new TestEffect("stranger"); // never listed: an anchor that is not ours
    // No node ever takes the stranger over, so the test has to free it.
    std::unique_ptr<TestEffect> strangerOwner(stranger);
    // An anchor that is not in the list counts as no anchor: inserting after it puts the effect
    // first, inserting before it puts the effect last. The final step passes an effect that is
    // already listed, which moves it instead of listing it twice: A after C turns {A, D, B, C}
    // into {D, B, C, A}.
    const Step steps[] = {
        {"add A first", [](QVSceneNode& n) { n.addEffect(new TestEffect("A"), nullptr); }, {"A"}},
        {"B after A", [](QVSceneNode& n) { n.insertEffectAfter(new TestEffect("B"), effectNamed(n, "A")); },
         {"A", "B"}},
        {"C before nothing goes last", [](QVSceneNode& n) { n.insertEffectBefore(new TestEffect("C"), nullptr); },
         {"A", "B", "C"}},
        {"D before B", [](QVSceneNode& n) { n.insertEffectBefore(new TestEffect("D"), effectNamed(n, "B")); },
         {"A", "D", "B", "C"}},
        {"E after a stranger goes first",
         [stranger](QVSceneNode& n) { n.insertEffectAfter(new TestEffect("E"), stranger); },
         {"E", "A", "D", "B", "C"}},
        {"F before a stranger goes last",
         [stranger](QVSceneNode& n) { n.insertEffectBefore(new TestEffect("F"), stranger); },
         {"E", "A", "D", "B", "C", "F"}},
        {"remove the last",
         [](QVSceneNode& n) {
             // The pointer is fetched before the removal, since the lookup by name goes through
             // the list and would no longer find it. The removal does not free the effect, hence
             // the delete.
             QVEffect* f = effectNamed(n, "F");
             n.removeEffect(f);
             delete f;
         },
         {"E", "A", "D", "B", "C"}},
        {"remove the first",
         [](QVSceneNode& n) {
             QVEffect* e = effectNamed(n, "E");
             n.removeEffect(e);
             delete e;
         },
         {"A", "D", "B", "C"}},
        {"reinsert an effect of the list moves it",
         [](QVSceneNode& n) { n.insertEffectAfter(effectNamed(n, "A"), effectNamed(n, "C")); },
         {"D", "B", "C", "A"}},
    };
    for (const Step& step : steps) {
        step.edit(*node);
        EXPECT_EQ(namesOf(node->getEffects()), step.expected) << step.what;
        expectInStep(*node);
        for (QVEffect* effect : node->getEffects()) {
            EXPECT_EQ(scene.getObject(effect->getInstanceID()), effect) << step.what;
            // Exactly one dependency, also after the move: a reinsertion that added a second edge
            // without dropping the first would show up here as 2.
            EXPECT_EQ(scene.getDependencyCount(effect->getInstanceID(), node->getInstanceID()), 1u) << step.what;
        }
    }
}

TEST_F(QVSceneNodeEditingTest, EffectsAndBehavioursAreFoundByFolderAndByID)
{
    TestNode node("node");
    auto* first = new TestEffect("first");
    auto* second = new TestEffect("second");
    auto* behavior = new TestBehavior("B");
    node.addEffect(first, nullptr);
    node.addEffect(second, first);
    node.addBehavior(behavior, nullptr);
    // Never added to the node, so both lookups must answer null for it although its channel and ID
    // are real.
    TestEffect stranger("stranger");

    EXPECT_EQ(node.getEffect(second->getRootChannel()), second);
    EXPECT_EQ(node.getEffect(first->getRootChannel()), first);
    EXPECT_EQ(node.getEffect(stranger.getRootChannel()), nullptr);
    // A folder of the node itself is a real channel too, but it is not the root channel of an
    // effect.
    EXPECT_EQ(node.getEffect(&node.getPropertiesFolder()), nullptr);
    EXPECT_EQ(node.getEffect(second->getInstanceID()), second);
    EXPECT_EQ(node.getEffect(stranger.getInstanceID()), nullptr);
    EXPECT_EQ(node.getEffect(behavior->getInstanceID()), nullptr) << "a behaviour is no effect";
    EXPECT_EQ(node.getBehavior(behavior->getInstanceID()), behavior);
    EXPECT_EQ(node.getBehavior(first->getInstanceID()), nullptr);
}

TEST_F(QVSceneNodeEditingTest, BehavioursAffectTheNodeUnlessSwitchedOff)
{
    TestNode node("node");
    EXPECT_FALSE(node.isAffectedByBehaviors());
    EXPECT_FALSE(node.isAffectedByBakeableBehaviors());
    auto* kept = new TestBehavior("kept");
    // Must be set before the first bakeable query: with this behaviour alone the two answers
    // differ, and adding a bakeable one then turns the second answer true.
    kept->bakeable = false;
    node.addBehavior(kept, nullptr);
    EXPECT_TRUE(node.isAffectedByBehaviors());
    EXPECT_FALSE(node.isAffectedByBakeableBehaviors()) << "only a behaviour that can bake counts";
    node.addBehavior(new TestBehavior("baked"), kept);
    EXPECT_TRUE(node.isAffectedByBakeableBehaviors());
    // The flag is or-ed in so that the node's other flags survive. Both behaviours stay listed;
    // the flag alone makes both answers false.
    node.setFlags(node.getFlags() | kQVSceneNodeBehaviorsOff);
    EXPECT_FALSE(node.isAffectedByBehaviors());
    EXPECT_FALSE(node.isAffectedByBakeableBehaviors());
}

TEST_F(QVSceneNodeEditingTest, RemovedEffectLeavesRegistryAndGraphAndNotifies)
{
    NodeTestScene scene(nullptr);
    auto* node = new TestNode("node");
    scene.addRootNode(node);
    auto* effect = new TestEffect("E");
    // Drops whatever the set-up posted, so that the count after the next edit covers that edit
    // alone. The same is done before each later count.
    scene.posted.clear();
    EXPECT_TRUE(node->addEffect(effect, nullptr));
    EXPECT_EQ(scene.countPosted(0x10), 1);
    const std::uint32_t id = effect->getInstanceID();
    EXPECT_EQ(scene.getObject(id), effect);
    EXPECT_EQ(effect->getScene(), &scene);

    scene.posted.clear();
    // One removal has to undo everything the add set up: the registry entry, the dependency on the
    // node, the folder entry and the owner. The effect itself stays alive, which is why it can
    // still be queried below.
    node->removeEffect(effect);
    EXPECT_EQ(effect->removals, 1);
    EXPECT_EQ(scene.getObject(id), nullptr);
    EXPECT_EQ(scene.getDependencyCount(id, node->getInstanceID()), 0u);
    EXPECT_EQ(scene.countPosted(0x10), 1);
    EXPECT_TRUE(node->getEffectsFolder().getChildren().empty());

    // A removed effect names no owner, so another node adds it anew.
    EXPECT_EQ(effect->getOwner(), nullptr);
    auto* other = new TestNode("other");
    scene.addRootNode(other);
    EXPECT_TRUE(other->insertEffectAfter(effect, nullptr));
    // The counter runs over the effect's whole life: one for the first node and one for this
    // insertion, so insertEffectAfter runs the add hook as addEffect does.
    EXPECT_EQ(effect->added, 2);
    EXPECT_EQ(effect->getOwner(), other);
    EXPECT_EQ(scene.getDependencyCount(id, other->getInstanceID()), 1u);

    // An effect that is not listed is still told, and the node still posts.
    TestEffect stray("stray");
    scene.posted.clear();
    node->removeEffect(&stray);
    EXPECT_EQ(stray.removals, 1);
    EXPECT_EQ(scene.countPosted(0x10), 1);
}

TEST_F(QVSceneNodeEditingTest, ARemovedEffectNamesNoOwner)
{
    // An effect taken out of a node (held by undo, say) names neither the
    // node nor its input: the node may die while the effect lives on.
    NodeTestScene scene(nullptr);
    auto* node = new TestNode("node");
    scene.addRootNode(node);
    // Held by the test because the effect is to outlive the node it was in; addEffect gets the
    // bare pointer, and ownership comes back with removeEffect before the unique_ptr could free
    // it.
    std::unique_ptr<TestEffect> effect(new TestEffect("E"));
    ASSERT_TRUE(node->addEffect(effect.get(), nullptr));
    node->removeEffect(effect.get());
    EXPECT_EQ(effect->getOwner(), nullptr);
    EXPECT_EQ(effect->getInput(), nullptr);
    EXPECT_EQ(effect->getScene(), nullptr);
    // Taking a root node out of the scene leaves it alive and in the test's hands, so it can be
    // deleted while the scene lives on.
    scene.removeRootNode(node);
    delete node;
    // Asked again after the node's death: a pointer kept from before would now dangle.
    EXPECT_EQ(effect->getOwner(), nullptr);

    // Moved on, then the old owner dies: the new owner stays.
    auto* first = new TestNode("first");
    auto* second = new TestNode("second");
    scene.addRootNode(first);
    scene.addRootNode(second);
    auto* moved = new TestEffect("moved");
    ASSERT_TRUE(first->addEffect(moved, nullptr));
    first->removeEffect(moved);
    EXPECT_TRUE(second->insertEffectAfter(moved, nullptr));
    scene.removeRootNode(first);
    // The first node's destructor must not clear the owner of an effect that has since gone to the
    // second node.
    delete first;
    EXPECT_EQ(moved->getOwner(), second);

    // An effect that dies before its former owner leaves nothing behind.
    auto* third = new TestNode("third");
    scene.addRootNode(third);
    auto* shortLived = new TestEffect("short");
    ASSERT_TRUE(third->addEffect(shortLived, nullptr));
    third->removeEffect(shortLived);
    // The effect goes first this time, so the node's destructor below must not reach for it.
    delete shortLived;
    scene.removeRootNode(third);
    delete third;
}

// Visible behaviours go in front of hidden ones, even when the anchor asks for a later place. In
// {A, H1, H2}, a visible one sent before H2 or after H2 lands right behind A. In a list of hidden
// ones alone, {H1, H2}, the place expected after H2 is between the two. A hidden one goes where
// the anchor says.
TEST_F(QVSceneNodeEditingTest, HiddenBehavioursStayAtTheEnd)
{
    struct Case {
        const char* what;
        // A row has to name its visible behaviours first. The list is built with
        // insertBehaviorBefore, which follows the same rule, so a visible one written after a
        // hidden one would end up in front of it.
        std::vector<std::pair<const char*, bool>> start; // name, hidden
        bool before;                                      // insertBehaviorBefore, else After
        const char* anchor;                               // null: none
        bool hidden;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"visible before none", {{"A", false}, {"H1", true}, {"H2", true}}, true, nullptr, false,
         {"A", "new", "H1", "H2"}},
        {"visible before none, no hidden", {{"A", false}, {"B", false}}, true, nullptr, false, {"A", "B", "new"}},
        {"hidden before none", {{"A", false}, {"H1", true}}, true, nullptr, true, {"A", "H1", "new"}},
        {"visible before a hidden one", {{"A", false}, {"H1", true}, {"H2", true}}, true, "H2", false,
         {"A", "new", "H1", "H2"}},
        {"visible before a visible one", {{"A", false}, {"B", false}, {"H1", true}}, true, "B", false,
         {"A", "new", "B", "H1"}},
        {"visible after H2", {{"A", false}, {"H1", true}, {"H2", true}}, false, "H2", false,
         {"A", "new", "H1", "H2"}},
        {"visible after H2, all hidden", {{"H1", true}, {"H2", true}}, false, "H2", false, {"H1", "new", "H2"}},
        {"visible after none", {{"A", false}, {"H1", true}}, false, nullptr, false, {"new", "A", "H1"}},
        {"hidden after a hidden one", {{"A", false}, {"H1", true}}, false, "H1", true, {"A", "H1", "new"}},
    };
    for (const Case& c : cases) {
        TestNode node("node");
        std::map<std::string, QVBehavior*> byName;
        for (const auto& [name, hidden] : c.start) {
            auto* behavior = new TestBehavior(name, hidden);
            node.insertBehaviorBefore(behavior, nullptr);
            byName[name] = behavior;
        }
        auto* inserted = new TestBehavior("new", c.hidden);
        // at() throws for an anchor missing from the start list, so a mistyped row fails loudly
        // instead of running as a case without an anchor.
        QVBehavior* anchor = c.anchor ? byName.at(c.anchor) : nullptr;
        if (c.before)
            node.insertBehaviorBefore(inserted, anchor);
        else
            node.insertBehaviorAfter(inserted, anchor);
        EXPECT_EQ(namesOf(node.getBehaviors()), c.expected) << c.what;
        EXPECT_EQ(namesOf(node.getBehaviorsFolder()), c.expected) << c.what;
        EXPECT_EQ(inserted->inserts, 1) << c.what;
        // The insert calls run the insert hook and not the add hook; addBehavior, in the next
        // test, is the one that counts in added.
        EXPECT_EQ(inserted->added, 0) << c.what;
        EXPECT_EQ(inserted->getOwner(), &node) << c.what;
        // The hook is told the behaviour now in front of the new one.
        const auto& list = node.getBehaviors();
        auto at = std::find(list.begin(), list.end(), inserted);
        // For {A, new, H1, H2} the hook must have been told A, and for {new, A, H1} null. The
        // comparison uses the final list, so the hook has to hear of the corrected place and not
        // of the anchor passed in.
        EXPECT_EQ(inserted->previous, at == list.begin() ? nullptr : *std::prev(at)) << c.what;
    }
}

TEST_F(QVSceneNodeEditingTest, AddAndRemoveBehaviourKeepTheSceneInStep)
{
    NodeTestScene scene(nullptr);
    auto* node = new TestNode("node");
    scene.addRootNode(node);
    // The range is set before the adds, because the check below expects the first behaviour, which
    // gets no range from the test, to have taken over the node's.
    node->setTimeExtent(KWTimeRange(seconds(2), seconds(13)), true);
    node->setTimeOffset(seconds(2), true);
    auto* first = new TestBehavior("first");
    auto* second = new TestBehavior("second");
    scene.posted.clear();
    node->addBehavior(first, nullptr);
    node->addBehavior(second, first);
    EXPECT_EQ(namesOf(node->getBehaviors()), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(namesOf(node->getBehaviorsFolder()), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(first->added, 1);
    // One message for each of the two adds.
    EXPECT_EQ(scene.countPosted(0x10), 2);
    EXPECT_EQ(first->getTimeExtent(), KWTimeRange(seconds(2), seconds(13)));
    EXPECT_EQ(scene.getObject(second->getInstanceID()), second);
    EXPECT_EQ(scene.getDependencyCount(second->getInstanceID(), node->getInstanceID()), 1u);

    // The ID is kept to ask the scene about the behaviour once it is out of the list.
    const std::uint32_t id = first->getInstanceID();
    node->removeBehavior(first);
    EXPECT_EQ(first->removals, 1);
    EXPECT_EQ(scene.getObject(id), nullptr);
    EXPECT_EQ(scene.getDependencyCount(id, node->getInstanceID()), 0u);
    EXPECT_EQ(namesOf(node->getBehaviorsFolder()), std::vector<std::string>{"second"});
    node->removeBehavior(first); // not listed: nothing
    // This differs from removeEffect, which still runs the removal hook of an effect that is not
    // listed: here the count stays at 1.
    EXPECT_EQ(first->removals, 1);
    delete first;
}

TEST_F(QVSceneNodeEditingTest, BakeWidensTheRangeByOneFramePerBehaviour)
{
    struct Case {
        int behaviours;
        double end;
    };
    for (const Case c : {Case{1, 4.04}, Case{2, 4.08}}) {
        NodeTestScene scene(nullptr, CMTimeMake(1, 25));
        auto* node = new TestNode("node");
        scene.addRootNode(node);
        for (int i = 0; i < c.behaviours; ++i) {
            auto* behavior = new TestBehavior("B");
            node->insertBehaviorBefore(behavior, nullptr);
            // Set after the insertion, so the behaviour runs from 0 to 4 whatever range the
            // insertion may have given it.
            behavior->getRootChannel()->setTimeExtent(KWTimeRange(seconds(0), seconds(4)), true);
        }
        node->bake();
        EXPECT_EQ(CMTimeCompare(node->bakedRange.start, kCMTimeZero), 0);
        // Compared in seconds with a tolerance, since 4.04 and 4.08 have no exact binary form.
        EXPECT_NEAR(CMTimeGetSeconds(node->bakedRange.getEnd()), c.end, 1e-9) << c.behaviours << " behaviours";
        EXPECT_EQ(node->bakedFrame, CMTimeMake(1, 25));
        EXPECT_TRUE(node->getBehaviors().empty());
    }
}

TEST_F(QVSceneNodeEditingTest, BakeRemovesOnlyBakeableBehaviours)
{
    NodeTestScene scene(nullptr);
    auto* node = new TestNode("node");
    scene.addRootNode(node);
    auto* gone = new TestBehavior("gone");
    auto* kept = new TestBehavior("kept");
    kept->bakeable = false;
    // The test sets nothing on this behaviour, yet it must still be listed after the bake and must
    // no longer report that it is baking.
    auto* forces = new QVMotionToForcesBehavior(&forcesFactory(), KWString("forces"), 0);
    node->insertBehaviorBefore(gone, nullptr);
    node->insertBehaviorBefore(kept, nullptr);
    node->insertBehaviorBefore(forces, nullptr);
    // Read before the bake, because the bake takes this behaviour out and the pointer must not be
    // used afterwards.
    const std::uint32_t goneID = gone->getInstanceID();

    node->bake();
    EXPECT_EQ(namesOf(node->getBehaviors()), (std::vector<std::string>{"kept", "forces"}));
    EXPECT_EQ(namesOf(node->getBehaviorsFolder()), (std::vector<std::string>{"kept", "forces"}));
    EXPECT_EQ(scene.getObject(goneID), nullptr);
    EXPECT_FALSE(forces->isBaking());
    EXPECT_FALSE(kept->isBaking());
    // The others were told before it went.
    ASSERT_EQ(kept->deleted.size(), 1u);
    // A behaviour that does not bake is still told the range, exactly once.
    EXPECT_EQ(kept->bakeRanges.size(), 1u);
}

TEST_F(QVSceneNodeEditingTest, DragAnswers)
{
    NodeTestScene scene(nullptr);
    auto* node = new TestNode("node");
    auto* other = new TestNode("other");
    scene.addRootNode(node);
    scene.addRootNode(other);
    auto* mine = new TestEffect("mine");
    auto* theirs = new TestEffect("theirs");
    auto* behavior = new TestBehavior("theirs B");
    node->addEffect(mine, nullptr);
    other->addEffect(theirs, nullptr);
    other->addBehavior(behavior, nullptr);
    // These live on the stack: a drag question only asks, so the node must not take any of them
    // over.
    TestEffect fresh("fresh");
    TestEffect refusing("refusing");
    refusing.canAdd = false;
    TestStyle style("style");
    TestNode loose("loose");

    // One question to allowDrag: what is dragged, onto which channel, with which operations
    // allowed and at which position, and the operation expected in return. Under the same mask
    // 0x3, an effect without an owner gives 0x1 and one that belongs to another node gives 0x2. On
    // an effect's own channel the position matters too: the same drag gives 0x0 at position 1 and
    // 0x2 at position 2.
    struct Case {
        const char* what;
        QVFactoryBase* source;
        QVChannelBase* target;
        std::uint32_t allowed;
        std::uint32_t position;
        std::uint32_t expected;
    };
    QVChannelBase* root = node->getRootChannel();
    const Case cases[] = {
        {"new effect onto the root", &fresh, root, 0x3, 2, 0x1},
        {"new effect that refuses", &refusing, root, 0x3, 2, 0x0},
        {"effect of another node onto the root", theirs, root, 0x3, 2, 0x2},
        {"effect of another node onto the root, position 1", theirs, root, 0x3, 1, 0x2},
        {"effect onto one of ours, position 1", theirs, mine->getRootChannel(), 0x3, 1, 0x0},
        {"effect onto one of ours, position 2", theirs, mine->getRootChannel(), 0x3, 2, 0x2},
        {"effect onto its own root", mine, mine->getRootChannel(), 0x3, 2, 0x0},
        {"effect onto the properties folder", theirs, &node->getPropertiesFolder(), 0x3, 2, 0x0},
        {"behaviour of another node onto the root", behavior, root, 0x3, 3, 0x2},
        {"new style", &style, root, 0x1, 0, 0x1},
        {"node with position 1 onto a folder", other, &node->getPropertiesFolder(), 0xF, 1, 0x0},
        {"node without references onto the root", other, root, 0xF, 1, 0x0},
        {"loose node onto the root", &loose, root, 0xF, 1, 0x0},
        {"nothing", nullptr, root, 0x3, 2, 0x0},
    };
    for (const Case& c : cases) {
        // Starts from a value no row expects, so a refusal passes only if allowDrag really writes
        // 0 and does not just return.
        std::uint32_t operation = 0xDEAD;
        // allowDrag takes the position by pointer, so it gets a copy and the const row stays as
        // written.
        std::uint32_t position = c.position;
        node->allowDrag(c.source, c.target, c.allowed, &operation, &position, 1);
        EXPECT_EQ(operation, c.expected) << c.what;
    }
    EXPECT_TRUE(node->prepareForDragOperation(nullptr, root, 0, 1));

    // What the node offers of its channels.
    EXPECT_EQ(node->getSourceOperationMask(mine->getRootChannel(), false), 3u);
    EXPECT_EQ(node->getSourceOperationMask(&node->getPropertiesFolder(), false), 1u);
    // A null channel is a valid question and offers nothing.
    EXPECT_EQ(node->getSourceOperationMask(nullptr, false), 0u);
}

TEST_F(QVSceneNodeEditingTest, PasteEntriesNameTheObjectOfTheChannel)
{
    TestNode node("node");
    auto* effect = new TestEffect("E");
    auto* behavior = new TestBehavior("B");
    node.addEffect(effect, nullptr);
    node.addBehavior(behavior, nullptr);
    // Lies inside the node's object folder and is the root of no object, so its entry has to name
    // the enclosing node as the object but use the channel's own serializer. The folder given as
    // parent takes it over, so the test does not delete it.
    auto* channel = new QVChannelDouble(KWString("value"), &node.getObjectFolder(), 7, 0);

    struct Case {
        QVChannelBase* channel;
        QVFactoryBase* object;
        KWSerializer* serializer;
    };
    const Case cases[] = {
        {node.getRootChannel(), &node, node.getSerializer()},
        {effect->getRootChannel(), effect, effect->getSerializer()},
        {behavior->getRootChannel(), behavior, behavior->getSerializer()},
        {channel, &node, channel->getSerializer()},
    };
    for (const Case& c : cases) {
        // The caller owns the entry that getPasteEntry returns, so each one is freed at the end of
        // its turn.
        std::unique_ptr<QVPasteEntry> entry(node.getPasteEntry(c.channel));
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->getObject(), c.object);
        EXPECT_EQ(entry->getSerializer(), c.serializer);
        EXPECT_EQ(entry->getFlags(), 0u);
        EXPECT_TRUE(entry->getChannelRef().isValid());
        EXPECT_FALSE(entry->isOwnedByPasteboard());
    }
}

TEST_F(QVSceneNodeEditingTest, StylesAreListedNewestFirstAndRegistered)
{
    NodeTestScene scene(nullptr);
    auto* node = new TestNode("node");
    scene.addRootNode(node);
    // The test shares ownership of its styles, so it can still examine one after the node has let
    // go of it.
    auto older = std::make_shared<TestStyle>("older");
    auto newer = std::make_shared<TestStyle>("newer");
    node->addStyle(older);
    node->addStyle(newer);
    // Adding a listed style again neither repeats it nor changes the order.
    node->addStyle(newer); // once only
    EXPECT_EQ(namesOf(node->getStylesFolder()), (std::vector<std::string>{"newer", "older"}));
    EXPECT_EQ(scene.getObject(older->getInstanceID()), older.get());
    EXPECT_EQ(scene.getDependencyCount(older->getInstanceID(), node->getInstanceID()), 1u);

    node->removeStyle(older);
    EXPECT_EQ(namesOf(node->getStylesFolder()), std::vector<std::string>{"newer"});
    EXPECT_EQ(scene.getObject(older->getInstanceID()), nullptr);
    // The style outlives the removal, so its root channel must not go on naming the folder as its
    // parent.
    EXPECT_EQ(older->getRootChannel()->getParent(), nullptr);

    // Taken out of the scene, the node takes its styles along.
    node->removeFromParent();
    EXPECT_EQ(scene.getObject(newer->getInstanceID()), nullptr);
    scene.addRootNode(node);
    // The style comes back under the same ID without another addStyle: the node kept it while
    // outside the scene.
    EXPECT_EQ(scene.getObject(newer->getInstanceID()), newer.get());
}

// A style's materials join the scene's registry with the style and leave it
// with the style; while the scene is read they are left to the file.
TEST_F(QVSceneNodeEditingTest, AStylesMaterialsComeAndGoWithTheStyle)
{
    NodeTestScene scene(nullptr);
    auto* node = new TestNode("node");
    scene.addRootNode(node);
    auto style = std::make_shared<TestStyle>("style");
    style->setSceneNode(node);
    QVMaterialBase* material = QVLayeredMaterial_Factory::getInstance()->createMaterial(KWString("Surface"), 0);
    ASSERT_NE(material, nullptr);
    style->addMaterial(material);
    // Both IDs are read up front and used for every later question to the scene, including those
    // asked after the style has left.
    const std::uint32_t materialID = material->getInstanceID();
    const std::uint32_t styleID = style->getInstanceID();

    node->addStyle(style);
    EXPECT_EQ(scene.getObject(materialID), material);
    // Asks for at least one dependency, as the exact number is not the point here; after the
    // removal it must be exactly zero.
    EXPECT_GE(scene.getDependencyCount(materialID, styleID), 1u);

    node->removeStyle(style);
    EXPECT_EQ(scene.getObject(materialID), nullptr);
    EXPECT_EQ(scene.getDependencyCount(materialID, styleID), 0u);

    scene.setIsLoading(true);
    node->addStyle(style);
    // Loading holds back the materials only: the style itself is registered as usual.
    EXPECT_EQ(scene.getObject(styleID), style.get());
    EXPECT_EQ(scene.getObject(materialID), nullptr) << "registered by the file's own materials";
    scene.setIsLoading(false);
    // Loading is off again, so this is an ordinary removal, of a style whose material was never
    // registered.
    node->removeStyle(style);
}

// Scenes, groups and nodes with live styles go in every order allowed; the
// sanitizer build checks that nothing is freed twice or left behind.
TEST_F(QVSceneNodeEditingTest, NodesWithLiveStylesDieInAnyOrder)
{
    enum class Order { childThenStyle, styleThenChild, sceneFirst, groupOutOfTheScene, stylesOutliveAll };
    for (Order order : {Order::childThenStyle, Order::styleThenChild, Order::sceneFirst, Order::groupOutOfTheScene,
                        Order::stylesOutliveAll}) {
        // Prints the position in the enum when a check fails, for example 2 for sceneFirst.
        SCOPED_TRACE(static_cast<int>(order));
        auto childStyle = std::make_shared<TestStyle>("child style");
        auto groupStyle = std::make_shared<TestStyle>("group style");
        const std::uint32_t childStyleID = childStyle->getInstanceID();
        // Held by pointer so that a case can destroy the scene at the moment it needs.
        auto scene = std::make_unique<NodeTestScene>(nullptr);
        auto* group = new TestGroup("group");
        auto* child = new TestNode("child");
        scene->addRootNode(group);
        group->addDescendantAfter(child, nullptr);
        child->addStyle(childStyle);
        group->addStyle(groupStyle);
        child->addEffect(new TestEffect("E"), nullptr);
        child->addBehavior(new TestBehavior("B"), nullptr);
        // Weak pointers watch the styles without keeping them alive, so they can tell at the end
        // whether the last owner has let go.
        std::weak_ptr<TestStyle> watchChild = childStyle;
        std::weak_ptr<TestStyle> watchGroup = groupStyle;
        switch (order) {
        case Order::childThenStyle:
            // The child is deleted while it still sits in the group and the scene, so its
            // destructor has to take it out of the group's list and its style out of the registry.
            delete child;
            EXPECT_EQ(scene->getObject(childStyleID), nullptr);
            EXPECT_TRUE(group->descendantList().empty());
            childStyle.reset();
            groupStyle.reset();
            break;
        case Order::styleThenChild:
            childStyle.reset();
            groupStyle.reset();
            EXPECT_FALSE(watchChild.expired()); // the child holds it
            delete child;
            break;
        case Order::sceneFirst:
            childStyle.reset();
            groupStyle.reset();
            // The scene takes the group with it, and the group the child; neither pointer may be
            // used after this.
            scene.reset();
            break;
        case Order::groupOutOfTheScene:
            // The group leaves with everything below it, so the child's style goes out of the
            // registry too. From here on the scene no longer owns the group, which is why this
            // case deletes it itself, after the scene. The child's style then dies with the group,
            // while the group's own style outlives it until the last reset.
            group->removeFromParent();
            EXPECT_EQ(scene->getObject(childStyleID), nullptr);
            scene.reset();
            childStyle.reset();
            delete group;
            groupStyle.reset();
            break;
        case Order::stylesOutliveAll:
            scene.reset();
            // The folders died with their nodes while the test still holds the styles, so the root
            // channels must have been detached from them.
            EXPECT_EQ(childStyle->getRootChannel()->getParent(), nullptr);
            EXPECT_EQ(groupStyle->getRootChannel()->getParent(), nullptr);
            childStyle.reset();
            groupStyle.reset();
            break;
        }
        // Ends the first two orders, in which the scene and the group are still alive; for the
        // others the pointer is already null and this does nothing.
        scene.reset();
        // An expired watcher means that no node or folder still holds a reference to the style,
        // whichever side let go first.
        EXPECT_TRUE(watchChild.expired());
        EXPECT_TRUE(watchGroup.expired());
    }
}
