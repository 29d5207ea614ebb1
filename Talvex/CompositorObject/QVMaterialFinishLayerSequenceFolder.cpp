/*
 * Builds the thirteen hidden channels of a finish's layer sequence folder, gives them neutral
 * starting values and copies them along with the folder. The two shorter constructors delegate to
 * the five-argument one, which makes the channels, sets values and defaults, then calls init() to
 * name and limit the brightness and shininess components. Copying takes another path: it runs
 * neither the default code nor init(), so the state of a copied channel comes from that channel's
 * own copy constructor. The channels are plain members and live exactly as long as the folder.
 */
#include <Talvex/CompositorObject/QVMaterialFinishLayerSequenceFolder.h>

#include <Talvex/Application/Factories/QVMaterialFinishLayerSequenceFolder_Factory.h>
#include <Talvex/Application/QVLocalizedString.h>

#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceCache.h>

#include <paramlink/QVChannelFlags.h>

// The channels are built in the order the class declares them, whatever the order written here, so
// keep the two lists alike. The base folder is complete when they receive `this` as parent.
// Metallic gets its 1.0 as a constructor argument, which is why the body does not set it;
// positions and rotations keep the state their constructors give them.
QVMaterialFinishLayerSequenceFolder::QVMaterialFinishLayerSequenceFolder(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags)
    : QVMaterialLayerSequenceFolder(factory, name, parent, id, flags),
      _brightness(QVLocalizedString("Material Specular Brightness"), this, kBrightnessID, kQVChannelFlagHidden, 2),
      _shininess(QVLocalizedString("Material Specular Shininess"), this, kShininessID, kQVChannelFlagHidden, 2),
      _metallic(1.0, QVLocalizedString("Material Specular Metallic"), this, kMetallicID, kQVChannelFlagHidden),
      _metallicColor(QVLocalizedString("Material Layer Sequence Specular Metallic Color"), this, kMetallicColorID, kQVChannelFlagHidden, 5),
      _brightnessTexturePosition(QVLocalizedString("Material Layer Sequence Specular Brightness Texture Position"), this, kBrightnessTexturePositionID, kQVChannelFlagHidden, 2),
      _brightnessTextureScale(QVLocalizedString("Material Layer Sequence Specular Brightness Texture Scale"), this, kBrightnessTextureScaleID, kQVChannelFlagHidden, 2),
      _brightnessTextureRotation(QVLocalizedString("Material Layer Sequence Specular Brightness Texture Rotation"), this, kBrightnessTextureRotationID, kQVChannelFlagHidden, 4),
      _shininessTexturePosition(QVLocalizedString("Material Layer Sequence Specular Shininess Texture Position"), this, kShininessTexturePositionID, kQVChannelFlagHidden, 2),
      _shininessTextureScale(QVLocalizedString("Material Layer Sequence Specular Shininess Texture Scale"), this, kShininessTextureScaleID, kQVChannelFlagHidden, 2),
      _shininessTextureRotation(QVLocalizedString("Material Layer Sequence Specular Shininess Texture Rotation"), this, kShininessTextureRotationID, kQVChannelFlagHidden, 4),
      _metallicTexturePosition(QVLocalizedString("Material Layer Sequence Specular Metallic Texture Position"), this, kMetallicTexturePositionID, kQVChannelFlagHidden, 2),
      _metallicTextureScale(QVLocalizedString("Material Layer Sequence Specular Metallic Texture Scale"), this, kMetallicTextureScaleID, kQVChannelFlagHidden, 2),
      _metallicTextureRotation(QVLocalizedString("Material Layer Sequence Specular Metallic Texture Rotation"), this, kMetallicTextureRotationID, kQVChannelFlagHidden, 4)
{
    // Value and default are separate settings, so both are written and the channel starts out at
    // its own default. The list holds pointers because a braced list cannot hold references.
    for (QVChannelDouble* component : {&_brightness.getX(), &_brightness.getY()}) {
        component->setValue(kCMTimeZero, 1.0);
        component->setDefaultValue(1.0);
    }
    for (QVChannelDouble* component : {&_shininess.getX(), &_shininess.getY()}) {
        component->setValue(kCMTimeZero, 1.0);
        component->setDefaultValue(1.0);
    }
    // One colour object feeds both calls below, which keeps value and default identical.
    const KWColor metallicColorValue(1.0f, 1.0f, 1.0f, 1.0f, KWColorSpaceCache::sRGB());
    _metallicColor.setColor(kCMTimeZero, metallicColorValue);
    _metallicColor.setDefaultColor(metallicColorValue);
    // A scale is a factor, so it starts at 1.0 on both axes. The shininess and metallic texture
    // scales below get the same start.
    for (QVChannelDouble* component : {&_brightnessTextureScale.getX(), &_brightnessTextureScale.getY()}) {
        component->setValue(kCMTimeZero, 1.0);
        component->setDefaultValue(1.0);
    }
    for (QVChannelDouble* component : {&_shininessTextureScale.getX(), &_shininessTextureScale.getY()}) {
        component->setValue(kCMTimeZero, 1.0);
        component->setDefaultValue(1.0);
    }
    for (QVChannelDouble* component : {&_metallicTextureScale.getX(), &_metallicTextureScale.getY()}) {
        component->setValue(kCMTimeZero, 1.0);
        component->setDefaultValue(1.0);
    }
    // Runs once the values are in place: both pairs stand at 1.0, above the minimum of 0.0 and
    // right at the slider end that init() sets.
    init();
}

