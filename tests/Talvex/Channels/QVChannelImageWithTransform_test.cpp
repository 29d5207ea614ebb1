/*
 * Exercises an image-well channel that adds transform, inversion, placement and level controls to
 * what a plain image well holds. The tests build parentless channels, set values at time zero and
 * read them back through typed getters. They pin the child order and defaults after construction,
 * how the levels' hidden state depends on the constructor, what copying takes from a plain well
 * and from the same type, and a write, read and clone cycle compared as text. Each test builds its
 * own channels, so no order between tests is needed.
 */
#include <Talvex/Application/Factories/QVChannelImageWithTransform_Factory.h>
#include <Talvex/Channels/QVChannelImageWithTransform.h>
#include "Talvex/Channels/detail/ChannelFileKit.h"

#include <paramlink/QVChannelFlags.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace imagetransformtest {

using channelfilekit::read;
using channelfilekit::write;

// Collects the IDs of the direct children only, in the order getChildren yields them.
std::vector<std::uint32_t> childIDs(const QVChannelFolder& folder)
{
    std::vector<std::uint32_t> ids;
    for (const QVChannelBase* child : folder.getChildren())
        ids.push_back(child->getID());
    return ids;
}

TEST(QVChannelImageWithTransform, ConstructionAddsEightSubChannels)
{
    QVChannelImageWithTransform image("Texture", nullptr, 400, 0);
    EXPECT_EQ(image.getFactory(), QVChannelImageWithTransform_Factory::getInstance());
    // The vector comparison is order sensitive: 11 comes before 7, so moving a child fails here
    // even when the set of IDs stays the same.
    EXPECT_EQ(childIDs(image), (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 8, 9, 10, 14, 11, 7, 12, 13}));
    EXPECT_STREQ(image.getObjCWrapperName(), "CHChannelImageWithOptions");
    EXPECT_TRUE(image.testFlag(kQVChannelFlagDoNotPublish));
    // Both getters must yield one and the same channel, so an edit made through the image and one
    // made through the parameter cannot drift apart.
    EXPECT_EQ(image.getImage().getOffsetChannel(), image.getOffset());
    EXPECT_FALSE(image.getOffset()->showsMotionPath());

    // Both start at 0 so that the expected 1s can come only from getValue.
    double sx = 0;
    double sy = 0;
    image.getScale().getValue(kCMTimeZero, sx, sy);
    EXPECT_EQ(sx, 1);
    EXPECT_EQ(sy, 1);
    EXPECT_EQ(image.getInvert().getValueAsDouble(kCMTimeZero), 0);
    EXPECT_EQ(image.getWrapAround().getValueAsDouble(kCMTimeZero), 0);
    // Masks out a single bit, so other flags on this channel do not affect the check.
    EXPECT_EQ(image.getWrapAround().getFlags() & kQVChannelFlagSubChannel, 0u);
    EXPECT_EQ(image.getPlacementMode().getValueAsDouble(kCMTimeZero), 0);
    EXPECT_EQ(image.getInheritTransform().getValueAsDouble(kCMTimeZero), 1);
    EXPECT_EQ(image.getWhiteLevel().getValueAsDouble(kCMTimeZero), 1);
    EXPECT_EQ(image.getBlackLevel().getValueAsDouble(kCMTimeZero), 0);
    for (QVChannelDouble* level : {&image.getWhiteLevel(), &image.getBlackLevel()}) {
        EXPECT_EQ(level->getSliderMin(), 0);
        EXPECT_EQ(level->getSliderMax(), 1);
    }
}

TEST(QVChannelImageWithTransform, FrameCannotBeKeyframedUnlikeAPlainWell)
{
    QVChannelImageWithTransform image("Texture", nullptr, 400, 0);
    QVChannelImageWithOptions well("Well", nullptr, 401, 0);
    // The slider maximum is 100 for both types, which leaves keyframing as the difference this
    // test pins.
    EXPECT_FALSE(image.getFrameChannel().isKeyframable());
    EXPECT_TRUE(well.getFrameChannel().isKeyframable());
    EXPECT_EQ(image.getFrameChannel().getSliderMax(), 100);
    EXPECT_EQ(well.getFrameChannel().getSliderMax(), 100);
}

