/*
 * Draws a label button with the current camera's name at the top left of the viewer and a row of
 * camera tool icons at its top right, and turns presses on them into a menu or a running camera
 * tool. layout() places everything in view pixels, and both draw() and hitCheck() use it, so what
 * is drawn and what can be hit agree. hitCheck() stores the part under the pointer in _activePart,
 * which the press handlers then read, so it has to run before them. A press on a tool icon puts a
 * tool in _activeTool, which receives the drags and the release until mouseUp() ends it. The
 * images and the label texture are shared by all overlays of the process. The last functions build
 * the camera picker menu and refresh the camera items of an existing one.
 */
#include <Talvex/Viewer/QVCameraOptionsOverlay.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QV360Camera.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneCamera.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVCanvasClassRegistry.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVUIComponentFamilies.h>
#include <Talvex/UI/QVUIComponentTable.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/Viewer/QVGridOverlay.h>
#include <Talvex/Viewer/QVTalvexAssetBundle.h>
#include <Talvex/Viewer/Tools/QVTool.h>

#include <paneline/QVUIComponents.h>

#include <handlewick/HKMultiResMultiPartTexture.h>
#include <handlewick/HKMultiResStringTexture.h>
#include <handlewick/HKMultiResTexture.h>
#include <kernwell/KWException.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <runtime/MainLoop.h>
#include <ui/Application.h>
#include <ui/Menu.h>
#include <ui/TextStyle.h>
#include <ui/Window.h>
#include <widgetry/WGCommandsController.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Gives null for the indicator (icon 3) and for numbers out of range: their class ID is null, so
// the component table is not asked at all.
QVToolComponent* cameraoptionsoverlayToolComponentOfIcon(int icon)
{
    const KWUUID id = QVCameraOptionsOverlay::toolClassIDOfIcon(icon);
    return id.isNull() ? nullptr : QVUIComponents::getInstance().findByClassID<QVToolComponent>(id);
}

/// The scene's camera nodes, in scene order, enabled with their parents.
std::vector<QVCamera*> cameraoptionsoverlayEnabledCameras(QVScene* scene)
{
    // A null scene gives an empty list, so the menu code can pass on whatever scene it has.
    std::vector<QVCamera*> cameras;
    if (!scene)
        return cameras;
    for (auto it = scene->begin_t<QVCamera>(); it != scene->end_t<QVCamera>(); ++it)
        if (*it && (*it)->isEnabled(true))
            cameras.push_back(*it);
    return cameras;
}

// Sets no colour: draw() uses it in the pick pass, where the area and the loaded name count.
void cameraoptionsoverlayFillRect(const QVCameraOptionsOverlay::Rect& r)
{
    Rasterine::GL gl;
    gl.begin(Rasterine::GLenums::kQuads);
    gl.vertex2d(r.x, r.y);
    gl.vertex2d(r.x + r.width, r.y);
    gl.vertex2d(r.x + r.width, r.y + r.height);
    gl.vertex2d(r.x, r.y + r.height);
    gl.end();
}

/// The class-wide images; made once and kept for the process (never
/// destroyed, so no GL call runs at exit).
struct CameraoptionsoverlayAssets {
    // Indexed by icon + 4 * state, so the four icons of one state lie together: the orbit icon (1)
    // in the pressed state (2) is entry 1 + 4 * 2 = 9.
    std::array<std::shared_ptr<HKMultiResTexture>, 16> _viewControlIcons;
    std::array<std::shared_ptr<HKMultiResMultiPartTexture>, 4> _cameraButtonTexture;
    // One texture serves the labels of all overlays and holds the string set last, so setString()
    // has to come before measuring or drawing.
    std::unique_ptr<HKMultiResStringTexture> _cameraNameTexture;
};

CameraoptionsoverlayAssets& cameraoptionsoverlayAssets()
{
    static auto* assets = new CameraoptionsoverlayAssets();
    return *assets;
}

