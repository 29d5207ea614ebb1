// The solid renderer's source walks its partition depth first: a material
// colours the meshes after it in the walk, in its group, below it and after
// it, until another material takes its part; a mesh before any material is
// not drawn.
// The partition is drawn on GL and, for a processor render, on the source's
// borrowed GL context: both give the same picture. A processor pull's
// picture is drawn only when a render reads it, and then once.

#include "support/GLTestContext.h"

#include <Vantrix/Shading/DiffuseMaterialLayer.h>
#include <Vantrix/Shading/VxLayeredMaterial.h>
#include <Vantrix/Shading/VxMaterialLayerUniform.h>
#include <Vantrix/VxAgent.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxImageFilter.h>
#include <Vantrix/VxImageSoftClip.h>
#include <Vantrix/VxLight.h>
#include <Vantrix/VxNbSolidRendererNode.h>
#include <Vantrix/VxPolyMesh.h>
#include <Vantrix/VxPolygon.h>
#include <Vantrix/VxRenderParameters.h>
#include <Vantrix/VxSolid.h>
#include <Vantrix/VxSimpleCamera.h>
#include <Vantrix/VxSolidRendererImageSource.h>
#include <Vantrix/VxGeode.h>

#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWException.h>
#include <kernwell/KWMatrix44Tmpl.h>

#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/core/NBRenderer.h>
#include <nimbrel/cpu/NBCPURenderer.h>
#include <nimbrel/gl/NBGLRenderer.h>

#include <rasterine/Context.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace vxsolidrendererimagesource_test {

using Matrix = KWMatrix44Tmpl<double>;
constexpr int kWidth = 180, kHeight = 30;

/// A white 20 x 20 square facing the eye with its corner at (x, 5).
KWPtr<VxSceneObject> square(double x)
{
    KWPtr<VxPolyMesh> mesh(new VxPolyMesh());
    const KWVector3<float> n(0, 0, 1);
    const auto a = static_cast<std::int32_t>(mesh->addPointAndNormal(KWVector3<float>(0, 0, 0), n));
    const auto b = static_cast<std::int32_t>(mesh->addPointAndNormal(KWVector3<float>(20, 0, 0), n));
    const auto c = static_cast<std::int32_t>(mesh->addPointAndNormal(KWVector3<float>(20, 20, 0), n));
    const auto d = static_cast<std::int32_t>(mesh->addPointAndNormal(KWVector3<float>(0, 20, 0), n));
    mesh->addTriangle(a, b, c);
    mesh->addTriangle(a, c, d);
    mesh->setColor(KWVector4<float>(1, 1, 1, 1));
    mesh->transform = Matrix(1, 0, 0, x, 0, 1, 0, 5, 0, 0, 1, 0, 0, 0, 0, 1);
    return KWPtr<VxSceneObject>(mesh);
}

/// One diffuse layer of the colour.
KWPtr<VxSceneObject> material(double r, double g, double b)
{
    KWPtr<VxLayeredMaterial> m(new VxLayeredMaterial());
    m->addUniformValue(VxMaterial::globalAlpha(), 1.0);
    KWPtr<DiffuseMaterialLayer> diffuse(new DiffuseMaterialLayer(-1));
    m->appendLayer(diffuse);
    const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(m.get(), diffuse);
    diffuse->setBlendMode(static_cast<std::int32_t>(DiffuseMaterialLayer::ColorOperator::OverDiffuseColor));
    m->addUniformValue(u.color, r, g, b, 1.0);
    m->addUniformValue(u.diffuseAlpha, 1.0);
    m->addUniformValue(u.diffuseIntensity, 1.0);
    return KWPtr<VxSceneObject>(m);
}

/// Which of red, green and blue are lit at a pixel ("rgb", "r", "g", ...).
std::string channelsAt(const std::vector<unsigned char>& pixels, int x, int y)
{
    const unsigned char* p = &pixels[(static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)) * 4];
    std::string out;
    for (int c = 0; c < 3; ++c)
        if (p[c] > 100)
            out += "rgb"[c];
    return out.empty() ? "-" : out;
}

class VxSolidRendererImageSourceGL : public plexa::test::GLContextTest {};

