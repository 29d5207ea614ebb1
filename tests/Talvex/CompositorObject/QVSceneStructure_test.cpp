// Duplicate, group, ungroup and new layers on the scene's selection.

#include "QVSceneCommandTestKit.h"

#include <Talvex/Channels/QVChanSceneNodeRef.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVLayer.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>

#include <paramlink/QVCoreGlobals.h>

using namespace qvcmdtest;

namespace {

// Each test starts from a scene holding one root group, "Layer", and calls a command of the scene
// on a selection. The tests then read back three things: the tree, the records in undoLog(), and
// undoSteps(), which pairs a step count with the name of the step.
class QVSceneStructureTest : public SceneCommandTest {
protected:
    void SetUp() override
    {
        QVSetLocalizationAssertions(true);
        layer = rootGroup("Layer");
        // The result is dropped here: the call is made so that the steps of building the layer
        // don't count in a test's later undoSteps().
        undoSteps();
    }
    std::vector<std::string> rootNames()
    {
        std::vector<std::string> names;
        // The first root node is skipped, because the expected lists begin with the layers the
        // tests made. The scene must hold at least one root node, since std::next on the begin of
        // an empty list is undefined.
        for (auto it = std::next(scene->getRootNodes().begin()); it != scene->getRootNodes().end(); ++it)
            names.push_back((*it)->getName().toUTF8());
        return names;
    }
    // Reads the translation at a time in seconds, 0 by default. The y value is fetched because
    // getTranslation fills both, then dropped: the tests place objects along x.
    static double x(QVTransformNode* node, double seconds = 0)
    {
        double px = 0, py = 0;
        node->getTranslation(&px, &py, qvnodetest::seconds(seconds));
        return px;
    }

