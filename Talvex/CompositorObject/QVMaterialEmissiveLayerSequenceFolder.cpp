/*
 * Specialises the shared tint sequence folder for the glow layer by handing it a fixed
 * description; the channels and their behaviour come from that base. New folders all pass through
 * the first constructor, so they get the same description.
 */
#include <Talvex/CompositorObject/QVMaterialEmissiveLayerSequenceFolder.h>

#include <Talvex/Application/Factories/QVMaterialEmissiveLayerSequenceFolder_Factory.h>

namespace {

// The entries are matched by position, so the colour label must stay ahead of the alpha label.
const QVMaterialTintSequenceFolder::Kind kEmissiveKind{"Material Glow Color", "Material Glow Alpha", 1.0f};

} // namespace

QVMaterialEmissiveLayerSequenceFolder::QVMaterialEmissiveLayerSequenceFolder(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags)
    : QVMaterialTintSequenceFolder(factory, name, parent, id, flags, kEmissiveKind)
{
}

QVMaterialEmissiveLayerSequenceFolder::QVMaterialEmissiveLayerSequenceFolder(QVFactory* factory, const KWString& name, std::uint32_t id, std::uint32_t /*flags*/)
    : QVMaterialEmissiveLayerSequenceFolder(factory, name, nullptr, id, 0)
{
}

// Uses the class's shared factory instance, for callers that have no factory at hand.
QVMaterialEmissiveLayerSequenceFolder::QVMaterialEmissiveLayerSequenceFolder(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags)
    : QVMaterialEmissiveLayerSequenceFolder(QVMaterialEmissiveLayerSequenceFolder_Factory::getInstance(), name, parent, id, flags)
{
}

// No description is passed here: the base takes what it needs from `other`.
QVMaterialEmissiveLayerSequenceFolder::QVMaterialEmissiveLayerSequenceFolder(const QVMaterialEmissiveLayerSequenceFolder& other, QVChannelFolder* parent)
    : QVMaterialTintSequenceFolder(other, parent)
{
}

QVMaterialEmissiveLayerSequenceFolder::~QVMaterialEmissiveLayerSequenceFolder() = default;
