/*
 * Keeps the scene's dependency edge in step with the target of a reference channel and decides
 * which nodes may become targets. Operations that change the target hand their work to
 * changeTarget() as a lambda, so that the edge moves around it. Reading from a file spreads the
 * same two halves over parseBegin() and parseEnd(), which must therefore be called as a pair. The
 * two permission flags matter only when canReferenceObject() is asked; changing them does not
 * recheck a target already stored.
 */
#include <Talvex/Channels/QVChanSceneNodeRef.h>

#include <Talvex/Application/Factories/QVChanSceneNodeRef_Factory.h>
#include <Talvex/Channels/QVChanRefClassIDs.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>

#include <paramlink/QVFactory.h>

#include <set>

QVChanSceneNodeRef::QVChanSceneNodeRef(const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                       std::uint64_t flags)
    : QVChanObjectManipRef(QVChanSceneNodeRef_Factory::getInstance(), name, parent, id, flags)
{
}

QVChanSceneNodeRef::QVChanSceneNodeRef(double defaultValue, const KWString& name, QVChannelFolder* parent,
                                       std::uint32_t id, std::uint64_t flags)
    : QVChanObjectManipRef(QVChanSceneNodeRef_Factory::getInstance(), defaultValue, name, parent, id, flags)
{
}

QVChanSceneNodeRef::QVChanSceneNodeRef(QVFactory* factory, const KWString& name, QVChannelFolder* parent,
                                       std::uint32_t id, std::uint64_t flags)
    : QVChanObjectManipRef(factory, name, parent, id, flags)
{
}

QVChanSceneNodeRef::QVChanSceneNodeRef(QVFactory* factory, double defaultValue, const KWString& name,
                                       QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags)
    : QVChanObjectManipRef(factory, defaultValue, name, parent, id, flags)
{
}

