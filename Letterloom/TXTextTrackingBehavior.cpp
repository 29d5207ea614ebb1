/*
 * Drives a text layer's tracking with a value that grows over the behavior's time extent. Adding
 * the behavior to a layer picks the tracking channel by the layer's version and appends a curve
 * node to it; getMultiplier computes the amount for a given time. The channel pointers refer into
 * the behavior's channel tree, so they are looked up again after a copy, an assignment or a parse.
 */
#include <Letterloom/TXTextTrackingBehavior.h>

#include <Letterloom/TXGrowShrinkCurveNode1D.h>
#include <Letterloom/TXTextLayout.h>

#include <Talvex/Application/QVLocalizedString.h>

#include <cmtime/CMTimeHelpers.h>
#include <cmtime/KWTimeRange.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelUint32.h>

#include <algorithm>
#include <typeinfo>

const KWUUID TXTextTrackingBehavior::kFactoryID{0x7E2A3C19u, 0x1F4B4D8Au, 0xB36C2E90u, 0x5A1D7F44u};

TXTextTrackingBehavior::TXTextTrackingBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : TXGrowShrinkBehavior1D(factory, name, objectID)
{
    QVChannelFolder* root = getRootChannel();
    // Both rates carry the same label because didAddToNode hides one of them.
    _rate = new QVChannelDouble(2.0, QVLocalizedString("Text Tracking Behavior Rate"), root, kRateID, 0);
    _percentRate = new QVChannelPercent(0.1, QVLocalizedString("Text Tracking Behavior Rate"), root, kPercentRateID, 0);
    _endOffset =
        new QVChannelUint32(0u, QVLocalizedString("Text Tracking Behavior End Offset"), root, kEndOffsetID, 0);
    applySliders();
}

TXTextTrackingBehavior::TXTextTrackingBehavior(const TXTextTrackingBehavior& source, std::uint32_t copyFlags)
    : TXGrowShrinkBehavior1D(source, copyFlags)
{
    bindChannels();
}

TXTextTrackingBehavior::~TXTextTrackingBehavior() = default;

void TXTextTrackingBehavior::applySliders()
{
    _rate->setSliderMin(0.0);
    _rate->setSliderMax(10.0);
    // The hard range is wider than the slider's, so values outside 0 to 1, negative ones included,
    // are still accepted.
    _percentRate->setMin(-1000.0);
    _percentRate->setMax(1000.0);
    _percentRate->setSliderMin(0.0);
    _percentRate->setSliderMax(1.0);
    // With no keyframes the offset has one value for all times, which lets getMultiplier read it
    // at time zero.
    _endOffset->setKeyframable(false, false);
    _endOffset->setSliderMax(100.0);
}

// Finds the channels by ID in the current tree. A pointer becomes null if its ID is absent or has
// another channel type.
void TXTextTrackingBehavior::bindChannels()
{
    QVChannelFolder* root = getRootChannel();
    _rate = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kRateID));
    _percentRate = dynamic_cast<QVChannelPercent*>(root->getChildWithID(kPercentRateID));
    _endOffset = dynamic_cast<QVChannelUint32*>(root->getChildWithID(kEndOffsetID));
}

TXTextTrackingBehavior& TXTextTrackingBehavior::operator=(const QVBehavior& other)
{
    // The reference cast throws std::bad_cast for another kind of behavior, before anything has
    // been changed.
    const auto& source = dynamic_cast<const TXTextTrackingBehavior&>(other);
    TXGrowShrinkBehavior1D::operator=(other);
    // Must come before the assignments below, which write through these pointers.
    bindChannels();
    _rate->assign(source._rate);
    _percentRate->assign(source._percentRate);
    _endOffset->assign(source._endOffset);
    _attached = source._attached;
    return *this;
}

