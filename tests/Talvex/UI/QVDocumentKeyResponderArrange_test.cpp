// The project window's selection, arrangement and grouping commands through
// its document key responder: Select All and its filter, the point-filtered
// walk, bring forward and backward, to front and to back, group and ungroup,
// each enabled by its own precondition, recorded as one undo step under its
// name and followed by the document's notification flags.

#include "LayerDocumentFixture.h"

#include <ui/Menu.h>

#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVRotoshape.h>

#include <kernwell/KWBlend.h>

#include <Talvex/Application/QVCPPObserver.h>
#include <Talvex/Application/ui/QVCommandsController.h>
#include <Talvex/Channels/QVChanRefClassIDs.h>
#include <Talvex/CompositorObject/QVAudioMasterTrack.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVCloneGenerator.h>
#include <Talvex/CompositorObject/QVGuide.h>
#include <Talvex/CompositorObject/QVGuideSet.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVFootageLayer.h>
#include <Talvex/CompositorObject/QVImageMask.h>
#include <Talvex/UI/QVDocumentKeyResponder.h>
#include <Talvex/UI/QVInspectorModule.h>
#include <Talvex/UI/QVLayerListModule.h>
#include <Talvex/UI/QVLayerListOutlineView.h>
#include <Talvex/UI/QVLayerNodeWrapper.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/UI/QVSelectionFilters.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelVertexFolder.h>
#include <paramlink/QVChannelRef.h>
#include <runtime/Interaction.h>
#include <runtime/MainLoop.h>
#include <runtime/ManualLoop.h>
#include <runtime/UndoManager.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/Application.h>
#include <ui/Window.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace qvdkrarrange_test {

class ArrangeCommandsTest : public layerdoc::LayerDocumentFixture {
protected:
    ArrangeCommandsTest()
    {
        controller = std::make_unique<QVProjectWindowController>(objc.get());
        responder = controller->keyResponder();
        objc->getDocument()->addCPPObserver(&recorder, 0);
    }
    ~ArrangeCommandsTest() override
    {
        objc->getDocument()->removeCPPObserver(&recorder);
        controller.reset();
    }
    /// The scene of the tests: two layers A and B and a group G holding C,
    /// which has a mask M; a footage item in the media container and an
    /// audio track in the audio container.
    void build()
    {
        a = layer("A");
        b = layer("B");
        g = group("G");
        c = layer("C", g);
        m = mask(c, "M");
        footage = dynamic_cast<QVFootage*>(app.createSceneNode(qvChanRefClassID::kFootage, KWString("clip"), 0));
        ASSERT_NE(footage, nullptr);
        scene().addNode(footage, KWString(), 0, true, nullptr);
        track = dynamic_cast<QVAudioTrack*>(app.createSceneNode(qvChanRefClassID::kAudioTrack, KWString("sound"), 0));
        ASSERT_NE(track, nullptr);
        scene().addNode(track, KWString(), 0, true, nullptr);
        settle();
    }
    void settle()
    {
        loop.runUntilIdle();
        recorder.words = 0;
    }
    bool enabled(const char* command) { return responder->validate(command, nullptr); }
    void run(const char* command)
    {
        ASSERT_TRUE(responder->perform(command, nullptr)) << command;
        loop.runUntilIdle();
    }
    void select(std::initializer_list<QVObjectManipulator*> objects)
    {
        scene().clearSelection();
        for (QVObjectManipulator* o : objects)
            scene().selectObject(o, true, false);
    }
    /// The names of the selected objects, in the walk's order.
    std::vector<std::string> selectedNames()
    {
        std::vector<std::string> names;
        for (auto it = scene().begin_all_sel(); it != scene().end_all_sel(); ++it)
            if (*it)
                names.push_back((*it)->getRootChannel()->getName().toUTF8());
        return names;
    }
    /// The names of a list's nodes, front first.
    static std::vector<std::string> names(const QVSceneNodeList& list)
    {
        std::vector<std::string> out;
        for (QVSceneNode* node : list)
            if (node && !dynamic_cast<QVFootageLayer*>(node) && node->getRootChannel())
                out.push_back(node->getRootChannel()->getName().toUTF8());
        return out;
    }
    rt::UndoManager& undo() { return *objc->undoManager(); }

    struct Recorder : QVCPPObserver {
        void notify(unsigned int flags) override { words |= flags; }
        unsigned int words = 0;
    } recorder;
    std::unique_ptr<QVProjectWindowController> controller;
    QVDocumentKeyResponder* responder = nullptr;
    QVSceneNode* a = nullptr;
    QVSceneNode* b = nullptr;
    QVGroup* g = nullptr;
    QVSceneNode* c = nullptr;
    QVSceneNode* m = nullptr;
    QVFootage* footage = nullptr;
    QVAudioTrack* track = nullptr;
};

TEST_F(ArrangeCommandsTest, SelectAllTakesLayersGroupsAndMasksButNeverMediaOrAudio)
{
    // What a new document holds already (its project node) is selected too.
    std::vector<QVObjectManipulator*> base;
    for (auto it = scene().begin(); it != scene().end(); ++it)
        base.push_back(*it);
    build();
    ASSERT_TRUE(enabled("selectAll:"));
    // A current object before.
    scene().selectObject(b, false, false);
    ASSERT_EQ(scene().getCurrentObject(), b);
    run("selectAll:");
    EXPECT_EQ(selectedNames().size(), 5u + base.size());
    for (QVObjectManipulator* o : base)
        EXPECT_TRUE(o->isSelected());
    for (QVObjectManipulator* o : {static_cast<QVObjectManipulator*>(a), static_cast<QVObjectManipulator*>(b),
                                   static_cast<QVObjectManipulator*>(g), static_cast<QVObjectManipulator*>(c),
                                   static_cast<QVObjectManipulator*>(m)})
        EXPECT_TRUE(o->isSelected()) << o->getRootChannel()->getName().toUTF8();
    EXPECT_FALSE(footage->isSelected());
    EXPECT_FALSE(track->isSelected());
    for (QVSceneNode* node : scene().getRootNodes()) {
        if (dynamic_cast<QVFootageLayer*>(node) || !qvSelectAllValidator::isValidType(node)) {
            EXPECT_FALSE(node->isSelected());
        }
    }
    EXPECT_EQ(scene().getCurrentObject(), nullptr) << "adding to the selection leaves no current object";
    EXPECT_TRUE(recorder.words & 0x20u);
    EXPECT_EQ(undo().undoCount(), 0u) << "selecting is no edit";
}

TEST_F(ArrangeCommandsTest, SelectAllOverOnlyMediaAndAudioSelectsNothingAndStillPosts)
{
    footage = dynamic_cast<QVFootage*>(app.createSceneNode(qvChanRefClassID::kFootage, KWString("clip"), 0));
    ASSERT_NE(footage, nullptr);
    scene().addNode(footage, KWString(), 0, true, nullptr);
    settle();
    ASSERT_TRUE(enabled("selectAll:"));
    run("selectAll:");
    EXPECT_FALSE(footage->isSelected());
    for (auto it = scene().begin_all_sel(); it != scene().end_all_sel(); ++it) {
        auto* node = dynamic_cast<QVSceneNode*>(*it);
        EXPECT_TRUE(node && qvSelectAllValidator::isValidType(node) && !dynamic_cast<QVFootageLayer*>(node));
    }
    EXPECT_TRUE(recorder.words & 0x20u);
}

