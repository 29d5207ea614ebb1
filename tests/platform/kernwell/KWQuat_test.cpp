/*
 * Checks quaternions against rotation matrices, Euler angles and pairs of vectors. A recurring
 * method is to turn a quaternion into a matrix with rotationOf and compare it with a matrix built
 * another way, which works for q and its negative alike. Where signs matter, quatNear compares the
 * components themselves. The conversions are tried from angles to quaternion and back, from two
 * vectors to a quaternion, and from a matrix to parameters plus quaternion and back. Output
 * variables are often preset with odd values, to show whether a call wrote them.
 */
#include <kernwell/KWException.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWQuat.h>
#include <kernwell/KWVector3.h>

#include "KWMatrixTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

using kwtest::elementsEqual;
using kwtest::elementsNear;

using Q = KWQuat<double>;
using Qf = KWQuat<float>;
using M = KWMatrix44Tmpl<double>;
using V = KWVector3<double>;
using P = KWMatrix44Parameters<double>;

constexpr double kPi = std::numbers::pi;


// Compares component by component, so q and −q count as different although they turn alike;
// callers settle the sign first. A tolerance of 0 asks for equal values, and a NaN in q fails at
// any tolerance.
template <class T>
::testing::AssertionResult quatNear(const KWQuat<T>& q, double w, double x, double y, double z, double tol)
{
    if (std::abs(q.w - w) <= tol && std::abs(q.x - x) <= tol && std::abs(q.y - y) <= tol && std::abs(q.z - z) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << q.w << ", " << q.x << ", " << q.y << ", " << q.z << ") vs (" << w
                                         << ", " << x << ", " << y << ", " << z << ")";
}

M rotationOf(const Q& q)
{
    M m;
    q.getRotationMatrix(m);
    return m;
}

// A half turn about the unit axis a: R = 2·a·aᵀ − I.
M halfTurn(V a)
{
    a.normalize();
    M m;
    // Fills the upper 3×3 part and leaves the rest as the identity. For a = (1, 0, 0) the diagonal
    // becomes 1, −1, −1. The matrix is the same for a and −a, so the sign of the axis cannot be
    // read back from it.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m(i, j) = 2 * a[i] * a[j] - (i == j ? 1 : 0);
    return m;
}

M axisAngle(V a, double theta)
{
    // The axis is a copy and may have any nonzero length. Cosine and sine of half the angle then
    // give a unit quaternion: a quarter turn about z is (0.707, 0, 0, 0.707).
    a.normalize();
    return rotationOf(Q(std::cos(theta / 2), std::sin(theta / 2) * a.x, std::sin(theta / 2) * a.y,
                        std::sin(theta / 2) * a.z));
}

// Angles from the grid −1.39 .. 1.39, all three within (−1.4, 1.4).
std::vector<V> angleGrid()
{
    // Five values on three axes give 125 triples. Staying below π/2 = 1.571 keeps the middle angle
    // in the range where getEulerAngles returns the triple that was put in and not its equivalent.
    const double values[] = {-1.39, -0.7, 0, 0.35, 1.39};
    std::vector<V> grid;
    for (double x : values)
        for (double y : values)
            for (double z : values)
                grid.emplace_back(x, y, z);
    return grid;
}

} // namespace

TEST(KWQuat, rotationMatrixOfTheZeroAndOfScaledQuaternions)
{
    // A zero quaternion has no direction to normalise, yet the expected result is the identity,
    // exactly as for a default-constructed one.
    EXPECT_TRUE(elementsNear(rotationOf(Q(0, 0, 0, 0)), M(), 0));
    EXPECT_TRUE(elementsNear(rotationOf(Q()), M(), 0));
    // The squared norm is 0.64 + 0.01 + 0.25 + 0.09 = 0.99, so this one is not of unit length
    // either.
    const Q q(0.8, 0.1, -0.5, 0.3);
    const Q twice(1.6, 0.2, -1.0, 0.6);
    const Q negated(-0.8, -0.1, 0.5, -0.3);
    EXPECT_TRUE(elementsNear(rotationOf(twice), rotationOf(q), 1e-15));
    EXPECT_TRUE(elementsNear(rotationOf(negated), rotationOf(q), 1e-15));
    // A quarter turn about z takes x to y.
    const M quarter = rotationOf(Q(std::cos(kPi / 4), 0, 0, std::sin(kPi / 4)));
    // Vectors are columns here, so the first column is the image of x: (0, 1, 0).
    EXPECT_TRUE(elementsNear(quarter, M(0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1), 1e-15));
}

