// The viewer's event layer: the overlay list and its options, the hit check
// over overlays and controls, the routing of mouse and key events, and the
// canvas tools that select, pan and zoom.

#include <Talvex/Viewer/QVGLViewer.h>

#include <handlewick/HKMotionPathBase.h>

#include <Talvex/Application/ui/QVDebugWindowController.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVGuide.h>
#include <Talvex/CompositorObject/QVGuideSet.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVCanvasClassRegistry.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/UI/QVUIComponentTable.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Viewer/HKObjectDelegate.h>
#include <Talvex/Viewer/OnScreenControls/QVGLOSCDrawing.h>
#include <Talvex/UI/QVHUDManager.h>
#include <Talvex/Viewer/QVCameraOptionsOverlay.h>
#include <Talvex/Viewer/QVDebugOverlay.h>
#include <Talvex/Viewer/QVOverlay.h>
#include <Talvex/Viewer/QVRulersOverlay.h>
#include <Talvex/Viewer/QVViewerSnaps.h>
#include <Talvex/Viewer/Tools/QVEditTool.h>
#include <Talvex/Viewer/Tools/QVMagnifyTool.h>
#include <Talvex/Viewer/Tools/QVPanTool.h>

#include <Vantrix/VxSimpleCamera.h>

#include <paneline/QVUIComponents.h>
#include <paramlink/QVChannelRef.h>

#include <cmtime/CMTimeHelpers.h>
#include <runtime/ManualLoop.h>
#include <runtime/UserDefaults.h>
#include <widgetry/WGCommandsController.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/Application.h>
#include <ui/Event.h>
#include <ui/Menu.h>
#include <ui/Window.h>

#include "Talvex/Document/DocumentTestSupport.h"

#include <Talvex/RenderEngine/QVRenderManager.h>

#include <Talvex/UI/QVHUDRovingTip.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// A motion-path control takes double clicks itself.
class DoubleClickPath : public HKMotionPathBase {
public:
    using HKMotionPathBase::HKMotionPathBase;
    // The answer hitCheck gives; the tests use 0 for a miss and set another number to make the
    // path take the press.
    std::int32_t part = 0;
    int downs = 0;
    // Stores the answer in _activePart as well as returning it, so the returned part and the
    // control's own idea of its active part stay the same.
    std::int32_t hitCheck(const ui::Event&) override { return _activePart = part; }
    // Counts the press and does not call the base class, so no path editing starts and the null
    // delegates given to the constructor are not needed here.
    void mouseDown(const ui::Event&) override { ++downs; }
};

namespace qvglvieweroverlays_test {

/// Everything one fake control or overlay was sent, in order.
struct Log {
    std::vector<std::string> lines;
    void add(const std::string& s) { lines.push_back(s); }
    // Counts exact matches of a whole line, so "ctl down" does not also count "ctl right down".
    int count(const std::string& s) const { return static_cast<int>(std::count(lines.begin(), lines.end(), s)); }
};

// A control with no delegates that logs each mouse message and draw under its own name. Several
// fakes share one Log, so the log shows the order in which the viewer asked or told them as well
// as how often.
class FakeControl : public HKOnScreenControl {
public:
    // The four null arguments leave the control without its usual collaborators, so the overrides
    // below must not reach for them. The log is held by reference and has to outlive the control.
    FakeControl(std::string name, Log& log) : HKOnScreenControl(nullptr, nullptr, nullptr, nullptr), _name(std::move(name)), _log(log) {}
    // What the next hitCheck will answer. A test changes it between events to move the control
    // under or away from the pointer without changing any geometry.
    std::int32_t part = 0;
    // Lets the control claim the pointer although its part is 0, which is the last chance the
    // viewer's hit check gives.
    bool fullCanvas = false;
    std::int32_t hitCheck(const ui::Event&) override
    {
        // Logged even when the answer is a miss, so a count of 0 for this line proves that the
        // viewer did not ask the control at all.
        _log.add(_name + " hit");
        return _activePart = part;
    }
    void mouseMoved(const ui::Event&) override { _log.add(_name + " moved"); }
    void mouseDown(const ui::Event&) override { _log.add(_name + " down"); }
    void mouseDragged(const ui::Event&) override { _log.add(_name + " dragged"); }
    void mouseUp(const ui::Event&) override { _log.add(_name + " up"); }
    void rightMouseDown(const ui::Event&) override { _log.add(_name + " right down"); }
    // Asks for right presses, so that the tests can tell a right press kept from the control from
    // one it has no use for.
    bool needsRightMouseEvents() override { return true; }
    bool activeOnFullCanvas(const ui::Event&) override { return fullCanvas; }
    void draw() override { _log.add(_name + " draw"); }
    // Goes through draw(), so whichever of the two entry points the viewer uses, the log gets the
    // same single line.
    void renderWithDrawProperties(const HKDrawProperties*) override { draw(); }

private:
    std::string _name;
    Log& _log;
};

// An overlay with a fixed drawing order. That order decides both its place in the viewer's list
// and whether it is hit-tested before or after the controls.
class FakeOverlay : public QVOverlay {
public:
    FakeOverlay(std::string name, int order, Log& log)
        : QVOverlay(nullptr, nullptr, nullptr, nullptr), _name(std::move(name)), _order(order), _log(log)
    {
    }
    std::int32_t part = 0;
    // Fixed at construction, so an overlay cannot move out of its sorted place while it is in the
    // list.
    int getDrawingOrder() override { return _order; }
    std::int32_t hitCheck(const ui::Event&) override
    {
        _log.add(_name + " hit");
        return _activePart = part;
    }
    void mouseMoved(const ui::Event&) override { _log.add(_name + " moved"); }
    void mouseDown(const ui::Event&) override { _log.add(_name + " down"); }
    void draw() override { _log.add(_name + " draw"); }
    void renderWithDrawProperties(const HKDrawProperties*) override { draw(); }
    // Logs the notice of removal, so a test can check that the viewer tells an overlay before
    // dropping it.
    void willBeRemoved() override { _log.add(_name + " removed"); }
    const std::string& name() const { return _name; }

private:
    std::string _name;
    int _order;
    Log& _log;
};

/// A tool that records what it gets and says whether controls take the mouse.
class FakeTool : public QVTool {
public:
    FakeTool(Log& log, bool controlsTakeMouse)
        : QVTool(nullptr, nullptr, nullptr, nullptr), _log(log), _controls(controlsTakeMouse)
    {
    }
    // A made-up identifier; the tests hand the tool object straight to the viewer and do not look
    // it up by class.
    KWUUID getClassID() const override { return KWUUID(1, 2, 3, 4); }
    // True lets the viewer test the onscreen controls for a hit; false gives the mouse to the
    // tool, and then only overlays with a positive order are tested ahead of it.
    bool handlesMousingInOnScreenControls() override { return _controls; }
    // Left out of the log, so that counts of the tool's lines speak of presses, drags and releases
    // alone.
    void mouseMoved(const ui::Event&) override {}
    void mouseDown(const ui::Event&) override { _log.add("tool down"); }
    void mouseDragged(const ui::Event&) override { _log.add("tool dragged"); }
    void mouseUp(const ui::Event&) override { _log.add("tool up"); }
    void rightMouseDown(const ui::Event&) override { _log.add("tool right down"); }
    bool needsRightMouseEvents() override { return true; }

private:
    Log& _log;
    bool _controls;
};

/// Records the keys that reach the responder after the viewer.
class KeySink : public ui::Responder {
public:
    std::vector<std::string> keys;
    void keyDown(const ui::Event& e) override { keys.push_back(e.characters); }
};

// A viewer filling an 800 x 600 window on an offscreen backend, over a document with a 1920 x 1080
// scene. SetUp leaves the overlay and control lists without the viewer's own overlays, and the
// helpers then fill them with fakes that write to one shared log. Events are handed directly to
// the viewer or sent through the window.
class ViewerEventTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Installed before the viewer is made and joins the window, so that main-loop work started
        // by either finds this manual loop.
        rt::MainLoop::install(&loop);
        // The component table is one object for the whole process, so it is filled by the first
        // test that finds it empty and not again by the later ones.
        if (QVUIComponents::getInstance().size() == 0)
            QVRegisterCoreUIComponents(QVUIComponents::getInstance());
        QVSceneSettings& settings = document.getScene()->getSettings();
        settings.width = 1920;
        settings.height = 1080;
        settings.pixelAspectRatio = 1.0;
        camera = KWPtr<VxSimpleCamera>(new VxSimpleCamera());
        // The same size as the scene, so that the camera's film and the scene's picture cover the
        // same area.
        camera->setFilmback(KWVector2<double>(1920, 1080));
        camera->setCrop(true);
        state()->setCurrentCamera(KWPtr<VxCamera>(camera));
        state()->setCameraType(1);
        state()->setCompensateAspectRatio(false);
        viewer = std::make_shared<QVGLViewer>(ui::Rect(0, 0, 800, 600));
        // Keeps the viewer from queueing renders; these tests look at events and lists, not at
        // pictures.
        viewer->setRenderQueueEnabled(false);
        viewer->setDocument(&document);
        viewer->setViewerState(state());
        // No overlay option on: the list holds only the stand-ins each test adds.
        state()->setOverlayOptions(0);
        // Done after the document, state and empty options are in place, because joining a window
        // makes the overlays that the state's options ask for.
        window.contentView()->addSubview(viewer);
        // Joining the window opened the drop-zones and camera options
        // overlays; closed again so that the list holds only the stand-ins.
        viewer->disableDropZones();
        viewer->setOverlayOption(8, false);
        // The film is centred by panning: at zoom 1 half the view less half the film is 400 - 960
        // = -560 across and 300 - 540 = -240 up.
        viewer->setZoom(1.0, 400.0 - 960.0, 300.0 - 540.0); // film (0, 0) at the view's centre
    }
    void TearDown() override
    {
        // The viewer leaves the window while the main loop is still installed, since leaving also
        // closes overlays; the loop is taken away afterwards.
        viewer->removeFromSuperview();
        rt::MainLoop::install(nullptr);
    }
    QVViewerState* state() { return document.getViewerState(0); }
    // Hands the control to the viewer and returns a plain pointer for changing its part later. The
    // pointer is good only while the viewer keeps the control, so not after
    // removeAllOnScreenControls.
    FakeControl* addControl(const std::string& name, std::int32_t part)
    {
        auto c = std::make_unique<FakeControl>(name, log);
        c->part = part;
        // Taken before the move, because the unique_ptr is null afterwards.
        FakeControl* raw = c.get();
        viewer->addOnScreenControl(std::move(c));
        return raw;
    }
    // Adds without a component identifier, so the viewer does not take the overlay for one it
    // knows, such as expose. The returned pointer is no longer to be used once the overlay has
    // been removed.
    FakeOverlay* addOverlay(const std::string& name, int order, std::int32_t part = 0)
    {
        auto o = std::make_unique<FakeOverlay>(name, order, log);
        o->part = part;
        FakeOverlay* raw = o.get();
        viewer->addOverlayWithPriority(std::move(o));
        return raw;
    }
    std::vector<std::string> overlayNames() const
    {
        std::vector<std::string> names;
        // The cast is unchecked: the list must hold nothing but FakeOverlay objects when this is
        // called, which is why SetUp closes the overlays the viewer opened for itself.
        for (QVOverlay* o : viewer->overlays())
            names.push_back(static_cast<FakeOverlay*>(o)->name());
        return names;
    }
    // Builds an event at a place in the window, measured from the top left with y growing
    // downwards. The default (400, 300) is the middle of the view, and since the viewer fills the
    // window the x values are also the view's own.
    static ui::Event event(ui::EventType type, double x = 400, double y = 300, int clicks = 1,
                           ui::ModifierFlags flags = 0)
    {
        ui::Event e;
        e.type = type;
        e.locationInWindow = ui::Point{x, y};
        e.clickCount = clicks;
        e.modifierFlags = flags;
        return e;
    }
    // Makes a fresh tool on each call, so a test can switch the mouse policy between two hit
    // checks.
    void useTool(bool controlsTakeMouse) { viewer->setCurrentTool(std::make_shared<FakeTool>(log, controlsTakeMouse), false); }

    doctest::ScratchPreferences preferences; // the inset-view mode is a preference
    // Declared before the viewer and therefore destroyed after it, since the fakes the viewer owns
    // keep a reference to the log.
    Log log;
    rt::ManualLoop loop;
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    ui::Window window{application, ui::Rect(100, 50, 800, 600)};
    QVDocument document{false};
    KWPtr<VxSimpleCamera> camera;
    // Declared last so that it is destroyed first, while the document, window and loop it was
    // given still exist.
    std::shared_ptr<QVGLViewer> viewer;
};