TEST_F(ArrangeCommandsTest, ThePointFilteredWalkSkipsContainersHiddenObjectsAndTheMediaContents)
{
    build();
    QVEffect* filter = effect(a, "Blur");
    QVSceneNode* media = footage->getParent();
    ASSERT_NE(media, nullptr);
    ASSERT_NE(dynamic_cast<QVFootageLayer*>(media), nullptr);
    select({a, filter, b, m, footage, media, track});
    b->getRootChannel()->setFlag(kQVChannelFlagHidden, true);
    std::vector<QVObjectManipulator*> walked;
    for (QVPointFilterIterator it(scene()); !it.atEnd(); ++it) {
        EXPECT_TRUE(it.typeCheck());
        walked.push_back(*it);
    }
    // The track sits in the audio container, which the walk enters; a
    // node's filters come right after it.
    std::vector<QVObjectManipulator*> expected{a, filter, m, track};
    std::vector<QVObjectManipulator*> sorted = walked;
    std::sort(sorted.begin(), sorted.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sorted, expected);
    const auto at = std::find(walked.begin(), walked.end(), static_cast<QVObjectManipulator*>(a));
    ASSERT_NE(at, walked.end());
    ASSERT_NE(at + 1, walked.end());
    EXPECT_EQ(*(at + 1), static_cast<QVObjectManipulator*>(filter));

    // increment alone stops on every position, filtered or not, but never
    // inside the media container.
    int positions = 0;
    for (QVPointFilterIterator it(scene()); !it.atEnd(); it.increment()) {
        EXPECT_NE(*it, static_cast<QVObjectManipulator*>(footage));
        ++positions;
    }
    EXPECT_GE(positions, 4);
    scene().clearSelection();
    EXPECT_TRUE(QVPointFilterIterator(scene()).atEnd());
}

TEST_F(ArrangeCommandsTest, ArrangementCommandsMoveTheSelectionInOneNamedStepEach)
{
    // Nothing selected: nothing to arrange, group or ungroup.
    build();
    for (const char* command :
         {"bringToFront:", "sendToBack:", "bringForwards:", "sendBackwards:", "group:", "ungroup:"})
        EXPECT_FALSE(enabled(command)) << command;

    struct Case {
        const char* command;
        const char* moved;
        const char* undoName;
        std::vector<std::string> order;  ///< the group's layers afterwards, front first
    };
    const Case cases[] = {
        {"bringToFront:", "Z", "Bring to Front", {"Z", "X", "Y"}},
        {"sendToBack:", "X", "Send to Back", {"Y", "Z", "X"}},
        {"bringForwards:", "Y", "Bring Forward", {"Y", "X", "Z"}},
        {"sendBackwards:", "Y", "Send Backward", {"X", "Z", "Y"}},
        {"bringForwards:", "X", nullptr, {"X", "Y", "Z"}},
        {"sendBackwards:", "Z", nullptr, {"X", "Y", "Z"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.command) + " " + k.moved);
        QVGroup* p = group("P");
        for (const char* name : {"Z", "Y", "X"})
            layer(name, p);
        ASSERT_EQ(names(p->descendantList()), (std::vector<std::string>{"X", "Y", "Z"}));
        for (QVSceneNode* node : p->descendantList())
            if (node->getRootChannel()->getName().toUTF8() == k.moved)
                select({node});
        settle();
        const std::size_t steps = undo().undoCount();
        ASSERT_TRUE(enabled(k.command));
        run(k.command);
        EXPECT_EQ(names(p->descendantList()), k.order);
        if (k.undoName) {
            EXPECT_EQ(undo().undoCount(), steps + 1) << "one undo step";
            EXPECT_EQ(undo().undoActionName(), k.undoName);
            EXPECT_TRUE(recorder.words & 0x10u);
        } else {
            EXPECT_EQ(undo().undoCount(), steps) << "a move that moves nothing leaves no step";
        }
        EXPECT_EQ(selectedNames(), std::vector<std::string>{k.moved}) << "the selection stays";
    }
}

TEST_F(ArrangeCommandsTest, GroupWrapsTheSelectionAndUngroupTakesAGroupApart)
{
    build();
    select({a, c});
    EXPECT_FALSE(enabled("group:")) << "objects of different parents";
    select({a, b});
    EXPECT_FALSE(enabled("ungroup:")) << "layers are no groups";
    ASSERT_TRUE(enabled("group:"));
    const std::size_t steps = undo().undoCount();
    run("group:");
    QVGroup* made = dynamic_cast<QVGroup*>(a->getParent());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(b->getParent(), made);
    EXPECT_EQ(made->getParent(), nullptr) << "the new group takes the layers' place at the root";
    EXPECT_EQ(made->descendantList().size(), 2u);
    EXPECT_EQ(scene().getCurrentObject(), made) << "the new group is the selection";
    EXPECT_TRUE(made->isSelected());
    EXPECT_FALSE(a->isSelected());
    EXPECT_EQ(undo().undoCount(), steps + 1);
    EXPECT_EQ(undo().undoActionName(), "Group");
    EXPECT_TRUE(recorder.words & 0x30u);

    // A group inside G holding D: ungrouped, D moves up into G. (A group at
    // the root keeps its layers: the root holds groups only.)
    QVGroup* h = group("H", g);
    QVSceneNode* d = layer("D", h);
    mask(d, "N");
    settle();
    select({g});
    EXPECT_FALSE(enabled("ungroup:")) << "G holds a layer, which cannot go to the root";
    select({h});
    ASSERT_TRUE(enabled("ungroup:"));
    const std::uint32_t groupID = h->getInstanceID();
    run("ungroup:");
    EXPECT_EQ(scene().getNode(groupID), nullptr) << "the group is gone";
    EXPECT_EQ(d->getParent(), g) << "its layer moved up into G";
    EXPECT_EQ(d->maskList().size(), 1u) << "with its mask";
    EXPECT_EQ(undo().undoCount(), steps + 2);
    EXPECT_EQ(undo().undoActionName(), "Ungroup");
    EXPECT_TRUE(recorder.words & 0x30u);
}

TEST_F(ArrangeCommandsTest, WithoutADocumentEveryCommandIsDisabledAndDoesNothing)
{
    QVProjectWindowController orphan(nullptr);
    for (const char* command :
         {"selectAll:", "bringToFront:", "sendToBack:", "bringForwards:", "sendBackwards:", "group:", "ungroup:"}) {
        EXPECT_FALSE(orphan.keyResponder()->validate(command, nullptr)) << command;
        EXPECT_TRUE(orphan.keyResponder()->perform(command, nullptr)) << command;
    }
    // Without a project only the general rules answer: a new group and the
    // headset switch are open (the group then makes nothing).
    for (const char* command : {"createLayer:", "toggleHMDRendering:"})
        EXPECT_TRUE(orphan.keyResponder()->validateUserInterfaceItem(command, nullptr)) << command;
    EXPECT_TRUE(orphan.keyResponder()->perform("createLayer:", nullptr));
}

