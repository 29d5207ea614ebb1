// A bundle generator that draws on the GPU: the test generator bundle's
// texture checkerboard pulled through the generator's image source on GL
// (into a texture over a framebuffer of its own) against the same plug-in
// drawing into its bitmap on the processor, the GL state it leaves behind,
// a generator larger than the largest texture, and the out-of-process
// checkerboard, whose process can only draw into shared memory.

#include "../EffectTestKit.h"
#include "../../RenderEngine/FilterSourceTestKit.h"

#include <Talvex/Application/Factories/QVFxGenerator_Factory.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Effects/FxFilter/QVExtendaRenderReport.h>
#include <Talvex/Effects/FxFilter/QVFxFilter.h>
#include <Talvex/Effects/FxFilter/QVFxGenerator.h>
#include <Talvex/RenderEngine/QVVxFxGenerator.h>

#include <cmtime/KWTimeRange.h>
#include <extenda/ADNAddonry.h>
#include <nimbrel/gl/NBGLRenderer.h>
#include <paramlink/QVChannel.h>
#include <rasterine/Context.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

#include <gtest/gtest.h>

#include <cstring>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <vector>

namespace GLe = Rasterine::GLenums;

namespace generatortexturetest {

// The ids reach the generator factory as the plug-in to create, and make() expects a plug-in
// object behind each, so their bundles have to lie in the folder that SetUp scans.
constexpr const char* kCheckerUUID = "6E1D4C2B-8A3F-4B5E-9C70-2D8F1A6B3E45";
constexpr const char* kTextureCheckerUUID = "0B7E5D13-4C2A-4F86-A1D9-7E3B6C58F214";
// The same board in the service render bundle: it asks for the hardware in
// its own process.
constexpr const char* kServiceCheckerUUID = "7A1C0E52-3B4D-4E6F-8A9B-0C1D2E3F4A0A";

/// The board's colours, as the bundle draws them.
constexpr float kColorA[4] = {1.0f, 0.5f, 0.0f, 1.0f};
// Used where the column and row of a square add up to an odd number. Both colours are fully
// opaque, so alpha alone tells board from background.
constexpr float kColorB[4] = {0.0f, 0.25f, 1.0f, 1.0f};

/// GL state a render must leave as it found it.
struct GLBindings {
    int framebuffer = 0, rectangleTexture = 0, texture2D = 0;
    int viewport[4] = {0, 0, 0, 0};
    int projectionDepth = 0, modelviewDepth = 0, attribDepth = 0, matrixMode = 0;
    bool scissor = false, blend = false, depthTest = false;

    // Reads the context that is current on the calling thread, so a test makes one current before
    // its first snapshot.
    static GLBindings now()
    {
        Rasterine::GL gl;
        GLBindings b;
        gl.getIntegerv(GLe::kFramebufferBinding, &b.framebuffer);
        gl.getIntegerv(GLe::kTextureBindingRectangle, &b.rectangleTexture);
        gl.getIntegerv(GLe::kTextureBinding2D, &b.texture2D);
        // The viewport query writes four integers, so it gets the whole array where the other
        // queries get one int.
        gl.getIntegerv(GLe::kViewport, b.viewport);
        // The stack depths reveal a push left without its pop, which none of the bindings would
        // show.
        gl.getIntegerv(GLe::kProjectionStackDepth, &b.projectionDepth);
        gl.getIntegerv(GLe::kModelviewStackDepth, &b.modelviewDepth);
        gl.getIntegerv(GLe::kAttribStackDepth, &b.attribDepth);
        gl.getIntegerv(GLe::kMatrixMode, &b.matrixMode);
        b.scissor = gl.isEnabled(GLe::kScissorTest);
        b.blend = gl.isEnabled(GLe::kBlend);
        b.depthTest = gl.isEnabled(GLe::kDepthTest);
        return b;
    }
    // Called on the snapshot taken after a render. The checks are EXPECT, so one run reports every
    // piece of state that changed instead of stopping at the first.
    void expectSame(const GLBindings& before) const
    {
        EXPECT_EQ(framebuffer, before.framebuffer) << "the framebuffer bound before is bound again";
        EXPECT_EQ(rectangleTexture, before.rectangleTexture);
        EXPECT_EQ(texture2D, before.texture2D);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(viewport[i], before.viewport[i]) << "viewport " << i;
        EXPECT_EQ(projectionDepth, before.projectionDepth);
        EXPECT_EQ(modelviewDepth, before.modelviewDepth);
        EXPECT_EQ(attribDepth, before.attribDepth);
        EXPECT_EQ(matrixMode, before.matrixMode);
        EXPECT_EQ(scissor, before.scissor);
        EXPECT_EQ(blend, before.blend);
        EXPECT_EQ(depthTest, before.depthTest);
    }
};

class GeneratorTextureTest : public fxtest::EffectTest {
protected:
    void SetUp() override
    {
        // The addonry is shared by the whole process, so it is reset before the scan and again in
        // TearDown instead of leaving one test's scan to the next.
        ADNAddonry::sharedAddonry().reset();
        ADNAddonry::sharedAddonry().scanFolders({PLEXA_EXTENDA_TEST_PLUGINS});
    }
    void TearDown() override
    {
        Rasterine::Context::clearCurrent();
        ADNAddonry::sharedAddonry().reset();
    }