TEST_F(ViewerEventTest, OverlaysStaySortedByDrawingOrderAndEqualOrdersKeepTheirInsertionOrder)
{
    // Added out of order on purpose: 300, 100, 0, 100 has to come out as 0, 100, 100, 300, with
    // a100 ahead of b100 because it was added earlier.
    addOverlay("c300", 300);
    addOverlay("a100", 100);
    addOverlay("z0", 0);
    addOverlay("b100", 100);
    EXPECT_EQ(overlayNames(), (std::vector<std::string>{"z0", "a100", "b100", "c300"}));
    addOverlay("d100", 100); // after the other hundreds
    addOverlay("m-300", -300);
    EXPECT_EQ(overlayNames(), (std::vector<std::string>{"m-300", "z0", "a100", "b100", "d100", "c300"}));

    // Drawing: order 0 and below, then the controls, then the rest.
    addControl("ctl", 0);
    // The boundary is what matters here: z0 has order exactly 0 and is drawn beneath the control,
    // while a100 is drawn above it.
    viewer->drawOnScreenControls();
    EXPECT_EQ(log.lines, (std::vector<std::string>{"m-300 draw", "z0 draw", "ctl draw", "a100 draw", "b100 draw",
                                                   "d100 draw", "c300 draw"}));

    // Removing one tells it first.
    log.lines.clear();
    // Index 2 is a100, after m-300 and z0. The pointer comes from the list itself and must not be
    // used once this call returns.
    viewer->removeOverlay(viewer->overlays()[2]);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"a100 removed"}));
    EXPECT_EQ(overlayNames(), (std::vector<std::string>{"m-300", "z0", "b100", "d100", "c300"}));
}

TEST_F(ViewerEventTest, OptionsWithoutARegisteredOverlayChangeOnlyTheirBit)
{
    // The mode is set explicitly, because in another mode turning option 11 on could bring option
    // 10 with it and spoil the exact comparisons below.
    QVPreferenceManager::Instance()->setInsetViewMode(QVPreferenceManager::kQVInsetViewOnCameraOrTransformChanges);
    state()->setOverlayOptions(0);
    // Compared with the size at the end, so the test shows that none of these options added or
    // removed an overlay.
    const std::size_t before = viewer->overlays().size();
    viewer->setOverlayOption(7, true);
    EXPECT_EQ(state()->getOverlayOptions(), 1u << 7);
    viewer->setOverlayOption(11, true); // inset-view mode 0: only the bit
    EXPECT_EQ(state()->getOverlayOptions(), (1u << 7) | (1u << 11));
    viewer->setOverlayOption(7, false);
    EXPECT_EQ(state()->getOverlayOptions(), 1u << 11);
    // 39 modulo 32 is 7, so this turns on the same bit as option 7 and leaves bit 11 alone.
    viewer->setOverlayOption(39, true); // taken modulo 32
    EXPECT_EQ(state()->getOverlayOptions(), (1u << 11) | (1u << 7));
    EXPECT_EQ(viewer->overlays().size(), before);
}

TEST_F(ViewerEventTest, AnOptionWhoseOverlayIsRegisteredAddsItOnceAndRemovesIt)
{
    // The grid's row makes whatever is registered under its class name.
    const QVCanvasClassMaker previous = QVCanvasClassMakerFor("QVGridOverlay");
    // Replaces the maker for this class name. The registry outlasts the test, so the earlier maker
    // is kept and put back at the end.
    QVRegisterCanvasClass("QVGridOverlay", [](QVGLViewer*, QVChannelBase* channel, HKHostDelegate* host,
                                              HKViewDelegate* view, HKObjectDelegate* object) -> std::unique_ptr<QVUIObject> {
        return std::make_unique<QVDefaultOverlay>(host, view, object, channel);
    });
    state()->setOverlayOptions(0);
    viewer->setOverlayOption(1, true);
    // The option is already on, so this second call must find the overlay and not add another.
    viewer->setOverlayOption(1, true);
    // An ASSERT and not an EXPECT, since the next line indexes the list.
    ASSERT_EQ(viewer->overlays().size(), 1u);
    QVOverlay* grid = viewer->overlays()[0];
    EXPECT_TRUE(grid->drawsInFilmSpace());
    EXPECT_EQ(grid->hostDelegate(), static_cast<HKHostDelegate*>(viewer.get()));
    // The overlay gets an object delegate even though it belongs to no object; what shows this is
    // that the delegate has no channel.
    ASSERT_NE(grid->objectDelegate(), nullptr);
    EXPECT_EQ(grid->objectDelegate()->getChannel(), nullptr);
    EXPECT_EQ(state()->getOverlayOptions(), 1u << 1);
    viewer->setOverlayOption(1, false);
    EXPECT_TRUE(viewer->overlays().empty());
    EXPECT_EQ(state()->getOverlayOptions(), 0u);
    QVRegisterCanvasClass("QVGridOverlay", previous);
}

// Runs a table of preference modes and starting options through notify(0x8). After a committed
// change option 10 follows option 11 in mode 2 and is off in modes 0 and 1.
TEST_F(ViewerEventTest, ACommittedChangeSettlesTheInsetViewByItsMode)
{
    struct Case {
        unsigned mode;
        // The overlay option bits before the change.
        std::uint32_t options;
        // The complete set of bits expected afterwards, so a change to a bit other than 10 fails
        // the case too.
        std::uint32_t want;
    };
    const std::uint32_t b10 = 1u << 10, b11 = 1u << 11, b15 = 1u << 15;
    // As numbers: in mode 2 the bits 0x8400 (15 and 10) become 0x8000, because option 11 is off,
    // and 0x8800 (15 and 11) becomes 0x8C00, because it is on. Bit 15 comes through each case
    // unchanged.
    const Case cases[] = {
        {2, b15 | b11 | b10, b15 | b11 | b10}, // both on in mode 2: stays on
        {0, b15 | b11 | b10, b15 | b11},       // modes 0 and 1: off
        {1, b15 | b11 | b10, b15 | b11},
        {2, b15 | b10, b15},                   // option 10 alone in mode 2: off
        {2, b15 | b11, b15 | b11 | b10},       // option 11 alone in mode 2: on
        {0, b15, b15},                         // nothing to do
    };
    for (const Case& c : cases) {
        QVPreferenceManager::Instance()->setInsetViewMode(static_cast<QVPreferenceManager::QVInsetViewMode>(c.mode));
        // Written straight to the state and not through setOverlayOption, so that the notification
        // alone is what changes the bits.
        state()->setOverlayOptions(c.options);
        viewer->notify(0x8);
        // The message gives the mode in decimal and then the starting options in hexadecimal,
        // which identifies the failed row.
        EXPECT_EQ(state()->getOverlayOptions(), c.want) << c.mode << " " << std::hex << c.options;
    }
    // Without flag 8 nothing changes.
    state()->setOverlayOptions(b15 | b11);
    // The same start, bits 15 and 11, gained bit 10 in mode 2 under flag 8; under 0x10 it is left
    // as it is.
    viewer->notify(0x10);
    EXPECT_EQ(state()->getOverlayOptions(), b15 | b11);
    QVPreferenceManager::Instance()->setInsetViewMode(QVPreferenceManager::kQVInsetViewOnCameraOrTransformChanges);
}

