/*
 * Turns time ranges from the scene, or from the host's timeline objects when the plug-in is
 * hosted, into values the plug-in can read. Frame-number methods return a double and answer -1 to
 * a plug-in on rational time, while the FxTime methods serve both kinds of plug-in and often reuse
 * the frame-number method for the frame kind. Private helpers first find the node, range or host
 * object; deliver or writeRaw then stores the result in the caller's FxTime. No method here keeps
 * a result for a later one, so the questions can come in any order.
 */
#include <Talvex/Effects/FxFilter/QVExtendaTimingAPI.h>

#include <Talvex/Channels/QVChanElementOrFootageRef.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVImageNode.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Effects/FxFilter/QVExtendaSharedBase.h>
#include <Talvex/Effects/FxFilter/QVExtendaRenderUtilities.h>
#include <Talvex/Effects/FxFilter/QVFxFilter.h>

#include <Talvex/Application/QVObjectManipulator.h>
#include <reelbase/RBHostVideo.h>
#include <reelbase/RBMediaRefChannel.h>
#include <reelbase/RBPlexaEffect.h>
#include <runtime/Log.h>

#include <cmath>

// False without a plug-in, so a detached object takes the frame-number branches throughout. A true
// result also proves that _plugin is set.
bool QVExtendaTimingAPI::rational() const
{
    return _plugin && _plugin->getParameterHandler().usesRationalTime();
}

bool QVExtendaTimingAPI::isHosted() const
{
    return _plugin && _plugin->getPlexaEffect() != nullptr;
}

double QVExtendaTimingAPI::frameOf(const CMTime& t) const
{
    return _plugin ? _plugin->getParameterHandler().mediaTimeToFrame(t) : 0.0;
}

CMTime QVExtendaTimingAPI::mediaTime(FxTime t) const
{
    return _plugin ? _plugin->getParameterHandler().fxTimeToMediaTime(t) : kCMTimeZero;
}

// On rational time the caller provides the CMTime that `to` points at, and only its contents
// change. If either side has no CMTime, nothing is written. On frame time the whole struct is
// assigned.
void QVExtendaTimingAPI::copyFxTime(FxTime from, FxTime* to) const
{
    if (!to)
        return;
    if (rational()) {
        if (from.time && to->time)
            *const_cast<CMTime*>(to->time) = *from.time;
    } else {
        *to = from;
    }
}

// Meant for points in time: a hosted rational plug-in gets them mapped to the component's time.
// Durations go through writeRaw, since mapping a length as if it were a point would add any offset
// between the two time bases.
void QVExtendaTimingAPI::deliver(const CMTime& t, FxTime* out) const
{
    if (!out)
        return;
    if (rational()) {
        // Hosted, a rational plug-in's times are the host component's.
        RBPlexaEffect* effect = _plugin ? _plugin->getPlexaEffect() : nullptr;
        if (out->time)
            *const_cast<CMTime*>(out->time) = effect ? effect->componentTimeFromPlexaTime(t) : t;
    } else {
        out->frame = frameOf(t);
    }
}

// Differs from deliver only for a hosted plug-in on rational time, where this one skips the
// component conversion. Frame-time plug-ins get the same number from both.
void QVExtendaTimingAPI::writeRaw(const CMTime& t, FxTime* out) const
{
    if (!out)
        return;
    if (rational()) {
        if (out->time)
            *const_cast<CMTime*>(out->time) = t;
    } else {
        out->frame = frameOf(t);
    }
}

FxTime QVExtendaTimingAPI::invalidTime() const
{
    FxTime t;
    if (rational())
        t = kFxTimeInvalid;
    else
        t.frame = -1.0;
    return t;
}

FxTime QVExtendaTimingAPI::zeroTime() const
{
    FxTime t;
    if (rational())
        t = kFxTimeZero;
    else
        t.frame = 0.0;
    return t;
}

QVScene* QVExtendaTimingAPI::scene() const
{
    return _plugin ? _plugin->getParameterHandler().scene() : nullptr;
}

const QVSceneSettings* QVExtendaTimingAPI::sceneSettings() const
{
    QVScene* owner = scene();
    return owner ? &owner->getSettings() : nullptr;
}

// Each frame-number method calls this first and returns -1 when it is true. The FxTime methods
// call those methods only after finding rational() false, so they never trigger the warning
// themselves.
bool QVExtendaTimingAPI::refusesFrameNumbers(const char* method) const
{
    if (!rational())
        return false;
    // _plugin needs no null test here, because rational() returned true above.
    rt::Log::warning("The plug-in " + _plugin->getStoredPluginName().toUTF8() + " called -[FxTimingAPI " + method +
                     "], which returns a frame number, but the plug-in expects a rational time.");
    return true;
}