TEST(KWQuat, productComposesRotations)
{
    const Q p(0.8, 0.1, -0.5, 0.3), q(-0.2, 0.7, 0.4, 0.1);
    // The product turns by q first and then by p, as the matrix product does.
    EXPECT_TRUE(elementsNear(rotationOf(p * q), rotationOf(p) * rotationOf(q), 1e-15));
    // A quaternion times its conjugate leaves the squared norm in w: 0.04 + 0.49 + 0.16 + 0.01 =
    // 0.7.
    EXPECT_TRUE(quatNear(q * q.conjugate(), q.norm2(), 0, 0, 0, 1e-16));
}

TEST(KWQuat, eulerAnglesToQuaternion)
{
    Q q(9, 9, 9, 9);
    q.setEulerAngles(0, 0, 0, kRotationOrderXYZ);
    EXPECT_TRUE(quatNear(q, 1, 0, 0, 0, 0));
    q.setEulerAngles(0, 0, kPi, kRotationOrderXYZ);
    // The tolerance is there for w: cos(π/2) in double is about 6e-17, not 0.
    EXPECT_TRUE(quatNear(q, 0, 0, 0, 1, 1e-16));
    // Order 4 is qy·qx·qz.
    const double x = 0.3, y = -0.5, z = 0.9;
    q.setEulerAngles(x, y, z, kRotationOrderZXY);
    const Q qx(std::cos(x / 2), std::sin(x / 2), 0, 0), qy(std::cos(y / 2), 0, std::sin(y / 2), 0),
        qz(std::cos(z / 2), 0, 0, std::sin(z / 2));
    const Q expected = qy * qx * qz;
    EXPECT_TRUE(quatNear(q, expected.w, expected.x, expected.y, expected.z, 1e-16));
}

TEST(KWQuat, unknownOrderLeavesTheQuaternion)
{
    // The valid orders are 0 to 5, and these two lie just outside. Setting angles ignores such an
    // order silently, while reading them throws and leaves the output as it was.
    for (int order : {6, -1}) {
        Q q(0.1, 0.2, 0.3, 0.4);
        q.setEulerAngles(1, 2, 3, RotationOrder(order));
        EXPECT_TRUE(quatNear(q, 0.1, 0.2, 0.3, 0.4, 0));
        Qf f(0.1f, 0.2f, 0.3f, 0.4f);
        f.setEulerAngles(1, 2, 3, RotationOrder(order));
        EXPECT_TRUE(quatNear(f, 0.1f, 0.2f, 0.3f, 0.4f, 0));

        double ax = 5, ay = 6, az = 7;
        try {
            q.getEulerAngles(&ax, &ay, &az, RotationOrder(order));
            FAIL() << "no exception for order " << order;
        } catch (const KWAssertionException& e) {
            EXPECT_EQ(e.message().toUTF8(), "bad rotOrder");
        }
        EXPECT_EQ(ax, 5.0);
    }
}

