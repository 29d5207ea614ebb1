// The onscreen-control bridge without a canvas: conversions between the
// plug-in's spaces over a fake viewer, the modifier map, the protocols it
// answers and the event positions per drawing space.

#include <Talvex/Viewer/OnScreenControls/QVExtendaOnscreenControl.h>

#include <extenda/FxPlugIn.h>
#include <runtime/Log.h>
#include <ui/View.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <string>
#include <vector>

namespace osctest {

std::vector<std::string>* gLines = nullptr;
void captureLine(rt::LogLevel, const std::string& message)
{
    if (gLines)
        gLines->push_back(message);
}

/// Object space is world space moved by (100, 50); film is world scaled by
/// 2; view is film moved by (−10, 20). Each conversion goes through world.
class FakeViewer : public QVExtendaOSCViewer {
public:
    void convertPoint(double x, double y, int from, int to, double* u, double* v) const override
    {
        double wx = x, wy = y;
        switch (from) {
        case kObject: wx = x + 100; wy = y + 50; break;
        case kFilm: wx = x / 2; wy = y / 2; break;
        case kView: wx = (x + 10) / 2; wy = (y - 20) / 2; break;
        default: break;
        }
        switch (to) {
        case kObject: *u = wx - 100; *v = wy - 50; break;
        case kFilm: *u = wx * 2; *v = wy * 2; break;
        case kView: *u = wx * 2 - 10; *v = wy * 2 + 20; break;
        default: *u = wx; *v = wy; break;
        }
        calls.push_back({from, to});
    }
    mutable std::vector<std::pair<int, int>> calls;
};

class OSCTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gLines = &lines;
        previous = rt::Log::setSink(&captureLine);
        control.setBounds(KWRect<double>(-40, -30, 80, 60));
    }
    void TearDown() override
    {
        rt::Log::setSink(previous);
        gLines = nullptr;
    }
    FakeViewer viewer;
    QVExtendaOnscreenControl control{&viewer};
    std::vector<std::string> lines;
    rt::Log::Sink previous{};
};

TEST_F(OSCTest, PointsConvertedOutOfAnObjectSpaceAndBackComeHome)
{
    struct Case {
        std::uint32_t objectSpace, other;
        bool screenSpace;
    };
    const Case cases[] = {
        {3, 0, false}, {2, 0, false}, {3, 1, false}, {2, 1, false}, {3, 0, true}, {2, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.objectSpace) + " -> " + std::to_string(c.other) +
                     (c.screenSpace ? " (screen space)" : ""));
        control.setAppliesInScreenSpace(c.screenSpace);
        for (const auto& [x, y] : {std::pair{0.25, 0.75}, std::pair{0.0, 0.0}, std::pair{1.5, -2.0}}) {
            double mx = 7, my = 7, bx = 7, by = 7;
            control.convertPointFromSpace(c.objectSpace, x, y, c.other, &mx, &my);
            control.convertPointFromSpace(c.other, mx, my, c.objectSpace, &bx, &by);
            EXPECT_DOUBLE_EQ(bx, x);
            EXPECT_DOUBLE_EQ(by, y);
        }
    }
    EXPECT_TRUE(lines.empty());
}

TEST_F(OSCTest, ConversionValuesAgainstTheFakeViewer)
{
    // The bounds' corner (0, 0) in space 3 is (−40, −30) on the object,
    // (60, 20) in world, (120, 40) in film, (110, 60) in view.
    double x = 0, y = 0;
    control.convertPointFromSpace(3, 0, 0, 0, &x, &y);
    EXPECT_DOUBLE_EQ(x, 110);
    EXPECT_DOUBLE_EQ(y, 60);
    control.convertPointFromSpace(3, 0.5, 0.5, 1, &x, &y);
    EXPECT_DOUBLE_EQ(x, 100);
    EXPECT_DOUBLE_EQ(y, 50);
    control.convertPointFromSpace(1, 100, 50, 2, &x, &y);
    EXPECT_DOUBLE_EQ(x, 0.5);
    EXPECT_DOUBLE_EQ(y, 0.5);
    ASSERT_FALSE(viewer.calls.empty());
    EXPECT_EQ(viewer.calls.front(), (std::pair<int, int>{QVExtendaOSCViewer::kObject, QVExtendaOSCViewer::kView}));
    // In screen space the object spaces are the viewer's film space.
    control.setAppliesInScreenSpace(true);
    viewer.calls.clear();
    control.convertPointFromSpace(2, 0, 0, 1, &x, &y);
    EXPECT_EQ(viewer.calls.front(), (std::pair<int, int>{QVExtendaOSCViewer::kFilm, QVExtendaOSCViewer::kWorld}));
    EXPECT_DOUBLE_EQ(x, -20);
    EXPECT_DOUBLE_EQ(y, -15);
}

