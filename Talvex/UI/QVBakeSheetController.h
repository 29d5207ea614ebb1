#pragma once

#include <Talvex/Document/QVAutosaveVault.h>
#include <Talvex/TalvexExport.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QVDocument;
class WGButton;
class WGPopUpButton;
class WGTextField;

namespace ui {
class View;
class Window;
} // namespace ui

/// The bake sheet: asks before the animation of every selected object is
/// baked into keyframes. OK aborts the scene's renders, bakes the selected
/// nodes in tree order in one undo step ("Undo Bake") and delivers the
/// notification 0x28 at once; Cancel and closing bake nothing.
class QV_EXPORT QVBakeSheetController {
public:
    QVBakeSheetController();
    ~QVBakeSheetController();
    QVBakeSheetController(const QVBakeSheetController&) = delete;
    QVBakeSheetController& operator=(const QVBakeSheetController&) = delete;

    /// Runs the sheet for a document that has a window document; answers
    /// whether it ended with OK (nothing is shown without a window document
    /// or a main loop).
    bool doBake(QVDocument* document);
    ui::View* contentView();
    ui::Window* window();
    void windowDidLoad() {}
    void okBake();
    void cancelBake();
    void windowWillClose();
    QVDocument* document() const { return _pDoc; }
    void setDocument(QVDocument* document) { _pDoc = document; }

    std::shared_ptr<ui::View> _contentView;
    std::shared_ptr<WGButton> _okButton;
    std::shared_ptr<WGButton> _cancelButton;

private:
    bool loadNib();
    void endModal(int code);

    QVDocument* _pDoc = nullptr;
    bool _loaded = false;
    bool _running = false;
    std::unique_ptr<ui::Window> _window;
};

/// The restore chooser: the auto-saved versions of a project, newest first
/// by their relative save time; answers the path of the one chosen.
class QV_EXPORT QVRestoreProjectController {
public:
    /// Runs the chooser as a sheet on `sheetWindow`; the chosen path, or none
    /// when cancelled, for an empty history, or without the interface file
    /// or a main loop.
    static std::optional<std::string> pickRestoreFrom(const QVAutosaveEntries& history, const std::string& projectName,
                                                      ui::Window* sheetWindow);
    /// Installs the chooser as the vault's restore picker while a window is
    /// open (the vault's own choice otherwise).
    static void installAsRestorePicker();

    QVRestoreProjectController();
    ~QVRestoreProjectController();
    QVRestoreProjectController(const QVRestoreProjectController&) = delete;
    QVRestoreProjectController& operator=(const QVRestoreProjectController&) = delete;

    std::optional<std::string> openWithPairs(const QVAutosaveEntries& history, const std::string& projectName,
                                             ui::Window* sheetWindow);
    /// Fills the label and the pop-up (newest first) without running.
    bool fill(const QVAutosaveEntries& history, const std::string& projectName);
    /// Today/yesterday in words with the short time, else the short date
    /// and time, in local time.
    static std::string relativeDateString(double secondsSince1970, double now);
    void restore();
    void cancel();
    ui::View* contentView();
    ui::Window* window();

    /// The pop-up's items' paths, in item order.
    const std::vector<std::string>& itemPaths() const { return _paths; }

    std::shared_ptr<ui::View> _contentView;
    std::shared_ptr<WGTextField> _pProjectNameLabel;
    std::shared_ptr<WGPopUpButton> _pDatePopUp;
    std::shared_ptr<WGButton> _restoreButton;
    std::shared_ptr<WGButton> _cancelButton;

private:
    bool loadNib();
    void endModal(int code);

    std::vector<std::string> _paths;
    bool _loaded = false;
    bool _running = false;
    std::unique_ptr<ui::Window> _pPanel;
};

/// Registers the nibs "QVBakeSheetController" and "QVRestoreProject".
QV_EXPORT void QVRegisterBakeAndRestoreNibs();
