/*
 * Names a channel by object ID plus a path below that object's root, so that it can be looked up
 * again later without keeping a pointer to it.
 */
#include <Talvex/CompositorObject/QVRigEditModeEntry.h>

#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/CompositorObject/QVScene.h>

#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelObjectRootBase.h>

QVRigEditModeEntry::QVRigEditModeEntry(const QVChannelBase* channel)
{
    if (!channel)
        return;
    QVChannelObjectRootBase* root = channel->getChannelRoot();
    _ref = QVChannelRef(channel, root);
    if (QVObjectManipulator* object = channel->getObjectManipulator())
        _objectID = object->getObjectID();
}

QVChannelBase* QVRigEditModeEntry::resolve(QVScene* scene) const
{
    // An entry made from a null channel stops here or finds no object.
    if (!scene || !_ref.isValid())
        return nullptr;
    QVObjectManipulator* object = scene->getObject(_objectID);
    QVChannelObjectRootBase* root = object ? object->getRootChannel() : nullptr;
    return root ? _ref.getChannel(root) : nullptr;
}
