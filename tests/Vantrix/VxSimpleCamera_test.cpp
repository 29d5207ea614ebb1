#include <Vantrix/VxSimpleCamera.h>

#include <kernwell/KWException.h>

#include <gtest/gtest.h>

#include <cmath>

namespace vxsimplecamera_test {
using SV = KWVector3<double>;
} // namespace vxsimplecamera_test
using namespace vxsimplecamera_test;

TEST(VxSimpleCamera, defaults)
{
    VxSimpleCamera c;
    EXPECT_EQ(c.getCameraModel(), kCameraModelFrame);
    EXPECT_EQ(c.getAngleOfView(), 45.0);
    EXPECT_EQ(c.getNearPlane(), 1.0);
    EXPECT_EQ(c.getFarPlane(), 10000.0);
    EXPECT_EQ(c.getFilmback(), KWVector2<double>(4, 3));
    EXPECT_EQ(c.getPixelAspectRatio(), 1.0);
    EXPECT_EQ(c.getScale(), 1.0);
    EXPECT_EQ(c.getAperture(), 10.0);
    EXPECT_EQ(c.getDOFFilterSides(), 100);
    EXPECT_FALSE(c.getCrop());
    EXPECT_FALSE(c.getFarCrop());
    EXPECT_EQ(c.getParentTransform(), KWMatrix44Tmpl<double>());
    SV t(9, 9, 9);
    c.getTranslation(&t);
    EXPECT_EQ(t, SV(0, 0, 0));
    EXPECT_NEAR(c.getFocalDistance(), 2 / std::tan(22.5 * 3.14159265358979323846 / 180), 1e-12);
    EXPECT_NEAR(c.getFocalDistance(), 4.8284, 1e-4);
}

TEST(VxSimpleCamera, settersOnlyStore)
{
    VxSimpleCamera c;
    c.setTranslation(SV(1, 2, 3));
    c.setCameraModel(kCameraModelViewpoint);
    SV t;
    c.getTranslation(&t);
    EXPECT_EQ(t, SV(1, 2, 3));
    EXPECT_EQ(c.getFarPlane(), 10000.0);
    EXPECT_EQ(c.getCameraModel(), kCameraModelViewpoint);

    for (RotationOrder order : {kRotationOrderXYZ, kRotationOrderZYX, RotationOrder(17)}) {
        c.setRotationOrder(order);
        EXPECT_EQ(c.getRotationOrder(), kRotationOrderZXY);
    }
}

TEST(VxSimpleCamera, setLeavesPixelAspectWhileCopyTakesIt)
{
    VxSimpleCamera source;
    source.setPixelAspectRatio(2);
    source.setDOFDepthMode(VxDOFDepthMode(3));
    source.setAngleOfView(30);
    source.setNearPlane(4);
    source.setDOFFilterSides(6);
    source.setTranslation(SV(1, 2, 3));

    VxSimpleCamera viaSet;
    viaSet.set(&source);
    EXPECT_EQ(viaSet.getPixelAspectRatio(), 1.0);
    EXPECT_EQ(viaSet.getDOFDepthMode(), kDOFDepthModeDefault);
    EXPECT_EQ(viaSet.getAngleOfView(), 30.0);
    EXPECT_EQ(viaSet.getNearPlane(), 4.0);
    EXPECT_EQ(viaSet.getDOFFilterSides(), 6);
    SV t;
    viaSet.getTranslation(&t);
    EXPECT_EQ(t, SV(1, 2, 3));

    VxSimpleCamera viaCopy;
    viaCopy.copy(source);
    EXPECT_EQ(viaCopy.getPixelAspectRatio(), 2.0);
    EXPECT_EQ(viaCopy.getDOFDepthMode(), VxDOFDepthMode(3));
    EXPECT_EQ(viaCopy.getAngleOfView(), 30.0);
}

TEST(VxSimpleCamera, fadePoints)
{
    VxSimpleCamera c;
    c.setCameraModel(kCameraModelViewpoint);
    c.setNearPlaneFade(0.5);
    SV a, b;
    ASSERT_TRUE(c.getNearFadePoints(a, b));
    EXPECT_NEAR((b - a).length(), 1.0, 1e-12); // the fade is raised to 1
    EXPECT_NEAR(a.z, -1.0, 1e-12);
    EXPECT_NEAR(b.z, -2.0, 1e-12);

    EXPECT_FALSE(c.getFarFadePoints(a, b)); // far crop off
    c.setFarCrop(true);
    c.setFarPlaneFade(3);
    ASSERT_TRUE(c.getFarFadePoints(a, b));
    EXPECT_NEAR(a.z, -10000.0, 1e-6);
    EXPECT_NEAR(b.z, -9997.0, 1e-6);

    VxSimpleCamera ortho;
    ortho.setAngleOfView(0);
    EXPECT_FALSE(ortho.getNearFadePoints(a, b));
}

TEST(VxSimpleCamera, setFromNullThrows)
{
    VxSimpleCamera c;
    EXPECT_THROW(c.set(nullptr), KWNullPointerException);
}
