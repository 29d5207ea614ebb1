/*
 * Exercises the scene-node reference and the typed references built on it. A target set through
 * setNode, setObject or setObjectID has to pass canReferenceObject, which looks at the scene, the
 * owner's own node and the dependency cycles; setValue stores an ID without asking. Either way the
 * scene's dependency graph has to follow: one edge from the owner to the target, moved once for
 * each change and gone when the reference is cleared. Later tests rebuild that graph from the
 * stored values, and check which classes the typed references accept and return.
 */
#include "ReferenceTestKit.h"

#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Channels/QVChanElementOrFootageRef.h>
#include <Talvex/Channels/QVChanElementRef.h>
#include <Talvex/Channels/QVChanFootageRef.h>
#include <Talvex/Channels/QVChanImageNodeRef.h>
#include <Talvex/Channels/QVChanRotoshapeRef.h>
#include <Talvex/Channels/QVChanSceneNodeRef.h>
#include <Talvex/Channels/QVChanTransformNodeRef.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVAudioLayer.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVLight.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVTransformNode.h>

#include <Talvex/Application/Factories/QVChanSceneNodeRef_Factory.h>
#include <Talvex/Application/Factories/QVChanTransformNodeRef_Factory.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace scenenoderef_test {

using namespace reftest;

// A timescale of 600 makes sec(5) the time 3000/600.
CMTime sec(double s) { return CMTimeMakeWithSeconds(s, 600); }

// An object of the scene that has parameters but no scene node.
class Loose : public QVObjectManipulator {
public:
    // Takes an object ID like other objects, so the refusals in the tests come from the lack of a
    // scene node and not from the lack of an ID or a scene.
    explicit Loose(QVScene* scene)
        : QVObjectManipulator(nullptr), _root("Loose", nullptr, takeObjectID(0), 0), _scene(scene)
    {
        // Without this link a reference placed under the root channel could not find its way to
        // the object that owns it.
        _root.setManipulator(this);
    }
    // The getter is const but has to return a mutable channel, hence the cast.
    QVChannelObjectRoot* getRootChannel() const override { return const_cast<QVChannelObjectRoot*>(&_root); }
    QVManipulatorScene* getScene() const override { return _scene; }

private:
    QVChannelObjectRoot _root;
    QVScene* _scene;
};

// An image node that is no scene node.
class PlainImageNode : public QVImageNode {
public:
    // The class derives from the image node alone, so a cast from it to a scene node finds
    // nothing; that is the case setImageNode has to handle.
    KWColorSpaceHandle getWorkingColorSpace() const override { return KWColorSpaceHandle(); }
    double getBlendingGamma() const override { return 1.0; }
};

class SceneNodeRefTest : public ::testing::Test {
protected:
    SceneNodeRefTest()
    {
        // Loops over the addresses of the fixture's pointers, so that each one is filled in as its
        // node is made.
        for (QVTransformNode** node : {&a, &b, &c}) {
            *node = make<QVTransformNode>(kTransformNodeClass, "Node");
            scene.addRootNode(*node);
        }
    }

    /// A scene-node reference of `owner` (in its properties folder).
    static QVChanSceneNodeRef* refOf(QVSceneNode* owner, std::uint32_t id = 300)
    {
        return new QVChanSceneNodeRef("Target", &owner->getPropertiesFolder(), id, 0);
    }

    QVScene scene{nullptr};
    QVTransformNode* a = nullptr;
    QVTransformNode* b = nullptr;
    QVTransformNode* c = nullptr;
};