/// A mesh whose points span x 0..20, y 0..10, z -5..5.
KWPtr<VxSceneObject> box()
{
    KWPtr<VxPolyMesh> mesh(new VxPolyMesh());
    const KWVector3<float> n(0, 0, 1);
    std::vector<std::int32_t> corners;
    for (int i = 0; i < 8; ++i)
        corners.push_back(static_cast<std::int32_t>(mesh->addPointAndNormal(
            KWVector3<float>(i & 1 ? 20.0f : 0.0f, i & 2 ? 10.0f : 0.0f, i & 4 ? 5.0f : -5.0f), n)));
    mesh->addTriangle(corners[0], corners[1], corners[3]);
    mesh->addTriangle(corners[4], corners[7], corners[6]);
    KWPtr<VxGroup> group(new VxGroup());
    group->addChild(KWPtr<VxSceneObject>(mesh));
    return KWPtr<VxSceneObject>(group);
}

TEST(VxSolidRendererImageSource, ThePartitionCastsAsOneSquareOnTheBoxFaceTheLightSees)
{
    struct Case {
        const char* what;
        int type;
        KWVector3<double> lightVector; // direction or position
        KWVector3<double> normal;
        KWVector3<double> translation;
        double centreU, centreV;
    };
    // The caster starts turned and at (1, 2, 3); the box's centre is
    // (10, 5, 0), its diagonal sqrt(600), a quarter of its height 2.5.
    const Case cases[] = {
        {"sun from the front, shining down z", VxLight::kDirectional, {0, 0, -1}, {0, 0, 1}, {1, 4.5, -5}, 10, 5},
        {"sun along +x: x wins over a smaller y", VxLight::kDirectional, {1, 0.5, 0}, {-1, 0, 0}, {20, 4.5, 3}, 5, 0},
        {"sun with y and x equal: x stays", VxLight::kDirectional, {-1, 1, 0}, {1, 0, 0}, {0, 4.5, 3}, 5, 0},
        {"a lamp in front", VxLight::kPoint, {10, 5, 100}, {0, 0, 1}, {1, 4.5, 5}, 10, 5},
        {"a lamp below", VxLight::kSpot, {10, -50, 0}, {0, -1, 0}, {1, 2.5, 3}, 10, 0},
        {"a lamp to the right", VxLight::kPoint, {30, 5, 0}, {1, 0, 0}, {20, 4.5, 3}, 0, 5},
        {"a lamp inside the box", VxLight::kPoint, {10, 5, 0}, {0, 0, 0}, {10, 7.5, 0}, 10, 5},
    };
    const double side = std::sqrt(600.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VxSolidRendererImageSource source;
        source.setScene(box());
        VxLight light;
        light.type = c.type;
        (c.type == VxLight::kDirectional ? light.direction : light.position) = c.lightVector;
        Matrix m;
        m.rightRotate(0.5, Matrix::kXAxis);
        m(0, 3) = 1, m(1, 3) = 2, m(2, 3) = 3;
        VxPolygon polygon;
        KWRect<double> bounds;
        source.adjustCasterLocalToWorld(light, VxGeode(), m, polygon, bounds);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(m(i, 3), c.translation[i], 1e-12) << i;
            EXPECT_NEAR(polygon.getPlane().normal[i], c.normal[i], 1e-12) << i;
            EXPECT_NEAR(polygon.getPlane().point[i], c.translation[i], 1e-12) << i;
            // The caster's own z axis faces the light (unturned without a face).
            const double facing = c.normal[0] == 0 && c.normal[1] == 0 ? (i == 2 ? 1.0 : 0.0) : c.normal[i];
            EXPECT_NEAR(m(i, 2), facing, 1e-12) << i;
        }
        EXPECT_NEAR(bounds.x, c.centreU - side / 2, 1e-12);
        EXPECT_NEAR(bounds.y, c.centreV - side / 2, 1e-12);
        EXPECT_NEAR(bounds.width, side, 1e-12);
        EXPECT_NEAR(bounds.height, side, 1e-12);
    }
    // Without a scene nothing changes.
    VxSolidRendererImageSource empty;
    VxLight sun;
    sun.type = VxLight::kDirectional;
    sun.direction = KWVector3<double>(0, 0, -1);
    Matrix m;
    m(0, 3) = 7;
    VxPolygon polygon;
    KWRect<double> bounds(1, 2, 3, 4);
    empty.adjustCasterLocalToWorld(sun, VxGeode(), m, polygon, bounds);
    EXPECT_EQ(m(0, 3), 7);
    EXPECT_EQ(bounds.width, 3);
}

