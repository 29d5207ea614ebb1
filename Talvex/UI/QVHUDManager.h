#pragma once

#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/TalvexExport.h>

#include <widgetry/WGWindow.h>

#include <ui/Backend.h>
#include <ui/Geometry.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace rt {
class RunLoopTimer;
class UserDefaults;
}
namespace ui {
class Application;
struct Event;
class Menu;
class MenuItem;
class View;
}
class QVDocument;
class QVHUDController;
class QVHUDManager;
class QVObjectManipulator;
class QVScene;
class QVToolOptionsHUDComponent;
class QVUIComponents;

/// The HUD's floating panel: titled and closable, translucent, key only on
/// request, and deaf to clicks and keys while it fades out.
class QV_EXPORT QVPanelWrapper : public WGWindow {
public:
    QVPanelWrapper(ui::Application& app, const ui::Rect& contentRect);
    ~QVPanelWrapper() override;

    bool canBecomeKeyWindow() const override { return _oldKeyWindow != nullptr; }
    /// Takes the keyboard, remembering which window had it.
    void makeHUDKeyWindow();
    /// Gives the keyboard back to the window that had it.
    void restoreKeyWindow();
    void setIsHUDFadingOut(bool fading) { _isFadingOut = fading; }
    bool isHUDFadingOut() const { return _isFadingOut; }
    /// While fading: no mouse presses, releases, moves or drags, no keys.
    bool acceptsEvent(const ui::Event& e) const override;
    /// The content view, drawn in the HUD's appearance, under the panel's
    /// own title bar.
    void setHUDContentView(std::shared_ptr<ui::View> view);

private:
    ui::Window* _oldKeyWindow = nullptr;
    bool _isFadingOut = false;
};

/// One panel of the manager: the window, the HUD controller whose view it
/// shows and the 3D transform HUD stacked under it (or none).
class QV_EXPORT HUDListEntry {
public:
    HUDListEntry(std::unique_ptr<QVPanelWrapper> window, std::unique_ptr<QVHUDController> controller,
                 std::unique_ptr<QVHUDController> transformController);
    /// The views leave the panel before the controllers go.
    ~HUDListEntry();
    QVPanelWrapper* window() const { return _pWindow.get(); }
    QVHUDController* controller() const { return _pController.get(); }
    QVHUDController* transformController() const { return _pTransformController.get(); }

private:
    std::unique_ptr<QVHUDController> _pController;
    std::unique_ptr<QVHUDController> _pTransformController;
    std::unique_ptr<QVPanelWrapper> _pWindow;
};

/// The one HUD of the process: which controller to show for the current
/// document's selection and tool, the panel built around it, its fade in and
/// out, its place and visibility in the user defaults, cycling through the
/// selected object's HUDs, and the document, screen and termination events.
/// Made once by the application at start-up (instance() answers it).
/// Main thread only.
class QV_EXPORT QVHUDManager : public QVNotificationManager::QVInterfaceObserver {
public:
    static constexpr const char* kDefaultHUDPositions = "QVHUDManager::defaultHUDPositions";
    static constexpr const char* kDefaultHUDXPosition = "QVHUDManager::defaultHUDXPosition";
    static constexpr const char* kDefaultHUDYPosition = "QVHUDManager::defaultHUDYPosition";
    static constexpr const char* kDefaultHUDPositionSet = "QVHUDManager::defaultHUDPositionSet";
    static constexpr const char* kDefaultIsHUDDisplayed = "QVHUDManager::defaultIsHUDDisplayed";
    static constexpr const char* kDefaultHUDScreen = "QVHUDManager::defaultHUDScreen";
    /// The fade's timer interval, 1/30 s in single precision.
    static constexpr float kFadeInterval = 0.033333335f;

    /// What the manager asks of its surroundings (tests give their own).
    struct Environment {
        /// The screens, the main one first.
        std::function<std::vector<ui::Screen>()> screens;
        /// The pointer in screen coordinates.
        std::function<ui::Point()> pointerLocation;
        /// Seconds on a monotonic clock.
        std::function<double()> clock;
        /// Whether a sheet is attached to the document's window.
        std::function<bool(QVDocument*)> hasAttachedSheet;
    };

    /// The manager of the process (null until one is made).
    static QVHUDManager* instance();
    /// Registers the defaults (as strings, but the reserved dictionary).
    static void initialize(rt::UserDefaults& defaults);
    static double horizontalMargin() { return 10; }
    static double topMargin() { return 2; }
    static double bottomMargin() { return 12; }
    static std::string userDefaultsIsVisibleKeyPath() { return kDefaultIsHUDDisplayed; }

    /// The manager for app's windows with the standard user defaults, or
    /// the ones given; it becomes instance().
    explicit QVHUDManager(ui::Application& app, rt::UserDefaults* defaults = nullptr);
    ~QVHUDManager() override;
    QVHUDManager(const QVHUDManager&) = delete;
    QVHUDManager& operator=(const QVHUDManager&) = delete;

    void setEnvironment(Environment environment);
    /// The registry the HUD components come from (null: the process's).
    void setComponentRegistry(const QVUIComponents* registry) { _registry = registry; }