TEST_F(SceneNodeRefTest, WhatANodeMayPointAt)
{
    // The stranger is a valid node in every other way; it differs from B only in belonging to a
    // second scene.
    QVScene elsewhere(nullptr);
    auto* stranger = make<QVTransformNode>(kTransformNodeClass, "Stranger");
    elsewhere.addRootNode(stranger);
    Loose loose(&scene);
    auto* looseRef = new QVChanSceneNodeRef("Target", loose.getRootChannel(), 301, 0);

    // The steps are functions so that they run inside the loop, after the edges of the previous
    // case are cleared, and not while the table is built.
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::function<QVChanSceneNodeRef*()> channel;
        std::function<QVObjectManipulator*()> candidate;
        bool allowCycles;
        bool expected;
    };
    // One reference for each node, shared by the cases: those on B and C build the dependencies,
    // while the one on A is mostly the one asked.
    QVChanSceneNodeRef* ofA = refOf(a);
    QVChanSceneNodeRef* ofB = refOf(b);
    QVChanSceneNodeRef* ofC = refOf(c);
    const auto none = [] {};
    // Setting ID 0 on all three drops their edges, so that a dependency made for one case cannot
    // cause a refusal in the next.
    const auto clear = [&] {
        for (QVChanSceneNodeRef* ref : {ofA, ofB, ofC})
            ref->setObjectID(0);
    };
    // Allowing cycles lifts only the cycle check. A reference to the owner's own node is refused
    // with the option on as well, as the fourth row shows.
    const std::vector<Case> cases = {
        {"another node", none, [&] { return ofA; }, [&] { return b; }, false, true},
        {"null", none, [&] { return ofA; }, [] { return nullptr; }, false, false},
        {"its own node", none, [&] { return ofA; }, [&] { return a; }, false, false},
        {"its own node, cycles allowed", none, [&] { return ofA; }, [&] { return a; }, true, false},
        {"a node of another scene", none, [&] { return ofA; }, [&] { return stranger; }, false, false},
        {"a node that depends on it", [&] { ofB->setNode(a); }, [&] { return ofA; }, [&] { return b; }, false, false},
        {"a node that depends on it through another",
         [&] {
             // Builds the chain B to C to A. A reference from A to B would close it, so the check
             // has to follow dependencies through C and not only look at B's direct targets.
             ofB->setNode(c);
             ofC->setNode(a);
         },
         [&] { return ofA; }, [&] { return b; }, false, false},
        {"a node that depends on it, cycles allowed", [&] { ofB->setNode(a); }, [&] { return ofA; }, [&] { return b; },
         true, true},
        {"an object without scene node", none, [&] { return ofA; }, [&] { return &loose; }, false, false},
        {"from an owner without scene node", none, [&] { return looseRef; }, [&] { return b; }, false, false},
    };
    for (const Case& test : cases) {
        clear();
        test.prepare();
        QVChanSceneNodeRef* channel = test.channel();
        // Set after prepare, so the option is in force only while the question is asked; it is
        // switched off again below because the channel serves later cases.
        channel->setAllowsCyclicDependencies(test.allowCycles);
        EXPECT_EQ(channel->canReferenceObject(test.candidate()), test.expected) << test.name;
        channel->setAllowsCyclicDependencies(false);
    }
}

TEST_F(SceneNodeRefTest, TheEdgeFollowsTheTarget)
{
    QVChanSceneNodeRef* ref = refOf(a);
    ref->setNode(b);
    EXPECT_EQ(ref->getObjectID(), b->getObjectID());
    EXPECT_EQ(ref->getNode(), b);
    EXPECT_EQ(ref->getObject(), b);
    EXPECT_TRUE(dependsOn(scene, a, b));

    ref->setNode(c);
    EXPECT_FALSE(dependsOn(scene, a, b)) << "the old edge goes";
    EXPECT_TRUE(dependsOn(scene, a, c));
    // Entries are looked up by the target's ID. Null means that the entry itself is gone, not that
    // an empty set is left behind.
    EXPECT_EQ(scene.getDependantNodes(b->getObjectID()), nullptr) << "an emptied entry is erased";

    ref->setNode(nullptr);
    EXPECT_EQ(ref->getObjectID(), 0u);
    EXPECT_FALSE(dependsOn(scene, a, c));
    EXPECT_EQ(scene.getDependantNodes(c->getObjectID()), nullptr);
}

TEST_F(SceneNodeRefTest, ARefusedTargetLeavesTheValue)
{
    QVChanSceneNodeRef* ref = refOf(a);
    ref->setNode(b);
    // A refused ID is dropped without clearing the reference, so B remains the target.
    ref->setObjectID(a->getObjectID());
    EXPECT_EQ(ref->getObjectID(), b->getObjectID()) << "its own node";

    QVScene elsewhere(nullptr);
    auto* stranger = make<QVTransformNode>(kTransformNodeClass, "Stranger");
    elsewhere.addRootNode(stranger);
    ref->setObjectID(stranger->getObjectID());
    EXPECT_EQ(ref->getObjectID(), b->getObjectID()) << "another scene";

    // The option writes the default even when the value is refused. After this call the value is
    // B's ID while the default is A's, so the two can differ.
    ref->setAlwaysUpdateDefaultValue(true);
    ref->setObjectID(a->getObjectID());
    EXPECT_EQ(ref->getObjectID(), b->getObjectID());
    EXPECT_EQ(ref->getDefaultValue(), static_cast<double>(a->getObjectID())) << "the default follows the refused ID";
    EXPECT_TRUE(dependsOn(scene, a, b));
}