QVSceneNode* QVExtendaTimingAPI::effectNode() const
{
    return _plugin ? _plugin->getPlugInSceneNode() : nullptr;
}

// The cast of a null _plugin yields null, so an object without a plug-in counts as no filter.
bool QVExtendaTimingAPI::isFilter() const
{
    return dynamic_cast<const QVFxFilter*>(_plugin) != nullptr;
}

KWTimeRange QVExtendaTimingAPI::effectExtent() const
{
    QVSceneNode* node = effectNode();
    return node ? node->getTimeExtent() : KWTimeRange();
}

// Follows the parameter's channel to its image node, then the manipulator, then the scene node,
// and stops at the first null. `extent` is assigned only on success, so callers must test the
// result before reading it.
bool QVExtendaTimingAPI::imageSourceExtent(std::uint32_t parmId, KWTimeRange& extent) const
{
    if (!_plugin)
        return false;
    auto* reference = dynamic_cast<QVChanElementOrFootageRef*>(_plugin->getParameterHandler().channelWithID(parmId));
    QVImageNode* image = reference ? reference->getImageNode() : nullptr;
    QVObjectManipulator* object = image ? image->getObjectManipulator() : nullptr;
    QVSceneNode* node = object ? object->getSceneNode() : nullptr;
    if (!node)
        return false;
    extent = node->getTimeExtent();
    return true;
}

RBAnchoredObject* QVExtendaTimingAPI::hostedAnchoredObject() const
{
    RBPlexaEffect* effect = _plugin ? _plugin->getPlexaEffect() : nullptr;
    return effect ? effect->effectStackAnchoredObject() : nullptr;
}

RBAnchoredObject* QVExtendaTimingAPI::hostedContainer() const
{
    return QVExtenda_GetAnchoredObjectContainerForTimeConversion(hostedAnchoredObject());
}

namespace {

CMTime sampleDurationOf(const RBAnchoredObject* object)
{
    const RBVideoProperties* properties = object ? object->videoProps() : nullptr;
    return properties ? properties->sampleDuration : kCMTimeZero;
}

// Seconds of `length` over seconds of `sample`; 0 for a sample that is not
// positive (the host gave no grid).
double samplesIn(const CMTime& length, const CMTime& sample)
{
    const double each = CMTIME_IS_NUMERIC(sample) ? CMTimeGetSeconds(sample) : 0.0;
    // Written as a negated comparison so that a NaN is rejected along with zero and negative
    // samples. This guards the division below; an invalid or indefinite length also gives 0.
    if (!(each > 0.0) || !CMTIME_IS_NUMERIC(length))
        return 0.0;
    return CMTimeGetSeconds(length) / each;
}

} // namespace

// The container's answer is preferred because it counts the transitions around the object; the
// object's own untimed range serves only when there is no container.
KWTimeRange QVExtendaTimingAPI::hostedInputRange() const
{
    RBAnchoredObject* anchored = hostedAnchoredObject();
    if (RBAnchoredObject* container = hostedContainer())
        return container->effectiveRangeOfObjectIncludingTransitions(anchored);
    return anchored ? anchored->untimedUnclippedRange() : KWTimeRange();
}

// Picks the container under the same condition as hostedInputRange, so that the length and the
// grid it is divided by belong together. Change both or neither.
CMTime QVExtendaTimingAPI::hostedInputSampleDuration() const
{
    RBAnchoredObject* container = hostedContainer();
    return sampleDurationOf(container ? container : hostedAnchoredObject());
}

// Has three outcomes that callers tell apart: false means no background drop zone, so they go on
// to the scene extent; true with `range` unset means an empty drop zone; true with a range means a
// filled one.
bool QVExtendaTimingAPI::hostedDropZoneRange(std::uint32_t parmId, std::optional<KWTimeRange>& range) const
{
    // Cleared before any early return, so a value left by an earlier call can't pass for this
    // parameter's range.
    range.reset();
    auto* reference =
        _plugin ? dynamic_cast<QVChanElementOrFootageRef*>(_plugin->getParameterHandler().channelWithID(parmId))
                : nullptr;
    auto* element = reference ? dynamic_cast<QVImageElement*>(reference->getImageNode()) : nullptr;
    if (!element || !element->isBackgroundDropZone())
        return false;
    RBMediaRefChannel* media = element->getMediaRefChannel();
    if (RBAnchoredObject* object = media ? media->anchoredObject() : nullptr)
        range = object->clippedRange();
    return true;
}