    QVGroup* layer = nullptr;
};

TEST_F(QVSceneStructureTest, DuplicatingOneElementPutsASelectedCopyBeforeIt)
{
    // First is a neighbour that makes the position check mean something: the copy must land right
    // before its source, not at the front of the list.
    CmdTestElement* first = element(layer, "First");
    CmdTestElement* picture = element(layer, "Picture");
    picture->lock();
    selectOnly({picture});
    // Cleared after the setup and the selection, so that entry 0 below is the record of the
    // duplicate.
    undoLog().clear();
    scene->duplicateSelected();

    ASSERT_EQ(layer->descendantList().size(), 3u);
    // The second of three entries, between First and Picture.
    auto* copy = dynamic_cast<CmdTestElement*>(*std::next(layer->descendantList().begin()));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(layer->descendantList().front(), first);
    EXPECT_EQ(layer->descendantList().back(), picture);
    EXPECT_EQ(copy->getName().toUTF8(), "Picture copy");
    EXPECT_NE(copy->getInstanceID(), picture->getInstanceID());
    // The copy must be found in the scene by its own ID, not just hang in the layer's list.
    EXPECT_EQ(scene->getNode(copy->getInstanceID()), copy);
    EXPECT_FALSE(copy->isLocked(false)) << "a locked source gives an unlocked copy";
    EXPECT_TRUE(picture->isLocked(false));
    EXPECT_TRUE(copy->isSelected());
    EXPECT_FALSE(picture->isSelected());
    ASSERT_EQ(undoLog().size(), 1u);
    EXPECT_EQ(undoLog()[0].kind, 1);
    // The record names the copy, not the source.
    EXPECT_EQ(undoLog()[0].id, copy->getInstanceID());
    EXPECT_EQ(undoSteps(), std::make_pair(std::size_t(1), text("Undo Duplicate")));
}

TEST_F(QVSceneStructureTest, ReferencesBetweenDuplicatedObjectsPointAtTheCopies)
{
    CmdTestElement* source = element(layer, "Source");
    CmdTestElement* target = element(layer, "Target");
    CmdTestElement* outside = element(layer, "Outside");
    // Both references are built into Source's folder, so they are copied with it. The IDs 301 and
    // 302 are how the copied channels are found again below.
    auto* toTarget = new QVChanSceneNodeRef(KWString("To Target"), &source->getObjectFolder(), 301, 0);
    auto* toOutside = new QVChanSceneNodeRef(KWString("To Outside"), &source->getObjectFolder(), 302, 0);
    // A reference stores an instance ID, so a plain copy would still name the original Target. The
    // duplicate has to put in the ID of the copy, and do so just for nodes that were duplicated
    // too.
    toTarget->setObjectID(target->getInstanceID());
    toOutside->setObjectID(outside->getInstanceID());
    selectOnly({source, target});
    scene->duplicateSelected();

    // Source copy, Source, Target copy, Target, Outside.
    ASSERT_EQ(layer->descendantList().size(), 5u);
    // Each copy stands before its own source, so the copies are at positions 0 and 2 of the five.
    auto it = layer->descendantList().begin();
    auto* sourceCopy = dynamic_cast<CmdTestElement*>(*it);
    auto* targetCopy = dynamic_cast<CmdTestElement*>(*std::next(it, 2));
    ASSERT_TRUE(sourceCopy && targetCopy);
    EXPECT_EQ(sourceCopy->getName().toUTF8(), "Source copy");
    EXPECT_EQ(targetCopy->getName().toUTF8(), "Target copy");
    EXPECT_TRUE(sourceCopy->isSelected() && targetCopy->isSelected()) << "the selection moves to the copies";
    EXPECT_FALSE(source->isSelected() || target->isSelected());
    QVChanSceneNodeRef* copiedToTarget = nullptr;
    QVChanSceneNodeRef* copiedToOutside = nullptr;
    // Channel IDs are the same in the copy as in the source, unlike the instance IDs of nodes.
    for (QVChannelBase* channel : sourceCopy->getObjectFolder().getChildren()) {
        if (channel->getID() == 301)
            copiedToTarget = dynamic_cast<QVChanSceneNodeRef*>(channel);
        if (channel->getID() == 302)
            copiedToOutside = dynamic_cast<QVChanSceneNodeRef*>(channel);
    }
    ASSERT_TRUE(copiedToTarget && copiedToOutside);
    EXPECT_EQ(copiedToTarget->getObjectID(), targetCopy->getInstanceID());
    // Outside was not selected and has no copy, so the copied reference goes on naming the
    // original.
    EXPECT_EQ(copiedToOutside->getObjectID(), outside->getInstanceID());
    EXPECT_EQ(toTarget->getObjectID(), target->getInstanceID()) << "the source keeps its reference";
}

TEST_F(QVSceneStructureTest, GroupingPutsTheGroupAtTheCentreAndShiftsEveryKey)
{
    // The third argument is the starting x position.
    CmdTestElement* left = element(layer, "Left", 100);
    CmdTestElement* right = element(layer, "Right", 300);
    {
        // With the animate flag on, setTranslation leaves keys instead of changing a constant. The
        // block ends the guard before the grouping runs, so the command itself doesn't work under
        // this flag.
        QVCoreGlobals::Scoped animate(&QVCoreGlobals::getAnimateFlag, &QVCoreGlobals::setAnimateFlag, true);
        left->setTranslation(100, 0, 0, qvnodetest::seconds(0));
        left->setTranslation(150, 0, 0, qvnodetest::seconds(1));
    }
    ASSERT_TRUE(left->hasTranslationKeyframes());
    selectOnly({left, right});
    ASSERT_TRUE(scene->validateGroupSelected());
    // The setup made steps, records and notifications of its own. All three are emptied here so
    // that the counts below belong to the grouping.
    undoSteps();
    undoLog().clear();
    scene->posted.clear();
    // The centre is taken at the time of this render state. At time zero Left is at 100 and Right
    // at 300, so the group goes to (100 + 300) / 2 = 200. Left's later position of 150 plays no
    // part in it.
    scene->groupSelected(QVRenderState(kCMTimeZero));

    ASSERT_EQ(layer->descendantList().size(), 1u);
    auto* group = dynamic_cast<QVGroup*>(layer->descendantList().front());
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->getName(), QVLocalizedString("Layer Name"));
    EXPECT_EQ(childNames(group), (std::vector<std::string>{"Left", "Right"}));
    EXPECT_DOUBLE_EQ(x(group), 200);
    // Children are now relative to the group, so 200 comes off each position and nothing moves on
    // screen: 100 - 200 = -100 for Left, 150 - 200 = -50 for its key at 1 s, and 300 - 200 = 100
    // for Right.
    EXPECT_DOUBLE_EQ(x(left), -100);
    EXPECT_DOUBLE_EQ(x(left, 1), -50) << "every key moves";
    EXPECT_DOUBLE_EQ(x(right), 100);
    EXPECT_TRUE(group->isSelected());
    EXPECT_FALSE(left->isSelected());
    EXPECT_EQ(scene->getCurrentObject(), group);
    // The regrouping flag is global, so it must be down again once the command returns.
    EXPECT_FALSE(QVCoreGlobals::isRegrouping());
    // The command leaves two records but a single undo step, so one undo covers the whole
    // grouping.
    ASSERT_EQ(undoLog().size(), 2u);
    EXPECT_EQ(undoLog()[0].kind, 3);
    EXPECT_EQ(undoLog()[1].kind, 3);
    EXPECT_EQ(undoSteps(), std::make_pair(std::size_t(1), text("Undo Group")));
    EXPECT_EQ(scene->countPosted(0x30), 1);
}

