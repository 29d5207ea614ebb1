/*
 * Holds two numbers as a pair of child channels, X and Y, inside one compound channel. Reading at
 * a time, setting and choosing defaults all fan out to the two children, so the parent computes no
 * value of its own. The public constructor forwards to the one that takes a factory, which builds
 * both children.
 */
#include <paramlink/QVChannel2D.h>

#include <paramlink/QVChannelFactory.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVFactoryIDs.h>

const KWUUID QVChannel2D::kFactoryID = QVFactoryIDs::kChannel2D;
const KWUUID QVChannel2D::kFactoryParentID = QVFactoryIDs::kCompoundChannel;

QVChannelFactory* getQVChannel2D_FactoryBase()
{
    return QVChannelFactoryFor<QVChannel2D>::getInstance();
}

QVChannel2D::QVChannel2D(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags,
                         std::uint32_t components, const QVChannelImpl* impl, const QVChannelInfo* info)
    : QVChannel2D(getQVChannel2D_FactoryBase(), name, parent, id, flags, components, impl, info)
{
}

// The component argument is ignored: X and Y are both made whatever it holds. The children share
// the same impl and info pointers, while the caller's flags go to the compound alone.
QVChannel2D::QVChannel2D(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                         std::uint64_t flags, std::uint32_t /*components*/, const QVChannelImpl* impl,
                         const QVChannelInfo* info)
    : QVCompoundChannel(factory, name, parent, id, flags),
      _x("X", this, kXID, kQVChannelFlagSubChannel, impl, info),
      _y("Y", this, kYID, kQVChannelFlagSubChannel, impl, info)
{
}

QVChannel2D::QVChannel2D(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannel2D(factory, name, nullptr, id, 0)
{
}

// Children are copied with this object as their parent, so they belong to the copy and not to the
// source's folder.
QVChannel2D::QVChannel2D(const QVChannel2D& other, QVChannelFolder* parent)
    : QVCompoundChannel(other, parent),
      _x(other._x, this),
      _y(other._y, this)
{
}

QVChannel2D::~QVChannel2D() = default;

QVChannelBase* QVChannel2D::clone() const
{
    return new QVChannel2D(*this, nullptr);
}

void QVChannel2D::getValue(const CMTime& t, double& x, double& y, double evalArg) const
{
    x = _x.getValueAsDouble(t, evalArg);
    y = _y.getValueAsDouble(t, evalArg);
}

void QVChannel2D::setValue(const CMTime& t, double x, double y, bool userEdit)
{
    _x.setValue(t, x, userEdit);
    _y.setValue(t, y, userEdit);
}

void QVChannel2D::setDefaultValue(double x, double y)
{
    _x.setDefaultValue(x);
    _y.setDefaultValue(y);
}