RBSequence* QVExtendaTimingAPI::_plexaEffectSequence() const
{
    RBPlexaEffect* effect = _plugin ? _plugin->getPlexaEffect() : nullptr;
    if (!effect)
        return nullptr;
    RBAnchoredObject* anchored = effect->effectStackAnchoredObject();
    if (RBSequence* sequence = anchored ? anchored->sequence() : nullptr)
        return sequence;
    rt::Log::warning("QVExtendaTimingAPI: could not find sequenc for effectStack: (null)");
    return nullptr;
}

// --- Frame numbers ---------------------------------------------------------------------------

double QVExtendaTimingAPI::startTimeForEffect()
{
    if (refusesFrameNumbers("startTimeForEffect:"))
        return -1.0;
    return frameOf(effectExtent().start);
}

double QVExtendaTimingAPI::durationForEffect()
{
    if (refusesFrameNumbers("durationForEffect:"))
        return -1.0;
    const KWTimeRange extent = effectExtent();
    // Hosted, both ends are converted and then subtracted, so a constant offset in the frame
    // conversion cancels out instead of ending up in the length.
    if (isHosted())
        return frameOf(extent.getEnd()) - frameOf(extent.start);
    return frameOf(extent.duration);
}

double QVExtendaTimingAPI::startTimeOfInputToFilter()
{
    if (refusesFrameNumbers("startTimeOfInputToFilter:"))
        return -1.0;
    return frameOf(effectExtent().start);
}

double QVExtendaTimingAPI::durationOfInputToFilter()
{
    if (refusesFrameNumbers("durationOfInputToFilter:"))
        return -1.0;
    // A partly covered sample counts as a whole one: 2.5 s of input on a 1/25 s grid is 62.5
    // samples and gives 63. Without a usable grid the result is 0.
    if (isHosted())
        return std::ceil(samplesIn(hostedInputRange().duration, hostedInputSampleDuration()));
    return frameOf(effectExtent().duration);
}

// A parameter with no source extent gives 0 here, while durationOfImageParm gives -1, so only the
// duration tells a missing image from one that starts at frame 0.
double QVExtendaTimingAPI::startTimeOfImageParm(std::uint32_t parmId)
{
    if (refusesFrameNumbers("startTimeOfImageParm:forEffect:"))
        return -1.0;
    KWTimeRange extent;
    return imageSourceExtent(parmId, extent) ? frameOf(extent.start) : 0.0;
}

double QVExtendaTimingAPI::durationOfImageParm(std::uint32_t parmId)
{
    if (refusesFrameNumbers("durationOfImageParm:forEffect"))
        return -1.0;
    std::optional<KWTimeRange> dropZone;
    if (isHosted() && hostedDropZoneRange(parmId, dropZone)) {
        if (!dropZone)
            return -1.0;
        // The length of the filling object is counted on the grid of the object the effect is
        // applied to, not on its own. A partial sample is dropped, unlike in
        // durationOfInputToFilter: 62.5 gives 62.
        return std::trunc(samplesIn(dropZone->duration, sampleDurationOf(hostedAnchoredObject())));
    }
    KWTimeRange extent;
    return imageSourceExtent(parmId, extent) ? frameOf(extent.duration) : -1.0;
}

double QVExtendaTimingAPI::inPointOfTimelineForEffect()
{
    if (refusesFrameNumbers("inPointOfTimelineForEffect:"))
        return -1.0;
    if (isHosted())
        return 0.0;
    QVScene* owner = scene();
    return owner ? frameOf(owner->getPlayRange().start) : 0.0;
}

double QVExtendaTimingAPI::outPointOfTimelineForEffect()
{
    if (refusesFrameNumbers("outPointOfTimelineForEffect:"))
        return -1.0;
    if (isHosted()) {
        // The plain container, not the one time converts through.
        RBAnchoredObject* anchored = hostedAnchoredObject();
        RBAnchoredObject* container = anchored ? anchored->container() : nullptr;
        if (!container)
            return 0.0;
        // Hosted, this is the container's end itself, not the start of its last frame: an end at 4
        // s on a 1/25 s grid gives 100. The stand-alone path below steps back one frame.
        return std::trunc(samplesIn(container->clippedRange().getEnd(), sampleDurationOf(container)));
    }
    QVScene* owner = scene();
    if (!owner)
        return 0.0;
    return frameOf(owner->getPlayRange().getLast(owner->getSettings().getFrameDuration()));
}

