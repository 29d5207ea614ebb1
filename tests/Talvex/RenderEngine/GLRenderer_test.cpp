// The scene renderer: motion-blur sampling, fields, the 3D world stage, the
// desperation count, aborts, and golden frames of a test element rendered on
// the processor and with GL.
//
// Golden frames live in tests/data/Talvex/RenderEngine, compared as
// support/GoldenImage.h says; PLEXA_UPDATE_GOLDEN=1 writes them afresh.

#include "../CompositorObject/ElementTestSupport.h"
#include "support/GoldenImage.h"

#include <Contourkit/QVShapeEdgeTexture.h>
#include <Talvex/Application/QVProfiler.h>

#include <Talvex/CompositorObject/QVElement.h>

#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/GLRenderer.h>
#include <Talvex/RenderEngine/QVProcessControl.h>
#include <Talvex/RenderEngine/QVRenderGraphState.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVTextureImage.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxGeode.h>
#include <Vantrix/VxGraphBuilder.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxImageSource.h>
#include <Vantrix/VxSimpleCamera.h>

#include <footloom/FLMediaLimits.h>
#include <footloom/FLStillClip.h>
#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColor.h>
#include <kernwell/KWColorGamut.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWException.h>
#include <kernwell/KWURL.h>

#include <nimbrel/core/NBRenderer.h>
#include <nimbrel/nodes/NBCrop.h>
#include <nimbrel/nodes/NBGradient.h>

#include <pictora/RSNimbrel.h>

#include <rasterine/Context.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <rasterine/RSTexture.h>
#include <rasterine/TextureHandle.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <atomic>
#include <array>
#include <functional>
#include <filesystem>
#include <vector>

namespace glrenderer_test {

using Matrix = KWMatrix44Tmpl<double>;

// Drives GLRenderer stage by stage and as a whole, and checks what comes out. Test elements put
// known ramps into a scene and record what their builds were given, so the tests can check what
// the renderer asked for as well as the pixels. renderScene runs a full scene render, while
// renderWorld enters at the 3D world stage with a hand-built world; pixelsOf turns a bitmap or a
// texture into comparable bytes. The desperation count and the profiler are shared by the whole
// process, so tests measure against a starting value and put back what they change.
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
        // Only the start of the ramp takes the shift; its end stays at width. With width 40 and
        // shift 8 the ramp runs from 8 to 40, so it gets steeper over 32 pixels rather than
        // sliding as a whole.
        gradient->SetParameter(1, shift, 0, 0, 0);
        gradient->SetParameter(2, static_cast<float>(width), 0, 0, 0);
        // The crop gives the ramp its w x h extent. Its four arguments are edges (left, bottom,
        // right, top), not a corner and a size, which matters once the corner is not at zero, as
        // in CentredGradientSource.
        NBRef<NBNode> crop(new NBCrop(0, 0, width, height));
        crop->SetInput(0, gradient);
        return crop;
    }

private:
    int width, height;
    float shift;
};

/// A test element that adds one geode: a 40 x 20 gradient at (-20, -10),
/// whose ramp moves right with time (`pixelsPerSecond`). It records the
/// times it is built at.
class GradientElement : public QVElement {
public:
    explicit GradientElement(double pixelsPerSecond = 0.0)
        : QVElement(nullptr, KWString("gradient"), 0), speed(pixelsPerSecond)
    {
    }
    // A copy takes over the speed only. Its records and onBuild start empty, so builds of a copy
    // do not show up in the element a test holds.
    GradientElement(const GradientElement& other, std::uint32_t flags) : QVElement(other, flags), speed(other.speed)
    {
    }
    void getOriginalBounds(KWRect<double>& rect, const QVRenderState&) override
    {
        // Must agree with the size and the translation used in buildRenderGraph. It does not
        // depend on time, because the moving ramp changes the colours inside the rectangle and not
        // its place.
        rect = KWRect<double>(-20, -10, 40, 20);
    }
    void buildRenderGraph(const QVRenderParams& params, VxGraphBuilder& builder, QVRenderGraphState&) override
    {
        {
            // One lock covers the three lists, so entries with the same index come from the same
            // build. Tests read and clear rois and pixelTransforms without the lock, which is
            // sound only while no render is running.
            std::lock_guard<std::mutex> lock(mutex);
            times.push_back(params.getTime());
            rois.push_back(params.getROI());
            pixelTransforms.push_back(params.getPixelTransform());
        }
        // Called after the lock is released: the mutex is not recursive, so a callback that used
        // takeTimes under it would deadlock.
        if (onBuild)
            onBuild();
        // At 240 pixels a second and 30 frames a second, frame 2 is at 2/30 s and gives a shift of
        // 16 pixels.
        const float shift = static_cast<float>(speed * CMTimeGetSeconds(params.getTime()));
        KWPtr<VxGeode> geode(new VxGeode(KWPtr<VxImageSource>(new GradientSource(40, 20, shift))));
        Matrix m;
        // The translation sits in the last column. It moves the source's corner from the origin to
        // (-20, -10), which centres the 40 x 20 image on the origin.
        m[0][3] = -20;
        m[1][3] = -10;
        geode->transform = m;
        builder.add2d(KWPtr<VxSceneObject>(geode));
    }
    // Hands over the times recorded since the last call and leaves the list empty. Tests call it
    // once before a render to drop old entries and once after it to read the new ones.
    std::vector<CMTime> takeTimes()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<CMTime> out;
        out.swap(times);
        return out;
    }

    // Pixels a second by which the start of the ramp moves right; zero makes every frame the same.
    double speed;
    std::mutex mutex;
    std::vector<CMTime> times;
    /// The region of interest and pixel transform of each build.
    std::vector<KWRect<int>> rois;
    std::vector<Matrix> pixelTransforms;
    /// Called at each build, after the records above.
    std::function<void()> onBuild;
};

