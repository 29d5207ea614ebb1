// The canvas's 3D overlays on an 800 x 600 offscreen viewer over a 1920 x
// 1080 scene: the camera strip's menu, icon states and modifier map, the
// compass's buffer sizes, hidden arrows, re-render decisions and
// animations, the inset preview's size, camera choice and one-at-a-time
// rendering, the camera and light overlays' lists and drags, and the
// out-of-gamut option.

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QV360Camera.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVLight.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneCamera.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVNBBuilderJob.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Viewer/QVCameraOptionsOverlay.h>
#include <Talvex/Viewer/QVCameraOverlay.h>
#include <Talvex/Viewer/QVCompassOverlay.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Talvex/Viewer/QVInsetViewOverlay.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/Viewer/QVLightOverlay.h>
#include <Talvex/Viewer/QVOutOfGamutOverlay.h>
#include <Talvex/Viewer/Tools/QVCameraTool.h>

#include <Vantrix/VxCamera.h>

#include <kernwell/KWException.h>
#include <handlewick/HKMultiResMultiPartTexture.h>
#include <handlewick/HKMultiResStringTexture.h>
#include <handlewick/HKMultiResTexture.h>

#include <ui/Event.h>
#include <ui/Menu.h>
#include <widgetry/WGCommandsController.h>

#include "Tools/ViewerToolFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qvcanvas3doverlays_test {

// A flat copy of the four menu item fields the tests compare, so that an expected menu can be
// written as a braced list. A separator becomes "-" with empty fields, the same value the expected
// lists spell out.
struct Row {
    std::string title; // "-" for a separator
    std::string command;
    long tag;
    // True only for the state on; every other control state reads as false.
    bool on;
};

// Keeps the menu's own order, so a comparison of the result checks the place of each item as well
// as its contents.
std::vector<Row> rowsOf(const ui::Menu& menu)
{
    std::vector<Row> rows;
    for (const auto& item : menu.items()) {
        if (item->isSeparator())
            rows.push_back({"-", "", 0, false});
        else
            rows.push_back({item->title(), item->command(), item->tag(), item->state() == ui::ControlState::on});
    }
    return rows;
}

// The size check is an ASSERT, which returns from this helper before the loop could index past the
// end of the shorter list. It does not end the calling test: that goes on with its next menu after
// the failure is recorded.
void expectRows(const std::vector<Row>& got, const std::vector<Row>& want, const char* what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].title, want[i].title) << what << " item " << i;
        EXPECT_EQ(got[i].command, want[i].command) << what << " item " << i;
        EXPECT_EQ(got[i].tag, want[i].tag) << what << " item " << i;
        EXPECT_EQ(got[i].on, want[i].on) << what << " item " << i;
    }
}

/// Two cameras (the second disabled) and a light in the viewer's scene.
class Canvas3DOverlaysTest : public viewertooltest::ViewerToolFixture {
protected:
    // The base class comes first because the lines below it already use its document, viewer,
    // state and camera.
    void SetUp() override
    {
        ViewerToolFixture::SetUp();
        QVScene* scene = document.getScene();
        // The nodes are handed to the scene. The fixture keeps plain pointers only to reach them
        // from the tests, and no test deletes them.
        cameraA = new QVCamera(nullptr, "Camera A", 0);
        scene->addRootNodeBefore(cameraA, nullptr);
        cameraB = new QVCamera(nullptr, "Camera B", 0);
        scene->addRootNodeBefore(cameraB, nullptr);
        // The argument is not the disabled flag itself: after this call Camera B counts as
        // disabled, and the perspective menu is expected to leave it out.
        cameraB->disable(false);
        light = new QVLight(nullptr, "Light", 0);
        scene->addRootNodeBefore(light, nullptr);
        scene->has3DObjects(true);
        // Type 1 is the perspective view, and the current camera is the fixture's own rather than
        // a scene node. A test that looks through a scene camera therefore sets the current camera
        // itself.
        state()->setCameraType(1);
        state()->setCurrentCamera(KWPtr<VxCamera>(camera));
        // Option n is bit n of this mask, as option 17 later shows up as 0x20000. 0x8000 is bit 15
        // alone, so the options the tests switch on themselves (9, 10, 14 and 17) start with their
        // bits clear.
        state()->setOverlayOptions(0x8000);
    }
    // Finds the first overlay in the viewer's list whose dynamic type is T or derives from it, and
    // gives null when there is none. The viewer's list keeps the overlay: once its option is
    // switched off, a pointer got here must not be used again.
    template <class T>
    T* overlay()
    {
        for (QVOverlay* o : viewer->overlays())
            if (auto* t = dynamic_cast<T*>(o))
                return t;
        return nullptr;
    }
    /// The standard part of every camera menu, after the scene's cameras.
    std::vector<Row> viewsAndActions(long current) const
    {
        std::vector<Row> rows{{"-", "", 0, false}};
        // The tags are not in rising order: the menu goes perspective, front, back, left, right,
        // top, bottom, which is 1, 6, 7, 2, 3, 4, 5. Since expectRows compares by position,
        // sorting this table by tag would break every menu check that uses it.
        const std::pair<const char*, long> views[] = {
            {"Perspective Camera Name", 1}, {"Front Camera Name", 6}, {"Back Camera Name", 7}, {"Left Camera Name", 2},
            {"Right Camera Name", 3},       {"Top Camera Name", 4},   {"Bottom Camera Name", 5}};
        // A view is on only when its tag equals the current camera type. With 1 that is the
        // perspective row; with 0 or a scene camera's instance ID no row here matches, because the
        // on state then belongs to an item further up the menu.
        for (const auto& [key, tag] : views)
            rows.push_back({QVLocalizedUTF8(key), "selectCamera:", tag, tag == current});
        rows.push_back({"-", "", 0, false});
        rows.push_back({QVLocalizedUTF8("Reset Camera"), "resetCamera:", 0, false});
        return rows;
    }
    // Kept apart from viewsAndActions because the "select current" entry, when offered, comes
    // between the reset item and these three.
    static std::vector<Row> fitFrameFocus()
    {
        return {{QVLocalizedUTF8("Fit Objects Name"), "frameAll:", 0, false},
                {QVLocalizedUTF8("Frame Object Name"), "frameObject:", 0, false},
                {QVLocalizedUTF8("Focus Object Name"), "focusOnObject:", 0, false}};
    }
    QVCamera* cameraA = nullptr;
    QVCamera* cameraB = nullptr;
    QVLight* light = nullptr;
};

