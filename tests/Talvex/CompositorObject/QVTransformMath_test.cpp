/*
 * Checks the free functions behind node transforms with plain numbers, without building a scene or
 * a node. Components go through a mask and are turned into a matrix, and the matrix is inverted,
 * either in full or for a ray; further tests take boxes, planes, outlines and film space through
 * such matrices. Many tests are tables of cases whose name is put into the failure message.
 * Comparisons are exact where the functions promise clean values, such as a quarter turn without
 * rounding residue, and use a tolerance elsewhere.
 */
#include <Talvex/CompositorObject/QVTransformMath.h>

#include <Vantrix/VxSimpleCamera.h>

#include <kernwell/KWVector4.h>

#include <gtest/gtest.h>

#include <cmath>

namespace qvtransformmath_test {

using XV = KWVector3<double>;
using XM = KWMatrix44Tmpl<double>;
constexpr double kXformTestPi = 3.14159265358979323846;

XV apply(const XM& m, const XV& p) { return m.transform(p); }

// Compares element by element instead of as a whole, so that a failure names the row and column
// that are off.
void expectMatrixNear(const XM& a, const XM& b, double tol)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a(r, c), b(r, c), tol) << "element (" << r << "," << c << ")";
}

using KWMath::translation;

} // namespace qvtransformmath_test
using namespace qvtransformmath_test;