/// A world of one geode: a 40 x 20 gradient with its corner at (-20, -10).
KWPtr<VxGroup> gradientWorld(float shift = 0.0f)
{
    // Same size and placement as the geode GradientElement adds, but with no element or scene
    // graph behind it, so the world stage can be tested by itself.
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
    // The filmback is given in pixels of the frame, so one unit at z = 0 is one pixel. The 40 x 20
    // ramp centred on the origin therefore covers columns 12 to 51 and rows 8 to 27 of the 64 x 36
    // frame, which leaves the corners to the background.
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

/// The pixels of a rendered image over the params' region of interest: a
/// bitmap as it is, a texture read back through the GL renderer.
std::shared_ptr<KWBitmap> pixelsOf(const std::shared_ptr<KWImage>& image, const QVRenderParams& params)
{
    // The cast of a null image gives null too, so a missing image takes the branch below and comes
    // back as null, not as a crash.
    const auto* texture = dynamic_cast<const QVTextureImage*>(image.get());
    if (!texture)
        return image ? image->toBitmap() : nullptr;
    NBRef<NBRenderer> gl = RSNimbrel::Instance().acquireRenderer(false);
    if (!gl || !texture->getTexture())
        return nullptr;
    const KWRect<int> roi = params.getROI();
    // The texture is placed with its corner at the region's origin. Left at (0, 0), a frame whose
    // region starts elsewhere would be read back shifted or cut off.
    NBRef<NBNode> node =
        RSNimbrel::createTextureNode(texture->getTexture()->getHandle(), gl.get(), KWVector2<int>{roi.x, roi.y}, false);
    if (!node)
        return nullptr;
    // Reads back with the params' own pixel format and output colour space, so the bytes can be
    // compared directly with those of a bitmap render.
    return RSNimbrel::renderNodeToBitmap(gl.get(), node.get(), roi, params.getImagePixelFormat(),
                                         params.getOutputColorSpace(), params.getRenderingTechnology());
}

class GLRendererTest : public elementtest::ElementFixture {
protected:
    GLRendererTest()
    {
        // These settings fix the arithmetic the tests rest on: with a rate of exactly 30 and no
        // NTSC, frame n lies at n/30 s. Fields are off until a test turns them on.
        QVSceneSettings& settings = scene().getSettings();
        settings.width = kWidth;
        settings.height = kHeight;
        settings.frameRate = 30.0;
        settings.ntsc = false;
        settings.fieldRenderingMode = 0;
    }

    // Adds a ramp element to the given scene, or to the fixture's own when target is null. The
    // pointer returned is for reading the records; the tests do not delete it.
    GradientElement* addGradient(double speed = 0.0, QVScene* target = nullptr)
    {
        auto* element = new GradientElement(speed);
        (target ? target : &scene())->addRootNode(element);
        // From zero for 100 seconds, which is 3000 frames at the fixture's rate. The frames the
        // tests render lie well inside it, so the element is present in all of them.
        element->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(100, 1)));
        return element;
    }

    std::shared_ptr<KWBitmap> renderScene(QVRenderParams& params, std::int64_t expectCode = 0)
    {
        // An unexpected code is noted as a failure without ending the test. An image may then be
        // missing, which is why null is handed back and the golden comparison receives a shared
        // pointer that can be empty.
        GLRenderer renderer;
        EXPECT_EQ(renderer.render(&scene(), params), expectCode);
        std::shared_ptr<KWImage> image = params.getRenderedImage();
        return image ? image->toBitmap() : nullptr;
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
        // The time is written straight into the state, past the params' setters, so hashes cached
        // before that are dropped by hand. Tests that change the state or the params afterwards
        // call this again for the same reason.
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
        // Starts at -1 so that a call which forgets to write its result is not taken for a
        // success. The other tests use the same start value.
        std::int64_t abort = -1;
        KWColorSpaceHandle out;
        // The node is asked for at scale 1.0 and offset 0.0, that is, with the frame's rows as
        // they are; the interlaced test below passes 0.5 with an offset for a field. The colour
        // space the node is in comes back through out, and must already be the output space since
        // the next step writes the image from it.
        NBRef<NBNode> node = renderer.getSceneNbNodeFromVxWorld(&scene(), scene().getSettings(), params, world,
                                                                nb.get(), 1.0, 0.0, &out, &abort);
        EXPECT_EQ(abort, GLRenderer::kSucceeded);
        EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(out, params.getOutputColorSpace())) << "the node comes in the output colour space";
        std::shared_ptr<KWImage> image = renderer.renderImageFromNode(node, params, nb.get());
        // Kept before pixelsOf turns it into a bitmap, so that a test can still see whether a
        // bitmap or a texture was handed out.
        lastImage = image;
        return pixelsOf(image, params);
    }

    /// The image of the last renderWorld.
    std::shared_ptr<KWImage> lastImage;
};

void expectGolden(const std::shared_ptr<KWBitmap>& got, const std::string& name, const std::string& what)
{
    plexa::test::expectGoldenImage(got, std::string(PLEXA_TEST_DATA_DIR "/Talvex/RenderEngine/").append(name), what);
}

// Reads four bytes in memory order, so a kARGB8 bitmap gives alpha first. It steps rows by the
// bitmap's own row length, which may be more than 4 x width. The bitmap must have four 8-bit
// channels, and x and y must lie inside it.
std::array<int, 4> pixel(const KWBitmap& bitmap, int x, int y)
{
    const auto* p = static_cast<const unsigned char*>(bitmap.getData()) + y * bitmap.getBytesPerRow() + 4 * x;
    return {p[0], p[1], p[2], p[3]};
}

// ---- Motion blur ------------------------------------------------------------------------------------

TEST_F(GLRendererTest, AnAbortAfterASamplePutsTheTimeBack)
{
    QVProcessControl control;
    // The handler answers 1 on every call, which asks for the render to stop. The expected result
    // is no node and kAborted, not a partly blended frame.
    control.setProgressHandler([]() -> int { return 1; });
    QVRenderParams params = frameParams(true, 5);
    params.setProcessControl(&control);
    params.setMotionBlur(true);
    params.setMotionBlurSamples(4);
    // The hash is computed once here to fill the cache. Without that, the later check for a zero
    // hash would pass even if the abort path forgot to clear it.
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
    // The blur has to restore more than the time: a caller that renders again with these params
    // after an abort would otherwise get its next frame in the wrong colour space.
    EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(params.getOutputColorSpace(), sRGB())) << "the output colour space is put back";
    params.setProcessControl(nullptr);
}

TEST_F(GLRendererTest, SampleCountsBelowOneRenderTheFrameOnce)
{
    NBRef<NBRenderer> renderer = RSNimbrel::Instance().acquireRenderer(true);
    GLRenderer glRenderer;
    // A plain loop over 0 or -5 samples would add nothing to the blend, so these counts must act
    // like 1 and still give a node.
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

TEST_F(GLRendererTest, AFrameBuildDropsItsRenderersShapeEdgeTextures)
{
    // The shape edge-texture cache keeps a renderer's node until the frame
    // build that used it ends.
    NBRef<NBRenderer> renderer = RSNimbrel::Instance().acquireRenderer(true);
    // Holding this reference keeps the old node alive to the end of the test. If it were freed, a
    // new node could land at the same address and the last comparison would fail for no reason.
    const NBRef<NBNode> before = QVShapeEdgeTexture::getNimbrelNode(renderer.get(), QVShapeEdgeTexture::erfc_filter);
    // Shows that the cache does hand out the same node twice in a row. Only then does a different
    // node after the frame build mean that the build dropped the entry.
    ASSERT_EQ(QVShapeEdgeTexture::getNimbrelNode(renderer.get(), QVShapeEdgeTexture::erfc_filter).get(), before.get());
    QVRenderParams params = frameParams(true, 3);
    std::int64_t abort = -1;
    GLRenderer glRenderer;
    EXPECT_TRUE(glRenderer.getFrameNode(&scene(), params, renderer.get(), &abort));
    EXPECT_NE(QVShapeEdgeTexture::getNimbrelNode(renderer.get(), QVShapeEdgeTexture::erfc_filter).get(), before.get());
}

// ---- 3D world stage --------------------------------------------------------------------------------

TEST_F(GLRendererTest, AnInvalidCameraFailsWithItsMessage)
{
    KWPtr<VxGroup> world(new VxGroup());
    QVRenderParams params = frameParams(true);
    NBRef<NBRenderer> renderer = RSNimbrel::Instance().acquireRenderer(true);
    GLRenderer glRenderer;
    std::int64_t abort = 0;

    // The params have no camera at this point, which is treated as a caller's mistake and throws.
    // The unusable camera further down takes the other path: a message, a null node and kFailed.
    EXPECT_THROW(glRenderer.getSceneNbNodeFromVxWorld(&scene(), scene().getSettings(), params, world,
                                                      renderer.get(), 1.0, 0.0, nullptr, &abort),
                 KWNullPointerException);

    KWPtr<VxSimpleCamera> camera(new VxSimpleCamera());
    // One NaN in the position is enough to make the camera invalid, while the camera object itself
    // still exists.
    camera->setTranslation(KWVector3<double>(std::numeric_limits<double>::quiet_NaN(), 0, 0));
    params.setCamera(KWPtr<VxCamera>(camera));
    ::testing::internal::CaptureStderr();
    NBRef<NBNode> node = glRenderer.getSceneNbNodeFromVxWorld(&scene(), scene().getSettings(), params, world,
                                                              renderer.get(), 1.0, 0.0, nullptr, &abort);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(node);
    EXPECT_EQ(abort, GLRenderer::kFailed);
    // The text is compared whole, with its newline, and it names renderSingleFrame although the
    // test calls getSceneNbNodeFromVxWorld. Whoever rewords the message has to change it here as
    // well.
    EXPECT_EQ(err, "GLRenderer::renderSingleFrame: error: invalid camera\n");
}

TEST_F(GLRendererTest, ABackgroundIsDrawnOnlyInANonZeroMode)
{
    // The bytes are the background colour times 255: 0.2 gives 51, 0.4 gives 102 and 0.6 gives
    // 153. Mode 0 leaves transparent black even though a colour is still set in the params.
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
        // One step of tolerance allows for rounding on the way from sRGB to linear light and back.
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(got[i], c.corner[i], 1) << "mode " << c.mode << " channel " << i;
    }
}

