// The headset output over a fake headset: the requirement checks with
// their alerts and the rendering flag, the forward rotation taken from a
// reset, the three rotating pairs of eye images, the viewer's view mode on
// the eye images, the conversion into the headset's colour space only on a
// shared virtual screen, and the fake's frame thread beside the main thread.

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/RenderEngine/QVHMDRender.h>
#include <Talvex/RenderEngine/QVNimbrelViewPainter.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVViewPainterViewer.h>
#include <Talvex/UI/state/QVViewerState.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWHMDRender.h>

#include <nimbrel/core/NBBitmap.h>

#include <rasterine/Framebuffer.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <rasterine/RSTexture.h>
#include <rasterine/TextureHandle.h>

#include <runtime/Interaction.h>
#include <runtime/Log.h>
#include <runtime/MainLoop.h>
#include <runtime/ManualLoop.h>

#include <support/GLTestContext.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <latch>
#include <thread>
#include <vector>

namespace hmdrendertest {

/// A headset of 32 x 16 pixels whose checks answer what the test says; its
/// frame thread runs `frames` frames of the given poses once started.
class FakeHeadset : public KWHMDRuntime {
public:
    int requirements = 0;
    int gpu = 0;
    int frames = 0;
    KWHMDFrameMatrices poses;
    KWColorSpaceHandle space = KWColorSpaceCache::sRGB();
    // Counts calls of startThreads, so a test can tell a headset that was refused (0) from one
    // that was started once (1).
    std::atomic<int> started{0};
    std::atomic<int> framesDone{0};
    // A plain vector that the frame thread fills. Another thread may read it only once framesDone
    // has reached the number of frames or the thread has been joined.
    std::vector<const void*> results;
    // The headset's GPU device and the device of each virtual screen.
    void* device = nullptr;
    std::vector<void*> screens;
    // The device passed to the last checkGPU call, kept so that a test can compare it with the one
    // gpuDevice reports.
    void* checkedDevice = nullptr;

