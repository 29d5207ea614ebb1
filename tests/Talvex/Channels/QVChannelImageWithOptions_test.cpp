/*
 * Checks an image well: a folder channel holding an image reference, a frame number, a hold
 * switch, an offset and a wrap mode. Some tests use a well alone. Those for getFrame() hang it
 * below the root channel of an Owner, whose scene gives the frame duration and whose time extent
 * gives the start. The reference test uses a real scene with two nodes, because the chosen source
 * sets the highest frame. The rest cover copying, the file format and the binding class.
 */
#include <Talvex/Application/Factories/QVChannelImageWithOptions_Factory.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Channels/CHChannelImageWithOptions.h>
#include <Talvex/Channels/QVChannelImageWithOptions.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include "Talvex/Channels/detail/ChannelFileKit.h"
#include "Talvex/CompositorObject/QVSceneNodeTestKit.h"

#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelWrapperRegistry.h>

#include <cmtime/CMTimeHelpers.h>
#include <cmtime/KWTimeRange.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace imagewelltest {

using channelfilekit::read;
using channelfilekit::replaced;
using channelfilekit::write;

// At 600 units per second a frame is a whole number of units: 24 at 25 frames per second and 20 at
// 30.
CMTime sec(double s) { return CMTimeMakeWithSeconds(s, 600); }

double seconds(const CMTime& t) { return CMTimeGetSeconds(t); }

// A scene of 25 frames per second that asks nothing else.
class Scene25 : public QVManipulatorScene {
public:
    // One frame lasts 0.04 s, so frame 10 stands for 0.4 s in the getFrame() tests.
    CMTime getFrameDuration() const override { return CMTimeMake(1, 25); }
    CMTime getCurrentTime() const override { return kCMTimeZero; }
    void getDependants(std::uint32_t, std::vector<QVObjectManipulator*>&) override {}
    void invalidateStaticHash() override {}
    void postNotification(std::uint32_t) override {}
    void getNamingCandidates(const QVObjectManipulator&, std::vector<QVObjectManipulator*>&) override {}
};

// An object whose time extent starts at 2 s, holding a well.
class Owner : public QVObjectManipulator {
public:
    explicit Owner(QVManipulatorScene* scene)
        : QVObjectManipulator(nullptr), _root("Owner", nullptr, takeObjectID(0), 0), _scene(scene)
    {
        // Ties the root to this object. A well below the root can reach the object this way, and
        // through it the scene.
        _root.setManipulator(this);
        _root.setTimeExtent(KWTimeRange(sec(2), sec(10)), true);
    }
    // The getter is const but has to hand out a channel that can be changed, hence the cast.
    QVChannelObjectRoot* getRootChannel() const override { return const_cast<QVChannelObjectRoot*>(&_root); }
    QVManipulatorScene* getScene() const override { return _scene; }

    QVChannelObjectRoot _root;
    // Not owned, and may be null: one test passes null to have an object without a scene.
    QVManipulatorScene* _scene;
};

// Keeps the order of the children, so comparing the result checks the order as well as the IDs.
std::vector<std::uint32_t> childIDs(const QVChannelFolder& folder)
{
    std::vector<std::uint32_t> ids;
    for (const QVChannelBase* child : folder.getChildren())
        ids.push_back(child->getID());
    return ids;
}