TEST_F(ArrangeCommandsTest, StateTogglesGiveTheStateToAllUnlessAllHaveIt)
{
    build();
    theApp->setCurrentDoc(objc->getDocument());
    b->disable(false);
    select({a, b, c});
    EXPECT_EQ(responder->objectState("enableObjects:"), -1) << "two enabled, one disabled";
    ui::MenuItem item("Enable", "enableObjects:");
    ASSERT_TRUE(responder->validate("enableObjects:", &item));
    EXPECT_EQ(item.state(), ui::ControlState::mixed);
    undo().closeEventGroup();
    const std::size_t steps = undo().undoCount();
    run("enableObjects:");
    undo().closeEventGroup();
    EXPECT_TRUE(a->isEnabled(false, true));
    EXPECT_TRUE(b->isEnabled(false, true));
    EXPECT_TRUE(c->isEnabled(false, true));
    EXPECT_EQ(undo().undoCount(), steps + 1) << "one capture";
    EXPECT_EQ(responder->objectState("enableObjects:"), 1);
    run("enableObjects:");
    undo().closeEventGroup();
    EXPECT_FALSE(a->isEnabled(false, true));
    EXPECT_FALSE(c->isEnabled(false, true));
    EXPECT_EQ(responder->objectState("enableObjects:"), 0);
    undo().undo();
    EXPECT_TRUE(a->isEnabled(false, true));
    EXPECT_TRUE(c->isEnabled(false, true));

    // Solo: exactly the selection, then nothing.
    a->setSolo(true);
    select({a, b});
    run("soloObjects:");
    EXPECT_TRUE(a->getSolo());
    EXPECT_TRUE(b->getSolo());
    EXPECT_FALSE(c->getSolo());
    run("soloObjects:");
    EXPECT_FALSE(a->getSolo());
    EXPECT_FALSE(b->getSolo());

    // 3D: one 2D and one 3D group become 3D.
    QVGroup* h = group("H");
    h->setDimensionType(1, true);
    select({g, h});
    EXPECT_EQ(responder->objectState("change3DGroupState:"), -1);
    run("change3DGroupState:");
    EXPECT_EQ(g->getDimensionType(), 1);
    EXPECT_EQ(h->getDimensionType(), 1);
    theApp->setCurrentDoc(nullptr);
}

TEST_F(ArrangeCommandsTest, LockLeavesAFrozenNodeLocked)
{
    build();
    theApp->setCurrentDoc(objc->getDocument());
    select({a, b});
    run("lockObjects:");
    EXPECT_TRUE(a->isLocked(false));
    EXPECT_TRUE(b->isLocked(false));
    // A frozen node keeps its lock when the others are unlocked.
    if (a->isFreezable()) {
        a->freeze();
        ASSERT_TRUE(a->isFrozen());
        run("lockObjects:");
        EXPECT_TRUE(a->isLocked(false)) << "frozen stays locked";
        EXPECT_FALSE(b->isLocked(false));
    }
    theApp->setCurrentDoc(nullptr);
}

// Add Image Mask gives each selected layer one image mask of the layer's
// time and makes a lone new mask the current object; Mute gives the mute to
// every selected track unless all have it (one muted and one not: mixed);
// Lock never unlocks a frozen group.
TEST_F(ArrangeCommandsTest, ImageMasksMuteAndLockFollowTheSelection)
{
    build();
    theApp->setCurrentDoc(objc->getDocument());
    auto* ea = dynamic_cast<QVElement*>(a);
    auto* eb = dynamic_cast<QVElement*>(b);
    ASSERT_TRUE(ea && eb);
    const KWTimeRange extentA(CMTimeMake(10, 30), CMTimeMake(40, 30));
    ea->getRootChannel()->setTimeExtent(extentA);
    scene().setCurrentObject(c);
    select({a, b});
    QVObjectManipulator* currentBefore = scene().getCurrentObject();
    settle();
    run("addImageMask:");
    ASSERT_EQ(a->maskList().size(), 1u);
    ASSERT_EQ(b->maskList().size(), 1u);
    QVSceneNode* maskA = a->maskList().front();
    EXPECT_NE(dynamic_cast<QVImageMask*>(maskA), nullptr);
    EXPECT_TRUE(maskA->isMask());
    const KWTimeRange made = maskA->getRootChannel()->getTimeExtent();
    EXPECT_EQ(CMTimeCompare(made.start, extentA.start), 0);
    EXPECT_EQ(CMTimeCompare(made.duration, extentA.duration), 0);
    EXPECT_EQ(scene().getCurrentObject(), currentBefore) << "two masks: the current object stays";
    EXPECT_EQ(recorder.words & 0x30u, 0x30u);
    select({a});
    run("addImageMask:");
    ASSERT_EQ(a->maskList().size(), 2u);
    QVSceneNode* newest = nullptr;
    for (QVSceneNode* mask : a->maskList())
        if (mask != maskA)
            newest = mask;
    EXPECT_EQ(scene().getCurrentObject(), newest) << "one mask: it is the current object";

    // Mute over two tracks.
    auto* other = dynamic_cast<QVAudioTrack*>(app.createSceneNode(qvChanRefClassID::kAudioTrack, KWString("two"), 0));
    ASSERT_NE(other, nullptr);
    scene().addNode(other, KWString(), 0, true, nullptr);
    settle();
    track->setMute(true);
    other->setMute(false);
    select({track, other});
    ui::MenuItem mute("", "muteObjects:");
    ASSERT_TRUE(responder->validateUserInterfaceItem("muteObjects:", &mute));
    EXPECT_EQ(mute.state(), ui::ControlState::mixed);
    run("muteObjects:");
    EXPECT_TRUE(track->getMute());
    EXPECT_TRUE(other->getMute());
    EXPECT_NE(recorder.words & 0x8u, 0u);
    ASSERT_TRUE(responder->validateUserInterfaceItem("muteObjects:", &mute));
    EXPECT_EQ(mute.state(), ui::ControlState::on);
    run("muteObjects:");
    EXPECT_FALSE(track->getMute());
    EXPECT_FALSE(other->getMute());
    select({a});
    EXPECT_FALSE(responder->validateUserInterfaceItem("muteObjects:", &mute)) << "no track selected";

    // Lock: a frozen group stays locked when the others are unlocked.
    QVGroup* h = group("H");
    settle();
    ASSERT_TRUE(h->isFreezable());
    select({h, b});
    b->unlock();
    run("lockObjects:");
    ASSERT_TRUE(h->isLocked(false));
    ASSERT_TRUE(b->isLocked(false));
    h->freeze();
    ASSERT_TRUE(h->isFrozen());
    run("lockObjects:");
    EXPECT_FALSE(b->isLocked(false));
    EXPECT_TRUE(h->isLocked(false)) << "frozen stays locked";
    theApp->setCurrentDoc(nullptr);
}

