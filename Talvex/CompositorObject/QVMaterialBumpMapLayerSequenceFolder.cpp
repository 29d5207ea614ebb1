/*
 * Holds a bump-map layer's per-glyph gain, position, scale and rotation as channels stored
 * directly in the folder object. New folders go through one full constructor, which builds the
 * channels and then calls init to switch them off and settle their saving. Copies take their
 * channels from the source and skip init. The image getters read a channel at a time and sequence
 * index through the base class's readers, while the channel getters expose the same members to
 * code that edits them.
 */
#include <Talvex/CompositorObject/QVMaterialBumpMapLayerSequenceFolder.h>

#include <Talvex/Application/Factories/QVMaterialBumpMapLayerSequenceFolder_Factory.h>
#include <Talvex/Application/QVLocalizedString.h>

#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceCache.h>

#include <paramlink/QVChannelFlags.h>

QVMaterialBumpMapLayerSequenceFolder::QVMaterialBumpMapLayerSequenceFolder(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags)
    : QVMaterialLayerSequenceFolder(factory, name, parent, id, flags),
      _diffuseGain(1.0, QVLocalizedString("Material Bump Map Diffuse Gain"), this, kDiffuseGainID, kQVChannelFlagHidden),
      _texturePosition(QVLocalizedString("Material Layer Sequence Texture Position"), this, kTexturePositionID, kQVChannelFlagHidden, 2),
      _textureScale(QVLocalizedString("Material Layer Sequence Texture Scale"), this, kTextureScaleID, kQVChannelFlagHidden, 2),
      _textureRotation(QVLocalizedString("Material Layer Sequence Texture Rotation"), this, kTextureRotationID, kQVChannelFlagHidden, 4)
{
    // Both shorter constructors delegate here, so init runs exactly once for a new folder. The
    // channels must exist by then, which the initialiser list ensures.
    init();
}

QVMaterialBumpMapLayerSequenceFolder::QVMaterialBumpMapLayerSequenceFolder(QVFactory* factory, const KWString& name, std::uint32_t id, std::uint32_t /*flags*/)
    : QVMaterialBumpMapLayerSequenceFolder(factory, name, nullptr, id, 0)
{
}

QVMaterialBumpMapLayerSequenceFolder::QVMaterialBumpMapLayerSequenceFolder(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags)
    : QVMaterialBumpMapLayerSequenceFolder(QVMaterialBumpMapLayerSequenceFolder_Factory::getInstance(), name, parent, id, flags)
{
}

QVMaterialBumpMapLayerSequenceFolder::QVMaterialBumpMapLayerSequenceFolder(const QVMaterialBumpMapLayerSequenceFolder& other, QVChannelFolder* parent)
    : QVMaterialLayerSequenceFolder(other, parent, false),
      _diffuseGain(other._diffuseGain, this),
      _texturePosition(other._texturePosition, this),
      _textureScale(other._textureScale, this),
      _textureRotation(other._textureRotation, this)
{
    // The four listed channels were already copied by the initialiser list. Naming them here tells
    // the helper which children of `other` are accounted for, so they do not end up in the copy
    // twice. Any new channel member has to be added to both lists.
    copyOtherChildren(other, {&other._diffuseGain, &other._texturePosition, &other._textureScale, &other._textureRotation});
}

QVMaterialBumpMapLayerSequenceFolder::~QVMaterialBumpMapLayerSequenceFolder() = default;

void QVMaterialBumpMapLayerSequenceFolder::init()
{
    // Every channel off; the factors and the position always saved, the
    // scale and rotation saved only when changed.
    _diffuseGain.enable(false, false);
    _texturePosition.enable(false, false);
    _textureScale.enable(false, false);
    _textureRotation.enable(false, false);
    settle(_diffuseGain);
    settle(_texturePosition);
    _texturePosition.setShowsMotionPath(false);
    settleWithoutAlwaysSave(_textureScale);
    settleWithoutAlwaysSave(_textureRotation);
}

void QVMaterialBumpMapLayerSequenceFolder::getImagePosition(const CMTime& time, double& x, double& y, double sequenceIndex) const
{
    readPosition(_texturePosition, time, x, y, sequenceIndex);
}

void QVMaterialBumpMapLayerSequenceFolder::getImageScale(const CMTime& time, double& x, double& y, double sequenceIndex) const
{
    // Scale shares the position reader because both are read as an x and y pair; rotation needs
    // three values and has its own reader.
    readPosition(_textureScale, time, x, y, sequenceIndex);
}

void QVMaterialBumpMapLayerSequenceFolder::getImageRotation(const CMTime& time, double& x, double& y, double& z, double sequenceIndex) const
{
    readRotation(_textureRotation, time, x, y, z, sequenceIndex);
}

// The cast lets a const method hand out an editable channel. The pointer refers to a member, so it
// is valid only as long as the folder and must not be deleted by the caller.
QVChannelBase* QVMaterialBumpMapLayerSequenceFolder::translationChannel() const { return const_cast<QVChannelPosition*>(&_texturePosition); }
QVChannelBase* QVMaterialBumpMapLayerSequenceFolder::scaleChannel() const { return const_cast<QVChannelScale*>(&_textureScale); }
QVChannelBase* QVMaterialBumpMapLayerSequenceFolder::rotationChannel() const { return const_cast<QVChannelRotation3D*>(&_textureRotation); }