TEST_F(Canvas3DOverlaysTest, TheCameraMenuListsTheEnabledCamerasTheViewsAndTheActions)
{
    // A selectCamera: tag carries either a small number for a fixed view or the instance ID of a
    // scene camera. The two asserts below make sure that the IDs start at 10000, well clear of the
    // view tags, so that a tag has one meaning.
    const long a = static_cast<long>(cameraA->getInstanceID());
    const long b = static_cast<long>(cameraB->getInstanceID());
    ASSERT_GE(a, 10000);
    ASSERT_GE(b, 10000);

    // The perspective view: the disabled camera is not listed.
    {
        std::vector<Row> want{{QVLocalizedUTF8("Active Camera Name"), "selectCamera:", 0, false}, {"Camera A", "selectCamera:", a, false}};
        for (const Row& r : viewsAndActions(1))
            want.push_back(r);
        for (const Row& r : fitFrameFocus())
            want.push_back(r);
        expectRows(rowsOf(*QVCameraOptionsOverlay::newCameraPickerMenuForViewer(viewer.get())), want, "perspective");
    }
    // Looking through the disabled camera: it comes once, by the state's
    // name, with the on state, and "select current" is offered.
    {
        // The camera type holds the instance ID of the camera looked through, and the name is set
        // beside it because the menu takes the title of a disabled camera from the state. The
        // scene's list of enabled cameras would not supply Camera B.
        state()->setCameraType(static_cast<QVViewCameraType>(b));
        state()->setCameraName(KWString("Camera B"));
        std::vector<Row> want{{QVLocalizedUTF8("Active Camera Name"), "selectCamera:", 0, false},
                              {"Camera A", "selectCamera:", a, false},
                              {"Camera B", "selectCamera:", b, true}};
        for (const Row& r : viewsAndActions(b))
            want.push_back(r);
        // The title is the localized prefix directly followed by the camera's name, with nothing
        // put between them here. The same name is used as in the state.
        want.push_back({QVLocalizedUTF8("Select Current Camera Name") + "Camera B", "selectCurrentCamera:", 0, false});
        for (const Row& r : fitFrameFocus())
            want.push_back(r);
        expectRows(rowsOf(*QVCameraOptionsOverlay::newCameraPickerMenuForViewer(viewer.get())), want, "stale camera");
    }
    // A 360 project on the active camera: the three headset entries.
    {
        // With type 0 the first row is on, and the Camera A row stays off although the state
        // carries its name: the on state follows the tag and not the title.
        document.getScene()->getSettings().project360Mode = 1;
        state()->setCameraType(0);
        state()->setCameraName(KWString("Camera A"));
        std::vector<Row> want{{QVLocalizedUTF8("Active Camera Name"), "selectCamera:", 0, true},
                              {"Camera A", "selectCamera:", a, false},
                              {"-", "", 0, false},
                              {QVLocalizedUTF8("360 Freelook Camera Name"), "selectCamera:", 10, false},
                              {QVLocalizedUTF8("360 Camera Name"), "selectCamera:", 9, false},
                              {QVLocalizedUTF8("Mirror HMD Toggle"), "mirrorHMD:", 8, false}};
        // These rows open with a separator of their own, so the headset entries stand between two
        // separators.
        for (const Row& r : viewsAndActions(0))
            want.push_back(r);
        want.push_back({QVLocalizedUTF8("Select Current Camera Name") + "Camera A", "selectCurrentCamera:", 0, false});
        for (const Row& r : fitFrameFocus())
            want.push_back(r);
        expectRows(rowsOf(*QVCameraOptionsOverlay::newCameraPickerMenuForViewer(viewer.get())), want, "360");
    }
    // Every item goes along the responder chain (no target of its own).
    const std::shared_ptr<ui::Menu> menu = QVCameraOptionsOverlay::newCameraPickerMenuForViewer(viewer.get());
    // A null target is what lets the action travel along the responder chain. The check runs on
    // the 360 menu, since the project mode and camera type set in the last block still hold, so
    // the headset entries are covered too.
    for (const auto& item : menu->items()) {
        if (!item->isSeparator()) {
            EXPECT_EQ(item->target(), nullptr) << item->title();
        }
    }
}

TEST_F(Canvas3DOverlaysTest, TheCameraMenuShowsTheKeysTheCommandTableBinds)
{
    // A table of our own: "4" picks the top view, Control-R resets, and a
    // binding of selectCamera: with a tag no item has shows nowhere.
    WGCommandsController table;
    // Each entry gives the key, its modifiers, the command and, last, the tag. An item takes a key
    // only when both command and tag match, which matters for selectCamera: because many items
    // share that command.
    table.addCommand({"4", 0, "selectCamera:", "", 4});
    table.addCommand({"r", ui::kControlKeyMask, "resetCamera:", "", 0});
    table.addCommand({"9", 0, "selectCamera:", "", 777});
    // The shared controller points at a local object here, so it has to be put back to null before
    // the test ends. The menu is built between the two calls and checked after the second one,
    // which means the items must hold their keys themselves.
    WGCommandsController::setSharedController(&table);
    const std::shared_ptr<ui::Menu> menu = QVCameraOptionsOverlay::newCameraPickerMenuForViewer(viewer.get());
    WGCommandsController::setSharedController(nullptr);
    // Counts the items that were found with their key. Without the count the test would also pass
    // on a menu that lacks the top view or the reset item, as the branches that check them would
    // not run.
    int shown = 0;
    for (const auto& item : menu->items()) {
        if (item->isSeparator())
            continue;
        if (item->command() == "selectCamera:" && item->tag() == 4) {
            EXPECT_EQ(item->keyEquivalent(), "4");
            EXPECT_EQ(item->keyEquivalentModifiers(), 0u);
            ++shown;
        } else if (item->command() == "resetCamera:") {
            EXPECT_EQ(item->keyEquivalent(), "r");
            EXPECT_EQ(item->keyEquivalentModifiers(), ui::kControlKeyMask);
            ++shown;
        } else {
            // This branch also covers the binding with tag 777: if it were matched by command
            // alone, "9" would turn up on some other selectCamera: item and fail here.
            EXPECT_EQ(item->keyEquivalent(), "") << item->title();
        }
    }
    EXPECT_EQ(shown, 2);
}

// The refresh takes out the items whose tags are camera IDs and puts the scene's present cameras
// in after the first item. Items with small tags, such as 0 and 1, stay.
TEST_F(Canvas3DOverlaysTest, RefreshingACameraMenuReplacesItsCameraItemsAfterTheFirst)
{
    const long a = static_cast<long>(cameraA->getInstanceID());
    const long b = static_cast<long>(cameraB->getInstanceID());
    ui::Menu menu;
    QVCameraOptionsOverlay::addItemToMenu(menu, "Active", "selectCamera:", 0, viewer.get());
    QVCameraOptionsOverlay::addItemToMenu(menu, "Old camera", "selectCamera:", 10001, viewer.get());
    QVCameraOptionsOverlay::addItemToMenu(menu, "Perspective", "selectCamera:", 1, viewer.get());
    // The second old camera stands behind a view item, so the refresh has to look through the
    // whole menu and not just the run of cameras after the first item.
    QVCameraOptionsOverlay::addItemToMenu(menu, "Another old camera", "selectCamera:", 12345, viewer.get());
    state()->setCameraType(static_cast<QVViewCameraType>(b));
    state()->setCameraName(KWString("Camera B"));
    QVCameraOptionsOverlay::updateCameraMenu(menu, document.getScene(), viewer.get());
    // Camera B is disabled but looked through, so it is listed after the enabled cameras. Its row
    // is expected off here, while the freshly built menu in the test above has it on.
    expectRows(rowsOf(menu),
               {{"Active", "selectCamera:", 0, false},
                {"Camera A", "selectCamera:", a, false},
                {"Camera B", "selectCamera:", b, false},
                {"Perspective", "selectCamera:", 1, false}},
               "refreshed");
    // Without a target the items have no action.
    QVCameraOptionsOverlay::updateCameraMenu(menu, document.getScene(), nullptr);
    // Index 1 is Camera A, the first of the replaced items. The four rows from the refresh above
    // become three: Active, Camera A and Perspective.
    EXPECT_EQ(menu.items()[1]->command(), "");
    EXPECT_EQ(menu.items().size(), 3u); // no state without target: no stale camera either
}