TEST_F(OSCTest, EqualSpacesInvalidSpacesAndEmptyBounds)
{
    double x = 7, y = 8;
    control.convertPointFromSpace(2, 0.1, 0.2, 2, &x, &y);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 8);
    EXPECT_TRUE(viewer.calls.empty());

    control.convertPointFromSpace(9, 5, 6, 1, &x, &y); // taken as screen space
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Invalid srcSpace 9"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("QVExtendaOnscreenControl.cpp:"), std::string::npos) << lines[0];
    EXPECT_EQ(viewer.calls.back(), (std::pair<int, int>{QVExtendaOSCViewer::kView, QVExtendaOSCViewer::kWorld}));

    control.setBounds(KWRect<double>()); // (0, 0, −1, −1): nothing to normalise by
    control.convertPointFromSpace(3, 4, 6, 0, &x, &y);
    EXPECT_DOUBLE_EQ(x, (4 + 100) * 2 - 10);
    EXPECT_DOUBLE_EQ(y, (6 + 50) * 2 + 20);
    control.convertPointFromSpace(0, x, y, 3, &x, &y);
    EXPECT_DOUBLE_EQ(x, 4);
    EXPECT_DOUBLE_EQ(y, 6);

    QVExtendaOnscreenControl blind(nullptr);
    blind.setBounds(KWRect<double>(0, 0, 10, 10));
    blind.convertPointFromSpace(1, 3, 3, 0, &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
}

TEST_F(OSCTest, ModifierMap)
{
    struct Case {
        std::uint64_t platform, plugIn;
    };
    const Case cases[] = {
        {0, 0},
        {0x10000, kFxModifierKey_CAPS_LOCK},
        {0x20000, kFxModifierKey_SHIFT},
        {0x40000, kFxModifierKey_CONTROL},
        {0x80000, kFxModifierKey_OPTION},
        {0x100000, kFxModifierKey_COMMAND},
        {0x1F0000, 0x1F},
        {0x20000 | 0x100000 | 0x1 | 0x200000, kFxModifierKey_SHIFT | kFxModifierKey_COMMAND},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QVExtendaOnscreenControl::plugInModifiers(c.platform), c.plugIn) << std::hex << c.platform;
}

TEST_F(OSCTest, AnswersTheFourProtocolsAtAnyVersion)
{
    for (const char* name : {"FxOnScreenControlAPI", "FxOnScreenControlAPI_v2", "FxOnScreenControlAPI_v3",
                             "FxOnScreenControlAPI_v4"}) {
        EXPECT_TRUE(control.conformsToProtocol(name, 1)) << name;
        EXPECT_TRUE(control.conformsToProtocol(name, 7)) << name;
        EXPECT_NE(control.interfaceForProtocol(name), nullptr) << name;
    }
    EXPECT_FALSE(control.conformsToProtocol("FxParameterRetrievalAPI", 1));
    auto* api = static_cast<FxOnScreenControlAPI*>(control.interfaceForProtocol("FxOnScreenControlAPI"));
    double x = 0, y = 0;
    api->convertPointFromSpace(1, 140, 80, 3, &x, &y);
    EXPECT_DOUBLE_EQ(x, 1.0);
    EXPECT_DOUBLE_EQ(y, 1.0);
}

