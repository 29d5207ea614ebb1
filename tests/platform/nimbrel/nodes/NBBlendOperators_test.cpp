/*
 * Checks two steps of layer blending separately: the lookup from a blend mode to an operator
 * number, and the formulas behind those numbers. The formula tests pass operator numbers straight
 * to the pixel function, so they don't depend on the lookup. Expected colours are premultiplied
 * RGBA worked out by hand, and a last test repeats one blend under two gammas.
 */
#include <nimbrel/nodes/NBBlendOperators.h>

#include <gtest/gtest.h>

namespace nbblendoperators_test {

TEST(NBBlendOperators, ModeToOperatorTable)
{
    // Indexed by mode: mode 2 expects operator 10 and mode 48 expects 41. Modes without an
    // operator of their own expect 9, plain over. The loop bound below must match the 50 entries.
    const int expected[] = {
        9,  9,  10, 11, 12, 13, 14, 9,  15, 16, 17, 18, 19, 9,  20, 21, 22, 23, 24, 25, 26, 9,  27, 28, 9,
        29, 30, 31, 32, 33, 9,  34, 35, 9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  41, 9};
    for (int mode = 0; mode < 50; ++mode)
        EXPECT_EQ(NBBlendOperatorForMode(mode), expected[mode]) << mode;
    // Modes on either side of the table also come back as over.
    EXPECT_EQ(NBBlendOperatorForMode(-1), 9);
    EXPECT_EQ(NBBlendOperatorForMode(1000), 9);
}

struct OpCase {
    int op;
    NBVec4f bg, fg;
    float opacity;
    NBVec4f expected;
};

TEST(NBBlendOperators, FormulaTable)
{
    const NBVec4f grey{0.5f, 0.5f, 0.5f, 1.0f};
    const NBVec4f red{0.8f, 0.0f, 0.0f, 1.0f};
    const NBVec4f halfBlue{0.0f, 0.0f, 0.25f, 0.5f}; // premultiplied (0, 0, 0.5) at alpha 0.5
    const NBVec4f none{};
    // Opacity scales the foreground first: red at 0.5 becomes (0.4, 0, 0, 0.5) and half of the
    // grey shows through, so x is 0.4 + 0.25 = 0.65. Subtract and linear burn stop at 0 and linear
    // dodge at 1, whereas add may reach 1.3. Stencil alpha at opacity 0.5 keeps 0.5 + 0.5 * 0.5 =
    // 0.75 of the background.
    const OpCase cases[] = {
        {9, grey, red, 1.0f, red},
        {9, grey, red, 0.5f, {0.65f, 0.25f, 0.25f, 1.0f}},
        {9, grey, halfBlue, 1.0f, {0.25f, 0.25f, 0.5f, 1.0f}},
        {9, none, halfBlue, 1.0f, halfBlue},
        {10, grey, red, 1.0f, {0.0f, 0.5f, 0.5f, 1.0f}},         // subtract
        {11, grey, red, 1.0f, {0.5f, 0.0f, 0.0f, 1.0f}},         // darken
        {12, grey, red, 1.0f, {0.4f, 0.0f, 0.0f, 1.0f}},         // multiply
        {14, grey, red, 1.0f, {0.3f, 0.0f, 0.0f, 1.0f}},         // linear burn
        {15, grey, red, 1.0f, {1.3f, 0.5f, 0.5f, 1.0f}},         // add (unclamped glow)
        {16, grey, red, 1.0f, {0.8f, 0.5f, 0.5f, 1.0f}},         // lighten
        {17, grey, red, 1.0f, {0.9f, 0.5f, 0.5f, 1.0f}},         // screen
        {19, grey, red, 1.0f, {1.0f, 0.5f, 0.5f, 1.0f}},         // linear dodge
        {22, grey, red, 1.0f, {0.8f, 0.0f, 0.0f, 1.0f}},         // hard light: screen(0.5, 0.6), multiply(0.5, 0)
        {27, grey, red, 1.0f, {0.3f, 0.5f, 0.5f, 1.0f}},         // difference
        {28, grey, red, 1.0f, {0.5f, 0.5f, 0.5f, 1.0f}},         // exclusion
        {29, grey, halfBlue, 1.0f, {0.25f, 0.25f, 0.25f, 0.5f}}, // stencil alpha
        {31, grey, halfBlue, 1.0f, {0.25f, 0.25f, 0.25f, 0.5f}}, // silhouette alpha
        {29, grey, halfBlue, 0.5f, {0.375f, 0.375f, 0.375f, 0.75f}},
        {33, halfBlue, red, 1.0f, {0.4f, 0.0f, 0.25f, 1.0f}},    // behind
        {34, halfBlue, halfBlue, 1.0f, {0.0f, 0.0f, 0.5f, 1.0f}},// alpha add
        {40, grey, halfBlue, 1.0f, {0.25f, 0.25f, 0.25f, 0.5f}}, // mask out
        {40, grey, red, 1.0f, {0.0f, 0.0f, 0.0f, 0.0f}},         // an opaque foreground leaves nothing
        {41, grey, red, 0.25f, {0.575f, 0.375f, 0.375f, 1.0f}},  // replace
        {38, grey, red, 1.0f, red},                               // no meaning of its own: over
    };
    for (const OpCase& c : cases) {
        const NBVec4f o = NBBlendPixel(c.op, c.bg, c.fg, c.opacity, 1.0f);
        EXPECT_NEAR(o.x, c.expected.x, 1e-6f) << c.op;
        EXPECT_NEAR(o.y, c.expected.y, 1e-6f) << c.op;
        EXPECT_NEAR(o.z, c.expected.z, 1e-6f) << c.op;
        EXPECT_NEAR(o.w, c.expected.w, 1e-6f) << c.op;
    }
}

TEST(NBBlendOperators, GammaBlendsInTheGivenSpace)
{
    // Black and white stay the same under a power curve, so the two results can differ only
    // through the space they are mixed in.
    const NBVec4f black{0, 0, 0, 1};
    const NBVec4f white{1, 1, 1, 1};
    const NBVec4f lin = NBBlendPixel(9, black, white, 0.5f, 1.0f);
    const NBVec4f g = NBBlendPixel(9, black, white, 0.5f, 2.0f);
    EXPECT_NEAR(lin.x, 0.5f, 1e-6f);
    EXPECT_NEAR(g.x, 0.25f, 1e-6f); // mixed as 0.5 in a square-root space, squared back
    EXPECT_NEAR(g.w, 1.0f, 1e-6f);
}

} // namespace nbblendoperators_test
