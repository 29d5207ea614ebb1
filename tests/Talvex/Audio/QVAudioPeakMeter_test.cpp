// The level meter's model: detents at 1 and 2, the value held to its range,
// the clip light until a click, the hold line for a second; the drawing of
// the bar, the hold line and the clip light from the built-in images.

#include <Talvex/Audio/QVAudioPeakMeter.h>

#include <kernwell/KWAudioMath.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <runtime/Log.h>

#include <array>
#include <cmath>

#include <gtest/gtest.h>

#include <cstring>

// Drives a meter with hand-picked values and checks it at three depths: the numbers it reports,
// the layout computed from them, and the pixels it paints. The second argument of setValue is the
// time in seconds, so the tests step the clock themselves and never wait. One call to setValue
// feeds the stored value, the fader-scaled display, the peak hold and the clip state, which later
// reads and draws then use. Calls on one meter therefore build on each other, and their order
// matters within a test. Pixel checks draw into a new bitmap each time, so nothing is left over
// from an earlier draw.
TEST(QVAudioPeakMeter, ValuesNearOneAndTwoSnapAndTheRangeHolds)
{
    // The rows sit on both sides of the detent's edge: 0.98 is 0.02 from 1 and snaps, while 0.969
    // is 0.031 away and is shown as it is. 2.5 is first held to the maximum of 2.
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
    // No setValue follows, so lowering the maximum must itself pull the stored 2.0 down to 1.5.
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
    // 1.0001 lies inside the detent and is displayed as 1.0, so the clip state has to come from
    // the value before snapping.
    meter.setValue(1.0001, 0.5);
    EXPECT_TRUE(meter.isClipLit());
    // Ten seconds is far beyond the hold time, which shows that neither a quiet value nor elapsed
    // time puts the light out.
    meter.setValue(0.1, 10.0);
    EXPECT_TRUE(meter.isClipLit());
    meter.mouseDown();
    EXPECT_FALSE(meter.isClipLit());
}

TEST(QVAudioPeakMeter, TheHoldStaysASecondThenFallsToTheCurrentValue)
{
    QVAudioPeakMeter meter;
    meter.setValue(1.5, 0.0);
    // The hold is kept on the display's fader scale, so it is compared with displayValue() and not
    // with the 1.5 passed in.
    const double loud = meter.displayValue();
    EXPECT_EQ(meter.peakHoldValue(), loud);
    meter.setValue(0.2, 0.5);
    EXPECT_EQ(meter.peakHoldValue(), loud) << "within the second";
    // The hold dates from 0.0, and an age of exactly 1.0 still counts as held; it must exceed the
    // second to expire. The smaller values in between do not restart it.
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
    // The bar gets 102 − 10 − 2 = 90. With a display of 60/66, 81.8 rounds down to 81, so the lit
    // part is 80 high and the hold line is at 81.
    const auto layout = meter.layout(20, 102, 10);
    EXPECT_EQ(layout.barHeight, 90.0);
    EXPECT_EQ(layout.litHeight, std::floor(meter.displayValue() * 90.0) - 1.0);
    EXPECT_EQ(layout.holdY, std::floor(meter.displayValue() * 90.0));
}

namespace {

/// The ARGB bytes of the pixel at x, y counted from the bottom.
std::array<unsigned char, 4> pixelAt(const KWBitmap& b, int x, int yFromBottom)
{
    // Row 0 is the top of the bitmap, hence the flip. Nothing checks the bounds, so x and y must
    // lie inside the bitmap, which must have four bytes a pixel.
    const unsigned char* p = b.getRowAddress(b.getHeight() - 1 - yFromBottom) + 4 * x;
    return {p[0], p[1], p[2], p[3]};
}

} // namespace