// Add Image Mask passes over masks and locked elements; each mask it makes
// is named "Image Mask" and is its own undo step "Add Image Mask".
TEST_F(ArrangeCommandsTest, AddImageMaskPassesOverMasksAndLockedElementsAndNamesItsMask)
{
    build();
    theApp->setCurrentDoc(objc->getDocument());
    b->lock();
    select({b, m});
    const std::size_t onC = c->maskList().size();
    run("addImageMask:");
    EXPECT_TRUE(b->maskList().empty()) << "a locked layer gets no mask";
    EXPECT_TRUE(m->maskList().empty()) << "a mask gets no mask";
    EXPECT_EQ(c->maskList().size(), onC);
    b->unlock();
    select({a});
    undo().closeEventGroup();
    const std::size_t steps = undo().undoCount();
    run("addImageMask:");
    undo().closeEventGroup();
    ASSERT_EQ(a->maskList().size(), 1u);
    EXPECT_EQ(a->maskList().front()->getRootChannel()->getName().toUTF8(), "Image Mask");
    EXPECT_EQ(undo().undoCount(), steps + 1);
    EXPECT_EQ(undo().undoActionName(), "Add Image Mask");
    undo().undo();
    EXPECT_TRUE(a->maskList().empty()) << "undone in one step";
    theApp->setCurrentDoc(nullptr);
}

// Mute counts the master track with the selected tracks: an unmuted master
// beside a muted track mutes both in one step "Mute", and again unmutes both.
TEST_F(ArrangeCommandsTest, MuteTakesTheMasterTrackWithTheTracksInOneStep)
{
    build();
    QVAudioMasterTrack* master = QVAudioMasterTrack::findInScene(&scene());
    ASSERT_NE(master, nullptr) << "the audio container's master track";
    track->setMute(true);
    master->setMute(false);
    select({track, master});
    ui::MenuItem mute("", "muteObjects:");
    ASSERT_TRUE(responder->validateUserInterfaceItem("muteObjects:", &mute));
    EXPECT_EQ(mute.state(), ui::ControlState::mixed);
    undo().closeEventGroup();
    const std::size_t steps = undo().undoCount();
    run("muteObjects:");
    undo().closeEventGroup();
    EXPECT_TRUE(track->getMute());
    EXPECT_TRUE(master->getMute());
    EXPECT_EQ(undo().undoCount(), steps + 1);
    EXPECT_EQ(undo().undoActionName(), "Mute");
    EXPECT_NE(recorder.words & 0x8u, 0u);
    select({master});
    ASSERT_TRUE(responder->validateUserInterfaceItem("muteObjects:", &mute)) << "the master alone";
    EXPECT_EQ(mute.state(), ui::ControlState::on);
    run("muteObjects:");
    EXPECT_FALSE(master->getMute());
    EXPECT_TRUE(track->getMute()) << "not selected";
    undo().closeEventGroup();
    undo().undo();
    EXPECT_TRUE(master->getMute());
}

// New Group is refused where the new group would go into a 360 group: a
// layer selected inside one; a layer at the root takes it.
TEST_F(ArrangeCommandsTest, NewGroupIsClosedInsideA360Group)
{
    build();
    g->setDimensionType(QVGroup::kDimension360, true);
    ASSERT_TRUE(g->is360Group());
    settle();
    select({c});
    EXPECT_FALSE(responder->validateUserInterfaceItem("createLayer:", nullptr)) << "C lies in the 360 group G";
    select({a});
    EXPECT_TRUE(responder->validateUserInterfaceItem("createLayer:", nullptr));
    g->setDimensionType(QVGroup::kDimension2D, true);
    select({c});
    EXPECT_TRUE(responder->validateUserInterfaceItem("createLayer:", nullptr)) << "G is flat again";
}

// Freeze on 2D groups: refused for a layer and for a group with its own
// child; frozen groups in use go live (node flag 0x10) keeping their frozen
// state, and back; the check mark counts the groups that use their frozen
// state. Unfreeze asks first and a cancelled question changes nothing.
TEST_F(ArrangeCommandsTest, FreezeSwitchesFrozenGroupsBetweenTheirFrozenStateAndLiveRendering)
{
    build();
    theApp->setCurrentDoc(objc->getDocument());
    QVGroup* h = group("H");
    settle();
    ASSERT_TRUE(g->isFreezable());
    ASSERT_TRUE(h->isFreezable());
    auto freezeItem = [&]() {
        ui::MenuItem item("", "freezeSelected:");
        const bool enabled = responder->validate("freezeSelected:", &item);
        return std::make_pair(enabled, item.state());
    };
    select({a});
    EXPECT_EQ(freezeItem(), std::make_pair(false, ui::ControlState::off)) << "a layer cannot be frozen";
    select({g, c});
    EXPECT_FALSE(freezeItem().first) << "a group's own child with it";
    EXPECT_FALSE(responder->canFreeze());

    g->freeze();
    h->freeze();
    ASSERT_TRUE(g->isFrozen() && h->isFrozen());
    select({g, h});
    EXPECT_EQ(freezeItem(), std::make_pair(true, ui::ControlState::on));
    run("freezeSelected:");
    EXPECT_TRUE(g->isFrozen() && h->isFrozen()) << "the frozen state is kept";
    EXPECT_TRUE(g->testNodeFlag(0x10) && h->testNodeFlag(0x10)) << "both render live";
    EXPECT_EQ(recorder.words & 0x88u, 0x88u);
    EXPECT_EQ(freezeItem(), std::make_pair(true, ui::ControlState::off));
    run("freezeSelected:");
    EXPECT_FALSE(g->testNodeFlag(0x10) || h->testNodeFlag(0x10)) << "both use their frozen state again";
    // One live, one frozen in use: mixed; Freeze brings the live one back.
    h->setFlags(h->getFlags() | 0x10);
    EXPECT_EQ(freezeItem(), std::make_pair(true, ui::ControlState::mixed));
    run("freezeSelected:");
    EXPECT_FALSE(h->testNodeFlag(0x10));
    EXPECT_FALSE(g->testNodeFlag(0x10));

    rt::ScriptedInteraction answers;
    rt::Interaction::install(&answers);
    EXPECT_TRUE(responder->validate("unfreezeSelected:", nullptr));
    answers.queueAnswer(rt::kAlertSecondButton);
    settle();
    run("unfreezeSelected:");
    EXPECT_TRUE(g->isFrozen() && h->isFrozen()) << "cancelled";
    EXPECT_EQ(recorder.words, 0u);
    answers.queueAnswer(rt::kAlertFirstButton);
    run("unfreezeSelected:");
    EXPECT_FALSE(g->isFrozen() || h->isFrozen());
    EXPECT_NE(recorder.words & 0x80u, 0u);
    rt::Interaction::install(nullptr);
    theApp->setCurrentDoc(nullptr);
}