TEST_F(SceneNodeRefTest, WithoutASceneOnlyNothingIsStored)
{
    // This node joins no scene, so the test owns it through the unique_ptr.
    auto* outside = make<QVTransformNode>(kTransformNodeClass, "Outside");
    std::unique_ptr<QVTransformNode> owned(outside);
    QVChanSceneNodeRef* ref = refOf(outside);
    // B's ID is valid, but without a scene there is nothing to look it up in, and the value stays
    // 0.
    ref->setObjectID(b->getObjectID());
    EXPECT_EQ(ref->getObjectID(), 0u);
    EXPECT_EQ(ref->getNode(), nullptr);
    QVChanSceneNodeRef loose("Loose", nullptr, 302, 0);
    loose.setObjectID(b->getObjectID());
    EXPECT_EQ(loose.getObjectID(), 0u) << "no owner";
}

TEST_F(SceneNodeRefTest, TheValueLivesAtTimeZero)
{
    QVChanSceneNodeRef* ref = refOf(a);
    // The time is not used as a key: a value written at 5 seconds is read back at time zero and
    // the channel stays unanimated. A reference thus has one target for the whole timeline.
    ref->setValue(sec(5), static_cast<double>(c->getObjectID()));
    EXPECT_FALSE(ref->isAnimated());
    EXPECT_EQ(ref->getValueAsUint(kCMTimeZero), c->getObjectID());
    EXPECT_EQ(ref->getObjectID(), c->getObjectID());
    EXPECT_TRUE(dependsOn(scene, a, c));
}

TEST_F(SceneNodeRefTest, ADeletedTargetStopsResolving)
{
    QVChanSceneNodeRef* ref = refOf(a);
    ref->setNode(b);
    // Saved first, because B cannot be asked once it is deleted.
    const std::uint32_t id = b->getObjectID();
    // The node leaves the scene before it is freed, so the scene holds no pointer to a dead
    // object.
    scene.removeRootNode(b);
    delete b;
    b = nullptr;
    EXPECT_EQ(ref->getNode(), nullptr);
    EXPECT_EQ(ref->getObjectID(), id) << "the identifier stays";
}