TEST(KWQuat, eulerRotationMatchesTheMatrixRotation)
{
    for (int order = 0; order < 6; ++order)
        for (const V& a : angleGrid()) {
            Q q;
            q.setEulerAngles(a.x, a.y, a.z, RotationOrder(order));
            M m;
            // Applied to an identity matrix, so m holds the rotation alone. Six orders and 125
            // triples make 750 comparisons.
            m.rightRotate(a.x, a.y, a.z, RotationOrder(order));
            EXPECT_TRUE(elementsNear(rotationOf(q), m, 1e-15))
                << "order " << order << ", angles " << a.x << " " << a.y << " " << a.z;
        }
}

TEST(KWQuat, eulerRoundTripInDouble)
{
    for (int order = 0; order < 6; ++order)
        for (const V& a : angleGrid()) {
            Q q;
            q.setEulerAngles(a.x, a.y, a.z, RotationOrder(order));
            double x, y, z;
            q.getEulerAngles(&x, &y, &z, RotationOrder(order));
            const std::string where = "order " + std::to_string(order) + ", angles " + std::to_string(a.x) + " " +
                                      std::to_string(a.y) + " " + std::to_string(a.z);
            EXPECT_NEAR(x, a.x, 5e-15) << where;
            EXPECT_NEAR(y, a.y, 5e-15) << where;
            EXPECT_NEAR(z, a.z, 5e-15) << where;

            // A positive multiple means the same rotation.
            const Q twice(2 * q.w, 2 * q.x, 2 * q.y, 2 * q.z);
            // The doubled quaternion has four times the squared norm, so reading the angles must
            // not assume unit length.
            double x2, y2, z2;
            twice.getEulerAngles(&x2, &y2, &z2, RotationOrder(order));
            EXPECT_NEAR(x2, x, 1e-15) << where;
            EXPECT_NEAR(y2, y, 1e-15) << where;
            EXPECT_NEAR(z2, z, 1e-15) << where;
        }
}

TEST(KWQuat, eulerRoundTripInFloat)
{
    for (int order = 0; order < 6; ++order)
        for (const V& a : angleGrid()) {
            Qf q;
            q.setEulerAngles(float(a.x), float(a.y), float(a.z), RotationOrder(order));
            float x, y, z;
            q.getEulerAngles(&x, &y, &z, RotationOrder(order));
            const std::string where = "order " + std::to_string(order) + ", angles " + std::to_string(a.x) + " " +
                                      std::to_string(a.y) + " " + std::to_string(a.z);
            // Near ±1.4 the single-precision rounding of the matrix is
            // amplified by the slope of asin and atan2 (about 1/cos 1.39 = 5.5).
            const bool steep = std::abs(a.x) > 1 || std::abs(a.y) > 1 || std::abs(a.z) > 1;
            // One angle of ±1.39 is enough for the wider tolerance: (0, 1.39, 0.35) gets 1e-6,
            // while (−0.7, 0, 0.35) gets 3e-7.
            const double tol = steep ? 1e-6 : 3e-7;
            // Compared with the rounded angle that was passed in, not with the double it came
            // from.
            EXPECT_NEAR(x, float(a.x), tol) << where;
            EXPECT_NEAR(y, float(a.y), tol) << where;
            EXPECT_NEAR(z, float(a.z), tol) << where;
        }
}

TEST(KWQuat, eulerAnglesOfTheZeroQuaternion)
{
    double x = 5, y = 6, z = 7;
    // The zero quaternion reads as no rotation, in line with the identity matrix it gives; the
    // presets 5, 6 and 7 show that the zeros were written.
    Q(0, 0, 0, 0).getEulerAngles(&x, &y, &z, kRotationOrderZXY);
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(y, 0.0);
    EXPECT_EQ(z, 0.0);
}

