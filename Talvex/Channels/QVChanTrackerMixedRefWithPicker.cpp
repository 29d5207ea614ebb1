/*
 * Lets a channel point at a behavior, an element, a light or a camera through one picker.
 * Construction lists the element identifier and sets the starting options; an owner may change
 * them later. canReferenceObject() first rules candidates out by identity, scene node, the owning
 * behavior's veto and cycles, and only then consults the accepted identifiers, kind by kind. The
 * same-node option lives in this class, so copy() and assign() carry it over themselves after the
 * base has done its part.
 */
#include <Talvex/Channels/QVChanTrackerMixedRefWithPicker.h>

#include <Talvex/Application/Factories/QVChanTrackerMixedRefWithPicker_Factory.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVLight.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>

#include <paramlink/QVFactory.h>

#include <set>

QVChanTrackerMixedRefWithPicker::QVChanTrackerMixedRefWithPicker(const KWString& name, QVChannelFolder* parent,
                                                                 std::uint32_t id, std::uint64_t flags)
    : QVChanObjectRefWithPicker(QVChanTrackerMixedRefWithPicker_Factory::getInstance(), name, parent, id, flags)
{
    acceptOwnTypes();
}

QVChanTrackerMixedRefWithPicker::QVChanTrackerMixedRefWithPicker(QVFactory* factory, const KWString& name,
                                                                 QVChannelFolder* parent, std::uint32_t id,
                                                                 std::uint64_t flags)
    : QVChanObjectRefWithPicker(factory, name, parent, id, flags)
{
    acceptOwnTypes();
}

QVChanTrackerMixedRefWithPicker::QVChanTrackerMixedRefWithPicker(double /*value*/, const KWString& name,
                                                                 QVChannelFolder* parent, std::uint32_t id,
                                                                 std::uint64_t flags)
    : QVChanObjectRefWithPicker(QVChanTrackerMixedRefWithPicker_Factory::getInstance(), name, parent, id, flags)
{
    acceptOwnTypes();
}

// The value is ignored, so the channel starts out exactly as from the form without one.
QVChanTrackerMixedRefWithPicker::QVChanTrackerMixedRefWithPicker(QVFactory* factory, double /*value*/,
                                                                 const KWString& name, QVChannelFolder* parent,
                                                                 std::uint32_t id, std::uint64_t flags)
    : QVChanObjectRefWithPicker(factory, name, parent, id, flags)
{
    acceptOwnTypes();
}

QVChanTrackerMixedRefWithPicker::QVChanTrackerMixedRefWithPicker(QVFactory* factory, const KWString& name,
                                                                 std::uint32_t id)
    : QVChanObjectRefWithPicker(factory, name, id)
{
    acceptOwnTypes();
}

QVChanTrackerMixedRefWithPicker::QVChanTrackerMixedRefWithPicker(const QVChanTrackerMixedRefWithPicker& other,
                                                                 QVChannelFolder* parent)
    : QVChanObjectRefWithPicker(other, parent)
{
    // Runs over the copied state: it lists the element identifier again, turns two options back on
    // and clears the same-node option. Use clone() where the source's settings must survive.
    acceptOwnTypes();
}

QVChanTrackerMixedRefWithPicker::QVChanTrackerMixedRefWithPicker(QVFactory* factory,
                                                                 const QVChanTrackerMixedRefWithPicker& /*prototype*/,
                                                                 QVChannelFolder* parent)
    : QVChanObjectRefWithPicker(factory, KWString(), parent, QVChannelBase::nextID(), 0)
{
    // The prototype gives nothing, so the starting settings are made from scratch.
    acceptOwnTypes();
}

QVChannelBase* QVChanTrackerMixedRefWithPicker::clone() const
{
    // The same lists and settings as this one (a copy would start over).
    auto* clone = new QVChanTrackerMixedRefWithPicker(*this, nullptr);
    // Undoes the constructor's resets. If the source allows the same scene node, the constructor
    // leaves the new channel with false and this call brings back true.
    clone->copy(this);
    return clone;
}

QVChanTrackerMixedRefWithPicker::~QVChanTrackerMixedRefWithPicker() = default;

// Sets the starting state for every constructor, so a setting made before this call does not last.
void QVChanTrackerMixedRefWithPicker::acceptOwnTypes()
{
    addAcceptedFactoryUUID(kElementFactoryID);
    setAlwaysUpdateDefaultValue(true);
    // Cycles are allowed from the start, so the cycle test in canReferenceObject() is skipped
    // until this is switched off.
    setAllowsCyclicDependencies(true);
    _allowsSameSceneNode = false;
}