    /// A generator of `uuid` in the document's scene, `width` × `height`,
    /// squares of 8 pixels.
    QVFxGenerator* make(const char* uuid, int width, int height)
    {
        // Each call puts one more generator into the same scene. The scene stays 64 × 48 whatever
        // size the generator has, so the oversized board is far wider than its scene.
        QVScene& scene = *_document.getScene();
        scene.getSettings().width = 64;
        scene.getSettings().height = 48;
        auto* factory = dynamic_cast<QVFxGenerator_Factory*>(
            QVFactories::getInstance().findFactory(fxtest::classOf("QVFxGenerator_Factory")));
        // ASSERT macros work only in functions that return void. This one records the failure with
        // EXPECT and returns null, and the callers stop the test with their own ASSERT_NE.
        EXPECT_NE(factory, nullptr);
        if (!factory)
            return nullptr;
        auto* generator = dynamic_cast<QVFxGenerator*>(factory->createNode(KWString(uuid), 0, -1, false));
        EXPECT_NE(generator, nullptr);
        if (!generator)
            return nullptr;
        EXPECT_NE(generator->getPlugInObject(), nullptr) << uuid;
        // pull() turns a frame number into a time through the generator's scene, so the node has
        // to be in the scene before it is pulled.
        scene.addRootNodeBefore(generator, nullptr);
        // The extent runs from zero to the time of frame 2, so it holds frames 0 and 1, the two
        // that the out-of-process test renders.
        generator->setTimeExtent(KWTimeRange(kCMTimeZero, scene.getSettings().getTimeForFrame(2)));
        generator->getWidthChannel().setInitialValue(width);
        generator->getHeightChannel().setInitialValue(height);
        // Channel 1 holds the size of the squares. The expected colours in the first test divide
        // by the same 8, so the two numbers must change together.
        if (auto* size = dynamic_cast<QVChannel*>(generator->getParameterHandler().channelWithID(1)))
            size->setValue(kCMTimeZero, 8.0);
        return generator;
    }

    /// The generator pulled through its image source by an agent of `p`, at
    /// frame `frame`.
    static NBRef<NBNode> pull(QVFxGenerator* generator, const VxRenderParameters& p, int frame = 0)
    {
        // The renderer held by the parameters decides the road: the same generator code is pulled
        // for the processor or for GL just by passing another p. The source and the agent end with
        // this call, while the returned reference keeps the node for the later pixel reads.
        QVRenderParams params;
        params.setTime(generator->getScene()->getSettings().getTimeForFrame(frame));
        KWPtr<QVVxFxGenerator> source(new QVVxFxGenerator(generator, params, false));
        VxAgent agent(p, true);
        return agent.getNimbrel(source.get());
    }

    /// Makes a GL context current; false (with the reason) when none can be.
    static ::testing::AssertionResult glContext(Rasterine::ContextPtr& context)
    {
        // The reason travels in the assertion result, so ASSERT_TRUE at the call prints it. The
        // context goes out through the parameter, and the test holds it for as long as it draws.
        std::string why;
        if (!Rasterine::contextsAvailable(&why))
            return ::testing::AssertionFailure() << "no OpenGL context can be made: " << why;
        context = Rasterine::makeSharedContext();
        if (!context || !context->makeCurrent())
            return ::testing::AssertionFailure() << "the test's OpenGL context could not be made current";
        return ::testing::AssertionSuccess();
    }

