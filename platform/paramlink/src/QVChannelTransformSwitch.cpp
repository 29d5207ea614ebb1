/*
 * Groups three boolean channels, for position, scale and rotation, into one compound channel. The
 * switches are members rather than separately allocated children, and each is built with the
 * compound as its parent. The other non-copying constructors delegate to the one that takes a
 * factory and a parent. Reads and writes by index pick one member and pass straight through to it.
 */
#include <paramlink/QVChannelTransformSwitch.h>

#include <paramlink/QVChannelFactory.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVFactoryIDs.h>

// The identifier the interface's component table has reserved for the
// kind: 504C5549-0003-0000-0000-000000000007.
const KWUUID QVChannelTransformSwitch::kFactoryID{0x504C5549u, 0x00030000u, 0u, 7u};
const KWUUID QVChannelTransformSwitch::kFactoryParentID = QVFactoryIDs::kCompoundChannel;

QVChannelFactory* getQVChannelTransformSwitch_FactoryBase()
{
    return QVChannelFactoryFor<QVChannelTransformSwitch>::getInstance();
}

QVChannelTransformSwitch::QVChannelTransformSwitch(const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                                   std::uint64_t flags, bool position, bool scale, bool rotation,
                                                   std::uint32_t components)
    : QVChannelTransformSwitch(getQVChannelTransformSwitch_FactoryBase(), name, parent, id, flags, position, scale,
                               rotation, components)
{
}

// The components argument is ignored: all three switches are built whatever the caller passes.
QVChannelTransformSwitch::QVChannelTransformSwitch(QVFactory* factory, const KWString& name, QVChannelFolder* parent,
                                                   std::uint32_t id, std::uint64_t flags, bool position, bool scale,
                                                   bool rotation, std::uint32_t /*components*/)
    : QVCompoundChannel(factory, name, parent, id, flags),
      _position(position, "Position", this, kPosition, kQVChannelFlagSubChannel),
      _scale(scale, "Scale", this, kScale, kQVChannelFlagSubChannel),
      _rotation(rotation, "Rotation", this, kRotation, kQVChannelFlagSubChannel)
{
}

// Starts without a parent, with no flags and all three switches off.
QVChannelTransformSwitch::QVChannelTransformSwitch(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelTransformSwitch(factory, name, nullptr, id, 0, false, false, false)
{
}

// Each switch is copied with this as its parent, so the copy's switches hang under the copy and
// not under other.
QVChannelTransformSwitch::QVChannelTransformSwitch(const QVChannelTransformSwitch& other, QVChannelFolder* parent)
    : QVCompoundChannel(other, parent), _position(other._position, this), _scale(other._scale, this),
      _rotation(other._rotation, this)
{
}

QVChannelTransformSwitch::~QVChannelTransformSwitch() = default;

QVChannelBase* QVChannelTransformSwitch::clone() const { return new QVChannelTransformSwitch(*this, nullptr); }

// A part other than kPosition or kScale yields the rotation switch, so the reference is valid for
// out-of-range input too.
QVChannelBool& QVChannelTransformSwitch::getSwitch(std::uint32_t part)
{
    switch (part) {
    case kPosition:
        return _position;
    case kScale:
        return _scale;
    default:
        return _rotation;
    }
}

bool QVChannelTransformSwitch::getSwitchValue(int k, const CMTime& t) const
{
    // Out-of-range indexes go to the nearest end: -3 reads position, 1 reads scale and 7 reads
    // rotation. setSwitchValue repeats this mapping, and the two must stay alike.
    const QVChannelBool& s = k <= 0 ? _position : k == 1 ? _scale : _rotation;
    return s.getValueAsInt(t) != 0;
}

void QVChannelTransformSwitch::setSwitchValue(int k, const CMTime& t, bool on, bool userEdit)
{
    QVChannelBool& s = k <= 0 ? _position : k == 1 ? _scale : _rotation;
    // Stored as 1.0 or 0.0, which getSwitchValue turns back into a bool by testing for nonzero.
    s.setValue(t, on ? 1.0 : 0.0, userEdit);
}