TEST(QVTransformMath, localMatrixCases)
{
    // Default components stand for no transform at all: the first case maps (7, 8, 9) onto itself
    // exactly.
    QVTransformComponents none;
    QVTransformComponents placed;
    // The anchor is taken off before the position is added: (5, 5, 0) - (5, 5, 0) + (10, 20, 0) =
    // (10, 20, 0).
    placed.position = XV(10, 20, 0);
    placed.anchor = XV(5, 5, 0);
    QVTransformComponents turned;
    // The cosine of this angle is about 6e-17 in doubles, not 0. The case asks for exact equality,
    // so such residue has to be cleared on the way into the matrix.
    turned.rotation = XV(0, 0, kXformTestPi / 2);
    QVTransformComponents sheared;
    // The shear is an angle and its tangent is what enters the matrix: tan(45°) = 1 moves x by the
    // full height, from (0, 1, 0) to (1, 1, 0).
    sheared.shear = KWVector2<double>(kXformTestPi / 4, 0);
    QVTransformComponents tiny;
    // Components of 5e-8 in size are flushed to 0 whatever their sign, while the 3 in z must pass
    // unchanged.
    tiny.position = XV(5e-8, -5e-8, 3);
    QVTransformComponents stretched;
    // Scale x is multiplied by the own aspect over the parent's: 3 · 2 / 2 = 3 in one case and 3 ·
    // 2 / 1 = 6 in the other.
    stretched.scale = XV(3, 1, 1);

    struct Case {
        const char* name;
        QVTransformComponents c;
        double a, own;
        XV in, out;
        double tol; // 0: exact
    } cases[] = {
        {"identity", none, 1, 1, XV(7, 8, 9), XV(7, 8, 9), 0},
        {"anchor lands on position", placed, 1, 1, XV(5, 5, 0), XV(10, 20, 0), 0},
        {"quarter turn about z is exact", turned, 1, 1, XV(1, 0, 0), XV(0, 1, 0), 0},
        {"shear x of 45 degrees", sheared, 1, 1, XV(0, 1, 0), XV(1, 1, 0), 1e-12},
        {"tiny position components become 0", tiny, 1, 1, XV(0, 0, 0), XV(0, 0, 3), 0},
        {"own aspect equal to the parent's keeps scale x", stretched, 2, 2, XV(1, 0, 0), XV(3, 0, 0), 0},
        {"own aspect twice the parent's doubles scale x", stretched, 1, 2, XV(1, 0, 0), XV(6, 0, 0), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const XV out = apply(qvLocalTransformMatrix(c.c, c.a, c.own), c.in);
        // A tolerance of 0 chooses true equality, so a result that is merely close fails those
        // cases.
        if (c.tol == 0) {
            EXPECT_EQ(out, c.out);
        } else {
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(out[i], c.out[i], c.tol);
        }
    }
}

// The tangent grows without bound towards 90 degrees, so the shear angle is held at 89.7 degrees.
// The first angle, 1.57, has a tangent near 1256 and the limit one near 191; both must give the
// same matrix.
TEST(QVTransformMath, shearNearAQuarterTurnIsHeld)
{
    QVTransformComponents a, b;
    a.shear = KWVector2<double>(1.57, 0);
    b.shear = KWVector2<double>(1.5655603390389135, 0);
    EXPECT_EQ(qvLocalTransformMatrix(a, 1, 1), qvLocalTransformMatrix(b, 1, 1));
    // Element (0, 1) is where the shear in x lands, and it must carry the tangent of the limit.
    EXPECT_NEAR(qvLocalTransformMatrix(a, 1, 1)(0, 1), std::tan(1.5655603390389135), 1e-9);
}

// Masking works on the components before a matrix is made: a component whose bit is missing goes
// back to its neutral value. None of the values set here is neutral, so a lost or a surviving
// component shows.
TEST(QVTransformMath, componentMask)
{
    QVTransformComponents c;
    c.position = XV(1, 2, 3);
    c.rotation = XV(0.1, 0.2, 0.3);
    c.scale = XV(2, 3, 4);
    c.shear = KWVector2<double>(0.1, 0.2);
    c.anchor = XV(4, 5, 6);

    QVTransformComponents all = c;
    qvApplyComponentMask(all, kQVMaskAll);
    EXPECT_EQ(all.rotation, c.rotation);
    EXPECT_EQ(all.anchor, c.anchor);

    QVTransformComponents positionOnly = c;
    // This mask lets the position through and nothing else, so the matrix is a pure translation:
    // rotation, scale, shear and anchor have all gone neutral.
    qvApplyComponentMask(positionOnly, 0x3800);
    EXPECT_EQ(qvLocalTransformMatrix(positionOnly, 1, 1), translation(1, 2, 3));

    QVTransformComponents noScaleY = c;
    qvApplyComponentMask(noScaleY, kQVMaskAll & ~kQVMaskScaleY);
    // The neutral value of a scale is 1, not 0. A 0 would flatten the node and make its matrix
    // singular.
    EXPECT_EQ(noScaleY.scale, XV(2, 1, 4));
    EXPECT_EQ(noScaleY.position, c.position);
}

TEST(QVTransformMath, inverseFallsBackToThePseudoInverse)
{
    QVTransformComponents flat;
    flat.position = XV(10, 20, 0);
    // The zero scale squeezes all points into the plane x = 10, so no true inverse exists.
    flat.scale = XV(0, 2, 1);
    const XM m = qvLocalTransformMatrix(flat, 1, 1);
    XM inv = m;
    // The answer false means that no exact inverse was found, not that the matrix was left alone:
    // it now holds the pseudo-inverse.
    EXPECT_FALSE(qvInvertTransform(inv));
    EXPECT_NE(inv, m); // not left uninverted
    // A pseudo-inverse: m · inv · m = m, and points of the plane x = 10 come
    // back to the local plane.
    expectMatrixNear(m * inv * m, m, 1e-9);
    // The position is taken off and the scale undone: y = (24 - 20) / 2 = 2, and z = 5 stays as it
    // was.
    const XV back = apply(inv, XV(10, 24, 5));
    EXPECT_NEAR(back.y, 2, 1e-9);
    EXPECT_NEAR(back.z, 5, 1e-9);

    // A node scaled below the tolerance keeps its exact inverse.
    QVTransformComponents small;
    small.scale = XV(1e-5, 1, 1);
    const XM s = qvLocalTransformMatrix(small, 1, 1);
    XM sInv = s;
    // A small scale is not a singular one: the call reports success and element (0, 0) is 1 / 1e-5
    // = 1e5.
    EXPECT_TRUE(qvInvertTransform(sInv));
    EXPECT_NEAR(sInv(0, 0), 1e5, 1e-6);
}

TEST(QVTransformMath, rayInverseRetriesWithADepthScale)
{
    XM flatZ;
    // A fresh matrix is the identity, so clearing this element flattens z alone and leaves x and y
    // invertible.
    flatZ(2, 2) = 0;
    flatZ(0, 3) = 4;
    XM inv;
    ASSERT_TRUE(qvInvertForRay(flatZ, inv));
    // The retry gives the flat axis a scale of 0.1, whose inverse is 10. The offset of 4 in x
    // comes back as -4, untouched by the retry.
    EXPECT_EQ(inv(2, 2), 10.0);
    EXPECT_EQ(inv(0, 3), -4.0);

    // All three axes are flat here, so lending a depth to z does not help and the call fails. The
    // output must then keep what the caller had in it.
    XM zero(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
    XM untouched = translation(1, 1, 1);
    EXPECT_FALSE(qvInvertForRay(zero, untouched));
    EXPECT_EQ(untouched, translation(1, 1, 1));
}

// The own spin is turned into the parent's axes and added to the parent's spin. Under a quarter
// turn about z, 0.2 about x becomes -0.2 about y, giving (0, -0.2, π/2).
TEST(QVTransformMath, spin)
{
    struct Case {
        const char* name;
        XV parent, own, expected;
    } cases[] = {
        {"no parent rotation", XV(0, 0, 0), XV(0.1, 0.2, 0.3), XV(0.1, 0.2, 0.3)},
        {"about the same axis", XV(0, 0, 1), XV(0, 0, 0.5), XV(0, 0, 1.5)},
        {"x spin under a quarter turn about z", XV(0, 0, kXformTestPi / 2), XV(0.2, 0, 0),
         XV(0, -0.2, kXformTestPi / 2)},
        {"y spin under a half turn about x", XV(kXformTestPi, 0, 0), XV(0, 0.3, 0), XV(kXformTestPi, -0.3, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qvComposeSpin(c.parent, c.own), c.expected);
    }
}

// The rectangle is tested against the edges of the box, not its area. Lying wholly inside the box
// is therefore a miss, and enclosing the box is a hit.
TEST(QVTransformMath, selectionRectangleMeetsProjectedEdges)
{
    const KWBox<double> box(-50, 50, -50, 50, 0, 0);
    const XM identity;
    struct Case {
        const char* name;
        // Rectangles are given as x, y, width and height: (40, -10, 20, 20) runs from x = 40 to 60
        // and so crosses the edge at x = 50.
        KWRect<double> rect;
        bool hit;
    } cases[] = {
        {"wholly inside the box", KWRect<double>(-10, -10, 20, 20), false},
        {"crossing an edge", KWRect<double>(40, -10, 20, 20), true},
        {"enclosing the box", KWRect<double>(-100, -100, 200, 200), true},
        {"beside the box", KWRect<double>(60, 60, 10, 10), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qvProjectedBoxEdgesMeetRect(box, identity, c.rect), c.hit);
    }
    // The box is projected first.
    EXPECT_TRUE(qvProjectedBoxEdgesMeetRect(box, translation(100, 0, 0), KWRect<double>(140, -10, 20, 20)));
    // An empty volume is never hit.
    EXPECT_FALSE(qvProjectedBoxEdgesMeetRect(KWBox<double>(), identity, KWRect<double>(-2, -2, 4, 4)));
}

TEST(QVTransformMath, planeToLocal)
{
    // The matrix leads from local to world space, so a plane at world z = 5 lies at z = 0 for
    // something that itself sits at z = 5.
    const KWPlane<double> world(XV(0, 0, 5), XV(0, 0, 1));
    const KWPlane<double> local = qvPlaneToLocal(world, translation(0, 0, 5));
    EXPECT_EQ(local.normal, XV(0, 0, 1));
    EXPECT_EQ(local.point, XV(0, 0, 0));
    // A matrix that flattens the plane away leaves the world plane.
    XM flatten;
    // With the z row cleared nothing is left of a normal that points along z, and a plane without
    // a normal would be useless to the caller.
    flatten(2, 2) = 0;
    flatten(2, 3) = 0;
    const KWPlane<double> kept = qvPlaneToLocal(world, flatten);
    EXPECT_EQ(kept.normal, world.normal);
    EXPECT_EQ(kept.point, world.point);
}

// Each edge takes two entries in the output, so the caller must provide room for twice the number
// of points, here 6 for 3. Entries 4 and 5 are the closing edge from the last point back to the
// first. The visibility list has one entry for each edge.
TEST(QVTransformMath, closedOutline)
{
    const KWVector2<double> triangle[] = {{0, 0}, {4, 0}, {0, 3}};
    KWVector2<double> segments[6];
    std::vector<bool> visible;
    qvCloseOutline(triangle, 3, segments, visible);
    EXPECT_EQ(visible, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(segments[0], triangle[0]);
    EXPECT_EQ(segments[1], triangle[1]);
    EXPECT_EQ(segments[3], triangle[2]);
    EXPECT_EQ(segments[4], triangle[2]);
    EXPECT_EQ(segments[5], triangle[0]);
}

TEST(QVTransformMath, faceProjection)
{
    XM rotation;
    rotation.setTransformation(7, 8, 9, 0.3, -0.2, 0.5, 1, 1, 1, 0, 0, 0, 0, 0, 1, kScaleRotateTranslate,
                               kRotationOrderZXY);
    XM expected = rotation;
    // The expected result is the rotation alone, with the translation (7, 8, 9) dropped.
    expected(0, 3) = expected(1, 3) = expected(2, 3) = 0;
    expectMatrixNear(qvFaceProjectionMatrix(rotation), expected, 1e-12);

    // Scale and the homogeneous corner do not change the rotation.
    XM scaled = rotation;
    // The columns are stretched by 2, 3 and 4 and then all sixteen elements are doubled, the
    // corner included. The function has to bring the columns back to unit length to reach the same
    // rotation.
    scaled.rightScale(2, 3, 4);
    for (int i = 0; i < 16; ++i)
        scaled.data()[i] *= 2;
    expectMatrixNear(qvFaceProjectionMatrix(scaled), expected, 1e-12);

    // A flat third column is replaced by the z axis.
    XM flat;
    // A column of length 0 cannot be normalised, so it needs a substitute. With the z axis in its
    // place the whole matrix is the identity again.
    flat(2, 2) = 0;
    expectMatrixNear(qvFaceProjectionMatrix(flat), XM(), 1e-12);
}

TEST(QVTransformMath, worldToFilmSpace)
{
    // Without a camera: a default camera whose filmback is the canvas, so the
    // frame plane maps onto canvas pixels.
    const XM standIn = qvWorldToFilmSpaceMatrix(nullptr, 640, 480, 1);
    const XV corner = standIn.transform(XV(320, 240, 0));
    EXPECT_NEAR(corner.x, 320, 1e-9);
    EXPECT_NEAR(corner.y, 240, 1e-9);

    // A camera with a small filmback is scaled up to the canvas.
    VxSimpleCamera camera;
    const XM scaled = qvWorldToFilmSpaceMatrix(&camera, 640, 480, 1);
    // The point (2, 1.5) reaches the corner (320, 240), a factor of 160 on both axes, which fits a
    // filmback of 4 × 3 on a canvas of 640 × 480.
    const XV p = scaled.transform(XV(2, 1.5, 0));
    EXPECT_NEAR(p.x, 320, 1e-9);
    EXPECT_NEAR(p.y, 240, 1e-9);

    // A camera that fails gives the identity.
    XM singular;
    // Clearing the homogeneous corner of the parent transform leaves the camera without a usable
    // matrix. The caller still gets one it can work with.
    singular(3, 3) = 0;
    camera.setParentTransform(singular);
    EXPECT_EQ(qvWorldToFilmSpaceMatrix(&camera, 640, 480, 1), XM());
}
