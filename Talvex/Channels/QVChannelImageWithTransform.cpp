/*
 * Adds eight sub-channels for placing and adjusting the image to those of the image well.
 * Construction runs in two stages: the well's constructor links image, offset and owner, then this
 * class's own finishing step sets slider ranges and stops the frame from being keyframed. Copying
 * likewise does the well's part first. The binding name is inherited from the well, as this class
 * does not override it.
 */
#include <Talvex/Channels/QVChannelImageWithTransform.h>

#include <Talvex/Application/Factories/QVChannelImageWithTransform_Factory.h>
#include <Talvex/Application/QVLocalizedString.h>

#include <paramlink/QVChannelFlags.h>

namespace {

// Sub-channel IDs: frozen (files match sub-channels by them).
enum : std::uint32_t {
    kTransformInheritID = 7,
    kTransformScaleID = 8,
    kTransformRotationID = 9,
    kTransformInvertID = 10,
    kTransformPlacementID = 11,
    kTransformWhiteLevelID = 12,
    kTransformBlackLevelID = 13,
    kTransformWrapAroundID = 14,
};

// Short name that keeps the initializer list below readable.
constexpr std::uint64_t kSub = kQVChannelFlagSubChannel;
constexpr double kFrameSliderMax = 100;

} // namespace

// The argument sets the flags of the white and black levels, the one point where the constructors
// using this list differ. White starts at 1 and black at 0. Keep the entries in the order the
// class declares its members, since that order decides how they are initialized.
#define QV_IMAGE_TRANSFORM_SUBCHANNELS(levelFlags)                                                                  \
    _scale(QVLocalizedString("Channel Image Scale Label"), this, kTransformScaleID, kSub, 2),                       \
        _rotation(QVLocalizedString("Channel Image Rotation Label"), this, kTransformRotationID, kSub, 4),          \
        _invert(QVLocalizedString("Channel Image Invert Label"), this, kTransformInvertID, kSub),                   \
        _wrapAround(0, QVLocalizedString("Material Wrap Around Enum"), QVLocalizedString("Material Wrap Around"),   \
                    this, kTransformWrapAroundID, 0),                                                              \
        _placementMode(0, QVLocalizedString("Channel Image Placement Mode Enum"),                                   \
                       QVLocalizedString("Channel Image Placement Mode Label"), this, kTransformPlacementID, kSub), \
        _inheritTransform(1, QVLocalizedString("Channel Image Inherit Transform Enum"),                             \
                          QVLocalizedString("Channel Image Inherit Transform Label"), this, kTransformInheritID,    \
                          kSub),                                                                                    \
        _whiteLevel(1.0, QVLocalizedString("Channel Image White Level"), this, kTransformWhiteLevelID, levelFlags), \
        _blackLevel(0.0, QVLocalizedString("Channel Image Black Level"), this, kTransformBlackLevelID, levelFlags)

QVChannelImageWithTransform::QVChannelImageWithTransform(const KWString& name, QVChannelFolder* parent,
                                                         std::uint32_t id, std::uint64_t flags)
    : QVChannelImageWithOptions(QVChannelImageWithTransform_Factory::getInstance(), name, parent, id, flags),
      QV_IMAGE_TRANSFORM_SUBCHANNELS(0)
{
    finishConstruction(false);
}

// Starts with the levels hidden, unlike the constructor that supplies the factory itself; an owner
// that wants them shown calls setEnableWhiteBlackLevels(false).
QVChannelImageWithTransform::QVChannelImageWithTransform(QVFactory* factory, const KWString& name,
                                                         QVChannelFolder* parent, std::uint32_t id,
                                                         std::uint64_t flags)
    : QVChannelImageWithOptions(factory, name, parent, id, flags), QV_IMAGE_TRANSFORM_SUBCHANNELS(kQVChannelFlagHidden)
{
    finishConstruction(false);
}

QVChannelImageWithTransform::QVChannelImageWithTransform(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelImageWithOptions(factory, name, id), QV_IMAGE_TRANSFORM_SUBCHANNELS(kQVChannelFlagHidden)
{
    finishConstruction(true);
}

#undef QV_IMAGE_TRANSFORM_SUBCHANNELS

QVChannelImageWithTransform::QVChannelImageWithTransform(const QVChannelImageWithTransform& other,
                                                         QVChannelFolder* parent)
    : QVChannelImageWithOptions(other, parent),
      _scale(other._scale, this),
      _rotation(other._rotation, this),
      _invert(other._invert, this),
      _wrapAround(other._wrapAround, this),
      _placementMode(other._placementMode, this),
      _inheritTransform(other._inheritTransform, this),
      _whiteLevel(other._whiteLevel, this),
      _blackLevel(other._blackLevel, this)
{
    // The well's part has already been copied by its constructor; this call goes through it once
    // more, then through the eight sub-channels.
    copy(&other, true);
}

QVChannelImageWithTransform::~QVChannelImageWithTransform() = default;

// Separate from the well's function of the same name, which has already run inside the base
// constructor. The argument has the opposite sense: true here means the prototype, while true
// there means a well built with a parent folder argument.
void QVChannelImageWithTransform::finishConstruction(bool prototype)
{
    getImage().setOffsetChannel(getOffset());
    // Fits the well's getFrame, which reads the frame at time zero whatever time it is asked
    // about.
    getFrameChannel().setKeyframable(false);
    // Sets the slider's end only; the largest frame allowed is a separate setting, which
    // setTimeRange changes through setMax.
    getFrameChannel().setSliderMax(kFrameSliderMax);
    if (!prototype)
        getOffset()->setShowsMotionPath(false);
    // The sliders of both levels run from 0 to 1, so the defaults of 1 for white and 0 for black
    // sit at opposite ends.
    _whiteLevel.setSliderMin(0);
    _whiteLevel.setSliderMax(1);
    _blackLevel.setSliderMin(0);
    _blackLevel.setSliderMax(1);
}

bool QVChannelImageWithTransform::copy(const QVChannelBase* other, bool copyID)
{
    const bool copied = QVChannelImageWithOptions::copy(other, copyID);
    // A plain image well as the source still supplies its five sub-channels through the call
    // above, and the eight here keep their values. The test against this covers only these eight,
    // not the base copy.
    if (const auto* image = dynamic_cast<const QVChannelImageWithTransform*>(other); image != nullptr && image != this) {
        _scale.copy(&image->_scale, copyID);
        _rotation.copy(&image->_rotation, copyID);
        _invert.copy(&image->_invert, copyID);
        _wrapAround.copy(&image->_wrapAround, copyID);
        _placementMode.copy(&image->_placementMode, copyID);
        _inheritTransform.copy(&image->_inheritTransform, copyID);
        _whiteLevel.copy(&image->_whiteLevel, copyID);
        _blackLevel.copy(&image->_blackLevel, copyID);
    }
    return copied;
}

QVChannelBase* QVChannelImageWithTransform::clone() const
{
    return new QVChannelImageWithTransform(*this, nullptr);
}

bool QVChannelImageWithTransform::compare(QVChannelBase* other)
{
    // Passes the pointer on unchanged, so the well's overload for a non-const pointer is chosen,
    // which hands over to the compound channel's comparison.
    return QVChannelImageWithOptions::compare(other);
}

void QVChannelImageWithTransform::setEnableWhiteBlackLevels(bool hide)
{
    // The argument goes straight into the hidden flag of both levels, so the two are shown or
    // hidden together. Their values are not set here.
    _whiteLevel.setFlag(kQVChannelFlagHidden, hide);
    _blackLevel.setFlag(kQVChannelFlagHidden, hide);
}
