/*
 * Checks which scene objects and behaviours a tracker reference accepts, and how its settings
 * survive copying. The fixture puts elements, an image, a light, a camera and a transform node in
 * one scene, with one behaviour on each of two elements. The tests then hang trackers on the
 * owner's folder or on its behaviour's root channel, since the parent determines what counts as
 * the owner, its node and a cycle. Acceptance thus depends on the identifier lists, the same-node
 * and cycle options, and the owning behaviour's own veto.
 */
#include "ReferenceTestKit.h"

#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Channels/QVChanTrackerMixedRefWithPicker.h>
#include <Talvex/Channels/QVChannelBehaviorRoot.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVLight.h>
#include <Talvex/CompositorObject/QVTransformNode.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace trackerref_test {

using namespace reftest;
namespace id = qvChanRefClassID;

// A behaviour that refuses one object to its tracker.
class Tracking : public QVBehavior {
public:
    Tracking() : QVBehavior(factoryOf(id::kBehavior), "Tracking", 0) {}
    // Compares by address; while refused is null, any real object passes, so a test sees the veto
    // only after setting it.
    bool canReferenceBehavior(const QVObjectManipulator* object) override { return object != refused; }
    const QVObjectManipulator* refused = nullptr;
};

class TrackerTest : public ::testing::Test {
protected:
    TrackerTest()
    {
        owner = add(make<QVElement>(id::kElement, "Owner"));
        element = add(make<QVElement>(id::kElement, "Element"));
        image = add(make<QVImageElement>(id::kImageElement, "Image"));
        light = add(make<QVLight>(id::kLight, "Light"));
        camera = add(make<QVCamera>(id::kCamera, "Camera"));
        node = add(make<QVTransformNode>(kTransformNodeClass, "Node"));
        // The two behaviours sit on different elements, so one can own a tracker while the other
        // is a candidate from elsewhere.
        behavior = new Tracking;
        owner->addBehavior(behavior, nullptr);
        otherBehavior = new QVBehavior(factoryOf(id::kBehavior), "Other", 0);
        element->addBehavior(otherBehavior, nullptr);
    }

    // Returns the argument with its own type, so the constructor can create a node, add it to the
    // scene and store it in one statement.
    template <class T> T* add(T* n)
    {
        scene.addRootNode(n);
        return n;
    }

    QVScene scene{nullptr};
    QVElement* owner = nullptr;
    QVElement* element = nullptr;
    QVImageElement* image = nullptr;
    QVLight* light = nullptr;
    QVCamera* camera = nullptr;
    QVTransformNode* node = nullptr;
    Tracking* behavior = nullptr;
    QVBehavior* otherBehavior = nullptr;
};

TEST_F(TrackerTest, ANewTrackerReference)
{
    // With no parent there is no owner to consult, so these are purely the constructor's defaults.
    QVChanTrackerMixedRefWithPicker tracker("Tracker", nullptr, 300, 0);
    EXPECT_EQ(tracker.getAcceptedFactorys(), std::vector<KWUUID>{id::kElement});
    EXPECT_TRUE(tracker.getAlwaysUpdateDefaultValue());
    EXPECT_TRUE(tracker.getAllowsCyclicDependencies());
    EXPECT_FALSE(tracker.getAllowsSameSceneNode());
}

// The kinds are tried in order (behaviour, image element, element, light,
// camera); a kind whose identifiers are not accepted falls through.
TEST_F(TrackerTest, TheKindsFallThrough)
{
    struct Case {
        const char* name;
        std::vector<KWUUID> accepted;
        std::vector<KWUUID> rejected;
        QVObjectManipulator* candidate;
        bool expected;
    };
    // Two rows show the fall-through. With only kElement accepted, the image fails as an image
    // element but passes as an element; with only kImageElement accepted, a plain element has no
    // later kind to match and is refused.
    const std::vector<Case> cases = {
        {"an element", {id::kElement}, {}, element, true},
        {"an image element as an element", {id::kElement}, {}, image, true},
        {"an image element by its own identifier", {id::kImageElement}, {}, image, true},
        {"an element by the image element's identifier", {id::kImageElement}, {}, element, false},
        {"an element rejected too", {id::kElement}, {id::kElement}, element, false},
        {"an image element with the element rejected", {id::kElement}, {id::kElement}, image, false},
        {"a camera before its identifier", {id::kElement}, {}, camera, false},
        {"a camera", {id::kElement, id::kCamera}, {}, camera, true},
        {"a light", {id::kLight}, {}, light, true},
        {"a light by the element", {id::kElement}, {}, light, false},
        {"a behaviour by its own factory", {id::kBehavior}, {}, otherBehavior, true},
        {"a behaviour not accepted", {id::kElement}, {}, otherBehavior, false},
        {"a transform node of no kind", {id::kElement, id::kLight, id::kCamera}, {}, node, false},
    };
    for (const Case& test : cases) {
        // Each case gets a new tracker, so identifiers accepted or rejected for one row can't
        // affect the next.
        auto* tracker = new QVChanTrackerMixedRefWithPicker("Tracker", &owner->getPropertiesFolder(), 300, 0);
        // A new tracker already accepts kElement. Clearing first keeps it out of rows such as the
        // light's, and makes the removals below act on identifiers that are not accepted.
        tracker->clearAcceptedFactories();
        // Removing an identifier that is not accepted rejects it.
        for (const KWUUID& uuid : test.rejected)
            tracker->removeAcceptedFactoryUUID(uuid);
        // Accepting after rejecting does not undo the rejection: the rows with kElement in both
        // lists still expect false.
        for (const KWUUID& uuid : test.accepted)
            tracker->addAcceptedFactoryUUID(uuid);
        EXPECT_EQ(tracker->canReferenceObject(test.candidate), test.expected) << test.name;
        delete tracker;
    }
}

