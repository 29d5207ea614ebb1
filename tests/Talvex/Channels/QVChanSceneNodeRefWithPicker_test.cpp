/*
 * Exercises the picker subclasses that start out with a fixed list of accepted classes. All of
 * them are driven through the base picker's canReferenceObject, against one scene that holds a
 * group, both kinds of audio track and two pieces of footage. The tests then check that the preset
 * list and the class itself survive copying, cloning and creation by factory.
 */
#include "ReferenceTestKit.h"

#include <Talvex/Channels/QVChanAudioTrackRefWithPicker.h>
#include <Talvex/Channels/QVChanCameraRefWithPicker.h>
#include <Talvex/Channels/QVChanFootageRefWithPicker.h>
#include <Talvex/Channels/QVChanRotoshapeRefWithPicker.h>
#include <Talvex/Channels/QVChanSceneNodeRefWithPicker.h>
#include <Talvex/CompositorObject/QVAudioMasterTrack.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVGroup.h>

#include <Talvex/Application/Factories/QVChanAudioTrackRefWithPicker_Factory.h>
#include <Talvex/Application/Factories/QVChanCameraRefWithPicker_Factory.h>
#include <Talvex/Application/Factories/QVChanFootageRefWithPicker_Factory.h>
#include <Talvex/Application/Factories/QVChanRotoshapeRefWithPicker_Factory.h>
#include <Talvex/Application/Factories/QVChanSceneNodeRefWithPicker_Factory.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace typedpicker_test {

using namespace reftest;
namespace id = qvChanRefClassID;

class Silent : public QVFootage {
public:
    Silent() : QVFootage(factoryOf(id::kFootage), "Silent", 0) {}
    // Reports no audio, so it drops out once audio is needed; the plain footage in the fixture
    // keeps the base class's answer and still passes.
    std::int32_t getAudioTracks() const override { return 0; }
};

class TypedPickerTest : public ::testing::Test {
protected:
    TypedPickerTest()
    {
        owner = add(make<QVGroup>(kGroupClass, "Owner"));
        group = add(make<QVGroup>(kGroupClass, "Group"));
        master = add(make<QVAudioMasterTrack>(id::kMasterAudioTrack, "Master"));
        track = add(make<QVAudioTrack>(id::kAudioTrack, "Track"));
        footage = add(make<QVFootage>(id::kFootage, "Footage"));
        silent = add(new Silent);
    }
    template <class T> T* add(T* node)
    {
        scene.addRootNode(node);
        return node;
    }
    // The pickers share this one folder, so a test that makes several gives each its own channel
    // ID.
    QVChannelFolder* folder() { return &owner->getPropertiesFolder(); }

    QVScene scene{nullptr};
    QVGroup* owner = nullptr;
    QVGroup* group = nullptr;
    QVAudioMasterTrack* master = nullptr;
    QVAudioTrack* track = nullptr;
    QVFootage* footage = nullptr;
    Silent* silent = nullptr;
};

TEST_F(TypedPickerTest, EachAcceptsItsKinds)
{
    // The order matters: the index of a picker here is the index of its column in Case::accepted,
    // which has room for exactly these five.
    std::vector<QVChanObjectRefWithPicker*> pickers = {
        new QVChanSceneNodeRefWithPicker("Node", folder(), 301, 0),
        new QVChanAudioTrackRefWithPicker("Audio", folder(), 302, 0),
        new QVChanFootageRefWithPicker("Footage", folder(), 303, 0),
        new QVChanRotoshapeRefWithPicker("Shape", folder(), 304, 0),
        new QVChanCameraRefWithPicker("Camera", folder(), 305, 0),
    };
    struct Case {
        const char* name;
        QVObjectManipulator* candidate;
        bool accepted[5];
    };
    // The shape and camera identifiers set no flag: their menus narrow the
    // choice, the test lets every object of the scene through.
    const std::vector<Case> cases = {
        {"a group", group, {true, false, false, true, true}},
        {"the master track", master, {true, true, false, true, true}},
        {"an audio track", track, {true, true, false, true, true}},
        {"footage", footage, {true, false, true, true, true}},
        {"its own node", owner, {false, false, false, false, false}},
    };
    for (const Case& test : cases)
        for (std::size_t i = 0; i < pickers.size(); ++i)
            EXPECT_EQ(pickers[i]->canReferenceObject(test.candidate), test.accepted[i])
                << test.name << " by " << pickers[i]->getName().toUTF8();
}