// ---- Desperation -------------------------------------------------------------------------------------

TEST_F(GLRendererTest, DesperationCountsScenesWhoseFlagReallyChanges)
{
    // A second scene is needed to tell a count of scenes from a mere on/off switch.
    QVScene other(nullptr);
    // The count belongs to the whole process and may not be zero when the test starts, so the
    // steps compare differences from this value.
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
    // The steps depend on their order, since each starts from the flags the one before left. Both
    // scenes are flagged after the fourth step (count 2), the fifth clears the first scene (count
    // 1), and the last clears the other, which brings the count back to where it began.
    for (const auto& s : steps) {
        EXPECT_EQ(GLRenderer::checkRenderMemory(s.scene, s.estimate), s.desperate) << s.estimate;
        EXPECT_EQ(GLRenderer::getDesperationCount() - base, s.count) << s.estimate;
        // The step without a scene still reports that the estimate is over the limit, but there is
        // no flag to look at.
        if (s.scene) {
            EXPECT_EQ(s.scene->inDesperationMode(), s.desperate);
        }
    }
    // The process as a whole is desperate exactly while the count is not zero. All steps have
    // cancelled out by now, so the answer depends on the starting value alone.
    EXPECT_EQ(GLRenderer::inDesperationMode(), base != 0);
}

// ---- Golden frames -------------------------------------------------------------------------------------

TEST_F(GLRendererTest, GoldenGradientGeodeOverTheBackground)
{
    for (bool cpu : {true, false}) {
        const std::string what = cpu ? "processor" : "GL";
        // Checked first so that a machine without GL stops with this message rather than with a
        // confusing image difference.
        if (!cpu) {
            ASSERT_TRUE(RSNimbrel::Instance().acquireRenderer(false))
                << "no GL renderer: an OpenGL context (Mesa llvmpipe through EGL) is needed";
        }
        QVRenderParams params = frameParams(cpu);
        params.setCamera(frameCamera());
        std::shared_ptr<KWBitmap> frame = renderWorld(params, gradientWorld());
        // The processor and GL are both held to the same file, so they must agree with each other
        // as well as with the golden frame, within the comparison's tolerance.
        expectGolden(frame, "gradient_geode.png", what);
        ASSERT_TRUE(frame);
        // The background sRGB (0.2, 0.4, 0.6) comes out as the bytes it
        // names, though blended in linear light.
        const std::array<int, 4> corner = pixel(*frame, 1, 1);
        EXPECT_NEAR(corner[0], 51, 1) << what;
        EXPECT_NEAR(corner[1], 102, 1) << what;
        EXPECT_NEAR(corner[2], 153, 1) << what;
        EXPECT_EQ(corner[3], 255) << what;
        // With a background drawn, the content fills the whole gate and is not limited to the 40 x
        // 20 ramp.
        EXPECT_TRUE(params.getContentRect() == params.getRenderGate()) << what;
    }
}

// ---- Whole scenes --------------------------------------------------------------------------------------

TEST_F(GLRendererTest, MotionBlurSamplesStartAtTheFrameAndCoverOneShutter)
{
    // Sample i of n lies at frame + i x duration / n. Two samples over half a frame from frame 3
    // are 0.25 apart, giving 3.0 and 3.25; the end of the shutter, 3.5, is not sampled.
    const struct {
        int samples;
        double duration;
        int frame;
        std::vector<double> frames;
    } cases[] = {
        {4, 1.0, 10, {10.0, 10.25, 10.5, 10.75}},
        {2, 0.5, 3, {3.0, 3.25}},
        {1, 1.0, 7, {7.0}},
        {0, 1.0, 7, {7.0}}, // a damaged count renders the frame once
        {-5, 1.0, 7, {7.0}},
    };
    GradientElement* element = addGradient();
    for (const auto& c : cases) {
        // Drops the times of the case before, so that the number of entries after the render is
        // the number of samples taken.
        element->takeTimes();
        QVRenderParams params = frameParams(true, c.frame);
        params.setMotionBlur(true);
        params.setMotionBlurSamples(c.samples);
        params.setMotionBlurDuration(c.duration);
        const CMTime before = params.getTime();
        renderScene(params);
        const std::vector<CMTime> times = element->takeTimes();
        ASSERT_EQ(times.size(), c.frames.size()) << c.samples << " samples";
        // The times are compared exactly, without a tolerance, so the renderer must arrive at the
        // same time value as getTimeForFrame does for a fractional frame.
        for (std::size_t i = 0; i < times.size(); ++i)
            EXPECT_EQ(CMTimeCompare(times[i], scene().getTimeForFrame(c.frames[i])), 0)
                << c.samples << " samples, sample " << i;
        EXPECT_EQ(CMTimeCompare(params.getTime(), before), 0) << "the time is put back";
    }
}

TEST_F(GLRendererTest, GoldenGradientElementOverTheBackground)
{
    // Goes through the full scene render and sets no camera, where the geode test above builds its
    // world by hand and looks through frameCamera.
    addGradient();
    for (bool cpu : {true, false}) {
        const std::string what = cpu ? "processor" : "GL";
        QVRenderParams params = frameParams(cpu);
        expectGolden(renderScene(params), "gradient_element.png", what);
    }
}

TEST_F(GLRendererTest, OneMotionBlurSampleIsTheUnblurredFrameInTheOutputSpace)
{
    // Working space (linear) and output space (sRGB) differ: a single sample
    // is converted to the output space like any frame.
    addGradient();
    QVRenderParams params = frameParams(true);
    params.setMotionBlur(true);
    params.setMotionBlurSamples(1);
    // Uses the same golden file as the unblurred frame above, so the two renders have to stay
    // alike; a new golden file must suit both tests.
    expectGolden(renderScene(params), "gradient_element.png", "one motion-blur sample");
}

TEST_F(GLRendererTest, GoldenMovingGradientWithMotionBlurAndFields)
{
    addGradient(240.0); // 8 pixels a frame
    // Fields need two switches, the mode in the scene's settings and setRenderFields in the
    // params. The render then carries the scene's mode over into the params, which the last check
    // reads back.
    scene().getSettings().fieldRenderingMode = 1;
    QVRenderParams params = frameParams(true, 2);
    params.setRenderFields(true);
    params.setMotionBlur(true);
    params.setMotionBlurSamples(4);
    params.setMotionBlurDuration(1.0);
    expectGolden(renderScene(params), "gradient_motionblur_fields.png", "motion blur with fields");
    EXPECT_EQ(params.getFieldRenderingMode(), 1u);
}

// Looks at the area the two bitmaps share and ignores anything beyond it, so a difference in size
// goes unnoticed and has to be checked separately. Like pixel, it expects four 8-bit channels.
int largestDifference(const KWBitmap& a, const KWBitmap& b)
{
    int worst = 0;
    for (int y = 0; y < std::min(a.getHeight(), b.getHeight()); ++y)
        for (int x = 0; x < std::min(a.getWidth(), b.getWidth()); ++x)
            for (int c = 0; c < 4; ++c)
                worst = std::max(worst, std::abs(pixel(a, x, y)[c] - pixel(b, x, y)[c]));
    return worst;
}

