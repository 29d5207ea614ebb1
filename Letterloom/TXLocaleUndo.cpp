#include <Letterloom/TXLocaleUndo.h>

#include <Letterloom/TXNumberGenerator.h>
#include <Letterloom/TXTextGenerator.h>
#include <Letterloom/TXTimeDateGenerator.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVRenderManager.h>

#include <typeset/TSLocale.h>

namespace {

thread_local int tlLocaleSwapDepth = 0;

} // namespace

TXLocaleUndo::TXLocaleUndo(QVScene* scene, std::uint32_t objectID, const std::string& localeIdentifier)
    : QVUndoAction(KWString(), kQVUndoState, objectID), _scene(scene), _localeIdentifier(localeIdentifier)
{
}

bool TXLocaleUndo::isSwapping() { return tlLocaleSwapDepth > 0; }

void TXLocaleUndo::Swap()
{
    QVUndoAction::Swap();
    // Only the number and date generators have a region; a record naming
    // any other layer changes nothing.
    QVObjectManipulator* object = _scene ? _scene->getObject(getObjectID()) : nullptr;
    TXTextGenerator* generator = dynamic_cast<TXNumberGenerator*>(object);
    if (!generator)
        generator = dynamic_cast<TXTimeDateGenerator*>(object);
    if (!generator)
        return;
    const TSLocaleRef before = generator->getLocale();
    ++tlLocaleSwapDepth;
    struct Leave {
        ~Leave() { --tlLocaleSwapDepth; }
    } leave;
    generator->setLocale(TSLocale::make(_localeIdentifier));
    if (before)
        _localeIdentifier = before->identifier();
    // Renders still queued would draw the other region's text; the one
    // running is left to finish.
    if (QVRenderManager* renders = _scene->getRenderManager())
        renders->abort(false);
    if (QVDocument* document = _scene->getDocument())
        document->postNotification(12);
}
