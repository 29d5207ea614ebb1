#include <Contourkit/QVChannelShape.h>

#include <paramlink/QVChannelFactory.h>
#include <paramlink/QVFactories.h>

QVFactory* QVChannelShape::getDefaultFactory()
{
    if (QVFactory* factory = QVFactories::getInstance().findFactory(kShapeFactoryID))
        return factory;
    return getQVChannelCurve_FactoryBase();
}

QVChannelShape::QVChannelShape(QVShape* shape, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                               std::uint64_t flags)
    : QVChannelCurve(getDefaultFactory(), name, parent, id, flags), _shape(shape)
{
}

QVChannelShape::QVChannelShape(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags)
    : QVChannelCurve(getDefaultFactory(), name, parent, id, flags)
{
}

QVChannelShape::QVChannelShape(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelCurve(factory ? factory : getDefaultFactory(), name, id)
{
}

QVChannelShape::QVChannelShape(const QVChannelShape& other, QVChannelFolder* parent, QVShape* owner)
    : QVChannelCurve(other, parent), _shape(owner)
{
}

QVChannelShape::~QVChannelShape() = default;

QVChannelBase* QVChannelShape::clone() const { return new QVChannelShape(*this, nullptr, nullptr); }

const char* QVChannelShape::getObjCWrapperName() const { return "CHChannelShape"; }
