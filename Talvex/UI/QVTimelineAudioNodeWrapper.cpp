/*
 * Counts a row's audio children afresh on each call and tells tracks from other rows by the node's
 * type.
 */
#include <Talvex/UI/QVTimelineAudioNodeWrapper.h>

#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/UI/QVLayerAudioIterator.h>
#include <Talvex/UI/QVLayerListModule.h>

QVTimelineAudioNodeWrapper::~QVTimelineAudioNodeWrapper() = default;

bool QVTimelineAudioNodeWrapper::isAudioTrack() const { return dynamic_cast<QVAudioTrack*>(sceneNode()) != nullptr; }

long QVTimelineAudioNodeWrapper::numberOfAudioChildren() const
{
    QVSceneNode* node = sceneNode();
    // The iterator's settings come from the list, so a row without one reports 0.
    if (!node || !list())
        return 0;
    return QVLayerAudioIterator::count(QVLayerAudioIterator(node, list()->showBehaviors(), list()->searchString()));
}
