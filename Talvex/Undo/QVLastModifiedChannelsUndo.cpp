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
    if (!document || !document->getScene())
        return;
    QVNotificationManager* manager = document->getNotificationManager();
    if (!manager) {
        // Without a manager the document's own list is only read: the record
        // takes its value and the document keeps it.
        _channels = document->getLastModifiedChannels();
        return;
    }
    // The pass after the undo must not rebuild the list it puts back.
    manager->setKeepLastModifiedChannels(true);
    _channels.swap(manager->getLastModifiedChannels());
}
