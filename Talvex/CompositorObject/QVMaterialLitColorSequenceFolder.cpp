/*
 * Builds and reads the seven per-glyph channels that the lit colour kinds share. The channels are
 * members constructed with the folder as parent, so they are both fields and children. A new
 * folder ends with init, which switches them off and saves that as their default; a copy skips
 * init and so keeps the source's state. The image getters read the three texture channels for one
 * glyph through the base's helpers.
 */
#include <Talvex/CompositorObject/QVMaterialLitColorSequenceFolder.h>

#include <Talvex/Application/QVLocalizedString.h>

#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceCache.h>

#include <paramlink/QVChannelFlags.h>

QVMaterialLitColorSequenceFolder::QVMaterialLitColorSequenceFolder(QVFactory* factory, const KWString& name,
                                                                   QVChannelFolder* parent, std::uint32_t id,
                                                                   std::uint64_t flags, const Names& names)
    : QVMaterialLayerSequenceFolder(factory, name, parent, id, flags),
      _intensity(1.0, QVLocalizedString(names.intensity), this, kIntensityID, kQVChannelFlagHidden),
      _alpha(1.0, QVLocalizedString(names.alpha), this, kAlphaID, kQVChannelFlagHidden),
      _color(QVLocalizedString(names.color), this, kColorID, kQVChannelFlagHidden, 5),
      _environmentIntensity(1.0, QVLocalizedString(names.environmentIntensity), this, kEnvironmentIntensityID,
                            kQVChannelFlagHidden),
      _texturePosition(QVLocalizedString("Material Layer Sequence Texture Position"), this, kTexturePositionID,
                       kQVChannelFlagHidden, 2),
      _textureScale(QVLocalizedString("Material Layer Sequence Texture Scale"), this, kTextureScaleID,
                    kQVChannelFlagHidden, 2),
      _textureRotation(QVLocalizedString("Material Layer Sequence Texture Rotation"), this, kTextureRotationID,
                       kQVChannelFlagHidden, 4)
{
    // White is set both as the value and as the default, and before init, because settle there
    // saves the current state as the default.
    const KWColor colorValue(1.0f, 1.0f, 1.0f, 1.0f, KWColorSpaceCache::sRGB());
    _color.setColor(kCMTimeZero, colorValue);
    _color.setDefaultColor(colorValue);
    init();
}

// The base is told not to copy children, since each member copy attaches itself to this folder;
// otherwise the seven channels would be there twice.
QVMaterialLitColorSequenceFolder::QVMaterialLitColorSequenceFolder(const QVMaterialLitColorSequenceFolder& other,
                                                                   QVChannelFolder* parent)
    : QVMaterialLayerSequenceFolder(other, parent, false),
      _intensity(other._intensity, this),
      _alpha(other._alpha, this),
      _color(other._color, this),
      _environmentIntensity(other._environmentIntensity, this),
      _texturePosition(other._texturePosition, this),
      _textureScale(other._textureScale, this),
      _textureRotation(other._textureRotation, this)
{
    // The list must name every member channel of `other`. One left out would count as an extra
    // child and be appended a second time. A new member therefore needs an entry here as well as
    // in the initialisers.
    copyOtherChildren(other, {&other._intensity, &other._alpha, &other._color, &other._environmentIntensity,
                              &other._texturePosition, &other._textureScale, &other._textureRotation});
}

QVMaterialLitColorSequenceFolder::~QVMaterialLitColorSequenceFolder() = default;

void QVMaterialLitColorSequenceFolder::init()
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
    // The settle calls come after the channels are switched off, so that the state saved as the
    // default is the disabled one.
    settle(_intensity);
    settle(_alpha);
    settle(_color);
    settle(_environmentIntensity);
    settle(_texturePosition);
    _texturePosition.setShowsMotionPath(false);
    settleWithoutAlwaysSave(_textureScale);
    settleWithoutAlwaysSave(_textureRotation);
}

void QVMaterialLitColorSequenceFolder::getImagePosition(const CMTime& time, double& x, double& y,
                                                        double sequenceIndex) const
{
    readPosition(_texturePosition, time, x, y, sequenceIndex);
}

void QVMaterialLitColorSequenceFolder::getImageScale(const CMTime& time, double& x, double& y,
                                                     double sequenceIndex) const
{
    // Scale is read with the position helper, as both are an x and y pair for one glyph.
    readPosition(_textureScale, time, x, y, sequenceIndex);
}

void QVMaterialLitColorSequenceFolder::getImageRotation(const CMTime& time, double& x, double& y, double& z,
                                                        double sequenceIndex) const
{
    readRotation(_textureRotation, time, x, y, z, sequenceIndex);
}

// This and the next two getters return a pointer to a member. The folder keeps ownership, so a
// caller must not delete it or use it after the folder is gone.
QVChannelBase* QVMaterialLitColorSequenceFolder::translationChannel() const
{
    return const_cast<QVChannelPosition*>(&_texturePosition);
}

QVChannelBase* QVMaterialLitColorSequenceFolder::scaleChannel() const
{
    return const_cast<QVChannelScale*>(&_textureScale);
}

QVChannelBase* QVMaterialLitColorSequenceFolder::rotationChannel() const
{
    return const_cast<QVChannelRotation3D*>(&_textureRotation);
}