TEST(QVChannelImageWithOptions, ConstructionBuildsFiveSubChannels)
{
    QVChannelImageWithOptions well("Texture", nullptr, 300, 0);
    EXPECT_EQ(well.getFactory(), QVChannelImageWithOptions_Factory::getInstance());
    EXPECT_EQ(childIDs(well), (std::vector<std::uint32_t>{1, 2, 3, 4, 5}));
    EXPECT_TRUE(well.testFlag(kQVChannelFlagDoNotPublish));
    EXPECT_STREQ(well.getObjCWrapperName(), "CHChannelImageWithOptions");
    // The image uses the offset channel of the well and does not own it. The well holds it as one
    // of its children, and a second owner would delete it twice.
    EXPECT_EQ(well.getImage().getOffsetChannel(), well.getOffset());
    EXPECT_FALSE(well.getImage().ownsOffsetChannel());
    EXPECT_EQ(well.getImage().getOwner(), &well);
    EXPECT_FALSE(well.getOffset()->showsMotionPath());
    EXPECT_EQ(well.getFrameChannel().getSliderMax(), 100);
    EXPECT_EQ(well.getFrameChannel().getImpl(), QVChannelImageWithOptions::getFrameImpl());
    EXPECT_EQ(well.getWrapMode().getValueAsDouble(kCMTimeZero), 0);
    EXPECT_EQ(well.getWrapMode().getNumberOfStrings(), 3u);

    // The offset starts at (0, 0) in a folder and at (50, 50) from the factory.
    struct Case {
        const char* what;
        std::unique_ptr<QVChannelImageWithOptions> well;
        double offset;
        bool showsMotionPath;
    };
    QVChannelImageWithOptions_Factory* factory = QVChannelImageWithOptions_Factory::getInstance();
    // The two wells built with a parent argument, null here, start at 0 without a motion path. The
    // two made without one, directly or through createChannel(), start at 50 and show it.
    Case cases[] = {
        {"named", std::make_unique<QVChannelImageWithOptions>("A", nullptr, 1, 0), 0, false},
        {"factory folder", std::make_unique<QVChannelImageWithOptions>(factory, "B", nullptr, 2, 0), 0, false},
        {"prototype", std::make_unique<QVChannelImageWithOptions>(factory, "C", 3), 50, true},
        {"created", std::unique_ptr<QVChannelImageWithOptions>(
                        static_cast<QVChannelImageWithOptions*>(factory->createChannel("D", 4))),
         50, true},
    };
    // Taken by reference, since a case holds a unique_ptr and can't be copied.
    for (Case& c : cases) {
        // Neither expected offset is -1, so a coordinate that getValue() failed to set would show.
        double x = -1;
        double y = -1;
        c.well->getOffset()->getValue(kCMTimeZero, x, y);
        EXPECT_EQ(x, c.offset) << c.what;
        EXPECT_EQ(y, c.offset) << c.what;
        EXPECT_EQ(c.well->getOffset()->showsMotionPath(), c.showsMotionPath) << c.what;
        EXPECT_TRUE(c.well->testFlag(kQVChannelFlagDoNotPublish)) << c.what;
        EXPECT_EQ(c.well->getImage().getOwner(), c.well.get()) << c.what;
    }
}

TEST(QVChannelImageWithOptions, GetFrameFollowsTheOwnerOrHolds)
{
    Scene25 scene;
    struct Case {
        const char* what;
        bool hold;
        double at;
        double expected;
    };
    // Playing along adds the time since the owner's start to the frame's own time. A negative sum
    // becomes zero: 0.4 s − 1 s is −0.6 s and gives 0. With hold on, the requested time plays no
    // part.
    const Case cases[] = {
        {"plays along", false, 5, 3.4},  // 10 frames = 0.4 s, plus 5 s − 2 s
        {"before zero", false, 1, 0},    // 0.4 s − 1 s
        {"at the start", false, 2, 0.4},
        {"held", true, 5, 0.4},
        {"held early", true, 0, 0.4},
    };
    for (const Case& c : cases) {
        Owner owner(&scene);
        // Handed to the root channel as its parent and not deleted here.
        auto* well = new QVChannelImageWithOptions("Well", owner.getRootChannel(), 300, 0);
        well->getFrameChannel().setValue(kCMTimeZero, 10);
        well->getHoldFrame().setValue(kCMTimeZero, c.hold ? 1 : 0);
        // The times are compared as doubles, where 3.4 has no exact form, hence the small
        // tolerance.
        EXPECT_NEAR(seconds(well->getFrame(sec(c.at))), c.expected, 1e-9) << c.what;
    }
}

TEST(QVChannelImageWithOptions, GetFrameReadsFrameAndHoldAtTimeZero)
{
    Scene25 scene;
    Owner owner(&scene);
    auto* well = new QVChannelImageWithOptions("Well", owner.getRootChannel(), 300, 0);
    // Both settings change at 3 s: the frame goes from 10 to 50 and hold is switched on. 5 s on
    // the scene clock is 3 s for the owner, so reading them at that moment would give 50 frames,
    // or 2 s, held. The expected 3.4 s comes from the values at zero: frame 10 and no hold.
    QVChannelUint32& frame = well->getFrameChannel();
    frame.setKeyframable(true);
    frame.setValue(kCMTimeZero, 10);
    frame.addKeypointAt(kCMTimeZero);
    frame.setValue(sec(3), 50);
    well->getHoldFrame().addKeypointAt(kCMTimeZero);
    well->getHoldFrame().setValue(sec(3), 1);
    // Shows that the frame really is animated; with a constant 10 the check below would pass
    // without proving a thing.
    ASSERT_EQ(frame.getValueAsUint(sec(3)), 50u);
    EXPECT_NEAR(seconds(well->getFrame(sec(5))), 3.4, 1e-9);
}

