// The retime-frame channel class, its factory, and the retime-frame channels
// of the timed objects.

#include "Talvex/CompositorObject/QVSceneNodeTestKit.h"

#include <Talvex/Application/Factories/QVChannelEnumRetime_Factory.h>
#include <Talvex/Application/Factories/QVChannelRetimeFrame_Factory.h>
#include <Talvex/Application/QVChannelBehaviorFactory.h>
#include <Talvex/Channels/QVChannelEnumRetime.h>
#include <Talvex/Channels/QVChannelRetimeFrame.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVCloneGenerator.h>
#include <Talvex/CompositorObject/QVImageElement.h>

#include <paramlink/QVChannelFactory.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVCurve.h>

#include <gtest/gtest.h>

#include <memory>

namespace qvchannelretimeframetest {

// Checks that a QVChannelRetimeFrame has the kNoBehaviors bit set whether it is constructed,
// cloned, or created or copied by its factory, and that a behaviour factory refuses such a channel
// as a result. It also checks that an image element and an audio track hold a channel of this
// class as their retime frame, and that output values come back as intervals of curve values. Each
// test builds its own channels; only the factory singletons are shared.
constexpr std::uint64_t kNoBehaviors = 0x100;

/// A channel-behaviour factory with nothing to make.
class BehaviourKinds : public QVChannelBehaviorFactory {
public:
    // Every create method below returns null, so an instance serves only to ask the inherited
    // canApplyToChannel.
    BehaviourKinds() : QVChannelBehaviorFactory(KWUUID{0x12345678u, 1u, 2u, 3u}, KWUUID(), 0) {}
    QVBehavior* createBehavior(const KWString&, std::uint32_t) override { return nullptr; }
    QVBehavior* createBehaviorCopy(QVBehavior*, std::uint32_t) override { return nullptr; }
    QVBehavior* createBehaviorInstance(QVBehavior*) override { return nullptr; }
    KWString longDescription() const override { return KWString(); }
};

TEST(QVChannelRetimeFrame, EveryWayOfMakingOneKeepsBehavioursOff)
{
    QVChannelFolder folder(nullptr, KWString("folder"), 1);
    // The flags passed here, 0x20002, do not contain 0x100, so the bit tested next has to come
    // from the constructor itself.
    auto* made = new QVChannelRetimeFrame(1.0, KWString("Frame"), &folder, 304, 0x20002);
    EXPECT_TRUE(made->testFlag(kNoBehaviors));
    EXPECT_TRUE(made->testFlag(0x20002)) << "the owner's flags stay";
    EXPECT_EQ(made->getValueAsDouble(kCMTimeZero, 0.0), 1.0);
    EXPECT_EQ(made->getFactory(), getQVChannelRetimeFrame_FactoryBase());

    // With the bit cleared on the source, a clone that merely copied the flags would lack it. It
    // stays cleared, so the factory copy further down is put to the same test.
    made->resetFlag(kNoBehaviors);
    std::unique_ptr<QVChannelBase> cloned(made->clone());
    EXPECT_NE(dynamic_cast<QVChannelRetimeFrame*>(cloned.get()), nullptr);
    EXPECT_TRUE(cloned->testFlag(kNoBehaviors));

    QVChannelFactory* factory = getQVChannelRetimeFrame_FactoryBase();
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory, getQVChannelRetimeFrame_FactoryBase()) << "one singleton";
    EXPECT_EQ(factory->getClassID(), (KWUUID{0x84CC00C6u, 0xEA284537u, 0x995C8D5Eu, 0xCBE22A98u}));
    EXPECT_TRUE(factory->isKindOfClass(KWUUID{0xFDC1944Bu, 0x229111D7u, 0xB1C30003u, 0x9389B702u}));
    // No flags are passed to createChannel, so the bit has to be set on the way.
    std::unique_ptr<QVChannelBase> created(factory->createChannel(KWString("Frame"), 304));
    EXPECT_NE(dynamic_cast<QVChannelRetimeFrame*>(created.get()), nullptr);
    EXPECT_TRUE(created->testFlag(kNoBehaviors));
    std::unique_ptr<QVChannelBase> copied(factory->createChannelCopy(made, 0));
    EXPECT_NE(dynamic_cast<QVChannelRetimeFrame*>(copied.get()), nullptr);
    EXPECT_TRUE(copied->testFlag(kNoBehaviors));
    // The source was constructed under folder, but the copy must come out without a parent.
    EXPECT_EQ(copied->getParent(), nullptr);

    EXPECT_EQ(getQVChannelEnumRetime_FactoryBase(), QVChannelEnumRetime_Factory::getInstance());
}

TEST(QVChannelRetimeFrame, NoParameterBehaviourAppliesToIt)
{
    QVChannelRetimeFrame frame(1.0, KWString("Frame"), nullptr, 304, 0);
    // The control: a factory that refused every channel would pass the first check but fail on
    // this plain double.
    QVChannelDouble plain(1.0, KWString("Plain"), nullptr, 305, 0);
    BehaviourKinds behaviours;
    EXPECT_FALSE(behaviours.canApplyToChannel(&frame));
    EXPECT_TRUE(behaviours.canApplyToChannel(&plain));
}

TEST(QVChannelRetimeFrame, TimedObjectsMakeTheirRetimeFrameOfTheClass)
{
    QVImageElement element(nullptr, KWString("element"), 0);
    auto* frame = dynamic_cast<QVChannelRetimeFrame*>(
        element.getPropertiesFolder().getChildWithID(QVImageElement::kRetimeFrameID));
    // Null here means either no child with that ID or a child of another class; the test stops
    // before using it.
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->testFlag(0x20002 | kNoBehaviors));
    EXPECT_EQ(frame->getValueAsDouble(kCMTimeZero, 0.0), 1.0);
    // The cache stays a plain curve.
    EXPECT_EQ(dynamic_cast<QVChannelRetimeFrame*>(
                  element.getPropertiesFolder().getChildWithID(QVImageElement::kRetimeFrameCacheID)),
              nullptr);
    QVAudioTrack track(nullptr, KWString("track"), 0);
    EXPECT_NE(dynamic_cast<QVChannelRetimeFrame*>(track.getRetimeFrame()), nullptr);
}

TEST(QVChannelRetimeFrame, OutputValuesAreTheFramesShown)
{
    QVChannelRetimeFrame frame(1.0, KWString("Frame"), nullptr, 304, 0);
    frame.getCurve()->setKeyframe(kCMTimeZero, 11.0);
    // The curve climbs from 11 to 21 over ten steps of 1/30 s, one unit a step.
    frame.getCurve()->setKeyframe(CMTimeMake(10, 30), 21.0);
    Chronalg::IntervalSet<double> shown;
    // Step 2 has the value 11 + 2 = 13 and step 5 has 11 + 5 = 16, the two ends of the expected
    // interval.
    frame.getOutputValues(2, 5, CMTimeMake(1, 30), shown);
    Chronalg::IntervalSet<double> expected;
    expected.insert({13.0, 16.0});
    // Comparing the interval lists also requires the values to be joined in one interval, not
    // reported step by step.
    EXPECT_EQ(shown.getIntervals(), expected.getIntervals());
}

} // namespace qvchannelretimeframetest