TEST(OSCPlayer, ANewCursorRemakesTheCursorRectanglesOfAPlayersViewOnly)
{
    struct PlayerView : ui::View {
        int resets = 0;
        void resetCursorRects() override { ++resets; }
    };
    struct Player : FakeViewer {
        ui::View* view = nullptr;
        ui::View* playerView() const override { return view; }
    };
    struct Case {
        const char* what;
        bool hasPlayerView;
        std::vector<const char*> cursors;
        int resets;
    };
    const Case cases[] = {
        {"each new cursor once", true, {"open", "closed", "closed", "open"}, 3},
        {"the same cursor again changes nothing", true, {"open", "open"}, 1},
        {"a viewer that is its own view", false, {"open", "closed"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerView view;
        Player player;
        player.view = c.hasPlayerView ? &view : nullptr;
        QVExtendaOnscreenControl control{&player};
        for (const char* cursor : c.cursors)
            control.setCursor(cursor);
        EXPECT_EQ(view.resets, c.resets);
    }
}

TEST_F(OSCTest, EventPositionsPerDrawingSpace)
{
    struct Case {
        std::uint32_t space;
        double x, y;
    };
    // film (300, 200), view (310, 180), projected onto the object (0, 15).
    const Case cases[] = {
        {0, 310, 180}, {1, 300, 200}, {2, 0.5, 0.75}, {3, 0.5, 0.75}, {7, 300, 200},
    };
    for (const Case& c : cases) {
        double x = 0, y = 0;
        control.eventPosition(c.space, 300, 200, 310, 180, 0, 15, &x, &y);
        EXPECT_DOUBLE_EQ(x, c.x) << c.space;
        EXPECT_DOUBLE_EQ(y, c.y) << c.space;
    }
}

/// A canvas at a zoom, pixel aspect ratio and backing scale.
class ScaledViewer : public FakeViewer {
public:
    ScaledViewer(double zoom, double aspect, bool compensates, double scale)
        : zoom(zoom), aspect(aspect), compensates(compensates), scale(scale)
    {
    }
    double canvasZoom() const override { return zoom; }
    double pixelAspectRatio() const override { return aspect; }
    bool compensatesPixelAspectRatio() const override { return compensates; }
    double backingScaleFactor() const override { return scale; }
    double zoom, aspect;
    bool compensates;
    double scale;
};

TEST(OSCCanvas, ZoomPixelAspectRatioAndBackingScaleOfTheCanvas)
{
    struct Case {
        const char* what;
        double zoom, aspect;
        bool compensates;
        double scale;
        double wantAspect;
    };
    const Case cases[] = {
        {"square pixels", 0.5, 1.0, false, 1.0, 1.0},
        {"anamorphic, shown as it is", 2.0, 1.33, false, 2.0, 1.33},
        {"anamorphic, compensated", 1.0, 0.9, true, 2.0, 1.0},
    };
    for (const Case& c : cases) {
        ScaledViewer viewer(c.zoom, c.aspect, c.compensates, c.scale);
        QVExtendaOnscreenControl control(&viewer);
        auto* v2 = static_cast<FxOnScreenControlAPI_v2*>(control.interfaceForProtocol("FxOnScreenControlAPI_v2"));
        auto* v3 = static_cast<FxOnScreenControlAPI_v3*>(control.interfaceForProtocol("FxOnScreenControlAPI_v3"));
        ASSERT_NE(v2, nullptr);
        ASSERT_NE(v3, nullptr);
        EXPECT_EQ(v2->canvasZoom(), c.zoom) << c.what;
        EXPECT_EQ(v2->canvasPixelAspectRatio(), c.wantAspect) << c.what;
        EXPECT_EQ(v3->backingScaleFactor(), c.scale) << c.what;
    }
    QVExtendaOnscreenControl alone(nullptr);
    EXPECT_EQ(alone.canvasZoom(), 1.0);
    EXPECT_EQ(alone.canvasPixelAspectRatio(), 1.0);
    EXPECT_EQ(alone.backingScaleFactor(), 1.0);
}

} // namespace osctest

// ---------------------------------------------------------------------------
// On the canvas: the test bundle's point control over a plug-in filter on a
// 200 x 100 box, in the viewer of an offscreen window (800 x 600, film
// (0, 0) at the view's centre, zoom 1) over a window document.

#include "../../CompositorObject/ElementTestSupport.h"
#include "../Tools/ViewerToolFixture.h"

#include <Talvex/Application/Factories/QVFxFilter_Factory.h>
#include <Talvex/Application/Factories/QVFxGenerator_Factory.h>
#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/Effects/FxFilter/QVExtendaAPIManager.h>
#include <Talvex/Effects/FxFilter/QVExtendaSharedBase.h>
#include <Talvex/Effects/FxFilter/QVFxFilter.h>
#include <Talvex/Effects/FxFilter/QVFxGenerator.h>
#include <Talvex/UI/QVToolbarSegmentObject.h>
#include <Talvex/UI/QVUIComponentFamilies.h>
#include <extenda/ADNAddonry.h>
#include <paneline/QVUIComponents.h>
#include <paramlink/QVFactories.h>
#include <runtime/UndoManager.h>
#include <ui-offscreen/Offscreen.h>

#include "../../../plugins/TestOSCLog.h"

#include <dlfcn.h>

namespace osccanvastest {

using V = KWVector2<double>;

constexpr const char* kParameterUUID = "3F2A1C55-7D0E-4B1A-9C61-5E2B7A0D4F10";
constexpr const char* kServiceUUID = "6E5D4C3B-2A19-4F08-B7C6-D5E4F3A2B190";
constexpr const char* kPlainUUID = "2D61F3DD-555F-48BC-BE7E-A4A28837B3E0"; // the invert filter
constexpr const char* kPointGeneratorUUID = "9D2B7E64-1F3A-4C85-B0E9-6A4D8C217F53";
constexpr std::uint32_t kCentre = 7;

class OSCBox : public QVElement {
public:
    explicit OSCBox(QVFactory* factory) : QVElement(factory, KWString("Box"), 0) {}
    void getOriginalBounds(KWRect<double>& rect, const QVRenderState&) override { rect = box; }
    KWRect<double> box{-100, -50, 200, 100};
};

/// The test control's log in its loaded bundle.
TestOSCLog* controlLog()
{
    void* bundle = dlopen(PLEXA_EXTENDA_TEST_PLUGINS "/ExtendaTestOSC.qvb/ExtendaTestOSC.so", RTLD_NOW | RTLD_NOLOAD);
    auto* entry = bundle ? reinterpret_cast<void* (*)()>(dlsym(bundle, EXTENDA_TEST_OSC_LOG_SYMBOL)) : nullptr;
    auto* log = entry ? static_cast<TestOSCLog*>(entry()) : nullptr;
    if (bundle)
        dlclose(bundle);
    return log;
}

class PlugInControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ADNAddonry::sharedAddonry().reset();
        ADNAddonry::sharedAddonry().scanFolders({PLEXA_EXTENDA_TEST_PLUGINS});
        loop.runUntilIdle();
        QVSceneSettings& settings = document.getScene()->getSettings();
        settings.width = 1920;
        settings.height = 1080;
        settings.pixelAspectRatio = 1.0;
        layer = dynamic_cast<QVGroup*>(
            app.createSceneNode(elementtest::classOf("QVGroup_Factory"), KWString("Layer"), 0));
        ASSERT_NE(layer, nullptr);
        document.getScene()->addRootNode(layer);
        QVFactory* factory = QVFactories::getInstance().findFactory(elementtest::classOf("QVElement_Factory"));
        ASSERT_NE(factory, nullptr);
        box = new OSCBox(factory);
        layer->addDescendantAfter(box, nullptr);
        viewer = std::make_shared<viewertooltest::CountingViewer>(ui::Rect(0, 0, 800, 600));
        viewer->setRenderQueueEnabled(false);
        viewer->setDocument(&document);
        viewer->setViewerState(document.getViewerState(0));
        document.getViewerState(0)->setOverlayOptions(0);
        window.contentView()->addSubview(viewer);
        viewer->setCurrentToolID(QVToolClassID("QVEditTool"));
        viewer->setZoom(1.0, 400.0 - 960.0, 300.0 - 540.0);
        window.makeKeyAndOrderFront();
        ui::offscreen::renderToImage(window);
        loop.runUntilIdle();
    }
    void TearDown() override
    {
        if (TestOSCLog* log = controlLog())
            *log = TestOSCLog();
        viewer->setCurrentTool(nullptr, false);
        viewer->removeAllOnScreenControls();
        viewer->removeFromSuperview();
        viewer.reset();
        loop.runUntilIdle();
    }
    ~PlugInControlTest() override
    {
        windowDocument.reset();
        loop.runUntilIdle();
        rt::MainLoop::install(nullptr);
        theApp = previousApp;
        ADNAddonry::sharedAddonry().reset();
    }
    bool install()
    {
        app.noUI = true;
        app.factories = &QVFactories::getInstance();
        registerBuiltInFactories(*app.factories);
        theApp = &app;
        rt::MainLoop::install(&loop);
        if (QVUIComponents::getInstance().size() == 0)
            QVRegisterCoreUIComponents(QVUIComponents::getInstance());
        return true;
    }
    /// A filter of `plugIn` placed on the box and selected, its controls made.
    QVFxFilter* place(const char* plugIn)
    {
        auto* filterFactory = dynamic_cast<QVFxFilter_Factory*>(
            QVFactories::getInstance().findFactory(elementtest::classOf("QVFxFilter_Factory")));
        EXPECT_NE(filterFactory, nullptr);
        if (!filterFactory)
            return nullptr;
        auto* filter = dynamic_cast<QVFxFilter*>(filterFactory->createEffect(KWString(plugIn), 0, 0, false));
        EXPECT_NE(filter, nullptr);
        if (!filter)
            return nullptr;
        box->addEffect(filter, nullptr);
        document.getScene()->selectObject(box, false, false);
        document.getScene()->selectObject(filter, true, false);
        EXPECT_TRUE(box->isSelected());
        EXPECT_TRUE(filter->isSelected());
        viewer->onScreenControlsSelectionChanged();
        viewer->updateOnScreenControls();
        ui::offscreen::renderToImage(window);
        loop.runUntilIdle();
        document.getUndoManager()->removeAllActions();
        return filter;
    }
    QVExtendaOnscreenControl* control()
    {
        for (HKOnScreenControl* c : viewer->onScreenControls())
            if (auto* made = dynamic_cast<QVExtendaOnscreenControl*>(c))
                return made;
        return nullptr;
    }
    static ui::Event at(ui::EventType type, const V& p, ui::ModifierFlags flags = 0)
    {
        ui::Event e;
        e.type = type;
        e.locationInWindow = ui::Point{p.x, 600 - p.y};
        e.clickCount = 1;
        e.modifierFlags = flags;
        return e;
    }
    static ui::Event key(ui::EventType type, const char* characters, const V& p)
    {
        ui::Event e = at(type, p);
        e.characters = characters;
        e.charactersIgnoringModifiers = characters;
        return e;
    }
    V viewOf(double fx, double fy)
    {
        const KWVector2<float> v =
            viewer->filmToViewCoords(KWVector2<float>(static_cast<float>(fx), static_cast<float>(fy)));
        return V(v.x, v.y);
    }
    void drag(const V& from, const V& to)
    {
        viewer->mouseMoved(at(ui::EventType::mouseMoved, from));
        viewer->mouseDown(at(ui::EventType::leftMouseDown, from));
        viewer->mouseDragged(at(ui::EventType::leftMouseDragged, V((from.x + to.x) / 2, (from.y + to.y) / 2)));
        viewer->mouseDragged(at(ui::EventType::leftMouseDragged, to));
        viewer->mouseUp(at(ui::EventType::leftMouseUp, to));
    }
    std::size_t undoSteps()
    {
        loop.runUntilIdle();
        return document.getUndoManager()->undoCount();
    }
    /// The colour of the canvas picture at view point p (y up).
    std::array<int, 3> colourAt(const V& p)
    {
        const ui::Image image = ui::offscreen::renderToImage(window);
        const int x = static_cast<int>(std::lround(p.x));
        const int y = image.pixelHeight() - 1 - static_cast<int>(std::lround(p.y));
        const std::uint8_t* px = image.row(y) + 4 * x;
        return {px[0], px[1], px[2]};
    }
    static V centre(QVFxFilter* filter)
    {
        // As the plug-in reads it.
        double x = 0, y = 0;
        filter->getParameterHandler().getXValue(&x, &y, kCentre, kCMTimeZero);
        return V(x, y);
    }

    doctest::ScratchPreferences preferences;
    QVApplication app{nullptr};
    QVApplication* previousApp = theApp;
    rt::ManualLoop loop;
    bool installed = install();
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    ui::Window window{application, ui::Rect(100, 50, 800, 600)};
    std::unique_ptr<QVObjCDocument> windowDocument = std::make_unique<QVObjCDocument>();
    QVDocument& document = *windowDocument->getDocument();
    QVGroup* layer = nullptr;
    OSCBox* box = nullptr;
    std::shared_ptr<viewertooltest::CountingViewer> viewer;
};

