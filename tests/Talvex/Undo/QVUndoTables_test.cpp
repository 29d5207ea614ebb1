// Undo and redo of every kind of record in a window document: each change is
// done, undone, redone and undone again, and the project as written after
// each step must be byte for byte the project before or after the change;
// the words posted and the undo titles are checked on the way.

#include "Talvex/Undo/UndoRoundTripKit.h"

#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/Undo/QVChannelUndo.h>
#include <Talvex/Undo/ui/QVCurveEditorUndo.h>
#include <Talvex/Undo/ui/QVOSCUndo.h>
#include <Talvex/Undo/QVSceneGamutUndo.h>
#include <Talvex/Undo/QVSceneNodeUndo.h>
#include <Talvex/Undo/QVSceneRangeUndo.h>
#include <Talvex/Undo/QVSceneSettingsUndo.h>

#include <footloom/FLTestClip.h>
#include <kernwell/KWColorGamut.h>
#include <kernwell/KWXMLWriteStream.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>

namespace qvcommandtest {
namespace {

// Scans the built-in factory rows and returns the class ID of the first row whose name matches. A
// name without a row gives a default-constructed KWUUID and no failure here, so callers check the
// object they create from the ID.
KWUUID classOfFactory(const char* name)
{
    // The std::string makes this a comparison of text; two plain character pointers would be
    // compared by address.
    for (const QVFactoryRow& row : QVBuiltInFactoryRows())
        if (std::string(row.factoryName) == name)
            return row.classID;
    return KWUUID();
}

// The fixture's tree is a root group holding First and then Second, with Loose as a second root
// node after the group. Moves into and out of the group start from these places.
class QVUndoTablesTest : public UndoRoundTripTest {
protected:
    // Builds the tree, then clears the undo history and flushes the posted words, so that a test's
    // counts, titles and pending() show its own changes and not the building.
    void SetUp() override
    {
        group = make<QVGroup>(kGroupClass, "Group");
        scene->addRootNode(group);
        first = make<QVGroup>(kLayerClass, "First");
        group->addDescendantAfter(first, nullptr);
        second = make<QVGroup>(kLayerClass, "Second");
        group->addDescendantAfter(second, first);
        loose = make<QVGroup>(kLayerClass, "Loose");
        scene->addRootNodeAfter(loose, group);
        undo().removeAllActions();
        flush();
    }

    /// The first plain value channel of the node's properties.
    static QVChannel* valueChannel(QVSceneNode* node)
    {
        // Takes the first unlocked QVChannel in flattened order and skips folders and other kinds.
        // Null means the node has none, which callers assert against. A locked channel is passed
        // over, so a test that locks its channel must keep the pointer rather than look it up
        // again.
        for (QVChannelBase* channel : node->getPropertiesFolder().getAllDescendantsFlattened())
            if (auto* value = dynamic_cast<QVChannel*>(channel); value && !value->isLocked(true))
                return value;
        return nullptr;
    }

