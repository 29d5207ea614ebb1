/*
 * Builds the folder of five hidden channels that goes with a specular layer: three percentages
 * that start at 1 and two environment values that start at 0. The constructors for a new folder
 * all end in the one that takes factory and parent, which creates the channels as members and then
 * runs init. The copy constructor leaves init out, since copied channels bring their state with
 * them.
 */
#include <Talvex/CompositorObject/QVMaterialSpecularLayerSequenceFolder.h>

#include <Talvex/Application/Factories/QVMaterialSpecularLayerSequenceFolder_Factory.h>
#include <Talvex/Application/QVLocalizedString.h>

#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceCache.h>

#include <paramlink/QVChannelFlags.h>

// The channels take `this` as parent, which works because the base folder is complete before the
// first member is built. They are built in the order the header declares them.
QVMaterialSpecularLayerSequenceFolder::QVMaterialSpecularLayerSequenceFolder(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags)
    : QVMaterialLayerSequenceFolder(factory, name, parent, id, flags),
      _intensity(1.0, QVLocalizedString("Material Specular Intensity"), this, kIntensityID, kQVChannelFlagHidden),
      _shininess(1.0, QVLocalizedString("Material Specular Shininess"), this, kShininessID, kQVChannelFlagHidden),
      _metallic(1.0, QVLocalizedString("Material Specular Metallic"), this, kMetallicID, kQVChannelFlagHidden),
      _environmentIntensity(0.0, QVLocalizedString("Material Specular Environment Intensity"), this, kEnvironmentIntensityID, kQVChannelFlagHidden),
      _environmentShininess(0.0, QVLocalizedString("Material Specular Environment Shininess"), this, kEnvironmentShininessID, kQVChannelFlagHidden)
{
    init();
}

QVMaterialSpecularLayerSequenceFolder::QVMaterialSpecularLayerSequenceFolder(QVFactory* factory, const KWString& name, std::uint32_t id, std::uint32_t /*flags*/)
    : QVMaterialSpecularLayerSequenceFolder(factory, name, nullptr, id, 0)
{
}

QVMaterialSpecularLayerSequenceFolder::QVMaterialSpecularLayerSequenceFolder(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags)
    : QVMaterialSpecularLayerSequenceFolder(QVMaterialSpecularLayerSequenceFolder_Factory::getInstance(), name, parent, id, flags)
{
}

QVMaterialSpecularLayerSequenceFolder::QVMaterialSpecularLayerSequenceFolder(const QVMaterialSpecularLayerSequenceFolder& other, QVChannelFolder* parent)
    : QVMaterialLayerSequenceFolder(other, parent, false),
      _intensity(other._intensity, this),
      _shininess(other._shininess, this),
      _metallic(other._metallic, this),
      _environmentIntensity(other._environmentIntensity, this),
      _environmentShininess(other._environmentShininess, this)
{
    // The list names the channels the initialisers above have already copied, so that just further
    // children are left for this call. A new member channel belongs in both places.
    copyOtherChildren(other, {&other._intensity, &other._shininess, &other._metallic, &other._environmentIntensity, &other._environmentShininess});
}

QVMaterialSpecularLayerSequenceFolder::~QVMaterialSpecularLayerSequenceFolder() = default;

void QVMaterialSpecularLayerSequenceFolder::init()
{
    // All five are switched off before the first is settled, so settle meets each channel in its
    // disabled state.
    _intensity.enable(false, false);
    _shininess.enable(false, false);
    _metallic.enable(false, false);
    _environmentIntensity.enable(false, false);
    _environmentShininess.enable(false, false);
    settle(_intensity);
    settle(_shininess);
    settle(_metallic);
    settle(_environmentIntensity);
    settle(_environmentShininess);
}

