/*
 * Runs a QVScene and the objects in it through GoogleTest cases and compares the results with
 * exact values. The main fixture holds a scene of 1920 by 1080 at 30 frames a second without a
 * document; a derived fixture adds a small tree with known names. Walks over a tree are turned
 * into strings of names, so one comparison checks both content and order. Nodes come from plain
 * new and belong to the scene once they are added; a node taken out with removeRootNode belongs to
 * the caller again. Cases that point theApp at a local application reset it before that
 * application is destroyed.
 */
#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLockingGroup.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Behaviors/QVSimulationBehavior.h>
#include <Talvex/CompositorObject/QVCloneGenerator.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVFootageLayer.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVLayer.h>
#include <Talvex/CompositorObject/QVLockingElement.h>
#include <Talvex/CompositorObject/QVProjectNode.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/CompositorObject/QVTransformMath.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVExportSettings.h>
#include <Talvex/Document/QVPublishSettings.h>
#include <Talvex/Undo/QVSceneSettingsUndo.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/CompositorObject/QVStyle.h>
#include <Talvex/Effects/QVEffect.h>

#include <cmtime/CMTime.h>
#include <cmtime/KWTimeRange.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWVector3.h>
#include <kernwell/KWXMLReadStream.h>
#include <kernwell/KWString.h>
#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <Vantrix/VxSimpleCamera.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <limits>
#include <memory>
#include <set>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

// Accepts a null pointer and gives "null", so an empty slot shows up by name in a failed
// comparison instead of stopping the run.
std::string nameOf(const QVObjectManipulator* object)
{
    return object ? object->getName().toUTF8() : std::string("null");
}

// Joins the names met from first to last with single spaces. An empty range gives an empty string,
// which is how the tests state that a walk visits nothing.
template <class It>
std::string walk(It first, It last)
{
    std::string out;
    for (; first != last; ++first) {
        // The separator goes in front of every name but the first, so the result has no space at
        // either end and can be compared with a literal.
        if (!out.empty())
            out += ' ';
        out += nameOf(*first);
    }
    return out;
}

/// A footage layer that holds a node, for the walks that must not enter it.
class HoldingFootageLayer : public QVFootageLayer {
public:
    HoldingFootageLayer(QVFactory* factory, const KWString& name, std::uint32_t id)
        : QVFootageLayer(factory, name, id)
    {
    }
    // Takes back what hold() set up. This body runs before the base destructor, while the
    // descendant list and the root channel still exist.
    ~HoldingFootageLayer() override
    {
        for (QVSceneNode* node : _descendants) {
            // The node's channel leaves the layer's channel first, so the layer's channel does not
            // keep a child that is deleted a few lines below.
            getRootChannel()->removeDescendant(node->getRootChannel());
            // Owner and scene are cleared before the delete, so the dying node has no path through
            // them back to this half-destroyed layer.
            node->setOwner(nullptr);
            node->setScene(nullptr);
            delete node;
        }
        // The list still holds the pointers of the deleted nodes here. It is emptied so that the
        // base destructor cannot meet them.
        _descendants.clear();
    }
    // Takes ownership of the node and links it in three places: its owner pointer, the end of the
    // descendant list, and the end of the channel's children. List and channels must stay in the
    // same order, and the destructor undoes all three links.
    void hold(QVSceneNode* node)
    {
        node->setOwner(this);
        placeInList(_descendants, _descendants.end(), node);
        getRootChannel()->push_back(node->getRootChannel());
    }
};

class QVSceneTest : public ::testing::Test {
protected:
    // The body can already use the scene, since members are built before it runs. These values are
    // the base of the numbers in the tests: bounds of 1920 by 1080, and 30 frames a second for the
    // frame times.
    QVSceneTest()
    {
        QVSceneSettings& settings = scene.getSettings();
        settings.width = 1920;
        settings.height = 1080;
        settings.pixelAspectRatio = 1.0;
        settings.setFrameRate(30.0, false);
    }

    QVScene scene{nullptr};

    // Relies on the project node being the first root, a place it keeps even when another node is
    // added "before" it; RootPlacement checks that.
    QVSceneNode* project() { return scene.getRootNodes().front(); }

    // Creates a node of type T, appends it to the root nodes and returns it for the test to use.
    // The scene owns it from then on, so a test deletes it only after removeRootNode.
    template <class T>
    T* root(const char* name)
    {
        // The ID 0 asks for no particular ID: the object gets one of its own, which is why tests
        // read it back with getInstanceID().
        auto* node = new T(nullptr, name, 0);
        // A null reference node means the end of the list, so successive calls give roots in call
        // order.
        scene.addRootNodeBefore(node, nullptr);
        return node;
    }
};

// --- Registry -------------------------------------------------------------------------------------

TEST_F(QVSceneTest, ANewSceneHoldsOnlyTheProjectNode)
{
    ASSERT_EQ(scene.getRootNodes().size(), 1u);
    QVSceneNode* node = project();
    ASSERT_NE(dynamic_cast<QVProjectNode*>(node), nullptr);
    EXPECT_EQ(scene.getNode(node->getInstanceID()), node);
    // The next free ID must lie above the project node's, or the next object created would collide
    // with it.
    EXPECT_GE(QVChannelBase::nextID(), node->getInstanceID() + 1);
    EXPECT_EQ(scene.getRootChannel()->getID(), QVScene::kRootChannelID);
    ASSERT_EQ(scene.getRootChannel()->getNumberOfChildren(), 1u);
    // The scene keeps two parallel structures, nodes and channels. The project node has to be
    // present in both.
    EXPECT_EQ(scene.getRootChannel()->getChild(0), node->getRootChannel());
    EXPECT_FALSE(node->getRootChannel()->testFlag(kQVChannelFlagNameUnset));
    EXPECT_NE(scene.getRootChannel()->getTimeMarkers(), nullptr);
}

// Follows one map through growth, insertion below and between entries, a cached miss, and removal.
// The expected counts build on each other, so the order of the steps matters.
TEST(QVSceneNodeMap, LooksUpInsertsGrowsAndCachesMisses)
{
    QVScene::QVNodeMap map;
    EXPECT_EQ(map[0], nullptr);
    // getNode gives a position, not an object: the index at which the ID is or would be entered.
    // On an empty map that is 0 for any ID.
    EXPECT_EQ(map.getNode(5), 0);

    std::vector<std::unique_ptr<QVStyle>> objects;
    // 1,001 objects in ascending order, then one below all of them.
    for (std::uint32_t i = 0; i < 1001; ++i) {
        // IDs go up in steps of 2, from 4000000 to 4002000, which leaves odd IDs free for the
        // insert between two entries and for the miss below.
        objects.push_back(std::make_unique<QVStyle>(nullptr, "S", 4000000 + 2 * i));
        map.setNode(objects.back().get());
    }
    EXPECT_EQ(map.count(), 1001);
    // The 1,001st entry has forced the storage to grow: it has room for 2000 entries while 1001
    // are in use.
    EXPECT_EQ(map.capacity(), 2000);
    objects.push_back(std::make_unique<QVStyle>(nullptr, "Low", 3999999));
    map.setNode(objects.back().get());
    objects.push_back(std::make_unique<QVStyle>(nullptr, "Mid", 4000001));
    map.setNode(objects.back().get());
    EXPECT_EQ(map.getNode(3999999), 0);
    // The order is now 3999999 at 0, 4000000 at 1 and 4000001 at 2, so the low insert has shifted
    // the first object from 0 to 1.
    EXPECT_EQ(map.getNode(4000001), 2);
    const std::vector<QVObjectManipulator*> all = map.getAllNodes();
    ASSERT_EQ(all.size(), 1003u);
    // Looks up every object after the shifts. The index printed on failure tells which insert was
    // lost: 1001 is "Low" and 1002 is "Mid".
    for (std::size_t i = 0; i < objects.size(); ++i)
        EXPECT_EQ(map[objects[i]->getInstanceID()], objects[i].get()) << i;

    // A miss is cached: a later insert of that ID replaces the cached miss.
    EXPECT_EQ(map[4000003], nullptr);
    // The second lookup of the same missing ID can be answered from the cache and must still give
    // null.
    EXPECT_EQ(map[4000003], nullptr);
    // A stack object can be registered because the map only refers to objects and does not delete
    // them.
    QVStyle late(nullptr, "Late", 4000003);
    map.setNode(&late);
    EXPECT_EQ(map[4000003], &late);

    // Removal keeps the slot; registering again refills it.
    QVStyle* first = objects.front().get();
    map.removeNode(first);
    EXPECT_EQ(map[first->getInstanceID()], nullptr);
    // 1,001 ascending objects, "Low", "Mid" and "Late" make 1004 entries. The removed one still
    // counts, with a null object at index 1, behind 3999999.
    EXPECT_EQ(map.count(), 1004);
    EXPECT_EQ(map.getAllNodes()[1], nullptr);
    map.setNode(first);
    EXPECT_EQ(map[first->getInstanceID()], first);
    // Registering the object again found its old slot. A fresh entry would have raised the count
    // to 1005.
    EXPECT_EQ(map.count(), 1004);
}

