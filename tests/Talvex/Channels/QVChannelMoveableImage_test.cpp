/*
 * Checks who owns the offset channel of a movable image and who owns the image itself. An image
 * starts without an offset, borrows one through setOffsetChannel, and holds a clone of its own
 * when it is copy constructed. Cloning the image of a well drops the link back to that well.
 */
#include <Talvex/Application/Factories/QVChannelImageForImageWithOptions_Factory.h>
#include <Talvex/Application/Factories/QVChannelMoveableImage_Factory.h>
#include <Talvex/Channels/QVChannelImageForImageWithOptions.h>
#include <Talvex/Channels/QVChannelImageWithOptions.h>
#include <Talvex/Channels/QVChannelMoveableImage.h>

#include <paramlink/QVChannelFolder_Factory.h>
#include <paramlink/QVChannelPosition.h>

#include <gtest/gtest.h>

#include <memory>

namespace moveableimagetest {

TEST(QVChannelMoveableImage, ConstructorsStartWithoutOffset)
{
    // The non-zero flag word shows that the constructor passes flags on to the base channel.
    QVChannelMoveableImage named("Image", nullptr, 1, 0x10000);
    EXPECT_EQ(named.getFactory(), QVChannelMoveableImage_Factory::getInstance());
    EXPECT_TRUE(named.testFlag(0x10000));
    EXPECT_EQ(named.getOffsetChannel(), nullptr);
    EXPECT_FALSE(named.ownsOffsetChannel());
    EXPECT_EQ(named.getObjectID(), 0u);

    QVChannelImageForImageWithOptions prototype(QVChannelImageForImageWithOptions_Factory::getInstance(), "P", 1);
    EXPECT_EQ(prototype.getOwner(), nullptr);
    EXPECT_EQ(prototype.getOffsetChannel(), nullptr);
}

TEST(QVChannelMoveableImage, ACopyOwnsAClonedOffsetUntilPointedElsewhere)
{
    QVChannelPosition offset("Offset", nullptr, 4, 0);
    offset.setValue(kCMTimeZero, 7, 8);
    QVChannelMoveableImage image("Image", nullptr, 1, 0);
    image.setOffsetChannel(&offset);

    // The clone is a separate object that already carries 7 and 8, so later edits to the source
    // offset do not reach it.
    QVChannelMoveableImage copy(image, nullptr);
    ASSERT_NE(copy.getOffsetChannel(), nullptr);
    EXPECT_NE(copy.getOffsetChannel(), &offset);
    EXPECT_TRUE(copy.ownsOffsetChannel());
    double x = 0;
    double y = 0;
    copy.getOffsetChannel()->getValue(kCMTimeZero, x, y);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 8);

    QVChannelPosition other("Other", nullptr, 4, 0);
    // The new offset lives on the stack, so the image must borrow it; owning it would mean
    // deleting a local variable.
    copy.setOffsetChannel(&other);
    EXPECT_EQ(copy.getOffsetChannel(), &other);
    EXPECT_FALSE(copy.ownsOffsetChannel());

    // copy takes the offset's value only when both sides have one.
    offset.setValue(kCMTimeZero, 1, 2);
    copy.copy(&image, false);
    other.getValue(kCMTimeZero, x, y);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 2);
    // Without an offset on the receiving side, copy still succeeds and does not create one.
    QVChannelMoveableImage bare("Bare", nullptr, 1, 0);
    EXPECT_TRUE(bare.copy(&image, false));
    EXPECT_EQ(bare.getOffsetChannel(), nullptr);
}

TEST(QVChannelMoveableImage, TheImageOfAWellKnowsItsWellButAClonedOneDoesNot)
{
    QVChannelImageWithOptions well("Well", nullptr, 300, 0);
    EXPECT_EQ(well.getImage().getOwner(), &well);
    // The clone belongs to no well, so both its owner and its parent must be null.
    std::unique_ptr<QVChannelBase> clone(well.getImage().clone());
    auto* image = dynamic_cast<QVChannelImageForImageWithOptions*>(clone.get());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getOwner(), nullptr);
    EXPECT_EQ(image->getParent(), nullptr);
}

} // namespace moveableimagetest
