#pragma once

#include <Talvex/TalvexExport.h>

#include <cmtime/CMTime.h>

#include <functional>
#include <memory>

class QVRigAspectRatioListCtlr;
class QVRigWidget;
class WGButton;
class WGPopUpButton;
class WGTextField;

namespace ui {
class MenuItem;
class View;
class Window;
} // namespace ui

/// The dialog that adds a custom display aspect ratio to the project's
/// list: the ratio is pixel aspect × sample width ÷ sample height (a named
/// pixel aspect ratio can be chosen from the pop-up), or typed directly.
/// Done adds it through the list and sets the project to it; a ratio that
/// is not finite and positive, or that the list refuses, keeps the dialog
/// open. Cancel (or the close box) leaves without adding. The dialog runs
/// modally on the main loop until one of the two. One shared instance, made
/// on first use. Main thread only.
///
/// It starts from the project: the window is loaded first, then the fields
/// are filled with the project's ratio, its pixel aspect ratio, its width ×
/// pixel aspect and its height; a typed display ratio becomes the ratio
/// Done adds.
class QV_EXPORT QVRigNewAspectRatioWindowCtlr {
public:
    static QVRigNewAspectRatioWindowCtlr& shared();
    /// Shows the shared dialog for widget, the list that asked and time, and
    /// runs it modally until Done takes a ratio or Cancel is pressed. Without
    /// a main loop it only shows the dialog.
    static void runModalForWidget(QVRigWidget* widget, QVRigAspectRatioListCtlr* list, const CMTime& time);
    /// Called once the dialog stands in its modal run (tests drive it there).
    static std::function<void(QVRigNewAspectRatioWindowCtlr&)>& modalHook();

    void setWidget(QVRigWidget* widget, QVRigAspectRatioListCtlr* list, const CMTime& time);
    /// Builds the content from the nib "QVRigNewAspectRatioWindowCtlr" once.
    void loadWindow();
    void windowDidLoad();
    bool isWindowLoaded() const { return _content != nullptr; }
    bool isRunning() const { return _running; }

    void setDARPreset(const ui::MenuItem& item);
    void setAspectRatio();
    void setPixelARFromPopUp();
    void setPixelARFromTF();
    void setSampleWidth();
    void setSampleHeight();
    /// Adds the ratio; true when it was taken and the dialog closed.
    bool done();
    void cancel();
    void updateCustomDisplayAspect();

    double selectedDAR() const { return _selectedDAR; }
    ui::View* contentView() const { return _content.get(); }
    ui::Window* window() const { return _window.get(); }
    WGButton* doneButton() const { return _pDoneButton.get(); }
    WGButton* cancelButton() const { return _pCancelButton.get(); }

    std::shared_ptr<WGTextField> _pDisplayAspectRatioTF;
    std::shared_ptr<WGTextField> _pPixelAspectTF;
    std::shared_ptr<WGTextField> _pSampleWidthTF;
    std::shared_ptr<WGTextField> _pSampleHeightTF;
    std::shared_ptr<WGPopUpButton> _pPixelAspectPopUp;
    std::shared_ptr<WGButton> _pDoneButton;
    std::shared_ptr<WGButton> _pCancelButton;
    std::shared_ptr<ui::View> _content;

private:
    QVRigNewAspectRatioWindowCtlr();
    void close();

    QVRigWidget* _pWidget = nullptr;
    QVRigAspectRatioListCtlr* _pDARListCtlr = nullptr;
    CMTime _currTime = kCMTimeZero;
    bool _hasUserSpecifiedName = false;
    double _selectedDAR = 0.0;
    bool _running = false;
    bool _inModalRun = false;
    std::unique_ptr<ui::Window> _window;
};