TEST(KWQuat, incrementalEulerAnglesStayNearThePreviousOnes)
{
    // One rotation has many angle triples: adding 2π to an angle, or in order 0 replacing (x, y,
    // z) by (x − π, π − y, z − π), changes nothing. So z = 3.2 reads back as 3.2 − 2π = −3.083,
    // and y = 2.0 as 1.142. The incremental call picks the equivalent near the previous values:
    // with 6.3 before, an angle of 0 becomes 2π = 6.283.
    struct Case {
        const char* name;
        V angles;     // the rotation, in order 0
        V previous;
        V fresh;      // what getEulerAngles gives
        V incremental;
    } cases[] = {
        {"past the half turn", {0, 0, 3.2}, {0, 0, 3.1}, {0, 0, 3.2 - 2 * kPi}, {0, 0, 3.2}},
        {"the other triple", {0.2, 2.0, 0.1}, {0.2, 2.0, 0.1}, {0.2 - kPi, kPi - 2.0, 0.1 - kPi}, {0.2, 2.0, 0.1}},
        {"whole turns", {0, 0, 0}, {6.3, 0, -6.2}, {0, 0, 0}, {2 * kPi, 0, -2 * kPi}},
    };
    for (const Case& c : cases) {
        Q q;
        q.setEulerAngles(c.angles.x, c.angles.y, c.angles.z, kRotationOrderXYZ);
        double x, y, z;
        q.getEulerAngles(&x, &y, &z, kRotationOrderXYZ);
        EXPECT_NEAR(x, c.fresh.x, 1e-14) << c.name;
        EXPECT_NEAR(y, c.fresh.y, 1e-14) << c.name;
        EXPECT_NEAR(z, c.fresh.z, 1e-14) << c.name;

        // The three variables are input and output at once: they carry the previous angles in and
        // the chosen ones out, so they must be set before the call.
        x = c.previous.x;
        y = c.previous.y;
        z = c.previous.z;
        q.getIncrementalEulerAngles(&x, &y, &z, kRotationOrderXYZ);
        EXPECT_NEAR(x, c.incremental.x, 1e-14) << c.name;
        EXPECT_NEAR(y, c.incremental.y, 1e-14) << c.name;
        EXPECT_NEAR(z, c.incremental.z, 1e-14) << c.name;
    }
}

TEST(KWQuat, incrementalEulerAnglesPickTheOtherTripleInEveryOrder)
{
    // The middle angle beyond π/2: the fresh angles take the other form, the
    // incremental ones return to the previous values.
    for (int order = 0; order < 6; ++order) {
        // Index of the second angle in each rotation order. Order 4 is qy·qx·qz, with x in the
        // middle, hence 0. Raising that angle to 2.0, past π/2, is what makes the fresh triple
        // differ from the one put in.
        static const int middleAxis[6] = {1, 2, 0, 2, 0, 1};
        double a[3] = {0.2, 0.3, 0.1};
        a[middleAxis[order]] = 2.0;
        Q q;
        q.setEulerAngles(a[0], a[1], a[2], RotationOrder(order));
        double x = a[0], y = a[1], z = a[2];
        q.getIncrementalEulerAngles(&x, &y, &z, RotationOrder(order));
        EXPECT_NEAR(x, a[0], 1e-14) << order;
        EXPECT_NEAR(y, a[1], 1e-14) << order;
        EXPECT_NEAR(z, a[2], 1e-14) << order;
    }
}

TEST(KWQuat, incrementalEulerAnglesWithAbsurdPreviousValuesStayDefined)
{
    Q q;
    q.setEulerAngles(0.1, 0.2, 0.3, kRotationOrderZXY);
    // 1e300 is about 1.6e299 whole turns. Converting such a double to an integer type is undefined
    // in C++, so the count has to be limited first. The angle whose previous value is NaN is not
    // checked below.
    double x = 1e300, y = -1e300, z = std::nan("");
    q.getIncrementalEulerAngles(&x, &y, &z, kRotationOrderZXY);
    // The whole-turn count saturates at the 32-bit range; the point is that
    // the call is defined and yields numbers of the right family.
    EXPECT_TRUE(std::isfinite(x));
    EXPECT_TRUE(std::isfinite(y));
}

