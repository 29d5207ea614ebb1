/*
 * Stores a reference to another object as a number in a channel and resolves it through the
 * owner's scene on each request. Writing goes from setObject to setObjectID, which asks
 * canReferenceObject before it changes the value; reading goes from getObjectID through getScene
 * to the scene's lookup. The edge helpers tell the scene which object the owner depends on, and
 * they work from the value held at the moment of the call, so their order around a change matters.
 */
#include <Talvex/Channels/QVChanObjectManipRef.h>

#include <Talvex/Application/Factories/QVChanObjectManipRef_Factory.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Channels/QVChanObjectManipRefInfo.h>
#include <Talvex/CompositorObject/QVScene.h>

#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelImpl.h>
#include <paramlink/QVCurveEnum.h>

#include <atomic>

namespace {

// Relaxed atomics are enough because these are plain totals that order no other memory. The two
// are read separately, so they do not form one consistent snapshot.
std::atomic<std::uint64_t> gReferenceEdgesAdded{0};
std::atomic<std::uint64_t> gReferenceEdgesRemoved{0};

} // namespace

const QVChannelImpl* QVChanObjectManipRef::getSharedImpl()
{
    // Made once and never deleted. Its default is 0 whatever the first
    // channel built was given, so that no channel's default depends on the
    // order in which channels were made.
    static const QVChannelImpl* const shared = new QVChannelImpl(new QVCurveEnum(0.0), 0.0, 0u, true);
    return shared;
}

// Needed by the constructors that hand QVChannel null records: it installs both records, then the
// flags, and saves the state last so that the saved state includes them. The copy constructor
// skips it because the base copy brings the records and flags.
void QVChanObjectManipRef::setUpReference()
{
    setupInfo(QVChanObjectManipRefInfo::getShared());
    setupImpl(getSharedImpl());
    setFlag(kQVChannelFlagSubChannel | kQVChannelFlagDoNotPublish);
    // The bits belong to the channel's initial state: a reset keeps them.
    QVChannelBase::saveStateAsDefault();
}

QVChanObjectManipRef::QVChanObjectManipRef(const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                           std::uint64_t flags)
    : QVChanObjectManipRef(QVChanObjectManipRef_Factory::getInstance(), name, parent, id, flags)
{
}

QVChanObjectManipRef::QVChanObjectManipRef(double defaultValue, const KWString& name, QVChannelFolder* parent,
                                           std::uint32_t id, std::uint64_t flags)
    : QVChanObjectManipRef(QVChanObjectManipRef_Factory::getInstance(), defaultValue, name, parent, id, flags)
{
}

QVChanObjectManipRef::QVChanObjectManipRef(QVFactory* factory, const KWString& name, QVChannelFolder* parent,
                                           std::uint32_t id, std::uint64_t flags)
    : QVChannel(factory, name, parent, id, flags, nullptr, nullptr)
{
    setUpReference();
}

QVChanObjectManipRef::QVChanObjectManipRef(QVFactory* factory, double defaultValue, const KWString& name,
                                           QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags)
    : QVChannel(factory, name, parent, id, flags, nullptr, nullptr)
{
    setUpReference();
    // Follows setUpReference because that installs the shared record with default 0; the given
    // default then replaces it for this channel.
    setDefaultValue(defaultValue);
    setInitialValue(defaultValue, false);
}

