#include <Talvex/Undo/QVLastModifiedChannelsUndo.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Document/QVDocument.h>

QVLastModifiedChannelsUndo::QVLastModifiedChannelsUndo(QVScene* scene, const std::vector<QVChannelRef>& channels)
    : _scene(scene), _channels(channels)
{
}

QVLastModifiedChannelsUndo::~QVLastModifiedChannelsUndo() = default;

void QVLastModifiedChannelsUndo::Swap()
{
    QVUndoAction::Swap();
    QVDocument* document = theApp ? theApp->getCurrentDoc() : nullptr;
    if (!document)
        return;
    QVNotificationManager* manager = document->getNotificationManager();
    if (!manager) {
        // Without a manager the document keeps the list itself: exchanging
        // with it lets a redo bring back what the undo took away.
        _channels.swap(document->getLastModifiedChannels());
        return;
    }
    // The pass after the undo must not rebuild the list it puts back.
    manager->setKeepLastModifiedChannels(true);
    _channels.swap(manager->getLastModifiedChannels());
}