double QVExtendaTimingAPI::timelineDurationForEffect()
{
    if (refusesFrameNumbers("timelineDurationForEffect:"))
        return -1.0;
    QVScene* owner = scene();
    return owner ? frameOf(owner->getPlayRange().duration) : 0.0;
}

// A plug-in that is no filter gets 0 even when hosted, because that test comes first.
// timelineFxTime tests for hosting first and so hands such a plug-in its time back unchanged.
double QVExtendaTimingAPI::timelineTimeFromInputTime(double time)
{
    if (refusesFrameNumbers("timelineTimeFromInputTime:forFilter:"))
        return -1.0;
    if (!isFilter())
        return 0.0;
    if (isHosted())
        return time;
    QVSceneNode* node = effectNode();
    FxTime t;
    t.frame = time;
    return node ? frameOf(node->localToGlobalTime(mediaTime(t))) : 0.0;
}

// Makes no filter test, unlike the opposite conversion. Hosted, or without a node, the time comes
// back unchanged.
double QVExtendaTimingAPI::inputTimeFromTimelineTime(double time)
{
    if (refusesFrameNumbers("inputTimeForFilter:fromTimelineTime:"))
        return -1.0;
    if (isHosted())
        return time;
    QVSceneNode* node = effectNode();
    FxTime t;
    t.frame = time;
    return node ? frameOf(node->globalToLocalTime(mediaTime(t))) : time;
}

// Image time counts from the start of the source's extent, so that start is added: for a source
// starting at frame 30, image frame 10 is timeline frame 40. imageTimeFromTimelineTime subtracts
// it again. Without a source both return the time as given.
double QVExtendaTimingAPI::timelineTimeFromImageTime(double time, std::uint32_t parmId)
{
    if (refusesFrameNumbers("timelineTimeFromImageTime:forParmId:forEffect:"))
        return -1.0;
    KWTimeRange extent;
    if (!imageSourceExtent(parmId, extent))
        return time;
    FxTime t;
    t.frame = time;
    return frameOf(CMTimeAdd(mediaTime(t), extent.start));
}

double QVExtendaTimingAPI::imageTimeFromTimelineTime(std::uint32_t parmId, double time)
{
    if (refusesFrameNumbers("imageTimeForParmId:forEffect:fromTimelineTime:"))
        return -1.0;
    KWTimeRange extent;
    if (!imageSourceExtent(parmId, extent))
        return time;
    FxTime t;
    t.frame = time;
    return frameOf(CMTimeSubtract(mediaTime(t), extent.start));
}

// --- Rate and field order --------------------------------------------------------------------

namespace {
struct Rate {
    std::uint64_t numerator;
    std::uint64_t denominator;
};

// Numerator and denominator must come from the same branch to form a rate, so both public getters
// go through here and each takes one half.
Rate timelineRate(const QVExtendaTimingAPI& api)
{
    if (api.isHosted()) {
        RBSequence* sequence = api._plexaEffectSequence();
        const RBVideoProperties* properties = sequence ? sequence->videoProps() : nullptr;
        if (!properties)
            return {2400, 100};
        const CMTime& frame = properties->frameDuration;
        // A rate is the inverse of a frame duration, hence the swap: a duration of 1001/30000 s
        // gives 30000 over 1001.
        return {static_cast<std::uint64_t>(frame.timescale), static_cast<std::uint64_t>(frame.value)};
    }
    const QVSceneSettings* settings = api.sceneSettings();
    const double rate = settings ? settings->frameRate : 30.0;
    const bool ntsc = settings && settings->ntsc;
    // With the NTSC flag a scene rate of 30 gives 30000/1001, about 29.97. Without it, 25 gives
    // 15000/600, and the cast drops whatever is finer than 1/600 of a frame per second. No
    // settings means 30, so 18000/600.
    if (ntsc)
        return {static_cast<std::uint64_t>(std::ceil(rate * 1000.0)), 1001};
    return {static_cast<std::uint64_t>(rate * 600.0), 600};
}

// Reads the dominance at time zero and uses it for the whole footage. Only 1 and 2 pass through;
// other values become 0.
std::uint32_t fieldOrderOf(const QVFootage& footage)
{
    const std::int32_t dominance = footage.getFieldDominance(kCMTimeZero);
    return dominance == 1 || dominance == 2 ? static_cast<std::uint32_t>(dominance) : 0u;
}
} // namespace

