// The Arrange commands of the scene: bring forward, send backward, bring to
// front and send to back, on children, root nodes and behaviours.

#include "QVSceneCommandTestKit.h"

#include <Talvex/CompositorObject/QVAudioLayer.h>
#include <Talvex/CompositorObject/QVFootageLayer.h>
#include <Talvex/CompositorObject/QVProjectNode.h>

#include <algorithm>

using namespace qvcmdtest;
using qvnodetest::namesOf;
using qvnodetest::TestBehavior;

namespace {

// Holds one layer with the children A, B, C and D. Being earlier in a child list means being
// further to the front, so "forward" moves a node towards index 0.
class QVSceneArrangeTest : public SceneCommandTest {
protected:
    void SetUp() override
    {
        QVSetLocalizationAssertions(true);
        layer = rootGroup("Layer");
        for (const char* name : {"A", "B", "C", "D"})
            element(layer, name);
        // Building the tree leaves undo steps and records behind. Reading the steps also resets
        // them, so after these two lines a test counts only what its own commands did.
        undoSteps();
        undoLog().clear();
    }
    // Searches all descendants of the layer by name and gives null when nothing matches. The names
    // have to stay unique for the first match to be the right one.
    QVSceneNode* child(const char* name)
    {
        for (QVSceneNode* node : layer->descendantList())
            if (node->getName().toUTF8() == name)
                return node;
        return nullptr;
    }
    // Leaves out the project node, so the expected lists name the layers alone. Its own position
    // is checked separately.
    std::vector<std::string> rootNames()
    {
        std::vector<std::string> names;
        for (QVSceneNode* node : scene->getRootNodes())
            if (!dynamic_cast<QVProjectNode*>(node))
                names.push_back(node->getName().toUTF8());
        return names;
    }

