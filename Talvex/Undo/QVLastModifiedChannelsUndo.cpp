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
    _channels.swap(document->getLastModifiedChannels());
    if (QVNotificationManager* manager = document->getNotificationManager())
        manager->setKeepLastModifiedChannels(true);
}