    // GoogleTest builds a new fixture for each test, so generators share a scene only within one
    // test.
    QVDocument _document{false};
};

/// GL render parameters over a GL renderer.
struct GLParameters {
    GLParameters()
    {
        gl = NBMakeRef<NBGLRenderer>();
        // Only the renderer inside the parameters is replaced. cpu.renderer is still the
        // processor's, so pixels of a GL node are read through gl.
        cpu.p.setNimbrelRenderer(gl.get());
    }
    filtertest::CPUParameters cpu;
    NBRef<NBGLRenderer> gl;
};

/// Texture read-backs made through the engine's GL calls.
std::atomic<int> gReadBacks{0};
// The counting function is a lambda without captures, so it reaches the real call through this
// global. The table must be filled before the counting one is installed.
Rasterine::GL::Dispatch gDefaultGL;

TEST_F(GeneratorTextureTest, OnGLThePlugInDrawsIntoItsTextureTheSamePictureAsIntoItsBitmap)
{
    gDefaultGL = Rasterine::GL::defaultDispatch();
    Rasterine::GL::Dispatch counting = gDefaultGL;
    counting.getTexImage = [](unsigned target, int level, unsigned format, unsigned type, void* pixels) {
        ++gReadBacks;
        gDefaultGL.getTexImage(target, level, format, type, pixels);
    };
    Rasterine::GL::DispatchOverride countReadBacks(counting);
    Rasterine::ContextPtr context;
    ASSERT_TRUE(glContext(context));
    // The generator's 64 × 48 pixels are centred on the origin.
    const NBRect rect{-34, -26, 34, 26};

    filtertest::CPUParameters cpu;
    QVFxGenerator* onCPU = make(kTextureCheckerUUID, 64, 48);
    ASSERT_NE(onCPU, nullptr);
    const CMTime from = kCMTimeZero;
    NBRef<NBNode> bitmapNode = pull(onCPU, cpu.p);
    ASSERT_TRUE(bitmapNode);
    // A GL context is current here too, so a count of zero shows that the road follows the agent's
    // renderer and not the mere presence of a context.
    EXPECT_EQ(gReadBacks.load(), 0) << "on the processor the plug-in draws into its bitmap";
    // The rectangle reaches two pixels past the board on each side: 68 × 52 = 3536 pixels, of
    // which 3072 belong to the board and the rest must be transparent.
    const std::vector<NBVec4f> bitmapPixels = filtertest::pixelsOf(cpu.renderer.get(), bitmapNode.get(), rect);

    GLParameters gpu;
    QVFxGenerator* onGL = make(kTextureCheckerUUID, 64, 48);
    ASSERT_NE(onGL, nullptr);
    // The two snapshots enclose the pull alone. Reading the pixels comes later, so whatever state
    // that changes does not count against the render.
    const GLBindings before = GLBindings::now();
    NBRef<NBNode> textureNode = pull(onGL, gpu.cpu.p);
    GLBindings::now().expectSame(before);
    ASSERT_TRUE(textureNode);
    EXPECT_EQ(gReadBacks.load(), 1) << "the host read the plug-in's texture back";
    const std::vector<NBVec4f> texturePixels = filtertest::pixelsOf(gpu.gl.get(), textureNode.get(), rect);
    EXPECT_TRUE(QVExtendaRenderReport::take(from, from, QVExtendaRenderReport::kFailed).empty());

    // The bitmap checker of the same bundle, on GL through its bitmap.
    QVFxGenerator* plain = make(kCheckerUUID, 64, 48);
    ASSERT_NE(plain, nullptr);
    NBRef<NBNode> plainNode = pull(plain, gpu.cpu.p);
    ASSERT_TRUE(plainNode);
    const std::vector<NBVec4f> plainPixels = filtertest::pixelsOf(gpu.gl.get(), plainNode.get(), rect);

    // One index walks all the pictures below, so their sizes have to agree first.
    ASSERT_EQ(bitmapPixels.size(), texturePixels.size());
    int inside = 0;
    for (int y = rect.y0; y < rect.y1; ++y) {
        for (int x = rect.x0; x < rect.x1; ++x) {
            // Rows follow each other from the lowest y. The board's first pixel, x = −32 and y =
            // −24, is at 2 × 68 + 2 = 138.
            const std::size_t i = std::size_t((y - rect.y0) * rect.Width() + (x - rect.x0));
            const bool in = x >= -32 && x < 32 && y >= -24 && y < 24;
            // Squares counted from the generator's bottom-left pixel.
            const float* color = ((((x + 32) / 8) + ((y + 24) / 8)) % 2 == 0) ? kColorA : kColorB;
            // At x = −24, y = −24 the sum is 8 / 8 + 0 = 1, which is odd, so colour B is expected.
            // In the margin x + 32 or y + 24 may be negative, but there the colour is not used.
            const float expected[4] = {in ? color[0] : 0.0f, in ? color[1] : 0.0f, in ? color[2] : 0.0f,
                                       in ? 1.0f : 0.0f};
            const NBVec4f& t = texturePixels[i];
            const NBVec4f& b = bitmapPixels[i];
            const NBVec4f& p = plainPixels[i];
            const float got[3][4] = {{t.x, t.y, t.z, t.w}, {b.x, b.y, b.z, b.w}, {p.x, p.y, p.z, p.w}};
            // The tolerance is one step of an 8-bit channel. A green of 0.25 would be 63.75 such
            // steps, so an 8-bit picture can only come near it. ASSERT ends the test at the first
            // wrong component instead of reporting thousands.
            for (int road = 0; road < 3; ++road)
                for (int c = 0; c < 4; ++c)
                    ASSERT_NEAR(got[road][c], expected[c], 1.0f / 255.0f)
                        << "road " << road << " (texture, bitmap, plain bitmap) pixel " << x << ", " << y
                        << " component " << c;
            inside += in;
        }
    }
    // Counts the positions and not the drawn pixels: it proves that the rectangle took in the
    // whole board.
    EXPECT_EQ(inside, 64 * 48);
}

// The two flags say which roads are allowed on entry and which remain on return. The agent's
// renderer decides only when both are allowed; a single allowed road stays even if the agent is of
// the other kind, and with neither allowed none is added.
TEST_F(GeneratorTextureTest, APlugInThatTakesEitherRoadRendersWhereTheAgentDoes)
{
    Rasterine::ContextPtr context;
    ASSERT_TRUE(glContext(context));
    QVFxGenerator* generator = make(kTextureCheckerUUID, 8, 8);
    ASSERT_NE(generator, nullptr);
    filtertest::CPUParameters cpu;
    GLParameters gpu;
    const struct {
        bool gl;
        bool gpuIn, cpuIn;
        bool gpuOut, cpuOut;
    } cases[] = {
        {true, true, true, true, false},   {false, true, true, false, true},
        {false, true, false, true, false}, {true, false, true, false, true},
        {true, false, false, false, false},
    };
    for (const auto& c : cases) {
        VxAgent agent(c.gl ? gpu.cpu.p : cpu.p, true);
        // The call changes its flags in place, so it works on copies and the table keeps the
        // inputs for the message, where 010 means a processor agent with only the GPU allowed.
        bool onGPU = c.gpuIn, onCPU = c.cpuIn;
        generator->getBestRenderingBehavior(&agent, &onGPU, &onCPU, kCMTimeZero);
        EXPECT_EQ(onGPU, c.gpuOut) << c.gl << c.gpuIn << c.cpuIn;
        EXPECT_EQ(onCPU, c.cpuOut) << c.gl << c.gpuIn << c.cpuIn;
    }
    // Without a current context GL cannot draw for it.
    Rasterine::Context::clearCurrent();
    VxAgent agent(gpu.cpu.p, true);
    // The same input as the first case of the table, which gave the GPU. Only the current context
    // is gone, and the answer turns to the processor. This comes last because no context is made
    // current again.
    bool onGPU = true, onCPU = true;
    generator->getBestRenderingBehavior(&agent, &onGPU, &onCPU, kCMTimeZero);
    EXPECT_FALSE(onGPU);
    EXPECT_TRUE(onCPU);
}

TEST_F(GeneratorTextureTest, AGeneratorLargerThanTheLargestTextureRendersClamped)
{
    Rasterine::ContextPtr context;
    ASSERT_TRUE(glContext(context));
    const int maxSize = QVFxFilter::maxTextureSize();
    ASSERT_GT(maxSize, 0);
    // 904 pixels too wide: 452 go on either side.
    const int width = maxSize + 904;
    const struct {
        const char* what;
        bool gl;
    } roads[] = {{"on the processor", false}, {"on GL through the texture", true}};
    // The processor road has no need of a texture, yet the same limit is expected of it, so both
    // roads show the same part of the board.
    for (const auto& road : roads) {
        SCOPED_TRACE(road.what);
        // A height of 2 keeps the bitmap small despite its width. It covers y = −1 and 0, and the
        // row read below is y = 0.
        QVFxGenerator* generator = make(kTextureCheckerUUID, width, 2);
        ASSERT_NE(generator, nullptr);
        filtertest::CPUParameters cpu;
        GLParameters gpu;
        NBRef<NBNode> node = pull(generator, road.gl ? gpu.cpu.p : cpu.p);
        ASSERT_TRUE(node);
        // The cast gives both arms of the conditional a common pointer type.
        NBRenderer* renderer = road.gl ? static_cast<NBRenderer*>(gpu.gl.get()) : cpu.renderer.get();
        // A row across each clamped edge: x0 = −width/2 + 452.
        const int x0 = -width / 2 + 452;
        // With a largest size of 16384 the width is 17288, so x0 = −8644 + 452 = −8192 and x1 =
        // 8192.
        const int x1 = x0 + maxSize;
        for (const int edge : {x0, x1}) {
            const std::vector<NBVec4f> px = filtertest::pixelsOf(renderer, node.get(), NBRect{edge - 1, 0, edge + 1, 1});
            // Each read takes the pixels at edge − 1 and edge. At x0 the second is the first one
            // drawn; at x1, which lies just past the end, the first is the last one drawn. Only
            // alpha is compared, so the colour of the square there does not matter.
            const bool left = edge == x0;
            EXPECT_EQ(px[0].w, left ? 0.0f : 1.0f) << "left of x = " << edge;
            EXPECT_EQ(px[1].w, left ? 1.0f : 0.0f) << "at x = " << edge;
        }
    }
}

TEST_F(GeneratorTextureTest, OutOfProcessTheGeneratorDrawsIntoSharedMemoryAndTheHostGetsThatPicture)
{
    Rasterine::ContextPtr context;
    ASSERT_TRUE(glContext(context));
    const NBRect rect{-34, -26, 34, 26};
    // The in-process board on GL through its texture, then the service's on
    // GL and on the processor. The service's board draws only when its frame
    // was set up in its process, once, before its render (and the frame
    // before cleaned up): two frames each, the same picture.
    std::vector<NBVec4f> pictures[3];
    const char* what[3] = {"in process, texture", "out of process, GL", "out of process, processor"};
    for (int road = 0; road < 3; ++road) {
        SCOPED_TRACE(what[road]);
        QVFxGenerator* generator = make(road == 0 ? kTextureCheckerUUID : kServiceCheckerUUID, 64, 48);
        ASSERT_NE(generator, nullptr);
        EXPECT_EQ(generator->isXPCBasedPlugin(), road != 0);
        for (int frame = 0; frame < (road == 0 ? 1 : 2); ++frame) {
            SCOPED_TRACE(frame);
            // The renderers are new for each frame while the generator stays, so what carries over
            // from frame 0 to frame 1 is the plug-in's own state.
            filtertest::CPUParameters cpu;
            GLParameters gpu;
            const bool gl = road < 2;
            // The context is current on the processor road as well, so that render too is held to
            // leaving the GL state alone.
            const GLBindings before = GLBindings::now();
            NBRef<NBNode> node = pull(generator, gl ? gpu.cpu.p : cpu.p, frame);
            GLBindings::now().expectSame(before);
            ASSERT_TRUE(node);
            const std::vector<NBVec4f> picture = filtertest::pixelsOf(
                gl ? static_cast<NBRenderer*>(gpu.gl.get()) : cpu.renderer.get(), node.get(), rect);
            // Frame 0 becomes the picture of its road. The next frame took the same road, so it
            // must match to the byte, while different roads are compared with a tolerance further
            // down.
            if (frame == 0)
                pictures[road] = picture;
            else
                EXPECT_EQ(std::memcmp(picture.data(), pictures[road].data(), picture.size() * sizeof(NBVec4f)), 0)
                    << "the next frame draws the same board";
        }
    }
    int covered = 0;
    for (std::size_t i = 0; i < pictures[0].size(); ++i) {
        const NBVec4f& want = pictures[0][i];
        // Counted from the alpha that was really drawn. Three empty pictures would agree with each
        // other, and only the total of 3072 shows that there was a board to compare.
        covered += want.w > 0.5f;
        for (int road = 1; road < 3; ++road) {
            const NBVec4f& got = pictures[road][i];
            ASSERT_NEAR(got.x, want.x, 1.0f / 255.0f) << what[road] << " at " << i;
            ASSERT_NEAR(got.y, want.y, 1.0f / 255.0f) << what[road] << " at " << i;
            ASSERT_NEAR(got.z, want.z, 1.0f / 255.0f) << what[road] << " at " << i;
            ASSERT_NEAR(got.w, want.w, 1.0f / 255.0f) << what[road] << " at " << i;
        }
    }
    EXPECT_EQ(covered, 64 * 48);
}

} // namespace generatortexturetest
