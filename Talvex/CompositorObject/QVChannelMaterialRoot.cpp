#include <Talvex/CompositorObject/QVChannelMaterialRoot.h>

QVChannelMaterialRoot::QVChannelMaterialRoot(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelObjectRoot(factory, name, id)
{
}

QVChannelMaterialRoot::QVChannelMaterialRoot(const QVChannelMaterialRoot& other, QVChannelFolder* parent)
    : QVChannelObjectRoot(other, parent)
{
    // A copy starts without a material: _material keeps its initial null.
}

QVChannelMaterialRoot::~QVChannelMaterialRoot() = default;

QVChannelBase* QVChannelMaterialRoot::clone() const
{
    return new QVChannelMaterialRoot(*this, nullptr);
}