void TXTextTrackingBehavior::didAddToNode(QVSceneNode* node)
{
    auto* layer = dynamic_cast<TXTextLayout*>(node);
    if (!layer)
        return;
    // Set before usesAbsoluteTracking is called, since that returns false while there is no layer.
    _textLayout = layer;
    _attached = true;
    const bool absolute = usesAbsoluteTracking();
    _percentRate->setFlag(kQVChannelFlagHidden, absolute);
    _rate->setFlag(kQVChannelFlagHidden, !absolute);
    QVChannelBehavior::didAddToNode(node);
    // The channel chosen here must match the rate that getMultiplier reads; both follow
    // usesAbsoluteTracking.
    const std::uint32_t id = usesAbsoluteTracking() ? TXTextLayout::kOldTrackingID : TXTextLayout::kTrackingID;
    auto* channel = dynamic_cast<QVChannel*>(layer->getObjectFolder().getDescendant(id));
    if (!channel)
        return;
    QVBehaviorCurveNode* curveNode = createCurveNode(channel);
    channel->appendCurveProcessingNode(curveNode);
    didAddCurveNode(curveNode);
    setAffectedChannel(channel);
    _driven = channel;
}

void TXTextTrackingBehavior::willRemove()
{
    // Done while the layer is still known to be attached, so its text is laid out again without
    // the behavior's tracking.
    if (_attached && _textLayout) {
        _textLayout->invalidateLayout();
        _textLayout->setAllParagraphsDirty();
    }
    QVChannelBehavior::willRemove();
    _driven = nullptr;
}

bool TXTextTrackingBehavior::parseEnd(KWSerializerReadStream& stream)
{
    const bool ok = QVBehavior::parseEnd(stream);
    bindChannels();
    return ok;
}

QVBehaviorCurveNode* TXTextTrackingBehavior::createCurveNode(QVChannel* channel)
{
    return new TXGrowShrinkCurveNode1D(this, channel);
}

bool TXTextTrackingBehavior::usesAbsoluteTracking() const
{
    // A layer of version 3 uses the old tracking channel and _rate; one of version 4 or later, or
    // no layer at all, uses the percent rate.
    return _textLayout && _textLayout->getVersionChannel().getValueAsDouble(kCMTimeZero) < 4.0;
}

double TXTextTrackingBehavior::getMultiplier(const CMTime& time)
{
    // The time arrives local to the driven channel, while the active test and the extent below use
    // global time. Before a channel is bound, the time is taken as it is.
    const CMTime g = _driven ? _driven->localToGlobalTime(time) : time;
    // Outside a scene there is neither a frame nor a frame rate: inactive.
    const double fps = getSceneFrameRate();
    const CMTime frame = getFrameDuration();
    const double frameSeconds = CMTimeGetSeconds(frame);
    // Also guards the division by frameSeconds and by fps below; written as negated comparisons,
    // it rejects NaN too.
    if (!(fps > 0.0) || !(frameSeconds > 0.0) || !isActiveAtTime(g, true, true, true))
        return 0.0;
    const KWTimeRange extent = getTimeExtent();
    const double n = CMTimeGetSeconds(KW_CMTimeSaferSubtract(g, extent.start)) / frameSeconds;
    // Last frame count at which the value still grows. At 30 fps, a 2 second extent with an end
    // offset of 15 gives 60 - 15 = 45 frames.
    const double limit = CMTimeGetSeconds(extent.duration) * fps - _endOffset->getValueAsDouble(kCMTimeZero);
    const QVChannel& rate = usesAbsoluteTracking() ? static_cast<const QVChannel&>(*_rate) : *_percentRate;
    // Sampled at the time elapsed since the extent's start, not at global time, and not held back
    // by the limit, so a keyframed rate goes on changing the result after growth stops.
    const double r = rate.getValueAsDouble(CMTimeMultiplyByFloat64(frame, n));
    // Seconds of growth times the rate. With the limit of 45 above and a rate of 2, frame 30 gives
    // 30 / 30 * 2 = 2, and frame 50 is held at 45 / 30 * 2 = 3.
    return std::min(n, limit) / fps * r;
}
