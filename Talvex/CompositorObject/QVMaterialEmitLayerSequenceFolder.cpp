/*
 * Gives the shared lit-colour sequence folder the channel names for the emit layer and adds no
 * behaviour of its own. The name, ID, parent and flags are forwarded to the base, and new folders
 * all go through the first constructor.
 */
#include <Talvex/CompositorObject/QVMaterialEmitLayerSequenceFolder.h>

#include <Talvex/Application/Factories/QVMaterialEmitLayerSequenceFolder_Factory.h>

namespace {

// Matched by position with the base's name fields: intensity, alpha, colour, environment
// intensity. Reordering them would put labels on the wrong channels.
const QVMaterialLitColorSequenceFolder::Names kEmitNames{
    "Material Emit Intensity",
    "Material Emit Alpha",
    "Material Emit Color",
    "Material Emit Environment Intensity",
};

} // namespace

QVMaterialEmitLayerSequenceFolder::QVMaterialEmitLayerSequenceFolder(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags)
    : QVMaterialLitColorSequenceFolder(factory, name, parent, id, flags, kEmitNames)
{
}

// The last argument is ignored; the folder starts with flags 0 and no parent.
QVMaterialEmitLayerSequenceFolder::QVMaterialEmitLayerSequenceFolder(QVFactory* factory, const KWString& name, std::uint32_t id, std::uint32_t /*flags*/)
    : QVMaterialEmitLayerSequenceFolder(factory, name, nullptr, id, 0)
{
}

QVMaterialEmitLayerSequenceFolder::QVMaterialEmitLayerSequenceFolder(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags)
    : QVMaterialEmitLayerSequenceFolder(QVMaterialEmitLayerSequenceFolder_Factory::getInstance(), name, parent, id, flags)
{
}

// The names are not passed again, as the base copies from `other`.
QVMaterialEmitLayerSequenceFolder::QVMaterialEmitLayerSequenceFolder(const QVMaterialEmitLayerSequenceFolder& other, QVChannelFolder* parent)
    : QVMaterialLitColorSequenceFolder(other, parent)
{
}

QVMaterialEmitLayerSequenceFolder::~QVMaterialEmitLayerSequenceFolder() = default;
