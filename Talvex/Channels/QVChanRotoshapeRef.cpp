/*
 * Narrows a scene-node reference to rotoshapes. Construction, storage and the setting of the
 * target are left to QVChanSceneNodeRef; this class adds a type test for candidates in
 * canReferenceObject and a typed view of the target in getRotoshape.
 */
#include <Talvex/Channels/QVChanRotoshapeRef.h>

#include <Talvex/Application/Factories/QVChanSceneNodeRef_Factory.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVSceneNode.h>

QVChanRotoshapeRef::QVChanRotoshapeRef(const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                       std::uint64_t flags)
    : QVChanSceneNodeRef(QVChanSceneNodeRef_Factory::getInstance(), name, parent, id, flags)
{
}

QVChanRotoshapeRef::QVChanRotoshapeRef(double defaultValue, const KWString& name, QVChannelFolder* parent,
                                       std::uint32_t id, std::uint64_t flags)
    : QVChanSceneNodeRef(QVChanSceneNodeRef_Factory::getInstance(), defaultValue, name, parent, id, flags)
{
}

QVChanRotoshapeRef::QVChanRotoshapeRef(QVFactory* factory, const KWString& name, QVChannelFolder* parent,
                                       std::uint32_t id, std::uint64_t flags)
    : QVChanSceneNodeRef(factory, name, parent, id, flags)
{
}

QVChanRotoshapeRef::QVChanRotoshapeRef(QVFactory* factory, double defaultValue, const KWString& name,
                                       QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags)
    : QVChanSceneNodeRef(factory, defaultValue, name, parent, id, flags)
{
}

QVChanRotoshapeRef::QVChanRotoshapeRef(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChanSceneNodeRef(factory, name, id)
{
}

// Accepts any scene-node reference as the source and does not test its target's type. If that
// target is not a rotoshape, getRotoshape answers null while getNode can still return it.
QVChanRotoshapeRef::QVChanRotoshapeRef(const QVChanSceneNodeRef& other, QVChannelFolder* parent)
    : QVChanSceneNodeRef(other, parent)
{
}

QVChanRotoshapeRef::QVChanRotoshapeRef(QVFactory* factory, const QVChanSceneNodeRef& other, QVChannelFolder* parent)
    : QVChanSceneNodeRef(factory, other, parent)
{
}

QVChanRotoshapeRef::~QVChanRotoshapeRef() = default;

// Builds this class again, so that the copy keeps the rotoshape test.
QVChannelBase* QVChanRotoshapeRef::clone() const { return new QVChanRotoshapeRef(*this, nullptr); }

bool QVChanRotoshapeRef::canReferenceObject(const QVObjectManipulator* object) const
{
    // The type is checked before the base class's rules, which therefore only see rotoshapes.
    // Classes derived from QVRotoshape pass the cast too.
    if (object == nullptr || !(dynamic_cast<const QVRotoshape*>(object) != nullptr))
        return false;
    return QVChanSceneNodeRef::canReferenceObject(object);
}

// Null stands both for no node and for a node of another type.
QVRotoshape* QVChanRotoshapeRef::getRotoshape() const { return dynamic_cast<QVRotoshape*>(getNode()); }

void QVChanRotoshapeRef::setRotoshape(QVRotoshape* node) { setNode(node); }
