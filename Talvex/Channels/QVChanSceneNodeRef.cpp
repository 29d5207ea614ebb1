#include <Talvex/Channels/QVChanSceneNodeRef.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>

#include <set>

QVChanSceneNodeRef::QVChanSceneNodeRef(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChanObjectManipRef(factory, name, id)
{
}

QVChanSceneNodeRef::QVChanSceneNodeRef(const QVChanSceneNodeRef& other, QVChannelFolder* parent)
    : QVChanObjectManipRef(other, parent), _allowsCyclicDependencies(other._allowsCyclicDependencies)
{
}

QVChanSceneNodeRef::~QVChanSceneNodeRef() = default;

QVChannelBase* QVChanSceneNodeRef::clone() const
{
    return new QVChanSceneNodeRef(*this, nullptr);
}

bool QVChanSceneNodeRef::canReferenceObject(const QVObjectManipulator* object) const
{
    if (!QVChanObjectManipRef::canReferenceObject(object))
        return false;
    // getSceneNode answers without changing the object.
    QVSceneNode* target = const_cast<QVObjectManipulator*>(object)->getSceneNode();
    QVObjectManipulator* owner = getObjectManipulator();
    QVSceneNode* ownerNode = owner != nullptr ? owner->getSceneNode() : nullptr;
    if (target == ownerNode)
        return false;
    auto* scene = ownerNode != nullptr ? dynamic_cast<QVScene*>(ownerNode->getScene()) : nullptr;
    if (scene == nullptr || _allowsCyclicDependencies || target == nullptr)
        return true;
    std::set<std::uint32_t> referenced;
    scene->getReferencedNodes(target->getObjectID(), &referenced);
    return referenced.count(ownerNode->getObjectID()) == 0;
}
