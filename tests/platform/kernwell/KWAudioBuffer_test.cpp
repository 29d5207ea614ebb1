/*
 * Checks how an audio buffer lays out, sizes and exposes its samples. Float buffers are reached by
 * frame and channel, while buffers of other element sizes offer raw bytes and no float pointer.
 */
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
    // Frame 1, channel 0 sits at index 1 × 2 + 0 = 2, which holds 3.
    EXPECT_EQ(buffer.sample(1, 0), 3.0f);
    EXPECT_EQ(buffer.sample(2, 1), 6.0f);
    buffer.sample(0, 1) = -1.0f;
    EXPECT_EQ(buffer.getSamples()[1], -1.0f);
}

TEST(KWAudioBufferTest, EmptyAndMismatchedBuffers)
{
    // Without channels there is nothing to store, so the frame count drops to 0 as well.
    KWAudioBuffer none(100, 0);
    EXPECT_EQ(none.getFrameCount(), 0u);
    EXPECT_EQ(none.getSamples(), nullptr);
    KWAudioBuffer zeroed(4, 1);
    for (std::uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(zeroed.sample(i, 0), 0.0f);
    // Three frames of two channels need six samples, and three are given.
    EXPECT_THROW(KWAudioBuffer(3, 2, {1, 2, 3}), KWIllegalArgumentException);
}

} // namespace

TEST(KWAudioBufferTest, ElementsOfOtherSizesAreBytesWithoutFloatSamples)
{
    KWAudioBuffer peaks(1024, 2, 2, false, 48000.0);
    EXPECT_EQ(peaks.getByteSize(), 1024u * 2 * 2);
    EXPECT_EQ(peaks.getSampleCount(), 2048u);
    EXPECT_FALSE(peaks.isInterleaved());
    EXPECT_EQ(peaks.getElementSize(), 2u);
    EXPECT_EQ(peaks.getSampleRate(), 48000.0);
    EXPECT_EQ(peaks.getSamples(), nullptr) << "no float view of 2-byte elements";
    ASSERT_NE(peaks.getData(), nullptr);
    // Reads the last byte, number 4095, to show that the storage reaches the reported size and
    // starts zeroed.
    EXPECT_EQ(peaks.getData()[peaks.getByteSize() - 1], 0u);
    // Three-byte samples: the storage rounds up, the size does not.
    KWAudioBuffer odd(3, 1, 3, true);
    EXPECT_EQ(odd.getByteSize(), 9u);
    KWAudioBuffer floats(4, 2, 4, true);
    EXPECT_NE(floats.getSamples(), nullptr);
    EXPECT_EQ(static_cast<const void*>(floats.getData()), static_cast<const void*>(floats.getSamples()));
    KWAudioBuffer none(4, 0, 2, false);
    EXPECT_EQ(none.getByteSize(), 0u);
    EXPECT_EQ(none.getData(), nullptr);
}