// The selected filter gets the bundle's control, which makes the control
// plug-in's object; a filter no control serves gets none.
TEST_F(PlugInControlTest, ASelectedFilterServedByAControlPlugInGetsItsControl)
{
    QVFxFilter* plain = place(kPlainUUID);
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(QVExtendaOnscreenControl::validate(plain->getRootChannel()));
    EXPECT_EQ(control(), nullptr);

    QVFxFilter* filter = place(kParameterUUID);
    ASSERT_NE(filter, nullptr);
    EXPECT_TRUE(QVExtendaOnscreenControl::validate(filter->getRootChannel()));
    QVExtendaOnscreenControl* made = control();
    ASSERT_NE(made, nullptr) << "the filter's control row makes the bridge";
    EXPECT_NE(made->plugInControl(), nullptr);
    EXPECT_EQ(QVExtendaOnscreenControl::sharedBaseOfChannel(filter->getRootChannel()),
              static_cast<QVExtendaSharedBase*>(filter));
    // The four protocols are the instance's only during a call.
    EXPECT_EQ(filter->getAPIManager()->apiForProtocol("FxOnScreenControlAPI_v2"), nullptr);
}

// The handle is drawn at the filter's point ((0.25, 0.75) of the box's
// bounds: film (−50, 25)) in red, and in yellow while the pointer is over
// it; elsewhere the canvas is untouched.
TEST_F(PlugInControlTest, TheHandleIsDrawnAtThePointAndLightsUpUnderThePointer)
{
    QVFxFilter* filter = place(kParameterUUID);
    ASSERT_NE(control(), nullptr);
    EXPECT_EQ(centre(filter), V(0.25, 0.75));
    const V handle = viewOf(-50, 25);
    const std::array<int, 3> away = colourAt(viewOf(50, -25));
    struct Case {
        const char* what;
        V pointer;
        std::array<int, 3> handle;
    };
    const Case cases[] = {
        {"pointer elsewhere", viewOf(60, -30), {255, 0, 0}},
        {"pointer on the handle", handle, {255, 255, 0}},
        {"pointer gone again", viewOf(60, -30), {255, 0, 0}},
    };
    int shot = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        viewer->mouseMoved(at(ui::EventType::mouseMoved, c.pointer));
        if (const char* dir = std::getenv("PLEXA_TEST_OUTPUT_DIR"))
            ui::offscreen::writePNG(ui::offscreen::renderToImage(window),
                                    std::string(dir) + "/plugin-control-" + std::to_string(shot++) + ".png");
        EXPECT_EQ(colourAt(handle), c.handle);
        EXPECT_EQ(colourAt(handle + V(4, 4)), c.handle) << "12 pixels wide";
        EXPECT_EQ(colourAt(handle + V(12, 0)), away) << "and no wider";
        EXPECT_EQ(colourAt(viewOf(50, -25)), away);
    }
}