/// A rectangle of the view's drawing coordinates (pixels, y up) in the
/// view's own points (y down from its top), for its tool tips.
ui::Rect cameraoptionsoverlayToolTipRect(const ui::View& view, const QVCameraOptionsOverlay::Rect& r)
{
    // The y axis is flipped about the view's height after scaling. With bounds starting at 0, a
    // view 400 points high, a scale of 2 and a rectangle at y 700 with height 60, the top edge
    // lies at 400 - 760 / 2 = 20 points from the top.
    const ui::Rect b = view.bounds();
    const double s = view.backingScale() > 0 ? view.backingScale() : 1.0;
    return ui::Rect(b.minX() + r.x / s, b.minY() + b.height() - (r.y + r.height) / s, r.width / s, r.height / s);
}

} // namespace

// Becomes true as the last step of loadClassAssets(), so a load that throws halfway is tried again
// by the next call.
bool QVCameraOptionsOverlay::_hkAssetsLoaded = false;
// Localization keys indexed by icon number, 0 to 2. The indicator, icon 3, has no entry, so loops
// over the icons must stop before it here.
const char* const QVCameraOptionsOverlay::toolTips[3] = {"Dolly Camera Tool Tooltip", "Orbit Camera Tool Tooltip",
                                                         "Pan Camera Tool Tooltip"};

QVCameraOptionsOverlay::QVCameraOptionsOverlay(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                                               QVChannelBase* channel)
    : QVOverlay(host, view, object, channel)
{
    // layout() works in view pixels taken from the viewer's available bounds, so the drawing must
    // not go through film space.
    _drawInFilmSpace = false;
    loadClassAssets();
}

// The tool tips are registered with the viewer, not held here, so they have to be taken back
// before the overlay goes.
QVCameraOptionsOverlay::~QVCameraOptionsOverlay() { removeToolTips(); }

// A tag of 0 means "not registered". Tags are cleared even when there is no viewer to tell, and
// the next normal draw() registers a tip again wherever it finds 0.
void QVCameraOptionsOverlay::removeToolTips()
{
    QVGLViewer* v = viewer();
    for (std::uint64_t& tag : _viewControlToolTips) {
        if (tag && v)
            v->removeToolTip(tag);
        tag = 0;
    }
}

// Joins the icon's stem and the state's suffix: icon 1 in state 2 gives
// "M_Canvas_Orbit3DTool_Pressed", while icon 3 in state 2 falls back to
// "M_Canvas_ActiveCameraIndicator_Normal". Numbers out of range give an empty name.
std::string QVCameraOptionsOverlay::viewControlIconName(int icon, int state)
{
    static const char* const kIcons[4] = {"M_Canvas_Dolly3DTool_", "M_Canvas_Orbit3DTool_", "M_Canvas_Pan3DTool_",
                                          "M_Canvas_ActiveCameraIndicator_"};
    static const char* const kStates[4] = {"Normal", "Rollover", "Pressed", "Disabled"};
    if (icon < 0 || icon > 3 || state < 0 || state > 3)
        return {};
    // The indicator has a normal and a disabled image only.
    const int shown = icon == 3 && state != disabled ? normal : state;
    return std::string(kIcons[icon]) + kStates[shown];
}

// Called by the constructor and again by each texture accessor, so the accessors work whatever ran
// before. After the first complete load it returns at once.
void QVCameraOptionsOverlay::loadClassAssets()
{
    if (_hkAssetsLoaded)
        return;
    CameraoptionsoverlayAssets& a = cameraoptionsoverlayAssets();
    const HKBundle* bundle = QVTalvexAssetBundle::shared();
    // The label: the system font at 12 points, white with a dark shadow a
    // point below.
    ui::TextAttributes attrs;
    attrs.font.size = 12;
    attrs.color = ContextSpecificAdditions::qvCameraOptionsOverlayTextColor();
    attrs.shadowColor = ContextSpecificAdditions::qvCameraOptionsOverlayTextShadowColor();
    attrs.shadowOffset = ui::Size{0, -1};
    attrs.shadowBlur = 0;
    a._cameraNameTexture = std::make_unique<HKMultiResStringTexture>(attrs);
    // States 0, 1 and 3 share the normal button, state 2 is the pressed one.
    const std::shared_ptr<HKMultiResMultiPartTexture> plain =
        HKMakeMultiPartTextureFromAssetName("M_Canvas_3DViewButton_Normal", 3, bundle);
    for (int state = 0; state < 4; ++state)
        a._cameraButtonTexture[static_cast<std::size_t>(state)] =
            state == pressed ? HKMakeMultiPartTextureFromAssetName("M_Canvas_3DViewButton_Pressed", 3, bundle) : plain;
    for (int state = 0; state < 4; ++state)
        for (int icon = 0; icon < 4; ++icon)
            a._viewControlIcons[static_cast<std::size_t>(icon + 4 * state)] =
                HKMakeTextureFromAssetName(viewControlIconName(icon, state), bundle);
    _hkAssetsLoaded = true;
}

