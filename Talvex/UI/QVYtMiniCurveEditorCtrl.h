#pragma once

#include <Talvex/TalvexExport.h>

#include <splinery/QVMiniCurveEditor.h>

class QVDocument;

/// The controller of the small curve editor in the application: its
/// delegate answers for the document of the channel's object (no timing
/// coordinator: it shows 0 to 10 s and steps by 1/30 s).
class QV_EXPORT QVYtMiniCurveEditorCtrl : public QVMiniCurveEditorCtrl {
public:
    QVYtMiniCurveEditorCtrl(QVCurveEditorViewBase* view, QVChannel* channel);
    ~QVYtMiniCurveEditorCtrl() override;

    QVDocument* document() const { return _pDocument; }
    std::unique_ptr<QVCurveEditorAppDelegate> allocAppDelegate() override;

    /// Has every small curve editor made from now on use this controller.
    static void install();

private:
    QVDocument* _pDocument = nullptr;
};
