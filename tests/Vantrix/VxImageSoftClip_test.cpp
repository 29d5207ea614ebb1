// The soft clip: where an extent lies against the fade, the table of shader
// uniforms (also grown from two threads), and the reflection filter's pulls.

#include "VxAgentTestSupport.h"
#include "VxNodeTestSupport.h"

#include <Vantrix/VxImageReflection.h>
#include <Vantrix/VxImageSoftClip.h>
#include <Vantrix/VxSoftClipInfo.h>

#include <Vantrix/Shading/YDNode.h>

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
    for (const char* part : {"softClip_3_plane", "softClip_3_end", "softClip_3_exponent", "VxMaterial_rootMatrix",
                             "VxMaterial_modelMatrix", "gl_Vertex", "fwidth", "smoothstep", "step", "pow",
                             "baseColor"})
        EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
    // The smoothstep is guarded: equal edges take the step at the plane.
    EXPECT_NE(text.find("?"), std::string::npos) << text;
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
