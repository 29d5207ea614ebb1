/*
 * Groups three boolean channels, X, Y and Z, under one compound channel so that they can be read
 * and written together. The children are members that name this object as their parent, and the
 * compound keeps no value of its own here. Reads and writes pass through to the children at the
 * given time.
 */
#include <paramlink/QVChannelBool3D.h>

#include <paramlink/QVChannelFactory.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVFactoryIDs.h>

const KWUUID QVChannelBool3D::kFactoryID = QVFactoryIDs::kChannelBool3D;
const KWUUID QVChannelBool3D::kFactoryParentID = QVFactoryIDs::kCompoundChannel;

QVChannelFactory* getQVChannelBool3D_FactoryBase()
{
    return QVChannelFactoryFor<QVChannelBool3D>::getInstance();
}

// The base is built before the members, so the children can take this as their parent during
// construction.
QVChannelBool3D::QVChannelBool3D(bool x, bool y, bool z, const KWString& name, QVChannelFolder* parent,
                                 std::uint32_t id, std::uint64_t flags)
    : QVCompoundChannel(getQVChannelBool3D_FactoryBase(), name, parent, id, flags),
      _x(x, "X", this, kXID, kQVChannelFlagSubChannel),
      _y(y, "Y", this, kYID, kQVChannelFlagSubChannel),
      _z(z, "Z", this, kZID, kQVChannelFlagSubChannel)
{
}

QVChannelBool3D::QVChannelBool3D(const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                 std::uint64_t flags)
    : QVChannelBool3D(false, false, false, name, parent, id, flags)
{
}

// Repeats the child list because the other constructors fix the factory to this class's own, while
// this one passes on the factory it is given.
QVChannelBool3D::QVChannelBool3D(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVCompoundChannel(factory, name, nullptr, id, 0),
      _x(false, "X", this, kXID, kQVChannelFlagSubChannel),
      _y(false, "Y", this, kYID, kQVChannelFlagSubChannel),
      _z(false, "Z", this, kZID, kQVChannelFlagSubChannel)
{
}

// Each copied child is given this as its parent; it would otherwise not belong to the new
// compound.
QVChannelBool3D::QVChannelBool3D(const QVChannelBool3D& other, QVChannelFolder* parent)
    : QVCompoundChannel(other, parent),
      _x(other._x, this),
      _y(other._y, this),
      _z(other._z, this)
{
}

QVChannelBool3D::~QVChannelBool3D() = default;

QVChannelBase* QVChannelBool3D::clone() const
{
    return new QVChannelBool3D(*this, nullptr);
}

void QVChannelBool3D::getValue(const CMTime& t, bool& x, bool& y, bool& z, double evalArg) const
{
    // Any non-zero integer counts as true, so 1 and -1 both read as true.
    x = _x.getValueAsInt(t, evalArg) != 0;
    y = _y.getValueAsInt(t, evalArg) != 0;
    z = _z.getValueAsInt(t, evalArg) != 0;
}

void QVChannelBool3D::getValue(const CMTime& t, KWVector3<double>& mask, double evalArg) const
{
    bool x = false, y = false, z = false;
    getValue(t, x, y, z, evalArg);
    // Turns the flags into factors: true, false, true gives (1, 0, 1).
    mask = KWVector3<double>(x ? 1.0 : 0.0, y ? 1.0 : 0.0, z ? 1.0 : 0.0);
}

// The children are written one after another, X first, with the same time and userEdit flag.
void QVChannelBool3D::setValue(const CMTime& t, bool x, bool y, bool z, bool userEdit)
{
    _x.setValue(t, x ? 1.0 : 0.0, userEdit);
    _y.setValue(t, y ? 1.0 : 0.0, userEdit);
    _z.setValue(t, z ? 1.0 : 0.0, userEdit);
}

// Touches only the children's defaults; no value is written at any time.
void QVChannelBool3D::setDefaultValue(bool x, bool y, bool z)
{
    _x.setDefaultValue(x ? 1.0 : 0.0);
    _y.setDefaultValue(y ? 1.0 : 0.0);
    _z.setDefaultValue(z ? 1.0 : 0.0);
}