    // Plain pointers into the scene's tree. They stay usable after a deletion is undone because
    // the record puts the same node object back, not a rebuilt one.
    QVGroup* group = nullptr;
    QVGroup* first = nullptr;
    QVGroup* second = nullptr;
    QVGroup* loose = nullptr;
};

// The steps share one scene and build on each other. A round trip ends with the change undone, so
// the next step starts from the state before it. Steps that need the changed state, such as the
// two deletions after an add, call redo first.
TEST_F(QVUndoTablesTest, EveryKindOfRecordUndoesRedoesAndUndoesAgain)
{
    ASSERT_NE(doc()->getNotificationManager(), nullptr);
    QVChannel* value = valueChannel(first);
    ASSERT_NE(value, nullptr);

    roundTrip("channel value", [&] {
        // The capture supplies the step's title, and willBeModified comes before setValue so that
        // the old value is still there to be kept.
        doc()->startCaptureModifiedChannels(KWString("Undo Value"));
        value->willBeModified(1);
        // The new value is relative to the current one, so the edit makes a difference whatever
        // the channel held before.
        value->setValue(secs(0), value->getValueAsDouble(secs(0)) + 7.0);
        doc()->endCaptureModifiedChannels();
    }, "Undo Value", 0x0C);

    roundTrip("keyframe add", [&] {
        doc()->startCaptureModifiedChannels(KWString("Undo Add Keyframe"));
        value->willBeModified(1);
        value->addKeypointAt(secs(2));
        doc()->endCaptureModifiedChannels();
        EXPECT_TRUE(value->hasKeypointAt(secs(2)));
    }, "Undo Add Keyframe", 0x0C);
    // The lambda saw the keypoint at two seconds; after the round trip it must be gone, since the
    // last thing done was an undo.
    EXPECT_FALSE(value->hasKeypointAt(secs(2))) << "undone";

    roundTrip("node add", [&] {
        QVGroup* added = make<QVGroup>(kLayerClass, "Added");
        group->addDescendantAfter(added, first);
        // An addition is recorded once the node is in its place. Moves, state changes and
        // deletions are recorded before the change, while the old state can still be read.
        added->addToUndo(KWString("Undo Add Layer"), kQVUndoAddition);
    }, "Undo Add Layer", 0x30 | 0x0C);

    roundTrip("delete", [&] {
        // No addToUndo here: deleteNodes makes the record itself, under the title passed to it.
        scene->deleteNodes({second->getInstanceID()}, 0, KWString("Undo Delete"), 0, false);
    }, "Undo Delete", 0x30 | 0x0C);

    roundTrip("move into a group", [&] {
        // The record is taken while Loose is still a root node after the group, which is the place
        // undo has to return it to.
        loose->addToUndo(KWString("Undo Move"), kQVUndoMove);
        loose->removeFromParent();
        group->addDescendantAfter(loose, second);
    }, "Undo Move", 0x30 | 0x0C);

    roundTrip("move out of a group keeping the place on screen", [&] {
        first->addToUndo(KWString("Undo Ungroup"), kQVUndoMoveOutOfGroup);
        // Runs while First is still a child of the group, before the link to the group's transform
        // is cut. The undo must therefore bring back the transform as well as the parent, or the
        // written project would differ.
        group->transformToGlobal(first);
        first->removeFromParent();
        scene->addRootNodeAfter(first, group);
    }, "Undo Ungroup", 0x30 | 0x0C);

    roundTrip("node state", [&] {
        // One state record covers both edits that follow, the flag bit and the channel value. The
        // place in the tree is unchanged, so 0x0C is expected without the 0x30 of the moves and
        // deletions.
        first->addToUndo(KWString("Undo Change"), kQVUndoState);
        first->setFlags(first->getFlags() | 0x10);
        value->setValue(secs(0), value->getValueAsDouble(secs(0)) - 3.0);
    }, "Undo Change", 0x0C);

    // The role is the mask flag, a part of the node's state; the move between
    // the lists is the other record of the same step. A layer that was a mask
    // once has its drop-shadow folder right after blending; it starts so
    // here, so that the written projects compare byte for byte.
    second->removeFromParent();
    group->addMaskAfter(second, nullptr);
    group->removeMask(second);
    group->addDescendantAfter(second, first);
    undo().removeAllActions();
    roundTrip("descendant to mask", [&] {
        // The undo group joins the state record and the place record into one step. Both are made
        // before the node is removed, while it still is an ordinary descendant of the group.
        doc()->beginUndoGroup(KWString("Undo Make Mask"));
        second->addToUndo(KWString("Undo Make Mask"), kQVUndoState);
        second->addToUndo(KWString("Undo Make Mask"), kQVUndoPlaceAndRole);
        second->removeFromParent();
        second->setFlags(second->getFlags() | kQVSceneNodeIsMask);
        group->addMaskAfter(second, nullptr);
        doc()->endUndoGroup();
    }, "Undo Make Mask", 0x30 | 0x0C);

    const KWUUID behaviorClass = classOfFactory("QVNULLBehavior_Factory");
    QVBehavior* behavior = theApp->createBehavior(behaviorClass, KWString("Behavior"), 0);
    ASSERT_NE(behavior, nullptr);
    // The ID is kept because undo and redo take the behaviour off the layer and put it back; the
    // later steps look the live object up by ID instead of trusting the first pointer.
    const std::uint32_t behaviorID = behavior->getInstanceID();
    roundTrip("behaviour add", [&] {
        first->addBehavior(behavior, nullptr);
        behavior->addToUndo(KWString("Undo Add Behavior"), kQVUndoAddition);
    }, "Undo Add Behavior", 0x20 | 0x8001C);
    // The round trip left the addition undone. One redo puts the behaviour back on the layer so
    // that the next step has something to delete.
    undo().redo();
    ASSERT_NE(first->getBehavior(behaviorID), nullptr) << "redo brings it back under its ID";
    roundTrip("behaviour delete", [&] {
        QVBehavior* live = first->getBehavior(behaviorID);
        // Recorded while the behaviour is still attached to the layer; deleteThis then takes it
        // off by its root channel.
        live->addToUndo(KWString("Undo Delete Behavior"), kQVUndoDeletion);
        first->deleteThis(live->getRootChannel());
    }, "Undo Delete Behavior", 0x20 | 0x8001C);

    // The effect goes through the same add, redo and delete sequence as the behaviour. The
    // expected words differ by one bit: 0x8001C for the behaviour and 0x1C for the effect.
    QVEffect* effect = theApp->createEffect(classOfFactory("QVPrimatteRT_Factory"), KWString("Key"), 0);
    ASSERT_NE(effect, nullptr);
    const std::uint32_t effectID = effect->getInstanceID();
    roundTrip("effect add", [&] {
        first->addEffect(effect, nullptr);
        effect->addToUndo(KWString("Undo Add Filter"), kQVUndoAddition);
    }, "Undo Add Filter", 0x20 | 0x1C);
    undo().redo();
    ASSERT_NE(first->getEffect(effectID), nullptr) << "redo brings it back under its ID";
    roundTrip("effect delete", [&] {
        QVEffect* live = first->getEffect(effectID);
        live->addToUndo(KWString("Undo Delete Filter"), kQVUndoDeletion);
        first->deleteThis(live->getRootChannel());
    }, "Undo Delete Filter", 0x20 | 0x1C);

    roundTrip("scene range", [&] {
        // Both ranges change in this step, so the record is made with the kind that covers both.
        // The next step changes the play range alone and uses the narrower kind.
        doc()->addToUndo(new QVSceneRangeUndo(*scene, QVSceneRangeUndo::kProjectAndPlayRange),
                         KWString("Undo Project Duration"));
        scene->setTimeRange(KWTimeRange(secs(0), secs(20)));
        scene->setPlayRange(KWTimeRange(secs(1), secs(5)));
    }, "Undo Project Duration", 0x1000);

    roundTrip("play range only", [&] {
        doc()->addToUndo(new QVSceneRangeUndo(*scene, QVSceneRangeUndo::kPlayRangeOnly),
                         KWString("Undo Play Range"));
        scene->setPlayRange(KWTimeRange(secs(2), secs(3)));
    }, "Undo Play Range", 0x1000);

    roundTrip("settings", [&] {
        // The settings are written in place through getSettings(), so the record has to be made
        // before the first assignment or it would hold the new numbers.
        doc()->addToUndo(new QVSceneSettingsUndo(*scene), KWString("Undo Project Properties"));
        scene->getSettings().duration = 450;
        scene->getSettings().startTimecode = 30;
    }, "Undo Project Properties", 0x8);

    roundTrip("gamut", [&] {
        doc()->addToUndo(new QVSceneGamutUndo(*scene), KWString("Undo Working Color Space"));
        // Switches to whichever of the two gamuts is not current, so the step makes a real change
        // whatever the scene starts with.
        scene->setWorkingGamut(scene->getWorkingGamut() == kKWWorkingGamutLinearRec709
                                   ? kKWWorkingGamutLinearRec2020
                                   : kKWWorkingGamutLinearRec709);
    }, "Undo Working Color Space", 0x1010);
}

// Second sits between First and Third, is linked both ways with Loose and Third, and has Loose as
// a dependant. The deletion cuts these ties, and undo must restore them along with the node.
TEST_F(QVUndoTablesTest, ADeletedNodeComesBackWithItsIDLinksPlaceAndDependants)
{
    QVSceneNode* third = make<QVGroup>(kLayerClass, "Third");
    group->addDescendantAfter(third, second);
    const std::uint32_t id = second->getInstanceID();
    // The cast gives both list entries the type QVSceneNode*; a braced list of mixed pointer types
    // would not compile in a range-based for.
    for (QVSceneNode* partner : {static_cast<QVSceneNode*>(loose), third}) {
        // A link is entered on both nodes, and after the undo both sides are checked: the node's
        // own list, then the lists of its partners.
        second->addLinkedID(partner->getInstanceID());
        partner->addLinkedID(id);
    }
    second->link();
    scene->addNodeDependency(id, loose->getInstanceID());
    // The setup leaves no steps behind, so the first undo below takes back the deletion and
    // nothing else.
    undo().removeAllActions();
    undo().closeEventGroup();
    const std::string before = xml();

    scene->deleteNodes({id}, 0, KWString("Undo Delete"), 0, false);
    undo().closeEventGroup();
    ASSERT_EQ(scene->getNode(id), nullptr);
    // The second round proves that a redone deletion can be undone as well as the first one. A
    // round ends with a redo, so the node is gone again when the next begins.
    for (int round = 0; round < 2; ++round) {
        undo().undo();
        QVSceneNode* back = scene->getNode(id);
        ASSERT_NE(back, nullptr) << round;
        EXPECT_EQ(back, second) << "the very node the record kept";
        EXPECT_EQ(back->getParent(), group);
        // The place is checked from both sides: First's ID comes before the node and the node
        // Third comes after it.
        EXPECT_EQ(QVSceneNodeUndo::getPredecessor(back), first->getInstanceID());
        EXPECT_EQ(back->getSuccessor(), third);
        // Both lists are sorted, so this check is about which IDs are present and not about their
        // order.
        std::vector<std::uint32_t> links = back->getLinkedIDs();
        std::sort(links.begin(), links.end());
        std::vector<std::uint32_t> expected{loose->getInstanceID(), third->getInstanceID()};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(links, expected);
        EXPECT_TRUE(back->isLinkOn());
        for (QVSceneNode* partner : {static_cast<QVSceneNode*>(loose), third}) {
            const std::vector<std::uint32_t>& theirs = partner->getLinkedIDs();
            EXPECT_NE(std::find(theirs.begin(), theirs.end(), id), theirs.end()) << partner->getName().toUTF8();
        }
        // The set is returned by pointer and may be null, hence the assertion before it is read.
        const std::set<std::uint32_t>* dependants = scene->getDependantNodes(id);
        ASSERT_NE(dependants, nullptr);
        EXPECT_EQ(dependants->count(loose->getInstanceID()), 1u);
        EXPECT_EQ(firstDifference(xml(), before), "") << round;
        undo().redo();
        EXPECT_EQ(scene->getNode(id), nullptr) << round;
    }
}

TEST_F(QVUndoTablesTest, LeavingThe360ModeByUndoTurnsTheConvertedGroupsBackTo2D)
{
    // Starting from 0 is what gives the later check meaning: a nonzero dimension type must then
    // come from the switch to 360.
    ASSERT_EQ(group->getDimensionType(), 0);
    ASSERT_EQ(loose->getDimensionType(), 0);
    undo().closeEventGroup();
    doc()->addToUndo(new QVSceneSettingsUndo(*scene), KWString("Undo Project Properties"));
    // Writing the setting converts nothing by itself; the call to didSet360ProjectMode does that.
    // Both belong to the step recorded just before them.
    scene->getSettings().project360Mode = 1;
    scene->didSet360ProjectMode();
    undo().closeEventGroup();
    ASSERT_NE(group->getDimensionType(), 0) << "the switch converts the root groups";
    // Drops the words posted by the switch, so that the 0x8 checked below was posted by the undo.
    flush();
    undo().undo();
    EXPECT_FALSE(scene->getSettings().is360Project());
    EXPECT_EQ(group->getDimensionType(), 0);
    EXPECT_EQ(loose->getDimensionType(), 0);
    EXPECT_EQ(first->getDimensionType(), 0) << "not a root group";
    EXPECT_EQ(pending() & 0x8, 0x8u);
    undo().redo();
    EXPECT_TRUE(scene->getSettings().is360Project());
    EXPECT_NE(group->getDimensionType(), 0);
    EXPECT_NE(loose->getDimensionType(), 0);
    undo().undo();
    EXPECT_EQ(group->getDimensionType(), 0);
}

TEST_F(QVUndoTablesTest, TheColourSpaceOverrideAndTheToolRecordsPostTheirWords)
{
    // The override must start off; otherwise setting it would change nothing and the check after
    // the undo would fail for the wrong reason.
    ASSERT_FALSE(doc()->getOverrideRLTColorSpace());
    undo().closeEventGroup();
    doc()->addToUndo(new QVOverrideRLTColorSpaceUndo(*doc()), KWString("Undo Override"));
    doc()->setOverrideRLTColorSpace(true);
    undo().closeEventGroup();
    flush();
    undo().undo();
    EXPECT_FALSE(doc()->getOverrideRLTColorSpace());
    // The masked value is compared with the whole mask, so both bits, 0x1000 and 0x10, must be
    // posted. A test for nonzero would pass with one of them.
    EXPECT_EQ(pending() & 0x1010, 0x1010u);
    undo().redo();
    EXPECT_TRUE(doc()->getOverrideRLTColorSpace());

    // Without a window controller only the word is posted, and the record
    // keeps the tool and control it names.
    auto* root = dynamic_cast<QVChannelObjectRoot*>(loose->getRootChannel());
    ASSERT_NE(root, nullptr);
    // Two different IDs, so that a record which swapped the tool and the control would fail the
    // checks at the end.
    const KWUUID tool{1u, 2u, 3u, 4u};
    const KWUUID control{5u, 6u, 7u, 8u};
    // The pointer is kept to read the record after its undo. The document has been given the
    // record, so the test does not delete it.
    auto* record = new QVOSCUndo(*root, tool, control);
    doc()->addToUndo(record, KWString("Undo Convert To Bezier"));
    undo().closeEventGroup();
    flush();
    undo().undo();
    EXPECT_EQ(pending() & 0x20, 0x20u);
    EXPECT_EQ(record->getToolClassID(), tool);
    EXPECT_EQ(record->getOSCClassID(), control);
}

TEST_F(QVUndoTablesTest, AGroupOfThreeChangesUndoesInOneStep)
{
    // Closes whatever step is open, so that the changes below start a new one and the count taken
    // here can be compared with the count after them.
    undo().closeEventGroup();
    const std::string before = xml();
    const std::size_t steps = undo().undoCount();
    doc()->beginUndoGroup(KWString("Undo Three"));
    QVChannel* value = valueChannel(loose);
    ASSERT_NE(value, nullptr);
    // The capture runs inside the undo group and must not open a step of its own: the count goes
    // up by one for the value, the move and the gamut together.
    doc()->startCaptureModifiedChannels(KWString("Undo Three"));
    value->willBeModified(1);
    value->setValue(secs(0), value->getValueAsDouble(secs(0)) + 2.0);
    doc()->endCaptureModifiedChannels();
    loose->addToUndo(KWString("Undo Three"), kQVUndoMove);
    loose->removeFromParent();
    group->addDescendantAfter(loose, nullptr);
    doc()->addToUndo(new QVSceneGamutUndo(*scene), KWString("Undo Three"));
    scene->setWorkingGamut(kKWWorkingGamutLinearRec2020);
    doc()->endUndoGroup();
    undo().closeEventGroup();
    const std::string after = xml();
    EXPECT_EQ(undo().undoCount(), steps + 1);
    EXPECT_EQ(undo().undoActionName(), "Undo Three");
    undo().undo();
    EXPECT_EQ(firstDifference(xml(), before), "");
    EXPECT_EQ(undo().undoCount(), steps);
    undo().redo();
    EXPECT_EQ(firstDifference(xml(), after), "");
}

TEST_F(QVUndoTablesTest, ACompoundChannelIsRecordedWholeAndAnEmptyDescriptionNamesTheChannel)
{
    // A child of a compound folder that folds its children.
    QVChannel* x = nullptr;
    // Looks for a channel whose compound parent has at least two children, because the test also
    // needs a sibling that it changes without recording it.
    for (QVChannelBase* channel : loose->getPropertiesFolder().getAllDescendantsFlattened())
        if (auto* value = dynamic_cast<QVChannel*>(channel);
            value && value->getParent() && value->getParent()->isCompoundChannel() &&
            value->getParent()->getChildren().size() >= 2) {
            x = value;
            break;
        }
    ASSERT_NE(x, nullptr);
    QVChannelFolder* compound = x->getParent();
    QVChannel* y = nullptr;
    // Takes the first sibling that is a QVChannel. The condition assigns y, so a failed cast
    // leaves it null and the loop goes on; if none fits, y is null and the assertion below stops
    // the test.
    for (QVChannelBase* child : compound->getChildren())
        if (child != x && (y = dynamic_cast<QVChannel*>(child)))
            break;
    ASSERT_NE(y, nullptr);
    // With this flag set, recording x records the folder that holds it. The title naming the
    // folder and the return of y's value both depend on it.
    compound->setFoldFlag(0x100000);
    auto* root = dynamic_cast<QVChannelObjectRoot*>(loose->getRootChannel());
    ASSERT_NE(root, nullptr);
    undo().closeEventGroup();
    const std::string before = xml();
    // The record names x alone, yet y is changed too. The undo restores both because the folder
    // was kept whole.
    root->addToUndo(x, KWString("Undo Nudge"));
    x->setValue(secs(0), x->getValueAsDouble(secs(0)) + 5.0);
    y->setValue(secs(0), y->getValueAsDouble(secs(0)) + 6.0);
    undo().closeEventGroup();
    // Recorded outside a group: the list of last-modified channels opens the
    // step, named after the channel recorded, the folder.
    std::string folderStep = localized("Undo Description Text");
    // Puts the folder's name in place of the two characters "%@". The localized text must contain
    // them, since replace throws if find comes back with npos.
    folderStep.replace(folderStep.find("%@"), 2, compound->getName().toUTF8());
    EXPECT_EQ(undo().undoActionName(), folderStep);
    undo().undo();
    EXPECT_EQ(firstDifference(xml(), before), "") << "the whole compound came back";

    // With the flag cleared the same call records x by itself, so the title now carries the
    // channel's name instead of the folder's.
    compound->resetFoldFlag(0x100000);
    root->addToUndo(x, KWString());
    undo().closeEventGroup();
    std::string expected = localized("Undo Description Text");
    expected.replace(expected.find("%@"), 2, x->getName().toUTF8());
    EXPECT_EQ(undo().undoActionName(), expected);
}

// Undoing a change of an element's drop type resets the element's fit and
// posts the drop-zone word with the parameter word; another enumeration of
// the same element posts only the parameter word.
TEST_F(QVUndoTablesTest, UndoingAnElementsDropTypePostsTheDropZoneWord)
{
    auto* element = make<QVImageElement>(kImageElementClass, "Zone");
    first->addDescendantAfter(element, nullptr);
    element->setIsDropZone(1, false);
    undo().removeAllActions();
    // A row holds one channel to change and whether undoing it must post the drop-zone word. Both
    // channels have to start at 0, since the loop writes 1 and expects 0 after the undo.
    struct Case {
        const char* name;
        QVChannelEnum* channel;
        double value;
        bool dropWord;
    };
    const Case cases[] = {
        {"the drop type", &element->getDropTypeChannel(), 1.0, true},
        {"the fit mode", &element->getDropFitModeChannel(), 1.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        undo().closeEventGroup();
        doc()->startCaptureModifiedChannels(KWString("Undo Value"));
        c.channel->willBeModified(1);
        c.channel->setValue(secs(0), c.value);
        doc()->endCaptureModifiedChannels();
        undo().closeEventGroup();
        flush();
        undo().undo();
        EXPECT_EQ(c.channel->getValueAsInt(secs(0)), 0) << "undone";
        EXPECT_EQ(pending() & 0x0C, 0x0Cu);
        // True when both bits of 0x80010 are set. With 0x8001C pending, the masked value is
        // 0x80010 and the result is true; with 0x0C it is 0 and the result is false, as the fit
        // mode expects.
        EXPECT_EQ((pending() & 0x80010) == 0x80010, c.dropWord) << std::hex << pending();
        flush();
    }
}

// Undoing a change of the drop type fits the element to its media again:
// a size left stale by hand comes back as the picture's.
TEST_F(QVUndoTablesTest, UndoingAnElementsDropTypeResetsItsFit)
{
    auto* footage = new QVFootage(nullptr, "media", 9401);
    doc()->getScene()->addRootNodeBefore(footage, nullptr);
    auto clip = std::make_shared<FLTestClip>(KWURL(KWString("/media/fit.png")));
    // This picture size is what the drop width and height must return to at the end of the test.
    clip->setVideo(400, 300);
    footage->setClip(clip);
    auto* element = make<QVImageElement>(kImageElementClass, "Picture");
    first->addDescendantAfter(element, nullptr);
    element->setFootage(footage, false, 0);
    undo().removeAllActions();

    undo().closeEventGroup();
    doc()->startCaptureModifiedChannels(KWString("Undo Value"));
    element->getDropTypeChannel().willBeModified(1);
    element->getDropTypeChannel().setValue(secs(0), 1.0);
    doc()->endCaptureModifiedChannels();
    undo().closeEventGroup();
    // The stale size is written after the step is closed and outside a capture, so it is no part
    // of the recorded change. The 400 by 300 found after the undo then shows that the fit was done
    // again.
    element->getDropWidthChannel().setValue(secs(0), 10.0);
    element->getDropHeightChannel().setValue(secs(0), 20.0);
    flush();

    undo().undo();
    EXPECT_EQ(element->getDropTypeChannel().getValueAsInt(secs(0)), 0) << "undone";
    EXPECT_DOUBLE_EQ(element->getDropWidthChannel().getValueAsDouble(secs(0)), 400.0);
    EXPECT_DOUBLE_EQ(element->getDropHeightChannel().getValueAsDouble(secs(0)), 300.0);
}

TEST_F(QVUndoTablesTest, AChannelLockUndoPostsTheLockWord)
{
    QVChannel* value = valueChannel(loose);
    ASSERT_NE(value, nullptr);
    auto* root = dynamic_cast<QVChannelObjectRoot*>(loose->getRootChannel());
    undo().closeEventGroup();
    // Recorded while the channel is unlocked, so the undo has a lock change to take back, and it
    // is this that posts 0x80 beside the parameter words.
    root->addToUndo(value, KWString("Undo Lock"));
    value->lock(true);
    undo().closeEventGroup();
    flush();
    undo().undo();
    EXPECT_FALSE(value->isLocked());
    EXPECT_EQ(pending() & 0x8C, 0x8Cu);
    // The same channel and the same kind of record, but with a value change. The flush after the
    // first undo had to come first in effect: the flush below clears the earlier 0x80 before this
    // undo is checked.
    root->addToUndo(value, KWString("Undo Value"));
    value->setValue(secs(0), value->getValueAsDouble(secs(0)) + 1.0);
    undo().closeEventGroup();
    flush();
    undo().undo();
    EXPECT_EQ(pending() & 0x80, 0u) << "no lock change";
    EXPECT_EQ(pending() & 0x0C, 0x0Cu);
}

// The root's own step covers the root and every channel below it: one undo
// brings back the name and a value of the properties together, and a redo
// both changes again. Recorded outside a group, the step is named after the
// root by the list of last-modified channels that opens it.
TEST_F(QVUndoTablesTest, TheRootsOwnStepBringsBackTheWholeObject)
{
    QVChannel* value = valueChannel(loose);
    ASSERT_NE(value, nullptr);
    auto* root = dynamic_cast<QVChannelObjectRoot*>(loose->getRootChannel());
    ASSERT_NE(root, nullptr);
    const double oldValue = value->getValueAsDouble(secs(0));
    undo().closeEventGroup();
    const std::string before = xml();
    const std::size_t steps = undo().undoCount();

    root->addToUndo(KWString("Undo Rename"));
    root->setName(KWString("Renamed"), false);
    value->setValue(secs(0), oldValue + 3.0);
    undo().closeEventGroup();
    const std::string after = xml();
    EXPECT_EQ(undo().undoCount(), steps + 1) << "one step";
    std::string title = localized("Undo Description Text");
    // The title holds the name from the time of recording: the root was still called Loose when
    // addToUndo ran, although it was renamed before the step was closed.
    title.replace(title.find("%@"), 2, "Loose");
    EXPECT_EQ(undo().undoActionName(), title);
    // Guards the comparisons below: if the edit left the written project unchanged, they would
    // pass without proving anything.
    ASSERT_NE(firstDifference(before, after), "");

    undo().undo();
    EXPECT_EQ(loose->getName().toUTF8(), "Loose");
    EXPECT_EQ(value->getValueAsDouble(secs(0)), oldValue);
    EXPECT_EQ(firstDifference(xml(), before), "") << "name and value came back";
    undo().redo();
    EXPECT_EQ(loose->getName().toUTF8(), "Renamed");
    EXPECT_EQ(value->getValueAsDouble(secs(0)), oldValue + 3.0);
    EXPECT_EQ(firstDifference(xml(), after), "") << "redo";

    // Inside a capture the capture's name titles the step, and the root's
    // step still restores everything below it.
    undo().closeEventGroup();
    doc()->startCaptureModifiedChannels(KWString("Undo Rename"));
    root->addToUndo(KWString("Undo Rename"));
    // This edit starts from the redone state, so its undo must give "Renamed" and the old value
    // plus 3, not the name and value the test began with.
    root->setName(KWString("Third"), false);
    value->setValue(secs(0), oldValue + 9.0);
    doc()->endCaptureModifiedChannels();
    undo().closeEventGroup();
    EXPECT_EQ(undo().undoActionName(), "Undo Rename");
    undo().undo();
    EXPECT_EQ(loose->getName().toUTF8(), "Renamed");
    EXPECT_EQ(value->getValueAsDouble(secs(0)), oldValue + 3.0);
}

// --- Curve editor -------------------------------------------------------------------------------

struct FakeCurveSet : QVCurveSet {
    using QVCurveSet::QVCurveSet;
    // The copy gets an ID of its own, 7 becoming 1007, while the content is carried over. A
    // restored set with ID 7 therefore shows that the record gave the copy its original ID back.
    std::shared_ptr<QVCurveSet> copy() const override
    {
        auto made = std::make_shared<FakeCurveSet>(curveSetId() + 1000);
        made->curves = curves;
        return made;
    }
    // The content a test can tell apart: 3 before the edit and 9 after it.
    int curves = 0;
};

struct FakeSelection : QVCurveSelectionList {
    // Makes a separate object through the copy constructor, so a later change to the live
    // selection does not reach the copy.
    std::shared_ptr<QVCurveSelectionList> copy() const override { return std::make_shared<FakeSelection>(*this); }
    int handles = 0;
};

// Plays both the curve editor and its view, and keeps what the undo records hand to it in plain
// members that the test can read.
struct FakeEditor : QVCurveEditor, QVCurveEditorView {
    std::shared_ptr<QVCurveSet> getCurveSetById(std::uint32_t id) override
    {
        for (const auto& set : sets)
            if (set->curveSetId() == id)
                return set;
        return nullptr;
    }
    void addCurveSet(const std::shared_ptr<QVCurveSet>& set) override { sets.push_back(set); }
    // Compares shared pointers, so it removes the very object passed in; another set with the same
    // ID would stay in the list.
    void removeCurveSet(const std::shared_ptr<QVCurveSet>& set) override { std::erase(sets, set); }
    void setSelectedCurveSet(const std::shared_ptr<QVCurveSet>& set) override { selected = set; }
    void updateUI() override { ++updates; }
    std::shared_ptr<QVCurveSelectionList> getSelection() const override { return selection; }
    void validateSelectedHandles(const std::shared_ptr<QVCurveSelectionList>& list) override
    {
        // Shares the list it is given and makes no copy. A list of another type would leave the
        // selection null.
        selection = std::dynamic_pointer_cast<FakeSelection>(list);
    }
    QVCurveEditBox getEditBox() const override { return box; }
    void setEditBox(const QVCurveEditBox& b) override { box = b; }

    std::vector<std::shared_ptr<QVCurveSet>> sets;
    std::shared_ptr<QVCurveSet> selected;
    std::shared_ptr<FakeSelection> selection = std::make_shared<FakeSelection>();
    QVCurveEditBox box{0, 0, 1, 1};
    int updates = 0;
};

// The lookup is a lambda without captures, so it can reach the test's local editor only through a
// global.
FakeEditor* gEditor = nullptr;

TEST_F(QVUndoTablesTest, CurveSetsKeypointsAndTheEditBoxComeBack)
{
    FakeEditor editor;
    gEditor = &editor;
    QVSetCurveEditorLookup([]() -> QVCurveEditor* { return gEditor; });

    // A removed set comes back selected under its ID; redo removes it again.
    auto set = std::make_shared<FakeCurveSet>(7);
    set->curves = 3;
    editor.sets.push_back(set);
    // Made while the set is still in the editor, with its ID and content readable; the removal
    // follows.
    doc()->addToUndo(new QVCurveSetUndo(*set, QVCurveSetUndo::kRemoved), KWString("Undo Remove Curve Set"));
    editor.removeCurveSet(set);
    undo().closeEventGroup();
    flush();
    undo().undo();
    ASSERT_EQ(editor.sets.size(), 1u);
    EXPECT_EQ(editor.sets.front()->curveSetId(), 7u);
    EXPECT_EQ(editor.selected, editor.sets.front());
    EXPECT_EQ(pending() & 0x20020, 0x20020u);
    undo().redo();
    EXPECT_TRUE(editor.sets.empty());
    // Leaves the set in the editor, because the content change below needs a live one to work on.
    undo().undo();
    ASSERT_EQ(editor.sets.size(), 1u);

    // A content change swaps the kept copy in.
    auto* live = static_cast<FakeCurveSet*>(editor.sets.front().get());
    doc()->addToUndo(new QVCurveSetUndo(*live, QVCurveSetUndo::kContentChanged), KWString("Undo Edit Curve Set"));
    live->curves = 9;
    undo().closeEventGroup();
    undo().undo();
    ASSERT_EQ(editor.sets.size(), 1u);
    // Read through the list and not through live, because undo replaces the object in the editor
    // instead of writing into it.
    EXPECT_EQ(static_cast<FakeCurveSet*>(editor.sets.front().get())->curves, 3);
    EXPECT_EQ(editor.sets.front()->curveSetId(), 7u);
    undo().redo();
    EXPECT_EQ(static_cast<FakeCurveSet*>(editor.sets.front().get())->curves, 9);

    // A keypoint drag and an edit-box drag.
    QVChannel* value = valueChannel(loose);
    ASSERT_NE(value, nullptr);
    editor.selection->handles = 2;
    undo().closeEventGroup();
    const std::string before = xml();
    // The record is given the selection as a raw pointer, and the test then replaces the shared
    // pointer that held it. The record must have its own copy to bring back the 2 handles.
    doc()->addToUndo(new QVEditBoxUndo(&editor, {value}, editor.selection.get()), KWString("Undo Edit Box"));
    value->setValue(secs(0), value->getValueAsDouble(secs(0)) + 4.0);
    editor.selection = std::make_shared<FakeSelection>();
    editor.selection->handles = 5;
    editor.box = {1, 2, 3, 4};
    undo().closeEventGroup();
    undo().undo();
    EXPECT_EQ(firstDifference(xml(), before), "");
    EXPECT_EQ(editor.selection->handles, 2);
    EXPECT_EQ(editor.box, (QVCurveEditBox{0, 0, 1, 1}));
    undo().redo();
    // Redo has to return the state that stood just before the undo, 5 handles and the moved box,
    // although the record was made before either was set.
    EXPECT_EQ(editor.selection->handles, 5);
    EXPECT_EQ(editor.box, (QVCurveEditBox{1, 2, 3, 4}));

    // The editor is a local object, so the lookup and the global are cleared before it goes out of
    // scope; later code would otherwise be handed a dangling pointer.
    QVSetCurveEditorLookup(nullptr);
    gEditor = nullptr;
}

} // namespace
} // namespace qvcommandtest