TEST_F(ArrangeCommandsTest, TheBlendMenuChecksTheModeInUseAndMarksMixedModes)
{
    build();
    theApp->setCurrentDoc(objc->getDocument());
    auto* ea = dynamic_cast<QVElement*>(a);
    auto* eb = dynamic_cast<QVElement*>(b);
    ASSERT_NE(ea, nullptr);
    ASSERT_NE(eb, nullptr);
    const CMTime now = scene().getCurrentTime();
    const int multiply = static_cast<int>(KWBlend::indexToBlendMode(3, false));
    ea->setBlendMode(multiply, now);
    auto marks = [&]() {
        ui::Menu menu;
        responder->blendMenuNeedsEnabledUpdate(menu);
        std::vector<std::pair<int, ui::ControlState>> out;
        for (const auto& item : menu.items())
            if (!item->isSeparator() && item->state() != ui::ControlState::off)
                out.push_back({item->tag(), item->state()});
        return std::make_pair(out, menu.items().size());
    };
    select({a});
    auto one = marks();
    ASSERT_EQ(one.first.size(), 1u);
    EXPECT_EQ(one.first[0].first, multiply);
    EXPECT_EQ(one.first[0].second, ui::ControlState::on);
    EXPECT_EQ(one.second, static_cast<std::size_t>(KWBlend::modeCount(false)));

    select({a, b});
    auto two = marks();
    ASSERT_EQ(two.first.size(), 2u) << "both modes marked";
    for (const auto& mark : two.first)
        EXPECT_EQ(mark.second, ui::ControlState::mixed);

    // Choosing a mode sets it on both in one step; the same mode again
    // changes nothing.
    undo().closeEventGroup();
    const std::size_t steps = undo().undoCount();
    EXPECT_TRUE(responder->blendMode(multiply));
    undo().closeEventGroup();
    EXPECT_EQ(eb->getBlendMode(now), multiply);
    EXPECT_EQ(undo().undoCount(), steps + 1);
    EXPECT_FALSE(responder->blendMode(multiply));

    // A layer and a mask together: an empty menu.
    select({a, m});
    EXPECT_EQ(marks().second, 0u);
    theApp->setCurrentDoc(nullptr);
}

TEST_F(ArrangeCommandsTest, ShapeMasksShowAndTakeTheModeOfTheirMaskBlendChannel)
{
    build();
    theApp->setCurrentDoc(objc->getDocument());
    auto* first = dynamic_cast<QVRotoshape*>(m);
    ASSERT_NE(first, nullptr);
    QVSceneNode* second = mask(a, "M2");
    auto* other = dynamic_cast<QVRotoshape*>(second);
    ASSERT_NE(other, nullptr);
    QVChannelEnum* firstMode = first->getShape().getMaskBlendModeChannel();
    QVChannelEnum* otherMode = other->getShape().getMaskBlendModeChannel();
    ASSERT_NE(firstMode, nullptr);
    ASSERT_NE(otherMode, nullptr);
    firstMode->setValue(kCMTimeZero, 1);
    otherMode->setValue(kCMTimeZero, 3);
    settle();
    // The marked positions of the mask-mode list, with their marks; the
    // tags are the positions.
    auto marks = [&]() {
        ui::Menu menu;
        responder->blendMenuNeedsEnabledUpdate(menu);
        std::vector<std::pair<int, ui::ControlState>> out;
        for (const auto& item : menu.items())
            if (!item->isSeparator() && item->state() != ui::ControlState::off)
                out.push_back({item->tag(), item->state()});
        return std::make_pair(out, menu.items().size());
    };
    struct Case {
        std::vector<QVObjectManipulator*> selection;
        std::vector<std::pair<int, ui::ControlState>> marked;
    };
    const Case cases[] = {
        {{m}, {{1, ui::ControlState::on}}},
        {{second}, {{3, ui::ControlState::on}}},
        {{m, second}, {{1, ui::ControlState::mixed}, {3, ui::ControlState::mixed}}},
    };
    for (const Case& c : cases) {
        scene().clearSelection();
        for (QVObjectManipulator* o : c.selection)
            scene().selectObject(o, true, false);
        const auto shown = marks();
        EXPECT_EQ(shown.second, static_cast<std::size_t>(KWBlend::maskModeCount()));
        EXPECT_EQ(shown.first, c.marked);
    }
    // Choosing a mode sets both channels at time zero in one step and posts
    // 0x8; the same mode again changes nothing and posts nothing.
    undo().closeEventGroup();
    const std::size_t steps = undo().undoCount();
    EXPECT_TRUE(responder->blendMode(2));
    undo().closeEventGroup();
    loop.runUntilIdle();
    EXPECT_EQ(firstMode->getValueAsInt(kCMTimeZero), 2);
    EXPECT_EQ(otherMode->getValueAsInt(kCMTimeZero), 2);
    EXPECT_EQ(undo().undoCount(), steps + 1);
    EXPECT_NE(recorder.words & 0x8u, 0u);
    settle();
    EXPECT_FALSE(responder->blendMode(2));
    loop.runUntilIdle();
    EXPECT_EQ(recorder.words & 0x8u, 0u);
    undo().closeEventGroup();
    EXPECT_EQ(undo().undoCount(), steps + 1) << "no step for no change";
    undo().undo();
    loop.runUntilIdle();
    EXPECT_EQ(firstMode->getValueAsInt(kCMTimeZero), 1);
    EXPECT_EQ(otherMode->getValueAsInt(kCMTimeZero), 3);
    theApp->setCurrentDoc(nullptr);
}