TEST_F(VxSolidRendererImageSourceGL, MaterialsColourWhatFollowsThemInTheWalkOnBothRenderers)
{
    // root { light, A, red, B, inner { C, green, D }, E, moved { F } }
    KWPtr<VxGroup> root(new VxGroup());
    KWPtr<VxGroup> inner(new VxGroup());
    KWPtr<VxGroup> moved(new VxGroup());
    moved->transform = Matrix(1, 0, 0, 150, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    VxLight ambient;
    ambient.type = VxLight::kAmbient;
    root->addChild(KWPtr<VxSceneObject>(KWMakePtr<VxLight>(ambient)));
    root->addChild(square(0));
    root->addChild(material(1, 0, 0));
    root->addChild(square(30));
    root->addChild(KWPtr<VxSceneObject>(inner));
    inner->addChild(square(60));
    inner->addChild(material(0, 1, 0));
    inner->addChild(square(90));
    root->addChild(square(120));
    root->addChild(KWPtr<VxSceneObject>(moved));
    moved->addChild(square(0)); // at x = 150 through its group

    VxSolidRendererImageSource source;
    source.setScene(KWPtr<VxSceneObject>(root));
    std::vector<std::vector<unsigned char>> pictures;
    for (const bool cpu : {false, true}) {
        SCOPED_TRACE(cpu ? "processor" : "GL");
        NBRef<NBRenderer> renderer = cpu ? NBRef<NBRenderer>(NBMakeRef<NBCPURenderer>())
                                         : NBRef<NBRenderer>(NBMakeRef<NBGLRenderer>());
        VxRenderParameters p(KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709), 1.0f);
        p.setNimbrelRenderer(renderer.get());
        p.getRenderingTechnology().setIsCPU(cpu);
        Matrix pixel;
        VxAgent agent(p, &pixel, true);
        NBRef<NBNode> node = source.getNimbrel(agent);
        ASSERT_TRUE(node);
        EXPECT_EQ(std::string(node->GetClassName()), cpu ? "VxBorrowedSolidRender" : "VxNbSolidRendererNode");
        std::vector<unsigned char> pixels(static_cast<std::size_t>(kWidth * kHeight * 4));
        NBRendererOutput o;
        o.node = node;
        o.rect = NBRectMake4i(0, 0, kWidth, kHeight);
        o.format = kNBFormatRGBA8;
        o.bitmap = NBMakeRef<NBBitmap>(pixels.data(), kWidth * 4, o.rect, kNBFormatRGBA8);
        ASSERT_EQ(renderer->RenderNode(o), 0);

        const struct {
            int x;
            const char* want;
            const char* what;
        } cases[] = {
            {10, "-", "before any material: not drawn"},
            {40, "r", "after the red material"},
            {70, "r", "in a group: the material of the group's parent"},
            {100, "g", "after the group's own green material"},
            {130, "g", "a material governs what follows it until another takes its part"},
            {160, "g", "a group's transform carries its children"},
            {25, "-", "between the squares"},
        };
        for (const auto& c : cases)
            EXPECT_EQ(channelsAt(pixels, c.x, 15), c.want) << c.what;
        pictures.push_back(pixels);
    }
    // The processor's picture is the GL one.
    int worst = 0;
    for (std::size_t k = 0; k < pictures[0].size(); ++k)
        worst = std::max(worst, std::abs(int(pictures[0][k]) - int(pictures[1][k])));
    EXPECT_LE(worst, 1);
}


/// A filter of the render's chain that has nothing to add to materials.
class PixelOnlyFilter : public VxImageFilter {
public:
    int pixelTransformSupport(const VxRenderParameters&) override { return 6; }
    NBRef<NBNode> getNimbrel(VxAgent&) override { return NBRef<NBNode>(new NBNode()); }
};

