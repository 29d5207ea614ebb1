/*
 * Ties a text layer's position on one axis to the time since the behaviour began. Attachment puts
 * the subclass's curve node on the layer's X or Y channel, and travelDistance turns a
 * channel-local time into a distance. The settings live in channels of the root folder; the member
 * pointers to them are only a cache, looked up again by ID after a copy or an assignment.
 */
#include <Letterloom/TXTravelTextBehavior.h>

#include <Letterloom/TXTextLayout.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVBehaviorCurveNode.h>

#include <cmtime/CMTimeHelpers.h>
#include <cmtime/KWTimeRange.h>
#include <paramlink/QVChannel3D.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPosition3D.h>

TXTravelTextBehavior::TXTravelTextBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID, Axis axis,
                                           const char* rateKey, const char* offsetKey, const char* endOffsetKey)
    : TXTextBehavior(factory, name, objectID), _axis(axis)
{
    QVChannelFolder* root = getRootChannel();
    _rate = new QVChannelDouble(10.0, QVLocalizedString(rateKey), root, kRateID, 0);
    _offset = new QVChannelDouble(0.0, QVLocalizedString(offsetKey), root, kOffsetID, 0);
    _endOffset = new QVChannelDouble(0.0, QVLocalizedString(endOffsetKey), root, kEndOffsetID, 0);
    // travelDistance reads this channel at time zero, so one value has to hold for the whole span.
    _endOffset->setKeyframable(false, false);
}

TXTravelTextBehavior::TXTravelTextBehavior(const TXTravelTextBehavior& source, std::uint32_t copyFlags)
    : TXTextBehavior(source, copyFlags), _axis(source._axis)
{
    // The channel pointers are still null here; the lookup points them at the channels in this
    // object's own folder, not the source's.
    bindChannels();
}

TXTravelTextBehavior::~TXTravelTextBehavior() = default;

void TXTravelTextBehavior::bindChannels()
{
    QVChannelFolder* root = getRootChannel();
    _rate = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kRateID));
    _offset = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kOffsetID));
    _endOffset = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kEndOffsetID));
}

void TXTravelTextBehavior::assignTravel(const QVBehavior& other, const TXTravelTextBehavior& source)
{
    TXTextBehavior::operator=(other);
    // Looked up after the base assignment, so that the assignments below reach the channels the
    // folder holds now.
    bindChannels();
    _textLayout = source._textLayout;
    _rate->assign(source._rate);
    _offset->assign(source._offset);
    _endOffset->assign(source._endOffset);
}

void TXTravelTextBehavior::didAddToNode(QVSceneNode* node)
{
    auto* layer = dynamic_cast<TXTextLayout*>(node);
    if (!layer)
        return;
    _textLayout = layer;
    QVChannelBehavior::didAddToNode(node);
    QVChannel* channel =
        _axis == Axis::X ? &layer->getPositionChannel().getX() : &layer->getPositionChannel().getY();
    QVBehaviorCurveNode* curveNode = makeTravelNode(channel);
    channel->appendCurveProcessingNode(curveNode);
    didAddCurveNode(curveNode);
    setAffectedChannel(channel);
    // travelDistance needs this channel to convert local time to global time; while it is null,
    // the time is taken as global already.
    _driven = channel;
}

double TXTravelTextBehavior::travelDistance(const CMTime& time) const
{
    const CMTime g = _driven ? _driven->localToGlobalTime(time) : time;
    if (!isActiveAtTime(g, true, true, true))
        return 0.0;
    // Without a scene a frame is a thirtieth of a second.
    CMTime frame = getFrameDuration();
    if (!getOwnerScene())
        frame = CMTimeMakeWithSeconds(1.0 / 30.0, 0x40000);
    const KWTimeRange extent = getTimeExtent();
    const CMTime elapsed = KW_CMTimeSaferSubtract(g, extent.start);
    const CMTime limit = KW_CMTimeSaferSubtract(
        extent.duration, CMTimeMultiplyByFloat64(frame, _endOffset->getValueAsDouble(kCMTimeZero)));
    // The smaller time wins, which makes the layer stop at the limit. With a span of 5 s, End
    // Offset 30 at 1/30 s a frame and Rate 10, the limit is 4 s: 2 s in gives 20, 4.5 s in gives
    // 40. There is no lower bound, so an active time 1 s before the start gives -10.
    const CMTime t = CMTimeCompare(elapsed, limit) < 0 ? elapsed : limit;
    return _rate->getValueAsDouble(elapsed) * CMTimeGetSeconds(t);
}
