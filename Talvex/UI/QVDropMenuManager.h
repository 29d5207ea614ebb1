#pragma once

#include <Talvex/TalvexExport.h>

#include <runtime/MainLoop.h>
#include <ui/DragSession.h>
#include <ui/Image.h>
#include <ui/View.h>
#include <ui/Window.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace rt {
class Pasteboard;
class RunLoopTimer;
}
class QVDropMenuManager;
class QVDropMenuView;

/// What a drop target is told of the drop menu it opened: the menu opened,
/// closed, or the highlighted item changed. Every hook is optional.
class QV_EXPORT QVDropMenuDropTarget {
public:
    virtual ~QVDropMenuDropTarget();
    virtual void dropMenuEntered() {}
    virtual void dropMenuExited() {}
    virtual void dropMenuUpdated(QVDropMenuView* /*item*/) {}
};

/// An item's action, run with the drag's pasteboard once the drag is over.
/// It stands for the pair of receiver and message: the caller binds its
/// receiver into the function.
using QVDropMenuAction = std::function<void(rt::Pasteboard* board)>;

/// One choice of the drop menu; the fields a caller leaves empty leave the
/// item without that property.
struct QV_EXPORT QVDropMenuItem {
    QVDropMenuAction action;
    std::string mainText;
    std::string subText;
    ui::Image icon;
    int indent = 0;
};

/// One item of the drop menu: a well with an optional icon and two lines of
/// text, highlighted while a drag is over it.
class QV_EXPORT QVDropMenuView : public ui::View, public ui::DragDestination {
public:
    explicit QVDropMenuView(const ui::Rect& frame);
    ~QVDropMenuView() override;

    bool isFlipped() const override { return true; }
    bool isOpaque() const override { return false; }
    void draw(ui::Painter& painter, const ui::Rect& dirty) override;

    const QVDropMenuAction& selector() const { return _selector; }
    void setSelector(QVDropMenuAction selector) { _selector = std::move(selector); }
    const std::shared_ptr<QVDropMenuDropTarget>& dropTarget() const { return _dropTarget; }
    void setDropTarget(std::shared_ptr<QVDropMenuDropTarget> target) { _dropTarget = std::move(target); }
    const std::string& mainText() const { return _mainText; }
    void setMainText(std::string text) { _mainText = std::move(text); }
    const std::string& subText() const { return _subText; }
    void setSubText(std::string text) { _subText = std::move(text); }
    const ui::Image& icon() const { return _icon; }
    void setIcon(ui::Image icon) { _icon = std::move(icon); }
    bool isDefault() const { return _isDefault; }
    void setIsDefault(bool isDefault) { _isDefault = isDefault; }
    bool highlightState() const { return _highlightState; }
    /// The manager whose menu this item belongs to (the shared one by default).
    QVDropMenuManager& owner() const;
    void setOwner(QVDropMenuManager* manager) { _owner = manager; }

    // Drag destination.
    std::vector<std::string> registeredDraggedTypes() const override;
    ui::DragOperation draggingEntered(const ui::DraggingInfo& info) override;
    ui::DragOperation draggingUpdated(const ui::DraggingInfo& info) override;
    void draggingExited(const ui::DraggingInfo& info) override;
    bool prepareForDragOperation(const ui::DraggingInfo&) override { return true; }
    bool performDragOperation(const ui::DraggingInfo& info) override;
    void concludeDragOperation(const ui::DraggingInfo&) override {}

    /// The resource names of the item's background image.
    static const char* wellImageName(bool isDefault, bool highlighted);

protected:
    /// Whether this is the menu's background rather than an item.
    virtual bool isContentView() const { return false; }

private:
    QVDropMenuManager* _owner = nullptr;
    QVDropMenuAction _selector;
    std::shared_ptr<QVDropMenuDropTarget> _dropTarget;
    bool _highlightState = false;
    bool _isDefault = false;
    std::string _mainText;
    std::string _subText;
    ui::Image _icon;
};

/// The menu's background: it draws the menu image and performs nothing on
/// a drop.
class QV_EXPORT QVDropMenuWindowContentView : public QVDropMenuView {
public:
    using QVDropMenuView::QVDropMenuView;
    void draw(ui::Painter& painter, const ui::Rect& dirty) override;
    ui::DragOperation draggingEntered(const ui::DraggingInfo&) override { return ui::kDragOperationNone; }
    void draggingExited(const ui::DraggingInfo&) override {}
    bool performDragOperation(const ui::DraggingInfo&) override { return false; }

protected:
    bool isContentView() const override { return true; }
};

