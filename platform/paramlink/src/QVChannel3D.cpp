/*
 * Holds three numbers as child channels X, Y and Z inside one compound channel. Values, defaults
 * and behavior offsets pass component by component to the children, with the same time and edit
 * flag for all three. The shorter constructors end in the one that takes a factory, where the
 * children are made.
 */
#include <paramlink/QVChannel3D.h>

#include <paramlink/QVChannelFactory.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVFactoryIDs.h>

const KWUUID QVChannel3D::kFactoryID = QVFactoryIDs::kChannel3D;
const KWUUID QVChannel3D::kFactoryParentID = QVFactoryIDs::kCompoundChannel;

QVChannelFactory* getQVChannel3D_FactoryBase()
{
    return QVChannelFactoryFor<QVChannel3D>::getInstance();
}

QVChannel3D::QVChannel3D(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags,
                         std::uint32_t components, const QVChannelImpl* impl, const QVChannelInfo* info)
    : QVChannel3D(getQVChannel3D_FactoryBase(), name, parent, id, flags, components, impl, info)
{
}

// The compound base is built before the children, so it can already serve as their parent when
// they are constructed. The component argument is ignored, and all three children receive the same
// impl and info.
QVChannel3D::QVChannel3D(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                         std::uint64_t flags, std::uint32_t /*components*/, const QVChannelImpl* impl,
                         const QVChannelInfo* info)
    : QVCompoundChannel(factory, name, parent, id, flags),
      _x("X", this, kXID, kQVChannelFlagSubChannel, impl, info),
      _y("Y", this, kYID, kQVChannelFlagSubChannel, impl, info),
      _z("Z", this, kZID, kQVChannelFlagSubChannel, impl, info)
{
}

// Starts with no parent and with zero passed as flags; the caller adds the channel to a folder
// later if it needs one.
QVChannel3D::QVChannel3D(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannel3D(factory, name, nullptr, id, 0)
{
}

QVChannel3D::QVChannel3D(const QVChannel3D& other, QVChannelFolder* parent)
    : QVCompoundChannel(other, parent),
      _x(other._x, this),
      _y(other._y, this),
      _z(other._z, this)
{
}

// The children are destroyed before the compound base, so each can still take itself out of its
// parent's list.
QVChannel3D::~QVChannel3D() = default;

QVChannelBase* QVChannel3D::clone() const
{
    // A null parent leaves the copy outside any folder, even when the source sits in one; the
    // caller receives the new object.
    return new QVChannel3D(*this, nullptr);
}

void QVChannel3D::getValue(const CMTime& t, double& x, double& y, double& z, double evalArg) const
{
    x = _x.getValueAsDouble(t, evalArg);
    y = _y.getValueAsDouble(t, evalArg);
    z = _z.getValueAsDouble(t, evalArg);
}

void QVChannel3D::setValue(const CMTime& t, double x, double y, double z, bool userEdit)
{
    _x.setValue(t, x, userEdit);
    _y.setValue(t, y, userEdit);
    _z.setValue(t, z, userEdit);
}

// Takes the same path as setValue but through the children's separate offset call, so callers must
// pick the one they mean.
void QVChannel3D::setValueOffsetByBehaviors(const CMTime& t, double x, double y, double z, bool userEdit)
{
    _x.setValueOffsetByBehaviors(t, x, userEdit);
    _y.setValueOffsetByBehaviors(t, y, userEdit);
    _z.setValueOffsetByBehaviors(t, z, userEdit);
}

void QVChannel3D::setDefaultValue(double x, double y, double z)
{
    _x.setDefaultValue(x);
    _y.setDefaultValue(y);
    _z.setDefaultValue(z);
}
