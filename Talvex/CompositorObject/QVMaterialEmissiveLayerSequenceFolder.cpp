#include <Talvex/CompositorObject/QVMaterialEmissiveLayerSequenceFolder.h>

#include <Talvex/Application/Factories/QVMaterialEmissiveLayerSequenceFolder_Factory.h>
#include <Talvex/Application/QVLocalizedString.h>

#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceCache.h>

#include <paramlink/QVChannelFlags.h>

QVMaterialEmissiveLayerSequenceFolder::QVMaterialEmissiveLayerSequenceFolder(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags)
    : QVMaterialLayerSequenceFolder(factory, name, parent, id, flags),
      _color(QVLocalizedString("Material Glow Color"), this, kColorID, kQVChannelFlagHidden, 5),
      _alpha(1.0, QVLocalizedString("Material Glow Alpha"), this, kAlphaID, kQVChannelFlagHidden),
      _texturePosition(QVLocalizedString("Channel Map Position Label"), this, kTexturePositionID, kQVChannelFlagHidden, 2),
      _textureScale(QVLocalizedString("Channel Map Scale Label"), this, kTextureScaleID, kQVChannelFlagHidden, 2),
      _textureRotation(QVLocalizedString("Channel Map Rotation Label"), this, kTextureRotationID, kQVChannelFlagHidden, 4)
{
    const KWColor colorValue(1.0f, 1.0f, 1.0f, 1.0f, KWColorSpaceCache::sRGB());
    _color.setColor(kCMTimeZero, colorValue);
    _color.setDefaultColor(colorValue);
    for (QVChannelDouble* component : {&_textureScale.getX(), &_textureScale.getY()}) {
        component->setValue(kCMTimeZero, 1.0);
        component->setDefaultValue(1.0);
    }
    init();
}

QVMaterialEmissiveLayerSequenceFolder::QVMaterialEmissiveLayerSequenceFolder(QVFactory* factory, const KWString& name, std::uint32_t id, std::uint32_t /*flags*/)
    : QVMaterialEmissiveLayerSequenceFolder(factory, name, nullptr, id, 0)
{
}

QVMaterialEmissiveLayerSequenceFolder::QVMaterialEmissiveLayerSequenceFolder(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags)
    : QVMaterialEmissiveLayerSequenceFolder(QVMaterialEmissiveLayerSequenceFolder_Factory::getInstance(), name, parent, id, flags)
{
}

QVMaterialEmissiveLayerSequenceFolder::QVMaterialEmissiveLayerSequenceFolder(const QVMaterialEmissiveLayerSequenceFolder& other, QVChannelFolder* parent)
    : QVMaterialLayerSequenceFolder(other, parent, false),
      _color(other._color, this),
      _alpha(other._alpha, this),
      _texturePosition(other._texturePosition, this),
      _textureScale(other._textureScale, this),
      _textureRotation(other._textureRotation, this)
{
    copyOtherChildren(other, {&other._color, &other._alpha, &other._texturePosition, &other._textureScale, &other._textureRotation});
}

QVMaterialEmissiveLayerSequenceFolder::~QVMaterialEmissiveLayerSequenceFolder() = default;

void QVMaterialEmissiveLayerSequenceFolder::init()
{
    // The colour and its opacity off; the texture channels stay on.
    _alpha.enable(false, false);
    _color.enable(false, false);
    settle(_alpha);
    settle(_color);
}

QVChannelBase* QVMaterialEmissiveLayerSequenceFolder::translationChannel() const { return const_cast<QVChannelPosition*>(&_texturePosition); }
QVChannelBase* QVMaterialEmissiveLayerSequenceFolder::scaleChannel() const { return const_cast<QVChannelScale*>(&_textureScale); }
QVChannelBase* QVMaterialEmissiveLayerSequenceFolder::rotationChannel() const { return const_cast<QVChannelRotation3D*>(&_textureRotation); }
