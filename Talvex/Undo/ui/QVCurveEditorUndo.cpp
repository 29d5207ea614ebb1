/*
 * Implements the curve editor's undo records, which exchange kept curve sets, channel values,
 * handle selections and edit boxes with the live ones. Curve set records reach the editor through
 * a file-wide lookup function at each swap, while keypoint records keep the view pointer they were
 * made with. The edit box record extends the keypoint record and runs the base swap before its own
 * exchange.
 */
#include <Talvex/Undo/ui/QVCurveEditorUndo.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Undo/QVChannelUndo.h>

#include <paramlink/QVChannelBase.h>

namespace {

QVCurveEditor* (*gCurveEditorLookup)() = nullptr;

} // namespace

QVCurveEditor* QVCurrentCurveEditor() { return gCurveEditorLookup ? gCurveEditorLookup() : nullptr; }

void QVSetCurveEditorLookup(QVCurveEditor* (*lookup)()) { gCurveEditorLookup = lookup; }

// --- Curve sets ------------------------------------------------------------------------------

QVCurveSetUndo::QVCurveSetUndo(const QVCurveSet& curveSet, Kind kind, const KWString& name)
    : QVUndoAction(name, kQVUndoState, 0), _curveSet(curveSet.copy()), _curveSetID(curveSet.curveSetId()),
      _kind(kind)
{
    // The copy takes the original's ID because later swaps find the live set by that ID alone.
    if (_curveSet)
        _curveSet->setCurveSetId(_curveSetID);
}

QVCurveSetUndo::~QVCurveSetUndo() = default;

void QVCurveSetUndo::Swap()
{
    QVUndoAction::Swap();
    QVDocument* document = theApp ? theApp->getCurrentDoc() : nullptr;
    QVCurveEditor* editor = document ? QVCurrentCurveEditor() : nullptr;
    // Without an editor the set and kind stay as they are, though the swap has been counted.
    if (!editor)
        return;
    switch (_kind) {
    case kContentChanged:
        if (std::shared_ptr<QVCurveSet> live = editor->getCurveSetById(_curveSetID); live && _curveSet) {
            // The live set is copied before its removal; the kept set itself then goes into the
            // editor and this copy takes its place here.
            std::shared_ptr<QVCurveSet> current = live->copy();
            if (current)
                current->setCurveSetId(_curveSetID);
            editor->removeCurveSet(live);
            editor->addCurveSet(_curveSet);
            editor->setSelectedCurveSet(_curveSet);
            _curveSet = std::move(current);
        }
        break;
    case kAdded:
        if (std::shared_ptr<QVCurveSet> live = editor->getCurveSetById(_curveSetID)) {
            _curveSet = live;
            editor->removeCurveSet(live);
            editor->updateUI();
        }
        // An add record alternates: the first swap removes the live set and turns kind 1 into 2,
        // the second adds it back and returns to 1, the third looks it up again by ID.
        _kind = kRemoved;
        break;
    case kRemoved:
        if (_curveSet) {
            editor->addCurveSet(_curveSet);
            editor->setSelectedCurveSet(_curveSet);
        }
        _curveSet.reset();
        _kind = kAdded;
        break;
    }
    document->postNotification(0x20020);
}

// --- Keypoints and the edit box ------------------------------------------------------------------

QVKeypointModificationUndo::QVKeypointModificationUndo(QVCurveEditorView* view,
                                                       const std::vector<QVChannelBase*>& channels,
                                                       const QVCurveSelectionList* selection, const KWString& name)
    : QVUndoAction(name, kQVUndoState, 0), _view(view), _selection(selection ? selection->copy() : nullptr)
{
    for (QVChannelBase* channel : channels) {
        QVObjectManipulator* object = channel ? channel->getObjectManipulator() : nullptr;
        // Null channels and channels without an object get no record, so channelCount can be
        // smaller than the list passed in.
        if (object)
            _channelUndos.push_back(std::make_unique<QVChannelUndo>(name, *object, *channel));
    }
}

QVKeypointModificationUndo::~QVKeypointModificationUndo() = default;

void QVKeypointModificationUndo::Swap()
{
    QVUndoAction::Swap();
    // Copied before the channels swap, so the selection kept for the next swap belongs to the
    // keypoints being replaced.
    std::shared_ptr<QVCurveSelectionList> current;
    if (_view)
        if (std::shared_ptr<QVCurveSelectionList> live = _view->getSelection())
            current = live->copy();
    for (const std::unique_ptr<QVChannelUndo>& channel : _channelUndos)
        channel->Swap();
    // Restored after the channels, since the kept handles refer to keypoints that those swaps
    // bring back.
    if (_view)
        _view->validateSelectedHandles(_selection);
    _selection = std::move(current);
}

QVEditBoxUndo::QVEditBoxUndo(QVCurveEditorView* view, const std::vector<QVChannelBase*>& channels,
                             const QVCurveSelectionList* selection, const KWString& name)
    : QVKeypointModificationUndo(view, channels, selection, name)
{
    // The box is read here, so the record must be made before the transform changes it.
    if (view)
        _editBox = view->getEditBox();
}

QVEditBoxUndo::~QVEditBoxUndo() = default;

void QVEditBoxUndo::Swap()
{
    QVKeypointModificationUndo::Swap();
    const QVCurveEditBox current = _view ? _view->getEditBox() : QVCurveEditBox{};
    if (_view)
        _view->setEditBox(_editBox);
    _editBox = current;
}