// A project read registers each layer's ordinary IDs counting up and its
// built-in behaviour's ID counting down from the top of the range: every
// insert lands at an open end and none moves an earlier entry.
TEST(QVSceneNodeMap, LayersWithBuiltInBehavioursInsertWithoutMovingEntries)
{
    QVScene::QVNodeMap map;
    constexpr std::uint32_t kLayers = 3000;
    std::vector<std::unique_ptr<QVStyle>> objects;
    // Each round adds one ordinary ID and one built-in ID, so objects holds the ordinary ones at
    // even indexes and the built-in ones at odd indexes.
    for (std::uint32_t i = 0; i < kLayers; ++i) {
        objects.push_back(std::make_unique<QVStyle>(nullptr, "Layer", 6000000 + i));
        map.setNode(objects.back().get());
        const std::uint32_t builtIn = QVSimulationBehavior::takeBuiltInID();
        ASSERT_TRUE(QVSimulationBehavior::isBuiltInID(builtIn));
        objects.push_back(std::make_unique<QVStyle>(nullptr, "Motion", builtIn));
        map.setNode(objects.back().get());
    }
    // Each insert landing at an open end keeps the cost of reading a large project linear. One
    // sorted array would have to shift every built-in entry for each new ordinary ID.
    EXPECT_EQ(map.movedByInserts(), 0u);
    EXPECT_EQ(map.count(), std::int32_t(2 * kLayers));
    EXPECT_EQ(map.capacity(), 6000);

    const auto entries = map.getEntries();
    ASSERT_EQ(entries.size(), std::size_t(2 * kLayers));
    EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end(),
                               [](const auto& a, const auto& b) { return a.first < b.first; }));
    EXPECT_EQ(entries.front().second, objects.front().get());
    // Built-in IDs count down, so the first one taken, held by objects[1], is the highest and
    // comes last in the sorted entries.
    EXPECT_EQ(entries.back().second, objects[1].get());
    const std::vector<QVObjectManipulator*> all = map.getAllNodes();
    ASSERT_EQ(all.size(), entries.size());
    // Checks that the three views agree for every entry: the list of all nodes, the position by ID
    // and the object by ID. ASSERT stops at the first mismatch rather than reporting thousands.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        ASSERT_EQ(all[i], entries[i].second) << i;
        ASSERT_EQ(map.getNode(entries[i].first), std::int32_t(i)) << i;
        ASSERT_EQ(map[entries[i].first], entries[i].second) << i;
    }
}

// Inserts in any order keep one ID order across both runs: entries, lookups,
// positions of entered and missing IDs and removals agree with an ordered map.
TEST(QVSceneNodeMap, InsertsInAnyOrderAgreeWithAnOrderedMap)
{
    QVScene::QVNodeMap map;
    std::vector<std::uint32_t> ids;
    // A spacing of 3 leaves both neighbours of each ordinary ID free, for example 7000001 and
    // 7000002 between 7000000 and 7000003. The probes at the end use those gaps.
    for (std::uint32_t i = 0; i < 400; ++i)
        ids.push_back(7000000 + 3 * i);
    for (int i = 0; i < 400; ++i)
        ids.push_back(QVSimulationBehavior::takeBuiltInID());
    // The fixed seed gives the generator the same sequence in every run, so a failing insertion
    // order can be met again.
    std::mt19937 order(99);
    std::shuffle(ids.begin(), ids.end(), order);

    // The ordered map is the reference: it receives the same operations and its order by key gives
    // the expected entries and positions.
    std::map<std::uint32_t, QVObjectManipulator*> model;
    std::vector<std::unique_ptr<QVStyle>> objects;
    for (std::uint32_t id : ids) {
        objects.push_back(std::make_unique<QVStyle>(nullptr, "S", id));
        map.setNode(objects.back().get());
        model[id] = objects.back().get();
    }
    // Registering an entered ID again replaces its object.
    QVStyle again(nullptr, "Again", ids[17]);
    map.setNode(&again);
    model[ids[17]] = &again;
    map.removeNode(objects[5].get());
    // The model keeps the ID with a null object instead of erasing it, because a removal in the
    // node map empties the slot and leaves the entry.
    model[ids[5]] = nullptr;
    // The slot of ids[6] belongs to objects[6], not to again, so the call refuses and changes
    // nothing; the model is therefore left alone. The next call names the right owner and
    // succeeds.
    EXPECT_FALSE(map.removeNodeIfOwner(ids[6], &again));
    EXPECT_TRUE(map.removeNodeIfOwner(ids[7], objects[7].get()));
    model[ids[7]] = nullptr;

    const std::vector<std::pair<std::uint32_t, QVObjectManipulator*>> expected(model.begin(), model.end());
    EXPECT_EQ(map.getEntries(), expected);
    EXPECT_EQ(map.count(), std::int32_t(expected.size()));
    for (const auto& [id, object] : model) {
        // The position in the reference map is the number of lower IDs. getNode has to count
        // across both runs to arrive at the same number.
        const auto position = std::distance(model.begin(), model.lower_bound(id));
        EXPECT_EQ(map.getNode(id), position) << id;
        EXPECT_EQ(map[id], object) << id;
        // The IDs either side of an entered one are missing unless entered.
        for (std::uint32_t probe : {id - 1, id + 1}) {
            const auto below = std::distance(model.begin(), model.lower_bound(probe));
            EXPECT_EQ(map.getNode(probe), below) << probe;
            // Built-in IDs are consecutive, so a neighbour of one is often entered itself. Only a
            // probe that the model does not know must give null.
            if (!model.count(probe)) {
                EXPECT_EQ(map[probe], nullptr) << probe;
            }
        }
    }
}

TEST_F(QVSceneTest, RegisteringAGroupRegistersItsSubtreeAndUnregisteringClearsTheSelectionState)
{
    // The whole subtree is assembled before the scene sees it, so registration has to descend from
    // the layer through elements, masks, behaviours and effects.
    auto* layer = new QVLayer(nullptr, "Layer", 0);
    auto* element = new QVElement(nullptr, "Element", 0);
    auto* mask = new QVElement(nullptr, "Mask", 0);
    auto* behavior = new QVBehavior(nullptr, "Behavior", 0);
    auto* effect = new QVEffect(nullptr, "Effect", 0);
    auto* maskEffect = new QVEffect(nullptr, "MaskEffect", 0);
    layer->addDescendantAfter(element, nullptr);
    element->addMaskAfter(mask, nullptr);
    element->addBehavior(behavior, nullptr);
    element->addEffect(effect, nullptr);
    mask->addEffect(maskEffect, nullptr);

    scene.addRootNode(layer);
    for (QVObjectManipulator* object :
         std::vector<QVObjectManipulator*>{layer, element, mask, behavior, effect, maskEffect})
        EXPECT_EQ(scene.getObject(object->getFactoryBase()->getInstanceID()), object) << nameOf(object);
    // getNode answers only for scene nodes. The behaviour's ID is registered, as getObject has
    // just shown, but here it gives null.
    EXPECT_EQ(scene.getNode(behavior->getInstanceID()), nullptr);
    EXPECT_EQ(element->getScene(), &scene);
    EXPECT_EQ(mask->getScene(), &scene);
    EXPECT_EQ(behavior->getScene(), &scene);
    // The cast picks the QVImageNode part of the element, which is the type the effect's input is
    // compared with.
    EXPECT_EQ(effect->getInput(), static_cast<QVImageNode*>(element));
    // Every object owns its root, and the root knows its object.
    EXPECT_EQ(behavior->getRootChannel()->getManipulator(), behavior);
    EXPECT_EQ(effect->getRootChannel()->getManipulator(), effect);

    // With false as the second argument the object replaces the selection; with true it is added
    // to it. The active layer follows the element's parent.
    scene.selectObject(element, false, false);
    EXPECT_EQ(scene.getCurrentObject(), element);
    EXPECT_EQ(scene.getActiveLayer(), layer);

    // The layer leaves the scene but is not deleted, so its pointers stay valid for the checks and
    // for adding it again.
    scene.removeRootNode(layer);
    for (QVObjectManipulator* object :
         std::vector<QVObjectManipulator*>{layer, element, mask, behavior, effect, maskEffect})
        EXPECT_EQ(scene.getObject(object->getFactoryBase()->getInstanceID()), nullptr) << nameOf(object);
    // The selection state must not outlive the registration: both pointers would otherwise lead to
    // objects the scene no longer holds.
    EXPECT_EQ(scene.getCurrentObject(), nullptr);
    EXPECT_EQ(scene.getActiveLayer(), nullptr);

    // Undo of the deletion: the same objects fill their slots again.
    scene.addRootNode(layer);
    // The deepest object, an effect on a mask, stands for the whole subtree: it is found only if
    // registration descended through every level again.
    EXPECT_EQ(scene.getObject(maskEffect->getInstanceID()), maskEffect);
}

