/*
 * Checks how a colour channel splits a colour into component sub-channels and puts it together
 * again on reading. Setting converts the colour into the channel's space and divides it by the
 * intensity; getting multiplies by the intensity and labels the result with that space. A channel
 * can also be unmanaged, with no space at all, and then the numbers pass through unconverted. The
 * variant without alpha goes through the same steps but reads back as opaque.
 */
#include "ChannelTestSupport.h"

#include <paramlink/QVChannelColor.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVCurve.h>

#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWColorSpaceHandle.h>

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace {

using channeltest::sec;

struct RGBA {
    float r, g, b, a;
};

// Compares the four components alone, so a test that cares about the colour space checks it
// separately. The default tolerance suits numbers that are just stored; tests that convert between
// spaces pass a wider one.
void expectColor(const KWColor& c, RGBA expected, float tolerance = 1e-6f)
{
    EXPECT_NEAR(c.getRed(), expected.r, tolerance);
    EXPECT_NEAR(c.getGreen(), expected.g, tolerance);
    EXPECT_NEAR(c.getBlue(), expected.b, tolerance);
    EXPECT_NEAR(c.getAlpha(), expected.a, tolerance);
}

TEST(QVChannelColor, NewColoursAreOpaqueBlackInSRGB)
{
    QVChannelColorNoAlpha rgb("Color", nullptr, 1, 0, 5);
    expectColor(rgb.getColor(kCMTimeZero), {0, 0, 0, 1});
    EXPECT_EQ(rgb.getColorSpaceID(), KWColorSpaceCache::kSRGB);
    EXPECT_TRUE(
        KWColorSpaceHandle::isSameColorSpace(rgb.getColor(kCMTimeZero).getColorSpace(), KWColorSpaceCache::sRGB()));
    // An intensity of 1 means that the components start out unscaled.
    EXPECT_EQ(rgb.getIntensity().getValueAsDouble(kCMTimeZero), 1);

    QVChannelColor rgba("Color", nullptr, 1, 0, 6);
    // Alpha starts opaque.
    expectColor(rgba.getColor(kCMTimeZero), {0, 0, 0, 1});
}

TEST(QVChannelColor, SetAndGetInTheChannelsSpace)
{
    const KWColorSpaceHandle srgb = KWColorSpaceCache::sRGB();
    struct Case {
        const char* what;
        KWColor set;
        RGBA noAlpha;
        RGBA withAlpha;
    };
    // Each row has two results because the channel without alpha drops the alpha it is given: 0.5
    // in the first row reads back as 1. Components above 1, such as 2.0, are not clamped.
    const Case cases[] = {
        {"plain", KWColor(0.25f, 0.6f, 1.0f, 0.5f, srgb), {0.25f, 0.6f, 1.0f, 1}, {0.25f, 0.6f, 1.0f, 0.5f}},
        {"brighter than white is kept", KWColor(2.0f, 1.5f, 0.0f, 1.0f, srgb), {2, 1.5f, 0, 1}, {2, 1.5f, 0, 1}},
        {"no colour space: taken as the channel's",
         KWColor(0.1f, 0.2f, 0.3f, 0.4f, KWColorSpaceHandle()),
         {0.1f, 0.2f, 0.3f, 1},
         {0.1f, 0.2f, 0.3f, 0.4f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QVChannelColorNoAlpha rgb("Color", nullptr, 1, 0);
        rgb.setColor(sec(1), c.set);
        expectColor(rgb.getColor(sec(1)), c.noAlpha);

        QVChannelColor rgba("Color", nullptr, 1, 0);
        rgba.setColor(sec(1), c.set);
        expectColor(rgba.getColor(sec(1)), c.withAlpha);
        KWColor out;
        // The form that fills a caller's colour must agree with the one that returns it.
        rgba.getColor(sec(1), out);
        expectColor(out, c.withAlpha);
    }
}

TEST(QVChannelColor, ColoursFromAnotherSpaceAreConverted)
{
    QVChannelColor color("Color", nullptr, 1, 0);
    const KWColor linear(0.5f, 0.5f, 0.5f, 0.75f, KWColorSpaceCache::linearRec709());
    color.setColor(kCMTimeZero, linear);
    // Linear 0.5 is about 0.7354 in sRGB; alpha is never converted.
    const KWColor stored = color.getColor(kCMTimeZero);
    // The sRGB curve gives 1.055 * 0.5^(1/2.4) - 0.055, which is about 0.7354.
    EXPECT_NEAR(stored.getRed(), 0.7354f, 2e-3f);
    EXPECT_NEAR(stored.getAlpha(), 0.75f, 1e-6f);

    // Asking for the original space has to undo the conversion, from 0.7354 back to 0.5 within the
    // tolerance.
    const KWColor back = color.getColorInColorSpace(kCMTimeZero, KWColorSpaceCache::linearRec709());
    expectColor(back, {0.5f, 0.5f, 0.5f, 0.75f}, 2e-3f);
    EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(back.getColorSpace(), KWColorSpaceCache::linearRec709()));
}

TEST(QVChannelColor, TheColourSpaceEnumerationRelabelsTheComponents)
{
    QVChannelColorNoAlpha color("Color", nullptr, 1, 0);
    color.setColor(kCMTimeZero, KWColor(0.2f, 0.4f, 0.6f, KWColorSpaceCache::sRGB()));
    // Only the label changes. The components stay 0.2, 0.4 and 0.6 and are now read as Rec. 2020,
    // so they describe a different colour.
    color.setColorSpaceID(KWColorSpaceCache::kRec2020);
    EXPECT_EQ(color.getColorSpaceID(), KWColorSpaceCache::kRec2020);
    const KWColor relabelled = color.getColor(kCMTimeZero);
    expectColor(relabelled, {0.2f, 0.4f, 0.6f, 1});
    EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(relabelled.getColorSpace(), KWColorSpaceCache::rec2020()));

    color.setColorSpaceID(42);
    EXPECT_EQ(color.getColorSpaceID(), KWColorSpaceCache::kRec2020) << "identifiers outside 0 to 10 are ignored";
    color.setColorSpaceID(0);
    EXPECT_EQ(color.getColorSpaceID(), KWColorSpaceCache::kSRGB) << "0, the interface space, is sRGB";
    // A damaged file may hold any number in the enumeration.
    color.getColorSpaceChannel().setValue(kCMTimeZero, 1000);
    // The number went straight into the enumeration channel, past the setter that ignores 42, and
    // the getter still has to return a usable identifier.
    EXPECT_EQ(color.getColorSpaceID(), KWColorSpaceCache::kSRGB);
}

TEST(QVChannelColor, AnUnmanagedColourKeepsItsComponentsWhateverSpaceIsAskedOrGiven)
{
    const KWColorSpaceHandle linear = KWColorSpaceCache::linearRec709();
    const KWColorSpaceHandle srgb = KWColorSpaceCache::sRGB();
    struct Case {
        const char* what;
        bool unmanaged;
        KWColor set;         // set through setColor
        RGBA stored;         // the sub-channels afterwards
        RGBA inLinear;       // getColorInColorSpace(linear Rec. 709)
    };
    // sRGB 0.5 is linear 0.214041; linear 0.5 is sRGB 0.735357.
    const Case cases[] = {
        {"managed, set in sRGB", false, KWColor(0.5f, 0.5f, 0.5f, 0.25f, srgb), {0.5f, 0.5f, 0.5f, 0.25f},
         {0.214041f, 0.214041f, 0.214041f, 0.25f}},
        {"managed, set in linear", false, KWColor(0.5f, 0.5f, 0.5f, 1.0f, linear), {0.735357f, 0.735357f, 0.735357f, 1},
         {0.5f, 0.5f, 0.5f, 1}},
        {"unmanaged, set in sRGB", true, KWColor(0.5f, 0.5f, 0.5f, 0.25f, srgb), {0.5f, 0.5f, 0.5f, 0.25f},
         {0.5f, 0.5f, 0.5f, 0.25f}},
        {"unmanaged, set in linear", true, KWColor(0.5f, 0.5f, 0.5f, 1.0f, linear), {0.5f, 0.5f, 0.5f, 1},
         {0.5f, 0.5f, 0.5f, 1}},
        {"unmanaged, beyond the unit range", true, KWColor(1.5f, -0.25f, 0.0f, 1.0f, linear), {1.5f, -0.25f, 0, 1},
         {1.5f, -0.25f, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QVChannelColor color("Color", nullptr, 1, 0);
        // This has to come before setColor, because the state decides whether the incoming colour
        // is converted: linear 0.5 is stored as 0.735357 in a managed channel and as 0.5 in an
        // unmanaged one.
        if (c.unmanaged)
            color.setColorSpaceIDNoConversion(QVChannelColorNoAlpha::kNoColorSpaceID);
        EXPECT_EQ(color.isColor(), !c.unmanaged);
        EXPECT_EQ(color.getColorSpaceID(), c.unmanaged ? -1 : KWColorSpaceCache::kSRGB);
        EXPECT_EQ(color.getColorSpace().isNull(), c.unmanaged);
        color.setColor(kCMTimeZero, c.set);
        expectColor(color.getColor(kCMTimeZero), c.stored, 1e-5f);
        EXPECT_EQ(color.getColor(kCMTimeZero).getColorSpace().isNull(), c.unmanaged);
        const KWColor inLinear = color.getColorInColorSpace(kCMTimeZero, linear);
        expectColor(inLinear, c.inLinear, 1e-5f);
        // The result carries the label of the space asked for even when the channel is unmanaged
        // and its numbers were not converted.
        EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(inLinear.getColorSpace(), linear));
        EXPECT_EQ(color.getColorSpaceChannel().getValueAsUint(kCMTimeZero),
                  static_cast<std::uint32_t>(KWColorSpaceCache::kSRGB))
            << "the stored colour space is left as it was";
        std::unique_ptr<QVChannelBase> copy(color.clone());
        EXPECT_EQ(static_cast<QVChannelColor&>(*copy).isColor(), !c.unmanaged) << "a copy keeps the state";
    }

    QVChannelColorNoAlpha color("Color", nullptr, 1, 0);
    color.setColorSpaceIDNoConversion(QVChannelColorNoAlpha::kNoColorSpaceID);
    color.setColorSpaceIDNoConversion(42);
    // The ignored 42 must leave the earlier state in place, so the channel is still unmanaged.
    EXPECT_FALSE(color.isColor()) << "identifiers outside -1 to 10 are ignored";
    color.setColorSpaceIDNoConversion(KWColorSpaceCache::kRec2020);
    EXPECT_TRUE(color.isColor());
    EXPECT_EQ(color.getColorSpaceID(), KWColorSpaceCache::kRec2020);
    // Made unmanaged once more, to show that setColorSpaceID ends that state just as the call
    // without conversion did above.
    color.setColorSpaceIDNoConversion(QVChannelColorNoAlpha::kNoColorSpaceID);
    color.setColorSpaceID(KWColorSpaceCache::kSRGB);
    EXPECT_TRUE(color.isColor()) << "relabelling into a space manages the colour again";
}

TEST(QVChannelColor, IntensityScalesTheComponents)
{
    QVChannelColorNoAlpha color("Color", nullptr, 1, 0);
    // The intensity must be set first, because setColor divides by the one it finds: 0.5, 1.0 and
    // 3.0 are stored as 0.25, 0.5 and 1.5, and reading multiplies them by 2 again.
    color.getIntensity().setValue(kCMTimeZero, 2);
    color.setColor(kCMTimeZero, KWColor(0.5f, 1.0f, 3.0f, KWColorSpaceCache::sRGB()));
    expectColor(color.getColor(kCMTimeZero), {0.5f, 1.0f, 3.0f, 1});
    EXPECT_EQ(color.getRed().getValueAsDouble(kCMTimeZero), 0.25) << "stored divided by the intensity";

    // No stored component could give back 0.5 when multiplied by 0, so setColor puts the intensity
    // back to 1 and stores the components as they are.
    color.getIntensity().setValue(kCMTimeZero, 0);
    color.setColor(kCMTimeZero, KWColor(0.5f, 0.5f, 0.5f, KWColorSpaceCache::sRGB()));
    EXPECT_EQ(color.getIntensity().getValueAsDouble(kCMTimeZero), 1) << "an intensity of 0 is reset";
    expectColor(color.getColor(kCMTimeZero), {0.5f, 0.5f, 0.5f, 1});
}

TEST(QVChannelColor, AnimatedColoursAndDefaults)
{
    QVChannelColor color("Color", nullptr, 1, 0);
    color.getRed().getCurve()->setKeyframe(sec(0), 0);
    color.getRed().getCurve()->setKeyframe(sec(2), 1);
    color.getAlpha().getCurve()->setKeyframe(sec(0), 1);
    color.getAlpha().getCurve()->setKeyframe(sec(2), 0);
    // 1 s lies halfway between the keys: red is on its way from 0 to 1 and alpha from 1 to 0, so
    // both read 0.5. Green and blue have no keys and stay 0.
    expectColor(color.getColor(sec(1)), {0.5f, 0, 0, 0.5f});

    // Red and alpha already have keys at exactly 2 s, so their values are replaced there and no
    // third key appears.
    color.setColor(sec(2), KWColor(0.8f, 0.1f, 0.1f, 0.9f, KWColorSpaceCache::sRGB()));
    expectColor(color.getColor(sec(2)), {0.8f, 0.1f, 0.1f, 0.9f});
    EXPECT_EQ(color.getRed().getNumberOfKeyframes(), 2u) << "the key at 2 s was replaced";

    QVChannelColor glow("Glow", nullptr, 2, 0);
    // The colour is built in the channel's own space, so its numbers can serve as the defaults
    // unchanged.
    glow.setDefaultColor(KWColor(1.0f, 0.8784314f, 0.2627451f, 1.0f, glow.getColorSpace()));
    EXPECT_FLOAT_EQ(static_cast<float>(glow.getGreen().getDefaultValue()), 0.8784314f);
    // The current colour stays until reset.
    expectColor(glow.getColor(kCMTimeZero), {0, 0, 0, 1});
    // The reset takes each component from its default, which turns the black read just before into
    // the glow colour.
    glow.reset();
    expectColor(glow.getColor(kCMTimeZero), {1.0f, 0.8784314f, 0.2627451f, 1});
}

} // namespace
