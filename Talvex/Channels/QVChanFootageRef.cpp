/*
 * Narrows a scene-node reference to QVFootage objects, optionally only those with layers. The
 * option is the one piece of state added to QVChanSceneNodeRef; it is read in the acceptance test
 * and carried along by the copy constructor, which clone() uses.
 */
#include <Talvex/Channels/QVChanFootageRef.h>

#include <Talvex/Application/Factories/QVChanSceneNodeRef_Factory.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVSceneNode.h>

QVChanFootageRef::QVChanFootageRef(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags)
    : QVChanSceneNodeRef(QVChanSceneNodeRef_Factory::getInstance(), name, parent, id, flags)
{
}

QVChanFootageRef::QVChanFootageRef(double defaultValue, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                   std::uint64_t flags)
    : QVChanSceneNodeRef(QVChanSceneNodeRef_Factory::getInstance(), defaultValue, name, parent, id, flags)
{
}

QVChanFootageRef::QVChanFootageRef(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChanSceneNodeRef(factory, name, id)
{
}

QVChanFootageRef::QVChanFootageRef(const QVChanSceneNodeRef& other, QVChannelFolder* parent)
    : QVChanSceneNodeRef(other, parent)
{
    // The source may be another kind of scene-node reference, which has no such option; the member
    // then keeps its initial false.
    if (const auto* footageRef = dynamic_cast<const QVChanFootageRef*>(&other))
        _requiresImageLayers = footageRef->_requiresImageLayers;
}

QVChanFootageRef::~QVChanFootageRef() = default;

QVChannelBase* QVChanFootageRef::clone() const { return new QVChanFootageRef(*this, nullptr); }

bool QVChanFootageRef::canReferenceObject(const QVObjectManipulator* object) const
{
    // A null object casts to null, so this one test refuses both null and other types.
    const auto* footage = dynamic_cast<const QVFootage*>(object);
    if (footage == nullptr)
        return false;
    // Footage with 0 layers passes while the option is off and is refused once it is on.
    if (_requiresImageLayers && footage->getLayers() == 0)
        return false;
    return QVChanSceneNodeRef::canReferenceObject(object);
}

QVFootage* QVChanFootageRef::getFootage() const { return dynamic_cast<QVFootage*>(getNode()); }

void QVChanFootageRef::setFootage(QVFootage* node) { setNode(node); }
