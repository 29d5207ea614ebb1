// The image element's playback calls: preroll, rate changes and frame
// tokens reach the footage for the media times the element's retiming reads.

#include <Talvex/CompositorObject/QVImageElement.h>

#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <footloom/FLClip.h>
#include <footloom/FLFrameRequest.h>


#include <memory>
#include <vector>

namespace {

/// The render parameters the footage is asked with, and the request copy
/// filled for it (calculateFrameRequestSettings); with `clipTime` their time
/// is the media time of the element's time at the render time, as the
/// clip's preroll and rate calls read it, else the element's footage time
/// (prerollEnd and the token calls, whose lists carry the media times).
QVRenderParams ietFootageParams(const QVImageElement& element, QVFootage& footage, const QVRenderParams& params,
                                FLFrameRequest& copy, bool clipTime = true)
{
    // calculateFrameRequestSettings hands back a heap object through this pointer, and this
    // function becomes its owner.
    QVRenderParams* made = nullptr;
    float width = 0.0f, height = 0.0f;
    element.calculateFrameRequestSettings(params, footage, made, copy, width, height);
    // Takes ownership at once, so the parameters are freed on every way out. The dereference below
    // relies on the call above having set the pointer.
    const std::unique_ptr<QVRenderParams> owned(made);
    // The result is a copy by value, so it outlives the owned object and the caller's params stay
    // untouched.
    QVRenderParams adjusted = *owned;
    if (clipTime) {
        CMTime mediaTime = kCMTimeZero;
        footage.getFootageTime(adjusted.getTime(), mediaTime);
        adjusted.setTime(mediaTime);
        // The time has just changed, so hashes held from before the change are dropped with it.
        adjusted.clearHashes();
    }
    return adjusted;
}

} // namespace

// The base class runs first, even when there is no footage; its result is ignored, and 0 is
// returned whenever the footage is not asked.
std::int64_t QVImageElement::prerollBegin(const QVRenderParams& params, FLFrameRequest& request, double rate,
                                          RBPrerollSync* sync)
{
    QVElement::prerollBegin(params, request, rate, sync);
    QVFootage* footage = getFootage();
    // A zone showing a clip of the host leaves the reading to the host.
    if (!footage || hasSourceObjectForTime(params.getTime()))
        return 0;
    // Copied after the base call, so the copy carries whatever that call left in the request,
    // while the settings filled in for the footage don't leak back to the caller.
    FLFrameRequest copy = request;
    QVRenderParams adjusted = ietFootageParams(*this, *footage, params, copy);
    return footage->prerollBegin(adjusted, copy, rate, sync);
}

std::int64_t QVImageElement::prerollEnd(const QVRenderParams& params, FLFrameRequest& request)
{
    QVElement::prerollEnd(params, request);
    QVFootage* footage = getFootage();
    // The host test uses the element's own render time from params, before any adjustment for the
    // footage.
    if (!footage || hasSourceObjectForTime(params.getTime()))
        return 0;
    FLFrameRequest copy = request;
    // Passing false keeps the time that calculateFrameRequestSettings set, with no second mapping
    // through getFootageTime.
    QVRenderParams adjusted = ietFootageParams(*this, *footage, params, copy, false);
    return footage->prerollEnd(adjusted, copy);
}

std::int64_t QVImageElement::setRate(const QVRenderParams& params, FLFrameRequest& request, double rate)
{
    QVElement::setRate(params, request, rate);
    QVFootage* footage = getFootage();
    if (!footage || hasSourceObjectForTime(params.getTime()))
        return 0;
    FLFrameRequest copy = request;
    QVRenderParams adjusted = ietFootageParams(*this, *footage, params, copy);
    return footage->setRate(adjusted, copy, rate);
}