// Each path that changes the target moves the edge once: one removal of the
// old edge, one addition of the new.
TEST_F(SceneNodeRefTest, EveryPathMovesTheEdgeOnce)
{
    // The file element of a reference pointing at C, read back below.
    std::string file;
    {
        // Has ID 310 like the references in the loop, so that the saved element finds its channel
        // when it is read back. Deleting it afterwards keeps its edge out of the counts.
        QVChanSceneNodeRef* ref = refOf(a, 310);
        ref->setNode(c);
        file = writeFolder(a->getPropertiesFolder());
        delete ref;
    }
    // The source has no owner and so adds no edge of its own; setValue is used because setObjectID
    // stores nothing without a scene.
    QVChanSceneNodeRef source("Source", nullptr, 303, 0);
    source.setValue(kCMTimeZero, static_cast<double>(c->getObjectID()));

    struct Case {
        const char* name;
        std::function<void(QVChanSceneNodeRef*)> change;
    };
    const std::vector<Case> cases = {
        {"setObjectID", [&](QVChanSceneNodeRef* ref) { ref->setObjectID(c->getObjectID()); }},
        {"setNode", [&](QVChanSceneNodeRef* ref) { ref->setNode(c); }},
        {"setObject", [&](QVChanSceneNodeRef* ref) { ref->setObject(c); }},
        {"setValue", [&](QVChanSceneNodeRef* ref) { ref->setValue(sec(2), c->getObjectID()); }},
        {"assign", [&](QVChanSceneNodeRef* ref) { ref->assign(&source); }},
        {"copy", [&](QVChanSceneNodeRef* ref) { ref->copy(&source, false); }},
        {"copy with the ID",
         [&](QVChanSceneNodeRef* ref) {
             // The edge leaves under the old ID and comes back under the new.
             QVChanSceneNodeRef other("Source", nullptr, 311, 0);
             // Only this case also changes the channel's ID, from 310 to 311. An edge removed
             // under the wrong ID would stay in the graph and fail the checks after the switch.
             other.setValue(kCMTimeZero, c->getObjectID());
             ref->copy(&other, true);
             EXPECT_EQ(ref->getID(), 311u);
         }},
        {"operator=", [&](QVChanSceneNodeRef* ref) { *ref = source; }},
        {"reading the file", [&](QVChanSceneNodeRef*) { ASSERT_TRUE(readFolder(file, a->getPropertiesFolder())); }},
        {"renumbering",
         [&](QVChanSceneNodeRef*) {
             // Maps B's ID to C's. The call starts at A's root channel and has to reach the
             // reference inside the properties folder.
             const std::map<std::uint32_t, std::uint32_t> map{{b->getObjectID(), c->getObjectID()}};
             a->getRootChannel()->updateReferenceIDs(&map);
         }},
    };
    for (const Case& test : cases) {
        QVChanSceneNodeRef* ref = refOf(a, 310);
        ref->setNode(b);
        // Created after the target is set to B, so the edge of the set-up is not counted.
        const EdgeMoves moves;
        test.change(ref);
        EXPECT_EQ(ref->getObjectID(), c->getObjectID()) << test.name;
        // Two nested setters would give 2 here even though the final target is right; a path that
        // bypasses the graph would give 0.
        EXPECT_EQ(moves.removed(), 1u) << test.name;
        EXPECT_EQ(moves.added(), 1u) << test.name;
        EXPECT_FALSE(dependsOn(scene, a, b)) << test.name;
        // The arguments are the target and then the node that depends on it. The count has to be
        // exactly 1, which dependsOn alone would not show.
        EXPECT_EQ(scene.getDependencyCount(c->getObjectID(), a->getObjectID()), 1u) << test.name;
        // Removing the single recorded edge has to leave none. After the copy with the ID, this
        // also shows that the edge is found under the new channel ID.
        ref->setNode(nullptr);
        EXPECT_FALSE(dependsOn(scene, a, c)) << test.name << ": no edge left behind";
        delete ref;
    }
}

TEST_F(SceneNodeRefTest, ResetAndAssignmentTakeTheCycleOption)
{
    QVChanSceneNodeRef* ref = refOf(a);
    ref->setNode(b);
    // A reset returns the value to its default, 0, and so has to drop the edge to B as well.
    ref->reset();
    EXPECT_EQ(ref->getObjectID(), 0u);
    EXPECT_FALSE(dependsOn(scene, a, b)) << "a reset clears the edge with the target";

    // Unlike the plain object reference, which keeps its options when assigned to, this class
    // takes over the cycle option.
    QVChanSceneNodeRef cyclic("Cyclic", nullptr, 304, 0);
    cyclic.setAllowsCyclicDependencies(true);
    *ref = cyclic;
    EXPECT_TRUE(ref->getAllowsCyclicDependencies());
}

TEST_F(SceneNodeRefTest, ACopyInAnotherObjectAddsItsOwnEdge)
{
    QVChanSceneNodeRef* ref = refOf(a);
    ref->setAllowsCyclicDependencies(true);
    // Both options are moved off their usual values, so the checks below can tell a copied option
    // from one merely left at its default.
    ref->setAllowsDelete(false);
    ref->setNode(c);
    // The new parent decides whose edge is recorded: the copy adds one from B to C and leaves the
    // one from A to C alone.
    auto* copy = new QVChanSceneNodeRef(*ref, &b->getPropertiesFolder());
    EXPECT_TRUE(dependsOn(scene, b, c)) << "the copy's owner";
    EXPECT_TRUE(dependsOn(scene, a, c)) << "the source's edge stays";
    EXPECT_TRUE(copy->getAllowsCyclicDependencies());
    EXPECT_FALSE(copy->getAllowsDelete());

    std::unique_ptr<QVChannelBase> clone(ref->clone());
    EXPECT_EQ(clone->getParent(), nullptr);
    // A cast to a reference throws when the type is wrong, so a clone of another class fails the
    // test here.
    EXPECT_EQ(dynamic_cast<QVChanSceneNodeRef&>(*clone).getObjectID(), c->getObjectID());

    // A fresh channel of a factory keeps only the options.
    QVChanSceneNodeRef fresh(QVChanSceneNodeRef_Factory::getInstance(), *ref, nullptr);
    // The target, the name and the channel ID all stay behind; the new channel gets an ID of its
    // own.
    EXPECT_EQ(fresh.getObjectID(), 0u);
    EXPECT_TRUE(fresh.getName().empty());
    EXPECT_NE(fresh.getID(), ref->getID());
    EXPECT_TRUE(fresh.getAllowsCyclicDependencies());
    EXPECT_FALSE(fresh.getAllowsDelete());
}

