// Bundle plug-in filters rendered through the road: the test render bundle's
// invert, growing blur, failing and not-thread-safe filters pulled through
// the filter's image source on the processor and on GL, their pixels
// checked against pixels the test computes itself.

#include "../EffectTestKit.h"
#include "../../RenderEngine/FilterSourceTestKit.h"

#include <Talvex/Application/Factories/QVFxFilter_Factory.h>
#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVShowErrorDialog.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/CompositorObject/QVLayer.h>
#include "support/HostMediaFake.h"
#include <reelbase/HostBridgeFake.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/Effects/FxFilter/QVExtendaAPIManager.h>
#include <Talvex/Effects/FxFilter/QVExtendaHostAPIs.h>
#include <Talvex/Effects/FxFilter/QVExtendaFxBitmap.h>
#include <Talvex/Effects/FxFilter/QVExtendaFxNimbrelImage.h>
#include <Talvex/Effects/FxFilter/QVExtendaImageConverter.h>
#include <Talvex/Effects/FxFilter/QVExtendaRenderUtilities.h>
#include <Talvex/Effects/FxFilter/QVExtendaRenderContextSentinel.h>
#include <Talvex/Effects/FxFilter/QVFxFilter.h>
#include <Talvex/RenderEngine/GLRenderer.h>
#include <Talvex/RenderEngine/QVVxNbFilter.h>
#include <Vantrix/VxSimpleCamera.h>

#include <cmtime/KWTimeRange.h>
#include <extenda/ADNAddonry.h>
#include <extenda/ADNPlugInService.h>
#include <Talvex/Effects/FxFilter/QVExtendaRenderReport.h>
#include <extenda/FxAPI.h>
#include <nimbrel/nodes/NBCrop.h>
#include <nimbrel/nodes/NBSolidColor.h>
#include <nimbrel/nodes/NBXForm.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <nimbrel/gl/NBGLRenderer.h>
#include <nimbrel/nodes/NBBlend.h>
#include <paramlink/QVChannel.h>
#include <pictora/RSNimbrel.h>
#include <rasterine/Context.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <runtime/Interaction.h>
#include <runtime/ManualLoop.h>
#include <runtime/NotificationCenter.h>
#include <ui/Application.h>

#include <support/GLTestContext.h>

#include "support/HostMediaFake.h"
#include <Talvex/CompositorObject/QVImageElement.h>
#include <footloom/FLFrameRequest.h>
#include <reelbase/HostBridgeFake.h>
#include <reelbase/RBScheduleToken.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <barrier>
#include <thread>
#include <vector>

namespace {

// The tests hand these strings to the filter factory's createEffect to choose a plug-in. attach()
// then expects a plug-in object, so a string that the scanned bundles don't declare is reported
// there, before pixels are compared.
constexpr const char* kInvertUUID = "2D61F3DD-555F-48BC-BE7E-A4A28837B3E0";
constexpr const char* kGrowBlurUUID = "1BC131DE-78C3-4EEB-B14B-E7F7833D5426";
constexpr const char* kFailingUUID = "B6A3968B-922D-40EC-AB05-3045D122B69C";
constexpr const char* kSerialInvertUUID = "98913B92-08FA-4EE1-AF88-1950CD279698";
constexpr const char* kEchoUUID = "CFF08D13-C4F2-479F-8073-B2895C9752F7";
constexpr const char* kTextureInvertUUID = "E2702241-026A-46C7-907C-723E1AC7E9D5";
constexpr const char* kImageTintUUID = "5C2E8A41-7B3D-4F19-9E62-1D0A8C4B7F35";
constexpr const char* kSerialImageTintUUID = "A7F04D92-3C61-4B8E-8D2F-6E15B9C03A74";
constexpr const char* kRenderProbeUUID = "3F8B2C6D-71A4-4E09-B5D3-9C2E6A1F0B47";
// The service render bundle's invert, and its filter that crashes its
// process on frame 2.
constexpr const char* kServiceInvertUUID = "7A1C0E52-3B4D-4E6F-8A9B-0C1D2E3F4A01";
constexpr const char* kServiceCrashUUID = "7A1C0E52-3B4D-4E6F-8A9B-0C1D2E3F4A02";
// The service render bundle's filter that copies its input, and the one
// that says which frames of its input (and of another picture) it reads.
constexpr const char* kServicePassThroughUUID = "7A1C0E52-3B4D-4E6F-8A9B-0C1D2E3F4A05";
constexpr const char* kServiceScheduleUUID = "7A1C0E52-3B4D-4E6F-8A9B-0C1D2E3F4A08";

/// The colour of pixel (x, y) of the test input: premultiplied, alpha
/// varying by row, colours by column.
NBVec4f inputColor(int x, int y)
{
    // For rows from 0 up, alpha steps through 0.5, 0.667, 0.833 and 1 and then repeats. The
    // remainder keeps the sign of y, so rows below 0 go lower: y = -1 gives 0.333 and y = -3 gives
    // 0, a wholly empty row.
    const float a = 0.5f + 0.5f * float(y % 4) / 3.0f;
    // Colours are scaled by alpha, so for coordinates from 0 up they never exceed it. Pixel (4, 2)
    // has alpha 0.833, red 0.833 × 4/7 = 0.476, green 0.833 × 2/4 = 0.417 and blue 0.208. Red
    // repeats after 8 columns, green after 5 rows and alpha after 4, so a shifted or flipped
    // picture shows up as wrong values.
    return NBVec4f{a * float(x % 8) / 7.0f, a * float(y % 5) / 4.0f, a * 0.25f, a};
}

/// A bounded source of the test input's pixels over `box`.
class PatternSource : public VxImageSource {
public:
    // The box is kept in whole pixels and sets both the boundary and the place of the bitmap. The
    // pattern itself is fixed to scene coordinates, so two sources with overlapping boxes agree
    // where they overlap.
    explicit PatternSource(const KWRect<int>& box) : box(box) {}
    int pixelTransformSupport(const VxRenderParameters&) override { return 6; }
    bool getBoundary(VxAgent&, KWRect<double>* out) override
    {
        *out = KWRect<double>(box.x, box.y, box.width, box.height);
        return true;
    }
    bool filteredEdges() override { return false; }
    using VxImageSource::filteredEdges;
    NBRef<NBNode> getNimbrel(VxAgent&) override
    {
        // Float pixels are needed because the pattern leaves the range 0 to 1 left of x = 0: at x
        // = -3 red is -3/7 of alpha. An unsigned integer format would clip that, and the tests
        // over boxes starting at x = -3 would no longer match.
        auto bitmap = std::make_shared<KWBitmap>(box.width, box.height, KWPixelFormat::kRGBAFloat,
                                                 KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709));
        for (int row = 0; row < box.height; ++row) {
            // The address is fetched again for each row, so nothing here depends on how long a
            // bitmap row is or whether rows are padded.
            auto* p = reinterpret_cast<float*>(bitmap->getRowAddress(row));
            for (int x = 0; x < box.width; ++x) {
                // Row 0 of the bitmap is the rectangle's first row (y = box.y).
                const NBVec4f c = inputColor(box.x + x, box.y + row);
                p[4 * x] = c.x, p[4 * x + 1] = c.y, p[4 * x + 2] = c.z, p[4 * x + 3] = c.w;
            }
        }
        // The offset puts the bitmap's first pixel at (box.x, box.y). Without it a box such as
        // (-3, 2, 13, 7) would be drawn from the origin, and the colours, which were computed for
        // scene coordinates, would sit at the wrong pixels.
        return RSNimbrel::createBitmapNode(bitmap, KWVector2<int>(box.x, box.y), false);
    }
    KWPtr<VxImageSource> getSourceAtTime(CMTime, bool, const QVRenderParams&) override
    {
        // The pattern doesn't change with time, so the source answers for whatever time it is
        // asked about.
        return KWPtr<VxImageSource>(this);
    }
    KWRect<int> box;
};

/// The pixel of row-by-row pixels over `rect` at (x, y).
NBVec4f at(const std::vector<NBVec4f>& px, const NBRect& rect, int x, int y)
{
    // Rows come first, counted from the rectangle's own corner. Over {-3, 2, 10, 9}, which is 13
    // wide, pixel (-2, 3) is index 1 × 13 + 1 = 14. There is no bounds check, so (x, y) must lie
    // inside rect and px must have been read over that same rect.
    return px[std::size_t((y - rect.y0) * rect.Width() + (x - rect.x0))];
}

// Compares channel by channel with non-fatal checks, so one bad pixel doesn't hide the next and
// the text in `what` says which pixel it was.
void expectNear(const NBVec4f& actual, const NBVec4f& expected, float tolerance, const std::string& what)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
    EXPECT_NEAR(actual.w, expected.w, tolerance) << what;
}

// Inverts a premultiplied colour: alpha minus the colour equals (1 - plain colour) × alpha. With
// alpha 0.5 and red 0.125 the result is 0.375. Alpha stays as it is, so inverting twice gives the
// input back, which the nested serial render test relies on.
NBVec4f inverted(const NBVec4f& c) { return NBVec4f{c.w - c.x, c.w - c.y, c.w - c.z, c.w}; }

// Shared ground for the render tests: a document whose scene runs at 25 frames a second, one layer
// in it, and the test bundles scanned into the add-on registry. Tests attach filters to the layer,
// but feed them pixels through an image source of their own by way of pull() or pullAt().
class BundleRenderTest : public fxtest::EffectTest {
protected:
    BundleRenderTest()
    {
        // The registry is shared by the whole process, so it is reset before the scan and again in
        // the destructor. The plug-ins a test finds then come from its own scan and not from what
        // an earlier test left.
        ADNAddonry::sharedAddonry().reset();
        ADNAddonry::sharedAddonry().scanFolders({PLEXA_EXTENDA_TEST_PLUGINS});
        _scene = _document.getScene();
        // At 25 frames a second CMTimeMake(n, 25) is exactly frame n, and the tests write their
        // times and expected frames in that form.
        _scene->getSettings().setFrameRate(25, false);
        _layer = _app.createSceneNode(fxtest::classOf("QVLayer_Factory"), KWString("Layer"), 0);
        _scene->addRootNodeBefore(_layer, nullptr);
    }
    ~BundleRenderTest() override { ADNAddonry::sharedAddonry().reset(); }

    static QVFxFilter_Factory* filterFactory()
    {
        // The cast gives null when the class isn't registered or has another type. attach()
        // reports that case.
        return dynamic_cast<QVFxFilter_Factory*>(
            QVFactories::getInstance().findFactory(fxtest::classOf("QVFxFilter_Factory")));
    }

    /// A transition source zone at the top of the scene (a host's drop zone
    /// reads its input stream).
    QVImageElement* addTransitionSourceZone()
    {
        auto* element = dynamic_cast<QVImageElement*>(
            _app.createSceneNode(fxtest::classOf("QVImageElement_Factory"), KWString("Zone"), 0));
        EXPECT_NE(element, nullptr);
        if (!element)
            return nullptr;
        _scene->addRootNodeBefore(element, nullptr);
        // Both calls are needed: the first makes the element a drop zone, the second says which
        // kind. The scheduling tests depend on the transition kind, since they expect reads of the
        // host's input stream numbered 0.
        element->setIsDropZone(1);
        element->setDropZoneType(QVImageElement::kDropZoneTransitionA);
        return element;
    }

    // Creates the filter through the factory, puts it on the fixture's layer and makes it active.
    // A test may call this several times; the filters then share the layer, yet pull() renders
    // just the one it is given.
    QVFxFilter* attach(const char* plugIn)
    {
        auto* factory = filterFactory();
        EXPECT_NE(factory, nullptr);
        auto* filter = dynamic_cast<QVFxFilter*>(factory->createEffect(KWString(plugIn), 0, 0, false));
        EXPECT_NE(filter, nullptr);
        _layer->addEffect(filter, nullptr);
        // The extent starts at 0 and lasts 100/25 = 4 seconds, so the filter is active on frames 0
        // to 99. Tests that pull at a given frame must stay in that span or set another extent, as
        // the remapping test does.
        filter->getRootChannel()->setTimeExtent(KWTimeRange{CMTimeMake(0, 25), CMTimeMake(100, 25)}, true);
        EXPECT_NE(filter->getPlugInObject(), nullptr) << plugIn << ": the bundle's object";
        return filter;
    }

    // Sets a parameter's value at time zero, looked up by its number. The ASSERT leaves just this
    // helper when the parameter is unknown, so the calling test records a failure but still runs
    // on with the old value.
    static void setValue(QVFxFilter* filter, std::uint32_t id, double value)
    {
        auto* channel = dynamic_cast<QVChannel*>(filter->getParameterHandler().channelWithID(id));
        ASSERT_NE(channel, nullptr) << id;
        channel->setValue(kCMTimeZero, value);
    }

    /// The filter pulled over the pattern of `box` by a root agent of `parameters`.
    static NBRef<NBNode> pull(QVFxFilter* filter, const KWRect<int>& box, filtertest::CPUParameters& parameters)
    {
        // The source, the filter node and the agent are gone when this returns. The returned graph
        // therefore has to stand by itself, while the renderer that later turns it into pixels
        // stays alive in the caller's `parameters`.
        KWPtr<PatternSource> source(new PatternSource(box));
        KWPtr<QVVxNbFilter> node(new QVVxNbFilter(filter, QVRenderParams(), false));
        // The input must be set before the agent pulls, since the pull is what makes the filter
        // render.
        node->setInput(source.get());
        VxAgent agent(parameters.p, true);
        return agent.getNimbrel(node.get());
    }

    /// As above, at frame `frame` of the 25 fps scene.
    static NBRef<NBNode> pullAt(QVFxFilter* filter, const KWRect<int>& box, filtertest::CPUParameters& parameters,
                                int frame)
    {
        KWPtr<PatternSource> source(new PatternSource(box));
        QVRenderParams params;
        // The render time reaches the filter through its render parameters. That is how the tests
        // choose a frame on which a test plug-in fails or loses its process.
        params.setTime(CMTimeMake(frame, 25));
        KWPtr<QVVxNbFilter> node(new QVVxNbFilter(filter, params, false));
        node->setInput(source.get());
        VxAgent agent(parameters.p, true);
        return agent.getNimbrel(node.get());
    }