// Null means a number out of range or an image that could not be loaded. layout() treats null as
// an error and throws.
std::shared_ptr<HKMultiResTexture> QVCameraOptionsOverlay::viewControlIcon(int icon, int state)
{
    if (icon < 0 || icon > 3 || state < 0 || state > 3)
        return nullptr;
    loadClassAssets();
    return cameraoptionsoverlayAssets()._viewControlIcons[static_cast<std::size_t>(icon + 4 * state)];
}

std::shared_ptr<HKMultiResMultiPartTexture> QVCameraOptionsOverlay::cameraButtonTexture(int state)
{
    if (state < 0 || state > 3)
        return nullptr;
    loadClassAssets();
    return cameraoptionsoverlayAssets()._cameraButtonTexture[static_cast<std::size_t>(state)];
}

HKMultiResStringTexture* QVCameraOptionsOverlay::cameraNameTexture()
{
    loadClassAssets();
    return cameraoptionsoverlayAssets()._cameraNameTexture.get();
}

QVGLViewer* QVCameraOptionsOverlay::viewer() const { return QVOverlaySupport::viewerOf(_viewDelegate); }

// The order of the tests is the priority: disabled beats pressed, and pressed beats rollover.
// Under a 360 camera icons 0 and 2 are disabled, matching startTool(), which then lets only orbit
// (icon 1) through. So with icon 1 held down there, the row shows disabled, pressed, disabled.
int QVCameraOptionsOverlay::iconState(int icon, bool iconsDisabled, std::int32_t hitPart, std::int32_t activePart,
                                      bool currentIs360)
{
    if (iconsDisabled)
        return disabled;
    if ((icon == 0 || icon == 2) && currentIs360)
        return disabled;
    if (hitPart == kIconPart + icon)
        return pressed;
    if (activePart == kIconPart + icon)
        return rollover;
    return normal;
}

// Both keys together have to be tested first, because either single test would also match them:
// Command with Option is dolly (0), Command alone orbit (1), Option alone pan (2). -1 means the
// right press asks for no tool.
int QVCameraOptionsOverlay::iconForRightPress(ui::ModifierFlags flags)
{
    const bool command = flags & ui::kCommandKeyMask, option = flags & ui::kOptionKeyMask;
    if (command && option)
        return 0;
    if (command)
        return 1;
    if (option)
        return 2;
    return -1;
}

KWUUID QVCameraOptionsOverlay::toolClassIDOfIcon(int icon)
{
    switch (icon) {
    case 0: return QVToolClassID("QVDollyCameraTool");
    case 1: return QVToolClassID("QVOrbitCameraTool");
    case 2: return QVToolClassID("QVPanCameraTool");
    default: return KWUUID();
    }
}

