// Light and clip-plane shader inputs: records made on demand with their
// numbered names, never moved, shared between threads; and the depth-peel
// calls of the shadow snippet drawn with real GL.

#include "Shading/ShadingGLSupport.h"

#include <Vantrix/VxClipPlaneInfo.h>
#include <Vantrix/VxContext.h>
#include <Vantrix/VxDepthPeelHelper.h>
#include <Vantrix/VxLight.h>
#include <Vantrix/VxLightInfo.h>
#include <Vantrix/VxMaterial.h>
#include <Vantrix/Shading/YDOp.h>
#include <Vantrix/Shading/YDProgram.h>

#include <kernwell/KWException.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>
#include <rasterine/GLConstants.h>

namespace GLe = Rasterine::GLenums;

namespace {

using Var = Tintwork::VarT<Tintwork::Node>;

std::string nameOf(const Tintwork::Uniform& u) { return u->name.str(); }

TEST(VxLightInfo, AskingForAnIDMakesEveryRecordUpToIt)
{
    VxLightInfo& third = VxLightInfo::get(3);
    for (int i = 0; i <= 3; ++i) {
        SCOPED_TRACE(i);
        VxLightInfo& r = VxLightInfo::get(i);
        EXPECT_EQ(r.id, i);
        const std::string n = std::to_string(i);
        EXPECT_EQ(nameOf(r.position), "position_" + n);
        EXPECT_EQ(nameOf(r.ambient), "ambient_" + n);
        EXPECT_EQ(nameOf(r.diffuse), "diffuse_" + n);
        EXPECT_EQ(nameOf(r.specular), "specular_" + n);
        EXPECT_EQ(nameOf(r.eyeToShadow), "eyeToShadow_" + n);
        EXPECT_EQ(nameOf(r.spotCosUmbraCutoff), "spotCosUmbraCutoff_" + n);
        EXPECT_EQ(nameOf(r.spotCosPenumbraCutoff), "spotCosPenumbraCutoff_" + n);
        EXPECT_EQ(nameOf(r.spotDirection), "spotDirection_" + n);
        EXPECT_EQ(nameOf(r.spotExponent), "spotExponent_" + n);
        EXPECT_EQ(nameOf(r.attenuationStartDist), "attenuationStartDist_" + n);
        EXPECT_EQ(nameOf(r.attenuation), "attenuation_" + n);
        EXPECT_EQ(r.position->domain(), Tintwork::ParameterDomain::light);
        EXPECT_EQ(r.jitter, &VxLightInfo::jitterSampler());
    }
    EXPECT_EQ(&VxLightInfo::get(1), &VxLightInfo::get(1));
    EXPECT_EQ(&VxLightInfo::get(3), &third);
    EXPECT_NE(VxLightInfo::get(0).position.get(), VxLightInfo::get(1).position.get());
    EXPECT_THROW(VxLightInfo::get(-1), KWBadIndexException);

    VxLight light;
    light.solidSceneID = 2;
    EXPECT_EQ(&VxLightInfo::setup(light), &VxLightInfo::get(2));
}

TEST(VxClipPlaneInfo, PlanesAreNumberedSceneUniforms)
{
    VxClipPlaneInfo& p2 = VxClipPlaneInfo::get(2);
    EXPECT_EQ(nameOf(p2.plane), "clipPlane_2");
    EXPECT_EQ(nameOf(VxClipPlaneInfo::get(0).plane), "clipPlane_0");
    EXPECT_EQ(p2.plane->domain(), Tintwork::ParameterDomain::scene);
    EXPECT_EQ(p2.plane->shape, Tintwork::ShapeVec4);
    EXPECT_EQ(&VxClipPlaneInfo::get(2), &p2);
    EXPECT_THROW(VxClipPlaneInfo::get(-1), KWBadIndexException);
}

TEST(VxLightInfo, ThreadsGrowingTheListsSeeOneRecordPerNumber)
{
    // Each thread asks for the numbers in its own order; every thread must
    // get the same record for a number, whoever made it.
    constexpr int kThreads = 4;
    constexpr int kCount = 40;
    std::vector<std::vector<const void*>> lights(kThreads), planes(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &lights, &planes] {
            lights[t].resize(kCount);
            planes[t].resize(kCount);
            for (int k = 0; k < kCount; ++k) {
                const int n = 100 + (t % 2 ? kCount - 1 - k : k);
                lights[t][n - 100] = &VxLightInfo::get(n);
                planes[t][n - 100] = &VxClipPlaneInfo::get(n);
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    for (int t = 1; t < kThreads; ++t) {
        EXPECT_EQ(lights[t], lights[0]);
        EXPECT_EQ(planes[t], planes[0]);
    }
    for (int n = 100; n < 100 + kCount; ++n) {
        EXPECT_EQ(VxLightInfo::get(n).id, n);
        EXPECT_EQ(VxClipPlaneInfo::get(n).number, n);
    }
}

TEST(VxContext, HashTakesWhatChangesAProgram)
{
    auto hashOf = [](auto change) {
        VxContext c;
        VxLight light;
        light.type = VxLight::kPoint;
        light.solidSceneID = 0;
        c.lightSet.lights.push_back(light);
        change(c, c.lightSet.lights[0]);
        return c.getHash();
    };
    const KWHash128 base = hashOf([](VxContext&, VxLight&) {});
    struct Case {
        const char* what;
        KWHash128 hash;
        bool same;
    };
    const std::vector<Case> cases = {
        {"model matrix", hashOf([](VxContext& c, VxLight&) { c.transform.rightScale(2, 2, 2); }), true},
        {"soft 0.5", hashOf([](VxContext&, VxLight& l) { l.shadowSoftness = 0.5; }), false},
        {"light ID", hashOf([](VxContext&, VxLight& l) { l.solidSceneID = 1; }), false},
        {"no shadow", hashOf([](VxContext&, VxLight& l) { l.castsShadows = false; }), false},
        {"peel layer 1 of 2", hashOf([](VxContext& c, VxLight&) { c.depthPeel = {2, 1}; }), false},
        {"per-object colour", hashOf([](VxContext& c, VxLight&) { c.perInstance.flag0 = true; }), false},
        {"a light with a size", hashOf([](VxContext&, VxLight& l) { l.radius = 0.1; }), false},
        {"a size below 1e-7 is none", hashOf([](VxContext&, VxLight& l) { l.radius = 1e-8; }), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.hash == base, c.same) << c.what;
    auto peel = [&](int count, int layer) {
        return hashOf([=](VxContext& c, VxLight&) { c.depthPeel = {count, layer}; });
    };
    EXPECT_EQ(peel(2, 1), peel(2, 3));
    EXPECT_NE(peel(2, 1), peel(2, 0));
    auto soft = [&](double s) { return hashOf([=](VxContext&, VxLight& l) { l.shadowSoftness = s; }); };
    EXPECT_EQ(soft(0.5), soft(2.0));
    auto sized = [&](double r) { return hashOf([=](VxContext&, VxLight& l) { l.radius = r; }); };
    EXPECT_EQ(sized(0.1), sized(-2.0)) << "only whether the light has a size";
    auto ambient = [&](bool casts) {
        return hashOf([=](VxContext&, VxLight& l) {
            l.type = VxLight::kAmbient;
            l.castsShadows = casts;
        });
    };
    EXPECT_EQ(ambient(true), ambient(false));
}

class VxDepthPeelGL : public plexa::test::GLContextTest {};

TEST_F(VxDepthPeelGL, PeelAndScreenCoordinateCallTheSnippet)
{
    using namespace shadingtest;
    Rasterine::GL gl;
    // A depth map of 0.5 everywhere: fragments deeper than window depth 0.5
    // (coordinate z above 0) pass the peel.
    Rasterine::TextureHandle depth = Rasterine::TextureHandle::create(gl, {GLe::kTexture2D, 1, 1, kRGBA32F});
    const float half[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    gl.bindTexture(GLe::kTexture2D, depth.getName());
    gl.texSubImage2D(GLe::kTexture2D, 0, 0, 0, 1, 1, GLe::kRGBA, GLe::kFloat, half);
    gl.texParameteri(GLe::kTexture2D, GLe::kTextureMinFilter, GLe::kNearest);
    gl.texParameteri(GLe::kTexture2D, GLe::kTextureMagFilter, GLe::kNearest);
    gl.bindTexture(GLe::kTexture2D, 0);
    VxMaterial::depthPeel().setTexture(static_cast<int>(depth.getName()));

    const Var x(Tintwork::vertex.gl_MultiTexCoord[0].x);
    const Var frag = VxDepthPeelHelper::getScreenFragCoord();
    const Var peel = VxDepthPeelHelper::getPeel(Tintwork::Vec3(Var(0.0), Var(0.0), x * 2.0 - 1.0),
                                                VxMaterial::depthPeel());
    // The peel's depth: the fragment's own (the quad's 0.5) where it is
    // kept, the far plane where it is peeled.
    const Var peelDepth = VxDepthPeelHelper::getPeelDepth(peel);
    KWPtr<Tintwork::Program> program(new Tintwork::Program());
    program->fragmentProgram.gl_FragColor = Tintwork::Vec4(Var(frag.x) / double(kWidth),
                                                           Var(frag.y) / double(kHeight), peel, peelDepth);
    std::vector<float> pixels;
    try {
        pixels = drawProgram(*program);
    } catch (const KWException& e) {
        FAIL() << e.message().toUTF8() << "\n" << program->wholeFragmentShader().str();
    }
    for (int j = 0; j < kHeight; ++j) {
        for (int i = 0; i < kWidth; ++i) {
            const float* p = &pixels[4 * (j * kWidth + i)];
            EXPECT_FLOAT_EQ(p[0], float(pixelX(i))) << i << ", " << j;
            EXPECT_FLOAT_EQ(p[1], float(pixelY(j))) << i << ", " << j;
            EXPECT_EQ(p[2], pixelX(i) > 0.5 ? 1.0f : 0.0f) << i << ", " << j;
            EXPECT_NEAR(p[3], pixelX(i) > 0.5 ? 0.5f : 1.0f, 1e-6) << i << ", " << j;
        }
    }
}

} // namespace
