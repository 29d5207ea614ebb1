/*
 * Checks the ray type's matrix transform, the small vector operations it rests on, and three
 * intersection queries against a plane, a sphere and a box. The intersection tests run tables of
 * named cases and preset the output arguments to values no case expects, so a result written on a
 * miss would show. Expected points are worked out by hand from simple coordinates. One rule runs
 * through the transform and vector tests: vectors of about 1e-7 or shorter are left as they are
 * instead of being scaled to length one.
 */
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWBox.h>
#include <kernwell/KWPlane.h>
#include <kernwell/KWRay3.h>
#include <kernwell/KWVector2.h>
#include <kernwell/KWVector3.h>
#include <kernwell/KWVector4.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using Ray = KWRay3<double>;
using V = KWVector3<double>;
using M = KWMatrix44Tmpl<double>;

} // namespace

TEST(KWRay3, transformMovesTheOriginAndNormalisesTheDirection)
{
    // Each right-hand step is applied to the point before the ones already in the matrix, so the
    // scale acts first. The origin (1, 0, 0) becomes (2, 0, 0), turns to (0, 2, 0), and moves to
    // (1, 4, 3).
    M m;
    m.rightTranslate(1, 2, 3);
    m.rightRotate(std::numbers::pi / 2, M::kZAxis);
    m.rightScale(2, 2, 2);
    Ray r(V(1, 0, 0), V(3, 0, 0));
    r.transform(m);
    EXPECT_EQ(r.origin, V(1, 4, 3));
    EXPECT_EQ(r.direction, V(0, 1, 0));
}

TEST(KWRay3, transformDividesByW)
{
    // w = 1 + z.
    const M m(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 1);
    // The origin has w = 2, giving (1, 0, 0.5), while the end point has w = 4. With a varying w
    // the direction can't be transformed on its own; it is the difference of the two projected
    // points, here along (-0.5, 0, 0.25).
    Ray r(V(2, 0, 1), V(0, 0, 2));
    r.transform(m);
    EXPECT_EQ(r.origin, V(1, 0, 0.5));
    // The end point (2, 0, 3) projects to (0.5, 0, 0.75).
    const V d = V(0.5, 0, 0.75) - V(1, 0, 0.5);
    EXPECT_DOUBLE_EQ(r.direction.x, d.x / d.length());
    EXPECT_DOUBLE_EQ(r.direction.z, d.z / d.length());
}