// Depends on _hitPart and _activePart as well as on the viewer, since the state picks the image
// and the image gives the size. It also leaves the current label set in the shared name texture. A
// missing icon or an incomplete button throws KWNullPointerException. Without a viewer the bounds
// are default ones and the label is empty.
QVCameraOptionsOverlay::Layout QVCameraOptionsOverlay::layout()
{
    Layout l;
    QVGLViewer* v = viewer();
    const KWRect<double> bounds = v ? v->availableBounds() : KWRect<double>();
    const double s = v && v->backingScaleFactor() > 0 ? v->backingScaleFactor() : 1.0;
    const QVViewerState* state = v ? v->getViewerState() : nullptr;
    const VxCamera* current = state ? state->getCurrentCamera().get() : nullptr;
    const auto* sceneCamera = dynamic_cast<const QVSceneCamera*>(current);
    const bool is360 = dynamic_cast<const QV360Camera*>(current) != nullptr;
    const bool valid = sceneCamera && sceneCamera->isValid();
    // Set only for a scene camera that is no longer valid. With any other camera, or none, the
    // icons stay enabled.
    l.iconsDisabled = sceneCamera && !valid;
    const bool mirroring = state && state->getMirrorHMD();
    // Camera type 9 is the one the menu offers as "360 Camera Name". Like mirroring to the headset
    // it leaves iconCount as the layout started with, and the button is still laid out.
    const bool noIcons = mirroring || (state && state->getCameraType() == 9);
    if (!noIcons) {
        // The fourth icon, the indicator, is added only for a valid scene camera.
        l.iconCount = valid ? 4 : 3;
        // The row grows from right to left, so icon 0 is the rightmost. With bounds 1000 wide from
        // x 0 and scale 2, x starts at 1000 - 18 = 982; an image 20 points wide takes 40 pixels,
        // so icon 0 begins at 942 and an equally wide icon 1 at 902.
        double x = std::trunc(bounds.x + bounds.width - 9 * s);
        const double top = std::trunc(bounds.y + bounds.height - 7 * s);
        for (int i = 0; i < l.iconCount; ++i) {
            const int iconState = QVCameraOptionsOverlay::iconState(i, l.iconsDisabled, _hitPart, _activePart, is360);
            const std::shared_ptr<HKMultiResTexture> texture = viewControlIcon(i, iconState);
            if (!texture)
                throw KWNullPointerException();
            const double w = texture->width() * s, h = texture->height() * s;
            x -= w;
            l.icons[static_cast<std::size_t>(i)] = Rect{x, top - h, w, h};
            l.states[static_cast<std::size_t>(i)] = iconState;
        }
    }
    l.label = mirroring ? QVLocalizedUTF8("Mirror HMD Toggle") : (v ? v->getCameraName().toUTF8() : std::string());
    const int buttonState = _hitPart == kButtonPart ? pressed : (_activePart == kButtonPart ? rollover : normal);
    const std::shared_ptr<HKMultiResMultiPartTexture> button = cameraButtonTexture(buttonState);
    if (!button || !button->isComplete())
        throw KWNullPointerException();
    HKMultiResStringTexture* label = cameraNameTexture();
    label->setString(l.label);
    const double height = button->partHeight(0) * s;
    // The button is as wide as its text, its two end parts and 3 points of slack. A label of 80
    // points, ends of 8 and 16 and scale 2 give 160 + 16 + 32 + 6 = 214 pixels.
    const double width = std::trunc(label->width() * s + button->partWidth(0) * s + button->partWidth(2) * s + 3 * s);
    l.button = Rect{std::trunc(bounds.x + 7 * s), std::trunc(bounds.y + bounds.height - height - 7 * s), width, height};
    return l;
}

