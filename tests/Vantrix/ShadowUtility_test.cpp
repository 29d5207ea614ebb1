// The shadow cameras of the solid renderer's lights: a directional light's
// map holds the geometry's bounds; a spot light's depth range is fitted and
// its picture cropped to the geometry (no crop when none of it lies in the
// cone); a point light outside the geometry takes one map up to a spread of
// 80 degrees and a cube beyond; lights past the eighth are placed with the
// identity; the cube faces' views.

#include "support/GLTestContext.h"

#include <Vantrix/ShadowFBO.h>
#include <Vantrix/ShadowUtility.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxLight.h>
#include <Vantrix/VxPolyMesh.h>

#include <kernwell/KWException.h>

#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace shadowutility_test {

using Matrix = KWMatrix44Tmpl<double>;
using V3 = KWVector3<double>;
constexpr double kPi = 3.14159265358979323846;

using KWMath::translation;

/// A box of the given extent as a scaled unit cube.
KWPtr<VxSceneObject> box(double x0, double x1, double y0, double y1, double z0, double z1)
{
    KWPtr<VxGroup> g(new VxGroup());
    Matrix m = translation((x0 + x1) / 2, (y0 + y1) / 2, (z0 + z1) / 2);
    m.rightScale(x1 - x0, y1 - y0, std::max(z1 - z0, 1e-9));
    g->setTransform(m);
    g->addChild(KWPtr<VxSceneObject>(VxPolyMesh::cube(1.0)));
    return KWPtr<VxSceneObject>(g);
}

KWVector4<double> apply(const Matrix& m, const V3& p)
{
    const KWVector4<double> h = m.transform(KWVector4<double>(p.x, p.y, p.z, 1));
    return KWVector4<double>(h.x / h.w, h.y / h.w, h.z / h.w, 1);
}

std::array<V3, 8> cornersOf(double x0, double x1, double y0, double y1, double z0, double z1)
{
    return {V3(x0, y0, z0), V3(x1, y0, z0), V3(x0, y1, z0), V3(x1, y1, z0),
            V3(x0, y0, z1), V3(x1, y0, z1), V3(x0, y1, z1), V3(x1, y1, z1)};
}

class ShadowUtilityGL : public plexa::test::GLContextTest {};

TEST(ShadowUtility, OrthogonalAxesAreAtRightAngles)
{
    for (const V3& d : {V3(0, 0, 1), V3(1, 0, 0), V3(0, -1, 0), V3(0.6, 0.8, 0), V3(0.48, -0.6, 0.64)}) {
        V3 u, v;
        ShadowUtility::getOrthogonalAxes(d, u, v);
        EXPECT_NEAR(u.x * u.x + u.y * u.y + u.z * u.z, 1.0, 1e-12);
        EXPECT_NEAR(u.x * d.x + u.y * d.y + u.z * d.z, 0.0, 1e-12);
        EXPECT_NEAR(v.x * d.x + v.y * d.y + v.z * d.z, 0.0, 1e-12);
        EXPECT_NEAR(v.x * u.x + v.y * u.y + v.z * u.z, 0.0, 1e-12);
    }
}

TEST_F(ShadowUtilityGL, ADirectionalMapHoldsTheGeometrysBounds)
{
    Rasterine::GL gl;
    KWPtr<VxGroup> root(new VxGroup());
    VxLight sun;
    sun.type = VxLight::kDirectional;
    sun.direction = V3(0.48, 0.6, 0.64); // towards the light
    root->addChild(KWPtr<VxSceneObject>(KWMakePtr<VxLight>(sun)));
    root->addChild(box(-40, 60, -20, 30, -50, 10));
    const VxLight& light = static_cast<const VxLight&>(*root->child(0));
    LightShadowInfo info;
    ShadowUtility::setupLightCamera(gl, root.get(), light, info);
    const Matrix lookup = info.lookupMatrix();
    for (const V3& c : cornersOf(-40, 60, -20, 30, -50, 10)) {
        const KWVector4<double> m = apply(lookup, c);
        // (Depth starts 0.001 in front of the face nearest the light.)
        for (double t : {m.x, m.y, m.z}) {
            EXPECT_GE(t, -1e-4);
            EXPECT_LE(t, 1 + 1e-9);
        }
    }
    // The point nearest the light maps to depth 0 side, the farthest deeper.
    const KWVector4<double> nearLight = apply(lookup, V3(60, 30, 10));
    const KWVector4<double> farLight = apply(lookup, V3(-40, -20, -50));
    EXPECT_LT(nearLight.z, farLight.z);
    // The box touches all four sides of the map.
    double lo[2] = {1e9, 1e9}, hi[2] = {-1e9, -1e9};
    for (const V3& c : cornersOf(-40, 60, -20, 30, -50, 10)) {
        const KWVector4<double> m = apply(lookup, c);
        lo[0] = std::min(lo[0], m.x);
        hi[0] = std::max(hi[0], m.x);
        lo[1] = std::min(lo[1], m.y);
        hi[1] = std::max(hi[1], m.y);
    }
    for (int k = 0; k < 2; ++k) {
        EXPECT_NEAR(lo[k], 0.0, 1e-9);
        EXPECT_NEAR(hi[k], 1.0, 1e-9);
    }
}