// Sends notify(0x4) with a chosen list of last modified channels and looks at whether option 10
// comes on. The second half repeats the mode 0 rule for a view that follows the scene's active
// camera instead of a fixed one.
TEST_F(ViewerEventTest, AnInteractiveChangeShowsTheInsetViewByItsModeAndWhatChanged)
{
    // Two cameras make the scene a 3-D one; the view looks through the first.
    QVScene& scene = *document.getScene();
    auto* looked = new QVCamera(nullptr, "Looked", 0);
    auto* other = new QVCamera(nullptr, "Other", 0);
    scene.addRootNodeBefore(looked, nullptr);
    scene.addRootNodeBefore(other, nullptr);
    // A precondition for the table: if the scene did not count as 3-D, a case that shows nothing
    // could pass for the wrong reason.
    ASSERT_TRUE(scene.has3DObjects(true));
    // A camera's instance ID makes the view look through that camera; 0, used further down, stands
    // for the scene's active one.
    state()->setCameraType(looked->getInstanceID());
    const std::uint32_t b10 = 1u << 10, b11 = 1u << 11, b15 = 1u << 15;
    QVChannelBase* const none = nullptr;
    struct Case {
        const char* what;
        unsigned mode;
        // The channel reported as last modified, or null to leave the list empty.
        QVChannelBase* changed;
        bool shows;
    };
    // In this table mode 2 shows the view for an interactive change as such, and mode 1 wants at
    // least one recorded channel. Mode 0 also looks at which channel it is: a transform counts,
    // and so does the lens of a camera the view is not looking through, but not the lens of the
    // one it is.
    const Case cases[] = {
        {"mode 2, nothing recorded", 2, none, true},
        {"mode 1, nothing recorded", 1, none, false},
        {"mode 1, any channel", 1, &looked->getAngleOfViewChannel(), true},
        {"mode 0, the looked-through camera's lens", 0, &looked->getAngleOfViewChannel(), false},
        {"mode 0, another camera's lens", 0, &other->getAngleOfViewChannel(), true},
        {"mode 0, a transform", 0, &looked->getPositionChannel().getX(), true},
        {"mode 0, nothing recorded", 0, none, false},
    };
    for (const Case& c : cases) {
        QVPreferenceManager::Instance()->setInsetViewMode(static_cast<QVPreferenceManager::QVInsetViewMode>(c.mode));
        // Cleared on each pass, or a channel left by the case before would turn "nothing recorded"
        // into something recorded.
        document.getLastModifiedChannels().clear();
        if (c.changed)
            document.getLastModifiedChannels().push_back(QVChannelRef(c.changed, scene.getRootChannel()));
        // Starts with option 11 on and option 10 off, so the inset view showing means that bit 10
        // appears.
        state()->setOverlayOptions(b15 | b11);
        viewer->notify(0x4);
        EXPECT_EQ(state()->getOverlayOptions(), c.shows ? b15 | b11 | b10 : b15 | b11) << c.what;
    }
    // Looking through the scene's active camera, that camera is the one.
    state()->setCameraType(0);
    // The test asks the scene which of the two cameras is active and does not rely on the order in
    // which they were added.
    const std::uint32_t active = scene.getActiveCamera(scene.getCurrentTime());
    QVCamera* activeCamera = active == looked->getInstanceID() ? looked : other;
    QVCamera* inactive = activeCamera == looked ? other : looked;
    // The loop's camera hides the fixture's member of the same name. The active camera goes first
    // and must show nothing; the inactive one must then turn option 10 on.
    for (QVCamera* camera : {activeCamera, inactive}) {
        // Replaces the whole list with one entry, so nothing from the table or the previous pass
        // is left in it.
        document.getLastModifiedChannels().assign(
            1, QVChannelRef(&camera->getAngleOfViewChannel(), scene.getRootChannel()));
        state()->setOverlayOptions(b15 | b11);
        viewer->notify(0x4);
        EXPECT_EQ((state()->getOverlayOptions() & b10) != 0, camera == inactive) << camera->getName().toUTF8();
    }
    // A committed change (flag 8 too) is no interactive one: nothing shows.
    document.getLastModifiedChannels().assign(1, QVChannelRef(&inactive->getAngleOfViewChannel(), scene.getRootChannel()));
    state()->setOverlayOptions(b15 | b11);
    // The inactive camera's lens did turn option 10 on with 0x4 alone just above, still in mode 0;
    // adding 0x8 is the only difference, and it keeps the bit off.
    viewer->notify(0x4 | 0x8);
    EXPECT_EQ(state()->getOverlayOptions(), b15 | b11);
    document.getLastModifiedChannels().clear();
    QVPreferenceManager::Instance()->setInsetViewMode(QVPreferenceManager::kQVInsetViewOnCameraOrTransformChanges);
}

namespace {
// Stands in for the expose and drop-zones overlays that come with drag and drop.
class SwitchingOverlay : public QVOverlay {
public:
    SwitchingOverlay(std::string name, Log& log) : QVOverlay(nullptr, nullptr, nullptr, nullptr), _name(std::move(name)), _log(log) {}
    // Logs the mode, and adds "with a drag" when either pointer is set, so an exact "enable 2"
    // line also says that no drag was passed.
    void enable(int mode, void* pasteboard, void* info) override
    {
        _log.add(_name + " enable " + std::to_string(mode) + (pasteboard || info ? " with a drag" : ""));
    }
    // Only logs. The overlay does not take itself off the viewer, so a test that adds one has to
    // remove it.
    void disable() override { _log.add(_name + " disable"); }

private:
    std::string _name;
    Log& _log;
};
/// The log the registered drop-zones stand-in writes to.
Log* gSwitchingLog = nullptr;
} // namespace

// Replaces the drop-zones overlay with a logging one, then sends notifications with and without an
// expose overlay open and compares the exact sequence of calls.
TEST_F(ViewerEventTest, ANewSelectionEndsExposeAndShowsTheDropZones)
{
    // The maker registered below captures nothing, so it finds the log through this global; it has
    // to be set before the viewer joins the window and the maker runs.
    gSwitchingLog = &log;
    const QVCanvasClassMaker previous = QVCanvasClassMakerFor("QVDropZonesOverlay");
    QVRegisterCanvasClass("QVDropZonesOverlay", [](QVGLViewer*, QVChannelBase*, HKHostDelegate*, HKViewDelegate*,
                                                   HKObjectDelegate*) -> std::unique_ptr<QVUIObject> {
        return std::make_unique<SwitchingOverlay>("zones", *gSwitchingLog);
    });
    // Joining a window shows the drop zones.
    viewer->removeFromSuperview();
    // SetUp had already joined the viewer to the window with the earlier maker. Leaving and
    // joining again is what makes the drop zones from the new one.
    window.contentView()->addSubview(viewer);
    ASSERT_NE(viewer->getDropZonesOverlay(), nullptr);
    EXPECT_TRUE(viewer->areDropZonesEnabled());
    // Exactly one line: joining enables the zones once, in mode 2 and without a drag.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"zones enable 2"}));
    EXPECT_FALSE(viewer->isExposeEnabled());

    struct Case {
        const char* what;
        std::uint32_t flags;
        // Whether an overlay with the expose component's identifier is in the list when the
        // notification arrives.
        bool expose;
        std::vector<std::string> want;
    };
    // Closing expose enables the zones once, as the 0x10 case shows, and a selection change
    // enables them once by itself, so a selection change in expose gives two enable lines. With
    // flag 0x8 added neither happens and expose stays open.
    const Case cases[] = {
        {"a selection change", 0x20, false, {"zones enable 2"}},
        {"a selection change in expose", 0x20, true, {"expose disable", "zones enable 2", "zones enable 2"}},
        {"a change of objects in expose", 0x10, true, {"expose disable", "zones enable 2"}},
        {"a change of objects", 0x10, false, {}},
        {"a committed change", 0x8 | 0x20, true, {}},
    };
    // The viewer recognises expose by this component identifier, so the same SwitchingOverlay
    // class can play both parts.
    const KWUUID exposeID = QVGLViewerOSC::overlayComponentIDOf("QVExposeOverlay");
    for (const Case& c : cases) {
        QVOverlay* expose = nullptr;
        if (c.expose) {
            auto made = std::make_unique<SwitchingOverlay>("expose", log);
            expose = made.get();
            viewer->addOverlayWithPriority(std::move(made), exposeID);
            ASSERT_TRUE(viewer->isExposeEnabled());
        }
        // Drops what adding the overlay may have logged, so the comparison covers the notification
        // alone.
        log.lines.clear();
        viewer->notify(c.flags);
        EXPECT_EQ(log.lines, c.want) << c.what;
        // The fake's disable() leaves it in the list, so it is taken out here; otherwise the next
        // case would start with expose still open.
        if (expose)
            viewer->removeOverlay(expose);
    }
    // The drop zones go away with the view's window.
    viewer->removeFromSuperview();
    EXPECT_FALSE(viewer->areDropZonesEnabled());
    // Joins again while the logging maker is still registered. The overlay made here holds its own
    // reference to the log, so clearing the global afterwards does not affect it.
    window.contentView()->addSubview(viewer);
    QVRegisterCanvasClass("QVDropZonesOverlay", previous);
    gSwitchingLog = nullptr;
}

namespace {

/// An expose overlay that shows objects or not.
class ExposingOverlay : public QVOverlay {
public:
    // Whether it exposes anything is fixed at construction. The component identifier it is added
    // with is chosen separately, so the tests can combine the two freely.
    explicit ExposingOverlay(bool showing) : QVOverlay(nullptr, nullptr, nullptr, nullptr), _showing(showing) {}
    bool anythingExposed() const override { return _showing; }

private:
    bool _showing;
};

/// A control that can show transform points or not.
class PointsControl : public HKOnScreenControl {
public:
    explicit PointsControl(bool can) : HKOnScreenControl(nullptr, nullptr, nullptr, nullptr), _can(can) {}
    bool canEnableTransformPoints() override { return _can; }

private:
    bool _can;
};

} // namespace

