#pragma once

#include <Talvex/TalvexExport.h>

#include <cstddef>
#include <memory>

namespace ui {
class Panel;
}
class QVRigWidget;
class WGButton;

/// The small floating window shown while a rig widget is in edit mode: its
/// buttons end edit mode keeping the changes (stop) or dropping them
/// (cancel); closing the window cancels. One window per widget: a
/// process-wide registry maps each widget in edit mode to its controller
/// and is what keeps the controller alive. Main thread only.
class QV_EXPORT QVRigEditWindowCtlr {
public:
    static constexpr const char* kNibName = "QVRigEditWindowCtlr";

    /// Starts edit mode for the widget and shows its window. A widget that
    /// is editing already keeps its window, brought to the front.
    static void startEditModeForWidget(QVRigWidget* widget);
    /// Cancels the widget's edit mode through its window, if it has one.
    static void cancelEditingModeForWidget(QVRigWidget* widget);
    /// The controller registered for the widget, or null.
    static QVRigEditWindowCtlr* controllerForWidget(const QVRigWidget* widget);
    static std::size_t numberOfRegisteredControllers();
    /// Registers the window's nib builder (once).
    static void registerNib();

    explicit QVRigEditWindowCtlr(QVRigWidget* widget);
    ~QVRigEditWindowCtlr();
    QVRigEditWindowCtlr(const QVRigEditWindowCtlr&) = delete;
    QVRigEditWindowCtlr& operator=(const QVRigEditWindowCtlr&) = delete;

    QVRigWidget* widget() const { return _pWidget; }
    /// The window, loaded on first use; null when the nib cannot be loaded
    /// (no interface application, no builder).
    ui::Panel* window();
    WGButton* button() const { return _pButton.get(); }
    WGButton* stopButton() const { return _pStopButton.get(); }
    WGButton* cancelButton() const { return _pCancelButton.get(); }

    void windowDidLoad();
    /// The window's close (its close button): cancels.
    void windowWillClose();
    /// Ends edit mode keeping the changes.
    void stopEditMode();
    /// Ends edit mode dropping the changes.
    void cancel();
    /// Closes the window without cancelling again, takes the widget out of
    /// the registry and lets the controller go at the end of the event.
    void cleanup();

    /// Outlets the nib's builder sets.
    std::shared_ptr<ui::Panel> _window;
    std::shared_ptr<WGButton> _pButton;
    std::shared_ptr<WGButton> _pStopButton;
    std::shared_ptr<WGButton> _pCancelButton;

private:
    QVRigWidget* _pWidget;
    bool _loadTried = false;
    /// Set by cleanup: the window's close no longer reaches the controller.
    bool _delegateCleared = false;
};
