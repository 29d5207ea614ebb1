// The drag manager on a real window document (offscreen): the drop record
// and the drop menu, copy, cut, paste and delete of scene objects through
// the pasteboard, and the time helpers that shift, trim and split dropped
// objects.

#include "Talvex/CompositorObject/QVSceneEditTestKit.h"

#include <Talvex/Application/QVFactoryRow.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Channels/QVChanRefClassIDs.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVProjectNode.h>
#include <Talvex/Document/DragManager/QVDragManager.h>
#include <Talvex/Document/DragManager/QVDragManagerDetail.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>

#include <Talvex/CompositorObject/QVAudioLayer.h>
#include <Talvex/CompositorObject/QVAudioMasterTrack.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVConvertSceneTo3DController.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVFootageLayer.h>
#include <Talvex/CompositorObject/QVImageGenerator.h>
#include <Talvex/CompositorObject/QVLight.h>
#include <Talvex/CompositorObject/QVRigWidgetAspectRatio.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVStyle.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <cmtime/CMTimeHelpers.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVCoreGlobals.h>
#include <paramlink/QVFactory.h>
#include <paramlink/QVCurve.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Effects/QVEffect.h>

#include <footloom/FLLayerDescription.h>
#include <footloom/FLMediaManager.h>
#include <Vantrix/VxSimpleCamera.h>
#include <footloom/FLTestClip.h>

#include <cmath>
#include <runtime/Interaction.h>
#include <runtime/Pasteboard.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qvcommandtest {
namespace {

/// The class identifier of the built-in factory of that name.
KWUUID classOf(const char* factory)
{
    // The first row with the name wins. A missing name is reported with ADD_FAILURE, because a
    // function that returns a value cannot use ASSERT; the test then goes on with an empty
    // identifier, so callers still check the object they make from it.
    for (const QVFactoryRow& row : QVBuiltInFactoryRows())
        if (std::string(row.factoryName) == factory)
            return row.classID;
    ADD_FAILURE() << "no built-in factory " << factory;
    return KWUUID();
}

/// A scene node the application makes through the built-in factory of that name.
QVSceneNode* createdNode(const char* factory, const char* name)
{
    // A null from the application passes through the cast as null, and an object that is no scene
    // node becomes null too, so the callers check the result before they use it.
    return dynamic_cast<QVSceneNode*>(theApp->createSceneNode(classOf(factory), KWString(name), 0));
}

// The drag manager and the general pasteboard are single shared instances that outlive a test, so
// what one test leaves in them is seen by the next. The pasteboard is therefore emptied on both
// sides of a test. The root layer made in SetUp is present throughout, which is why "Layer" turns
// up in the expected root lists.
class QVDragManagerTest : public SceneCommandTest {
protected:
    void SetUp() override
    {
        QVPasteList::freePasteBoard();
        layer = addLayer("Layer");
    }
    void TearDown() override { QVPasteList::freePasteBoard(); }

    QVGroup* addLayer(const char* name)
    {
        // The new node becomes a root node of the scene. The root list does not follow the order
        // of creation: a layer added after the one of SetUp is listed before it, as the expected
        // names of the copy and delete tests show.
        auto* group = make<QVGroup>(kLayerClass, name);
        scene->addRootNode(group);
        return group;
    }
    /// Layers prefix0, prefix1, ... placed dx apart at height y, copied
    /// together to the pasteboard; the selection is cleared afterwards.
    std::vector<QVGroup*> copyLayersInARow(const std::string& prefix, int count, double dx, double y)
    {
        // Selects the new layers one on top of the other after clearing the selection, so that the
        // copy holds this row and nothing else. With a count of 3, a dx of 10 and a y of 5 the
        // sources stand at (0, 5), (10, 5) and (20, 5). The returned pointers are the originals in
        // the scene, not the copies on the board.
        std::vector<QVGroup*> sources;
        for (int i = 0; i < count; ++i) {
            QVGroup* group = addLayer((prefix + std::to_string(i)).c_str());
            group->setTranslation(dx * i, y, 0.0, kCMTimeZero);
            sources.push_back(group);
        }
        scene->clearSelection();
        for (QVGroup* group : sources)
            scene->selectObject(group, true, false);
        manager().copy(nullptr);
        scene->clearSelection();
        return sources;
    }
    QVImageElement* addElement(QVGroup* into, const char* name)
    {
        auto* element = make<QVImageElement>(kImageElementClass, name);
        into->addDescendantBefore(element, nullptr);
        return element;
    }
    /// The names of the nodes under group (the root nodes for null), in order.
    std::vector<std::string> namesIn(QVSceneNode* group)
    {
        // Null entries and the project node are passed over, so that the lists compared in the
        // tests name just what a test or SetUp added. The walk covers one level; children of the
        // listed nodes need a call of their own.
        std::vector<std::string> names;
        const QVSceneNodeList& nodes = group ? group->descendantList() : scene->getRootNodes();
        for (QVSceneNode* node : nodes)
            if (node && !dynamic_cast<QVProjectNode*>(node))
                names.push_back(node->getName().toUTF8());
        return names;
    }
    // One manager serves the whole process. A menu, presenter, window request, opener or wait
    // limit given to it stays until it is replaced, so tests that set one take it back, mostly
    // through a small local struct whose destructor also runs when an ASSERT leaves the test
    // early.
    static QVDragManager& manager() { return QVDragManager::dragManager(); }
    static rt::Pasteboard& general() { return rt::Pasteboard::general(); }

    QVGroup* layer = nullptr;
};

TEST_F(QVDragManagerTest, ADefaultRecordAndItsCopies)
{
    // Pins the defaults other code relies on when it fills in only some of the fields.
    QVDropTargetInfo info;
    EXPECT_TRUE(info.placeAtViewCenter);
    EXPECT_EQ(info.targetKinds, 8u);
    EXPECT_EQ(info.dropLocation, 0u);
    EXPECT_EQ(CMTimeCompare(info.dropTime, kCMTimeZero), 0);
    // The default duration is negative infinity, a time without a numeric value, so it is
    // recognised by its flag instead of by a comparison. That keeps it distinct from a real
    // duration of zero, which dropRange has by default.
    EXPECT_TRUE(info.dropDuration.flags & kCMTimeFlags_NegativeInfinity);
    EXPECT_EQ(CMTimeCompare(info.dropRange.start, kCMTimeZero), 0);
    EXPECT_EQ(CMTimeCompare(info.dropRange.duration, kCMTimeZero), 0);
    EXPECT_FALSE(info.hasNoDropPoint());
    info.setNoDropPoint();
    EXPECT_TRUE(info.hasNoDropPoint());

    // Null pointers are enough here, because the test looks at nothing but the sizes of the two
    // vectors. One entry goes in before the copy and one into the copy only, so the original must
    // still count 1.
    info.footage.push_back(nullptr);
    QVDropTargetInfo copy = info;
    copy.footage.push_back(nullptr);
    EXPECT_EQ(info.footage.size(), 1u) << "the copy owns its own vector";
    EXPECT_TRUE(copy.hasNoDropPoint());

    // A paste record differs from a default one: it names the scene, is not placed at the view's
    // centre, starts out with no drop point, and already carries the operation 1. Tests that want
    // a point write position, parent or target afterwards.
    const QVDropTargetInfo paste = QVDragManager::pasteDropInfo();
    EXPECT_EQ(paste.scene, scene);
    EXPECT_FALSE(paste.placeAtViewCenter);
    EXPECT_TRUE(paste.hasNoDropPoint());
    EXPECT_EQ(paste.dragOperation, 1u);
}

TEST_F(QVDragManagerTest, DropMenuArraysKeepMatchingIndicesAndParamItemsSendTheirParameter)
{
    QVDragManager& m = manager();
    m.clearDropMenu();
    // The actions append to this list when they run, so its contents show which items were chosen
    // and in which order, and that the first item, which nobody chooses, never fires.
    std::vector<std::string> sent;
    m.addDropMenuItem(KWString("First"), KWString(), KWString("icon"), 0,
                      [&](const std::any&) { sent.push_back("first"); }, std::any());
    m.addDropMenuItem(KWString("No icon"), KWString("sub"), KWString(), 1,
                      [&](const std::any&) { sent.push_back("second"); }, std::any());
    auto param = std::make_shared<int>(7);
    std::weak_ptr<int> watch = param;
    // The overload with a parameter hands its action the target first and the parameter second.
    // With the target "loader" and the parameter 7 the action records "loader:7", so swapped
    // arguments would make the any_cast throw.
    m.addDropMenuItem(
        KWString("Layer 7"), KWString(), KWString(), 2,
        [&](const std::any& target, const std::any& p) {
            sent.push_back(std::any_cast<std::string>(target) + ":" +
                           std::to_string(*std::any_cast<std::shared_ptr<int>>(p)));
        },
        std::any(std::string("loader")), std::any(param));
    // From here the menu's std::any holds the only strong reference to the number. The weak
    // pointer can then tell whether the menu owns its parameters, and after clearDropMenu whether
    // it lets them go.
    param.reset();
    ASSERT_EQ(m.dropMenuItemCount(), 3u);
    EXPECT_EQ(m.icons().size(), 3u) << "an item without icon keeps its slot";
    EXPECT_EQ(m.icons()[1], KWString());
    EXPECT_EQ(m.icons()[0], KWString("icon"));
    EXPECT_EQ(m.subTexts()[1], KWString("sub"));
    EXPECT_EQ(m.indents(), (std::vector<std::int32_t>{0, 1, 2}));
    EXPECT_FALSE(watch.expired()) << "the menu keeps the parameter alive";
    // Items are addressed by their position over all items, whichever overload added them: 1 is
    // the plain item without an icon, 2 the one with the parameter.
    m.chooseDropMenuItem(1);
    m.chooseDropMenuItem(2);
    EXPECT_EQ(sent, (std::vector<std::string>{"second", "loader:7"}));
    m.clearDropMenu();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(m.dropMenuItemCount(), 0u);
}

TEST_F(QVDragManagerTest, PrepareWithoutAPasteListAnswersFalse)
{
    // The board has never been written to, and the record has a real target, so the missing paste
    // list is the one reason left for the refusal. The refusal must also leave the manager without
    // an undo set.
    rt::Pasteboard board("empty");
    QVDropTargetInfo info = QVDragManager::pasteDropInfo();
    info.target = layer;
    EXPECT_FALSE(manager().prepareForDragOperation(board, &info));
    EXPECT_FALSE(manager().isUndoSet());
}

TEST_F(QVDragManagerTest, CopyTakesTheSelectedObjectsButNotThoseUnderASelectedParent)
{
    QVImageElement* element = addElement(layer, "Picture");
    QVGroup* other = addLayer("Other");

    // Nothing selected: the board stays as it is.
    const std::int64_t before = general().changeCount();
    // An unchanged change count proves more than an empty result would: the board was not written
    // to, so an earlier copy survives a copy with nothing selected.
    manager().copy(nullptr);
    EXPECT_EQ(general().changeCount(), before);

    // The first call replaces the selection, the next two extend it, which selects three objects.
    // The picture lies inside the selected layer and travels with it, so the board gets two
    // entries; an entry of its own would paste the picture twice.
    scene->selectObject(layer, false, false);
    scene->selectObject(element, true, false);
    scene->selectObject(other, true, false);
    manager().copy(nullptr);
    std::unique_ptr<QVPasteList> list = QVPasteList::CreateFromPasteboard(general());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->getEntries().size(), 2u);
    // Collected in board order for the comparison below. The layer was selected first, yet "Other
    // copy" is expected first, so the order comes from the scene and not from the selection.
    std::vector<std::string> names;
    for (const auto& entry : list->getEntries()) {
        auto* node = dynamic_cast<QVSceneNode*>(entry->getInstance());
        ASSERT_NE(node, nullptr);
        names.push_back(node->getName().toUTF8());
        EXPECT_TRUE(entry->isOwnedByPasteboard());
        EXPECT_EQ(entry->getFlags() & 0x2u, 0x2u);
        EXPECT_EQ(node->getScene(), nullptr) << "copies belong to no scene";
        EXPECT_TRUE(node->getRootChannel()->isNameUnset());
    }
    EXPECT_EQ(namesIn(nullptr), (std::vector<std::string>{"Other", "Layer"})) << "copy changes nothing";
    EXPECT_EQ(names, (std::vector<std::string>{"Other copy", "Layer copy"})) << "in the scene's order";
}

TEST_F(QVDragManagerTest, PastingTwiceMakesTwoIndependentCopies)
{
    addElement(layer, "Picture");
    QVGroup* target = addLayer("Target");
    scene->selectObject(layer, false, false);
    manager().copy(nullptr);
    ASSERT_TRUE(QVPasteList::pasteBoardHasQVPasteEntries(general()));

    // Onto a selected layer that accepts the copy: it goes into that layer.
    scene->selectObject(target, false, false);
    // A fresh record is taken for each call, because the manager writes into the one it is given;
    // a record that went through a validation or a paste would carry that call's target and place
    // into the next.
    QVDropTargetInfo info = QVDragManager::pasteDropInfo();
    ASSERT_TRUE(manager().validatePaste(&info, nullptr));
    info = QVDragManager::pasteDropInfo();
    manager().paste(&info, nullptr);
    // Selected again so that the second paste starts from the same selection as the first,
    // whatever the first one left selected.
    scene->selectObject(target, false, false);
    info = QVDragManager::pasteDropInfo();
    manager().paste(&info, nullptr);
    // Both copies carry the name the board's object got when it was copied. Pasting adds no
    // further suffix, so the second is not called "Layer copy copy".
    ASSERT_EQ(namesIn(target), (std::vector<std::string>{"Layer copy", "Layer copy"}));
    QVSceneNode* first = target->descendantList().front();
    QVSceneNode* second = target->descendantList().back();
    // Compares addresses and instance identifiers, both between the copies and with the source.
    // Two nodes with one identifier in the same scene could not be told apart by anything that
    // refers to them by number.
    EXPECT_NE(first, second);
    EXPECT_NE(first->getInstanceID(), second->getInstanceID());
    EXPECT_NE(first->getInstanceID(), layer->getInstanceID());
    // Looks one level down as well: a copy that duplicated the layer but shared its picture would
    // pass the checks above and fail here.
    ASSERT_EQ(first->descendantList().size(), 1u);
    ASSERT_EQ(second->descendantList().size(), 1u);
    EXPECT_NE(first->descendantList().front(), second->descendantList().front()) << "nothing shared";

    // The board still holds its own copy, untouched by the pastes.
    std::unique_ptr<QVPasteList> kept = QVPasteList::CreateFromPasteboard(general());
    ASSERT_NE(kept, nullptr);
    auto* original = dynamic_cast<QVSceneNode*>(kept->at(0)->getInstance());
    ASSERT_NE(original, nullptr);
    EXPECT_EQ(original->getScene(), nullptr);
    EXPECT_NE(original, first);
}