TEST_F(TypedPickerTest, TheOwnerFiltersFootage)
{
    auto* picker = new QVChanFootageRefWithPicker("Footage", folder(), 301, 0);
    EXPECT_TRUE(picker->getAcceptsFootage());
    EXPECT_TRUE(picker->canReferenceObject(silent));
    // The need is checked at each call, so the same silent footage accepted a line earlier is now
    // refused.
    picker->setFootageNeedsAudioTracks(true);
    EXPECT_FALSE(picker->canReferenceObject(silent));
    EXPECT_TRUE(picker->canReferenceObject(footage));

    auto* copy = new QVChanFootageRefWithPicker(*picker, folder());
    // The copy holds the identifier twice, while a newly made footage picker holds it once. A
    // single removal from the copy would therefore leave footage accepted.
    EXPECT_EQ(copy->getAcceptedFactorys(), (std::vector<KWUUID>{id::kFootage, id::kFootage}));
    EXPECT_FALSE(copy->canReferenceObject(silent)) << "behaves like the source";
    EXPECT_TRUE(copy->canReferenceObject(footage));
}

TEST_F(TypedPickerTest, FactoriesMakeTheirOwnClass)
{
    struct Case {
        const char* name;
        QVChannelFactory* factory;
        // The scene-node picker is the one that starts with an empty list; the audio picker lists
        // the master track before the audio track, and the comparison depends on that order.
        std::vector<KWUUID> accepted;
    };
    const std::vector<Case> cases = {
        {"scene node", QVChanSceneNodeRefWithPicker_Factory::getInstance(), {}},
        {"audio track", QVChanAudioTrackRefWithPicker_Factory::getInstance(), {id::kMasterAudioTrack, id::kAudioTrack}},
        {"footage", QVChanFootageRefWithPicker_Factory::getInstance(), {id::kFootage}},
        {"shape", QVChanRotoshapeRefWithPicker_Factory::getInstance(), {id::kRotoshape}},
        {"camera", QVChanCameraRefWithPicker_Factory::getInstance(), {id::kCamera}},
    };
    for (const Case& test : cases) {
        // The factory hands back a channel without a parent, so the unique_ptr frees it at the end
        // of each round.
        std::unique_ptr<QVChannelBase> made(test.factory->createChannel("Made", 400));
        auto* picker = dynamic_cast<QVChanObjectRefWithPicker*>(made.get());
        ASSERT_NE(picker, nullptr) << test.name;
        EXPECT_EQ(picker->getFactory(), test.factory) << test.name;
        EXPECT_EQ(picker->getAcceptedFactorys(), test.accepted) << test.name;
        std::unique_ptr<QVChannelBase> clone(made->clone());
        // Applied to a reference to a polymorphic class, typeid gives the type of the object
        // behind it. Binding the references first keeps the smart pointer's operator call out of
        // the typeid operand.
        const QVChannelBase& cloned = *clone;
        const QVChannelBase& original = *made;
        EXPECT_EQ(typeid(cloned), typeid(original)) << test.name << ": a clone keeps the picker's class";
        EXPECT_EQ(clone->getFactory(), test.factory) << test.name;
    }

    // A prototype's lists are not taken.
    QVChanFootageRefWithPicker prototype("Prototype", nullptr, 401, 0);
    // The extra camera entry is the marker: it would appear in the new picker if the prototype's
    // list were taken. The base picker differs here, since it does take over the lists of its
    // prototype.
    prototype.addAcceptedFactoryUUID(id::kCamera);
    QVChanFootageRefWithPicker fresh(QVChanFootageRefWithPicker_Factory::getInstance(), prototype, nullptr);
    EXPECT_EQ(fresh.getAcceptedFactorys(), std::vector<KWUUID>{id::kFootage});
}

} // namespace typedpicker_test