// Adds an overlay, raises the render manager's expose flag, removes the overlay and looks at the
// flag. It is cleared only when the overlay has the expose identifier and also exposes something.
TEST_F(ViewerEventTest, RemovingAnExposeThatShowsObjectsClosesExpose)
{
    // Closing expose clears the render manager's expose flag (and posts the
    // selection change, 0x80030 while a drop goes into expose, on the same
    // branch); removing anything else leaves the flag as it is.
    // The viewer made the scene's render manager when it joined the window.
    QVScene* scene = document.getScene();
    ASSERT_NE(scene->getRenderManager(), nullptr);
    const KWUUID exposeID = QVGLViewerOSC::overlayComponentIDOf("QVExposeOverlay");
    struct Case {
        const char* what;
        bool expose, showing, dropInto;
        // The flag expected after the removal; it is true beforehand in each case.
        bool flagAfter;
    };
    // The first two rows differ only in the drop, which does not change what happens to the flag.
    // The last row exposes objects but lacks the identifier, so showing something is not enough by
    // itself.
    const Case cases[] = {
        {"expose showing objects", true, true, false, false},
        {"expose showing objects while a drop goes into it", true, true, true, false},
        {"expose showing nothing", true, false, false, true},
        {"another overlay", false, true, false, true},
    };
    for (const Case& c : cases) {
        auto made = std::make_unique<ExposingOverlay>(c.showing);
        QVOverlay* overlay = made.get();
        // A default-made KWUUID means that the overlay belongs to no known component.
        viewer->addOverlayWithPriority(std::move(made), c.expose ? exposeID : KWUUID());
        viewer->setDropIntoExpose(c.dropInto);
        // Raised again on each pass, since the case before may have cleared it.
        scene->getRenderManager()->setExposeFlag(true);
        viewer->removeOverlay(overlay);
        EXPECT_TRUE(viewer->overlays().empty()) << c.what;
        EXPECT_EQ(scene->getRenderManager()->getExposeFlag(), c.flagAfter) << c.what;
        // Lowered before the next case, which must not begin as though a drop were still under
        // way.
        viewer->setDropIntoExpose(false);
    }
}

TEST_F(ViewerEventTest, TransformPointsAreAvailableWhenAnyControlCanShowThem)
{
    EXPECT_FALSE(viewer->canEnableTransformPoints()) << "no controls";
    viewer->addOnScreenControl(std::make_unique<PointsControl>(false));
    EXPECT_FALSE(viewer->canEnableTransformPoints());
    // The control that can show points ends up in the middle of three, so an answer taken from the
    // first or the last control alone would fail.
    viewer->addOnScreenControl(std::make_unique<PointsControl>(true));
    viewer->addOnScreenControl(std::make_unique<PointsControl>(false));
    EXPECT_TRUE(viewer->canEnableTransformPoints());
}

TEST_F(ViewerEventTest, TheRulersOptionRefitsAFittedCanvas)
{
    // In this test zoom mode 2 is the fitted canvas and mode 1 is one that keeps the zoom it was
    // given.
    state()->setZoomMode(2);
    viewer->setZoom(3.0, 0.0, 0.0);
    // Set again after setZoom, so that the canvas counts as fitted when the option changes
    // whatever setting a zoom by hand did to the mode.
    state()->setZoomMode(2);
    viewer->setOverlayOption(4, false);
    // Refitted: 1920 x 1080 into 800 x 600 less its margin.
    EXPECT_GT(viewer->getZoom(), 0.3);
    // The width is the tighter side: 800 / 1920 is about 0.417 against 600 / 1080, about 0.556.
    // The margin makes the fit a little smaller still, and the 0.3 bound leaves room for it while
    // ruling out the 3.0 set before.
    EXPECT_LT(viewer->getZoom(), 800.0 / 1920.0 + 1e-9);
    viewer->setZoom(3.0, 0.0, 0.0);
    state()->setZoomMode(1);
    viewer->setOverlayOption(4, true);
    EXPECT_EQ(viewer->getZoom(), 3.0); // not fitted: left alone
}

TEST_F(ViewerEventTest, TheControlModeFollowsTheControlOptions)
{
    // Each pair is the options and the mode they give. Taking the single bits together, 0x2 gives
    // 0x1, 0x4 gives 0x4 and 0x10 gives 0x80, which makes the 0x85 of the first pair; the 0x8 in
    // 0x1E adds nothing to it.
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {{0x1E, 0x85}, {0x10, 0x80}, {0, 0}, {0x2, 0x1}, {0x4, 0x4}};
    for (const auto& [options, mode] : cases) {
        state()->setOSCOptions(options);
        EXPECT_EQ(viewer->oscMode(), mode) << options;
    }
}

TEST_F(ViewerEventTest, APositiveOrderOverlayBeatsEveryControlEvenWhenTheToolTakesTheMouse)
{
    addOverlay("low", -300, 5);
    addOverlay("top", 200, 7);
    addControl("ctl", 3);
    for (bool controlsTakeMouse : {true, false}) {
        useTool(controlsTakeMouse);
        log.lines.clear();
        // The answer is the part number of whatever was hit, here the 7 of "top", and hitControl()
        // says whose part it is. Both have to be read together.
        EXPECT_EQ(viewer->hitCheck(event(ui::EventType::mouseMoved)), 7);
        // Sorted by order the list is low, top, so index 1 is "top" although it was added second.
        EXPECT_EQ(viewer->hitControl(), viewer->overlays()[1]);
        // The search ends at the first hit, so what lies below "top" is not asked even when the
        // tool lets controls take the mouse.
        EXPECT_EQ(log.count("ctl hit"), 0);
        EXPECT_EQ(log.count("low hit"), 0);
        viewer->setOverlayOption(0, false); // nothing; keeps the list
    }
}

TEST_F(ViewerEventTest, WithAToolThatTakesTheMouseNothingBelowTheTopOverlaysIsTested)
{
    addOverlay("low", -300, 5);
    addOverlay("top", 200, 0);
    addControl("ctl", 3);
    useTool(false);
    // -1 says that nothing was hit and the tool has the mouse. It differs from 0, which can come
    // with a control that claims the full canvas.
    EXPECT_EQ(viewer->hitCheck(event(ui::EventType::mouseMoved)), -1);
    EXPECT_EQ(viewer->hitControl(), nullptr);
    // The overlay with a positive order is still asked, even with a tool that takes the mouse; it
    // answers 0 and the search goes no further.
    EXPECT_EQ(log.count("top hit"), 1);
    EXPECT_EQ(log.count("ctl hit"), 0);
    EXPECT_EQ(log.count("low hit"), 0);
}

TEST_F(ViewerEventTest, ControlsAreTestedFromTheLastThenLowerOverlaysThenFullCanvasControls)
{
    useTool(true);
    FakeControl* first = addControl("first", 2);
    FakeControl* second = addControl("second", 4);
    addOverlay("low", -300, 9);
    // Both controls would answer, but "second" was added last and is asked first, so its 4 wins
    // and "first" is not tested.
    EXPECT_EQ(viewer->hitCheck(event(ui::EventType::mouseMoved)), 4);
    EXPECT_EQ(viewer->hitControl(), second);
    EXPECT_EQ(log.count("first hit"), 0);

    second->part = 0;
    EXPECT_EQ(viewer->hitCheck(event(ui::EventType::mouseMoved)), 2);
    EXPECT_EQ(viewer->hitControl(), first);

    first->part = 0;
    // The overlay with order -300 gets its turn only after both controls have answered 0.
    EXPECT_EQ(viewer->hitCheck(event(ui::EventType::mouseMoved)), 9);
    EXPECT_EQ(viewer->hitControl(), viewer->overlays()[0]);

    viewer->overlays()[0]->setActivePart(0);
    static_cast<FakeOverlay*>(viewer->overlays()[0])->part = 0;
    first->fullCanvas = true;
    // Everything answers 0, so the control that is active on the full canvas takes the hit with
    // part 0. A result of 0 can therefore still come with a control in hitControl().
    EXPECT_EQ(viewer->hitCheck(event(ui::EventType::mouseMoved)), 0);
    EXPECT_EQ(viewer->hitControl(), first);
}

TEST_F(ViewerEventTest, AMoveThatStaysOnTheSamePartSendsTheControlNoMessage)
{
    useTool(true);
    addControl("ctl", 3);
    viewer->hitCheck(event(ui::EventType::mouseMoved));
    // The control is told once as the pointer comes onto part 3.
    EXPECT_EQ(log.count("ctl moved"), 1);
    viewer->hitCheck(event(ui::EventType::mouseMoved, 401, 300));
    // One pixel to the right is still part 3, so the control was tested again but sent no second
    // move.
    EXPECT_EQ(log.count("ctl moved"), 1);
    // Leaving it tells it once more.
    static_cast<FakeControl*>(viewer->onScreenControls()[0])->part = 0;
    // The control now answers 0. It gets one last move, which lets it drop its highlight, and then
    // it is no longer the hit control.
    viewer->hitCheck(event(ui::EventType::mouseMoved, 500, 300));
    EXPECT_EQ(log.count("ctl moved"), 2);
    EXPECT_EQ(viewer->hitControl(), nullptr);
}

/// A control that names its active part for assistive technology, with the
/// part's rectangle in the view's pixels (y up).
class NamedControl : public FakeControl {
public:
    // The base class is built first and gets a copy of the name; the move into _handle comes after
    // that, so both hold the full text.
    NamedControl(std::string handle, Log& log) : FakeControl(handle, log), _handle(std::move(handle)) {}
    // Depends on the active part: with part 0 the name is empty, and the accessibility tree then
    // skips the control.
    std::string accessibilityHandleName() const override { return _activePart != 0 ? _handle : std::string(); }
    // A fixed rectangle, which makes the screen frame easy to work out for the 600-high view at
    // (100, 50): x is 100 + 100 = 200, and the top is 50 + 600 - 220 = 430, because view pixels
    // count up and the screen counts down.
    KWRect<double> activeHandleRect() override { return KWRect<double>(100, 200, 10, 20); }

private:
    std::string _handle;
};

