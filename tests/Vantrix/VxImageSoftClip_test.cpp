// The soft clip: where an extent lies against the fade, the table of shader
// uniforms (also grown from two threads), and the reflection filter's pulls.

#include "VxAgentTestSupport.h"
#include "VxNodeTestSupport.h"

#include <Vantrix/VxImageReflection.h>
#include <Vantrix/VxImageSoftClip.h>
#include <Vantrix/VxSoftClipInfo.h>
#include <nimbrel/nodes/NBReflectionClip.h>

#include "Shading/ShadingGLSupport.h"

#include <Vantrix/VxMaterial.h>
#include <Vantrix/Shading/YDNode.h>
#include <Vantrix/Shading/YDProgram.h>
#include <Vantrix/VxGL.h>
#include <Vantrix/VxGLState.h>

#include <rasterine/Framebuffer.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

#include <support/GLTestContext.h>

#include <kernwell/KWHashWriteStream.h>

#include <thread>

namespace {

using namespace vxagenttest;

// First in the file: the table is process-wide and these numbers hold for
// a fresh one.
TEST(VxSoftClipInfo, GrowsAndStaysPutAcrossThreads)
{
    VxSoftClipInfo::get(0);
    VxSoftClipInfo::Entry* five = &VxSoftClipInfo::get(5);
    EXPECT_EQ(VxSoftClipInfo::count(), 6);
    EXPECT_EQ(VxSoftClipInfo::capacity(), 13);
    EXPECT_EQ(five->exponentName, "softClip_5_exponent");

    auto worker = [](int first) {
        KWPtr<VxImageSoftClip> clip(new VxImageSoftClip(KWVector3<double>(0, 0, 0), KWVector3<double>(0, 0, 4), 1.0));
        for (int i = first; i < 40; i += 2)
            clip->setUniforms(i);
    };
    std::thread a(worker, 0), b(worker, 1);
    a.join();
    b.join();
    EXPECT_EQ(VxSoftClipInfo::count(), 40);
    EXPECT_EQ(&VxSoftClipInfo::get(5), five); // entries never move
    EXPECT_EQ(VxSoftClipInfo::load(39).end, 4.0f);
    EXPECT_EQ(VxSoftClipInfo::load(39).plane[2], 1.0f);
}

// Without a current context a thread writes uniform values into a table of
// its own, never into one it shares with other such threads.
TEST(VxSoftClipInfo, ThreadsWithoutAContextKeepUniformTablesOfTheirOwn)
{
    ASSERT_EQ(VxGLState::getCurrentContext(), nullptr);
    Tintwork::UniformData& mine = Tintwork::UniformData::getCurrentContextUniformData();
    const std::size_t before = mine.values.size();
    std::thread other([&] {
        Tintwork::UniformData& own = Tintwork::UniformData::getCurrentContextUniformData();
        EXPECT_NE(&own, &mine);
        KWPtr<VxImageSoftClip> clip(new VxImageSoftClip(KWVector3<double>(0, 0, 0), KWVector3<double>(0, 0, 4), 1.0));
        clip->setUniforms(0);
        EXPECT_EQ(&Tintwork::UniformData::getCurrentContextUniformData(), &own) << "one table for the thread";
        EXPECT_EQ(own.values.size(), 3u) << "the plane, the end distance and the exponent";
    });
    other.join();
    EXPECT_EQ(mine.values.size(), before) << "the other thread's values stay in its table";
}

struct Clipped {
    KWPtr<RecordingSource> input{new RecordingSource()};
    KWPtr<VxImageSoftClip> clip{new VxImageSoftClip(KWVector3<double>(0, 0, 0), KWVector3<double>(100, 0, 0), 1.0)};
    NBRef<NBNode> pull(int x0, int x1)
    {
        input->node = box(x0, 0, x1, 10);
        clip->setInput(input.get());
        VxRenderParameters p;
        NBRef<NBCPURenderer> cpu = NBMakeRef<NBCPURenderer>();
        p.setNimbrelRenderer(cpu.get()); // the extent is the input's domain
        VxAgent root(p, true);
        return root.getNimbrel(clip.get());
    }
};

TEST(VxImageSoftClip, DispositionOfTheExtent)
{
    Clipped c;
    NBRef<NBNode> beyond = c.pull(200, 300);
    ASSERT_TRUE(beyond);
    EXPECT_EQ(treeText(beyond.get()).find("VxNbSoftClip"), std::string::npos) << treeText(beyond.get());
    EXPECT_FALSE(c.pull(-300, -200)); // all before the begin: clipped away
    NBRef<NBNode> straddling = c.pull(-50, 150);
    ASSERT_TRUE(straddling);
    EXPECT_NE(treeText(straddling.get()).find("VxNbSoftClipShader"), std::string::npos) << treeText(straddling.get());
    const vxnodetest::Pixels out = vxnodetest::renderPixelsCPU(straddling.get(), NBRectMake4i(-50, 0, 150, 10));
    EXPECT_EQ(out.at(-10, 5).w, 0.0f);
    EXPECT_NEAR(out.at(50, 5).w, 0.505f, 0.01f);
    EXPECT_EQ(out.at(120, 5).w, 1.0f);

    c.clip->falloffExponent = 2.0; // other exponents fade through the library's clip node
    NBRef<NBNode> curved = c.pull(-50, 150);
    ASSERT_TRUE(curved);
    EXPECT_NE(treeText(curved.get()).find("NBReflectionClip"), std::string::npos) << treeText(curved.get());
    // ... with the same direction: (x / 100)^2 from begin to end.
    const vxnodetest::Pixels bent = vxnodetest::renderPixelsCPU(curved.get(), NBRectMake4i(-50, 0, 150, 10));
    for (int x : {-10, 0, 25, 50, 75, 99, 120}) {
        const double t = std::clamp((x + 0.5) / 100.0, 0.0, 1.0);
        EXPECT_NEAR(bent.at(x, 5).w, t * t, 0.01) << x;
    }
}

TEST(VxImageSoftClip, OtherExponentsHandTheClipRowsZeroAndThree)
{
    // From x = 20 to x = 70: row 0 of the clip matrix is (1/50, 0, 0, -20/50),
    // row 3 (0, 0, 0, 1); the clip node gets them as (m0, m1, 0, m3).
    Clipped c;
    c.clip->begin = KWVector3<double>(20, 0, 0);
    c.clip->end = KWVector3<double>(70, 0, 0);
    c.clip->falloffExponent = 3.0;
    NBRef<NBNode> n = c.pull(0, 100);
    auto* clip = dynamic_cast<NBReflectionClip*>(n.get());
    ASSERT_TRUE(clip) << treeText(n.get());
    struct Row {
        int index;
        NBVec4f want;
    } rows[] = {{0, {0.02f, 0, 0, -0.4f}}, {1, {0, 0, 0, 1}}, {2, {3, 3, 3, 3}}};
    for (const Row& r : rows) {
        float got[4];
        ASSERT_EQ(clip->GetParameter(r.index, got), 0) << r.index;
        EXPECT_NEAR(got[0], r.want.x, 1e-6) << r.index;
        EXPECT_NEAR(got[1], r.want.y, 1e-6) << r.index;
        EXPECT_NEAR(got[2], r.want.z, 1e-6) << r.index;
        EXPECT_NEAR(got[3], r.want.w, 1e-6) << r.index;
    }
    const vxnodetest::Pixels out = vxnodetest::renderPixelsCPU(n.get(), NBRectMake4i(0, 0, 100, 10));
    for (int x : {5, 19, 20, 33, 45, 69, 70, 90}) {
        const double t = std::clamp((x + 0.5 - 20) / 50.0, 0.0, 1.0);
        EXPECT_NEAR(out.at(x, 5).w, t * t * t, 1e-5) << x;
    }
}

TEST(VxImageSoftClip, MaterialPart)
{
    KWPtr<VxImageSoftClip> clip(new VxImageSoftClip(KWVector3<double>(1, 2, 3), KWVector3<double>(1, 2, 3), 2.0));
    KWPtr<VxMaterialFilter> m = clip->materialFilter();
    EXPECT_EQ(static_cast<VxMaterialFilter*>(clip.get()), m.get());
    EXPECT_FALSE(clip->applyInFilmSpace());
    // begin equal to end: the distance counts as 1.
    clip->setUniforms(2);
    const VxSoftClipInfo::Entry e = VxSoftClipInfo::load(2);
    EXPECT_EQ(e.planeName, "softClip_2_plane");
    EXPECT_EQ(e.end, 0.0f);
    EXPECT_EQ(e.exponent, 2.0f);
}

TEST(VxImageSoftClip, ShadingExpressionFadesByWorldPosition)
{
    KWPtr<VxImageSoftClip> clip(new VxImageSoftClip(KWVector3<double>(0, 0, 0), KWVector3<double>(0, 0, 4), 1.5));
    const Tintwork::VarT<Tintwork::Node> color(new Tintwork::UniformNode("baseColor", Tintwork::TypeFloat,
                                                                          Tintwork::ShapeVec4,
                                                                          Tintwork::ParameterDomain::material));
    const Tintwork::VarT<Tintwork::Node> faded = clip->eval(3, color);
    ASSERT_TRUE(faded);
    EXPECT_EQ(faded->shape, Tintwork::ShapeVec4);
    const std::string text = faded->repr().str();
    for (const char* part : {"softClip_3_plane", "softClip_3_end", "softClip_3_exponent", "rootMatrix",
                             "modelMatrix", "gl_Vertex", "fwidth", "smoothstep", "step", "pow",
                             "baseColor"})
        EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
    // The smoothstep is guarded: equal edges take the step at the plane.
    EXPECT_NE(text.find("?"), std::string::npos) << text;
}

class VxImageSoftClipGL : public plexa::test::GLContextTest {
protected:
    /// The soft clip's expression over opaque white, drawn over the quad
    /// (world x from −1 to 1 across the eight columns) with the uniforms its
    /// setUniforms stores for position 6.
    void drawFade(const VxImageSoftClip& clip, std::vector<float>& pixels)
    {
        using namespace Tintwork;
        clip.setUniforms(6);
        const VxSoftClipInfo::Entry e = VxSoftClipInfo::load(6);
        KWPtr<Program> program(new Program());
        // A uniform colour: a constant one would fold away with the product.
        const VarT<Node> white = Uniform("softClipTestColor", TypeFloat, ShapeVec4, ParameterDomain::material);
        program->fragmentProgram.gl_FragColor = clip.eval(6, white);
        Rasterine::GL gl;
        plexa::test::OffscreenTarget target(gl, shadingtest::kWidth, shadingtest::kHeight, shadingtest::kRGBA32F);
        target.bind(gl);
        gl.clearColor(0.25f, 0.25f, 0.25f, 0.25f);
        gl.clear(Rasterine::GLenums::kColorBufferBit | Rasterine::GLenums::kDepthBufferBit);
        VxGL().useProgram(program.get());
        // The matrices' product is worked out on the processor.
        UniformWorkspace* ws = program->getUniformWorkspace();
        ASSERT_TRUE(ws);
        const Value identity =
            shadingtest::floatValue(ShapeMat4, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
        ws->set(dynamic_cast<UniformNode*>(VxMaterial::rootMatrix().get()), identity);
        ws->set(dynamic_cast<UniformNode*>(VxMaterial::modelMatrix().get()), identity);
        auto set = [ws](const VarT<Node>& u, const Value& v) { ws->set(dynamic_cast<UniformNode*>(u.get()), v); };
        set(white, shadingtest::floatValue(ShapeVec4, {1, 1, 1, 1}));
        set(VxImageSoftClip::shadingUniform(6, 0),
            shadingtest::floatValue(ShapeVec4, {e.plane[0], e.plane[1], e.plane[2], e.plane[3]}));
        set(VxImageSoftClip::shadingUniform(6, 1), shadingtest::floatValue(ShapeScalar, {e.end}));
        set(VxImageSoftClip::shadingUniform(6, 2), shadingtest::floatValue(ShapeScalar, {e.exponent}));
        ws->computeAllOutputs();
        ws->sendChangedUniforms();
        shadingtest::drawQuad(gl);
        VxGL().useProgram(nullptr);
        gl.useProgram(0);
        pixels = target.readRGBA(gl);
        Rasterine::Framebuffer::unbind(gl);
        EXPECT_EQ(gl.getError(), 0u);
    }
};

TEST_F(VxImageSoftClipGL, FadesAlongTheDirection)
{
    // Fully clipped before x = 0, visible beyond x = 0.5; the fade widens by
    // one pixel's step (0.25) at both ends.
    VxImageSoftClip clip(KWVector3<double>(0, 0, 0), KWVector3<double>(0.5, 0, 0), 1.0);
    std::vector<float> px;
    drawFade(clip, px);
    ASSERT_EQ(px.size(), 4u * shadingtest::kWidth * shadingtest::kHeight);
    auto alpha = [&px](int i) { return px[4 * (2 * shadingtest::kWidth + i) + 3]; };
    auto smooth = [](double t) { return t * t * (3 - 2 * t); };
    EXPECT_NEAR(alpha(0), 0.0f, 1e-5f);
    EXPECT_NEAR(alpha(2), 0.0f, 1e-5f); // x = −0.375
    EXPECT_NEAR(alpha(3), smooth(0.125), 1e-3);  // x = −0.125
    EXPECT_NEAR(alpha(4), smooth(0.375), 1e-3);  // x = 0.125
    EXPECT_NEAR(alpha(7), 1.0f, 1e-5f);
}

TEST_F(VxImageSoftClipGL, EqualEndsStepWithoutUndefinedValues)
{
    // begin on end: the plane is zero, so every fragment lies on it and the
    // step keeps it; smoothstep with equal edges would be undefined.
    VxImageSoftClip clip(KWVector3<double>(0.5, 0, 0), KWVector3<double>(0.5, 0, 0), 1.0);
    std::vector<float> px;
    drawFade(clip, px);
    ASSERT_EQ(px.size(), 4u * shadingtest::kWidth * shadingtest::kHeight);
    for (std::size_t i = 0; i < px.size(); ++i)
        ASSERT_EQ(px[i], 1.0f) << i;
}

TEST(VxImageReflection, PullsBothInputs)
{
    VxRenderParameters p;
    VxAgent root(p, true);
    KWPtr<RecordingSource> layer(new RecordingSource());
    layer->node = NBRef<NBNode>(new NBSolidColor(0, 0, 0, 1));
    KWPtr<VxImageReflection> reflection(new VxImageReflection());
    reflection->setInput(layer.get());
    NBRef<NBNode> alone = root.getNimbrel(reflection.get());
    ASSERT_TRUE(alone);
    EXPECT_EQ(treeText(alone.get()).find("VxNbReflection"), std::string::npos); // no reflection input: the layer

    KWPtr<RecordingSource> mirrored(new RecordingSource());
    mirrored->node = NBRef<NBNode>(new NBSolidColor(1, 1, 1, 1));
    reflection->setReflectionInput(mirrored.get());
    NBRef<NBNode> mixed = root.getNimbrel(reflection.get());
    ASSERT_TRUE(mixed);
    EXPECT_EQ(vxnodetest::px(vxnodetest::renderPixelsCPU(mixed.get(), NBRectMake4i(0, 0, 1, 1)).at(0, 0)),
              "(0.5000, 0.5000, 0.5000, 1.0000)");

    // A multiply-style mode keeps exactly the layer's alpha.
    layer->node = NBRef<NBNode>(new NBSolidColor(0.2f, 0.2f, 0.2f, 0.4f));
    reflection->setBlendMode(static_cast<KWBlendMode>(5));
    NBRef<NBNode> blended = root.getNimbrel(reflection.get());
    ASSERT_TRUE(blended);
    EXPECT_NE(treeText(blended.get()).find("VxNbLimit"), std::string::npos);
    EXPECT_NEAR(vxnodetest::renderPixelsCPU(blended.get(), NBRectMake4i(0, 0, 1, 1)).at(0, 0).w, 0.4f, 1e-5f);
}

} // namespace