TEST_F(ShadowUtilityGL, ASpotCameraFitsItsDepthRangeAndCropsToTheGeometry)
{
    Rasterine::GL gl;
    struct Case {
        const char* what;
        double z0, z1;      // the box's depth range in front of the light (negative z)
        double nearDepth, farDepth;
    };
    const Case cases[] = {
        {"geometry nearer than 10", -50, -5, 9.8, 51.0},
        {"far geometry", -2000000, -100, 98.0, 1020000.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KWPtr<VxGroup> root(new VxGroup());
        VxLight spot;
        spot.type = VxLight::kSpot;
        spot.position = V3(0, 0, 0);
        spot.direction = V3(0, 0, 1); // towards the light: it shines along −z
        spot.spotAngle = 30 * kPi / 180;
        spot.spotPenumbraAngle = 10 * kPi / 180;
        root->addChild(KWPtr<VxSceneObject>(KWMakePtr<VxLight>(spot)));
        root->addChild(box(-3, 2, -1, 4, c.z0, c.z1));
        LightShadowInfo info;
        ShadowUtility::setupLightCamera(gl, root.get(), static_cast<const VxLight&>(*root->child(0)), info);
        // Depth: window 0 at the near plane and 1 at the far plane (before
        // the crop, which leaves depth alone).
        const Matrix lookup = info.lookupMatrix();
        EXPECT_NEAR(apply(lookup, V3(0, 0, -c.nearDepth)).z, 0.0, 1e-6);
        EXPECT_NEAR(apply(lookup, V3(0, 0, -c.farDepth)).z, 1.0, 1e-6);
    }
    // A box wholly inside the cone fills the cropped map from edge to edge.
    KWPtr<VxGroup> root(new VxGroup());
    VxLight spot;
    spot.type = VxLight::kSpot;
    spot.direction = V3(0, 0, 1);
    spot.spotAngle = 40 * kPi / 180;
    root->addChild(KWPtr<VxSceneObject>(KWMakePtr<VxLight>(spot)));
    root->addChild(box(-3, 2, -1, 4, -60, -40));
    LightShadowInfo info;
    ShadowUtility::setupLightCamera(gl, root.get(), static_cast<const VxLight&>(*root->child(0)), info);
    double lo[2] = {1e9, 1e9}, hi[2] = {-1e9, -1e9};
    for (const V3& corner : cornersOf(-3, 2, -1, 4, -60, -40)) {
        const KWVector4<double> m = apply(info.lookupMatrix(), corner);
        lo[0] = std::min(lo[0], m.x);
        hi[0] = std::max(hi[0], m.x);
        lo[1] = std::min(lo[1], m.y);
        hi[1] = std::max(hi[1], m.y);
    }
    for (int k = 0; k < 2; ++k) {
        EXPECT_NEAR(lo[k], 0.0, 1e-9);
        EXPECT_NEAR(hi[k], 1.0, 1e-9);
    }
}

TEST_F(ShadowUtilityGL, ASpotWhoseConeHoldsNoEdgeOfTheGeometryIsNotCropped)
{
    // The geometry lies behind the light: no edge has an end inside any of
    // the cone's planes, so the extent is empty; the map keeps the cone's
    // own picture instead of a crop of 2/0.
    Rasterine::GL gl;
    KWPtr<VxGroup> root(new VxGroup());
    VxLight spot;
    spot.type = VxLight::kSpot;
    spot.direction = V3(0, 0, 1);
    spot.spotAngle = 20 * kPi / 180;
    root->addChild(KWPtr<VxSceneObject>(KWMakePtr<VxLight>(spot)));
    root->addChild(box(-5, 5, -5, 5, 100, 120));
    LightShadowInfo info;
    ShadowUtility::setupLightCamera(gl, root.get(), static_cast<const VxLight&>(*root->child(0)), info);
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k)
            EXPECT_TRUE(std::isfinite(info.lightProjectionMatrix(r, k))) << r << ", " << k;
    EXPECT_NEAR(info.lightProjectionMatrix(0, 0), 0.5 / std::tan(20 * kPi / 180), 1e-9);
    // The crop helper alone: no area, no crop.
    for (const auto& e : {std::array<double, 4>{0.2, 0, -0.5, 1}, std::array<double, 4>{-0.5, 1, 0.3, 0},
                          std::array<double, 4>{2, 1, 0, 1}}) {
        const Matrix crop = ShadowUtility::cropFor(e[0], e[1], e[2], e[3]);
        EXPECT_EQ(crop(0, 0), 1.0);
        EXPECT_EQ(crop(1, 1), 1.0);
        EXPECT_EQ(crop(0, 3), 0.0);
    }
    // An extent beyond the picture is cut to it first.
    const Matrix crop = ShadowUtility::cropFor(-3, 3.5, 0, 0.5);
    EXPECT_NEAR(crop(0, 0), 2 / 1.5, 1e-12);
    EXPECT_NEAR(crop(1, 1), 4.0, 1e-12);
}

