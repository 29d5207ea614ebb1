/*
 * Narrows a scene-node reference to objects whose C++ type is QVElement, testing the type when a
 * target is proposed and casting again when it is read. The constructors only forward to
 * QVChanSceneNodeRef, and the class adds no state to copy.
 */
#include <Talvex/Channels/QVChanElementRef.h>

#include <Talvex/Application/Factories/QVChanSceneNodeRef_Factory.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVSceneNode.h>

QVChanElementRef::QVChanElementRef(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags)
    : QVChanSceneNodeRef(QVChanSceneNodeRef_Factory::getInstance(), name, parent, id, flags)
{
}

QVChanElementRef::QVChanElementRef(double defaultValue, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                   std::uint64_t flags)
    : QVChanSceneNodeRef(QVChanSceneNodeRef_Factory::getInstance(), defaultValue, name, parent, id, flags)
{
}

QVChanElementRef::QVChanElementRef(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChanSceneNodeRef(factory, name, id)
{
}

QVChanElementRef::QVChanElementRef(const QVChanSceneNodeRef& other, QVChannelFolder* parent)
    : QVChanSceneNodeRef(other, parent)
{
}

QVChanElementRef::~QVChanElementRef() = default;

QVChannelBase* QVChanElementRef::clone() const { return new QVChanElementRef(*this, nullptr); }

bool QVChanElementRef::canReferenceObject(const QVObjectManipulator* object) const
{
    // The cast also admits classes derived from QVElement.
    if (object == nullptr || !(dynamic_cast<const QVElement*>(object) != nullptr))
        return false;
    return QVChanSceneNodeRef::canReferenceObject(object);
}

// The copy constructor applies no filter, so a copy of a general scene-node reference may hold a
// target that is no element; the cast then gives null.
QVElement* QVChanElementRef::getElement() const { return dynamic_cast<QVElement*>(getNode()); }

void QVChanElementRef::setElement(QVElement* node) { setNode(node); }
