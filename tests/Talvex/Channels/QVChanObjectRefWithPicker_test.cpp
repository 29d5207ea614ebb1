/*
 * Exercises the reference channel that carries lists of accepted and rejected class identifiers.
 * The first tests edit the lists alone and read back the flags derived from them. The fixture
 * tests then put pickers on nodes of a scene and ask canReferenceObject, which combines those
 * flags with the footage needs, the self-reference rule and the search for dependency cycles. The
 * rest follow the value: a changed target has to move the owner's dependency edge exactly once,
 * whichever setter, copy or file read changed it, and copies and file round trips have to keep the
 * edges in step.
 */
#include "ReferenceTestKit.h"

#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Channels/QVChanObjectRefWithPicker.h>
#include <Talvex/Channels/QVChanSceneNodeRef.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVAudioMasterTrack.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVRig.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/Effects/QVEffect.h>

#include <Talvex/Application/Factories/QVChanObjectRefWithPicker_Factory.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pickerref_test {

using namespace reftest;
namespace id = qvChanRefClassID;

// A timescale of 600 makes sec(3) the time 1800/600.
CMTime sec(double s) { return CMTimeMakeWithSeconds(s, 600); }

/// Footage whose media has the given numbers of layers and audio tracks.
class Media : public QVFootage {
public:
    Media(const char* name, std::int32_t layers, std::int32_t tracks)
        : QVFootage(factoryOf(id::kFootage), name, 0), _layers(layers), _tracks(tracks)
    {
    }
    // Fixed answers stand in for real media, so the footage needs can be tested without loading a
    // file.
    std::int32_t getLayers() const override { return _layers; }
    std::int32_t getAudioTracks() const override { return _tracks; }

private:
    std::int32_t _layers;
    std::int32_t _tracks;
};

// ---- Lists and the flags derived from them ---------------------------------------------------