// Serves two passes: the normal one draws images and registers tool tips, the pick pass fills
// plain rectangles under the part numbers that hitCheck() also returns. Nothing is drawn unless
// the 0x8000 overlay option is set and the delegate has 3D objects.
void QVCameraOptionsOverlay::draw()
{
    QVGLViewer* v = viewer();
    const QVViewerState* state = v ? v->getViewerState() : nullptr;
    if (!state || !(state->getOverlayOptions() & 0x8000) || !_delegate || !_delegate->has3DObjects())
        return;
    const bool selecting = HKIsSelecting();
    const KWRect<double> bounds = v->availableBounds();
    const int w = static_cast<int>(bounds.width), h = static_cast<int>(bounds.height);
    if (w != _lastViewW || h != _lastViewH) {
        // The tips are registered again for the new places.
        removeToolTips();
        _lastViewW = w;
        _lastViewH = h;
    }
    _lastLayout = layout();
    const Layout& l = _lastLayout;
    _titleWidth = static_cast<int>(l.button.width);
    _titleHeight = static_cast<int>(l.button.height);
    const double s = v->backingScaleFactor() > 0 ? v->backingScaleFactor() : 1.0;
    Rasterine::GL gl;
    if (!selecting) {
        // Saves the blend switch and function changed just below; the popAttrib() at the end must
        // stay paired with it under the same selecting test.
        gl.pushAttrib(Rasterine::GLenums::kColorBufferBit);
        gl.enable(Rasterine::GLenums::kBlend);
        // A source factor of one suits images whose colours are already multiplied by their alpha.
        gl.blendFunc(1u, Rasterine::GLenums::kOneMinusSrcAlpha);
    }
    for (int i = 0; i < l.iconCount; ++i) {
        const Rect& r = l.icons[static_cast<std::size_t>(i)];
        if (selecting) {
            loadName(static_cast<unsigned>(kIconPart + i));
            cameraoptionsoverlayFillRect(r);
            continue;
        }
        // The texture needs no null check: layout() has just fetched the same icon and state and
        // would have thrown.
        viewControlIcon(i, l.states[static_cast<std::size_t>(i)])->drawInRect(r.x, r.y, r.width, r.height);
        std::uint64_t& tag = _viewControlToolTips[static_cast<std::size_t>(i)];
        // The zero tag keeps a tip from being registered again on each redraw; a change of view
        // size clears the tags above.
        if (i < 3 && tag == 0)
            tag = v->addToolTipRect(cameraoptionsoverlayToolTipRect(*v, r), QVLocalizedUTF8(toolTips[i]));
    }
    // Has to follow the same rule as layout(), which measured the button with the image for this
    // state.
    const int buttonState = _hitPart == kButtonPart ? pressed : (_activePart == kButtonPart ? rollover : normal);
    if (selecting) {
        loadName(static_cast<unsigned>(kButtonPart));
        cameraoptionsoverlayFillRect(l.button);
    } else {
        const std::shared_ptr<HKMultiResMultiPartTexture> button = cameraButtonTexture(buttonState);
        button->draw(l.button.x, l.button.y, l.button.width, l.button.height);
        HKMultiResStringTexture* label = cameraNameTexture();
        label->setString(l.label);
        // The text starts right of the left end part, which is why layout() counts that part's
        // width.
        label->draw(l.button.x + button->partWidth(0) * s, l.button.y + 5 * s);
    }
    // Name 0 stands for no part, so later drawing in a pick pass is not taken for the camera
    // button.
    loadName(0);
    if (!selecting)
        gl.popAttrib();
}

// Returns the part and stores it in _activePart. A right press with a tool's modifiers claims that
// tool wherever the pointer is, ahead of the visibility test: Command alone gives kIconPart + 1,
// and rightMouseDown() then starts orbiting.
std::int32_t QVCameraOptionsOverlay::hitCheck(const ui::Event& e)
{
    if (e.type == ui::EventType::rightMouseDown) {
        const int icon = iconForRightPress(e.modifierFlags);
        if (icon >= 0 && cameraoptionsoverlayToolComponentOfIcon(icon))
            return _activePart = kIconPart + icon;
    }
    QVGLViewer* v = viewer();
    const QVViewerState* state = v ? v->getViewerState() : nullptr;
    // The same condition as in draw(), so an overlay that is not shown cannot be hit through its
    // rectangles.
    if (!state || !(state->getOverlayOptions() & 0x8000) || !_delegate || !_delegate->has3DObjects())
        return _activePart = 0;
    // The pick rectangles of the drawing, tested directly.
    const Layout l = layout();
    double x = 0, y = 0;
    pointerInViewPixels(e, x, y);
    std::int32_t part = 0;
    for (int i = 0; i < l.iconCount && !part; ++i)
        if (l.icons[static_cast<std::size_t>(i)].contains(x, y))
            part = kIconPart + i;
    if (!part && l.button.contains(x, y))
        part = kButtonPart;
    return _activePart = part;
}

