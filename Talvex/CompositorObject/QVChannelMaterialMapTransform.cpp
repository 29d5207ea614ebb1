#include <Talvex/CompositorObject/QVChannelMaterialMapTransform.h>

QVChannelMaterialMapTransform::QVChannelMaterialMapTransform(QVFactory* factory, const KWString& name, std::uint32_t id,
                                                             std::uint32_t flags)
    : QVChannelFolder(factory, name, nullptr, id, flags)
{
}

QVChannelMaterialMapTransform::QVChannelMaterialMapTransform(const QVChannelMaterialMapTransform& other,
                                                             QVChannelFolder* parent)
    : QVChannelFolder(other, parent)
{
}

QVChannelMaterialMapTransform::~QVChannelMaterialMapTransform() = default;

QVChannelBase* QVChannelMaterialMapTransform::clone() const
{
    return new QVChannelMaterialMapTransform(*this, nullptr);
}