TEST(QVChanObjectRefWithPicker, TheFlagsFollowTheLists)
{
    // No fixture runs for this test, so it calls registry() itself before it builds a picker.
    registry();
    const KWUUID unknown{1u, 2u, 3u, 4u};
    // The expected values are given by position, so the order of these members has to match the
    // braces in each case and the checks in the loop.
    struct Flags {
        bool sceneNodes, footage, master, audio, effects, behaviors, rigs;
    };
    struct Case {
        const char* name;
        std::function<void(QVChanObjectRefWithPicker&)> edit;
        Flags expected;
    };
    const std::vector<Case> cases = {
        {"empty", [](auto&) {}, {false, false, false, false, false, false, false}},
        {"scene nodes",
         [](auto& p) { p.addAcceptedFactoryUUID(id::kSceneNode); },
         {true, false, false, false, false, false, false}},
        {"footage",
         [](auto& p) { p.addAcceptedFactoryUUID(id::kFootage); },
         {false, true, false, false, false, false, false}},
        {"both audio tracks",
         [](auto& p) {
             // Each identifier raises its own flag: master for the first, audio for the second.
             p.addAcceptedFactoryUUID(id::kMasterAudioTrack);
             p.addAcceptedFactoryUUID(id::kAudioTrack);
         },
         {false, false, true, true, false, false, false}},
        {"effects",
         [](auto& p) { p.addAcceptedFactoryUUID(id::kEffect); },
         {false, false, false, false, true, false, false}},
        {"behaviours",
         [](auto& p) { p.addAcceptedFactoryUUID(id::kBehavior); },
         {false, false, false, false, false, true, false}},
        {"rigs", [](auto& p) { p.addAcceptedFactoryUUID(id::kRig); }, {false, false, false, false, false, false, true}},
        {"an element, a camera, a shape, an unknown class",
         [&](auto& p) {
             // The lists take identifiers that have no flag of their own, even one that belongs to
             // no class known here, and all seven flags stay false.
             for (const KWUUID& uuid : {id::kElement, id::kCamera, id::kRotoshape, unknown})
                 p.addAcceptedFactoryUUID(uuid);
         },
         {false, false, false, false, false, false, false}},
        {"footage twice, removed once",
         [](auto& p) {
             // A removal takes out one occurrence. The list goes from two footage entries to one,
             // so the flag stays up.
             p.addAcceptedFactoryUUID(id::kFootage);
             p.addAcceptedFactoryUUID(id::kFootage);
             p.removeAcceptedFactoryUUID(id::kFootage);
         },
         {false, true, false, false, false, false, false}},
        {"scene nodes rejected",
         [](auto& p) {
             // The identifier is not in the accepted list yet, so this removal puts it on the
             // rejected list. The four additions that follow then raise the scene-node flag alone;
             // footage, master and audio stay false although their identifiers were added.
             p.removeAcceptedFactoryUUID(id::kSceneNode);
             for (const KWUUID& uuid : {id::kSceneNode, id::kFootage, id::kMasterAudioTrack, id::kAudioTrack})
                 p.addAcceptedFactoryUUID(uuid);
         },
         {true, false, false, false, false, false, false}},
        {"effects rejected",
         [](auto& p) {
             // Effects behave differently from scene nodes: once rejected, adding the identifier
             // again does not raise the flag. Behaviours, added beside it, are not affected.
             p.removeAcceptedFactoryUUID(id::kEffect);
             p.addAcceptedFactoryUUID(id::kEffect);
             p.addAcceptedFactoryUUID(id::kBehavior);
         },
         {false, false, false, false, false, true, false}},
        {"cleared",
         [](auto& p) {
             p.addAcceptedFactoryUUID(id::kFootage);
             p.clearAcceptedFactories();
         },
         {false, false, false, false, false, false, false}},
    };
    for (const Case& test : cases) {
        // A new picker for each case keeps one case's lists out of the next; it needs no owner
        // because only the lists are read.
        QVChanObjectRefWithPicker picker("Picker", nullptr, 300, 0);
        test.edit(picker);
        const Flags& e = test.expected;
        EXPECT_EQ(picker.getAcceptsSceneNodes(), e.sceneNodes) << test.name;
        EXPECT_EQ(picker.getAcceptsFootage(), e.footage) << test.name;
        EXPECT_EQ(picker.getAcceptsMasterTracks(), e.master) << test.name;
        EXPECT_EQ(picker.getAcceptsAudioTracks(), e.audio) << test.name;
        EXPECT_EQ(picker.getAcceptsEffects(), e.effects) << test.name;
        EXPECT_EQ(picker.getAcceptsBehaviors(), e.behaviors) << test.name;
        EXPECT_EQ(picker.getAcceptsRigs(), e.rigs) << test.name;
    }
}

TEST(QVChanObjectRefWithPicker, ARemovedIdentifierThatWasNotAcceptedStaysRejected)
{
    registry();
    QVChanObjectRefWithPicker picker("Picker", nullptr, 300, 0);
    // Removing an identifier that was never accepted is not a no-op: it enters the rejected list
    // and outlasts later additions and a clear.
    picker.removeAcceptedFactoryUUID(id::kElement);
    EXPECT_EQ(picker.getRejectedFactorys(), std::vector<KWUUID>{id::kElement});
    EXPECT_FALSE(picker.checkFactoryUUID(id::kElement));
    picker.addAcceptedFactoryUUID(id::kElement);
    EXPECT_FALSE(picker.checkFactoryUUID(id::kElement)) << "rejected wins";
    picker.addAcceptedFactoryUUID(id::kCamera);
    EXPECT_TRUE(picker.checkFactoryUUID(id::kCamera));
    // The accepted list now holds the element and the camera, so a light fails for want of an
    // entry, not because it is rejected.
    EXPECT_FALSE(picker.checkFactoryUUID(id::kLight));
    picker.clearAcceptedFactories();
    EXPECT_TRUE(picker.getAcceptedFactorys().empty());
    EXPECT_EQ(picker.getRejectedFactorys().size(), 1u) << "clearing leaves the rejected list";
}

// ---- Choice of targets -------------------------------------------------------------------------

class PickerTest : public ::testing::Test {
protected:
    PickerTest()
    {
        a = add(make<QVTransformNode>(kTransformNodeClass, "A"));
        b = add(make<QVTransformNode>(kTransformNodeClass, "B"));
        c = add(make<QVTransformNode>(kTransformNodeClass, "C"));
    }

