// Display profiles: a grey that shows an RGB space's neutral axis, an RGB
// space that shows a grey one, the gamma estimated from a profile's curve,
// and the profiles these refuse. Fixture profiles are written byte by byte
// (support/ICCProfileFixture.h); expected values come from the curve formulas.

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColor.h>
#include <kernwell/KWColorProfile.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWException.h>

#include <support/ICCProfileFixture.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace {

using namespace iccfixture;

KWColorSpaceHandle spaceOf(const std::vector<unsigned char>& bytes)
{
    KWColorSpaceHandle space = KWColorSpaceHandle::createFromICCProfile(bytes.data(), bytes.size());
    EXPECT_TRUE(space);
    return space;
}

/// A grey level of `gray` in linear light (the cache's linear grey).
double linearOf(const KWColorSpaceHandle& gray, double v)
{
    float r = -1.0f, g = -1.0f, b = -1.0f;
    KWColor(static_cast<float>(v), 0.0f, 0.0f, gray).getRGB(KWColorSpaceCache::linearGray(), r, g, b);
    return r;
}

/// An RGB colour of `rgb` in linear Rec. 709.
std::array<float, 3> linear709Of(const KWColorSpaceHandle& rgb, float r, float g, float b)
{
    std::array<float, 3> out{};
    KWColor(r, g, b, rgb).getRGB(KWColorSpaceCache::linearRec709(), out[0], out[1], out[2]);
    return out;
}