// A target that has no viewer state to read is a programming error: the
// refresh refuses it before touching the menu.
TEST_F(Canvas3DOverlaysTest, RefreshingACameraMenuForATargetWithoutViewerStateIsRefused)
{
    ui::Menu menu;
    QVCameraOptionsOverlay::addItemToMenu(menu, "Active", "selectCamera:", 0, viewer.get());
    QVCameraOptionsOverlay::addItemToMenu(menu, "Old camera", "selectCamera:", 10001, viewer.get());
    // A plain responder is a real target that cannot supply viewer state. That differs from a null
    // target, which the previous test shows to be accepted and to give items without an action.
    ui::Responder stranger;
    try {
        QVCameraOptionsOverlay::updateCameraMenu(menu, document.getScene(), &stranger);
        ADD_FAILURE() << "a target without viewer state is accepted";
    } catch (const KWException& e) {
        // Looks for the message as a part of what(), so that any text the exception class puts
        // around it does not matter.
        EXPECT_NE(std::string(e.what()).find("Error: target does not respond to valid selector for viewer state"),
                  std::string::npos)
            << e.what();
    }
    // An ASSERT, because the next line indexes the second item. The old tag 10001 still being
    // there shows that the refusal came before any item was removed.
    ASSERT_EQ(menu.items().size(), 2u) << "the menu is left as it was";
    EXPECT_EQ(menu.items()[1]->tag(), 10001);
}

TEST_F(Canvas3DOverlaysTest, IconStatesAndTheRightPressModifierMap)
{
    using O = QVCameraOptionsOverlay;
    // Parts are numbered 0x1000 plus the icon, and 0 means none. The hit part is the one the press
    // began on, and the active part is the one under the mouse.
    struct Case {
        int icon;
        bool disabled;
        std::int32_t hit, active;
        bool is360;
        int want;
    };
    // Being disabled wins over everything, through the flag or through 360 for the dolly (0) and
    // the pan (2). Otherwise an icon is pressed when it is both hit and active, and rolled over
    // when it is only active. In the fourth row the press began on icon 0 and the mouse is on icon
    // 2, so icon 2 is merely rolled over.
    const Case cases[] = {
        {0, false, 0, 0, false, O::normal},
        {1, false, 0, 0x1001, false, O::rollover},
        {1, false, 0x1001, 0x1001, false, O::pressed},
        {2, false, 0x1000, 0x1002, false, O::rollover}, // another icon pressed
        {1, true, 0x1001, 0x1001, false, O::disabled},  // an invalid scene camera
        {0, false, 0x1000, 0x1000, true, O::disabled},  // 360: no dolly
        {2, false, 0, 0, true, O::disabled},            // 360: no pan
        {1, false, 0x1001, 0x1001, true, O::pressed},   // 360: orbit works
        {3, false, 0, 0x1003, false, O::rollover},
    };
    for (const Case& c : cases)
        EXPECT_EQ(O::iconState(c.icon, c.disabled, c.hit, c.active, c.is360), c.want)
            << "icon " << c.icon << " hit " << c.hit << " active " << c.active;

    // Command with Option has its own meaning, the dolly, and must not be taken for Command alone,
    // the orbit. Shift neither picks an icon nor spoils a choice: Command with Shift still gives
    // 1.
    const struct {
        ui::ModifierFlags flags;
        int icon;
    } map[] = {{ui::kCommandKeyMask, 1},
               {ui::kCommandKeyMask | ui::kOptionKeyMask, 0},
               {ui::kOptionKeyMask, 2},
               {0, -1},
               {ui::kShiftKeyMask, -1},
               {ui::kCommandKeyMask | ui::kShiftKeyMask, 1}};
    auto* strip = overlay<QVCameraOptionsOverlay>();
    ASSERT_NE(strip, nullptr) << "the camera options overlay is always on";
    for (const auto& m : map) {
        EXPECT_EQ(O::iconForRightPress(m.flags), m.icon);
        // Wherever the press lies.
        const ui::Event e = at(ui::EventType::rightMouseDown, 400, 300, m.flags);
        // The point lies in the middle of the view, away from the strip's icons in the corner, so
        // a part can only come from the modifiers. Option alone, for example, gives 0x1000 + 2 =
        // 0x1002, and a press without a matching modifier gives 0.
        const std::int32_t part = strip->hitCheck(e);
        EXPECT_EQ(part, m.icon < 0 ? 0 : 0x1000 + m.icon) << m.flags;
    }
}

TEST_F(Canvas3DOverlaysTest, TheStripsImagesAreLoadedOnceByIconAndStateAndTheInsetHasItsFrame)
{
    using O = QVCameraOptionsOverlay;
    ASSERT_NE(overlay<O>(), nullptr);
    EXPECT_TRUE(O::assetsLoaded());
    // Icon + 4 × state; the indicator has a normal and a disabled image.
    const struct {
        int icon, state;
        const char* name;
    } names[] = {
        {0, O::normal, "M_Canvas_Dolly3DTool_Normal"},      {1, O::rollover, "M_Canvas_Orbit3DTool_Rollover"},
        {2, O::pressed, "M_Canvas_Pan3DTool_Pressed"},      {0, O::disabled, "M_Canvas_Dolly3DTool_Disabled"},
        {3, O::normal, "M_Canvas_ActiveCameraIndicator_Normal"},
        {3, O::rollover, "M_Canvas_ActiveCameraIndicator_Normal"},
        {3, O::pressed, "M_Canvas_ActiveCameraIndicator_Normal"},
        {3, O::disabled, "M_Canvas_ActiveCameraIndicator_Disabled"},
    };
    for (const auto& n : names)
        EXPECT_EQ(O::viewControlIconName(n.icon, n.state), n.name) << n.icon << " " << n.state;
    // Icon 4 is one past the last, and the answer is an empty name.
    EXPECT_EQ(O::viewControlIconName(4, 0), "");
    for (int state = 0; state < 4; ++state)
        for (int icon = 0; icon < 4; ++icon) {
            const std::shared_ptr<HKMultiResTexture> t = O::viewControlIcon(icon, state);
            ASSERT_NE(t, nullptr) << icon << " " << state;
            EXPECT_EQ(t->width(), 22);
            EXPECT_EQ(t->height(), 22);
            EXPECT_TRUE(t->hasLevel2x());
            // Compares the shared pointers, so the second request has to return the very same
            // texture object and not an equal one.
            EXPECT_EQ(t, O::viewControlIcon(icon, state)) << "loaded once";
        }
    // Compares pixel data, which shows that two states have images of their own. The indicator's
    // states are compared the same way below, since they may be separate texture objects with the
    // same picture.
    EXPECT_NE(O::viewControlIcon(0, O::normal)->level(0).rgba, O::viewControlIcon(0, O::pressed)->level(0).rgba);
    EXPECT_EQ(O::viewControlIcon(3, O::pressed)->level(0).rgba, O::viewControlIcon(3, O::normal)->level(0).rgba)
        << "the indicator pressed is the indicator";
    // The button: a pressed image for state 2, the normal one for the rest.
    for (int state = 0; state < 4; ++state) {
        // The button is made of three parts side by side: a cap 8 wide, a middle 1 wide and
        // another cap 8 wide. The two caps are the 8 + 8 in the width formula further down.
        const std::shared_ptr<HKMultiResMultiPartTexture> b = O::cameraButtonTexture(state);
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(b->isComplete());
        EXPECT_EQ(b->partHeight(0), 20);
        EXPECT_EQ(b->partWidth(0), 8);
        EXPECT_EQ(b->partWidth(1), 1);
        EXPECT_EQ(b->partWidth(2), 8);
    }
    EXPECT_EQ(O::cameraButtonTexture(0), O::cameraButtonTexture(1));
    EXPECT_EQ(O::cameraButtonTexture(0), O::cameraButtonTexture(3));
    EXPECT_NE(O::cameraButtonTexture(0), O::cameraButtonTexture(2));
    // The button fits its label: caps, the label's width and 3 points.
    const QVCameraOptionsOverlay::Layout l = overlay<O>()->layout();
    EXPECT_DOUBLE_EQ(l.button.height, 20);
    // The sum is cut to a whole number, not rounded: a label 50.6 wide gives 50.6 + 19 = 69.6 and
    // so a button 69 wide.
    EXPECT_DOUBLE_EQ(l.button.width, std::trunc(O::cameraNameTexture()->width() + 8 + 8 + 3));
    // Ties the measured texture to the text on the button, so the width checked above belongs to
    // the label in the layout.
    EXPECT_EQ(O::cameraNameTexture()->string(), l.label);
    EXPECT_DOUBLE_EQ(l.icons[0].width, 22);

    // The inset preview's frame: 2 points left, right and top, 5 below.
    viewer->setOverlayOption(10, true);
    auto* inset = overlay<QVInsetViewOverlay>();
    ASSERT_NE(inset, nullptr);
    const HKMultiResMultiPartTexture* frame = inset->border();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->isComplete());
    // The nine parts count row by row from the top left: 1 is the top edge, 3 the left, 5 the
    // right and 7 the bottom.
    EXPECT_EQ(frame->partCount(), 9);
    EXPECT_EQ(frame->partWidth(3), 2);
    EXPECT_EQ(frame->partWidth(5), 2);
    EXPECT_EQ(frame->partHeight(1), 2);
    EXPECT_EQ(frame->partHeight(7), 5);
}