    // Returns the node with its own type, so a test can create it, put it in the scene and keep a
    // typed pointer in one expression.
    template <class T> T* add(T* node)
    {
        scene.addRootNode(node);
        return node;
    }
    // The picker is parented to the owner's properties folder, which is how it learns whose edge
    // to record. Tests that make several pickers for one owner delete each before making the next
    // with the same ID.
    static QVChanObjectRefWithPicker* pickerOf(QVSceneNode* owner, std::uint32_t channelID = 300)
    {
        return new QVChanObjectRefWithPicker("Picker", &owner->getPropertiesFolder(), channelID, 0);
    }

    QVScene scene{nullptr};
    QVTransformNode* a = nullptr;
    QVTransformNode* b = nullptr;
    QVTransformNode* c = nullptr;
};

TEST_F(PickerTest, WhatAPickerMayPointAt)
{
    // Behaviours and effects are no scene nodes themselves. Attaching them to A or B gives the
    // picker a node to judge them by, which is why the behaviour of A counts as a reference to A
    // itself.
    auto* behaviorOfA = new QVBehavior(factoryOf(id::kBehavior), "Behaviour of A", 0);
    a->addBehavior(behaviorOfA, nullptr);
    auto* behaviorOfB = new QVBehavior(factoryOf(id::kBehavior), "Behaviour of B", 0);
    b->addBehavior(behaviorOfB, nullptr);
    auto* effectOfB = new QVEffect(factoryOf(id::kEffect), "Effect of B", 0);
    b->addEffect(effectOfB, nullptr);
    auto* group = add(make<QVGroup>(kGroupClass, "Group"));
    auto* member = make<QVTransformNode>(kTransformNodeClass, "Member");
    // The member joins the scene through its group, not as a root, so the group and member cases
    // test both directions of a parent and child pair.
    group->addDescendantAfter(member, nullptr);
    auto* rig = add(make<QVRig>(id::kRig, "Rig"));
    auto* master = add(make<QVAudioMasterTrack>(id::kMasterAudioTrack, "Master"));
    auto* track = add(make<QVAudioTrack>(id::kAudioTrack, "Track"));
    // The two have opposite gaps: the still has one layer and no audio, the movie two audio tracks
    // and no layer. Each footage need therefore refuses one of them.
    auto* still = add(new Media("Still", 1, 0));
    auto* movie = add(new Media("Movie", 0, 2));
    // This second picker sits on B and serves only to make B depend on A in the cycle cases.
    QVChanObjectRefWithPicker* ofB = pickerOf(b, 301);

    struct Case {
        const char* name;
        std::function<void(QVChanObjectRefWithPicker&)> setUp;
        QVSceneNode* owner;
        QVObjectManipulator* candidate;
        bool expected;
    };
    // A picker with empty lists accepts all kinds, so the cases that use this set-up show the
    // self, cycle and null rules alone.
    const auto plain = [](QVChanObjectRefWithPicker&) {};
    // The list's own array lives only as long as the case's expression: the
    // set-up keeps a copy.
    const auto accept = [](std::initializer_list<KWUUID> list) {
        return [ids = std::vector<KWUUID>(list)](QVChanObjectRefWithPicker& p) {
            for (const KWUUID& uuid : ids)
                p.addAcceptedFactoryUUID(uuid);
        };
    };
    // Each row gives the set-up, the owner, the candidate and the expected answer. The two audio
    // identifiers together refuse node B, while the audio track identifier alone lets even a group
    // through. The self-reference and cycle rules have separate options, and each row that lifts
    // one of them sets only that option.
    const std::vector<Case> cases = {
        {"another node", plain, a, b, true},
        {"null", plain, a, nullptr, false},
        {"its own node", plain, a, a, false},
        {"a behaviour on its own node", plain, a, behaviorOfA, false},
        {"its own node, allowed", [](auto& p) { p.setAllowsSelfReference(true); }, a, a, true},
        {"a node that depends on it", [&](auto&) { ofB->setNode(a); }, a, b, false},
        {"a node that depends on it, allowed",
         [&](auto& p) {
             // B now depends on A, so a reference from A to B would close the loop A, B, A. Here
             // the option for cycles lets it pass.
             ofB->setNode(a);
             p.setAllowsCyclicDependencies(true);
         },
         a, b, true},
        {"the group that holds it", plain, member, group, false},
        {"a child of its own", plain, group, member, true},
        {"footage", accept({id::kFootage}), a, still, true},
        {"a node for footage", accept({id::kFootage}), a, b, false},
        {"footage without audio, audio needed",
         [&](auto& p) {
             // The still has 0 audio tracks, so being footage is not enough.
             accept({id::kFootage})(p);
             p.setFootageNeedsAudioTracks(true);
         },
         a, still, false},
        {"footage with audio, audio needed",
         [&](auto& p) {
             accept({id::kFootage})(p);
             p.setFootageNeedsAudioTracks(true);
         },
         a, movie, true},
        {"footage without audio, layers needed too",
         [&](auto& p) {
             // With both needs set, meeting the layer need is enough: the still has 1 layer and 0
             // audio tracks and is accepted.
             accept({id::kFootage})(p);
             p.setFootageNeedsAudioTracks(true);
             p.setFootageNeedsLayers(true);
         },
         a, still, true},
        {"footage without layers, layers needed",
         [&](auto& p) {
             // The movie has audio but 0 layers, and its audio does not make up for that when only
             // layers are needed.
             accept({id::kFootage})(p);
             p.setFootageNeedsLayers(true);
         },
         a, movie, false},
        {"the master track", accept({id::kMasterAudioTrack, id::kAudioTrack}), a, master, true},
        {"an audio track", accept({id::kMasterAudioTrack, id::kAudioTrack}), a, track, true},
        {"a node for audio tracks", accept({id::kMasterAudioTrack, id::kAudioTrack}), a, b, false},
        {"anything with audio tracks alone", accept({id::kAudioTrack}), a, group, true},
        {"a node for scene nodes", accept({id::kSceneNode}), a, b, true},
        {"a behaviour for scene nodes", accept({id::kSceneNode}), a, behaviorOfB, false},
        {"an effect", accept({id::kEffect}), a, effectOfB, true},
        {"a node for effects", accept({id::kEffect}), a, b, false},
        {"a behaviour", accept({id::kBehavior}), a, behaviorOfB, true},
        {"a rig", accept({id::kRig}), a, rig, true},
        {"a node for rigs", accept({id::kRig}), a, b, false},
    };
    for (const Case& test : cases) {
        // Clears the edge from B to A that a cycle case may have left; with it in place the later
        // rows that offer B would be refused as cycles.
        ofB->setNode(nullptr);
        QVChanObjectRefWithPicker* picker = pickerOf(test.owner);
        test.setUp(*picker);
        EXPECT_EQ(picker->canReferenceObject(test.candidate), test.expected) << test.name;
        // The next case builds a picker with the same ID, often in the same folder, so this one
        // has to be gone first.
        delete picker;
    }
}