// A filter pasted onto selected behaviours goes once onto each layer they
// belong to: a second behaviour of the same layer is skipped.
TEST_F(QVDragManagerTest, PastingOntoTwoBehavioursOfOneLayerPastesOnceIntoThatLayer)
{
    // The filter on the board comes from the fixture's layer. The cases below use layers of their
    // own, so their filter counts start at zero and the source filter is never part of them.
    QVEffect* filter = theApp->createEffect(classOf("QVPrimatteRT_Factory"), KWString("Key"), 0);
    ASSERT_NE(filter, nullptr);
    ASSERT_TRUE(layer->addEffect(filter, nullptr));
    scene->clearSelection();
    scene->selectObject(filter, false, false);
    manager().copy(nullptr);
    ASSERT_TRUE(QVPasteList::pasteBoardHasQVPasteEntries(general()));

    // The last two fields are the number of filters expected on the first and on the second layer
    // after one paste.
    struct Case {
        const char* name;
        bool twoOnFirst;
        bool oneOnSecond;
        std::size_t first, second;
    };
    const Case cases[] = {
        {"one behaviour", false, false, 1, 0},
        {"two behaviours of one layer", true, false, 1, 0},
        {"behaviours of two layers", true, true, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New layers are made for each case. Those of earlier cases stay in the scene, but they
        // are not selected any more, so the paste leaves them alone.
        QVGroup* first = addLayer("First");
        QVGroup* second = addLayer("Second");
        auto behaviour = [&](QVGroup* into, const char* name) {
            QVBehavior* b = theApp->createBehavior(classOf("QVNULLBehavior_Factory"), KWString(name), 0);
            EXPECT_NE(b, nullptr);
            // The second argument is the behaviour now at the end of the list, or null for an
            // empty list; back() may not be called on an empty vector, hence the test.
            into->addBehavior(b, into->getBehaviors().empty() ? nullptr : into->getBehaviors().back());
            return b;
        };
        std::vector<QVBehavior*> selected{behaviour(first, "A")};
        if (c.twoOnFirst)
            selected.push_back(behaviour(first, "B"));
        if (c.oneOnSecond)
            selected.push_back(behaviour(second, "C"));
        // Selects the behaviours and not their layers, so the paste has to find the owning layer
        // of each one. For A and B on the first layer it gives that layer one filter for A and
        // passes B over: 1 and 0. With A and B on the first and C on the second, C brings its own
        // layer in: 1 and 1.
        scene->clearSelection();
        for (QVBehavior* b : selected)
            scene->selectObject(b, true, false);
        QVDropTargetInfo info = QVDragManager::pasteDropInfo();
        manager().paste(&info, nullptr);
        EXPECT_EQ(first->getEffects().size(), c.first);
        EXPECT_EQ(second->getEffects().size(), c.second);
    }
}

TEST_F(QVDragManagerTest, PasteWithNothingSelectedGoesIntoTheActiveLayer)
{
    // The layer is both the source and, as the active layer, the destination. The selection is
    // cleared after the copy and before the paste; otherwise the paste would have a selected
    // object to go by and the active layer would not be tried.
    scene->selectObject(layer, false, false);
    manager().copy(nullptr);
    scene->clearSelection();
    scene->setActiveLayer(layer);
    QVDropTargetInfo info = QVDragManager::pasteDropInfo();
    manager().paste(&info, nullptr);
    EXPECT_EQ(namesIn(layer), (std::vector<std::string>{"Layer copy"}));
}

// The paste check with a shape among the selection stops there as a
// refusal and answers what the fallback target takes, never what the shape
// takes: the active layer, the shape first or after a picture (a shape is no
// audio track, so the audio layers' fallback does not apply). A selection
// without a shape is checked object by object.
TEST_F(QVDragManagerTest, ThePasteCheckWithASelectedShapeAnswersForTheFallbackTarget)
{
    // The shape and the picture both sit in the fixture's layer. The filter is put on the picture
    // merely to have something to select and copy; it is the board's content for the rest of the
    // test.
    QVImageElement* picture = addElement(layer, "Picture");
    auto* shape = make<QVRotoshape>(classOf("QVRotoshape_Factory"), "Shape");
    ASSERT_NE(shape, nullptr);
    layer->addDescendantBefore(shape, nullptr);
    QVEffect* filter = theApp->createEffect(classOf("QVPrimatteRT_Factory"), KWString("Key"), 0);
    ASSERT_NE(filter, nullptr);
    ASSERT_TRUE(picture->addEffect(filter, nullptr));
    scene->clearSelection();
    scene->selectObject(filter, false, false);
    manager().copy(nullptr);
    ASSERT_TRUE(QVPasteList::pasteBoardHasQVPasteEntries(general()));
    // What a drop of the board onto one target answers, as the paste check
    // asks it.
    auto answerFor = [&](QVObjectManipulator* target) {
        // Asks the drop validation directly about one target, with no point, no channel and the
        // same board, and turns the operation into yes or no. The expected values below are
        // computed this way instead of being written out, so the test compares two answers of the
        // manager.
        QVDropTargetInfo info = QVDragManager::pasteDropInfo();
        info.scene = scene;
        info.setNoDropPoint();
        info.targetKinds |= kQVDropReusesFootage;
        info.target = target;
        info.channel = nullptr;
        info.dropLocation = 1;
        return manager().validateDrop(general(), &info) != 0;
    };
    auto check = [&](std::vector<QVObjectManipulator*> selected) {
        // The objects are selected in the order of the list, because the cases differ in whether
        // the shape comes first or follows the picture.
        scene->clearSelection();
        for (QVObjectManipulator* object : selected)
            scene->selectObject(object, true, false);
        QVDropTargetInfo info = QVDragManager::pasteDropInfo();
        return manager().validatePaste(&info, nullptr);
    };
    // The shape takes the filter, no target does not, the layer does.
    ASSERT_TRUE(answerFor(shape));
    // The two assertions around this one make the test meaningful: the shape takes the filter and
    // a null target does not, so with no active layer an answer that came from the shape would
    // differ from the expected one. With the layer active both would be yes, so the first case is
    // the one that can tell them apart.
    ASSERT_FALSE(answerFor(nullptr));
    ASSERT_TRUE(answerFor(layer));
    struct Case {
        const char* name;
        QVGroup* active;
    };
    for (const Case& c : {Case{"no active layer", nullptr}, Case{"the layer active", layer}}) {
        SCOPED_TRACE(c.name);
        scene->setActiveLayer(c.active);
        EXPECT_EQ(check({shape}), answerFor(c.active)) << "the shape first: the active layer";
        EXPECT_EQ(check({picture, shape}), answerFor(c.active)) << "after the picture: the active layer";
        // Runs under both active layers and expects the picture's own answer each time, so the
        // active layer plays no part when the selection has no shape.
        EXPECT_EQ(check({picture}), answerFor(picture)) << "without a shape: the object itself";
    }
}

// A paste that a selected audio track refuses falls back onto the first
// audio layer among the scene's root nodes; with no audio layer, onto no
// target.
TEST_F(QVDragManagerTest, APasteRefusedByASelectedAudioTrackFallsBackOntoTheFirstAudioLayer)
{
    // As in the test above, the picture is only the filter's carrier for the copy. The layer is
    // made active so that a fallback onto the active layer would be noticed: the expected target
    // is an audio layer or none.
    QVImageElement* picture = addElement(layer, "Picture");
    QVEffect* filter = theApp->createEffect(classOf("QVPrimatteRT_Factory"), KWString("Key"), 0);
    ASSERT_NE(filter, nullptr);
    ASSERT_TRUE(picture->addEffect(filter, nullptr));
    scene->clearSelection();
    scene->selectObject(filter, false, false);
    manager().copy(nullptr);
    scene->setActiveLayer(layer);
    struct Case {
        const char* name;
        bool audioLayers;
    };
    // Without audio layers first: the track of that case stays at the root.
    for (const Case& c : {Case{"no audio layer", false}, Case{"two audio layers", true}}) {
        SCOPED_TRACE(c.name);
        QVAudioLayer* first = nullptr;
        if (c.audioLayers) {
            first = make<QVAudioLayer>(classOf("QVAudioLayer_Factory"), "Sounds");
            ASSERT_NE(first, nullptr);
            scene->addRootNode(first);
            auto* second = make<QVAudioLayer>(classOf("QVAudioLayer_Factory"), "More Sounds");
            ASSERT_NE(second, nullptr);
            scene->addRootNode(second);
        }
        auto* track = make<QVAudioTrack>(classOf("QVAudioTrack_Factory"), "Sound");
        ASSERT_NE(track, nullptr);
        if (first) {
            // With audio layers the track goes inside the first one made; without any it must
            // stand at the root by itself, so that the scene has no audio layer at all in that
            // case.
            first->addDescendantBefore(track, nullptr);
        } else {
            scene->addRootNode(track);
        }
        {
            // A precondition, asked with a record of its own: if the track accepted the filter,
            // the paste below would succeed at once and never reach the fallback.
            QVDropTargetInfo onto = QVDragManager::pasteDropInfo();
            onto.scene = scene;
            onto.setNoDropPoint();
            onto.target = track;
            onto.dropLocation = 1;
            ASSERT_EQ(manager().validateDrop(general(), &onto), 0u) << "the track takes no filter";
        }
        // The first audio layer in the order of the root nodes.
        QVAudioLayer* expected = nullptr;
        // The expected layer is looked up in the root list instead of being taken as the one
        // created first, because root order and creation order can differ. The loop runs to the
        // end but keeps the first match.
        for (QVSceneNode* node : scene->getRootNodes())
            if (auto* audio = dynamic_cast<QVAudioLayer*>(node); audio && !expected)
                expected = audio;
        EXPECT_EQ(expected != nullptr, c.audioLayers);
        scene->clearSelection();
        scene->selectObject(track, false, false);
        QVDropTargetInfo info = QVDragManager::pasteDropInfo();
        // Deliberately set to a wrong value. The paste has to overwrite it, with the audio layer
        // in one case and with null in the other, so a stale target from the caller cannot decide
        // where the copy goes.
        info.target = layer; // whatever the caller left there
        manager().paste(&info, nullptr);
        // The record doubles as the report of where the paste ended up: target, channel and
        // location are read back from it. A null expected layer stays null through the cast, so
        // one comparison serves both cases.
        EXPECT_EQ(info.target, static_cast<QVObjectManipulator*>(expected));
        EXPECT_EQ(info.channel, nullptr);
        EXPECT_EQ(info.dropLocation, 1u);
        EXPECT_FALSE(track->isSelected()) << "the fallback deselects the selection";
    }
}

TEST_F(QVDragManagerTest, CutCopiesThenDeletesTheSelection)
{
    QVGroup* other = addLayer("Other");
    // Only this layer is selected, so the fixture's layer must be the one root left. The copy has
    // to be taken before the deletion; the board's object has the name "Other copy" although its
    // source has left the scene, and the undo step is named after the cut.
    scene->selectObject(other, false, false);
    manager().cut(nullptr, 0);
    EXPECT_EQ(namesIn(nullptr), (std::vector<std::string>{"Layer"}));
    std::unique_ptr<QVPasteList> list = QVPasteList::CreateFromPasteboard(general());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(dynamic_cast<QVSceneNode*>(list->at(0)->getInstance())->getName(), KWString("Other copy"));
    EXPECT_EQ(lastUndoName(), localized("Undo Cut"));
}

TEST_F(QVDragManagerTest, DeletingADraggedListSkipsLockedEntries)
{
    QVGroup* a = addLayer("A");
    QVGroup* b = addLayer("B");
    rt::Pasteboard board("dragged");
    // Writes a list with the scene's own nodes to the board, as a drag does. The entries are not
    // marked as owned by the board, so the deletion works on the nodes in the scene and not on
    // copies. The list object itself ends with the lambda; the board keeps what it needs.
    auto lend = [&](std::vector<QVSceneNode*> nodes) {
        QVPasteList list;
        for (QVSceneNode* node : nodes)
            list.append(node->getPasteEntry(node->getRootChannel()));
        ASSERT_TRUE(list.writeToPasteboard(board));
    };
    a->lock();
    b->lock();
    lend({a, b});
    QVDropTargetInfo info;
    // A list in which nothing may be deleted is still a handled deletion, so the answer is true
    // and the scene is unchanged. The board without a paste list at the end is the case that
    // answers false.
    EXPECT_TRUE(manager().performDelete(board, &info)) << "every entry locked: nothing to delete, still YES";
    EXPECT_EQ(namesIn(nullptr), (std::vector<std::string>{"B", "A", "Layer"}));
    b->unlock();
    // Lent again for a second run, now with one locked and one free node. The lock is judged entry
    // by entry: B goes, A stays, and the locked entry ahead of it does not stop the loop.
    lend({a, b});
    EXPECT_TRUE(manager().performDelete(board, &info));
    EXPECT_EQ(namesIn(nullptr), (std::vector<std::string>{"A", "Layer"}));
    rt::Pasteboard none("none");
    EXPECT_FALSE(manager().performDelete(none, &info)) << "no paste list";
}

TEST_F(QVDragManagerTest, ShiftAndTrimMovesNestedObjectsAndDropsThoseOutsideTheRange)
{
    // Times are whole frames. A case without a range passes null to the function, and its two
    // range fields are then unused. Where childKept is false, expectChildStart is not looked at
    // either.
    struct Case {
        const char* name;
        int parentStart, parentLength;      // frames
        int childStart, childLength;        // frames
        int shift;                          // frames
        bool withRange;
        int rangeStart, rangeLength;        // frames
        int expectParentStart, expectParentLength;
        bool childKept;
        int expectChildStart;
    };
    // Second row: 0 to 300 shifted by 60 becomes 60 to 360, and the range from 60 to 160 leaves a
    // start of 60 and a length of 100. Third row: the shift gives a start of 60, which lies before
    // the range's 90, so the parent keeps its old 0 to 300 and the child keeps its start of 0.
    // Fourth row: the child from 60 to 150 ends after the range's 90 and is taken out, while the
    // parent, 30 to 90, fits exactly.
    const Case cases[] = {
        {"no range: everything moves", 30, 60, 30, 60, 30, false, 0, 0, 60, 60, true, 60},
        {"a long object is cut to the range", 0, 300, 0, 300, 60, true, 60, 100, 60, 100, true, 60},
        {"an object starting before the range stays as it is, children unvisited", 0, 300, 0, 30, 60, true, 90, 100, 0, 300, true, 0},
        {"a child ending after the range goes, its parent stays", 30, 60, 60, 90, 0, true, 30, 60, 30, 60, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* parent = addLayer("parent");
        QVImageElement* child = addElement(parent, "child");
        place(parent, frames(c.parentStart), frames(c.parentLength));
        place(child, frames(c.childStart), frames(c.childLength));
        // Built for every case but handed over by pointer only when the case has a range; a null
        // pointer means shift without trimming, which is not the same as an empty range.
        const KWTimeRange range(frames(c.rangeStart), frames(c.rangeLength));
        qvdragdetail::shiftAndTrimRecursive(parent->getRootChannel(), frames(c.shift), c.withRange ? &range : nullptr,
                                            frames(1));
        EXPECT_EQ(frameOf(parent->getTimeExtent().start), c.expectParentStart);
        EXPECT_EQ(frameOf(parent->getTimeExtent().duration), c.expectParentLength);
        const bool kept = !parent->descendantList().empty();
        EXPECT_EQ(kept, c.childKept);
        // The child is read again only if it is still in the parent. After it has been trimmed
        // away the pointer is not used.
        if (kept && c.childKept) {
            EXPECT_EQ(frameOf(child->getTimeExtent().start), c.expectChildStart);
        }
    }
}

TEST_F(QVDragManagerTest, SplittingAtATimeGivesPiecesThatMeetWithoutOverlap)
{
    struct Case {
        const char* name;
        int start, length; // frames
        int t;
        bool keepLater;
        int expectStart, expectLength;
    };
    // The pieces of 60 to 300 cut at 150 are 60 to 150 and 150 to 300, so the lengths 90 and 150
    // add up to the full 240. A cut at 30 or at 300 lies outside the object, because the end is
    // exclusive, and changes nothing. At 60 the earlier part would be empty, so the object stays
    // whole as well. At 299 the later part is the last single frame.
    const Case cases[] = {
        {"2 s to 10 s at 5 s, the later part", 60, 240, 150, true, 150, 150},
        {"2 s to 10 s at 5 s, the earlier part", 60, 240, 150, false, 60, 90},
        {"t before the start", 60, 240, 30, false, 60, 240},
        {"t at the end", 60, 240, 300, true, 60, 240},
        {"t at the start, the earlier part", 60, 240, 60, false, 60, 240},
        {"t on the last frame, the later part", 60, 240, 299, true, 299, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* node = addLayer("split");
        QVImageElement* child = addElement(node, "inner");
        // Parent and child get the same extent, so the same expected numbers apply to both, and a
        // cut that stopped at the root would show up in the child.
        place(node, frames(c.start), frames(c.length));
        place(child, frames(c.start), frames(c.length));
        qvdragdetail::setExtentRecursive(node->getRootChannel(), frames(c.t), frames(1), c.keepLater, false);
        EXPECT_EQ(frameOf(node->getTimeExtent().start), c.expectStart);
        EXPECT_EQ(frameOf(node->getTimeExtent().duration), c.expectLength);
        EXPECT_EQ(frameOf(child->getTimeExtent().start), c.expectStart) << "nested nodes are cut too";
        EXPECT_EQ(frameOf(child->getTimeExtent().duration), c.expectLength);
    }
    // The two pieces of one split of a 2 s .. 10 s object share no frame.
    auto* early = addLayer("early");
    // Two equal objects are cut at the same time, one keeping the earlier part and one the later:
    // 2 s to 5 s and 5 s to 10 s. Since an end is exclusive, an end equal to the other's start
    // means that no frame is lost and none is shown twice.
    auto* late = addLayer("late");
    place(early, secs(2), secs(8));
    place(late, secs(2), secs(8));
    qvdragdetail::setExtentRecursive(early->getRootChannel(), secs(5), frames(1), false, false);
    qvdragdetail::setExtentRecursive(late->getRootChannel(), secs(5), frames(1), true, false);
    EXPECT_EQ(CMTimeCompare(early->getTimeExtent().getEnd(), late->getTimeExtent().start), 0);
}

TEST_F(QVDragManagerTest, OffsetsPlaceItemsStackedOrOneAfterAnother)
{
    // Three objects of 1 s, 2 s and 3 s from three library items.
    QVPasteList list;
    const int lengths[] = {30, 60, 90};
    const char* paths[] = {"/lib/a", "/lib/b", "/lib/c"};
    for (int i = 0; i < 3; ++i) {
        auto* node = make<QVGroup>(kLayerClass, paths[i]);
        place(node, frames(0), frames(lengths[i]));
        // The last string is the library path of the item. The offsets computed below are keyed by
        // it, so three different paths give three places in time.
        auto* entry = new QVPasteEntry(node, node->getSerializer(), nullptr, KWString(), KWString(paths[i]),
                                       kQVPasteEntryOwnsObject);
        list.append(entry);
    }
    for (bool sequential : {false, true}) {
        SCOPED_TRACE(sequential ? "sequential" : "stacked");
        QVDropTargetInfo info = QVDragManager::pasteDropInfo();
        // The switch under test. Stacked, the items share one start; sequential, an item starts
        // where the one before it ends.
        info.sequential = sequential;
        QVDragManager::Offsets offsets;
        // Filled with ones so that a zero afterwards proves that the function wrote the centre and
        // did not just leave the array alone.
        double center[3] = {1, 1, 1};
        manager().computeOffsets(offsets, list, info, center);
        ASSERT_EQ(offsets.size(), 3u);
        // The bool picks the row. One after another the starts are 0, then 0 + 30 = 30, then 30 +
        // 60 = 90; the 90 frames of the last item move nothing. Each offset is a pair of start
        // time and length.
        const int starts[2][3] = {{0, 0, 0}, {0, 30, 90}};
        for (int i = 0; i < 3; ++i) {
            const auto& times = offsets.at(KWString(paths[i]));
            EXPECT_EQ(frameOf(times.first), starts[sequential][i]) << paths[i];
            EXPECT_EQ(frameOf(times.second), lengths[i]) << paths[i];
        }
        EXPECT_EQ(center[0], 0.0);
    }
}

TEST_F(QVDragManagerTest, ValidationGivesTheLengthsStackedAndOneAfterAnotherEachFileInItsOwnTurn)
{
    // Two movies lasting 40 and 70 frames dropped as files (no library path),
    // and objects from library items (two of one item, one of another).
    const KWURL shortURL{KWString("drag-length-short.mov")};
    const KWURL longURL{KWString("drag-length-long.mov")};
    auto shortClip = std::make_shared<FLTestClip>(shortURL);
    // The last number is the length in frames, here 40 and below 70. The two differ so that the
    // longest and the sum cannot be confused.
    shortClip->setVideo(8, 8, 40);
    auto longClip = std::make_shared<FLTestClip>(longURL);
    longClip->setVideo(8, 8, 70);
    FLMediaManager::getInstance().registerClip(shortURL, shortClip);
    FLMediaManager::getInstance().registerClip(longURL, longClip);
    // The media manager is shared by the process, so the clips are taken out again in a
    // destructor, which also runs when an ASSERT ends the test early. The struct keeps its own
    // copies of the URLs.
    struct Unregister {
        KWURL a, b;
        ~Unregister()
        {
            FLMediaManager::getInstance().unregisterClip(a);
            FLMediaManager::getInstance().unregisterClip(b);
        }
    } unregister{shortURL, longURL};

    rt::Pasteboard board("drop-lengths");
    struct Case {
        const char* name;
        bool files;
        std::int64_t composite, sequential, range;
    };
    // For the files the longest is 70 and one after another gives 40 + 70 = 110. The range is
    // summed by library item, and the files have no library path, so they count as one item of 70.
    // For the library objects the two of "/lib/a" go together and take max(30, 60) = 60, and
    // "/lib/b" adds 90: 150 in sequence and in the range, with 90 as the longest.
    const Case cases[] = {
        {"two files: one after the other", true, 70, 110, 70},
        {"library items: the objects of one item together", false, 90, 150, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVPasteList list;
        std::vector<CMTime> lengths;
        if (c.files) {
            for (const auto& [url, length] : {std::pair{&shortURL, 40}, std::pair{&longURL, 70}}) {
                auto* footage = make<QVFootage>(kFootageClass, "file");
                ASSERT_EQ(footage->openURL(*url), 0);
                // The length is set explicitly and read back after the loop, so that the durations
                // compared below rest on known extents and not on how opening a clip times the
                // footage.
                footage->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, frames(length)), true);
                QVPasteEntry* entry = footage->getPasteEntry(footage->getRootChannel());
                entry->setOwnedByPasteboard(true);
                list.append(entry);
                lengths.push_back(footage->getRootChannel()->getTimeExtent().duration);
            }
            ASSERT_EQ(frameOf(lengths[0]), 40);
            ASSERT_EQ(frameOf(lengths[1]), 70);
        } else {
            const std::pair<const char*, int> items[] = {{"/lib/a", 30}, {"/lib/a", 60}, {"/lib/b", 90}};
            for (const auto& [path, length] : items) {
                auto* node = make<QVGroup>(kLayerClass, path);
                place(node, frames(0), frames(length));
                // These objects belong to their entries and carry a library path; the footage
                // entries above come from getPasteEntry and are handed to the board by a mark. The
                // path is what sorts the objects into items.
                list.append(new QVPasteEntry(node, node->getSerializer(), nullptr, KWString(), KWString(path),
                                             kQVPasteEntryOwnsObject));
            }
        }
        ASSERT_TRUE(list.writeToPasteboard(board));
        QVDropTargetInfo info = QVDragManager::pasteDropInfo();
        info.parent = layer;
        info.dropLocation = 1;
        info.targetKinds = 0x58;
        // The validation is called for what it writes into the record: the three durations are
        // filled in while the board's entries are looked at. A refusal would leave them without
        // meaning, so the answer is asserted first.
        ASSERT_NE(manager().validateDrop(board, &info), 0u);
        EXPECT_EQ(frameOf(info.compositeDuration), c.composite) << "the longest";
        EXPECT_EQ(frameOf(info.sequentialDuration), c.sequential) << "one after another";
        EXPECT_EQ(frameOf(info.dropRange.duration), c.range) << "summed by library item";
    }
}

TEST_F(QVDragManagerTest, PastedObjectsKeepTheirOffsetsAroundTheDropPoint)
{
    // Three layers side by side, copied together and dropped at a point.
    const std::vector<QVGroup*> sources = copyLayersInARow("L", 3, 10.0, 5.0);
    // The layers stand at x = 0, 10 and 20, so their common centre is 10. Moving it onto 100 gives
    // 90, 100 and 110, and since they share one height, they all arrive at y = 50. Writing the
    // position is what gives the paste record a point to aim at.
    QVDropTargetInfo info = QVDragManager::pasteDropInfo();
    info.position[0] = 100.0f;
    info.position[1] = 50.0f;
    std::unique_ptr<QVPasteList> list = QVPasteList::CreateFromPasteboard(general());
    ASSERT_NE(list, nullptr);
    std::vector<QVObjectManipulator*> added;
    manager().performDrop(list.get(), &info, KWString("Undo Paste"), false, nullptr, &added, nullptr);
    ASSERT_EQ(added.size(), 3u);
    // Sorted before the comparison, because the order in which the drop reports its objects is not
    // what this test is about.
    std::vector<double> xs;
    for (QVObjectManipulator* object : added) {
        auto* group = dynamic_cast<QVGroup*>(object);
        ASSERT_NE(group, nullptr);
        KWVector3<double> t;
        group->getTranslation(&t, kCMTimeZero);
        xs.push_back(t.x);
        EXPECT_DOUBLE_EQ(t.y, 50.0);
    }
    std::sort(xs.begin(), xs.end());
    EXPECT_EQ(xs, (std::vector<double>{90.0, 100.0, 110.0})) << "each keeps its offset from the centre";
    // The positions were written to copies. An original that had moved would show the drop point's
    // 50 instead of the 5 it was made with.
    for (QVGroup* group : sources) {
        KWVector3<double> t;
        group->getTranslation(&t, kCMTimeZero);
        EXPECT_DOUBLE_EQ(t.y, 5.0) << "the originals stay";
    }
    // A drop suspends the scene's dependencies while it works. A flag left behind would keep them
    // suspended after the drop, so its clearing is checked with the result.
    EXPECT_FALSE(scene->getFlags() & QVScene::kFlagDependenciesSuspended) << "the drop gives the scene back";
}

// Dropped through a turned camera, the objects face it: each gains the
// camera's angles, and their offsets from the centre turn with it.
TEST_F(QVDragManagerTest, ObjectsDroppedThroughATurnedCameraFaceItAndKeepTheirTurnedOffsets)
{
    copyLayersInARow("T", 2, 20.0, 0.0);
    // A quarter turn about z is chosen because it changes the offsets completely: what lay along x
    // must lie along y afterwards. The filmback is set to the scene's size.
    VxSimpleCamera camera;
    camera.setFilmback(KWVector2<double>(scene->getSettings().width, scene->getSettings().height));
    camera.setEulerRotation(KWVector3<double>(0.0, 0.0, M_PI / 2));
    // Read back from the camera instead of reusing the literal, so that the comparison uses the
    // angles as the camera itself reports them.
    const KWVector3<double> angles = camera.getEulerRotation();
    QVDropTargetInfo info = QVDragManager::pasteDropInfo();
    info.position[0] = 40.0f;
    info.position[1] = 30.0f;
    info.camera = &camera;
    std::unique_ptr<QVPasteList> list = QVPasteList::CreateFromPasteboard(general());
    ASSERT_NE(list, nullptr);
    std::vector<QVObjectManipulator*> added;
    manager().performDrop(list.get(), &info, KWString("Undo Paste"), false, nullptr, &added, nullptr);
    ASSERT_EQ(added.size(), 2u);
    // t[0] and r[0] of the copy of T0, t[1] and r[1] of that of T1.
    KWVector3<double> t[2], r[2];
    for (QVObjectManipulator* object : added) {
        auto* group = dynamic_cast<QVGroup*>(object);
        ASSERT_NE(group, nullptr);
        // Finds out which copy this is by the start of its name, because the order of added is not
        // relied on: "T1 copy" begins with "T1" and gets index 1. rfind with position 0 can match
        // only at the start.
        const int i = group->getName().toUTF8().rfind("T1", 0) == 0 ? 1 : 0;
        group->getTranslation(&t[i], scene->getCurrentTime());
        group->getRotation(&r[i], scene->getCurrentTime());
        EXPECT_NEAR(r[i].x, angles.x, 1e-9);
        EXPECT_NEAR(r[i].y, angles.y, 1e-9);
        EXPECT_NEAR(r[i].z, angles.z, 1e-9);
    }
    // (20, 0, 0) apart before; a quarter turn about z makes it (0, 20, 0).
    EXPECT_NEAR(t[1].x - t[0].x, 0.0, 1e-9);
    // Only the difference between the two copies is checked, so the result does not depend on
    // where the camera puts the drop point. T1 lay 20 to the right of T0; turned by 90 degrees it
    // lies 20 above it.
    EXPECT_NEAR(t[1].y - t[0].y, 20.0, 1e-9);
    EXPECT_NEAR(t[1].z - t[0].z, 0.0, 1e-9);
}

// A camera dropped into a group is not placed at the drop point: the group
// only takes it into its own space, so that it stays where it was.
TEST_F(QVDragManagerTest, ACameraDroppedIntoAGroupIsOnlyTakenIntoTheGroupsSpace)
{
    // Stays empty if no row has that name; the assertion on the created camera below then ends the
    // test.
    KWUUID cameraClass;
    for (const QVFactoryRow& row : QVBuiltInFactoryRows())
        if (std::string(row.factoryName) == "QVCamera_Factory")
            cameraClass = row.classID;
    QVGroup* group = addLayer("Moved group");
    // The group is moved so that scene and group coordinates differ by 100 in x. A camera that
    // keeps its place in the scene must then read 5 - 100 = -95 inside the group, with y and z
    // unchanged.
    group->setTranslation(100.0, 0.0, 0.0, kCMTimeZero);
    auto* camera = dynamic_cast<QVTransformNode*>(theApp->createSceneNode(cameraClass, KWString("Cam"), 0));
    ASSERT_NE(camera, nullptr);
    camera->setTranslation(5.0, 6.0, 7.0, kCMTimeZero);
    QVPasteList list;
    QVPasteEntry* entry = camera->getPasteEntry(camera->getRootChannel());
    entry->setOwnedByPasteboard(true);
    list.append(entry);
    QVDropTargetInfo info = QVDragManager::pasteDropInfo();
    info.parent = group;
    // A drop point is given although the camera must ignore it. If it were placed there like other
    // objects, its y would come from the 30 here and not stay at 6.
    info.position[0] = 40.0f;
    info.position[1] = 30.0f;
    std::vector<QVObjectManipulator*> added;
    manager().performDrop(&list, &info, KWString("Undo Drop"), false, nullptr, &added, nullptr);
    ASSERT_EQ(added.size(), 1u);
    // The dropped object is taken from the drop's own report, since the drop decides which object
    // ends up in the scene.
    auto* dropped = dynamic_cast<QVTransformNode*>(added.front());
    ASSERT_NE(dropped, nullptr);
    EXPECT_EQ(dropped->getParent(), group);
    KWVector3<double> t;
    dropped->getTranslation(&t, kCMTimeZero);
    EXPECT_NEAR(t.x, 5.0 - 100.0, 1e-9) << "in the group's space, where it was";
    EXPECT_NEAR(t.y, 6.0, 1e-9);
    EXPECT_NEAR(t.z, 7.0, 1e-9);
}

// Placing dropped objects is no animation: while they are placed the
// scene's animate switch is off and recording suppressed, and both come
// back as they were once the drop is done; the object lands on the point.
TEST_F(QVDragManagerTest, PlacingADropRecordsNoAnimationAndGivesBothSwitchesBack)
{
    struct Case {
        const char* name;
        bool animate;
        bool suppressed;
    };
    // The two rows set both switches to opposite values. Code that restored a fixed value instead
    // of the saved one would pass one row and fail the other.
    const Case cases[] = {
        {"animating, recording", true, false},
        {"not animating, recording suppressed", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene->getSettings().setAnimateFlag(c.animate);
        // This switch is static and so shared by the whole process, while the animate flag belongs
        // to the scene. Both are put back to false after the loop for the tests that follow.
        QVCoreGlobals::setRecordingSuppressed(c.suppressed);
        QVGroup* into = addLayer("Into");
        auto* dropped = make<QVGroup>(kLayerClass, "Dropped");
        QVPasteList list;
        QVPasteEntry* entry = dropped->getPasteEntry(dropped->getRootChannel());
        entry->setOwnedByPasteboard(true);
        list.append(entry);
        QVDropTargetInfo info = QVDragManager::pasteDropInfo();
        info.parent = into;
        // The object starts without a translation of its own, so landing at (40, 30) comes from
        // the drop alone. In the first row the scene is animating and recording is allowed, which
        // is the state where writing a position could leave a keyframe.
        info.position[0] = 40.0f;
        info.position[1] = 30.0f;
        std::vector<QVObjectManipulator*> added;
        manager().performDrop(&list, &info, KWString("Undo Drop"), false, nullptr, &added, nullptr);
        EXPECT_EQ(scene->getSettings().getAnimateFlag(), c.animate);
        EXPECT_EQ(QVCoreGlobals::isRecordingSuppressed(), c.suppressed);
        ASSERT_EQ(added.size(), 1u);
        auto* placed = dynamic_cast<QVTransformNode*>(added.front());
        ASSERT_NE(placed, nullptr);
        KWVector3<double> t;
        placed->getTranslation(&t, kCMTimeZero);
        EXPECT_NEAR(t.x, 40.0, 1e-9);
        EXPECT_NEAR(t.y, 30.0, 1e-9);
        // Checked on the two channels the placement writes. The value must have changed while the
        // channel stays constant over time.
        EXPECT_FALSE(placed->getPositionChannel().getX().isAnimated()) << "no keyframe";
        EXPECT_FALSE(placed->getPositionChannel().getY().isAnimated()) << "no keyframe";
    }
    scene->getSettings().setAnimateFlag(false);
    QVCoreGlobals::setRecordingSuppressed(false);
}

TEST_F(QVDragManagerTest, AReplacementInTheMiddleSplitsHeadMiddleAndTailAndTheLinkedAudio)
{
    const KWUUID audioTrackClass{0x13E8C166u, 0x21AA11D7u, 0x979E0003u, 0x9375D2BAu};
    QVImageElement* element = addElement(layer, "Clip");
    auto* track = make<QVAudioTrack>(audioTrackClass, "Sound");
    scene->addNode(track, KWString(), 0, false, nullptr);
    ASSERT_NE(track->getScene(), nullptr);
    // The layer, the picture and the sound all run from 0 to 10 s, which is 300 frames at 30 a
    // second, so any piece that is cut wrongly shows up against the full length.
    place(layer, secs(0), secs(10));
    place(element, secs(0), secs(10));
    place(track, secs(0), secs(10));
    // The link is entered on both objects and the fold flag set on both, so the pair counts as
    // linked from either side when the split looks for the sound that belongs to the picture.
    element->addLinkedID(track->getInstanceID());
    track->addLinkedID(element->getInstanceID());
    element->getRootChannel()->setFoldFlag(kQVSceneNodeFoldLinked);
    track->getRootChannel()->setFoldFlag(kQVSceneNodeFoldLinked);

    // New media of 3 s dropped at 4 s.
    QVSceneNode* middle = manager().performSplit(nullptr, KWTimeRange(secs(0), secs(3)), secs(4), kCMTimeNegativeInfinity,
                                                 element, window.getDocument());
    // The new media runs 3 s from 4 s on, so the cuts fall at frame 120 and at 120 + 90 = 210. The
    // returned node is the piece in the middle, a new one beside the original element; the caller
    // can give it the new media while head and tail keep the old.
    ASSERT_NE(middle, nullptr);
    ASSERT_NE(middle, element);
    ASSERT_EQ(layer->descendantList().size(), 3u);
    // Start and end of each piece, sorted, because the order of the pieces in the layer is not
    // part of the claim. Ends equal to the next start show that nothing overlaps and nothing is
    // missing.
    std::vector<std::pair<std::int64_t, std::int64_t>> pieces;
    for (QVSceneNode* node : layer->descendantList())
        pieces.emplace_back(frameOf(node->getTimeExtent().start), frameOf(node->getTimeExtent().getEnd()));
    std::sort(pieces.begin(), pieces.end());
    EXPECT_EQ(pieces, (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 120}, {120, 210}, {210, 300}}))
        << "head, middle and tail meet without overlap";
    EXPECT_EQ(frameOf(middle->getTimeExtent().start), 120);

    // The linked sound is cut at the same times, each piece once.
    std::vector<std::pair<std::int64_t, std::int64_t>> sounds;
    // The walk also meets the scene's master track, which is itself an audio track but no piece of
    // the linked sound, so it is left out.
    for (auto it = scene->begin_t<QVAudioTrack>(); it != scene->end_t<QVAudioTrack>(); ++it)
        if (!dynamic_cast<QVAudioMasterTrack*>(*it))
            sounds.emplace_back(frameOf((*it)->getTimeExtent().start), frameOf((*it)->getTimeExtent().getEnd()));
    std::sort(sounds.begin(), sounds.end());
    // Compares the whole lists, which catches both a wrong cut and a piece made twice: a fourth
    // entry would fail as surely as a wrong frame.
    EXPECT_EQ(sounds, pieces) << "no frame of sound plays twice";

    // A drop beside the object replaces nothing.
    EXPECT_EQ(manager().performSplit(nullptr, KWTimeRange(secs(0), secs(1)), secs(20), kCMTimeNegativeInfinity, element,
                                     window.getDocument()),
              nullptr);
}

TEST_F(QVDragManagerTest, ValidationAnswersPerTargetAndClassifiesTheContents)
{
    QVGroup* target = addLayer("Target");
    QVImageElement* picture = addElement(target, "Picture");
    QVGroup* locked = addLayer("Locked");
    // Locked while empty and never changed again, so the refusal in its row can come only from the
    // lock.
    locked->lock();
    rt::Pasteboard board("validate");
    // Each case copies one object of a fresh source onto the board.
    enum Source { layerCopy, elementCopy };
    struct Case {
        const char* name;
        Source source;
        QVObjectManipulator* target;
        QVSceneNode* parent;
        std::uint32_t targetKinds;
        std::uint32_t expected;
        std::uint32_t contents;
        bool targetKept;
    };
    // The rows vary one thing at a time: what is dragged, the target, the parent and the kinds of
    // place. The contents value is compared even where the drop is refused, because it describes
    // what lies on the board; the zero in the locked row means that it is not compared there.
    const Case cases[] = {
        {"a layer onto a layer", layerCopy, target, nullptr, 8, kQVDragOpCopy, 0x0C, true},
        {"onto a locked layer", layerCopy, locked, nullptr, 8, 0, 0, false},
        {"an element onto an element", elementCopy, picture, nullptr, 8, 0, 0x0C, true},
        {"a layer beside, into a parent", layerCopy, nullptr, target, 8, kQVDragOpCopy, 0x0C, false},
        {"a picture onto an audio-only place", elementCopy, nullptr, target, 4, 0, 0x0C, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A conditional expression needs one common type, and the two pointer types are unrelated
        // by conversion in either direction here, hence the cast to their shared base on the first
        // branch.
        QVSceneNode* source = c.source == layerCopy ? static_cast<QVSceneNode*>(make<QVGroup>(kLayerClass, "S"))
                                                    : make<QVImageElement>(kImageElementClass, "E");
        QVPasteList list;
        QVPasteEntry* entry = source->getPasteEntry(source->getRootChannel());
        entry->setOwnedByPasteboard(true);
        list.append(entry);
        ASSERT_TRUE(list.writeToPasteboard(board));
        QVDropTargetInfo info = QVDragManager::pasteDropInfo();
        info.target = c.target;
        info.parent = c.parent;
        // The record is given a definite place and kinds for each row. Target and parent are both
        // written from the row, so nothing of an earlier row's answer is left in them.
        info.dropLocation = 1;
        info.targetKinds = c.targetKinds;
        EXPECT_EQ(manager().validateDrop(board, &info), c.expected);
        if (c.contents) {
            EXPECT_EQ(info.contents & 0x7Fu, c.contents);
        }
        // The item count and the target are meaningful only for an accepted drop. A target that is
        // kept means the object goes into it; one set to null means the object goes beside it.
        if (c.expected) {
            EXPECT_EQ(info.itemCount, 1);
            EXPECT_EQ(info.target != nullptr, c.targetKept) << "a plain addition goes beside the target";
        }
        // The menu belongs to the shared manager and is rebuilt by the validation, so an item here
        // would come from this row.
        EXPECT_EQ(manager().dropMenuItemCount(), 0u) << "no choices for these";
    }
    rt::Pasteboard empty("nothing");
    QVDropTargetInfo info = QVDragManager::pasteDropInfo();
    EXPECT_EQ(manager().validateDrop(empty, &info), 0u) << "no paste list";
}

// What each kind of dropped media and node may go onto: sound-only media
// never onto a place for pictures, pictures without sound never onto one
// for sound, a single picture replaces the media of a drop zone (or of any
// element where the view lets it), a single sound that of an audio track.
TEST_F(QVDragManagerTest, FootageGoesOnlyWhereItsKindFitsAndOneClipReplacesADropZonesMedia)
{
    const KWURL pictureURL{KWString("drag-kind-picture.mov")};
    const KWURL soundURL{KWString("drag-kind-sound.wav")};
    auto picture = std::make_shared<FLTestClip>(pictureURL);
    picture->setVideo(8, 8, 30);
    auto sound = std::make_shared<FLTestClip>(soundURL);
    // One track with a left and a right channel and no picture. The other clip has a picture and
    // no tracks, so the two stand at opposite ends, which the assertions on layers and audio
    // tracks in the loop confirm before anything is dropped.
    sound->setAudioTracks({FLTestClip::AudioTrack{{FLTestClip::AudioChannel{"Left", kFLSpeakerLeft},
                                                   FLTestClip::AudioChannel{"Right", kFLSpeakerRight}}}});
    FLMediaManager::getInstance().registerClip(pictureURL, picture);
    FLMediaManager::getInstance().registerClip(soundURL, sound);
    struct Unregister {
        KWURL a, b;
        ~Unregister()
        {
            FLMediaManager::getInstance().unregisterClip(a);
            FLMediaManager::getInstance().unregisterClip(b);
        }
    } unregister{pictureURL, soundURL};

    QVImageElement* plain = addElement(layer, "Plain");
    QVImageElement* zone = addElement(layer, "Zone");
    // The only difference between the two elements: the zone is a drop zone, the plain one is not.
    // The rows then show that the zone takes a replacement on the canvas, and the plain element
    // only where the view allows it.
    zone->setIsDropZone(1, false);
    const KWUUID audioTrackClass{0x13E8C166u, 0x21AA11D7u, 0x979E0003u, 0x9375D2BAu};
    auto* track = make<QVAudioTrack>(audioTrackClass, "Track");
    scene->addRootNode(track);

    enum Media { pictureOnly, soundOnly };
    struct Case {
        const char* name;
        Media media;
        QVObjectManipulator* target;
        std::uint32_t targetKinds;
        std::uint32_t expected;
        bool replaces;
    };
    // The operation and the last column go together: a replacement answers with the link operation
    // and sets the replaces flag, an addition answers with copy, and a refusal with zero. The
    // kinds value decides between rows that drop the same media onto similar places.
    const Case cases[] = {
        {"sound onto the video rows", soundOnly, nullptr, 0xB2, 0, false},
        {"sound beside a layer where all media go", soundOnly, nullptr, 0x58, kQVDragOpCopy, false},
        {"sound onto an element", soundOnly, plain, 0x58, 0, false},
        {"a picture onto the audio rows", pictureOnly, nullptr, 0x54, 0, false},
        {"a picture onto an audio track", pictureOnly, track, 0x58, 0, false},
        {"a picture onto a drop zone in the canvas", pictureOnly, zone, 0x108, kQVDragOpLink, true},
        {"a picture onto an element where the view replaces", pictureOnly, plain, 0x58, kQVDragOpLink, true},
        {"a sound onto an audio track where the view replaces", soundOnly, track, 0x58, kQVDragOpLink, true},
    };
    rt::Pasteboard board("drop-kinds");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New footage is made and opened for each row, so that no row sees an object that an
        // earlier one gave to the board.
        auto* footage = make<QVFootage>(kFootageClass, c.media == pictureOnly ? "picture" : "sound");
        ASSERT_EQ(footage->openURL(c.media == pictureOnly ? pictureURL : soundURL), 0);
        ASSERT_EQ(footage->getLayers() > 0, c.media == pictureOnly);
        ASSERT_EQ(footage->getAudioTracks() > 0, c.media == soundOnly);
        QVPasteList list;
        QVPasteEntry* entry = footage->getPasteEntry(footage->getRootChannel());
        entry->setOwnedByPasteboard(true);
        list.append(entry);
        ASSERT_TRUE(list.writeToPasteboard(board));
        QVDropTargetInfo info = QVDragManager::pasteDropInfo();
        info.target = c.target;
        // The layer is the parent in all rows, including those with a null target; there the drop
        // goes loose into the layer, and the kind of media alone decides.
        info.parent = layer;
        info.dropLocation = 1;
        info.targetKinds = c.targetKinds;
        EXPECT_EQ(manager().validateDrop(board, &info), c.expected);
        EXPECT_EQ((info.contents & kQVDropContentsReplaces) != 0, c.replaces);
    }
}

// Nodes: rig widgets and the second particle kind are never dropped loose;
// on the canvas only footage and generators are copied where they land, a
// node of the scene is not; nothing is copied onto a camera or a mask.
TEST_F(QVDragManagerTest, WhichNodesADropAddsDependsOnTheirKindAndWhereTheyLand)
{
    QVGroup* other = addLayer("Other");
    auto* camera = createdNode("QVCamera_Factory", "Cam");
    ASSERT_NE(camera, nullptr);
    scene->addRootNode(camera);
    QVImageElement* mask = addElement(layer, "Mask element");
    // The mask bit is added to the flags the element already has, so the two elements of the layer
    // differ in that bit only.
    mask->setFlags(mask->getFlags() | kQVSceneNodeIsMask);
    QVImageElement* plain = addElement(layer, "Plain element");

    const KWURL pictureURL{KWString("drag-nodes-picture.mov")};
    auto picture = std::make_shared<FLTestClip>(pictureURL);
    picture->setVideo(8, 8, 30);
    FLMediaManager::getInstance().registerClip(pictureURL, picture);
    struct Unregister {
        KWURL a;
        ~Unregister() { FLMediaManager::getInstance().unregisterClip(a); }
    } unregister{pictureURL};

    enum Source { rigWidget, generator, sceneLayer, newLayer, footage };
    struct Case {
        const char* name;
        Source source;
        QVObjectManipulator* target;
        QVObjectManipulator* reference;
        std::uint32_t targetKinds;
        std::uint32_t expected;
    };
    // Rows two to five are the heart of the table: the same canvas takes a generator and a new
    // layer but not a layer that is already in the scene, while the layer list takes that layer
    // too.
    const Case cases[] = {
        {"a rig widget beside a layer", rigWidget, nullptr, nullptr, 0x58, 0},
        {"a generator on the canvas", generator, nullptr, nullptr, 0x108, kQVDragOpCopy},
        {"a layer of the scene on the canvas", sceneLayer, nullptr, nullptr, 0x108, 0},
        {"a layer of the scene in the layer list", sceneLayer, nullptr, nullptr, 0x58, kQVDragOpCopy},
        {"a new layer on the canvas", newLayer, nullptr, nullptr, 0x108, kQVDragOpCopy},
        {"footage onto a camera", footage, camera, nullptr, 0x58, 0},
        {"footage onto a mask", footage, mask, nullptr, 0x48, 0},
        {"footage onto an element", footage, plain, nullptr, 0x48, kQVDragOpCopy},
        {"footage into a layer", footage, nullptr, nullptr, 0x58, kQVDragOpCopy},
    };
    rt::Pasteboard board("drop-nodes");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVPasteList list;
        if (c.source == sceneLayer) {
            // The entry refers to the node where it is, in the scene, and is not marked as owned
            // by the board. That is what makes this row a layer of the scene; the nodes made in
            // the other branch belong to no scene and are handed to the board.
            list.append(other->getPasteEntry(other->getRootChannel()));
        } else {
            QVSceneNode* node = nullptr;
            switch (c.source) {
            case rigWidget:
                node = createdNode("QVRigWidget_Factory", "Widget");
                break;
            case generator:
                node = createdNode("QVImageGenerator_Factory", "Generator");
                break;
            case newLayer: node = make<QVGroup>(kLayerClass, "New"); break;
            // Takes the footage rows. The URL must be registered beforehand, since opening it is
            // what gives the footage a picture.
            default: {
                auto* made = make<QVFootage>(kFootageClass, "picture");
                EXPECT_EQ(made->openURL(pictureURL), 0);
                node = made;
            }
            }
            ASSERT_NE(node, nullptr);
            QVPasteEntry* entry = node->getPasteEntry(node->getRootChannel());
            entry->setOwnedByPasteboard(true);
            list.append(entry);
        }
        ASSERT_TRUE(list.writeToPasteboard(board));
        QVDropTargetInfo info = QVDragManager::pasteDropInfo();
        info.target = c.target;
        info.parent = layer;
        info.reference = c.reference;
        info.dropLocation = 1;
        info.targetKinds = c.targetKinds;
        EXPECT_EQ(manager().validateDrop(board, &info), c.expected);
    }
}

