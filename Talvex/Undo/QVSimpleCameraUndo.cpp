/*
 * Exchanges a viewer camera's values with the kept copy, so undo and redo are the same step; the
 * camera is looked up again at each swap, through a document that must outlive the record.
 */
#include <Talvex/Undo/QVSimpleCameraUndo.h>

#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/state/QVViewerState.h>

QVSimpleCameraUndo::QVSimpleCameraUndo(QVDocument* document, std::uint32_t subview, std::uint32_t cameraType,
                                       const VxSimpleCamera& camera)
    : _document(document), _subview(subview), _cameraType(cameraType)
{
    _copy.set(&camera);
}

QVSimpleCameraUndo::~QVSimpleCameraUndo() = default;

void QVSimpleCameraUndo::Swap()
{
    QVUndoAction::Swap();
    QVViewerState* state = _document ? _document->getViewerState(_subview) : nullptr;
    if (!state)
        return;
    KWPtr<VxSimpleCamera> camera =
        _cameraType == 1 ? state->getPerspectiveCamera() : state->getOrthoCameraSlot(_cameraType);
    if (!camera)
        return;
    // A third camera carries the live values across, since set() overwrites its target.
    VxSimpleCamera live;
    live.set(camera.get());
    camera->set(&_copy);
    _copy.set(&live);
}
