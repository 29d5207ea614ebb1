/*
 * Checks a gradient channel that adds three enumerations to the positioned gradient: inherit
 * transform, map transform mode and placement mode. Construction fixes the order, IDs and starting
 * values of the children. Reading a file in which the inherit setting is still visible converts
 * that setting into a map mode and then hides it. The remaining test carries changed settings
 * through clone(), copy() and a write and read.
 */
#include <Talvex/Channels/QVChannelGradientWithTransform.h>
#include <paramlink/QVChannelFactory.h>
#include "Talvex/Channels/detail/ChannelFileKit.h"

#include <paramlink/QVChannelFlags.h>

#include <paramlink/QVChannelFactory.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace gradienttransformtest {

using channelfilekit::read;
using channelfilekit::write;

TEST(QVChannelGradientWithTransform, ConstructionAddsThreeEnumerations)
{
    QVChannelGradientWithTransform gradient("Gradient", nullptr, 500, 0);
    EXPECT_EQ(gradient.getFactory(), getQVChannelGradientPositioned_FactoryBase());
    // After the positioned gradient's type, start and end point.
    ASSERT_EQ(gradient.getNumberOfChildren(), 6u);
    EXPECT_EQ(gradient.getChild(0)->getID(), 1u);
    EXPECT_EQ(gradient.getChild(1)->getID(), 2u);
    EXPECT_EQ(gradient.getChild(2)->getID(), 3u);
    EXPECT_EQ(gradient.getChild(3)->getID(), 7u);
    // IDs don't follow the child order here: the fifth child has ID 9 and the sixth has ID 8, so
    // neither can be worked out from the other.
    EXPECT_EQ(gradient.getChild(4)->getID(), 9u);
    EXPECT_EQ(gradient.getChild(5)->getID(), 8u);
    EXPECT_TRUE(gradient.getInheritTransform().testFlag(kQVChannelFlagHidden));
    EXPECT_EQ(gradient.getInheritTransform().getValueAsDouble(kCMTimeZero), 2);
    EXPECT_EQ(gradient.getMapTransformMode().getValueAsDouble(kCMTimeZero), 0);
    EXPECT_EQ(gradient.getPlacementMode().getValueAsDouble(kCMTimeZero), 0);

    // Built from a factory, without a parent; it gets the same six children.
    QVChannelGradientWithTransform prototype(getQVChannelGradientPositioned_FactoryBase(), "P", 501);
    EXPECT_EQ(prototype.getParent(), nullptr);
    EXPECT_EQ(prototype.getNumberOfChildren(), 6u);
}

// An older project: the inherit-transform setting is still shown.
TEST(QVChannelGradientWithTransform, ReadingConvertsTheInheritTransformSettingOnce)
{
    struct Case {
        bool visible;
        double inherit;
        double mapModeWritten;
        double mapModeRead;
    };
    // In a visible case the inherit value decides and the written mode is ignored: 2 gives mode 1,
    // while 1 and 0 give mode 0. Each of these cases writes the opposite mode, so a skipped
    // conversion shows up.
    const Case cases[] = {
        {true, 2, 0, 1},
        {true, 1, 1, 0},
        {true, 0, 1, 0},
        {false, 2, 0, 0}, // a current file: as read
        {false, 0, 1, 1},
    };
    for (const Case& c : cases) {
        QVChannelGradientWithTransform old("Gradient", nullptr, 500, 0);
        // The visible flag of the case becomes the hidden flag of the channel, which construction
        // had set.
        old.getInheritTransform().setFlag(kQVChannelFlagHidden, !c.visible);
        old.getInheritTransform().setValue(kCMTimeZero, c.inherit);
        old.getMapTransformMode().setValue(kCMTimeZero, c.mapModeWritten);
        const std::string xml = write(old);

        QVChannelGradientWithTransform gradient("Gradient", nullptr, 500, 0);
        ASSERT_TRUE(read(xml, gradient)) << xml;
        EXPECT_EQ(gradient.getMapTransformMode().getValueAsDouble(kCMTimeZero), c.mapModeRead) << xml;
        // Reading leaves the setting hidden, so a file saved from this gradient counts as current
        // and its map mode is not converted a second time.
        EXPECT_TRUE(gradient.getInheritTransform().testFlag(kQVChannelFlagHidden)) << xml;
        EXPECT_EQ(gradient.getInheritTransform().getValueAsDouble(kCMTimeZero), c.inherit) << xml;
    }
}

TEST(QVChannelGradientWithTransform, CopiesAndRoundTrips)
{
    QVChannelGradientWithTransform gradient("Gradient", nullptr, 500, 0);
    // Both modes start at 0, so a clone, copy or read that dropped them would give other results.
    gradient.getMapTransformMode().setValue(kCMTimeZero, 1);
    gradient.getPlacementMode().setValue(kCMTimeZero, 2);
    const std::string first = write(gradient);

    // clone() gives a base pointer that the caller owns; the cast shows that the copy has the full
    // class.
    std::unique_ptr<QVChannelBase> clone(gradient.clone());
    auto* copy = dynamic_cast<QVChannelGradientWithTransform*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(write(*copy), first);
    EXPECT_TRUE(copy->compare(&gradient));

    QVChannelGradientWithTransform target("Gradient", nullptr, 500, 0);
    target.copy(&gradient, false);
    EXPECT_EQ(target.getPlacementMode().getValueAsDouble(kCMTimeZero), 2);

    QVChannelGradientWithTransform again("Gradient", nullptr, 500, 0);
    ASSERT_TRUE(read(first, again));
    EXPECT_EQ(write(again), first);
}

} // namespace gradienttransformtest
