// The level meter's model: detents at 1 and 2, the value held to its range,
// the clip light until a click, the hold line for a second.

#include <Talvex/Audio/QVAudioPeakMeter.h>

#include <kernwell/KWAudioMath.h>

#include <gtest/gtest.h>

TEST(QVAudioPeakMeter, ValuesNearOneAndTwoSnapAndTheRangeHolds)
{
    const struct {
        double value, shown;
    } rows[] = {{0.98, 1.0}, {1.02, 1.0}, {0.969, 0.969}, {1.99, 2.0}, {2.5, 2.0}, {0.5, 0.5}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.value);
        QVAudioPeakMeter meter;
        meter.setValue(r.value, 0.0);
        EXPECT_NEAR(meter.displayValue(), KWAmplitudeToFader(r.shown), 1e-12);
    }
    QVAudioPeakMeter meter;
    meter.setValue(2.5, 0.0);
    EXPECT_EQ(meter.value(), 2.0) << "clamped";
    meter.setMaxValue(1.5);
    EXPECT_EQ(meter.value(), 1.5) << "a new maximum clamps again";
    EXPECT_EQ(QVAudioPeakMeter::levelAdjustForDetent(1.029), 1.0);
    EXPECT_EQ(QVAudioPeakMeter::levelAdjustForDetent(1.031), 1.031);
}

TEST(QVAudioPeakMeter, AClipStaysLitUntilAClick)
{
    QVAudioPeakMeter meter;
    meter.setValue(1.0, 0.0);
    EXPECT_FALSE(meter.isClipLit()) << "full scale is no clip";
    meter.setValue(1.0001, 0.5);
    EXPECT_TRUE(meter.isClipLit());
    meter.setValue(0.1, 10.0);
    EXPECT_TRUE(meter.isClipLit());
    meter.mouseDown();
    EXPECT_FALSE(meter.isClipLit());
}

TEST(QVAudioPeakMeter, TheHoldStaysASecondThenFallsToTheCurrentValue)
{
    QVAudioPeakMeter meter;
    meter.setValue(1.5, 0.0);
    const double loud = meter.displayValue();
    EXPECT_EQ(meter.peakHoldValue(), loud);
    meter.setValue(0.2, 0.5);
    EXPECT_EQ(meter.peakHoldValue(), loud) << "within the second";
    meter.setValue(0.3, 1.0);
    EXPECT_EQ(meter.peakHoldValue(), loud) << "at the second itself";
    meter.setValue(0.25, 1.01);
    EXPECT_EQ(meter.peakHoldValue(), meter.displayValue()) << "expired: the current display";
    // A higher value lifts the hold at once.
    meter.setValue(1.9, 1.2);
    EXPECT_EQ(meter.peakHoldValue(), meter.displayValue());
    meter.resetValue();
    EXPECT_EQ(meter.value(), 0.0);
    EXPECT_EQ(meter.displayValue(), 0.0);
    EXPECT_EQ(meter.peakHoldValue(), 0.0);
    // The drawing: the bar below the clip light, lit to the display.
    meter.setValue(1.0, 5.0);
    const auto layout = meter.layout(20, 102, 10);
    EXPECT_EQ(layout.barHeight, 90.0);
    EXPECT_EQ(layout.litHeight, std::floor(meter.displayValue() * 90.0) - 1.0);
    EXPECT_EQ(layout.holdY, std::floor(meter.displayValue() * 90.0));
}