std::uint64_t QVExtendaTimingAPI::timelineFpsNumeratorForEffect()
{
    return timelineRate(*this).numerator;
}

std::uint64_t QVExtendaTimingAPI::timelineFpsDenominatorForEffect()
{
    return timelineRate(*this).denominator;
}

std::uint32_t QVExtendaTimingAPI::fieldOrderForInputToFilter()
{
    if (!isFilter())
        return 0;
    auto* element = dynamic_cast<QVImageElement*>(effectNode());
    QVFootage* footage = element ? element->getFootage() : nullptr;
    return footage ? fieldOrderOf(*footage) : 0;
}

// Answers only when the parameter's node is itself footage. fieldOrderForInputToFilter instead
// starts from an image element and asks it for its footage.
std::uint32_t QVExtendaTimingAPI::fieldOrderForImageParm(std::uint32_t parmId)
{
    if (!_plugin)
        return 0;
    auto* reference = dynamic_cast<QVChanElementOrFootageRef*>(_plugin->getParameterHandler().channelWithID(parmId));
    QVImageNode* image = reference ? reference->getImageNode() : nullptr;
    auto* footage = dynamic_cast<QVFootage*>(image);
    return footage ? fieldOrderOf(*footage) : 0;
}

// --- FxTime forms ----------------------------------------------------------------------------

void QVExtendaTimingAPI::frameDuration(FxTime* duration)
{
    if (!duration)
        return;
    if (!rational()) {
        duration->frame = 1.0;
        return;
    }
    if (isHosted()) {
        // Hosted, the frame duration is that of the object the effect is applied to, and zero when
        // it has no video properties.
        writeRaw(sampleDurationOf(hostedAnchoredObject()), duration);
        return;
    }
    const QVSceneSettings* settings = sceneSettings();
    writeRaw(settings ? settings->getFrameDuration() : kCMTimeZero, duration);
}

void QVExtendaTimingAPI::sampleDuration(FxTime* duration)
{
    if (!duration)
        return;
    const QVSceneSettings* settings = sceneSettings();
    // With field rendering on, a frame holds two samples: the frame form gives 0.5 and a frame
    // duration of 1/25 s becomes 1/50 s. The scene's settings decide this, hosted or not.
    const bool fields = settings && settings->fieldRenderingMode != 0;
    if (!rational()) {
        duration->frame = fields ? 0.5 : 1.0;
        return;
    }
    CMTime d = settings ? settings->getFrameDuration() : kCMTimeZero;
    if (fields)
        d = CMTimeMultiplyByRatio(d, 1, 2);
    writeRaw(d, duration);
}

void QVExtendaTimingAPI::startFxTimeForEffect(FxTime* time)
{
    if (!time)
        return;
    if (!rational())
        time->frame = startTimeForEffect();
    else if (isHosted())
        deliver(effectExtent().start, time);
    else
        writeRaw(effectExtent().start, time);
}

void QVExtendaTimingAPI::durationFxTimeForEffect(FxTime* time)
{
    if (!time)
        return;
    if (!rational()) {
        time->frame = durationForEffect();
        return;
    }
    const KWTimeRange extent = effectExtent();
    if (RBPlexaEffect* effect = _plugin ? _plugin->getPlexaEffect() : nullptr) {
        // Both ends are mapped to component time before subtracting, so an offset cancels. If the
        // mapping added 10 s, an extent from 2 s to 5 s would become 12 s to 15 s and still last 3
        // s, whereas mapping the duration directly would give 13 s.
        writeRaw(CMTimeSubtract(effect->componentTimeFromPlexaTime(extent.getEnd()),
                                effect->componentTimeFromPlexaTime(extent.start)),
                 time);
        return;
    }
    writeRaw(extent.duration, time);
}

// Needs no null test for `time`, since deliver makes it. Hosted, the start comes from the object's
// clipped range, for frame-time plug-ins too, while startTimeOfInputToFilter reads the effect's
// extent.
void QVExtendaTimingAPI::startFxTimeOfInputToFilter(FxTime* time)
{
    if (isHosted()) {
        RBAnchoredObject* anchored = hostedAnchoredObject();
        deliver(anchored ? anchored->clippedRange().start : kCMTimeZero, time);
        return;
    }
    deliver(effectExtent().start, time);
}

void QVExtendaTimingAPI::durationFxTimeOfInputToFilter(FxTime* time)
{
    if (!time)
        return;
    if (!rational())
        time->frame = durationOfInputToFilter();
    else
        writeRaw(isHosted() ? hostedInputRange().duration : effectExtent().duration, time);
}