TEST_F(QVSceneTest, DuplicatesMetWhileLoadingWaitOnceAndNeverTakeTheOwnersSlot)
{
    auto* owner = root<QVLayer>("Owner");
    // Both objects are given the owner's ID on purpose. They live on the stack and are not put
    // into the tree; only their registration is tested.
    QVLayer duplicate(nullptr, "Duplicate", owner->getInstanceID());
    QVBehavior behavior(nullptr, "Behavior", owner->getInstanceID());

    scene.registerNode(&duplicate); // outside loading: ignored
    EXPECT_TRUE(scene.getDuplicateIDObjects().empty());

    scene.setIsLoading(true);
    // Registering the same object twice while loading must leave one entry in the waiting list, or
    // it would be handed a new ID twice.
    scene.registerNode(&duplicate);
    scene.registerNode(&duplicate);
    scene.registerObject(&behavior);
    scene.setIsLoading(false);
    // One entry for the layer and one for the behaviour. The owner still answers for the ID,
    // because the first to register keeps the slot.
    ASSERT_EQ(scene.getDuplicateIDObjects().size(), 2u);
    EXPECT_EQ(scene.getDuplicateIDObjects()[0], &duplicate);
    EXPECT_EQ(scene.getNode(owner->getInstanceID()), owner);

    // Unregistering the refused objects leaves the owner in place.
    scene.unregisterObject(&behavior);
    scene.unregisterNode(&duplicate);
    EXPECT_EQ(scene.getNode(owner->getInstanceID()), owner);
    scene.clearDuplicateIDObjects();
    // The same call once more, now with the waiting list empty: an object that is found in neither
    // place must still not touch the owner.
    scene.unregisterObject(&behavior);
    EXPECT_EQ(scene.getNode(owner->getInstanceID()), owner);
}

// An application running without its interface (the quiet flag) gives new
// scenes none of the recording preferences, and while a file is read it
// collects only the scene nodes whose IDs are taken, not other objects.
TEST_F(QVSceneTest, AQuietApplicationTakesNoRecordingPreferencesAndCollectsOnlyDuplicateNodes)
{
    QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    // The preference manager is shared by the whole process, so the present values are kept here
    // and set back at the end.
    const bool record = preferences->getRecordWhilePlayback();
    const int options = preferences->getRecordingOptions();
    preferences->setRecordWhilePlayback(true);
    preferences->setRecordingOptions(1);
    struct Case {
        bool quiet;
        std::uint32_t flags;
        std::size_t duplicates;
    };
    // With an interface the two preferences appear as flags 0x1 and 0x2 and both duplicates wait.
    // In the quiet case none of the three low flags is set and only the node waits.
    for (const Case c : {Case{false, 0x1 | 0x2, 2}, Case{true, 0, 1}}) {
        SCOPED_TRACE(c.quiet ? "quiet" : "with interface");
        QVApplication app;
        app.noUI = c.quiet;
        // theApp must be set before the scene is built, since the constructor already takes the
        // recording flags. The inner block ends the scene's life while the application still
        // exists.
        theApp = &app;
        {
            QVScene fresh{nullptr};
            EXPECT_EQ(fresh.getFlags() & 0x7u, c.flags);
            auto* owner = new QVLayer(nullptr, "Owner", 0);
            fresh.addRootNodeBefore(owner, nullptr);
            QVLayer node(nullptr, "Node", owner->getInstanceID());
            QVBehavior behavior(nullptr, "Behavior", owner->getInstanceID());
            fresh.setIsLoading(true);
            fresh.registerNode(&node);
            fresh.registerObject(&behavior);
            fresh.setIsLoading(false);
            ASSERT_EQ(fresh.getDuplicateIDObjects().size(), c.duplicates);
            // The node comes first in both cases. What differs is whether the behaviour follows
            // it.
            EXPECT_EQ(fresh.getDuplicateIDObjects()[0], &node);
            EXPECT_EQ(fresh.getNode(owner->getInstanceID()), owner);
            fresh.clearDuplicateIDObjects();
            // Both objects are taken out of the scene before they leave scope at the end of this
            // block.
            fresh.unregisterObject(&behavior);
            fresh.unregisterNode(&node);
        }
        theApp = nullptr;
    }
    preferences->setRecordWhilePlayback(record);
    preferences->setRecordingOptions(options);
}

// A node that arrives with its default name takes a running index from a
// scene with an interface; without one it keeps the name. Either way the
// name counts as set afterwards.
TEST_F(QVSceneTest, AQuietApplicationLeavesDefaultNodeNamesWithoutAnIndex)
{
    for (const bool quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "quiet" : "with interface");
        QVApplication app;
        app.noUI = quiet;
        QVApplication* previous = theApp;
        theApp = &app;
        {
            QVScene fresh{nullptr};
            auto* first = new QVLayer(nullptr, "Layer", 0);
            fresh.addRootNodeBefore(first, nullptr);
            auto* second = new QVLayer(nullptr, "Layer", 0);
            // The flag marks the name as a default one. The first layer is added without it, so
            // its name "Layer" must survive in both cases.
            second->getRootChannel()->setFlag(kQVChannelFlagNameUnset);
            fresh.addRootNodeBefore(second, nullptr);
            // Compares two truth values: the name is still "Layer" exactly when the application is
            // quiet. The real name is printed on failure.
            EXPECT_EQ(second->getName().toUTF8() == "Layer", quiet) << second->getName().toUTF8();
            EXPECT_FALSE(second->getRootChannel()->testFlag(kQVChannelFlagNameUnset));
            EXPECT_EQ(first->getName().toUTF8(), "Layer");
        }
        theApp = previous;
    }
}

TEST_F(QVSceneTest, ARefusedObjectDeletedBeforeReadingEndsIsNotRenumbered)
{
    // Three objects ask for an ID that is taken. Two are deleted before reading ends, and only the
    // third may be given a new ID.
    auto* owner = root<QVLayer>("Owner");
    const std::uint32_t id = owner->getInstanceID();
    auto behavior = std::make_unique<QVBehavior>(nullptr, "Deleted Behavior", id);
    auto layer = std::make_unique<QVLayer>(nullptr, "Deleted Layer", id);
    auto kept = std::make_unique<QVBehavior>(nullptr, "Kept", id);

    scene.setIsLoading(true);
    scene.registerObject(behavior.get());
    scene.registerNode(layer.get());
    scene.registerObject(kept.get());
    ASSERT_EQ(scene.getDuplicateIDObjects().size(), 3u);

    // Deleted while the file is still read: they stop waiting for a new ID.
    scene.unregisterObject(behavior.get());
    behavior.reset();
    scene.unregisterNode(layer.get());
    layer.reset();
    EXPECT_EQ(scene.getDuplicateIDObjects(), std::vector<QVObjectManipulator*>{kept.get()});
    EXPECT_EQ(scene.getNode(id), owner);

    // The stream is given the string's own characters, so the string is a named variable that
    // lives as long as the stream.
    const std::string xml = "<scene/>";
    KWXMLReadStream stream(xml.data(), xml.size());
    // The end of reading is where the waiting objects are handled: each gets a new ID, is
    // registered under it and leaves the list.
    EXPECT_TRUE(scene.parseEnd(stream));
    EXPECT_TRUE(scene.getDuplicateIDObjects().empty());
    EXPECT_EQ(scene.getNode(id), owner);
    const std::uint32_t renumbered = kept->getFactoryBase()->getInstanceID();
    EXPECT_NE(renumbered, id);
    EXPECT_EQ(scene.getObject(renumbered), kept.get());
    // kept is destroyed before the fixture's scene, so the scene has to let go of its pointer
    // here.
    scene.unregisterObject(kept.get());
}

TEST(QVSceneList, ScenesEnterAndLeaveTheList)
{
    QVSceneList* list = QVSceneList::instance();
    // Sizes are compared with the size at the start, so scenes that already exist elsewhere in the
    // process do not matter.
    const std::size_t before = list->size();
    {
        QVScene a(nullptr);
        auto b = std::make_unique<QVScene>(nullptr);
        EXPECT_EQ(list->size(), before + 2);
        EXPECT_EQ(std::count(list->begin(), list->end(), &a), 1);
        // Destroying one scene removes its own entry only; the other leaves at the end of the
        // block.
        b.reset();
        EXPECT_EQ(list->size(), before + 1);
    }
    EXPECT_EQ(list->size(), before);
    EXPECT_EQ(QVSceneList::instance(), list);
}

TEST_F(QVSceneTest, ACopyKeepsTheFlagsButThePreferenceAndTransientOnes)
{
    scene.setFlag(0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x20 | 0x80 | 0x100 | 0x200);
    scene.setCurrentTime(CMTimeMake(5, 1));
    // A temporary scene shows what the preferences give a new scene at this moment, so the test
    // does not depend on their values.
    const std::uint32_t fromPreferences = QVScene(nullptr).getFlags() & 0x7;
    QVScene copy(scene, nullptr);
    // Of the flags set above, 0x8, 0x20 and 0x200 are copied, while 0x10, 0x80 and 0x100 are
    // dropped. The lowest three bits come from the preferences and not from the source.
    EXPECT_EQ(copy.getFlags(), std::uint32_t(0x8 | 0x20 | 0x200) | fromPreferences);
    EXPECT_EQ(copy.getRootNodes().size(), 1u);
    EXPECT_EQ(copy.getRootChannel()->getNumberOfChildren(), 1u);
    // The source stands at 5 seconds, so a copied time would show. The copy starts at zero.
    EXPECT_EQ(CMTimeCompare(copy.getCurrentTime(), kCMTimeZero), 0);
}

