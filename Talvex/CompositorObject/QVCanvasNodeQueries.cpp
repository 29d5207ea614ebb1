/*
 * Answers each question about a scene object by casting it at run time to the query interface,
 * with a fixed plain answer when the cast fails. A null object takes the same path, since a
 * dynamic_cast of null gives null. The rig and footage questions also turn to a node class.
 */
#include <Talvex/CompositorObject/QVCanvasNodeQueries.h>

#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVFootage.h>

QVCanvasNodeQueries::~QVCanvasNodeQueries() = default;

namespace {

const QVCanvasNodeQueries* cnqAnswers(const QVObjectManipulator* object)
{
    return dynamic_cast<const QVCanvasNodeQueries*>(object);
}

QVCanvasNodeQueries* cnqAnswers(QVObjectManipulator* object) { return dynamic_cast<QVCanvasNodeQueries*>(object); }

} // namespace

namespace qvCanvasNode {

bool isVisibleInRig(QVObjectManipulator* object)
{
    const QVCanvasNodeQueries* q = cnqAnswers(static_cast<const QVObjectManipulator*>(object));
    if (q && !q->isVisibleInRig())
        return false;
    // An object that has both sources must be visible in both; one that has neither counts as
    // visible.
    auto* element = dynamic_cast<QVElement*>(object);
    return !element || element->isVisibleInRig();
}

bool isInUseByUnreplacedDropZonesOnly(const QVObjectManipulator* object)
{
    // The interface's answer is final, even when it is false; the footage cast is reached only
    // without it.
    if (const QVCanvasNodeQueries* q = cnqAnswers(object))
        return q->isInUseByUnreplacedDropZonesOnly();
    // Footage items answer it themselves.
    const auto* footage = dynamic_cast<const QVFootage*>(object);
    return footage && footage->isInUseByUnreplacedDropZonesOnly();
}

bool isPluginObject(const QVObjectManipulator* object)
{
    const QVCanvasNodeQueries* q = cnqAnswers(object);
    return q && q->isPluginObject();
}

bool isConnectionValid(const QVObjectManipulator* object)
{
    const QVCanvasNodeQueries* q = cnqAnswers(object);
    return !q || q->isConnectionValid();
}

void softDisableAllChannels(QVObjectManipulator* object)
{
    if (QVCanvasNodeQueries* q = cnqAnswers(object))
        q->softDisableAllChannels();
}

} // namespace qvCanvasNode