/// The document's notifications, in order.
struct NotificationRecorder : QVNotificationManager::QVInterfaceObserver {
    std::vector<std::uint32_t> words;
    void notify(std::uint32_t flags) override { words.push_back(flags); }
};

// Hovering: the part under the pointer is the plug-in's part 1 on the
// handle and none beside it; the plug-in's cursor is the canvas's cursor
// (cross hairs entering the canvas, the move cursor over the handle, the
// canvas's own once the pointer has left).
TEST_F(PlugInControlTest, HoverFindsThePlugInsPartAndItsCursorIsShown)
{
    place(kParameterUUID);
    QVExtendaOnscreenControl* made = control();
    ASSERT_NE(made, nullptr);
    const V handle = viewOf(-50, 25);
    viewer->mouseEntered(at(ui::EventType::mouseEntered, viewOf(80, 40)));
    EXPECT_EQ(made->getCursor(), "JXCursorCrossHairs");
    viewer->mouseMoved(at(ui::EventType::mouseMoved, handle + V(3, -2)));
    EXPECT_EQ(viewer->hitControl(), made);
    EXPECT_EQ(viewer->hitActivePart(), 1);
    EXPECT_EQ(made->getCursor(), "JXCursorMove");
    EXPECT_EQ(viewer->oscCursor(), "JXCursorMove");
    viewer->mouseMoved(at(ui::EventType::mouseMoved, handle + V(30, 0)));
    EXPECT_EQ(viewer->hitActivePart(), 0);
    EXPECT_EQ(viewer->hitControl(), nullptr);
    // Entering and leaving ask for a refresh (the document is told 4), a
    // move does not.
    loop.runUntilIdle(); // what entering posted
    NotificationRecorder recorder;
    auto* observer = static_cast<QVNotificationManager::QVInterfaceObserver*>(&recorder);
    document.addObjCObserver(observer, 0);
    made->mouseMoved(at(ui::EventType::mouseMoved, handle));
    loop.runUntilIdle();
    EXPECT_TRUE(recorder.words.empty());
    viewer->mouseExited(at(ui::EventType::mouseExited, V(900, 900)));
    loop.runUntilIdle();
    document.removeObjCObserver(observer);
    EXPECT_EQ(recorder.words, std::vector<std::uint32_t>{4u});
    EXPECT_EQ(made->getCursor(), "");
    EXPECT_EQ(viewer->cursorAt(ui::Point{400, 300}) == "JXCursorMove", false);
}