/// The menu's window: always borderless, floating above the others.
class QV_EXPORT QVDropMenuWindow : public ui::Panel {
public:
    QVDropMenuWindow(ui::Application& app, const ui::Rect& frame);
    bool canBecomeKeyWindow() const override { return true; }
    /// The window level the menu floats at.
    static constexpr int kWindowLevel = 101;
};

/// The process-wide drop menu: while something is dragged over a drop
/// target, a pointer that rests for a moment opens a small menu beside it
/// whose items are the ways to drop what is dragged; the item that receives
/// the drop runs its action with the drag's pasteboard after the drag.
///
/// Main thread only; its timers run on the main loop.
class QV_EXPORT QVDropMenuManager {
public:
    static QVDropMenuManager& manager();

    QVDropMenuManager();
    ~QVDropMenuManager();
    QVDropMenuManager(const QVDropMenuManager&) = delete;
    QVDropMenuManager& operator=(const QVDropMenuManager&) = delete;

    /// The least rest before the menu opens, in microseconds.
    static constexpr std::uint32_t kMinimumDelay = 500000;
    /// The narrowest item well, in points.
    static constexpr double kMinimumWellWidth = 176;

    /// A drag entered a target view: the rest clock starts at `location`.
    void draggingEntered(ui::Point location, ui::DragOperation operation);
    /// The drag moved to `location` (in `view`'s window): closes a menu the
    /// pointer has left; answers whether the menu should open now.
    bool draggingUpdated(ui::Point location, ui::DragOperation operation, ui::View* view);
    /// The drag left the target at `location` (in `view`'s window).
    void draggingExited(ui::Point location, ui::View* view);

    /// Opens the menu with its top-left corner near `screenLocation`, for the
    /// items given; nothing when one is shown already. `dragInfo`, when
    /// given, goes to the item under the pointer at once.
    void showDropMenuWindowWithLocation(ui::Point screenLocation, std::shared_ptr<QVDropMenuDropTarget> dropTarget,
                                        const std::vector<QVDropMenuItem>& items, const ui::DraggingInfo* dragInfo);
    /// Closes the menu and tells its drop target.
    void destroyTargetWindow();
    bool windowIsShowing() const { return _dropMenuWindow != nullptr; }
    /// The window's frame on the screen; the zero rectangle without one.
    ui::Rect dropMenuWindowFrame() const;
    ui::Point dropPoint() const { return _savedDropPoint; }
    QVDropMenuWindow* dropMenuWindow() const { return _dropMenuWindow.get(); }
    std::uint32_t dropMenuPaletteDelay() const { return _dropMenuPaletteDelay; }

    /// Keeps the board and the action and runs it 0.01 s later.
    void setupDelayedDrop(rt::Pasteboard* board, QVDropMenuAction action);
    void fireDelayedDrop();
    /// The watch timer: once the mouse button is up, the menu closes 0.4 s later.
    void destroyTargetWindowIfNotDragging();
    void invalidateDestructionTimer();
    bool destructionTimerRunning() const { return _destructionTimer != nullptr; }
    /// A drag came onto one of the menu's items: a close the watch timer
    /// planned is called off and the watch starts again. (A drag from
    /// another program has no session while it passes from one of the
    /// application's windows to the menu's, and the watch may look then.)
    void keepOpenForDrag();

    /// The widest item well the texts and icons need.
    static double determineWellWidth(const std::vector<QVDropMenuItem>& items);

    /// Where the rest delay comes from, in seconds (the preference by
    /// default); for tests.
    void setDelayPreference(std::function<double()> preference) { _delayPreference = std::move(preference); }
    /// Whether the mouse button is held (by default: a drag is in progress).
    void setMouseButtonProbe(std::function<bool()> probe) { _mouseButtonProbe = std::move(probe); }

    /// Connects the drag manager's drop-menu hooks to this menu.
    void installAsDragManagerPresenter();

private:
    double nowMicroseconds() const;
    void startWatchTimer();
    ui::Rect screenVisibleFrame(const ui::Rect& frame) const;

    std::unique_ptr<QVDropMenuWindow> _dropMenuWindow;
    std::shared_ptr<rt::RunLoopTimer> _destructionTimer;
    ui::Point _savedDropPoint;
    double _startTime = 0;
    std::uint32_t _dropMenuPaletteDelay = kMinimumDelay;
    std::shared_ptr<QVDropMenuDropTarget> _dropTarget;
    rt::Pasteboard* _delayedPasteboard = nullptr;
    QVDropMenuAction _delayedSelector;
    rt::PerformId _delayedTimer = 0;
    rt::PerformId _closeTimer = 0;
    std::function<double()> _delayPreference;
    std::function<bool()> _mouseButtonProbe;
};