TEST_F(GLRendererTest, InterlacedFieldsReachTheCombinersInputsByModeAndHeightParity)
{
    addGradient(240.0); // 4 pixels a field
    GLRenderer renderer;
    struct Case {
        std::uint32_t mode;
        int height;
        bool firstOnZero;
    };
    // Even height: mode 1 puts the first field on input 0, mode 2 on input 1;
    // an odd height swaps both.
    const Case cases[] = {
        {1, kHeight, true}, {2, kHeight, false}, {1, kHeight - 1, false}, {2, kHeight - 1, true}};
    for (const Case& c : cases) {
        QVRenderParams params = frameParams(true);
        // Only the params' height changes here; the scene's settings stay at 36 rows. An odd
        // height of 35 is what swaps the two inputs.
        params.setHeight(c.height);
        params.setFieldRenderingMode(c.mode);
        params.clearHashes();
        NBRef<NBRenderer> nb = RSNimbrel::Instance().acquireRenderer(params.getRenderingTechnology());
        ASSERT_TRUE(nb);
        std::int64_t abort = -1;
        NBRef<NBNode> combined = renderer.getFrameNodeIncludingFields(&scene(), params, nb.get(), &abort);
        // Checked before the inputs are touched, because a failed or aborted build gives no node
        // to read them from.
        ASSERT_EQ(abort, GLRenderer::kSucceeded) << c.mode << " " << c.height;
        ASSERT_TRUE(combined) << c.mode << " " << c.height;
        ASSERT_TRUE(combined->GetInput(0) && combined->GetInput(1));

        // The two fields built alone: the first at the frame's time, the
        // second half a frame later.
        CMTime half = scene().getFrameDuration();
        // The halving is an integer division of the time's value, so it is exact when the value is
        // even; an odd one would lose half a unit.
        half.value /= 2;
        // Each field gets its own copy, so moving the second one's time leaves params as it was
        // for the renders below. The time is set directly in the state, hence the cleared hashes.
        QVRenderParams firstParams(params);
        QVRenderParams secondParams(params);
        secondParams.state.time = CMTimeAdd(params.state.time, half);
        secondParams.clearHashes();
        // A field has half the frame's rows, hence 0.5, and the two offsets differ by half a field
        // row, which is one row of the frame. The same pair serves for all four cases: mode and
        // height decide which input a field goes to, not how it is built.
        NBRef<NBNode> first = renderer.getFrameNodeForSingleTime(&scene(), firstParams, nb.get(), 0.5, -0.25, &abort);
        NBRef<NBNode> second =
            renderer.getFrameNodeForSingleTime(&scene(), secondParams, nb.get(), 0.5, -0.75, &abort);
        // Fields built alone and the combiner's inputs are drawn with the same params, so a
        // difference between them can come only from the nodes.
        const auto render = [&](NBNode* node) {
            return pixelsOf(renderer.renderImageFromNode(NBRef<NBNode>(node), params, nb.get()), params);
        };
        const std::shared_ptr<KWBitmap> firstPixels = render(first.get());
        const std::shared_ptr<KWBitmap> secondPixels = render(second.get());
        const std::shared_ptr<KWBitmap> input0 = render(combined->GetInput(0));
        const std::shared_ptr<KWBitmap> input1 = render(combined->GetInput(1));
        ASSERT_TRUE(firstPixels && secondPixels && input0 && input1);
        // The fields differ (the ramp moved), so each input shows one of them.
        ASSERT_GT(largestDifference(*firstPixels, *secondPixels), 10);
        // Mode 2 and an odd height are two swaps that cancel out: with 35 rows, mode 2 has the
        // first field on input 0 again, just as mode 1 has with 36 rows.
        const KWBitmap& onZero = c.firstOnZero ? *firstPixels : *secondPixels;
        const KWBitmap& onOne = c.firstOnZero ? *secondPixels : *firstPixels;
        EXPECT_LE(largestDifference(*input0, onZero), 1) << "mode " << c.mode << " height " << c.height;
        EXPECT_LE(largestDifference(*input1, onOne), 1) << "mode " << c.mode << " height " << c.height;
    }
}

TEST_F(GLRendererTest, ASingleFieldRendersAsAFrameThroughTheDoubledRows)
{
    GradientElement* element = addGradient();
    GLRenderer renderer;
    struct Case {
        std::uint32_t mode;
        double offset;
        KWRect<int> roi;
    };
    // Region (0, 0, 64, 36): the pixel centres (0.5, 0.5) to (63.5, 35.5) go
    // through y' = 2 y + c, and the region grows back to whole pixels.
    const Case cases[] = {{3, 0.5, KWRect<int>(0, 1, kWidth, 71)}, {4, -0.5, KWRect<int>(0, 0, kWidth, 71)}};
    // Mode 3 has c = 0.5, so the centres 0.5 and 35.5 become 1.5 and 71.5; grown to whole rows
    // that is 1 to 72, or y = 1 with height 71. Mode 4 has c = -0.5 and gives 0.5 and 70.5, which
    // grow to 0 to 71. Columns are not scaled and keep the full width.
    for (const Case& c : cases) {
        QVRenderParams params = frameParams(true);
        params.setROI(KWRect<int>(0, 0, kWidth, kHeight));
        params.setFieldRenderingMode(c.mode);
        params.clearHashes();
        NBRef<NBRenderer> nb = RSNimbrel::Instance().acquireRenderer(params.getRenderingTechnology());
        ASSERT_TRUE(nb);
        // Emptied so that one entry after the call means one build. It also makes index 0 below
        // belong to this case and not to the one before.
        element->rois.clear();
        element->pixelTransforms.clear();
        std::int64_t abort = -1;
        NBRef<NBNode> node = renderer.getFrameNodeIncludingFields(&scene(), params, nb.get(), &abort);
        ASSERT_EQ(abort, GLRenderer::kSucceeded) << c.mode;
        EXPECT_TRUE(node) << c.mode;
        // A single field is built once, unlike an interlaced frame, which builds the scene for
        // each of its two fields.
        ASSERT_EQ(element->rois.size(), 1u) << c.mode;
        const KWRect<int>& roi = element->rois[0];
        EXPECT_EQ(roi.x, c.roi.x) << c.mode;
        EXPECT_EQ(roi.y, c.roi.y) << c.mode;
        EXPECT_EQ(roi.width, c.roi.width) << c.mode;
        EXPECT_EQ(roi.height, c.roi.height) << c.mode;
        // The build sees M x P: rows doubled and moved by c (P is the
        // identity without a camera).
        const Matrix& m = element->pixelTransforms[0];
        EXPECT_DOUBLE_EQ(m[1][1], 2.0) << c.mode;
        EXPECT_DOUBLE_EQ(m[1][3], c.offset) << c.mode;
        EXPECT_DOUBLE_EQ(m[0][0], 1.0) << c.mode;
        // The caller's region stays the frame's.
        EXPECT_EQ(params.getROI().height, kHeight) << c.mode;
    }
}