// Delegation means the defaults and init() have already run, once, in the target constructor; a
// body added here would see a finished folder.
QVMaterialFinishLayerSequenceFolder::QVMaterialFinishLayerSequenceFolder(QVFactory* factory, const KWString& name, std::uint32_t id, std::uint32_t /*flags*/)
    : QVMaterialFinishLayerSequenceFolder(factory, name, nullptr, id, 0)
{
}

QVMaterialFinishLayerSequenceFolder::QVMaterialFinishLayerSequenceFolder(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags)
    : QVMaterialFinishLayerSequenceFolder(QVMaterialFinishLayerSequenceFolder_Factory::getInstance(), name, parent, id, flags)
{
}

QVMaterialFinishLayerSequenceFolder::QVMaterialFinishLayerSequenceFolder(const QVMaterialFinishLayerSequenceFolder& other, QVChannelFolder* parent)
    : QVMaterialLayerSequenceFolder(other, parent, false),
      _brightness(other._brightness, this),
      _shininess(other._shininess, this),
      _metallic(other._metallic, this),
      _metallicColor(other._metallicColor, this),
      _brightnessTexturePosition(other._brightnessTexturePosition, this),
      _brightnessTextureScale(other._brightnessTextureScale, this),
      _brightnessTextureRotation(other._brightnessTextureRotation, this),
      _shininessTexturePosition(other._shininessTexturePosition, this),
      _shininessTextureScale(other._shininessTextureScale, this),
      _shininessTextureRotation(other._shininessTextureRotation, this),
      _metallicTexturePosition(other._metallicTexturePosition, this),
      _metallicTextureScale(other._metallicTextureScale, this),
      _metallicTextureRotation(other._metallicTextureRotation, this)
{
    // Names the same thirteen channels that the initialisers above copy. A channel added to the
    // class needs an entry in both places.
    copyOtherChildren(other, {&other._brightness, &other._shininess, &other._metallic, &other._metallicColor, &other._brightnessTexturePosition, &other._brightnessTextureScale, &other._brightnessTextureRotation, &other._shininessTexturePosition, &other._shininessTextureScale, &other._shininessTextureRotation, &other._metallicTexturePosition, &other._metallicTextureScale, &other._metallicTextureRotation});
}

// The channel members go first, in reverse order of declaration, and the base folder after them,
// so the folder they were given as parent still has its base part while they are destroyed.
QVMaterialFinishLayerSequenceFolder::~QVMaterialFinishLayerSequenceFolder() = default;

void QVMaterialFinishLayerSequenceFolder::init()
{
    // The scale pairs are the lights' (X) and the environment's (Y) factors.
    _brightness.getX().setName(QVLocalizedString("Material Specular Brightness Lights"));
    _brightness.getY().setName(QVLocalizedString("Material Specular Brightness Environment"));
    _shininess.getX().setName(QVLocalizedString("Material Specular Shininess Lights"));
    _shininess.getY().setName(QVLocalizedString("Material Specular Shininess Environment"));
    // No setMax() is called here: 0.0 is a limit on the value, while 1.0 is set only as the end of
    // the slider.
    for (QVChannelDouble* component : {&_brightness.getX(), &_brightness.getY(), &_shininess.getX(), &_shininess.getY()}) {
        component->setMin(0.0);
        component->setSliderMax(1.0);
    }
}

