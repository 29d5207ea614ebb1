#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Undo/QVUndoAction.h>

#include <splinery/QVCurveEditorInterfaces.h>
#include <splinery/QVCurveSelectionList.h>
#include <splinery/QVCurveSet.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class QVChannelBase;
class QVChannelUndo;
class QVObjectManipulator;

// The curve editor's records hold and call the curve-editor kit's curve
// sets, selections, editor and view.
/// The curve editor of the current document's window (null without one).
/// Set by the window's curve-editor module while its editor exists.
QV_EXPORT QVCurveEditor* QVCurrentCurveEditor();
QV_EXPORT void QVSetCurveEditorLookup(QVCurveEditor* (*lookup)());

/// The undo record of a curve set, by kind: 0, its content changed (a swap
/// puts the kept copy in its place, selected, and keeps the set it
/// replaced); 1, it was added (a swap removes it and keeps it: kind 2);
/// 2, it is removed (a swap adds it back, selected: kind 1). Posts 0x20020
/// when the editor was found.
class QV_EXPORT QVCurveSetUndo : public QVUndoAction {
public:
    enum Kind : std::int32_t { kContentChanged = 0, kAdded = 1, kRemoved = 2 };

    QVCurveSetUndo(const QVCurveSet& curveSet, Kind kind, const KWString& name = KWString());
    ~QVCurveSetUndo() override;

    void Swap() override;
    Kind getCurveSetKind() const { return _kind; }
    std::uint32_t getCurveSetID() const { return _curveSetID; }
    const QVCurveSet* getCurveSet() const { return _curveSet.get(); }

private:
    std::shared_ptr<QVCurveSet> _curveSet;
    std::uint32_t _curveSetID;
    Kind _kind;
};

/// The undo record of a keypoint edit in the curve editor: one channel
/// record per edited channel and the selection of handles before the edit.
/// A swap swaps every channel record in order, then restores the kept
/// selection in the view and keeps the one it replaced.
class QV_EXPORT QVKeypointModificationUndo : public QVUndoAction {
public:
    QVKeypointModificationUndo(QVCurveEditorView* view, const std::vector<QVChannelBase*>& channels,
                               const QVCurveSelectionList* selection, const KWString& name = KWString());
    ~QVKeypointModificationUndo() override;

    void Swap() override;
    std::size_t channelCount() const { return _channelUndos.size(); }

protected:
    QVCurveEditorView* _view;

private:
    std::shared_ptr<QVCurveSelectionList> _selection;
    std::vector<std::unique_ptr<QVChannelUndo>> _channelUndos;
};

/// As QVKeypointModificationUndo, for a transform of the edit box: also
/// the box is exchanged with the view's.
class QV_EXPORT QVEditBoxUndo : public QVKeypointModificationUndo {
public:
    QVEditBoxUndo(QVCurveEditorView* view, const std::vector<QVChannelBase*>& channels,
                  const QVCurveSelectionList* selection, const KWString& name = KWString());
    ~QVEditBoxUndo() override;

    void Swap() override;
    const QVCurveEditBox& getEditBox() const { return _editBox; }

private:
    QVCurveEditBox _editBox{};
};
