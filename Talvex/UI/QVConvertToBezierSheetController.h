#pragma once

#include <Talvex/TalvexExport.h>

#include <memory>

class QVCanvasModule;
class QVDocument;
class WGButton;

namespace ui {
class View;
class Window;
} // namespace ui

/// The convert-to-Bézier sheet: asks before the selected rectangle or circle
/// becomes a shape of Bézier control points. Convert aborts the scene's
/// renders and, for a geometric shape first in the selection, converts it in
/// one undo group (the shape's state and the canvas's tool and control
/// class), makes the edit tool current with the control-point control, and
/// posts 0x60; in every case it posts 0x28 and delivers it at once. Cancel
/// and closing change nothing.
class QV_EXPORT QVConvertToBezierSheetController {
public:
    explicit QVConvertToBezierSheetController(QVCanvasModule* canvasModule);
    ~QVConvertToBezierSheetController();
    QVConvertToBezierSheetController(const QVConvertToBezierSheetController&) = delete;
    QVConvertToBezierSheetController& operator=(const QVConvertToBezierSheetController&) = delete;

    /// Runs the sheet for a document that has a window document and answers
    /// its code (1 Convert, 0 Cancel or closed; 0 without a window document
    /// or a main loop).
    int doConvert(QVDocument* document);
    ui::View* contentView();
    ui::Window* window();
    void windowDidLoad() {}
    void okConvert();
    void cancelConvert();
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
    QVCanvasModule* _canvasModule = nullptr;
    bool _loaded = false;
    bool _running = false;
    std::unique_ptr<ui::Window> _window;
};