TEST_F(PickerTest, AnOwnerOrCandidateWithoutSceneNodeIsRefused)
{
    // An object with parameters and a scene but no scene node, so there is no node to draw an edge
    // from or to.
    struct Loose : QVObjectManipulator {
        explicit Loose(QVScene* scene)
            : QVObjectManipulator(nullptr), root("Loose", nullptr, takeObjectID(0), 0), s(scene)
        {
            // Ties the root channel to this object, so that a channel placed below it can find its
            // owner.
            root.setManipulator(this);
        }
        QVChannelObjectRoot* getRootChannel() const override { return const_cast<QVChannelObjectRoot*>(&root); }
        QVManipulatorScene* getScene() const override { return s; }
        QVChannelObjectRoot root;
        QVScene* s;
    } loose(&scene);
    // The owner side is tested first with an otherwise valid candidate, then the candidate side
    // with an otherwise valid owner.
    auto* fromLoose = new QVChanObjectRefWithPicker("Picker", loose.getRootChannel(), 300, 0);
    EXPECT_FALSE(fromLoose->canReferenceObject(b));
    EXPECT_FALSE(pickerOf(a)->canReferenceObject(&loose));
}

// Each path that changes the value moves the edge once, setObjectID (the
// inspector's path) and setNode included.
TEST_F(PickerTest, EveryPathMovesTheEdgeOnce)
{
    std::string file;
    {
        // Uses ID 310 like the pickers in the loop, so that the saved element matches the channel
        // it is read back into. The file records C as the target, and the picker is deleted so
        // that its edge does not disturb the counts.
        QVChanObjectRefWithPicker* picker = pickerOf(a, 310);
        picker->setNode(c);
        file = writeFolder(a->getPropertiesFolder());
        delete picker;
    }
    // Neither source has an owner, so setting their values adds no edge in the scene, and only the
    // picker under test moves one.
    QVChanObjectRefWithPicker source("Source", nullptr, 303, 0);
    source.setValue(kCMTimeZero, c->getObjectID());
    QVChanSceneNodeRef plainSource("Plain", nullptr, 304, 0);
    plainSource.setValue(kCMTimeZero, c->getObjectID());

    struct Case {
        const char* name;
        std::function<void(QVChanObjectRefWithPicker*)> change;
    };
    const std::vector<Case> cases = {
        {"setObjectID", [&](auto* p) { p->setObjectID(c->getObjectID()); }},
        {"setNode", [&](auto* p) { p->setNode(c); }},
        {"setObject", [&](auto* p) { p->setObject(c); }},
        {"setValue with a time", [&](auto* p) { p->setValue(sec(3), c->getObjectID()); }},
        {"setValue with two numbers", [&](auto* p) { p->setValue(7.0, c->getObjectID()); }},
        {"copy", [&](auto* p) { p->copy(&source); }},
        {"the library's copy", [&](auto* p) { p->copy(&source, false); }},
        {"copy of another reference", [&](auto* p) { p->copy(&plainSource); }},
        {"assign", [&](auto* p) { p->assign(&source); }},
        {"operator=", [&](auto* p) { *p = source; }},
        {"reading the file", [&](auto*) { ASSERT_TRUE(readFolder(file, a->getPropertiesFolder())); }},
        {"renumbering",
         [&](auto*) {
             // Maps the old ID to the new one. The call goes to A's root channel and has to reach
             // the picker in the folder below it.
             const std::map<std::uint32_t, std::uint32_t> map{{b->getObjectID(), c->getObjectID()}};
             a->getRootChannel()->updateReferenceIDs(&map);
         }},
    };
    for (const Case& test : cases) {
        QVChanObjectRefWithPicker* picker = pickerOf(a, 310);
        // Each case starts at B and ends at C, so there is one old edge to drop and one new edge
        // to add.
        picker->setNode(b);
        ASSERT_TRUE(dependsOn(scene, a, b)) << test.name;
        // Counting starts after the edge to B is in place, so the set-up is left out of the
        // totals.
        const EdgeMoves moves;
        test.change(picker);
        EXPECT_EQ(picker->getObjectID(), c->getObjectID()) << test.name;
        // A path that went through two setters would end at the right target but count 2 here; one
        // that skipped the graph would count 0.
        EXPECT_EQ(moves.removed(), 1u) << test.name;
        EXPECT_EQ(moves.added(), 1u) << test.name;
        EXPECT_FALSE(dependsOn(scene, a, b)) << test.name;
        EXPECT_TRUE(dependsOn(scene, a, c)) << test.name;
        // Clearing has to drop the last edge too. If a path had recorded C twice, one edge would
        // survive this and be seen.
        picker->setNode(nullptr);
        EXPECT_FALSE(dependsOn(scene, a, c)) << test.name << ": no edge left behind";
        delete picker;
    }
}