// The render's filters that have a material form (a soft clip) reach the
// partition through its materials' programs, in chain order, and its
// materials are built in the partition's working gamut.
TEST_F(VxSolidRendererImageSourceGL, TheRendersSoftClipReachesThePartitionThroughItsMaterials)
{
    KWPtr<VxGroup> root(new VxGroup());
    VxLight ambient;
    ambient.type = VxLight::kAmbient;
    root->addChild(KWPtr<VxSceneObject>(KWMakePtr<VxLight>(ambient)));
    const KWPtr<VxSceneObject> red = material(1, 0, 0);
    root->addChild(red);
    root->addChild(square(0));
    root->addChild(square(120));
    VxSolidRendererImageSource source;
    source.setScene(KWPtr<VxSceneObject>(root));
    source.setWorkingGamut(5);

    for (const bool clipped : {false, true}) {
        SCOPED_TRACE(clipped ? "with a soft clip from x = 60 to 61" : "no filters");
        NBRef<NBRenderer> renderer = NBRef<NBRenderer>(NBMakeRef<NBGLRenderer>());
        VxRenderParameters p(KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709), 1.0f);
        p.setNimbrelRenderer(renderer.get());
        VxImageSoftClip* clip = nullptr;
        if (clipped) {
            p.filters.append(new PixelOnlyFilter());
            clip = new VxImageSoftClip(KWVector3<double>(60, 0, 0), KWVector3<double>(61, 0, 0), 1.0);
            p.filters.append(clip);
        }
        Matrix pixel;
        VxAgent agent(p, &pixel, true);
        NBRef<NBNode> node = source.getNimbrel(agent);
        auto* solid = dynamic_cast<VxNbSolidRendererNode*>(node.get());
        ASSERT_NE(solid, nullptr);
        ASSERT_EQ(solid->materialFilters.count(), clipped ? 1 : 0);
        if (clipped) {
            EXPECT_EQ(solid->materialFilters[0].get(), static_cast<VxMaterialFilter*>(clip));
        }
        EXPECT_EQ(solid->workingGamut, 5);
        EXPECT_EQ(dynamic_cast<VxMaterial*>(red.get())->workingColorSpace, 5);

        std::vector<unsigned char> pixels(static_cast<std::size_t>(kWidth * kHeight * 4));
        NBRendererOutput o;
        o.node = node;
        o.rect = NBRectMake4i(0, 0, kWidth, kHeight);
        o.format = kNBFormatRGBA8;
        o.bitmap = NBMakeRef<NBBitmap>(pixels.data(), kWidth * 4, o.rect, kNBFormatRGBA8);
        ASSERT_EQ(renderer->RenderNode(o), 0);
        EXPECT_EQ(channelsAt(pixels, 10, 15), clipped ? "-" : "r") << "the square before the clip's begin";
        EXPECT_EQ(channelsAt(pixels, 130, 15), "r") << "the square beyond its end";
    }
}

// With renderer logging on, a pull prints the partition's scene graph to
// standard error; with it off it prints nothing.
// Multisampling keeps the partition's count only with high-quality
// resampling, a quarter of it otherwise; the depth of field is always the
// node's to apply, whether the camera asks for it or not.
TEST_F(VxSolidRendererImageSourceGL, TheNodeGetsTheSampleCountForTheResamplingAndHandlesTheDepthOfField)
{
    KWPtr<VxGroup> root(new VxGroup());
    root->addChild(material(1, 0, 0));
    root->addChild(square(0));
    VxSolidRendererImageSource source;
    source.setScene(KWPtr<VxSceneObject>(root));
    source.setAAType(1);
    VxSimpleCamera camera;
    camera.setApplyDOF(false);
    struct Case {
        int count;
        bool highQuality;
        std::uint32_t samples;
    };
    for (const Case& c : {Case{16, true, 16}, Case{16, false, 4}, Case{6, false, 1}, Case{3, false, 0}}) {
        SCOPED_TRACE(testing::Message() << c.count << (c.highQuality ? " high quality" : " plain"));
        source.setMultisampleCount(c.count);
        NBRef<NBRenderer> renderer = NBRef<NBRenderer>(NBMakeRef<NBGLRenderer>());
        VxRenderParameters p(KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709), 1.0f);
        p.setNimbrelRenderer(renderer.get());
        p.setHighQualityResampling(c.highQuality);
        p.camera = &camera;
        Matrix pixel;
        VxAgent agent(p, &pixel, true);
        NBRef<NBNode> node = source.getNimbrel(agent);
        auto* solid = dynamic_cast<VxNbSolidRendererNode*>(node.get());
        ASSERT_NE(solid, nullptr);
        EXPECT_EQ(solid->aaType, 1);
        EXPECT_EQ(solid->multisampleCount, c.samples);
        EXPECT_EQ(solid->shadowMapSize, c.highQuality ? 2048 : 1024);
        EXPECT_FALSE(solid->dof.apply);
    }
    EXPECT_TRUE(source.handlesDepthOfField());
    EXPECT_TRUE(VxSolidRendererImageSource().handlesDepthOfField());
}

/// A red slope of 20 x 20 whose near edge lies at eye depth nearZ and far
/// edge at farZ (for a camera at the world's origin).
KWPtr<VxSceneObject> slopeScene(double nearZ, double farZ)
{
    KWPtr<VxGroup> root(new VxGroup());
    root->addChild(material(1, 0, 0));
    KWPtr<VxPolyMesh> slope(new VxPolyMesh());
    slope->addTriangle(-10, -10, nearZ, 10, -10, nearZ, 10, 10, farZ);
    slope->addTriangle(-10, -10, nearZ, 10, 10, farZ, -10, 10, farZ);
    root->addChild(KWPtr<VxSceneObject>(slope));
    return KWPtr<VxSceneObject>(root);
}