// Write, read and write give the same bytes, and reading re-links the targets.
TEST_F(SceneNodeRefTest, TheFileElementRoundTrips)
{
    QVChanSceneNodeRef* ref = refOf(a);
    // A second reference in the same folder, with its own ID, so that reading has to match each
    // saved element to the right channel.
    auto* typed = new QVChanTransformNodeRef("Camera", &a->getPropertiesFolder(), 301, 0);
    ref->setNode(b);
    typed->setTransformNode(c);
    const std::string first = writeFolder(a->getPropertiesFolder());
    // The file holds the target as its decimal object ID.
    EXPECT_NE(first.find(std::to_string(b->getObjectID())), std::string::npos);

    // Both references are moved off their saved targets, one to another node and one to null, so
    // reading has to replace a value and fill in an empty one.
    ref->setNode(c);
    typed->setNode(nullptr);
    ASSERT_TRUE(readFolder(first, a->getPropertiesFolder()));
    EXPECT_EQ(ref->getNode(), b);
    EXPECT_EQ(typed->getTransformNode(), c);
    EXPECT_TRUE(dependsOn(scene, a, b));
    EXPECT_TRUE(dependsOn(scene, a, c));
    // The reference pointed at C just before the read. Had its edge not been removed, the count
    // would be 2.
    EXPECT_EQ(scene.getDependencyCount(c->getObjectID(), a->getObjectID()), 1u) << "only the typed reference";
    EXPECT_EQ(writeFolder(a->getPropertiesFolder()), first);
}

TEST_F(SceneNodeRefTest, AReferenceIsWrittenWithItsDefault)
{
    QVChanSceneNodeRef* ref = refOf(a);
    EXPECT_TRUE(ref->alwaysSave());
    EXPECT_TRUE(ref->isObjectRef());
    // The value equals its default here, and yet the element is written, because alwaysSave
    // overrides the usual omission.
    EXPECT_FALSE(ref->isModified());
    EXPECT_NE(writeFolder(a->getPropertiesFolder()).find("Target"), std::string::npos);
}

// The scene rebuilds the graph from the references and clears those that
// name what they may not (a value set without the checks, as a file may hold).
TEST_F(SceneNodeRefTest, TheSceneRebuildsTheEdgesFromTheReferences)
{
    QVChanSceneNodeRef* ofA = refOf(a, 300);
    QVChanSceneNodeRef* ofB = refOf(b, 301);
    ofA->setNode(b);
    // Makes B refer to itself, which setNode would refuse.
    ofB->setValue(kCMTimeZero, b->getObjectID());
    ASSERT_EQ(ofB->getObjectID(), b->getObjectID()) << "setValue does not ask canReferenceObject";

    // The valid edge from A to B has to come back, while the reference from B to itself loses its
    // value as well as its edge.
    scene.recalcDependencies();
    EXPECT_TRUE(dependsOn(scene, a, b));
    EXPECT_EQ(ofB->getObjectID(), 0u) << "a reference to its own node is cleared";
    EXPECT_FALSE(dependsOn(scene, b, b));
}

// ---- The typed references --------------------------------------------------------------------