TEST_F(PickerTest, FootageSettersAndADeletedTarget)
{
    auto* footage = add(make<QVFootage>(id::kFootage, "Footage"));
    QVChanObjectRefWithPicker* picker = pickerOf(a);
    picker->addAcceptedFactoryUUID(id::kFootage);
    // The typed setter records the same dependency edge as setNode, and null clears the stored ID
    // to 0.
    picker->setFootage(footage);
    EXPECT_EQ(picker->getFootage(), footage);
    EXPECT_TRUE(dependsOn(scene, a, footage));
    picker->setFootage(nullptr);
    EXPECT_EQ(picker->getObjectID(), 0u);

    // Node B would be refused while the list accepts only footage, so the list is emptied before B
    // is set.
    picker->clearAcceptedFactories();
    picker->setNode(b);
    EXPECT_EQ(picker->getFootage(), nullptr) << "not footage";
    // Read before the deletion, since B cannot be asked for its ID afterwards.
    const std::uint32_t target = b->getObjectID();
    scene.removeRootNode(b);
    delete b;
    b = nullptr;
    EXPECT_EQ(picker->getNode(), nullptr);
    // The reference keeps the ID of the deleted node; it is the lookup that now finds nothing.
    EXPECT_EQ(picker->getObjectID(), target);
}

