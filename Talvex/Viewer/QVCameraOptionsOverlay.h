#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Viewer/QVOverlay.h>

#include <kernwell/KWUUID.h>

#include <ui/Event.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class QVCanvasModule;
class QVGLViewer;
class QVScene;
class QVTool;
class QVViewerState;
class HKMultiResMultiPartTexture;
class HKMultiResStringTexture;
class HKMultiResTexture;

namespace ui {
class Menu;
class MenuItem;
class Responder;
} // namespace ui

/// The 3D strip of a canvas view: in the top-left corner a button naming
/// the current camera (or the headset-mirroring label) that opens the camera
/// menu, in the top-right corner the dolly, orbit and pan icons and, for a
/// scene camera, the active-camera indicator. Pressing and dragging an icon
/// runs the matching camera tool; a right drag anywhere with Command and/or
/// Option does the same. Draws only while the 3D overlays are shown (bit
/// 0x8000 of the overlay options) and the scene holds 3D objects.
class QV_EXPORT QVCameraOptionsOverlay : public QVOverlay {
public:
    /// Part codes: the icons and the camera button.
    static constexpr std::int32_t kIconPart = 0x1000;
    static constexpr std::int32_t kButtonPart = 0x2000;
    /// Icon states.
    enum IconState { normal = 0, rollover = 1, pressed = 2, disabled = 3 };

    QVCameraOptionsOverlay(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                           QVChannelBase* channel);
    ~QVCameraOptionsOverlay() override;

    int getDrawingOrder() override { return 300; }
    bool is3DOSC() override { return true; }
    bool postRedisplayOnActivePartChange() override { return true; }
    bool needsRightMouseEvents() override { return true; }
    std::string getCursorWithEvent(const ui::Event&) override { return {}; }
    void updateTip() override {}

    void draw() override;
    std::int32_t hitCheck(const ui::Event& e) override;
    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    void rightMouseDown(const ui::Event& e) override;
    void rightMouseDragged(const ui::Event& e) override { mouseDragged(e); }
    void rightMouseUp(const ui::Event& e) override { mouseUp(e); }
    /// Pops up the camera menu over the viewer and ends the press.
    void displayMenu(const ui::Event& e);

    // ---- the pieces, each on its own ----
    /// The state an icon is drawn in.
    static int iconState(int icon, bool iconsDisabled, std::int32_t hitPart, std::int32_t activePart,
                         bool currentIs360);
    /// The icon a right press with these modifiers drives (0 dolly: Command
    /// and Option, 1 orbit: Command, 2 pan: Option), or −1.
    static int iconForRightPress(ui::ModifierFlags flags);
    /// The class identifier of icon i's tool (none for the indicator).
    static KWUUID toolClassIDOfIcon(int icon);
    /// The layout of the last draw, in the view's drawing coordinates.
    struct Rect {
        double x = 0, y = 0, width = 0, height = 0;
        bool contains(double px, double py) const { return px >= x && px < x + width && py >= y && py < y + height; }
    };
    struct Layout {
        int iconCount = 0;          ///< 0 while mirroring or in the 360 view
        std::array<Rect, 4> icons;  ///< right to left from the top-right corner
        std::array<int, 4> states{};
        bool iconsDisabled = false;
        Rect button;
        std::string label;
    };
    /// Lays the strip out for the viewer's bounds and state (no drawing).
    Layout layout();
    const Layout& lastLayout() const { return _lastLayout; }
    std::uint64_t toolTipTag(int icon) const { return _viewControlToolTips[static_cast<std::size_t>(icon)]; }
    QVTool* activeTool() const { return _activeTool.get(); }
    std::int32_t hitPart() const { return _hitPart; }

    // ---- the class-wide images, loaded once per process ----
    /// Loads the sixteen icon textures, the four button textures and the
    /// label texture (nothing when done already).
    static void loadClassAssets();
    static bool assetsLoaded() { return _hkAssetsLoaded; }
    /// Icon i (0 dolly, 1 orbit, 2 pan, 3 active-camera indicator) in a
    /// state; null when its image is missing.
    static std::shared_ptr<HKMultiResTexture> viewControlIcon(int icon, int state);
    /// The asset name of icon i in a state.
    static std::string viewControlIconName(int icon, int state);
    /// The camera button in a state: a left cap, a middle, a right cap.
    static std::shared_ptr<HKMultiResMultiPartTexture> cameraButtonTexture(int state);
    /// The button's label (shared: each draw sets its text).
    static HKMultiResStringTexture* cameraNameTexture();
    /// The tool-tip localisation keys of icons 0 to 2.
    static const char* const toolTips[3];

    // ---- the camera menu ----
    /// Appends an item with an empty key equivalent, its target and tag.
    static ui::MenuItem& addItemToMenu(ui::Menu& menu, const std::string& title, const std::string& action, long tag,
                                       ui::Responder* target);
    /// The camera menu of a viewer: active camera, the scene's enabled
    /// cameras, a stale current camera, the 360 entries of a 360 project,
    /// the orthographic views, reset, select current, fit/frame/focus; the
    /// first item tagged with the current camera type is on.
    static std::shared_ptr<ui::Menu> newCameraPickerMenuForViewer(QVGLViewer* viewer);
    /// Refreshes the scene-camera entries of a camera menu: every item
    /// tagged 10000 or more goes, the scene's enabled cameras come back from
    /// index 1, then a stale current camera. The target is a viewer or a
    /// canvas module (anything else is a programming error: asserted).
    static void updateCameraMenu(ui::Menu& menu, QVScene* scene, ui::Responder* target);
    /// The same with a canvas module as the target: the current camera is
    /// its active viewer's, and the scene cameras' items go to the module
    /// (the responder of its view, which answers its camera commands).
    static void updateCameraMenu(ui::Menu& menu, QVScene* scene, QVCanvasModule& target);

private:
    QVGLViewer* viewer() const;
    void startTool(int icon, const ui::Event& e, bool right);
    void removeToolTips();

    static bool _hkAssetsLoaded;

    std::array<std::uint64_t, 4> _viewControlToolTips{};
    std::shared_ptr<QVTool> _activeTool;
    std::int32_t _hitPart = 0;
    std::string _titleText;
    int _titleWidth = 0;
    int _titleHeight = 0;
    int _lastViewW = 0;
    int _lastViewH = 0;
    Layout _lastLayout;
    /// Expires with the overlay (a menu posted for later checks it).
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
