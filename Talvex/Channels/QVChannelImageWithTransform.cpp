#include <Talvex/Channels/QVChannelImageWithTransform.h>

QVChannelImageWithTransform::QVChannelImageWithTransform(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelImageWithOptions(factory, name, id)
{
}

QVChannelImageWithTransform::QVChannelImageWithTransform(const QVChannelImageWithTransform& other,
                                                         QVChannelFolder* parent)
    : QVChannelImageWithOptions(other, parent)
{
}

QVChannelImageWithTransform::~QVChannelImageWithTransform() = default;

QVChannelBase* QVChannelImageWithTransform::clone() const
{
    return new QVChannelImageWithTransform(*this, nullptr);
}