TEST_F(PickerTest, CopiesTakeTheRulesAndRecordTheirOwnEdge)
{
    QVChanObjectRefWithPicker* picker = pickerOf(a);
    picker->addAcceptedFactoryUUID(id::kSceneNode);
    picker->removeAcceptedFactoryUUID(id::kEffect);
    picker->setFootageNeedsLayers(true);
    picker->setAllowsSelfReference(true);
    picker->setAllowsCyclicDependencies(true);
    picker->setNode(c);

    // The copy gets B's folder as parent, so it records its own edge from B to C beside the one
    // from A to C.
    auto* copy = new QVChanObjectRefWithPicker(*picker, &b->getPropertiesFolder());
    EXPECT_TRUE(dependsOn(scene, b, c)) << "the copy's owner";
    EXPECT_TRUE(dependsOn(scene, a, c)) << "the source's edge stays";
    EXPECT_EQ(copy->getAcceptedFactorys(), picker->getAcceptedFactorys());
    EXPECT_EQ(copy->getRejectedFactorys(), picker->getRejectedFactorys());
    EXPECT_TRUE(copy->getAcceptsSceneNodes());
    EXPECT_TRUE(copy->getFootageNeedsLayers());
    EXPECT_TRUE(copy->getAllowsSelfReference());
    EXPECT_TRUE(copy->getAllowsCyclicDependencies());

    // Built from a prototype, the channel takes the lists and the self-reference option, but
    // neither the target nor the cycle option.
    QVChanObjectRefWithPicker fresh(QVChanObjectRefWithPicker_Factory::getInstance(), *picker, nullptr);
    EXPECT_EQ(fresh.getObjectID(), 0u);
    EXPECT_EQ(fresh.getAcceptedFactorys(), picker->getAcceptedFactorys());
    EXPECT_TRUE(fresh.getAllowsSelfReference());
    EXPECT_FALSE(fresh.getAllowsCyclicDependencies()) << "not taken from a prototype";

    // From a channel that is no picker only the value comes.
    QVChanSceneNodeRef plain("Plain", nullptr, 305, 0);
    // The source has no lists to give, so those already present have to survive the assignment.
    fresh.assign(&plain);
    EXPECT_EQ(fresh.getAcceptedFactorys(), picker->getAcceptedFactorys());
    QVChanObjectRefWithPicker other("Other", nullptr, 306, 0);
    // Here the source is a picker with empty lists, and they replace the full ones; flags left
    // over from the old lists would still accept scene nodes.
    fresh.copy(&other);
    EXPECT_TRUE(fresh.getAcceptedFactorys().empty());
    EXPECT_FALSE(fresh.getAcceptsSceneNodes()) << "the flags follow the lists";
}

TEST_F(PickerTest, TheFileElementRoundTrips)
{
    QVChanObjectRefWithPicker* picker = pickerOf(a);
    picker->setNode(b);
    const std::string first = writeFolder(a->getPropertiesFolder());
    // Moves the target away from the saved one, so that reading has to change the value and swap
    // the edge from C back to B.
    picker->setNode(c);
    ASSERT_TRUE(readFolder(first, a->getPropertiesFolder()));
    EXPECT_EQ(picker->getNode(), b);
    EXPECT_TRUE(dependsOn(scene, a, b));
    EXPECT_FALSE(dependsOn(scene, a, c));
    EXPECT_EQ(writeFolder(a->getPropertiesFolder()), first);
}

} // namespace pickerref_test