TEST_F(GLRendererTest, AFrameBuildIsTimedAsOneSceneRenderWhileProfilingIsOn)
{
    GradientElement* element = addGradient(240.0);
    QVProfiler* profiler = QVProfiler::getInstance();
    QVProfilerTimeStat* stat = profiler->getTimeStat("QVScene::render");
    // The profiler and its statistic outlive this test, so both switches are noted here and put
    // back later.
    const bool wasActive = profiler->isActive(), wasEnabled = stat->isEnabled();
    stat->setEnabled(true);
    std::vector<bool> timedBuilds;
    // Samples the timer from inside the build, which shows that the timing really surrounds the
    // build. A look at the call count alone could not tell.
    element->onBuild = [&] { timedBuilds.push_back(stat->getTimer().isRunning()); };
    struct Case {
        const char* name;
        bool profiling;
        std::uint32_t mode;
        std::size_t builds;
        int calls;
    };
    // Both fields of an interlaced frame are inside the frame's one timing.
    const Case cases[] = {{"progressive", true, 0, 1, 1},
                          {"interlaced", true, 1, 2, 1},
                          {"one field as a frame", true, 3, 1, 1},
                          {"profiling off", false, 0, 1, 0}};
    GLRenderer renderer;
    for (const Case& c : cases) {
        QVRenderParams params = frameParams(true);
        params.setFieldRenderingMode(c.mode);
        params.clearHashes();
        NBRef<NBRenderer> nb = RSNimbrel::Instance().acquireRenderer(params.getRenderingTechnology());
        ASSERT_TRUE(nb);
        timedBuilds.clear();
        profiler->setActive(c.profiling);
        // The statistic may already hold calls from earlier cases or tests, so the difference is
        // what gets compared.
        const int before = stat->getNumCalls();
        std::int64_t abort = -1;
        NBRef<NBNode> node = renderer.getFrameNodeIncludingFields(&scene(), params, nb.get(), &abort);
        // Put back right after the call, before the results are checked, so that profiling is on
        // for no longer than the one build.
        profiler->setActive(wasActive);
        EXPECT_EQ(abort, GLRenderer::kSucceeded) << c.name;
        EXPECT_TRUE(node) << c.name;
        EXPECT_EQ(stat->getNumCalls() - before, c.calls) << c.name;
        // Expects one entry per build with the same answer in each: two times true for the
        // interlaced frame, a single false with profiling off.
        EXPECT_EQ(timedBuilds, std::vector<bool>(c.builds, c.profiling)) << c.name;
        EXPECT_FALSE(stat->getTimer().isRunning()) << c.name;
    }
    // The callback refers to locals of this test, while the element stays in the fixture's scene
    // after the body ends. Clearing it keeps a later build from calling into variables that are
    // gone.
    element->onBuild = nullptr;
    stat->setEnabled(wasEnabled);
}

TEST_F(GLRendererTest, HalfResolutionRendersWithoutFields)
{
    addGradient();
    scene().getSettings().fieldRenderingMode = 1;
    QVRenderParams params = frameParams(true);
    params.setRenderFields(true);
    // Both switches for fields are on, as in the golden test with fields, yet at half resolution
    // the render must set the mode to 0: dropped rows and a reduced height do not go together
    // here.
    params.setResolution(KWVector2<double>(0.5, 0.5));
    renderScene(params);
    EXPECT_EQ(params.getFieldRenderingMode(), 0u);
}

// ---- Threads -------------------------------------------------------------------------------------------

TEST_F(GLRendererTest, ConcurrentScenesRenderWhileAbortsAndDesperationChange)
{
    // The threads render two different scenes at once. The third is not rendered at all; only its
    // desperation flag is switched back and forth.
    QVScene second(nullptr);
    second.getSettings().width = kWidth;
    second.getSettings().height = kHeight;
    QVScene third(nullptr);
    addGradient();
    addGradient(30.0, &second);
    const std::uint32_t base = GLRenderer::getDesperationCount();

    // Each render thread publishes the control of its render under its
    // slot's mutex so that the meddling thread reaches it only while it lives.
    struct Slot {
        std::mutex mutex;
        QVProcessControl* control = nullptr;
    } slots[2];
    std::atomic<bool> done{false};
    std::atomic<int> failures{0};

    auto renderLoop = [&](QVScene* target, Slot& slot) {
        GLRenderer renderer;
        for (int i = 0; i < 16; ++i) {
            QVProcessControl control;
            control.setCreationTime(control.getCreationTime() - 1000); // past the grace period
            {
                // From here on the other thread may call abort on this control, so it is published
                // only once it is fully set up.
                std::lock_guard<std::mutex> lock(slot.mutex);
                slot.control = &control;
            }
            QVRenderParams params = frameParams(true, i);
            params.setProcessControl(&control);
            // Blurs frames 0, 3, 6, 9, 12 and 15, so aborts can strike in the middle of a sample
            // loop as well as in plain frames.
            params.setMotionBlur(i % 3 == 0);
            params.setMotionBlurSamples(3);
            const std::int64_t code = renderer.render(target, params);
            // An abort is a fair outcome, as the other thread asks for it at random moments. Any
            // other code must be success, and success must come with an image.
            if (code != GLRenderer::kAborted && (code != GLRenderer::kSucceeded || !params.getRenderedImage()))
                ++failures;
            // Holds after an abort too, since an interrupted blur must put its time back.
            // frameParams takes the time from the fixture's scene, so for the second scene the
            // check also needs both scenes to place frame i at the same time.
            const CMTime expected = target->getTimeForFrame(i);
            if (CMTimeCompare(params.getTime(), expected) != 0)
                ++failures;
            {
                // Withdrawn under the lock before the control goes out of scope at the end of this
                // round. The other thread calls abort while holding the same lock, so it can never
                // reach a control that has been destroyed.
                std::lock_guard<std::mutex> lock(slot.mutex);
                slot.control = nullptr;
            }
            params.setProcessControl(nullptr);
        }
    };

    // The slots go in by reference: a thread copies its arguments, and a slot with its mutex
    // cannot be copied.
    std::thread first(renderLoop, &scene(), std::ref(slots[0]));
    std::thread other(renderLoop, &second, std::ref(slots[1]));
    std::thread meddler([&] {
        int round = 0;
        while (!done.load()) {
            for (Slot& slot : slots) {
                std::lock_guard<std::mutex> lock(slot.mutex);
                // Aborts in one round out of four, which leaves time for some renders to finish. A
                // slot with no render in progress holds null and is passed over.
                if (slot.control && round % 4 == 0)
                    slot.control->abort();
            }
            // The third scene is over the limit in odd rounds and cleared in even ones. The second
            // is over it in rounds 0, 3, 6 and so on, while that same scene is being rendered, so
            // its flag is contested between threads.
            GLRenderer::checkRenderMemory(&third, round % 2 ? 786432001ull : 0ull);
            GLRenderer::checkRenderMemory(&second, round % 3 ? 0ull : 786432001ull);
            GLRenderer::enterDesperationMode(&scene());
            GLRenderer::leaveDesperationMode(&scene());
            ++round;
            std::this_thread::yield();
        }
    });
    first.join();
    other.join();
    // Set after both render threads have ended, so that the meddling goes on for as long as
    // anything is rendering.
    done = true;
    meddler.join();

    EXPECT_EQ(failures.load(), 0);
    // The loop can stop after any round, so which flags are set at the end is not known in
    // advance. What must hold is that the count equals the number of scenes flagged; a lost or
    // doubled update would show as a difference.
    const std::uint32_t flagged = (scene().inDesperationMode() ? 1 : 0) + (second.inDesperationMode() ? 1 : 0) +
                                  (third.inDesperationMode() ? 1 : 0);
    EXPECT_EQ(GLRenderer::getDesperationCount() - base, flagged) << "the count matches the flags exactly";
    // Clears whatever is still set before the two local scenes go away. A flag left behind would
    // keep the shared count raised for the tests that follow.
    for (QVScene* s : {&scene(), &second, &third})
        GLRenderer::leaveDesperationMode(s);
    EXPECT_EQ(GLRenderer::getDesperationCount(), base);
}

// ---- One render node ---------------------------------------------------------------------------------