// Leaves _activeTool empty when there is no viewer, no component, no tool or when a 360 camera is
// asked for anything but orbit. Callers therefore need not check the icon number beforehand.
void QVCameraOptionsOverlay::startTool(int icon, const ui::Event& e, bool right)
{
    QVGLViewer* v = viewer();
    QVToolComponent* component = cameraoptionsoverlayToolComponentOfIcon(icon);
    if (!v || !component)
        return;
    const QVViewerState* state = v->getViewerState();
    // The 360 camera only orbits.
    if (state && dynamic_cast<const QV360Camera*>(state->getCurrentCamera().get()) && icon != 1)
        return;
    std::shared_ptr<QVTool> tool = v->makeTool(component, nullptr);
    if (!tool)
        return;
    // From here until it is reset, the tool gets the drags and further left presses are ignored.
    _activeTool = tool;
    tool->beginWithDocument(v->getDocument());
    // A left double click is finished on the spot: the tool is begun, reset and ended, and never
    // sees the press or the release. A right press goes on to a drag whatever its click count.
    if (!right && e.clickCount == 2) {
        // A double click resets the camera through the tool.
        tool->reset();
        tool->endWithDocument(v->getDocument());
        _activeTool.reset();
        return;
    }
    tool->mouseDown(e);
}

// Handles the button by opening the menu and icons 0 to 2 by starting their tool. A press on the
// indicator starts nothing.
void QVCameraOptionsOverlay::mouseDown(const ui::Event& e)
{
    if (_activeTool)
        return;
    QVGLViewer* v = viewer();
    const QVViewerState* state = v ? v->getViewerState() : nullptr;
    const auto* sceneCamera = state ? dynamic_cast<const QVSceneCamera*>(state->getCurrentCamera().get()) : nullptr;
    // With an invalid scene camera the icons are dead, but the button still works, so another
    // camera can be chosen.
    if (sceneCamera && !sceneCamera->isValid() && (_activePart & kIconPart))
        return;
    if (_activePart & kButtonPart) {
        // After the current event has been handled.
        if (rt::MainLoop* loop = rt::MainLoop::main()) {
            // The event is copied because the reference may be gone when the posted call runs. The
            // weak pointer tells that call whether the overlay still exists; if the lock fails,
            // this is not touched.
            const ui::Event copy = e;
            std::weak_ptr<bool> alive = _alive;
            loop->post([this, copy, alive] {
                if (alive.lock())
                    displayMenu(copy);
            });
        } else {
            // When it shows the menu, displayMenu() clears both parts and asks for the redraw
            // itself, so the steps below are skipped.
            displayMenu(e);
            return;
        }
    } else if ((_activePart & kIconPart) && _activePart - kIconPart < 3) {
        startTool(_activePart - kIconPart, e, false);
    }
    // Makes the pressed part draw as pressed. With a posted menu this comes first, and
    // displayMenu() clears it later.
    _hitPart = _activePart;
    if (QVGLViewer* shown = viewer())
        shown->postRedisplay();
}

void QVCameraOptionsOverlay::mouseDragged(const ui::Event& e)
{
    if (_activeTool)
        _activeTool->mouseDragged(e);
}

void QVCameraOptionsOverlay::mouseUp(const ui::Event& e)
{
    // The local pointer keeps the tool alive through its last calls, even if _activeTool is
    // changed meanwhile. The tool is let go even when no viewer is left to supply the document.
    if (std::shared_ptr<QVTool> tool = _activeTool) {
        tool->mouseUp(e);
        if (QVGLViewer* v = viewer())
            tool->endWithDocument(v->getDocument());
        _activeTool.reset();
    }
    _hitPart = 0;
    if (QVGLViewer* shown = viewer())
        shown->postRedisplay();
}

// The button shows its menu at once here, without posting, and without being marked as pressed.
// While a tool is running, a right press on an icon does nothing.
void QVCameraOptionsOverlay::rightMouseDown(const ui::Event& e)
{
    QVGLViewer* v = viewer();
    const QVViewerState* state = v ? v->getViewerState() : nullptr;
    if (!v || !_delegate || !_delegate->has3DObjects() || (state && state->getCameraType() == 9))
        return;
    if (_activePart & kButtonPart) {
        std::shared_ptr<ui::Menu> menu = newCameraPickerMenuForViewer(v);
        v->presentMenu(menu, e);
        return;
    }
    if ((_activePart & kIconPart) && !_activeTool) {
        // Passing true turns off the double-click reset. The indicator can get this far, but it
        // has no tool component, so startTool() returns without effect.
        startTool(_activePart - kIconPart, e, true);
        if (QVGLViewer* shown = viewer())
            shown->postRedisplay();
    }
}

