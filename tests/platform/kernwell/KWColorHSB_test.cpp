/*
 * Checks the conversion between RGB and hue, saturation and brightness in both directions. Known
 * colours pin the formulas, a grid over the RGB cube shows that the two functions undo each other,
 * and values outside 0 to 1 show that neither one clips. Hue is a fraction of a full turn, not
 * degrees.
 */
#include <kernwell/KWColorHSB.h>

#include <gtest/gtest.h>

TEST(KWColorHSB, knownColours)
{
    // Here b is the brightness, so blue is called bl.
    struct Case {
        float h, s, b;
        float r, g, bl;
    };
    // Half cyan by hand: the largest component is the brightness 0.5 and the smallest is 0.5 * (1
    // - 0.5) = 0.25. Grey and black have no hue of their own, and the way back must report 0 for
    // it.
    const Case cases[] = {
        {0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f},             // red
        {1.0f / 3, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f},         // green
        {2.0f / 3, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f},         // blue
        {1.0f / 6, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f},         // yellow
        {0.5f, 0.5f, 0.5f, 0.25f, 0.5f, 0.5f},
        {0.0f, 0.0f, 0.4f, 0.4f, 0.4f, 0.4f},             // grey
        {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},             // black
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.h << ", " << c.s << ", " << c.b);
        float r, g, b;
        KWHSBToRGB(c.h, c.s, c.b, r, g, b);
        EXPECT_NEAR(r, c.r, 1e-6);
        EXPECT_NEAR(g, c.g, 1e-6);
        EXPECT_NEAR(b, c.bl, 1e-6);
        float h, s, v;
        KWRGBToHSB(c.r, c.g, c.bl, h, s, v);
        EXPECT_NEAR(h, c.h, 1e-6);
        EXPECT_NEAR(s, c.s, 1e-6);
        EXPECT_NEAR(v, c.b, 1e-6);
    }
}

TEST(KWColorHSB, roundTripOverTheWholeCube)
{
    for (int ri = 0; ri <= 8; ++ri) {
        for (int gi = 0; gi <= 8; ++gi) {
            for (int bi = 0; bi <= 8; ++bi) {
                // Eighths are exact in a float, so the inputs add no rounding error.
                const float r = ri / 8.0f, g = gi / 8.0f, b = bi / 8.0f;
                float h, s, v, r2, g2, b2;
                KWRGBToHSB(r, g, b, h, s, v);
                EXPECT_GE(h, 0.0f);
                EXPECT_LT(h, 1.0f);
                KWHSBToRGB(h, s, v, r2, g2, b2);
                EXPECT_NEAR(r2, r, 1e-6);
                EXPECT_NEAR(g2, g, 1e-6);
                EXPECT_NEAR(b2, b, 1e-6);
            }
        }
    }
}

TEST(KWColorHSB, nothingIsClamped)
{
    // Hue wraps, so offsets past either end name the same colours.
    for (float hue : {0.1f, 0.45f, 0.9f}) {
        float r1, g1, b1, r2, g2, b2, r3, g3, b3;
        KWHSBToRGB(hue, 0.7f, 0.8f, r1, g1, b1);
        KWHSBToRGB(hue + 1.0f, 0.7f, 0.8f, r2, g2, b2);
        KWHSBToRGB(hue - 1.0f, 0.7f, 0.8f, r3, g3, b3);
        EXPECT_NEAR(r1, r2, 1e-6);
        EXPECT_NEAR(g1, g2, 1e-6);
        EXPECT_NEAR(b1, b3, 1e-6);
    }
    // Saturation above 1 and brightness above 1 go outside 0 to 1.
    float r, g, b;
    // The smallest component is 2 * (1 - 1.5) = -1.
    KWHSBToRGB(0.0f, 1.5f, 2.0f, r, g, b);
    EXPECT_FLOAT_EQ(r, 2.0f);
    EXPECT_FLOAT_EQ(g, -1.0f);
    EXPECT_FLOAT_EQ(b, -1.0f);
    // A negative saturation lifts red above the brightness: 0.8 * (1 + 0.25) = 1.
    KWHSBToRGB(0.5f, -0.25f, 0.8f, r, g, b);
    EXPECT_FLOAT_EQ(r, 1.0f);
    EXPECT_FLOAT_EQ(g, 0.8f);
    // An out-of-gamut colour (a negative component) comes back unchanged.
    float h, s, v;
    KWRGBToHSB(1.2f, -0.1f, 0.3f, h, s, v);
    // Saturation is (1.2 + 0.1) / 1.2, about 1.08.
    EXPECT_GT(s, 1.0f);
    KWHSBToRGB(h, s, v, r, g, b);
    EXPECT_NEAR(r, 1.2f, 1e-6);
    EXPECT_NEAR(g, -0.1f, 1e-6);
    EXPECT_NEAR(b, 0.3f, 1e-6);
}