// --- Root nodes --------------------------------------------------------------------------------------

TEST_F(QVSceneTest, RootPlacement)
{
    auto* a = root<QVLayer>("A");
    auto* b = new QVLayer(nullptr, "B", 0);
    scene.addRootNodeBefore(b, project());
    // Asking for a place before the project node gives the place right after it: the project node
    // stays first.
    EXPECT_EQ(walk(scene.begin_descendants(), scene.end_descendants()), "Project B A");
    ASSERT_EQ(scene.getRootChannel()->getNumberOfChildren(), 3u);
    EXPECT_EQ(scene.getRootChannel()->getChild(1), b->getRootChannel());

    QVLayer outside(nullptr, "Outside", 0);
    auto* c = new QVLayer(nullptr, "C", 0);
    scene.addRootNodeAfter(c, &outside); // not a root: appended, so the scene owns it
    auto* d = new QVLayer(nullptr, "D", 0);
    scene.addRootNodeAfter(d, b);
    auto* e = new QVLayer(nullptr, "E", 0);
    scene.addRootNode(e); // right after the project node
    // Starting from "Project B A": C is appended, D goes behind B, and E goes right behind the
    // project node.
    EXPECT_EQ(walk(scene.begin_descendants(), scene.end_descendants()), "Project E B D A C");
    std::vector<QVChannelBase*> channels;
    // The channel children must repeat the order of the root nodes exactly, so every kind of
    // insertion has to place the channel as well as the node.
    for (QVSceneNode* node : scene.getRootNodes())
        channels.push_back(node->getRootChannel());
    EXPECT_EQ(scene.getRootChannel()->getChildren(), channels);

    // Already registered: nothing changes.
    scene.addRootNodeBefore(a, nullptr);
    scene.addRootNodeAfter(a, nullptr);
    scene.addRootNode(a);
    // Project, A, B, C, D and E make six. A second entry for A would mean two owners of one node,
    // and a double delete when the scene ends.
    EXPECT_EQ(scene.getRootNodes().size(), 6u);
}

TEST_F(QVSceneTest, GetRootNodeSkipsFootageLayersAndNonRootKinds)
{
    auto* a = root<QVLayer>("A");
    // The footage layer and the loose element do take places in the root list, but getRootNode
    // counts past them. B is fourth behind the project node and still has index 2.
    root<HoldingFootageLayer>("Footage");
    root<QVElement>("Loose");
    auto* b = root<QVLayer>("B");
    EXPECT_EQ(scene.getRootNode(0), project());
    EXPECT_EQ(scene.getRootNode(1), a);
    EXPECT_EQ(scene.getRootNode(2), b);
    // An index past the last counted node gives null instead of failing.
    EXPECT_EQ(scene.getRootNode(3), nullptr);
}

// --- Walks ---------------------------------------------------------------------------------------------

/// Project node; layer L holding element E (masks M1, M2; M1 with an
/// effect and a behaviour; E with an effect and a behaviour) and group G
/// (children C1, C2); then root layer R.
class QVSceneWalkTest : public QVSceneTest {
protected:
    void SetUp() override
    {
        layer = root<QVLayer>("L");
        element = new QVElement(nullptr, "E", 0);
        group = new QVGroup(nullptr, "G", 0);
        // A null reference appends here as it does for root nodes, so the element comes before the
        // group in the walks.
        layer->addDescendantBefore(element, nullptr);
        layer->addDescendantBefore(group, nullptr);
        // Appended in turn: M1, then M2.
        element->addMaskBefore(new QVElement(nullptr, "M1", 0), nullptr);
        mask2 = new QVElement(nullptr, "M2", 0);
        element->addMaskBefore(mask2, nullptr);
        // M1 was added first and is therefore at the front of the mask list.
        QVSceneNode* mask1 = element->maskList().front();
        mask1->addEffect(new QVEffect(nullptr, "M1fx", 0), nullptr);
        mask1->addBehavior(new QVBehavior(nullptr, "M1bh", 0), nullptr);
        element->addEffect(new QVEffect(nullptr, "Efx", 0), nullptr);
        element->addBehavior(new QVBehavior(nullptr, "Ebh", 0), nullptr);
        group->addDescendantBefore(new QVElement(nullptr, "C1", 0), nullptr);
        group->addDescendantBefore(new QVElement(nullptr, "C2", 0), nullptr);
        root<QVLayer>("R");
    }

    QVLayer* layer = nullptr;
    QVElement* element = nullptr;
    QVElement* mask2 = nullptr;
    QVGroup* group = nullptr;
};

TEST_F(QVSceneWalkTest, ForwardReverseAndAllObjects)
{
    const std::string forward = "Project L E M1 M2 G C1 C2 R";
    EXPECT_EQ(walk(scene.begin(), scene.end()), forward);
    // The reverse walk is the exact mirror of the forward one, masks included.
    EXPECT_EQ(walk(scene.rbegin(), scene.rend()), "R C2 C1 G M2 M1 E L Project");
    // The walk over all objects also stops at effects and behaviours. After a node come its masks,
    // each followed by its own effects and behaviours, and then the node's effects and behaviours.
    EXPECT_EQ(walk(scene.begin_all(), scene.end_all()),
              "Project L E M1 M1fx M1bh M2 Efx Ebh G C1 C2 R");
    // The reverse walk over all objects is not the mirror of the forward one: it passes over
    // masks, effects and behaviours and gives only the nodes of the main tree.
    EXPECT_EQ(walk(scene.rbegin_all(), scene.rend_all()), "R C2 C1 G E L Project");
    // Layers count as groups for the typed walk, so L and R appear next to G. The project node
    // does not.
    EXPECT_EQ(walk(scene.begin_t<QVGroup>(), scene.end_t<QVGroup>()), "L G R");
    // A walk started from a node covers what lies below it and leaves out the node itself and its
    // siblings.
    EXPECT_EQ(walk(layer->begin(), layer->end()), "E M1 M2 G C1 C2");
    EXPECT_EQ(walk(layer->rbegin(), layer->rend()), "C2 C1 G M2 M1 E");
    EXPECT_EQ(walk(group->begin(), group->end()), "C1 C2");
    EXPECT_EQ(walk(mask2->begin(), mask2->end()), "");
    EXPECT_EQ(walk(mask2->rbegin(), mask2->rend()), "");

    // Walks only read the tree: a nested walk leaves the outer one intact.
    std::string nested;
    // The inner loop runs a full walk at every step of the outer one. If the position were stored
    // in the scene or in the nodes, the outer walk would be lost.
    for (auto it = scene.begin(); it != scene.end(); ++it) {
        nested += nameOf(*it) + ' ';
        for (auto inner = scene.begin(); inner != scene.end(); ++inner) {
        }
    }
    EXPECT_EQ(nested, forward + ' ');
}

TEST_F(QVSceneWalkTest, SelectedWalks)
{
    scene.selectObject(element, true, false);
    scene.selectObject(group->descendantList().back(), true, false);
    QVObjectManipulator* maskBehavior = element->maskList().front()->getBehaviors().front();
    scene.selectObject(maskBehavior, true, false);
    // M1 itself was not selected. The node walk reports it because its behaviour is.
    EXPECT_EQ(walk(scene.begin_sel(), scene.end_sel()), "E M1 C2");
    EXPECT_EQ(walk(scene.rbegin_sel(), scene.rend_sel()), "C2 M1 E");
    // This walk can show the behaviour itself, so M1bh takes the place of M1.
    EXPECT_EQ(walk(scene.begin_all_sel(), scene.end_all_sel()), "E M1bh C2");
    // The reverse walk does not reach mask behaviours, so M1bh is missing here.
    EXPECT_EQ(walk(scene.rbegin_all_sel(), scene.rend_all_sel()), "C2 E");
    EXPECT_TRUE(scene.areMultipleObjectsSelected());
}

// --- Selection ------------------------------------------------------------------------------------------

TEST_F(QVSceneWalkTest, SelectingABehaviorMakesItsNodeCurrent)
{
    QVSceneNode* child = group->descendantList().front();
    auto* first = new QVBehavior(nullptr, "First", 0);
    auto* second = new QVBehavior(nullptr, "Second", 0);
    child->addBehavior(first, nullptr);
    // Giving first as the reference places the second behaviour behind it. Two behaviours on one
    // node are needed to see when the node's own mark goes away.
    child->addBehavior(second, first);
    scene.selectObject(element, false, false);

    scene.selectObject(first, false, false);
    EXPECT_TRUE(first->getRootChannel()->testFlag(kQVChannelFlagSelected));
    EXPECT_FALSE(element->isSelected());
    // The node is not selected itself; its channel carries a separate mark saying that something
    // attached to it is.
    EXPECT_TRUE(child->getRootChannel()->testFoldFlag(kQVSceneNodeFoldSelected));
    EXPECT_EQ(scene.getCurrentObject(), child);
    EXPECT_EQ(scene.getActiveLayer(), group);

    scene.selectObject(element, true, false);
    // With the behaviour's node and the element both involved, no single node can be the current
    // one.
    EXPECT_EQ(scene.getCurrentObject(), nullptr);
    EXPECT_TRUE(element->isSelected());

    // Now both behaviours of the child are selected. Deselecting the first must leave the child's
    // mark, and only deselecting the second clears it.
    scene.selectObject(second, true, true);
    scene.deselectObject(first);
    EXPECT_TRUE(child->getRootChannel()->testFoldFlag(kQVSceneNodeFoldSelected));
    scene.deselectObject(second);
    EXPECT_FALSE(child->getRootChannel()->testFoldFlag(kQVSceneNodeFoldSelected));
}

