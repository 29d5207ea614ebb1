#include <Talvex/CompositorObject/QVCanvasNodeQueries.h>

#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/CompositorObject/QVElement.h>

QVCanvasNodeQueries::~QVCanvasNodeQueries() = default;

namespace {

const QVCanvasNodeQueries* cnqAnswers(const QVObjectManipulator* object)
{
    return dynamic_cast<const QVCanvasNodeQueries*>(object);
}

QVCanvasNodeQueries* cnqAnswers(QVObjectManipulator* object) { return dynamic_cast<QVCanvasNodeQueries*>(object); }

} // namespace

namespace qvCanvasNode {

bool isDropZone(const QVObjectManipulator* object)
{
    const QVCanvasNodeQueries* q = cnqAnswers(object);
    return q && q->isDropZone();
}

bool isUsingOpticalFlow(const QVObjectManipulator* object)
{
    const QVCanvasNodeQueries* q = cnqAnswers(object);
    return q && q->isUsingOpticalFlow();
}

KWString getOpticalFlowFile(const QVObjectManipulator* object)
{
    const QVCanvasNodeQueries* q = cnqAnswers(object);
    return q ? q->getOpticalFlowFile() : KWString();
}

void setRetimeSamplingValue(QVObjectManipulator* object, int value)
{
    if (QVCanvasNodeQueries* q = cnqAnswers(object))
        q->setRetimeSamplingValue(value);
}

bool isVisibleInRig(QVObjectManipulator* object)
{
    const QVCanvasNodeQueries* q = cnqAnswers(static_cast<const QVObjectManipulator*>(object));
    if (q && !q->isVisibleInRig())
        return false;
    auto* element = dynamic_cast<QVElement*>(object);
    return !element || element->isVisibleInRig();
}

bool getIsFileMissing(const QVObjectManipulator* object)
{
    const QVCanvasNodeQueries* q = cnqAnswers(object);
    return q && q->getIsFileMissing();
}

KWString getMediaPath(const QVObjectManipulator* object)
{
    const QVCanvasNodeQueries* q = cnqAnswers(object);
    return q ? q->getMediaPath() : KWString();
}

bool isInUseByUnreplacedDropZonesOnly(const QVObjectManipulator* object)
{
    const QVCanvasNodeQueries* q = cnqAnswers(object);
    return q && q->isInUseByUnreplacedDropZonesOnly();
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