/// Render parameters on GL for a camera (the renderer kept alive by the
/// caller).
VxRenderParameters glParameters(const NBRef<NBRenderer>& renderer, VxCamera* camera)
{
    VxRenderParameters p(KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709), 1.0f);
    p.setNimbrelRenderer(renderer.get());
    p.camera = camera;
    return p;
}

void expectMatrixNear(const Matrix& got, const Matrix& want, double tolerance)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(got(r, c), want(r, c), tolerance * std::max(1.0, std::fabs(want(r, c))))
                << "element (" << r << ", " << c << ")";
}

// The node draws through the camera's own film matrix (the depth range kept
// by the far plane) on a copy of the camera whose planes hug the geometry
// with a 2 % margin; a partition reaching behind the camera keeps its near
// plane at 0.1 or farther. With near or far cropping on, the fades widen the
// planes within the camera's own, and a near fade reaching past the
// geometry's nearest distance gives the camera's own near plane. An
// orthographic camera keeps its planes. The camera itself is left alone.
TEST_F(VxSolidRendererImageSourceGL, APerspectiveNearPlaneStaysAtATenthOrFarther)
{
    struct Case {
        const char* what;
        double angle;
        bool crop;
        double nearFade, farFade;
        double nearZ, farZ; // eye depths of the slope's two edges
        double nearPlane, farPlane;
    };
    const Case cases[] = {
        {"in front of the camera", 40, false, 0, 0, -20, -50, 19.6, 51},
        {"reaching behind the camera", 40, false, 0, 0, 10, -50, 0.1, 51},
        {"cropped, fades within the planes", 40, true, 5, 20, -20, -50, 14.6, 71},
        {"cropped, a near fade past the nearest point", 40, true, 25, 0, -20, -50, 2, 51},
        {"cropped, a far fade past the far plane", 40, true, 0, 600, -20, -50, 19.6, 500},
        {"orthographic", 0, false, 0, 0, -20, -50, 2, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VxSimpleCamera camera;
        camera.setAngleOfView(c.angle);
        camera.setNearPlane(2);
        camera.setFarPlane(500);
        camera.setCrop(c.crop);
        camera.setNearPlaneFade(c.nearFade);
        camera.setFarPlaneFade(c.farFade);
        const double shift = camera.worldToEyeMatrix().transform(KWVector4<double>(0, 0, 0, 1)).z;
        VxSolidRendererImageSource source;
        source.setScene(slopeScene(c.nearZ - shift, c.farZ - shift));
        NBRef<NBRenderer> renderer = NBRef<NBRenderer>(NBMakeRef<NBGLRenderer>());
        const VxRenderParameters p = glParameters(renderer, &camera);
        Matrix pixel;
        VxAgent agent(p, &pixel, true);
        NBRef<NBNode> node = source.getNimbrel(agent);
        auto* solid = dynamic_cast<VxNbSolidRendererNode*>(node.get());
        ASSERT_NE(solid, nullptr);
        VxSimpleCamera fitted(camera);
        fitted.setNearPlane(c.nearPlane);
        fitted.setFarPlane(c.farPlane);
        expectMatrixNear(solid->projection, fitted.eyeToFilmMatrixRespectFarDepth(), 1e-5);
        EXPECT_EQ(camera.getNearPlane(), 2) << "the camera keeps its planes";
        EXPECT_EQ(camera.getFarPlane(), 500);
    }
}

// The node takes the pass the agent draws (a reflection or not), the
// camera's fade points ((1, 0, 0) twice for a pair it has not got), the
// depth of field on the fitted camera's film matrix, and in a light's
// shadow pass draws casters only, without shadow maps of its own.
TEST_F(VxSolidRendererImageSourceGL, TheNodeTakesThePassTheFadesAndTheDepthOfFieldOfTheRender)
{
    VxSimpleCamera camera;
    camera.setAngleOfView(40);
    camera.setNearPlane(2);
    camera.setFarPlane(500);
    camera.setApplyDOF(true);
    camera.setAperture(3);
    camera.setFarCrop(true);
    camera.setNearPlaneFade(4);
    camera.setFarPlaneFade(6);
    const double shift = camera.worldToEyeMatrix().transform(KWVector4<double>(0, 0, 0, 1)).z;
    VxSolidRendererImageSource source;
    source.setScene(slopeScene(-20 - shift, -50 - shift));
    source.setShadowSetting(3);
    NBRef<NBRenderer> renderer = NBRef<NBRenderer>(NBMakeRef<NBGLRenderer>());
    VxRenderParameters p = glParameters(renderer, &camera);
    Matrix pixel;
    VxAgent agent(p, &pixel, true);
    EXPECT_FALSE(agent.reflectionPass) << "an agent made from render parameters";
    agent.reflectionPass = true;
    VxAgent child(&source, &agent);
    EXPECT_TRUE(child.reflectionPass) << "handed from agent to agent";

    NBRef<NBNode> node = source.getNimbrel(agent);
    auto* solid = dynamic_cast<VxNbSolidRendererNode*>(node.get());
    ASSERT_NE(solid, nullptr);
    EXPECT_TRUE(solid->reflectionPass);
    // The fade points of the camera as fitted to the slope (the fades
    // widening its planes).
    VxSimpleCamera fitted(camera);
    fitted.setNearPlane(19.6 - 4);
    fitted.setFarPlane(51 + 6);
    KWVector3<double> a, b, c, d;
    ASSERT_TRUE(fitted.getNearFadePoints(a, b));
    ASSERT_TRUE(fitted.getFarFadePoints(c, d));
    const double want[12] = {a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z, d.x, d.y, d.z};
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(solid->fadePlanes.values[i], want[i], 1e-4) << i;
    EXPECT_EQ(solid->mode, 0);
    EXPECT_EQ(solid->shadowSetting, 3);
    ASSERT_TRUE(solid->dof.apply);
    EXPECT_FLOAT_EQ(solid->dof.aperture, 3.0f);
    expectMatrixNear(solid->dof.projection, solid->projection, 1e-12);
    expectMatrixNear(solid->dof.projection, fitted.eyeToFilmMatrixRespectFarDepth(), 1e-5);
    // The camera's internal parameters, as the fitted copy gives them.
    VxCamera::CameraInternalParams internal;
    fitted.getCameraInternalParams(internal);
    EXPECT_GT(internal.verticalAngleOfView, 0.0);
    EXPECT_DOUBLE_EQ(solid->cameraInfo.aspect, internal.aspect);
    EXPECT_DOUBLE_EQ(solid->cameraInfo.verticalAngleOfView, internal.verticalAngleOfView);
    EXPECT_DOUBLE_EQ(solid->cameraInfo.filmWidth, internal.filmWidth);
    EXPECT_DOUBLE_EQ(solid->cameraInfo.filmHeight, internal.filmHeight);
    expectMatrixNear(solid->cameraInfo.clipToFilm, internal.clipToFilm, 1e-12);

    // An orthographic light's view: no fade planes, casters only, and the
    // model-view loses its depth translation.
    VxSimpleCamera light;
    light.setAngleOfView(0);
    light.setTranslation(KWVector3<double>(1, 2, 30));
    p.camera = &light;
    p.shadowPass = true;
    VxAgent pass(p, &pixel, true);
    node = source.getNimbrel(pass);
    solid = dynamic_cast<VxNbSolidRendererNode*>(node.get());
    ASSERT_NE(solid, nullptr);
    EXPECT_FALSE(solid->reflectionPass);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(solid->fadePlanes.values[i], i % 3 == 0 ? 1.0 : 0.0) << i;
    EXPECT_EQ(solid->mode, 1);
    EXPECT_EQ(solid->shadowSetting, 0);
    EXPECT_EQ(solid->cameraInfo.verticalAngleOfView, 0.0) << "an orthographic light's view";
    EXPECT_DOUBLE_EQ(solid->cameraInfo.filmWidth, light.getEyeFilmback().x) << "the light's own film";
    const Matrix view = light.worldToEyeMatrix();
    ASSERT_NE(view(2, 3), 0.0);
    EXPECT_EQ(solid->modelView(2, 3), 0.0);
    EXPECT_EQ(solid->modelView(0, 3), view(0, 3));
}

// The placement's affine part is drawn by the node itself, through its pixel
// transform; only a perspective remainder is left to a transform of the
// node's picture. An identity placement changes nothing.
TEST_F(VxSolidRendererImageSourceGL, ThePlacementsAffinePartIsDrawnByTheNode)
{
    VxSimpleCamera camera;
    camera.setAngleOfView(40);
    const double shift = camera.worldToEyeMatrix().transform(KWVector4<double>(0, 0, 0, 1)).z;
    Matrix affine;
    affine(0, 0) = 2;
    affine(1, 1) = 3;
    affine(0, 3) = 10;
    affine(1, 3) = -4;
    Matrix perspective = affine;
    perspective(3, 0) = 0.01;
    struct Case {
        const char* what;
        Matrix placement;
        bool transformed;
        Matrix pixel; // the node's, the agent's being the identity
    };
    const Case cases[] = {
        {"identity", Matrix(), false, Matrix()},
        {"affine", affine, false, affine},
        {"perspective", perspective, true, affine},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VxSolidRendererImageSource source;
        source.setScene(slopeScene(-20 - shift, -50 - shift));
        source.setSceneTransform(c.placement);
        NBRef<NBRenderer> renderer = NBRef<NBRenderer>(NBMakeRef<NBGLRenderer>());
        const VxRenderParameters p = glParameters(renderer, &camera);
        Matrix pixel;
        VxAgent agent(p, &pixel, true);
        NBRef<NBNode> node = source.getNimbrel(agent);
        ASSERT_TRUE(node);
        auto* solid = dynamic_cast<VxNbSolidRendererNode*>(node.get());
        if (c.transformed) {
            EXPECT_EQ(solid, nullptr) << "a transform of the picture";
            solid = dynamic_cast<VxNbSolidRendererNode*>(node->GetInput(0));
        }
        ASSERT_NE(solid, nullptr);
        expectMatrixNear(solid->pixelTransform(), c.pixel, 1e-12);
    }
}

TEST_F(VxSolidRendererImageSourceGL, RendererLoggingPrintsThePartitionOnEveryPull)
{
    KWPtr<VxGroup> root(new VxGroup());
    root->addChild(material(1, 0, 0));
    root->addChild(square(0));
    VxSolidRendererImageSource source;
    source.setScene(KWPtr<VxSceneObject>(root));
    for (const bool logging : {false, true}) {
        SCOPED_TRACE(logging ? "logging" : "quiet");
        NBRef<NBRenderer> renderer = NBRef<NBRenderer>(NBMakeRef<NBGLRenderer>());
        VxRenderParameters p(KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709), 1.0f);
        p.setNimbrelRenderer(renderer.get());
        p.getRenderingTechnology().setLogVantrix(logging);
        Matrix pixel;
        VxAgent agent(p, &pixel, true);
        testing::internal::CaptureStderr();
        const NBRef<NBNode> node = source.getNimbrel(agent);
        const std::string printed = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(node);
        EXPECT_EQ(printed.find("----- VxSolidRendererImageSource: scene graph -----\n") == 0, logging) << printed;
        EXPECT_EQ(printed.find("Active camera\n") != std::string::npos, logging) << printed;
    }
}

