/*
 * Builds the channels shared by several material layer kinds and answers the base class's
 * questions about where the layer's texture sits. Construction from a kind sets values and
 * defaults first and enabled states last, while copying takes the channels from another folder and
 * leaves those states alone. The const readers and channel getters all work on the same position,
 * scale and rotation members, so a sampled placement and the channel handed out for editing agree.
 */
#include <Talvex/CompositorObject/QVMaterialTintSequenceFolder.h>

#include <Talvex/Application/QVLocalizedString.h>

#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceCache.h>

#include <paramlink/QVChannelFlags.h>

QVMaterialTintSequenceFolder::QVMaterialTintSequenceFolder(QVFactory* factory, const KWString& name,
                                                           QVChannelFolder* parent, std::uint32_t id,
                                                           std::uint64_t flags, const Kind& kind)
    : QVMaterialLayerSequenceFolder(factory, name, parent, id, flags),
      _color(QVLocalizedString(kind.color), this, kColorID, kQVChannelFlagHidden, 5),
      _alpha(1.0, QVLocalizedString(kind.alpha), this, kAlphaID, kQVChannelFlagHidden),
      _texturePosition(QVLocalizedString("Channel Map Position Label"), this, kTexturePositionID,
                       kQVChannelFlagHidden, 2),
      _textureScale(QVLocalizedString("Channel Map Scale Label"), this, kTextureScaleID, kQVChannelFlagHidden, 2),
      _textureRotation(QVLocalizedString("Channel Map Rotation Label"), this, kTextureRotationID,
                       kQVChannelFlagHidden, 4)
{
    // One grey fills all three components: a kind with grey 0.5 starts at (0.5, 0.5, 0.5) in sRGB.
    // Opacity is held apart in _alpha, so the 1.0 here is fixed.
    const KWColor colorValue(kind.grey, kind.grey, kind.grey, 1.0f, KWColorSpaceCache::sRGB());
    _color.setColor(kCMTimeZero, colorValue);
    _color.setDefaultColor(colorValue);
    // Value and default are set together, so an untouched scale equals its default of 1 by 1.
    for (QVChannelDouble* component : {&_textureScale.getX(), &_textureScale.getY()}) {
        component->setValue(kCMTimeZero, 1.0);
        component->setDefaultValue(1.0);
    }
    init();
}

// init() is not called here, because it would switch the colour and alpha off again in a copy
// whose source had them on.
QVMaterialTintSequenceFolder::QVMaterialTintSequenceFolder(const QVMaterialTintSequenceFolder& other,
                                                           QVChannelFolder* parent)
    : QVMaterialLayerSequenceFolder(other, parent, false),
      _color(other._color, this),
      _alpha(other._alpha, this),
      _texturePosition(other._texturePosition, this),
      _textureScale(other._textureScale, this),
      _textureRotation(other._textureRotation, this)
{
    // The five listed channels were already copied by the initialisers above; they are named by
    // their addresses in `other`, not in this folder.
    copyOtherChildren(other,
                      {&other._color, &other._alpha, &other._texturePosition, &other._textureScale, &other._textureRotation});
}

QVMaterialTintSequenceFolder::~QVMaterialTintSequenceFolder() = default;

void QVMaterialTintSequenceFolder::init()
{
    // The colour and its opacity off; the texture channels stay on.
    _alpha.enable(false, false);
    _color.enable(false, false);
    settle(_alpha);
    settle(_color);
}

void QVMaterialTintSequenceFolder::readImagePosition(const CMTime& time, double& x, double& y,
                                                     double sequenceIndex) const
{
    readPosition(_texturePosition, time, x, y, sequenceIndex);
}

void QVMaterialTintSequenceFolder::readImageScale(const CMTime& time, double& x, double& y,
                                                  double sequenceIndex) const
{
    // Scale goes through the same two-component reader as position.
    readPosition(_textureScale, time, x, y, sequenceIndex);
}

void QVMaterialTintSequenceFolder::readImageRotation(const CMTime& time, double& x, double& y, double& z,
                                                     double sequenceIndex) const
{
    readRotation(_textureRotation, time, x, y, z, sequenceIndex);
}

QVChannelBase* QVMaterialTintSequenceFolder::translationChannel() const
{
    // The getter is const but returns a mutable channel, so callers can change this folder through
    // it.
    return const_cast<QVChannelPosition*>(&_texturePosition);
}

QVChannelBase* QVMaterialTintSequenceFolder::scaleChannel() const
{
    return const_cast<QVChannelScale*>(&_textureScale);
}

QVChannelBase* QVMaterialTintSequenceFolder::rotationChannel() const
{
    return const_cast<QVChannelRotation3D*>(&_textureRotation);
}