/// A w x h ramp like GradientSource, drawn centred on its layer's origin.
class CentredGradientSource : public VxImageSource {
public:
    CentredGradientSource(int w, int h) : width(w), height(h) { setImageSpace(kImageSpaceObject); }
    KWPtr<VxImageSource> clone() const override { return KWPtr<VxImageSource>(new CentredGradientSource(*this)); }
    int pixelTransformSupport(const VxRenderParameters&) override { return 0; }
    NBRef<NBNode> getNimbrel(VxAgent&) override
    {
        NBRef<NBNode> gradient(new NBGradient(0));
        // Half the width is cut to a whole number and the rest goes to the right, so an odd size
        // keeps its full extent: width 5 runs from -2 to 3. The crop below splits the height in
        // the same way.
        gradient->SetParameter(1, static_cast<float>(-width / 2), 0, 0, 0);
        gradient->SetParameter(2, static_cast<float>(width - width / 2), 0, 0, 0);
        NBRef<NBNode> crop(new NBCrop(-width / 2, -height / 2, width - width / 2, height - height / 2));
        crop->SetInput(0, gradient);
        return crop;
    }

private:
    int width, height;
};

/// An element of the given size showing a centred ramp; records what each
/// build saw: the 360 switch and the camera.
class CentredGradientElement : public QVElement {
public:
    CentredGradientElement(int w, int h) : QVElement(nullptr, KWString("centred"), 0), width(w), height(h) {}
    CentredGradientElement(const CentredGradientElement& other, std::uint32_t flags)
        : QVElement(other, flags), width(other.width), height(other.height)
    {
    }
    void getOriginalBounds(KWRect<double>& rect, const QVRenderState&) override
    {
        // These halves are not rounded, while the source's crop uses whole numbers. The two agree
        // for even sizes such as the 40 x 20 and 20 x 10 used here; an odd size would put them
        // half a pixel apart.
        rect = KWRect<double>(-width / 2.0, -height / 2.0, width, height);
    }
    void buildRenderGraph(const QVRenderParams& params, VxGraphBuilder& builder, QVRenderGraphState&) override
    {
        seen360.push_back(params.state.get360());
        // Kept as a bare address for comparing cameras, not for using one: a camera made for a
        // single build may be gone by the time the test looks. There is no lock here, so this
        // element belongs in tests that build on one thread.
        seenCameras.push_back(params.getCamera().get());
        KWPtr<VxGeode> geode(new VxGeode(KWPtr<VxImageSource>(new CentredGradientSource(width, height))));
        builder.add2d(KWPtr<VxSceneObject>(geode));
    }
    int width, height;
    std::vector<bool> seen360;
    std::vector<VxCamera*> seenCameras;
};

/// Params for one render node into an 8-bit bitmap, framed by the node.
QVRenderParams nodeParams(bool cpu, KWPixelFormat::ChannelOrder format = KWPixelFormat::kRGBA8)
{
    QVRenderParams params;
    params.setWidth(kWidth);
    params.setHeight(kHeight);
    params.setDepth(8);
    params.setNumChannels(4);
    params.setImageType(KWImageAttributes::kImageTypeBitmap);
    params.setImagePixelFormat(format);
    params.setWorkingColorSpace(linearSpace());
    // Working and output space are the same linear one, unlike in frameParams, and no background
    // is set. Colour then reaches the bitmap without a curve, and alpha stays that of the element.
    params.setOutputColorSpace(linearSpace());
    VxRenderingTechnology technology = params.getRenderingTechnology();
    technology.setIsCPU(cpu);
    params.setRenderingTechnology(technology);
    // Makes the image take its size from the node's bounds, so the 64 x 36 set above does not
    // decide it. Being a direct write to the state, it is followed by clearing the hashes.
    params.state.useNodeBounds = true;
    params.clearHashes();
    return params;
}

TEST_F(GLRendererTest, ARenderNodeIsFramedByItsOwnBounds)
{
    auto* element = new CentredGradientElement(40, 20);
    scene().addRootNode(element);
    element->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(100, 1)));
    for (bool cpu : {true, false}) {
        if (!cpu) {
            ASSERT_TRUE(RSNimbrel::Instance().acquireRenderer(false))
                << "no GL renderer: an OpenGL context (Mesa llvmpipe through EGL) is needed";
        }
        for (double scale : {1.0, 0.5}) {
            const std::string what = std::string(cpu ? "processor" : "GL") + " at " + std::to_string(scale);
            QVRenderParams params = nodeParams(cpu);
            params.setResolution(KWVector2<double>(scale, scale));
            GLRenderer renderer;
            // The cast picks the overload that renders one node by itself rather than a whole
            // scene.
            ASSERT_EQ(renderer.render(static_cast<QVRenderNode*>(element), params), GLRenderer::kSucceeded) << what;
            std::shared_ptr<KWImage> image = params.getRenderedImage();
            ASSERT_TRUE(image) << what;
            std::shared_ptr<KWBitmap> bitmap = image->toBitmap();
            // At scale 0.5 the 40 x 20 element must give a 20 x 10 image.
            const int w = static_cast<int>(40 * scale), h = static_cast<int>(20 * scale);
            ASSERT_EQ(bitmap->getWidth(), w) << what;
            ASSERT_EQ(bitmap->getHeight(), h) << what;
            // The ramp spans the whole image: transparent on the left, opaque
            // on the right, the same on every row.
            for (int y : {0, h / 2, h - 1}) {
                for (int x = 0; x < w; ++x) {
                    // Alpha is taken at the pixel's centre: with w = 40, column 0 should hold 255
                    // x 0.5 / 40, about 3, and column 39 about 252. Alpha is used because no
                    // colour conversion changes it.
                    const double want = 255.0 * (x + 0.5) / w;
                    EXPECT_NEAR(pixel(*bitmap, x, y)[3], want, 3.0) << what << " at " << x << ", " << y;
                }
            }
        }
    }
}

TEST_F(GLRendererTest, AGamutClipKeepsTranslucentColoursTheGamutHolds)
{
    // A ramp of white from transparent to opaque, premultiplied in linear
    // light, output in linear light and clipped to the Rec. 709 view gamut
    // (whose space carries the Rec. 709 curve): white is inside the gamut,
    // so every pixel keeps colour equal to its alpha, as a frame and as a
    // node framed by its bounds. Clamping the curved premultiplied values as
    // if they were straight would darken it (white at half cover to about
    // 66 of 255 rather than 128).
    auto* centred = new CentredGradientElement(40, 20);
    scene().addRootNode(centred);
    centred->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(100, 1)));
    // This second ramp shows up in the frame case only; the node case renders centred by itself.
    addGradient();
    const KWColorSpaceHandle gamut = KWGetGamutColorSpace(kKWColorGamutRec709);
    for (bool cpu : {true, false}) {
        if (!cpu) {
            ASSERT_TRUE(RSNimbrel::Instance().acquireRenderer(false))
                << "no GL renderer: an OpenGL context (Mesa llvmpipe through EGL) is needed";
        }
        for (bool asNode : {true, false}) {
            const std::string what = std::string(cpu ? "processor" : "GL") + (asNode ? ", node" : ", frame");
            QVRenderParams params = nodeParams(cpu);
            if (!asNode) {
                // Starts over from the frame's params, then goes back to linear output and no
                // background. An opaque background would raise every alpha to 255 and leave no
                // translucent pixel to check.
                params = frameParams(cpu);
                params.setOutputColorSpace(linearSpace());
                params.setBackgroundMode(0);
                // The frame holds both ramps, over each other at one
                // place: still white, at more cover.
            }
            params.setGamutClipColorSpace(gamut);
            params.clearHashes();
            GLRenderer renderer;
            std::shared_ptr<KWBitmap> bitmap;
            if (asNode) {
                ASSERT_EQ(renderer.render(static_cast<QVRenderNode*>(centred), params), GLRenderer::kSucceeded) << what;
                ASSERT_TRUE(params.getRenderedImage()) << what;
                bitmap = params.getRenderedImage()->toBitmap();
            } else {
                bitmap = renderScene(params);
            }
            ASSERT_TRUE(bitmap) << what;
            int worst = 0, translucent = 0;
            for (int y = 0; y < bitmap->getHeight(); ++y)
                for (int x = 0; x < bitmap->getWidth(); ++x) {
                    const std::array<int, 4> p = pixel(*bitmap, x, y);
                    // Empty and fully opaque white pixels have colour equal to alpha whatever the
                    // clip does, so they prove nothing. The node's ramp has about 35 columns of 20
                    // rows in this range, some 700 pixels, well over the 100 asked for.
                    if (p[3] > 16 && p[3] < 240)
                        ++translucent;
                    for (int k = 0; k < 3; ++k)
                        worst = std::max(worst, std::abs(p[k] - p[3]));
                }
            EXPECT_GT(translucent, 100) << what << ": the ramp is there";
            EXPECT_LE(worst, 2) << what << ": colour differs from alpha";
        }
    }
}