TEST_F(TrackerTest, TheOwnerAndItsNode)
{
    // Parented to the behaviour's root channel, the tracker has the behaviour as its owner and the
    // element carrying it as the owner's node.
    auto* tracker = new QVChanTrackerMixedRefWithPicker("Tracker", behavior->getRootChannel(), 300, 0);
    // Behaviours must be an accepted kind here, otherwise the refusal of the owner would prove
    // nothing beyond the missing identifier.
    tracker->addAcceptedFactoryUUID(id::kBehavior);
    EXPECT_FALSE(tracker->canReferenceObject(behavior)) << "its owner";
    EXPECT_FALSE(tracker->canReferenceObject(owner)) << "the owner's node";
    EXPECT_TRUE(tracker->canReferenceObject(element));
    EXPECT_TRUE(tracker->canReferenceObject(otherBehavior));

    // The option opens up the owner's node, but the check against the owner itself still holds.
    tracker->setAllowsSameSceneNode(true);
    EXPECT_TRUE(tracker->canReferenceObject(owner));
    EXPECT_FALSE(tracker->canReferenceObject(behavior)) << "never the owner itself";

    // The same element was accepted a few lines above, so the refusal can come only from
    // canReferenceBehavior.
    behavior->refused = element;
    EXPECT_FALSE(tracker->canReferenceObject(element)) << "the behaviour's own rule";
}

TEST_F(TrackerTest, CyclesAreAllowedUntilRefused)
{
    // Makes element depend on owner first, so that a reference from owner to element would close a
    // loop.
    auto* back = new QVChanTrackerMixedRefWithPicker("Back", &element->getPropertiesFolder(), 301, 0);
    back->setObject(owner);
    ASSERT_TRUE(dependsOn(scene, element, owner));
    auto* tracker = new QVChanTrackerMixedRefWithPicker("Tracker", &owner->getPropertiesFolder(), 300, 0);
    EXPECT_TRUE(tracker->canReferenceObject(element));
    // Acceptance of cycles is the default; with it off, the same candidate is refused because of
    // the existing dependency.
    tracker->setAllowsCyclicDependencies(false);
    EXPECT_FALSE(tracker->canReferenceObject(element));
}

TEST_F(TrackerTest, TheDefaultFollowsTheTarget)
{
    auto* tracker = new QVChanTrackerMixedRefWithPicker("Tracker", &owner->getPropertiesFolder(), 300, 0);
    tracker->setObject(element);
    // The reference holds its target as an object ID, and the default value moves along with it
    // when the target is set.
    EXPECT_EQ(tracker->getDefaultValue(), static_cast<double>(element->getObjectID()));
    EXPECT_TRUE(dependsOn(scene, owner, element));
}

TEST_F(TrackerTest, CopiesAndTheSameNodeOption)
{
    QVChanTrackerMixedRefWithPicker source("Source", nullptr, 300, 0);
    source.setAllowsSameSceneNode(true);
    // The copying constructor takes the source's list and then adds kElement as a new tracker
    // does, giving two entries, while the same-node option returns to false.
    QVChanTrackerMixedRefWithPicker copied(source, nullptr);
    EXPECT_FALSE(copied.getAllowsSameSceneNode()) << "a copy starts over";
    EXPECT_EQ(std::count(copied.getAcceptedFactorys().begin(), copied.getAcceptedFactorys().end(), id::kElement), 2)
        << "the element identifier again";

    copied.copy(&source);
    EXPECT_TRUE(copied.getAllowsSameSceneNode()) << "copy takes it";
    QVChanTrackerMixedRefWithPicker assigned("Assigned", nullptr, 301, 0);
    assigned.assign(&source);
    EXPECT_TRUE(assigned.getAllowsSameSceneNode()) << "assign takes it";

    // A clone (what a copy of the folder holding it makes) stays a tracker
    // reference, with the same lists and settings.
    std::unique_ptr<QVChannelBase> clone(source.clone());
    auto* picker = dynamic_cast<QVChanTrackerMixedRefWithPicker*>(clone.get());
    ASSERT_NE(picker, nullptr);
    // In contrast to the copying constructor, the clone's list equals the source's, with no second
    // kElement.
    EXPECT_EQ(picker->getAcceptedFactorys(), source.getAcceptedFactorys());
    EXPECT_EQ(picker->getFactory(), source.getFactory());
    EXPECT_TRUE(picker->getAllowsSameSceneNode());
}

} // namespace trackerref_test
