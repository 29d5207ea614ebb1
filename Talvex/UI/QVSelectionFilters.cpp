/*
 * Decides which scene objects Select All may take, and walks a scene's objects for commands that
 * act on the selection. The iterator pairs a position in the scene's all-objects walk with its
 * end. Construction and ++ both finish by settling, so afterwards it rests on an object that
 * passes typeCheck or at the end, while a bare increment can leave it on one that fails. A media
 * container is stepped over together with what lies beneath it.
 */
#include <Talvex/UI/QVSelectionFilters.h>

#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/CompositorObject/QVAudioLayer.h>
#include <Talvex/CompositorObject/QVAudioMasterTrack.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVFootageLayer.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>

#include <paramlink/QVChannelObjectRootBase.h>

bool qvSelectAllValidator::isValidType(const QVSceneNode* node)
{
    return node && !dynamic_cast<const QVFootage*>(node) && !dynamic_cast<const QVFootageLayer*>(node) &&
           !dynamic_cast<const QVAudioLayer*>(node) && !dynamic_cast<const QVAudioTrack*>(node) &&
           !dynamic_cast<const QVAudioMasterTrack*>(node);
}

namespace selectionFilters {

/// The node an object of the walk belongs to: itself for a node, the owner
/// for a filter or behaviour.
QVSceneNode* nodeOf(QVObjectManipulator* object)
{
    if (!object)
        return nullptr;
    if (auto* node = dynamic_cast<QVSceneNode*>(object))
        return node;
    return object->getSceneNode();
}

bool isContainer(const QVObjectManipulator* object)
{
    return dynamic_cast<const QVFootageLayer*>(object) || dynamic_cast<const QVAudioLayer*>(object);
}

} // namespace selectionFilters

QVPointFilterIterator::QVPointFilterIterator(QVScene& scene) : _at(scene.begin_all()), _end(scene.end_all())
{
    settle();
}

bool QVPointFilterIterator::atEnd() const { return _at == _end; }

QVObjectManipulator* QVPointFilterIterator::operator*() const { return atEnd() ? nullptr : *_at; }

bool QVPointFilterIterator::typeCheck() const
{
    QVObjectManipulator* object = **this;
    // Containers are turned down by type before the root channel is read, so one without a root
    // channel is not yielded either.
    if (!object || selectionFilters::isContainer(object))
        return false;
    // An object without a root channel counts as selected and shown.
    const QVChannelObjectRootBase* root = object->getRootChannel();
    if (!root)
        return true;
    return QVObject::isSelectedObject(object) && !object->isHidden();
}

void QVPointFilterIterator::increment()
{
    if (atEnd())
        return;
    // Taken before the step, because the position is about to leave the container whose contents
    // must be recognised below.
    auto* media = dynamic_cast<QVFootageLayer*>(*_at);
    ++_at;
    if (!media)
        return;
    // The media container's contents are passed over, not entered.
    while (!atEnd()) {
        QVSceneNode* node = selectionFilters::nodeOf(*_at);
        // The container's own filters and behaviours resolve to the container itself and are
        // skipped too. The first object outside it, or one with no node, ends the skip.
        if (!node || (node != media && !node->isDescendantOf(media)))
            break;
        ++_at;
    }
}

void QVPointFilterIterator::settle()
{
    while (!atEnd() && !typeCheck())
        increment();
}

QVPointFilterIterator& QVPointFilterIterator::operator++()
{
    increment();
    settle();
    return *this;
}