TEST_F(GLRendererTest, ARenderNodeUnderOnePixelFails)
{
    auto* element = new CentredGradientElement(40, 20);
    scene().addRootNode(element);
    struct Row {
        double scale;
        std::int64_t code;
    };
    // At 0.01 the 40 x 20 element measures 0.4 x 0.2 pixels and fails. At 0.04 it measures 1.6 x
    // 0.8 and renders, so a height under one pixel is not enough by itself to fail.
    for (const Row& row : {Row{0.01, GLRenderer::kFailed}, Row{0.04, GLRenderer::kSucceeded}}) {
        QVRenderParams params = nodeParams(true);
        params.setResolution(KWVector2<double>(row.scale, row.scale));
        GLRenderer renderer;
        EXPECT_EQ(renderer.render(static_cast<QVRenderNode*>(element), params), row.code) << row.scale;
        // The image must be there exactly when the render succeeds; a failure may not leave one
        // behind in the params.
        EXPECT_EQ(static_cast<bool>(params.getRenderedImage()), row.code == GLRenderer::kSucceeded) << row.scale;
    }
}

TEST_F(GLRendererTest, FootageRenderedIntoAnEightBitBitmapTakesItsOwnGraph)
{
    // A 4 x 2 still: opaque red, green, blue, white on the top row; the
    // bottom row half-transparent grey.
    std::string folder = (std::filesystem::temp_directory_path() / "plexa-glrenderer-XXXXXX").string();
    // Replaces the six X's inside the string itself, so from here on folder holds the real name
    // and can be used to build the file's path.
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    KWBitmap still(4, 2, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), false);
    const unsigned char top[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    // These bytes are straight colour: grey 128 at alpha 128. The render gives premultiplied
    // pixels, so the expected grey is (128 x 128 + 127) / 255, which is 64 in whole numbers, with
    // alpha still 128.
    const unsigned char bottom[16] = {128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128};
    // Written row by row through the bitmap's own addresses, since a row may be longer than its 16
    // bytes of pixels.
    std::memcpy(still.getRowAddress(0), top, 16);
    std::memcpy(still.getRowAddress(1), bottom, 16);
    const KWURL url(KWString(folder + "/still.png"));
    KWImageIO::writePNG(still, url);
    std::shared_ptr<FLStillClip> clip;
    ASSERT_EQ(FLStillClip::open(url, FLMediaLimits(), clip), 0);
    QVFootage footage(nullptr, "still", 0);
    footage.setClip(clip, false, false, false);

    // An 8-bit bitmap in ARGB order, unlike the RGBA of the other tests, so the channel order is
    // checked along with the pixels.
    QVRenderParams params = nodeParams(true, KWPixelFormat::kARGB8);
    params.setWidth(4);
    params.setHeight(2);
    params.setOutputColorSpace(sRGB());
    GLRenderer renderer;
    ASSERT_EQ(renderer.render(static_cast<QVRenderNode*>(&footage), params), GLRenderer::kSucceeded);
    std::shared_ptr<KWBitmap> bitmap = params.getRenderedImage()->toBitmap();
    ASSERT_TRUE(bitmap);
    ASSERT_EQ(bitmap->getWidth(), 4);
    ASSERT_EQ(bitmap->getHeight(), 2);
    ASSERT_EQ(bitmap->getChannelOrder(), KWPixelFormat::kARGB8);
    // ARGB bytes to RGBA.
    auto rgbaAt = [&](int x, int y) {
        const std::array<int, 4> argb = pixel(*bitmap, x, y);
        return std::array<int, 4>{argb[1], argb[2], argb[3], argb[0]};
    };
    // The still's own pixels, premultiplied; the graph's rows may run
    // either way up.
    const int premultipliedGrey = (128 * 128 + 127) / 255;
    // Finds out which way up the image is: red at the left is 255 on the still's top row and about
    // 64 on the grey one. The other row is then 1 - row0.
    const int row0 = rgbaAt(0, 0)[0] == 255 ? 0 : 1;
    const std::array<int, 4> want[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
    for (int x = 0; x < 4; ++x) {
        const std::array<int, 4> got = rgbaAt(x, row0);
        const std::array<int, 4> grey = rgbaAt(x, 1 - row0);
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(got[c], want[x][c], 2) << x << ", channel " << c;
            EXPECT_NEAR(grey[c], c == 3 ? 128 : premultipliedGrey, 2) << x << ", channel " << c;
        }
    }
    std::filesystem::remove_all(folder);
}

// ---- Flattened groups and 360 groups ----------------------------------------------------------------

TEST_F(GLRendererTest, AFlattenedGroupRendersItsMembersAlone)
{
    // This element lies beside the group, not in it. Its record of build times is what shows
    // whether anything outside the group was built.
    GradientElement* outside = addGradient();
    auto* group = new QVGroup(nullptr, "G", 0);
    scene().addRootNode(group);
    auto* member = new CentredGradientElement(20, 10);
    group->addDescendantBefore(member, nullptr);
    member->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(100, 1)));
    group->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(100, 1)));

    struct Row {
        const char* what;
        int dimension;
    };
    for (const Row& row : {Row{"2D", QVGroup::kDimension2D}, Row{"360", QVGroup::kDimension360}}) {
        // The same group is used for both rows, so the records are emptied below and the dimension
        // is the one thing that differs between them.
        group->setDimensionType(row.dimension, false);
        outside->takeTimes();
        member->seen360.clear();
        member->seenCameras.clear();
        QVRenderParams params = frameParams(true);
        params.setCamera(frameCamera());
        // Remembered by address, to tell later whether the member was built through this camera or
        // through another and whether the params got it back.
        VxCamera* original = params.getCamera().get();
        // The render is still asked for the whole scene; naming the group in the state is what
        // narrows the build to its members.
        params.state.setFlattenGroup(group);
        NBRef<NBRenderer> nb = RSNimbrel::Instance().acquireRenderer(true);
        GLRenderer renderer;
        std::int64_t abort = -1;
        NBRef<NBNode> node = renderer.getFrameNodeForSingleTime(&scene(), params, nb.get(), 1.0, 0.0, &abort);
        EXPECT_TRUE(node) << row.what;
        EXPECT_EQ(abort, GLRenderer::kSucceeded) << row.what;
        EXPECT_TRUE(outside->takeTimes().empty()) << row.what << ": nothing outside the group is built";
        ASSERT_EQ(member->seen360.size(), 1u) << row.what;
        const bool is360 = row.dimension == QVGroup::kDimension360;
        EXPECT_EQ(member->seen360[0], is360) << row.what << ": a 360 group builds its equirectangular image";
        // The comparison covers both rows: a 2D group must be seen through the frame's own camera
        // and a 360 group through a different one.
        EXPECT_EQ(member->seenCameras[0] != original, is360) << row.what << ": through an unturned camera";
        EXPECT_EQ(params.getCamera().get(), original) << row.what << ": the camera comes back";
        EXPECT_FALSE(params.state.get360()) << row.what;
    }
}