void QVCameraOptionsOverlay::displayMenu(const ui::Event& e)
{
    QVGLViewer* v = viewer();
    if (!v)
        return;
    std::shared_ptr<ui::Menu> menu = newCameraPickerMenuForViewer(v);
    v->presentMenu(menu, e);
    // The menu's items have no target of their own and find their commands along the responder
    // chain, which therefore has to begin at this viewer.
    if (ui::Window* w = v->window())
        w->makeFirstResponder(v);
    // The press that opened the menu is closed by hand: the viewer's mouse-down flag and both
    // parts are cleared, or the button would go on being drawn as pressed.
    v->setIsMouseDown(false);
    _activePart = 0;
    _hitPart = 0;
    if (QVGLViewer* shown = viewer())
        shown->postRedisplay();
}

ui::MenuItem& QVCameraOptionsOverlay::addItemToMenu(ui::Menu& menu, const std::string& title,
                                                    const std::string& action, long tag, ui::Responder* target)
{
    ui::MenuItem& item = menu.addItem(title, action, std::string());
    item.setTarget(target);
    item.setTag(tag);
    return item;
}

// A camera item's tag is the value getCameraType() has when that camera is current: small fixed
// numbers for the built-in views, the instance ID for a scene camera. That shared numbering is
// what lets the tick be found by comparing tags. A null viewer gives an empty menu.
std::shared_ptr<ui::Menu> QVCameraOptionsOverlay::newCameraPickerMenuForViewer(QVGLViewer* viewer)
{
    auto menu = std::make_shared<ui::Menu>(std::string());
    if (!viewer)
        return menu;
    const QVViewerState* state = viewer->getViewerState();
    QVScene* scene = viewer->getScene();
    const long c = state ? static_cast<long>(state->getCameraType()) : 0;
    // The items go along the responder chain from the viewer, which the
    // menu makes first responder: a menu item's own target must answer its
    // command itself, and the canvas answers these for its views.
    ui::Menu& m = *menu;
    addItemToMenu(m, QVLocalizedUTF8("Active Camera Name"), "selectCamera:", 0, nullptr);
    bool listed = false;
    for (QVCamera* camera : cameraoptionsoverlayEnabledCameras(scene)) {
        addItemToMenu(m, camera->getName().toUTF8(), "selectCamera:", static_cast<long>(camera->getInstanceID()), nullptr);
        listed = listed || static_cast<long>(camera->getInstanceID()) == c;
    }
    // A current scene camera that is not among the enabled ones still gets an item, so the tick
    // has a place: if c is 10023 and that camera is disabled, an item with its name and tag 10023
    // is added. The state cannot be null here, since c would then be 0.
    if (c >= 11 && !listed)
        addItemToMenu(m, state->getCameraName().toUTF8(), "selectCamera:", c, nullptr);
    if (scene && scene->getSettings().is360Project()) {
        m.addItem(ui::MenuItem::separator());
        addItemToMenu(m, QVLocalizedUTF8("360 Freelook Camera Name"), "selectCamera:", 10, nullptr);
        addItemToMenu(m, QVLocalizedUTF8("360 Camera Name"), "selectCamera:", 9, nullptr);
        addItemToMenu(m, QVLocalizedUTF8("Mirror HMD Toggle"), "mirrorHMD:", 8, nullptr);
    }
    m.addItem(ui::MenuItem::separator());
    static const std::pair<const char*, long> ortho[] = {
        {"Perspective Camera Name", 1}, {"Front Camera Name", 6}, {"Back Camera Name", 7}, {"Left Camera Name", 2},
        {"Right Camera Name", 3},       {"Top Camera Name", 4},   {"Bottom Camera Name", 5}};
    for (const auto& [key, tag] : ortho)
        addItemToMenu(m, QVLocalizedUTF8(key), "selectCamera:", tag, nullptr);
    m.addItem(ui::MenuItem::separator());
    addItemToMenu(m, QVLocalizedUTF8(viewer->hmdIsMirroring() ? "Reset HMD" : "Reset Camera"), "resetCamera:", 0, nullptr);
    // Offered for the active camera (0) and for scene cameras, not for the fixed views, whose
    // types lie below 11.
    if (c == 0 || c >= 11)
        addItemToMenu(m, QVLocalizedUTF8("Select Current Camera Name") + (state ? state->getCameraName().toUTF8() : ""),
                      "selectCurrentCamera:", 0, nullptr);
    addItemToMenu(m, QVLocalizedUTF8("Fit Objects Name"), "frameAll:", 0, nullptr);
    addItemToMenu(m, QVLocalizedUTF8("Frame Object Name"), "frameObject:", 0, nullptr);
    addItemToMenu(m, QVLocalizedUTF8("Focus Object Name"), "focusOnObject:", 0, nullptr);
    // Stops at the first match because tag 0 is not unique: the reset, fit, frame and focus
    // commands carry it too. With c = 0 the tick lands on the active camera item, which must
    // therefore stay ahead of them.
    for (const auto& item : m.items())
        if (!item->isSeparator() && item->tag() == c) {
            item->setState(ui::ControlState::on);
            break;
        }
    // The items show the keys the command table binds to their actions.
    WGCommandsController::sharedController().setMenuDelegateForCommandEditor(menu.get());
    return menu;
}