void QVChanTrackerMixedRefWithPicker::takeSameSceneNode(const QVChannelBase* other)
{
    // Null or a channel of another class leaves the option unchanged.
    if (const auto* tracker = dynamic_cast<const QVChanTrackerMixedRefWithPicker*>(other))
        _allowsSameSceneNode = tracker->_allowsSameSceneNode;
}

bool QVChanTrackerMixedRefWithPicker::assign(const QVChannelBase* other)
{
    const bool assigned = QVChanObjectRefWithPicker::assign(other);
    // The base knows nothing of this option, so it is taken here, whatever the base answered.
    takeSameSceneNode(other);
    return assigned;
}

bool QVChanTrackerMixedRefWithPicker::copy(const QVChannelBase* other)
{
    const bool copied = QVChanObjectRefWithPicker::copy(other);
    // clone() relies on this step to get the same-node option back after construction has cleared
    // it.
    takeSameSceneNode(other);
    return copied;
}

bool QVChanTrackerMixedRefWithPicker::canReferenceObject(const QVObjectManipulator* object) const
{
    // Calls QVChanObjectManipRef directly and so passes over the test of the immediate base,
    // QVChanObjectRefWithPicker. The accepted identifiers are checked at the end of this method
    // instead.
    if (!QVChanObjectManipRef::canReferenceObject(object))
        return false;
    QVObjectManipulator* owner = getObjectManipulator();
    // The owner itself is refused even when the same scene node is allowed; that option only
    // admits other objects with that node.
    if (object == owner)
        return false;
    // getSceneNode and getFactoryBase answer without changing the object.
    auto* candidate = const_cast<QVObjectManipulator*>(object);
    QVSceneNode* candidateNode = candidate->getSceneNode();
    QVSceneNode* ownerNode = owner != nullptr ? owner->getSceneNode() : nullptr;
    // The node and cycle tests below need both nodes, so a candidate or owner without one is
    // refused.
    if (candidateNode == nullptr || ownerNode == nullptr)
        return false;
    // Compares nodes, not objects: a different object is still refused if it has the owner's scene
    // node and the option is off.
    if (candidateNode == ownerNode && !_allowsSameSceneNode)
        return false;
    // A behavior that owns the channel can veto the candidate. Any other owner fails the cast and
    // skips this step.
    if (auto* behavior = dynamic_cast<QVBehavior*>(owner);
        behavior != nullptr && !behavior->canReferenceBehavior(object))
        return false;
    auto* scene = dynamic_cast<QVScene*>(ownerNode->getScene());
    if (scene != nullptr && !getAllowsCyclicDependencies()) {
        std::set<std::uint32_t> referenced;
        // With owner node 3 and candidate node 9, finding 3 among the nodes that 9 refers to means
        // the new reference would close a loop.
        scene->getReferencedNodes(candidateNode->getObjectID(), &referenced);
        if (referenced.count(ownerNode->getObjectID()) != 0)
            return false;
    }

    // The first kind that accepts the candidate decides; a kind that does
    // not falls through to the next one that applies.
    if (dynamic_cast<const QVBehavior*>(object) != nullptr) {
        const QVFactoryBase* base = candidate->getFactoryBase();
        const QVFactory* factory = base != nullptr ? base->getFactory() : nullptr;
        // A behavior is judged by its own factory's class identifier, not by one fixed for all
        // behaviors. Without a factory it falls through to the tests below.
        if (factory != nullptr && checkFactoryUUID(factory->getClassID()))
            return true;
    }
    // An image element passes under either identifier, so a picker that accepts images but not
    // elements in general can still take it.
    if (dynamic_cast<const QVImageElement*>(object) != nullptr &&
        (checkFactoryUUID(qvChanRefClassID::kElement) || checkFactoryUUID(qvChanRefClassID::kImageElement)))
        return true;
    // An element that is not an image needs the element identifier; accepting the image identifier
    // does not help it here.
    if (dynamic_cast<const QVElement*>(object) != nullptr && checkFactoryUUID(qvChanRefClassID::kElement))
        return true;
    if (dynamic_cast<const QVLight*>(object) != nullptr && checkFactoryUUID(qvChanRefClassID::kLight))
        return true;
    if (dynamic_cast<const QVCamera*>(object) != nullptr && checkFactoryUUID(qvChanRefClassID::kCamera))
        return true;
    // Passing every earlier test is not enough: a candidate of none of these kinds, or whose
    // identifier is not accepted, is refused.
    return false;
}