    int width() const override { return 32; }
    int height() const override { return 16; }
    KWColorSpaceHandle colorSpaceGamma() const override { return space; }
    int checkRequirements() override { return requirements; }
    int checkGPU(void* device) override
    {
        checkedDevice = device;
        return gpu;
    }
    void* gpuDevice() const override { return device; }
    std::vector<void*> virtualScreenDevices() const override { return screens; }
    bool initialize(KWHMDRender&) override { return true; }
    void startThreads(KWHMDRender& render) override
    {
        ++started;
        // The thread uses both this object and the render by reference, so neither may go away
        // before stopThreads has joined it. `frames` and `poses` must be set before the start, as
        // the thread reads them without a lock.
        _thread = std::thread([this, &render] {
            for (int i = 0; i < frames; ++i) {
                results.push_back(render.frame(poses));
                // Raised after the result is stored, so whoever reads a count of n here can also
                // see n entries in `results`.
                ++framesDone;
            }
        });
    }
    void stopThreads() override
    {
        // The test makes a second call harmless: stopThreads also runs from the destructor, and
        // joining a thread that was never started or is already joined would throw.
        if (_thread.joinable())
            _thread.join();
    }
    void shutdown() override {}
    // Destroying a std::thread that is still joinable ends the program, so the join must come
    // before the members go.
    ~FakeHeadset() override { stopThreads(); }

private:
    std::thread _thread;
};

// A viewer with fixed answers: 8 x 8 rectangles, no document, camera or images, and identity
// transforms. Its size differs from the headset's 32 x 16, so a result that took its size from the
// viewer would show up.
struct Viewer : QVViewPainterViewer {
    QVViewerState state;
    QVDocument* getDocument() const override { return nullptr; }
    // The interface asks for a mutable state from a const method, hence the cast. It is valid as
    // long as the Viewer object itself is not const.
    QVViewerState* getViewerState() const override { return const_cast<QVViewerState*>(&state); }
    KWColorSpaceHandle windowColorSpace() const override { return KWColorSpaceCache::sRGB(); }
    std::shared_ptr<RSTexture> getRenderTexture() const override { return {}; }
    std::shared_ptr<KWBitmap> getRenderBitmap() const override { return {}; }
    KWRect<int> roi() const override { return {0, 0, 8, 8}; }
    KWRect<double> getPixelBounds() const override { return {0, 0, 8, 8}; }
    bool isExposeEnabled() const override { return false; }
    KWQuat<double> getHMDDefaultRotation() const override { return {}; }
    KWQuat<double> getCurrentHMDRotation() const override { return {}; }
    const VxCamera* getCamera() const override { return nullptr; }
    KWRect<double> getViewGate() const override { return {0, 0, 8, 8}; }
    KWRect<double> renderGate() const override { return {0, 0, 8, 8}; }
    KWRect<int> renderBounds() const override { return {0, 0, 8, 8}; }
    KWMatrix44Tmpl<double> renderPixelTransform() const override { return {}; }
    void getImageToViewTransform(KWMatrix44Tmpl<double>& out) const override { out = {}; }
    bool fullView() const override { return false; }
};

// Installs a main loop and a scripted interaction for tests that need no GL context. Alerts are
// recorded in `interaction`, where a test can count and read them.
class QVHMDRenderTest : public ::testing::Test {
protected:
    QVHMDRenderTest()
    {
        rt::MainLoop::install(&loop);
        rt::Interaction::install(&interaction);
    }
    ~QVHMDRenderTest() override
    {
        // The instance goes first, while the runtime, the interaction and the loop are still
        // installed. The last two are members of this fixture, so they must be uninstalled before
        // they are destroyed or the global pointers would dangle.
        QVHMDRender::releaseInstance();
        KWHMDRender::setRuntime(nullptr);
        rt::Interaction::install(nullptr);
        rt::MainLoop::install(nullptr);
    }
    std::shared_ptr<FakeHeadset> install()
    {
        // With its default fields the headset passes both checks. The runtime and the test share
        // it, so a test can still change its answers after it is installed.
        auto headset = std::make_shared<FakeHeadset>();
        KWHMDRender::setRuntime(headset);
        return headset;
    }
    rt::ManualLoop loop;
    rt::ScriptedInteraction interaction;
};

TEST_F(QVHMDRenderTest, TheChecksDecideWhetherTheHeadsetStarts)
{
    struct Row {
        const char* what;
        bool headset;
        int requirements, gpu;
        bool on;
        const char* alert; // the message key shown, or none
    };
    // A value of 0 passes a check. Each failing row sets just one of the two results, so the alert
    // can be traced to that check: requirements 3 and gpu 4 lead to different messages, and 9
    // falls through to the general one.
    const Row rows[] = {
        {"both checks pass", true, 0, 0, true, nullptr},
        {"no headset runtime", false, 0, 0, false, "HMD Connected Check"},
        {"the runtime is missing", true, 3, 0, false, "HMD SteamVR Check"},
        {"the graphics card is too slow", true, 0, 4, false, "HMD Graphics Check"},
        {"the runtime did not start", true, 0, 6, false, "HMD SteamVR Init"},
        {"an unknown failure", true, 9, 0, false, "Error"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::shared_ptr<FakeHeadset> headset = row.headset ? install() : nullptr;
        if (headset) {
            headset->requirements = row.requirements;
            headset->gpu = row.gpu;
        } else {
            // Clears the headset that an earlier row may have left installed. Without this the row
            // for a missing runtime would find the one from the row before.
            KWHMDRender::setRuntime(nullptr);
        }
        // The interaction gathers alerts over all rows, so each row compares against the count at
        // its own start.
        const std::size_t alertsBefore = interaction.alerts().size();
        QVHMDRender* render = QVHMDRender::instance();
        EXPECT_EQ(render->setRenderingToHMD(true), row.on);
        // Holds for refused headsets too: being initialized does not mean that rendering to the
        // headset is on.
        EXPECT_TRUE(render->isInitialized());
        // Only a headset that started keeps playback rendering for it.
        EXPECT_EQ(QVHMDRender::isRenderingToHMD(), row.on);
        if (headset) {
            EXPECT_EQ(headset->started.load(), row.on ? 1 : 0);
        }
        if (row.alert) {
            ASSERT_EQ(interaction.alerts().size(), alertsBefore + 1);
            const rt::Alert& alert = interaction.alerts().back();
            EXPECT_FALSE(alert.message.empty());
            // For an unknown failure the key and the text shown are the same word. For the other
            // keys the text must differ from the key, which proves that it was looked up.
            if (std::string(row.alert) == "Error")
                EXPECT_EQ(alert.message, "Error");
            else
                EXPECT_NE(alert.message, row.alert) << "the key's text is shown";
            ASSERT_EQ(alert.buttons.size(), 1u);
        } else {
            EXPECT_EQ(interaction.alerts().size(), alertsBefore);
        }
        // Switching off answers true even in the rows where switching on was refused.
        EXPECT_TRUE(render->setRenderingToHMD(false));
        EXPECT_FALSE(QVHMDRender::isRenderingToHMD());
        // Gives the next row a new instance, so no state from this headset carries over.
        QVHMDRender::releaseInstance();
    }
}

TEST_F(QVHMDRenderTest, WithoutASharedInstanceNothingIsEnabled)
{
    install();
    // sharedInstance only looks, while instance creates on demand. Enabling through the static
    // method must not create one either, which the second look confirms.
    ASSERT_EQ(QVHMDRender::sharedInstance(), nullptr);
    EXPECT_FALSE(QVHMDRender::enableHMDWithScene(nullptr));
    EXPECT_EQ(QVHMDRender::sharedInstance(), nullptr);
    EXPECT_FALSE(QVHMDRender::isRenderingToHMD());
    QVHMDRender::instance();
    // Once an instance exists the same call succeeds, even with a null scene.
    EXPECT_TRUE(QVHMDRender::enableHMDWithScene(nullptr));
    QVHMDRender::instance()->setRenderingToHMD(false);
}

TEST_F(QVHMDRenderTest, AResetTakesOnlyTheSidewaysTurnAsForward)
{
    install();
    QVHMDRender* render = QVHMDRender::instance();
    // Looking 30 degrees to the side and 20 degrees up.
    const double yaw = 30.0 * M_PI / 180.0, pitch = 20.0 * M_PI / 180.0;
    // Quaternions take w first and use half the angle. The 30 degree turn about y is (cos 15, 0,
    // sin 15, 0), about (0.966, 0, 0.259, 0).
    const KWQuat<double> side(std::cos(yaw / 2), 0, std::sin(yaw / 2), 0);
    const KWQuat<double> up(std::cos(pitch / 2), std::sin(pitch / 2), 0, 0);
    // The product mixes both turns, giving about w 0.951, x 0.168, y 0.255 and z -0.045. The
    // nonzero x and z are what the reset has to drop.
    const KWQuat<double> head = side * up;
    KWHMDFrameMatrices poses;
    for (KWHMDEyePose& eye : poses.eyes) {
        // The pose stores its orientation as w, x, y, z, and both eyes get the same head rotation.
        eye.orientation[0] = head.w, eye.orientation[1] = head.x;
        eye.orientation[2] = head.y, eye.orientation[3] = head.z;
    }
    render->frame(poses);
    EXPECT_EQ(render->getDefaultRotation().w, 1.0) << "no reset asked";
    render->resetHMDRotation();
    // resetHMDRotation only asks for the reset; it is the next frame that supplies the pose it is
    // taken from.
    render->frame(poses);
    const KWQuat<double> forward = render->getDefaultRotation();
    // The forward rotation keeps w, negates y and sets x and z to zero: here about (0.951, 0,
    // -0.255, 0). The values are carried over unchanged, so exact comparison works.
    EXPECT_EQ(forward.w, head.w);
    EXPECT_EQ(forward.x, 0.0);
    EXPECT_EQ(forward.y, -head.y);
    EXPECT_EQ(forward.z, 0.0);
    EXPECT_EQ(render->getCurrentRotation().x, head.x) << "the head's own rotation";
    // A pure sideways turn becomes straight ahead.
    const std::array<float, 9> ahead = QVNimbrelViewPainter::headsetRotation(side.conjugate(), side);
    const std::array<float, 9> identity{1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(ahead[static_cast<std::size_t>(i)], identity[static_cast<std::size_t>(i)], 1e-6);
    render->frame(poses);
    EXPECT_EQ(render->getDefaultRotation().y, -head.y) << "the request is taken once";
}

TEST_F(QVHMDRenderTest, HeadsetParametersPutTheFrameCentreInTheMiddle)
{
    install();
    Viewer viewer;
    QVHMDRender* render = QVHMDRender::instance();
    render->setViewer(&viewer);
    QVRenderParams params;
    render->customizeRenderParams(params);
    ASSERT_TRUE(params.hasPixelTransform());
    const KWMatrix44Tmpl<double> m = params.getPixelTransform();
    EXPECT_EQ(m(0, 0), 1.0);
    EXPECT_EQ(m(1, 1), 1.0);
    // The last column holds the translation, which is half the headset's size: 32 / 2 = 16 across
    // and 16 / 2 = 8 down. The scale stays 1, and the region of interest is the whole eye image.
    EXPECT_EQ(m(0, 3), 16.0);
    EXPECT_EQ(m(1, 3), 8.0);
    EXPECT_EQ(params.getROI().width, 32);
    EXPECT_EQ(params.getROI().height, 16);
}

// For tests that draw real eye images. It installs no main loop or interaction, so a test that
// needs them must install its own.
class QVHMDRenderGL : public plexa::test::GLContextTest {
protected:
    ~QVHMDRenderGL() override
    {
        QVHMDRender::releaseInstance();
        KWHMDRender::setRuntime(nullptr);
    }
    /// A 64 x 32 equirectangular frame of one colour.
    static std::shared_ptr<RSTexture> solidFrame(unsigned char r, unsigned char g, unsigned char b)
    {
        Rasterine::GL gl;
        auto texture = RSTexture::make(Rasterine::TextureHandle::create(
            gl, {Rasterine::GLenums::kTexture2D, 64, 32, Rasterine::GLenums::kRGBA8}));
        // Four bytes for each of the 64 x 32 pixels, 8192 in all. The size must match the upload
        // below, which reads that many bytes from the buffer.
        std::vector<unsigned char> pixels(64 * 32 * 4);
        for (std::size_t i = 0; i < pixels.size(); i += 4)
            pixels[i] = r, pixels[i + 1] = g, pixels[i + 2] = b, pixels[i + 3] = 255;
        // The upload writes to whichever texture is bound to the target, so the bind has to come
        // first.
        gl.bindTexture(Rasterine::GLenums::kTexture2D, texture->getID());
        gl.texSubImage2D(Rasterine::GLenums::kTexture2D, 0, 0, 0, 64, 32, Rasterine::GLenums::kRGBA,
                         Rasterine::GLenums::kUnsignedByte, pixels.data());
        return texture;
    }
    /// The centre pixel of an eye image (alpha, red, green, blue).
    static std::array<int, 4> centre(const NBRef<NBBitmap>& bitmap)
    {
        // Row 8 of 16 and pixel 16 of 32, at four bytes a pixel. The row step comes from the
        // bitmap, because a row may be longer than 32 * 4 bytes.
        const auto* row = static_cast<const unsigned char*>(bitmap->GetData()) + 8 * bitmap->GetRowBytes();
        const unsigned char* p = row + 16 * 4;
        return {p[0], p[1], p[2], p[3]};
    }
};

TEST_F(QVHMDRenderGL, EyeImagesRotateThroughThreePairs)
{
    KWHMDRender::setRuntime(std::make_shared<FakeHeadset>());
    QVHMDRender* render = QVHMDRender::instance();
    KWHMDFrameMatrices poses;
    EXPECT_EQ(render->frame(poses), nullptr) << "no frame rendered yet";
    EXPECT_FALSE(render->renderedTexture(0));
    // The offset is 2 before initialize and 0 after it. The sequence checked below therefore
    // depends on initialize having run first.
    EXPECT_EQ(render->renderOffset(), 2);
    render->initialize();
    EXPECT_EQ(render->renderOffset(), 0);

    render->setEquirectTexture(solidFrame(200, 100, 50));
    int offsets[4];
    const void* pairs[4];
    for (int i = 0; i < 4; ++i) {
        // Read before the frame call, which moves the offset on. The values 0, 2, 4, 0 are the
        // indices of each pair's first eye image, and the step is two because a pair holds two
        // images.
        offsets[i] = render->renderOffset();
        pairs[i] = render->frame(poses);
    }
    EXPECT_EQ(offsets[0], 0);
    EXPECT_EQ(offsets[1], 2);
    EXPECT_EQ(offsets[2], 4);
    EXPECT_EQ(offsets[3], 0);
    ASSERT_NE(pairs[0], nullptr);
    // frame returns an untyped pointer to an array of two bitmaps, one for each eye. The cast must
    // name exactly that type.
    const auto& pair = *static_cast<const std::array<NBRef<NBBitmap>, 2>*>(pairs[3]);
    ASSERT_TRUE(pair[0]);
    ASSERT_TRUE(pair[1]);
    EXPECT_EQ(pair[0], render->renderedTexture(0)) << "the fourth frame wrote pair 0 again";
    EXPECT_EQ(pair[0]->GetRect().x1 - pair[0]->GetRect().x0, 32);
    EXPECT_EQ(pair[0]->GetRect().y1 - pair[0]->GetRect().y0, 16);
    EXPECT_TRUE(render->renderedTexture(2) && render->renderedTexture(4));
    const std::array<int, 4> seen = centre(pair[1]);
    EXPECT_EQ(seen[0], 255);
    // One colour fills the whole frame, so the centre shows it whatever direction the eye looks
    // in. The tolerance of 2 allows for rounding on the way through the GPU.
    EXPECT_NEAR(seen[1], 200, 2);
    EXPECT_NEAR(seen[2], 100, 2);
    EXPECT_NEAR(seen[3], 50, 2);
}

TEST_F(QVHMDRenderGL, TheEyeImagesShowTheViewersViewMode)
{
    KWHMDRender::setRuntime(std::make_shared<FakeHeadset>());
    QVHMDRender* render = QVHMDRender::instance();
    render->initialize();
    render->setEquirectTexture(solidFrame(200, 100, 50));
    // The render is given a pointer to this local state, and the loop changes the mode through it
    // without setting it again. Each frame must therefore read the mode afresh.
    QVViewerState state;
    render->setViewerState(&state);
    KWHMDFrameMatrices poses;
    struct Case {
        int mode;
        std::array<int, 4> argb;
    };
    // Normal colour, each channel as grey, and the alpha view (opaque: white).
    const Case cases[] = {{0, {255, 200, 100, 50}},
                          {4, {255, 200, 200, 200}},
                          {5, {255, 100, 100, 100}},
                          {6, {255, 50, 50, 50}},
                          {7, {255, 255, 255, 255}}};
    for (const Case& c : cases) {
        state.setViewMode(static_cast<std::uint32_t>(c.mode));
        const auto* pair = static_cast<const std::array<NBRef<NBBitmap>, 2>*>(render->frame(poses));
        ASSERT_NE(pair, nullptr) << c.mode;
        for (int e = 0; e < 2; ++e) {
            const std::array<int, 4> seen = centre((*pair)[static_cast<std::size_t>(e)]);
            for (int i = 0; i < 4; ++i)
                EXPECT_NEAR(seen[static_cast<std::size_t>(i)], c.argb[static_cast<std::size_t>(i)], 2)
                    << "mode " << c.mode << " eye " << e << " component " << i;
        }
    }
}

TEST_F(QVHMDRenderGL, OnlyASharedScreenConvertsIntoTheHeadsetsSpace)
{
    QVScene scene(nullptr);
    auto headset = std::make_shared<FakeHeadset>();
    // A headset space other than the scene's working space.
    headset->space = KWColorSpaceHandle::isSameColorSpace(scene.getWorkingColorSpace(), KWColorSpaceCache::sRGB())
                         ? KWColorSpaceCache::cgRec709Linear()
                         : KWColorSpaceCache::sRGB();
    KWHMDRender::setRuntime(headset);
    QVHMDRender* render = QVHMDRender::instance();
    render->initialize();
    render->setScene(&scene);
    render->setEquirectTexture(solidFrame(128, 128, 128));
    KWHMDFrameMatrices poses;
    // Index 1 is the red byte, since alpha comes first. A missing pair gives -1, which no pixel
    // byte can equal.
    auto grey = [&] {
        const auto* pair = static_cast<const std::array<NBRef<NBBitmap>, 2>*>(render->frame(poses));
        return pair ? centre((*pair)[0])[1] : -1;
    };
    // Only the canvas's screen changes between the two readings. The scene, the frame and the
    // poses stay the same, so a difference in grey can only come from the shared screen.
    render->setCanvasVirtualScreen(1);
    const int apart = grey();
    render->setCanvasVirtualScreen(0);
    const int shared = grey();
    EXPECT_NEAR(apart, 128, 2) << "no conversion";
    EXPECT_NE(shared, apart) << "converted for a headset on the canvas's screen";
}

TEST_F(QVHMDRenderGL, TheHeadsetsScreenIsTheFirstOnItsDevice)
{
    // Only the addresses matter: they stand for three different devices, and the ints are never
    // read.
    int gpus[3];
    void* const a = &gpus[0];
    void* const b = &gpus[1];
    void* const c = &gpus[2];
    struct Row {
        const char* what;
        std::vector<void*> screens;
        void* device;
        int screen; // the headset's virtual screen afterwards, -1 for none found
    };
    // The screen is the index of the first entry equal to the device. With {b, b} and device b
    // both entries match and the answer is 0; with {a, b} and device c none does.
    const Row rows[] = {
        {"the second of two", {a, b}, b, 1},
        {"the third of three", {a, b, c}, c, 2},
        {"the first of two sharing a device", {b, b}, b, 0},
        {"the first of three", {a, b, c}, a, 0},
        {"on none of them", {a, b}, c, -1},
        {"no screens reported", {}, a, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A fresh instance for each row, because a screen found earlier would survive a search
        // that finds nothing.
        QVHMDRender::releaseInstance();
        auto headset = std::make_shared<FakeHeadset>();
        headset->screens = row.screens;
        headset->device = row.device;
        KWHMDRender::setRuntime(headset);
        EXPECT_EQ(KWHMDRender::getGPUCount(), static_cast<int>(row.screens.size()));
        QVHMDRender* render = QVHMDRender::instance();
        // The capture has to exist before rendering is switched on, as that is when the search
        // runs and writes its message.
        rt::LogCapture log;
        ASSERT_TRUE(render->setRenderingToHMD(true));
        // With no match the current screen is 0, the same as for a match on the first screen. Only
        // the log message tells the two apart.
        EXPECT_EQ(render->currentVirtualScreen(), row.screen < 0 ? 0 : row.screen);
        EXPECT_EQ(log.contains("HMD found on virtual screen"), row.screen >= 0);
        if (row.screen >= 0) {
            EXPECT_TRUE(log.contains("HMD found on virtual screen " + std::to_string(row.screen)));
        }
        EXPECT_EQ(headset->checkedDevice, row.device) << "the GPU check gets the headset's device";
        render->setRenderingToHMD(false);
    }

    // A later search that finds nothing keeps the screen found before.
    QVHMDRender::releaseInstance();
    auto headset = std::make_shared<FakeHeadset>();
    headset->screens = {a, b, c};
    headset->device = b;
    KWHMDRender::setRuntime(headset);
    QVHMDRender* render = QVHMDRender::instance();
    ASSERT_TRUE(render->setRenderingToHMD(true));
    ASSERT_EQ(render->currentVirtualScreen(), 1);
    // Device b is no longer in the list, so the search fails and index 1 must stay, although it
    // now belongs to c.
    headset->screens = {a, c};
    render->findHMDVirtualScreen();
    EXPECT_EQ(render->currentVirtualScreen(), 1);
    render->setRenderingToHMD(false);
}

TEST_F(QVHMDRenderGL, TheFrameThreadRunsBesideTheMainThread)
{
    auto headset = std::make_shared<FakeHeadset>();
    headset->frames = 12;
    KWHMDRender::setRuntime(headset);
    // This fixture installs no loop or interaction, so the test brings its own. Both are locals
    // and have to be uninstalled before the test returns.
    rt::ManualLoop loop;
    rt::MainLoop::install(&loop);
    rt::ScriptedInteraction interaction;
    rt::Interaction::install(&interaction);
    QVHMDRender* render = QVHMDRender::instance();
    render->setEquirectTexture(solidFrame(10, 20, 30));
    ASSERT_TRUE(render->setRenderingToHMD(true));
    // The main thread meanwhile resets the rotation, swaps the frame and
    // the scene until every frame is done.
    int changes = 0;
    // Waits by working: the changes go on for as long as frames are being drawn, so the two
    // threads overlap. The count is atomic, which makes it fit to poll from here.
    while (headset->framesDone.load() < headset->frames) {
        render->resetHMDRotation();
        // Even rounds, starting with the first, take the frame away and odd rounds put one back.
        // The frame thread thus meets both a missing and a present texture.
        render->setEquirectTexture(changes % 2 ? solidFrame(10, 20, 30) : std::shared_ptr<RSTexture>());
        render->resetScene();
        ++changes;
    }
    EXPECT_TRUE(render->setRenderingToHMD(false));
    // Frames without a texture count too, since every call stores its result even when it is null.
    EXPECT_EQ(headset->results.size(), 12u);
    rt::Interaction::install(nullptr);
    rt::MainLoop::install(nullptr);
}

} // namespace hmdrendertest
