/*
 * Restricts a scene-node reference to image nodes that were also made by an element or footage
 * factory. The constructors pass their arguments on to QVChanSceneNodeRef, choosing its shared
 * factory when the caller names none. Targets are stored as scene nodes and seen as image nodes,
 * so the accessors convert between the two types in each direction.
 */
#include <Talvex/Channels/QVChanImageNodeRef.h>

#include <Talvex/Application/Factories/QVChanSceneNodeRef_Factory.h>
#include <Talvex/CompositorObject/QVImageNode.h>
#include <Talvex/CompositorObject/QVSceneNode.h>

QVChanImageNodeRef::QVChanImageNodeRef(const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                       std::uint64_t flags)
    : QVChanSceneNodeRef(QVChanSceneNodeRef_Factory::getInstance(), name, parent, id, flags)
{
}

QVChanImageNodeRef::QVChanImageNodeRef(double defaultValue, const KWString& name, QVChannelFolder* parent,
                                       std::uint32_t id, std::uint64_t flags)
    : QVChanSceneNodeRef(QVChanSceneNodeRef_Factory::getInstance(), defaultValue, name, parent, id, flags)
{
}

QVChanImageNodeRef::QVChanImageNodeRef(QVFactory* factory, const KWString& name, QVChannelFolder* parent,
                                       std::uint32_t id, std::uint64_t flags)
    : QVChanSceneNodeRef(factory, name, parent, id, flags)
{
}

QVChanImageNodeRef::QVChanImageNodeRef(QVFactory* factory, double defaultValue, const KWString& name,
                                       QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags)
    : QVChanSceneNodeRef(factory, defaultValue, name, parent, id, flags)
{
}

QVChanImageNodeRef::QVChanImageNodeRef(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChanSceneNodeRef(factory, name, id)
{
}

QVChanImageNodeRef::QVChanImageNodeRef(const QVChanSceneNodeRef& other, QVChannelFolder* parent)
    : QVChanSceneNodeRef(other, parent)
{
}

QVChanImageNodeRef::QVChanImageNodeRef(QVFactory* factory, const QVChanSceneNodeRef& other, QVChannelFolder* parent)
    : QVChanSceneNodeRef(factory, other, parent)
{
}

QVChanImageNodeRef::~QVChanImageNodeRef() = default;

QVChannelBase* QVChanImageNodeRef::clone() const { return new QVChanImageNodeRef(*this, nullptr); }

bool QVChanImageNodeRef::canReferenceObject(const QVObjectManipulator* object) const
{
    // Both conditions are needed: the cast proves that the object offers the image-node interface,
    // the second test that its factory is of an admitted kind. An image node from another kind of
    // factory is refused, and so is a suitable factory's object that is no QVImageNode.
    if (object == nullptr || !(dynamic_cast<const QVImageNode*>(object) != nullptr && isMadeAsElementOrFootage(object)))
        return false;
    // The class filter only narrows the choice; the inherited rules can still refuse an object
    // that passed it.
    return QVChanSceneNodeRef::canReferenceObject(object);
}

QVImageNode* QVChanImageNodeRef::getImageNode() const { return dynamic_cast<QVImageNode*>(getNode()); }

// When the cast fails, setNode receives null, just as it does for a null argument.
void QVChanImageNodeRef::setImageNode(QVImageNode* node) { setNode(dynamic_cast<QVSceneNode*>(node)); }