TEST_F(QVSceneWalkTest, RestoringTheSelectionSkipsNodesTheBlockDeleted)
{
    QVSceneNode* c1 = group->descendantList().front();
    QVSceneNode* c2 = group->descendantList().back();
    scene.setCurrentObject(c2);
    // select() adds to the selection, so C1 and C2 are both selected when the block is called and
    // both are saved for restoring.
    c1->select();
    scene.setActiveLayer(group);

    bool sawEmptySelection = false;
    scene.clearSelectionThenCallBlockThenRestoreSelection([&] {
        // Records that the selection was already cleared when the block ran, and does not test it
        // in place, because the deletion follows at once.
        sawEmptySelection = !scene.isAnyObjectSelected();
        // The node is taken out of its group before the delete. Restoring must then notice that
        // the saved C2 no longer exists and must not touch its memory.
        group->removeDescendant(c2);
        delete c2;
        return false;
    });
    EXPECT_TRUE(sawEmptySelection);
    EXPECT_EQ(walk(scene.begin_sel(), scene.end_sel()), "C1");
    EXPECT_EQ(scene.getCurrentObject(), nullptr); // the saved current node is gone
    EXPECT_EQ(scene.getActiveLayer(), group);
}

// --- Solo --------------------------------------------------------------------------------------------------

TEST_F(QVSceneWalkTest, Solo)
{
    QVSceneNode* c1 = group->descendantList().front();
    auto* r = static_cast<QVSceneNode*>(scene.getRootNodes().back());
    scene.solo(c1, false);
    // With true as the second argument the solo is added to the one before, so C1 stays soloed.
    scene.solo(r, true);
    EXPECT_TRUE(scene.testFlag(QVScene::kFlagSoloActive));
    EXPECT_EQ(walk(scene.begin_v<QVSoloNodeValidator>(), scene.end_v<QVSoloNodeValidator>()), "C1 R");
    // L and G are not soloed themselves. They are marked because a soloed node, C1, lies below
    // them, while R is a root and marks nothing.
    EXPECT_EQ(walk(scene.begin_v<QVSoloChildNodeValidator>(), scene.end_v<QVSoloChildNodeValidator>()), "L G");

    // With false, the solos of C1 and R are dropped first. C1 is back in the result only as a
    // child of the group.
    scene.solo(group, false); // the group and its children, others unsoloed
    EXPECT_EQ(walk(scene.begin_v<QVSoloNodeValidator>(), scene.end_v<QVSoloNodeValidator>()), "G C1 C2");

    scene.clearSolos();
    EXPECT_FALSE(scene.testFlag(QVScene::kFlagSoloActive));
    EXPECT_EQ(walk(scene.begin_v<QVSoloNodeValidator>(), scene.end_v<QVSoloNodeValidator>()), "");
    EXPECT_EQ(walk(scene.begin_v<QVSoloChildNodeValidator>(), scene.end_v<QVSoloChildNodeValidator>()), "");
}

TEST_F(QVSceneTest, TheSoloChildWalkDoesNotEnterFootageLayers)
{
    auto* footage = root<HoldingFootageLayer>("Footage");
    auto* inside = new QVElement(nullptr, "Inside", 0);
    // Puts the node below the footage layer through the test class, so there is something to find
    // if the walk goes in.
    footage->hold(inside);
    inside->getRootChannel()->setFlag(kQVChannelFlagChildSolo);
    footage->getRootChannel()->setFlag(kQVChannelFlagChildSolo);
    // The ordinary walk does enter the footage layer. This shows that Inside is reachable and that
    // the next result comes from the solo walk alone.
    EXPECT_EQ(walk(scene.begin(), scene.end()), "Project Footage Inside");
    EXPECT_EQ(walk(scene.begin_v<QVSoloChildNodeValidator>(), scene.end_v<QVSoloChildNodeValidator>()), "Footage");
}

// --- Time, flags, aspect ------------------------------------------------------------------------------

TEST_F(QVSceneTest, TimeForFrameTruncatesTowardZero)
{
    struct Case {
        double frame;
        CMTimeValue value;
    };
    // At 30 frames a second one frame is 153600 / 30 = 5120 ticks. Frame 2.5 gives 12800, and 0.33
    // gives 1689.6, cut to 1689. The negative value gives -1689 and not -1690, so rounding goes
    // toward zero and not down.
    for (const Case& c : {Case{2.5, 12800}, Case{0.33, 1689}, Case{-0.33, -1689}, Case{0, 0}}) {
        const CMTime time = scene.getTimeForFrame(c.frame);
        EXPECT_EQ(time.value, c.value) << c.frame;
        EXPECT_EQ(time.timescale, 153600) << c.frame;
    }
}

TEST_F(QVSceneTest, TimeRangesAndFrameCounts)
{
    testing::internal::CaptureStdout();
    // A numeric range of 13 seconds must set the length without printing a message.
    scene.setTimeRange(KWTimeRange{kCMTimeZero, CMTimeMake(13 * 153600, 153600)});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    KWRect<double> bounds;
    scene.getSceneBounds(&bounds);
    // The scene is centred on the origin: the corner lies at minus half the width and minus half
    // the height.
    EXPECT_EQ(bounds, (KWRect<double>(-960, -540, 1920, 1080)));

    const std::string message = "QVScene::setTimeRange range is not numeric, setting num frames to 1.\n";
    // Indefinite, and a count the frame counter cannot hold.
    for (const CMTime duration : {kCMTimeIndefinite, CMTimeMake(INT64_C(153600) * 200000000, 153600)}) {
        testing::internal::CaptureStdout();
        scene.setTimeRange(KWTimeRange{kCMTimeZero, duration});
        EXPECT_EQ(testing::internal::GetCapturedStdout(), message);
    }

    // Whole frames are counted exactly: 10.01 s at 29.97 fps is 300 frames,
    // although the quotient in seconds falls just short of it.
    scene.getSettings().setFrameRate(30000.0 / 1001.0, false);
    scene.setTimeRange(KWTimeRange{kCMTimeZero, CMTimeMake(10010, 1000)});
    EXPECT_EQ(scene.getSettings().duration, 300u);
    // One millisecond less: 10.009 * 30000 / 1001 is about 299.97, which counts as 299 whole
    // frames. Correcting the exact case must therefore not turn into rounding up.
    scene.setTimeRange(KWTimeRange{kCMTimeZero, CMTimeMake(10009, 1000)});
    EXPECT_EQ(scene.getSettings().duration, 299u);

    const KWTimeRange play{CMTimeMake(1, 1), CMTimeMake(2, 1)};
    const KWTimeRange around{CMTimeMake(3, 1), CMTimeMake(4, 1)};
    scene.setPlayRange(play);
    scene.setPlayAroundRange(around);
    EXPECT_EQ(CMTimeCompare(scene.getPlayRange().start, play.start), 0);
    // In a play-around mode getPlayRange answers with the play-around range; the stored ordinary
    // range is left as it is.
    scene.setSavedPlayMode(2);
    EXPECT_EQ(CMTimeCompare(scene.getPlayRange().start, around.start), 0);
    // The setter follows the mode as well: this call overwrites the play-around range. After the
    // return to -1, getPlayAroundRange shows the new start of 1 second.
    scene.setPlayRange(play);
    scene.setSavedPlayMode(-1);
    EXPECT_EQ(CMTimeCompare(scene.getPlayAroundRange().start, play.start), 0);
}

