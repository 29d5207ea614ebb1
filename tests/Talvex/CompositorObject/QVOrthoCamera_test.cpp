// The orthographic viewer cameras: default rotations per view, orbiting
// away from them and resetting.

#include <Talvex/CompositorObject/QVOrthoCamera.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

KWVector3<double> orthoViewDirection(const VxCamera& camera)
{
    KWQuat<double> q;
    camera.getRotation(&q);
    KWMatrix44Tmpl<double> m;
    q.getRotationMatrix(m);
    // The camera looks along its local -z.
    return {-m[0][2], -m[1][2], -m[2][2]};
}

} // namespace

TEST(QVOrthoCamera, EachViewLooksAlongItsAxisAndIsUnmodified)
{
    struct Row {
        int type;
        KWVector3<double> looks;
    } rows[] = {
        {2, {1, 0, 0}},  // left: from -x towards +x
        {3, {-1, 0, 0}}, // right
        {4, {0, -1, 0}}, // top: looking down
        {5, {0, 1, 0}},  // bottom
        {6, {0, 0, -1}}, // front
        {7, {0, 0, 1}},  // back
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.type);
        QVOrthoCamera camera(r.type, KWVector2<double>(1920, 1080));
        EXPECT_FALSE(camera.isModified());
        EXPECT_EQ(camera.getCameraModel(), kCameraModelFrame);
        EXPECT_EQ(camera.getAngleOfView(), 0);
        EXPECT_EQ(camera.getFilmback().x, 1920);
        EXPECT_EQ(camera.getFilmback().y, 1080);
        const KWVector3<double> d = orthoViewDirection(camera);
        EXPECT_NEAR(d.x, r.looks.x, 1e-12);
        EXPECT_NEAR(d.y, r.looks.y, 1e-12);
        EXPECT_NEAR(d.z, r.looks.z, 1e-12);
    }
}

TEST(QVOrthoCamera, EachViewsDefaultRotationIsItsQuarterOrHalfTurn)
{
    const double h = std::sqrt(0.5);
    struct Row {
        int type;
        double w, x, y, z; // (cos(a/2), axis * sin(a/2))
    } rows[] = {
        {2, h, 0, -h, 0}, // left: -pi/2 about y
        {3, h, 0, h, 0},  // right: pi/2 about y
        {4, h, -h, 0, 0}, // top: -pi/2 about x
        {5, h, h, 0, 0},  // bottom: pi/2 about x
        {6, 1, 0, 0, 0},  // front
        {7, 0, 0, 1, 0},  // back: pi about y
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.type);
        QVOrthoCamera camera(r.type, KWVector2<double>(100, 50));
        const KWQuat<double>& d = camera.getDefaultRotation();
        // q and -q are the same rotation.
        const double dot = d.w * r.w + d.x * r.x + d.y * r.y + d.z * r.z;
        EXPECT_NEAR(std::fabs(dot), 1.0, 1e-12);
        KWQuat<double> q;
        camera.getRotation(&q);
        EXPECT_EQ(q.w, d.w);
        EXPECT_EQ(q.x, d.x);
        EXPECT_EQ(q.y, d.y);
        EXPECT_EQ(q.z, d.z);
    }
}

TEST(QVOrthoCamera, OrbitingModifiesAndResetRestoresEverything)
{
    for (int type = 2; type <= 7; ++type) {
        SCOPED_TRACE(type);
        QVOrthoCamera camera(type, KWVector2<double>(640, 480));
        camera.setRotation(KWQuat<double>().setEulerAngles(0.1, 0.2, 0, kRotationOrderZXY));
        camera.setTranslation(KWVector3<double>(5, 6, 7));
        camera.setFilmback(KWVector2<double>(10, 10));
        camera.setAngleOfView(30);
        camera.setCameraModel(kCameraModelViewpoint);
        EXPECT_TRUE(camera.isModified());
        camera.reset();
        EXPECT_FALSE(camera.isModified());
        KWVector3<double> t;
        camera.getTranslation(&t);
        EXPECT_EQ(t.x, 0);
        EXPECT_EQ(t.y, 0);
        EXPECT_EQ(t.z, 0);
        EXPECT_EQ(camera.getFilmback().x, 640);
        EXPECT_EQ(camera.getFilmback().y, 480);
        EXPECT_EQ(camera.getAngleOfView(), 0);
        EXPECT_EQ(camera.getCameraModel(), kCameraModelFrame);
    }
    // Moving without turning is no modification.
    QVOrthoCamera moved(6, KWVector2<double>(640, 480));
    moved.setTranslation(KWVector3<double>(100, 0, 0));
    EXPECT_FALSE(moved.isModified());
}

TEST(QVOrthoCameraDeathTest, AnyOtherTypeStops)
{
    EXPECT_DEATH(QVOrthoCamera(8, KWVector2<double>(1, 1)),
                 "File Talvex/CompositorObject/QVOrthoCamera, line [0-9]+ should not have been reached:\n\tcameraType");
}