TEST_F(SceneNodeRefTest, TypedReferencesNarrowTheTarget)
{
    // The kinds index both refs and Case::accepted, so their order has to match the list below.
    // The last one, kKinds, is the count that sizes the array and ends the loop.
    enum Kind { kTransform, kElement, kImageNode, kRotoshape, kFootage, kElementOrFootage, kKinds };
    std::vector<QVChanSceneNodeRef*> refs = {
        new QVChanTransformNodeRef("Transform", &a->getPropertiesFolder(), 401, 0),
        new QVChanElementRef("Element", &a->getPropertiesFolder(), 402, 0),
        new QVChanImageNodeRef("Image", &a->getPropertiesFolder(), 403, 0),
        new QVChanRotoshapeRef("Shape", &a->getPropertiesFolder(), 404, 0),
        new QVChanFootageRef("Footage", &a->getPropertiesFolder(), 405, 0),
        new QVChanElementOrFootageRef("ElementOrFootage", &a->getPropertiesFolder(), 406, 0),
    };
    struct Case {
        const char* name;
        QVSceneNode* node;
        bool accepted[kKinds];
    };
    // Returns the node as a plain scene node, so that rows of different classes can be created and
    // put in the scene inside the table.
    auto add = [&](QVSceneNode* node) {
        scene.addRootNode(node);
        return node;
    };
    // The columns are transform, element, image node, shape, footage, and element or footage. A
    // shape passes five of them, failing only footage, while an audio layer passes none. A itself
    // is refused throughout, although its class would suit the transform column, because it owns
    // the references.
    const std::vector<Case> cases = {
        {"transform node", b, {true, false, false, false, false, false}},
        {"camera", add(make<QVCamera>(qvChanRefClassID::kCamera, "Camera")), {true, false, false, false, false, false}},
        {"light", add(make<QVLight>(qvChanRefClassID::kLight, "Light")), {true, false, false, false, false, false}},
        {"element",
         add(make<QVElement>(qvChanRefClassID::kElement, "Element")),
         {true, true, true, false, false, true}},
        {"image element",
         add(make<QVImageElement>(qvChanRefClassID::kImageElement, "Image")),
         {true, true, true, false, false, true}},
        {"group", add(make<QVGroup>(kGroupClass, "Group")), {true, true, true, false, false, true}},
        {"shape", add(make<QVRotoshape>(qvChanRefClassID::kRotoshape, "Shape")), {true, true, true, true, false, true}},
        // Footage renders as an image node too.
        {"footage",
         add(make<QVFootage>(qvChanRefClassID::kFootage, "Footage")),
         {false, false, true, false, true, true}},
        {"audio layer", add(make<QVAudioLayer>(kAudioLayerClass, "Audio")), {false, false, false, false, false, false}},
        // The image-node test asks both the class and the factory; the
        // element-or-footage test only the factory.
        {"element of a transform-node factory",
         add(make<QVElement>(kTransformNodeClass, "Odd element")),
         {true, true, false, false, false, false}},
        {"transform node of an element factory",
         add(make<QVTransformNode>(qvChanRefClassID::kElement, "Odd node")),
         {true, false, false, false, false, true}},
        {"its own node", a, {false, false, false, false, false, false}},
    };
    for (const Case& test : cases)
        for (int kind = 0; kind < kKinds; ++kind)
            EXPECT_EQ(refs[kind]->canReferenceObject(test.node), test.accepted[kind])
                << test.name << " by " << refs[kind]->getName().toUTF8();
}

// Footage whose media has the given number of layers.
class LayeredFootage : public QVFootage {
public:
    LayeredFootage(const char* name, std::int32_t layers)
        : QVFootage(factoryOf(qvChanRefClassID::kFootage), KWString(name), 0), _layers(layers)
    {
    }
    // Gives a fixed number of layers, so the rule can be tested at 0, 1 and 3 without real media.
    std::int32_t getLayers() const override { return _layers; }

private:
    std::int32_t _layers;
};

// An element's frozen-media reference takes only footage with image layers;
// a plain footage reference takes any footage, and its copies keep what they
// require.
TEST_F(SceneNodeRefTest, TheFrozenMediaReferenceTakesOnlyFootageWithImageLayers)
{
    auto* element = make<QVElement>(qvChanRefClassID::kElement, "Element");
    scene.addRootNode(element);
    auto* none = new LayeredFootage("No layers", 0);
    auto* one = new LayeredFootage("One layer", 1);
    auto* three = new LayeredFootage("Three layers", 3);
    for (QVSceneNode* footage : std::vector<QVSceneNode*>{none, one, three})
        scene.addRootNode(footage);
    auto* plain = new QVChanFootageRef("Footage", &a->getPropertiesFolder(), 405, 0);
    // This channel belongs to the element, which sets the requirement itself; the test only
    // borrows it.
    QVChanFootageRef& frozen = element->getFreezeMediaChannel();
    EXPECT_TRUE(frozen.getRequiresImageLayers());
    EXPECT_FALSE(plain->getRequiresImageLayers());
    struct Case {
        const char* name;
        QVSceneNode* node;
        bool byFrozen;
        bool byPlain;
    };
    // The first row separates the two references: with 0 layers the footage is refused by the
    // frozen one and taken by the plain one. One layer is already enough, and a node that is no
    // footage fails for both.
    for (const Case& test : {Case{"no layers", none, false, true}, Case{"one layer", one, true, true},
                             Case{"three layers", three, true, true}, Case{"not footage", b, false, false}}) {
        EXPECT_EQ(frozen.canReferenceObject(test.node), test.byFrozen) << test.name;
        EXPECT_EQ(plain->canReferenceObject(test.node), test.byPlain) << test.name;
    }
    // The requirement has to travel with the clone; otherwise a copy would accept the footage
    // without layers that its source refuses.
    std::unique_ptr<QVChannelBase> copy(frozen.clone());
    auto* copied = dynamic_cast<QVChanFootageRef*>(copy.get());
    ASSERT_NE(copied, nullptr);
    EXPECT_TRUE(copied->getRequiresImageLayers());
}

