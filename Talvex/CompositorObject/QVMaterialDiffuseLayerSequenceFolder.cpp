/*
 * Gives the general lit-colour sequence folder its diffuse identity, which here consists of four
 * channel names. The constructors lacking a factory or a parent delegate to the one that takes
 * everything, and that one alone hands the names to the base; copying goes straight to the base's
 * copy constructor instead.
 */
#include <Talvex/CompositorObject/QVMaterialDiffuseLayerSequenceFolder.h>

#include <Talvex/Application/Factories/QVMaterialDiffuseLayerSequenceFolder_Factory.h>

namespace {

// Filled by position, so the order of the strings has to follow the members of Names.
const QVMaterialLitColorSequenceFolder::Names kDiffuseNames{
    "Material Diffuse Intensity",
    "Material Diffuse Alpha",
    "Material Diffuse Color",
    "Material Diffuse Environment Intensity",
};

} // namespace

QVMaterialDiffuseLayerSequenceFolder::QVMaterialDiffuseLayerSequenceFolder(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags)
    : QVMaterialLitColorSequenceFolder(factory, name, parent, id, flags, kDiffuseNames)
{
}

// The last argument is ignored: the folder gets flags 0 whatever the caller passes.
QVMaterialDiffuseLayerSequenceFolder::QVMaterialDiffuseLayerSequenceFolder(QVFactory* factory, const KWString& name, std::uint32_t id, std::uint32_t /*flags*/)
    : QVMaterialDiffuseLayerSequenceFolder(factory, name, nullptr, id, 0)
{
}

QVMaterialDiffuseLayerSequenceFolder::QVMaterialDiffuseLayerSequenceFolder(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags)
    : QVMaterialDiffuseLayerSequenceFolder(QVMaterialDiffuseLayerSequenceFolder_Factory::getInstance(), name, parent, id, flags)
{
}

QVMaterialDiffuseLayerSequenceFolder::QVMaterialDiffuseLayerSequenceFolder(const QVMaterialDiffuseLayerSequenceFolder& other, QVChannelFolder* parent)
    : QVMaterialLitColorSequenceFolder(other, parent)
{
}

QVMaterialDiffuseLayerSequenceFolder::~QVMaterialDiffuseLayerSequenceFolder() = default;