/// A solid whose drawing fails.
class ThrowingSolid : public VxSolid {
public:
    void localBoundingBox(KWBox<double>& box) const override { box = KWBox<double>(0, 20, 0, 20, -1, 1); }
    VxRayHit cast(const KWRay3<double>&, VxSceneInstance*) override { return VxRayHit(); }
    void draw(VxContext&) override { KW_THROW(KWException, "the solid could not be drawn"); }
};

/// A processor render of the node into a kWidth x kHeight picture; empty
/// when the render fails.
std::vector<unsigned char> renderOnTheProcessor(const NBRef<NBNode>& node)
{
    NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
    std::vector<unsigned char> pixels(static_cast<std::size_t>(kWidth * kHeight * 4));
    NBRendererOutput o;
    o.node = node;
    o.rect = NBRectMake4i(0, 0, kWidth, kHeight);
    o.format = kNBFormatRGBA8;
    o.bitmap = NBMakeRef<NBBitmap>(pixels.data(), kWidth * 4, o.rect, kNBFormatRGBA8);
    return cpu->RenderNode(o) == 0 ? pixels : std::vector<unsigned char>();
}

TEST_F(VxSolidRendererImageSourceGL, AProcessorRenderThatFailsFailsTheRenderAndGivesTheContextBack)
{
    KWPtr<VxGroup> root(new VxGroup());
    root->addChild(material(1, 0, 0));
    root->addChild(KWPtr<VxSceneObject>(KWMakePtr<ThrowingSolid>()));
    VxSolidRendererImageSource source;
    source.setScene(KWPtr<VxSceneObject>(root));
    NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
    VxRenderParameters p(KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709), 1.0f);
    p.setNimbrelRenderer(cpu.get());
    p.getRenderingTechnology().setIsCPU(true);
    Matrix pixel;
    VxAgent agent(p, &pixel, true);
    Rasterine::Context* before = Rasterine::currentContext();
    // The picture is drawn when the render reads it: the render fails
    // (never an empty picture taken for the partition's).
    const NBRef<NBNode> failing = source.getNimbrel(agent);
    ASSERT_TRUE(failing);
    EXPECT_TRUE(renderOnTheProcessor(failing).empty());
    EXPECT_TRUE(renderOnTheProcessor(failing).empty()) << "a failed picture fails every read";
    EXPECT_EQ(Rasterine::currentContext(), before);
    // The agent's parameters are the processor's again, and the next pull
    // of a sound partition renders.
    EXPECT_TRUE(p.getRenderingTechnology().getIsCPU());
    root->removeChild(1);
    root->addChild(square(0));
    EXPECT_FALSE(renderOnTheProcessor(source.getNimbrel(agent)).empty());
}


