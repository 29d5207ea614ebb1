#include <Talvex/CompositorObject/QVMaterialEmitLayerSequenceFolder.h>

#include <Talvex/Application/Factories/QVMaterialEmitLayerSequenceFolder_Factory.h>
#include <Talvex/Application/QVLocalizedString.h>

#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceCache.h>

#include <paramlink/QVChannelFlags.h>

QVMaterialEmitLayerSequenceFolder::QVMaterialEmitLayerSequenceFolder(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags)
    : QVMaterialLayerSequenceFolder(factory, name, parent, id, flags),
      _intensity(1.0, QVLocalizedString("Material Emit Intensity"), this, kIntensityID, kQVChannelFlagHidden),
      _alpha(1.0, QVLocalizedString("Material Emit Alpha"), this, kAlphaID, kQVChannelFlagHidden),
      _color(QVLocalizedString("Material Emit Color"), this, kColorID, kQVChannelFlagHidden, 5),
      _environmentIntensity(1.0, QVLocalizedString("Material Emit Environment Intensity"), this, kEnvironmentIntensityID, kQVChannelFlagHidden),
      _texturePosition(QVLocalizedString("Material Layer Sequence Texture Position"), this, kTexturePositionID, kQVChannelFlagHidden, 2),
      _textureScale(QVLocalizedString("Material Layer Sequence Texture Scale"), this, kTextureScaleID, kQVChannelFlagHidden, 2),
      _textureRotation(QVLocalizedString("Material Layer Sequence Texture Rotation"), this, kTextureRotationID, kQVChannelFlagHidden, 4)
{
    const KWColor colorValue(1.0f, 1.0f, 1.0f, 1.0f, KWColorSpaceCache::sRGB());
    _color.setColor(kCMTimeZero, colorValue);
    _color.setDefaultColor(colorValue);
    init();
}

QVMaterialEmitLayerSequenceFolder::QVMaterialEmitLayerSequenceFolder(QVFactory* factory, const KWString& name, std::uint32_t id, std::uint32_t /*flags*/)
    : QVMaterialEmitLayerSequenceFolder(factory, name, nullptr, id, 0)
{
}

QVMaterialEmitLayerSequenceFolder::QVMaterialEmitLayerSequenceFolder(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags)
    : QVMaterialEmitLayerSequenceFolder(QVMaterialEmitLayerSequenceFolder_Factory::getInstance(), name, parent, id, flags)
{
}

QVMaterialEmitLayerSequenceFolder::QVMaterialEmitLayerSequenceFolder(const QVMaterialEmitLayerSequenceFolder& other, QVChannelFolder* parent)
    : QVMaterialLayerSequenceFolder(other, parent, false),
      _intensity(other._intensity, this),
      _alpha(other._alpha, this),
      _color(other._color, this),
      _environmentIntensity(other._environmentIntensity, this),
      _texturePosition(other._texturePosition, this),
      _textureScale(other._textureScale, this),
      _textureRotation(other._textureRotation, this)
{
    copyOtherChildren(other, {&other._intensity, &other._alpha, &other._color, &other._environmentIntensity, &other._texturePosition, &other._textureScale, &other._textureRotation});
}

QVMaterialEmitLayerSequenceFolder::~QVMaterialEmitLayerSequenceFolder() = default;

void QVMaterialEmitLayerSequenceFolder::init()
{
    // Every channel off; the factors and the position always saved, the
    // scale and rotation saved only when changed.
    _intensity.enable(false, false);
    _alpha.enable(false, false);
    _color.enable(false, false);
    _environmentIntensity.enable(false, false);
    _texturePosition.enable(false, false);
    _textureScale.enable(false, false);
    _textureRotation.enable(false, false);
    settle(_intensity);
    settle(_alpha);
    settle(_color);
    settle(_environmentIntensity);
    settle(_texturePosition);
    _texturePosition.setShowsMotionPath(false);
    settleWithoutAlwaysSave(_textureScale);
    settleWithoutAlwaysSave(_textureRotation);
}

void QVMaterialEmitLayerSequenceFolder::getImagePosition(const CMTime& time, double& x, double& y, double sequenceIndex) const
{
    readPosition(_texturePosition, time, x, y, sequenceIndex);
}

void QVMaterialEmitLayerSequenceFolder::getImageScale(const CMTime& time, double& x, double& y, double sequenceIndex) const
{
    readPosition(_textureScale, time, x, y, sequenceIndex);
}

void QVMaterialEmitLayerSequenceFolder::getImageRotation(const CMTime& time, double& x, double& y, double& z, double sequenceIndex) const
{
    readRotation(_textureRotation, time, x, y, z, sequenceIndex);
}

QVChannelBase* QVMaterialEmitLayerSequenceFolder::translationChannel() const { return const_cast<QVChannelPosition*>(&_texturePosition); }
QVChannelBase* QVMaterialEmitLayerSequenceFolder::scaleChannel() const { return const_cast<QVChannelScale*>(&_textureScale); }
QVChannelBase* QVMaterialEmitLayerSequenceFolder::rotationChannel() const { return const_cast<QVChannelRotation3D*>(&_textureRotation); }