TEST_F(Canvas3DOverlaysTest, TheStripShowsThreeOrFourIconsAndTheButtonLabel)
{
    auto* strip = overlay<QVCameraOptionsOverlay>();
    ASSERT_NE(strip, nullptr);
    // The test's perspective camera: three icons right to left from the
    // top-right corner, 9 and 7 points in.
    QVCameraOptionsOverlay::Layout l = strip->layout();
    const KWRect<double> b = viewer->availableBounds();
    EXPECT_EQ(l.iconCount, 3);
    EXPECT_FALSE(l.iconsDisabled);
    // The icons are placed by their right and top edges, cut to whole pixels, with y pointing up.
    // For bounds from 0 to 800 the first icon ends at 791 and, being 22 wide, starts at 769; the
    // second ends exactly there, without a gap.
    EXPECT_DOUBLE_EQ(l.icons[0].x + l.icons[0].width, std::trunc(b.x + b.width - 9));
    EXPECT_DOUBLE_EQ(l.icons[0].y + l.icons[0].height, std::trunc(b.y + b.height - 7));
    EXPECT_DOUBLE_EQ(l.icons[1].x + l.icons[1].width, l.icons[0].x);
    EXPECT_DOUBLE_EQ(l.button.x, std::trunc(b.x + 7));
    EXPECT_EQ(l.label, viewer->getCameraName().toUTF8());

    // A valid scene camera: the active-camera indicator too.
    state()->setCurrentCamera(KWMakePtr<QVSceneCamera>(document.getScene(), cameraA->getInstanceID()));
    l = strip->layout();
    EXPECT_EQ(l.iconCount, 4);
    // A scene camera whose node is gone: three disabled icons, and a
    // press on them starts nothing.
    state()->setCurrentCamera(KWMakePtr<QVSceneCamera>(document.getScene(), 987654u));
    l = strip->layout();
    EXPECT_EQ(l.iconCount, 3);
    EXPECT_TRUE(l.iconsDisabled);
    // Every icon of the layout is meant to be disabled now. The orbit icon is the one looked at
    // because the press below goes to it.
    EXPECT_EQ(l.states[1], QVCameraOptionsOverlay::disabled);
    // The part is set by hand, so the point (10, 10) does not decide which icon is pressed. What
    // stops the tool is the disabled icon, not a press that misses.
    strip->setActivePart(0x1001);
    strip->mouseDown(at(ui::EventType::leftMouseDown, 10, 10));
    EXPECT_EQ(strip->activeTool(), nullptr);

    // Mirroring to the headset: no icons, the button says so.
    state()->setCurrentCamera(KWPtr<VxCamera>(camera));
    state()->setMirrorHMD(true);
    l = strip->layout();
    EXPECT_EQ(l.iconCount, 0);
    EXPECT_EQ(l.label, QVLocalizedUTF8("Mirror HMD Toggle"));
    // Switched off again before the next case, so that the missing icons there come from camera
    // type 9 alone.
    state()->setMirrorHMD(false);
    // The 360 view: no icons either.
    state()->setCameraType(9);
    EXPECT_EQ(strip->layout().iconCount, 0);
}

TEST_F(Canvas3DOverlaysTest, DraggingTheOrbitIconTurnsTheCameraAndADoubleClickResetsIt)
{
    auto* strip = overlay<QVCameraOptionsOverlay>();
    ASSERT_NE(strip, nullptr);
    // Looking through camera A.
    cameraA->setTranslation(0, 0, 1000, kCMTimeZero);
    state()->setCameraType(static_cast<QVViewCameraType>(cameraA->getInstanceID()));
    state()->setCurrentCamera(KWMakePtr<QVSceneCamera>(document.getScene(), cameraA->getInstanceID()));
    const QVCameraOptionsOverlay::Layout l = strip->layout();
    ASSERT_EQ(l.iconCount, 4);
    // Reads the rotation from camera A's own channel, which shows that the tool changed the scene
    // node and not just the camera the view renders with.
    auto rotation = [&] {
        KWVector3<double> r;
        cameraA->getRotationChannel().getValue(kCMTimeZero, r.x, r.y, r.z);
        return r;
    };
    // The layout is in view pixels with y up, as the events are.
    const double x = l.icons[1].x + l.icons[1].width / 2, y = l.icons[1].y + l.icons[1].height / 2;
    // The hit check comes before the press, as it does for a real event. It finds the part from
    // the icon's position, where other tests force the part with setActivePart.
    ASSERT_EQ(strip->hitCheck(at(ui::EventType::leftMouseDown, x, y)), 0x1001);
    strip->mouseDown(at(ui::EventType::leftMouseDown, x, y));
    ASSERT_NE(dynamic_cast<QVOrbitCameraTool*>(strip->activeTool()), nullptr);
    EXPECT_EQ(strip->hitPart(), 0x1001);
    // Two drag steps are needed for the check below: a capture opened by each step would leave a
    // depth of 2, while one capture held for the whole drag leaves 1.
    strip->mouseDragged(at(ui::EventType::leftMouseDragged, x - 50, y));
    strip->mouseDragged(at(ui::EventType::leftMouseDragged, x - 100, y));
    EXPECT_EQ(document.getCaptureDepth(), 1u) << "the drag is one capture";
    strip->mouseUp(at(ui::EventType::leftMouseUp, x - 100, y));
    EXPECT_EQ(document.getCaptureDepth(), 0u);
    EXPECT_EQ(strip->activeTool(), nullptr);
    EXPECT_EQ(strip->hitPart(), 0);
    const KWVector3<double> turned = rotation();
    // Adds up the sizes of all three angles, so the check does not depend on the axis or the
    // direction in which the drag turns the camera.
    EXPECT_GT(std::fabs(turned.x) + std::fabs(turned.y) + std::fabs(turned.z), 0.1) << "the camera turned";

    // A double click on the icon resets through the tool and keeps no tool.
    ui::Event twice = at(ui::EventType::leftMouseDown, x, y);
    // Only the click count tells this press from the one that began the drag. The position is the
    // same, and the camera is still turned at this point, so the reset has something to undo.
    twice.clickCount = 2;
    strip->hitCheck(twice);
    strip->mouseDown(twice);
    EXPECT_EQ(strip->activeTool(), nullptr);
    // No mouse up follows, so the double click has to close whatever it opened within the press
    // itself.
    EXPECT_EQ(document.getCaptureDepth(), 0u);
    const KWVector3<double> reset = rotation();
    EXPECT_NEAR(std::fabs(reset.x) + std::fabs(reset.y) + std::fabs(reset.z), 0, 1e-9);
}