// A 360 group or project: cameras and lights never go onto anything inside
// a 360 group, a 360 group never onto an object, a flat group never loose
// into a 360 project; a 360 group takes no group, text layer, shape,
// emitter or replicator dropped loose into it, though pictures still go.
TEST_F(QVDragManagerTest, A360GroupTakesNoCameraOrFlatKindAndA360ProjectNoFlatGroup)
{
    QVGroup* sphere = addLayer("Sphere");
    // This makes the layer a 360 group. The element inside lets the rows ask about an object whose
    // parent is one, which must refuse a camera just as the group itself does.
    sphere->setDimensionType(QVGroup::kDimension360, false);
    QVImageElement* inside = addElement(sphere, "Inside");
    // Nodes that answer to the kind of a text layer, an emitter or a
    // replicator; their own classes live in the plug-ins.
    QVFactory textKind(KWUUID{0xBABFC777u, 0x7F4711D7u, 0xAAA70003u, 0x93833F6Au}, KWUUID(), 0);
    QVFactory emitterKind(KWUUID{0xEB05A238u, 0xB3C511D7u, 0xA70F0003u, 0x9366FB58u}, KWUUID(), 0);
    QVFactory replicatorKind(KWUUID{0x43C1DC5Au, 0x125C11D9u, 0xA1D4000Au, 0x95B0025Au}, KWUUID(), 0);

    enum Source { camera, light, flatGroup, group360, shape, textLayer, emitter, replicator, element };
    struct Case {
        const char* name;
        Source source;
        QVObjectManipulator* target;
        QVSceneNode* parent;
        bool project360;
        bool accepted;
    };
    // The rows come in pairs where it helps: a flat and a 360 group into the same 360 project, or
    // a text layer into a 360 group and into a flat layer. The pair shows that the refusal comes
    // from the combination and not from the object alone.
    const Case cases[] = {
        {"a camera onto a 360 group", camera, sphere, nullptr, false, false},
        {"a camera onto an object inside a 360 group", camera, inside, sphere, false, false},
        {"a light onto a 360 group", light, sphere, nullptr, false, false},
        {"a 360 group onto a layer", group360, layer, nullptr, false, false},
        {"a flat group onto a layer", flatGroup, layer, nullptr, false, true},
        {"a flat group loose into a 360 project", flatGroup, nullptr, layer, true, false},
        {"a 360 group loose into a 360 project", group360, nullptr, layer, true, true},
        {"a group into a 360 group", flatGroup, nullptr, sphere, false, false},
        {"a shape into a 360 group", shape, nullptr, sphere, false, false},
        {"a text layer into a 360 group", textLayer, nullptr, sphere, false, false},
        {"an emitter into a 360 group", emitter, nullptr, sphere, false, false},
        {"a replicator into a 360 group", replicator, nullptr, sphere, false, false},
        {"a picture into a 360 group", element, nullptr, sphere, false, true},
        {"a text layer into a flat layer", textLayer, nullptr, layer, false, true},
        {"a replicator into a flat layer", replicator, nullptr, layer, false, true},
    };
    rt::Pasteboard board("drop-360");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written for every row, also to turn it off, because the setting belongs to the scene and
        // would otherwise carry over from the rows of the 360 project into those after them.
        scene->getSettings().set360ProjectMode(c.project360 ? 1 : 0);
        QVSceneNode* node = nullptr;
        switch (c.source) {
        case camera:
            node = createdNode("QVCamera_Factory", "Cam");
            break;
        case light:
            node = createdNode("QVLight_Factory", "Lamp");
            break;
        case flatGroup: node = make<QVGroup>(kLayerClass, "Flat"); break;
        case group360: {
            auto* group = make<QVGroup>(kLayerClass, "Round");
            group->setDimensionType(QVGroup::kDimension360, false);
            node = group;
            break;
        }
        case shape: node = make<QVRotoshape>(classOf("QVRotoshape_Factory"), "Shape"); break;
        case textLayer:
        case emitter:
        case replicator: {
            node = make<QVImageElement>(kImageElementClass, "Kind");
            // An image element is made to report another kind by exchanging its factory. The
            // validation is thus tested on the kind a node answers to and not on its C++ class.
            node->setFactory(c.source == textLayer ? &textKind : c.source == emitter ? &emitterKind : &replicatorKind);
            break;
        }
        case element: node = make<QVImageElement>(kImageElementClass, "Picture"); break;
        }
        ASSERT_NE(node, nullptr);
        QVPasteList list;
        QVPasteEntry* entry = node->getPasteEntry(node->getRootChannel());
        entry->setOwnedByPasteboard(true);
        list.append(entry);
        ASSERT_TRUE(list.writeToPasteboard(board));
        QVDropTargetInfo info = QVDragManager::pasteDropInfo();
        info.target = c.target;
        info.parent = c.parent;
        info.dropLocation = 1;
        info.targetKinds = 0x58;
        // Compares only whether the drop is taken. Which operation is answered is covered by the
        // other validation tests.
        EXPECT_EQ(manager().validateDrop(board, &info) != 0, c.accepted);
    }
    scene->getSettings().set360ProjectMode(0);
}