// Dragging the handle by (40, −30) film units moves the point there, in one
// undo step under the control's name that undo takes back; no capture stays
// open. The plug-in asks for a refresh with each step of the drag: the
// document is told 4 while dragging and 8 at the release.
TEST_F(PlugInControlTest, ADragMovesThePointInOneUndoStep)
{
    QVFxFilter* filter = place(kParameterUUID);
    QVExtendaOnscreenControl* made = control();
    ASSERT_NE(made, nullptr);
    NotificationRecorder recorder;
    auto* observer = static_cast<QVNotificationManager::QVInterfaceObserver*>(&recorder);
    document.addObjCObserver(observer, 0);
    drag(viewOf(-50, 25), viewOf(-10, -5));
    loop.runUntilIdle();
    document.removeObjCObserver(observer);
    // The document gathers a pass's flags into one word.
    std::uint32_t told = 0;
    for (std::uint32_t w : recorder.words)
        told |= w;
    EXPECT_EQ(told & 0xC, 0xCu) << "4 for the drag's steps, 8 for the release";
    EXPECT_EQ(made->openCaptures(), 0);
    const V moved = centre(filter);
    EXPECT_NEAR(moved.x, 0.45, 1e-6) << "(−10 + 100) / 200";
    EXPECT_NEAR(moved.y, 0.45, 1e-6) << "(−5 + 50) / 100";
    EXPECT_EQ(undoSteps(), 1u);
    EXPECT_EQ(document.getUndoManager()->undoActionName(),
              QVLocalizedString(KWString("Quellix On Screen Control Change")).toUTF8());
    document.getUndoManager()->undo();
    loop.runUntilIdle();
    EXPECT_EQ(centre(filter), V(0.25, 0.75));

    // A press on the control off its handle (part 0) moves nothing and asks
    // for no refresh; its capture opens and closes and records nothing.
    loop.runUntilIdle();
    document.getUndoManager()->removeAllActions();
    recorder.words.clear();
    document.addObjCObserver(observer, 0);
    made->setActivePart(0);
    made->mouseDown(at(ui::EventType::leftMouseDown, viewOf(60, -30)));
    EXPECT_EQ(made->openCaptures(), 1);
    made->mouseDragged(at(ui::EventType::leftMouseDragged, viewOf(70, -30)));
    made->mouseUp(at(ui::EventType::leftMouseUp, viewOf(70, -30)));
    loop.runUntilIdle();
    document.removeObjCObserver(observer);
    EXPECT_TRUE(recorder.words.empty());
    EXPECT_EQ(made->openCaptures(), 0);
    EXPECT_EQ(centre(filter), V(0.25, 0.75));
    EXPECT_EQ(undoSteps(), 0u);
}

// A press that cannot be handed on (the box scaled flat in x: the pointer's
// ray into its space is degenerate, so it meets no point of its plane)
// still opens the drag's undo capture, and its
// release closes it; the plug-in hears of neither and nothing is recorded.
TEST_F(PlugInControlTest, APressThatCannotBeHandedOnStillOpensAndClosesItsCapture)
{
    place(kParameterUUID);
    QVExtendaOnscreenControl* made = control();
    TestOSCLog* log = controlLog();
    ASSERT_NE(made, nullptr);
    ASSERT_NE(log, nullptr);
    box->setScale(0, 1, 1, kCMTimeZero);
    document.getUndoManager()->removeAllActions();
    const int events = log->events;
    made->mouseDown(at(ui::EventType::leftMouseDown, viewOf(10, 10)));
    EXPECT_EQ(made->openCaptures(), 1);
    made->mouseUp(at(ui::EventType::leftMouseUp, viewOf(10, 10)));
    EXPECT_EQ(made->openCaptures(), 0);
    EXPECT_EQ(log->events, events);
    EXPECT_EQ(undoSteps(), 0u);
}

// Keys: the plug-in's "x" is handled, another key is not, and a key event
// without characters is not handed on.
TEST_F(PlugInControlTest, KeysAreHandedOnWithTheirFirstCharacter)
{
    place(kParameterUUID);
    QVExtendaOnscreenControl* made = control();
    ASSERT_NE(made, nullptr);
    const V p = viewOf(0, 0);
    struct Case {
        const char* characters;
        bool handled;
    };
    for (const Case& c : {Case{"x", true}, Case{"y", false}, Case{"", false}, Case{"xy", true}}) {
        EXPECT_EQ(made->keyDownOSC(key(ui::EventType::keyDown, c.characters, p)), c.handled) << c.characters;
        EXPECT_EQ(made->keyUpOSC(key(ui::EventType::keyUp, c.characters, p)), c.handled) << c.characters;
    }
    // A flags change: key code 0, never the plug-in's "x".
    ui::Event flags = at(ui::EventType::flagsChanged, p, ui::kShiftKeyMask);
    EXPECT_FALSE(made->oscFlagsChanged(flags));
    EXPECT_EQ(made->currentModifiers(), ui::kShiftKeyMask);
}