TEST_F(ShadowUtilityGL, APointLightTakesOneMapUpToEightyDegreesAndACubeBeyond)
{
    Rasterine::GL gl;
    struct Case {
        const char* what;
        double spreadDegrees; // of the flat square's corners seen from the light
        bool inside;
        bool singleMap;
    };
    const Case cases[] = {{"79.99 degrees", 79.99, false, true},
                          {"81 degrees", 81.0, false, false},
                          {"30 degrees", 30.0, false, true},
                          {"inside the bounds", 0.0, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KWPtr<VxGroup> root(new VxGroup());
        VxLight point;
        point.type = VxLight::kPoint;
        point.position = V3(0, 0, 0);
        root->addChild(KWPtr<VxSceneObject>(KWMakePtr<VxLight>(point)));
        LightShadowInfo info;
        if (c.inside) {
            info.bounds = KWBox<double>(-10, 10, -10, 10, -10, 10);
        } else {
            // A flat square 100 in front: its corners lie atan(h√2/100) off the axis.
            const double h = 100 * std::tan(c.spreadDegrees * kPi / 180) / std::sqrt(2.0);
            info.bounds = KWBox<double>(-h, h, -h, h, -100, -100);
            root->addChild(box(-h, h, -h, h, -100, -100));
        }
        ShadowUtility::setupLightCamera(gl, root.get(), static_cast<const VxLight&>(*root->child(0)), info);
        EXPECT_EQ(info.singleMap, c.singleMap);
        if (!c.singleMap) {
            // A cube camera: 90 degrees, near 1 inside the bounds (else 0.75
            // of the nearest corner), the light's position taken off.
            const double nearDepth = c.inside ? 1.0 : 0.75 * std::sqrt(2 * std::pow(
                                                          100 * std::tan(c.spreadDegrees * kPi / 180) /
                                                          std::sqrt(2.0), 2) + 10000);
            const Matrix& p = info.lightProjectionMatrix;
            EXPECT_NEAR(p(0, 0), 1.0, 1e-12);
            EXPECT_NEAR(-p(2, 3) / (1 - p(2, 2)), nearDepth, 1e-6 * nearDepth);
            EXPECT_EQ(info.lightViewMatrix(0, 3), 0.0);
        }
    }
}

TEST_F(ShadowUtilityGL, LightsPastTheEighthArePlacedWithTheIdentity)
{
    KWPtr<VxGroup> root(new VxGroup());
    KWPtr<VxGroup> moved(new VxGroup());
    moved->setTransform(translation(5, 6, 7));
    for (int i = 0; i < 9; ++i) {
        VxLight l;
        l.type = VxLight::kPoint;
        moved->addChild(KWPtr<VxSceneObject>(KWMakePtr<VxLight>(l)));
    }
    root->addChild(KWPtr<VxSceneObject>(moved));
    const Matrix first = ShadowUtility::getLightToWorldTransform(root.get(), static_cast<const VxLight&>(*moved->child(0)));
    const Matrix eighth = ShadowUtility::getLightToWorldTransform(root.get(), static_cast<const VxLight&>(*moved->child(7)));
    const Matrix ninth = ShadowUtility::getLightToWorldTransform(root.get(), static_cast<const VxLight&>(*moved->child(8)));
    EXPECT_EQ(first(0, 3), 5.0);
    EXPECT_EQ(first(2, 3), 7.0);
    EXPECT_EQ(eighth(1, 3), 6.0);
    EXPECT_EQ(ninth(0, 3), 0.0);
    EXPECT_EQ(ninth(2, 3), 0.0);
    // A light of no kind has no shadow camera.
    Rasterine::GL gl;
    VxLight none;
    LightShadowInfo info;
    EXPECT_THROW(ShadowUtility::setupLightCamera(gl, root.get(), none, info), KWUnsupportedOperationException);
}

TEST_F(ShadowUtilityGL, ALightsOwnPlacementIsNotAppliedAgain)
{
    // A project's light carries its placement twice: in its position and
    // direction, and as its own transform. Only the groups above it move
    // it: a spot at (-200, 0, 300) inside a group moved by (5, 6, 7) looks
    // from (-195, 6, 307), not from (-395, 6, 607).
    KWPtr<VxGroup> root(new VxGroup());
    KWPtr<VxGroup> moved(new VxGroup());
    moved->setTransform(translation(5, 6, 7));
    VxLight spot;
    spot.type = VxLight::kSpot;
    spot.position = KWVector3<double>(-200, 0, 300);
    spot.direction = KWVector3<double>(0, 0, 1);
    spot.spotAngle = 0.5;
    spot.setTransform(translation(-200, 0, 300));
    moved->addChild(KWPtr<VxSceneObject>(KWMakePtr<VxLight>(spot)));
    moved->addChild(box(-20, 20, -20, 20, -20, 20));
    root->addChild(KWPtr<VxSceneObject>(moved));
    const auto& light = static_cast<const VxLight&>(*moved->child(0));
    const Matrix placed = ShadowUtility::getLightToWorldTransform(root.get(), light);
    EXPECT_EQ(placed(0, 3), 5.0);
    EXPECT_EQ(placed(1, 3), 6.0);
    EXPECT_EQ(placed(2, 3), 7.0);
    Rasterine::GL gl;
    LightShadowInfo info;
    ShadowUtility::setupLightCamera(gl, root.get(), light, info);
    Matrix toWorld;
    ASSERT_TRUE(toWorld.invert(info.lightViewMatrix, 0.0));
    EXPECT_NEAR(toWorld(0, 3), -195.0, 1e-9);
    EXPECT_NEAR(toWorld(1, 3), 6.0, 1e-9);
    EXPECT_NEAR(toWorld(2, 3), 307.0, 1e-9);
}

TEST(ShadowUtility, CubeFacesLookAlongTheirAxes)
{
    const V3 at(1, 2, 3);
    const double looks[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    const double ups[6][3] = {{0, -1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}, {0, -1, 0}, {0, -1, 0}};
    for (int face = 0; face < 6; ++face) {
        const Matrix view = ShadowUtility::cubeFaceView(at, face);
        // The look direction becomes −z of the eye, the up direction +y.
        const KWVector4<double> ahead = view.transform(
            KWVector4<double>(at.x + looks[face][0], at.y + looks[face][1], at.z + looks[face][2], 1));
        EXPECT_NEAR(ahead.z, -1.0, 1e-12) << face;
        const KWVector4<double> up = view.transform(
            KWVector4<double>(at.x + ups[face][0], at.y + ups[face][1], at.z + ups[face][2], 1));
        EXPECT_NEAR(up.y, 1.0, 1e-12) << face;
    }
}

TEST_F(ShadowUtilityGL, MapBracketsSetTheCulledFacesAndTheCubeMapHasOneLevel)
{
    namespace GLe = Rasterine::GLenums;
    constexpr unsigned kCullFaceMode = 0x0B45;
    constexpr unsigned kCubeMap = 0x8513;
    Rasterine::GL gl;
    auto culled = [&gl] {
        int mode = 0;
        gl.getIntegerv(kCullFaceMode, &mode);
        return static_cast<unsigned>(mode);
    };
    VxLight point;
    point.type = VxLight::kPoint;
    LightShadowInfo info;

    // What each bracket leaves culled, starting from the other face.
    struct Case {
        const char* what;
        unsigned before;
        int step; // 0 renderEnd, 1 renderBeginCubeMap, 2 renderEndCubeMap
        unsigned after;
    };
    const Case cases[] = {{"end of a 2-D map", GLe::kFront, 0, GLe::kBack},
                          {"begin of a cube face", GLe::kBack, 1, GLe::kFront},
                          {"end of a cube face", GLe::kFront, 2, GLe::kBack}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShadowFBO fbo;
        if (c.step == 0) {
            fbo.createDepth(gl, 16);
            fbo.renderBegin(gl);
        } else {
            fbo.createCubeMap(gl, 16);
            fbo.renderBeginCubeMap(gl, point, info, 2);
        }
        gl.cullFace(c.before);
        if (c.step == 0)
            fbo.renderEnd(gl);
        else if (c.step == 1)
            fbo.renderBeginCubeMap(gl, point, info, 3);
        else
            fbo.renderEndCubeMap(gl);
        EXPECT_EQ(culled(), c.after);
        if (c.step == 1)
            fbo.renderEndCubeMap(gl);
    }

    ShadowFBO cube;
    cube.createCubeMap(gl, 8);
    gl.bindTexture(kCubeMap, cube.depthTexture().getName());
    int base = -1, top = -1;
    gl.getTexParameteriv(kCubeMap, GLe::kTextureBaseLevel, &base);
    gl.getTexParameteriv(kCubeMap, GLe::kTextureMaxLevel, &top);
    gl.bindTexture(kCubeMap, 0);
    EXPECT_EQ(base, 0);
    EXPECT_EQ(top, 0);
}

} // namespace shadowutility_test