TEST(KWColorProfile, GammaIsEstimatedFromTheProfileCurve)
{
    const KWColorSpaceHandle cache8 = KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearGray);
    const struct {
        const char* what;
        KWColorSpaceHandle space;
        double gamma;
        double tolerance;
    } cases[] = {
        {"RGB 1.0", spaceOf(rgbProfile(1.0)), 1.0, 0.0},
        {"RGB 1.8", spaceOf(rgbProfile(1.8)), 1.8, 1e-4},
        {"RGB 2.2", spaceOf(rgbProfile(2.2)), 2.2, 1e-4},
        {"grey 1.0", spaceOf(grayProfile(1.0)), 1.0, 0.0},
        {"grey 1.8", spaceOf(grayProfile(1.8)), 1.8, 1e-4},
        // sRGB's curve lies close to a power of 2.2 above its linear toe.
        {"sRGB", KWColorSpaceCache::sRGB(), 2.2, 0.01},
        {"cache linear grey", cache8, 1.0, 0.0},
        {"cache linear Rec. 709", KWColorSpaceCache::linearRec709(), 1.0, 0.0},
        {"Generic RGB", KWColorSpaceCache::cgGenericRGB(), 1.8, 1e-4},
        {"grey 2.2", KWGetGray22ColorSpace(), 2.2, 1e-4},
        {"null", KWColorSpaceHandle(), 2.2, 0.0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(KWEstimateGamma(c.space), c.gamma, c.tolerance) << c.what;
}

TEST(KWColorProfile, GrayFromRGBFollowsTheNeutralAxis)
{
    for (const double gamma : {1.8, 2.2}) {
        const KWColorSpaceHandle gray =
            KWMakeColorSpaceFromProfile(KWMakeDisplayGrayProfileFromRGBProfile(rgbProfile(gamma)));
        ASSERT_EQ(gray.getModel(), KWColorSpaceHandle::kModelGray);
        EXPECT_NEAR(KWEstimateGamma(gray), gamma, 1e-4);
        for (const double v : {0.1, 0.5, 0.9})
            EXPECT_NEAR(linearOf(gray, v), std::pow(v, gamma), 1e-4) << gamma << " at " << v;
    }

    // Three different curves: the luminance-weighted mix of them.
    const KWColorSpaceHandle mixed = KWMakeColorSpaceFromProfile(
        KWMakeDisplayGrayProfileFromRGBProfile(rgbProfile(Curve{1.0, {}}, Curve{2.0, {}}, Curve{3.0, {}})));
    const double yr = kRec709Red.y, yg = kRec709Green.y, yb = kRec709Blue.y;
    for (const double v : {0.25, 0.5, 0.75}) {
        const double expected = (yr * v + yg * v * v + yb * v * v * v) / (yr + yg + yb);
        EXPECT_NEAR(linearOf(mixed, v), expected, 1e-3) << v;
    }

    // A linear RGB space gives the cache's linear grey itself.
    const KWColorSpaceHandle linear = KWMakeColorSpaceFromProfile(
        KWMakeDisplayGrayProfileFromRGBProfile(KWColorSpaceCache::linearRec709().getICCProfile()));
    EXPECT_EQ(linear.getColorSpaceID(), KWColorSpaceCache::kLinearGray);
}

TEST(KWColorProfile, RGBFromGrayHasTheCurveOnRec709Primaries)
{
    const KWColorSpaceHandle rgb = KWMakeColorSpaceFromProfile(KWMakeDisplayRGBProfileFromGrayProfile(grayProfile(1.8)));
    ASSERT_EQ(rgb.getModel(), KWColorSpaceHandle::kModelRGB);
    EXPECT_NEAR(KWEstimateGamma(rgb), 1.8, 1e-4);
    const std::array<float, 3> mid = linear709Of(rgb, 0.5f, 0.5f, 0.5f);
    for (const float c : mid)
        EXPECT_NEAR(c, std::pow(0.5, 1.8), 1e-4);
    // Unit primaries stay unit primaries of Rec. 709 (same primaries, D65).
    const std::array<float, 3> red = linear709Of(rgb, 1.0f, 0.0f, 0.0f);
    EXPECT_NEAR(red[0], 1.0f, 1e-3f);
    EXPECT_NEAR(red[1], 0.0f, 1e-3f);
    EXPECT_NEAR(red[2], 0.0f, 1e-3f);
    const std::array<float, 3> green = linear709Of(rgb, 0.0f, 0.5f, 0.0f);
    EXPECT_NEAR(green[0], 0.0f, 1e-3f);
    EXPECT_NEAR(green[1], std::pow(0.5, 1.8), 1e-3);
    EXPECT_NEAR(green[2], 0.0f, 1e-3f);

    // The cache's linear grey gives the cache's linear Rec. 709 (not sRGB).
    const KWColorSpaceHandle fromLinear = KWMakeColorSpaceFromProfile(
        KWMakeDisplayRGBProfileFromGrayProfile(KWColorSpaceCache::linearGray().getICCProfile()));
    EXPECT_EQ(fromLinear.getColorSpaceID(), KWColorSpaceCache::kLinearRec709);
    // So does a linear grey profile made elsewhere.
    const KWColorSpaceHandle fromFixture =
        KWMakeColorSpaceFromProfile(KWMakeDisplayRGBProfileFromGrayProfile(grayProfile(1.0)));
    EXPECT_EQ(fromFixture.getColorSpaceID(), KWColorSpaceCache::kLinearRec709);
}

TEST(KWColorProfile, ProfilesThatCannotBeTakenApartAreRefused)
{
    const std::vector<unsigned char> garbage = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_THROW(KWMakeDisplayGrayProfileFromRGBProfile(garbage), KWIllegalArgumentException);
    EXPECT_THROW(KWMakeDisplayRGBProfileFromGrayProfile(garbage), KWIllegalArgumentException);
    EXPECT_THROW(KWMakeColorSpaceFromProfile(garbage), KWIllegalArgumentException);
    EXPECT_THROW(KWMakeColorSpaceFromProfile({}), KWIllegalArgumentException);
    // The wrong model.
    EXPECT_THROW(KWMakeDisplayGrayProfileFromRGBProfile(grayProfile(2.2)), KWIllegalArgumentException);
    EXPECT_THROW(KWMakeDisplayRGBProfileFromGrayProfile(rgbProfile(2.2)), KWIllegalArgumentException);

    // Colorants of no luminance: a space can be made, but it has no neutral
    // axis. Its gamma is still read from its own curve.
    const XYZ none = {0.0, 0.0, 0.0};
    for (const double gamma : {1.0, 2.2}) {
        const Curve c{gamma, {}};
        const std::vector<unsigned char> dark = rgbProfile(c, c, c, none, none, none);
        EXPECT_THROW(KWMakeDisplayGrayProfileFromRGBProfile(dark), KWIllegalArgumentException) << gamma;
        EXPECT_NEAR(KWEstimateGamma(spaceOf(dark)), gamma, 1e-4);
    }
    // A grey whose curve is black throughout.
    EXPECT_THROW(KWMakeDisplayRGBProfileFromGrayProfile(grayProfile(Curve{1.0, {0, 0}})), KWIllegalArgumentException);
}

TEST(KWColorProfile, GrayOfGamma22)
{
    const KWColorSpaceHandle gray = KWGetGray22ColorSpace();
    ASSERT_EQ(gray.getModel(), KWColorSpaceHandle::kModelGray);
    EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(gray, KWGetGray22ColorSpace()));
    EXPECT_EQ(KWColorSpaceCache::identifyColorSpace(gray), KWColorSpaceCache::kUnknownColorSpace);
    for (const double v : {0.2, 0.5, 0.8})
        EXPECT_NEAR(linearOf(gray, v), std::pow(v, 2.2), 1e-4) << v;
}

} // namespace