// Over a control the hit is the control naming its part; over empty canvas
// (or a control that names nothing, which readers skip) it is the picture's
// synthetic element, or the viewer.
TEST_F(ViewerEventTest, AccessibilityHitsTheControlUnderThePointerElseThePicture)
{
    useTool(true);
    auto owned = std::make_unique<NamedControl>("QVTransformOSC Right", log);
    NamedControl* control = owned.get();
    control->part = 4;
    viewer->addOnScreenControl(std::move(owned));
    const ui::Point screen{500, 350}; // the window stands at (100, 50)

    // The accessibility hit test uses the control found by the last hit check, so a move has to
    // come first.
    viewer->hitCheck(event(ui::EventType::mouseMoved));
    ASSERT_EQ(viewer->hitControl(), control);
    EXPECT_EQ(viewer->accessibilityHitTest(screen), control);
    EXPECT_EQ(control->accessibilityRole(), ui::kAccessibilityRoleHandle);
    EXPECT_EQ(control->accessibilityDescriptionValue(), "QVTransformOSC Right");
    EXPECT_EQ(control->accessibilityParent(), viewer.get());
    // Pixels (100, 200) to (110, 220) from the lower left of the 600-high view.
    EXPECT_EQ(control->accessibilityFrame(), ui::Rect(200, 430, 10, 20));

    // A hit control that names no part: its nearest unignored ancestor, the viewer.
    control->setActivePart(0);
    // The viewer still has this control as its hit, but without a name the control is ignored and
    // the answer passes to its parent.
    EXPECT_EQ(viewer->accessibilityHitTest(screen), viewer.get());

    // Empty canvas: the picture's element answers.
    control->part = 0;
    viewer->hitCheck(event(ui::EventType::mouseMoved, 20, 20));
    ASSERT_EQ(viewer->hitControl(), nullptr);
    // Window point (20, 20) plus the window's corner at (100, 50) gives the screen point (120,
    // 70).
    ui::AccessibilityElement* picture = viewer->accessibilityHitTest({120, 70});
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture, viewer->syntheticImageElement());
    EXPECT_EQ(picture->accessibilityRole(), ui::kAccessibilityRoleImage);
    EXPECT_EQ(picture->accessibilityParent(), viewer.get());
    EXPECT_EQ(viewer->syntheticImageElement()->context(), nullptr);
}

// The children: every onscreen control in order, then the picture; a control
// that names no part is skipped. Other attributes are the view's own.
TEST_F(ViewerEventTest, AccessibilityChildrenAreTheNamingControlsInOrderThenThePicture)
{
    auto a = std::make_unique<NamedControl>("first", log);
    auto b = std::make_unique<NamedControl>("second", log);
    auto c = std::make_unique<NamedControl>("third", log);
    NamedControl* first = a.get();
    NamedControl* second = b.get();
    NamedControl* third = c.get();
    viewer->addOnScreenControl(std::move(a));
    viewer->addOnScreenControl(std::move(b));
    viewer->addOnScreenControl(std::move(c));
    // Parts are set directly, without a hit check, because the list of children depends on which
    // controls can name a part and not on where the pointer is.
    first->setActivePart(1);
    third->setActivePart(9);
    EXPECT_TRUE(second->accessibilityIsIgnored());
    EXPECT_EQ(viewer->accessibilityChildren(), (std::vector<ui::AccessibilityElement*>{
                                                   first, third, viewer->syntheticImageElement()}));
    // Giving the middle control a part puts it between the other two and not at the end, so the
    // order follows the control list.
    second->setActivePart(2);
    EXPECT_EQ(viewer->accessibilityChildren(), (std::vector<ui::AccessibilityElement*>{
                                                   first, second, third, viewer->syntheticImageElement()}));
    // After this the three plain pointers above no longer refer to controls of the viewer; only
    // the picture's element is left.
    viewer->removeAllOnScreenControls();
    EXPECT_EQ(viewer->accessibilityChildren(),
              (std::vector<ui::AccessibilityElement*>{viewer->syntheticImageElement()}));

    EXPECT_EQ(viewer->accessibilityRole(), ui::kAccessibilityRoleGroup);
    EXPECT_EQ(viewer->accessibilityParent(), window.contentView());
    EXPECT_EQ(viewer->accessibilityFrame(), ui::Rect(100, 50, 800, 600));
}

// The picture's element: "video", the viewer's position and size, enabled;
// nothing else.
TEST_F(ViewerEventTest, ThePicturesElementIsVideoWithTheViewersPositionAndSizeAndEnabled)
{
    WGSyntheticUIElement* picture = viewer->syntheticImageElement();
    EXPECT_EQ(picture->accessibilityDescriptionValue(), "video");
    EXPECT_EQ(picture->accessibilityFrame(), ui::Rect(100, 50, 800, 600));
    EXPECT_TRUE(picture->accessibilityIsEnabled());
    // The element is asked again after the change and must follow the viewer: (100 + 40, 50 + 30)
    // gives the screen corner (140, 80), with the new size.
    viewer->setFrame(ui::Rect(40, 30, 400, 300));
    EXPECT_EQ(picture->accessibilityFrame(), ui::Rect(140, 80, 400, 300));
    for (ui::AccessibilityAttribute other : {ui::AccessibilityAttribute::role, ui::AccessibilityAttribute::parent,
                                             ui::AccessibilityAttribute::children}) {
        // An empty variant means that the viewer offers no value for the attribute, which leaves
        // it to the element itself.
        EXPECT_TRUE(std::holds_alternative<std::monostate>(viewer->syntheticUIElementAttributeValue(*picture, other)))
            << static_cast<int>(other);
    }
}

// Follows where presses go in four situations: a plain control, a double click on it, a double
// click on a motion path, and nothing hit. The counts are running totals through the whole test.
TEST_F(ViewerEventTest, PressesGoToTheHitControlOrTheToolAndDoubleClicksOnPathsStayWithThePath)
{
    useTool(true);
    addControl("ctl", 3);
    // No move comes first, so the press has to find the control for itself.
    viewer->mouseDown(event(ui::EventType::leftMouseDown));
    viewer->mouseDragged(event(ui::EventType::leftMouseDragged, 410, 300));
    viewer->mouseUp(event(ui::EventType::leftMouseUp, 410, 300));
    EXPECT_EQ(log.count("ctl down"), 1);
    EXPECT_EQ(log.count("ctl dragged"), 1);
    EXPECT_EQ(log.count("ctl up"), 1);
    EXPECT_EQ(log.count("tool down"), 0);

    // A double click on a plain control reaches the tool too.
    viewer->mouseDown(event(ui::EventType::leftMouseDown, 400, 300, 2));
    viewer->mouseUp(event(ui::EventType::leftMouseUp, 400, 300, 2));
    // The control gets the double click as a second press in addition to the tool, not instead of
    // it.
    EXPECT_EQ(log.count("ctl down"), 2);
    EXPECT_EQ(log.count("tool down"), 1);

    // On a motion-path control only the control gets it.
    viewer->removeAllOnScreenControls();
    // Derives from HKMotionPathBase, which is what sets it apart from the FakeControl above;
    // otherwise both simply answer a part.
    auto path = std::make_unique<DoubleClickPath>(nullptr, nullptr, nullptr, nullptr);
    path->part = 8;
    DoubleClickPath* raw = path.get();
    viewer->addOnScreenControl(std::move(path));
    viewer->mouseDown(event(ui::EventType::leftMouseDown, 400, 300, 2));
    viewer->mouseUp(event(ui::EventType::leftMouseUp, 400, 300, 2));
    EXPECT_EQ(raw->downs, 1);
    // Still the one press from the double click on the plain control, so the path kept this one to
    // itself.
    EXPECT_EQ(log.count("tool down"), 1);

    // Nothing hit: the tool.
    raw->part = 0;
    viewer->mouseDown(event(ui::EventType::leftMouseDown, 600, 300));
    viewer->mouseUp(event(ui::EventType::leftMouseUp, 600, 300));
    EXPECT_EQ(log.count("tool down"), 2);
    // One release although the tool has had two presses: the up messages do not simply mirror the
    // downs.
    EXPECT_EQ(log.count("tool up"), 1);
}

// The camera options overlay answering a fixed part (its icons and button
// are drawn elsewhere); presses are only counted.
class FixedPartCameraOptions : public QVCameraOptionsOverlay {
public:
    // Derives from the real overlay class and so keeps its drawing order and identity, while the
    // overrides below replace the parts that would need the null delegates.
    FixedPartCameraOptions() : QVCameraOptionsOverlay(nullptr, nullptr, nullptr, nullptr) {}
    std::int32_t part = 0;
    int downs = 0;
    // Gives the part chosen by the test, which is how a press lands on an icon without any layout.
    std::int32_t hitCheck(const ui::Event&) override { return _activePart = part; }
    void mouseDown(const ui::Event&) override { ++downs; }
    void mouseDragged(const ui::Event&) override {}
    void mouseUp(const ui::Event&) override {}
    void draw() override {}
};

// Presses, drags and releases on each part in turn and watches isCameraMoving(). A single press on
// one of the camera parts turns it on; the camera button and a double click do not.
TEST_F(ViewerEventTest, APressOnACameraToolOfTheCameraOptionsMovesTheCameraUntilTheRelease)
{
    struct Case {
        const char* what;
        std::int32_t part;
        // The click count is sent with all three events, so the drag and the release belong to the
        // same gesture as the press.
        int clicks;
        bool moving;
    };
    // The part alone does not decide: 0x1000, 0x1002 and 0x1003 start a move with one click, but
    // 0x1001 pressed with a click count of 2 does not, and 0x2000 does not even with one.
    const Case cases[] = {
        {"the dolly icon", 0x1000, 1, true},
        {"the pan icon", 0x1002, 1, true},
        {"the active-camera indicator", 0x1003, 1, true},
        {"the camera button", 0x2000, 1, false},
        {"a double click on an icon", 0x1001, 2, false},
    };
    useTool(true);
    auto overlay = std::make_unique<FixedPartCameraOptions>();
    FixedPartCameraOptions* options = overlay.get();
    viewer->addOverlayWithPriority(std::move(overlay));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        options->part = c.part;
        // Remembered for each case, because the count runs on from one case to the next.
        const int downs = options->downs;
        viewer->mouseDown(event(ui::EventType::leftMouseDown, 400, 300, c.clicks));
        EXPECT_EQ(options->downs, downs + 1) << "the overlay (order 300) takes the press";
        EXPECT_EQ(viewer->isCameraMoving(), c.moving);
        viewer->mouseDragged(event(ui::EventType::leftMouseDragged, 410, 300, c.clicks));
        EXPECT_EQ(viewer->isCameraMoving(), c.moving) << "for the whole drag";
        viewer->mouseUp(event(ui::EventType::leftMouseUp, 410, 300, c.clicks));
        EXPECT_FALSE(viewer->isCameraMoving()) << "the release ends it";
    }
    // A press the tool takes moves no camera.
    options->part = 0;
    // The overlay now answers 0 and no control is left to hit, so the press goes to the tool.
    viewer->mouseDown(event(ui::EventType::leftMouseDown));
    EXPECT_FALSE(viewer->isCameraMoving());
    viewer->mouseUp(event(ui::EventType::leftMouseUp));
}

