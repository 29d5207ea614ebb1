/*
 * Decides whether a timeline row is drawn as a group over child bars, by running the coordinator's
 * root filter over the row's child channels.
 */
#include <Talvex/UI/QVTimelineNodeWrapper.h>

#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/UI/QVTimelineLayerCoordinator.h>

#include <paramlink/QVChannelObjectRootBase.h>

QVTimelineNodeWrapper::QVTimelineNodeWrapper(QVChannelObjectRootBase* root, QVLayerListModule* list)
    : QVLayerNodeWrapper(root, list)
{
}

QVTimelineNodeWrapper::~QVTimelineNodeWrapper() = default;

bool QVTimelineNodeWrapper::isAudioTrack() const { return false; }

bool QVTimelineNodeWrapper::hasValidChildren(QVChannelObjectRootBase* root) const
{
    // The cast gives null when the owning list is no timeline coordinator; the row then counts as
    // having no valid children.
    auto* coordinator = dynamic_cast<QVTimelineLayerCoordinator*>(list());
    if (!root || !coordinator || root->getNumberOfChildren() == 0)
        return false;
    // One admitted child is enough.
    for (QVChannelBase* child : root->getChildren())
        if (coordinator->rootFilter(child))
            return true;
    return false;
}

bool QVTimelineNodeWrapper::displayAsGroup() const
{
    QVChannelObjectRootBase* root = channelRoot();
    return root && hasValidChildren(root);
}
