#include <Talvex/CompositorObject/QVMaterialSubstanceLayerSequenceFolder.h>

#include <Talvex/Application/Factories/QVMaterialSubstanceLayerSequenceFolder_Factory.h>
#include <Talvex/Application/QVLocalizedString.h>

#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceCache.h>

#include <paramlink/QVChannelFlags.h>

QVMaterialSubstanceLayerSequenceFolder::QVMaterialSubstanceLayerSequenceFolder(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags)
    : QVMaterialLayerSequenceFolder(factory, name, parent, id, flags),
      _color(QVLocalizedString("Material Plastic Color"), this, kColorID, kQVChannelFlagHidden, 5),
      _alpha(1.0, QVLocalizedString("Material Generic Alpha"), this, kAlphaID, kQVChannelFlagHidden),
      _texturePosition(QVLocalizedString("Channel Map Position Label"), this, kTexturePositionID, kQVChannelFlagHidden, 2),
      _textureScale(QVLocalizedString("Channel Map Scale Label"), this, kTextureScaleID, kQVChannelFlagHidden, 2),
      _textureRotation(QVLocalizedString("Channel Map Rotation Label"), this, kTextureRotationID, kQVChannelFlagHidden, 4)
{
    const KWColor colorValue(0.8f, 0.8f, 0.8f, 1.0f, KWColorSpaceCache::sRGB());
    _color.setColor(kCMTimeZero, colorValue);
    _color.setDefaultColor(colorValue);
    for (QVChannelDouble* component : {&_textureScale.getX(), &_textureScale.getY()}) {
        component->setValue(kCMTimeZero, 1.0);
        component->setDefaultValue(1.0);
    }
    init();
}

QVMaterialSubstanceLayerSequenceFolder::QVMaterialSubstanceLayerSequenceFolder(QVFactory* factory, const KWString& name, std::uint32_t id, std::uint32_t /*flags*/)
    : QVMaterialSubstanceLayerSequenceFolder(factory, name, nullptr, id, 0)
{
}

QVMaterialSubstanceLayerSequenceFolder::QVMaterialSubstanceLayerSequenceFolder(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags)
    : QVMaterialSubstanceLayerSequenceFolder(QVMaterialSubstanceLayerSequenceFolder_Factory::getInstance(), name, parent, id, flags)
{
}

QVMaterialSubstanceLayerSequenceFolder::QVMaterialSubstanceLayerSequenceFolder(const QVMaterialSubstanceLayerSequenceFolder& other, QVChannelFolder* parent)
    : QVMaterialLayerSequenceFolder(other, parent, false),
      _color(other._color, this),
      _alpha(other._alpha, this),
      _texturePosition(other._texturePosition, this),
      _textureScale(other._textureScale, this),
      _textureRotation(other._textureRotation, this)
{
    copyOtherChildren(other, {&other._color, &other._alpha, &other._texturePosition, &other._textureScale, &other._textureRotation});
}

QVMaterialSubstanceLayerSequenceFolder::~QVMaterialSubstanceLayerSequenceFolder() = default;

void QVMaterialSubstanceLayerSequenceFolder::init()
{
    // The colour and its opacity off; the texture channels stay on.
    _alpha.enable(false, false);
    _color.enable(false, false);
    settle(_alpha);
    settle(_color);
}

void QVMaterialSubstanceLayerSequenceFolder::getImagePosition(const CMTime& time, double& x, double& y, double sequenceIndex) const
{
    readPosition(_texturePosition, time, x, y, sequenceIndex);
}

void QVMaterialSubstanceLayerSequenceFolder::getImageScale(const CMTime& time, double& x, double& y, double sequenceIndex) const
{
    readPosition(_textureScale, time, x, y, sequenceIndex);
}

void QVMaterialSubstanceLayerSequenceFolder::getImageRotation(const CMTime& time, double& x, double& y, double& z, double sequenceIndex) const
{
    readRotation(_textureRotation, time, x, y, z, sequenceIndex);
}

QVChannelBase* QVMaterialSubstanceLayerSequenceFolder::translationChannel() const { return const_cast<QVChannelPosition*>(&_texturePosition); }
QVChannelBase* QVMaterialSubstanceLayerSequenceFolder::scaleChannel() const { return const_cast<QVChannelScale*>(&_textureScale); }
QVChannelBase* QVMaterialSubstanceLayerSequenceFolder::rotationChannel() const { return const_cast<QVChannelRotation3D*>(&_textureRotation); }
