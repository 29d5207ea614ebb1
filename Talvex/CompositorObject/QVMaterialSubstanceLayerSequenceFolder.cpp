/*
 * Sets up a substance layer's sequence folder by handing the shared tint folder two channel names
 * and a number, and forwards the image placement queries to the readers it inherits. The
 * constructors taking a name delegate to the one with factory, parent and flags; copying goes
 * straight to the tint folder's copy constructor.
 */
#include <Talvex/CompositorObject/QVMaterialSubstanceLayerSequenceFolder.h>

#include <Talvex/Application/Factories/QVMaterialSubstanceLayerSequenceFolder_Factory.h>

namespace {

// The two strings match the channel names the class documents for its colour and opacity, so
// renaming one here changes which name the tint folder is given.
const QVMaterialTintSequenceFolder::Kind kSubstanceKind{"Material Plastic Color", "Material Generic Alpha", 0.8f};

} // namespace

QVMaterialSubstanceLayerSequenceFolder::QVMaterialSubstanceLayerSequenceFolder(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags)
    : QVMaterialTintSequenceFolder(factory, name, parent, id, flags, kSubstanceKind)
{
}

QVMaterialSubstanceLayerSequenceFolder::QVMaterialSubstanceLayerSequenceFolder(QVFactory* factory, const KWString& name, std::uint32_t id, std::uint32_t /*flags*/)
    : QVMaterialSubstanceLayerSequenceFolder(factory, name, nullptr, id, 0)
{
}

QVMaterialSubstanceLayerSequenceFolder::QVMaterialSubstanceLayerSequenceFolder(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags)
    : QVMaterialSubstanceLayerSequenceFolder(QVMaterialSubstanceLayerSequenceFolder_Factory::getInstance(), name, parent, id, flags)
{
}

// Passes no kind: the tint folder's copy constructor gets only the source folder and the new
// parent.
QVMaterialSubstanceLayerSequenceFolder::QVMaterialSubstanceLayerSequenceFolder(const QVMaterialSubstanceLayerSequenceFolder& other, QVChannelFolder* parent)
    : QVMaterialTintSequenceFolder(other, parent)
{
}

QVMaterialSubstanceLayerSequenceFolder::~QVMaterialSubstanceLayerSequenceFolder() = default;

// The result comes back through the references, and the sequence index may be fractional.
void QVMaterialSubstanceLayerSequenceFolder::getImagePosition(const CMTime& time, double& x, double& y, double sequenceIndex) const
{
    readImagePosition(time, x, y, sequenceIndex);
}

void QVMaterialSubstanceLayerSequenceFolder::getImageScale(const CMTime& time, double& x, double& y, double sequenceIndex) const
{
    readImageScale(time, x, y, sequenceIndex);
}

void QVMaterialSubstanceLayerSequenceFolder::getImageRotation(const CMTime& time, double& x, double& y, double& z, double sequenceIndex) const
{
    readImageRotation(time, x, y, z, sequenceIndex);
}
