#include <kernwell/KWAudioBuffer.h>
#include <kernwell/KWException.h>

#include <gtest/gtest.h>

namespace {

TEST(KWAudioBufferTest, SamplesAreInterleavedByFrame)
{
    KWAudioBuffer buffer(3, 2, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(buffer.getFrameCount(), 3u);
    EXPECT_EQ(buffer.getChannelCount(), 2u);
    EXPECT_EQ(buffer.getSampleCount(), 6u);
    EXPECT_EQ(buffer.sample(1, 0), 3.0f);
    EXPECT_EQ(buffer.sample(2, 1), 6.0f);
    buffer.sample(0, 1) = -1.0f;
    EXPECT_EQ(buffer.getSamples()[1], -1.0f);
}

TEST(KWAudioBufferTest, EmptyAndMismatchedBuffers)
{
    KWAudioBuffer none(100, 0);
    EXPECT_EQ(none.getFrameCount(), 0u);
    EXPECT_EQ(none.getSamples(), nullptr);
    KWAudioBuffer zeroed(4, 1);
    for (std::uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(zeroed.sample(i, 0), 0.0f);
    EXPECT_THROW(KWAudioBuffer(3, 2, {1, 2, 3}), KWIllegalArgumentException);
}

} // namespace
