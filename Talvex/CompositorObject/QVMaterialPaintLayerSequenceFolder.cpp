/*
 * Gives a paint layer its sequence folder by passing a fixed kind, two channel names and the
 * number 1.0, to the tint sequence folder it derives from. Two of the constructors delegate to the
 * one that takes a factory, a parent and flags, so the kind is passed in one place. The copy
 * constructor goes straight to the base copy and names no kind. The image getters hand their
 * arguments to the base's read functions.
 */
#include <Talvex/CompositorObject/QVMaterialPaintLayerSequenceFolder.h>

#include <Talvex/Application/Factories/QVMaterialPaintLayerSequenceFolder_Factory.h>

namespace {

const QVMaterialTintSequenceFolder::Kind kPaintKind{"Material Paint Color", "Material Paint Alpha", 1.0f};

} // namespace

QVMaterialPaintLayerSequenceFolder::QVMaterialPaintLayerSequenceFolder(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags)
    : QVMaterialTintSequenceFolder(factory, name, parent, id, flags, kPaintKind)
{
}

QVMaterialPaintLayerSequenceFolder::QVMaterialPaintLayerSequenceFolder(QVFactory* factory, const KWString& name, std::uint32_t id, std::uint32_t /*flags*/)
    : QVMaterialPaintLayerSequenceFolder(factory, name, nullptr, id, 0)
{
}

QVMaterialPaintLayerSequenceFolder::QVMaterialPaintLayerSequenceFolder(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags)
    : QVMaterialPaintLayerSequenceFolder(QVMaterialPaintLayerSequenceFolder_Factory::getInstance(), name, parent, id, flags)
{
}

QVMaterialPaintLayerSequenceFolder::QVMaterialPaintLayerSequenceFolder(const QVMaterialPaintLayerSequenceFolder& other, QVChannelFolder* parent)
    : QVMaterialTintSequenceFolder(other, parent)
{
}

QVMaterialPaintLayerSequenceFolder::~QVMaterialPaintLayerSequenceFolder() = default;

void QVMaterialPaintLayerSequenceFolder::getImagePosition(const CMTime& time, double& x, double& y, double sequenceIndex) const
{
    // The sequence index stays a double on its way to the base, so a fractional index arrives
    // there unrounded.
    readImagePosition(time, x, y, sequenceIndex);
}

void QVMaterialPaintLayerSequenceFolder::getImageScale(const CMTime& time, double& x, double& y, double sequenceIndex) const
{
    readImageScale(time, x, y, sequenceIndex);
}

void QVMaterialPaintLayerSequenceFolder::getImageRotation(const CMTime& time, double& x, double& y, double& z, double sequenceIndex) const
{
    readImageRotation(time, x, y, z, sequenceIndex);
}
