/*
 * Checks colours held as four floats in a linear working space: their layout, conversion into that
 * space on construction and assignment, white, compositing with over, and the shared default
 * render model. Expected numbers come from the sRGB transfer curve or from small hand-made alpha
 * cases, and conversions are compared with a tolerance.
 */
#include <kernwell/KWColor.h>
#include <kernwell/KWColorGamut.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWException.h>
#include <kernwell/KWRenderModel.h>
#include <kernwell/KWWorkingColor.h>
#include <kernwell/KWWorkingColorVector.h>

#include <gtest/gtest.h>

#include <cmath>

TEST(KWWorkingColorVector, layoutAndDefault)
{
    // The vector must be four packed floats with nothing added, since data() hands them out as an
    // array.
    static_assert(sizeof(KWWorkingColorVector) == 4 * sizeof(float));
    const KWWorkingColorVector v;
    EXPECT_EQ(v, KWWorkingColorVector(0, 0, 0, 1));
    const KWWorkingColorVector c(0.1f, 0.2f, 0.3f, 0.4f);
    EXPECT_EQ(c.data()[2], 0.3f);
    EXPECT_EQ(c[3], c.alpha());
    EXPECT_NE(c, v);
}

TEST(KWWorkingColor, convertsIntoTheWorkingSpaceOnce)
{
    const KWColorSpaceHandle linear = KWGetWorkingColorSpace(kKWWorkingGamutLinearRec709);
    const KWWorkingColor working(KWColor(0.5f, 0.5f, 0.5f, 0.25f, KWColorSpaceCache::sRGB()), linear);
    float r, g, b, a;
    working.getRGBA(r, g, b, a);
    // The sRGB decoding curve for values above its linear toe: 0.5 becomes about 0.214. Alpha is
    // not a light value and stays exactly 0.25.
    const double expected = std::pow((0.5 + 0.055) / 1.055, 2.4);
    EXPECT_NEAR(r, expected, 1e-4);
    EXPECT_NEAR(b, expected, 1e-4);
    EXPECT_EQ(a, 0.25f);
    EXPECT_EQ(working.getColorSpace().getColorSpaceID(), KWColorSpaceCache::kLinearRec709);
    EXPECT_EQ(working.getVector()[1], g);

    // Assigning a colour converts it into the space the working colour has.
    KWWorkingColor wide = KWWorkingColor::WHITE(KWGetWorkingColorSpace(kKWWorkingGamutLinearRec2020));
    wide = KWColor(1.0f, 0.0f, 0.0f, 1.0f, linear);
    EXPECT_EQ(wide.getColorSpace().getColorSpaceID(), KWColorSpaceCache::kLinearRec2020);
    EXPECT_NEAR(wide.getVector()[0], 0.6274, 1e-3); // BT.709 red inside BT.2020
    EXPECT_NEAR(wide.getVector()[1], 0.0691, 1e-3);

    // Both a colour built by default and a working colour without a space are refused with an
    // exception, because there is nothing to convert from or to.
    EXPECT_THROW(KWWorkingColor(KWColor(), linear), KWNullPointerException);
    KWWorkingColor none;
    EXPECT_THROW(none = KWColor::WHITE(), KWNullPointerException);
}

TEST(KWWorkingColor, whiteOfEverySpaceAndOfTheSystem)
{
    const KWColorSpaceHandle space = KWColorSpaceCache::linearRec2020();
    const KWWorkingColor white = KWWorkingColor::WHITE(space);
    EXPECT_EQ(white.getVector(), KWWorkingColorVector(1, 1, 1, 1));
    EXPECT_EQ(white, KWWorkingColor(KWColor::WHITE(), space));
    // Equality takes the space into account: both vectors are 1, 1, 1, 1, yet the colours differ.
    EXPECT_NE(white, KWWorkingColor::WHITE(KWColorSpaceCache::linearRec709()));
    EXPECT_EQ(KWColor::WHITE().getColorSpace().getColorSpaceID(), KWColorSpaceCache::kSRGB);
    EXPECT_EQ(KWColor::WHITE().getAlpha(), 1.0f);
}

TEST(KWWorkingColor, overCompositesWithStraightAlpha)
{
    const KWColorSpaceHandle s = KWColorSpaceCache::linearRec709();
    struct Case {
        KWWorkingColorVector top, bottom, result;
    };
    // Colours are not premultiplied. In the fourth case alpha is 0.5 + 0.5 * 0.5 = 0.75, red is
    // 0.5 / 0.75 = 2/3 and blue is 0.25 / 0.75 = 1/3. In the last case the resulting alpha is 0,
    // so dividing by it must be avoided and all four values are 0.
    const Case cases[] = {
        {{1, 0, 0, 1}, {0, 0, 1, 1}, {1, 0, 0, 1}},           // opaque top hides the bottom
        {{1, 0, 0, 0}, {0, 0, 1, 1}, {0, 0, 1, 1}},           // transparent top shows it
        {{1, 0, 0, 0.5f}, {0, 0, 0, 1}, {0.5f, 0, 0, 1}},     // over opaque black
        {{1, 0, 0, 0.5f}, {0, 0, 1, 0.5f}, {2.0f / 3, 0, 1.0f / 3, 0.75f}},
        {{0.3f, 0.3f, 0.3f, 0}, {0.6f, 0.6f, 0.6f, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const KWWorkingColor result = KWWorkingColor(c.top, s).over(KWWorkingColor(c.bottom, s));
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(result.getVector()[i], c.result[i], 1e-6) << i;
        EXPECT_EQ(result.getColorSpace().getColorSpaceID(), KWColorSpaceCache::kLinearRec709);
    }
    // A background in another space is converted into the top's space.
    const KWWorkingColor srgbGrey(0.5f, 0.5f, 0.5f, 1.0f, KWColorSpaceCache::sRGB());
    // A fully transparent top leaves just the background, so the result shows its converted value
    // directly.
    const KWWorkingColor result = KWWorkingColor(0, 0, 0, 0, s).over(srgbGrey);
    EXPECT_NEAR(result.getVector()[0], std::pow((0.5 + 0.055) / 1.055, 2.4), 1e-4);
}

TEST(KWRenderModel, defaultRenderModelIsSharedType0)
{
    const KWRenderModel& model = KWGetDefaultRenderModel();
    // The addresses are compared: each call must return the same object, not an equal one.
    EXPECT_EQ(&model, &KWGetDefaultRenderModel());
    EXPECT_EQ(model.getType(), 0);
    EXPECT_EQ(model.getBlendingGamma(), KWRenderModel::getDefaultBlendingGamma());
    EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(model.getWorkingColorSpace(), KWGetWorkingColorSpace()));
}