TEST_F(GLRendererTest, A360GroupRenderedAsANodeBuildsItsEquirectangularImage)
{
    auto* group = new QVGroup(nullptr, "G", 0);
    scene().addRootNode(group);
    group->setDimensionType(QVGroup::kDimension360, false);
    auto* member = new CentredGradientElement(20, 10);
    group->addDescendantBefore(member, nullptr);
    member->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(100, 1)));
    group->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(100, 1)));
    // No camera is set and no group is named for flattening, so the 360 switch can come only from
    // the dimension of the group that is rendered.
    QVRenderParams params = nodeParams(true);
    params.state.useNodeBounds = false; // framed by the output
    NBRef<NBRenderer> nb = RSNimbrel::Instance().acquireRenderer(true);
    GLRenderer renderer;
    std::int64_t abort = -1;
    // The group is handed over as a node, not reached through its scene. The member must see the
    // 360 switch on during this call, and the params must have it off again afterwards.
    NBRef<NBNode> node = renderer.getFrameNode(static_cast<QVRenderNode*>(group), params, nb.get(), &abort);
    EXPECT_TRUE(node);
    ASSERT_EQ(member->seen360.size(), 1u);
    EXPECT_TRUE(member->seen360[0]);
    EXPECT_FALSE(params.state.get360()) << "put back";
}

// ---- Texture output ------------------------------------------------------------------------------------

TEST_F(GLRendererTest, TextureOutputGivesTheBitmapBranchesPixels)
{
    ASSERT_TRUE(RSNimbrel::Instance().acquireRenderer(false))
        << "no GL renderer: an OpenGL context (Mesa llvmpipe through EGL) is needed";
    // The thread's context, current as a scene render makes it.
    Rasterine::PerThreadContextSentry current;
    std::shared_ptr<KWBitmap> asBitmap, asTexture;
    for (int type : {KWImageAttributes::kImageTypeBitmap, KWImageAttributes::kImageTypeTexture}) {
        QVRenderParams params = frameParams(false);
        // Both outputs use the same camera, world and params and differ in the image type alone,
        // so their pixels can be compared one to one.
        params.setCamera(frameCamera());
        params.setImageType(type);
        params.clearHashes();
        std::shared_ptr<KWBitmap> frame = renderWorld(params, gradientWorld());
        ASSERT_TRUE(frame) << type;
        EXPECT_EQ(frame->getWidth(), kWidth) << type;
        EXPECT_EQ(frame->getHeight(), kHeight) << type;
        // A texture request hands out a rectangle texture of the frame's size
        // in the state's pixel format (8 bits a channel); a bitmap request a
        // bitmap.
        const auto* texture = dynamic_cast<const QVTextureImage*>(lastImage.get());
        if (type == KWImageAttributes::kImageTypeTexture) {
            ASSERT_NE(texture, nullptr);
            // The type, target, format and size are read from the texture itself, because
            // renderWorld's bitmap has already been converted and would look the same for either
            // output.
            const auto rect = std::dynamic_pointer_cast<RSTextureRect>(texture->getTexture());
            ASSERT_TRUE(rect);
            EXPECT_EQ(rect->getTarget(), Rasterine::GLenums::kTextureRectangle);
            EXPECT_EQ(rect->getInternalFormat(), Rasterine::GLenums::kRGBA8);
            EXPECT_EQ(rect->getWidth(), kWidth);
            EXPECT_EQ(rect->getHeight(), kHeight);
        } else {
            EXPECT_EQ(texture, nullptr);
            EXPECT_TRUE(std::dynamic_pointer_cast<KWBitmap>(lastImage));
        }
        (type == KWImageAttributes::kImageTypeBitmap ? asBitmap : asTexture) = frame;
    }
    // Held to the file of the geode test, which was rendered as a bitmap. The direct comparison
    // below allows 2 steps, as the texture goes through one more draw when it is read back.
    expectGolden(asTexture, "gradient_geode.png", "texture output");
    int worst = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < 4; ++c)
                worst = std::max(worst, std::abs(pixel(*asBitmap, x, y)[c] - pixel(*asTexture, x, y)[c]));
    EXPECT_LE(worst, 2);
}

TEST_F(GLRendererTest, TexturesAreConvertedIntoTheRequestedFormatAsRectangleTextures)
{
    ASSERT_TRUE(RSNimbrel::Instance().acquireRenderer(false))
        << "no GL renderer: an OpenGL context (Mesa llvmpipe through EGL) is needed";
    // Comes before any GL call in the test, since creating and converting textures needs a current
    // context on this thread.
    Rasterine::PerThreadContextSentry current;
    Rasterine::GL gl;
    // An ordinary 2D texture, so even the 8-bit case has something to convert: its format already
    // fits but its target does not. The sides 5 and 3 differ, so swapping them would show.
    const Rasterine::TextureHandle plain = Rasterine::TextureHandle::create(
        gl, Rasterine::TextureDescription(Rasterine::GLenums::kTexture2D, 5, 3, Rasterine::GLenums::kRGBA8));
    ASSERT_FALSE(plain.isNull());
    GLRenderer renderer;
    struct Case {
        const char* what;
        int imageType;
        KWPixelFormat::ChannelOrder stateFormat;
        KWPixelFormat::ChannelOrder imageFormat;
        int internalFormat;
    };
    // A texture request follows the state's pixel format, a bitmap request
    // its image's.
    const Case cases[] = {
        {"8-bit texture", KWImageAttributes::kImageTypeTexture, KWPixelFormat::kARGB8, KWPixelFormat::kRGBAFloat,
         Rasterine::GLenums::kRGBA8},
        {"half texture", KWImageAttributes::kImageTypeTexture, KWPixelFormat::kRGBAHalf, KWPixelFormat::kARGB8,
         Rasterine::GLenums::kRGBA16F},
        {"float bitmap", KWImageAttributes::kImageTypeBitmap, KWPixelFormat::kARGB8, KWPixelFormat::kRGBAFloat,
         Rasterine::GLenums::kRGBA32F},
        {"16-bit bitmap", KWImageAttributes::kImageTypeBitmap, KWPixelFormat::kARGB8, KWPixelFormat::kRGBA16,
         Rasterine::GLenums::kRGBA16},
    };
    for (const Case& c : cases) {
        QVRenderParams params;
        params.setImageType(c.imageType);
        // The state's format and the image's format differ in every case, so the format of the
        // result tells which of the two was followed. For the 8-bit texture, a float result would
        // mean the image's format was wrongly used.
        params.state._renderFormat = c.stateFormat;
        params.setImagePixelFormat(c.imageFormat);
        const Rasterine::TextureHandle converted = renderer.convertTextureFormat(plain, params);
        ASSERT_FALSE(converted.isNull()) << c.what;
        EXPECT_EQ(converted.getTarget(), Rasterine::GLenums::kTextureRectangle) << c.what;
        EXPECT_EQ(converted.getInternalFormat(), c.internalFormat) << c.what;
        EXPECT_EQ(converted.getWidth(), 5) << c.what;
        EXPECT_EQ(converted.getHeight(), 3) << c.what;
        // A texture that is already what the params ask for is handed back.
        const Rasterine::TextureHandle again = renderer.convertTextureFormat(converted, params);
        // The same GL name means that no copy was made. The source texture is left as it was and
        // serves again for the next case.
        EXPECT_EQ(again.getName(), converted.getName()) << c.what;
    }
}

} // namespace glrenderer_test