    // The document comes first because the two pointers below are borrowed: the scene is the
    // document's, and the layer is given to the scene in the constructor.
    QVDocument _document{false};
    QVScene* _scene = nullptr;
    QVSceneNode* _layer = nullptr;
};

TEST_F(BundleRenderTest, TheInvertFilterInvertsEveryPixelInPlaceAndMixes)
{
    QVFxFilter* filter = attach(kInvertUUID);
    // This rectangle is origin and size, the next one is its two corners: -3 + 13 = 10 and 2 + 7 =
    // 9. Starting away from the origin shows whether the output keeps the input's place.
    const KWRect<int> box(-3, 2, 13, 7);
    const NBRect rect{-3, 2, 10, 9};
    for (double mix : {1.0, 0.5, 0.0}) {
        SCOPED_TRACE(mix);
        setValue(filter, QVExtendaParameterHandler::kMixID, mix);
        filtertest::CPUParameters cpu;
        NBRef<NBNode> node = pull(filter, box, cpu);
        ASSERT_TRUE(node);
        NBBlend* blend = filtertest::find<NBBlend>(node.get());
        // At mix 1 the filter's own output is the whole answer and the graph must hold no blend.
        // At 0.5 and 0 a blend must be there, also at 0, where the result equals the input.
        EXPECT_EQ(blend != nullptr, mix < 1.0) << "blended only below mix 1";
        if (blend) {
            // The mix's blend: kind 8, the output over the input by the amount.
            float kind[4] = {}, amount[4] = {};
            blend->GetParameter(0, kind);
            blend->GetParameter(1, amount);
            EXPECT_EQ(kind[0], 8.0f);
            EXPECT_EQ(amount[0], float(mix));
            EXPECT_EQ(blend->GetOperator(), kNBBlendReplace);
        }
        // The graph check above says how the mix is done, the pixels below say whether it comes
        // out right. Either could hold while the other breaks.
        const std::vector<NBVec4f> px = filtertest::pixelsOf(cpu.renderer.get(), node.get(), rect);
        for (int y = rect.y0; y < rect.y1; ++y)
            for (int x = rect.x0; x < rect.x1; ++x) {
                const NBVec4f in = inputColor(x, y);
                const NBVec4f inv = inverted(in);
                const float m = float(mix);
                // A linear mix of the inverted and the plain input. Alpha is the same on both
                // sides, so it is left as it is. At mix 0.5 the input colour cancels out: (a - c)
                // / 2 + c / 2 = a / 2, so colours there must be half of alpha; mixes 1 and 0 check
                // the two ends.
                const NBVec4f expected{m * inv.x + (1 - m) * in.x, m * inv.y + (1 - m) * in.y,
                                       m * inv.z + (1 - m) * in.z, in.w};
                expectNear(at(px, rect, x, y), expected, 1e-5f,
                           "pixel " + std::to_string(x) + ", " + std::to_string(y));
            }
        // A rendering flag left on after a pull would let the plug-in ask for pictures outside a
        // render, which other tests expect to be refused.
        EXPECT_FALSE(filter->getParameterHandler().isRendering()) << "only while it renders";
    }
}

/// Service plug-ins: the tests start and stop their plug-in processes.
class ServiceBundleRenderTest : public BundleRenderTest {
protected:
    // Stops processes that earlier tests may have started, so counts of lost processes begin
    // afresh. The destructor here runs before the base class's, so the plug-in processes are
    // stopped before the registry is reset.
    ServiceBundleRenderTest() { ADNPlugInService::stopAll(); }
    ~ServiceBundleRenderTest() override
    {
        // Collecting and the clock are settings of the whole process that single tests change.
        // They are put back here, where it also happens when a test leaves early through an
        // ASSERT.
        QVExtendaRenderReport::setCollecting(false);
        ADNPlugInService::setClock(nullptr);
        ADNPlugInService::stopAll();
    }
};

TEST_F(ServiceBundleRenderTest, TheInvertAsAServiceRendersTheSameBytesAsInProcess)
{
    QVFxFilter* local = attach(kInvertUUID);
    QVFxFilter* remote = attach(kServiceInvertUUID);
    // Both filters invert, but the comparison is worth something only if one really runs in this
    // process and the other doesn't.
    ASSERT_FALSE(local->isXPCBasedPlugin());
    ASSERT_TRUE(remote->isXPCBasedPlugin());
    // The three boxes cover a negative origin, the smallest possible picture of one pixel, and a
    // larger one that starts below row 0, where the pattern's alpha falls to 0.
    for (const KWRect<int>& box : {KWRect<int>(-3, 2, 13, 7), KWRect<int>(0, 0, 1, 1), KWRect<int>(5, -4, 64, 36)}) {
        SCOPED_TRACE(std::to_string(box.width) + " x " + std::to_string(box.height));
        const NBRect rect{box.x, box.y, box.x + box.width, box.y + box.height};
        filtertest::CPUParameters cpuLocal, cpuRemote;
        NBRef<NBNode> expected = pull(local, box, cpuLocal);
        NBRef<NBNode> got = pull(remote, box, cpuRemote);
        ASSERT_TRUE(expected);
        ASSERT_TRUE(got);
        const std::vector<NBVec4f> want = filtertest::pixelsOf(cpuLocal.renderer.get(), expected.get(), rect);
        const std::vector<NBVec4f> px = filtertest::pixelsOf(cpuRemote.renderer.get(), got.get(), rect);
        // This must stop the test: memcmp below reads as many bytes from `want` as `px` holds.
        ASSERT_EQ(px.size(), want.size());
        // Bytes are compared, not values, so even a rounding difference in the last bit or a zero
        // of the other sign counts. Passing the pixels to another process must change nothing.
        EXPECT_EQ(std::memcmp(px.data(), want.data(), px.size() * sizeof(NBVec4f)), 0) << "the same bytes";
        // Equal bytes would also result if both filters were wrong in the same way, so the remote
        // pixels are checked against the computed inversion too.
        for (int y = rect.y0; y < rect.y1; ++y)
            for (int x = rect.x0; x < rect.x1; ++x)
                expectNear(at(px, rect, x, y), inverted(inputColor(x, y)), 1e-6f,
                           "pixel " + std::to_string(x) + ", " + std::to_string(y));
    }
}

TEST_F(ServiceBundleRenderTest, APlugInInItsOwnProcessAsksTheHostAboutTheRenderUnderWay)
{
    QVFxFilter* filter = attach("7A1C0E52-3B4D-4E6F-8A9B-0C1D2E3F4A09");
    ASSERT_TRUE(filter->isXPCBasedPlugin());
    _scene->getSettings().setFrameRate(25.0, false);
    filtertest::CPUParameters cpu;
    VxSimpleCamera camera;
    camera.setAngleOfView(90.0);
    cpu.p.camera = &camera;
    // Written row by row, this matrix moves the picture 30 pixels along x. The expected red value
    // below shows that the plug-in isn't told of this move but of the centring of its input.
    const VxAgent::Matrix pixel(1, 0, 0, 30, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    KWPtr<PatternSource> source(new PatternSource(KWRect<int>(0, 0, 4, 4)));
    KWPtr<QVVxNbFilter> node(new QVVxNbFilter(filter, QVRenderParams(), false));
    node->setInput(source.get());
    // This agent is built by hand, not through pull(), because it takes the pixel transform as
    // well, and the camera must already be set in the parameters it is given.
    VxAgent agent(cpu.p, &pixel, true);
    NBRef<NBNode> output = agent.getNimbrel(node.get());
    ASSERT_TRUE(output);
    // The rectangle is much larger than the 4 × 4 output, so the pixels are found whether they
    // land around the origin or 30 pixels to the right.
    const std::vector<NBVec4f> px = filtertest::pixelsOf(cpu.renderer.get(), output.get(), NBRect{-10, -10, 50, 20});
    int seen = 0;
    for (const NBVec4f& p : px) {
        // Skips the empty pixels around the output. The plug-in writes its answers as opaque
        // pixels, so half alpha separates the two clearly.
        if (p.w < 0.5f)
            continue;
        ++seen;
        // The plug-in follows no pixel transforms (support 0): the render
        // resamples its image, and on a layer its 4 x 4 input is centred on
        // the origin, which the pixel transform says by its offset (-2, -2).
        EXPECT_NEAR(p.x, -0.02f, 1e-6f) << "the pixel transform of this render";
        EXPECT_NEAR(p.y, 0.15f, 1e-6f) << "25 fps: 15000/600";
        EXPECT_NEAR(p.z, 0.18f, 1e-6f) << "the camera's focal length";
    }
    // 4 × 4 pixels. Without this count the loop would pass without checking anything if the output
    // were empty or lay outside the rectangle.
    EXPECT_EQ(seen, 16);
}

TEST_F(ServiceBundleRenderTest, ALostProcessFailsItsFrameAndAMisbehavingPlugInIsSkippedAndTurnedOff)
{
    // The time lives behind a shared pointer that the clock function copies. The clock stays
    // installed until the fixture's destructor, after the test's locals are gone, so it must not
    // refer to a local variable.
    auto now = std::make_shared<std::chrono::steady_clock::time_point>();
    ADNPlugInService::setClock([now] { return *now; });
    // Stands in for the user, so that whatever the host asks when a plug-in misbehaves goes to
    // this object.
    rt::ScriptedInteraction interaction;
    rt::Interaction::install(&interaction);
    // Takes the interaction out again on whatever way the test is left, also through an ASSERT. It
    // is declared after the interaction and so destroyed before it, which means the installed
    // pointer never outlives the object.
    struct Uninstall {
        ~Uninstall() { rt::Interaction::install(nullptr); }
    } uninstall;
    QVExtendaRenderReport::setCollecting(true);
    QVFxFilter* filter = attach(kServiceCrashUUID);
    ASSERT_TRUE(filter->isXPCBasedPlugin());
    const KWRect<int> box(0, 0, 16, 8);
    const NBRect rect{0, 0, 16, 8};
    const auto from = CMTimeMake(0, 25), to = CMTimeMake(100, 25);

    // Frame 1 renders; frame 2 loses the process: the failed-render picture, noted failed.
    filtertest::CPUParameters first;
    NBRef<NBNode> node = pullAt(filter, box, first, 1);
    ASSERT_TRUE(node);
    EXPECT_TRUE(QVExtendaRenderReport::take(from, to, QVExtendaRenderReport::kFailed).empty());
    // Three losses, each one second after the last on the test's own clock, so they count as close
    // together however long the real renders take. Up to the third, a failed frame is just a
    // failed frame and the effect stays on.
    for (int lost = 0; lost < 3; ++lost) {
        SCOPED_TRACE(lost);
        *now += std::chrono::seconds(1);
        filtertest::CPUParameters cpu;
        node = pullAt(filter, box, cpu, 2);
        ASSERT_TRUE(node);
        const std::vector<NBVec4f> px = filtertest::pixelsOf(cpu.renderer.get(), node.get(), rect);
        // Pixel 0 is the corner (0, 0) of the failed-render picture. Red and alpha are 1
        // everywhere in that picture, also under its white text, so these two channels can be
        // checked without knowing where the text lies.
        EXPECT_EQ(px[0].x, 1.0f) << "red";
        EXPECT_EQ(px[0].w, 1.0f) << "opaque";
        // Taking the notes also clears them: each round therefore finds one name and not the names
        // of the rounds before, and the take after the loop finds none.
        EXPECT_EQ(QVExtendaRenderReport::take(from, to, QVExtendaRenderReport::kFailed),
                  std::vector<std::string>{filter->getStoredPluginName().toUTF8()});
    }
    // The third loss within the restart window: the plug-in misbehaves for
    // good. Its effect is off, and a render asked of it anyway shows the
    // input, noted skipped.
    EXPECT_FALSE(filter->isConnectionValid());
    EXPECT_FALSE(filter->getRootChannel()->isEnabled()) << "the effect itself is off";
    ASSERT_NE(filter->getParameterHandler().scene(), nullptr);
    EXPECT_TRUE(filter->getParameterHandler().scene()->hasMisbehavingPlugins()) << "its scene schedules no frames";
    filtertest::CPUParameters cpu;
    // Frame 1 rendered properly at the start of the test. That it now comes out as the untouched
    // input shows that the plug-in as a whole has been turned off, not merely frame 2.
    node = pullAt(filter, box, cpu, 1);
    ASSERT_TRUE(node);
    const std::vector<NBVec4f> px = filtertest::pixelsOf(cpu.renderer.get(), node.get(), rect);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            expectNear(at(px, rect, x, y), inputColor(x, y), 1e-6f, "pixel " + std::to_string(x) + ", " + std::to_string(y));
    // A skipped render and a failed one are reported apart: the input is shown, so there is no
    // failure to note, but the frame lacks its effect and must still be listed.
    EXPECT_TRUE(QVExtendaRenderReport::take(from, to, QVExtendaRenderReport::kFailed).empty());
    EXPECT_EQ(QVExtendaRenderReport::take(from, to, QVExtendaRenderReport::kSkipped),
              std::vector<std::string>{filter->getStoredPluginName().toUTF8()});
}

/// The notes of the service render bundle's thread-state filter (its
/// dynamic properties "note.0" ...), in order.
std::vector<double> threadStateNotes(QVFxFilter* filter)
{
    // Keeps the numbers the plug-in reports and drops its yes/no values. It is passed by
    // reference, so what the plug-in sets is in `notes` when the call returns.
    struct Notes : FxPropertySink {
        void setBool(const char*, bool) override {}
        void setNumber(const char* key, double value) override { values[key] = value; }
        std::map<std::string, double> values;
    } notes;
    FxError error{};
    EXPECT_TRUE(filter->getPlugInObject()->dynamicProperties(notes, FxTime{}, &error));
    std::vector<double> ordered;
    // The plug-in says how many notes it has under the key "notes". Looking up a key that was
    // never set gives 0, so a plug-in that reports no notes yields an empty list.
    for (int i = 0; i < int(notes.values["notes"]); ++i)
        ordered.push_back(notes.values["note." + std::to_string(i)]);
    EXPECT_EQ(notes.values["states"], 0.0) << "every state it was told of was removed";
    return ordered;
}

TEST_F(ServiceBundleRenderTest, AnOutOfProcessFilterHasARenderStateForItsThreadAroundEachRenderAndAnInProcessOneNone)
{
    QVFxFilter* remote = attach("7A1C0E52-3B4D-4E6F-8A9B-0C1D2E3F4A0E");
    QVFxFilter* local = attach("7A1C0E52-3B4D-4E6F-8A9B-0C1D2E3F4A0F");
    ASSERT_TRUE(remote->isXPCBasedPlugin());
    ASSERT_FALSE(local->isXPCBasedPlugin());
    ASSERT_NE(local->getPlugInObject(), nullptr);
    QVExtendaRenderReport::setCollecting(true);
    const KWRect<int> box(0, 0, 4, 4);
    // Both filters get the same two frames, one that renders and one that fails, so their notes
    // can differ only in the entries for the thread's render state.
    for (QVFxFilter* filter : {remote, local}) {
        for (int frame : {2, 3}) {
            filtertest::CPUParameters cpu;
            ASSERT_TRUE(pullAt(filter, box, cpu, frame));
        }
        // Frame 3 fails (the failed-render picture), frame 2 does not.
        EXPECT_EQ(QVExtendaRenderReport::take(CMTimeMake(0, 25), CMTimeMake(3, 25), QVExtendaRenderReport::kFailed),
                  std::vector<std::string>{});
        // The ranges include their start and leave out their end: 0 to 3 holds frame 2 but not the
        // failed frame 3, which is found from 3 on.
        EXPECT_EQ(QVExtendaRenderReport::take(CMTimeMake(3, 25), CMTimeMake(100, 25), QVExtendaRenderReport::kFailed),
                  std::vector<std::string>{filter->getStoredPluginName().toUTF8()});
    }
    // Set up with the render's frame before the render; removed after the
    // frame's clean-up, also when the render failed. Codes: 1 set up, 2
    // render, 3 clean-up, 4 removed; then the frame.
    EXPECT_EQ(threadStateNotes(remote), (std::vector<double>{1002, 2002, 3000, 4002, 1003, 2003, 3000, 4003}));
    // A note is code × 1000 + frame, so 2002 is the render of frame 2, and clean-ups carry frame
    // 0. Against the remote list the 1xxx and 4xxx entries are missing, as no thread state is set
    // up in this process, while the clean-up still follows the failed frame 3.
    EXPECT_EQ(threadStateNotes(local), (std::vector<double>{2002, 3000, 2003, 3000}));
}

/// Texture read-backs made through the engine's GL calls.
std::atomic<int> gTextureReadBacks{0};
// The call to pass on to. It is a global because the counting function below captures nothing and
// so can't reach a variable of the test.
Rasterine::GL::Dispatch gDefaultGL;

TEST_F(BundleRenderTest, TheInvertFiltersRenderTheSameOnGLThroughBitmapsAndThroughTextures)
{
    // The table must be saved before the override is in place; taken afterwards, the counting
    // function could end up calling itself.
    gDefaultGL = Rasterine::GL::defaultDispatch();
    Rasterine::GL::Dispatch counting = gDefaultGL;
    counting.getTexImage = [](unsigned target, int level, unsigned format, unsigned type, void* pixels) {
        ++gTextureReadBacks;
        gDefaultGL.getTexImage(target, level, format, type, pixels);
    };
    // The override lasts as long as this object, so the engine's read-backs are counted for the
    // whole test and the usual calls return when it ends.
    Rasterine::GL::DispatchOverride countReadBacks(counting);
    std::map<std::string, int> readBacks;
    std::string why;
    ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no OpenGL context can be made: " << why;
    Rasterine::ContextPtr context = Rasterine::makeSharedContext();
    ASSERT_TRUE(context && context->makeCurrent()) << "the test's OpenGL context could not be made current";
    for (const char* uuid : {kInvertUUID, kTextureInvertUUID}) {
        SCOPED_TRACE(uuid);
        QVFxFilter* filter = attach(uuid);
        // The counter runs on through both filters, so each one's share is the difference from its
        // value before the pull.
        const int before = gTextureReadBacks.load();
        filtertest::CPUParameters gpu;
        NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
        gpu.renderer = gl;
        // The GL renderer is set twice: once as the one that reads the pixels in the end, and once
        // in the parameters the agent pulls with, which is what makes the filter render on GL.
        gpu.p.setNimbrelRenderer(gl.get());
        const KWRect<int> box(0, 0, 16, 8);
        const NBRect rect{0, 0, 16, 8};
        NBRef<NBNode> node = pull(filter, box, gpu);
        ASSERT_TRUE(node);
        // Pixels that went through GL are held to 2e-3, far looser than the 1e-5 used for the
        // processor, but still well below the steps between neighbouring pattern values.
        const std::vector<NBVec4f> px = filtertest::pixelsOf(gl.get(), node.get(), rect);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x)
                expectNear(at(px, rect, x, y), inverted(inputColor(x, y)), 2e-3f,
                           "pixel " + std::to_string(x) + ", " + std::to_string(y));
        readBacks[uuid] = gTextureReadBacks.load() - before;
    }
    // The two counts are compared with each other instead of fixed numbers, so read-backs that
    // both filters need don't matter. Equal counts would mean that the texture filter had taken
    // the bitmap way as well.
    EXPECT_GT(readBacks[kTextureInvertUUID], readBacks[kInvertUUID])
        << "the texture invert's output came back from its texture";
    // Leaves no context current on this thread, so that later tests on the processor don't run
    // under this one.
    Rasterine::Context::clearCurrent();
}