TEST_F(QVSceneStructureTest, GroupingIsRefusedForMixedParentsAudioAndSelectedParents)
{
    CmdTestElement* inLayer = element(layer, "In Layer");
    QVGroup* other = rootGroup("Other");
    CmdTestElement* inOther = element(other, "In Other");
    auto* track = make<QVAudioTrack>(kCmdAudioTrackClass, "Sound");
    scene->addNode(track, KWString(), 0, true, nullptr);
    // A selection can be grouped when it is not empty, its objects share one parent and none of
    // them is an audio track. One element is enough, and root layers may be grouped with each
    // other. A parent selected with its own child fails because the two sit at different levels.
    struct Case {
        const char* label;
        std::vector<QVObjectManipulator*> selection;
        bool valid;
    } cases[] = {
        {"one element", {inLayer}, true},
        {"two layers", {layer, other}, true},
        {"different groups", {inLayer, inOther}, false},
        {"an audio track", {track}, false},
        {"an element and its parent", {layer, inLayer}, false},
        {"nothing", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The loop below adds to the selection, so what the previous case selected has to go
        // first.
        scene->clearSelection();
        for (QVObjectManipulator* object : c.selection)
            scene->selectObject(object, true, true);
        EXPECT_EQ(scene->validateGroupSelected(), c.valid);
        if (!c.valid) {
            // The command is called although validation refused, to show that it does nothing by
            // itself: parents stay and no undo step appears. Valid cases are not run, since
            // grouping would move inLayer or the layers and spoil the later cases.
            scene->groupSelected(QVRenderState(kCMTimeZero));
            EXPECT_EQ(inLayer->getParent(), layer);
            EXPECT_EQ(inOther->getParent(), other);
            EXPECT_EQ(undoSteps().first, 0u);
        }
    }
}

TEST_F(QVSceneStructureTest, UngroupingARootGroupNeedsGroupsInside)
{
    // Ungrouping a root group turns its children into root nodes. A plain element can't be one, so
    // this layer can't be dissolved.
    element(layer, "Element");
    selectOnly({layer});
    EXPECT_FALSE(scene->validateUngroupSelected()) << "an element cannot become a root node";
    scene->ungroupSelected();
    EXPECT_EQ(rootNames(), (std::vector<std::string>{"Layer"}));

    QVGroup* outer = rootGroup("Outer");
    for (const char* name : {"Inner 1", "Inner 2"}) {
        auto* inner = make<QVGroup>(kCmdGroupClass, name);
        // A null sibling puts the node at the end, so the children stand in the order of the
        // names.
        outer->addDescendantBefore(inner, nullptr);
    }
    // Read beforehand, because the group leaves the scene with the ungroup and its pointer must
    // not be used afterwards.
    const std::uint32_t outerID = outer->getInstanceID();
    selectOnly({outer});
    ASSERT_TRUE(scene->validateUngroupSelected());
    undoSteps();
    scene->ungroupSelected();
    // The children take the place of their group among the root nodes and keep their order.
    EXPECT_EQ(rootNames(), (std::vector<std::string>{"Layer", "Inner 1", "Inner 2"}));
    EXPECT_EQ(scene->getNode(outerID), nullptr);
    EXPECT_EQ(undoSteps(), std::make_pair(std::size_t(1), text("Undo Ungroup")));
}

TEST_F(QVSceneStructureTest, NewLayersGoBeforeTheFirstRootLayer)
{
    scene->clearSelection();
    // The command returns the ID of the new layer, which is the way to reach it without searching
    // the tree.
    const std::uint32_t id = scene->createLayerSelected();
    auto* made = dynamic_cast<QVLayer*>(scene->getNode(id));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(rootNames(), (std::vector<std::string>{text("Layer Name"), "Layer"}));
    EXPECT_TRUE(made->isSelected());
    EXPECT_EQ(undoSteps(), std::make_pair(std::size_t(1), text("Undo New Layer")));

    // With a selected element: before it, in its layer.
    CmdTestElement* picture = element(layer, "Picture");
    selectOnly({picture});
    const std::uint32_t inside = scene->createLayerSelected();
    // The new layer is nested here: it becomes a child of "Layer", next to the selected element,
    // rather than another root node.
    EXPECT_EQ(childNames(layer), (std::vector<std::string>{text("Layer Name"), "Picture"}));
    EXPECT_EQ(scene->getNode(inside)->getParent(), layer);
}

TEST_F(QVSceneStructureTest, A360ProjectWithOnly2DLayersGetsA360Layer)
{
    // An ID of 0 means that no layer was made, or for the getters that none was found.
    EXPECT_EQ(scene->createLayerIfNoneExistsBasedOn360ProjectStatus(), 0u) << "a 2D layer exists";
    EXPECT_EQ(scene->getFirstNon360LayerGroup(), layer->getInstanceID());
    EXPECT_EQ(scene->getFirst360LayerGroup(), 0u);
    EXPECT_EQ(scene->getFirstLayerGroupBasedOn360ProjectStatus(), layer->getInstanceID()) << "a 2D project: 2D layers";

    // The layers stay as they are. Just the project mode changes, and with it the kind of layer
    // that counts as existing.
    scene->getSettings().set360ProjectMode(1);
    EXPECT_EQ(scene->getFirstLayerGroupBasedOn360ProjectStatus(), 0u) << "a 360 project: 360 layers only";
    const std::uint32_t id = scene->createLayerIfNoneExistsBasedOn360ProjectStatus();
    auto* made = dynamic_cast<QVGroup*>(scene->getNode(id));
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->is360Group());
    EXPECT_EQ(made->getName(), QVLocalizedString("360 Layer Name"));
    EXPECT_EQ(scene->getFirst360LayerGroup(), id);
    EXPECT_EQ(scene->getFirstLayerGroupBasedOn360ProjectStatus(), id);
    EXPECT_EQ(scene->getFirstNon360LayerGroup(), layer->getInstanceID());
    // The layer made above now satisfies the check, so a second call makes nothing and the undo
    // count below stays at one.
    EXPECT_EQ(scene->createLayerIfNoneExistsBasedOn360ProjectStatus(), 0u);
    EXPECT_EQ(undoSteps(), std::make_pair(std::size_t(1), text("Undo New 360 Layer")));

    // Nothing can be added into a 360 layer, and its elements take no masks.
    CmdTestElement* inside = element(made, "Inside");
    selectOnly({inside});
    EXPECT_FALSE(scene->canAddGroup());
    EXPECT_FALSE(scene->canMaskCurrentSelection());
    CmdTestElement* flat = element(layer, "Flat");
    // Flat is the same kind of element in the same 360 project, so the refusals above come from
    // the layer that holds the selection and not from the project mode.
    selectOnly({flat});
    EXPECT_TRUE(scene->canAddGroup());
    EXPECT_TRUE(scene->canMaskCurrentSelection());
}

} // namespace
