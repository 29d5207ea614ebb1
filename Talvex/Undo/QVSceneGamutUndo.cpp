/*
 * Two records that each hold one value and exchange it with the current document's on each Swap,
 * so the same call serves undo and redo.
 */
#include <Talvex/Undo/QVSceneGamutUndo.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>

QVSceneGamutUndo::QVSceneGamutUndo(const QVScene& scene, const KWString& name)
    : QVUndoAction(name, kQVUndoState, 0), _gamut(scene.getWorkingGamut())
{
}

QVSceneGamutUndo::~QVSceneGamutUndo() = default;

void QVSceneGamutUndo::Swap()
{
    QVUndoAction::Swap();
    QVDocument* document = theApp ? theApp->getCurrentDoc() : nullptr;
    QVScene* scene = document ? document->getScene() : nullptr;
    if (!scene)
        return;
    // Read before the setter overwrites it; this is the value the next Swap needs.
    const KWWorkingGamutValue current = scene->getWorkingGamut();
    scene->setWorkingGamut(_gamut);
    _gamut = current;
    document->postNotification(0x1010);
}

QVOverrideRLTColorSpaceUndo::QVOverrideRLTColorSpaceUndo(const QVDocument& document, const KWString& name)
    : QVUndoAction(name, kQVUndoState, 0), _override(document.getOverrideRLTColorSpace())
{
}

QVOverrideRLTColorSpaceUndo::~QVOverrideRLTColorSpaceUndo() = default;

void QVOverrideRLTColorSpaceUndo::Swap()
{
    QVUndoAction::Swap();
    QVDocument* document = theApp ? theApp->getCurrentDoc() : nullptr;
    // The switch belongs to the document, yet a document without a scene is left alone.
    if (!document || !document->getScene())
        return;
    // With false kept and true live, the document gets false and the record keeps true.
    const bool current = document->getOverrideRLTColorSpace();
    document->setOverrideRLTColorSpace(_override);
    _override = current;
    document->postNotification(0x1010);
}
