// Elementary transforms, composition and decomposition of KWMatrix44Tmpl.

#include <kernwell/KWException.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector3.h>

#include "KWMatrixTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>

namespace {

using kwtest::elementsEqual;
using kwtest::elementsNear;

using M = KWMatrix44Tmpl<double>;
using Mf = KWMatrix44Tmpl<float>;
using P = KWMatrix44Parameters<double>;

constexpr double kPi = std::numbers::pi;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();



// Comparing bits lets a NaN match itself and tells 0 from −0, neither of which == does.
bool sameBits(const M& a, const M& b)
{
    return std::memcmp(a.data(), b.data(), sizeof(double) * 16) == 0;
}

// An arbitrary matrix whose bottom row is not (0, 0, 0, 1). An operation that wrongly assumed an
// affine matrix would show up against the full product.
M general()
{
    return M(2, -1, 0.5, 3,
             0.25, 1.5, -2, -1,
             1, 0.75, 3, 4,
             0.1, -0.2, 0.05, 1.25);
}

// Explicit elementary matrices, written from their definitions, as the
// reference the in-place operations are checked against.
M T(double x, double y, double z) { return M(1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z, 0, 0, 0, 1); }
M S(double x, double y, double z) { return M(x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1); }
// Matrices act on column vectors, so a positive angle turns y towards z.
M Rx(double a)
{
    const double c = std::cos(a), s = std::sin(a);
    return M(1, 0, 0, 0, 0, c, -s, 0, 0, s, c, 0, 0, 0, 0, 1);
}
// The minus sign sits in the lower left here, unlike in the x and z rotations, because a positive
// angle turns z towards x.
M Ry(double a)
{
    const double c = std::cos(a), s = std::sin(a);
    return M(c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0, 0, 0, 0, 1);
}
M Rz(double a)
{
    const double c = std::cos(a), s = std::sin(a);
    return M(c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
}
// Takes factors, not angles: x gains ta · y while y gains tb · x, both from the old coordinates.
M H(double ta, double tb) { return M(1, ta, 0, 0, tb, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1); }

// The rightmost factor acts first, so order 0 turns about x, then y, then z. An order outside 0 to
// 5 gives the identity.
M R(double x, double y, double z, int order)
{
    switch (order) {
    case 0: return Rz(z) * Ry(y) * Rx(x);
    case 1: return Ry(y) * Rz(z) * Rx(x);
    case 2: return Rz(z) * Rx(x) * Ry(y);
    case 3: return Rx(x) * Rz(z) * Ry(y);
    case 4: return Ry(y) * Rx(x) * Rz(z);
    case 5: return Rx(x) * Ry(y) * Rz(z);
    }
    return M();
}

// The composition from its definition: the four factors of the transform
// order, then the pixel aspect conjugation of the upper-left 3x3, then the
// pivot.
M compose(const double t[3], const double r[3], const double s[3], const double sh[2], const double p[3],
          double aspect, int order, int rotOrder)
{
    const M tm = T(t[0], t[1], t[2]);
    const M rm = R(r[0], r[1], r[2], rotOrder);
    // Shear and scale stay together as one block, scale applied first, in all six orders. Just the
    // places of the translation and the rotation around it vary. The tangents are taken as they
    // are, without the folding and clamping of the tested shear.
    const M hs = H(std::tan(sh[0]), std::tan(sh[1])) * S(s[0], s[1], s[2]);
    M m;
    switch (order) {
    case 0: m = tm * rm * hs; break;
    case 1: m = tm * hs * rm; break;
    case 2: m = rm * tm * hs; break;
    case 3: m = rm * hs * tm; break;
    case 4: m = hs * tm * rm; break;
    case 5: m = hs * rm * tm; break;
    }
    // Conjugation divides the first row by the aspect and multiplies the first column by it. With
    // an aspect of 1.25, element (0,1) becomes 0.8 of itself and (1,0) 1.25 times itself, while
    // the diagonal keeps its values.
    const M a(1 / aspect, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    const M ainv(aspect, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    const M conj = a * m * ainv;
    // Only the 3x3 is copied back. Taking the last column as well would divide the x translation
    // by the aspect.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m(i, j) = conj(i, j);
    // On the right, the pivot shift reaches a point before anything else. Nothing shifts it back
    // afterwards.
    return m * T(-p[0], -p[1], -p[2]);
}

// Since 0 · NaN is NaN, a multiply-and-add that should have been skipped spreads these three
// elements and shows in a bit comparison.
M nanMatrix()
{
    M m = general();
    m(0, 0) = kNaN;
    m(1, 2) = kNaN;
    m(3, 1) = kNaN;
    return m;
}

// Also lets a test pass values outside the enumeration, such as 3 and −1.
KWMatrix44Tmpl<double>::axis axisOf(int a) { return KWMatrix44Tmpl<double>::axis(a); }

// Field by field and bit for bit (the record has padding, so no memcmp of the
// whole).
::testing::AssertionResult sameParams(const P& a, const P& b)
{
    // Pointers to members let one loop cover all eleven numbers and print the first pair that
    // differs. The order is compared separately because its type is different.
    const double P::*fields[] = {&P::translationX, &P::translationY, &P::translationZ, &P::scaleX,
                                 &P::scaleY,       &P::scaleZ,       &P::rotationX,    &P::rotationY,
                                 &P::rotationZ,    &P::shearXZ,      &P::shearYZ};
    for (auto f : fields)
        if (std::memcmp(&(a.*f), &(b.*f), sizeof(double)) != 0)
            return ::testing::AssertionFailure() << a.*f << " vs " << b.*f;
    if (a.rotationOrder != b.rotationOrder)
        return ::testing::AssertionFailure() << "rotation order";
    return ::testing::AssertionSuccess();
}

} // namespace

// --- Translation -------------------------------------------------------------

TEST(KWTransform, translationsMultiplyOnTheirSide)
{
    const M g = general();
    M l = g;
    // Premultiplying adds 1, −2 and 3 times the bottom row to the first three rows, so element
    // (0,0) goes from 2 to 2 + 1 · 0.1 = 2.1.
    l.leftTranslate(1, -2, 3);
    EXPECT_TRUE(elementsNear(l, T(1, -2, 3) * g, 1e-15));
    M r = g;
    // Here the last column gains 1, −2 and 3 times the first three: element (0,3) becomes 3 + 2 +
    // 2 + 1.5 = 8.5.
    r.rightTranslate(1, -2, 3);
    EXPECT_TRUE(elementsNear(r, g * T(1, -2, 3), 1e-15));
    // Only the rows (left) or the last column (right) move.
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(l(3, c), g(3, c));
    for (int rr = 0; rr < 4; ++rr)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(r(rr, c), g(rr, c));
}

TEST(KWTransform, zeroTranslationComponentsAreSkipped)
{
    // A NaN that a zero component would otherwise spread stays where it is.
    const M n = nanMatrix();
    // Without the skip, the NaN at (3,1) would reach column 1 of the three rows above it. In the
    // right-hand case the last column would turn NaN in rows 0, 1 and 3.
    M l = n;
    l.leftTranslate(0, 0, 0);
    EXPECT_TRUE(sameBits(l, n));
    M r = n;
    r.rightTranslate(0, 0, 0);
    EXPECT_TRUE(sameBits(r, n));
}

// --- Rotation about one axis -----------------------------------------------

TEST(KWTransform, quarterTurnsUseExactCosineAndSine)
{
    // The library cosine of the double nearest π/2 is about 6e-17, not 0, so exact zeros need a
    // special case. Within 1e-7 of a quarter, half or three-quarter turn the exact pair is used. A
    // whole turn has no such window and keeps the library values.
    struct Case {
        double angle;
        double c;
        double s;
    } cases[] = {
        {kPi / 2, 0, 1},
        {kPi / 2 + 5e-8, 0, 1},
        {kPi / 2 - 9e-8, 0, 1},
        {-kPi / 2, 0, -1},
        {1.5 * kPi, 0, -1},
        {-1.5 * kPi + 5e-8, 0, 1},
        {kPi, -1, 0},
        {-kPi, -1, 0},
        {kPi - 5e-8, -1, 0},
        // Outside the 1e-7 windows the library trigonometry is used.
        {kPi / 2 + 2e-7, std::cos(kPi / 2 + 2e-7), std::sin(kPi / 2 + 2e-7)},
        {2 * kPi, std::cos(2 * kPi), std::sin(2 * kPi)},
        {0.3, std::cos(0.3), std::sin(0.3)},
    };
    for (const Case& c : cases) {
        M r;
        r.rightRotate(c.angle, M::kZAxis);
        EXPECT_TRUE(elementsEqual(r, M(c.c, -c.s, 0, 0, c.s, c.c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1))) << c.angle;
        M l;
        l.leftRotate(c.angle, M::kZAxis);
        // On the identity, multiplying from the left or from the right must give the same matrix.
        EXPECT_TRUE(elementsEqual(l, r)) << c.angle;
    }
}

TEST(KWTransform, singleAxisRotationsAreRightHanded)
{
    const double a = 0.7;
    struct Case {
        int axis;
        M reference;
    } cases[] = {{0, Rx(a)}, {1, Ry(a)}, {2, Rz(a)}};
    const M g = general();
    for (const Case& c : cases) {
        M id;
        id.rightRotate(a, axisOf(c.axis));
        // On the identity the elements are plain cosines and sines and must match exactly. The
        // products with a general matrix below round, so they get a tolerance.
        EXPECT_TRUE(elementsEqual(id, c.reference)) << c.axis;

        M r = g;
        r.rightRotate(a, axisOf(c.axis));
        EXPECT_TRUE(elementsNear(r, g * c.reference, 1e-15)) << c.axis;
        M l = g;
        l.leftRotate(a, axisOf(c.axis));
        EXPECT_TRUE(elementsNear(l, c.reference * g, 1e-15)) << c.axis;
    }
    // Right-handed: a quarter turn about z takes x to y, about x takes y to z,
    // about y takes z to x.
    M z, x, y;
    z.rightRotate(kPi / 2, M::kZAxis);
    x.rightRotate(kPi / 2, M::kXAxis);
    y.rightRotate(kPi / 2, M::kYAxis);
    // Exact equality works here because quarter turns use exact 0 and 1.
    EXPECT_EQ(z.transform(KWVector3<double>(1, 0, 0)), KWVector3<double>(0, 1, 0));
    EXPECT_EQ(x.transform(KWVector3<double>(0, 1, 0)), KWVector3<double>(0, 0, 1));
    EXPECT_EQ(y.transform(KWVector3<double>(0, 0, 1)), KWVector3<double>(1, 0, 0));
}

TEST(KWTransform, zeroAngleAndUnknownAxisOrOrderChangeNothing)
{
    const M n = nanMatrix();
    struct Op {
        const char* name;
        // Lambdas without captures convert to this plain function pointer, so each row carries its
        // own call.
        void (*apply)(M&);
    } ops[] = {
        {"right zero angle", [](M& m) { m.rightRotate(0.0, M::kXAxis); }},
        {"left zero angle", [](M& m) { m.leftRotate(-0.0, M::kZAxis); }},
        {"right zero Euler", [](M& m) { m.rightRotate(0, 0, 0, kRotationOrderZXY); }},
        {"left zero Euler", [](M& m) { m.leftRotate(0, 0, 0, kRotationOrderXYZ); }},
        {"right axis 3", [](M& m) { m.rightRotate(0.5, axisOf(3)); }},
        {"left axis -1", [](M& m) { m.leftRotate(0.5, axisOf(-1)); }},
        {"right order 6", [](M& m) { m.rightRotate(0.1, 0.2, 0.3, RotationOrder(6)); }},
        {"left order -1", [](M& m) { m.leftRotate(0.1, 0.2, 0.3, RotationOrder(-1)); }},
        {"unit scale", [](M& m) { m.rightScale(1, 1, 1); }},
        {"zero shear", [](M& m) { m.rightShear(0, 0); }},
    };
    for (const Op& op : ops) {
        M m = n;
        op.apply(m);
        // For the rotations and the shear, multiplying by an identity matrix would not pass, since
        // 0 · NaN would spread. They have to return early, for −0.0 as well as for 0.
        EXPECT_TRUE(sameBits(m, n)) << op.name;
    }
}

TEST(KWTransform, eulerRotationsFollowTheOrderTable)
{
    const double x = 0.3, y = -0.8, z = 1.1;
    const M g = general();
    for (int order = 0; order < 6; ++order) {
        const M ref = R(x, y, z, order);
        M id;
        id.rightRotate(x, y, z, RotationOrder(order));
        // The products with a general matrix further down take more operations on larger elements,
        // so their tolerance is ten times wider.
        EXPECT_TRUE(elementsNear(id, ref, 1e-15)) << order;
        M r = g;
        r.rightRotate(x, y, z, RotationOrder(order));
        EXPECT_TRUE(elementsNear(r, g * ref, 1e-14)) << order;
        M l = g;
        l.leftRotate(x, y, z, RotationOrder(order));
        EXPECT_TRUE(elementsNear(l, ref * g, 1e-14)) << order;
    }
    // Order 0 applies x first: the point (0, 1, 0) goes to z under Rx(π/2),
    // and Rz(π/2) leaves it there.
    M m;
    m.rightRotate(kPi / 2, 0, kPi / 2, kRotationOrderXYZ);
    EXPECT_EQ(m.transform(KWVector3<double>(0, 1, 0)), KWVector3<double>(0, 0, 1));
    M m4;
    // Order 4 applies z first: Rz(π/2) takes (0, 1, 0) to (−1, 0, 0), and the turn about x leaves
    // it there. The same angles in order 0 gave another point, so the order really is used.
    m4.rightRotate(kPi / 2, 0, kPi / 2, kRotationOrderZXY);
    EXPECT_EQ(m4.transform(KWVector3<double>(0, 1, 0)), KWVector3<double>(-1, 0, 0));
}

// --- Shear and scale ---------------------------------------------------------

TEST(KWTransform, shearAnglesAreFoldedAndClamped)
{
    // The angle is first folded by multiples of π into the half turn starting at 0: −π/4 becomes
    // 3π/4, and −5π/2 becomes π/2. From this value, about 0.005 below π/2, up to just before
    // 1.5760323145508794, the tangent is held at this factor. That keeps it finite and gives π/2
    // and −π/2 the same positive limit.
    const double clamped = std::tan(1.5655603390389135);
    struct Case {
        double angle;
        double factor;
    } cases[] = {
        {0, 0},
        {kPi / 2, clamped},
        {-kPi / 2, clamped},
        {kPi / 2 + 0.005, clamped},
        {kPi / 2 - 0.005, clamped},
        {1.5655603390389135, clamped},
        {1.5760323145508794, std::tan(1.5760323145508794)},
        {1.56, std::tan(1.56)},
        {3 * kPi / 4, std::tan(3 * kPi / 4)},
        {kPi / 4, std::tan(kPi / 4)},
        {-kPi / 4, std::tan(-kPi / 4 + kPi)},
        {5 * kPi / 4, std::tan(5 * kPi / 4 - kPi)},
        {-5 * kPi / 2, clamped},
    };
    for (const Case& c : cases) {
        M a;
        a.rightShear(c.angle, 0);
        EXPECT_EQ(a, M(1, c.factor, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)) << c.angle;
        // Pins the single element to within four units in the last place, whatever tolerance the
        // matrix comparison has.
        EXPECT_DOUBLE_EQ(a(0, 1), c.factor) << c.angle;
        M b;
        b.rightShear(0, c.angle);
        EXPECT_DOUBLE_EQ(b(1, 0), c.factor) << c.angle;
        EXPECT_EQ(b(0, 1), 0.0);
    }
    EXPECT_NEAR(clamped, 190.98, 0.01);
    M m;
    m.rightShear(3 * kPi / 4, 0);
    // Negative factors stay reachable: the clamp covers the neighbourhood of π/2, not the whole
    // second quadrant.
    EXPECT_NEAR(m(0, 1), -1.0, 1e-15);
}

TEST(KWTransform, shearOfAWholeMatrixUsesTheOldColumns)
{
    const M g = general();
    M m = g;
    // The new column 0 is old column 0 plus tb times old column 1, and column 1 gains ta times old
    // column 0. In row 0, with ta = 0.423 and tb = −0.309, the elements 2 and −1 become 2.309 and
    // −0.154. Using the already changed 2.309 for the second would give −0.024.
    m.rightShear(0.4, -0.3);
    EXPECT_TRUE(elementsNear(m, g * H(std::tan(0.4), std::tan(-0.3 + kPi)), 1e-15));
}

TEST(KWTransform, leftShearPremultipliesTheSameShearUsingTheOldRows)
{
    struct Case {
        // Angles a and b, then the factors they must lead to, with the folding already worked out
        // by hand.
        double a, b, ta, tb;
    };
    const double clamped = std::tan(1.5655603390389135);
    const Case cases[] = {
        {0, 0, 0, 0},
        {0.4, -0.3, std::tan(0.4), std::tan(-0.3 + kPi)},
        {kPi / 4, 3 * kPi / 4, 1, -1},
        {kPi / 2, 0, clamped, 0},
        {0, -kPi / 2, 0, clamped},
    };
    const M g = general();
    for (const Case& c : cases) {
        M m = g;
        m.leftShear(c.a, c.b);
        // The clamped factor is about 191 and magnifies rounding, hence the wider tolerance.
        EXPECT_TRUE(elementsNear(m, H(c.ta, c.tb) * g, 1e-12)) << c.a << ", " << c.b;
        M id;
        id.leftShear(c.a, c.b);
        M right;
        right.rightShear(c.a, c.b);
        EXPECT_EQ(id, right) << "on the identity both give H itself";
    }
    // On anything else the order shows: H·G is not G·H.
    M left = g, right = g;
    // From the left, row 0 gains 0.42 of row 1. From the right, column 1 gains 0.42 of column 0.
    left.leftShear(0.4, 0);
    right.rightShear(0.4, 0);
    EXPECT_FALSE(elementsNear(left, right, 1e-3));
}

TEST(KWTransform, shearOfHugeOrInfiniteAnglesFinishes)
{
    M inf;
    // Folding by repeatedly subtracting π would never end for these inputs: infinity stays
    // infinity, and 1e300 − π rounds back to 1e300. Infinity has no tangent, so NaN is the
    // expected factor, while a huge finite angle still has to give a finite one.
    inf.rightShear(std::numeric_limits<double>::infinity(), 0);
    EXPECT_TRUE(std::isnan(inf(0, 1)));
    M huge;
    huge.rightShear(1e300, -1e300);
    EXPECT_TRUE(std::isfinite(huge(0, 1)));
    EXPECT_TRUE(std::isfinite(huge(1, 0)));
}

TEST(KWTransform, rightScaleScalesColumns)
{
    const M g = general();
    M m = g;
    m.rightScale(2, 1, -3);
    // Exact, because each element is a single product: the other terms of the reference are zeros.
    EXPECT_TRUE(elementsEqual(m, g * S(2, 1, -3)));
}

// --- Composition -------------------------------------------------------------

TEST(KWTransform, compositionShortcutWithPivotAndPixelAspect)
{
    // Starting from a filled matrix shows that the old contents are discarded.
    M m = general();
    m.setTransformation(1, 2, 3, 0, 0, 0, 2, 3, 4, 0, 0, 0.5, 0.25, 1, 1.5, kScaleRotateTranslate, kRotationOrderZXY);
    // The pivot shift passes through the scale before the translation is added: 1 − 2 · 0.5 = 0, 2
    // − 3 · 0.25 = 1.25 and 3 − 4 · 1 = −1. The aspect leaves no trace, since conjugation does not
    // change a diagonal matrix.
    EXPECT_TRUE(elementsEqual(m, M(2, 0, 0, 0, 0, 3, 0, 1.25, 0, 0, 4, -1, 0, 0, 0, 1)));

    const double t[3] = {1, 2, 3}, r[3] = {0, 0, 0}, s[3] = {2, 3, 4}, sh[2] = {0, 0}, p[3] = {0.5, 0.25, 1};
    // Orders 0 and 4 of the reference are the two named constants in the call above.
    EXPECT_TRUE(elementsEqual(m, compose(t, r, s, sh, p, 1.5, 0, 4)));
}

TEST(KWTransform, compositionMatchesTheProductForEveryOrder)
{
    const double t[3] = {1, -2, 3}, r[3] = {0.3, -0.5, 0.9}, s[3] = {2, 0.5, -3}, sh[2] = {0.2, -0.35},
                 p[3] = {0.5, 0.25, -1};
    const double aspect = 1.25;
    for (int order = 0; order < 6; ++order)
        for (int rotOrder = 0; rotOrder < 6; ++rotOrder) {
            M m;
            m.setTransformation(t[0], t[1], t[2], r[0], r[1], r[2], s[0], s[1], s[2], sh[0], sh[1], p[0], p[1],
                                p[2], aspect, TransformOrder(order), RotationOrder(rotOrder));
            // The reference does not fold angles, so the negative one is passed as already folded:
            // −0.35 + π has the same tangent up to rounding.
            const double shFolded[2] = {sh[0], sh[1] + kPi};
            EXPECT_TRUE(elementsNear(m, compose(t, r, s, shFolded, p, aspect, order, rotOrder), 1e-13))
                << "transform order " << order << ", rotation order " << rotOrder;
        }
}

TEST(KWTransform, unknownTransformOrderLeavesOnlyThePivot)
{
    for (int order : {6, -1, 100}) {
        // The previous contents must be gone too, although none of the four factors is applied.
        M m = general();
        m.setTransformation(1, 2, 3, 0.1, 0.2, 0.3, 2, 3, 4, 0.1, 0.2, 0.5, 0.25, 1, 1.5, TransformOrder(order),
                            kRotationOrderZXY);
        EXPECT_TRUE(elementsEqual(m, T(-0.5, -0.25, -1))) << order;
    }
}

// --- Decomposition -----------------------------------------------------------

namespace {

struct Composed {
    double t[3];
    double r[3];
    double s[3];
};

// A handful of angle triples in the order the rotations are applied (first,
// middle, last): the middle angle within (−π/2, π/2), the outer ones across
// (−π, π], away from the locked case.
const double kAngles[][3] = {
    {0.3, -0.4, 0.5},
    {-2.9, 1.2, 3.0},
    {1.0, -1.45, -2.2},
    {0, 0, 0},
    {kPi, 0.25, kPi / 2},
};

// The axes of each rotation order in the order of application.
const int kApplied[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};

struct XYZ {
    double v[3];
    const double* data() const { return v; }
};

// Moves the angles from order of application to axis order. For order 4, applied as z, x, y, the
// triple (0.3, −0.4, 0.5) becomes x = −0.4, y = 0.5, z = 0.3.
XYZ toXYZ(const double a[3], int rotOrder)
{
    XYZ r{};
    for (int k = 0; k < 3; ++k)
        r.v[kApplied[rotOrder][k]] = a[k];
    return r;
}

// The rotation order is an input carried in the output record, so it must be set before the call.
P decompose(const M& m, int rotOrder)
{
    P p;
    p.rotationOrder = RotationOrder(rotOrder);
    EXPECT_TRUE(m.getTransformation(p));
    return p;
}

::testing::AssertionResult anglesNear(const P& p, const double a[3], double tol)
{
    const double got[3] = {p.rotationX, p.rotationY, p.rotationZ};
    for (int i = 0; i < 3; ++i) {
        double d = std::abs(got[i] - a[i]);
        // π and −π are the same angle; only π is in range.
        if (std::abs(std::abs(a[i]) - kPi) < 1e-12)
            d = std::min(d, std::abs(std::abs(got[i]) - kPi));
        // Negated so that a NaN fails: it makes d <= tol false, whereas d > tol would let it pass.
        if (!(d <= tol))
            return ::testing::AssertionFailure()
                   << "angle " << i << ": " << got[i] << " vs " << a[i];
    }
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(KWTransform, rotateScaleTranslateRoundTripsForEveryRotationOrder)
{
    for (int rotOrder = 0; rotOrder < 6; ++rotOrder)
        for (const auto& applied : kAngles) {
            const XYZ xyz = toXYZ(applied, rotOrder);
            const double* a = xyz.data();
            M m;
            // This transform order puts the scale after the rotation, so the 3x3 is S·R, the form
            // the decomposition recovers without shear.
            m.setTransformation(1, 2, 3, a[0], a[1], a[2], 2, 3, 4, 0, 0, 0, 0, 0, 1, kRotateScaleTranslate,
                                RotationOrder(rotOrder));
            const P p = decompose(m, rotOrder);
            // The translation is read straight from the last column, so it needs no wider
            // tolerance, unlike the normalised scales and angles.
            EXPECT_DOUBLE_EQ(p.translationX, 1);
            EXPECT_DOUBLE_EQ(p.translationY, 2);
            EXPECT_DOUBLE_EQ(p.translationZ, 3);
            EXPECT_NEAR(p.scaleX, 2, 1e-14);
            EXPECT_NEAR(p.scaleY, 3, 1e-14);
            EXPECT_NEAR(p.scaleZ, 4, 1e-14);
            EXPECT_NEAR(p.shearXZ, 0, 1e-14);
            EXPECT_NEAR(p.shearYZ, 0, 1e-14);
            EXPECT_TRUE(anglesNear(p, a, 1e-13)) << "rotation order " << rotOrder << ", angles " << a[0] << " "
                                                 << a[1] << " " << a[2];
        }
}

// Which compositions come back from the decomposition. It factors the
// upper-left 3x3 as diag(scale)·K·Rot and reads the translation column as it
// is, so
//   - the scale and the angles return when the scale is applied after the
//     rotation (orders 1, 4, 5: M3 = S·R) or the scale is uniform;
//   - the translation returns when it is applied last (orders 0 and 1).
TEST(KWTransform, roundTripTableOverTransformAndRotationOrders)
{
    struct Expect {
        bool unequalScaleReturns;
        bool translationReturns;
    } table[6] = {
        {false, true},  // 0 T·R·H·S
        {true, true},   // 1 T·H·S·R
        {false, false}, // 2 R·T·H·S
        {false, false}, // 3 R·H·S·T
        {true, false},  // 4 H·S·T·R
        {true, false},  // 5 H·S·R·T
    };
    const double a[3] = {0.3, -0.4, 0.5};
    for (int order = 0; order < 6; ++order)
        for (int rotOrder = 0; rotOrder < 6; ++rotOrder) {
            const std::string where =
                "transform order " + std::to_string(order) + ", rotation order " + std::to_string(rotOrder);

            // A uniform scale commutes with the rotation, so scales and angles must return in all
            // six orders and the translation alone depends on the order.
            M uniform;
            uniform.setTransformation(1, 2, 3, a[0], a[1], a[2], 2, 2, 2, 0, 0, 0, 0, 0, 1, TransformOrder(order),
                                      RotationOrder(rotOrder));
            const P pu = decompose(uniform, rotOrder);
            EXPECT_NEAR(pu.scaleX, 2, 1e-14) << where;
            EXPECT_NEAR(pu.scaleY, 2, 1e-14) << where;
            EXPECT_NEAR(pu.scaleZ, 2, 1e-14) << where;
            EXPECT_TRUE(anglesNear(pu, a, 1e-13)) << where;
            // In order 4 the scale acts after the translation, so (1, 2, 3) is read back as (2, 4,
            // 6).
            const bool tBack = std::abs(pu.translationX - 1) < 1e-12 && std::abs(pu.translationY - 2) < 1e-12 &&
                               std::abs(pu.translationZ - 3) < 1e-12;
            EXPECT_EQ(tBack, table[order].translationReturns) << where;

            M unequal;
            unequal.setTransformation(1, 2, 3, a[0], a[1], a[2], 2, 3, 4, 0, 0, 0, 0, 0, 1, TransformOrder(order),
                                      RotationOrder(rotOrder));
            const P pn = decompose(unequal, rotOrder);
            const bool back = std::abs(pn.scaleX - 2) < 1e-12 && std::abs(pn.scaleY - 3) < 1e-12 &&
                              std::abs(pn.scaleZ - 4) < 1e-12 && anglesNear(pn, a, 1e-12);
            // Equality works both ways: an order listed as not returning fails the test if it does
            // return. In orders 0, 2 and 3 the 3x3 is R·S, whose rows are not orthogonal, so part
            // of the scale shows up as shear.
            EXPECT_EQ(back, table[order].unequalScaleReturns) << where;
        }
}

TEST(KWTransform, decompositionFactorsTheMatrix)
{
    // Whatever the composition, diag(scale)·K·Rot reproduces the upper-left
    // 3x3, with K unit lower triangular and its third row the two shears.
    M m;
    m.setTransformation(1, 2, 3, 0.3, -0.7, 1.9, 2, -0.5, 3, 0.4, -0.2, 0.1, 0.2, 0.3, 1.3, kScaleRotateTranslate,
                        kRotationOrderZXY);
    P p;
    M rot;
    ASSERT_TRUE(m.getPartialTransformation(p, rot));
    EXPECT_DOUBLE_EQ(p.translationX, m(0, 3));
    EXPECT_DOUBLE_EQ(p.translationY, m(1, 3));
    EXPECT_DOUBLE_EQ(p.translationZ, m(2, 3));
    // The y scale of −0.5 makes the determinant of the 3x3 negative. The signs must go into the
    // scales for the rotation to keep +1.
    EXPECT_NEAR(rot.determinant(), 1, 1e-14);
    M rotT = rot;
    rotT.transpose();
    EXPECT_TRUE(elementsNear(rot * rotT, M(), 1e-14));

    // The second row's shear against the first is not reported; take it from
    // the rows themselves.
    const double shearXY = (m(1, 0) * rot(0, 0) + m(1, 1) * rot(0, 1) + m(1, 2) * rot(0, 2)) / p.scaleY;
    const M k(1, 0, 0, 0, shearXY, 1, 0, 0, p.shearXZ, p.shearYZ, 1, 0, 0, 0, 0, 1);
    const M rebuilt = S(p.scaleX, p.scaleY, p.scaleZ) * k * rot;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(rebuilt(i, j), m(i, j), 1e-13) << i << "," << j;
}

TEST(KWTransform, mirroringGivesNegativeScalesAndAHalfTurn)
{
    const M mirror(-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    P p;
    M rot;
    ASSERT_TRUE(mirror.getPartialTransformation(p, rot));
    // The determinant is −1, so all three scales turn negative and the rows are negated with them.
    // What remains is diag(1, −1, −1), a half turn about x, and the product is still the mirror.
    EXPECT_EQ(p.scaleX, -1.0);
    EXPECT_EQ(p.scaleY, -1.0);
    EXPECT_EQ(p.scaleZ, -1.0);
    EXPECT_TRUE(elementsEqual(rot, M(1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1)));

    P angles;
    angles.rotationOrder = kRotationOrderXYZ;
    ASSERT_TRUE(mirror.getTransformation(angles));
    EXPECT_EQ(angles.rotationX, -kPi);
    EXPECT_EQ(angles.rotationY, 0.0);
    EXPECT_EQ(angles.rotationZ, 0.0);
}

TEST(KWTransform, decompositionFailsWithoutTouchingItsOutputs)
{
    // Marks one field of each kind with a value that neither matrix below would produce, so a
    // partial write shows up.
    P sentinel;
    sentinel.translationX = 11;
    sentinel.scaleY = 12;
    sentinel.rotationZ = 13;
    sentinel.shearXZ = 14;
    sentinel.rotationOrder = kRotationOrderZXY;

    M zeroCorner = general();
    // The elements are divided by this corner, so zero has to be refused.
    zeroCorner(3, 3) = 0;
    M singular = general();
    // A zero third row leaves no z scale to divide by.
    for (int c = 0; c < 3; ++c)
        singular(2, c) = 0;

    for (const M& m : {zeroCorner, singular}) {
        P p = sentinel;
        M rot;
        EXPECT_FALSE(m.getPartialTransformation(p, rot));
        // The matrix output must still be the identity it was constructed as.
        EXPECT_TRUE(elementsEqual(rot, M()));
        EXPECT_FALSE(m.getTransformation(p));
        EXPECT_TRUE(sameParams(p, sentinel));
    }
}

TEST(KWTransform, projectiveTermsAndTheCornerScaleDoNotMatter)
{
    M m;
    m.setTransformation(1, 2, 3, 0.3, -0.4, 0.5, 2, 3, 4, 0, 0, 0, 0, 0, 1, kRotateScaleTranslate,
                        kRotationOrderZXY);
    M perspective = m;
    // The bottom row is not read for the parameters, so the two results must agree to the last
    // bit.
    perspective(3, 0) = 0.01;
    perspective(3, 2) = -0.02;

    P a, b;
    a.rotationOrder = b.rotationOrder = kRotationOrderZXY;
    ASSERT_TRUE(m.getTransformation(a));
    ASSERT_TRUE(perspective.getTransformation(b));
    EXPECT_TRUE(sameParams(a, b));

    // Elements are divided by (3,3).
    M doubled = m;
    // Doubling changes just the exponent, so dividing by the doubled corner restores each element
    // exactly and a bit comparison is fair.
    for (int i = 0; i < 16; ++i)
        doubled.data()[i] *= 2;
    P c;
    c.rotationOrder = kRotationOrderZXY;
    ASSERT_TRUE(doubled.getTransformation(c));
    EXPECT_TRUE(sameParams(a, c));
}

TEST(KWTransform, lockedEulerAnglesInOrderZero)
{
    // With y at π/2 the turns about x and z share one axis, and only their difference can be
    // recovered. The decomposition puts it all into x, 0.3 − 0.7 = −0.4, and sets z to 0.
    M m;
    m.setTransformation(0, 0, 0, 0.3, kPi / 2, 0.7, 1, 1, 1, 0, 0, 0, 0, 0, 1, kRotateScaleTranslate,
                        kRotationOrderXYZ);
    const P p = decompose(m, 0);
    EXPECT_NEAR(p.rotationX, 0.3 - 0.7, 1e-15);
    EXPECT_EQ(p.rotationY, kPi / 2);
    EXPECT_EQ(p.rotationZ, 0.0);
}

TEST(KWTransform, lockedEulerAnglesDescribeTheSameRotationInEveryOrder)
{
    // The third angle is set to 0; the first takes the whole turn about the
    // locked axis.
    static const int dropped[6] = {2, 1, 2, 1, 2, 2};
    for (int rotOrder = 0; rotOrder < 6; ++rotOrder)
        for (double middle : {kPi / 2, -kPi / 2}) {
            double a[3] = {0.3, 0.3, 0.3};
            // The axis applied second in each order, the same as the middle column of kApplied. An
            // angle of ±π/2 there is what locks the other two.
            static const int middleAxis[6] = {1, 2, 0, 2, 0, 1};
            a[middleAxis[rotOrder]] = middle;
            // Differs from the remaining outer angle of 0.3, so a mix-up of the two would show.
            a[dropped[rotOrder]] = 0.7;
            M m;
            m.rightRotate(a[0], a[1], a[2], RotationOrder(rotOrder));
            const P p = decompose(m, rotOrder);
            const double got[3] = {p.rotationX, p.rotationY, p.rotationZ};
            EXPECT_EQ(got[dropped[rotOrder]], 0.0) << rotOrder;
            EXPECT_NEAR(got[middleAxis[rotOrder]], middle, 1e-15) << rotOrder;
            // The two outer angles cannot be compared one by one, since just their combination is
            // determined. Rebuilding the matrix checks that combination.
            M back;
            back.rightRotate(p.rotationX, p.rotationY, p.rotationZ, RotationOrder(rotOrder));
            EXPECT_TRUE(elementsNear(back, m, 1e-14)) << "rotation order " << rotOrder << ", middle " << middle;
        }
}

TEST(KWTransform, lockedRotationOfAVanishinglyThinScaleStaysFinite)
{
    // With a z scale this small the squares of the third row fall into the
    // subnormal range, and the normalised row element comes out as
    // −1.0000000081701428: beyond the domain of asin.
    M m;
    m.rightRotate(0.3, kPi / 2, 0.7, kRotationOrderXYZ);
    // Multiplying from the left scales the third row, giving the S·R form again. Squares near
    // 1e-316 have lost digits, so the computed row length is slightly off.
    m.leftMult(S(1, 1, 1e-158));
    const P p = decompose(m, 0);
    // Handing the out-of-range element to asin would give NaN, so the exact π/2 shows that the
    // locked case caught it first.
    EXPECT_EQ(p.rotationY, kPi / 2);
    EXPECT_NEAR(p.rotationX, 0.3 - 0.7, 1e-15);
    EXPECT_EQ(p.rotationZ, 0.0);
}

TEST(KWTransform, badRotationOrderIsAnAssertion)
{
    for (int order : {6, -1}) {
        P p;
        p.rotationOrder = RotationOrder(order);
        // The order is rejected before anything is written, so this marker must survive the
        // exception.
        p.scaleX = 42;
        try {
            M().getTransformation(p);
            FAIL() << "no exception for order " << order;
        } catch (const KWAssertionException& e) {
            EXPECT_EQ(e.message().toUTF8(), "bad rotOrder");
        }
        EXPECT_EQ(p.scaleX, 42.0);
    }
}

TEST(KWTransform, floatDecompositionRoundTrips)
{
    for (int rotOrder = 0; rotOrder < 6; ++rotOrder)
        for (const auto& applied : kAngles) {
            const XYZ xyz = toXYZ(applied, rotOrder);
            const float a[3] = {float(xyz.v[0]), float(xyz.v[1]), float(xyz.v[2])};
            Mf m;
            m.setTransformation(1, 2, 3, a[0], a[1], a[2], 2, 3, 4, 0, 0, 0, 0, 0, 1, kRotateScaleTranslate,
                                RotationOrder(rotOrder));
            KWMatrix44Parameters<float> p;
            p.rotationOrder = RotationOrder(rotOrder);
            ASSERT_TRUE(m.getTransformation(p));
            EXPECT_EQ(p.translationX, 1.0f);
            EXPECT_NEAR(p.scaleY, 3.0f, 1e-6);
            // Angles compared modulo a whole turn: float(π) lies just above π
            // and comes back as −π.
            const float got[3] = {p.rotationX, p.rotationY, p.rotationZ};
            // The remainder is the distance to the nearest multiple of 2π, so −π against π counts
            // as almost zero.
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(std::remainder(double(got[i]) - double(a[i]), 2 * kPi), 0, 2e-6)
                    << "rotation order " << rotOrder << ", angle " << i << ": " << got[i] << " vs " << a[i];
        }

    Mf locked;
    locked.rightRotate(0.3f, float(kPi / 2), 0.7f, kRotationOrderXYZ);
    KWMatrix44Parameters<float> p;
    p.rotationOrder = kRotationOrderXYZ;
    ASSERT_TRUE(locked.getTransformation(p));
    EXPECT_NEAR(p.rotationX, -0.4f, 1e-6);
    // An exact 0 shows that the locked case is recognised in float too, although float(π/2) is not
    // exactly π/2.
    EXPECT_EQ(p.rotationZ, 0.0f);
}

// --- Orthonormalisation ------------------------------------------------------

TEST(KWTransform, orthoNormalizeMakesTheColumnsOrthonormal)
{
    const M g = general();
    M m = g;
    m.orthoNormalize();
    M u = m;
    // Overwrites the last column and the bottom row with those of the identity, so that the
    // product below tests the three columns alone.
    for (int i = 0; i < 4; ++i)
        u(i, 3) = u(3, i) = (i == 3) ? 1 : 0;
    M ut = u;
    ut.transpose();
    EXPECT_TRUE(elementsNear(ut * u, M(), 1e-15));
    // The last column stays as it was, corner included, while the first three elements of the
    // bottom row are cleared.
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(m(r, 3), g(r, 3));
    EXPECT_EQ(m(3, 0), 0.0);
    EXPECT_EQ(m(3, 1), 0.0);
    EXPECT_EQ(m(3, 2), 0.0);
    // The first column keeps its direction.
    const double len0 = std::sqrt(g(0, 0) * g(0, 0) + g(1, 0) * g(1, 0) + g(2, 0) * g(2, 0));
    for (int r = 0; r < 3; ++r)
        EXPECT_DOUBLE_EQ(m(r, 0), g(r, 0) / len0);
}

TEST(KWTransform, orthoNormalizeSkipsAVanishingColumn)
{
    // The third column has no length to divide by. It must stay zero instead of becoming NaN,
    // while the other two are still normalised and the bottom row is still cleared.
    M m(2, 0, 0, 5, 0, 3, 0, 6, 0, 0, 0, 7, 1, 1, 1, 1);
    m.orthoNormalize();
    EXPECT_TRUE(elementsEqual(m, M(1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 0, 7, 0, 0, 0, 1)));
}