// Gives a fresh viewer a recorded range of frames 3 to 7, presses at frame 12 and looks at the
// range. It is moved to the current time only when all three conditions in the table hold.
TEST_F(ViewerEventTest, APressWhileRecordingStartsTheRangeToThinAtTheCurrentTime)
{
    struct Case {
        const char* what;
        bool animate;
        bool recordWhilePlaying;
        bool recording;
        // Whether the press replaces the recorded range or leaves it as it was.
        bool restarts;
    };
    // The first row meets all the conditions; each of the others drops exactly one of them, so
    // each condition is shown to be needed.
    const Case cases[] = {
        {"recording while playing", true, true, true, true},
        {"record switch off", false, true, true, false},
        {"record while playing off", true, false, true, false},
        {"the viewer not recording", true, true, false, false},
    };
    useTool(true);
    QVScene* scene = document.getScene();
    const CMTime frame = scene->getFrameDuration();
    // Frames 12, 3 and 7 are all different, so a range that was restarted cannot be mistaken for
    // one left alone.
    const CMTime now = CMTimeMultiply(frame, 12);
    const CMTime start = CMTimeMultiply(frame, 3);
    const CMTime end = CMTimeMultiply(frame, 7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto other = std::make_shared<QVGLViewer>(ui::Rect(0, 0, 800, 600)); // fresh: not recording
        other->setRenderQueueEnabled(false);
        other->setDocument(&document);
        other->setViewerState(state());
        scene->getSettings().setAnimateFlag(c.animate);
        if (c.recordWhilePlaying)
            scene->setFlag(QVScene::kFlagRecordWhilePlaying);
        else
            scene->resetFlag(QVScene::kFlagRecordWhilePlaying);
        scene->setCurrentTime(now);
        if (c.recording)
            other->setupChannelsForRecordingAtTime(now, true);
        // Set after the channels were prepared for recording, so that frames 3 and 7 are what the
        // press finds whatever the preparation did to the range.
        other->setRecordTimes(start, end);
        other->setCurrentTool(std::make_shared<FakeTool>(log, true), false);
        other->mouseDown(event(ui::EventType::leftMouseDown));
        // Both ends go to frame 12, so a restarted range begins empty.
        EXPECT_EQ(CMTimeCompare(other->getStartRecordTime(), c.restarts ? now : start), 0);
        EXPECT_EQ(CMTimeCompare(other->getEndRecordTime(), c.restarts ? now : end), 0);
        other->mouseUp(event(ui::EventType::leftMouseUp));
    }
    scene->getSettings().setAnimateFlag(false);
    scene->resetFlag(QVScene::kFlagRecordWhilePlaying);
}

TEST_F(ViewerEventTest, WhileExposeIsOpenTheControlsAreNotDrawnButTheOverlaysAre)
{
    addOverlay("low", -300);
    addOverlay("top", 200);
    addControl("ctl", 0);
    // Drawn once without expose as a reference: the control sits between the two overlays, which
    // shows that its later absence is due to expose.
    viewer->drawOnScreenControls(false);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"low draw", "ctl draw", "top draw"}));
    // An overlay made by the expose component opens expose.
    auto expose = std::make_unique<FakeOverlay>("expose", 1000, log);
    // The identifier opens expose, not the fake's name. Its order of 1000 puts it after "top" in
    // the drawing.
    viewer->addOverlayWithPriority(std::move(expose), QVGLViewerOSC::overlayComponentIDOf("QVExposeOverlay"));
    ASSERT_TRUE(viewer->exposeIsEnabled()) << "the expose overlay's component identifier is not registered";
    log.lines.clear();
    viewer->drawOnScreenControls(false);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"low draw", "top draw", "expose draw"}));
}

// Sends the same right press twice, with the floating HUD first tracking the mouse and then not.
// The first must leave no trace in the viewer, neither its right-button flag nor a message to the
// control.
TEST_F(ViewerEventTest, ARightPressTheFloatingHUDIsTrackingIsTheHUDs)
{
    rt::UserDefaults hudDefaults{""};
    auto hud = std::make_unique<QVHUDManager>(application, &hudDefaults);
    // Constructing the manager makes it the shared instance, and that is where the viewer has to
    // find it.
    ASSERT_EQ(QVHUDManager::instance(), hud.get());
    useTool(true);
    addControl("ctl", 3);
    hud->setIsMouseDown(true);
    viewer->rightMouseDown(event(ui::EventType::rightMouseDown));
    EXPECT_FALSE(viewer->isRightMouseDown());
    EXPECT_EQ(log.count("ctl right down"), 0);
    // With the HUD no longer tracking, the same event has to reach the control, so the zero count
    // above was the HUD's doing.
    hud->setIsMouseDown(false);
    viewer->rightMouseDown(event(ui::EventType::rightMouseDown));
    EXPECT_TRUE(viewer->isRightMouseDown());
    EXPECT_EQ(log.count("ctl right down"), 1);
    // Ends the gesture, so that the viewer is not torn down with its right button still marked as
    // down.
    viewer->rightMouseUp(event(ui::EventType::rightMouseUp));
}

TEST_F(ViewerEventTest, TheContextMenusShowTheKeysOfTheirCommands)
{
    WGCommandsController commands;
    commands.addCommand(WGCommand{"x", ui::kCommandKeyMask, "cut:", "", 0});
    commands.addCommand(WGCommand{"a", ui::kCommandKeyMask, "selectAll:", "", 0});
    // Set before the menus are asked for, because their items take their keys from this
    // controller.
    WGCommandsController::setSharedController(&commands);
    auto keyOf = [](ui::Menu& menu, const std::string& command) {
        for (const auto& item : menu.items())
            if (item->command() == command)
                return item->keyEquivalent();
        // Differs from the empty string, so an item that is missing cannot pass for one that has
        // no key.
        return std::string("(no item)");
    };
    EXPECT_EQ(keyOf(viewer->objectContextMenu(), "cut:"), "x");
    EXPECT_EQ(keyOf(viewer->nonObjectContextMenu(), "selectAll:"), "a");
    EXPECT_EQ(keyOf(viewer->objectContextMenu(), "copy:"), "") << "a command without a key shows none";
    // The controller is a local object, so the shared pointer to it is cleared before it goes out
    // of scope.
    WGCommandsController::setSharedController(nullptr);
}

// Lets the pointer move while a quick switch is in force without telling the viewer, then undoes
// the switch. The hit has to come from the pointer's present place and not from the last event.
TEST_F(ViewerEventTest, TheHitCheckAfterAQuickSwitchLooksWhereThePointerIsNow)
{
    useTool(true);
    // The control lies only under the right half of the view.
    class HalfControl : public FakeControl {
    public:
        using FakeControl::FakeControl;
        // Answers by position, unlike the other fakes: part 3 for x above 400 and 0 up to and
        // including 400.
        std::int32_t hitCheck(const ui::Event& e) override { return _activePart = e.locationInWindow.x > 400 ? 3 : 0; }
    };
    auto control = std::make_unique<HalfControl>("half", log);
    HKOnScreenControl* half = control.get();
    viewer->addOnScreenControl(std::move(control));
    viewer->mouseMoved(event(ui::EventType::mouseMoved, 100, 300)); // last seen on the left
    EXPECT_EQ(viewer->hitControl(), nullptr);
    // A press with the space bar held engages another tool for a while; the one in use before
    // becomes lastTool().
    application.setSpaceDown(true);
    viewer->mouseDown(event(ui::EventType::leftMouseDown, 100, 300)); // engages the pan tool
    viewer->mouseUp(event(ui::EventType::leftMouseUp, 100, 300));
    application.setSpaceDown(false);
    ASSERT_NE(viewer->lastTool(), nullptr) << "the press with the space bar held switched tools";
    // The pointer has moved over the control without a move reaching the view.
    backend.setPointerLocation(ui::Point{window.frame().minX() + 600, window.frame().minY() + 300});
    // The backend's pointer is at screen x 100 + 600 = 700, which is 600 in the window and over
    // the control, while the last event was at 100.
    viewer->undoQuickSwitchToTool();
    EXPECT_EQ(viewer->hitControl(), half);
}

TEST_F(ViewerEventTest, AControlClickIsARightButtonGestureToItsEnd)
{
    useTool(true);
    // A left press with Control held. The viewer turns it into a right press, so the tool's right
    // button handler gets it and the left button flag stays down.
    viewer->mouseDown(event(ui::EventType::leftMouseDown, 400, 300, 1, ui::kControlKeyMask));
    EXPECT_EQ(log.count("tool right down"), 1);
    EXPECT_FALSE(viewer->isMouseDown());
    EXPECT_TRUE(viewer->isRightMouseDown());
    viewer->mouseDragged(event(ui::EventType::leftMouseDragged, 410, 300, 1, ui::kControlKeyMask));
    // Released without Control: the gesture keeps the kind it had at the press, so letting go of
    // the key early still ends a right gesture.
    viewer->mouseUp(event(ui::EventType::leftMouseUp, 410, 300, 1));
    EXPECT_FALSE(viewer->isRightMouseDown());
    EXPECT_EQ(log.count("tool down"), 0);
    // The drag too was kept from the tool's left button handler, so no half of a left gesture
    // reaches it.
    EXPECT_EQ(log.count("tool dragged"), 0);
    // The next plain press is a left press again.
    viewer->mouseDown(event(ui::EventType::leftMouseDown));
    EXPECT_EQ(log.count("tool down"), 1);
    viewer->mouseUp(event(ui::EventType::leftMouseUp));
}