TEST(KWQuat, rotationBetweenTwoVectors)
{
    // For opposite vectors any perpendicular axis would do, so the table fixes one: from × x,
    // normalised. (1, 2, 3) gives (0, 3, −2)/√13 = (0, 0.832, −0.555). That product vanishes when
    // from lies along x, and z is expected there. At 0.1 degree the exact z component would be
    // sin(0.05°) = 8.7e-4, but such close directions count as equal and give the identity.
    struct Case {
        const char* name;
        V from;
        V to;
        double w, x, y, z;
    } cases[] = {
        {"opposite along x", {1, 0, 0}, {-1, 0, 0}, 0, 0, 0, 1},
        {"opposite, general", {1, 2, 3}, {-2, -4, -6}, 0, 0, 0.83205029433784, -0.55470019622523},
        {"opposite along y", {0, 5, 0}, {0, -1, 0}, 0, 0, 0, -1},
        {"0.1 degree apart", {1, 0, 0}, {std::cos(0.1 * kPi / 180), std::sin(0.1 * kPi / 180), 0}, 1, 0, 0, 0},
        {"same direction", {0, 0, 2}, {0, 0, 7}, 1, 0, 0, 0},
        {"quarter turn x to y", {3, 0, 0}, {0, 0.5, 0}, std::cos(kPi / 4), 0, 0, std::sin(kPi / 4)},
    };
    for (const Case& c : cases) {
        Q q;
        q.setRotation(c.from, c.to);
        EXPECT_TRUE(quatNear(q, c.w, c.x, c.y, c.z, 1e-12)) << c.name;
    }
}

