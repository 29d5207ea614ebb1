#include <Letterloom/UI/TXFormatUndo.h>

#include <Letterloom/TXTextLayout.h>

#include <Talvex/CompositorObject/QVScene.h>

#include <kernwell/KWString.h>

#include <runtime/MainLoop.h>

TXFormatUndo::TXFormatUndo(QVScene* scene, std::uint32_t objectID)
    : QVUndoAction(KWString(), kQVUndoState, objectID), _scene(scene)
{
}

void TXFormatUndo::Swap()
{
    QVUndoAction::Swap();
    // The channels of the same step are put back after this record (or
    // before it, on redo): the layer is laid out again once the whole step
    // is done, on the next pass of the main loop.
    QVScene* scene = _scene;
    const std::uint32_t id = getObjectID();
    auto rebuild = [scene, id] {
        auto* layer = scene ? dynamic_cast<TXTextLayout*>(scene->getObject(id)) : nullptr;
        if (!layer)
            return;
        layer->updateDisplayString(kCMTimeZero);
        layer->setAllParagraphsDirty();
    };
    if (rt::MainLoop* loop = rt::MainLoop::main())
        loop->post(rebuild);
    else
        rebuild();
}