TEST_F(Canvas3DOverlaysTest, CompassBuffersFollowTheBackingScale)
{
    auto* compass = overlay<QVCompassOverlay>();
    // Works whether or not the viewer already has a compass, and turns option 9 on only when none
    // is found.
    if (!compass) {
        viewer->setOverlayOption(9, true);
        compass = overlay<QVCompassOverlay>();
    }
    ASSERT_NE(compass, nullptr);
    // The size is 512 times the scale, but the line widths do not simply follow it: 4 and 6 fit 4
    // times the scale, whereas scale 2 gives 12 and 10 instead of 8, and 0.5 gives 1 instead of 2.
    // The last row also makes the buffer shrink again after the largest one.
    const struct {
        float scale;
        int size;
        float width, width2;
    } rows[] = {{1, 512, 4, 4}, {1.5f, 768, 6, 6}, {2, 1024, 12, 10}, {0.5f, 256, 1, 1}};
    for (const auto& r : rows) {
        compass->setupDrawingBuffer(r.scale);
        EXPECT_EQ(compass->textureSize(), r.size) << r.scale;
        EXPECT_FLOAT_EQ(compass->lineWidth(), r.width) << r.scale;
        EXPECT_FLOAT_EQ(compass->lineWidth2(), r.width2) << r.scale;
    }
    // The inverse of the click table in ClickingTheCompassPicksTheViews: the arrow that picks a
    // view is the one hidden in it. Arrow 2 picks type 3, for example, and type 3 hides arrow 2.
    // The types that are not one of the six side views hide nothing, and 0 stands for that. A
    // change to one table needs the same change in the other.
    const struct {
        std::uint32_t type;
        int hidden;
    } arrows[] = {{2, 6}, {3, 2}, {4, 3}, {5, 7}, {6, 4}, {7, 8}, {0, 0}, {1, 0}, {9, 0}, {10001, 0}};
    for (const auto& a : arrows)
        EXPECT_EQ(QVCompassOverlay::hiddenPartForCameraType(a.type), a.hidden) << a.type;
    // Starts at a value no title uses, so the first check fails if the function leaves it
    // unwritten.
    float adjust = 9;
    EXPECT_STREQ(QVCompassOverlay::titleKeyOfPart(3, &adjust), "Top Camera Name");
    EXPECT_EQ(adjust, -1);
    EXPECT_STREQ(QVCompassOverlay::titleKeyOfPart(5, &adjust), "Perspective Camera Name");
    EXPECT_EQ(adjust, 0);
    EXPECT_EQ(QVCompassOverlay::titleKeyOfPart(1, &adjust), nullptr);
}

TEST_F(Canvas3DOverlaysTest, TheCompassRendersAgainOnlyWhenSomethingChangedOrHalfASecondPassed)
{
    viewer->setOverlayOption(9, true);
    auto* compass = overlay<QVCompassOverlay>();
    ASSERT_NE(compass, nullptr);
    std::int64_t now = 1000000;
    // The compass reads the time from the local variable, so the test moves time forward by adding
    // to it. The unit is a microsecond, as 500001 counts as more than half a second.
    compass->setClock([&now] { return now; });
    compass->setupDrawingBuffer(1);
    // The result is ignored on purpose: this call only sets the state and the time that the steps
    // are compared with.
    compass->renderTexture();
    struct Step {
        std::int64_t advance;
        std::int32_t part;
        bool want;
        const char* what;
    };
    // The clock goes 1000000, 1001000, 1401000, 1901001, and only the last of these gaps is over
    // 500000. The two steps after it are 1000 apart, so there a render can come only from the
    // changed part, and the last one shows that the new part has been remembered.
    const Step steps[] = {
        {1000, 0, false, "nothing changed"},
        {400000, 0, false, "0.4 s later"},
        {500001, 0, true, "more than 0.5 s since the last call"},
        {1000, 4, true, "another part under the mouse"},
        {1000, 4, false, "the same part"},
    };
    for (const Step& s : steps) {
        now += s.advance;
        compass->setActivePart(s.part);
        EXPECT_EQ(compass->renderTexture(), s.want) << s.what;
    }
    // A turn of the camera by more than 1e-6 degrees.
    camera->setEulerRotation(KWVector3<double>(0.01, 0, 0));
    // Far less than half a second, so the render that follows is due to the camera alone. The
    // second call then finds the new orientation already recorded and does nothing.
    now += 1000;
    EXPECT_TRUE(compass->renderTexture()) << "the camera turned";
    now += 1000;
    EXPECT_FALSE(compass->renderTexture());
}

TEST_F(Canvas3DOverlaysTest, HoveringGrowsTheCompassOverTenTicksAndLeavingShrinksIt)
{
    viewer->setOverlayOption(9, true);
    auto* compass = overlay<QVCompassOverlay>();
    ASSERT_NE(compass, nullptr);
    float d = 0, p = 0, r = 0;
    compass->arrowGeometry(d, p, r);
    EXPECT_FLOAT_EQ(d, 0.725f);
    EXPECT_FLOAT_EQ(p, 0.19f);
    // The mouse comes over the +X arrow: the next draw starts growing.
    compass->setActivePart(2);
    // This call only decides on the animation and starts it. The steps come from animate(), which
    // the test calls by hand in place of the timer.
    compass->startAnimationsForDraw();
    EXPECT_FALSE(compass->animDone());
    EXPECT_TRUE(compass->animGrowing());
    EXPECT_TRUE(compass->timerRuns());
    for (int tick = 1; tick <= 10; ++tick) {
        compass->animate();
        compass->arrowGeometry(d, p, r);
        if (tick < 10) {
            // Both values move in even steps: d falls from 0.725 by 0.01 a tick and p rises from
            // 0.19 by 0.006. At tick 5 they are 0.675 and 0.22.
            EXPECT_NEAR(d, 0.725f - 0.1f * tick / 10.0f, 1e-6) << tick;
            EXPECT_NEAR(p, 0.19f + 0.06f * tick / 10.0f, 1e-6) << tick;
            EXPECT_FALSE(compass->animDone()) << tick;
        }
    }
    // The tenth tick is left out of the checks in the loop because it ends the animation: the done
    // flag turns true, the timer stops and the values rest at their end points.
    EXPECT_TRUE(compass->animDone());
    EXPECT_FALSE(compass->timerRuns());
    EXPECT_FLOAT_EQ(d, 0.625f);
    EXPECT_FLOAT_EQ(p, 0.25f);
    // Leaving shrinks it back; no new start while nothing changes.
    compass->startAnimationsForDraw();
    // The same arrow is still active, so another draw must not start the growth over.
    EXPECT_TRUE(compass->animDone());
    compass->setActivePart(0);
    compass->startAnimationsForDraw();
    EXPECT_FALSE(compass->animGrowing());
    for (int tick = 1; tick <= 10; ++tick)
        compass->animate();
    compass->arrowGeometry(d, p, r);
    EXPECT_FLOAT_EQ(d, 0.725f);
    // Option over the compass turns it to the neutral orientation.
    compass->setActivePart(5);
    ui::Event option = at(ui::EventType::flagsChanged, 0, 0, ui::kOptionKeyMask);
    // The return value is false although the key has an effect on the compass, so the result does
    // not tell whether something changed.
    EXPECT_FALSE(compass->oscFlagsChanged(option));
    EXPECT_TRUE(compass->neutralPosition());
    EXPECT_TRUE(compass->neutralPositionAnim());
    // The same event with its flags cleared stands for the release of Option, which ends the
    // neutral orientation.
    option.modifierFlags = 0;
    compass->oscFlagsChanged(option);
    EXPECT_FALSE(compass->neutralPosition());
}

