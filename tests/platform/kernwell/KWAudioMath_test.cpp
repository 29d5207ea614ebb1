// Fader positions of amplitudes: silence and −60 dB at the bottom, full
// scale at 60/66, +6 dB at the top, and the inverse.

#include <kernwell/KWAudioMath.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

TEST(KWAudioMath, AmplitudesMapToFaderPositionsOnADecibelScale)
{
    const struct {
        double amplitude, fader;
    } rows[] = {
        {0.0, 0.0},
        {-1.0, 0.0},
        {std::numeric_limits<double>::quiet_NaN(), 0.0},
        {0.001, 0.0},             // −60 dB
        {0.0001, 0.0},            // below the floor
        {1.0, 60.0 / 66.0},       // full scale
        {0.1, 40.0 / 66.0},       // −20 dB
        {2.0, 1.0},               // +6.02 dB, held
        {100.0, 1.0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.amplitude);
        EXPECT_NEAR(KWAmplitudeToFader(r.amplitude), r.fader, 1e-12);
    }
    for (double a : {0.01, 0.5, 1.0, 1.9})
        EXPECT_NEAR(KWFaderToAmplitude(KWAmplitudeToFader(a)), a, 1e-12);
    EXPECT_EQ(KWFaderToAmplitude(0.0), 0.0);
    EXPECT_NEAR(KW_UIAmplitudeToDecibels(0.5), -6.0206, 1e-4);
    EXPECT_TRUE(std::isinf(KW_UIAmplitudeToDecibels(0.0)));
}

TEST(KWAudioMath, MaxFloatIsTheLargestSampleAndZeroForNone)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        std::vector<float> samples;
        float max;
    } rows[] = {
        {{}, 0.0f},
        {{0.25f}, 0.25f},
        {{-0.5f, -0.25f, -0.75f}, -0.25f}, // all below zero: the least negative
        {{0.1f, 0.9f, 0.3f}, 0.9f},
        {{nan, 0.2f, nan}, 0.2f},
        {{nan}, 0.0f},
        {{1.5f, 2.0f, -3.0f}, 2.0f},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.samples.size());
        EXPECT_EQ(KWAudioMathMaxFloat(r.samples.data(), static_cast<std::uint32_t>(r.samples.size())), r.max);
    }
    EXPECT_EQ(KWAudioMathMaxFloat(nullptr, 4), 0.0f);
}
