#include <paramlink/QVChannelPosition.h>

#include <paramlink/QVChannelFactory.h>
#include <paramlink/QVFactoryIDs.h>

const KWUUID QVChannelPosition::kFactoryID = QVFactoryIDs::kChannelPosition;
const KWUUID QVChannelPosition::kFactoryParentID = QVFactoryIDs::kChannel2D;

QVChannelFactory* getQVChannelPosition_FactoryBase()
{
    return QVChannelFactoryFor<QVChannelPosition>::getInstance();
}

QVChannelPosition::QVChannelPosition(const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                     std::uint64_t flags, std::uint32_t components, const QVChannelImpl* impl,
                                     const QVChannelInfo* info)
    : QVChannel2D(getQVChannelPosition_FactoryBase(), name, parent, id, flags, components, impl, info)
{
}

QVChannelPosition::QVChannelPosition(QVFactory* factory, const KWString& name, QVChannelFolder* parent,
                                     std::uint32_t id, std::uint64_t flags, std::uint32_t components,
                                     const QVChannelImpl* impl, const QVChannelInfo* info)
    : QVChannel2D(factory, name, parent, id, flags, components, impl, info)
{
}

QVChannelPosition::QVChannelPosition(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannel2D(factory, name, nullptr, id, 0)
{
}

QVChannelPosition::QVChannelPosition(const QVChannelPosition& other, QVChannelFolder* parent)
    : QVChannel2D(other, parent),
      _showsMotionPath(other._showsMotionPath)
{
}

QVChannelPosition::~QVChannelPosition() = default;

QVChannelBase* QVChannelPosition::clone() const
{
    return new QVChannelPosition(*this, nullptr);
}

void QVChannelPosition::setPosition(const CMTime& t, double x, double y, bool userEdit)
{
    setValue(t, x, y, userEdit);
}

void QVChannelPosition::offsetPosition(double dx, double dy, const CMTime& t, bool userEdit)
{
    // The curves' values, not the chain's: an offset moves the animation the
    // behaviours start from.
    const double x = getX().getCurveValue(t);
    const double y = getY().getCurveValue(t);
    setValue(t, x + dx, y + dy, userEdit);
}
