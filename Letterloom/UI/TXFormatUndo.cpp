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
    QVScene* scene = _scene;
    const std::uint32_t id = getObjectID();
    auto* layer = scene ? dynamic_cast<TXTextLayout*>(scene->getObject(id)) : nullptr;
    if (!layer)
        return;
    // The next layout builds the display string and measures the bounds
    // again, whichever order the channels of the same step come back in.
    layer->forceDisplayString();
    layer->invalidateCachedOriginalBounds();
    // Those who read the display string before the next layout see it
    // rebuilt once the whole step is done, on the next pass of the main loop.
    auto rebuild = [scene, id] {
        if (auto* text = dynamic_cast<TXTextLayout*>(scene->getObject(id))) {
            text->updateDisplayString(kCMTimeZero);
            text->setAllParagraphsDirty();
        }
    };
    if (rt::MainLoop* loop = rt::MainLoop::main())
        loop->post(rebuild);
    else
        rebuild();
}