// Leaves `time` untouched when the parameter has no source extent, so the caller's earlier value
// remains.
void QVExtendaTimingAPI::startFxTime(FxTime* time, std::uint32_t parmId)
{
    KWTimeRange extent;
    if (imageSourceExtent(parmId, extent))
        deliver(extent.start, time);
}

// On rational time, an empty drop zone or a reference without an image node stores the invalid
// time. A parameter that is no reference, or an image that leads to no scene node, leaves `time`
// as it was.
void QVExtendaTimingAPI::durationFxTime(FxTime* time, std::uint32_t parmId)
{
    if (!time)
        return;
    if (!rational()) {
        time->frame = durationOfImageParm(parmId);
        return;
    }
    std::optional<KWTimeRange> dropZone;
    if (isHosted() && hostedDropZoneRange(parmId, dropZone)) {
        writeRaw(dropZone ? dropZone->duration : kCMTimeInvalid, time);
        return;
    }
    auto* reference =
        _plugin ? dynamic_cast<QVChanElementOrFootageRef*>(_plugin->getParameterHandler().channelWithID(parmId))
                : nullptr;
    if (!reference)
        return;
    if (!reference->getImageNode()) {
        writeRaw(kCMTimeInvalid, time);
        return;
    }
    KWTimeRange extent;
    if (imageSourceExtent(parmId, extent))
        writeRaw(CMTimeSubtract(extent.getEnd(), extent.start), time);
}

void QVExtendaTimingAPI::inPointFxTimeOfTimelineForEffect(FxTime* time)
{
    if (isHosted()) {
        // Written raw so that a hosted plug-in reads exactly zero; deliver would map zero to
        // component time.
        writeRaw(kCMTimeZero, time);
        return;
    }
    QVScene* owner = scene();
    deliver(owner ? owner->getPlayRange().start : kCMTimeZero, time);
}

void QVExtendaTimingAPI::outPointFxTimeOfTimelineForEffect(FxTime* time)
{
    if (!time)
        return;
    if (!rational()) {
        time->frame = outPointOfTimelineForEffect();
        return;
    }
    if (isHosted()) {
        RBAnchoredObject* anchored = hostedAnchoredObject();
        RBAnchoredObject* container = anchored ? anchored->container() : nullptr;
        writeRaw(container ? container->clippedRange().getEnd() : kCMTimeZero, time);
        return;
    }
    QVScene* owner = scene();
    writeRaw(owner ? owner->getPlayRange().getEnd() : kCMTimeZero, time);
}

void QVExtendaTimingAPI::timelineFxTime(FxTime* timelineTime, FxTime inputTime)
{
    if (isHosted()) {
        copyFxTime(inputTime, timelineTime);
        return;
    }
    QVSceneNode* node = effectNode();
    if (!isFilter() || !node) {
        // zeroTime may point at the shared constant, so its value is copied into the caller's time
        // rather than assigned to it.
        copyFxTime(zeroTime(), timelineTime);
        return;
    }
    deliver(node->localToGlobalTime(mediaTime(inputTime)), timelineTime);
}

void QVExtendaTimingAPI::inputFxTime(FxTime* inputTime, FxTime timelineTime)
{
    QVSceneNode* node = effectNode();
    if (isHosted() || !node) {
        copyFxTime(timelineTime, inputTime);
        return;
    }
    deliver(node->globalToLocalTime(mediaTime(timelineTime)), inputTime);
}

void QVExtendaTimingAPI::timelineFxTimeFromImageTime(FxTime* timelineTime, FxTime imageTime, std::uint32_t parmId)
{
    KWTimeRange extent;
    if (!imageSourceExtent(parmId, extent)) {
        copyFxTime(imageTime, timelineTime);
        return;
    }
    deliver(CMTimeAdd(mediaTime(imageTime), extent.start), timelineTime);
}

// Inverse of timelineFxTimeFromImageTime; keep the two in step so that a time converted there and
// back is unchanged. Without a source extent both copy the time as it is.
void QVExtendaTimingAPI::imageFxTime(FxTime* imageTime, std::uint32_t parmId, FxTime timelineTime)
{
    KWTimeRange extent;
    if (!imageSourceExtent(parmId, extent)) {
        copyFxTime(timelineTime, imageTime);
        return;
    }
    deliver(CMTimeSubtract(mediaTime(timelineTime), extent.start), imageTime);
}