// The meter's four images are resources of the core framework's bundle; each
// reads back as the picture the meter would otherwise draw itself, and none
// falls back to that drawing (which says so).
TEST(QVAudioPeakMeter, ItsImagesAreTheBundlesResources)
{
    rt::LogCapture log;
    for (const char* name : {"M_AudioList_MasterAudioMeter-Off", "M_AudioList_MasterAudioMeter-On",
                             "M_AudioList_MasterAudioLevelClipIndicator-Off",
                             "M_AudioList_MasterAudioLevelClipIndicator-On"}) {
        SCOPED_TRACE(name);
        const std::shared_ptr<const KWBitmap> read = QVAudioPeakMeter::resourceImage(name);
        const std::shared_ptr<const KWBitmap> own = QVAudioPeakMeter::builtInImage(name);
        ASSERT_TRUE(read);
        ASSERT_TRUE(own);
        // Two separate objects are needed, or the comparison below would match an image against
        // itself.
        EXPECT_NE(read.get(), own.get());
        // Equal sizes must be established before the rows are compared, since memcmp reads own's
        // width and height from both bitmaps.
        ASSERT_EQ(read->getWidth(), own->getWidth());
        ASSERT_EQ(read->getHeight(), own->getHeight());
        EXPECT_EQ(read->getPixelFormat().getChannelOrder(), KWPixelFormat::kARGB8);
        int differing = 0;
        // Goes row by row over the visible width only, so padding at the end of a row cannot count
        // as a difference. The total is of rows, not pixels.
        for (int y = 0; y < own->getHeight(); ++y)
            differing += std::memcmp(read->getRowAddress(y), own->getRowAddress(y), 4 * std::size_t(own->getWidth())) != 0;
        EXPECT_EQ(differing, 0);
    }
    EXPECT_TRUE(log.messages().empty()) << "read from the files, not drawn";
    EXPECT_FALSE(QVAudioPeakMeter::resourceImage("M_Other"));
}

TEST(QVAudioPeakMeter, TheDrawingFillsTheBarTheHoldLineAndTheClipLight)
{
    QVAudioPeakMeter meter;
    for (const char* name : {"M_AudioList_MasterAudioMeter-Off", "M_AudioList_MasterAudioMeter-On",
                             "M_AudioList_MasterAudioLevelClipIndicator-Off",
                             "M_AudioList_MasterAudioLevelClipIndicator-On"})
        EXPECT_TRUE(QVAudioPeakMeter::builtInImage(name)) << name;
    EXPECT_FALSE(QVAudioPeakMeter::builtInImage("M_Other"));
    // The row numbers below all rest on this height, so a different one ends the test here.
    ASSERT_EQ(meter.peakImage(true)->getHeight(), 8);
    // 14 × 110: the bar is 110 − 8 − 2 = 100 high.
    KWBitmap quiet(14, 110, KWPixelFormat::kARGB8, KWColorSpaceCache::sRGB());
    meter.draw(quiet);
    const std::array<unsigned char, 4> unlit{255, 40, 40, 40}, off{255, 60, 0, 0}, on{255, 255, 40, 40};
    EXPECT_EQ(pixelAt(quiet, 5, 2), unlit);
    EXPECT_EQ(pixelAt(quiet, 5, 100), unlit) << "the unlit bar's top row, y 2 + 99 − 1";
    EXPECT_EQ(pixelAt(quiet, 0, 50)[0], 0) << "the left column stays clear";
    EXPECT_EQ(pixelAt(quiet, 5, 105), off);

    // Full scale: the display is 60/66; lit up to d − 1 rows, hold line at d.
    meter.setValue(1.0001, 0.0);
    ASSERT_TRUE(meter.isClipLit());
    KWBitmap loud(14, 110, KWPixelFormat::kARGB8, KWColorSpaceCache::sRGB());
    meter.draw(loud);
    // 60/66 of 100 is 90.9, so d is 90: the hold line is looked for in row 90 and unlit bar in row
    // 93.
    const int d = static_cast<int>(std::floor(meter.displayValue() * 100.0));
    const auto low = pixelAt(loud, 5, 2);
    EXPECT_GT(low[2], 200) << "green at the bottom";
    EXPECT_LT(low[1], 20);
    EXPECT_NE(pixelAt(loud, 5, 2 + d - 2), unlit) << "the lit part's top row";
    EXPECT_EQ(pixelAt(loud, 5, 2 + d + 1), unlit) << "unlit above it";
    EXPECT_EQ(pixelAt(loud, 5, d), (std::array<unsigned char, 4>{255, 255, 255, 255})) << "the hold line";
    EXPECT_EQ(pixelAt(loud, 5, 105), on) << "the clip light";
    meter.mouseDown();
    KWBitmap clicked(14, 110, KWPixelFormat::kARGB8, KWColorSpaceCache::sRGB());
    meter.draw(clicked);
    EXPECT_EQ(pixelAt(clicked, 5, 105), off);
}