    // Commands.
    void toggleHUD(void* sender = nullptr);
    void suppressHUD();
    void unsuppressHUD();
    void cycleHUDsForward();
    void cycleHUDsBackward();
    void removeHUD();
    /// The HUD menu for the event, for any count of objects, in the
    /// application's menu look, popped up as the context menu of the event
    /// in view (a right click on the panel's content); kept as
    /// lastPoppedUpMenu.
    void doHUDMenu(const ui::Event& e, ui::View* view);
    void showHUDForObject(const ui::MenuItem& item);
    /// The panel's inspector button: the inspector of the HUD's document
    /// comes to the front of its window's library and inspector.
    void showInspector();
    void makeHUDKeyWindow();
    void restoreKeyWindow();
    /// The show/hide item's title; every item is enabled.
    bool validateMenuItem(ui::MenuItem& item) const;

    // Queries.
    bool isHUDDisplayed() const;
    void setIsHUDDisplayed(bool displayed);
    bool isSceneEffectivelyEmpty() const;
    QVHUDController* currentController() const;
    QVHUDController* currentTransformController() const;
    QVPanelWrapper* currentPanel() const;
    QVPanelWrapper* fadingPanel() const;
    bool isHUDDisplayedForObject(QVObjectManipulator* object) const;
    bool objectHasHUD(QVObjectManipulator* object) const;
    std::vector<QVObjectManipulator*> objectList() const;
    QVScene* scene() const;
    QVDocument* document() const { return _pDocument; }
    bool isMouseDown() const { return _isMouseDown; }
    void setIsMouseDown(bool down) { _isMouseDown = down; }
    const std::vector<std::uint32_t>& objectIDs() const { return _pObjectIDs; }
    bool isFading() const { return _pFadeOutTimer != nullptr; }
    const ui::Menu* lastPoppedUpMenu() const { return _lastPoppedUpMenu.get(); }

    // Steps (public for the tests that drive them).
    void displayHUDForScene(QVScene* scene);
    void displayHUDForToolOptionsComponent(QVToolOptionsHUDComponent* component, void* tool);
    std::unique_ptr<HUDListEntry> initHUDWithController(std::unique_ptr<QVHUDController> controller,
                                                        std::unique_ptr<QVHUDController> transformController);
    void orderEntryOut(std::unique_ptr<HUDListEntry>& entry);
    std::shared_ptr<ui::Menu> buildHUDMenu() const;
    void saveWindowFrame(const HUDListEntry& entry);
    void loadWindowFrame(const HUDListEntry& entry);
    /// The height of the main screen, about which stored places turn.
    double mainScreenHeight() const;
    /// Fades the shown panel in from alpha 0 over a quarter second (4 per
    /// second of the clock, on the fade's timer); without a main loop at
    /// once.
    void fadeInHUD();
    void fadeInCB();
    bool isFadingIn() const { return _pFadeInTimer != nullptr; }
    void fadeOutHUD();
    void fadeOutCB();

    // Events.
    void notify(std::uint32_t flags) override;
    /// The current document is now document (null: none).
    void documentChanged(QVDocument* document);
    void screenChanged();
    void willTerminate();
    /// The panel's close button: the HUD is hidden, and the choice kept.
    bool windowShouldClose();

    /// The controller the HUD shows for objects (all of one kind: elements,
    /// filters or behaviours; none: the empty HUD), from registry: the first
    /// HUD component along the factory chain of their common type; the
    /// multiple-selection HUD when that refuses them or none serves them;
    /// null when they have no common type.
    static std::unique_ptr<QVHUDController> controllerForObjects(const std::vector<QVObjectManipulator*>& objects,
                                                                 const QVUIComponents& registry);

    /// The panel's origin (its bottom-left corner) for a stored place (or
    /// the pointer at its top-left corner) on the screen, clamped onto it,
    /// all in the stored form: y up from the main screen's bottom edge.
    /// Exposed for the tables of the tests.
    static ui::Point placePanel(const ui::Rect& screen, const ui::Size& panel, bool positionSet, float x, float y,
                                ui::Point pointer);

private:
    const QVUIComponents& registry() const;
    double getSeconds();
    void stopFadeTimer();
    void stopFadeInTimer();
    void orderOutFadingAtOnce();
    ui::Rect screenFrameAt(std::int64_t index) const;
    std::int64_t screenIndexOf(const ui::Rect& frame) const;
    QVObjectManipulator* objectForID(std::uint32_t id) const;
    void selectOnly(QVObjectManipulator* object);
    void observe(QVDocument* document, long priority);

    ui::Application& _app;
    rt::UserDefaults& _defaults;
    Environment _env;
    const QVUIComponents* _registry = nullptr;

    std::unique_ptr<HUDListEntry> _pHUDEntry;
    std::unique_ptr<HUDListEntry> _pFadeOutHUDEntry;
    std::shared_ptr<rt::RunLoopTimer> _pFadeOutTimer;
    double _lastFadeOutTime = 0;
    std::shared_ptr<rt::RunLoopTimer> _pFadeInTimer;
    double _lastFadeInTime = 0;
    std::int32_t _suppressCount = 0;
    QVDocument* _pDocument = nullptr;
    std::vector<std::uint32_t> _pObjectIDs;
    QVToolOptionsHUDComponent* _pCurrOptionsHUDComponent = nullptr;
    bool _isMouseDown = false;
    std::shared_ptr<ui::Menu> _lastPoppedUpMenu;
    std::uint64_t _documentWillDieToken = 0;
    std::uint64_t _screenChangedToken = 0;
    std::uint64_t _willTerminateToken = 0;
};
