/*
 * Checks the 4×4 matrix: storage, products, inverses, transforms of points and rectangles, and the
 * viewing and projection set-ups. Points are columns, so a product applies its right factor first;
 * the left forms put the new matrix in front of the old one and the right forms put it behind.
 * Inversions, flattening, the affine expansion and rectangle transforms return false on failure
 * and leave their target as it was, while setReflect falls back to the identity. Elements are
 * compared through the support helpers because operator== itself accepts small differences.
 */
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWVector2.h>
#include <kernwell/KWVector3.h>
#include <kernwell/KWVector4.h>

#include "KWMatrixTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <numbers>
#include <sstream>

namespace {

using kwtest::elementsEqual;
using kwtest::elementsNear;

using M = KWMatrix44Tmpl<double>;
using Mf = KWMatrix44Tmpl<float>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();



// An invertible matrix without symmetry whose bottom row is not (0, 0, 0, 1). Swapped indices show
// up with it, and so does code that takes the matrix for affine and skips the bottom row or the
// division by w.
M general()
{
    return M(2, -1, 0.5, 3,
             0.25, 1.5, -2, -1,
             1, 0.75, 3, 4,
             0.1, -0.2, 0.05, 1.25);
}

// The offsets stand in the last column because points are multiplied as columns.
M translation(double tx, double ty, double tz)
{
    return M(1, 0, 0, tx, 0, 1, 0, ty, 0, 0, 1, tz, 0, 0, 0, 1);
}

} // namespace

TEST(KWMatrix44Tmpl, newMatrixIsIdentityStoredRowByRow)
{
    M m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(m(r, c), r == c ? 1.0 : 0.0);

    M g = general();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            // Comparing addresses shows that g(r, c) refers to the stored element itself, at index
            // 4r + c: (1, 2) is element 6.
            EXPECT_EQ(&g(r, c), g.data() + 4 * r + c);
            EXPECT_EQ(g[r][c], g(r, c));
        }
    // These two elements would trade places if the constructor took its arguments column by
    // column.
    EXPECT_EQ(g(0, 3), 3.0);
    EXPECT_EQ(g(3, 0), 0.1);
}

