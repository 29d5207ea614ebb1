#include <Talvex/CompositorObject/QVLayeredMaterialSequenceFolder.h>

QVLayeredMaterialSequenceFolder::QVLayeredMaterialSequenceFolder(QVFactory* factory, const KWString& name,
                                                                 std::uint32_t id)
    : QVChannelFolder(factory, name, id)
{
    saveStateAsDefault();
}

QVLayeredMaterialSequenceFolder::QVLayeredMaterialSequenceFolder(const QVLayeredMaterialSequenceFolder& other,
                                                                 QVChannelFolder* parent)
    : QVChannelFolder(other, parent)
{
}

QVLayeredMaterialSequenceFolder::~QVLayeredMaterialSequenceFolder() = default;

QVChannelBase* QVLayeredMaterialSequenceFolder::clone() const
{
    return new QVLayeredMaterialSequenceFolder(*this, nullptr);
}