TEST_F(BundleRenderTest, WhileItRendersAPlugInReadsTheRendersTransformCameraAndProgress)
{
    QVFxFilter* filter = attach(kRenderProbeUUID);
    // The probe plug-in writes what the host tells it as a colour. Red is the move in hundredths,
    // so 30 pixels give 0.30; blue is above 0 only in the case with a camera. The two cases differ
    // in both, so neither value can be a constant.
    const struct {
        const char* what;
        double moveX;
        bool camera;
        float red, blue;
    } cases[] = {
        {"a 2D render moved 30 pixels", 30.0, false, 0.30f, 0.0f},
        {"a 3D render of a 90-degree camera", 0.0, true, 0.0f, 0.18f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        filtertest::CPUParameters cpu;
        VxSimpleCamera camera;
        camera.setAngleOfView(90.0);
        // The camera pointer stays unset in the 2D case; having one is what makes the render 3D
        // here. The camera is declared outside the condition so that it lives through the pull.
        if (c.camera)
            cpu.p.camera = &camera;
        const VxAgent::Matrix pixel(1, 0, 0, c.moveX, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
        KWPtr<PatternSource> source(new PatternSource(KWRect<int>(0, 0, 4, 4)));
        KWPtr<QVVxNbFilter> node(new QVVxNbFilter(filter, QVRenderParams(), false));
        node->setInput(source.get());
        VxAgent agent(cpu.p, &pixel, true);
        NBRef<NBNode> output = agent.getNimbrel(node.get());
        ASSERT_TRUE(output);
        // Large enough to hold the 4 × 4 output both at the origin and moved by 30 pixels, so one
        // rectangle serves both cases.
        const NBRect rect{-10, -10, 50, 20};
        const std::vector<NBVec4f> px = filtertest::pixelsOf(cpu.renderer.get(), output.get(), rect);
        int seen = 0;
        for (const NBVec4f& p : px) {
            if (p.w < 0.5f)
                continue;
            ++seen;
            EXPECT_NEAR(p.x, c.red, 1e-6f);
            EXPECT_NEAR(p.y, 1.0f, 1e-6f) << "the progress API is registered during the render";
            EXPECT_NEAR(p.z, c.blue, 1e-6f);
        }
        // Makes sure that the 4 × 4 opaque pixels were really found and checked, in the 2D case as
        // in the 3D one.
        EXPECT_EQ(seen, 16);
    }
    // After the render the progress API is gone from the instance's registry.
    EXPECT_EQ(filter->getAPIManager()->referenceCount("FxProgressAPI"), 0);
}

TEST_F(BundleRenderTest, TheGrowingBlurWritesItsLargerOutputAroundTheInput)
{
    QVFxFilter* filter = attach(kGrowBlurUUID);
    setValue(filter, 1, 2); // radius 2: 4 more pixels each way
    filtertest::CPUParameters cpu;
    const KWRect<int> box(0, 0, 6, 5);
    NBRef<NBNode> node = pull(filter, box, cpu);
    ASSERT_TRUE(node);
    // The 6 × 5 input grows to 10 × 9, from (-2, -2) to (8, 7). The rectangle read is one pixel
    // larger on each side, so the test also sees that nothing is written beyond the output.
    const NBRect rect{-3, -3, 9, 8};
    const std::vector<NBVec4f> px = filtertest::pixelsOf(cpu.renderer.get(), node.get(), rect);
    for (int y = rect.y0; y < rect.y1; ++y)
        for (int x = rect.x0; x < rect.x1; ++x) {
            // The output covers (−2, −2) to (8, 7); the mean of the 5 × 5
            // input pixels around each of its pixels.
            NBVec4f sum{0, 0, 0, 0};
            if (x >= -2 && x < 8 && y >= -2 && y < 7)
                for (int j = -2; j <= 2; ++j)
                    for (int i = -2; i <= 2; ++i)
                        if (x + i >= 0 && x + i < 6 && y + j >= 0 && y + j < 5) {
                            const NBVec4f c = inputColor(x + i, y + j);
                            // The sum is divided by 25 even where part of the 5 × 5 square lies
                            // outside the input, so missing pixels count as empty and the edges
                            // fade. At the corner (-2, -2) just input pixel (0, 0) is in reach,
                            // which leaves 0.5 / 25 = 0.02 of alpha.
                            sum = NBVec4f{sum.x + c.x / 25, sum.y + c.y / 25, sum.z + c.z / 25, sum.w + c.w / 25};
                        }
            expectNear(at(px, rect, x, y), sum, 1e-5f, "pixel " + std::to_string(x) + ", " + std::to_string(y));
        }

    // The filter's bounds grow the same way: 100 × 100 to 120 × 120 at (−10, −10).
    class Bounded : public QVImageNode {
    public:
        void getBounds(KWRect<double>* rect, const QVRenderState&) override { *rect = KWRect<double>(0, 0, 100, 100); }
        KWColorSpaceHandle getWorkingColorSpace() const override { return KWColorSpaceHandle(); }
        double getBlendingGamma() const override { return 1.0; }
    } input;
    // Radius 10 adds 10 pixels on each side: 100 + 2 × 10 = 120, and the corner moves from 0 to
    // -10.
    setValue(filter, 1, 10);
    filter->setInput(&input);
    KWRect<double> bounds;
    filter->getBounds(&bounds, QVRenderParams().getRenderState());
    EXPECT_EQ(std::vector<double>({bounds.x, bounds.y, bounds.width, bounds.height}),
              std::vector<double>({-10, -10, 120, 120}));
    // The input is a local variable while the filter lives on in the scene, so the link has to be
    // cut before this test returns.
    filter->setInput(nullptr);
}

TEST_F(BundleRenderTest, AFailedRenderShowsTheRedPictureNamingThePlugIn)
{
    QVFxFilter* filter = attach(kFailingUUID);
    const KWRect<int> box(0, 0, 64, 24);
    const NBRect rect{0, 0, 64, 24};
    // The reference picture is made directly, in float, and examined first. The renders below are
    // then compared with it, so the position of the letters needn't be known.
    std::shared_ptr<KWBitmap> picture = QVExtenda_GenerateFailedRenderBitmap(filter, 64, 24, 32, KWColorSpaceHandle());
    ASSERT_NE(picture, nullptr);
    int white = 0;
    for (int y = 0; y < 24; ++y) {
        const auto* p = reinterpret_cast<const float*>(picture->getRowAddress(y));
        for (int x = 0; x < 64; ++x) {
            EXPECT_EQ(p[4 * x], 1.0f);
            EXPECT_EQ(p[4 * x + 3], 1.0f) << "opaque";
            // Text and background differ in green and blue alike: both are 0 on red and 1 on
            // white, and equal for the blended pixels at the edges of letters.
            EXPECT_EQ(p[4 * x + 1], p[4 * x + 2]) << "white over red";
            // Adds 1 for each pixel that is nearer to white than to red. The count afterwards
            // shows that there is text, without depending on the font.
            white += p[4 * x + 1] > 0.5f;
        }
    }
    EXPECT_GT(white, 20) << "the text is drawn";
    EXPECT_EQ(QVExtenda_FailedRenderText(filter).toUTF8(), "TestFailingFilter failed to render");

    for (double mix : {1.0, 0.5}) {
        SCOPED_TRACE(mix);
        setValue(filter, QVExtendaParameterHandler::kMixID, mix);
        filtertest::CPUParameters cpu;
        NBRef<NBNode> node = pull(filter, box, cpu);
        ASSERT_TRUE(node);
        const std::vector<NBVec4f> px = filtertest::pixelsOf(cpu.renderer.get(), node.get(), rect);
        // The lowest row of the node, y = 0, is row 23 of the picture. Without the turn the text
        // would be compared upside down.
        for (int y = 0; y < 24; ++y) {
            // The picture's rows run from the top, the node's from the bottom.
            const auto* p = reinterpret_cast<const float*>(picture->getRowAddress(23 - y));
            for (int x = 0; x < 64; ++x) {
                const float m = float(mix);
                const NBVec4f in = inputColor(x, y);
                // The picture's 8-bit pixels.
                const NBVec4f red{1.0f, std::round(p[4 * x + 1] * 255) / 255, std::round(p[4 * x + 2] * 255) / 255,
                                  1.0f};
                // The failed picture is mixed with the input like any output. It is opaque, so
                // unlike with the invert alpha changes too: mix 0.5 over an input alpha of 0.5
                // gives 0.5 + 0.25 = 0.75.
                const NBVec4f expected{m * red.x + (1 - m) * in.x, m * red.y + (1 - m) * in.y,
                                       m * red.z + (1 - m) * in.z, m + (1 - m) * in.w};
                // The rendered picture has been through 8 bits, so the tolerance is one and a half
                // steps of 1/255, not the much smaller one used for float pixels.
                expectNear(at(px, rect, x, y), expected, 1.5f / 255,
                           "pixel " + std::to_string(x) + ", " + std::to_string(y));
            }
        }
    }
}

TEST_F(BundleRenderTest, ThreadSafePlugInsRenderOnFourThreadsAtOnce)
{
    QVFxFilter* filter = attach(kInvertUUID);
    ASSERT_TRUE(filter->canRenderThreadSafely());
    // Holds the threads until all four have arrived, so that their renders overlap. The number
    // must match the threads started below; with fewer threads the ones waiting would never go on.
    std::barrier start(4);
    std::atomic<int> good{0};
    auto render = [&](int n) {
        // Each thread has its own renderer, box and agent. What the four share is the filter, and
        // that is what the test is about.
        filtertest::CPUParameters cpu;
        // The boxes start 4 pixels apart, half the pattern's width of 8, so neighbouring threads
        // render different pixels. A result handed to the wrong thread would then not match.
        const KWRect<int> box(n * 4, 0, 8, 4);
        start.arrive_and_wait();
        NBRef<NBNode> node = pull(filter, box, cpu);
        const NBRect rect{n * 4, 0, n * 4 + 8, 4};
        const std::vector<NBVec4f> px = filtertest::pixelsOf(cpu.renderer.get(), node.get(), rect);
        bool same = true;
        for (int y = 0; y < 4; ++y)
            for (int x = n * 4; x < n * 4 + 8; ++x) {
                const NBVec4f e = inverted(inputColor(x, y));
                const NBVec4f a = at(px, rect, x, y);
                same = same && std::abs(a.x - e.x) < 1e-5f && std::abs(a.y - e.y) < 1e-5f &&
                       std::abs(a.z - e.z) < 1e-5f && std::abs(a.w - e.w) < 1e-5f;
            }
        // Adds 1 for a thread whose pixels were all right. The counter is checked on the main
        // thread after the joins.
        good += same;
    };
    std::vector<std::thread> threads;
    for (int n = 0; n < 4; ++n)
        threads.emplace_back(render, n);
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(good.load(), 4);
}

TEST_F(BundleRenderTest, NotThreadSafePlugInsShareOneProcessWideLockThatNestedRendersTakeAgain)
{
    QVFxFilter* first = attach(kSerialInvertUUID);
    QVFxFilter* second = attach(kSerialInvertUUID);
    ASSERT_FALSE(first->canRenderThreadSafely());
    // The second filter filters the first: its render pulls the first's
    // on the same thread while it holds the lock.
    KWPtr<PatternSource> source(new PatternSource(KWRect<int>(0, 0, 8, 4)));
    // Runs on both threads below. Renderer, nodes and agent are made anew in each run; the two
    // filters and the pattern source are shared.
    auto render = [&] {
        filtertest::CPUParameters cpu;
        KWPtr<QVVxNbFilter> inner(new QVVxNbFilter(first, QVRenderParams(), false));
        inner->setInput(source.get());
        KWPtr<QVVxNbFilter> outer(new QVVxNbFilter(second, QVRenderParams(), false));
        outer->setInput(inner.get());
        VxAgent agent(cpu.p, true);
        // Pulling the outer node renders the second filter, which needs its input and so renders
        // the first one inside its own render. A lock that the same thread couldn't take twice
        // would hang here.
        NBRef<NBNode> node = agent.getNimbrel(outer.get());
        const NBRect rect{0, 0, 8, 4};
        const std::vector<NBVec4f> px = filtertest::pixelsOf(cpu.renderer.get(), node.get(), rect);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x)
                expectNear(at(px, rect, x, y), inputColor(x, y), 1e-5f, "inverted twice");
    };
    // Two threads do the nested render at once. With one lock for both filters, one thread waits
    // until the other is done; with a lock per filter a thread could hold one and wait for the
    // other.
    std::thread a(render);
    std::thread b(render);
    a.join();
    b.join();
    // While a thread holds the lock, another waits for it.
    std::unique_lock<QVExtendaRenderLock> held(QVFxFilter::serialRenderLock());
    std::atomic<bool> locked{false};
    // The attempt has to come from another thread, because the thread that holds the lock could
    // take it again. try_lock returns at once, so the test doesn't hang when the lock is busy.
    std::thread other([&] { locked = QVFxFilter::serialRenderLock().try_lock(); });
    other.join();
    EXPECT_FALSE(locked.load());
    EXPECT_TRUE(QVFxFilter::serialRenderLock().try_lock()) << "the holding thread takes it again";
    // Gives back the second hold taken by the line above. The first belongs to `held`, which
    // releases it at the end of the test.
    QVFxFilter::serialRenderLock().unlock();
}

TEST_F(BundleRenderTest, InputsWiderThanTheLargestTextureAreNarrowedAboutTheirMiddleAndTheAlertWaitsForTheMainLoop)
{
    QVFxFilter* filter = attach(kInvertUUID);
    // A main loop that runs just when told to. Work posted to it from the worker threads stays
    // queued, so the test can look before and after.
    rt::ManualLoop loop;
    rt::MainLoop::install(&loop);
    const struct {
        const char* what;
        // Too long a side is cut to 4096 and the origin moves by half of what is lost: (5000 -
        // 4096) / 2 = 452. In the third case x is 10 + 4 / 2 = 12 and y is 20 + 1904 / 2 = 972.
        // Cutting both sides still counts as one report.
        KWRect<double> input;
        KWRect<double> expected;
        int reports;
    } cases[] = {
        {"5000 pixels wide: 4096, x + 452", {0, 0, 5000, 100}, {452, 0, 4096, 100}, 1},
        {"within the limit", {-20, 0, 4096, 4096}, {-20, 0, 4096, 4096}, 0},
        {"both ways", {10, 20, 4100, 6000}, {12, 972, 4096, 4096}, 1},
    };
    for (const auto& c : cases) {
        // The filter's count runs on over the three cases, so each is measured from its own start.
        const int before = filter->tooBigReports();
        QVFxFilter::FilterBounds bounds;
        bounds.inputImage = c.input;
        // Bounds are asked on render threads.
        std::thread worker([&] { filter->getBoundsWithInput(QVRenderParams().getRenderState(), bounds, 4096); });
        // Waiting for the worker before reading matters: it writes into `bounds`, a local
        // variable.
        worker.join();
        const KWRect<double>& r = bounds.outputImage;
        EXPECT_EQ(std::vector<double>({r.x, r.y, r.width, r.height}),
                  std::vector<double>({c.expected.x, c.expected.y, c.expected.width, c.expected.height}))
            << c.what;
        EXPECT_EQ(filter->tooBigReports() - before, c.reports) << c.what;
    }
    const KWString title = filter->getName();
    const KWString message = QVLocalizedString("Filter is too big message");
    EXPECT_EQ(QVErrorDialogRequestCount(title, message), 0u) << "nothing shown on the render thread";
    // Delivers what the render threads queued. Until this line the request count must be 0,
    // afterwards it is 2, one for each of the two cases that were too big.
    loop.runOnePass();
    // With an application that runs without a user interface nothing is asked for. Without an
    // application object, or with a normal one, the two requests are expected.
    EXPECT_EQ(QVErrorDialogRequestCount(title, message), theApp && theApp->noUI ? 0u : 2u)
        << "asked for on the main loop";
    // The loop is a local variable, so it must be taken out of its global place before it is
    // destroyed.
    rt::MainLoop::install(nullptr);
}

/// A box whose grey level is its time's frame number (at 25 a second) / 10.
class ClockSource : public VxImageSource {
public:
    explicit ClockSource(CMTime time) : time(time) {}
    int pixelTransformSupport(const VxRenderParameters&) override { return 6; }
    bool getBoundary(VxAgent&, KWRect<double>* out) override
    {
        *out = KWRect<double>(0, 0, 6, 4);
        return true;
    }
    bool filteredEdges() override { return false; }
    using VxImageSource::filteredEdges;
    NBRef<NBNode> getNimbrel(VxAgent&) override
    {
        // The grey tells which frame was rendered: time 5/25 gives 0.2 s × 25 / 10 = 0.5, and
        // frame 4 gives 0.4. A filter that shows the wrong frame is off by at least 0.1.
        const float level = float(CMTimeGetSeconds(time) * 25.0 / 10.0);
        NBRef<NBNode> solid = NBMakeRef<NBSolidColor>(level, level, level, 1.0f);
        // A solid colour has no edges of its own, so the crop is what gives the picture its 6 × 4
        // size, the same as the stated boundary.
        NBRef<NBNode> crop = NBMakeRef<NBCrop>(0, 0, 6, 4);
        crop->SetInput(0, solid);
        return crop;
    }
    KWPtr<VxImageSource> getSourceAtTime(CMTime t, bool useSource, const QVRenderParams&) override
    {
        // The request is noted on the source that was asked, and the answer is a new source fixed
        // at the asked time. Tests therefore look at their own source for the requests, whatever
        // the returned one goes through.
        asked.push_back(t);
        askedForSource.push_back(useSource);
        return KWPtr<VxImageSource>(new ClockSource(t));
    }
    CMTime time;
    std::vector<CMTime> asked;
    std::vector<bool> askedForSource;
};

/// A layer of the scene covering the clock's box (an empty layer has no
/// bounds, and the input of an object without bounds is none).
class ClockLayer : public QVLayer {
public:
    ClockLayer()
        : QVLayer(QVFactories::getInstance().findFactory(fxtest::classOf("QVLayer_Factory")), KWString("Clock"), 0)
    {
    }
    // The three bounds methods give the same box, so a test that changes `box` moves the layer in
    // whatever way its bounds are asked for.
    void getBounds(KWRect<double>* rect, const QVRenderState&) override { *rect = box; }
    void getImageBounds(KWRect<double>* rect, const QVRenderState& state) override { getBounds(rect, state); }
    void getImageBoundsWithEffects(KWRect<double>* rect, const QVRenderState& state) override
    {
        getBounds(rect, state);
    }
    KWRect<double> box{0, 0, 6, 4};
};

/// The echo filter on a clock layer of `scene`.
QVFxFilter* echoOnClockLayer(QVScene* scene)
{
    auto* layer = new ClockLayer;
    scene->addRootNodeBefore(layer, nullptr);
    // The layer needs a time extent as well as the filter: an object that isn't active at a time
    // has no picture to give then.
    layer->getRootChannel()->setTimeExtent(KWTimeRange{CMTimeMake(0, 25), CMTimeMake(100, 25)}, true);
    auto* factory = dynamic_cast<QVFxFilter_Factory*>(
        QVFactories::getInstance().findFactory(fxtest::classOf("QVFxFilter_Factory")));
    auto* filter = dynamic_cast<QVFxFilter*>(factory->createEffect(KWString(kEchoUUID), 0, 0, false));
    if (!filter)
        return nullptr;
    // The layer already belongs to the scene here. When the filter can't be made, null is returned
    // above and the callers stop their test.
    layer->addEffect(filter, nullptr);
    filter->getRootChannel()->setTimeExtent(KWTimeRange{CMTimeMake(0, 25), CMTimeMake(100, 25)}, true);
    return filter;
}

TEST_F(BundleRenderTest, TheEchoFilterShowsItsInputOneFrameEarlierThroughTheTemporalImageAPI)
{
    QVFxFilter* filter = echoOnClockLayer(_scene);
    ASSERT_NE(filter, nullptr);
    filtertest::CPUParameters cpu;
    KWPtr<ClockSource> source(new ClockSource(CMTimeMake(5, 25)));
    QVRenderParams params;
    // The source and the render parameters must name the same frame, 5. The filter works out "one
    // frame earlier" from the render's time.
    params.setTime(CMTimeMake(5, 25));
    KWPtr<QVVxNbFilter> node(new QVVxNbFilter(filter, params, false));
    node->setInput(source.get());
    VxAgent agent(cpu.p, true);
    NBRef<NBNode> result = agent.getNimbrel(node.get());
    ASSERT_TRUE(result);
    ASSERT_EQ(source->asked.size(), 1u) << "asked for one other time";
    EXPECT_EQ(CMTimeCompare(source->asked[0], CMTimeMake(4, 25)), 0) << "frame 4";
    const NBRect rect{0, 0, 6, 4};
    const std::vector<NBVec4f> px = filtertest::pixelsOf(cpu.renderer.get(), result.get(), rect);
    // Frame 4 is 4 / 10 = 0.4. If the filter had used its plain input instead of the one it asked
    // for, the pixels would be 0.5.
    for (const NBVec4f& p : px)
        expectNear(p, NBVec4f{0.4f, 0.4f, 0.4f, 1.0f}, 1e-5f, "frame 4's grey, not frame 5's");

    // Outside a render the API gives nothing.
    auto* temporal = fxAPI<FxTemporalImageAPI>(filter->getAPIManager());
    ASSERT_NE(temporal, nullptr);
    // Starts as a pointer that isn't null but also isn't valid, so the check below shows that a
    // refused call clears it. Nothing here reads through it.
    FxBitmap* image = reinterpret_cast<FxBitmap*>(1);
    EXPECT_FALSE(temporal->getInputBitmap(&image, FxRenderInfo{}, FxTime{1.0}));
    EXPECT_EQ(image, nullptr);
}

namespace editormedia {

/// The editing application's clip a drop zone shows: its frames stream
/// through the host's own road, each a solid of grey (frame in the clip's
/// time) / 200 over the clip's 6 by 4 frame. Records what it is asked.
struct Stream : RBStreamVideo {
    std::vector<CMTime> imageTimes;
    RBSourceVideo* source() const override { return nullptr; }
    std::unique_ptr<RBScheduleToken> newScheduleTokenAtTime(const CMTime& time, const CMTime& duration, RBSVContext*,
                                                            const RBScheduleInfo&,
                                                            const KWMatrix44Tmpl<double>*) override
    {
        return std::make_unique<RBScheduleToken>(time, duration);
    }
    std::shared_ptr<RBImage> newImageAtTime(const CMTime& time, const CMTime&, RBSVContext*, const RBScheduleInfo&,
                                            const KWMatrix44Tmpl<double>*, const KWRect<double>&,
                                            RBGraphBuildInformation*) override
    {
        // Records the exact time asked for, which the test compares with the clip's time it worked
        // out.
        imageTimes.push_back(time);
        auto image = std::make_shared<hostfake::Image>();
        image->space = KWColorSpaceCache::sRGB();
        image->bounds = KWRect<double>(0, 0, 6, 4);
        // The greys are in two-hundredths, so clip frames 100 to 149 become 0.5 to 0.745, and one
        // frame more or less is 0.005, well above the test's tolerance of 1e-5.
        const float level = float(CMTimeGetSeconds(time) * 25.0 / 200.0);
        // The level is captured by value because this function runs later, when the variables of
        // newImageAtTime are gone.
        image->makeNode = [level] {
            NBRef<NBNode> solid = NBMakeRef<NBSolidColor>(level, level, level, 1.0f);
            NBRef<NBNode> crop = NBMakeRef<NBCrop>(0, 0, 6, 4);
            crop->SetInput(0, solid);
            return crop;
        };
        return image;
    }
};

struct Source : RBSourceVideo {
    Stream* stream = nullptr;
    std::vector<std::string> names;
    KWTimeRange timeRange() const override { return KWTimeRange(); }
    std::shared_ptr<RBThumbnailSubRangeMD5Info> newThumbnailSubRangeMD5InfoAtTime(const CMTime&,
                                                                                RBSVContext*) override
    {
        return nullptr;
    }
    std::shared_ptr<RBStreamVideo> newStream(const char* name, RBSVContext*, std::uint32_t,
                                             const RBStreamOptions&) override
    {
        names.push_back(name);
        // The stream is a local variable of the test, so the shared pointer gets a deleter that
        // does nothing. An ordinary one would delete an object that isn't on the heap.
        return std::shared_ptr<RBStreamVideo>(stream, [](RBStreamVideo*) {});
    }
};

/// A clip whose media starts at 100 frames of its own time and lasts 50.
struct Clip : RBAnchoredObject {
    Source* source = nullptr;
    RBVideoProperties props;
    // Mutable because the method that records here is const. Each entry holds the time asked for
    // and the number of effects to go through.
    mutable std::vector<std::pair<CMTime, std::int64_t>> sources;
    // The media covers frames 100 to 149 of the clip's own time. Both ends matter to the test,
    // which also asks for frames before and after them.
    KWTimeRange clippedRange() const override { return KWTimeRange{CMTimeMake(100, 25), CMTimeMake(50, 25)}; }
    const RBVideoProperties* videoProps() const override { return &props; }
    std::shared_ptr<RBSourceVideo> newSourceForTime(const CMTime& time, const CMTime*, const KWTimeRange*, const char*,
                                                    std::int64_t effectCount, const std::vector<std::string>&, int,
                                                    int, bool) const override
    {
        sources.emplace_back(time, effectCount);
        // As with the stream, the source belongs to the test and must not be deleted by this
        // pointer.
        return std::shared_ptr<RBSourceVideo>(source, [](RBSourceVideo*) {});
    }
};

/// The hosted effect: its component time is the template's plus 10 s; it
/// is the fourth effect of its stack.
struct Effect : hostfake::PlexaEffect {
    // Counting from 0, index 3 is the fourth effect, so three come before it. The test expects
    // that same 3 when the clip is asked for its source.
    std::int64_t evaluationIndexForEffect() const override { return 3; }
};

/// The zone's media reference, holding the clip.
struct Reference : hostfake::MediaRefChannel {
    RBAnchoredObject* object = nullptr;
    RBAnchoredObject* anchoredObject() const override { return object; }
};

} // namespace editormedia

TEST_F(BundleRenderTest, TheEchoFilterOnEditorMediaShowsTheEditingApplicationsFrameOneFrameEarlier)
{
    auto host = std::make_shared<HostBridgeFake>();
    host->setHosted(true);
    // The fake host is in force for as long as this object lives, which covers the attaching of
    // the filter as well as the renders.
    const HostBridge::Scope scope(host);
    editormedia::Stream stream;
    editormedia::Source source;
    source.stream = &stream;
    editormedia::Clip clip;
    clip.source = &source;
    clip.props.imageSpaceBounds = KWRect<double>(0, 0, 6, 4);
    // The length of one sample sets the last frame that can be shown: the media ends at 150, so
    // the last sample starts at 149.
    clip.props.sampleDuration = CMTimeMake(1, 25);
    editormedia::Reference reference;
    reference.object = &clip;
    editormedia::Effect effect;
    // 250/25 is 10 seconds, so template frame 5 becomes component frame 255.
    effect.shift = CMTimeMake(250, 25);

    auto* zone = new QVImageElement(nullptr, "zone", 7202);
    zone->setIsDropZone(1);
    zone->setDropZoneType(QVImageElement::kDropZoneEffectSource);
    // The zone now refers to a local variable. It is reset at the end of the test, since the zone
    // stays in the scene.
    zone->setMediaRefChannel(&reference);
    _scene->addRootNodeBefore(zone, nullptr);
    zone->getRootChannel()->setTimeExtent(KWTimeRange{CMTimeMake(0, 25), CMTimeMake(100, 25)}, true);
    auto* factory = dynamic_cast<QVFxFilter_Factory*>(
        QVFactories::getInstance().findFactory(fxtest::classOf("QVFxFilter_Factory")));
    auto* filter = dynamic_cast<QVFxFilter*>(factory->createEffect(KWString(kEchoUUID), 0, 0, false));
    ASSERT_NE(filter, nullptr);
    zone->addEffect(filter, nullptr);
    filter->getRootChannel()->setTimeExtent(KWTimeRange{CMTimeMake(0, 25), CMTimeMake(100, 25)}, true);

    // One render each. The echo asks for the frame before: 5 becomes 4 and then clip frame 100 + 4
    // = 104. Frame 0 asks for -1, which is held at the media's first frame, 100. Frame 80 asks for
    // 79, which would be 179 and is held at 149.
    struct Case {
        const char* what;
        int frame;              // the template frame rendered (the echo asks for the one before)
        CMTime askedOfTheClip;  // the clip's time of that earlier frame
        float grey;
    };
    // Template frame 5 is the effect's component frame 255; the clip's
    // media starts at its frame 100, so the earlier frame 4 is the clip's 104.
    const Case cases[] = {
        {"the clip's frame 104 for template frame 4", 5, CMTimeMake(104, 25), 104.0f / 200},
        {"frame 0 asks for frame -1: the clip's first frame", 0, CMTimeMake(100, 25), 100.0f / 200},
        {"past the media: the clip's last sample", 80, CMTimeMake(149, 25), 149.0f / 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The recorders are shared by the three cases and must be emptied, or the checks for
        // exactly one request would count earlier renders.
        stream.imageTimes.clear();
        clip.sources.clear();
        source.names.clear();
        filtertest::CPUParameters cpu;
        // The layer's own input is supplied too, though it mustn't be used. It would give another
        // grey, 0.5 for frame 5 instead of 0.52, and it notes whether it was asked.
        KWPtr<ClockSource> input(new ClockSource(CMTimeMake(c.frame, 25)));
        QVRenderParams params;
        params.setTime(CMTimeMake(c.frame, 25));
        params.setPlexaEffect(&effect);
        KWPtr<QVVxNbFilter> node(new QVVxNbFilter(filter, params, false));
        node->setInput(input.get());
        VxAgent agent(cpu.p, true);
        NBRef<NBNode> result = agent.getNimbrel(node.get());
        ASSERT_TRUE(result);
        EXPECT_TRUE(input->asked.empty()) << "the picture is the application's, not the layer's own input";
        ASSERT_EQ(clip.sources.size(), 1u);
        EXPECT_EQ(CMTimeCompare(clip.sources[0].first, c.askedOfTheClip), 0);
        EXPECT_EQ(clip.sources[0].second, 3) << "evaluated through the effects before this one";
        EXPECT_EQ(source.names, std::vector<std::string>{"FxTemporalAPI"});
        ASSERT_EQ(stream.imageTimes.size(), 1u);
        EXPECT_EQ(CMTimeCompare(stream.imageTimes[0], c.askedOfTheClip), 0);
        // The echo states neither pixel independence nor full pixel
        // transforms: its 6 x 4 picture is centred on the origin.
        const NBRect rect{-3, -2, 3, 2};
        const std::vector<NBVec4f> px = filtertest::pixelsOf(cpu.renderer.get(), result.get(), rect);
        for (const NBVec4f& p : px)
            expectNear(p, NBVec4f{c.grey, c.grey, c.grey, 1.0f}, 1e-5f, "the application's earlier frame");
    }
    // Undoes the link to the local reference before that goes out of scope.
    zone->setMediaRefChannel(nullptr);
}

TEST_F(BundleRenderTest, TheTemporalImageHandlerSpeaksTwoVersionsAndRendersOnlyForOne)
{
    QVFxFilter* filter = echoOnClockLayer(_scene);
    ASSERT_NE(filter, nullptr);
    QVExtendaTemporalImageHandler* temporal = filter->getTemporalImageHandler();
    ASSERT_NE(temporal, nullptr);
    const struct {
        // Says which protocol name and version the handler admits to. The unrelated name at the
        // end makes sure that it doesn't agree to everything.
        const char* protocol;
        unsigned version;
        bool speaks;
    } protocols[] = {
        {"FxTemporalImageAPI", 0, true},     {"FxTemporalImageAPI", 1, true},
        {"FxTemporalImageAPI", 2, false},    {"FxTemporalImageAPI_v2", 1, true},
        {"FxTemporalImageAPI_v2", 3, false}, {"FxPathAPI", 1, false},
    };
    for (const auto& p : protocols)
        EXPECT_EQ(temporal->conformsToProtocol(p.protocol, p.version), p.speaks) << p.protocol << " " << p.version;

    const struct {
        // Just the value 1 means rendering; 2, 0 and -1 all turn it off. The second 1 follows a 2,
        // so it shows that the flag can be set again and doesn't simply keep its first state.
        int flag;
        bool rendering;
    } flags[] = {{1, true}, {2, false}, {1, true}, {0, false}, {-1, false}};
    for (const auto& f : flags) {
        temporal->setIsRendering(f.flag);
        EXPECT_EQ(temporal->isRendering(), f.rendering) << f.flag;
    }
    // Tests that set the temporal handler's rendering flag by hand finish by popping its context,
    // as a last step after the flag is done with.
    temporal->contextManager()->popContext();
}

TEST_F(BundleRenderTest, TheInputAndTheSourceAtOtherTimesComeFromTheRendersInput)
{
    QVFxFilter* filter = echoOnClockLayer(_scene);
    ASSERT_NE(filter, nullptr);
    QVExtendaTemporalImageHandler* temporal = filter->getTemporalImageHandler();
    ASSERT_NE(temporal, nullptr);
    filtertest::CPUParameters cpu;
    KWPtr<ClockSource> source(new ClockSource(CMTimeMake(5, 25)));
    QVRenderParams params;
    params.setTime(CMTimeMake(5, 25));
    VxAgent agent(cpu.p, true);
    // What the render road tells the handler before the plug-in renders.
    temporal->setVantrixInput(KWPtr<VxImageSource>(source.get()), &agent, &params);
    // The flag comes after the input: the calls below are answered from the input, agent and
    // parameters given just before. The handler gets pointers to the last two, so they have to
    // live until the context is popped.
    temporal->setIsRendering(1);
    FxRenderInfo info;
    info.depth = kFxDepth_FLOAT32;
    const struct {
        const char* what;
        bool useSource;
        double frame;
    } cases[] = {
        {"the input at frame 2", false, 2.0},
        {"the unfiltered source at frame 3", true, 3.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both lists are emptied together, because entry 0 of one belongs to entry 0 of the other.
        source->asked.clear();
        source->askedForSource.clear();
        FxBitmap* bitmap = nullptr;
        FxTime time;
        time.frame = c.frame;
        // The two calls differ in which picture they mean, and the clock notes that as its second
        // argument. Swapping them would leave the pixels the same, so the recorded flag is what
        // tells them apart.
        const bool answered = c.useSource ? temporal->getSourceBitmap(&bitmap, info, time)
                                          : temporal->getInputBitmap(&bitmap, info, time);
        ASSERT_TRUE(answered);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->info().width, 6);
        EXPECT_EQ(bitmap->info().height, 4);
        EXPECT_EQ(bitmap->info().depth, 32);
        ASSERT_EQ(source->asked.size(), 1u);
        EXPECT_EQ(CMTimeCompare(source->asked[0], CMTimeMake(int(c.frame), 25)), 0);
        EXPECT_EQ(source->askedForSource[0], c.useSource);
        // Alpha first: opaque, grey of the frame (frame / 10).
        const auto* px = static_cast<const float*>(bitmap->data);
        EXPECT_NEAR(px[0], 1.0f, 1e-5f);
        EXPECT_NEAR(px[1], float(c.frame / 10.0), 1e-5f);
    }

    // A region of the input, and the input under the plug-in's own nodes.
    NBRef<NBNode> corner = NBMakeRef<NBCrop>(0, 0, 2, 2);
    // A wrapper around a 2 × 2 crop node that has no input yet. Passed as `appendTo`, it is to
    // receive the retrieved picture, so the bitmap that comes back has the crop's size.
    QVExtendaFxNimbrelImage appendTo(FxImageInfo{}, corner);
    // The corners run left, bottom, right, top, so the region is 4 - 1 = 3 wide and 3 - 1 = 2
    // high.
    const FxRect roi{1, 1, 4, 3};
    const struct {
        const char* what;
        const FxRect* roi;
        FxNimbrelImage* appendTo;
        int width, height;
    } pieces[] = {
        {"a region", &roi, nullptr, 3, 2},
        {"under a crop of the plug-in's", nullptr, &appendTo, 2, 2},
        {"the whole input", nullptr, nullptr, 6, 4},
    };
    for (const auto& p : pieces) {
        SCOPED_TRACE(p.what);
        source->asked.clear();
        source->askedForSource.clear();
        FxBitmap* bitmap = nullptr;
        FxTime time;
        time.frame = 2.0;
        ASSERT_TRUE(temporal->getInputBitmap(&bitmap, info, time, p.roi, p.appendTo));
        ASSERT_NE(bitmap, nullptr);
        // The size is what tells the three pieces apart. The clock is the same grey all over, so
        // its pixels say which frame was drawn but not which part of it.
        EXPECT_EQ(bitmap->info().width, p.width);
        EXPECT_EQ(bitmap->info().height, p.height);
        ASSERT_EQ(source->askedForSource.size(), 1u);
        EXPECT_FALSE(source->askedForSource[0]) << "the input, not the source";
        EXPECT_EQ(CMTimeCompare(source->asked[0], CMTimeMake(2, 25)), 0);
        const auto* px = static_cast<const float*>(bitmap->data);
        EXPECT_NEAR(px[0], 1.0f, 1e-5f);
        EXPECT_NEAR(px[1], 0.2f, 1e-5f) << "frame 2's grey";
    }

    // As image-graph images: the clock's box, centred on the origin for an
    // agent that takes no pixel transforms (the clock layer is a layer).
    const struct {
        const char* what;
        bool useSource;
        int support;
        FxRect dod;
    } graphs[] = {
        {"the input", false, 6, {0, 0, 6, 4}},
        {"the source", true, 6, {0, 0, 6, 4}},
        {"the input, centred", false, 2, {-3, -2, 3, 2}},
    };
    for (const auto& g : graphs) {
        SCOPED_TRACE(g.what);
        // Changed on the agent itself: the handler was given its address, so the next request
        // already sees the new value.
        agent.pixelTransformSupport = g.support;
        source->asked.clear();
        source->askedForSource.clear();
        FxNimbrelImage* graph = nullptr;
        FxTime time;
        time.frame = 2.0;
        ASSERT_TRUE(temporal->getNimbrelImage(&graph, g.useSource, info, time));
        ASSERT_NE(graph, nullptr);
        EXPECT_NE(graph->node, nullptr);
        EXPECT_EQ(graph->info().width, 6);
        EXPECT_EQ(graph->info().height, 4);
        // The 6 × 4 box centred on the origin reaches from -3 to 3 and from -2 to 2. Its size is
        // the same in all three cases, so just the edges show the centring.
        EXPECT_EQ(graph->bounds().left, g.dod.left);
        EXPECT_EQ(graph->bounds().bottom, g.dod.bottom);
        EXPECT_EQ(graph->bounds().right, g.dod.right);
        EXPECT_EQ(graph->bounds().top, g.dod.top);
        ASSERT_EQ(source->askedForSource.size(), 1u);
        EXPECT_EQ(source->askedForSource[0], g.useSource);
        EXPECT_EQ(CMTimeCompare(source->asked[0], CMTimeMake(2, 25)), 0);
    }
    agent.pixelTransformSupport = 6;
    // An object inactive at the time has no picture to give, and says so.
    filter->getPlugInSceneNode()->getRootChannel()->setTimeExtent(
        KWTimeRange{CMTimeMake(0, 25), CMTimeMake(10, 25)}, true);
    // Not null at first, so the check after the call shows that the handler really cleared it. The
    // call still returns true: having no picture at frame 50 is an answer, not a failure.
    FxNimbrelImage* none = reinterpret_cast<FxNimbrelImage*>(1);
    FxTime late;
    late.frame = 50.0;
    EXPECT_TRUE(temporal->getNimbrelImage(&none, false, info, late));
    EXPECT_EQ(none, nullptr);

    // Once the application ends, nothing more is rendered.
    source->asked.clear();
    // The handler learns of the end through this notification. The rendering flag is still on and
    // the input still set, so the refusals below can come from nothing else.
    rt::NotificationCenter::defaultCenter().post(ui::Application::kWillTerminate);
    FxBitmap* bitmap = reinterpret_cast<FxBitmap*>(1);
    FxTime time;
    time.frame = 2.0;
    EXPECT_FALSE(temporal->getInputBitmap(&bitmap, info, time));
    EXPECT_FALSE(temporal->getSourceBitmap(&bitmap, info, time));
    EXPECT_EQ(bitmap, nullptr);
    // Refused before the input was asked for a picture, so nothing is rendered while the
    // application is closing.
    EXPECT_TRUE(source->asked.empty());
    temporal->setIsRendering(0);
    temporal->contextManager()->popContext();
}

// A layer's input is centred about the centre of its bounds as they are,
// fractions of a pixel included, for an agent that takes no pixel
// transforms.
TEST_F(BundleRenderTest, TheTemporalImageGraphInputIsCentredOnItsFractionalBounds)
{
    QVFxFilter* filter = echoOnClockLayer(_scene);
    ASSERT_NE(filter, nullptr);
    // The layer's concrete type is needed to change its box between the cases.
    auto* layer = dynamic_cast<ClockLayer*>(filter->getPlugInSceneNode());
    ASSERT_NE(layer, nullptr);
    QVExtendaTemporalImageHandler* temporal = filter->getTemporalImageHandler();
    ASSERT_NE(temporal, nullptr);
    filtertest::CPUParameters cpu;
    KWPtr<ClockSource> source(new ClockSource(CMTimeMake(5, 25)));
    QVRenderParams params;
    params.setTime(CMTimeMake(5, 25));
    VxAgent agent(cpu.p, true);
    agent.pixelTransformSupport = 2;
    temporal->setVantrixInput(KWPtr<VxImageSource>(source.get()), &agent, &params);
    temporal->setIsRendering(1);
    FxRenderInfo info;
    info.depth = kFxDepth_FLOAT32;
    const struct {
        const char* what;
        // The move is minus the centre of the box. For (-0.5, 0.25, 6, 4) the centre is (2.5,
        // 2.25), which puts the box at (-3, -2). For (1, 2, 5.5, 3.5) it is (3.75, 3.75), giving
        // -2.75 to 2.75 and -1.75 to 1.75; the whole-number edges expected are these rounded down:
        // -3, -2, 2, 1.
        KWRect<double> box;
        std::vector<double> placed; // x, y, width, height
        FxRect dod;
        std::vector<double> move; // the graph's translation, x and y
    } cases[] = {
        {"whole pixels", {0, 0, 6, 4}, {-3, -2, 6, 4}, {-3, -2, 3, 2}, {-3, -2}},
        {"half a pixel left, a quarter up", {-0.5, 0.25, 6, 4}, {-3, -2, 6, 4}, {-3, -2, 3, 2}, {-2.5, -2.25}},
        {"a fractional size", {1, 2, 5.5, 3.5}, {-2.75, -1.75, 5.5, 3.5}, {-3, -2, 2, 1}, {-3.75, -3.75}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Just the layer's box changes. The clock source still reports 0, 0, 6, 4, so the expected
        // places come from the layer's bounds and not from the source's.
        layer->box = c.box;
        FxNimbrelImage* graph = nullptr;
        FxTime time;
        time.frame = 2.0;
        ASSERT_TRUE(temporal->getNimbrelImage(&graph, false, info, time));
        ASSERT_NE(graph, nullptr);
        const double* r = graph->boundsRect();
        // Compared exactly. The halves, quarters and their sums used here have exact binary
        // values, so no tolerance is needed.
        EXPECT_EQ(std::vector<double>(r, r + 4), c.placed);
        EXPECT_EQ(graph->bounds().left, c.dod.left);
        EXPECT_EQ(graph->bounds().bottom, c.dod.bottom);
        EXPECT_EQ(graph->bounds().right, c.dod.right);
        EXPECT_EQ(graph->bounds().top, c.dod.top);
        // The picture itself moves by the same amount: a pure translation.
        const auto* move = dynamic_cast<const NBXForm*>(static_cast<NBNode*>(graph->node));
        ASSERT_NE(move, nullptr);
        // Nine numbers, row by row. The moves in x and y stand at places 2 and 5; the rest must be
        // the identity, so a scale or rotation would be noticed too.
        const double* h = move->GetTransform().H();
        EXPECT_EQ(std::vector<double>(h, h + 9), (std::vector<double>{1, 0, c.move[0], 0, 1, c.move[1], 0, 0, 1}));
    }
    temporal->setIsRendering(0);
    temporal->contextManager()->popContext();
}

/// A clock whose picture is drawn through the calling thread's GL context,
/// leaving the matrix mode and blending as its drawing needs them.
class GLDrawnClockSource : public ClockSource {
public:
    using ClockSource::ClockSource;
    NBRef<NBNode> getNimbrel(VxAgent& agent) override
    {
        // Changes the state of the current context on purpose, in the way a real drawing might. If
        // the handler didn't put the caller's state back, the test would find model-view and no
        // blending.
        Rasterine::GL gl;
        gl.matrixMode(Rasterine::GLenums::kModelview);
        gl.disable(Rasterine::GLenums::kBlend);
        return ClockSource::getNimbrel(agent);
    }
    KWPtr<VxImageSource> getSourceAtTime(CMTime t, bool, const QVRenderParams&) override
    {
        // The answer has to be of this class as well, because it is the returned source that gets
        // drawn. A plain ClockSource would never touch the GL state, and the test would pass
        // without testing anything.
        return KWPtr<VxImageSource>(new GLDrawnClockSource(t));
    }
};

TEST_F(BundleRenderTest, TemporalBitmapsAndTexturesGiveTheCallerBackItsMatrixModeAndBlending)
{
    std::string why;
    ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no OpenGL context can be made: " << why;
    const Rasterine::ContextPtr context = Rasterine::makeSharedContext();
    ASSERT_TRUE(context->makeCurrent());
    QVFxFilter* filter = echoOnClockLayer(_scene);
    ASSERT_NE(filter, nullptr);
    QVExtendaTemporalImageHandler* temporal = filter->getTemporalImageHandler();
    ASSERT_NE(temporal, nullptr);
    filtertest::CPUParameters cpu;
    KWPtr<GLDrawnClockSource> source(new GLDrawnClockSource(CMTimeMake(5, 25)));
    QVRenderParams params;
    params.setTime(CMTimeMake(5, 25));
    VxAgent agent(cpu.p, true);
    temporal->setVantrixInput(KWPtr<VxImageSource>(source.get()), &agent, &params);
    temporal->setIsRendering(1);
    FxRenderInfo info;
    info.depth = kFxDepth_FLOAT32;
    Rasterine::GL gl;
    // The first two cases ask for a state that differs from what the drawing leaves behind, once
    // by way of a bitmap and once by way of a texture. The third asks for the very state it
    // leaves, which shows that blending isn't just switched on afterwards.
    const struct {
        const char* what;
        unsigned mode;
        bool blending;
        bool texture;
    } cases[] = {
        {"a bitmap, texture matrix, blending on", Rasterine::GLenums::kTexture, true, false},
        {"a texture, projection, blending on", Rasterine::GLenums::kProjection, true, true},
        {"a bitmap, model-view, blending off", Rasterine::GLenums::kModelview, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gl.matrixMode(c.mode);
        c.blending ? gl.enable(Rasterine::GLenums::kBlend) : gl.disable(Rasterine::GLenums::kBlend);
        FxTime time;
        time.frame = 2.0;
        bool made = false;
        if (c.texture) {
            FxTexture* texture = nullptr;
            // Both the return value and the pointer are needed: a call may return true and still
            // give no picture.
            made = temporal->getInputTexture(&texture, info, time) && texture;
        } else {
            FxBitmap* bitmap = nullptr;
            made = temporal->getInputBitmap(&bitmap, info, time) && bitmap;
        }
        EXPECT_TRUE(made);
        int mode = 0;
        gl.getIntegerv(Rasterine::GLenums::kMatrixMode, &mode);
        EXPECT_EQ(unsigned(mode), c.mode);
        EXPECT_EQ(gl.isEnabled(Rasterine::GLenums::kBlend) != 0, c.blending);
    }
    temporal->setIsRendering(0);
    temporal->contextManager()->popContext();
    // The loop ends with whatever its last case set, so the state is put back to a known one
    // before the context is released.
    gl.matrixMode(Rasterine::GLenums::kModelview);
    gl.disable(Rasterine::GLenums::kBlend);
    Rasterine::Context::clearCurrent();
}

// Every input the temporal image API hands out is retrieved with the
// parameter handler's scene renderer: the first retrieval of each kind makes
// it, at 720 by 486, as an image parameter's first retrieval does.
TEST_F(BundleRenderTest, EveryTemporalInputMakesTheHandlersSceneRenderer)
{
    const struct {
        const char* what;
        // A plain function pointer, so the table can hold one small function for each kind of
        // retrieval and the loop can treat them alike.
        bool (*retrieve)(QVExtendaTemporalImageHandler&, const FxRenderInfo&, FxTime);
    } kinds[] = {
        {"a bitmap of the input",
         [](QVExtendaTemporalImageHandler& t, const FxRenderInfo& info, FxTime time) {
             FxBitmap* bitmap = nullptr;
             return t.getInputBitmap(&bitmap, info, time) && bitmap;
         }},
        {"a region of the input",
         [](QVExtendaTemporalImageHandler& t, const FxRenderInfo& info, FxTime time) {
             FxBitmap* bitmap = nullptr;
             const FxRect roi{1, 1, 4, 3};
             return t.getInputBitmap(&bitmap, info, time, &roi, nullptr) && bitmap;
         }},
        {"an image-graph image of the input",
         [](QVExtendaTemporalImageHandler& t, const FxRenderInfo& info, FxTime time) {
             FxNimbrelImage* image = nullptr;
             return t.getNimbrelImage(&image, false, info, time) && image;
         }},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.what);
        // A new filter for each kind. The renderer is made once and then kept, so with a shared
        // filter the second and third kind would find the one the first had made.
        QVFxFilter* filter = echoOnClockLayer(_scene);
        ASSERT_NE(filter, nullptr);
        QVExtendaTemporalImageHandler* temporal = filter->getTemporalImageHandler();
        ASSERT_NE(temporal, nullptr);
        // The starting point of the test: without it, a renderer made when the filter was attached
        // would look as if the retrieval had made it.
        ASSERT_EQ(filter->getParameterHandler().getRenderer(), nullptr) << "none before the first retrieval";
        filtertest::CPUParameters cpu;
        KWPtr<ClockSource> source(new ClockSource(CMTimeMake(5, 25)));
        QVRenderParams params;
        params.setTime(CMTimeMake(5, 25));
        VxAgent agent(cpu.p, true);
        temporal->setVantrixInput(KWPtr<VxImageSource>(source.get()), &agent, &params);
        temporal->setIsRendering(1);
        FxRenderInfo info;
        info.depth = kFxDepth_FLOAT32;
        FxTime time;
        time.frame = 2.0;
        EXPECT_TRUE(k.retrieve(*temporal, info, time));
        // Borrowed from the parameter handler, so it is read while the filter is still in the
        // scene.
        const GLRenderer* renderer = filter->getParameterHandler().getRenderer();
        ASSERT_NE(renderer, nullptr);
        EXPECT_EQ(renderer->getWidth(), 720);
        EXPECT_EQ(renderer->getHeight(), 486);
        temporal->setIsRendering(0);
        temporal->contextManager()->popContext();
    }
}

/// A layer of the scene whose picture is the test pattern over `box`,
/// through `filter` when it has one.
class PictureLayer : public QVLayer {
public:
    explicit PictureLayer(const KWRect<int>& box)
        : QVLayer(QVFactories::getInstance().findFactory(fxtest::classOf("QVLayer_Factory")), KWString("Picture"),
                  0),
          pattern(new PatternSource(box))
    {
    }
    KWPtr<VxImageSource> makeImageSource(const QVRenderParams& params, QVRenderGraphState&, bool) override
    {
        // Without a filter the layer's picture is the bare pattern. With one it is a filter node
        // over that pattern, so asking for this layer's picture renders the filter, which is how
        // two layers can come to ask for each other.
        if (!filter)
            return KWPtr<VxImageSource>(pattern.get());
        KWPtr<QVVxNbFilter> node(new QVVxNbFilter(filter, params, false));
        node->setInput(pattern.get());
        return KWPtr<VxImageSource>(node.get());
    }
    void getBounds(KWRect<double>* rect, const QVRenderState&) override
    {
        const KWRect<int>& b = pattern->box;
        *rect = KWRect<double>(b.x, b.y, b.width, b.height);
    }
    void getImageBoundsWithEffects(KWRect<double>* rect, const QVRenderState& state) override
    {
        getBounds(rect, state);
    }
    KWPtr<PatternSource> pattern;
    // Set by a test after the layer is built, since attaching a filter needs the layer to exist
    // already.
    QVFxFilter* filter = nullptr;
};

// Multiplies alpha as well as the colours, as the tint filter does. A tint of four ones therefore
// leaves the pixel as it was.
NBVec4f times(const NBVec4f& a, const NBVec4f& b) { return NBVec4f{a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w}; }

class BundleRenderImageParameterTest : public BundleRenderTest {
protected:
    /// A picture layer over `box` in the scene (owned by it).
    PictureLayer* picture(const KWRect<int>& box)
    {
        auto* layer = new PictureLayer(box);
        _scene->addRootNodeBefore(layer, nullptr);
        // The image parameter holds a layer's ID and nothing else, so a layer that the scene
        // couldn't find by that ID would look to a filter like no picture at all.
        EXPECT_EQ(_scene->getNode(layer->getInstanceID()), layer) << "found by its ID";
        return layer;
    }
    /// A filter of `plugIn` on `node` (without entering its render).
    QVFxFilter* attachTo(QVSceneNode* node, const char* plugIn)
    {
        // Like attach(), but for a node of the caller's choice, so each picture layer can have its
        // own filter.
        auto* factory = dynamic_cast<QVFxFilter_Factory*>(
            QVFactories::getInstance().findFactory(fxtest::classOf("QVFxFilter_Factory")));
        auto* filter = dynamic_cast<QVFxFilter*>(factory->createEffect(KWString(plugIn), 0, 0, false));
        EXPECT_NE(filter, nullptr);
        node->addEffect(filter, nullptr);
        filter->getRootChannel()->setTimeExtent(KWTimeRange{CMTimeMake(0, 25), CMTimeMake(100, 25)}, true);
        return filter;
    }
    /// The node a layer's picture is, pulled by a root agent of `parameters`.
    static std::vector<NBVec4f> pixelsOfLayer(PictureLayer* layer, const NBRect& rect)
    {
        filtertest::CPUParameters cpu;
        QVRenderParams params;
        // The picture is taken by way of the parameter handler's own function. Renderer,
        // parameters and agent are local to this call, so two threads can each run it for their
        // own layer.
        KWPtr<VxImageSource> source = QVExtendaParameterHandler::makeSourceFromSceneNode(layer, params);
        VxAgent agent(cpu.p, true);
        NBRef<NBNode> node = agent.getNimbrel(source.get());
        return filtertest::pixelsOf(cpu.renderer.get(), node.get(), rect);
    }
};

TEST_F(BundleRenderImageParameterTest, TheFilterTintsItsInputByThePictureItsImageParameterNames)
{
    // The picture's middle pixel (4, 2 of 8 × 5) is the pattern at (14, 22).
    PictureLayer* named = picture(KWRect<int>(10, 20, 8, 5));
    QVFxFilter* filter = attach(kImageTintUUID);
    const KWRect<int> box(-3, 2, 13, 7);
    const NBRect rect{-3, 2, 10, 9};
    // The plug-in multiplies its input by one pixel of the named picture, at 10 + 8 / 2 = 14 and
    // 20 + 5 / 2 = 22 in whole numbers. That pixel is about (0.595, 0.417, 0.208, 0.833). An ID of
    // 0 and one that no node has both leave the input untinted.
    const struct {
        const char* what;
        double value;
        NBVec4f tint;
    } cases[] = {
        {"the named layer's middle pixel", double(named->getInstanceID()), inputColor(14, 22)},
        {"naming nothing", 0, NBVec4f{1, 1, 1, 1}},
        {"a stale ID", 987654, NBVec4f{1, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setValue(filter, 1, c.value);
        filtertest::CPUParameters cpu;
        NBRef<NBNode> node = pull(filter, box, cpu);
        ASSERT_TRUE(node);
        const std::vector<NBVec4f> px = filtertest::pixelsOf(cpu.renderer.get(), node.get(), rect);
        for (int y = rect.y0; y < rect.y1; ++y)
            for (int x = rect.x0; x < rect.x1; ++x)
                expectNear(at(px, rect, x, y), times(inputColor(x, y), c.tint), 1e-5f,
                           "pixel " + std::to_string(x) + ", " + std::to_string(y));
    }
}

TEST_F(BundleRenderImageParameterTest, OutsideARenderAndOnceTheApplicationTerminatesThereIsNoPicture)
{
    PictureLayer* named = picture(KWRect<int>(0, 0, 4, 4));
    QVFxFilter* filter = attach(kImageTintUUID);
    setValue(filter, 1, double(named->getInstanceID()));
    auto* retrieval = fxAPI<FxParameterRetrievalAPI>(filter->getAPIManager());
    ASSERT_NE(retrieval, nullptr);
    // The two answers mean different things. The named layer exists but can't be drawn outside a
    // render, so the call returns false. For a parameter that isn't there it returns true with no
    // picture.
    const struct {
        const char* what;
        std::uint32_t parmId;
        bool answer;
    } cases[] = {
        {"a named layer outside a render", 1, false},
        {"an unknown parameter", 77, true},
    };
    for (const auto& c : cases) {
        // Both pointers start as something other than null, so the checks show that they are
        // cleared in the true case as well as in the false one.
        FxBitmap* bitmap = reinterpret_cast<FxBitmap*>(1);
        FxTexture* texture = reinterpret_cast<FxTexture*>(1);
        EXPECT_EQ(retrieval->getBitmap(&bitmap, nullptr, nullptr, FxRenderInfo{}, c.parmId, FxTime{0.0}), c.answer)
            << c.what;
        EXPECT_EQ(retrieval->getTexture(&texture, nullptr, nullptr, FxRenderInfo{}, c.parmId, FxTime{0.0}),
                  c.answer)
            << c.what;
        EXPECT_EQ(bitmap, nullptr) << c.what;
        EXPECT_EQ(texture, nullptr) << c.what;
    }
    filter->getParameterHandler().appWillTerminate();
    FxBitmap* bitmap = nullptr;
    // Parameter 77 was answered with true a moment ago. That it now gets false shows that the end
    // of the application is checked before anything else.
    EXPECT_FALSE(retrieval->getBitmap(&bitmap, nullptr, nullptr, FxRenderInfo{}, 77, FxTime{0.0}))
        << "refused before the parameter is looked up";
}

TEST_F(BundleRenderImageParameterTest, InsideTheEditingApplicationAnEmptyBackgroundDropZoneNamesNoPicture)
{
    auto* zone = new QVImageElement(nullptr, KWString("Zone"), 0);
    zone->setIsDropZone(1);
    zone->setDropZoneType(QVImageElement::kDropZonePlain);
    _scene->addRootNodeBefore(zone, nullptr);
    ASSERT_TRUE(zone->isBackgroundDropZone());
    QVFxFilter* filter = attach(kImageTintUUID);
    setValue(filter, 1, double(zone->getInstanceID()));
    auto* retrieval = fxAPI<FxParameterRetrievalAPI>(filter->getAPIManager());
    ASSERT_NE(retrieval, nullptr);
    // The zone refers to these two during the loop, so they are declared outside it and the link
    // is removed at the end of the test.
    hostfake::MediaRefChannel media;
    hostfake::AnchoredObject clip;
    // No render is under way, so the return value says whether the zone was taken as a picture:
    // false means that it was, and then couldn't be drawn; true means that it was passed over. The
    // pointer is null either way.
    const struct {
        const char* what;
        bool hosted;
        bool withMedia;
        bool withClip;
        bool answer; // outside a render a node that is taken cannot be made: NO
    } cases[] = {
        {"hosted, no media: nothing, and YES", true, false, false, true},
        {"hosted, media without a clip: nothing, and YES", true, true, false, true},
        {"hosted, holding a clip: taken", true, true, true, false},
        {"standalone, empty: taken like any element", false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto host = std::make_shared<HostBridgeFake>();
        host->setHosted(c.hosted);
        const HostBridge::Scope scope(host);
        media.anchored = c.withClip ? &clip : nullptr;
        // Set again in each case, since the zone would otherwise keep the media of the case
        // before.
        zone->setMediaRefChannel(c.withMedia ? &media : nullptr);
        FxBitmap* bitmap = reinterpret_cast<FxBitmap*>(1);
        EXPECT_EQ(retrieval->getBitmap(&bitmap, nullptr, nullptr, FxRenderInfo{}, 1, FxTime{0.0}), c.answer);
        EXPECT_EQ(bitmap, nullptr);
    }
    zone->setMediaRefChannel(nullptr);
}

TEST_F(BundleRenderImageParameterTest, OnGLThePictureComesAsATextureOfTheCurrentContext)
{
    std::string why;
    ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no OpenGL context can be made: " << why;
    Rasterine::ContextPtr context = Rasterine::makeSharedContext();
    ASSERT_TRUE(context && context->makeCurrent()) << "the test's OpenGL context could not be made current";
    PictureLayer* named = picture(KWRect<int>(0, 0, 6, 3));
    QVFxFilter* filter = attach(kImageTintUUID);
    setValue(filter, 1, double(named->getInstanceID()));
    QVExtendaParameterHandler& handler = filter->getParameterHandler();
    filtertest::CPUParameters cpu;
    QVRenderParams params;
    KWPtr<PatternSource> input(new PatternSource(KWRect<int>(0, 0, 2, 2)));
    VxAgent agent(cpu.p, true);
    // As the filter's render sets it up for the plug-in.
    QVExtendaRenderContextSentinel sentinel(*filter, params);
    // Does by hand what a pull does for the plug-in. The thread info keeps pointers to the agent
    // and the parameters, and the rendering flag comes last, when there is something to answer
    // from.
    handler.contextManager()->setThreadInfo(KWPtr<VxImageSource>(input.get()), &agent, &params);
    handler.setIsRendering(true);
    FxRenderInfo info;
    info.depth = kFxDepth_FLOAT32;
    FxTexture* texture = nullptr;
    // Starts at -1, so the zeros checked below must have been written by the call.
    double x = -1, y = -1;
    ASSERT_TRUE(handler.getTexture(&texture, &x, &y, info, 1, FxTime{0.0}));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->info().width, 6);
    EXPECT_EQ(texture->info().height, 3);
    EXPECT_EQ(std::vector<double>({x, y}), std::vector<double>({0, 0})) << "the layer's position";
    const std::shared_ptr<KWBitmap> back = QVExtendaImageConverter::createKWBitmapFromFxTexture(*texture);
    ASSERT_NE(back, nullptr);
    // The texture's texels against the layer's own pixels, read back alpha first.
    const NBRect rect{0, 0, 6, 3};
    // The comparison picture is the same layer drawn on the processor, so the check doesn't rely
    // on knowing the layer's pixels in advance.
    const std::vector<NBVec4f> expected = pixelsOfLayer(named, rect);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 6; ++col) {
            const auto* p = reinterpret_cast<const float*>(back->getRowAddress(row)) + 4 * col;
            bool found = false;
            // Either row order: compare with the same column of both rows.
            for (int yy : {row, 2 - row}) {
                const NBVec4f e = at(expected, rect, col, yy);
                // The texture's channels are alpha, red, green, blue, and the expected pixel's are
                // red, green, blue, alpha, so index 0 is compared with w and the others move up by
                // one.
                found = found || (std::abs(p[0] - e.w) < 1e-4f && std::abs(p[1] - e.x) < 1e-4f &&
                                  std::abs(p[2] - e.y) < 1e-4f && std::abs(p[3] - e.z) < 1e-4f);
            }
            EXPECT_TRUE(found) << "texel " << col << ", " << row;
        }
    // The flag is turned off while the agent and parameters still exist, and the context is let go
    // last.
    handler.setIsRendering(false);
    Rasterine::Context::clearCurrent();
}

TEST_F(BundleRenderImageParameterTest, NotThreadSafeFiltersWhoseImageParametersNameEachOthersLayersCompleteOnTwoThreads)
{
    PictureLayer* a = picture(KWRect<int>(0, 0, 8, 5));
    PictureLayer* b = picture(KWRect<int>(20, 10, 8, 5));
    a->filter = attachTo(a, kSerialImageTintUUID);
    b->filter = attachTo(b, kSerialImageTintUUID);
    ASSERT_FALSE(a->filter->canRenderThreadSafely());
    // Each filter names the other's layer, which makes a circle. It can't be set before both
    // layers are in the scene, as the IDs come from them.
    setValue(a->filter, 1, double(b->getInstanceID()));
    setValue(b->filter, 1, double(a->getInstanceID()));
    // Each layer's picture asks for the other's, whose picture asks for the
    // first again: there a layer whose picture the thread is making names
    // nothing. So A is A × B's middle × A's middle, and B likewise.
    const NBVec4f middleA = inputColor(4, 2), middleB = inputColor(24, 12);
    // Lets both threads begin together, so that one is in A's render while the other is in B's. If
    // each filter had a lock of its own, each thread could hold one and wait for the other, and
    // the joins below would never return.
    std::barrier start(2);
    std::vector<NBVec4f> pixels[2];
    auto render = [&](int n) {
        start.arrive_and_wait();
        PictureLayer* layer = n == 0 ? a : b;
        const KWRect<int>& box = layer->pattern->box;
        // Each thread writes to its own element of the array, and the main thread reads them after
        // the joins, so they need no lock.
        pixels[n] = pixelsOfLayer(layer, NBRect{box.x, box.y, box.x + box.width, box.y + box.height});
    };
    std::thread first(render, 0);
    std::thread second(render, 1);
    first.join();
    second.join();
    for (int n = 0; n < 2; ++n) {
        const KWRect<int>& box = (n == 0 ? a : b)->pattern->box;
        const NBRect rect{box.x, box.y, box.x + box.width, box.y + box.height};
        // Stops the test when a picture is missing pixels, before at() reads beyond the end.
        ASSERT_EQ(pixels[n].size(), std::size_t(box.width * box.height));
        for (int y = rect.y0; y < rect.y1; ++y)
            for (int x = rect.x0; x < rect.x1; ++x)
                expectNear(at(pixels[n], rect, x, y), times(times(inputColor(x, y), middleA), middleB), 1e-5f,
                           std::string(n == 0 ? "A" : "B") + " pixel " + std::to_string(x) + ", " +
                               std::to_string(y));
    }
}

TEST(QVExtendaOutputBitmap, SizesAreComputedIn64BitsAndPastTheLimitNoPixelsAreMade)
{
    // A pixel is four floats, 16 bytes. 32768 × 32769 × 16 is 524288 bytes more than a multiple of
    // 4 GiB, so 32-bit arithmetic would see just those 524288 bytes. 16384 × 8193 × 16 is 2 GiB
    // and one row of 262144 bytes.
    const struct {
        const char* what;
        int width, height, depth;
        bool made;
    } cases[] = {
        {"small", 16, 8, 32, true},
        {"one past 4 GiB in 32 bits wraps to a small size", 32768, 32769, 32, false},
        {"one row past 2 GiB", 16384, 8193, 32, false},
        {"negative", -1, 8, 8, false},
    };
    for (const auto& c : cases) {
        FxImageInfo info;
        info.width = c.width;
        info.height = c.height;
        info.depth = c.depth;
        QVExtendaFxBitmap bitmap(info);
        EXPECT_EQ(QVExtendaImageConverter::allocateBitmap(bitmap), c.made) << c.what;
        // The return value and the pointer must agree, so that callers can go by either.
        EXPECT_EQ(bitmap.data != nullptr, c.made) << c.what;
    }
}

TEST_F(BundleRenderTest, AHostedSourceZoneSchedulesTheFramesItsTimeFilterReadsAsOneGroup)
{
    // A transition source zone inside a host with the echo filter (it may
    // read its input at other times): each needed time of each entry is one
    // read of the zone's input stream, and the reads come back as one group
    // token for that stream, which the caller owns.
    auto host = std::make_shared<HostBridgeFake>();
    host->setHosted(true);
    HostBridge::Scope scope(host);
    QVImageElement* element = addTransitionSourceZone();
    ASSERT_NE(element, nullptr);
    auto* factory = filterFactory();
    auto* echo = dynamic_cast<QVFxFilter*>(factory->createEffect(KWString(kEchoUUID), 0, 0, false));
    ASSERT_NE(echo, nullptr);
    // The test needs a filter that may read other frames. One that didn't depend on time would
    // give no reason to schedule the frames around the render time.
    ASSERT_FALSE(echo->isTimeIndependent());
    element->addEffect(echo, nullptr);
    hostfake::StreamVideo stream;
    // The streams are kept by number, and the transition source zone reads number 0. The
    // parameters receive the map's address, so what the test later does to the map is seen without
    // setting it again.
    QVRenderParams::HostInputStreamMap streams{{0u, &stream}};
    QVRenderParams params;
    params.setHostInputStreams(&streams);
    params.setTime(CMTimeMake(5, 25));
    // Each entry is a render time with the input times it needs. The entries for frames 5 and 6
    // need two times and one.
    const QVTokenRequestList requests{{CMTimeMake(5, 25), {CMTimeMake(4, 25), CMTimeMake(5, 25)}},
                                      {CMTimeMake(6, 25), {CMTimeMake(5, 25)}}};
    FLFrameRequest request;
    QVScheduleTokenList tokens;
    EXPECT_EQ(element->scheduleTokens(params, requests, request, &tokens), 0);
    ASSERT_EQ(tokens.size(), 1u);
    // The list holds plain pointers, so the token is taken over at once and is freed even when a
    // check below ends the test.
    std::unique_ptr<RBScheduleToken> group(tokens[0]);
    auto* reads = dynamic_cast<RBScheduleTokenGroup*>(group.get());
    ASSERT_NE(reads, nullptr);
    EXPECT_EQ(reads->getSource(), &stream);
    EXPECT_EQ(reads->getSubTokens().size(), 3u);
    // The reads are frames 4, 5 and 5 again: a time needed by two entries is read twice, not
    // merged.
    ASSERT_EQ(stream.scheduledTimes.size(), 3u);
    EXPECT_EQ(CMTimeCompare(stream.scheduledTimes[0], CMTimeMake(4, 25)), 0);
    EXPECT_EQ(CMTimeCompare(stream.scheduledTimes[2], CMTimeMake(5, 25)), 0);
    // The group begins at its earliest read, which here is also the first one.
    EXPECT_EQ(CMTimeCompare(group->getStart(), CMTimeMake(4, 25)), 0);

    // Without the zone's input stream the footage road follows: no footage,
    // nothing scheduled.
    streams.clear();
    // The token in the list is already owned by `group`, so emptying the list loses nothing.
    tokens.clear();
    EXPECT_EQ(element->scheduleTokens(params, requests, request, &tokens), 0);
    EXPECT_TRUE(tokens.empty());
    // Still the three reads from the first call: with its stream gone from the map, the zone no
    // longer reads it.
    EXPECT_EQ(stream.scheduledTimes.size(), 3u);
}

/// Frame `frame` of the 25 fps scene.
CMTime frameTime(int frame) { return CMTimeMake(frame, 25); }

/// Times of the 25 fps scene as frame numbers (-1000 for one between frames).
std::vector<int> framesOf(const std::vector<CMTime>& times)
{
    std::vector<int> frames;
    for (const CMTime& t : times) {
        const double f = CMTimeGetSeconds(t) * 25.0;
        // Seconds are floating point, so a frame number is accepted within 1e-9 and then rounded.
        // A time between two frames becomes -1000, which no expected list contains, so it can't
        // pass for a neighbouring frame.
        frames.push_back(std::abs(f - std::round(f)) < 1e-9 ? int(std::lround(f)) : -1000);
    }
    return frames;
}

TEST_F(ServiceBundleRenderTest, AServiceFilterRemapsEachRenderTimeToTheFramesOfItsInputItReads)
{
    // The schedule filter reads, of its input, frames t - 3, t - 1 and t for
    // a render at t up to frame 9, and nothing from frame 10 on. Each filter
    // here is active from frame 2 for 98 frames.
    const QVTokenRequestList requests{{frameTime(5), {frameTime(5), frameTime(6)}},
                                      {frameTime(10), {frameTime(9), frameTime(10), frameTime(11)}},
                                      {frameTime(12), {frameTime(12)}},
                                      {frameTime(1), {frameTime(1), frameTime(2)}},
                                      {frameTime(120), {frameTime(120)}},
                                      {frameTime(3), {}}};
    // What comes back when nothing is remapped: the request's own times, including 120, which the
    // filter isn't active at, and the empty list.
    const std::vector<std::vector<int>> unchanged{{5, 6}, {9, 10, 11}, {12}, {1, 2}, {120}, {}};
    struct Case {
        const char* what;
        const char* uuid;
        std::vector<std::vector<int>> expected;
    };
    // Traced for the first entry: 5 reads 2, 4, 5 and 6 reads 3, 5, 6, and the two lists are
    // joined without sorting or removing the double 5. From 9, 10, 11 just 9 gives frames. Frame 1
    // comes before the filter's start and gives none, while 2 gives -1, 1, 2, so a frame below 0
    // is kept.
    const Case cases[] = {
        {"a service filter that schedules its input: each time becomes the frames it names, in its order; "
         "a time it reads nothing at, or the filter is not active at, adds none",
         kServiceScheduleUUID,
         {{2, 4, 5, 3, 5, 6}, {6, 8, 9}, {}, {-1, 1, 2}, {}, {}}},
        {"a service filter that does not schedule its input", kServicePassThroughUUID, unchanged},
        {"a filter in this process", kEchoUUID, unchanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QVFxFilter* filter = attach(c.uuid);
        // Replaces the extent that attach() set, so that the filter starts at frame 2 and ends
        // before frame 100, leaving requests on either side of it.
        filter->getRootChannel()->setTimeExtent(KWTimeRange{frameTime(2), frameTime(98)}, true);
        // A copy, because remapTokens changes the list it is given and the original is needed for
        // the comparison and the next case.
        QVTokenRequestList tokens = requests;
        filter->remapTokens(QVRenderParams(), tokens, FLFrameRequest());
        // Entries are never dropped, even when no times remain in them. The loop below relies on
        // that to compare entry by entry.
        ASSERT_EQ(tokens.size(), requests.size());
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            EXPECT_EQ(CMTimeCompare(tokens[i].first, requests[i].first), 0) << "the render time stays, entry " << i;
            EXPECT_EQ(framesOf(tokens[i].second), c.expected[i]) << "entry " << i;
        }
    }
}

TEST_F(ServiceBundleRenderTest, AHostedSourceZoneSchedulesForEachTimeFilterTheFramesThatFilterReads)
{
    // A transition source zone inside a host with the echo filter (in this
    // process: it reads the times asked) and after it the schedule filter
    // (its own frames: t - 3, t - 1 and t up to frame 9, none after): the
    // stream is asked for each filter's frames in effect order, as one group.
    auto host = std::make_shared<HostBridgeFake>();
    host->setHosted(true);
    HostBridge::Scope scope(host);
    QVImageElement* element = addTransitionSourceZone();
    ASSERT_NE(element, nullptr);
    auto* factory = filterFactory();
    ASSERT_NE(factory, nullptr);
    // Each new filter is added after this one, which fixes the order echo, then schedule. With
    // null the first goes in without a neighbour.
    QVEffect* last = nullptr;
    for (const char* uuid : {kEchoUUID, kServiceScheduleUUID}) {
        auto* filter = dynamic_cast<QVFxFilter*>(factory->createEffect(KWString(uuid), 0, 0, false));
        ASSERT_NE(filter, nullptr) << uuid;
        ASSERT_FALSE(filter->isTimeIndependent()) << uuid;
        element->addEffect(filter, last);
        last = filter;
        filter->getRootChannel()->setTimeExtent(KWTimeRange{frameTime(0), frameTime(100)}, true);
    }
    hostfake::StreamVideo stream;
    QVRenderParams::HostInputStreamMap streams{{0u, &stream}};
    QVRenderParams params;
    params.setHostInputStreams(&streams);
    params.setTime(frameTime(5));
    // Frame 12 in the second entry lies beyond the last frame at which the schedule filter reads
    // its input, so it must appear for the echo filter and not for the other.
    const QVTokenRequestList requests{{frameTime(5), {frameTime(4), frameTime(5)}},
                                      {frameTime(6), {frameTime(12)}}};
    FLFrameRequest request;
    QVScheduleTokenList tokens;
    EXPECT_EQ(element->scheduleTokens(params, requests, request, &tokens), 0);
    ASSERT_EQ(tokens.size(), 1u);
    std::unique_ptr<RBScheduleToken> group(tokens[0]);
    auto* reads = dynamic_cast<RBScheduleTokenGroup*>(group.get());
    ASSERT_NE(reads, nullptr);
    EXPECT_EQ(reads->getSource(), &stream);
    // The echo filter comes first with the times as asked: 4, 5, 12. Then the schedule filter
    // turns 4 into 1, 3, 4 and 5 into 2, 4, 5, and adds nothing for 12. Frames read by both
    // filters stay in the list twice or more, which makes 3 + 6 = 9 reads.
    EXPECT_EQ(framesOf(stream.scheduledTimes), (std::vector<int>{4, 5, 12, 1, 3, 4, 2, 4, 5}));
    EXPECT_EQ(reads->getSubTokens().size(), 9u);
    // The earliest read is frame 1, the fourth in the list, so the group's start is found by
    // comparing the times and not by taking the first.
    EXPECT_EQ(CMTimeCompare(group->getStart(), frameTime(1)), 0);
}

} // namespace
