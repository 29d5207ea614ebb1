#include <paramlink/QVChannelTransformSwitch.h>

#include <paramlink/QVChannelFactory.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVFactoryIDs.h>

// The identifier the interface-component table gives the kind.
const KWUUID QVChannelTransformSwitch::kFactoryID = KWUUID{0x504C5549u, 0x00030000u, 0u, 7u};
const KWUUID QVChannelTransformSwitch::kFactoryParentID = QVFactoryIDs::kCompoundChannel;

QVChannelFactory* getQVChannelTransformSwitch_FactoryBase()
{
    return QVChannelFactoryFor<QVChannelTransformSwitch>::getInstance();
}

QVChannelTransformSwitch::QVChannelTransformSwitch(bool position, bool rotation, bool scale, const KWString& name,
                                                   QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags)
    : QVCompoundChannel(getQVChannelTransformSwitch_FactoryBase(), name, parent, id, flags),
      _position(position, "Position", this, kPositionID, kQVChannelFlagSubChannel),
      _rotation(rotation, "Rotation", this, kRotationID, kQVChannelFlagSubChannel),
      _scale(scale, "Scale", this, kScaleID, kQVChannelFlagSubChannel)
{
}

QVChannelTransformSwitch::QVChannelTransformSwitch(const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                                   std::uint64_t flags)
    : QVChannelTransformSwitch(true, true, true, name, parent, id, flags)
{
}

QVChannelTransformSwitch::QVChannelTransformSwitch(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVCompoundChannel(factory, name, nullptr, id, 0),
      _position(true, "Position", this, kPositionID, kQVChannelFlagSubChannel),
      _rotation(true, "Rotation", this, kRotationID, kQVChannelFlagSubChannel),
      _scale(true, "Scale", this, kScaleID, kQVChannelFlagSubChannel)
{
}

QVChannelTransformSwitch::QVChannelTransformSwitch(const QVChannelTransformSwitch& other, QVChannelFolder* parent)
    : QVCompoundChannel(other, parent),
      _position(other._position, this),
      _rotation(other._rotation, this),
      _scale(other._scale, this)
{
}

QVChannelTransformSwitch::~QVChannelTransformSwitch() = default;

QVChannelBase* QVChannelTransformSwitch::clone() const
{
    return new QVChannelTransformSwitch(*this, nullptr);
}

QVChannelBool& QVChannelTransformSwitch::getSwitch(int k)
{
    return k <= 0 ? _position : k == 1 ? _rotation : _scale;
}

const QVChannelBool& QVChannelTransformSwitch::getSwitch(int k) const
{
    return k <= 0 ? _position : k == 1 ? _rotation : _scale;
}

void QVChannelTransformSwitch::setSwitchValue(int k, const CMTime& t, bool on, bool userEdit)
{
    getSwitch(k).setValue(t, on ? 1.0 : 0.0, userEdit);
}