TEST(QVChannelImageWithTransform, FactoryConstructorsHideTheLevels)
{
    QVFactory* factory = QVChannelImageWithTransform_Factory::getInstance();
    struct Case {
        const char* what;
        std::unique_ptr<QVChannelImageWithTransform> image;
        bool hidden;
        double offset;
        bool showsMotionPath;
    };
    // The offset tells the constructors apart as well: the prototype starts at 50 and shows its
    // motion path, while the other two start at 0 without one.
    Case cases[] = {
        {"named", std::make_unique<QVChannelImageWithTransform>("A", nullptr, 1, 0), false, 0, false},
        {"factory folder", std::make_unique<QVChannelImageWithTransform>(factory, "B", nullptr, 2, 0), true, 0,
         false},
        {"prototype", std::make_unique<QVChannelImageWithTransform>(factory, "C", 3), true, 50, true},
    };
    for (Case& c : cases) {
        EXPECT_EQ(c.image->getWhiteLevel().testFlag(kQVChannelFlagHidden), c.hidden) << c.what;
        EXPECT_EQ(c.image->getBlackLevel().testFlag(kQVChannelFlagHidden), c.hidden) << c.what;
        // Starts at -1, a value no case expects, so a getter that wrote nothing would be noticed.
        double x = -1;
        double y = -1;
        c.image->getOffset()->getValue(kCMTimeZero, x, y);
        EXPECT_EQ(x, c.offset) << c.what;
        EXPECT_EQ(c.image->getOffset()->showsMotionPath(), c.showsMotionPath) << c.what;
        // False clears the hidden flag and true sets it, whatever state the constructor left
        // behind.
        c.image->setEnableWhiteBlackLevels(false);
        EXPECT_FALSE(c.image->getWhiteLevel().testFlag(kQVChannelFlagHidden)) << c.what;
        EXPECT_FALSE(c.image->getBlackLevel().testFlag(kQVChannelFlagHidden)) << c.what;
        c.image->setEnableWhiteBlackLevels(true);
        EXPECT_TRUE(c.image->getWhiteLevel().testFlag(kQVChannelFlagHidden)) << c.what;
        EXPECT_TRUE(c.image->getBlackLevel().testFlag(kQVChannelFlagHidden)) << c.what;
    }
}

TEST(QVChannelImageWithTransform, CopyFromAPlainWellTakesOnlyTheWellsFive)
{
    QVChannelImageWithOptions well("Well", nullptr, 401, 0);
    well.getFrameChannel().setValue(kCMTimeZero, 9);
    well.getWrapMode().setValue(kCMTimeZero, 2);

    QVChannelImageWithTransform image("Texture", nullptr, 400, 0);
    // Values away from the defaults (1 instead of 0, 0.5 instead of 1) show whether the copy below
    // leaves these channels alone or resets them.
    image.getInvert().setValue(kCMTimeZero, 1);
    image.getWhiteLevel().setValue(kCMTimeZero, 0.5);
    image.copy(&well, false);
    EXPECT_EQ(image.getFrameChannel().getValueAsUint(kCMTimeZero), 9u);
    EXPECT_EQ(image.getWrapMode().getValueAsDouble(kCMTimeZero), 2);
    EXPECT_EQ(image.getInvert().getValueAsDouble(kCMTimeZero), 1);
    EXPECT_EQ(image.getWhiteLevel().getValueAsDouble(kCMTimeZero), 0.5);

    // Between two channels of the same type the extra controls travel too. Frame 9 has then passed
    // through two copies, from the well to image to other.
    QVChannelImageWithTransform other("Other", nullptr, 402, 0);
    other.copy(&image, false);
    EXPECT_EQ(other.getInvert().getValueAsDouble(kCMTimeZero), 1);
    EXPECT_EQ(other.getWhiteLevel().getValueAsDouble(kCMTimeZero), 0.5);
    EXPECT_EQ(other.getFrameChannel().getValueAsUint(kCMTimeZero), 9u);
}

TEST(QVChannelImageWithTransform, WriteReadWriteGivesTheSameBytes)
{
    QVChannelImageWithTransform image("Texture", nullptr, 400, 0);
    image.getFrameChannel().setValue(kCMTimeZero, 4);
    image.getScale().setValue(kCMTimeZero, 2, 0.5);
    image.getInvert().setValue(kCMTimeZero, 1);
    image.getPlacementMode().setValue(kCMTimeZero, 2);
    image.getBlackLevel().setValue(kCMTimeZero, 0.25);
    const std::string first = write(image);

    // Built with the same name, ID and flags as the source, so a difference in the text can come
    // only from the values read.
    QVChannelImageWithTransform again("Texture", nullptr, 400, 0);
    ASSERT_TRUE(read(first, again));
    EXPECT_EQ(write(again), first);

    std::unique_ptr<QVChannelBase> clone(image.clone());
    // Checks the dynamic type first; the static_cast further down relies on it.
    ASSERT_NE(dynamic_cast<QVChannelImageWithTransform*>(clone.get()), nullptr);
    EXPECT_EQ(write(*clone), first);
    EXPECT_TRUE(static_cast<QVChannelImageWithTransform*>(clone.get())->compare(&image));
}

} // namespace imagetransformtest
