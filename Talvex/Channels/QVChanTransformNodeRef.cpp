#include <Talvex/Channels/QVChanTransformNodeRef.h>

#include <Talvex/Application/Factories/QVChanSceneNodeRef_Factory.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVTransformNode.h>

QVChanTransformNodeRef::QVChanTransformNodeRef(const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                               std::uint64_t flags)
    : QVChanSceneNodeRef(QVChanSceneNodeRef_Factory::getInstance(), name, parent, id, flags)
{
}

QVChanTransformNodeRef::QVChanTransformNodeRef(double defaultValue, const KWString& name, QVChannelFolder* parent,
                                               std::uint32_t id, std::uint64_t flags)
    : QVChanSceneNodeRef(QVChanSceneNodeRef_Factory::getInstance(), defaultValue, name, parent, id, flags)
{
}

QVChanTransformNodeRef::QVChanTransformNodeRef(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChanSceneNodeRef(factory, name, id)
{
}

QVChanTransformNodeRef::QVChanTransformNodeRef(const QVChanSceneNodeRef& other, QVChannelFolder* parent)
    : QVChanSceneNodeRef(other, parent)
{
}

QVChanTransformNodeRef::~QVChanTransformNodeRef() = default;

QVChannelBase* QVChanTransformNodeRef::clone() const { return new QVChanTransformNodeRef(*this, nullptr); }

bool QVChanTransformNodeRef::canReferenceObject(const QVObjectManipulator* object) const
{
    if (object == nullptr || !(dynamic_cast<const QVTransformNode*>(object) != nullptr))
        return false;
    return QVChanSceneNodeRef::canReferenceObject(object);
}

QVTransformNode* QVChanTransformNodeRef::getTransformNode() { return dynamic_cast<QVTransformNode*>(getNode()); }

QVTransformNode* QVChanTransformNodeRef::getTransformNode() const { return dynamic_cast<QVTransformNode*>(getNode()); }

void QVChanTransformNodeRef::setTransformNode(QVTransformNode* node) { setNode(node); }