TEST_F(VxSolidRendererImageSourceGL, AProcessorPictureIsDrawnOnlyWhenARenderReadsItAndThenOnce)
{
    // A pull makes a picture for every pass (the shadow passes' maps among
    // them) while a frame may read none of some: those cost no drawing.
    KWPtr<VxGroup> root(new VxGroup());
    VxLight ambient;
    ambient.type = VxLight::kAmbient;
    root->addChild(KWPtr<VxSceneObject>(KWMakePtr<VxLight>(ambient)));
    root->addChild(material(0, 1, 0));
    root->addChild(square(40));
    VxSolidRendererImageSource source;
    source.setScene(KWPtr<VxSceneObject>(root));
    NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
    VxRenderParameters p(KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709), 1.0f);
    p.setNimbrelRenderer(cpu.get());
    p.getRenderingTechnology().setIsCPU(true);
    Matrix pixel;
    VxAgent agent(p, &pixel, true);

    const std::uint64_t start = VxSolidRendererImageSource::getProcessorPixelsDrawn();
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(source.getNimbrel(agent));
    EXPECT_EQ(VxSolidRendererImageSource::getProcessorPixelsDrawn(), start) << "pictures no render read";

    const NBRef<NBNode> picture = source.getNimbrel(agent);
    const std::vector<unsigned char> first = renderOnTheProcessor(picture);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(channelsAt(first, 50, 15), "g");
    const std::uint64_t drawn = VxSolidRendererImageSource::getProcessorPixelsDrawn() - start;
    // The square's domain (with the solid renderer's padding), never the frame's.
    EXPECT_GE(drawn, 20u * 20u);
    EXPECT_LT(drawn, static_cast<std::uint64_t>(kWidth) * kHeight);
    EXPECT_EQ(renderOnTheProcessor(picture), first);
    EXPECT_EQ(VxSolidRendererImageSource::getProcessorPixelsDrawn() - start, drawn) << "read again: drawn once";
}