TEST(QVAudioPeakMeter, EachImageSetRecordsItsSizeAndTheMeterDrawsWithTheLightItIsGiven)
{
    QVAudioPeakMeter meter;
    EXPECT_EQ(meter.peakHoldTime(), 1.0);
    EXPECT_EQ(meter.meterImageSize(), (QVAudioPeakMeter::ImageSize{12, 100}));
    EXPECT_EQ(meter.peakImageSize(), (QVAudioPeakMeter::ImageSize{12, 8}));
    const auto image = [](int w, int h) {
        return std::make_shared<KWBitmap>(w, h, KWPixelFormat::kARGB8, KWColorSpaceCache::sRGB());
    };
    struct Case {
        bool meter, active;
        int width, height;
    } const cases[] = {{true, false, 10, 50}, {true, true, 14, 120}, {false, true, 6, 4}, {false, false, 9, 3}};
    for (const Case& c : cases) {
        if (c.meter)
            meter.setMeterImage(image(c.width, c.height), c.active);
        else
            meter.setPeakImage(image(c.width, c.height), c.active);
        // Each pair of images shares one recorded size, that of the image set last: the meter's
        // reads 10 x 50 after the first case and 14 x 120 after the second.
        const QVAudioPeakMeter::ImageSize size = c.meter ? meter.meterImageSize() : meter.peakImageSize();
        EXPECT_EQ(size, (QVAudioPeakMeter::ImageSize{c.width, c.height})) << c.width << " x " << c.height;
        const auto& held = c.meter ? meter.meterImage(c.active) : meter.peakImage(c.active);
        ASSERT_TRUE(held);
        EXPECT_EQ(held->getHeight(), c.height) << "in the slot of its state";
    }
    // The size is cleared even though the lit slot was given a 6 x 4 image above.
    meter.setPeakImage(nullptr, false);
    EXPECT_EQ(meter.peakImageSize(), (QVAudioPeakMeter::ImageSize{})) << "no image, no size";

    // The drawing's light is the caller's: the lit one while the meter is
    // not clipping, and no light at all.
    QVAudioPeakMeter fresh;
    // With the meter not clipping, the lit colour can only come from the image passed in.
    ASSERT_FALSE(fresh.isClipLit());
    const std::array<unsigned char, 4> unlit{255, 40, 40, 40}, on{255, 255, 40, 40};
    KWBitmap lit(14, 110, KWPixelFormat::kARGB8, KWColorSpaceCache::sRGB());
    fresh.drawVerticalMeter(lit, fresh.peakImage(true).get());
    EXPECT_EQ(pixelAt(lit, 5, 105), on);
    KWBitmap bare(14, 110, KWPixelFormat::kARGB8, KWColorSpaceCache::sRGB());
    // Without a light its height counts as 0, so the bar grows to 110 − 0 − 2 = 108 and covers
    // rows the light would otherwise take.
    fresh.drawVerticalMeter(bare, nullptr);
    EXPECT_EQ(pixelAt(bare, 5, 108), unlit) << "the bar reaches 2 below the top";
    EXPECT_EQ(pixelAt(bare, 5, 109)[0], 0);
}
