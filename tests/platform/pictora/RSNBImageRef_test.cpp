/*
 * Checks that a bitmap given an image's storage keeps the image alive once the wrapper and the
 * caller's pointer are gone, and lets it go when the bitmap itself is destroyed.
 */
#include <pictora/RSNBImageRef.h>

#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/core/NBRef.h>

#include <gtest/gtest.h>

TEST(RSNBImageRef, KeepsTheImageAliveAsLongAsTheBitmap)
{
    auto image = std::make_shared<int>(7);
    std::weak_ptr<int> watch = image;
    NBRef<NBBitmap> bitmap = NBMakeRef<NBBitmap>(NBRect{0, 0, 1, 1}, kNBFormatRGBA8);
    {
        NBRef<RSNBImageRef> ref = NBMakeRef<RSNBImageRef>(image);
        bitmap->SetStorage(ref->storage());
        EXPECT_EQ(ref->getImage(), image);
    }
    image.reset();
    EXPECT_FALSE(watch.expired()) << "the bitmap holds the reference";
    bitmap.reset();
    EXPECT_TRUE(watch.expired());
}