TEST(KWQuat, axisAndAngleBetweenTwoVectors)
{
    // The axis is the plain cross product, not a unit vector: (2, 0, 0) × (0, 3, 0) = (0, 0, 6).
    // It is zero for opposite vectors too, so a caller who gets the angle π has to find an axis
    // elsewhere.
    struct Case {
        const char* name;
        V a;
        V b;
        V axis;
        double angle;
    } cases[] = {
        {"quarter turn x to y", {2, 0, 0}, {0, 3, 0}, {0, 0, 6}, kPi / 2},
        {"quarter turn y to x", {0, 1, 0}, {1, 0, 0}, {0, 0, -1}, kPi / 2},
        {"same direction", {1, 2, 3}, {2, 4, 6}, {0, 0, 0}, 0},
        {"opposite", {0, 0, 1}, {0, 0, -4}, {0, 0, 0}, kPi},
        {"sixty degrees", {1, 0, 0}, {0.5, 0, std::sqrt(3.0) / 2}, {0, -std::sqrt(3.0) / 2, 0}, kPi / 3},
        {"a zero vector lies along the other", {0, 0, 0}, {1, 1, 0}, {0, 0, 0}, 0},
        {"both zero", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0},
        // Rounding puts the cosine a hair past 1: still an angle, not NaN.
        {"nearly equal", {0.1, 0.2, 0.3}, {0.1, 0.2, 0.3}, {0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        V axis(9, 9, 9);
        double angle = -1;
        KWCalcAxisAngle(c.a, c.b, axis, angle);
        EXPECT_NEAR(axis.x, c.axis.x, 1e-12) << c.name;
        EXPECT_NEAR(axis.y, c.axis.y, 1e-12) << c.name;
        EXPECT_NEAR(axis.z, c.axis.z, 1e-12) << c.name;
        // The angle gets a wider tolerance than the axis because the arc cosine is steep near 1:
        // an error of 1e-16 in the cosine becomes about 1.4e-8 in the angle.
        EXPECT_NEAR(angle, c.angle, 1e-7) << c.name;
    }
}

TEST(KWQuat, rotationBetweenTwoVectorsTurnsOneIntoTheOther)
{
    const V pairs[][2] = {
        {{1, 2, 3}, {-3, 0.5, 2}},
        {{0, 0, 1}, {0.1, -0.2, -1}},
        {{-4, 1, 0}, {1, 1, 1}},
        {{1, 2, 3}, {-1, -2.0001, -3}},
    };
    for (const auto& p : pairs) {
        Q q;
        q.setRotation(p[0], p[1]);
        EXPECT_NEAR(q.norm2(), 1, 1e-14);
        V turned = rotationOf(q).transform(p[0]);
        V expected = p[1];
        // A rotation keeps the length of p[0], which need not be that of p[1], so both are brought
        // to length 1 and only directions are compared.
        turned.normalize();
        expected.normalize();
        // The last pair is about 2.3e-5 rad short of opposite, so it stays within 1e-4 even when
        // its vectors are treated as exactly opposite.
        EXPECT_NEAR(turned.x, expected.x, 1e-4);
        EXPECT_NEAR(turned.y, expected.y, 1e-4);
        EXPECT_NEAR(turned.z, expected.z, 1e-4);
    }
}

TEST(KWQuat, matrixRotationByAQuaternion)
{
    const Q q(0.8, 0.1, -0.5, 0.3);
    // Has a full bottom row and no symmetry, so putting the rotation on the wrong side would show
    // in the comparisons below.
    const M g(2, -1, 0.5, 3, 0.25, 1.5, -2, -1, 1, 0.75, 3, 4, 0.1, -0.2, 0.05, 1.25);
    M l = g;
    l.leftRotate(q);
    EXPECT_TRUE(elementsNear(l, rotationOf(q) * g, 0));
    M r = g;
    r.rightRotate(q);
    EXPECT_TRUE(elementsNear(r, g * rotationOf(q), 0));
}

TEST(KWQuat, matrixToQuaternionForTheIdentityAndHalfTurns)
{
    // At a half turn w is 0 and q and −q serve equally well, so a rule has to choose. For (1, −2,
    // −3) the largest component is −3; the signs flip and the result is (−1, 2, 3)/√14.
    struct Case {
        const char* name;
        M m;
        double w, x, y, z;
    } cases[] = {
        {"identity", M(), 1, 0, 0, 0},
        {"half turn about x", halfTurn(V(1, 0, 0)), 0, 1, 0, 0},
        {"half turn about y", halfTurn(V(0, 1, 0)), 0, 0, 1, 0},
        {"half turn about z", halfTurn(V(0, 0, 1)), 0, 0, 0, 1},
        {"half turn about (1, -1, 0)", halfTurn(V(1, -1, 0)), 0, std::sqrt(0.5), -std::sqrt(0.5), 0},
        // The largest component is kept positive.
        {"half turn about (1, -2, -3)", halfTurn(V(1, -2, -3)), 0, -1 / std::sqrt(14.0), 2 / std::sqrt(14.0),
         3 / std::sqrt(14.0)},
    };
    for (const Case& c : cases) {
        Q q(9, 9, 9, 9);
        P p;
        ASSERT_TRUE(c.m.getTransformation(p, q)) << c.name;
        EXPECT_TRUE(quatNear(q, c.w, c.x, c.y, c.z, 1e-15)) << c.name;
        EXPECT_TRUE(elementsNear(rotationOf(q), c.m, 1e-15)) << c.name;
    }
}

TEST(KWQuat, matrixToQuaternionRecoversAxisSignsAtHalfTurns)
{
    const V axes[] = {{1, -1, 0}, {-0.3, 0.2, -0.9}, {0.5, 0.5, -0.7}, {-1, 0, 0}, {0, 1, -1}, {-2, -1, 0.5}};
    for (const V& a : axes) {
        const M m = halfTurn(a);
        Q q;
        P p;
        ASSERT_TRUE(m.getTransformation(p, q));
        EXPECT_NEAR(q.w, 0, 1e-15);
        EXPECT_TRUE(elementsNear(rotationOf(q), m, 1e-15)) << a.x << " " << a.y << " " << a.z;
        // The largest component is positive.
        V axis(q.x, q.y, q.z);
        int k = 0;
        // Finds the component of largest size. The 1e-12 margin gives a tie to the earlier axis
        // even if the last digits differ: for (1, −1, 0) it is x that must be positive.
        for (int i = 1; i < 3; ++i)
            if (std::abs(axis[i]) > std::abs(axis[k]) + 1e-12)
                k = i;
        EXPECT_GT(axis[k], 0) << a.x << " " << a.y << " " << a.z;
    }
}

TEST(KWQuat, matrixToQuaternionJustShortOfAHalfTurn)
{
    // Within about 1.6e-4 of a half turn the antisymmetric part is treated as
    // vanished and the axis is taken from the diagonal. For an axis without a
    // zero component that reading is accurate to second order, and the sign
    // of what is left of the antisymmetric part picks the direction of the
    // turn; turning the wrong way would be off by 2e-4.
    const V axes[] = {{-0.3, 0.2, -0.9}, {0.5, 0.5, -0.7}, {-2, -1, 0.5}};
    for (const V& a : axes)
        for (double theta : {kPi - 1e-4, -(kPi - 1e-4), kPi - 5e-5}) {
            // A turn by −(π − 1e-4) equals one by π + 1e-4, so the first two angles lie on either
            // side of the half turn and test both directions.
            const M m = axisAngle(a, theta);
            Q q;
            P p;
            ASSERT_TRUE(m.getTransformation(p, q));
            EXPECT_GE(q.w, 0.0);
            EXPECT_TRUE(elementsNear(rotationOf(q), m, 1e-7)) << a.x << " " << a.y << " " << a.z << " / " << theta;
        }
    // Outside that band the antisymmetric part gives the axis directly.
    for (const V& a : axes) {
        // 1e-2 is far outside the band of 1.6e-4, so the tolerance can be as tight as 1e-12.
        const M m = axisAngle(a, kPi - 1e-2);
        Q q;
        P p;
        ASSERT_TRUE(m.getTransformation(p, q));
        EXPECT_TRUE(elementsNear(rotationOf(q), m, 1e-12));
    }
}

TEST(KWQuat, matrixToQuaternionFailsWithoutTouchingTheQuaternion)
{
    M m;
    // A zero in the bottom right corner makes the decomposition fail. A failed call must not leave
    // half a result, so both q and the preset scaleX are expected to keep their values.
    m(3, 3) = 0;
    Q q(0.1, 0.2, 0.3, 0.4);
    P p;
    p.scaleX = 42;
    EXPECT_FALSE(m.getTransformation(p, q));
    EXPECT_TRUE(quatNear(q, 0.1, 0.2, 0.3, 0.4, 0));
    EXPECT_EQ(p.scaleX, 42.0);
}

TEST(KWQuat, composeWithAQuaternionAndDecompose)
{
    // The second has a negative w, and the last is a turn of 2.4 rad about y, past π/2, where
    // Euler angles would come back as another triple.
    const Q unit[] = {
        Q(0.8, 0.1, -0.5, 0.3),
        Q(-0.8, 0.1, -0.5, 0.3),
        Q(0.2, -0.7, 0.1, 0.5),
        Q(std::cos(1.2), 0, std::sin(1.2), 0),
    };
    for (Q q : unit) {
        const double n = std::sqrt(q.norm2());
        // The rotation matrix keeps no trace of the quaternion's length, so only a unit quaternion
        // can be compared with what comes back.
        q = Q(q.w / n, q.x / n, q.y / n, q.z / n);
        M m;
        m.setTransformation(1, 2, 3, q, 1, 1, 1, 0, 0, 0, 0, 0, 1, kRotateScaleTranslate);
        P p;
        // Must still be 17 after the call: with a quaternion as output, the rotation is not
        // written to this Euler field.
        p.rotationX = 17;
        Q back;
        ASSERT_TRUE(m.getTransformation(p, back));
        EXPECT_DOUBLE_EQ(p.translationX, 1);
        EXPECT_DOUBLE_EQ(p.translationY, 2);
        EXPECT_DOUBLE_EQ(p.translationZ, 3);
        EXPECT_NEAR(p.scaleX, 1, 1e-15);
        EXPECT_NEAR(p.scaleY, 1, 1e-15);
        EXPECT_NEAR(p.scaleZ, 1, 1e-15);
        EXPECT_EQ(p.rotationX, 17.0);
        // The quaternion comes back with w ≥ 0, so the original is negated where its w is
        // negative; both stand for the same rotation.
        const double sign = q.w >= 0 ? 1 : -1;
        EXPECT_TRUE(quatNear(back, sign * q.w, sign * q.x, sign * q.y, sign * q.z, 1e-14));
    }
}

TEST(KWQuat, quaternionCompositionMatchesTheEulerOneForEveryOrder)
{
    const double x = 0.3, y = -0.5, z = 0.9;
    for (int rotOrder = 0; rotOrder < 6; ++rotOrder) {
        Q q;
        q.setEulerAngles(x, y, z, RotationOrder(rotOrder));
        // Each rotation order meets each transform order, 36 pairs in all. Unequal scales, shear
        // and a pivot away from the origin make a step done in the wrong place visible.
        for (int order = 0; order < 6; ++order) {
            M euler, quat;
            euler.setTransformation(1, -2, 3, x, y, z, 2, 0.5, -3, 0.2, -0.35, 0.5, 0.25, -1, 1.25,
                                    TransformOrder(order), RotationOrder(rotOrder));
            quat.setTransformation(1, -2, 3, q, 2, 0.5, -3, 0.2, -0.35, 0.5, 0.25, -1, 1.25, TransformOrder(order));
            EXPECT_TRUE(elementsNear(quat, euler, 1e-14)) << order << " " << rotOrder;
        }
    }
    // Without rotation or shear the quaternion form takes the general path
    // and still gives the matrix of the shortcut.
    M shortcut, general;
    shortcut.setTransformation(1, 2, 3, 0, 0, 0, 2, 3, 4, 0, 0, 0.5, 0.25, 1, 1.5, kScaleRotateTranslate,
                               kRotationOrderZXY);
    general.setTransformation(1, 2, 3, Q(), 2, 3, 4, 0, 0, 0.5, 0.25, 1, 1.5, kScaleRotateTranslate);
    EXPECT_TRUE(elementsNear(general, shortcut, 0));
    // An unknown transform order leaves the identity and the pivot.
    M none;
    none.setTransformation(1, 2, 3, Q(0.8, 0.1, -0.5, 0.3), 2, 3, 4, 0.1, 0.2, 0.5, 0.25, 1, 1.5, TransformOrder(6));
    // The pivot (0.5, 0.25, 1) appears negated in the last column; the translation, rotation,
    // scale and shear passed in leave no trace.
    EXPECT_TRUE(elementsNear(none, M(1, 0, 0, -0.5, 0, 1, 0, -0.25, 0, 0, 1, -1, 0, 0, 0, 1), 0));
}

TEST(KWQuat, floatQuaternionToMatrixAndBack)
{
    Qf q;
    q.setEulerAngles(0.3f, -0.5f, 0.9f, kRotationOrderZXY);
    KWMatrix44Tmpl<float> m;
    m.setTransformation(1, 2, 3, q, 1, 1, 1, 0, 0, 0, 0, 0, 1, kRotateScaleTranslate);
    KWMatrix44Parameters<float> p;
    Qf back;
    ASSERT_TRUE(m.getTransformation(p, back));
    // The same sign rule as in double; the tolerance below grows from 1e-14 to 1e-6 to allow for
    // single-precision rounding.
    const float sign = q.w >= 0 ? 1.0f : -1.0f;
    EXPECT_TRUE(quatNear(back, sign * q.w, sign * q.x, sign * q.y, sign * q.z, 1e-6));
}
