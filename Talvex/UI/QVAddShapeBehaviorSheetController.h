#pragma once

#include <Talvex/TalvexExport.h>

#include <memory>

class QVDocument;
class WGButton;

namespace ui {
class View;
class Window;
} // namespace ui

/// The question a shape behaviour dropped onto a rectangle or circle asks:
/// such a shape becomes a shape of Bézier control points before the
/// behaviour can move its points. Add answers 1 (the drop goes on and
/// converts the shape), Cancel and closing the window 0.
class QV_EXPORT QVAddShapeBehaviorSheetController {
public:
    QVAddShapeBehaviorSheetController();
    ~QVAddShapeBehaviorSheetController();
    QVAddShapeBehaviorSheetController(const QVAddShapeBehaviorSheetController&) = delete;
    QVAddShapeBehaviorSheetController& operator=(const QVAddShapeBehaviorSheetController&) = delete;

    /// Runs the sheet modally for a document that has a window document and
    /// answers its code (0 without a window document or a main loop).
    int doAdd(QVDocument* document);
    /// Makes the sheet the drops' question (QVShapeBehavior's): every drop of
    /// a shape behaviour onto a geometric shape asks through a new sheet.
    static void install();

    ui::View* contentView();
    ui::Window* window();
    void windowDidLoad();
    void okAdd();
    void cancelAdd();
    void windowWillClose();
    QVDocument* document() const { return _pDoc; }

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