QVChanObjectManipRef::QVChanObjectManipRef(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannel(factory, name, id, nullptr, nullptr)
{
    setUpReference();
}

// _changingTarget is not copied: it marks a change running on the other channel, and the copy
// starts with none.
QVChanObjectManipRef::QVChanObjectManipRef(const QVChanObjectManipRef& other, QVChannelFolder* parent)
    : QVChannel(other, parent), _allowsDelete(other._allowsDelete),
      _alwaysUpdateDefaultValue(other._alwaysUpdateDefaultValue), _waitOnLink(other._waitOnLink)
{
}

QVChanObjectManipRef::QVChanObjectManipRef(QVFactory* factory, const QVChanObjectManipRef& other,
                                           QVChannelFolder* parent)
    : QVChannel(factory, KWString(), parent, QVChannelBase::nextID(), 0, nullptr, nullptr),
      _allowsDelete(other._allowsDelete), _alwaysUpdateDefaultValue(other._alwaysUpdateDefaultValue),
      _waitOnLink(other._waitOnLink)
{
    setUpReference();
}

QVChanObjectManipRef::~QVChanObjectManipRef() = default;

QVChanObjectManipRef& QVChanObjectManipRef::operator=(const QVChanObjectManipRef& other)
{
    QVChannelBase::operator=(other);
    return *this;
}

bool QVChanObjectManipRef::isObjectRef() const { return true; }

bool QVChanObjectManipRef::alwaysSave() const { return true; }

QVChannelBase* QVChanObjectManipRef::clone() const { return new QVChanObjectManipRef(*this, nullptr); }

// ---- Target ----------------------------------------------------------------------------------

std::uint32_t QVChanObjectManipRef::getObjectID() const
{
    // A channel without a curve has no value to read and reports 0, the same as no target.
    return getCurve() != nullptr ? getValueAsUint(kCMTimeZero) : 0;
}

QVScene* QVChanObjectManipRef::getScene() const
{
    const QVObjectManipulator* owner = getObjectManipulator();
    // A scene that is not a QVScene counts as no scene, so the channel then resolves to nothing
    // and can only be cleared.
    return owner != nullptr ? dynamic_cast<QVScene*>(owner->getScene()) : nullptr;
}

QVObjectManipulator* QVChanObjectManipRef::getObject() const
{
    QVScene* scene = getScene();
    const std::uint32_t id = getObjectID();
    return scene != nullptr && id != 0 ? scene->getObject(id) : nullptr;
}

void QVChanObjectManipRef::setObject(QVObjectManipulator* object, bool flag)
{
    // Only the ID is passed on; setObjectID looks it up again in the owner's scene, and the object
    // found there is the one tested.
    setObjectID(object != nullptr ? object->getFactoryBase()->getInstanceID() : 0, flag);
}

void QVChanObjectManipRef::setObjectID(std::uint32_t id, bool flag)
{
    QVScene* scene = getScene();
    // Clearing does not ask canReferenceObject, so neither a subclass filter nor the owner can
    // block it.
    if (scene == nullptr || id == 0) {
        setValue(kCMTimeZero, 0.0, flag);
        if (_alwaysUpdateDefaultValue)
            setDefaultValue(0.0);
        return;
    }
    // The call is virtual, so subclass filters apply here too. An ID that finds no object gives
    // null, which is refused.
    if (canReferenceObject(scene->getObject(id))) {
        // A double holds every 32-bit ID exactly, so the ID reads back unchanged.
        setValue(kCMTimeZero, static_cast<double>(id), flag);
    } else {
        // Refused: the value stays; the edit is still announced.
        setValue(kCMTimeZero);
    }
    // Runs after a refusal as well: with the option on, a channel at 7 that refuses 42 keeps the
    // value 7 but gets the default 42.
    if (_alwaysUpdateDefaultValue)
        setDefaultValue(static_cast<double>(id));
}

bool QVChanObjectManipRef::canReferenceObject(const QVObjectManipulator* object) const
{
    if (object == nullptr)
        return false;
    const QVObjectManipulator* owner = getObjectManipulator();
    const QVManipulatorScene* ownerScene = owner != nullptr ? owner->getScene() : nullptr;
    // Compares the scene pointers as they are, without the cast to QVScene that getScene makes.
    if (ownerScene != object->getScene())
        return false;
    // The owner is asked last, and only about a non-null object of its own scene.
    return owner == nullptr || owner->canChanRefBeSetTo(this, object);
}

// ---- Dependency edge -------------------------------------------------------------------------

QVScene* QVChanObjectManipRef::getEdgeScene(std::uint32_t* ownerID) const
{
    QVObjectManipulator* owner = getObjectManipulator();
    if (owner == nullptr)
        return nullptr;
    auto* scene = dynamic_cast<QVScene*>(owner->getScene());
    // The ID is written only when a scene was found; otherwise the caller's variable keeps its
    // value.
    if (scene != nullptr && ownerID != nullptr)
        *ownerID = owner->getFactoryBase()->getInstanceID();
    return scene;
}

// Must run after the new value is in place, since the target is read from the channel. In a change
// from 7 to 9, removeTargetEdge runs while the value is 7 and this runs once it is 9; changeTarget
// keeps that order.
void QVChanObjectManipRef::addTargetEdge()
{
    std::uint32_t ownerID = 0;
    QVScene* scene = getEdgeScene(&ownerID);
    const std::uint32_t target = getObjectID();
    if (scene == nullptr || target == 0)
        return;
    scene->addNodeDependency(target, ownerID, this);
    gReferenceEdgesAdded.fetch_add(1, std::memory_order_relaxed);
}

void QVChanObjectManipRef::removeTargetEdge()
{
    std::uint32_t ownerID = 0;
    QVScene* scene = getEdgeScene(&ownerID);
    const std::uint32_t target = getObjectID();
    if (scene == nullptr || target == 0)
        return;
    // Target, owner and channel must match those given to addNodeDependency, so removal has to
    // come before the value or the owner changes.
    scene->removeNodeDependency(target, ownerID, this);
    gReferenceEdgesRemoved.fetch_add(1, std::memory_order_relaxed);
}

QVChanObjectManipRef::EdgeCounts QVChanObjectManipRef::getEdgeCounts()
{
    EdgeCounts counts;
    counts.added = gReferenceEdgesAdded.load(std::memory_order_relaxed);
    counts.removed = gReferenceEdgesRemoved.load(std::memory_order_relaxed);
    return counts;
}
