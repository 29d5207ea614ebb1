#pragma once

#include <splinery/SplineryExport.h>

#include <array>
#include <cstdint>
#include <memory>

class QVCurveSet;
class QVCurveSelectionList;

/// What the editor's undo records call on the editor: its curve sets by
/// identifier, and the redraw after they change. QVCurveEditorCtrlBase
/// implements it.
class SP_EXPORT QVCurveEditor {
public:
    virtual ~QVCurveEditor();
    virtual std::shared_ptr<QVCurveSet> getCurveSetById(std::uint32_t id) = 0;
    virtual void addCurveSet(const std::shared_ptr<QVCurveSet>& set) = 0;
    virtual void removeCurveSet(const std::shared_ptr<QVCurveSet>& set) = 0;
    virtual void setSelectedCurveSet(const std::shared_ptr<QVCurveSet>& set) = 0;
    virtual void updateUI() = 0;
};

/// Left, bottom, right, top of the edit box around the selected keypoints
/// (world units: seconds across, curve values up).
using QVCurveEditBox = std::array<double, 4>;

/// What the undo records call on the curve view: the selection of keypoint
/// handles and the edit box. QVCurveEditorViewBase implements it.
class SP_EXPORT QVCurveEditorView {
public:
    virtual ~QVCurveEditorView();
    virtual std::shared_ptr<QVCurveSelectionList> getSelection() const = 0;
    /// Selects the handles of the list that still exist.
    virtual void validateSelectedHandles(const std::shared_ptr<QVCurveSelectionList>& selection) = 0;
    virtual QVCurveEditBox getEditBox() const = 0;
    virtual void setEditBox(const QVCurveEditBox& box) = 0;
};