TEST(QVChannelImageWithOptions, GetFrameWithoutObjectOrSceneIsZero)
{
    QVChannelImageWithOptions loose("Well", nullptr, 300, 0);
    loose.getFrameChannel().setValue(kCMTimeZero, 10);
    // The well has frame 10, but no object and so no scene that could turn a frame into a time.
    EXPECT_EQ(CMTimeCompare(loose.getFrame(sec(5)), kCMTimeZero), 0);

    // Here the object exists and the scene is missing, which also gives zero.
    Owner owner(nullptr);
    auto* well = new QVChannelImageWithOptions("Well", owner.getRootChannel(), 300, 0);
    well->getFrameChannel().setValue(kCMTimeZero, 10);
    EXPECT_EQ(CMTimeCompare(well->getFrame(sec(5)), kCMTimeZero), 0);
}

// The element kind, which image references accept.
const KWUUID kElementKind{0x05B553B9u, 0x0CA311D7u, 0xB6B70003u, 0x93670732u};

qvnodetest::TestFactory& elementFactory()
{
    // Static, so the factory is built once on first use and outlives the nodes that point to it.
    static qvnodetest::TestFactory factory(kElementKind);
    return factory;
}

TEST(QVChannelImageWithOptions, ReferencingAnObjectSetsTheFrameRange)
{
    QVScene scene{nullptr};
    // The rate decides the frame count: 30 frames per second over the 10 s of the source make the
    // 300 expected below.
    scene.getSettings().setFrameRate(30.0, false);
    auto* holder = new qvnodetest::TestNode("Holder");
    auto* source = new qvnodetest::TestNode("Source");
    // Gives the source the kind that image references accept, and has to come before the reference
    // is set.
    source->setFactory(&elementFactory());
    // Both nodes are in one scene before the reference is set, so the ID of the source can be
    // found from the well.
    scene.addRootNode(holder);
    scene.addRootNode(source);
    source->getRootChannel()->setTimeExtent(KWTimeRange(sec(0), sec(10)), true);

    auto* well = new QVChannelImageWithOptions("Well", holder->getRootChannel(), 300, 0);
    // The maximum a new well starts with. It is put back later so that an unchanged range can be
    // told from the 300 set here.
    const double before = well->getFrameChannel().getMax();
    well->getImage().setObjectID(source->getInstanceID());
    EXPECT_EQ(well->getImage().getObjectID(), source->getInstanceID());
    EXPECT_DOUBLE_EQ(well->getFrameChannel().getMax(), 300);

    // Cleared, or pointing at nothing: the maximum stays.
    well->getFrameChannel().setMax(before);
    well->getImage().setObjectID(0);
    EXPECT_EQ(well->getImage().getObjectID(), 0u);
    EXPECT_EQ(well->getFrameChannel().getMax(), before);
    // The node the well belongs to is refused; the range stays too.
    well->getImage().setObjectID(holder->getInstanceID());
    // The refused ID is not stored: the reference reads 0, as it does after clearing.
    EXPECT_EQ(well->getImage().getObjectID(), 0u);
    EXPECT_EQ(well->getFrameChannel().getMax(), before);
    // A source without a duration yet (media not bound) keeps the chosen
    // frame instead of clamping it to 0.
    well->getFrameChannel().setValue(kCMTimeZero, 12.0);
    source->getRootChannel()->setTimeExtent(KWTimeRange(sec(0), sec(0)), true);
    // The reference is 0 at this point, so setting the source again is a real change and the range
    // is worked out anew. A length of 0 s must leave both the maximum and frame 12 as they are.
    well->getImage().setObjectID(source->getInstanceID());
    EXPECT_EQ(well->getFrameChannel().getMax(), before);
    EXPECT_EQ(well->getFrameChannel().getValueAsUint(kCMTimeZero), 12u);
}

