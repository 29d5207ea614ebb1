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
    auto* layer = _scene ? dynamic_cast<TXTextLayout*>(_scene->getObject(getObjectID())) : nullptr;
    if (!layer)
        return;
    layer->updateDisplayString(kCMTimeZero);
    layer->setAllParagraphsDirty();
}