// A plain addition dropped onto an object goes beside it: the record leaves
// the drop with no target; a copy onto a layer keeps the layer.
TEST_F(QVDragManagerTest, APlainAdditionDroppedOntoAnObjectLeavesNoTarget)
{
    const KWURL pictureURL{KWString("drag-plain-picture.mov")};
    auto picture = std::make_shared<FLTestClip>(pictureURL);
    picture->setVideo(8, 8, 30);
    FLMediaManager::getInstance().registerClip(pictureURL, picture);
    struct Unregister {
        KWURL a;
        ~Unregister() { FLMediaManager::getInstance().unregisterClip(a); }
    } unregister{pictureURL};
    QVImageElement* plain = addElement(layer, "Plain element");
    auto* footage = make<QVFootage>(kFootageClass, "picture");
    ASSERT_EQ(footage->openURL(pictureURL), 0);
    QVPasteList list;
    QVPasteEntry* entry = footage->getPasteEntry(footage->getRootChannel());
    entry->setOwnedByPasteboard(true);
    list.append(entry);
    rt::Pasteboard board("drop-plain");
    ASSERT_TRUE(list.writeToPasteboard(board));
    QVDropTargetInfo info = QVDragManager::pasteDropInfo();
    // Both the target and its parent are given, as a view does when the pointer is over an
    // element. The validation then chooses between them: it clears the target and leaves the layer
    // as the place to add to.
    info.target = plain;
    info.parent = layer;
    info.dropLocation = 1;
    info.targetKinds = 0x48;
    EXPECT_EQ(manager().validateDrop(board, &info), kQVDragOpCopy);
    EXPECT_EQ(info.target, nullptr) << "the footage goes beside the element";
    EXPECT_EQ(info.parent, layer);
    EXPECT_EQ(info.itemCount, 1);
}

