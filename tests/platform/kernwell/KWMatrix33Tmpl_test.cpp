/*
 * Checks the 3×3 matrix: storage row by row, determinant, inversion, and normals transformed by
 * the inverse transpose. Where inputs are small integers or powers of two the results are compared
 * exactly; the perpendicularity test allows for rounding.
 */
#include <kernwell/KWMatrix33Tmpl.h>
#include <kernwell/KWVector3.h>

#include <gtest/gtest.h>

namespace {

using M3 = KWMatrix33Tmpl<double>;
using V = KWVector3<double>;

} // namespace

TEST(KWMatrix33Tmpl, storageAndDeterminant)
{
    const M3 id;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(id(r, c), r == c ? 1.0 : 0.0);
    M3 m(1, 2, 3, 0, 1, 4, 5, 6, 0);
    // Index 5 is row 1, column 2, since 3 · 1 + 2 = 5.
    EXPECT_EQ(m.data()[5], 4.0);
    // Along the first row: 1 · (0 - 24) - 2 · (0 - 20) + 3 · (0 - 5) = -24 + 40 - 15 = 1.
    EXPECT_EQ(m.determinant(), 1.0);
    m.transpose();
    EXPECT_EQ(m(1, 2), 6.0);
    EXPECT_EQ(m.determinant(), 1.0);
}

TEST(KWMatrix33Tmpl, transformNormalCases)
{
    // A scale of 2 along x halves the x of a normal, and a uniform scale of 0.5 doubles its
    // length. A singular matrix has no inverse transpose, so it is applied directly: (0, 1, 0)
    // picks column 1, which is (1, 1, 0).
    struct Case {
        const char* name;
        M3 m;
        V n;
        V expected;
    } cases[] = {
        {"scale", {2, 0, 0, 0, 1, 0, 0, 0, 1}, {1, 1, 0}, {0.5, 1, 0}},
        {"singular uses the matrix itself", {1, 1, 0, 1, 1, 0, 0, 0, 1}, {0, 1, 0}, {1, 1, 0}},
        {"not renormalised", {0.5, 0, 0, 0, 0.5, 0, 0, 0, 0.5}, {0, 0, 1}, {0, 0, 2}},
        {"rotation is its own inverse transpose", {0, -1, 0, 1, 0, 0, 0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.m.transformNormal(c.n), c.expected) << c.name;
}

TEST(KWMatrix33Tmpl, transformedNormalsStayPerpendicularToTransformedTangents)
{
    const M3 a(2, 0.5, -1, 0.25, 3, 0.75, 1, -2, 1.5);
    const V n(0.3, -0.4, 0.866);
    // A cross product with n is perpendicular to n, so these are tangents of the surface.
    const V tangents[] = {n.cross(V(1, 0, 0)), n.cross(V(0, 1, 0)), n.cross(V(0.2, 0.3, -0.5))};
    const V tn = a.transformNormal(n);
    for (const V& t : tangents) {
        // Tangents go through the plain matrix. The inverse transpose on the normal cancels it in
        // the dot product, which therefore stays 0.
        const V at(a(0, 0) * t.x + a(0, 1) * t.y + a(0, 2) * t.z, a(1, 0) * t.x + a(1, 1) * t.y + a(1, 2) * t.z,
                   a(2, 0) * t.x + a(2, 1) * t.y + a(2, 2) * t.z);
        EXPECT_NEAR(at.dot(tn), 0, 1e-14);
    }
}

TEST(KWMatrix33Tmpl, floatVectorsAndFloatMatrices)
{
    const M3 scale(2, 0, 0, 0, 1, 0, 0, 0, 1);
    // The result takes the element type of the vector, not that of the matrix.
    EXPECT_EQ(scale.transformNormal(KWVector3<float>(1, 1, 0)), KWVector3<float>(0.5f, 1, 0));
    const KWMatrix33Tmpl<float> f(2, 0, 0, 0, 1, 0, 0, 0, 1);
    EXPECT_EQ(f.transformNormal(KWVector3<float>(1, 1, 0)), KWVector3<float>(0.5f, 1, 0));
    EXPECT_EQ(f.transformNormal(V(1, 1, 0)), V(0.5, 1, 0));
}

TEST(KWMatrix33Tmpl, invertByCofactorsOrLeavesTheTargetAlone)
{
    const M3 m(1, 2, 3, 0, 1, 4, 5, 6, 0); // determinant 1
    const M3 expected(-24, 18, 5, 20, -15, -4, -5, 4, 1);
    M3 inverse;
    ASSERT_TRUE(inverse.invert(m, 0.0));
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(inverse.data()[i], expected.data()[i]) << i;

    M3 inPlace = m;
    // Source and target are the same object, so the inverse must be complete before an element is
    // overwritten. The determinant 1 passes the tolerance 0.5.
    ASSERT_TRUE(inPlace.invert(inPlace, 0.5));
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(inPlace.data()[i], expected.data()[i]) << i;

    struct Case {
        const char* name;
        M3 m;
        double tolerance;
    } refused[] = {
        {"determinant 0", {1, 2, 3, 2, 4, 6, 0, 0, 1}, 0.0},
        {"determinant below the tolerance", {1, 2, 3, 0, 1, 4, 5, 6, 0}, 2.0},
        {"small determinant, small tolerance above it", {0.1, 0, 0, 0, 0.1, 0, 0, 0, 0.1}, 0.01},
    };
    for (const Case& c : refused) {
        // Element i holds 9 - i, so a partial write by a refused inversion would show. The third
        // case has determinant 0.1³ = 0.001, below its tolerance 0.01.
        M3 target(9, 8, 7, 6, 5, 4, 3, 2, 1);
        EXPECT_FALSE(target.invert(c.m, c.tolerance)) << c.name;
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(target.data()[i], 9.0 - i) << c.name << " " << i;
    }
}
