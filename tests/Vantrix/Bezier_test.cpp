// The Bézier template: evaluation, derivatives, subdivision, cutting,
// bounds, power form, products and ordering, and the array index checks.

#include <Vantrix/Bezier.h>

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

namespace bezier_test {

using V2 = KWVector2<double>;

// The number of values is the number of coefficients, so the degree is one less, and an empty list
// gives a curve without coefficients.
ScalarBezier scalar(std::initializer_list<double> values)
{
    ScalarBezier b;
    b.c.resize(static_cast<int>(values.size()));
    int i = 0;
    for (double v : values)
        b.c[i++] = v;
    return b;
}

PlaneBezier plane(std::initializer_list<V2> values)
{
    PlaneBezier b;
    b.c.resize(static_cast<int>(values.size()));
    int i = 0;
    for (const V2& v : values)
        b.c[i++] = v;
    return b;
}

TEST(Bezier, EvaluatesEveryCount)
{
    // A curve without coefficients evaluates to 0, and one with a single coefficient is constant,
    // even at t = 7 outside [0, 1].
    EXPECT_EQ(scalar({})(0.3), 0);
    EXPECT_EQ(scalar({4})(0.3), 4);
    EXPECT_EQ(scalar({4})(7), 4);
    EXPECT_DOUBLE_EQ(scalar({0, 2})(0.25), 0.5);
    EXPECT_DOUBLE_EQ(scalar({0, 1, 0})(0.5), 0.5);
    // Degree elevation does not change the curve: the quadratic (0, 1, 0)
    // is the cubic (0, 2/3, 2/3, 0) and the quartic (0, 1/2, 2/3, 1/2, 0).
    for (double t : {0.0, 0.1, 0.5, 0.9, 1.0, 1.5}) {
        // The value 1.5 lies outside [0, 1] on purpose: evaluation must extrapolate and not clamp,
        // here to 2·1.5·(−0.5) = −1.5.
        const double q = scalar({0, 1, 0})(t);
        EXPECT_NEAR(scalar({0, 2.0 / 3, 2.0 / 3, 0})(t), q, 1e-15);
        EXPECT_NEAR(scalar({0, 0.5, 2.0 / 3, 0.5, 0})(t), q, 1e-15);
    }
    CubicBezier cubic;
    cubic.c[0] = {0, 0};
    cubic.c[1] = {1, 1};
    cubic.c[2] = {2, -1};
    cubic.c[3] = {3, 0};
    // The weights at 0.5 are 1/8, 3/8, 3/8 and 1/8, so x = (3 + 6 + 3)/8 = 1.5 and y = (3 − 3)/8 =
    // 0. All of these are exact in binary, which permits the exact comparison.
    EXPECT_EQ(cubic(0.5), V2(1.5, 0));
}

TEST(Bezier, DerivativesAndTangents)
{
    QuadBezier q;
    q.c[0] = {0, 0};
    q.c[1] = {1, 2};
    q.c[2] = {2, 0};
    // Coefficients of the derivative are the degree times neighbouring differences: 2·((1, 2) −
    // (0, 0)) = (2, 4), then 2·((2, 0) − (1, 2)) = (2, −4).
    const LineBezier d = q.derivative();
    EXPECT_EQ(d.c[0], V2(2, 4));
    EXPECT_EQ(d.c[1], V2(2, -4));
    EXPECT_EQ(d.derivative().c[0], V2(0, -8));

    // A cubic whose inner points sit on its start: the end tangents are
    // still three times the end differences.
    const PlaneBezier degenerate = plane({{0, 0}, {0, 0}, {0, 0}, {1, 1}});
    EXPECT_EQ(degenerate.derivative(0.0), V2(0, 0));
    EXPECT_EQ(degenerate.derivative(1.0), V2(3, 3));
    EXPECT_EQ(plane({{0, 0}, {1, 2}, {3, 3}, {4, 1}}).derivative(0.0), V2(3, 6));
    EXPECT_EQ(plane({{1, 1}, {4, 5}}).derivative(0.5), V2(3, 4));
}

TEST(Bezier, SubdivideAndReparameterize)
{
    ScalarBezier left, right;
    // Averaging neighbours gives 0.5 and 0.5, and averaging those gives the split value 0.5. It
    // ends the left piece and starts the right one, so the two join without a gap.
    scalar({0, 1, 0}).subdivide(0.5, left, right);
    ASSERT_EQ(left.count(), 3);
    EXPECT_EQ(left.c[0], 0);
    EXPECT_EQ(left.c[1], 0.5);
    EXPECT_EQ(left.c[2], 0.5);
    EXPECT_EQ(right.c[0], 0.5);
    EXPECT_EQ(right.c[1], 0.5);
    EXPECT_EQ(right.c[2], 0);

    // The piece over [t, 1] agrees with the curve there.
    ScalarBezier cut = scalar({1, -3, 2, 5, -1});
    // The copy must be taken first, because reparameterize0 replaces the coefficients in place.
    const ScalarBezier whole = cut;
    cut.reparameterize0(0.3);
    for (double u : {0.0, 0.25, 0.5, 1.0})
        EXPECT_NEAR(cut(u), whole(0.3 + 0.7 * u), 1e-12);
    ScalarBezier single = scalar({2});
    single.reparameterize0(0.5);
    EXPECT_EQ(single.c[0], 2);

    const PlaneBezier curve = plane({{0, 0}, {1, 3}, {3, -1}, {4, 2}});
    for (auto [t0, t1] : {std::pair{0.25, 0.75}, std::pair{0.1, 0.5}, std::pair{0.6, 0.9}}) {
        // Each interval is cut from a fresh copy, since cutting an already cut piece would measure
        // t0 and t1 on the piece instead of the curve.
        PlaneBezier piece = curve;
        piece.reparameterize(t0, t1);
        for (double u : {0.0, 0.3, 1.0}) {
            const V2 want = curve(t0 + (t1 - t0) * u), got = piece(u);
            EXPECT_NEAR(got.x, want.x, 1e-12);
            EXPECT_NEAR(got.y, want.y, 1e-12);
        }
    }
}

TEST(Bezier, BoundsPolyCompare)
{
    // The order is least x, greatest x, least y, greatest y. The box encloses the control points,
    // not the curve tightly: this arch rises only to y = 1, yet the bound is 2.
    EXPECT_EQ(plane({{0, 0}, {1, 2}, {2, 0}}).bounds(), (std::array<double, 4>{0, 2, 0, 2}));
    EXPECT_EQ(plane({}).bounds(), (std::array<double, 4>{0, 0, 0, 0}));
    EXPECT_EQ(plane({{3, -1}}).bounds(), (std::array<double, 4>{3, 3, -1, -1}));

    // (1 − t)² + t² = 1 − 2t + 2t², with the constant term at index 0.
    const MPoly<double, double> p = scalar({1, 0, 1}).poly();
    ASSERT_EQ(p.count(), 3);
    EXPECT_EQ(p[0], 1);
    EXPECT_EQ(p[1], -2);
    EXPECT_EQ(p[2], 2);

    // The coefficient count is compared before any value: three points of (9, 9) sort ahead of
    // four zeros. At equal counts the first differing point decides, x before y.
    EXPECT_EQ(PlaneBezier::compare(plane({{9, 9}, {9, 9}, {9, 9}}), plane({{0, 0}, {0, 0}, {0, 0}, {0, 0}})), -1);
    EXPECT_EQ(PlaneBezier::compare(plane({{0, 1}, {2, 2}}), plane({{0, 1}, {2, 3}})), -1);
    EXPECT_EQ(PlaneBezier::compare(plane({{1, 0}, {0, 0}}), plane({{0, 5}, {0, 0}})), 1);
    EXPECT_EQ(PlaneBezier::compare(plane({{1, 0}, {0, 0}}), plane({{1, 0}, {0, 0}})), 0);

    // From a static curve.
    QuadBezier q;
    q.c[0] = {1, 2};
    q.c[2] = {5, 6};
    const PlaneBezier grown(q);
    ASSERT_EQ(grown.count(), 3);
    EXPECT_EQ(grown.c[2], V2(5, 6));
}

TEST(Bezier, ProductOfViews)
{
    // (1 − t + 2t)·(3(1 − t) + 5t) = (1 + t)(3 + 2t) in Bernstein form.
    const double a[2] = {1, 2}, b[2] = {3, 5};
    using View = Bezier<double, double, ReferenceArray<double>>;
    const View va(ReferenceArray<double>(a, 2, sizeof(double)));
    const View vb(ReferenceArray<double>(b, 2, sizeof(double)));
    // Two lines multiply to a quadratic, so three coefficients are needed: 3, (1·5 + 2·3)/2 = 5.5
    // and 10. With room for two, the third index is out of range and throws.
    const auto r = multiply<3>(va, vb);
    for (double t : {0.0, 0.3, 1.0})
        EXPECT_NEAR(r(t), va(t) * vb(t), 1e-14);
    EXPECT_THROW(multiply<2>(va, vb), KWBadIndexException);

    // A strided view reads one coordinate of a plane curve.
    const V2 pts[3] = {{1, 10}, {2, 20}, {3, 30}};
    // The stride is the byte distance from one y to the next, so the view starts at the first y
    // and skips each x.
    const ReferenceArray<double> ys(&pts[0].y, 3, sizeof(V2));
    EXPECT_EQ(ys[2], 30);
    try {
        (void)ys[3];
        ADD_FAILURE();
    } catch (const KWBadIndexException& e) {
        EXPECT_EQ(e.message(), KWString("ReferenceArray: index out of bounds"));
    }

    const auto sum = r + r;
    EXPECT_EQ(sum.c[2], 2 * r.c[2]);
    const auto zero = r - r;
    EXPECT_EQ(zero.c[1], 0);
}

TEST(Bezier, StaticIndexChecks)
{
    StaticArray<double, 2> two;
    // Index 2 is the first past the end, and −1 shows that negative indexes are refused as well.
    for (int bad : {2, -1}) {
        try {
            (void)two[bad];
            ADD_FAILURE() << bad;
        } catch (const KWBadIndexException& e) {
            EXPECT_EQ(e.message(), KWString("StaticArray: index out of bounds"));
        }
    }
}

} // namespace bezier_test
