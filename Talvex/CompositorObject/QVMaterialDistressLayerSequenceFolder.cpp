/*
 * Holds the per-glyph gain, opacity and texture placement channels of a distress layer and answers
 * the base class's questions about them. The three shorter constructors' work differs: two
 * delegate to the first, which sets the initial scale and the gain limits, while the copy
 * constructor takes its state from the source folder. The channels are members that register with
 * the folder through `this`, so their declaration order also sets their order in the folder.
 * Readers pass a time and a sequence index, and the base's helpers do the sampling.
 */
#include <Talvex/CompositorObject/QVMaterialDistressLayerSequenceFolder.h>

#include <Talvex/Application/Factories/QVMaterialDistressLayerSequenceFolder_Factory.h>
#include <Talvex/Application/QVLocalizedString.h>

#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceCache.h>

#include <paramlink/QVChannelFlags.h>

QVMaterialDistressLayerSequenceFolder::QVMaterialDistressLayerSequenceFolder(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags)
    : QVMaterialLayerSequenceFolder(factory, name, parent, id, flags),
      _gain(1.0, QVLocalizedString("Material Distress Gain"), this, kGainID, kQVChannelFlagHidden),
      _opacity(1.0, QVLocalizedString("Material Distress Opacity"), this, kOpacityID, kQVChannelFlagHidden),
      _texturePosition(QVLocalizedString("Channel Map Position Label"), this, kTexturePositionID, kQVChannelFlagHidden, 2),
      _textureScale(QVLocalizedString("Channel Map Scale Label"), this, kTextureScaleID, kQVChannelFlagHidden, 2),
      _textureRotation(QVLocalizedString("Channel Map Rotation Label"), this, kTextureRotationID, kQVChannelFlagHidden, 4)
{
    // A neutral scale is 1, so value and default are both set; with the value alone, a reset would
    // not return to 1. X and Y are the two components the scale getter reads.
    for (QVChannelDouble* component : {&_textureScale.getX(), &_textureScale.getY()}) {
        component->setValue(kCMTimeZero, 1.0);
        component->setDefaultValue(1.0);
    }
    init();
}

// The fourth argument is dropped: the folder is built with flags 0 and no parent whatever the
// caller passes.
QVMaterialDistressLayerSequenceFolder::QVMaterialDistressLayerSequenceFolder(QVFactory* factory, const KWString& name, std::uint32_t id, std::uint32_t /*flags*/)
    : QVMaterialDistressLayerSequenceFolder(factory, name, nullptr, id, 0)
{
}

QVMaterialDistressLayerSequenceFolder::QVMaterialDistressLayerSequenceFolder(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags)
    : QVMaterialDistressLayerSequenceFolder(QVMaterialDistressLayerSequenceFolder_Factory::getInstance(), name, parent, id, flags)
{
}

QVMaterialDistressLayerSequenceFolder::QVMaterialDistressLayerSequenceFolder(const QVMaterialDistressLayerSequenceFolder& other, QVChannelFolder* parent)
    : QVMaterialLayerSequenceFolder(other, parent, false),
      _gain(other._gain, this),
      _opacity(other._opacity, this),
      _texturePosition(other._texturePosition, this),
      _textureScale(other._textureScale, this),
      _textureRotation(other._textureRotation, this)
{
    // The five member channels were already copied by the initialisers above, so their sources are
    // listed here to keep them apart from the other children. A channel added to this class needs
    // both an initialiser and an entry in this list.
    copyOtherChildren(other, {&other._gain, &other._opacity, &other._texturePosition, &other._textureScale, &other._textureRotation});
}

QVMaterialDistressLayerSequenceFolder::~QVMaterialDistressLayerSequenceFolder() = default;

// Runs from the main constructor, not from the copy constructor, so a limit changed here does not
// reach copied folders by this path. A gain of 1.5 is valid although it lies beyond the slider's
// end.
void QVMaterialDistressLayerSequenceFolder::init()
{
    // The gain goes up to 2, its slider to 1; every channel stays on.
    _gain.setMax(2.0);
    _gain.setMin(0.0);
    _gain.setSliderMax(1.0);
}

void QVMaterialDistressLayerSequenceFolder::getImagePosition(const CMTime& time, double& x, double& y, double sequenceIndex) const
{
    readPosition(_texturePosition, time, x, y, sequenceIndex);
}

// Scale goes through the same two-component helper as position; there is no z result, unlike
// rotation.
void QVMaterialDistressLayerSequenceFolder::getImageScale(const CMTime& time, double& x, double& y, double sequenceIndex) const
{
    readPosition(_textureScale, time, x, y, sequenceIndex);
}

void QVMaterialDistressLayerSequenceFolder::getImageRotation(const CMTime& time, double& x, double& y, double& z, double sequenceIndex) const
{
    readRotation(_textureRotation, time, x, y, z, sequenceIndex);
}

// These const accessors hand out mutable pointers to members, hence the casts. The folder keeps
// ownership: a caller must not delete them or hold them longer than the folder lives.
QVChannelBase* QVMaterialDistressLayerSequenceFolder::translationChannel() const { return const_cast<QVChannelPosition*>(&_texturePosition); }
QVChannelBase* QVMaterialDistressLayerSequenceFolder::scaleChannel() const { return const_cast<QVChannelScale*>(&_textureScale); }
QVChannelBase* QVMaterialDistressLayerSequenceFolder::rotationChannel() const { return const_cast<QVChannelRotation3D*>(&_textureRotation); }