TEST_F(QVSceneTest, PlaybacksThreadReadsAModeAndItsRangeTogetherWhileTheInterfaceSwitchesThem)
{
    // Playback's scheduler asks for the play range on its own thread while
    // a play-around starts and stops on the main one: every answer is one of
    // the two whole ranges, never half of each.
    const KWTimeRange play{CMTimeMake(1, 1), CMTimeMake(2, 1)};
    const KWTimeRange around{CMTimeMake(30, 1), CMTimeMake(40, 1)};
    scene.setPlayRange(play);
    std::atomic<bool> stop{false};
    std::atomic<int> mixed{0};
    std::atomic<long> reads{0};
    std::thread scheduler([&] {
        while (!stop.load()) {
            const KWTimeRange r = scene.getPlayRange();
            const bool isPlay = CMTimeCompare(r.start, play.start) == 0 && CMTimeCompare(r.duration, play.duration) == 0;
            const bool isAround = CMTimeCompare(r.start, around.start) == 0 && CMTimeCompare(r.duration, around.duration) == 0;
            if (!isPlay && !isAround)
                mixed.fetch_add(1);
            reads.fetch_add(1);
        }
    });
    for (int i = 0; i < 2000; ++i) {
        // The range is stored before the mode is switched, so by the time readers are sent to the
        // play-around range it already holds its value.
        scene.setPlayAroundRange(around);
        scene.setSavedPlayMode(1);
        scene.setSavedPlayMode(-1);
    }
    // The reader has run at least once before it is stopped.
    while (reads.load() == 0)
        std::this_thread::yield();
    stop.store(true);
    // Joined before the checks, so the count is final and the thread no longer uses the local
    // variables it refers to.
    scheduler.join();
    EXPECT_EQ(mixed.load(), 0);
    EXPECT_EQ(scene.getSavedPlayMode(), -1);
    EXPECT_EQ(CMTimeCompare(scene.getPlayRange().start, play.start), 0);
}

TEST_F(QVSceneTest, FlagsTestAnyOfTheBits)
{
    // Clears every bit first, since a new scene may start with flags from the preferences.
    scene.resetFlag(0xffffffffu);
    scene.setFlag(0x8 | 0x20);
    // One shared bit is enough: 0x8 is set and 0x1 is not, and the test is true. Code that needs
    // all of several bits has to test them one at a time.
    EXPECT_TRUE(scene.testFlag(0x1 | 0x8));
    EXPECT_FALSE(scene.testFlag(0x1 | 0x2));
    scene.resetFlag(0x8);
    EXPECT_FALSE(scene.testFlag(0x8));
    EXPECT_TRUE(scene.testFlag(0x20));
}

TEST_F(QVSceneTest, WorldToFilmSpaceFollowsTheSceneFrame)
{
    using XM = KWMatrix44Tmpl<double>;
    using XV = KWVector3<double>;
    struct Case {
        double width, height;
    };
    for (const Case& c : {Case{1920, 1080}, Case{720, 576}, Case{1440, 1080}}) {
        scene.getSettings().width = c.width;
        scene.getSettings().height = c.height;
        // Without a camera the frame's corner lands on the canvas corner.
        const XV corner =
            scene.calcWorldToFilmSpaceMatrixForCamera(nullptr).transform(XV(c.width / 2, c.height / 2, 0));
        EXPECT_NEAR(corner.x, c.width / 2, 1e-9) << c.width;
        EXPECT_NEAR(corner.y, c.height / 2, 1e-9) << c.width;
    }

    // The default camera takes the scene's pixel aspect ratio.
    scene.setPixelAspectRatio(2.0);
    // The loop has left the scene at 1440 by 1080, and this comparison and the camera check below
    // depend on it.
    EXPECT_EQ(scene.calcWorldToFilmSpaceMatrixForCamera(nullptr), qvWorldToFilmSpaceMatrix(nullptr, 1440, 1080, 2.0));
    EXPECT_NE(scene.calcWorldToFilmSpaceMatrixForCamera(nullptr), qvWorldToFilmSpaceMatrix(nullptr, 1440, 1080, 1.0));
    // Back to square pixels, so that the camera check deals only with fitting the film.
    scene.setPixelAspectRatio(1.0);

    // A camera's 4:3 filmback is fitted to the 4:3 frame.
    VxSimpleCamera camera;
    // The point (2, 1.5) is the corner of the camera's film area. It lands on the corner of the
    // frame at (720, 540), so one film unit is 360 pixels in both directions.
    const XV p = scene.calcWorldToFilmSpaceMatrixForCamera(&camera).transform(XV(2, 1.5, 0));
    EXPECT_NEAR(p.x, 720, 1e-9);
    EXPECT_NEAR(p.y, 540, 1e-9);

    // A camera that cannot compute its matrices gives the identity.
    XM singular;
    // A zero in the last diagonal place of an identity matrix leaves a matrix without an inverse.
    singular(3, 3) = 0;
    camera.setParentTransform(singular);
    EXPECT_EQ(scene.calcWorldToFilmSpaceMatrixForCamera(&camera), XM());
}

TEST_F(QVSceneTest, DisplayAspectRatio)
{
    // Starts as true, so the first check shows that the call writes false and does not merely
    // leave the variable alone.
    bool changed = true;
    scene.setTargetDisplayAspectRatio(16.0 / 9.0, false, &changed);
    EXPECT_FALSE(changed);
    // The height stays and the width follows: 1080 * 4 / 3 = 1440. Going back to 16:9 gives 1920
    // again, without rounding loss.
    scene.setTargetDisplayAspectRatio(4.0 / 3.0, false, &changed);
    EXPECT_TRUE(changed);
    KWRect<double> bounds;
    scene.getSceneBounds(&bounds);
    EXPECT_EQ(bounds.width, 1440);
    scene.setTargetDisplayAspectRatio(16.0 / 9.0, false, &changed);
    EXPECT_TRUE(changed);
    scene.getSceneBounds(&bounds);
    EXPECT_EQ(bounds.width, 1920);

    // A ratio that gives no width changes nothing.
    for (double bad : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        scene.setTargetDisplayAspectRatio(bad, false, &changed);
        EXPECT_FALSE(changed) << bad;
    }
    // A target of 1.0 is valid in itself and would give a width of 1080 with square pixels. With a
    // pixel aspect ratio of 0 nothing is changed and the width stays 1920.
    scene.setPixelAspectRatio(0.0);
    scene.setTargetDisplayAspectRatio(1.0, false, &changed);
    EXPECT_FALSE(changed);
    scene.getSceneBounds(&bounds);
    EXPECT_EQ(bounds.width, 1920);
}

// --- With a document -----------------------------------------------------------------------------

TEST(QVSceneDocument, TheDocumentMakesItsSceneAndHearsFromIt)
{
    QVDocument document(true);
    QVScene* scene = document.getScene();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->getDocument(), &document);
    EXPECT_EQ(scene->getPublishSettings()->getScene(), scene);

    // Captures nest in the document: the outermost level is the one open.
    scene->startCaptureModifiedChannels("Undo Name Change");
    scene->startCaptureModifiedChannels("Undo Name Change");
    // Two starts with the same name are still two levels. The document counts them, so each start
    // needs its own end.
    EXPECT_EQ(document.getCaptureDepth(), 2u);
    scene->endCaptureModifiedChannels();
    scene->endCaptureModifiedChannels();
    EXPECT_EQ(document.getCaptureDepth(), 0u);

    // A copied document's scene holds copies of the nodes, not the nodes.
    auto* layer = new QVLayer(nullptr, "Layer", 0);
    scene->addRootNode(layer);
    // The copy is made after a layer was added, so there is a node to copy besides the project
    // node.
    QVDocument copy(document, false);
    ASSERT_NE(copy.getScene(), nullptr);
    EXPECT_NE(copy.getScene(), scene);
}

TEST(QVSceneDocument, AnAspectChangeRecordsTheSettingsAsTheyWere)
{
    QVScene scene(nullptr);
    scene.getSettings().width = 1920;
    scene.getSettings().height = 1080;
    scene.getSettings().pixelAspectRatio = 1.0;
    // The undo object has to be made before the change, since it records the settings as they are
    // when it is built.
    QVSceneSettingsUndo before(scene);
    bool changed = false;
    scene.setTargetDisplayAspectRatio(4.0 / 3.0, false, &changed);
    ASSERT_TRUE(changed);
    EXPECT_EQ(scene.getSettings().width, 1440);
    // Apart from the new width, the settings remember the width from before the aspect change.
    EXPECT_EQ(scene.getSettings().originalWidth, 1920);
    // Swap exchanges the recorded settings with the scene's, so the same call undoes and redoes:
    // first back to 1920, then forward to 1440.
    before.Swap();
    EXPECT_EQ(scene.getSettings().width, 1920);
    before.Swap();
    EXPECT_EQ(scene.getSettings().width, 1440);
}

TEST(QVSceneDocument, ExportSettingsCopyInAndOut)
{
    QVScene scene(nullptr);
    QVExportSettings custom;
    custom.setCamera(42);
    scene.setExportSettings(&custom);
    // A null pointer leaves the stored settings as they are; the camera number read back below is
    // still 42.
    scene.setExportSettings(nullptr);
    QVExportSettings out;
    scene.getExportSettings(out);
    EXPECT_EQ(out.getCamera(), 42u);
    EXPECT_FALSE(out != custom);
}

