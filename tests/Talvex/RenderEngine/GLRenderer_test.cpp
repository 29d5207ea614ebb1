// The scene renderer: motion-blur sampling, fields, the 3D world stage, the
// desperation count, aborts, and golden frames of a test element rendered on
// the processor and with GL.
//
// Golden frames live in tests/data/Talvex/RenderEngine; every channel may
// differ by at most 2/255. PLEXA_UPDATE_GOLDEN=1 writes them afresh.

#include "../CompositorObject/ElementTestSupport.h"

#include <Talvex/CompositorObject/QVElement.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/GLRenderer.h>
#include <Talvex/RenderEngine/QVProcessControl.h>
#include <Talvex/RenderEngine/QVRenderGraphState.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxGeode.h>
#include <Vantrix/VxGraphBuilder.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxImageSource.h>
#include <Vantrix/VxSimpleCamera.h>

#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWException.h>
#include <kernwell/KWURL.h>

#include <nimbrel/core/NBRenderer.h>
#include <nimbrel/nodes/NBCrop.h>
#include <nimbrel/nodes/NBGradient.h>

#include <pictora/RSNimbrel.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <atomic>
#include <array>
#include <functional>
#include <vector>

namespace glrenderer_test {

using Matrix = KWMatrix44Tmpl<double>;

constexpr int kWidth = 64;
constexpr int kHeight = 36;

/// A w x h grey ramp (transparent black on the left to opaque white on the
/// right) whose start moves right by `shift` pixels; drawn in the plane of
/// its layer with its corner at the layer's origin.
class GradientSource : public VxImageSource {
public:
    GradientSource(int w, int h, float shift) : width(w), height(h), shift(shift)
    {
        setImageSpace(kImageSpaceObject);
    }
    KWPtr<VxImageSource> clone() const override { return KWPtr<VxImageSource>(new GradientSource(*this)); }
    int pixelTransformSupport(const VxRenderParameters&) override { return 0; }
    NBRef<NBNode> getNimbrel(VxAgent&) override
    {
        NBRef<NBNode> gradient(new NBGradient(0));
        gradient->SetParameter(1, shift, 0, 0, 0);
        gradient->SetParameter(2, static_cast<float>(width), 0, 0, 0);
        NBRef<NBNode> crop(new NBCrop(0, 0, width, height));
        crop->SetInput(0, gradient);
        return crop;
    }

private:
    int width, height;
    float shift;
};

/// A world of one geode: a 40 x 20 gradient with its corner at (-20, -10).
KWPtr<VxGroup> gradientWorld(float shift = 0.0f)
{
    KWPtr<VxGeode> geode(new VxGeode(KWPtr<VxImageSource>(new GradientSource(40, 20, shift))));
    Matrix m;
    m[0][3] = -20;
    m[1][3] = -10;
    geode->transform = m;
    KWPtr<VxGroup> world(new VxGroup());
    world->addChild(KWPtr<VxSceneObject>(geode));
    return world;
}

/// A frame camera whose film plane z = 0 shows the 64 x 36 frame centred on
/// the origin.
KWPtr<VxCamera> frameCamera()
{
    KWPtr<VxSimpleCamera> camera(new VxSimpleCamera());
    camera->setCameraModel(kCameraModelFrame);
    camera->setAngleOfView(90);
    camera->setFilmback(KWVector2<double>(kWidth, kHeight));
    return KWPtr<VxCamera>(camera);
}

KWColorSpaceHandle linearSpace()
{
    return KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709);
}

KWColorSpaceHandle sRGB()
{
    return KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kSRGB);
}

class GLRendererTest : public elementtest::ElementFixture {
protected:
    GLRendererTest()
    {
        QVSceneSettings& settings = scene().getSettings();
        settings.width = kWidth;
        settings.height = kHeight;
        settings.frameRate = 30.0;
        settings.ntsc = false;
        settings.fieldRenderingMode = 0;
    }

    /// A frame of the scene at 8 bits, background mode 1 in sRGB (0.2,
    /// 0.4, 0.6), working in linear light and output in sRGB.
    QVRenderParams frameParams(bool cpu, int frame = 0)
    {
        QVRenderParams params;
        params.setWidth(kWidth);
        params.setHeight(kHeight);
        params.setDepth(8);
        params.setNumChannels(4);
        params.setImageType(KWImageAttributes::kImageTypeBitmap);
        params.setImagePixelFormat(KWPixelFormat::kRGBA8);
        params.setWorkingColorSpace(linearSpace());
        params.setOutputColorSpace(sRGB());
        params.setBackgroundMode(1);
        params.setBackgroundColor(KWColor(0.2f, 0.4f, 0.6f, sRGB()));
        VxRenderingTechnology technology = params.getRenderingTechnology();
        technology.setIsCPU(cpu);
        params.setRenderingTechnology(technology);
        params.state.time = scene().getTimeForFrame(frame);
        params.clearHashes();
        return params;
    }

