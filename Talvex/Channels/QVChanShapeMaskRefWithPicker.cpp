/*
 * Offers shapes as targets only when they are masks, normally those of the owner's own scene node.
 * Constructors that start from nothing call acceptOwnTypes() to list the shape identifier and
 * clear the mask option, while the two that start from another picker take its option and skip
 * that call. canReferenceObject() runs the base's test first and then narrows by mask mark and
 * parent node.
 */
#include <Talvex/Channels/QVChanShapeMaskRefWithPicker.h>

#include <Talvex/Application/Factories/QVChanShapeMaskRefWithPicker_Factory.h>
#include <Talvex/CompositorObject/QVRotoshape.h>

QVChanShapeMaskRefWithPicker::QVChanShapeMaskRefWithPicker(const KWString& name, QVChannelFolder* parent,
                                                           std::uint32_t id, std::uint64_t flags)
    : QVChanObjectRefWithPicker(QVChanShapeMaskRefWithPicker_Factory::getInstance(), name, parent, id, flags)
{
    acceptOwnTypes();
}

QVChanShapeMaskRefWithPicker::QVChanShapeMaskRefWithPicker(QVFactory* factory, const KWString& name,
                                                           QVChannelFolder* parent, std::uint32_t id,
                                                           std::uint64_t flags)
    : QVChanObjectRefWithPicker(factory, name, parent, id, flags)
{
    acceptOwnTypes();
}

QVChanShapeMaskRefWithPicker::QVChanShapeMaskRefWithPicker(double /*value*/, const KWString& name,
                                                           QVChannelFolder* parent, std::uint32_t id,
                                                           std::uint64_t flags)
    : QVChanObjectRefWithPicker(QVChanShapeMaskRefWithPicker_Factory::getInstance(), name, parent, id, flags)
{
    acceptOwnTypes();
}

QVChanShapeMaskRefWithPicker::QVChanShapeMaskRefWithPicker(QVFactory* factory, double /*value*/, const KWString& name,
                                                           QVChannelFolder* parent, std::uint32_t id,
                                                           std::uint64_t flags)
    : QVChanObjectRefWithPicker(factory, name, parent, id, flags)
{
    acceptOwnTypes();
}

QVChanShapeMaskRefWithPicker::QVChanShapeMaskRefWithPicker(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChanObjectRefWithPicker(factory, name, id)
{
    acceptOwnTypes();
}

// Leaves out acceptOwnTypes() on purpose of order: it would run after the initialisers, clear the
// option just copied and list the shape identifier a second time.
QVChanShapeMaskRefWithPicker::QVChanShapeMaskRefWithPicker(const QVChanShapeMaskRefWithPicker& other,
                                                           QVChannelFolder* parent)
    : QVChanObjectRefWithPicker(other, parent), _acceptMasksOnAllSceneNodes(other._acceptMasksOnAllSceneNodes)
{
}

QVChanShapeMaskRefWithPicker::QVChanShapeMaskRefWithPicker(QVFactory* factory,
                                                           const QVChanShapeMaskRefWithPicker& prototype,
                                                           QVChannelFolder* parent)
    : QVChanObjectRefWithPicker(factory, KWString(), parent, QVChannelBase::nextID(), 0),
      _acceptMasksOnAllSceneNodes(prototype._acceptMasksOnAllSceneNodes)
{
}

QVChanShapeMaskRefWithPicker::~QVChanShapeMaskRefWithPicker() = default;

QVChanShapeMaskRefWithPicker& QVChanShapeMaskRefWithPicker::operator=(const QVChanShapeMaskRefWithPicker& other)
{
    QVChannelBase::operator=(other);
    return *this;
}

QVChannelBase* QVChanShapeMaskRefWithPicker::clone() const { return new QVChanShapeMaskRefWithPicker(*this, nullptr); }

void QVChanShapeMaskRefWithPicker::acceptOwnTypes()
{
    addAcceptedFactoryUUID(kRotoshapeFactoryID);
    // Constructor bodies run after member initialisers, so this overrides any option set there.
    // Call it only where the option should start as false.
    _acceptMasksOnAllSceneNodes = false;
}

bool QVChanShapeMaskRefWithPicker::canReferenceObject(const QVObjectManipulator* object) const
{
    // Null is refused here without asking the base, and the base's test settles the general rules
    // before the mask rules apply.
    if (object == nullptr || !QVChanObjectRefWithPicker::canReferenceObject(object))
        return false;
    // The accepted identifier names only a factory, so whether a shape serves as a mask has to be
    // read from the object itself.
    const auto* shape = dynamic_cast<const QVRotoshape*>(object);
    if (shape == nullptr || !shape->isMask())
        return false;
    // With the option on, the owner is not looked at in the steps added here, so a mask under any
    // node passes.
    if (_acceptMasksOnAllSceneNodes)
        return true;
    QVObjectManipulator* owner = getObjectManipulator();
    // Only a direct child of the owner's node passes. With mask M1 under node A, mask M2 under
    // node B and an owner in A, M1 is accepted and M2 refused. Without an owner there is nothing
    // to compare, so the answer is false.
    return owner != nullptr && shape->getParent() == owner->getSceneNode();
}