// Rewrites each entry's list of times in place and keeps the entry's first member, so callers pass
// a copy of their own requests.
void QVImageElement::remapTokens(const QVRenderParams& params, QVTokenRequestList& requests) const
{
    QVFootage* footage = getFootage();
    if (!footage)
        return;
    // With frame blending off the mode is 0 whatever the retime sampling says, which gives one
    // media time per requested time.
    const int mode = params.getShowFrameBlending() ? getRetimeSamplingValue() : 0;
    // Modes above 3 leave the lists exactly as they came.
    if (mode > 3)
        return;
    for (QVTokenRequest& entry : requests) {
        // Collected in a separate vector because the loop below is still reading entry.second; the
        // swap comes after it.
        std::vector<CMTime> times;
        for (const CMTime& t : entry.second) {
            if (mode == 0) {
                CMTime mediaTime = kCMTimeZero;
                footage->getFootageTime(globalToFootageTime(t), mediaTime);
                times.push_back(mediaTime);
            } else if (mode == 2) {
                // One requested time becomes as many times as getMotionBlurTimes returns samples,
                // so the list can grow or shrink here.
                std::vector<MotionBlurSample> samples;
                getMotionBlurTimes(samples, t, params.getMotionBlurSamples(), params.getMotionBlurDuration(),
                                   params.getShowMotionBlur());
                for (const MotionBlurSample& sample : samples)
                    times.push_back(sample.time);
            } else {
                // The remaining modes, such as 1 and 3, blend two source frames: t0 and t1, with w
                // as the weight between them.
                CMTime t0 = kCMTimeZero, t1 = kCMTimeZero;
                double w = 0.0;
                GetBlendingParams(*footage, globalToFootageTime(t), t0, t1, w);
                times.push_back(t0);
                // A weight within 1e-7 of zero needs only t0. Three requested times with w at 0.5
                // give six entries, and with w at 0 they give three.
                if (!(w > -1e-7 && w < 1e-7))
                    times.push_back(t1);
            }
        }
        entry.second = std::move(times);
    }
}

std::int64_t QVImageElement::hintTokensWillImage(const QVRenderParams& params, const QVTokenRequestList& requests,
                                                 FLFrameRequest& request)
{
    QVElement::hintTokensWillImage(params, requests, request);
    QVFootage* footage = getFootage();
    if (!footage)
        return 0;
    FLFrameRequest copy = request;
    QVRenderParams adjusted = ietFootageParams(*this, *footage, params, copy, false);
    // The requests are const and the base class has already seen them in element times; only this
    // copy is turned into media times.
    QVTokenRequestList remapped = requests;
    remapTokens(adjusted, remapped);
    return footage->hintTokensWillImage(adjusted, remapped, copy);
}

std::int64_t QVImageElement::getTokensImage(const QVRenderParams& params, const QVTokenRequestList& requests,
                                            FLFrameRequest& request)
{
    QVElement::getTokensImage(params, requests, request);
    QVFootage* footage = getFootage();
    // Unlike the hint call, this one also needs the footage to have a clip, and otherwise returns
    // 0 before any parameters are built.
    if (!footage || !footage->getClip())
        return 0;
    FLFrameRequest copy = request;
    QVRenderParams adjusted = ietFootageParams(*this, *footage, params, copy, false);
    QVTokenRequestList remapped = requests;
    remapTokens(adjusted, remapped);
    return footage->getTokensImage(adjusted, remapped, copy);
}

std::int64_t QVImageElement::scheduleTokens(const QVRenderParams& params, const QVTokenRequestList& requests,
                                            FLFrameRequest& request, QVScheduleTokenList* tokens)
{
    QVElement::scheduleTokens(params, requests, request, tokens);
    // The host is offered the original, unmapped requests first. Any answer but kFootageRoad ends
    // the call with 0, so the footage adds no tokens of its own for them.
    if (scheduleHostTokens(params, requests, request, tokens) != HostSchedule::kFootageRoad)
        return 0;
    QVFootage* footage = getFootage();
    if (!footage)
        return 0;
    FLFrameRequest copy = request;
    QVRenderParams adjusted = ietFootageParams(*this, *footage, params, copy, false);
    QVTokenRequestList remapped = requests;
    remapTokens(adjusted, remapped);
    // The base class, the host step and the footage are all given the same token list.
    return footage->scheduleTokens(adjusted, remapped, copy, tokens);
}

void QVImageElement::pruneTokensAtTime(const CMTime& time, const char* reason)
{
    QVElement::pruneTokensAtTime(time, reason);
    if (QVFootage* footage = getFootage())
        footage->pruneTokensAtTime(time, reason);
}

void QVImageElement::pruneTokensExceptAtTime(const CMTime& time, const char* reason)
{
    QVElement::pruneTokensExceptAtTime(time, reason);
    if (QVFootage* footage = getFootage())
        footage->pruneTokensExceptAtTime(time, reason);
}

// The base class prunes its own tokens whether or not the element has footage.
void QVImageElement::pruneAllTokens(const char* reason)
{
    QVElement::pruneAllTokens(reason);
    if (QVFootage* footage = getFootage())
        footage->pruneAllTokens(reason);
}