namespace {

/// Every item tagged 10000 or more goes; the scene's enabled cameras come
/// back from index 1, then the current camera when it is a scene ID that no
/// listed camera has.
void cameraoptionsoverlayRefreshCameraItems(ui::Menu& menu, QVScene* scene, const QVViewerState* state,
                                            ui::Responder* target)
{
    // Runs from the end so that a removal does not shift the items still to be looked at.
    for (std::size_t i = menu.items().size(); i-- > 0;)
        if (menu.items()[i]->tag() >= 10000)
            menu.removeItemAt(i);
    const long c = state ? static_cast<long>(state->getCameraType()) : 0;
    // Without a target the items carry no action and just list the names.
    const std::string action = target ? "selectCamera:" : "";
    // The item at index 0 keeps its place ahead of the cameras. The clamp below covers shorter
    // menus: in an empty one the first camera goes to min(1, 0) = 0 and the second to min(2, 1) =
    // 1.
    std::size_t index = 1;
    bool listed = false;
    for (QVCamera* camera : cameraoptionsoverlayEnabledCameras(scene)) {
        auto item = std::make_shared<ui::MenuItem>(camera->getName().toUTF8(), action);
        item->setTarget(target);
        item->setTag(static_cast<long>(camera->getInstanceID()));
        listed = listed || item->tag() == c;
        menu.insertItem(std::move(item), std::min(index++, menu.items().size()));
    }
    // index now points just past the last camera inserted, so the extra item closes the camera
    // group.
    if (c >= 11 && !listed && state) {
        auto item = std::make_shared<ui::MenuItem>(state->getCameraName().toUTF8(), action);
        item->setTarget(target);
        item->setTag(c);
        menu.insertItem(std::move(item), std::min(index, menu.items().size()));
    }
}

} // namespace

// The target must be a viewer or null; anything else throws before the menu is changed. With null
// there is no viewer state, so no extra current-camera item is added and the items get no action.
void QVCameraOptionsOverlay::updateCameraMenu(ui::Menu& menu, QVScene* scene, ui::Responder* target)
{
    const QVViewerState* state = nullptr;
    if (auto* v = dynamic_cast<QVGLViewer*>(target))
        state = v->getViewerState();
    else if (target)
        throw KWException("Error: target does not respond to valid selector for viewer state");
    cameraoptionsoverlayRefreshCameraItems(menu, scene, state, target);
}

void QVCameraOptionsOverlay::updateCameraMenu(ui::Menu& menu, QVScene* scene, QVCanvasModule& target)
{
    // Here the state comes from the module's active viewer, while the items are aimed at the
    // module's view; if that view is null they are left without an action.
    cameraoptionsoverlayRefreshCameraItems(menu, scene, target.activeViewerState(), target.view().get());
}

QV_REGISTER_CANVAS_CLASS(QVCameraOptionsOverlay);
