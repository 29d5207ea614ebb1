/*
 * Exchanges an object root's time markers with a kept copy, so undo and redo are the same step.
 * The root is looked up by ID at each swap, and a null set stands for no markers on either side.
 */
#include <Talvex/Undo/QVMarkersUndo.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/state/QVTimeMarkerSet.h>

namespace {

QVChannelObjectRoot* findRoot(QVScene& scene, std::uint32_t id)
{
    QVChannelObjectRoot* own = scene.getRootChannel();
    // The scene's own root is tried first, since its ID is compared directly and not looked up
    // among the objects.
    if (own->getID() == id)
        return own;
    QVObjectManipulator* object = scene.getObject(id);
    return object ? dynamic_cast<QVChannelObjectRoot*>(object->getRootChannel()) : nullptr;
}

} // namespace

QVMarkersUndo::QVMarkersUndo(const QVChannelObjectRoot& root)
    : QVUndoAction(KWString(), kQVUndoState, root.getID()), _rootID(root.getID())
{
    if (const QVTimeMarkerSet* markers = root.getTimeMarkers())
        _markers = std::make_unique<QVTimeMarkerSet>(*markers);
}

QVMarkersUndo::~QVMarkersUndo() = default;

void QVMarkersUndo::Swap()
{
    QVUndoAction::Swap();
    QVDocument* document = theApp ? theApp->getCurrentDoc() : nullptr;
    QVScene* scene = document ? document->getScene() : nullptr;
    QVChannelObjectRoot* root = scene ? findRoot(*scene, _rootID) : nullptr;
    if (!root)
        return;
    // The present markers are copied before setTimeMarkers replaces them; null stays null.
    std::unique_ptr<QVTimeMarkerSet> current;
    if (const QVTimeMarkerSet* markers = root->getTimeMarkers())
        current = std::make_unique<QVTimeMarkerSet>(*markers);
    // release() gives the kept set away to the root, leaving _markers empty for the copy made
    // above.
    root->setTimeMarkers(_markers.release());
    _markers = std::move(current);
    document->postNotification(0x400);
}
