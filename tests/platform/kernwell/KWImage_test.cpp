/*
 * Checks that a memory request goes to the installed callback, whose answer is passed back, and
 * succeeds without one. The callback is shared state, so the test ends with none installed.
 */
#include <kernwell/KWImage.h>

#include <gtest/gtest.h>

#include <cstdint>

namespace kwimage_test {

std::uint64_t gAsked = 0;

bool noteRequest(std::uint64_t bytes)
{
    gAsked = bytes;
    return false;
}

TEST(KWImageTest, TheGuaranteeMemoryCallbackIsAskedWhenInstalled)
{
    EXPECT_EQ(KWImage::getGuaranteeMemoryCallback(), nullptr);
    EXPECT_TRUE(KWImage::guaranteeMemory(64)); // nothing installed: nothing to free

    KWImage::setGuaranteeMemoryCallback(&noteRequest);
    // This count does not fit in 32 bits, so a narrowed one would show in gAsked.
    EXPECT_FALSE(KWImage::guaranteeMemory(5000000000ull));
    EXPECT_EQ(gAsked, 5000000000ull);

    KWImage::setGuaranteeMemoryCallback(nullptr);
    EXPECT_TRUE(KWImage::guaranteeMemory(1));
    // The old figure shows that the removed callback was not called for the last request.
    EXPECT_EQ(gAsked, 5000000000ull);
}

} // namespace kwimage_test
