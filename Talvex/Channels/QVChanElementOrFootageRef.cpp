/*
 * Builds a scene-node reference that accepts a target by the kind of factory that made it and
 * hands it out as an image node. Construction, storage and lookup go to QVChanSceneNodeRef; this
 * class puts its own filter in front of the inherited acceptance test and casts on the way in and
 * out. It adds no fields, so a copy taken from a plain scene-node reference needs nothing beyond
 * the base copy.
 */
#include <Talvex/Channels/QVChanElementOrFootageRef.h>

#include <Talvex/Application/Factories/QVChanElementOrFootageRef_Factory.h>
#include <Talvex/CompositorObject/QVImageNode.h>
#include <Talvex/CompositorObject/QVSceneNode.h>

QVChanElementOrFootageRef::QVChanElementOrFootageRef(const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                                     std::uint64_t flags)
    : QVChanSceneNodeRef(QVChanElementOrFootageRef_Factory::getInstance(), name, parent, id, flags)
{
}

QVChanElementOrFootageRef::QVChanElementOrFootageRef(double defaultValue, const KWString& name, QVChannelFolder* parent,
                                                     std::uint32_t id, std::uint64_t flags)
    : QVChanSceneNodeRef(QVChanElementOrFootageRef_Factory::getInstance(), defaultValue, name, parent, id, flags)
{
}

QVChanElementOrFootageRef::QVChanElementOrFootageRef(QVFactory* factory, const KWString& name, QVChannelFolder* parent,
                                                     std::uint32_t id, std::uint64_t flags)
    : QVChanSceneNodeRef(factory, name, parent, id, flags)
{
}

QVChanElementOrFootageRef::QVChanElementOrFootageRef(QVFactory* factory, double defaultValue, const KWString& name,
                                                     QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags)
    : QVChanSceneNodeRef(factory, defaultValue, name, parent, id, flags)
{
}

QVChanElementOrFootageRef::QVChanElementOrFootageRef(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChanSceneNodeRef(factory, name, id)
{
}

QVChanElementOrFootageRef::QVChanElementOrFootageRef(const QVChanSceneNodeRef& other, QVChannelFolder* parent)
    : QVChanSceneNodeRef(other, parent)
{
}

QVChanElementOrFootageRef::QVChanElementOrFootageRef(QVFactory* factory, const QVChanSceneNodeRef& other,
                                                     QVChannelFolder* parent)
    : QVChanSceneNodeRef(factory, other, parent)
{
}

QVChanElementOrFootageRef::~QVChanElementOrFootageRef() = default;

QVChannelBase* QVChanElementOrFootageRef::clone() const { return new QVChanElementOrFootageRef(*this, nullptr); }

bool QVChanElementOrFootageRef::canReferenceObject(const QVObjectManipulator* object) const
{
    // The null test comes first, so isMadeAsElementOrFootage is asked only about an existing
    // object.
    if (object == nullptr || !(isMadeAsElementOrFootage(object)))
        return false;
    return QVChanSceneNodeRef::canReferenceObject(object);
}

// The filter looks at the factory kind and not at the C++ type, so acceptance alone does not prove
// the cast; callers must handle null.
QVImageNode* QVChanElementOrFootageRef::getImageNode() const { return dynamic_cast<QVImageNode*>(getNode()); }

// A null argument casts to null, so it ends in the same setNode call as an image node that is no
// scene node.
void QVChanElementOrFootageRef::setImageNode(QVImageNode* node) { setNode(dynamic_cast<QVSceneNode*>(node)); }