TEST_F(ArrangeCommandsTest, TheLayersListsRowMenuCarriesTheSelectionsBlendModesAndItsItemsOpenTheInspector)
{
    build();
    theApp->setCurrentDoc(objc->getDocument());
    // The window: the list's view and the responder chain up to the key
    // responder; the controller lets go of it before it closes.
    auto window = std::make_unique<ui::Window>(application, ui::Rect(0, 0, 1280, 800));
    controller->showInWindow(*window);
    struct Closer {
        QVProjectWindowController* controller;
        ~Closer() { controller->close(); }
    } closer{controller.get()};
    loop.runUntilIdle();
    QVLayerListModule* list = responder->layerListModule();
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->outlineView(), nullptr);
    list->updateLayerList();
    QVLayerListOutlineView& o = *list->outlineView();
    ASSERT_NE(o.window(), nullptr);
    auto rowOf = [&](QVSceneNode* node) -> long {
        for (long r = 0; r < o.numberOfRows(); ++r)
            if (auto* w = static_cast<QVLayerNodeWrapper*>(o.itemAtRow(r)); w && w->nodeID() == node->getObjectID())
                return r;
        return -1;
    };
    auto rightClick = [&](QVSceneNode* node, const char* column) {
        const long row = rowOf(node);
        EXPECT_GE(row, 0);
        const ui::Rect cell = o.frameOfCellAtColumn(o.columnWithIdentifier(column), row);
        ui::Event e;
        e.type = ui::EventType::rightMouseDown;
        e.clickCount = 1;
        e.locationInWindow = o.convertToWindow({cell.minX() + cell.width() / 2, cell.minY() + cell.height() / 2});
        return o.menuForEvent(e);
    };
    auto* ea = dynamic_cast<QVElement*>(a);
    auto* eb = dynamic_cast<QVElement*>(b);
    ASSERT_NE(ea, nullptr);
    ASSERT_NE(eb, nullptr);
    const CMTime now = scene().getCurrentTime();
    const int normal = static_cast<int>(KWBlend::indexToBlendMode(0, false));
    const int multiply = static_cast<int>(KWBlend::indexToBlendMode(3, false));
    ea->setBlendMode(multiply, now);
    auto marked = [&]() {
        std::vector<std::pair<long, ui::ControlState>> out;
        for (const auto& item : o.getObjectBlendMenu()->items())
            if (!item->isSeparator() && item->state() != ui::ControlState::off)
                out.push_back({item->tag(), item->state()});
        return out;
    };

    // One layer: its mode checked; the menu is the object menu with the
    // blend modes as a submenu.
    select({a});
    std::shared_ptr<ui::Menu> menu = rightClick(a, "Preview");
    ASSERT_EQ(menu, o.getObjectMenu());
    bool hasSubmenu = false;
    for (const auto& item : menu->items())
        hasSubmenu = hasSubmenu || item->submenu() == o.getObjectBlendMenu();
    EXPECT_TRUE(hasSubmenu);
    EXPECT_EQ(marked(), (std::vector<std::pair<long, ui::ControlState>>{{multiply, ui::ControlState::on}}));

    // Two layers of two modes: both marked mixed; a mode chosen goes to both
    // in one step.
    select({a, b});
    rightClick(b, "Lock");
    const auto mixed = marked();
    ASSERT_EQ(mixed.size(), 2u);
    EXPECT_EQ(mixed[0].second, ui::ControlState::mixed);
    EXPECT_EQ(mixed[1].second, ui::ControlState::mixed);
    ui::MenuItem* choice = o.getObjectBlendMenu()->itemWithTag(normal);
    ASSERT_NE(choice, nullptr);
    undo().closeEventGroup();
    const std::size_t steps = undo().undoCount();
    ASSERT_TRUE(o.tryToPerform(choice->command(), choice));
    undo().closeEventGroup();
    EXPECT_EQ(ea->getBlendMode(now), normal);
    EXPECT_EQ(eb->getBlendMode(now), normal);
    EXPECT_EQ(undo().undoCount(), steps + 1);
    undo().undo();
    EXPECT_EQ(ea->getBlendMode(now), multiply);

    // A right-click on an unselected row selects it first: the marks follow.
    select({b});
    rightClick(a, "Preview");
    EXPECT_EQ(marked(), (std::vector<std::pair<long, ui::ControlState>>{{multiply, ui::ControlState::on}}));

    // The mask menu's items open the inspector on their object; one deleted
    // since the menu was made is not shown.
    QVInspectorModule* inspector = controller->mainInspectorModule();
    ASSERT_NE(inspector, nullptr);
    auto* row = static_cast<QVLayerNodeWrapper*>(o.itemAtRow(rowOf(c)));
    ASSERT_NE(row, nullptr);
    std::shared_ptr<ui::Menu> masks = row->getMasksMenu();
    ASSERT_NE(masks, nullptr);
    ASSERT_EQ(masks->items().size(), 1u);
    ui::MenuItem& item = *masks->items().front();
    EXPECT_EQ(item.command(), "inspectMask:");
    EXPECT_EQ(item.target(), &o);
    EXPECT_EQ(item.tag(), static_cast<long>(m->getObjectID()));
    inspector->showTab(QVInspectorModule::kEffectsTab, false, true);
    EXPECT_TRUE(list->inspectItemObject(item.command(), item));
    EXPECT_EQ(inspector->lastRequestedTabIndex(), QVInspectorModule::kPropertiesTab);
    ASSERT_TRUE(item.target()->perform(item.command(), &item)) << "the list view takes the command";
    EXPECT_FALSE(list->inspectItemObject("inspectBehavior:", item)) << "a mask is no behaviour";
    ui::MenuItem stale("M", "inspectMask:");
    stale.setTag(0x7fffff00);
    EXPECT_FALSE(list->inspectItemObject(stale.command(), stale));
    theApp->setCurrentDoc(nullptr);
}

// --- Menu validation ---------------------------------------------------------------------------
//
// Every item of the window is validated by the responder's one method: the
// document rules by the selection, the counted state into the item, three
// items retitled.

class MenuValidationTest : public ArrangeCommandsTest {
protected:
    struct Answer {
        bool enabled;
        ui::ControlState state;
        std::string title;
    };
    Answer ask(const char* action, long tag = 0)
    {
        ui::MenuItem item("", action);
        item.setTag(tag);
        item.setState(ui::ControlState::on); // a state a rule leaves shows as on
        const bool enabled = responder->validateUserInterfaceItem(action, &item);
        return {enabled, item.state(), item.title()};
    }
};

TEST_F(MenuValidationTest, TheDocumentRulesFollowTheSelection)
{
    build();
    using S = ui::ControlState;
    struct Case {
        const char* what;
        std::vector<QVObjectManipulator*> selection;
        const char* action;
        bool enabled;
        S state; // on also when the rule leaves the state
    };
    a->disable(false);
    b->lock();
    const std::vector<Case> cases = {
        // Nothing selected.
        {"empty", {}, "cut:", false, S::on},
        {"empty", {}, "copy:", false, S::on},
        {"empty", {}, "delete:", false, S::on},
        {"empty", {}, "selectNone:", false, S::on},
        {"empty", {}, "enableObjects:", false, S::on},
        {"empty", {}, "lockObjects:", false, S::on},
        {"empty", {}, "freezeSelected:", false, S::off},
        {"empty", {}, "soloObjects:", false, S::off},
        {"empty", {}, "selectAll:", true, S::on},
        {"empty", {}, "addClone:", false, S::on},
        {"empty", {}, "muteObjects:", false, S::on},
        {"empty", {}, "revealSourceMedia:", false, S::on},
        {"empty", {}, "renderSelectedRange:", false, S::on},
        // One locked layer.
        {"locked", {b}, "lockObjects:", true, S::on},
        {"locked", {b}, "enableObjects:", true, S::on},
        {"locked", {b}, "addImageMask:", false, S::on},
        {"locked", {b}, "copy:", true, S::on},
        {"locked", {b}, "revealSourceMedia:", true, S::on},
        // A disabled and an enabled layer, a locked and an unlocked one.
        {"mixed", {a, b}, "enableObjects:", true, S::mixed},
        {"mixed", {a, b}, "lockObjects:", true, S::mixed},
        {"mixed", {a, b}, "addClone:", true, S::on},
        {"mixed", {a, b}, "blendMode:", true, S::on},
        {"one off", {a}, "enableObjects:", true, S::off},
        {"one off", {a}, "lockObjects:", true, S::off},
        // Layers of different parents cannot be cloned together.
        {"parents", {a, c}, "addClone:", false, S::on},
        // The mask, alone and with a layer.
        {"mask", {m}, "blendMode:", true, S::on},
        {"mask", {m}, "addClone:", false, S::on},
        {"mask", {m}, "addImageMask:", false, S::on},
        {"mask and layer", {c, m}, "blendMode:", false, S::on},
        // Media and audio.
        {"footage", {footage}, "revealInFinder:", true, S::on},
        {"footage", {footage}, "openInViewer:", true, S::on},
        {"layer", {a}, "revealInFinder:", false, S::on},
        {"track", {track}, "muteObjects:", true, S::off},
        {"track", {track}, "revealSourceMedia:", true, S::on},
        {"group", {g}, "change3DGroupState:", true, S::off},
        {"layer", {a}, "change3DGroupState:", false, S::off},
    };
    for (const Case& c : cases) {
        select({});
        for (QVObjectManipulator* o : c.selection)
            scene().selectObject(o, true, false);
        const Answer answer = ask(c.action);
        EXPECT_EQ(answer.enabled, c.enabled) << c.what << " " << c.action;
        EXPECT_EQ(answer.state, c.state) << c.what << " " << c.action;
    }
    // Any footage item not in use can go; guides unlocked lock.
    EXPECT_TRUE(ask("removeUnusedMedia:").enabled);
    EXPECT_TRUE(ask("lockGuides:").enabled);
    EXPECT_FALSE(ask("unlockGuides:").enabled);
    // Never the responder's own.
    EXPECT_FALSE(ask("rippleDelete:").enabled);
}

