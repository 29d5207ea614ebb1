/*
 * Holds the per-glyph counterparts of a Fresnel layer's channels as direct members of a folder.
 * Each member is constructed with the folder as its parent, so it is both a C++ member and a child
 * channel. New folders pass through init(), which switches the channels off and sets their limits;
 * copies skip it and take over the source's state. The remaining constructors delegate to the one
 * that takes a parent and flags.
 */
#include <Talvex/CompositorObject/QVMaterialFresnelLayerSequenceFolder.h>

#include <Talvex/Application/Factories/QVMaterialFresnelLayerSequenceFolder_Factory.h>
#include <Talvex/Application/QVLocalizedString.h>

#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceCache.h>

#include <paramlink/QVChannelFlags.h>

// Members are built in the order the class declares them, whatever the order of this list, so the
// declarations decide the order in which the channels are made.
QVMaterialFresnelLayerSequenceFolder::QVMaterialFresnelLayerSequenceFolder(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags)
    : QVMaterialLayerSequenceFolder(factory, name, parent, id, flags),
      _color(QVLocalizedString("Material Fresnel Color"), this, kColorID, kQVChannelFlagHidden, 5),
      _diffuseBrightness(1.0, QVLocalizedString("Material Fresnel Diffuse Brightness"), this, kDiffuseBrightnessID, kQVChannelFlagHidden),
      _specularBrightness(1.0, QVLocalizedString("Material Fresnel Specular Brightness"), this, kSpecularBrightnessID, kQVChannelFlagHidden),
      _shininess(0.5, QVLocalizedString("Material Fresnel Shininess"), this, kShininessID, kQVChannelFlagHidden),
      _faceOpacity(0.2, QVLocalizedString("Material Fresnel Face Opacity"), this, kFaceOpacityID, kQVChannelFlagHidden),
      _edgeOpacity(0.9, QVLocalizedString("Material Fresnel Edge Opacity"), this, kEdgeOpacityID, kQVChannelFlagHidden),
      _fresnelExponent(5, QVLocalizedString("Material Fresnel Fresnel Exponent"), this, kFresnelExponentID, kQVChannelFlagHidden)
{
    const KWColor colorValue(1.0f, 1.0f, 1.0f, 1.0f, KWColorSpaceCache::sRGB());
    _color.setColor(kCMTimeZero, colorValue);
    // Value and default are set separately, both to white, so that resetting the colour gives the
    // same result as a new folder.
    _color.setDefaultColor(colorValue);
    init();
}

// The last argument is ignored: whatever is passed, the folder is made with flags 0 and no parent.
QVMaterialFresnelLayerSequenceFolder::QVMaterialFresnelLayerSequenceFolder(QVFactory* factory, const KWString& name, std::uint32_t id, std::uint32_t /*flags*/)
    : QVMaterialFresnelLayerSequenceFolder(factory, name, nullptr, id, 0)
{
}

QVMaterialFresnelLayerSequenceFolder::QVMaterialFresnelLayerSequenceFolder(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags)
    : QVMaterialFresnelLayerSequenceFolder(QVMaterialFresnelLayerSequenceFolder_Factory::getInstance(), name, parent, id, flags)
{
}

// The seven channels are copied as members, each with this folder as the new parent, and other
// children follow in the body. init() is not called, because it would disable channels that are
// enabled in `other`.
QVMaterialFresnelLayerSequenceFolder::QVMaterialFresnelLayerSequenceFolder(const QVMaterialFresnelLayerSequenceFolder& other, QVChannelFolder* parent)
    : QVMaterialLayerSequenceFolder(other, parent, false),
      _color(other._color, this),
      _diffuseBrightness(other._diffuseBrightness, this),
      _specularBrightness(other._specularBrightness, this),
      _shininess(other._shininess, this),
      _faceOpacity(other._faceOpacity, this),
      _edgeOpacity(other._edgeOpacity, this),
      _fresnelExponent(other._fresnelExponent, this)
{
    // The list names the children already copied as members. A channel member added to the class
    // must be added here and to the initialisers above, or it would be copied a second time as an
    // ordinary child.
    copyOtherChildren(other, {&other._color, &other._diffuseBrightness, &other._specularBrightness, &other._shininess, &other._faceOpacity, &other._edgeOpacity, &other._fresnelExponent});
}

QVMaterialFresnelLayerSequenceFolder::~QVMaterialFresnelLayerSequenceFolder() = default;

// Runs once the channels and the white colour are in place. Each channel is disabled before
// settle() is called on it; keep that order for a new channel.
void QVMaterialFresnelLayerSequenceFolder::init()
{
    _color.enable(false, false);
    settle(_color);
    _diffuseBrightness.enable(false, false);
    settle(_diffuseBrightness);
    _specularBrightness.enable(false, false);
    settle(_specularBrightness);
    _shininess.enable(false, false);
    settle(_shininess);
    _faceOpacity.enable(false, false);
    settle(_faceOpacity);
    _edgeOpacity.enable(false, false);
    settle(_edgeOpacity);
    _fresnelExponent.enable(false, false);
    settle(_fresnelExponent);
    // The same limits as in the layer's initFresnel(), so a per-glyph value has the range of the
    // layer's value.
    _diffuseBrightness.setMax(1000000.0);
    _specularBrightness.setMax(1000000.0);
    _shininess.setDefaultValue(0.5);
    _shininess.setMax(1.0);
    _shininess.setSliderMax(1.0);
    _fresnelExponent.setSliderMax(10.0);
}

