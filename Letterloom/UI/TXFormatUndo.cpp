#include <Letterloom/UI/TXFormatUndo.h>

#include <Letterloom/TXTextLayout.h>

#include <Talvex/CompositorObject/QVScene.h>

#include <kernwell/KWString.h>


TXFormatUndo::TXFormatUndo(QVScene* scene, std::uint32_t objectID)
    : QVUndoAction(KWString(), kQVUndoState, objectID), _scene(scene)
{
}

void TXFormatUndo::Swap()
{
    QVUndoAction::Swap();
    // The channels of the same step are put back beside this record, before
    // or after it: the layer only learns that its next layout builds the
    // display string and measures its bounds again.
    auto* layer = _scene ? dynamic_cast<TXTextLayout*>(_scene->getObject(getObjectID())) : nullptr;
    if (!layer)
        return;
    layer->forceDisplayString();
    layer->invalidateCachedOriginalBounds();
}