TEST(QVSceneDocument, SceneSettingsFollowTheCurrentViewer)
{
    struct Case {
        std::uint32_t resolution;
        std::uint32_t quality;
        std::uint32_t textQuality;
        bool resampling;
        bool shapes;
    };
    // The three cases vary every viewer value, so a field that is fixed or copied from its
    // neighbour fails in at least one of them.
    for (const Case& c : {Case{1, 8, 2, true, false}, Case{3, 8, 0, false, true}, Case{2, 0, 0, false, false}}) {
        QVDocument document(true);
        QVViewerState* viewer = document.getViewerState(0);
        ASSERT_NE(viewer, nullptr);
        viewer->setResolutionMode(c.resolution);
        viewer->setRenderQuality(c.quality);
        viewer->setTextRenderQuality(c.textQuality);
        viewer->setHighQualityResampling(c.resampling);
        viewer->setShapeAntialiasing(c.shapes);
        QVExportSettings out;
        // The two options start at 7 and 0, neither of them the expected 2. This shows that the
        // call overwrites what was there, while the camera number must be left alone.
        out.setMotionBlurMode(7);
        out.setDepthOfFieldMode(0);
        out.setCamera(42);
        document.getScene()->getSceneSettings(out);
        EXPECT_EQ(out.getResolutionMode(), c.resolution) << c.quality;
        EXPECT_EQ(out.getColorMode(), 1u);
        EXPECT_EQ(out.getStoredRenderQuality(), static_cast<QVExportQuality>(c.quality));
        EXPECT_EQ(out.getTextRenderQuality(), static_cast<std::int32_t>(c.textQuality));
        EXPECT_EQ(out.getUseHighQualityResampling(), c.resampling);
        EXPECT_EQ(out.getUseShapeAntialiasing(), c.shapes);
        // These options do not follow the viewer: whatever the case, each of them comes out as 2.
        for (std::uint32_t option : {out.getFieldRenderingMode(), out.getMotionBlurMode(), out.getFrameBlendingMode(),
                                     out.getLightingMode(), out.getShadowsMode(), out.getReflectionsMode(),
                                     out.getDepthOfFieldMode()})
            EXPECT_EQ(option, 2u);
        EXPECT_EQ(out.getCamera(), 42u) << "not an option field";
    }
    // Without a document there is no viewer: the settings stay as given.
    QVScene scene(nullptr);
    QVExportSettings untouched;
    untouched.setResolutionMode(7);
    scene.getSceneSettings(untouched);
    EXPECT_EQ(untouched.getResolutionMode(), 7u);
}

TEST_F(QVSceneTest, UnlockingAncestorsRestoresTheLocksAfterTheBlock)
{
    auto* layer = root<QVLayer>("L");
    auto* child = new QVElement(nullptr, "C", 0);
    layer->addDescendantBefore(child, nullptr);
    // Both levels are locked, because a block that works on the child also needs its ancestors
    // open.
    layer->lock();
    child->lock();
    bool unlockedInside = false;
    scene.unlockIncludingAncestorsThenCallBlockThenRestoreLocks(child, [&] {
        // Only records the state. The locks are back once the call has returned, so they can be
        // seen open only from inside the block.
        unlockedInside = !layer->isLocked(false) && !child->isLocked(false);
    });
    EXPECT_TRUE(unlockedInside);
    EXPECT_TRUE(layer->isLocked(false));
    EXPECT_TRUE(child->isLocked(false));
}

// --- Dependencies ------------------------------------------------------------------------------------

TEST_F(QVSceneTest, AnEdgeStaysWhileAnyOfItsReasonsDoes)
{
    auto* group = root<QVLayer>("G");
    auto* child = new QVElement(nullptr, "C", 0);
    auto* target = root<QVLayer>("T");
    group->addDescendantBefore(child, nullptr);
    const std::uint32_t c = child->getInstanceID();
    const std::uint32_t g = group->getInstanceID();
    const std::uint32_t t = target->getInstanceID();
    ASSERT_NE(scene.getDependantNodes(c), nullptr);
    // The first argument is the node that is followed and the set holds the nodes that follow it.
    // Being inside the group is enough to make the group depend on its child.
    EXPECT_EQ(*scene.getDependantNodes(c), (std::set<std::uint32_t>{g}));

    // The group also follows its child through a reference: the reference
    // going does not take the containment's edge with it.
    QVChannelFolder first(nullptr, "First", 30);
    QVChannelFolder second(nullptr, "Second", 31);
    scene.addNodeDependency(c, g, &first);
    // One reason is containment and the other is the channel, both for the same pair of nodes.
    EXPECT_EQ(scene.getDependencyCount(c, g), 2u);
    scene.removeNodeDependency(c, g, &first);
    EXPECT_EQ(scene.getDependencyCount(c, g), 1u);

    // Two references to one target: one reference recorded twice counts
    // once, and the edge goes with the last reference.
    scene.addNodeDependency(t, c, &first);
    scene.addNodeDependency(t, c, &first);
    scene.addNodeDependency(t, c, &second);
    EXPECT_EQ(scene.getDependencyCount(t, c), 2u);
    scene.removeNodeDependency(t, c, &first);
    EXPECT_EQ(*scene.getDependantNodes(t), (std::set<std::uint32_t>{c}));
    scene.removeNodeDependency(t, c, &second);
    // When the last reason goes, the whole entry goes too: the answer is null and not an empty
    // set, so callers must check before using it.
    EXPECT_EQ(scene.getDependantNodes(t), nullptr);

    // Additions without a channel are counted.
    scene.addNodeDependency(t, c);
    scene.addNodeDependency(t, c);
    scene.removeNodeDependency(t, c);
    EXPECT_NE(scene.getDependantNodes(t), nullptr);
    scene.removeNodeDependency(t, c);
    EXPECT_EQ(scene.getDependantNodes(t), nullptr);

    // While tracking is suspended additions are skipped, removals are not.
    scene.setFlag(QVScene::kFlagDependenciesSuspended);
    scene.addNodeDependency(t, c);
    EXPECT_EQ(scene.getDependantNodes(t), nullptr);
    scene.resetFlag(QVScene::kFlagDependenciesSuspended);
    scene.addNodeDependency(t, c);
    scene.setFlag(QVScene::kFlagDependenciesSuspended);
    // If removals were skipped as well, an edge to a node deleted during the suspension would stay
    // in the graph.
    scene.removeNodeDependency(t, c);
    EXPECT_EQ(scene.getDependantNodes(t), nullptr);
    scene.resetFlag(QVScene::kFlagDependenciesSuspended);

    // Removing by ID takes every reason.
    scene.removeAllDependencies(c);
    EXPECT_EQ(scene.getDependantNodes(c), nullptr);
}

TEST_F(QVSceneTest, ReferencedNodesAndRecalculationMatchingTheIncrementalGraph)
{
    auto* group = root<QVLayer>("G");
    auto* child = new QVElement(nullptr, "C", 0);
    auto* behavior = new QVBehavior(nullptr, "B", 0);
    auto* effect = new QVEffect(nullptr, "F", 0);
    auto* outside = root<QVLayer>("Outside");
    group->addDescendantBefore(child, nullptr);
    child->addBehavior(behavior, nullptr);
    child->addEffect(effect, nullptr);

    // auto makes a copy of the graph. A reference would compare the recalculated graph with itself
    // and prove nothing.
    const auto incremental = scene.getDependencyGraph();
    scene.recalcDependencies();
    EXPECT_EQ(scene.getDependencyGraph(), incremental);

    // The child follows a node outside the group.
    const std::uint32_t o = outside->getInstanceID();
    // Only the child follows the outside node directly. The group reaches it through the child,
    // which tells the full walk from the immediate one below.
    scene.addNodeDependency(o, child->getInstanceID());
    std::set<std::uint32_t> referenced;
    scene.getReferencedNodes(group->getInstanceID(), &referenced);
    EXPECT_EQ(referenced, (std::set<std::uint32_t>{child->getInstanceID(), behavior->getInstanceID(),
                                                   effect->getInstanceID(), o}));
    std::set<std::uint32_t> immediate;
    scene.getImmediatelyReferencedNodes(child->getInstanceID(), &immediate);
    // One step only, and only downwards: the group, which depends on the child, is not among them.
    EXPECT_EQ(immediate, (std::set<std::uint32_t>{behavior->getInstanceID(), effect->getInstanceID(), o}));

    // Removing every edge of the child by ID leaves nothing pointing at it
    // and erases the entry of the node it followed.
    scene.removeAllDependencies(child->getInstanceID());
    EXPECT_EQ(scene.getDependantNodes(o), nullptr);
    EXPECT_EQ(scene.getDependantNodes(behavior->getInstanceID()), nullptr);
}

TEST_F(QVSceneTest, ReferencedNodesAlongALongChain)
{
    // Each ID depends on the one before it; the walk keeps its own stack.
    constexpr std::uint32_t first = 3000000000u;
    constexpr std::uint32_t length = 100000;
    // With an odd length the half would be cut, and the expected size after the removal would be
    // wrong by one.
    static_assert(length % 2 == 0);
    for (std::uint32_t i = 1; i < length; ++i)
        scene.addNodeDependency(first + i - 1, first + i);
    std::set<std::uint32_t> referenced;
    scene.getReferencedNodes(first + length - 1, &referenced);
    // The starting ID is not part of its own result, so a chain of 100,000 gives 99,999.
    EXPECT_EQ(referenced.size(), length - 1);
    EXPECT_EQ(*referenced.begin(), first);
    // Cuts the chain in the middle by taking out all edges of one ID, on both sides of it.
    scene.removeAllDependencies(first + length / 2);
    referenced.clear();
    scene.getReferencedNodes(first + length - 1, &referenced);
    // The walk from the end now covers first + 50001 to first + 99998, which are 49,998 IDs.
    EXPECT_EQ(referenced.size(), length / 2 - 2); // first + length/2 + 1 onwards
}