TEST_F(Canvas3DOverlaysTest, ClickingTheCompassPicksTheViews)
{
    viewer->setOverlayOption(9, true);
    auto* compass = overlay<QVCompassOverlay>();
    ASSERT_NE(compass, nullptr);
    // Parts 2 to 4 and 6 to 8 are the arrows, each with one of the side views. Part 5 gives the
    // perspective view, or the active camera (type 0) when Command is held.
    const struct {
        std::int32_t part;
        ui::ModifierFlags flags;
        std::uint32_t type;
    } cases[] = {{2, 0, 3}, {3, 0, 4}, {4, 0, 6}, {6, 0, 2}, {7, 0, 5}, {8, 0, 7}, {5, 0, 1}, {5, ui::kCommandKeyMask, 0}};
    for (const auto& c : cases) {
        // Put back before each click so that the result does not depend on the view the click
        // before it picked.
        state()->setCameraType(1);
        compass->setActivePart(c.part);
        compass->mouseDown(at(ui::EventType::leftMouseDown, -1000, -1000, c.flags));
        EXPECT_EQ(state()->getCameraType(), c.type) << "part " << c.part;
    }
    // In the 360 view clicks do nothing.
    state()->setCameraType(9);
    // In the loop above this arrow picks type 3, so an unchanged 9 shows that the click was
    // ignored.
    compass->setActivePart(2);
    compass->mouseDown(at(ui::EventType::leftMouseDown, -1000, -1000));
    EXPECT_EQ(state()->getCameraType(), 9u);
}

TEST_F(Canvas3DOverlaysTest, ThePreviewSizeAndTheCameraItShows)
{
    using I = QVInsetViewOverlay;
    // The fraction is kept within 0.05 and 1, and each side is at least 64 times the scale. With
    // 0.01 the sides would be 800 × 0.05 = 40 and 30, so both become 64, or 128 at scale 2.
    // Fitting takes the smaller of 240 / 1920 = 0.125 and 180 / 1080 = 0.167, which gives 240 x
    // 135. A frame side of zero turns the fitting off, as there is nothing to divide by.
    const struct {
        double w, h, s, inset;
        bool fit;
        double sw, sh;
        double ww, wh;
        float k;
        const char* what;
    } sizes[] = {
        {800, 600, 1, 0.3, false, 1920, 1080, 240, 180, 1, "0.3 of the view"},
        {800, 600, 1, 0.01, false, 1920, 1080, 64, 64, 1, "below 0.05: 0.05, at least 64"},
        {800, 600, 1, 3, false, 1920, 1080, 800, 600, 1, "above 1: 1"},
        {800, 600, 2, 0.05, false, 1920, 1080, 128, 128, 1, "64 points at scale 2"},
        {800, 600, 1, 0.3, true, 1920, 1080, 240, 135, 0.125f, "fitted to the frame"},
        {800, 600, 1, 0.3, true, 0, 1080, 240, 180, 1, "a frame without width: unfitted"},
        {800, 600, 1, 0.3, true, 1920, 0, 240, 180, 1, "a frame without height: unfitted"},
    };
    for (const auto& c : sizes) {
        // Starts at -1 so that the rows expecting 1 also show that the factor is written when
        // nothing is fitted.
        float k = -1;
        const I::Size got = I::previewSize({c.w, c.h}, c.s, c.inset, c.fit, c.sw, c.sh, &k);
        EXPECT_DOUBLE_EQ(got.width, c.ww) << c.what;
        EXPECT_DOUBLE_EQ(got.height, c.wh) << c.what;
        EXPECT_FLOAT_EQ(k, c.k) << c.what;
    }
    // T edited, A active, V looked through.
    const struct {
        std::uint32_t T, A, V;
        I::Choice choice;
        std::uint32_t camera;
        const char* what;
    } choices[] = {
        {10005, 10001, 10005, I::Choice::keepLastImage, 10005, "the edited camera is looked through"},
        {10005, 10001, 0, I::Choice::sceneCamera, 10005, "another camera edited"},
        {0, 10001, 0, I::Choice::sceneCamera, 10001, "perspective view: the active camera"},
        {0, 10001, 10001, I::Choice::overview, 0, "the active camera looked through: overview"},
        {0, 0, 0, I::Choice::sceneFrame, 0, "no cameras"},
    };
    // An edited camera comes first: it is rendered unless it is the one looked through, where the
    // last image is kept. Without one the active camera is taken, with the overview in its place
    // if the view already looks through it. With neither, the scene's frame is shown. Zero stands
    // for no camera throughout.
    for (const auto& c : choices) {
        const I::Target t = I::chooseTarget(c.T, c.A, c.V);
        EXPECT_EQ(t.choice, c.choice) << c.what;
        EXPECT_EQ(t.camera, c.camera) << c.what;
    }
    // Turns a camera type into the camera looked through: 0 means the active camera, the
    // perspective view has none, and a scene camera's ID is returned as it is.
    EXPECT_EQ(I::lookingCamera(0, 10001), 10001u);
    EXPECT_EQ(I::lookingCamera(1, 10001), 0u);
    EXPECT_EQ(I::lookingCamera(10007, 10001), 10007u);
}

TEST_F(Canvas3DOverlaysTest, OnePreviewRendersAtATimeAndAChangeMeanwhileRendersOnceMore)
{
    viewer->setOverlayOption(10, true);
    auto* inset = overlay<QVInsetViewOverlay>();
    ASSERT_NE(inset, nullptr);
    std::vector<int> priorities;
    std::vector<std::uint64_t> tags;
    // Stands in for the render queue. The job is only recorded and nothing renders, so the preview
    // stays in flight until the test calls renderReported itself.
    inset->setEnqueueFunction([&](QVNBBuilderJob& job) {
        priorities.push_back(job.GetPriority());
        tags.push_back(job.GetUserTag());
        return 0;
    });
    // A drag's stream of notifications while the first preview renders.
    for (int i = 0; i < 30; ++i)
        inset->notify(0x4);
    // The first notification starts the render. The other 29 find it in flight and only mark the
    // preview as stale, however many there are.
    EXPECT_EQ(priorities.size(), 1u);
    ASSERT_NE(document.getScene()->getRenderManager(), nullptr);
    EXPECT_EQ(tags, (std::vector<std::uint64_t>{document.getScene()->getRenderManager()->getJobTag()}))
        << "the scene going away cancels and waits for the preview";
    EXPECT_TRUE(inset->renderInFlight());
    EXPECT_TRUE(inset->previewStale());
    EXPECT_EQ(priorities.front(), 5);
    // The perspective view: the preview shows the active camera.
    EXPECT_EQ(inset->lastTarget().choice, QVInsetViewOverlay::Choice::sceneCamera);
    EXPECT_EQ(inset->cameraLabel(), QVLocalizedUTF8("Active Camera Name"));
    // The result comes back: one more render for the changes meanwhile.
    inset->renderReported();
    // The report finds the preview stale, clears the mark and starts a second render at once.
    // Nothing changes during that one, so its report leaves the count at 2 and nothing in flight.
    EXPECT_EQ(priorities.size(), 2u);
    EXPECT_FALSE(inset->previewStale());
    inset->renderReported();
    EXPECT_EQ(priorities.size(), 2u);
    EXPECT_FALSE(inset->renderInFlight());
    // Nothing while the canvas plays; notifications without bits 0x1-0x8
    // ask for nothing.
    inset->notify(0x10);
    EXPECT_EQ(priorities.size(), 2u);
}