TEST(KWRay3, shortDirectionsStayUnnormalised)
{
    // The bound applies to the length after the matrix: 1e-9 scaled by 2 is compared as 2e-9. A
    // direction that stays short keeps that transformed length, and zero stays zero with no
    // division by it.
    struct Case {
        const char* name;
        double scale;
        V direction;
        V expected;
    } cases[] = {
        {"1e-9 scaled by 2", 2, {0, 0, 1e-9}, {0, 0, 2e-9}},
        // 1e-7 is below the single-precision 1e-7 (1.0000000116860974e-7).
        {"1e-7", 1, {0, 0, 1e-7}, {0, 0, 1e-7}},
        {"just above the bound", 1, {0, 0, 1.0000001e-7}, {0, 0, 1}},
        {"zero", 3, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        M m;
        m.rightScale(c.scale, c.scale, c.scale);
        Ray r(V(0, 0, 0), c.direction);
        r.transform(m);
        EXPECT_EQ(r.direction, c.expected) << c.name;
    }
}

TEST(KWRay3, floatRay)
{
    KWMatrix44Tmpl<float> m;
    m.rightTranslate(1, 0, 0);
    KWRay3<float> r(KWVector3<float>(0, 0, 0), KWVector3<float>(0, 4, 0));
    r.transform(m);
    EXPECT_EQ(r.origin, KWVector3<float>(1, 0, 0));
    EXPECT_EQ(r.direction, KWVector3<float>(0, 1, 0));
}

TEST(KWVector, arithmeticAndProducts)
{
    const V a(1, 2, 3), b(-2, 0.5, 4);
    EXPECT_EQ(a + b, V(-1, 2.5, 7));
    EXPECT_EQ(a - b, V(3, 1.5, -1));
    EXPECT_EQ(2.0 * a, V(2, 4, 6));
    EXPECT_EQ(a.dot(b), 11.0);
    EXPECT_EQ(V(1, 0, 0).cross(V(0, 1, 0)), V(0, 0, 1));
    EXPECT_EQ(a.cross(b).dot(a), 0.0);
    EXPECT_EQ(V(3, 4, 0).length(), 5.0);

    V n(3, 4, 0);
    // normalize returns the length from before the division, here 5.
    EXPECT_EQ(n.normalize(), 5.0);
    EXPECT_EQ(n, V(0.6, 0.8, 0));
    // 5e-8 is under the bound, so the vector must come back unchanged.
    V tiny(0, 5e-8, 0);
    tiny.normalize();
    EXPECT_EQ(tiny, V(0, 5e-8, 0));

    // In two dimensions the cross product is a single number: 1 * 4 - 2 * 3 = -2.
    EXPECT_EQ(KWVector2<double>(1, 2).cross(KWVector2<double>(3, 4)), -2.0);
    // The fourth component counts towards the length, so (0, 0, 3, 4) has length 5.
    KWVector4<double> h(0, 0, 3, 4);
    EXPECT_TRUE(h.normalize());
    EXPECT_EQ(h, KWVector4<double>(0, 0, 0.6, 0.8));
}

TEST(KWRay3, intersectRayWithPlaneCases)
{
    // The plane is z = 0. The slanted ray reaches it at t = 2: (0, 0, 4) + 2 * (1, 0, -2) = (2, 0,
    // 0). An origin on the plane is a hit at t = 0, and a plane behind the origin is a miss.
    const KWPlane<double> z0(V(0, 0, 0), V(0, 0, -1));
    struct Case {
        const char* name;
        Ray ray;
        bool hit;
        V point;
    } cases[] = {
        {"straight down", {V(1, 2, 5), V(0, 0, -1)}, true, V(1, 2, 0)},
        {"slanted", {V(0, 0, 4), V(1, 0, -2)}, true, V(2, 0, 0)},
        {"origin on the plane", {V(3, 3, 0), V(0, 1, 1)}, true, V(3, 3, 0)},
        {"parallel", {V(0, 0, 1), V(1, 0, 0)}, false, V()},
        {"plane behind", {V(0, 0, 1), V(0, 0, 1)}, false, V()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        V hit(9, 9, 9);
        EXPECT_EQ(KWIntersectRayWithPlane(c.ray, z0, hit), c.hit);
        EXPECT_EQ(hit, c.hit ? c.point : V(9, 9, 9));
    }
}

TEST(KWRay3, intersectRayWithSphereCases)
{
    // With radius 2 the sphere covers z from -12 to -8 on the axis. From its centre the near
    // crossing lies at t = -2, behind the origin, so the far one at t = 2 counts. A tangent ray at
    // x = 2 is still a hit.
    const V centre(0, 0, -10);
    struct Case {
        const char* name;
        Ray ray;
        bool hit;
        double t;
        V point;
    } cases[] = {
        {"head on", {V(0, 0, 0), V(0, 0, -1)}, true, 8, V(0, 0, -8)},
        {"from inside leaves by the far side", {V(0, 0, -10), V(0, 0, -1)}, true, 2, V(0, 0, -12)},
        {"grazing", {V(2, 0, 0), V(0, 0, -1)}, true, 10, V(2, 0, -10)},
        {"miss", {V(3, 0, 0), V(0, 0, -1)}, false, 0, V()},
        {"sphere behind", {V(0, 0, 0), V(0, 0, 1)}, false, 0, V()},
        {"no direction", {V(0, 0, 0), V(0, 0, 0)}, false, 0, V()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double t = -1;
        V hit(9, 9, 9);
        EXPECT_EQ(KWIntersectRayWithSphere(c.ray, centre, 2.0, t, hit), c.hit);
        if (c.hit) {
            EXPECT_DOUBLE_EQ(t, c.t);
            EXPECT_EQ(hit, c.point);
        } else {
            // On a miss t keeps its preset value; the point is not checked here.
            EXPECT_EQ(t, -1.0);
        }
    }
}

TEST(KWRay3, rayIntersectsBoxCases)
{
    // The box is closed, so a ray running along the face x = 1 hits. An origin inside is its own
    // hit point. The slanted ray reaches x = -1 at t = 2, where y is already 2, beyond the top at
    // 1.
    const KWBox<double> box(-1, 1, -1, 1, -8, 8);
    struct Case {
        const char* name;
        Ray ray;
        bool hit;
        V point;
    } cases[] = {
        {"down onto the top face", {V(0.5, 0.25, 20), V(0, 0, -1)}, true, V(0.5, 0.25, 8)},
        {"origin inside", {V(0, 0, 0), V(1, 0, 0)}, true, V(0, 0, 0)},
        {"from the side", {V(-5, 0.5, 0), V(1, 0, 0)}, true, V(-1, 0.5, 0)},
        {"along a face", {V(1, -5, 0), V(0, 1, 0)}, true, V(1, -1, 0)},
        {"misses beside", {V(2, 0, 20), V(0, 0, -1)}, false, V()},
        {"points away", {V(0, 0, 20), V(0, 0, 1)}, false, V()},
        {"slanted miss past a corner", {V(-3, 0, 0), V(1, 1, 0)}, false, V()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        V hit(9, 9, 9);
        EXPECT_EQ(KWRayIntersectsBox(c.ray, box, hit), c.hit);
        EXPECT_EQ(hit, c.hit ? c.point : V(9, 9, 9));
    }
    // A default box is empty, not a point at the origin, so even a ray starting there misses it.
    V hit(9, 9, 9);
    EXPECT_FALSE(KWRayIntersectsBox(Ray(V(0, 0, 0), V(0, 0, 1)), KWBox<double>(), hit));
}