TEST(QVChannelImageWithOptions, CopiesTakeTheSubChannelsAndTheirOwnOffset)
{
    QVChannelImageWithOptions source("Source", nullptr, 300, 0);
    // None of the values set here is the starting value, so a sub-channel left out of a copy would
    // be noticed.
    source.getFrameChannel().setValue(kCMTimeZero, 12);
    source.getHoldFrame().setValue(kCMTimeZero, 1);
    source.getOffset()->setValue(kCMTimeZero, 3, 4);
    source.getWrapMode().setValue(kCMTimeZero, 2);

    std::unique_ptr<QVChannelBase> clone(source.clone());
    auto* copy = dynamic_cast<QVChannelImageWithOptions*>(clone.get());
    ASSERT_NE(copy, nullptr);
    // The clone's image must point to the clone's own offset. A pointer taken over from the source
    // would tie it to a channel that may be deleted first.
    EXPECT_EQ(copy->getImage().getOffsetChannel(), copy->getOffset());
    EXPECT_FALSE(copy->getImage().ownsOffsetChannel());
    EXPECT_EQ(copy->getImage().getOwner(), copy);
    EXPECT_TRUE(copy->compare(&source));
    EXPECT_EQ(write(*copy), write(source));

    // Name and ID differ from the source on purpose; the checks after copy() look at the
    // sub-channels alone.
    QVChannelImageWithOptions target("Target", nullptr, 301, 0);
    target.copy(&source, false);
    EXPECT_EQ(target.getFrameChannel().getValueAsUint(kCMTimeZero), 12u);
    EXPECT_EQ(target.getHoldFrame().getValueAsDouble(kCMTimeZero), 1);
    double x = 0;
    double y = 0;
    target.getOffset()->getValue(kCMTimeZero, x, y);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 4);
    EXPECT_EQ(target.getWrapMode().getValueAsDouble(kCMTimeZero), 2);
}

TEST(QVChannelImageWithOptions, ReadingSetsTheDoNotPublishFlagAgain)
{
    QVChannelImageWithOptions well("Well", nullptr, 300, 0);
    well.getFrameChannel().setValue(kCMTimeZero, 7);
    // Clears the flag that construction set, so the file is written without it and the flag seen
    // after reading must come from the read itself.
    well.setFlag(kQVChannelFlagDoNotPublish, false);
    const std::string xml = write(well);

    QVChannelImageWithOptions again("Well", nullptr, 300, 0);
    ASSERT_TRUE(read(xml, again));
    EXPECT_TRUE(again.testFlag(kQVChannelFlagDoNotPublish));
    // Frame 7 shows that the content was really loaded and the flag is not just left from a read
    // that did nothing.
    EXPECT_EQ(again.getFrameChannel().getValueAsUint(kCMTimeZero), 7u);
}

TEST(QVChannelImageWithOptions, WriteReadWriteGivesTheSameBytes)
{
    QVChannelImageWithOptions well("Well", nullptr, 300, 0);
    well.getFrameChannel().setValue(kCMTimeZero, 12);
    well.getHoldFrame().setValue(kCMTimeZero, 1);
    // Covers a negative value and fractions; both numbers are exact in binary, so rounding cannot
    // account for a difference in the text.
    well.getOffset()->setValue(kCMTimeZero, -3.5, 4.25);
    well.getWrapMode().setValue(kCMTimeZero, 1);
    const std::string first = write(well);
    QVChannelImageWithOptions again("Well", nullptr, 300, 0);
    ASSERT_TRUE(read(first, again));
    EXPECT_EQ(write(again), first);
}

TEST(CHChannelImageWithOptions, WrapsImageWellsOnly)
{
    QVChannelImageWithOptions well("Well", nullptr, 300, 0);
    // A valid channel of another class, which the binding has to refuse just like null.
    QVChannelEnum other("A;B", "Other", nullptr, 301, 0);
    EXPECT_FALSE(CHChannelImageWithOptions::_isQVChannelClassOK(nullptr));
    EXPECT_FALSE(CHChannelImageWithOptions::_isQVChannelClassOK(&other));
    EXPECT_TRUE(CHChannelImageWithOptions::_isQVChannelClassOK(&well));
    // A binding made on the wrong class holds null instead of the pointer it was given, so callers
    // of qvChannel() have to expect null.
    EXPECT_EQ(CHChannelImageWithOptions(&other).qvChannel(), nullptr);
    EXPECT_EQ(CHChannelImageWithOptions(nullptr).qvChannel(), nullptr);

    // The caller owns the channel made here. It has no parent, and the third argument is passed on
    // as flags, as the check of 0x10000 shows.
    std::unique_ptr<QVChannelImageWithOptions> made(
        CHChannelImageWithOptions::_newQVChannelWithName("Made", 17, 0x10000));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getName(), KWString("Made"));
    EXPECT_EQ(made->getID(), 17u);
    EXPECT_EQ(made->getParent(), nullptr);
    EXPECT_TRUE(made->testFlag(0x10000));

    // The registry finds the binding class by the name the well reports. The cast below is
    // unchecked and relies on that name leading to this class.
    auto binding = QVChannelWrapperRegistry::getInstance().makeWrapper(well.getObjCWrapperName(), &well);
    ASSERT_NE(binding, nullptr);
    EXPECT_EQ(static_cast<CHChannelImageWithOptions*>(binding.get())->qvChannel(), &well);
}

} // namespace imagewelltest
