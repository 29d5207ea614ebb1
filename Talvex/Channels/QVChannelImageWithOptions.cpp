/*
 * Builds an image well from five sub-channels and works out which moment of the referenced object
 * it shows. The constructors link the image sub-channel back to the well and to its offset;
 * through that link, a new reference makes the well recompute the largest frame that can be
 * chosen. getFrame then combines the frame and hold settings with the owning object's time extent.
 * Both calculations need the well to sit in an object with a scene, and give zero or do nothing
 * otherwise.
 */
#include <Talvex/Channels/QVChannelImageWithOptions.h>

#include <Talvex/Application/Factories/QVChannelImageWithOptions_Factory.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVImageNode.h>
#include <Talvex/CompositorObject/QVScene.h>

#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelImpl.h>
#include <paramlink/QVChannelInfo.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <paramlink/QVCurveInt.h>

#include <cmtime/CMTimeHelpers.h>
#include <cmtime/KWTimeRange.h>

#include <cmath>

namespace {

// Sub-channel IDs: frozen (files match sub-channels by them).
enum : std::uint32_t {
    kWellImageID = 1,
    kWellFrameID = 2,
    kWellHoldFrameID = 3,
    kWellOffsetID = 4,
    kWellWrapModeID = 5,
};

// The offset of a well made by its factory.
constexpr double kWellPrototypeOffset = 50;

// The scene's time for a frame number.
CMTime wellTimeForFrame(const QVManipulatorScene& scene, double frame)
{
    // A real scene does its own conversion. Other scenes multiply the frame duration and keep its
    // timescale, dropping any fraction of a tick: with 1001/30000 per frame, frame 10 gives
    // 10010/30000 and frame 2.5 gives 2502/30000.
    if (const auto* real = dynamic_cast<const QVScene*>(&scene))
        return real->getTimeForFrame(frame);
    const CMTime d = scene.getFrameDuration();
    return CMTimeMake(static_cast<std::int64_t>(std::trunc(static_cast<double>(d.value) * frame)), d.timescale);
}

} // namespace

const QVChannelImpl* QVChannelImageWithOptions::getFrameImpl()
{
    // Made on the first call and never deleted, so the pointers held by the wells stay valid until
    // the program ends. The limit 4294967295 is the largest value a 32-bit unsigned integer can
    // hold.
    static const QVChannelImpl* const impl = new QVChannelImpl(new QVCurveInt(0), 0.0, 0, true, 0, 4294967295.0);
    return impl;
}

const QVChannelInfo* QVChannelImageWithOptions::getFrameInfo()
{
    static const QVChannelInfo* const info = new QVChannelInfo(0, 100, 1, 1, 1, "");
    return info;
}

QVChannelImageWithOptions::QVChannelImageWithOptions(const KWString& name, QVChannelFolder* parent,
                                                     std::uint32_t id, std::uint64_t flags)
    : QVChannelImageWithOptions(QVChannelImageWithOptions_Factory::getInstance(), name, parent, id, flags)
{
}

// Takes the factory as an argument so that a derived class can pass its own; the constructor
// without one delegates here.
QVChannelImageWithOptions::QVChannelImageWithOptions(QVFactory* factory, const KWString& name,
                                                     QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags)
    : QVCompoundChannel(factory, name, parent, id, flags),
      _image(QVLocalizedString("Channel Image Label"), this, kWellImageID, kQVChannelFlagSubChannel),
      _frame(QVLocalizedString("Channel Image Frame"), this, kWellFrameID, kQVChannelFlagSubChannel, getFrameImpl(),
             getFrameInfo()),
      _holdFrame(QVLocalizedString("Channel Image Hold Frame"), this, kWellHoldFrameID, kQVChannelFlagSubChannel),
      _offset(QVLocalizedString("Channel Image Offset Label"), this, kWellOffsetID, 0, 2),
      _wrapMode(QVLocalizedString("Channel Image Wrap Mode Enum"), QVLocalizedString("Channel Image Wrap Mode Label"),
                this, kWellWrapModeID, kQVChannelFlagSubChannel)
{
    finishConstruction(true);
}