TEST_F(ViewerEventTest, TheMouseFlagsAndTheTwoContextMenusCanBeSetFromOutside)
{
    struct FlagCase {
        bool down;
        bool rightDown;
    };
    // All four combinations of the two flags, so that a clear touching the other flag would show
    // in at least one of them.
    for (const FlagCase& c : {FlagCase{true, false}, FlagCase{false, true}, FlagCase{true, true}, FlagCase{false, false}}) {
        viewer->setIsMouseDown(c.down);
        viewer->setIsRightMouseDown(c.rightDown);
        EXPECT_EQ(viewer->isMouseDown(), c.down);
        EXPECT_EQ(viewer->isRightMouseDown(), c.rightDown);
        // Each clear puts down its own flag only.
        viewer->clearIsMouseDown();
        EXPECT_FALSE(viewer->isMouseDown());
        EXPECT_EQ(viewer->isRightMouseDown(), c.rightDown);
        // Puts the left flag back as the case has it, so that the second clear is checked from the
        // same start as the first.
        viewer->setIsMouseDown(c.down);
        viewer->clearIsRightMouseDown();
        EXPECT_EQ(viewer->isMouseDown(), c.down);
        EXPECT_FALSE(viewer->isRightMouseDown());
    }

    // A menu set replaces the built one; clearing it builds the viewer's own
    // again when next asked for.
    const std::string builtObject = viewer->objectContextMenu().title();
    // Only the titles are kept, since the built menus may be replaced by the ones set below.
    const std::string builtCanvas = viewer->nonObjectContextMenu().title();
    auto objectMenu = std::make_shared<ui::Menu>("Mine");
    auto canvasMenu = std::make_shared<ui::Menu>("Canvas Mine");
    viewer->setObjectContextMenu(objectMenu);
    viewer->setNonObjectContextMenu(canvasMenu);
    // Compares addresses: the viewer has to hand out the very menu it was given, not a copy.
    EXPECT_EQ(&viewer->objectContextMenu(), objectMenu.get());
    EXPECT_EQ(&viewer->nonObjectContextMenu(), canvasMenu.get());
    viewer->setObjectContextMenu(nullptr);
    viewer->setNonObjectContextMenu(nullptr);
    EXPECT_NE(&viewer->objectContextMenu(), objectMenu.get());
    EXPECT_EQ(viewer->objectContextMenu().title(), builtObject);
    EXPECT_EQ(viewer->nonObjectContextMenu().title(), builtCanvas);
}

TEST_F(ViewerEventTest, ACommandKeyEndsTheRovingTipAndGoesOnToTheMenu)
{
    // Its address only serves to identify who started the tip.
    int owner = 0;
    struct Case {
        const char* what;
        bool tipUp;
        ui::ModifierFlags flags;
        bool tipAfter;
    } cases[] = {
        {"Command with the tip up", true, ui::kCommandKeyMask, false},
        {"Control with the tip up", true, ui::kControlKeyMask, false},
        {"a plain key leaves the tip", true, 0, true},
        {"Command without a tip", false, ui::kCommandKeyMask, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.tipUp)
            QVHUDRovingTip::startTip(0, &owner);
        // Checks the start of the case: a tip left over from an earlier case would make the one
        // without a tip meaningless.
        ASSERT_EQ(QVHUDRovingTip::isTipUp(), c.tipUp);
        ui::Event e;
        e.type = ui::EventType::keyDown;
        e.characters = e.charactersIgnoringModifiers = "k";
        e.modifierFlags = c.flags;
        // Keys with a modifier go to performKeyEquivalent directly, which must answer false so
        // that the menu still gets its turn. The plain key goes through the window in the ordinary
        // way.
        if (c.flags)
            EXPECT_FALSE(viewer->performKeyEquivalent(e)) << "the viewer takes no key itself";
        else
            window.sendEvent(e);
        EXPECT_EQ(QVHUDRovingTip::isTipUp(), c.tipAfter);
        // The plain-key case leaves its tip up, so it is ended here before the next one.
        QVHUDRovingTip::endTip();
    }
    // Through the window: a Command key reaches the viewer before the menu.
    QVHUDRovingTip::startTip(0, &owner);
    ui::Event e;
    e.type = ui::EventType::keyDown;
    e.characters = e.charactersIgnoringModifiers = "k";
    e.modifierFlags = ui::kCommandKeyMask;
    window.sendEvent(e);
    EXPECT_FALSE(QVHUDRovingTip::isTipUp());
}

// Sends the same key twice, during a drag and after it, with a sink as the next responder to see
// what the viewer lets through.
TEST_F(ViewerEventTest, ForwardDeleteWhileDraggingIsDroppedAndReachesTheNextResponderOtherwise)
{
    useTool(true);
    KeySink sink;
    // Keys the viewer does not use go on to its next responder, so the sink takes that place.
    viewer->setNextResponder(&sink);
    ui::Event del = event(ui::EventType::keyDown);
    // The private-use character that stands for forward delete in the platform's key events.
    del.characters = ui::utf8(0xF728);
    viewer->mouseDown(event(ui::EventType::leftMouseDown));
    // The left button is down, so the key is swallowed and not passed on; deleting now would take
    // away what is being dragged.
    viewer->keyDown(del);
    EXPECT_TRUE(sink.keys.empty());
    viewer->mouseUp(event(ui::EventType::leftMouseUp));
    viewer->keyDown(del);
    ASSERT_EQ(sink.keys.size(), 1u);
    EXPECT_EQ(sink.keys[0], ui::utf8(0xF728));
}

TEST_F(ViewerEventTest, UpdatingSelectionInControlsWithNoControlsAnswersNo)
{
    EXPECT_FALSE(viewer->updateSelectionInOSC(nullptr, 0, 0, 1, 1));
    EXPECT_FALSE(viewer->acceptPassiveOSCEvent(event(ui::EventType::mouseMoved)));
}

TEST_F(ViewerEventTest, ThePanToolMovesThePanByTheDrag)
{
    viewer->setCurrentToolID(QVToolClassID("QVPanTool"));
    ASSERT_NE(dynamic_cast<QVPanTool*>(viewer->currentTool()), nullptr);
    const double x = viewer->getPanX(), y = viewer->getPanY();
    viewer->mouseDown(event(ui::EventType::leftMouseDown, 400, 300));
    // Part of the way only: +30 across and, as y falls from 300 to 280, +20 up.
    viewer->mouseDragged(event(ui::EventType::leftMouseDragged, 430, 280));
    // The release moves the pan as well. From the press it is 450 - 400 = 50 across and 300 - 250
    // = 50 up, more than the drag alone had given.
    viewer->mouseUp(event(ui::EventType::leftMouseUp, 450, 250));
    // Window y grows downwards, view pixels upwards.
    EXPECT_DOUBLE_EQ(viewer->getPanX(), x + 50);
    EXPECT_DOUBLE_EQ(viewer->getPanY(), y + 50);
}

TEST_F(ViewerEventTest, TheMagnifyToolDoublesTheZoomAboutTheClickAndOptionZoomsOut)
{
    viewer->setCurrentToolID(QVToolClassID("QVMagnifyTool"));
    auto* tool = dynamic_cast<QVMagnifyTool*>(viewer->currentTool());
    ASSERT_NE(tool, nullptr);
    // The film point under the place that will be clicked, in view pixels; window y 200 is 600 -
    // 200 = 400 there.
    const KWVector2<float> before = viewer->viewToFilmCoords(600, 400);
    viewer->mouseDown(event(ui::EventType::leftMouseDown, 600, 200)); // view (600, 400)
    viewer->mouseUp(event(ui::EventType::leftMouseUp, 600, 200));
    // SetUp left the zoom at 1, and one click doubles it.
    EXPECT_DOUBLE_EQ(viewer->getZoom(), 2.0);
    // The point clicked stays under the pointer (within a pixel of the new zoom).
    const KWVector2<float> after = viewer->viewToFilmCoords(600, 400);
    // At zoom 2 one view pixel covers half a film unit, hence the 0.5; the small addition allows
    // for float rounding.
    EXPECT_NEAR(after.x, before.x, 0.5f + 1e-3f);
    EXPECT_NEAR(after.y, before.y, 0.5f + 1e-3f);

    const KWVector2<float> middle = viewer->viewToFilmCoords(400, 300);
    viewer->mouseDown(event(ui::EventType::leftMouseDown, 400, 300, 1, ui::kOptionKeyMask));
    viewer->mouseUp(event(ui::EventType::leftMouseUp, 400, 300, 1, ui::kOptionKeyMask));
    // Option halves the zoom, so a click each way ends where it began.
    EXPECT_DOUBLE_EQ(viewer->getZoom(), 1.0);
    const KWVector2<float> still = viewer->viewToFilmCoords(400, 300);
    // The tolerance is again one view pixel, which is a whole film unit now that the zoom is 1.
    EXPECT_NEAR(still.x, middle.x, 1.0f + 1e-3f);
    EXPECT_NEAR(still.y, middle.y, 1.0f + 1e-3f);

    // Space-bar mode reached with Option held zooms out; the direction then
    // follows Option alone.
    tool->setSpacebarMode(true, true);
    EXPECT_TRUE(tool->zoomsOut());
    // Option is still held, so the direction does not change, and the answer is false.
    EXPECT_FALSE(tool->oscFlagsChanged(event(ui::EventType::flagsChanged, 400, 300, 0, ui::kOptionKeyMask)));
    EXPECT_TRUE(tool->zoomsOut());
    // Option is let go: the direction turns to zooming in, and the true answer reports that
    // change.
    EXPECT_TRUE(tool->oscFlagsChanged(event(ui::EventType::flagsChanged, 400, 300, 0, 0)));
    EXPECT_FALSE(tool->zoomsOut());
    // A known start, so that the halving to 0.5 below can be read off directly.
    viewer->setZoom(1.0);
    viewer->mouseDown(event(ui::EventType::leftMouseDown, 400, 300, 1, ui::kCommandKeyMask | ui::kOptionKeyMask));
    viewer->mouseUp(event(ui::EventType::leftMouseUp, 400, 300, 1, ui::kCommandKeyMask | ui::kOptionKeyMask));
    EXPECT_DOUBLE_EQ(viewer->getZoom(), 0.5) << "Option-Command click in space-bar mode zooms out";
}

