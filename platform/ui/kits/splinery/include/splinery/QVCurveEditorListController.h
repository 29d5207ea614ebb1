#pragma once

#include <splinery/SplineryExport.h>

#include <ui/DragSession.h>

#include <cstddef>
#include <optional>
#include <vector>

namespace rt {
class Pasteboard;
}

class QVCurveEditorChannelList;
class QVCurveEditorCtrlBase;

/// The controller of the channel list: the rows picked there become the
/// editor's picked channels, and drags out of the list and drops onto it
/// come here (the application says what they carry).
class SP_EXPORT QVCurveEditorListController {
public:
    QVCurveEditorListController(QVCurveEditorChannelList* outlineView, QVCurveEditorCtrlBase* mainController);
    virtual ~QVCurveEditorListController();
    QVCurveEditorListController(const QVCurveEditorListController&) = delete;
    QVCurveEditorListController& operator=(const QVCurveEditorListController&) = delete;

    QVCurveEditorChannelList* outlineView() const { return _outlineView; }
    QVCurveEditorCtrlBase* mainCurveEditorController() const { return _mainCurveEditorController; }

    /// Connects the list to the controller.
    virtual void awakeFromNib();
    /// Forgets the picked channels and rows.
    void resetSelection();
    /// The picked channels follow the list's picked rows; the list redraws.
    void update();

    /// Writes the rows' channels to the pasteboard for a drag out of the
    /// list; false when nothing was written.
    virtual bool writeItems(const std::vector<std::size_t>& rows, rt::Pasteboard& pasteboard);
    /// The operation a drop onto the list (onto a row, or none) would make.
    virtual ui::DragOperation validateDrop(const ui::DraggingInfo& info, std::optional<std::size_t> item,
                                           long childIndex);
    virtual bool acceptDrop(const ui::DraggingInfo& info, std::optional<std::size_t> item, long childIndex);

protected:
    QVCurveEditorChannelList* _outlineView;
    QVCurveEditorCtrlBase* _mainCurveEditorController;
};