    /// The world rendered into the params' bitmap through the 3D world
    /// stage and the image output, as a scene render does.
    std::shared_ptr<KWBitmap> renderWorld(QVRenderParams& params, const KWPtr<VxGroup>& world)
    {
        GLRenderer renderer;
        NBRef<NBRenderer> nb = RSNimbrel::Instance().acquireRenderer(params.getRenderingTechnology());
        EXPECT_TRUE(nb) << "no image-graph renderer";
        if (!nb)
            return nullptr;
        std::int64_t abort = -1;
        KWColorSpaceHandle out;
        NBRef<NBNode> node = renderer.getSceneNbNodeFromVxWorld(&scene(), scene().getSettings(), params, world,
                                                                nb.get(), 1.0, 0.0, &out, &abort);
        EXPECT_EQ(abort, GLRenderer::kSucceeded);
        EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(out, params.getOutputColorSpace())) << "the node comes in the output colour space";
        std::shared_ptr<KWImage> image = renderer.renderImageFromNode(node, params, nb.get());
        return image ? image->toBitmap() : nullptr;
    }
};

std::string goldenPath(const std::string& name)
{
    return std::string(PLEXA_TEST_DATA_DIR) + "/Talvex/RenderEngine/" + name;
}

void expectGolden(const std::shared_ptr<KWBitmap>& got, const std::string& name, const std::string& what)
{
    ASSERT_TRUE(got) << what << ": no image";
    const std::string path = goldenPath(name);
    if (std::getenv("PLEXA_UPDATE_GOLDEN"))
        KWImageIO::writePNG(*got, KWURL(KWString(path)));
    std::shared_ptr<KWBitmap> want = KWImageIO::readPNG(KWURL(KWString(path)));
    ASSERT_TRUE(want) << path;
    ASSERT_EQ(got->getWidth(), want->getWidth()) << what;
    ASSERT_EQ(got->getHeight(), want->getHeight()) << what;
    int worst = 0, worstX = 0, worstY = 0;
    for (int y = 0; y < got->getHeight(); ++y) {
        const auto* a = static_cast<const unsigned char*>(got->getData()) + y * got->getBytesPerRow();
        const auto* b = static_cast<const unsigned char*>(want->getData()) + y * want->getBytesPerRow();
        for (int i = 0; i < 4 * got->getWidth(); ++i) {
            const int d = std::abs(int(a[i]) - int(b[i]));
            if (d > worst) {
                worst = d;
                worstX = i / 4;
                worstY = y;
            }
        }
    }
    EXPECT_LE(worst, 2) << what << ": worst channel difference at " << worstX << ", " << worstY;
}

std::array<int, 4> pixel(const KWBitmap& bitmap, int x, int y)
{
    const auto* p = static_cast<const unsigned char*>(bitmap.getData()) + y * bitmap.getBytesPerRow() + 4 * x;
    return {p[0], p[1], p[2], p[3]};
}

// ---- Motion blur ------------------------------------------------------------------------------------

TEST_F(GLRendererTest, AnAbortAfterASamplePutsTheTimeBack)
{
    QVProcessControl control;
    control.setProgressHandler([]() -> int { return 1; });
    QVRenderParams params = frameParams(true, 5);
    params.setProcessControl(&control);
    params.setMotionBlur(true);
    params.setMotionBlurSamples(4);
    const CMTime before = params.getTime();
    (void)params.getHash();
    NBRef<NBRenderer> renderer = RSNimbrel::Instance().acquireRenderer(true);
    std::int64_t abort = -1;
    GLRenderer glRenderer;
    NBRef<NBNode> node = glRenderer.getFrameNodeWithMotionBlur(&scene(), params, renderer.get(), &abort);
    EXPECT_FALSE(node);
    EXPECT_EQ(abort, GLRenderer::kAborted);
    EXPECT_EQ(CMTimeCompare(params.getTime(), before), 0) << "the time is put back";
    EXPECT_TRUE(params.getCachedHashWithTime().isZero()) << "and the hash forgotten";
    EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(params.getOutputColorSpace(), sRGB())) << "the output colour space is put back";
    params.setProcessControl(nullptr);
}

TEST_F(GLRendererTest, SampleCountsBelowOneRenderTheFrameOnce)
{
    NBRef<NBRenderer> renderer = RSNimbrel::Instance().acquireRenderer(true);
    GLRenderer glRenderer;
    for (int samples : {1, 0, -5}) {
        QVRenderParams params = frameParams(true, 3);
        params.setMotionBlur(true);
        params.setMotionBlurSamples(samples);
        std::int64_t abort = -1;
        NBRef<NBNode> node = glRenderer.getFrameNodeWithMotionBlur(&scene(), params, renderer.get(), &abort);
        EXPECT_TRUE(node) << samples << " samples: one frame, not an empty blend";
        EXPECT_EQ(abort, GLRenderer::kSucceeded) << samples;
        EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(params.getOutputColorSpace(), sRGB())) << samples;
    }
}

