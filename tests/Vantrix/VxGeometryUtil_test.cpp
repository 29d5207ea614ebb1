#include <Vantrix/VxGeometryUtil.h>

#include <kernwell/KWMatrix44Parameters.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWQuat.h>

#include <gtest/gtest.h>

TEST(VxGeometryUtil, safeGetTransformationCases)
{
    using M = KWMatrix44Tmpl<double>;
    M composed;
    composed.setTransformation(1, 2, 3, 0.1, 0.2, 0.3, 2, 2, 2, 0, 0, 0, 0, 0, 1, kScaleRotateTranslate,
                               kRotationOrderZXY);
    M zeroZ;
    zeroZ(2, 2) = 0;
    zeroZ(0, 3) = 5;
    M zero(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    struct Case {
        const char* name;
        M m;
        double tx, sx, sy, sz, rx, ry, rz;
    } cases[] = {
        {"composed", composed, 1, 2, 2, 2, 0.1, 0.2, 0.3},
        {"zero z scale", zeroZ, 5, 1, 1, 1, 0, 0, 0},
        {"all zero becomes the identity", zero, 0, 1, 1, 1, 0, 0, 0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        KWMatrix44Parameters<double> p;
        p.rotationOrder = kRotationOrderZXY;
        ASSERT_TRUE(vxSafeGetTransformation(c.m, p));
        EXPECT_NEAR(p.translationX, c.tx, 1e-9);
        EXPECT_NEAR(p.scaleX, c.sx, 1e-9);
        EXPECT_NEAR(p.scaleY, c.sy, 1e-9);
        EXPECT_NEAR(p.scaleZ, c.sz, 1e-9);
        EXPECT_NEAR(p.rotationX, c.rx, 1e-9);
        EXPECT_NEAR(p.rotationY, c.ry, 1e-9);
        EXPECT_NEAR(p.rotationZ, c.rz, 1e-9);
    }
}

TEST(VxGeometryUtil, safeGetTransformationGivesTheQuaternion)
{
    KWMatrix44Tmpl<double> m;
    m.setTransformation(0, 0, 0, 0, 0, 1.2, 1, 1, 0, 0, 0, 0, 0, 0, 1, kScaleRotateTranslate, kRotationOrderZXY);
    KWMatrix44Parameters<double> p;
    p.rotationOrder = kRotationOrderZXY;
    KWQuat<double> q(0, 0, 0, 0);
    ASSERT_TRUE(vxSafeGetTransformation(m, p, q));
    double x, y, z;
    q.getEulerAngles(&x, &y, &z, kRotationOrderZXY);
    EXPECT_NEAR(z, 1.2, 1e-9);
    EXPECT_NEAR(p.scaleZ, 1, 1e-9); // the flat z axis was repaired
}