    QVGroup* layer = nullptr;
};

TEST_F(QVSceneArrangeTest, OneStepMovesKeepASelectedRunTogether)
{
    using Names = std::vector<std::string>;
    // The command is a pointer to a member of the scene, so one loop body can drive all four
    // commands.
    struct Case {
        const char* label;
        std::vector<const char*> selected;
        void (QVScene::*command)();
        Names order;
        const char* action;
    } cases[] = {
        {"forward B, C after A", {"B", "C"}, &QVScene::bringForwardSelected, {"B", "C", "A", "D"},
         "Undo Bring Forwards"},
        {"backward B, C before D", {"B", "C"}, &QVScene::sendBackwardSelected, {"A", "D", "B", "C"},
         "Undo Send Backwards"},
        {"to front C, D", {"C", "D"}, &QVScene::bringToFrontSelected, {"C", "D", "A", "B"}, "Undo Bring to Front"},
        {"to back A, B", {"A", "B"}, &QVScene::sendToBackSelected, {"C", "D", "A", "B"}, "Undo Send to Back"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Back to A, B, C, D.
        for (const char* name : {"A", "B", "C", "D"}) {
            // Adding before null appends. Taking A, B, C and D out and appending them in that
            // order restores the start, whatever order the previous case left.
            QVSceneNode* node = child(name);
            node->removeFromParent();
            layer->addDescendantBefore(node, nullptr);
        }
        scene->clearSelection();
        for (const char* name : c.selected)
            scene->selectObject(child(name), true, true);
        // The rebuild and the selection above may have recorded undo data and posted notices. All
        // three stores are emptied so that the counts below belong to the command alone.
        undoSteps();
        undoLog().clear();
        scene->posted.clear();
        (scene.get()->*c.command)();
        // With B and C selected in A, B, C, D, one step forward takes the pair past A as a block
        // and gives B, C, A, D. The nodes do not step past each other.
        EXPECT_EQ(childNames(layer), c.order);
        EXPECT_EQ(nodeRootNames(layer), c.order) << "the channel folder follows";
        const auto [steps, name] = undoSteps();
        EXPECT_EQ(steps, 1u);
        EXPECT_EQ(name, text(c.action));
        // One move record for each selected node, yet a single undo step, so one undo takes back
        // the whole run. The notice 0x10 is likewise posted once, not per node.
        ASSERT_EQ(undoLog().size(), c.selected.size());
        for (const UndoRecord& record : undoLog())
            EXPECT_EQ(record.kind, 3) << "a move";
        EXPECT_EQ(scene->countPosted(0x10), 1);
        for (const char* name : c.selected)
            EXPECT_TRUE(child(name)->isSelected()) << name << " stays selected";
    }
}

TEST_F(QVSceneArrangeTest, AFirstChildBroughtForwardStaysAndNothingIsRecorded)
{
    // A is already first, so neither forward nor front can move it; D at the other end is the
    // mirror case. Commands without effect must leave no undo step and post no 0x10 notice.
    selectOnly({child("A")});
    scene->posted.clear();
    scene->bringForwardSelected();
    scene->bringToFrontSelected();
    selectOnly({child("D")});
    scene->sendBackwardSelected();
    scene->sendToBackSelected();
    EXPECT_EQ(childNames(layer), (std::vector<std::string>{"A", "B", "C", "D"}));
    EXPECT_EQ(scene->countPosted(0x10), 0);
    EXPECT_EQ(undoSteps().first, 0u);
}

TEST_F(QVSceneArrangeTest, RootLayersStepOverTheFootageAndAudioLayers)
{
    auto* footageLayer = make<QVFootageLayer>(KWUUID{0xBC7DD516u, 0x4DE111D7u, 0xA51B0003u, 0x9375D2BAu}, "Media");
    auto* audioLayer = make<QVAudioLayer>(KWUUID{0x7ECD6025u, 0x49AD11D7u, 0xA1510003u, 0x9375D2BAu}, "Audio");
    scene->addRootNodeBefore(footageLayer, nullptr);
    scene->addRootNodeBefore(audioLayer, nullptr);
    // Created after the two special layers were appended, so it ends up behind them, which is what
    // the first move needs.
    QVGroup* last = rootGroup("Last");
    EXPECT_EQ(rootNames(), (std::vector<std::string>{"Layer", "Media", "Audio", "Last"}));

    selectOnly({last});
    // A single step passes Audio and Media as well as Layer, because the special layers do not
    // count as places to stop.
    scene->bringForwardSelected();
    EXPECT_EQ(rootNames(), (std::vector<std::string>{"Last", "Layer", "Media", "Audio"}));
    // The step back lands directly behind Layer, not at the end: it passes one ordinary layer and
    // halts before Media.
    scene->sendBackwardSelected();
    EXPECT_EQ(rootNames(), (std::vector<std::string>{"Layer", "Last", "Media", "Audio"}));
    scene->sendBackwardSelected();
    EXPECT_EQ(rootNames(), (std::vector<std::string>{"Layer", "Last", "Media", "Audio"}))
        << "no successor but the footage and audio layers";
    scene->bringToFrontSelected();
    EXPECT_EQ(rootNames(), (std::vector<std::string>{"Last", "Layer", "Media", "Audio"}));
    EXPECT_TRUE(dynamic_cast<QVProjectNode*>(scene->getRootNodes().front())) << "the project node stays first";
    // Unlike the single step, this command does pass the footage and audio layers and goes to the
    // very end.
    scene->sendToBackSelected();
    EXPECT_EQ(rootNames(), (std::vector<std::string>{"Layer", "Media", "Audio", "Last"}));
    // Reordering must leave the node reachable by its ID and still pointing at its scene.
    EXPECT_EQ(scene->getNode(last->getInstanceID()), last) << "registered again";
    EXPECT_EQ(last->getScene(), scene.get());
}

TEST_F(QVSceneArrangeTest, BehavioursKeepTheHiddenOnesLastAndRecordTheirOwnerOnce)
{
    QVSceneNode* owner = child("A");
    // Without the transform node's built-in behaviour.
    while (!owner->getBehaviors().empty())
        owner->deleteThis(owner->getBehaviors().front()->getRootChannel());
    auto* b1 = new TestBehavior("b1");
    auto* b2 = new TestBehavior("b2");
    auto* b3 = new TestBehavior("b3");
    auto* b4 = new TestBehavior("b4");
    // The second argument makes the behaviour hidden; it has to remain last through all the moves
    // below.
    auto* hidden = new TestBehavior("hidden", true);
    // Names the behaviour after which the next one goes. Null for the first puts it at the start,
    // and the chain then yields the order asserted below.
    QVBehavior* previous = nullptr;
    for (QVBehavior* b : std::vector<QVBehavior*>{b1, b2, b3, b4, hidden}) {
        owner->addBehavior(b, previous);
        previous = b;
    }
    ASSERT_EQ(namesOf(owner->getBehaviors()), (std::vector<std::string>{"b1", "b2", "b3", "b4", "hidden"}));

    selectOnly({b1});
    undoSteps();
    undoLog().clear();
    scene->sendToBackSelected();
    EXPECT_EQ(namesOf(owner->getBehaviors()), (std::vector<std::string>{"b2", "b3", "b4", "b1", "hidden"}))
        << "just before the hidden behaviour";
    scene->sendBackwardSelected();
    EXPECT_EQ(namesOf(owner->getBehaviors()), (std::vector<std::string>{"b2", "b3", "b4", "b1", "hidden"}))
        << "never behind a hidden behaviour";

    selectOnly({b2, b3, b4});
    undoSteps();
    // The three already lead the list, so the order stays the same. An undo step is recorded all
    // the same, in contrast to children that are already in front.
    scene->bringToFrontSelected();
    EXPECT_EQ(namesOf(owner->getBehaviors()), (std::vector<std::string>{"b2", "b3", "b4", "b1", "hidden"}))
        << "the run keeps its order at the front";
    EXPECT_EQ(undoSteps(), std::make_pair(std::size_t(1), text("Undo Bring to Front")));
    undoLog().clear();
    // Starting from b2, b3, b4, b1, hidden, the run moves behind b1 but stops before the hidden
    // one, keeping its inner order.
    scene->sendToBackSelected();
    EXPECT_EQ(namesOf(owner->getBehaviors()), (std::vector<std::string>{"b1", "b2", "b3", "b4", "hidden"}));
    ASSERT_EQ(undoLog().size(), 1u) << "one owner record for three moves";
    // Behaviour moves are logged as a record of kind 0 for the owning node, where node moves use
    // kind 3 for each node.
    EXPECT_EQ(undoLog()[0].kind, 0);
    EXPECT_EQ(undoLog()[0].id, owner->getInstanceID());
    EXPECT_EQ(undoSteps(), std::make_pair(std::size_t(1), text("Undo Send to Back")));
}

TEST_F(QVSceneArrangeTest, TheProjectNodeAloneDisablesEveryCommand)
{
    QVSceneNode* project = scene->getRootNodes().front();
    ASSERT_TRUE(dynamic_cast<QVProjectNode*>(project));
    selectOnly({project});
    EXPECT_FALSE(scene->validateReorderSelected());
    // Copies the pointers, since the scene's own list is what the commands could reorder.
    const std::vector<QVSceneNode*> before(scene->getRootNodes().begin(), scene->getRootNodes().end());
    scene->sendToBackSelected();
    scene->sendBackwardSelected();
    EXPECT_EQ(std::vector<QVSceneNode*>(scene->getRootNodes().begin(), scene->getRootNodes().end()), before);
    EXPECT_EQ(undoSteps().first, 0u);

    // One movable node in the selection is enough to enable the commands, even next to the project
    // node.
    selectOnly({project, child("B")});
    EXPECT_TRUE(scene->validateReorderSelected());
}

} // namespace