TEST_F(SceneNodeRefTest, TypedGettersAnswerOnlyTheirKind)
{
    auto* element = make<QVElement>(qvChanRefClassID::kElement, "Element");
    scene.addRootNode(element);
    auto* transform = new QVChanTransformNodeRef("Transform", &a->getPropertiesFolder(), 401, 0);
    auto* elementRef = new QVChanElementRef("Element", &a->getPropertiesFolder(), 402, 0);
    auto* imageRef = new QVChanImageNodeRef("Image", &a->getPropertiesFolder(), 403, 0);
    auto* footageRef = new QVChanFootageRef("Footage", &a->getPropertiesFolder(), 404, 0);
    auto* shapeRef = new QVChanRotoshapeRef("Shape", &a->getPropertiesFolder(), 405, 0);

    // A paste may leave an identifier of another kind in a typed reference.
    for (QVChanSceneNodeRef* ref : std::vector<QVChanSceneNodeRef*>{elementRef, footageRef, shapeRef})
        ref->setValue(kCMTimeZero, b->getObjectID());
    // The typed getters check the kind of the node they find and answer null for B, a plain
    // transform node, instead of handing it out under a wrong type.
    EXPECT_EQ(elementRef->getElement(), nullptr);
    EXPECT_EQ(footageRef->getFootage(), nullptr);
    EXPECT_EQ(shapeRef->getRotoshape(), nullptr);
    EXPECT_EQ(elementRef->getNode(), b) << "the node still resolves";

    transform->setTransformNode(c);
    EXPECT_EQ(transform->getTransformNode(), c);
    elementRef->setElement(element);
    EXPECT_EQ(elementRef->getElement(), element);
    imageRef->setImageNode(element);
    // The cast picks the image-node base of the element, which is the pointer that getImageNode
    // returns.
    EXPECT_EQ(imageRef->getImageNode(), static_cast<QVImageNode*>(element));

    // An image node that is not a scene node clears the reference.
    PlainImageNode plain;
    // The reference pointed at the element until now. There is no object ID to store for this
    // node, so the call empties the reference instead of keeping the old target.
    imageRef->setImageNode(&plain);
    EXPECT_EQ(imageRef->getObjectID(), 0u);
}

TEST(QVChanTransformNodeRef, FactoryByNameOrByCreate)
{
    registry();
    QVChanTransformNodeRef byName("By name", nullptr, 500, 0);
    // The factory is thus no proof of a channel's class: this one shares its factory with plain
    // scene-node references.
    EXPECT_EQ(byName.getFactory(), QVChanSceneNodeRef_Factory::getInstance())
        << "built by name, a transform-node reference carries the scene-node reference's factory";
    // Made through its own factory, the same class reports that factory instead. The caller owns
    // the result, as it does the clone below.
    std::unique_ptr<QVChannelBase> created(QVChanTransformNodeRef_Factory::getInstance()->createChannel("Made", 501));
    EXPECT_EQ(created->getFactory(), QVChanTransformNodeRef_Factory::getInstance());
    EXPECT_NE(dynamic_cast<QVChanTransformNodeRef*>(created.get()), nullptr);
    std::unique_ptr<QVChannelBase> clone(created->clone());
    EXPECT_NE(dynamic_cast<QVChanTransformNodeRef*>(clone.get()), nullptr) << "a clone keeps its class";
}

} // namespace scenenoderef_test