TEST_F(Canvas3DOverlaysTest, ThePreviewsRenderIsMarkedAsAnInsetPreviewWithoutTheViewsAids)
{
    viewer->setOverlayOption(10, true);
    auto* inset = overlay<QVInsetViewOverlay>();
    ASSERT_NE(inset, nullptr);
    // The view's own request: unmarked, with its 3D grid; its intersections
    // anti-aliased, as its state asks.
    viewer->getViewerState()->set3DIntersectionAntialiasing(true);
    // The inputs are published after the state has been changed, so that the requests built below
    // carry the anti-aliasing setting.
    viewer->publishRenderInputs();
    QVRenderParams own;
    ASSERT_TRUE(viewer->getRenderRequestRenderParams(own, viewer->renderState()->getTime()));
    EXPECT_FALSE(own.state._isPreview);
    EXPECT_FALSE(own.state._isInsetView);
    QVRenderParams texture;
    ASSERT_TRUE(viewer->getTextureRenderRequestRenderParams(texture, viewer->renderState()->getTime()));
    texture.disableDynamic();
    // The view itself must ask for anti-aliased intersections here. Otherwise their absence from
    // the preview at the end of the test would prove nothing.
    ASSERT_TRUE(texture.getDo3DIntersectionAntialiasing());
    std::vector<QVRenderParams> seen;
    inset->setEnqueueFunction([&](QVNBBuilderJob& job) {
        // Stores a copy of the parameters in the test's own list, so the checks below do not need
        // the job any more.
        seen.push_back(job.getParams());
        return 0;
    });
    inset->notify(0x4);
    ASSERT_EQ(seen.size(), 1u);
    const QVRenderState& state = seen.front().state;
    EXPECT_TRUE(state._isPreview);
    EXPECT_TRUE(state._isInsetView);
    EXPECT_EQ(state._renderFormat, KWPixelFormat::ChannelOrder(3));
    // Zero means equal times: the preview shows the same moment as the view.
    EXPECT_EQ(CMTimeCompare(state.getTime(), viewer->renderState()->getTime()), 0);
    EXPECT_FALSE(seen.front().getDisplay3DGrid());
    EXPECT_FALSE(seen.front().getDisplaySlivers());
    // A cheap render: qualities 2, no high-quality resampling, shapes
    // anti-aliased.
    EXPECT_EQ(static_cast<int>(seen.front().getRenderQuality()), 2);
    EXPECT_EQ(static_cast<int>(seen.front().getTextRenderQuality()), 2);
    EXPECT_FALSE(seen.front().getDoHighQualityResampling());
    EXPECT_TRUE(seen.front().getDoShapeAntialiasing());
    // Intersections not anti-aliased, in the interactive and the full set.
    QVRenderParams preview = seen.front();
    // The setting has a value for interactive work and one for full quality, and the getter
    // answers for whichever is chosen. The test therefore switches over and asks twice.
    preview.enableDynamic();
    EXPECT_FALSE(preview.getDo3DIntersectionAntialiasing()) << "interactive";
    preview.disableDynamic();
    EXPECT_FALSE(preview.getDo3DIntersectionAntialiasing()) << "full";
}

TEST_F(Canvas3DOverlaysTest, CameraAndLightOverlaysListWhatTheyShow)
{
    viewer->setOverlayOption(14, true);
    auto* cameras = overlay<QVCameraOverlay>();
    auto* lights = overlay<QVLightOverlay>();
    ASSERT_NE(cameras, nullptr);
    ASSERT_NE(lights, nullptr);
    std::vector<QVCamera*> list;
    // The two getters take their arguments in opposite order: the list first for cameras, the
    // scene first for lights. Camera B is listed although it is disabled, unlike in the camera
    // menu.
    cameras->getAllCameraNodes(list, document.getScene());
    EXPECT_EQ(list, (std::vector<QVCamera*>{cameraA, cameraB}));
    std::vector<QVLight*> lightList;
    lights->getAllLightNodes(document.getScene(), lightList);
    EXPECT_EQ(lightList, (std::vector<QVLight*>{light}));
    // Isolating the light leaves it alone and no camera.
    viewer->isolateObject(light, false);
    ASSERT_EQ(viewer->getIsolatedNode(), light);
    // The list still holds both cameras from the first call. Expecting it to be empty means that
    // the getter has to clear it before filling it.
    cameras->getAllCameraNodes(list, document.getScene());
    lights->getAllLightNodes(document.getScene(), lightList);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(lightList, (std::vector<QVLight*>{light}));
    // Removed together.
    viewer->setOverlayOption(14, false);
    // One option governs both overlays. The pointers got at the start of the test are not to be
    // used from here on.
    EXPECT_EQ(overlay<QVCameraOverlay>(), nullptr);
    EXPECT_EQ(overlay<QVLightOverlay>(), nullptr);
}

TEST_F(Canvas3DOverlaysTest, PressingACameraSelectsItShiftAddsAndASelectedOneStaysAsItIs)
{
    viewer->setOverlayOption(14, true);
    auto* cameras = overlay<QVCameraOverlay>();
    ASSERT_NE(cameras, nullptr);
    QVScene* scene = document.getScene();
    scene->clearSelection();
    struct Press {
        const char* what;
        std::int32_t part;
        ui::ModifierFlags flags;
        bool a, b;
    };
    // A part is 0x1000 plus the index in the overlay's camera list, so 0x1001 is Camera B and
    // 0x1005 lies past its two entries. The selection is not cleared between the rows, so each
    // expected pair builds on the one before and the order of the rows matters.
    const Press presses[] = {
        {"camera A", 0x1000, 0, true, false},
        {"camera B with Shift adds it", 0x1001, ui::kShiftKeyMask, true, true},
        {"camera A again, already selected: unchanged", 0x1000, 0, true, true},
        {"a part past the list", 0x1005, 0, true, true},
        {"not a camera part", 0x2000, 0, true, true},
    };
    for (const Press& p : presses) {
        SCOPED_TRACE(p.what);
        cameras->setActivePart(p.part);
        ui::Event e = at(ui::EventType::leftMouseDown, 400, 300);
        e.modifierFlags = p.flags;
        cameras->mouseDown(e);
        EXPECT_EQ(cameraA->isSelected(), p.a);
        EXPECT_EQ(cameraB->isSelected(), p.b);
    }
    // Without Shift a press replaces the selection.
    scene->clearSelection();
    // A node of another kind is selected first, which shows that the press replaces the whole
    // selection and not only the selected cameras.
    scene->selectObject(light, false, false);
    cameras->setActivePart(0x1001);
    cameras->mouseDown(at(ui::EventType::leftMouseDown, 400, 300));
    EXPECT_TRUE(cameraB->isSelected());
    EXPECT_FALSE(light->isSelected());
}