TEST_F(VxSolidRendererImageSourceGL, TwoWorkersRenderPartitionsOnTheProcessorSideBySide)
{
    // Each worker pulls and renders its own partition on the processor;
    // they share the borrowed GL context one at a time, and each picture is
    // the one a lone render makes.
    auto scene = [](double r, double g, double b) {
        KWPtr<VxGroup> root(new VxGroup());
        VxLight ambient;
        ambient.type = VxLight::kAmbient;
        root->addChild(KWPtr<VxSceneObject>(KWMakePtr<VxLight>(ambient)));
        root->addChild(material(r, g, b));
        root->addChild(square(40));
        return root;
    };
    auto render = [](const KWPtr<VxGroup>& root) {
        VxSolidRendererImageSource source;
        source.setScene(KWPtr<VxSceneObject>(root));
        NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
        VxRenderParameters p(KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709), 1.0f);
        p.setNimbrelRenderer(cpu.get());
        p.getRenderingTechnology().setIsCPU(true);
        Matrix pixel;
        VxAgent agent(p, &pixel, true);
        std::vector<unsigned char> pixels(static_cast<std::size_t>(kWidth * kHeight * 4));
        NBRendererOutput o;
        o.node = source.getNimbrel(agent);
        o.rect = NBRectMake4i(0, 0, kWidth, kHeight);
        o.format = kNBFormatRGBA8;
        o.bitmap = NBMakeRef<NBBitmap>(pixels.data(), kWidth * 4, o.rect, kNBFormatRGBA8);
        return cpu->RenderNode(o) == 0 ? pixels : std::vector<unsigned char>();
    };
    const KWPtr<VxGroup> red = scene(1, 0, 0), blue = scene(0, 0, 1);
    const std::vector<unsigned char> redAlone = render(red), blueAlone = render(blue);
    ASSERT_FALSE(redAlone.empty());
    EXPECT_EQ(channelsAt(redAlone, 50, 15), "r");
    EXPECT_EQ(channelsAt(blueAlone, 50, 15), "b");
    for (int round = 0; round < 4; ++round) {
        std::vector<unsigned char> a, b;
        std::thread first([&] { a = render(red); });
        std::thread second([&] { b = render(blue); });
        first.join();
        second.join();
        EXPECT_EQ(a, redAlone) << round;
        EXPECT_EQ(b, blueAlone) << round;
    }
}


} // namespace vxsolidrendererimagesource_test