// The object and input bounds, the object-to-screen matrix and the sizes
// the plug-in is told.
TEST_F(PlugInControlTest, BoundsAndTheObjectToScreenMatrix)
{
    place(kParameterUUID);
    QVExtendaOnscreenControl* made = control();
    ASSERT_NE(made, nullptr);
    ui::offscreen::renderToImage(window); // a draw: the render state is the viewer's
    const FxRectD bounds = made->objectBounds();
    EXPECT_EQ(bounds.x, -100);
    EXPECT_EQ(bounds.y, -50);
    EXPECT_EQ(bounds.width, 200);
    EXPECT_EQ(bounds.height, 100);
    std::uint64_t w = 0, h = 0;
    double aspect = 0;
    made->objectWidth(&w, &h, &aspect);
    EXPECT_EQ(w, 200u);
    EXPECT_EQ(h, 100u);
    EXPECT_EQ(aspect, 1.0);
    const FxMatrix44 m = made->objectToScreenTransform();
    const V corner = viewOf(-100, -50);
    EXPECT_NEAR(m.m[0][0] * -100 + m.m[0][1] * -50 + m.m[0][3], corner.x, 1e-6);
    EXPECT_NEAR(m.m[1][0] * -100 + m.m[1][1] * -50 + m.m[1][3], corner.y, 1e-6);
    // Space 3 to screen and back.
    double x = 0, y = 0;
    made->convertPointFromSpace(3, 0.25, 0.75, 0, &x, &y);
    const V handle = viewOf(-50, 25);
    EXPECT_NEAR(x, handle.x, 1e-3);
    EXPECT_NEAR(y, handle.y, 1e-3);
}

// An out-of-process filter is served by the same control in this process:
// its point, the host's channel, moves in one undo step, and the plug-in's
// process is still the instance's afterwards.
TEST_F(PlugInControlTest, AnOutOfProcessFiltersPointIsDraggedToo)
{
    QVFxFilter* filter = place(kServiceUUID);
    ASSERT_NE(filter, nullptr);
    ASSERT_TRUE(filter->isXPCBasedPlugin());
    QVExtendaOnscreenControl* made = control();
    ASSERT_NE(made, nullptr);
    ASSERT_NE(made->plugInControl(), nullptr);
    EXPECT_EQ(centre(filter), V(0.25, 0.75));
    EXPECT_EQ(colourAt(viewOf(-50, 25)), (std::array<int, 3>{255, 0, 0}));
    drag(viewOf(-50, 25), viewOf(50, 0));
    const V moved = centre(filter);
    EXPECT_NEAR(moved.x, 0.75, 1e-6);
    EXPECT_NEAR(moved.y, 0.5, 1e-6);
    EXPECT_EQ(undoSteps(), 1u);
    EXPECT_TRUE(filter->isConnectionValid());
    EXPECT_TRUE(filter->restartPluginXPCIfNecessary());
}

// What the plug-in is handed: its size rounded (99.5 x 10.4 draws as
// 100 x 10), the pointer in its drawing space (the corner of bounds
// (−50, −20, 100, 40) is (0, 0) in both object spaces, the film point in
// the canvas space, the view point in the screen space), its modifier bits
// and the viewer's time as a frame.
TEST_F(PlugInControlTest, ThePlugInIsHandedItsSizePositionsModifiersAndTime)
{
    box->box = KWRect<double>(-50, -20, 99.5, 10.4);
    place(kParameterUUID);
    QVExtendaOnscreenControl* made = control();
    ASSERT_NE(made, nullptr);
    TestOSCLog* log = controlLog();
    ASSERT_NE(log, nullptr);
    ui::offscreen::renderToImage(window);
    EXPECT_GT(log->draws, 0);
    EXPECT_EQ(log->width, 100);
    EXPECT_EQ(log->height, 10);

    box->box = KWRect<double>(-50, -20, 100, 40);
    const V corner = viewOf(-50, -20);
    struct Case {
        std::int32_t space;
        double x, y;
    };
    const Case cases[] = {
        {kFxDrawingCoordinates_OBJECT_BOUNDS, 0, 0},
        {kFxDrawingCoordinates_OBJECT, 0, 0},
        {kFxDrawingCoordinates_CANVAS, -50, -20},
        {kFxDrawingCoordinates_SCREEN, corner.x, corner.y},
    };
    for (const Case& c : cases) {
        log->drawingSpace = c.space;
        made->mouseMoved(at(ui::EventType::mouseMoved, corner, ui::kShiftKeyMask | ui::kCommandKeyMask));
        EXPECT_EQ(log->event, 'm') << c.space;
        EXPECT_NEAR(log->x, c.x, 1e-4) << c.space;
        EXPECT_NEAR(log->y, c.y, 1e-4) << c.space;
        EXPECT_EQ(log->modifiers, kFxModifierKey_SHIFT | kFxModifierKey_COMMAND) << c.space;
    }
    log->drawingSpace = kFxDrawingCoordinates_OBJECT_BOUNDS;
    document.getScene()->setCurrentTime(CMTimeMultiply(document.getScene()->getFrameDuration(), 5));
    made->mouseMoved(at(ui::EventType::mouseMoved, corner));
    EXPECT_EQ(log->time, 5.0);
    EXPECT_EQ(log->modifiers, 0u);
}

