// Fader positions of amplitudes: silence and −60 dB at the bottom, full
// scale at 60/66, +6 dB at the top, and the inverse.

#include <kernwell/KWAudioMath.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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