// A pasted copy of a background drop zone is a drop zone of the template
// like its original: its media well is published; a copy of a drop zone of
// another type or of a plain element is not.
TEST_F(QVDragManagerTest, APastedBackgroundDropZonePublishesItsMediaWell)
{
    struct Case {
        const char* name;
        bool dropZone;
        int type;
        bool published;
    };
    const Case cases[] = {
        {"a background drop zone", true, QVImageElement::kDropZonePlain, true},
        {"a transition input", true, QVImageElement::kDropZoneTransitionA, false},
        {"a plain element", false, QVImageElement::kDropZonePlain, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVImageElement* source = addElement(layer, "Zone");
        // The three properties are set in all rows, so the plain element differs from the
        // background zone by the first switch alone, and the transition input by its type alone.
        source->setIsDropZone(c.dropZone ? 1 : 0, false);
        source->setDropZoneType(c.type, false);
        // The source is marked as not to be published. The copy takes over its settings, so for
        // the background zone the drop has to remove the mark as well as publish the channel,
        // while the other copies must keep it.
        source->getFootageChannel().setFlag(kQVChannelFlagDoNotPublish);
        QVPasteList list;
        // Copied, as the entries of a copy on the board are.
        QVPasteEntry* entry = source->getPasteEntry(source->getRootChannel());
        entry->setFlags(entry->getFlags() | kQVPasteEntryOwnsObject);
        list.append(entry);
        QVDropTargetInfo info = QVDragManager::pasteDropInfo();
        info.parent = layer;
        std::vector<QVObjectManipulator*> added;
        manager().performDrop(&list, &info, KWString("Undo Paste"), false, nullptr, &added, nullptr);
        ASSERT_EQ(added.size(), 1u);
        auto* copy = dynamic_cast<QVImageElement*>(added.front());
        ASSERT_NE(copy, nullptr);
        ASSERT_NE(copy, source);
        // Two views of one decision, checked as opposites: a channel that is published must not
        // carry the mark against it, and an unpublished one still must.
        EXPECT_EQ(scene->isChannelPublished(&copy->getFootageChannel()), c.published);
        EXPECT_EQ(copy->getFootageChannel().testFlag(kQVChannelFlagDoNotPublish), !c.published);
    }
}

// Where a dropped layer starts: at the time the caller gives only with 0x80,
// else at zero while the project plays or the preference says so, and at
// the current time otherwise.
TEST_F(QVDragManagerTest, ADropStartsAtTheCurrentTimeAtZeroWhilePlayingOrWhereTheCallerSays)
{
    QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    ASSERT_NE(preferences, nullptr);
    const QVPreferenceManager::QVDropAtTime saved = preferences->getDropAtTime();
    // The preferences outlive the test, so the mode in force before it is written back by a
    // destructor, whichever way the test ends.
    struct Restore {
        QVPreferenceManager* p;
        QVPreferenceManager::QVDropAtTime mode;
        ~Restore() { p->setDropAtTime(mode); }
    } restore{preferences, saved};
    struct Case {
        const char* name;
        std::uint32_t targetKinds;
        bool playing;
        QVPreferenceManager::QVDropAtTime preference;
        std::int64_t startFrame;
    };
    // The current time is 2 s, which is frame 60, and the caller's time 3 s, which is frame 90.
    // Both are set in all rows, so the start frame tells which of them was used, or neither when
    // it is 0. The last row sets everything against the caller's time except the 0x80 bit, and the
    // bit wins.
    const Case cases[] = {
        {"the current time", 8, false, QVPreferenceManager::kQVDropAtCurrentTime, 60},
        {"zero while the project plays", 8, true, QVPreferenceManager::kQVDropAtCurrentTime, 0},
        {"zero when the preference says so", 8, false, QVPreferenceManager::kQVDropAtTimeZero, 0},
        {"the caller's time with 0x80, also while playing", 0x88, true, QVPreferenceManager::kQVDropAtTimeZero, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        preferences->setDropAtTime(c.preference);
        // Set anew for each row together with the playing flag, so that a row does not depend on
        // the state the drop before it left in the scene.
        scene->setCurrentTime(secs(2));
        if (c.playing)
            scene->setFlag(QVScene::kFlagPlaying);
        else
            scene->resetFlag(QVScene::kFlagPlaying);
        QVGroup* dropped = make<QVGroup>(kLayerClass, "Dropped");
        // The layer starts at 0 before the drop, so its start afterwards is exactly the time the
        // drop chose.
        place(dropped, secs(0), secs(1));
        QVPasteList list;
        QVPasteEntry* entry = dropped->getPasteEntry(dropped->getRootChannel());
        entry->setOwnedByPasteboard(true);
        list.append(entry);
        QVDropTargetInfo info = QVDragManager::pasteDropInfo();
        info.targetKinds = c.targetKinds;
        info.dropTime = secs(3);
        std::vector<QVObjectManipulator*> added;
        manager().performDrop(&list, &info, KWString("Undo Drop"), false, nullptr, &added, nullptr);
        ASSERT_EQ(added.size(), 1u);
        EXPECT_EQ(frameOf(added.front()->getRootChannel()->getTimeExtent().start), c.startFrame);
    }
    scene->resetFlag(QVScene::kFlagPlaying);
}

TEST_F(QVDragManagerTest, LayeredFootageOffersMergedOrAllLayersThenEachLayerWithItsGroupsIndented)
{
    const KWURL url{KWString("drag-manager-layered")};
    auto clip = std::make_shared<FLTestClip>(url);
    clip->setVideo(8, 8, 1);
    // Describes one layer of the file. Groups are not nested objects here but a pair of
    // descriptions that mark where a group starts and ends, with its members in between.
    auto layerOf = [](const char* name, std::uint32_t flags) {
        FLLayerDescription description;
        description.width = description.height = 8;
        description.name = name;
        description.flags = flags;
        return description;
    };
    // Bottom to top: a group holding "Inner", then "Top".
    clip->setLayers({layerOf("Set", FLLayerDescription::kGroupStart), layerOf("Inner", 0),
                     layerOf("Set", FLLayerDescription::kGroupEnd), layerOf("Top", 0)});
    FLMediaManager::getInstance().registerClip(url, clip);
    auto* footage = make<QVFootage>(kFootageClass, "layered");
    ASSERT_EQ(footage->openURL(url), 0);
    rt::Pasteboard board("layered");
    {
        // The list lives only for this block. The validations below run after it is gone, so they
        // depend on what the board keeps, as in a drag where the source is long finished.
        QVPasteList list;
        QVPasteEntry* entry = footage->getPasteEntry(footage->getRootChannel());
        entry->setOwnedByPasteboard(true);
        list.append(entry);
        ASSERT_TRUE(list.writeToPasteboard(board));
    }
    const std::string merged = localized("Footage Drop Menu Import Merged Layers");
    const std::string all = localized("Footage Drop Menu Import All Layers");
    struct Case {
        const char* name;
        std::uint32_t targetKinds;
        std::uint32_t expected;
        std::vector<std::string> texts;
        std::vector<std::int32_t> indents;
    };
    // The file lists its layers from the bottom up, the menu from the top down, so "Top" comes
    // before "Set". The group's two marks give a single item, and "Inner" follows it with an
    // indent of 1. The merged and the complete import stand ahead of the layers.
    const std::vector<std::string> items = {merged, all, "Top", "Set", "Inner"};
    const std::vector<std::int32_t> indents = {0, 0, 0, 0, 1};
    const Case cases[] = {
        {"picture and sound", kQVDropVisualAndAudio, kQVDragOpCopy, items, indents},
        {"picture only", kQVDropVisualOnly, kQVDragOpCopy, items, indents},
        {"sound only", kQVDropAudioOnly, 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVDropTargetInfo info = QVDragManager::pasteDropInfo();
        info.parent = layer;
        info.dropLocation = 1;
        info.targetKinds = c.targetKinds;
        // Also rebuilds the menu of the shared manager. For the place that takes only sound the
        // answer is 0 and the menu must come out empty, even though the row before it filled it
        // with five items.
        EXPECT_EQ(manager().validateDrop(board, &info), c.expected);
        // The same contents are expected in all three rows, refused or not: they describe the
        // footage on the board, not what the target takes.
        EXPECT_EQ(info.contents & 0x7Fu, kQVDropContentsFootage | kQVDropContentsVisual);
        std::vector<std::string> texts;
        for (const KWString& text : manager().mainTexts())
            texts.push_back(text.toUTF8());
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(manager().indents(), c.indents);
    }
    manager().clearDropMenu();
    FLMediaManager::getInstance().unregisterClip(url);
}

TEST_F(QVDragManagerTest, FiltersGoOntoASceneNodeAndWithNowhereToGoAreDroppedWithOneBeep)
{
    rt::ScriptedInteraction interaction;
    rt::Interaction::install(&interaction);
    // The application's interaction is a global pointer to the local object above. This struct is
    // declared after it and so destroyed before it, which takes the pointer back while the object
    // still exists.
    struct Uninstall {
        ~Uninstall() { rt::Interaction::install(nullptr); }
    } uninstall;
    KWUUID filterClass;
    for (const QVFactoryRow& row : QVBuiltInFactoryRows())
        if (std::string(row.factoryName) == "QVPrimatteRT_Factory")
            filterClass = row.classID;
    QVImageElement* picture = addElement(layer, "Picture");
    struct Case {
        const char* name;
        QVObjectManipulator* target;
        int beeps;
        std::size_t added;
    };
    // Two filters are dropped in each row. Without a target both are refused, but only the first
    // refusal beeps, so the count is 1 and not 2. The order of the rows matters, because they
    // share the picture: its filter count must still be 0 when the first row is checked.
    const Case cases[] = {
        {"no target: the first refusal beeps, the second is quiet", nullptr, 1, 0},
        {"onto an element with room", picture, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter runs on over the rows, so each row compares the difference.
        const int beepsBefore = interaction.beepCount();
        QVPasteList list;
        // The entries own their filters and the drop works on copies. A copy that found no place
        // is thrown away, which is why the list of added objects is empty in the refused row.
        for (const char* name : {"Key", "Second Key"}) {
            QVEffect* filter = theApp->createEffect(filterClass, KWString(name), 0);
            ASSERT_NE(filter, nullptr) << name;
            list.append(new QVPasteEntry(filter, nullptr, nullptr, KWString(), KWString(), kQVPasteEntryOwnsObject));
        }
        QVDropTargetInfo info = QVDragManager::pasteDropInfo();
        info.parent = layer;
        info.target = c.target;
        info.dropLocation = 1;
        std::map<std::uint32_t, std::uint32_t> idReMap;
        std::vector<QVObjectManipulator*> added;
        int completions = 0;
        EXPECT_TRUE(manager().performDrop(&list, &info, KWString("Undo Paste"), false, &idReMap, &added,
                                          [&] { ++completions; }));
        EXPECT_EQ(interaction.beepCount() - beepsBefore, c.beeps);
        EXPECT_EQ(added.size(), c.added) << "refused copies are discarded";
        EXPECT_EQ(picture->getEffects().size(), c.added);
        // The completion runs once for the whole drop, not once for each filter, and it runs even
        // when all of them were refused.
        EXPECT_EQ(completions, 1);
        for (QVObjectManipulator* object : added)
            EXPECT_NE(object, list.getEntries().front()->getInstance()) << "the board's own objects are copied";
    }
    // The layer was the parent in both rows. Filters that found no target must not have slipped
    // onto it instead.
    EXPECT_TRUE(layer->getEffects().empty());
}

// A style that counts its live copies.
class CountedStyle : public QVStyle, public qvnodetest::Clonable {
public:
    // Both constructors count up and the destructor counts down, so live is the number of styles
    // of this class that exist at the moment, the original included.
    explicit CountedStyle(const char* name) : QVStyle(&qvnodetest::styleFactory(), KWString(name), 0) { ++live; }
    CountedStyle(const CountedStyle& other, std::uint32_t flags) : QVStyle(other, flags) { ++live; }
    ~CountedStyle() override { --live; }
    // Accepts any node, so that a refusal cannot be the reason why the drop's copy disappears.
    bool canAddToSceneNode(QVSceneNode*) override { return true; }
    // Without this override a copy would not be made through the counting constructor, and a copy
    // left behind would go unseen.
    QVFactoryBase* cloneWith(std::uint32_t flags) const override { return new CountedStyle(*this, flags); }
    static inline int live = 0;
};

// A node takes a dropped style over with a copy of its own: the copy the
// drop made of the board's style is gone once the drop is over.
TEST_F(QVDragManagerTest, AStyleDroppedOnANodeLeavesNoCopyOfTheDropBehind)
{
    {
        // The list owns the board's style. Inside the block one live style is therefore right;
        // after it the list is gone and the count must fall to zero, which would also reveal a
        // copy kept by the layer's style handling or by the drop.
        QVPasteList list;
        list.append(new QVPasteEntry(new CountedStyle("Look"), nullptr, nullptr, KWString(), KWString(),
                                     kQVPasteEntryOwnsObject));
        QVDropTargetInfo info = QVDragManager::pasteDropInfo();
        info.parent = layer;
        info.target = layer;
        info.dropLocation = 1;
        std::vector<QVObjectManipulator*> added;
        EXPECT_TRUE(manager().performDrop(&list, &info, KWString("Undo Drop"), false, nullptr, &added, nullptr));
        EXPECT_EQ(CountedStyle::live, 1) << "the board's style only";
        // The node keeps a copy of its own, not the one the drop made. Reporting the latter would
        // hand the caller a pointer to a destroyed object.
        EXPECT_TRUE(added.empty()) << "the drop's copy is no object of the drop";
    }
    EXPECT_EQ(CountedStyle::live, 0);
}

TEST_F(QVDragManagerTest, AnElementDraggedWithinItsOwn3DSceneGivesTheSceneBack)
{
    QVImageElement* element = addElement(layer, "Picture");
    QVPasteList list;
    // The entry refers to the element in the scene and not to a copy, which together with the flag
    // for 3D objects below makes this a drag within the same scene.
    list.append(element->getPasteEntry(element->getRootChannel()));
    QVDropTargetInfo info = QVDragManager::pasteDropInfo();
    info.sceneHas3DObjects = true;
    bool completed = false;
    EXPECT_TRUE(manager().performDrop(&list, &info, KWString("Undo Drop"), false, nullptr, nullptr,
                                      [&] { completed = true; }));
    // This path leaves the drop early: it answers true but adds nothing and runs no completion. A
    // caller that does its clearing up in the completion cannot count on it here, so the drop
    // itself must release the scene.
    EXPECT_FALSE(completed) << "the completion block is not run for the isolation";
    EXPECT_FALSE(scene->getFlags() & QVScene::kFlagDependenciesSuspended) << "the flag is cleared on the early return";
    EXPECT_EQ(element->getParent(), layer);
}

TEST_F(QVDragManagerTest, TheDropMenuIsShownForACopyOfTheRecordWhenDue)
{
    QVDragManager& m = manager();
    int shown = 0;
    bool due = false;
    // The callbacks refer to locals of this test. The variable due is captured by reference, so
    // switching it later changes what the manager is told without a new presenter.
    QVDragManager::DropMenuPresenter presenter;
    presenter.menuIsDue = [&] { return due; };
    // Adds up the number of items passed in. With one item in the menu a single showing makes it
    // 1; a second showing or a stale item would make it larger.
    presenter.show = [&](double, double, const std::any&, std::size_t count) { shown += static_cast<int>(count); };
    m.setDropMenuPresenter(presenter);
    rt::Pasteboard board("menu");
    QVDropTargetInfo info = QVDragManager::pasteDropInfo();
    info.layerChoice = 3;
    EXPECT_EQ(m.draggingEntered(board, &info, 1), 1u);
    // Entering may have built a menu for the board, so it is emptied before the one item is added
    // and the count is known.
    m.clearDropMenu();
    m.addDropMenuItem(KWString("One"), KWString(), KWString(), 0, [](const std::any&) {}, std::any());
    m.setDropMenuTarget(std::any(7));
    // The operation passed in comes back as the answer, whether or not the menu is shown.
    EXPECT_EQ(m.draggingUpdated(board, &info, 10, 20, 2), 2u);
    EXPECT_EQ(shown, 0) << "not due yet";
    due = true;
    m.draggingUpdated(board, &info, 10, 20, 2);
    EXPECT_EQ(shown, 1);
    // The board is remembered by address, the record by value. The view may change or drop its own
    // record while the menu is up, so the choice made later works on the pending copy.
    EXPECT_EQ(m.dropMenuPasteboard(), &board);
    EXPECT_EQ(m.dropMenuDropInfo()->layerChoice, 3) << "the pending record is a copy of the view's";
    EXPECT_FALSE(m.dropMenuRedirect().has_value()) << "the redirect lives for one showing";
    m.draggingExited();
    m.clearDropMenu();
    // The callbacks capture locals of this test, and the manager outlives it, so an empty
    // presenter takes their place.
    m.setDropMenuPresenter({});
}

TEST_F(QVDragManagerTest, ReferencedFootageComesAlongOnceAsALinkedEntry)
{
    const KWURL url{KWString("drag-manager-still")};
    auto clip = std::make_shared<FLTestClip>(url);
    clip->setVideo(8, 8, 1);
    FLMediaManager::getInstance().registerClip(url, clip);
    auto* footage = make<QVFootage>(kFootageClass, "still");
    ASSERT_EQ(footage->openURL(url), 0);
    // Adds the footage to the scene through the layer, which gives the layer an element that uses
    // it.
    ASSERT_TRUE(scene->addFootageNode(footage, layer, KWVector2<float>(0.0f, 0.0f), true, QVScene::kFootageVisual,
                                      kCMTimeZero, kCMTimeNegativeInfinity, 0, nullptr, false, nullptr));
    QVGroup* other = addLayer("Other");
    QVImageElement* second = addElement(other, "Second");
    // A second element in another layer uses the same footage, so two copied objects lead to one
    // file. The dependencies are brought up to date afterwards so that the copy can find what each
    // layer refers to.
    second->setFootage(footage, false, 0);
    scene->recalcDependencies();

    scene->clearSelection();
    scene->selectObject(layer, true, false);
    scene->selectObject(other, true, false);
    manager().copy(nullptr);
    std::unique_ptr<QVPasteList> list = QVPasteList::CreateFromPasteboard(general());
    ASSERT_NE(list, nullptr);
    // The two selected layers are the entries. The footage was not selected and comes as a linked
    // entry, and once only, although both layers refer to it; two entries would paste it as two
    // separate items.
    EXPECT_EQ(list->getEntries().size(), 2u);
    ASSERT_EQ(list->linkedEntries().size(), 1u) << "the shared footage once";
    QVPasteEntry* linked = list->linkedEntries().front().get();
    EXPECT_NE(dynamic_cast<QVFootage*>(linked->getInstance()), nullptr);
    EXPECT_EQ(linked->getFlags() & 0x6u, 0x6u);
    EXPECT_TRUE(linked->isOwnedByPasteboard());
    EXPECT_NE(linked->getLinkedToID(), 0u);

    // Pasting reuses the scene's footage item rather than adding another.
    std::size_t footageBefore = 0;
    // Counts footage over the whole scene before and after the paste. Equal numbers mean that the
    // pasted elements point to the item the scene already has.
    for (auto it = scene->begin_t<QVFootage>(); it != scene->end_t<QVFootage>(); ++it)
        ++footageBefore;
    scene->clearSelection();
    QVDropTargetInfo info = QVDragManager::pasteDropInfo();
    manager().paste(&info, nullptr);
    std::size_t footageAfter = 0;
    for (auto it = scene->begin_t<QVFootage>(); it != scene->end_t<QVFootage>(); ++it)
        ++footageAfter;
    EXPECT_EQ(footageAfter, footageBefore);
    FLMediaManager::getInstance().unregisterClip(url);
}

/// The class of the built-in factory named factoryName.
KWUUID dropTestClassOf(const char* factoryName)
{
    for (const QVFactoryRow& row : QVBuiltInFactoryRows())
        if (std::string(row.factoryName) == factoryName)
            return row.classID;
    ADD_FAILURE() << "no factory " << factoryName;
    return KWUUID();
}

/// Forgets the window requests a test gave the drag manager.
struct DropWindowRequestsReset {
    // The window requests are callbacks that refer to locals of a test, and the manager outlives
    // them. The destructor replaces them with empty ones even when an assertion ends the test
    // early.
    ~DropWindowRequestsReset() { QVDragManager::dragManager().setDropWindowRequests({}); }
};

// Counts the nodes of one class in the whole scene and not only among the root nodes, so it also
// sees what a drop put inside a layer. The tests compare two counts, which leaves what was there
// before out of the result.
template <class T>
std::size_t dropTestCount(QVScene* scene)
{
    std::size_t count = 0;
    for (auto it = scene->begin_t<T>(); it != scene->end_t<T>(); ++it)
        ++count;
    return count;
}

// Ten layers or more are not listed: "Pick Layer" asks through the pick-
// layer panel, and the drop imports the layer picked there.
TEST_F(QVDragManagerTest, PickLayerAsksThroughThePanelAndDropsTheLayerPicked)
{
    rt::ScriptedInteraction interaction;
    rt::Interaction::install(&interaction);
    struct Uninstall {
        ~Uninstall() { rt::Interaction::install(nullptr); }
    } uninstall;
    const KWURL url{KWString("drag-manager-many-layers")};
    auto clip = std::make_shared<FLTestClip>(url);
    clip->setVideo(8, 8, 1);
    // With ten layers the menu holds three items and no layer names: merged, all, and the one that
    // opens the panel. The layered test above has few layers and lists them by name.
    std::vector<FLLayerDescription> layers;
    for (int i = 1; i <= 10; ++i) {
        FLLayerDescription description;
        description.width = description.height = 8;
        description.name = "Layer " + std::to_string(i);
        layers.push_back(description);
    }
    clip->setLayers(layers);
    FLMediaManager::getInstance().registerClip(url, clip);
    struct Unregister {
        KWURL u;
        ~Unregister() { FLMediaManager::getInstance().unregisterClip(u); }
    } unregister{url};
    auto* footage = make<QVFootage>(kFootageClass, "many layers");
    ASSERT_EQ(footage->openURL(url), 0);
    rt::Pasteboard board("many-layers");
    {
        QVPasteList list;
        QVPasteEntry* entry = footage->getPasteEntry(footage->getRootChannel());
        entry->setOwnedByPasteboard(true);
        list.append(entry);
        ASSERT_TRUE(list.writeToPasteboard(board));
    }
    QVDragManager::DropMenuPresenter presenter;
    // The menu counts as due at once, and showing it does nothing. The test itself plays the user
    // by calling chooseDropMenuItem.
    presenter.menuIsDue = [] { return true; };
    presenter.show = [](double, double, const std::any&, std::size_t) {};
    manager().setDropMenuPresenter(presenter);
    struct Reset {
        ~Reset()
        {
            QVDragManager::dragManager().clearDropMenu();
            QVDragManager::dragManager().setDropMenuPresenter({});
        }
    } reset;
    struct Case {
        const char* name;
        std::optional<std::size_t> picked; // in the panel: merged, all, then the layers top down
        std::int32_t layerChoice;
        std::size_t elementsAdded;
    };
    // The panel lists merged at 0, all at 1, and then the layers from the top, so "Layer 10" is 2,
    // "Layer 9" is 3 and "Layer 8" is 4. The record does not take the panel's index but the
    // layer's number counted from the bottom, hence 8.
    const Case cases[] = {
        {"the third layer from the top", 4, 8, 1},
        {"cancelled: nothing dropped", std::nullopt, -99, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVDropTargetInfo info = QVDragManager::pasteDropInfo();
        info.parent = layer;
        info.dropLocation = 1;
        // A value no choice produces, so that after a cancelled panel it is clear that the record
        // was not touched.
        info.layerChoice = -99;
        ASSERT_EQ(manager().validateDrop(board, &info), kQVDragOpCopy);
        ASSERT_EQ(manager().mainTexts().size(), 3u);
        EXPECT_EQ(manager().mainTexts()[2].toUTF8(), localized("Footage Drop Menu Pick Layer"));
        // Hands the record to the manager as the pending drop. The choice below works on that
        // copy, which is why the result is read from dropMenuDropInfo and not from info.
        manager().draggingUpdated(board, &info, 10, 20, kQVDragOpCopy);
        const std::size_t before = dropTestCount<QVImageElement>(scene);
        const std::size_t shownBefore = interaction.choicesShown().size();
        // Queued before the item is chosen, because the panel is asked and answered inside that
        // call. An empty optional is the cancelled panel.
        interaction.queueChoice(c.picked);
        manager().chooseDropMenuItem(2);
        // Cleared by hand, so that the flag of one row's drop cannot reach into the next row.
        scene->resetFlag(QVScene::kFlagDependenciesSuspended);
        ASSERT_EQ(interaction.choicesShown().size(), shownBefore + 1);
        const rt::Choice& shown = interaction.choicesShown().back();
        ASSERT_EQ(shown.items.size(), 12u) << "merged, all layers, then the ten layers";
        EXPECT_EQ(shown.items[4], "Layer 8");
        EXPECT_EQ(manager().dropMenuDropInfo()->layerChoice, c.layerChoice);
        // Counts elements in the scene: one for the layer picked, none after the cancellation,
        // whereas importing all layers would add more.
        EXPECT_EQ(dropTestCount<QVImageElement>(scene) - before, c.elementsAdded);
    }
}

/// A pick-layer panel the test's "user" answers by pressing one of its
/// buttons while it is up: the press reaches the drag manager, whose OK or
/// Cancel ends the panel with the layer chosen in it (the one chosen at
/// first) or none.
class PickLayerPanelPress : public rt::ScriptedInteraction {
public:
    // Called in the middle of runChoice, while the panel counts as open. A test puts the button
    // press here.
    std::function<void()> press;
    // Three states: empty while no button has ended the panel, true after OK and false after
    // Cancel. A panel that nobody ended is treated like a cancelled one.
    std::optional<bool> ended;
    std::size_t endsOutsideAChoice = 0;
    // Works without an event loop: it notes the choice, marks the panel as open and calls press.
    // The press goes to the drag manager, whose button action comes back through endChoice and
    // sets ended before press returns. OK then answers the preselected index, since nobody changes
    // the selection in between.
    std::optional<std::size_t> runChoice(const rt::Choice& choice) override
    {
        shown.push_back(choice);
        showing = true;
        // Emptied before the press, so that the answer of an earlier panel cannot decide this one.
        ended.reset();
        if (press)
            press();
        showing = false;
        if (!ended || !*ended)
            return std::nullopt;
        return choice.selectedIndex;
    }
    // A call while no panel is open is counted and otherwise ignored, so a test can tell that the
    // manager ends a panel only while there is one.
    void endChoice(bool accepted) override
    {
        if (showing)
            ended = accepted;
        else
            ++endsOutsideAChoice;
    }
    std::vector<rt::Choice> shown;
    bool showing = false;
};

TEST_F(QVDragManagerTest, ThePickLayerPanelsOkDropsTheLayerChosenInItAndItsCancelNothing)
{
    PickLayerPanelPress interaction;
    rt::Interaction::install(&interaction);
    struct Uninstall {
        ~Uninstall() { rt::Interaction::install(nullptr); }
    } uninstall;
    const KWURL url{KWString("drag-manager-panel-buttons")};
    auto clip = std::make_shared<FLTestClip>(url);
    clip->setVideo(8, 8, 1);
    std::vector<FLLayerDescription> layers;
    for (int i = 1; i <= 12; ++i) {
        FLLayerDescription description;
        description.width = description.height = 8;
        description.name = "Plate " + std::to_string(i);
        layers.push_back(description);
    }
    clip->setLayers(layers);
    FLMediaManager::getInstance().registerClip(url, clip);
    struct Unregister {
        KWURL u;
        ~Unregister() { FLMediaManager::getInstance().unregisterClip(u); }
    } unregister{url};
    auto* footage = make<QVFootage>(kFootageClass, "plates");
    ASSERT_EQ(footage->openURL(url), 0);
    rt::Pasteboard board("panel-buttons");
    {
        QVPasteList list;
        QVPasteEntry* entry = footage->getPasteEntry(footage->getRootChannel());
        entry->setOwnedByPasteboard(true);
        list.append(entry);
        ASSERT_TRUE(list.writeToPasteboard(board));
    }
    QVDragManager::DropMenuPresenter presenter;
    presenter.menuIsDue = [] { return true; };
    presenter.show = [](double, double, const std::any&, std::size_t) {};
    manager().setDropMenuPresenter(presenter);
    struct Reset {
        ~Reset()
        {
            QVDragManager::dragManager().clearDropMenu();
            QVDragManager::dragManager().setDropMenuPresenter({});
        }
    } reset;
    // Outside the panel the buttons' actions end nothing.
    manager().loadLayerDoOK(std::any());
    manager().loadLayerDoCancel(std::any());
    // The OK and Cancel actions have just been called with no panel open. They must not reach the
    // interaction at all, and the manager must not think that it is picking.
    EXPECT_EQ(interaction.endsOutsideAChoice, 0u);
    EXPECT_FALSE(manager().isPickingLayer());
    struct Case {
        const char* name;
        bool ok;
        std::int32_t layerChoice;
        std::size_t elementsAdded;
    };
    // Index 2 is the first layer in the panel, the top one of twelve, and its number counted from
    // the bottom is 12. After Cancel the record still has the -99 it was given.
    const Case cases[] = {
        {"OK: the top layer, chosen at first", true, 12, 1},
        {"Cancel: nothing dropped", false, -99, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVDropTargetInfo info = QVDragManager::pasteDropInfo();
        info.parent = layer;
        info.dropLocation = 1;
        info.layerChoice = -99;
        ASSERT_EQ(manager().validateDrop(board, &info), kQVDragOpCopy);
        ASSERT_EQ(manager().mainTexts().size(), 3u);
        manager().draggingUpdated(board, &info, 10, 20, kQVDragOpCopy);
        // Filled in during the press, the only moment when the picking state is true; before and
        // after the call it has to be false.
        bool pickingDuringPress = false;
        interaction.press = [&] {
            pickingDuringPress = manager().isPickingLayer();
            if (c.ok)
                manager().loadLayerDoOK(std::any());
            else
                manager().loadLayerDoCancel(std::any());
        };
        const std::size_t before = dropTestCount<QVImageElement>(scene);
        const std::size_t shownBefore = interaction.shown.size();
        // Called directly and not through the menu item, which gives access to its answer: true
        // when a layer was chosen and dropped, false after Cancel.
        EXPECT_EQ(manager()._pickLayer(), c.ok);
        scene->resetFlag(QVScene::kFlagDependenciesSuspended);
        EXPECT_TRUE(pickingDuringPress);
        EXPECT_FALSE(manager().isPickingLayer());
        ASSERT_EQ(interaction.shown.size(), shownBefore + 1);
        const rt::Choice& shown = interaction.shown.back();
        ASSERT_EQ(shown.items.size(), 14u) << "merged, all layers, then the twelve layers";
        // The index preselected by the manager, which is also the one OK returns. Merged and all
        // occupy 0 and 1, so 2 is the topmost layer.
        EXPECT_EQ(shown.selectedIndex, 2u) << "the top layer: the footage's layer count";
        EXPECT_EQ(shown.items[2], "Plate 12");
        ASSERT_TRUE(interaction.ended.has_value());
        EXPECT_EQ(*interaction.ended, c.ok);
        EXPECT_EQ(manager().dropMenuDropInfo()->layerChoice, c.layerChoice);
        EXPECT_EQ(dropTestCount<QVImageElement>(scene) - before, c.elementsAdded);
        // Ends the drag after each row, so that the next one begins with a new pending record.
        manager().draggingExited();
    }
    EXPECT_EQ(interaction.endsOutsideAChoice, 0u);
}

TEST_F(QVDragManagerTest, DroppingALightAsksWhetherTheSceneBecomes3D)
{
    DropWindowRequestsReset reset;
    addElement(layer, "Picture");
    struct Case {
        const char* name;
        int answer;
        bool result;
        std::size_t lightsAdded;
        bool threeD;
    };
    // The expected columns belong together: a cancelled question makes the drop answer false and
    // add nothing, while both other answers bring the light in and differ only in whether the
    // groups turn 3D.
    const Case cases[] = {
        {"cancelled: nothing changes", QVConvertSceneTo3DController::kCancel, false, 0, false},
        {"kept 2D: the light comes in, the groups stay", QVConvertSceneTo3DController::kKeep2D, true, 1, false},
        {"made 3D: the groups turn 3D first", QVConvertSceneTo3DController::kSwitchTo3D, true, 1, true},
    };
    const KWUUID lightClass = dropTestClassOf("QVLight_Factory");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A precondition for every row, since a scene with 3D groups leaves nothing to ask about.
        // The row that converts comes last, after the one that keeps the scene flat.
        ASSERT_FALSE(scene->has3DGroups());
        std::vector<int> types;
        // The first callback answers the question in place of a dialog and notes what it was asked
        // about. The second, for isolating a node, is not needed here and stays empty.
        manager().setDropWindowRequests({[&](QVScene&, int type) {
                                             types.push_back(type);
                                             return c.answer;
                                         },
                                         nullptr});
        QVPasteList list;
        list.append(new QVPasteEntry(make<QVLight>(lightClass, "Light"), nullptr, nullptr, KWString(), KWString(),
                                     kQVPasteEntryOwnsObject));
        const std::size_t lightsBefore = dropTestCount<QVLight>(scene);
        QVDropTargetInfo info = QVDragManager::pasteDropInfo();
        int completions = 0;
        // The caller holds the undo grouping, as the paste command does.
        window.getDocument()->beginUndoGroup(KWString("Undo Paste"));
        EXPECT_EQ(manager().performDrop(&list, &info, KWString("Undo Paste"), false, nullptr, nullptr,
                                        [&] {
                                            ++completions;
                                            // Does what a caller's completion does after a drop:
                                            // it gives the scene its dependencies back. It must
                                            // not be called when the question was cancelled, which
                                            // the count below checks.
                                            scene->resetFlag(QVScene::kFlagDependenciesSuspended);
                                        }),
                  c.result);
        // Closes the group opened before the drop and then the event group, so that this row's
        // work forms a finished step which the undo below can take back as a whole.
        window.getDocument()->endUndoGroup();
        undo().closeEventGroup();
        EXPECT_EQ(types, std::vector<int>{1}) << "asked once, about a light";
        EXPECT_EQ(dropTestCount<QVLight>(scene) - lightsBefore, c.lightsAdded);
        EXPECT_EQ(scene->has3DGroups(), c.threeD);
        EXPECT_EQ(completions, c.result ? 1 : 0);
        // In the cancelled row the completion did not run, so there the drop itself must have
        // cleared the flag.
        EXPECT_FALSE(scene->getFlags() & QVScene::kFlagDependenciesSuspended);
        if (c.threeD) {
            // The drop and the conversion undo together.
            undo().undo();
            EXPECT_FALSE(scene->has3DGroups());
            // Collects the names of the roots and of their direct children, because the light may
            // sit at either level. After the undo one light remains, the one the row before added;
            // the undone light and the 3D conversion are both gone.
            std::vector<std::string> all = namesIn(nullptr);
            for (QVSceneNode* root : scene->getRootNodes())
                for (const std::string& name : namesIn(root))
                    all.push_back(name);
            EXPECT_EQ(std::count(all.begin(), all.end(), std::string("Light")), 1) << "the light kept 2D is left";
        }
    }
}

TEST_F(QVDragManagerTest, AnElementDraggedWithinItsOwn3DSceneIsHandedToTheWindowToIsolate)
{
    DropWindowRequestsReset reset;
    QVImageElement* element = addElement(layer, "Picture");
    std::vector<QVSceneNode*> isolated;
    // Only the isolate callback is given this time. It receives the very node that is in the
    // scene, as the comparison with the element shows, and not a copy made by the drop.
    manager().setDropWindowRequests({nullptr, [&](QVSceneNode* node) { isolated.push_back(node); }});
    QVPasteList list;
    list.append(element->getPasteEntry(element->getRootChannel()));
    QVDropTargetInfo info = QVDragManager::pasteDropInfo();
    info.sceneHas3DObjects = true;
    // No completion is passed, and the drop must cope with the null.
    EXPECT_TRUE(manager().performDrop(&list, &info, KWString("Undo Drop"), false, nullptr, nullptr, nullptr));
    EXPECT_EQ(isolated, std::vector<QVSceneNode*>{element});
}

TEST_F(QVDragManagerTest, AFiltersKeysMadeForAnotherStartFollowItsCopy)
{
    const KWUUID filterClass = dropTestClassOf("QVPrimatteRT_Factory");
    struct Case {
        const char* name;
        CMTime offset;
        CMTime expectedKey;
    };
    // The extent starts at 2 s, a key sits at 3 s; the drop is at 0.
    const Case cases[] = {
        {"offset apart from the extent: the keys move by offset - start", CMTimeMake(0, 1), CMTimeMake(1, 1)},
        {"offset at the extent's start: the keys stay", CMTimeMake(2, 1), CMTimeMake(3, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVImageElement* picture = addElement(layer, "Picture");
        QVEffect* filter = theApp->createEffect(filterClass, KWString("Key"), 0);
        ASSERT_NE(filter, nullptr);
        QVChannelObjectRootBase* root = filter->getRootChannel();
        ASSERT_NE(root, nullptr);
        // The offset and the start of the extent are set apart on purpose. Keys move by offset
        // minus start: with 0 and 2 s that is -2 s, so the key at 3 s lands at 1 s; with 2 s and 2
        // s it is 0 and the key stays at 3 s.
        root->setTimeOffset(c.offset, true);
        root->setTimeExtent(KWTimeRange(CMTimeMake(2, 1), CMTimeMake(4, 1)), true);
        // The first animatable channel below the filter's root.
        QVChannel* keyed = nullptr;
        // Searches the channels level by level. Children of a folder are added at the end of the
        // vector while the loop runs, which is why it goes by index: growing a vector invalidates
        // its iterators.
        std::vector<QVChannelBase*> pending(root->getChildren().begin(), root->getChildren().end());
        std::size_t path = 0;
        for (std::size_t i = 0; i < pending.size() && !keyed; ++i) {
            if (auto* channel = dynamic_cast<QVChannel*>(pending[i]); channel && channel->getCurve()) {
                keyed = channel;
                // The position in the walk serves as the address of the channel. Source and copy
                // have the same structure, so the same position leads to the matching channel in
                // the copy.
                path = i;
            } else if (auto* folder = dynamic_cast<QVChannelFolder*>(pending[i])) {
                pending.insert(pending.end(), folder->getChildren().begin(), folder->getChildren().end());
            }
        }
        ASSERT_NE(keyed, nullptr);
        // The key is set after the offset and the extent, so neither of those calls can have moved
        // it; the count confirms that it is the only one.
        keyed->addKeypointAt(CMTimeMake(3, 1));
        ASSERT_EQ(keyed->getNumberOfKeyframes(), 1u);

        QVPasteList list;
        list.append(new QVPasteEntry(filter, nullptr, nullptr, KWString(), KWString(), kQVPasteEntryOwnsObject));
        QVDropTargetInfo info = QVDragManager::pasteDropInfo();
        // Keeps the given drop time of zero, so that the scene's current time does not enter into
        // the expected key.
        info.targetKinds |= kQVDropKeepsDropTime;
        info.dropTime = kCMTimeZero;
        info.parent = layer;
        info.target = picture;
        info.dropLocation = 1;
        std::vector<QVObjectManipulator*> added;
        EXPECT_TRUE(manager().performDrop(&list, &info, KWString("Undo Paste"), false, nullptr, &added, nullptr));
        ASSERT_EQ(picture->getEffects().size(), 1u);
        QVEffect* copy = picture->getEffects().front();
        // The same channel, found along the same walk in the copy.
        std::vector<QVChannelBase*> copyPending(copy->getRootChannel()->getChildren().begin(),
                                                copy->getRootChannel()->getChildren().end());
        // Repeats the walk in the copy but stops at the noted position, since only the entries up
        // to there are needed. The assertion below guards the access in case the copy has fewer
        // channels.
        for (std::size_t i = 0; i < copyPending.size() && i < path; ++i)
            if (auto* folder = dynamic_cast<QVChannelFolder*>(copyPending[i]);
                folder && !dynamic_cast<QVChannel*>(copyPending[i]))
                copyPending.insert(copyPending.end(), folder->getChildren().begin(), folder->getChildren().end());
        ASSERT_LT(path, copyPending.size());
        auto* copyKeyed = dynamic_cast<QVChannel*>(copyPending[path]);
        ASSERT_NE(copyKeyed, nullptr);
        ASSERT_NE(copyKeyed->getCurve(), nullptr);
        // The curve has one key, so its earliest key time is that key. The failure message prints
        // the time in seconds.
        CMTime first = kCMTimeInvalid;
        ASSERT_TRUE(copyKeyed->getCurve()->getKeyframeMinTime(first));
        EXPECT_EQ(CMTimeCompare(first, c.expectedKey), 0) << CMTimeGetSeconds(first);
        // The shift must have been made on the copy: the filter on the board still has its key at
        // 3 s, ready for another paste.
        CMTime source = kCMTimeInvalid;
        ASSERT_TRUE(keyed->getCurve()->getKeyframeMinTime(source));
        EXPECT_EQ(CMTimeCompare(source, CMTimeMake(3, 1)), 0) << "the board's filter keeps its keys";
    }
}

TEST_F(QVDragManagerTest, MediaThatCannotBeUsedIsNamedOrLookedFor)
{
    rt::ScriptedInteraction interaction;
    rt::Interaction::install(&interaction);
    struct Uninstall {
        ~Uninstall() { rt::Interaction::install(nullptr); }
    } uninstall;
    struct Case {
        const char* name;
        std::uint32_t footageFlags;
        bool intoSceneNode;
        std::size_t alerts;
        std::size_t footageRecorded;
        std::size_t footageAdded;
    };
    // Neither footage has been opened, so neither has media. The flags and the record decide: in
    // the first row the user is told by an alert and nothing is added, in the second the footage
    // is added and also recorded, so that a search for its file can follow.
    const Case cases[] = {
        {"footage without media: named in the import alert, nothing added", kQVPasteEntryOwnsObject, false, 1, 0, 0},
        {"a media item whose file is missing: recorded for the search, no alert", kQVPasteEntryOwnsObject | 0x2,
         true, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t alertsBefore = interaction.alerts().size();
        QVPasteList list;
        list.append(new QVPasteEntry(make<QVFootage>(kFootageClass, "Offline Clip"), nullptr, nullptr, KWString(),
                                     KWString(), c.footageFlags));
        // A usable element goes along in both rows, so the drop as a whole succeeds and the
        // unusable footage is only left out or recorded.
        list.append(new QVPasteEntry(make<QVImageElement>(kImageElementClass, "Beside"), nullptr, nullptr, KWString(),
                                     KWString(), kQVPasteEntryOwnsObject));
        const std::size_t footageBefore = dropTestCount<QVFootage>(scene);
        QVDropTargetInfo info = QVDragManager::pasteDropInfo();
        info.intoSceneNode = c.intoSceneNode;
        EXPECT_TRUE(manager().performDrop(&list, &info, KWString("Undo Paste"), false, nullptr, nullptr, nullptr));
        ASSERT_EQ(interaction.alerts().size() - alertsBefore, c.alerts);
        if (c.alerts) {
            // Looks for the name inside the text instead of comparing all of it, so the wording
            // around it is free to change.
            EXPECT_NE(interaction.alerts().back().informativeText.find("Offline Clip"), std::string::npos);
        }
        // The record belongs to the caller, and the drop adds the footage with missing files to
        // it. The caller reads it after the drop.
        EXPECT_EQ(info.footage.size(), c.footageRecorded);
        EXPECT_EQ(dropTestCount<QVFootage>(scene) - footageBefore, c.footageAdded);
    }
}

TEST_F(QVDragManagerTest, FootageThatNeedsThe32BitMediaFrameworkIsNamedInItsAlertAfterTheDrop)
{
    rt::ScriptedInteraction interaction;
    rt::Interaction::install(&interaction);
    struct Uninstall {
        ~Uninstall() { rt::Interaction::install(nullptr); }
    } uninstall;
    const KWURL url{KWString("drag-old-codec.mov")};
    auto clip = std::make_shared<FLTestClip>(url);
    clip->setVideo(8, 8, 30);
    FLMediaManager::getInstance().registerClip(url, clip);
    struct Unregister {
        KWURL u;
        ~Unregister() { FLMediaManager::getInstance().unregisterClip(u); }
    } unregister{url};
    struct Case {
        const char* name;
        bool needs32Bit;
        std::size_t alerts;
    };
    const Case cases[] = {
        {"needs the 32-bit framework: the alert names the file, the footage still comes in", true, 1},
        {"any other footage: no alert", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* footage = make<QVFootage>(kFootageClass, "drag-old-codec.mov");
        ASSERT_EQ(footage->openURL(url), 0);
        // The need is declared on the footage, so the clip itself can stay an ordinary one, and
        // the two rows differ in nothing else.
        footage->setRequires32BitQT(c.needs32Bit);
        QVPasteList list;
        list.append(new QVPasteEntry(footage, nullptr, nullptr, KWString(), KWString(), kQVPasteEntryOwnsObject));
        const std::size_t alertsBefore = interaction.alerts().size();
        const std::size_t footageBefore = dropTestCount<QVFootage>(scene);
        QVDropTargetInfo info = QVDragManager::pasteDropInfo();
        EXPECT_TRUE(manager().performDrop(&list, &info, KWString("Undo Paste"), false, nullptr, nullptr, nullptr));
        scene->resetFlag(QVScene::kFlagDependenciesSuspended);
        ASSERT_EQ(interaction.alerts().size() - alertsBefore, c.alerts);
        // The alert is a notice and no refusal: one footage is added in both rows.
        EXPECT_EQ(dropTestCount<QVFootage>(scene) - footageBefore, 1u);
        if (c.alerts) {
            const rt::Alert& alert = interaction.alerts().back();
            // The message is compared in full with the localized string, the detail text only for
            // the file's name.
            EXPECT_EQ(alert.message, QVLocalizedUTF8("32-bit QuickTime Alert Message"));
            EXPECT_NE(alert.informativeText.find("drag-old-codec.mov"), std::string::npos);
        }
    }
}

TEST_F(QVDragManagerTest, ClipsGoIntoThe360LayerByTheirFlagOrInA360ProjectByTheirTwoToOneShape)
{
    auto* threeSixty = addLayer("360 Layer");
    threeSixty->setDimensionType(QVGroup::kDimension360, false);
    // The clips are sent to the group the scene reports here, so the test first makes sure that
    // this is the one it counts in.
    ASSERT_EQ(scene->getFirst360LayerGroup(), threeSixty->getInstanceID());
    struct Case {
        const char* name;
        std::uint32_t width, height;
        double pixelAspect;
        bool project360;
        bool into360;
    };
    // The shape is the width times the pixel aspect over the height. 64 / 32 is 2. 48 x 4/3 is 64,
    // and over 32 that is 2 again. 64 / 36 is about 1.78 and does not count. The last row has the
    // right shape but the project is flat, so the clip stays outside.
    const Case cases[] = {
        {"2:1 in a 360 project", 64, 32, 1.0, true, true},
        {"2:1 through its pixel shape", 48, 32, 4.0 / 3.0, true, true},
        {"16:9 in a 360 project", 64, 36, 1.0, true, false},
        {"2:1 in a flat project", 64, 32, 1.0, false, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene->getSettings().set360ProjectMode(c.project360 ? 1 : 0);
        // A new name for each row, so that a clip of another shape is never looked up under a URL
        // an earlier row used.
        const std::string file = "drag-shape-" + std::to_string(n++) + ".mov";
        const KWURL url{KWString(file)};
        auto clip = std::make_shared<FLTestClip>(url);
        clip->setVideo(c.width, c.height, 30);
        clip->setPixelAspectRatio(c.pixelAspect);
        FLMediaManager::getInstance().registerClip(url, clip);
        auto* footage = make<QVFootage>(kFootageClass, file.c_str());
        ASSERT_EQ(footage->openURL(url), 0);
        QVPasteList list;
        list.append(new QVPasteEntry(footage, nullptr, nullptr, KWString(), KWString(), kQVPasteEntryOwnsObject));
        const std::size_t inside = threeSixty->descendantList().size();
        QVDropTargetInfo info = QVDragManager::pasteDropInfo();
        // The record asks for the flat layer. A clip that turns up in the 360 group was sent there
        // by the drop itself.
        info.parent = layer;
        EXPECT_TRUE(manager().performDrop(&list, &info, KWString("Undo Paste"), false, nullptr, nullptr, nullptr));
        scene->resetFlag(QVScene::kFlagDependenciesSuspended);
        EXPECT_EQ(threeSixty->descendantList().size() - inside, c.into360 ? 1u : 0u);
        FLMediaManager::getInstance().unregisterClip(url);
    }
    scene->getSettings().set360ProjectMode(0);
}

TEST_F(QVDragManagerTest, AFootageLayerHandsItsFootageToTheSceneAndGoes)
{
    const KWUUID layerClass = dropTestClassOf("QVFootageLayer_Factory");
    auto* media = make<QVFootageLayer>(layerClass, "Layered File");
    ASSERT_NE(media, nullptr);
    // The two footage nodes are made without opening a file, so both count as missing media after
    // the drop.
    for (const char* name : {"Background", "Foreground"})
        media->addDescendantBefore(make<QVFootage>(kFootageClass, name), nullptr);
    QVPasteList list;
    list.append(new QVPasteEntry(media, nullptr, nullptr, KWString(), KWString(), kQVPasteEntryOwnsObject));
    const std::size_t footageBefore = dropTestCount<QVFootage>(scene);
    QVDropTargetInfo info = QVDragManager::pasteDropInfo();
    // The same setting as in the row above where missing media is recorded instead of reported by
    // an alert.
    info.intoSceneNode = true;
    std::vector<QVObjectManipulator*> added;
    EXPECT_TRUE(manager().performDrop(&list, &info, KWString("Undo Paste"), false, nullptr, &added, nullptr));
    EXPECT_EQ(dropTestCount<QVFootage>(scene) - footageBefore, 2u);
    for (auto it = scene->begin_t<QVFootageLayer>(); it != scene->end_t<QVFootageLayer>(); ++it)
        EXPECT_NE((*it)->getName().toUTF8(), "Layered File") << "the layer itself is not added";
    std::vector<std::string> names;
    for (QVObjectManipulator* object : added)
        names.push_back(object->getName().toUTF8());
    // The drop reports the footage that went into the scene, in the order it has in the layer, and
    // not the layer that carried it.
    EXPECT_EQ(names, (std::vector<std::string>{"Background", "Foreground"}));
    EXPECT_EQ(info.footage.size(), 2u) << "both files are missing";
    // The scene received copies. The board's layer keeps its two children, so the same list can be
    // dropped again.
    EXPECT_EQ(media->numberOfDescendants(), 2u) << "the board's layer keeps its footage";
}

TEST_F(QVDragManagerTest, AShapeDroppedFromTheListLendsItsLookToAShapeAndMasksAnElement)
{
    const KWUUID shapeClass = dropTestClassOf("QVRotoshape_Factory");
    struct Case {
        const char* name;
        bool ontoShape;
    };
    const Case cases[] = {
        {"onto a shape: the target takes the look, the copy goes", true},
        {"onto an element: the copy becomes the element's mask", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVSceneNode* target = nullptr;
        if (c.ontoShape) {
            auto* shape = make<QVRotoshape>(shapeClass, "Target Shape");
            layer->addDescendantBefore(shape, nullptr);
            target = shape;
        } else {
            target = addElement(layer, "Target Picture");
        }
        // Taken after the target is in place, so the list already contains it. An equal list
        // afterwards means that the dragged shape was not added as a sibling.
        const std::vector<std::string> before = namesIn(layer);
        QVPasteList list;
        list.append(new QVPasteEntry(make<QVRotoshape>(shapeClass, "Dragged Shape"), nullptr, nullptr, KWString(),
                                     KWString(), kQVPasteEntryOwnsObject));
        QVDropTargetInfo info = QVDragManager::pasteDropInfo();
        info.parent = layer;
        info.target = target;
        info.dropLocation = 1;
        info.fromLayerList = true;
        std::vector<QVObjectManipulator*> added;
        EXPECT_TRUE(manager().performDrop(&list, &info, KWString("Undo Drop"), false, nullptr, &added, nullptr));
        EXPECT_EQ(namesIn(layer), before) << "nothing new beside the target";
        ASSERT_EQ(added.size(), 1u);
        // Filled only if the target is an element that can have masks; otherwise it stays empty,
        // which is what the shape's row expects.
        std::vector<QVSceneNode*> masks;
        if (auto* element = dynamic_cast<QVElement*>(target))
            element->getMasks(masks);
        if (c.ontoShape) {
            // The two rows report different things: for a shape the target, because it took over
            // the look and the copy was discarded, and for an element the new mask, which is the
            // copy itself.
            EXPECT_EQ(added.front(), target) << "the target is what changed";
            EXPECT_TRUE(masks.empty());
        } else {
            ASSERT_EQ(masks.size(), 1u);
            EXPECT_EQ(masks.front(), added.front());
            EXPECT_TRUE(masks.front()->isMask());
        }
    }
}

TEST_F(QVDragManagerTest, TheShapeDropMenusItemsSetBothConversionsWhateverTheRecordCameWith)
{
    const KWUUID shapeClass = dropTestClassOf("QVRotoshape_Factory");
    QVDragManager::DropMenuPresenter presenter;
    presenter.menuIsDue = [] { return true; };
    presenter.show = [](double, double, const std::any&, std::size_t) {};
    manager().setDropMenuPresenter(presenter);
    struct Reset {
        ~Reset()
        {
            QVDragManager::dragManager().clearDropMenu();
            QVDragManager::dragManager().setDropMenuPresenter({});
        }
    } reset;
    struct Case {
        const char* name;
        bool shapeToMaskBefore, maskToShapeBefore;
        std::size_t item; // 0 copy the shape, 1 copy it as a mask
        bool shapeToMask, maskToShape;
    };
    // The columns before the item are what the record asked for, those after it what the choice
    // must leave. The first item clears both conversions, the second sets shape to mask and clears
    // the opposite one, whatever was there before.
    const Case cases[] = {
        {"copy the shape, the record asking for both conversions", true, true, 0, false, false},
        {"copy the shape, the record asking to make a mask", true, false, 0, false, false},
        {"copy as a mask, the record asking for the other way", false, true, 1, true, false},
        {"copy as a mask, a plain record", false, false, 1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rt::Pasteboard board("shape-drop-menu");
        {
            QVPasteList list;
            list.append(new QVPasteEntry(make<QVRotoshape>(shapeClass, "Dragged Shape"), nullptr, nullptr, KWString(),
                                         KWString(), kQVPasteEntryOwnsObject));
            ASSERT_TRUE(list.writeToPasteboard(board));
        }
        QVDropTargetInfo info = QVDragManager::pasteDropInfo();
        info.parent = layer;
        info.target = layer;
        info.dropLocation = 1;
        info.fromLayerList = true;
        info.convertShapeToMask = c.shapeToMaskBefore;
        info.convertMaskToShape = c.maskToShapeBefore;
        // Besides the answer, the validation builds the menu of two items that the choice below
        // picks from by index.
        ASSERT_NE(manager().validateDrop(board, &info), 0u);
        ASSERT_EQ(manager().mainTexts().size(), 2u) << "the shape item and the mask item";
        manager().draggingUpdated(board, &info, 10, 20, kQVDragOpCopy);
        ASSERT_NE(manager().dropMenuDropInfo(), nullptr);
        manager().chooseDropMenuItem(c.item);
        scene->resetFlag(QVScene::kFlagDependenciesSuspended);
        // Read from the manager's pending record. The choice changes that copy, not the info the
        // test filled in.
        EXPECT_EQ(manager().dropMenuDropInfo()->convertShapeToMask, c.shapeToMask);
        EXPECT_EQ(manager().dropMenuDropInfo()->convertMaskToShape, c.maskToShape);
        manager().draggingExited();
        manager().clearDropMenu();
    }
}

// The shape menu's actions called by name: copying keeps what was dragged
// (a shape or a mask) whatever the record asked before, the plain drop
// keeps the record as it stands; each performs the drop once.
TEST_F(QVDragManagerTest, CopyShapeCopyMaskAndTheQualifiedDropEachDropTheShapeOnceAsTheirRecordSays)
{
    const KWUUID shapeClass = dropTestClassOf("QVRotoshape_Factory");
    QVDragManager::DropMenuPresenter presenter;
    presenter.menuIsDue = [] { return true; };
    presenter.show = [](double, double, const std::any&, std::size_t) {};
    manager().setDropMenuPresenter(presenter);
    struct Reset {
        ~Reset()
        {
            QVDragManager::dragManager().clearDropMenu();
            QVDragManager::dragManager().setDropMenuPresenter({});
        }
    } reset;
    // Counts shapes by whether they are masks, and only those with the dragged name. Shapes
    // dropped by earlier rows stay in the scene, so each row compares with the counts taken just
    // before its action.
    auto shapesIn = [&](bool masks) {
        std::size_t count = 0;
        for (auto it = scene->begin_t<QVRotoshape>(); it != scene->end_t<QVRotoshape>(); ++it)
            if ((*it)->isMask() == masks && (*it)->getName().toUTF8() == "Dragged")
                ++count;
        return count;
    };
    enum class Action { copyShape, copyMask, qualifiedDrop };
    struct Case {
        const char* name;
        bool draggedMask;
        bool shapeToMaskBefore, maskToShapeBefore;
        Action action;
        bool shapeToMask, maskToShape;
        bool arrivesAsMask;
    };
    // The two copy actions end with both conversions off, so the shape arrives as what it was when
    // dragged. The qualified drop uses the record as it is: in the third row an ordinary shape
    // arrives as a mask because the record asks for it.
    const Case cases[] = {
        {"copyShape: a record asking for a mask drops a shape", false, true, false, Action::copyShape, false, false,
         false},
        {"copyMask: a record asking for a shape drops the mask", true, false, true, Action::copyMask, false, false,
         true},
        {"the qualified drop keeps the record's conversion", false, true, false, Action::qualifiedDrop, true, false,
         true},
        {"the qualified drop of a plain record", false, false, false, Action::qualifiedDrop, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rt::Pasteboard board("named-shape-drop-menu");
        {
            auto* dragged = make<QVRotoshape>(shapeClass, "Dragged");
            if (c.draggedMask)
                dragged->setIsMask();
            QVPasteList list;
            list.append(new QVPasteEntry(dragged, nullptr, nullptr, KWString(), KWString(), kQVPasteEntryOwnsObject));
            ASSERT_TRUE(list.writeToPasteboard(board));
        }
        QVDropTargetInfo info = QVDragManager::pasteDropInfo();
        info.parent = layer;
        info.target = layer;
        info.dropLocation = 1;
        info.fromLayerList = true;
        ASSERT_NE(manager().validateDrop(board, &info), 0u);
        ASSERT_EQ(manager().mainTexts().size(), 2u);
        manager().draggingUpdated(board, &info, 10, 20, kQVDragOpCopy);
        // The conversions are written into the manager's own record after the drag was announced,
        // since a change to info would no longer reach it. The same pointer is read after the
        // action to see what the action left there.
        QVDropTargetInfo* pending = manager().dropMenuDropInfo();
        ASSERT_NE(pending, nullptr);
        pending->convertShapeToMask = c.shapeToMaskBefore;
        pending->convertMaskToShape = c.maskToShapeBefore;
        const std::size_t shapesBefore = shapesIn(false), masksBefore = shapesIn(true);
        bool dropped = false;
        // The actions are called directly, without a menu item, and each answers whether it
        // dropped something. The counts below show that this happened exactly once.
        switch (c.action) {
        case Action::copyShape: dropped = manager()._copyShape(); break;
        case Action::copyMask: dropped = manager()._copyMask(); break;
        case Action::qualifiedDrop: dropped = manager()._qualifiedDrop(std::any()); break;
        }
        scene->resetFlag(QVScene::kFlagDependenciesSuspended);
        EXPECT_TRUE(dropped);
        EXPECT_EQ(pending->convertShapeToMask, c.shapeToMask);
        EXPECT_EQ(pending->convertMaskToShape, c.maskToShape);
        EXPECT_EQ(shapesIn(true) - masksBefore, c.arrivesAsMask ? 1u : 0u);
        EXPECT_EQ(shapesIn(false) - shapesBefore, c.arrivesAsMask ? 0u : 1u);
        manager().draggingExited();
        manager().clearDropMenu();
    }
    // With no drop pending there is nothing to perform.
    manager().setDropMenuPasteboard(nullptr);
    // The board was just set to null, which means that no drop is pending; the action must answer
    // false instead of using the record that is left.
    EXPECT_FALSE(manager()._qualifiedDrop(std::any()));
}

TEST_F(QVDragManagerTest, AnAddedGeneratorKeepsToTheScenesRangeAndStartsUnscaled)
{
    const KWUUID generatorClass = dropTestClassOf("QVGradientGenerator_Factory");
    auto* generator = make<QVImageGenerator>(generatorClass, "Gradient");
    ASSERT_NE(generator, nullptr);
    const KWTimeRange sceneRange = scene->getTimeRange();
    // The extent is made 5 s longer than the scene, and the scale is set to 2 by 3. Both must be
    // corrected on the copy: the length is cut to the scene's duration and the scale goes back to
    // 1.
    place(generator, kCMTimeZero, KW_CMTimeSaferAdd(sceneRange.duration, CMTimeMake(5, 1)));
    generator->setScale(2, 3, 1, kCMTimeZero);
    QVPasteList list;
    list.append(new QVPasteEntry(generator, nullptr, nullptr, KWString(), KWString(), kQVPasteEntryOwnsObject));
    QVDropTargetInfo info = QVDragManager::pasteDropInfo();
    info.parent = layer;
    std::vector<QVObjectManipulator*> added;
    EXPECT_TRUE(manager().performDrop(&list, &info, KWString("Undo Paste"), false, nullptr, &added, nullptr));
    ASSERT_EQ(added.size(), 1u);
    auto* copy = dynamic_cast<QVImageGenerator*>(added.front());
    ASSERT_NE(copy, nullptr);
    const KWTimeRange extent = copy->getRootChannel()->getTimeExtent();
    // Start and duration are both compared with the range read before the drop, so the test holds
    // for any scene length.
    EXPECT_EQ(CMTimeCompare(extent.start, sceneRange.start), 0);
    EXPECT_EQ(CMTimeCompare(extent.duration, sceneRange.duration), 0) << CMTimeGetSeconds(extent.duration);
    double x = 0, y = 0, z = 0;
    copy->getScale(&x, &y, &z, QVRenderState(scene->getCurrentTime()), false);
    EXPECT_DOUBLE_EQ(x, 1.0);
    EXPECT_DOUBLE_EQ(y, 1.0);
    EXPECT_DOUBLE_EQ(z, 1.0);
}

TEST_F(QVDragManagerTest, AnImageSequenceImportedAsStillsGivesOneLayerAFrameOneAfterAnother)
{
    const KWURL sequence{KWString("drag-stills/take[1-3].png")};
    // Collects the URLs as they are registered, the sequence first and then its frames. The struct
    // below refers to this vector, so it also removes those added after the first.
    std::vector<KWURL> registered{sequence};
    auto whole = std::make_shared<FLTestClip>(sequence);
    whole->setVideo(8, 8, 3);
    FLMediaManager::getInstance().registerClip(sequence, whole);
    // The frames are addressed by index from zero: the indices 0, 1 and 2 stand for take1.png,
    // take2.png and take3.png. Each needs a clip of its own, because the import opens the stills
    // one at a time.
    for (long index = 0; index < 3; ++index) {
        const KWURL frame = sequence.getURLforIndex(index);
        auto clip = std::make_shared<FLTestClip>(frame);
        clip->setVideo(8, 8, 1);
        FLMediaManager::getInstance().registerClip(frame, clip);
        registered.push_back(frame);
    }
    struct Unregister {
        std::vector<KWURL>& urls;
        ~Unregister()
        {
            for (const KWURL& url : urls)
                FLMediaManager::getInstance().unregisterClip(url);
        }
    } unregister{registered};
    auto* footage = make<QVFootage>(kFootageClass, "take");
    ASSERT_EQ(footage->openURL(sequence), 0);
    ASSERT_EQ(footage->getFrames(), 3u);
    QVPasteList list;
    list.append(new QVPasteEntry(footage, nullptr, nullptr, KWString(), KWString(), kQVPasteEntryOwnsObject));
    QVDropTargetInfo info = QVDragManager::pasteDropInfo();
    info.parent = layer;
    // Turns one footage of three frames into three footages of one frame. Together with sequential
    // they are laid out one after the other, beginning at the drop time of zero.
    info.importAsStills = true;
    info.sequential = true;
    info.targetKinds |= kQVDropKeepsDropTime;
    info.dropTime = kCMTimeZero;
    const std::size_t footageBefore = dropTestCount<QVFootage>(scene);
    std::vector<QVObjectManipulator*> added;
    EXPECT_TRUE(manager().performDrop(&list, &info, KWString("Undo Drop"), false, nullptr, &added, nullptr));
    // The sequence itself is no object of the scene: its copy is neither
    // listed nor kept.
    for (QVObjectManipulator* object : added)
        EXPECT_EQ(object->getScene(), scene);
    std::vector<std::string> stills;
    for (auto it = scene->begin_t<QVFootage>(); it != scene->end_t<QVFootage>(); ++it)
        stills.push_back((*it)->getName().toUTF8());
    // Three and not four: the sequence that was dropped is replaced by its stills and must not
    // stay in the scene beside them.
    EXPECT_EQ(dropTestCount<QVFootage>(scene) - footageBefore, 3u);
    for (const char* name : {"take1.png", "take2.png", "take3.png"})
        EXPECT_NE(std::find(stills.begin(), stills.end(), name), stills.end()) << name;
    // Each still's layer starts where the one before ends.
    std::vector<double> starts;
    // Collects the starts in seconds and sorts them. The first must be 0 and the two gaps equal,
    // which shows that the stills have one length and follow each other without tying the test to
    // that length.
    for (QVSceneNode* node : layer->descendantList())
        if (node)
            starts.push_back(CMTimeGetSeconds(node->getRootChannel()->getTimeExtent().start));
    ASSERT_EQ(starts.size(), 3u);
    std::sort(starts.begin(), starts.end());
    EXPECT_DOUBLE_EQ(starts[0], 0.0);
    EXPECT_GT(starts[1], starts[0]);
    EXPECT_DOUBLE_EQ(starts[2] - starts[1], starts[1] - starts[0]);
}

TEST_F(QVDragManagerTest, ReplacingAnElementsMediaRenamesItOnlyWhenNamedAfterItsFileAndAStillTakesTheStillDuration)
{
    const KWURL movieURL{KWString("drag-replace-old.mov")};
    const KWURL stillURL{KWString("drag-replace-new.png")};
    auto movie = std::make_shared<FLTestClip>(movieURL);
    movie->setVideo(8, 8, 60);
    auto still = std::make_shared<FLTestClip>(stillURL);
    still->setVideo(8, 8, 1);
    FLMediaManager::getInstance().registerClip(movieURL, movie);
    FLMediaManager::getInstance().registerClip(stillURL, still);
    struct Unregister {
        KWURL a, b;
        ~Unregister()
        {
            FLMediaManager::getInstance().unregisterClip(a);
            FLMediaManager::getInstance().unregisterClip(b);
        }
    } unregister{movieURL, stillURL};
    struct Case {
        const char* name;
        const char* elementName;
        const char* expectedName;
    };
    const Case cases[] = {
        {"named after its file: takes the new media's name", "drag-replace-old.mov", "drag-replace-new.png"},
        {"a name of its own stays", "Hero Shot", "Hero Shot"},
    };
    const QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    ASSERT_NE(preferences, nullptr);
    // Asked from the preferences with the scene's frame duration, so the expected length follows
    // the setting in force instead of being a number written here.
    const CMTime stillDuration = preferences->getDefaultStillDuration(scene->getFrameDuration());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVGroup* group = addLayer("Replace Layer");
        auto* old = make<QVFootage>(kFootageClass, "drag-replace-old.mov");
        ASSERT_EQ(old->openURL(movieURL), 0);
        // Builds the state before the replacement as the application does: the movie goes into the
        // layer and an element is made for it. The checks below make sure that this element really
        // shows the old footage.
        ASSERT_TRUE(scene->addFootageNode(old, group, KWVector2<float>(0.0f, 0.0f), true, QVScene::kFootageVisual,
                                          kCMTimeZero, kCMTimeNegativeInfinity, 0, nullptr, false, nullptr));
        ASSERT_EQ(group->descendantList().size(), 1u);
        auto* element = dynamic_cast<QVImageElement*>(group->descendantList().front());
        ASSERT_NE(element, nullptr);
        ASSERT_EQ(element->getFootage(), old);
        // Decides the row. An element still called after its file takes the name of the new file;
        // any other name is the user's own and must survive.
        element->setName(KWString(c.elementName), false);
        auto* replacement = make<QVFootage>(kFootageClass, "drag-replace-new.png");
        ASSERT_EQ(replacement->openURL(stillURL), 0);
        QVDropTargetInfo info = QVDragManager::pasteDropInfo();
        info.target = element;
        info.replace = true;
        manager().performReplace(replacement, &info);
        EXPECT_EQ(element->getFootage(), replacement);
        EXPECT_EQ(element->getName().toUTF8(), c.expectedName);
        // The movie ran for 60 frames and the still's clip has 1, so a match with the still
        // duration shows that neither length was simply kept.
        EXPECT_EQ(CMTimeCompare(element->getRootChannel()->getTimeExtent().duration, stillDuration), 0)
            << CMTimeGetSeconds(element->getRootChannel()->getTimeExtent().duration);
        EXPECT_FALSE(scene->getFlags() & QVScene::kFlagDependenciesSuspended);
    }
}

TEST_F(QVDragManagerTest, NewMediaWithSoundGivesAnElementWithoutLinkedSoundTracksOfItsOwnInTheSameStep)
{
    const KWURL oldURL{KWString("drag-sound-old.mov")};
    const KWURL newURL{KWString("drag-sound-new.mov")};
    auto silent = std::make_shared<FLTestClip>(oldURL);
    silent->setVideo(8, 8, 60);
    // The silent clip is registered once for both rows. The new one is registered inside the loop,
    // because its tracks differ from row to row under the same URL.
    FLMediaManager::getInstance().registerClip(oldURL, silent);
    struct Unregister {
        KWURL a, b;
        ~Unregister()
        {
            FLMediaManager::getInstance().unregisterClip(a);
            FLMediaManager::getInstance().unregisterClip(b);
        }
    } unregister{oldURL, newURL};
    using Track = FLTestClip::AudioTrack;
    using Channel = FLTestClip::AudioChannel;
    // What is expected of one audio track of the scene: its name, the file's track it plays, its
    // channel number and the side it is panned to.
    struct Made {
        std::string name;
        std::uint32_t track;
        std::uint32_t channel;
        int pan; // -1 the left end, 1 the right end, 0 neither
    };
    struct Case {
        const char* name;
        std::vector<Track> tracks;
        std::vector<Made> made;
    };
    // A single track becomes one scene track with channel 0, which stands for both its channels.
    // With two tracks the channels get a scene track each and are numbered through: 1 and 2 in the
    // first file track, then 3 in the second. A channel with a name adds it in brackets; the one
    // without keeps the plain file name.
    const Case cases[] = {
        {"one stereo track: one track for both channels",
         {Track{{Channel{"Left", kFLSpeakerLeft}, Channel{"Right", kFLSpeakerRight}}}},
         {{"drag-sound-new.mov", 0, 0, 0}}},
        {"two tracks: one track per channel, numbered across tracks, panned by speaker",
         {Track{{Channel{"Left", kFLSpeakerLeft}, Channel{"Right", kFLSpeakerRight}}}, Track{{Channel{"", 0}}}},
         {{"drag-sound-new.mov (Left)", 0, 1, -1}, {"drag-sound-new.mov (Right)", 0, 2, 1}, {"drag-sound-new.mov", 1, 3, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sound = std::make_shared<FLTestClip>(newURL);
        sound->setVideo(8, 8, 90);
        sound->setAudioTracks(c.tracks);
        FLMediaManager::getInstance().registerClip(newURL, sound);
        QVGroup* group = addLayer("Sound Layer");
        auto* old = make<QVFootage>(kFootageClass, "drag-sound-old.mov");
        ASSERT_EQ(old->openURL(oldURL), 0);
        ASSERT_TRUE(scene->addFootageNode(old, group, KWVector2<float>(0.0f, 0.0f), true, QVScene::kFootageVisual,
                                          kCMTimeZero, kCMTimeNegativeInfinity, 0, nullptr, false, nullptr));
        auto* element = dynamic_cast<QVImageElement*>(group->descendantList().front());
        ASSERT_NE(element, nullptr);
        auto* replacement = make<QVFootage>(kFootageClass, "drag-sound-new.mov");
        ASSERT_EQ(replacement->openURL(newURL), 0);
        // Filters by the new footage, so that neither the master track nor the tracks of another
        // row are counted. It is a function because it runs again after the undo.
        auto tracksOf = [&] {
            std::vector<QVAudioTrack*> tracks;
            for (auto it = scene->begin_t<QVAudioTrack>(); it != scene->end_t<QVAudioTrack>(); ++it)
                if (!dynamic_cast<QVAudioMasterTrack*>(*it) && (*it)->getFootage() == replacement)
                    tracks.push_back(*it);
            return tracks;
        };
        // Empties the history, so that the step on top is the replacement's and the undo below has
        // nothing else to take back.
        undo().removeAllActions();
        QVDropTargetInfo info = QVDragManager::pasteDropInfo();
        info.target = element;
        info.replace = true;
        manager().performReplace(replacement, &info);
        EXPECT_EQ(lastUndoName(), localized("Undo Footage Replace"));
        ASSERT_EQ(element->getFootage(), replacement);
        const std::vector<QVAudioTrack*> tracks = tracksOf();
        ASSERT_EQ(tracks.size(), c.made.size());
        const KWTimeRange placed = element->getRootChannel()->getTimeExtent();
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            SCOPED_TRACE(c.made[i].name);
            QVAudioTrack* made = tracks[i];
            EXPECT_EQ(made->getName().toUTF8(), c.made[i].name);
            EXPECT_EQ(made->getTrackID(), c.made[i].track);
            EXPECT_EQ(made->getChannelID(), c.made[i].channel);
            const double pan = made->getPan(scene->getCurrentTime());
            // The ends are asked from the pan channel and not written as numbers, so the test
            // holds whatever range the channel has.
            const double expected = c.made[i].pan < 0   ? made->getPanChannel().getMin()
                                    : c.made[i].pan > 0 ? made->getPanChannel().getMax()
                                                        : 0.0;
            EXPECT_DOUBLE_EQ(pan, expected);
            // The new tracks start and end with the element, and the links are entered on both
            // sides, so that picture and sound can be found from either one.
            EXPECT_TRUE(made->getRootChannel()->getTimeExtent() == placed) << "timed like the element";
            EXPECT_EQ(made->getLinkedIDs(), std::vector<std::uint32_t>{element->getInstanceID()});
            EXPECT_NE(std::find(element->getLinkedIDs().begin(), element->getLinkedIDs().end(), made->getInstanceID()),
                      element->getLinkedIDs().end());
        }
        // One step takes the new media and its tracks back.
        ASSERT_TRUE(undo().canUndo());
        // A single undo has to remove the tracks and give the old footage back. If the tracks were
        // a step of their own, one of the two checks below would fail.
        undo().undo();
        EXPECT_TRUE(tracksOf().empty());
        EXPECT_EQ(element->getFootage(), old);
        FLMediaManager::getInstance().unregisterClip(newURL);
    }
}

TEST_F(QVDragManagerTest, ALinkedAspectRatioWidgetIsNeverPastedASecondTime)
{
    auto* widget = make<QVRigWidgetAspectRatio>(dropTestClassOf("QVRigWidgetAspectRatio_Factory"), "Aspect Ratio");
    ASSERT_NE(widget, nullptr);
    // Noted before the drop, as the key under which the map must have an entry afterwards.
    const std::uint32_t pastedID = widget->getInstanceID();
    QVPasteList list;
    list.append(new QVPasteEntry(widget, nullptr, nullptr, KWString(), KWString(), kQVPasteEntryOwnsObject | 0x4));
    const std::vector<std::string> before = namesIn(nullptr);
    QVDropTargetInfo info = QVDragManager::pasteDropInfo();
    std::map<std::uint32_t, std::uint32_t> idReMap;
    std::vector<QVObjectManipulator*> added;
    // Skipping the widget is not a failure: the drop answers true with nothing added. The map
    // still gets an entry for its identifier, so that other pasted objects that refer to it can be
    // pointed elsewhere.
    EXPECT_TRUE(manager().performDrop(&list, &info, KWString("Undo Paste"), false, &idReMap, &added, nullptr));
    EXPECT_TRUE(added.empty());
    EXPECT_EQ(namesIn(nullptr), before);
    EXPECT_EQ(idReMap.count(pastedID), 1u) << "references to it are mapped";
}

/// The conversion of dropped files, with the media library's open replaced
/// by one that opens registered test clips (and can be held).
TEST_F(QVDragManagerTest, AMenuChoiceThatDropsNothingRecordsNoUndoStepAndOneThatDropsRecordsOne)
{
    // A sequence whose frames cannot be opened one by one: imported whole it
    // gives a layer, imported as stills it gives nothing.
    const KWURL sequence{KWString("drag-empty-choice/shot[1-3].png")};
    // Only the sequence as a whole is registered. Its single frames are unknown to the media
    // manager, so the import as stills finds nothing to open.
    auto whole = std::make_shared<FLTestClip>(sequence);
    whole->setVideo(8, 8, 3);
    FLMediaManager::getInstance().registerClip(sequence, whole);
    struct Unregister {
        KWURL url;
        ~Unregister() { FLMediaManager::getInstance().unregisterClip(url); }
    } unregister{sequence};
    QVDragManager::DropMenuPresenter presenter;
    presenter.menuIsDue = [] { return true; };
    presenter.show = [](double, double, const std::any&, std::size_t) {};
    manager().setDropMenuPresenter(presenter);
    struct Reset {
        ~Reset()
        {
            QVDragManager::dragManager().clearDropMenu();
            QVDragManager::dragManager().setDropMenuPresenter({});
        }
    } reset;
    struct Case {
        const char* name;
        std::size_t item; // 0 the sequence, 1 its stills
        std::size_t steps;
        std::size_t layersAdded;
    };
    // The first and the last row make the same choice, but the last runs after a real drop. There
    // the name of the earlier step must stay on top, so an empty choice neither adds a step nor
    // renames the one before.
    const Case cases[] = {
        {"stills that cannot be opened", 1, 0, 0},
        {"the sequence as one layer", 0, 1, 1},
        {"stills again, after a real drop", 1, 0, 0},
    };
    // Closes whatever the setup left open, so that it cannot merge with the first row's drop and
    // upset the count.
    undo().closeEventGroup();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rt::Pasteboard board("empty-choice-drop-menu");
        {
            auto* footage = make<QVFootage>(kFootageClass, "shot");
            ASSERT_EQ(footage->openURL(sequence), 0);
            QVPasteList list;
            list.append(new QVPasteEntry(footage, nullptr, nullptr, KWString(), KWString(), kQVPasteEntryOwnsObject));
            ASSERT_TRUE(list.writeToPasteboard(board));
        }
        QVDropTargetInfo info = QVDragManager::pasteDropInfo();
        info.parent = layer;
        ASSERT_NE(manager().validateDrop(board, &info), 0u);
        ASSERT_EQ(manager().mainTexts().size(), 2u) << "the sequence item and the stills item";
        const std::size_t layersBefore = layer->descendantList().size();
        // Count and title are taken after the validation and before the choice, so the differences
        // below belong to the chosen item alone.
        const std::size_t stepsBefore = undo().undoCount();
        const std::string titleBefore = undo().undoActionName();
        manager().draggingUpdated(board, &info, 10, 20, kQVDragOpCopy);
        manager().chooseDropMenuItem(c.item);
        manager().draggingExited();
        // A step counts only once its group is closed, so this comes before the title and the
        // count are read.
        undo().closeEventGroup();
        const std::string title = undo().undoActionName();
        EXPECT_EQ(undo().undoCount() - stepsBefore, c.steps);
        EXPECT_EQ(layer->descendantList().size() - layersBefore, c.layersAdded);
        // Also holds for the choice that gave nothing: the drop has to release the scene even when
        // it added no object.
        EXPECT_FALSE(scene->testFlag(QVScene::kFlagDependenciesSuspended)) << "the drop finished";
        if (c.steps == 0) {
            EXPECT_EQ(title, titleBefore) << "Edit > Undo still names the step before";
        }
        manager().clearDropMenu();
    }
}

// The conversion opens files on a thread of its own, through an opener that can be replaced. The
// one installed here counts its calls and waits at a gate, so that a test can stop the thread
// inside an open, look at the manager from the main thread, and let it go on. Hold before the
// conversion starts; otherwise the thread may already be past the gate.
class QVDragConversionTest : public QVDragManagerTest {
protected:
    void SetUp() override
    {
        QVDragManagerTest::SetUp();
        for (const char* name : {"/media/one.mov", "/media/two.png"}) {
            auto clip = std::make_shared<FLTestClip>(KWURL(KWString(name)));
            clip->setVideo(8, 8, 1);
            FLMediaManager::getInstance().registerClip(KWURL(KWString(name)), clip);
        }
        // The lambda uses this fixture's mutex and counters, so it must be taken out of the
        // manager before the fixture goes, and not while the thread may still call it.
        manager().setConversionOpener([this](const KWURL& url, std::shared_ptr<FLClip>& clip) {
            std::unique_lock<std::mutex> lock(_mutex);
            ++_opens;
            _changed.notify_all();
            // The wait gives the mutex up while the gate is closed, which is what lets release()
            // and waitForOpens() in. The count was raised and announced before, so a test learns
            // that the thread has arrived although it is stopped here.
            _changed.wait(lock, [this] { return !_held; });
            return FLMediaManager::getInstance().open(url, clip);
        });
    }
    void TearDown() override
    {
        // The gate is opened first. With a thread still stopped in the opener, the wait below
        // could only run into its limit.
        release();
        rt::Pasteboard& board = files();
        // A test may have set a very short limit, which would make the wait here give up on a
        // thread that is still running.
        manager().setConversionWaitLimit(30000);
        manager().waitForConversionToComplete(board, false);
        board.clearContents();
        manager().convertPasteboard(board, false); // joins the finished thread, starts nothing
        // Comes after the join, since the opener refers to this fixture and the thread may call it
        // until then.
        manager().setConversionOpener(nullptr);
        for (const char* name : {"/media/one.mov", "/media/two.png"})
            FLMediaManager::getInstance().unregisterClip(KWURL(KWString(name)));
        QVDragManagerTest::TearDown();
    }
    static rt::Pasteboard& files()
    {
        // A single board for all the tests of this fixture. It outlives each of them, so its
        // contents are cleared in TearDown.
        static rt::Pasteboard board("files");
        return board;
    }
    void hold()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _held = true;
    }
    void release()
    {
        // The change is made under the mutex and then announced, so a thread that is just about to
        // wait cannot miss it.
        std::lock_guard<std::mutex> lock(_mutex);
        _held = false;
        _changed.notify_all();
    }
    /// Blocks until the opener was entered n times.
    void waitForOpens(int n)
    {
        // Tests for at least n and not for exactly n, so a thread that has already gone further
        // does not leave the caller waiting for ever.
        std::unique_lock<std::mutex> lock(_mutex);
        _changed.wait(lock, [&] { return _opens >= n; });
    }

    // Guards the two fields below, which the conversion thread and the test both use. The tests
    // read the counter without it only when the thread has finished or cannot be inside the
    // opener.
    std::mutex _mutex;
    std::condition_variable _changed;
    bool _held = false;
    int _opens = 0;
};

TEST_F(QVDragConversionTest, DroppedFilesBecomeAPasteListOfFootage)
{
    rt::Pasteboard& board = files();
    board.declareTypes({rt::Pasteboard::kTypeFileNames});
    // The names are separated by line breaks, one file to a line, so this stands for two dropped
    // files.
    board.setString("/media/one.mov\n/media/two.png", rt::Pasteboard::kTypeFileNames);
    // Closed before the start, so that the thread is certain to be still at work when the next
    // lines ask about it and try a second start.
    hold();
    manager().convertPasteboard(board, false);
    EXPECT_TRUE(manager().isConvertingPasteboard()) << "a wait right after the start sees it running";
    manager().convertPasteboard(board, false); // a second start while it runs does nothing
    release();
    manager().waitForConversionToComplete(board, false);
    // Two files, two opens. A second conversion started in between would have opened them again
    // and made it four.
    EXPECT_EQ(_opens, 2);
    EXPECT_FALSE(manager().isConvertingPasteboard());
    std::unique_ptr<QVPasteList> list = QVPasteList::CreateFromPasteboard(board);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->getEntries().size(), 2u);
    std::vector<std::string> names;
    for (const auto& entry : list->getEntries()) {
        auto* footage = dynamic_cast<QVFootage*>(entry->getInstance());
        ASSERT_NE(footage, nullptr);
        EXPECT_NE(footage->getClip(), nullptr);
        EXPECT_TRUE(entry->isOwnedByPasteboard());
        names.push_back(footage->getName().toUTF8());
        // The manager also keeps the identifiers of the footage it converted. Each footage on the
        // board has to be among them.
        const std::vector<std::uint32_t> converted = manager().convertedClips();
        EXPECT_NE(std::find(converted.begin(), converted.end(), footage->getInstanceID()), converted.end());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"one.mov", "two.png"}));
    EXPECT_TRUE(manager().isPastingOnlyFootage());
}

TEST_F(QVDragConversionTest, AClipTheLibraryOpensOnlyOnTheMainThreadIsMadeWithoutOneThenOpenedByTheWait)
{
    // The media library answers 12 off the main thread: the footage is made
    // without its clip there, and the wait opens it again on the main thread.
    const std::thread::id mainThread = std::this_thread::get_id();
    // Written from the conversion thread and read from this one, hence atomic. Counting the two
    // threads separately shows where each open was made.
    std::atomic<int> backgroundAnswers{0}, mainOpens{0};
    // Replaces the fixture's opener for this test, so hold() and the open counter have no effect
    // here. It tells the threads apart by their identifiers and hands out a clip only on the main
    // one.
    manager().setConversionOpener([&](const KWURL& url, std::shared_ptr<FLClip>& clip) -> std::int32_t {
        if (std::this_thread::get_id() != mainThread) {
            ++backgroundAnswers;
            return 12;
        }
        ++mainOpens;
        return FLMediaManager::getInstance().open(url, clip);
    });
    rt::Pasteboard& board = files();
    board.declareTypes({rt::Pasteboard::kTypeFileNames});
    board.setString("/media/one.mov", rt::Pasteboard::kTypeFileNames);
    manager().convertPasteboard(board, false);
    // Polls instead of calling the wait, because the wait would already open the clip on this
    // thread and hide the state in between.
    while (manager().isConvertingPasteboard())
        std::this_thread::yield();
    EXPECT_EQ(backgroundAnswers.load(), 1);
    {
        // Looks at the board after the background pass: the list and the footage are there, only
        // the clip is missing. The block ends the list before the wait changes what is on the
        // board.
        std::unique_ptr<QVPasteList> list = QVPasteList::CreateFromPasteboard(board);
        ASSERT_NE(list, nullptr) << "the footage is made all the same";
        ASSERT_EQ(list->getEntries().size(), 1u);
        auto* footage = dynamic_cast<QVFootage*>(list->getEntries().front()->getInstance());
        ASSERT_NE(footage, nullptr);
        EXPECT_EQ(footage->getClip(), nullptr) << "without its clip after the background pass";
    }
    // The thread has finished, so there is nothing left to wait for; the call is made for its
    // second task, opening on this thread what the other could not.
    manager().waitForConversionToComplete(board, false);
    EXPECT_GE(mainOpens.load(), 1) << "opened again on the main thread";
    std::unique_ptr<QVPasteList> list = QVPasteList::CreateFromPasteboard(board);
    ASSERT_NE(list, nullptr);
    ASSERT_FALSE(list->getEntries().empty());
    for (const auto& entry : list->getEntries()) {
        auto* footage = dynamic_cast<QVFootage*>(entry->getInstance());
        ASSERT_NE(footage, nullptr);
        EXPECT_NE(footage->getClip(), nullptr) << "with its clip after the wait";
        EXPECT_EQ(footage->getName().toUTF8(), "one.mov");
    }
    EXPECT_TRUE(manager().isPastingOnlyFootage());
}

TEST_F(QVDragConversionTest, AWaitThatGivesUpLeavesTheConversionsResultsUnused)
{
    rt::Pasteboard& board = files();
    board.declareTypes({rt::Pasteboard::kTypeFileNames});
    board.setString("/media/one.mov\n/media/two.png", rt::Pasteboard::kTypeFileNames);
    hold();
    manager().convertPasteboard(board, false);
    // Makes sure that the thread is stopped inside the first file when the wait gives up.
    // Otherwise the thread might not have begun, and the count of opens at the end would say
    // nothing.
    waitForOpens(1);
    // Very short, so that the wait ends while the gate is still closed. It is raised again before
    // the second wait, which has to last until the thread is done.
    manager().setConversionWaitLimit(5);
    manager().waitForConversionToComplete(board, false);
    EXPECT_TRUE(manager().isConvertingPasteboard()) << "the thread still runs";
    QVDropTargetInfo info = QVDragManager::pasteDropInfo();
    // The board must look empty to a validation while a conversion that was given up is still
    // running.
    EXPECT_EQ(manager().validateDrop(board, &info), 0u) << "nothing to drop from the conversion";
    release();
    manager().setConversionWaitLimit(30000);
    manager().waitForConversionToComplete(board, false);
    EXPECT_FALSE(manager().isConvertingPasteboard());
    // The cancellation takes effect when the thread comes out of the open it was stopped in: it
    // does not go on to the second file, and the one it had opened is not put on the board.
    EXPECT_EQ(QVPasteList::CreateFromPasteboard(board), nullptr) << "a cancelled conversion hands nothing over";
    EXPECT_EQ(_opens, 1) << "it stopped before the next file";
}

TEST_F(QVDragConversionTest, FootageOnTheBoardTakesItsOpenedClipOnTheMainThreadOnly)
{
    // A library file entry puts footage without a clip on the board; the
    // drag's validation reads that footage while the conversion opens it.
    rt::Pasteboard& board = files();
    // The node gets the path as its name and no clip, so the conversion later has both something
    // to open and a name to shorten.
    QVSceneNode* node = theApp->createSceneNode(qvChanRefClassID::kFootage, KWString("/media/two.png"), 0);
    auto* footage = dynamic_cast<QVFootage*>(node);
    ASSERT_NE(footage, nullptr);
    QVPasteList list;
    QVPasteEntry* entry = footage->getPasteEntry(footage->getRootChannel());
    ASSERT_NE(entry, nullptr);
    entry->setOwnedByPasteboard(true);
    list.append(entry);
    list.associateWithPasteboard(board);
    // The identifier and not the address is used to find the footage again, because the board's
    // list is read anew each time.
    const std::uint32_t id = footage->getInstanceID();
    // Goes through a new list made from the board and compares identifiers. It answers null if
    // there is no list or the footage is not in it, and the callers assert on that.
    auto boardFootage = [&]() -> QVFootage* {
        std::unique_ptr<QVPasteList> now = QVPasteList::CreateFromPasteboard(board);
        if (!now)
            return nullptr;
        for (const auto& each : now->getEntries())
            if (auto* found = each ? dynamic_cast<QVFootage*>(each->getInstance()) : nullptr)
                if (found->getInstanceID() == id)
                    return found;
        return nullptr;
    };

    hold();
    QVDropTargetInfo info = QVDragManager::pasteDropInfo();
    // Called for its effect: the validation starts the conversion, which the wait for the first
    // open confirms. The answer itself is not looked at.
    manager().validateDrop(board, &info);
    waitForOpens(1);
    release();
    // However far the thread got, nothing of the footage was written from it.
    while (manager().isConvertingPasteboard())
        std::this_thread::yield();
    QVFootage* waiting = boardFootage();
    ASSERT_NE(waiting, nullptr);
    // The thread has run to its end by now, and still the footage has neither its clip nor its
    // short name. Both are handed over later, on the thread that reads them.
    EXPECT_EQ(waiting->getClip(), nullptr) << "the conversion thread never sets a clip the main thread may be reading";
    EXPECT_EQ(waiting->getName().toUTF8(), "/media/two.png");

    // The next validation or the drop itself joins the thread and hands the clip over.
    manager().waitForConversionToComplete(board, false);
    QVFootage* converted = boardFootage();
    ASSERT_NE(converted, nullptr);
    // The wait joins the thread and sets the clip and the name together: "/media/two.png" becomes
    // "two.png". One open in all shows that the clip of the thread was used and the file not
    // opened a second time.
    EXPECT_NE(converted->getClip(), nullptr);
    EXPECT_EQ(converted->getName().toUTF8(), "two.png");
    EXPECT_EQ(_opens, 1);
}

TEST_F(QVDragConversionTest, TheStartWalksThePasteListForWhatItHoldsAndStopsAtFootageToOpen)
{
    // Each case is a paste list on the board: whether the thread starts and
    // the three "pasting only" answers the walk leaves.
    enum Kind { kLightNode, kCameraNode, kGroupNode, kAudio, kOpenedFootage, kFootageToOpen, kElement };
    struct Case {
        const char* name;
        std::vector<Kind> kinds;
        bool starts, onlyAudio, onlyLightsOrCameras, onlyFootage;
    };
    // The three answers start as true, and an object that does not fit clears them. A group clears
    // audio and footage but not lights or cameras. The walk ends at the first footage to open: in
    // the sixth row only the camera was seen, so its answer stays true despite the image behind
    // the footage, and in the last row nothing was seen, so all three stay true.
    const Case cases[] = {
        {"a light and a group", {kLightNode, kGroupNode}, false, false, true, false},
        {"a camera", {kCameraNode}, false, false, true, false},
        {"an audio track", {kAudio}, false, true, false, false},
        {"footage with its clip", {kOpenedFootage}, false, false, false, true},
        {"an image and a light", {kElement, kLightNode}, false, false, false, false},
        {"a camera, footage to open, then an image: the walk stops at the footage",
         {kCameraNode, kFootageToOpen, kElement}, true, false, true, false},
        {"footage to open first: nothing is cleared", {kFootageToOpen, kElement}, true, true, true, true},
    };
    // Opened through the media manager itself and not through the conversion's opener, so it does
    // not count as an open below.
    std::shared_ptr<FLClip> opened;
    ASSERT_EQ(FLMediaManager::getInstance().open(KWURL(KWString("/media/one.mov")), opened), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rt::Pasteboard& board = files();
        QVPasteList list;
        for (Kind kind : c.kinds) {
            QVSceneNode* node = nullptr;
            switch (kind) {
            case kLightNode: node = theApp->createSceneNode(qvChanRefClassID::kLight, KWString("Light"), 0); break;
            case kCameraNode: node = theApp->createSceneNode(qvChanRefClassID::kCamera, KWString("Camera"), 0); break;
            case kGroupNode: node = make<QVGroup>(kLayerClass, "Group"); break;
            case kAudio: node = theApp->createSceneNode(qvChanRefClassID::kAudioTrack, KWString("Voice"), 0); break;
            case kElement: node = make<QVImageElement>(kImageElementClass, "Image"); break;
            case kOpenedFootage:
            case kFootageToOpen: {
                node = theApp->createSceneNode(qvChanRefClassID::kFootage, KWString("/media/two.png"), 0);
                auto* footage = dynamic_cast<QVFootage*>(node);
                ASSERT_NE(footage, nullptr);
                // The one difference between the two kinds of footage: with a clip set there is
                // nothing to convert, without one the walk stops here and starts the thread.
                if (kind == kOpenedFootage)
                    footage->setClip(opened, false, true, false);
                break;
            }
            }
            ASSERT_NE(node, nullptr);
            QVPasteEntry* entry = node->getPasteEntry(node->getRootChannel());
            ASSERT_NE(entry, nullptr);
            entry->setOwnedByPasteboard(true);
            list.append(entry);
        }
        list.associateWithPasteboard(board);
        const int opensBefore = _opens;
        // Keeps a started thread at the gate, so that the question whether it is running has a
        // definite answer. A row that starts no thread is not affected.
        hold();
        manager().convertPasteboard(board, false);
        EXPECT_EQ(manager().isConvertingPasteboard(), c.starts);
        EXPECT_EQ(manager().isPastingOnlyAudioTracks(), c.onlyAudio);
        EXPECT_EQ(manager().isPastingOnlyLightsOrCameras(), c.onlyLightsOrCameras);
        EXPECT_EQ(manager().isPastingOnlyFootage(), c.onlyFootage);
        release();
        manager().waitForConversionToComplete(board, false);
        // At most one open in a row, since no list has more than one footage without a clip. The
        // image and the nodes around it are never passed to the opener.
        EXPECT_EQ(_opens - opensBefore, c.starts ? 1 : 0) << "only footage to open is opened";
        board.clearContents();
        manager().convertPasteboard(board, false); // joins the finished thread, starts nothing
    }
}

/// A clip that notes, each time its alpha format is guessed, whether the
/// application's lock is held meanwhile.
class AlphaGuessProbe : public FLTestClip {
public:
    using FLTestClip::FLTestClip;
    // Takes the place of the guess only to look at the lock first; the answer still comes from the
    // base class. If the lock could be taken, nobody held it, and it is given back at once so that
    // the probe does not change what it observes.
    std::int32_t guessAlphaFormat(std::int32_t layer, AlphaFormat& format) const override
    {
        if (theApp) {
            // The lock is not recursive: a try from the thread that holds it fails.
            if (theApp->lock.try_lock())
                theApp->lock.unlock();
            else
                ++guessesUnderLock;
        }
        return FLTestClip::guessAlphaFormat(layer, format);
    }
    // The guess is a const method, so the counter is mutable, and it is atomic because the
    // conversion may call it from its own thread.
    mutable std::atomic<int> guessesUnderLock{0};
};

TEST_F(QVDragConversionTest, TheAlphaOfConvertedFootageIsGuessedUnderTheApplicationsLock)
{
    ASSERT_NE(theApp, nullptr);
    // Not one of the two files the fixture registers, so the test registers it here and removes it
    // at its end.
    const KWURL url(KWString("/media/probe.png"));
    auto probe = std::make_shared<AlphaGuessProbe>(url);
    probe->setVideo(8, 8, 1);
    FLMediaManager::getInstance().registerClip(url, probe);
    rt::Pasteboard& board = files();
    board.declareTypes({rt::Pasteboard::kTypeFileNames});
    board.setString("/media/probe.png", rt::Pasteboard::kTypeFileNames);
    manager().convertPasteboard(board, false);
    manager().waitForConversionToComplete(board, false);
    // At least one guess, without fixing the number, since the footage may be asked more than once
    // on its way to the board.
    EXPECT_GE(probe->guessesUnderLock.load(), 1) << "the guess ran with the lock taken";
    // Tried from the main thread after the conversion is over. A success shows that the lock was
    // not left taken, and it has to be undone in the next line.
    EXPECT_TRUE(theApp->lock.try_lock()) << "and the lock is given back";
    theApp->lock.unlock();
    board.clearContents();
    FLMediaManager::getInstance().unregisterClip(url);
}

} // namespace
} // namespace qvcommandtest
