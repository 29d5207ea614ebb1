#include <Talvex/CompositorObject/QVChannelMaterialMapScale.h>

QVChannelMaterialMapScale::QVChannelMaterialMapScale(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelScale(factory, name, id)
{
}

QVChannelMaterialMapScale::QVChannelMaterialMapScale(const QVChannelMaterialMapScale& other, QVChannelFolder* parent)
    : QVChannelScale(other, parent)
{
}

QVChannelMaterialMapScale::~QVChannelMaterialMapScale() = default;

QVChannelBase* QVChannelMaterialMapScale::clone() const
{
    return new QVChannelMaterialMapScale(*this, nullptr);
}