// ---- 3D world stage --------------------------------------------------------------------------------

TEST_F(GLRendererTest, AnInvalidCameraFailsWithItsMessage)
{
    KWPtr<VxGroup> world(new VxGroup());
    QVRenderParams params = frameParams(true);
    NBRef<NBRenderer> renderer = RSNimbrel::Instance().acquireRenderer(true);
    GLRenderer glRenderer;
    std::int64_t abort = 0;

    EXPECT_THROW(glRenderer.getSceneNbNodeFromVxWorld(&scene(), scene().getSettings(), params, world,
                                                      renderer.get(), 1.0, 0.0, nullptr, &abort),
                 KWNullPointerException);

    KWPtr<VxSimpleCamera> camera(new VxSimpleCamera());
    camera->setTranslation(KWVector3<double>(std::numeric_limits<double>::quiet_NaN(), 0, 0));
    params.setCamera(KWPtr<VxCamera>(camera));
    ::testing::internal::CaptureStderr();
    NBRef<NBNode> node = glRenderer.getSceneNbNodeFromVxWorld(&scene(), scene().getSettings(), params, world,
                                                              renderer.get(), 1.0, 0.0, nullptr, &abort);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(node);
    EXPECT_EQ(abort, GLRenderer::kFailed);
    EXPECT_EQ(err, "GLRenderer::renderSingleFrame: error: invalid camera\n");
}

TEST_F(GLRendererTest, ABackgroundIsDrawnOnlyInANonZeroMode)
{
    const struct {
        int mode;
        std::array<int, 4> corner;
    } cases[] = {{1, {51, 102, 153, 255}}, {2, {51, 102, 153, 255}}, {0, {0, 0, 0, 0}}};
    for (const auto& c : cases) {
        QVRenderParams params = frameParams(true);
        params.setCamera(frameCamera());
        params.setBackgroundMode(c.mode);
        std::shared_ptr<KWBitmap> frame = renderWorld(params, KWPtr<VxGroup>(new VxGroup()));
        ASSERT_TRUE(frame) << c.mode;
        const std::array<int, 4> got = pixel(*frame, 3, 3);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(got[i], c.corner[i], 1) << "mode " << c.mode << " channel " << i;
    }
}

// ---- Desperation -------------------------------------------------------------------------------------

TEST_F(GLRendererTest, DesperationCountsScenesWhoseFlagReallyChanges)
{
    QVScene other(nullptr);
    const std::uint32_t base = GLRenderer::getDesperationCount();
    const struct {
        QVScene* scene;
        std::uint64_t estimate;
        bool desperate;
        std::uint32_t count;
    } steps[] = {
        {&scene(), 786432000ull, false, 0},  // exactly the limit is still fine
        {&scene(), 786432001ull, true, 1},
        {&scene(), 900000000ull, true, 1},   // already desperate: no second count
        {&other, 786432001ull, true, 2},
        {&scene(), 1000ull, false, 1},
        {&scene(), 0ull, false, 1},          // already clear: no second decrement
        {nullptr, 786432001ull, true, 1},    // no scene, no bookkeeping
        {&other, 786432000ull, false, 0},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(GLRenderer::checkRenderMemory(s.scene, s.estimate), s.desperate) << s.estimate;
        EXPECT_EQ(GLRenderer::getDesperationCount() - base, s.count) << s.estimate;
        if (s.scene)
            EXPECT_EQ(s.scene->inDesperationMode(), s.desperate);
    }
    EXPECT_EQ(GLRenderer::inDesperationMode(), base != 0);
}

// ---- Golden frames -------------------------------------------------------------------------------------

TEST_F(GLRendererTest, GoldenGradientGeodeOverTheBackground)
{
    for (bool cpu : {true, false}) {
        const std::string what = cpu ? "processor" : "GL";
        if (!cpu)
            ASSERT_TRUE(RSNimbrel::Instance().acquireRenderer(false))
                << "no GL renderer: an OpenGL context (Mesa llvmpipe through EGL) is needed";
        QVRenderParams params = frameParams(cpu);
        params.setCamera(frameCamera());
        std::shared_ptr<KWBitmap> frame = renderWorld(params, gradientWorld());
        expectGolden(frame, "gradient_geode.png", what);
        ASSERT_TRUE(frame);
        // The background sRGB (0.2, 0.4, 0.6) comes out as the bytes it
        // names, though blended in linear light.
        const std::array<int, 4> corner = pixel(*frame, 1, 1);
        EXPECT_NEAR(corner[0], 51, 1) << what;
        EXPECT_NEAR(corner[1], 102, 1) << what;
        EXPECT_NEAR(corner[2], 153, 1) << what;
        EXPECT_EQ(corner[3], 255) << what;
        EXPECT_TRUE(params.getContentRect() == params.getRenderGate()) << what;
    }
}

} // namespace glrenderer_test