TEST_F(Canvas3DOverlaysTest, ALightDragIsOneCaptureClosedEvenWhenTheOverlayGoesMidDrag)
{
    viewer->setOverlayOption(14, true);
    auto* lights = overlay<QVLightOverlay>();
    ASSERT_NE(lights, nullptr);
    // Nothing selected: no capture, no change.
    document.getScene()->deselectObject(light);
    lights->setActivePart(0x1000);
    // Read before the drag, because the test asks whether the drag adds to the viewer's count and
    // not what the count is.
    const int deltas = viewer->deltas;
    lights->mouseDragged(at(ui::EventType::leftMouseDragged, 420, 300));
    EXPECT_EQ(document.getCaptureDepth(), 0u);
    EXPECT_FALSE(lights->getCapturing());
    EXPECT_EQ(viewer->deltas, deltas);
    // Pressing selects the light; the drag opens one capture.
    lights->mouseDown(at(ui::EventType::leftMouseDown, 400, 300));
    // The press alone selects the light and the drag steps rely on that. The part is still the one
    // set further up.
    EXPECT_TRUE(light->isSelected());
    lights->mouseDragged(at(ui::EventType::leftMouseDragged, 420, 300));
    lights->mouseDragged(at(ui::EventType::leftMouseDragged, 440, 300));
    EXPECT_EQ(document.getCaptureDepth(), 1u);
    EXPECT_EQ(document.getCaptureName().toUTF8(), QVLocalizedUTF8("Transform 3D On Screen Control Undo Change"));
    EXPECT_TRUE(lights->getCapturing());
    // The option switched off from the keyboard mid-drag: the capture closes.
    const int dones = viewer->dones;
    // Removes the overlay while its capture is open and no mouse up will reach it, so its going
    // away has to close the capture and post the change as done. The checks after this read the
    // document and the viewer only.
    viewer->setOverlayOption(14, false);
    EXPECT_EQ(document.getCaptureDepth(), 0u);
    EXPECT_EQ(viewer->dones, dones + 1);
}

// Dragging the light with a camera selected too moves both the light and
// the camera the way of the drag (each by what the drag means at its own
// depth); the release posts the change as done.
TEST_F(Canvas3DOverlaysTest, ALightDragMovesEverySelectedTransformNode)
{
    viewer->setOverlayOption(14, true);
    auto* lights = overlay<QVLightOverlay>();
    ASSERT_NE(lights, nullptr);
    QVScene* scene = document.getScene();
    scene->clearSelection();
    // Camera A is selected before the press, and the press carries Shift so that it adds the light
    // instead of replacing the camera.
    scene->selectObject(cameraA, false, false);
    lights->setActivePart(0x1000);
    ui::Event press = at(ui::EventType::leftMouseDown, 400, 300);
    press.modifierFlags = ui::kShiftKeyMask;
    lights->mouseDown(press);
    ASSERT_TRUE(light->isSelected());
    ASSERT_TRUE(cameraA->isSelected()) << "Shift added the light";
    const KWVector2<float> from = viewer->filmCoords2DForEvent(&press);
    const ui::Event step = at(ui::EventType::leftMouseDragged, 440, 300);
    const KWVector2<float> to = viewer->filmCoords2DForEvent(&step);
    // Makes sure that the 40 pixel step is a real move to the right in film coordinates. Only then
    // does a positive x below mean that the nodes followed the drag.
    ASSERT_GT(to.x - from.x, 1.0f);
    lights->mouseDragged(step);
    // The casts give both pointers their common base type, which the braced list needs in order to
    // have one element type.
    for (QVTransformNode* node : {static_cast<QVTransformNode*>(light), static_cast<QVTransformNode*>(cameraA)}) {
        SCOPED_TRACE(node->getName().toUTF8());
        KWVector3<double> t;
        node->getTranslation(&t, kCMTimeZero);
        // Only the direction and a small least distance are checked. The same drag may move the
        // two nodes by different amounts, because their depths may differ.
        EXPECT_GT(t.x, 0.1) << "moved the way of the drag";
        EXPECT_NEAR(t.y, 0.0, 1e-6) << "a sideways drag";
    }
    const int dones = viewer->dones;
    lights->mouseUp(at(ui::EventType::leftMouseUp, 440, 300));
    EXPECT_EQ(document.getCaptureDepth(), 0u);
    EXPECT_EQ(viewer->dones, dones + 1);
    EXPECT_FALSE(lights->getSetUndo());
}

// Looking through the 360 camera only the orbit icon starts its tool: a
// press on the dolly or the pan icon starts none.
TEST_F(Canvas3DOverlaysTest, WithThe360CameraOnlyTheOrbitIconStartsItsTool)
{
    auto* strip = overlay<QVCameraOptionsOverlay>();
    ASSERT_NE(strip, nullptr);
    state()->setCurrentCamera(KWMakePtr<QV360Camera>(document.getScene()));
    struct Case {
        std::int32_t part;
        bool starts;
    };
    // The part is forced for each case, so the position of the press does not matter. The orbit
    // icon comes last, after two presses that must leave no tool behind.
    for (const Case& c : {Case{0x1000, false}, Case{0x1002, false}, Case{0x1001, true}}) {
        SCOPED_TRACE(c.part);
        strip->setActivePart(c.part);
        strip->mouseDown(at(ui::EventType::leftMouseDown, 10, 10));
        EXPECT_EQ(strip->activeTool() != nullptr, c.starts);
        EXPECT_EQ(dynamic_cast<QVOrbitCameraTool*>(strip->activeTool()) != nullptr, c.starts);
        // Sent after the presses that started nothing as well: a release without a tool has to be
        // accepted and leave the strip without one.
        strip->mouseUp(at(ui::EventType::leftMouseUp, 10, 10));
        EXPECT_EQ(strip->activeTool(), nullptr);
    }
    state()->setCurrentCamera(KWPtr<VxCamera>(camera));
}

TEST_F(Canvas3DOverlaysTest, TheOutOfGamutOptionSwitchesViewModeTenAndDrawsNothing)
{
    // Built directly, apart from the viewer's list, to test the order and the offsets. The option
    // below is tested through the viewer and does not use this object.
    QVOutOfGamutOverlay gamut(viewer.get(), viewer.get(), nullptr, nullptr);
    EXPECT_EQ(gamut.getDrawingOrder(), -600);
    // Takes the vertical offset as well, in spite of its name: the second argument is what
    // yOffset() returns.
    gamut.setDisplayOffsetX(12, 34);
    EXPECT_EQ(gamut.xOffset(), 12);
    EXPECT_EQ(gamut.yOffset(), 34);
    const std::size_t before = viewer->overlays().size();
    // Each switch asks for a new render, so the view mode's stage follows.
    const auto renders = viewer->postCounts().renders;
    viewer->setOverlayOption(17, true);
    EXPECT_EQ(state()->getViewMode(), 10u);
    // 0x20000 is 1 shifted left by 17, the bit of the option just switched on. The view mode and
    // this bit have to change together both ways.
    EXPECT_TRUE(state()->getOverlayOptions() & 0x20000);
    EXPECT_EQ(viewer->postCounts().renders, renders + 1) << "switched on: one render";
    viewer->setOverlayOption(17, false);
    EXPECT_EQ(state()->getViewMode(), 0u);
    EXPECT_FALSE(state()->getOverlayOptions() & 0x20000);
    EXPECT_EQ(viewer->postCounts().renders, renders + 2) << "switched off: one more";
    // The registry holds no component for it: the list is unchanged.
    EXPECT_EQ(viewer->overlays().size(), before);
}

} // namespace qvcanvas3doverlays_test