TEST_F(QVSceneTest, CloneNodesFollowClonesOfClonesAndAGroupsChildren)
{
    auto* group = root<QVLayer>("G");
    auto* child = new QVElement(nullptr, "C", 0);
    group->addDescendantBefore(child, nullptr);
    auto* clone = root<QVCloneGenerator>("Clone");
    auto* cloneOfClone = root<QVCloneGenerator>("CloneOfClone");
    auto* cloneOfChild = root<QVCloneGenerator>("CloneOfChild");
    clone->setSourceNode(group);
    // A clone of a clone has to be found by following the result further, since its source is not
    // the group itself.
    cloneOfClone->setSourceNode(clone);
    cloneOfChild->setSourceNode(child);

    std::set<std::uint32_t> clones;
    scene.getCloneNodes(group->getInstanceID(), &clones);
    EXPECT_EQ(clones, (std::set<std::uint32_t>{clone->getInstanceID(), cloneOfClone->getInstanceID(),
                                               cloneOfChild->getInstanceID()}));
    std::set<std::uint32_t> ids{group->getInstanceID(), child->getInstanceID(), 7};
    scene.cleanUpCloneNodes({group->getInstanceID()}, &ids);
    // The group and the child inside it are taken out of the set. The ID 7 belongs to neither and
    // stays.
    EXPECT_EQ(ids, (std::set<std::uint32_t>{7}));
}

// --- Locking groups ---------------------------------------------------------------------------------

TEST_F(QVSceneTest, MutuallyDependentShapesShareOneLockingGroup)
{
    auto* a = root<QVLockingElement>("A");
    auto* b = root<QVLockingElement>("B");
    auto* c = root<QVLockingElement>("C");
    const std::uint32_t ia = a->getInstanceID();
    const std::uint32_t ib = b->getInstanceID();
    const std::uint32_t ic = c->getInstanceID();
    scene.addNodeDependency(ia, ib);
    scene.addNodeDependency(ib, ia);
    // The first argument is the node followed, so this makes A follow C. Nothing leads back from
    // C, so C must stay in a group of its own.
    scene.addNodeDependency(ic, ia); // A depends on C only one way

    std::vector<std::set<std::uint32_t>> groups;
    for (QVLockingGroup* group : scene.getLockingGroupList())
        groups.push_back(group->getMembers());
    // The order in which the list gives its groups is not part of the test, so both sides are
    // sorted before they are compared.
    std::sort(groups.begin(), groups.end());
    std::vector<std::set<std::uint32_t>> expected{{ia, ib}, {ic}};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(groups, expected);

    // Leaving the scene takes the shape out of its group.
    a->getGroupMutex().lock();
    a->getGroupMutex().unlock();
    scene.removeRootNode(a);
    bool stillListed = false;
    for (QVLockingGroup* group : scene.getLockingGroupList())
        stillListed = stillListed || group->containsMember(ia);
    EXPECT_FALSE(stillListed);
    // The removal has handed the shape back to the test, so it is deleted here.
    delete a;

    scene.clearLockingGroups();
    EXPECT_TRUE(scene.getLockingGroupList().isEmpty());
}

// --- Destruction in every order -----------------------------------------------------------------------

TEST(QVSceneLifetime, ScenesGroupsAndNodesWithStylesGoInAnyOrder)
{
    auto build = [](QVScene& scene, std::shared_ptr<QVStyle>& style) {
        auto* layer = new QVLayer(nullptr, "L", 0);
        auto* element = new QVElement(nullptr, "E", 0);
        layer->addDescendantBefore(element, nullptr);
        // The style is shared. The element becomes a second holder next to the local variable,
        // which the count at the end relies on.
        element->addStyle(style);
        element->addMaskAfter(new QVElement(nullptr, "M", 0), nullptr);
        element->addEffect(new QVEffect(nullptr, "F", 0), nullptr);
        element->addBehavior(new QVBehavior(nullptr, "B", 0), nullptr);
        scene.addRootNode(layer);
        return std::pair<QVLayer*, QVElement*>{layer, element};
    };
    for (int order = 0; order < 4; ++order) {
        auto style = std::make_shared<QVStyle>(nullptr, "S", 0);
        auto scene = std::make_unique<QVScene>(nullptr);
        auto [layer, element] = build(*scene, style);
        switch (order) {
        case 0: // the scene takes everything
            break;
        case 1: // the element first
            // The element is still in its layer and its scene here. Its destructor has to unhook
            // it from both, or the scene would delete it a second time below.
            delete element;
            break;
        case 2: // the group first
            scene->removeRootNode(layer);
            // Deleting the layer takes the element, its mask, effect and behaviour with it after
            // they have left the scene.
            delete layer;
            break;
        case 3: // the style's last holder goes before the scene
            element->removeStyle(style);
            break;
        }
        scene.reset();
        // The local variable must be the only holder left, whatever the order. A higher number
        // means that some holder was leaked or did not release the style.
        EXPECT_EQ(style.use_count(), 1) << order;
    }
}

// --- Threads ---------------------------------------------------------------------------------------------

TEST(QVSceneThreads, ReadersResolveIDsWhileTheMainThreadRegisters)
{
    QVScene scene(nullptr);
    std::vector<QVLayer*> layers;
    for (int i = 0; i < 200; ++i)
        layers.push_back(new QVLayer(nullptr, "L", 0));
    // The IDs are gathered before any thread starts, so the readers share a list that does not
    // change and do not touch the layers themselves.
    std::vector<std::uint32_t> ids;
    for (QVLayer* layer : layers)
        ids.push_back(layer->getInstanceID());

    std::atomic<bool> done{false};
    std::atomic<long> found{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&, r] {
            std::size_t i = r;
            while (!done.load()) {
                // The result is only compared with null and the object is not used: whether it is
                // registered at this moment depends on timing.
                if (scene.getNode(ids[i % ids.size()]))
                    found.fetch_add(1);
                // Steps of 7 visit all 200 IDs in another order, since 7 and 200 have no common
                // factor, so the two lookups hit different slots.
                scene.getObject(ids[(i * 7) % ids.size()]);
                ++i;
            }
        });
    }
    // Each round fills and empties every slot, so the readers meet registration and removal many
    // times. The layers stay alive in between.
    for (int round = 0; round < 5; ++round) {
        for (QVLayer* layer : layers)
            scene.addRootNodeBefore(layer, nullptr);
        for (QVLayer* layer : layers)
            scene.removeRootNode(layer);
    }
    // The last pass leaves every layer registered. This makes the final check definite and gives
    // the layers to the scene, which deletes them.
    for (QVLayer* layer : layers)
        scene.addRootNodeBefore(layer, nullptr);
    done = true;
    for (std::thread& reader : readers)
        reader.join();
    for (std::uint32_t id : ids)
        EXPECT_NE(scene.getNode(id), nullptr);
}

TEST(QVSceneThreads, ReadersWalkAnUnchangedTreeWhileTheMainThreadWalksIt)
{
    QVScene scene(nullptr);
    for (int i = 0; i < 20; ++i) {
        auto* layer = new QVLayer(nullptr, "L", 0);
        scene.addRootNodeBefore(layer, nullptr);
        for (int j = 0; j < 5; ++j) {
            auto* element = new QVElement(nullptr, "E", 0);
            layer->addDescendantBefore(element, nullptr);
            element->addMaskAfter(new QVElement(nullptr, "M", 0), nullptr);
            element->addEffect(new QVEffect(nullptr, "F", 0), nullptr);
        }
    }
    // The project node, and 20 layers with 5 elements of one mask each: 1 + 20 * 11 = 221. Effects
    // are not nodes and are left out.
    const std::size_t expected = 1 + 20 * (1 + 5 * 2);
    auto count = [&scene] {
        std::size_t n = 0;
        for (auto it = scene.begin(); it != scene.end(); ++it)
            ++n;
        std::size_t back = 0;
        for (auto it = scene.rbegin(); it != scene.rend(); ++it)
            ++back;
        std::size_t all = 0;
        for (auto it = scene.begin_all(); it != scene.end_all(); ++it)
            ++all;
        // Folds three walks into one number. The walk over all objects must find 100 more, one
        // effect for each of the 100 elements, so 321. Any disagreement gives 0, which cannot
        // equal 221.
        return n == back && all == n + 100 ? n : 0;
    };
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    // The readers count their mismatches in an atomic, and the main thread checks it after joining
    // them. The tree must not change while they run.
    for (int r = 0; r < 3; ++r)
        readers.emplace_back([&] {
            for (int k = 0; k < 50; ++k)
                if (count() != expected)
                    bad.fetch_add(1);
        });
    // The main thread walks at the same time as the readers, so each iterator has to carry its own
    // position.
    for (int k = 0; k < 50; ++k)
        EXPECT_EQ(count(), expected);
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(bad.load(), 0);
}

} // namespace