TEST_F(MenuValidationTest, ThreeItemsAreRetitled)
{
    build();
    // Convert to mask: a mask reads "Convert to Shape", anything else the
    // mask title, enabled for exactly one convertible shape.
    select({m});
    Answer convert = ask("convertToMask:");
    EXPECT_TRUE(convert.enabled);
    EXPECT_EQ(convert.title, "Convert to Shape");
    select({a});
    convert = ask("convertToMask:");
    EXPECT_FALSE(convert.enabled);
    EXPECT_EQ(convert.title, "Convert to Mask");
    // Add keyframe: the general title until a channel was changed, then
    // the channel named.
    Answer key = ask("addKeyframeToLastModified:");
    EXPECT_FALSE(key.enabled);
    EXPECT_EQ(key.title, "Add Keyframe");
    auto* element = dynamic_cast<QVElement*>(a);
    ASSERT_NE(element, nullptr);
    QVDocument& document = *objc->getDocument();
    document.getLastModifiedChannels().push_back(QVChannelRef(&element->getOpacityChannel(), scene().getRootChannel()));
    key = ask("addKeyframeToLastModified:");
    EXPECT_TRUE(key.enabled);
    EXPECT_EQ(key.title, "Add " + element->getOpacityChannel().getName().toUTF8() + " Keyframe");
    document.getLastModifiedChannels().clear();
    // Select current camera: without a viewer's camera, disabled.
    EXPECT_FALSE(ask("selectCurrentCamera:").enabled);
}

// Add Keyframe after a coordinate of a shape's point was changed (the
// point's own X or Y, or one of its tangents'): the item is titled after the
// point; the point is keyed whole, both its coordinates, beside the changed
// channel; the other tangents and the other points are left as they were.
TEST_F(MenuValidationTest, AddKeyframeAfterAPointsCoordinateKeysThePointWhole)
{
    build();
    auto* shape = dynamic_cast<QVRotoshape*>(m);
    ASSERT_NE(shape, nullptr);
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, {40.0, 0.0}, {40.0, 30.0}})
        shape->addVertex(kCMTimeZero, x, y);
    ASSERT_EQ(shape->getNumberOfVertices(), 3u);
    scene().setCurrentTime(CMTimeMake(15, 30));
    QVChannelVertexFolder* px = shape->getVertexFolder(1, false);
    QVChannelVertexFolder* py = shape->getVertexFolder(1, true);
    ASSERT_TRUE(px && py);
    using Get = QVChannelDouble* (QVChannelVertexFolder::*)() const;
    struct Case {
        const char* what;
        bool y;
        Get changed;
    };
    const Case cases[] = {
        {"the point's X", false, &QVChannelVertexFolder::getValueChannel},
        {"the point's Y", true, &QVChannelVertexFolder::getValueChannel},
        {"the in tangent's X", false, &QVChannelVertexFolder::getInTangentChannel},
        {"the out tangent's Y", true, &QVChannelVertexFolder::getOutTangentChannel},
    };
    QVDocument& document = *objc->getDocument();
    auto keyed = [&](QVChannel* channel) {
        return channel->hasKeypointAt(channel->globalToLocalTime(scene().getCurrentTime()));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<QVChannel*> all;
        for (std::size_t v = 0; v < 3; ++v)
            for (bool y : {false, true}) {
                QVChannelVertexFolder* f = shape->getVertexFolder(v, y);
                for (QVChannel* channel : {static_cast<QVChannel*>(f->getValueChannel()),
                                           static_cast<QVChannel*>(f->getInTangentChannel()),
                                           static_cast<QVChannel*>(f->getOutTangentChannel())}) {
                    channel->reset();
                    all.push_back(channel);
                }
            }
        QVChannel* changed = ((c.y ? py : px)->*c.changed)();
        document.getLastModifiedChannels().clear();
        document.getLastModifiedChannels().push_back(QVChannelRef(changed, scene().getRootChannel()));
        // The item names the point, as the inspector's row of the point
        // reads, never the changed coordinate's channel.
        const Answer key = ask("addKeyframeToLastModified:");
        ASSERT_TRUE(key.enabled);
        EXPECT_EQ(key.title, "Add Vertex 2 Keyframe");
        run("addKeyframeToLastModified:");
        std::vector<QVChannel*> want = {px->getValueChannel(), py->getValueChannel()};
        if (std::find(want.begin(), want.end(), changed) == want.end())
            want.push_back(changed);
        for (QVChannel* channel : all) {
            const bool wanted = std::find(want.begin(), want.end(), channel) != want.end();
            EXPECT_EQ(keyed(channel), wanted) << channel->getParent()->getName().toUTF8() << "/"
                                              << channel->getName().toUTF8();
        }
    }
    document.getLastModifiedChannels().clear();
}

TEST_F(MenuValidationTest, AddCloneMakesOneCloneBeforeEachLayerInOneStep)
{
    build();
    auto sourcesOfClonesIn = [](QVSceneNode& parent) {
        std::vector<std::uint32_t> out;
        for (auto it = parent.begin_descendants(); it != parent.end_descendants(); ++it)
            if (auto* clone = dynamic_cast<QVCloneGenerator*>(*it))
                out.push_back(clone->getSourceID());
        return out;
    };
    // Inside a group: the clone goes in right before its layer and shows it.
    select({c});
    undo().closeEventGroup();
    std::size_t steps = undo().undoCount();
    run("addClone:");
    undo().closeEventGroup();
    EXPECT_EQ(undo().undoCount(), steps + 1);
    EXPECT_NE(recorder.words & 0x30, 0u);
    std::vector<QVSceneNode*> children;
    for (auto it = g->begin_descendants(); it != g->end_descendants(); ++it)
        children.push_back(*it);
    auto at = std::find(children.begin(), children.end(), c);
    ASSERT_NE(at, children.end());
    ASSERT_NE(at, children.begin());
    auto* clone = dynamic_cast<QVCloneGenerator*>(*std::prev(at));
    ASSERT_NE(clone, nullptr) << "the clone stands before its layer";
    EXPECT_EQ(clone->getSourceID(), c->getInstanceID());
    EXPECT_TRUE(clone->isSelected()) << "one clone is selected alone";
    undo().undo();
    loop.runUntilIdle();
    EXPECT_TRUE(sourcesOfClonesIn(*g).empty());

    // Two layers at the top: each clone comes in a layer of its own, all in
    // one step.
    select({a, b});
    undo().closeEventGroup();
    steps = undo().undoCount();
    const std::size_t before = scene().getRootNodes().size();
    run("addClone:");
    undo().closeEventGroup();
    EXPECT_EQ(undo().undoCount(), steps + 1);
    std::vector<std::uint32_t> sources;
    for (QVSceneNode* root : scene().getRootNodes())
        for (std::uint32_t id : sourcesOfClonesIn(*root))
            sources.push_back(id);
    std::sort(sources.begin(), sources.end());
    std::vector<std::uint32_t> want{a->getInstanceID(), b->getInstanceID()};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(sources, want);
    undo().undo();
    loop.runUntilIdle();
    EXPECT_EQ(scene().getRootNodes().size(), before);
}

