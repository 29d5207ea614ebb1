/*
 * Narrows the child iterator to what the audio timeline lists, with the base class doing the
 * walking and this class's check deciding which positions are kept. A scene is first reduced to
 * one audio layer among its root nodes, and the walk then runs as it would for any node. Counting
 * works on a copy, so the caller's iterator stays where it was.
 */
#include <Talvex/UI/QVLayerAudioIterator.h>

#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/CompositorObject/QVAudioLayer.h>
#include <Talvex/CompositorObject/QVAudioMasterTrack.h>
#include <Talvex/CompositorObject/QVFootageLayer.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>

QVLayerAudioIterator::QVLayerAudioIterator(QVSceneNode* parent, bool showBehaviors, const KWString& filter)
    : QVLayerChildIterator(parent, false, showBehaviors, false, filter, NoSkip{})
{
    // The base is built with NoSkip because a virtual call from its constructor would reach the
    // base typeCheck. Only from here does the first skip use this class's check.
    skipRefused();
}

QVLayerAudioIterator::QVLayerAudioIterator(QVScene* scene, bool showBehaviors, const KWString& filter)
    : QVLayerAudioIterator(firstAudioLayer(scene), showBehaviors, filter)
{
}

QVLayerAudioIterator::~QVLayerAudioIterator() = default;

QVSceneNode* QVLayerAudioIterator::firstAudioLayer(QVScene* scene)
{
    if (!scene)
        return nullptr;
    for (QVSceneNode* node : scene->getRootNodes())
        if (dynamic_cast<QVAudioLayer*>(node))
            return node;
    return nullptr;
}

long QVLayerAudioIterator::count(QVLayerAudioIterator it)
{
    long n = 0;
    for (; !it.atEnd(); ++it)
        ++n;
    return n;
}

bool QVLayerAudioIterator::typeCheck()
{
    QVObjectManipulator* object = **this;
    switch (state()) {
    case kBehaviors:
        if (!showsBehaviors() || object->isHidden())
            return false;
        return searchText().empty() || nameContains(object->getName(), searchText());
    case kChildNodes: {
        if (dynamic_cast<QVFootageLayer*>(object) || dynamic_cast<QVAudioLayer*>(object) ||
            dynamic_cast<QVAudioMasterTrack*>(object) || object->isHidden())
            return false;
        if (searchText().empty() || nameContains(object->getName(), searchText()))
            return true;
        // A matching object somewhere below keeps the child visible.
        QVLayerChildIterator beneath(static_cast<QVSceneNode*>(object), showsMasks(), showsBehaviors(),
                                     showsEffects(), searchText());
        // The nested walk uses the base check, which refuses audio tracks, so a matching track
        // deeper down does not keep this child.
        return !beneath.atEnd();
    }
    default:
        return QVLayerChildIterator::typeCheck();
    }
}