TEST(KWMatrix44Tmpl, transposeAndDeterminant)
{
    M g = general();
    M t = g;
    t.transpose();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(t(r, c), g(c, r));
    // Transposing changes the order of the sums and so perhaps the rounding, hence the small
    // allowance.
    EXPECT_NEAR(t.determinant(), g.determinant(), 1e-12);
    EXPECT_EQ(M(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 5).determinant(), 120.0);
    // Swapping two rows flips the sign.
    M s(0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    EXPECT_EQ(s.determinant(), -1.0);
}

TEST(KWMatrix44Tmpl, identityIsNeutralInProducts)
{
    const M g = general();
    // With finite elements the identity adds only zero terms to each sum, so nothing changes. An
    // infinite element behaves differently, as the bit-for-bit test below shows.
    EXPECT_TRUE(elementsEqual(M() * g, g));
    EXPECT_TRUE(elementsEqual(g * M(), g));
    M l = g;
    l.leftMult(M());
    EXPECT_TRUE(elementsEqual(l, g));
    M r = g;
    r.rightMult(M());
    EXPECT_TRUE(elementsEqual(r, g));
}

TEST(KWMatrix44Tmpl, productAppliesRightOperandFirst)
{
    // S·T moves the point first and scales afterwards.
    const M s(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1);
    const M t = translation(1, 0, 0);
    // The point moves to (2, 1, 1) and is then doubled to (4, 2, 2).
    const KWVector3<double> p = (s * t).transform(KWVector3<double>(1, 1, 1));
    EXPECT_EQ(p, KWVector3<double>(4, 2, 2));
    // In the other order it is doubled to (2, 2, 2) and then moved to (3, 2, 2).
    const KWVector3<double> q = (t * s).transform(KWVector3<double>(1, 1, 1));
    EXPECT_EQ(q, KWVector3<double>(3, 2, 2));
}

TEST(KWMatrix44Tmpl, leftMultByTranslationAddsBottomRow)
{
    const M g = general();
    M m = g;
    m.leftMult(translation(1, 2, 3));
    const double t[3] = {1, 2, 3};
    // Row r gains t[r] times the bottom row: element (0, 3) becomes 3 + 1 · 1.25 = 4.25. For an
    // affine matrix only the last column would change, so the general bottom row matters here.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_DOUBLE_EQ(m(r, c), g(r, c) + t[r] * g(3, c)) << r << "," << c;
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(m(3, c), g(3, c));
}

TEST(KWMatrix44Tmpl, leftAndRightMultMatchTheProduct)
{
    const M a = general();
    M b = translation(-2, 0.5, 7);
    b.rightMult(M(1, 2, 0, 0, 0, 1, 3, 0, 4, 0, 1, 0, 0.5, 0, 0, 2));
    // The two operands do not commute, so a left form that multiplied on the wrong side would
    // fail.
    M l = a;
    l.leftMult(b);
    EXPECT_TRUE(elementsEqual(l, b * a));
    M r = a;
    r.rightMult(b);
    EXPECT_TRUE(elementsEqual(r, a * b));
}

// Camera and render hashes depend on the exact bits of products, so every
// product is the plain row-by-column sum in the same order, with no shortcut
// for zeros or the identity: an infinity meets the zeros beside it (NaN), and
// signed zeros come out as the sum gives them. A NaN element matches any
// NaN: which operand's NaN a sum of two passes on (sign and payload) is not
// fixed by the language, and compilers swap the operands of a sum or product
// as they like, so those bits differ between builds of the same expression.
TEST(KWMatrix44Tmpl, productsAreThePlainSumBitForBit)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    // The reference adds its four terms from left to right. Another grouping could round
    // differently and break the comparison of bits.
    auto plain = [](const M& a, const M& b) {
        M p;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                p(r, c) = a(r, 0) * b(0, c) + a(r, 1) * b(1, c) + a(r, 2) * b(2, c) + a(r, 3) * b(3, c);
        return p;
    };
    // Compares bytes because == takes 0.0 and -0.0 for equal. A NaN on one side only is still a
    // difference.
    auto sameBits = [](const M& a, const M& b) {
        for (int i = 0; i < 16; ++i) {
            const double x = a.data()[i];
            const double y = b.data()[i];
            if (std::isnan(x) || std::isnan(y)) {
                if (std::isnan(x) != std::isnan(y))
                    return testing::AssertionFailure() << "element " << i << ": " << x << " vs " << y;
            } else if (std::memcmp(&x, &y, sizeof x) != 0) {
                return testing::AssertionFailure() << "element " << i << ": " << x << " vs " << y;
            }
        }
        return testing::AssertionSuccess();
    };
    const M withInfinity(inf, 0, 0, 0, 0, 1, 0, 0, 0, 0, -inf, 0, 0, 0, 0, 1);
    const M withNegativeZeros(-0.0, 0, 0, 0, 0, -0.0, 0, 0, 0, 0, -1, -0.0, 0, 0, -0.0, 1);
    const M withNaN(1, kNaN, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    const M operands[] = {M(), general(), withInfinity, withNegativeZeros, withNaN, translation(1e300, -3, 0)};
    // Covers the 36 ordered pairs, including each operand with itself.
    for (std::size_t i = 0; i < std::size(operands); ++i) {
        for (std::size_t j = 0; j < std::size(operands); ++j) {
            SCOPED_TRACE(testing::Message() << i << " x " << j);
            const M& a = operands[i];
            const M& b = operands[j];
            const M expected = plain(a, b);
            EXPECT_TRUE(sameBits(a * b, expected));
            M r = a;
            r.rightMult(b);
            EXPECT_TRUE(sameBits(r, expected));
            // Multiplying b from the left by a gives the same product a · b, so one expected
            // matrix serves the three forms.
            M l = b;
            l.leftMult(a);
            EXPECT_TRUE(sameBits(l, expected));
        }
    }
    // The identity times an infinite element is not a copy: 0 · ∞ is NaN.
    EXPECT_TRUE(std::isnan((M() * withInfinity)(1, 0)));
}

TEST(KWMatrix44Tmpl, multiplyingAMatrixByItselfInPlaceGivesTheSquare)
{
    const M g = general();
    M l = g;
    // The argument is the matrix being changed. Writing elements before the old ones have been
    // read would mix old and new values in the sums.
    l.leftMult(l);
    EXPECT_TRUE(elementsEqual(l, g * g));
    M r = g;
    r.rightMult(r);
    EXPECT_TRUE(elementsEqual(r, g * g));
}

TEST(KWMatrix44Tmpl, equalityIsStrictlyBelowOneTenMillionth)
{
    // Two elements are equal when their difference is strictly below 1e-7, so 1e-7 itself is
    // unequal. NaN fails that comparison, and so do two equal infinities, whose difference is NaN.
    struct Case {
        double a;
        double b;
        bool equal;
    } cases[] = {
        {0, 1e-8, true},
        {0, -9.9e-8, true},
        {0, 1e-7, false},
        {0, -1e-7, false},
        {5, 5, true},
        {kNaN, kNaN, false},
        {0, kNaN, false},
        {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(), false},
    };
    for (const Case& c : cases) {
        // Steps of 5 visit elements 0, 5, 10 and 15, the diagonal.
        for (int element = 0; element < 16; element += 5) {
            // The other elements are identical, so the one replaced decides the result.
            M a = general(), b = general();
            a.data()[element] = c.a;
            b.data()[element] = c.b;
            EXPECT_EQ(a == b, c.equal) << c.a << " vs " << c.b << " at " << element;
            EXPECT_EQ(a != b, !c.equal);
        }
    }
    M n = general();
    n(2, 1) = kNaN;
    const M copy = n;
    // One NaN makes a matrix unequal even to its own copy, so equality cannot be used to check
    // that such a matrix was copied.
    EXPECT_FALSE(n == copy);
}

TEST(KWMatrix44Tmpl, invertRefusesSingularOrBelowTolerance)
{
    const M zero(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const M diag2(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1);
    // A determinant of 0 is refused whatever the tolerance, even a negative one. diag2 has
    // determinant 2 · 2 · 2 · 1 = 8, so 8.000001 is just too much.
    struct Case {
        M m;
        double tolerance;
    } refused[] = {
        {zero, 0},
        {zero, -1},
        {zero, 1e-300},
        {zero, 10},
        {diag2, 10},
        {diag2, 8.000001},
    };
    for (const Case& c : refused) {
        M target = general();
        EXPECT_FALSE(target.invert(c.m, c.tolerance)) << c.tolerance;
        EXPECT_TRUE(elementsEqual(target, general()));
    }

    M target = general();
    // A determinant equal to the tolerance is accepted; only one below it is refused.
    EXPECT_TRUE(target.invert(diag2, 8));
    EXPECT_TRUE(target.invert(diag2, 0));
    EXPECT_TRUE(elementsEqual(target, M(0.5, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 1)));
}

TEST(KWMatrix44Tmpl, invertGivesTheInverseAlsoInPlace)
{
    const M g = general();
    M inv;
    ASSERT_TRUE(inv.invert(g, 0));
    // Both orders are checked, with an allowance for the rounding in the inverse and in the
    // product.
    EXPECT_TRUE(elementsNear(g * inv, M(), 1e-14));
    EXPECT_TRUE(elementsNear(inv * g, M(), 1e-14));

    M self = g;
    // The source is also the target here, so its elements must be read before the result is
    // written. The outcome must equal that of the separate inversion exactly.
    ASSERT_TRUE(self.invert(self, 0));
    EXPECT_TRUE(elementsEqual(self, inv));
}

TEST(KWMatrix44Tmpl, floatInvertBehavesAlike)
{
    const Mf zero(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const Mf diag2(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1);
    Mf target;
    EXPECT_FALSE(target.invert(zero, 0.0f));
    EXPECT_FALSE(target.invert(diag2, 10.0f));
    // The target started as the identity, and both refusals must have left it so.
    EXPECT_TRUE(elementsEqual(target, Mf()));
    EXPECT_TRUE(target.invert(diag2, 0.0f));
    EXPECT_TRUE(elementsEqual(target, Mf(0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1)));

    // These elements have exact binary values, so float stores them without rounding and only the
    // inversion and the product contribute error. That error is larger than in double, hence the
    // allowance of 1e-5 below.
    Mf g(2, -1, 0.5f, 3, 0.25f, 1.5f, -2, -1, 1, 0.75f, 3, 4, 0.125f, -0.25f, 0.0625f, 1.25f);
    Mf other;
    ASSERT_TRUE(other.invert(g, 0.0f));
    EXPECT_TRUE(elementsNear(g * other, Mf(), 1e-5));
    ASSERT_TRUE(g.invert(g, 0.0f));
    EXPECT_TRUE(elementsEqual(g, other));
}

TEST(KWMatrix44Tmpl, planarInverseOfATranslation)
{
    const double tx = 3.5, ty = -2.25;
    M target = general();
    // The z row and column are dropped, the remaining 3×3 matrix of x, y and w is inverted, and
    // zeros are put in their place. The z offset 9 therefore leaves no trace in the result.
    ASSERT_TRUE(target.planarInverseZ(translation(tx, ty, 9), 0));
    EXPECT_TRUE(elementsEqual(target, M(1, 0, 0, -tx,
                                        0, 1, 0, -ty,
                                        0, 0, 0, 0,
                                        0, 0, 0, 1)));
}

TEST(KWMatrix44Tmpl, planarInverseUndoesAPlaneToImageMapping)
{
    // A perspective mapping of the plane z = 0; its z column and row are
    // irrelevant to the plane and are filled with noise.
    const M m(1.5, 0.2, 7, 10,
              -0.3, 0.9, -4, 20,
              5, 6, 7, 8,
              0.001, 0.002, 0.5, 1);
    M inv;
    // This needs only the x, y and w part to be invertible; the z entries of m do not enter the
    // result.
    ASSERT_TRUE(inv.planarInverseZ(m, 0));
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(inv(2, c), 0.0);
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(inv(r, 2), 0.0);

    const double pts[][2] = {{0, 0}, {100, -50}, {-30, 80}};
    for (const auto& p : pts) {
        // The image point is kept homogeneous, without the division by w. The inverse recovers the
        // plane point up to a common factor, which the division by back.w removes below.
        const KWVector4<double> image = m.transform(KWVector4<double>(p[0], p[1], 0, 1));
        // Whatever z the image point carries is ignored.
        const KWVector4<double> back = inv.transform(KWVector4<double>(image.x, image.y, 123, image.w));
        EXPECT_NEAR(back.x / back.w, p[0], 1e-9);
        EXPECT_NEAR(back.y / back.w, p[1], 1e-9);
        EXPECT_EQ(back.z, 0.0);
    }

    M self = m;
    // In place, the rows and columns that are kept must be read before zeros and results overwrite
    // them.
    ASSERT_TRUE(self.planarInverseZ(self, 0));
    EXPECT_TRUE(elementsEqual(self, inv));
}

TEST(KWMatrix44Tmpl, planarInverseRefusesASingularMapping)
{
    // Column 1 of the plane mapping equals column 0.
    const M singular(1, 1, 5, 2, 3, 3, 5, 4, 9, 9, 9, 9, 0, 0, 5, 1);
    M target = general();
    EXPECT_FALSE(target.planarInverseZ(singular, 0));
    EXPECT_TRUE(elementsEqual(target, general()));
    // Determinant 4 of diag(2, 2, 1) is below a tolerance of 5.
    const M scale(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    EXPECT_FALSE(target.planarInverseZ(scale, 5));
    EXPECT_TRUE(elementsEqual(target, general()));
}

TEST(KWMatrix44Tmpl, transformsPointsWithAndWithoutProjection)
{
    // The point (1, 1, 1) goes to (2, 4, 6) with w = 2. transform divides by w and gives (1, 2,
    // 3), transformAffine leaves the division out, and the four-component form returns w with the
    // rest. With w = 0 on input the translation column drops out.
    const M m(1, 0, 0, 1, 0, 2, 0, 2, 0, 0, 3, 3, 0, 0, 1, 1);
    const KWVector3<double> p(1, 1, 1);
    EXPECT_EQ(m.transform(p), KWVector3<double>(1, 2, 3));
    EXPECT_EQ(m.transformAffine(p), KWVector3<double>(2, 4, 6));
    EXPECT_EQ(m.transform(KWVector4<double>(1, 1, 1, 0)), KWVector4<double>(1, 2, 3, 1));
}

TEST(KWMatrix44Tmpl, transformRectCases)
{
    const M identity;
    // Maps (x, y) to (-y, x), so a rectangle 2 wide and 1 high at the origin covers x from -1 to 0
    // and y from 0 to 2.
    M quarterTurn(0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    // Here w = x - 0.5, which is -0.5 at the corners with x = 0 and 0.5 at those with x = 1. The
    // line w = 0 crosses the rectangle, whose image has no finite bounds.
    const M mixedW(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, -0.5);
    // Here w = x, so the two corners at x = 0 cannot be divided.
    const M zeroW(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0);
    // A w of -1 at each corner is accepted: the division cancels the signs and gives the identity
    // mapping.
    const M negativeW(-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1);
    // NaN times 0 is NaN, so w is NaN even at the corners where x is 0.
    const M nanW(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, kNaN, 0, 0, 1);
    // w = 1 + x: the corner at x = 1 is halved.
    const M perspective(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1);
    // Shows what a call writes: a refusal leaves these four values, and an empty input replaces
    // only the width and height, with -1.
    const KWRect<double> sentinel(7, 8, 9, 10);

    // The result is the bounding box of the four transformed corners. In the perspective case (1,
    // 2) goes to (0.5, 1) while (0, 2) stays, so the box is 0.5 wide and still 2 high. A width of
    // 0 is a valid point or line; a negative one means empty.
    struct Case {
        const char* name;
        M m;
        KWRect<double> in;
        bool result;
        KWRect<double> out;
    } cases[] = {
        {"empty keeps x and y", identity, {0, 0, -1, 5}, true, {7, 8, -1, -1}},
        {"zero size is not empty", identity, {0, 0, 0, 0}, true, {0, 0, 0, 0}},
        {"identity", identity, {1, 2, 3, 4}, true, {1, 2, 3, 4}},
        {"quarter turn", quarterTurn, {0, 0, 2, 1}, true, {-1, 0, 1, 2}},
        {"w changes sign", mixedW, {0, 0, 1, 1}, false, sentinel},
        {"w zero at a corner", zeroW, {0, 0, 1, 1}, false, sentinel},
        {"w NaN", nanW, {0, 0, 1, 1}, false, sentinel},
        {"all w negative", negativeW, {1, 2, 3, 4}, true, {1, 2, 3, 4}},
        {"perspective", perspective, {0, 0, 1, 2}, true, {0, 0, 0.5, 2}},
    };
    for (const Case& c : cases) {
        KWRect<double> out = sentinel;
        EXPECT_EQ(c.m.transformRect(c.in, out), c.result) << c.name;
        EXPECT_EQ(out, c.out) << c.name << ": " << out.x << " " << out.y << " " << out.width << " " << out.height;
    }
}

TEST(KWMatrix44Tmpl, transformRectInPlaceAndInFloat)
{
    // x goes to 2x + 1 and y to 3y - 1, so the span 1 to 3 becomes 3 to 7 in x and 2 to 8 in y:
    // position (3, 2), size 4 × 6.
    const M m(2, 0, 0, 1, 0, 3, 0, -1, 0, 0, 1, 0, 0, 0, 0, 1);
    KWRect<double> r(1, 1, 2, 2);
    // Input and output are the same rectangle, so its corners must be read before the output is
    // written.
    ASSERT_TRUE(m.transformRect(r, r));
    EXPECT_EQ(r, KWRect<double>(3, 2, 4, 6));

    KWRect<float> rf(1, 1, 2, 2);
    ASSERT_TRUE(m.transformRect(rf, rf));
    EXPECT_EQ(rf, KWRect<float>(3, 2, 4, 6));

    const Mf mf(2, 0, 0, 1, 0, 3, 0, -1, 0, 0, 1, 0, 0, 0, 0, 1);
    KWRect<float> out;
    ASSERT_TRUE(mf.transformRect(KWRect<float>(1, 1, 2, 2), out));
    EXPECT_EQ(out, KWRect<float>(3, 2, 4, 6));
}

TEST(KWMatrix44Tmpl, planarInverseWInvertsTheUpperLeftBlock)
{
    const M g = general();
    M inv;
    // Only the upper left 3×3 block is inverted. The last row and column of the result come from
    // the identity, so the translation and the perspective row of g are ignored.
    ASSERT_TRUE(inv.planarInverseW(g, 0));
    M block = g;
    // Clears the last column and row so that the product with the inverse can be the full
    // identity.
    for (int i = 0; i < 3; ++i) {
        block(i, 3) = 0;
        block(3, i) = 0;
    }
    block(3, 3) = 1;
    EXPECT_TRUE(elementsNear(inv * block, M(), 1e-12));
    EXPECT_EQ(inv(3, 3), 1.0);
    EXPECT_EQ(inv(0, 3), 0.0);

    M singular = g;
    // Makes row 2 of the block twice row 0, which gives it determinant 0. The last column is left
    // alone because it does not count.
    for (int c = 0; c < 3; ++c)
        singular(2, c) = singular(0, c) * 2;
    M untouched = translation(1, 2, 3);
    EXPECT_FALSE(untouched.planarInverseW(singular, 0));
    EXPECT_TRUE(elementsEqual(untouched, translation(1, 2, 3)));
    // The block's determinant is 14.09375, far below this tolerance.
    EXPECT_FALSE(untouched.planarInverseW(g, 1e6));
}

TEST(KWMatrix44Tmpl, flattenProjectsAlongTheDirection)
{
    // A plane holds the coefficients of ax + by + cz + d = 0, so (0, 0, 2, -10) is z = 5. Neither
    // the plane nor the direction has to be of unit length, and the direction may point either
    // way.
    struct Case {
        const char* name;
        KWVector4<double> plane;
        KWVector3<double> dir;
        bool ok;
    } cases[] = {
        {"z = 0 along z", {0, 0, 1, 0}, {0, 0, 1}, true},
        {"z = 5, scaled equation, along z", {0, 0, 2, -10}, {0, 0, -3}, true},
        {"tilted plane, slanted direction", {1, 2, 2, -6}, {0.3, -0.2, 1}, true},
        {"direction in the plane", {0, 0, 1, 0}, {1, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from a translation to show that flatten replaces the matrix: had the offset
        // survived, the checks below would fail.
        M f = translation(5, 5, 5);
        EXPECT_EQ(f.flatten(c.plane, c.dir), c.ok);
        if (!c.ok)
            continue;
        // The point lies off each of the planes, so it has to move in the cases that succeed.
        const KWVector3<double> p(1.5, -2, 7);
        const KWVector3<double> q = f.transform(p);
        // The flattened point must satisfy the plane equation.
        EXPECT_NEAR(c.plane.x * q.x + c.plane.y * q.y + c.plane.z * q.z + c.plane.w, 0.0, 1e-12);
        // q − p runs along the direction.
        const KWVector3<double> d = (q - p).cross(c.dir);
        EXPECT_NEAR(d.length(), 0.0, 1e-12);
    }
    M untouched = translation(1, 0, 0);
    // A plane without a normal meets no direction, so it is refused like a direction that lies in
    // the plane.
    EXPECT_FALSE(untouched.flatten(KWVector4<double>(0, 0, 0, 1), KWVector3<double>(0, 0, 1)));
    EXPECT_TRUE(elementsEqual(untouched, translation(1, 0, 0)));
}

TEST(KWMatrix44Tmpl, transformRowAndTwoDimensionalTransform)
{
    const M g = general();
    const KWVector4<double> e(1, -2, 0.5, 3);
    // Takes e as a row in front of the matrix, which is the same as the transposed matrix applied
    // to e as a column.
    const KWVector4<double> r = g.transform_row(e);
    M t = g;
    t.transpose();
    EXPECT_EQ(r, t.transform(e));
    // A plane e of the image space becomes e·M: points keep their side.
    const KWVector4<double> p(0.3, 0.7, -1.1, 1);
    EXPECT_NEAR(r.dot(p), e.dot(g.transform(p)), 1e-12);
    // A two-dimensional point is taken at z = 0 and w = 1, and the result keeps its w undivided.
    EXPECT_EQ(g.transform(KWVector2<double>(2, -1)), g.transform(KWVector4<double>(2, -1, 0, 1)));
}

TEST(KWMatrix44Tmpl, jacobianPostMatchesFiniteDifferences)
{
    const M g = general();
    const KWVector3<double> p(0.4, -0.3, 0.8);
    // jacobianPost takes the transformed point before the division by w, because the derivative of
    // x / w needs both x and w.
    const KWVector4<double> q = g.transform(KWVector4<double>(p.x, p.y, p.z, 1));
    const M j = g.jacobianPost(q);
    const double h = 1e-6;
    // Column k is the derivative along input axis k, compared with a central difference of the
    // divided points.
    for (int k = 0; k < 3; ++k) {
        KWVector3<double> a = p, b = p;
        a[k] -= h;
        b[k] += h;
        const KWVector3<double> d = (g.transform(b) - g.transform(a)) / (2 * h);
        for (int r = 0; r < 3; ++r)
            EXPECT_NEAR(j(r, k), d[r], 1e-6) << r << "," << k;
    }
    // The derivative is a 3×3 matrix; the last row and column are filled as in the identity, so it
    // can be used as an affine matrix without translation.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(j(3, i), 0.0);
        EXPECT_EQ(j(i, 3), 0.0);
    }
    EXPECT_EQ(j(3, 3), 1.0);
}

TEST(KWMatrix44Tmpl, perspectiveToAffineIsTheFirstOrderExpansion)
{
    const M g = general();
    const KWVector3<double> p(0.4, -0.3, 0.8);
    M a = translation(9, 9, 9);
    // The target comes last and holds another matrix beforehand, so leftovers from it would show.
    ASSERT_TRUE(perspectiveToAffine(g, p, a));
    // Same image at the point, same derivative, affine bottom row.
    const KWVector3<double> at = a.transform(p), exact = g.transform(p);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(at[i], exact[i], 1e-12);
    EXPECT_EQ(a(3, 0), 0.0);
    EXPECT_EQ(a(3, 3), 1.0);
    // The expansion is off by an amount that grows with the square of the step. Here that square
    // is 6e-8, which leaves room below 1e-6, while a wrong derivative would err in proportion to
    // the step itself.
    const KWVector3<double> step(1e-4, -2e-4, 1e-4);
    const KWVector3<double> near = a.transform(p + step), nearExact = g.transform(p + step);
    EXPECT_NEAR((near - nearExact).length(), 0.0, 1e-6);

    // An affine matrix is its own expansion everywhere.
    M affine = translation(1, 2, 3);
    affine.rightScale(2, 3, 4);
    // With a bottom row of (0, 0, 0, 1) the division by w changes nothing, so the expansion is the
    // matrix itself wherever it is taken.
    ASSERT_TRUE(perspectiveToAffine(affine, KWVector3<double>(5, 6, 7), a));
    EXPECT_TRUE(elementsNear(a, affine, 1e-12));

    // A point sent to w = 0 has no expansion.
    const M proj(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0);
    // The matrix has w = z, so the point (1, 1, 0) used below gets w = 0.
    M untouched = translation(1, 1, 1);
    EXPECT_FALSE(perspectiveToAffine(proj, KWVector3<double>(1, 1, 0), untouched));
    EXPECT_TRUE(elementsEqual(untouched, translation(1, 1, 1)));
}

TEST(KWMatrix44Tmpl, setLookAtMovesTheEyeToTheOriginLookingDownMinusZ)
{
    M m;
    // The arguments are eye, target and up. This eye already looks down -z with y up, so no
    // rotation is left, only the shift by -5.
    m.setLookAt(KWVector3<double>(0, 0, 5), KWVector3<double>(0, 0, 0), KWVector3<double>(0, 1, 0));
    EXPECT_TRUE(elementsNear(m, translation(0, 0, -5), 1e-15));

    // An eye off axis: the target lands on the −z axis at its distance, up
    // stays in the y-z plane of the eye.
    const KWVector3<double> eye(3, 4, 0), target(0, 0, 0);
    // The distance from (3, 4, 0) to the origin is 5, so the target must land at z = -5. Up is now
    // the z axis, because the eye lies in the x-y plane.
    m.setLookAt(eye, target, KWVector3<double>(0, 0, 1));
    const KWVector3<double> t = m.transform(target);
    EXPECT_NEAR(t.x, 0, 1e-12);
    EXPECT_NEAR(t.y, 0, 1e-12);
    EXPECT_NEAR(t.z, -5, 1e-12);
    // One unit along up from the target must appear straight above it, with x still 0.
    const KWVector3<double> above = m.transform(KWVector3<double>(0, 0, 1));
    EXPECT_NEAR(above.x, 0, 1e-12);
    EXPECT_GT(above.y, 0);
}

TEST(KWMatrix44Tmpl, rightPerspectiveIsTheOpenGLPerspective)
{
    M m;
    // The arguments are the vertical angle in degrees, the aspect ratio, near and far. At 90
    // degrees y is scaled by 1 and x by 1 / 2. The z row is (1 + 3) / (1 - 3) = -2 and 2 · 1 · 3 /
    // (1 - 3) = -3.
    m.rightPerspective(90, 2, 1, 3);
    EXPECT_TRUE(elementsNear(m, M(0.5, 0, 0, 0, 0, 1, 0, 0, 0, 0, -2, -3, 0, 0, -1, 0), 1e-15));

    // Right-multiplied: an earlier translation applies after the perspective.
    M t = translation(1, 0, 0);
    t.rightPerspective(90, 2, 1, 3);
    EXPECT_TRUE(elementsNear(t, translation(1, 0, 0) * m, 1e-15));
}

TEST(KWMatrix44Tmpl, setReflectMirrorsPointsAboutThePlane)
{
    // The normal need not be of unit length: (0, 0, 2, -10) is z = 5, and a point at z = 3 lies 2
    // below it and goes to 7. made is false when the normal is zero or NaN.
    struct Case {
        const char* what;
        KWVector4<double> plane;
        KWVector3<double> in, out;
        bool made;
    };
    const double r = std::sqrt(0.5);
    const Case cases[] = {
        {"the plane z = 0", {0, 0, 1, 0}, {1, 2, 3}, {1, 2, -3}, true},
        {"z = 5 written unnormalised (0, 0, 2, -10)", {0, 0, 2, -10}, {1, 2, 3}, {1, 2, 7}, true},
        {"a point of the plane stays", {0, 0, 2, -10}, {-4, 9, 5}, {-4, 9, 5}, true},
        {"x = y", {r, -r, 0, 0}, {3, 1, 2}, {1, 3, 2}, true},
        {"x + y = 2 unnormalised", {1, 1, 0, -2}, {0, 0, 0}, {2, 2, 0}, true},
        {"no normal: identity", {0, 0, 0, 4}, {1, 2, 3}, {1, 2, 3}, false},
        {"a NaN normal: identity", {std::nan(""), 0, 1, 0}, {1, 2, 3}, {1, 2, 3}, false},
    };
    for (const Case& c : cases) {
        // Starts from a translation to show that the matrix is replaced even on failure, when it
        // becomes the identity and does not keep its old value.
        M m(translation(5, 6, 7));
        EXPECT_EQ(m.setReflect(c.plane), c.made) << c.what;
        const KWVector4<double> q = m.transform(KWVector4<double>(c.in.x, c.in.y, c.in.z, 1));
        EXPECT_NEAR(q.x, c.out.x, 1e-12) << c.what;
        EXPECT_NEAR(q.y, c.out.y, 1e-12) << c.what;
        EXPECT_NEAR(q.z, c.out.z, 1e-12) << c.what;
        EXPECT_EQ(q.w, 1.0) << c.what;
        // A mirror twice is no change.
        EXPECT_TRUE(elementsNear(m * m, M(), 1e-12)) << c.what;
    }
}

TEST(KWMatrix44Tmpl, leftOrthoMapsTheBoxOntoTheUnitCube)
{
    // The fields are the left, right, bottom, top, near and far bounds. With 100 to 300 in x the
    // mapping is (x - 200) / 100, so 300 goes to 1. Points outside the box are mapped as well and
    // not clamped: z = 7 stays 7.
    struct Case {
        double l, r, b, t, n, f;
        KWVector3<double> in, out;
    };
    const Case cases[] = {
        // A page 100..300 × 50..150: corners and centre; near 1, far -1 keep z.
        {100, 300, 50, 150, 1, -1, {100, 50, 7}, {-1, -1, 7}},
        {100, 300, 50, 150, 1, -1, {300, 150, -3}, {1, 1, -3}},
        {100, 300, 50, 150, 1, -1, {200, 100, 0}, {0, 0, 0}},
        // Flipped y bounds turn the page upside down.
        {0, 4, 2, 0, 1, -1, {0, 0, 0}, {-1, 1, 0}},
        // Near 2, far 10: z = -2 to -1, z = -10 to 1.
        {-1, 1, -1, 1, 2, 10, {0, 0, -2}, {0, 0, -1}},
        {-1, 1, -1, 1, 2, 10, {0, 0, -10}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        // The matrix starts as the identity, so the product is the bare projection.
        M m;
        m.leftOrtho(c.l, c.r, c.b, c.t, c.n, c.f);
        const KWVector4<double> q = m.transform(KWVector4<double>(c.in.x, c.in.y, c.in.z, 1));
        EXPECT_NEAR(q.x, c.out.x, 1e-12) << c.l << " " << c.r;
        EXPECT_NEAR(q.y, c.out.y, 1e-12) << c.b << " " << c.t;
        EXPECT_NEAR(q.z, c.out.z, 1e-12) << c.n << " " << c.f;
        EXPECT_EQ(q.w, 1.0);
    }

    // Left-multiplied: an earlier translation applies before the projection.
    M o;
    o.leftOrtho(0, 2, 0, 2, 1, -1);
    M t = translation(1, 0, 0);
    // Gives the projection times the translation, so a point is moved by 1 before it is projected.
    t.leftOrtho(0, 2, 0, 2, 1, -1);
    EXPECT_TRUE(elementsNear(t, o * translation(1, 0, 0), 1e-15));
}

TEST(KWMatrix44Tmpl, rightFramePerspectiveSeesTheFrameUnscaled)
{
    // Frame 4 × 2 at 90 degrees: the eye at z = 1; near 0.5 gives G = 0.5.
    M m;
    // Half the frame height over tan 45° is 1, which places the eye at z = 1. The near distance
    // 0.5 then puts the front plane at z = 0.5, and the back plane lies 10 behind the frame.
    m.rightFramePerspective(4, 2, 90, 10, 10, 0.5);
    auto clip = [&](double x, double y, double z) {
        const KWVector4<double> q = m.transform(KWVector4<double>(x, y, z, 1));
        return KWVector3<double>(q.x / q.w, q.y / q.w, q.z / q.w);
    };
    // A corner of the frame, which lies in z = 0, must land on a corner of the clip square, so the
    // frame exactly fills the view.
    const KWVector3<double> corner = clip(2, 1, 0);
    EXPECT_NEAR(corner.x, 1, 1e-12);
    EXPECT_NEAR(corner.y, 1, 1e-12);
    EXPECT_NEAR(clip(0, 0, 0.5).z, -1, 1e-12);
    EXPECT_NEAR(clip(0, 0, -10).z, 1, 1e-12);
    // A far limit nearer than h/t − near bounds the depth in front instead.
    M n;
    // The front plane lies at the smaller of 0.25 and 1 - 0.5, so z = 0.25 now maps to -1.
    n.rightFramePerspective(4, 2, 90, 0.25, 10, 0.5);
    const KWVector4<double> q = n.transform(KWVector4<double>(0, 0, 0.25, 1));
    EXPECT_NEAR(q.z / q.w, -1, 1e-12);
}

TEST(KWMatrix44Tmpl, identityTestsAreRelativeToTheLastElement)
{
    // A common factor cancels in the division by w, so three times the identity still counts as
    // the identity. Deviations of 5e-8 pass and 2e-7 fail. The 2D test leaves out the z row and
    // column, which is why a shift or scale along z passes it. A last element of 0 passes neither
    // test.
    struct Case {
        const char* name;
        M m;
        bool identity;
        bool identity2D;
    } cases[] = {
        {"identity", M(), true, true},
        {"scaled identity", M(3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 3), true, true},
        {"within 1e-7", M(1 + 5e-8, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1), true, true},
        {"beyond 1e-7", M(1 + 2e-7, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1), false, false},
        {"z translation only", translation(0, 0, 4), false, true},
        {"z scale only", M(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 5, 0, 0, 0, 0, 1), false, true},
        {"x translation", translation(4, 0, 0), false, false},
        {"zero last element", M(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0), false, false},
        {"NaN", M(kNaN, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1), false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.m.isIdentity(), c.identity) << c.name;
        EXPECT_EQ(c.m.is2Didentity(), c.identity2D) << c.name;
    }
}

TEST(KWMatrix44Tmpl, equivalent2DCases)
{
    const M g = general();
    M scaled = g;
    // A common factor, even a negative one, leaves the mapping as it is because w carries it too.
    for (int i = 0; i < 16; ++i)
        scaled.data()[i] *= -3;
    M zColumn = g;
    // Both elements belong to the z column or row, which the comparison must skip.
    zColumn(0, 2) = 9;
    zColumn(2, 1) = -9;
    M other = g;
    other(0, 1) += 1e-3;
    const M zero(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    // Zero is 0 times any matrix, yet it is equivalent only to another zero: a factor of 0 does
    // not count.
    struct Case {
        const char* name;
        M a;
        M b;
        bool equivalent;
    } cases[] = {
        {"same", g, g, true},
        {"common negative factor", g, scaled, true},
        {"z row and column ignored", g, zColumn, true},
        {"a different element", g, other, false},
        {"both zero", zero, zero, true},
        {"one zero", zero, g, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KWMath::equivalent2D(c.a, c.b), c.equivalent) << c.name;
}

TEST(KWMatrix44Tmpl, printWritesFourIndentedRows)
{
    std::ostringstream out;
    // An indent of 1 puts two spaces before each row. Rows are separated by line breaks, with none
    // after the last, so the caller has to end the line.
    M(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0.5, 0, 0, 1).print(out, 1);
    EXPECT_EQ(out.str(), "  [1, 2, 3, 4]\n  [5, 6, 7, 8]\n  [9, 10, 11, 12]\n  [0.5, 0, 0, 1]");
}