TEST_F(MenuValidationTest, GuidesGoToTheFirstFreePositionAndLockWithTheSceneFlag)
{
    build();
    auto locations = [&](bool vertical) {
        std::vector<float> out;
        for (const QVGuide& guide : scene().getGuides())
            if (guide.vertical == vertical)
                out.push_back(guide.location);
        std::sort(out.begin(), out.end());
        return out;
    };
    for (int i = 0; i < 3; ++i)
        run("addHorizontalGuide:");
    EXPECT_EQ(locations(false), (std::vector<float>{-10, 0, 10}));
    scene().getGuides().erase(QVGuide(10, false));
    run("addHorizontalGuide:");
    EXPECT_EQ(locations(false), (std::vector<float>{-10, 0, 10})) << "the freed position first";
    run("addVerticalGuide:");
    EXPECT_EQ(locations(true), std::vector<float>{0}) << "orientations do not collide";
    run("lockGuides:");
    EXPECT_TRUE(scene().testFlag(0x8));
    EXPECT_FALSE(ask("lockGuides:").enabled);
    EXPECT_TRUE(ask("unlockGuides:").enabled);
    run("unlockGuides:");
    EXPECT_FALSE(scene().testFlag(0x8));
    run("clearAllGuides:");
    EXPECT_TRUE(scene().getGuides().empty());
}

// Frames in the time display tell every open project (0x20); timecode only
// redraws. Each item is checked while its display is the one in use.
TEST_F(MenuValidationTest, TheFramesDisplayTellsTheProjectsAndTheItemsCheckTheDisplayInUse)
{
    build();
    run("frameDisplayTimecode:");
    settle();
    run("frameDisplayFrames:");
    EXPECT_NE(recorder.words & 0x20u, 0u);
    ui::MenuItem frames("", "frameDisplayFrames:"), timecode("", "frameDisplayTimecode:");
    EXPECT_TRUE(responder->validate("frameDisplayFrames:", &frames));
    EXPECT_TRUE(responder->validate("frameDisplayTimecode:", &timecode));
    EXPECT_EQ(frames.state(), ui::ControlState::on);
    EXPECT_EQ(timecode.state(), ui::ControlState::off);
    settle();
    run("frameDisplayTimecode:");
    EXPECT_EQ(recorder.words & 0x20u, 0u);
    responder->validate("frameDisplayFrames:", &frames);
    responder->validate("frameDisplayTimecode:", &timecode);
    EXPECT_EQ(frames.state(), ui::ControlState::off);
    EXPECT_EQ(timecode.state(), ui::ControlState::on);
}

TEST_F(MenuValidationTest, ActionsWithoutARuleFallToTheirOwnCheckOrTheCanvas)
{
    build();
    ASSERT_FALSE(QVDocumentKeyResponder::hasValidationRule("playForward:"));
    ASSERT_TRUE(QVDocumentKeyResponder::hasValidationRule("exportMovie:"));
    // The layer list's column switches: the list checks them while their
    // column shows.
    ASSERT_NE(responder->layerListModule(), nullptr);
    ui::MenuItem item("", "toggleOpacityVisibility:");
    ASSERT_TRUE(responder->layerListModule()->validateUserInterfaceItem("toggleOpacityVisibility:", &item));
    EXPECT_EQ(item.state(), ui::ControlState::on);
    run("toggleOpacityVisibility:");
    responder->layerListModule()->validateUserInterfaceItem("toggleOpacityVisibility:", &item);
    EXPECT_EQ(item.state(), ui::ControlState::off);
}

// The commands controller: a key finds its command in the table, then among
// the main menu's key equivalents; it reaches what the menu item with the
// same action and tag reaches, and runs only when the target validates it.
TEST(QVCommandsControllerTest, AKeyCommandReachesTheMenuItemsTargetAndRunsWhenValidated)
{
    rt::ManualLoop loop;
    rt::MainLoop::install(&loop);
    {
        ui::offscreen::Backend backend;
        ui::Application application{backend, loop};
        struct Target : ui::Responder {
            bool respondsToCommand(const std::string& name) const override { return name == "setViewMode:"; }
            bool validate(const std::string&, ui::MenuItem* item) override { return allow && item && item->tag() == 3; }
            bool perform(const std::string& name, void* sender) override
            {
                performed.push_back(name + std::to_string(static_cast<ui::MenuItem*>(sender)->tag()));
                return true;
            }
            bool allow = true;
            std::vector<std::string> performed;
        } target;
        auto menu = std::make_shared<ui::Menu>();
        menu->addItem("Mode 2", "setViewMode:", "2", ui::kControlKeyMask).setTag(2);
        menu->addItem("Mode 3", "setViewMode:", "3", ui::kControlKeyMask).setTag(3);
        menu->items()[1]->setTarget(&target);
        application.setMainMenu(menu);
        QVCommandsController& commands = QVCommandsController::install();
        ASSERT_EQ(&WGCommandsController::sharedController(), &commands);

        // From the menu's key equivalents; caps lock and the like do not count.
        auto three = commands.commandWithCharacter("3", ui::kControlKeyMask | ui::kCapsLockKeyMask);
        ASSERT_NE(three, nullptr);
        EXPECT_EQ(three->downSelector, "setViewMode:");
        EXPECT_EQ(three->tag, 3);
        EXPECT_EQ(commands.commandWithCharacter("3", 0), nullptr);
        EXPECT_EQ(commands.menuTargetForCommand(*three), &target);
        EXPECT_EQ(commands.targetForCommand(*three), &target);
        EXPECT_TRUE(commands.performCommand(*three));
        EXPECT_EQ(target.performed, std::vector<std::string>{"setViewMode:3"});
        target.allow = false;
        EXPECT_FALSE(commands.performCommand(*three)) << "refused by the target's validation";
        // The table's own binding comes first; a command without an action
        // has no menu target.
        commands.addCommand({"N", ui::kShiftKeyMask, "setViewMode:", "", 2});
        auto table = commands.commandWithCharacter("n", ui::kShiftKeyMask);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->tag, 2);
        EXPECT_EQ(commands.menuTargetForCommand(WGCommand{}), nullptr);
        // Menus handed to the command editor show the table's keys.
        auto other = std::make_shared<ui::Menu>();
        other->addItem("Mode 2", "setViewMode:").setTag(2);
        commands.setMenuDelegateForCommandEditor(other.get());
        EXPECT_EQ(other->items()[0]->keyEquivalent(), "n");
        EXPECT_EQ(other->items()[0]->keyEquivalentModifiers(), ui::kShiftKeyMask);
        commands.removeAllCommands();
        WGCommandsController::setSharedController(nullptr);
    }
    rt::MainLoop::install(nullptr);
}

} // namespace qvdkrarrange_test
