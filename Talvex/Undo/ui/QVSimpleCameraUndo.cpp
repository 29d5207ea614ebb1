#include <Talvex/Undo/ui/QVSimpleCameraUndo.h>

#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Viewer/QVGLViewer.h>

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
    if (!_document || !_document->getObjCDocument())
        return;
    // Only while the viewer still shows the camera the record was made of:
    // after the user switched the view the copy waits for a later replay.
    QVViewerState* state = _document->getViewerState(_subview);
    if (!state || state->getCameraType() != _cameraType)
        return;
    KWPtr<VxSimpleCamera> camera =
        _cameraType == 1 ? state->getPerspectiveCamera() : state->getOrthoCameraSlot(_cameraType);
    if (!camera)
        return;
    VxSimpleCamera live;
    live.set(camera.get());
    camera->set(&_copy);
    _copy.set(&live);
    // The viewer that shows the state draws the camera put back.
    const std::vector<QVProjectWindowController*> controllers =
        QVProjectWindowController::controllersOfDocument(_document->getObjCDocument());
    QVCanvasModule* canvas = controllers.empty() || !controllers.front() ? nullptr
                                                                          : controllers.front()->mainCanvasModule();
    if (!canvas)
        return;
    for (QVGLViewer* viewer : canvas->viewers())
        if (viewer && viewer->getViewerState() == state) {
            viewer->postEvalInstruction();
            viewer->postRenderInstruction();
            break;
        }
}