QVChannelImageWithOptions::QVChannelImageWithOptions(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVCompoundChannel(factory, name, id),
      _image(QVLocalizedString("Channel Image Label"), this, kWellImageID, kQVChannelFlagSubChannel),
      _frame(QVLocalizedString("Channel Image Frame"), this, kWellFrameID, kQVChannelFlagSubChannel, getFrameImpl(),
             getFrameInfo()),
      _holdFrame(QVLocalizedString("Channel Image Hold Frame"), this, kWellHoldFrameID, kQVChannelFlagSubChannel),
      _offset(QVLocalizedString("Channel Image Offset Label"), this, kWellOffsetID, 0, 2),
      _wrapMode(QVLocalizedString("Channel Image Wrap Mode Enum"), QVLocalizedString("Channel Image Wrap Mode Label"),
                this, kWellWrapModeID, kQVChannelFlagSubChannel)
{
    // Only this constructor moves the offset away from the position channel's own default. Both
    // axes are set before the shared finishing step.
    _offset.getX().setInitialValue(kWellPrototypeOffset);
    _offset.getY().setInitialValue(kWellPrototypeOffset);
    finishConstruction(false);
}

QVChannelImageWithOptions::QVChannelImageWithOptions(const QVChannelImageWithOptions& other, QVChannelFolder* parent)
    : QVCompoundChannel(other, parent),
      _image(other._image, this),
      _frame(other._frame, this),
      _holdFrame(other._holdFrame, this),
      _offset(other._offset, this),
      _wrapMode(other._wrapMode, this)
{
    // finishConstruction is not run for a copy, so its links are made here. The image's copy
    // constructor leaves the owner null, and without setOwner a new reference would not update
    // this well's frame limit.
    setFlag(kQVChannelFlagDoNotPublish);
    // Drops the clone of other's offset that the image's copy made.
    _image.setOffsetChannel(&_offset);
    _image.setOwner(this);
}

QVChannelImageWithOptions::~QVChannelImageWithOptions() = default;

// Shared last step of the constructors that do not copy. The image must use this well's own offset
// and report to this well. The argument is true for a well built with a parent folder argument,
// which turns off the offset's motion path; the prototype passes false and leaves that setting
// alone.
void QVChannelImageWithOptions::finishConstruction(bool folderConstructor)
{
    setFlag(kQVChannelFlagDoNotPublish);
    _image.setOffsetChannel(&_offset);
    _image.setOwner(this);
    if (folderConstructor)
        _offset.setShowsMotionPath(false);
}

const char* QVChannelImageWithOptions::getObjCWrapperName() const
{
    return "CHChannelImageWithOptions";
}

bool QVChannelImageWithOptions::copy(const QVChannelBase* other, bool copyID)
{
    // The returned result is the compound channel's alone; the sub-channel copies below do not
    // affect it. A source that is not an image well gets no further than this call.
    const bool copied = QVCompoundChannel::copy(other, copyID);
    if (const auto* well = dynamic_cast<const QVChannelImageWithOptions*>(other)) {
        _image.copy(&well->_image, copyID);
        _frame.copy(&well->_frame, copyID);
        _holdFrame.copy(&well->_holdFrame, copyID);
        _offset.copy(&well->_offset, copyID);
        _wrapMode.copy(&well->_wrapMode, copyID);
    }
    return copied;
}

QVChannelBase* QVChannelImageWithOptions::clone() const
{
    return new QVChannelImageWithOptions(*this, nullptr);
}

bool QVChannelImageWithOptions::parseEnd(KWSerializerReadStream& stream)
{
    const bool result = QVCompoundChannel::parseEnd(stream);
    // Has to follow the base call, so that the flag is set whatever the read left in the flags.
    setFlag(kQVChannelFlagDoNotPublish);
    return result;
}

bool QVChannelImageWithOptions::compare(QVChannelBase* other)
{
    // The cast selects the compound channel's overload that takes a const pointer.
    return QVCompoundChannel::compare(static_cast<const QVChannelBase*>(other));
}

QVChannelPosition* QVChannelImageWithOptions::getOffset()
{
    return &_offset;
}

// Example at 30 frames per second, with frame 10 and an extent starting at 2 s: at t = 5 s the
// result is 1/3 s + 3 s, or 3 1/3 s. With hold frame on it is 1/3 s at every t. At t = 1 s the sum
// is negative, so the result is zero.
CMTime QVChannelImageWithOptions::getFrame(const CMTime& t) const
{
    const QVChannelObjectRootBase* root = getChannelRoot();
    const QVObjectManipulator* manipulator = root != nullptr ? root->getManipulator() : nullptr;
    const QVManipulatorScene* scene = manipulator != nullptr ? manipulator->getScene() : nullptr;
    if (scene == nullptr)
        return kCMTimeZero;
    const CMTime frameTime = wellTimeForFrame(*scene, _frame.getValueAsDouble(kCMTimeZero));
    if (_holdFrame.getValueAsDouble(kCMTimeZero) != 0)
        return frameTime;
    // The root cannot be null here, since the scene was reached through it.
    const KWTimeRange extent = root->getTimeExtent();
    const CMTime result = KW_CMTimeSaferAdd(frameTime, KW_CMTimeSaferSubtract(t, extent.start));
    if (CMTimeCompare(result, kCMTimeZero) < 0)
        return kCMTimeZero;
    return result;
}

void QVChannelImageWithOptions::setTimeRange()
{
    // The image node the reference resolves to in the owner's scene.
    const QVObjectManipulator* owner = getObjectManipulator();
    // The lookup by object ID needs a QVScene; with another kind of scene the target stays null
    // and the limit is left unchanged.
    auto* ownerScene = owner != nullptr ? dynamic_cast<QVScene*>(owner->getScene()) : nullptr;
    QVObjectManipulator* target = ownerScene != nullptr ? ownerScene->getObject(_image.getObjectID()) : nullptr;
    QVImageNode* node = nullptr;
    if (target != nullptr) {
        // The target may itself be an image node; otherwise it is asked for the one it has.
        node = dynamic_cast<QVImageNode*>(target);
        if (node == nullptr)
            node = target->getImageNode();
    }
    if (node == nullptr)
        return;
    QVObjectManipulator* manipulator = node->getObjectManipulator();
    if (manipulator == nullptr)
        return;
    // Length and frame duration both come from the node's own object and scene, not from the
    // well's.
    const QVChannelObjectRootBase* root = manipulator->getRootChannel();
    const QVManipulatorScene* scene = manipulator->getScene();
    if (root == nullptr || scene == nullptr)
        return;
    // A duration of 10 s at 1/30 s per frame gives 300.
    const double frames = KW_CMTimeDivideToFloat64(root->getTimeExtent().duration, scene->getFrameDuration());
    // A target without an extent yet (footage whose media is missing) gives
    // no range: clamping to it would lose the stored frame.
    if (!(frames > 0.0))
        return;
    _frame.setMax(frames);
}
