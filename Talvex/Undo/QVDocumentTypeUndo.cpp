/*
 * Reverses or repeats a project-type conversion inside the block handed to the window document.
 * The document's undoing state picks the direction: undo works from the recorded IDs and changes,
 * while redo calls the conversion that matches the target type and stores the record it returns.
 * Both ways the block returns the record now held.
 */
#include <Talvex/Undo/QVDocumentTypeUndo.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>

QVDocumentTypeUndo::QVDocumentTypeUndo(QVDocument* document, const QVDocumentTypeUndoParams& params)
    : _document(document), _params(params)
{
}

QVDocumentTypeUndo::~QVDocumentTypeUndo() = default;

void QVDocumentTypeUndo::Swap()
{
    // The base step comes before the checks, so it runs even without a scene or window document.
    QVUndoAction::Swap();
    QVScene* scene = _document ? _document->getScene() : nullptr;
    QVObjCDocument* window = _document ? _document->getObjCDocument() : nullptr;
    if (!scene || !window)
        return;
    window->convertProjectTypeWithBlock([&]() -> QVDocumentTypeUndoParams {
        if (_document->isUndoing()) {
            scene->deleteNodes(_params.createdNodeIDs, 0, KWString(), 8, false);
            _document->setDocumentType(static_cast<QVDocumentType>(_params.previousType));
            for (const QVDropZoneTypeUndoParams& change : _params.dropZoneChanges) {
                QVDropZoneTypeUndo step(scene, change);
                // With false, each step converts back only its own element and leaves the other
                // drop zones alone.
                step.undo(false);
            }
            return _params;
        }
        // Each conversion returns a fresh record that replaces _params, so the next undo works
        // with the node IDs of this redo and not with those of the first conversion.
        switch (_params.targetType) {
        case kQVDocumentTypeComposition:
        case kQVDocumentTypeGenerator:
            _params = window->convertProjectToCompositionOrGenerator(_params.targetType == kQVDocumentTypeGenerator);
            break;
        case kQVDocumentTypeTransition:
            _params = window->convertProjectToTransitionWithNodeIDA(_params.transitionAID, _params.transitionBID,
                                                                    _params.createNewA, _params.createNewB);
            break;
        case kQVDocumentTypeEffect:
            _params = window->convertProjectToEffectWithNodeID(_params.effectSourceID, _params.createNewEffectSource);
            break;
        case kQVDocumentTypeTitle:
            _params = window->convertProjectToTitleWithNodeID(_params.titleSourceID, _params.noTitleSource,
                                                              _params.createNewTitleSource);
            break;
        // Another target type converts nothing and leaves the record unchanged.
        default: break;
        }
        return _params;
    });
}