// Keys are handed on at the set-up position divided once more by the
// object's size; a change of the modifiers is a key-down of key code 0, the
// same modifiers again a key-up.
TEST_F(PlugInControlTest, KeyPositionsAndFlagChanges)
{
    box->box = KWRect<double>(-50, -20, 100, 40);
    place(kParameterUUID);
    QVExtendaOnscreenControl* made = control();
    TestOSCLog* log = controlLog();
    ASSERT_NE(made, nullptr);
    ASSERT_NE(log, nullptr);
    // A key event is placed where the pointer is (the window stands at
    // (100, 50) on the screen).
    const V centre = viewOf(0, 0);
    viewer->mouseMoved(at(ui::EventType::mouseMoved, centre));
    backend.setPointerLocation(ui::Point{100 + centre.x, 50 + 600 - centre.y});
    EXPECT_TRUE(made->keyDownOSC(key(ui::EventType::keyDown, "x", viewOf(0, 0))));
    EXPECT_EQ(log->event, 'K');
    EXPECT_EQ(log->key, 'x');
    EXPECT_NEAR(log->x, 0.5 / 100, 1e-7);
    EXPECT_NEAR(log->y, 0.5 / 40, 1e-7);
    EXPECT_TRUE(made->keyDownOSC(key(ui::EventType::keyDown, "\xC3\xA9", viewOf(0, 0))) == false);
    EXPECT_EQ(log->key, 0xE9) << "the first UTF-16 unit";
    struct Case {
        ui::ModifierFlags flags;
        char event;
    };
    const Case cases[] = {
        {ui::kShiftKeyMask, 'K'}, {ui::kShiftKeyMask, 'k'}, {0, 'K'}, {0, 'k'}, {ui::kOptionKeyMask, 'K'},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(made->oscFlagsChanged(at(ui::EventType::flagsChanged, viewOf(0, 0), c.flags)));
        EXPECT_EQ(log->event, c.event) << std::hex << c.flags;
        EXPECT_EQ(log->key, 0) << std::hex << c.flags;
    }
    const int events = log->events;
    EXPECT_FALSE(made->keyUpOSC(key(ui::EventType::keyUp, "", viewOf(0, 0))));
    EXPECT_EQ(log->events, events) << "no characters: not handed on";
}

// The context menu offers to track the point parameter within 12 view
// pixels of the click (for a plug-in drawing in the screen space), not
// further, and never a hidden one.
TEST_F(PlugInControlTest, TheContextMenuOffersTheNearPointForTracking)
{
    QVFxFilter* filter = place(kParameterUUID);
    QVExtendaOnscreenControl* made = control();
    TestOSCLog* log = controlLog();
    ASSERT_NE(made, nullptr);
    ASSERT_NE(log, nullptr);
    log->drawingSpace = kFxDrawingCoordinates_SCREEN;
    QVChannelBase* centre = filter->getParameterHandler().channelWithID(kCentre);
    ASSERT_NE(centre, nullptr);
    const V handle = viewOf(-50, 25);
    struct Case {
        const char* what;
        V click;
        bool hidden;
        bool offered;
    };
    const Case cases[] = {
        {"on the point", handle, false, true},
        {"12 pixels off", handle + V(12, 0), false, true},
        {"12.5 pixels off", handle + V(12.5, 0), false, false},
        {"on a hidden point", handle, true, false},
    };
    for (const Case& c : cases) {
        centre->setFlag(0x20, c.hidden);
        made->setActivePart(1);
        const std::shared_ptr<ui::Menu> menu = made->menuForEvent(at(ui::EventType::rightMouseDown, c.click));
        EXPECT_EQ(made->trackChannel() == centre, c.offered) << c.what;
        EXPECT_EQ(menu != nullptr, c.offered) << c.what;
    }
    centre->setFlag(0x20, false);
}

// A plug-in generator served by the control gets it as its onscreen-control
// class: its point is drawn through the generator's own transform (moved
// by (100, −150)) and dragged in one undo step.
TEST_F(PlugInControlTest, AGeneratorsControlFollowsTheGeneratorsTransform)
{
    auto* factory = dynamic_cast<QVFxGenerator_Factory*>(
        QVFactories::getInstance().findFactory(elementtest::classOf("QVFxGenerator_Factory")));
    ASSERT_NE(factory, nullptr);
    auto* generator = dynamic_cast<QVFxGenerator*>(factory->createNode(KWString(kPointGeneratorUUID), 0, -1, false));
    ASSERT_NE(generator, nullptr);
    layer->addDescendantAfter(generator, nullptr);
    generator->setTranslation(100, -150, 0, kCMTimeZero);
    ASSERT_TRUE(QVExtendaOnscreenControl::validate(generator->getRootChannel()));
    document.getScene()->selectObject(generator, false, false);
    viewer->onScreenControlsSelectionChanged();
    viewer->setCurrentOSCClass(QVOSCComponentClassID("QVFxGeneratorOnscreenControl_UIComponent"));
    viewer->updateOnScreenControls();
    ui::offscreen::renderToImage(window);
    loop.runUntilIdle();
    document.getUndoManager()->removeAllActions();
    QVExtendaOnscreenControl* made = control();
    ASSERT_NE(made, nullptr) << "the generator's control row makes the bridge";
    ASSERT_NE(made->plugInControl(), nullptr);
    ui::offscreen::renderToImage(window);
    const FxRectD b = made->objectBounds();
    ASSERT_GT(b.width, 0);
    ASSERT_GT(b.height, 0);
    const V handle = viewOf(100 + b.x + 0.25 * b.width, -150 + b.y + 0.75 * b.height);
    EXPECT_EQ(colourAt(handle), (std::array<int, 3>{255, 0, 0}));
    const V to = viewOf(100 + b.x + 0.5 * b.width, -150 + b.y + 0.5 * b.height);
    drag(handle, to);
    double x = 0, y = 0;
    generator->getParameterHandler().getXValue(&x, &y, kCentre, kCMTimeZero);
    EXPECT_NEAR(x, 0.5, 1e-4);
    EXPECT_NEAR(y, 0.5, 1e-4);
    EXPECT_EQ(undoSteps(), 1u);
}

} // namespace osccanvastest