TEST_F(ViewerEventTest, JoiningAWindowMakesTheEditToolAndTheTransformClassCurrent)
{
    viewer->removeFromSuperview();
    window.contentView()->addSubview(viewer);
    // Checked by type: the real edit tool has to be made here, not merely some tool.
    EXPECT_NE(dynamic_cast<QVEditTool*>(viewer->currentTool()), nullptr);
    EXPECT_EQ(viewer->currentOSCClass(), KWUUID(0xBC2913EEu, 0x0E1011D7u, 0x88CC0003u, 0x93670732u));
    // The edit tool nudges the selection (empty here); a nudge of nothing answers NO.
    auto* edit = dynamic_cast<QVEditTool*>(viewer->currentTool());
    ASSERT_NE(edit, nullptr);
    // Answers true although the selection is empty; it is the size of the step that decides, as
    // the last check of the test shows.
    EXPECT_TRUE(edit->nudgeUp());
    EXPECT_TRUE(edit->nudgeRight(true));
    // Zero and 5e-8 are too small to count as a step, so nothing is done and the answer is false.
    EXPECT_FALSE(edit->nudgeX(0.0, 5e-8));
}

TEST_F(ViewerEventTest, JoiningAWindowMakesTheRegisteredOverlaysOfTheStatesOptions)
{
    viewer->removeFromSuperview();
    // Leaving the window empties the list, so whatever is found after joining again was made by
    // that join.
    EXPECT_TRUE(viewer->overlays().empty());
    // The pixel bounds serve as the reference for the available bounds with and without the
    // rulers.
    const KWRect<double> all = viewer->getPixelBounds();
    // Guides, smart guides, rulers and safe zones, as samples/hello keeps its first viewer.
    state()->setOverlayOptions((1u << 2) | (1u << 3) | (1u << 4) | (1u << 5));
    window.contentView()->addSubview(viewer);
    // The drop zones are always open in a viewer of a window.
    ASSERT_NE(viewer->getDropZonesOverlay(), nullptr);
    viewer->disableDropZones();
    // So is the camera options overlay (it draws only for 3D scenes).
    ASSERT_NE(viewer->overlayWithComponentID(QVGLViewerOSC::overlayComponentIDOf("QVCameraOptionsOverlay")), nullptr);
    viewer->setOverlayOption(8, false);
    const std::vector<QVOverlay*> list = viewer->overlays();
    // One overlay for each of the options 2 to 5, now that the two opened without an option have
    // been closed.
    ASSERT_EQ(list.size(), 4u);
    // Starts at 1 and compares each overlay with the one before it; equal orders are allowed.
    for (std::size_t i = 1; i < list.size(); ++i)
        EXPECT_LE(list[i - 1]->getDrawingOrder(), list[i]->getDrawingOrder()) << i;
    for (const char* kind : {"QVGuidesOverlay", "QVSmartGuidesOverlay", "QVRulersOverlay", "QVSafeZonesOverlay"})
        EXPECT_NE(viewer->overlayWithComponentID(QVGLViewerOSC::overlayComponentIDOf(kind)), nullptr) << kind;
    EXPECT_NE(dynamic_cast<QVRulersOverlay*>(viewer->rulers()), nullptr);
    EXPECT_EQ(viewer->rulers(), QVRulersOverlay::of(viewer.get()));

    // The available bounds leave out the rulers (top and left by default,
    // 16 thick; the single viewer's left edge one pixel in)...
    const KWRect<double> inside = viewer->availableBounds();
    // The left ruler takes 16 less the one pixel by which the view's edge is already in, so 15.
    EXPECT_EQ(inside.x, all.x + 15);
    // The bottom edge stays where it is; pixels count upwards, so the top ruler shortens the far
    // edge and does not move y.
    EXPECT_EQ(inside.y, all.y);
    EXPECT_EQ(inside.x + inside.width, all.x + all.width);
    EXPECT_EQ(inside.y + inside.height, all.y + all.height - 16);
    // ... and are the pixel bounds without them.
    viewer->setOverlayOption(4, false);
    EXPECT_EQ(viewer->rulers(), nullptr);
    const KWRect<double> whole = viewer->availableBounds();
    EXPECT_EQ(whole.x, all.x);
    EXPECT_EQ(whole.y, all.y);
    EXPECT_EQ(whole.width, all.width);
    EXPECT_EQ(whole.height, all.height);
    // Guides, smart guides and safe zones are left; turning the rulers off removed no other
    // overlay.
    EXPECT_EQ(viewer->overlays().size(), 3u);
}

// Puts one guide at 100 and asks for corrections through the view delegate, the interface that
// controls use. Snapping has to be on and started before the checks, and ending it empties the
// engine again.
TEST_F(ViewerEventTest, MovesSnapToTheGuidesThroughTheViewersSnappingEngine)
{
    document.getScene()->getGuides().insert(QVGuide(100.0f, true));
    state()->setOSCOptions(30); // overlays shown
    viewer->setOverlayOption(2, true);
    ASSERT_EQ(viewer->overlays().size(), 1u);
    HKViewDelegate* view = viewer.get();
    viewer->snaps()->setSnapping(true);
    EXPECT_TRUE(view->isSnapping());
    // The snapping switch is kept as bit 16 of the viewer state's overlay options, so the engine
    // and the menu read the same setting.
    EXPECT_NE(state()->getOverlayOptions() & (1u << 16), 0u);
    view->startSnappingWithSelectedOnly(false);
    // Starting is what collects the guides into the engine; without entries the checks below would
    // have nothing to snap to.
    EXPECT_TRUE(viewer->snaps()->hasEntries());
    // A rectangle whose left edge is 4 from the guide: moved onto it.
    double dx = 0, dy = 0;
    // The left edge at 96 is the nearest to the guide, so dx is 100 - 96 = 4, and with no guide
    // for y dy stays 0. The results are offsets to add, not new positions.
    view->checkSnapsFor(96, 0, 40, 10, dx, dy, false);
    EXPECT_DOUBLE_EQ(dx, 4);
    EXPECT_DOUBLE_EQ(dy, 0);
    // A point 3 past it.
    dx = 0;
    view->checkSnapsForX(103, 0, dx, dy, false);
    // 100 - 103 = -3: the offset is signed, so a point past the guide is pulled back.
    EXPECT_DOUBLE_EQ(dx, -3);
    view->dismissSnaps();
    view->endSnapping();
    EXPECT_FALSE(viewer->snaps()->hasEntries());
    // The menu's switch goes through the viewer state.
    viewer->toggleSnapping();
    // The toggle turns off the same switch that setSnapping(true) had turned on, as bit 16 below
    // confirms.
    EXPECT_FALSE(view->isSnapping());
    EXPECT_EQ(state()->getOverlayOptions() & (1u << 16), 0u);
}

// Clicks the debug window's box on and off with two viewers in the window and a third outside,
// which joins between the clicks. The switch has to reach viewers in a window at once and one that
// joins later as it joins.
TEST_F(ViewerEventTest, TheDebugWindowsBoxAddsAndRemovesTheDebugOverlayOnEveryViewerInAWindow)
{
    QVCanvasModule module; // installs the debug window's switch
    QVDebugWindowController debug;
    ASSERT_NE(debug.window(), nullptr);
    ASSERT_NE(debug._debugOverlayButton, nullptr);
    auto second = std::make_shared<QVGLViewer>(ui::Rect(0, 0, 200, 100));
    second->setRenderQueueEnabled(false);
    second->setDocument(&document);
    second->setViewerState(state());
    window.contentView()->addSubview(second);
    // Made but not yet in a window, so the first click has to pass it by.
    auto outside = std::make_shared<QVGLViewer>(ui::Rect(0, 0, 200, 100));
    const KWUUID id = QVGLViewerOSC::overlayComponentIDOf("QVDebugOverlay");
    ASSERT_FALSE(id.isNull());
    // Counts and does not merely look for one, so that a second debug overlay on the same viewer
    // would fail the test.
    auto debugOverlays = [&](const QVGLViewer& v) {
        int n = 0;
        for (QVOverlay* o : v.overlays())
            n += dynamic_cast<QVDebugOverlay*>(o) != nullptr;
        return n;
    };

    debug._debugOverlayButton->performClick(); // on
    EXPECT_EQ(debugOverlays(*viewer), 1);
    EXPECT_EQ(debugOverlays(*second), 1);
    EXPECT_EQ(debugOverlays(*outside), 0);
    // A viewer joining a window while it is on gets one too.
    window.contentView()->addSubview(outside);
    EXPECT_EQ(debugOverlays(*outside), 1);

    debug._debugOverlayButton->performClick(); // off
    EXPECT_EQ(debugOverlays(*viewer), 0);
    EXPECT_EQ(debugOverlays(*second), 0);
    // The third viewer joined after the first click, and switching off reaches it just as it does
    // the other two.
    EXPECT_EQ(debugOverlays(*outside), 0);
    second->removeFromSuperview();
    outside->removeFromSuperview();
    // The switch is static and would outlast this test's module and window, so it is cleared
    // before the next test.
    QVDebugWindowController::setDebugOverlaySwitch(nullptr);
}

} // namespace qvglvieweroverlays_test

namespace qvglvieweroverlays_test {

TEST(QVOSCRoundingTest, CornersRoundToWholePixelsAndHalfWayRoundsUp)
{
    // Halves go up and not away from zero: 10.5 gives 11, but -0.5 gives 0. A value a hair below
    // the half, 10.4999999, counts as the half and gives 11 too, which plain rounding would make
    // 10.
    const std::pair<double, double> cases[] = {{10.4, 10}, {10.5, 11}, {10.4999999, 11}, {-0.5, 0}, {-1.6, -2}, {3.0, 3}};
    for (const auto& [v, want] : cases)
        EXPECT_EQ(QVOSCRoundToPixel(v), want) << v;
}

} // namespace qvglvieweroverlays_test