QVChanSceneNodeRef::QVChanSceneNodeRef(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChanObjectManipRef(factory, name, id)
{
}

QVChanSceneNodeRef::QVChanSceneNodeRef(const QVChanSceneNodeRef& other, QVChannelFolder* parent)
    : QVChanObjectManipRef(other, parent), _allowsCyclicDependencies(other._allowsCyclicDependencies),
      _allowsSelfReference(other._allowsSelfReference)
{
    // The target is in place only once the base constructor has run, hence the call in the body.
    // The channel is new, so there is no old edge to remove first.
    setDependency();
}

// Takes the flags but no target, so unlike the copying form it has no edge to add.
QVChanSceneNodeRef::QVChanSceneNodeRef(QVFactory* factory, const QVChanSceneNodeRef& other, QVChannelFolder* parent)
    : QVChanObjectManipRef(factory, other, parent), _allowsCyclicDependencies(other._allowsCyclicDependencies),
      _allowsSelfReference(other._allowsSelfReference)
{
}

QVChanSceneNodeRef::~QVChanSceneNodeRef() = default;

QVChanSceneNodeRef& QVChanSceneNodeRef::operator=(const QVChanSceneNodeRef& other)
{
    // Going through the virtual assign() moves the edge, brings the flags along and lets a
    // subclass's override take part.
    assign(&other);
    return *this;
}

QVChannelBase* QVChanSceneNodeRef::clone() const { return new QVChanSceneNodeRef(*this, nullptr); }

void QVChanSceneNodeRef::takePermissionOptions(const QVChannelBase* other)
{
    // Null or a channel of another class fails the cast and leaves both flags as they were.
    if (const auto* reference = dynamic_cast<const QVChanSceneNodeRef*>(other)) {
        _allowsCyclicDependencies = reference->_allowsCyclicDependencies;
        _allowsSelfReference = reference->_allowsSelfReference;
    }
}

bool QVChanSceneNodeRef::copy(const QVChannelBase* other, bool copyID)
{
    // The edge is named after the channel's ID: it leaves under the old ID
    // and comes back under the copied one.
    return changeTarget([&] {
        // The flags are taken whatever the base's copy then answers.
        takePermissionOptions(other);
        return QVChanObjectManipRef::copy(other, copyID);
    });
}

bool QVChanSceneNodeRef::assign(const QVChannelBase* other)
{
    return changeTarget([&] {
        takePermissionOptions(other);
        return QVChanObjectManipRef::assign(other);
    });
}

bool QVChanSceneNodeRef::parseBegin(KWSerializerReadStream& stream)
{
    // Removal goes by the current target, so it must happen while the old one is still stored;
    // afterwards the old edge could no longer be found.
    removeDependency();
    return QVChanObjectManipRef::parseBegin(stream);
}

bool QVChanSceneNodeRef::parseEnd(KWSerializerReadStream& stream)
{
    QVChanObjectManipRef::parseEnd(stream);
    // Comes after the base has finished, so that the edge is made for the target just read.
    setDependency();
    return true;
}

void QVChanSceneNodeRef::setValue(const CMTime& /*t*/, double value, bool flag)
{
    // A target cannot vary over time: setting 12 at two seconds and then 30 at five seconds leaves
    // 30, because both writes go to time zero.
    changeTarget([&] { QVChanObjectManipRef::setValue(kCMTimeZero, value, flag); });
}

void QVChanSceneNodeRef::reset()
{
    // The default can itself name a node, since some constructors take one, so a reset may add an
    // edge as well as drop one.
    changeTarget([&] { QVChanObjectManipRef::reset(); });
}

void QVChanSceneNodeRef::setInitialValue(double value, bool announce)
{
    changeTarget([&] { QVChanObjectManipRef::setInitialValue(value, announce); });
}

bool QVChanSceneNodeRef::canReferenceObject(const QVObjectManipulator* object) const
{
    if (!QVChanObjectManipRef::canReferenceObject(object))
        return false;
    // getSceneNode answers without changing the object.
    QVSceneNode* target = const_cast<QVObjectManipulator*>(object)->getSceneNode();
    QVObjectManipulator* owner = getObjectManipulator();
    QVSceneNode* ownerNode = owner != nullptr ? owner->getSceneNode() : nullptr;
    // Without both nodes neither the self test nor the cycle test can be
    // answered: refused.
    if (target == nullptr || ownerNode == nullptr)
        return false;
    // Compares scene nodes, not objects, so another object with the owner's node counts as a
    // self-reference too.
    if (target == ownerNode && !_allowsSelfReference)
        return false;
    auto* scene = dynamic_cast<QVScene*>(ownerNode->getScene());
    // With no scene there is no graph to ask, so the candidate is accepted without a cycle test.
    if (scene == nullptr || _allowsCyclicDependencies)
        return true;
    std::set<std::uint32_t> referenced;
    // Gathers what the candidate's node depends on. With owner node 7 and candidate node 12,
    // finding 7 in the set means 12 already depends on 7, and a reference from 7 to 12 would close
    // a loop.
    scene->getReferencedNodes(target->getObjectID(), &referenced);
    return referenced.count(ownerNode->getObjectID()) == 0;
}

QVSceneNode* QVChanSceneNodeRef::getNode() const
{
    QVScene* scene = getScene();
    const std::uint32_t id = getObjectID();
    // The ID is looked up afresh on each call and no pointer is kept, so callers must be ready for
    // null every time. ID 0 stands for no target and is not looked up.
    return scene != nullptr && id != 0 ? scene->getNode(id) : nullptr;
}

// Makes no acceptance test of its own; a caller that needs one asks canReferenceObject() first.
void QVChanSceneNodeRef::setNode(QVSceneNode* node) { setObjectID(node != nullptr ? node->getObjectID() : 0, false); }

void QVChanSceneNodeRef::setDependency() { addTargetEdge(); }

// Must run while the channel still has the ID and target under which the edge was added.
void QVChanSceneNodeRef::removeDependency() { removeTargetEdge(); }

bool QVChanSceneNodeRef::isMadeAsElementOrFootage(const QVObjectManipulator* object)
{
    if (object == nullptr)
        return false;
    // getFactoryBase answers without changing the object.
    const QVFactoryBase* base = const_cast<QVObjectManipulator*>(object)->getFactoryBase();
    const QVFactory* factory = base != nullptr ? base->getFactory() : nullptr;
    // Asks the factory's kind rather than the C++ class. An object without a factory counts as
    // neither kind.
    return factory != nullptr &&
        (factory->isKindOfClass(qvChanRefClassID::kElement) || factory->isKindOfClass(qvChanRefClassID::kFootage));
}
