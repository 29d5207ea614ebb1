#pragma once

// What a plug-in asks the host while it renders, about its lights, its
// times, the colour gamut and the keyframes of its parameters, written
// down as numbers under names (an error's description as a name of its
// own). The out-of-process test
// plug-in asks these questions in its process; the tests ask the same of
// the host's own objects and compare.

#include <extenda/FxAPI.h>
#include <extenda/FxPlugIn.h>

#include <cstdint>
#include <map>
#include <string>

namespace renderquestions {

using Answers = std::map<std::string, double>;

/// One light query; `form` 1 is the frame-number method, 2 the FxTime one.
/// The record starts with marks that show what the host left.
inline void askLight(const ADNAPIAccessing* apis, const std::string& prefix, int form, std::uint32_t index,
                     std::uint64_t timeKind, FxTime t, Answers& answers)
{
    auto* v1 = fxAPI<FxLightingAPI>(apis);
    auto* v2 = fxAPI<FxLightingAPI_v2>(apis);
    FxLightInfo light;
    light.timeKind = timeKind;
    light.time.frame = -123.0;
    light.kind = 77;
    light.castsShadows = true;
    FxError error{};
    bool ok = false;
    if (form == 1 && v1)
        ok = v1->lightInfo(&light, index, t.frame, &error);
    else if (form == 2 && v2)
        ok = v2->lightInfoAtFxTime(&light, index, t, &error);
    else
        return;
    answers[prefix + "ok"] = ok ? 1 : 0;
    answers[prefix + "code"] = error.code;
    if (error.description)
        answers[prefix + "description=" + error.description] = 1;
    answers[prefix + "timeKind"] = double(light.timeKind);
    answers[prefix + "time"] = light.time.frame;
    answers[prefix + "kind"] = double(light.kind);
    for (int i = 0; i < 4; ++i)
        answers[prefix + "color" + std::to_string(i)] = light.color[i];
    answers[prefix + "intensity"] = light.intensity;
    for (int i = 0; i < 3; ++i)
        answers[prefix + "attenuation" + std::to_string(i)] = light.attenuation[i];
    answers[prefix + "shadows"] = light.castsShadows ? 1 : 0;
    answers[prefix + "spotAngle"] = light.spotAngle;
    answers[prefix + "spotPenumbra"] = light.spotPenumbra;
    const FxPoint3D* points[2] = {&light.position, &light.direction};
    const char* names[2] = {"position", "direction"};
    for (int p = 0; p < 2; ++p) {
        answers[prefix + names[p] + "X"] = points[p]->x;
        answers[prefix + names[p] + "Y"] = points[p]->y;
        answers[prefix + names[p] + "Z"] = points[p]->z;
    }
}

/// Every light in both forms and three time kinds (0, which the host
/// makes 2, then 1 and 2), and one index past the end, at a quarter frame
/// after the render's.
inline void askLights(const ADNAPIAccessing* apis, FxTime renderTime, Answers& answers)
{
    auto* v1 = fxAPI<FxLightingAPI>(apis);
    auto* v2 = fxAPI<FxLightingAPI_v2>(apis);
    const std::uint32_t count = v1 ? v1->numberOfLightsAtTime(renderTime.frame) : 0;
    answers["lights"] = count;
    if (v2)
        answers["lights2"] = v2->numberOfLightsAtFxTime(renderTime);
    FxTime t;
    t.frame = renderTime.frame + 0.25;
    for (std::uint32_t index = 0; index <= count; ++index)
        for (int form = 1; form <= 2; ++form)
            for (std::uint64_t kind : {0, 1, 2})
                askLight(apis,
                         "light" + std::to_string(index) + "." + std::to_string(form) + "." + std::to_string(kind) +
                             ".",
                         form, index, kind, t, answers);
}

/// The rate, and every time of the FxTime generation, into an FxTime that
/// holds a mark the host overwrites (or leaves where it writes nothing:
/// image parameter 77 does not exist).
inline void askTimes(const ADNAPIAccessing* apis, Answers& answers)
{
    if (auto* timing = fxAPI<FxTimingAPI>(apis)) {
        answers["timing.fpsNumerator"] = double(timing->timelineFpsNumeratorForEffect());
        answers["timing.fpsDenominator"] = double(timing->timelineFpsDenominatorForEffect());
    }
    auto* v3 = fxAPI<FxTimingAPI_v3>(apis);
    if (!v3)
        return;
    auto answer = [&](const char* name, auto&& ask) {
        FxTime out;
        out.frame = -999.0;
        ask(&out);
        answers[std::string("timing.") + name] = out.frame;
    };
    FxTime three, seven;
    three.frame = 3.0;
    seven.frame = 7.0;
    answer("frameDuration", [&](FxTime* o) { v3->frameDuration(o); });
    answer("sampleDuration", [&](FxTime* o) { v3->sampleDuration(o); });
    answer("startForEffect", [&](FxTime* o) { v3->startFxTimeForEffect(o); });
    answer("durationForEffect", [&](FxTime* o) { v3->durationFxTimeForEffect(o); });
    answer("startOfInput", [&](FxTime* o) { v3->startFxTimeOfInputToFilter(o); });
    answer("durationOfInput", [&](FxTime* o) { v3->durationFxTimeOfInputToFilter(o); });
    answer("startOfImage77", [&](FxTime* o) { v3->startFxTime(o, 77); });
    answer("durationOfImage77", [&](FxTime* o) { v3->durationFxTime(o, 77); });
    answer("inPoint", [&](FxTime* o) { v3->inPointFxTimeOfTimelineForEffect(o); });
    answer("outPoint", [&](FxTime* o) { v3->outPointFxTimeOfTimelineForEffect(o); });
    answer("timelineFromInput3", [&](FxTime* o) { v3->timelineFxTime(o, three); });
    answer("inputFromTimeline7", [&](FxTime* o) { v3->inputFxTime(o, seven); });
    answer("timelineFromImage3", [&](FxTime* o) { v3->timelineFxTimeFromImageTime(o, three, 77); });
    answer("imageFromTimeline7", [&](FxTime* o) { v3->imageFxTime(o, 77, seven); });
    answer("inputBFromTimeline7", [&](FxTime* o) { v3->inputBFxTime(o, seven); });
    answer("startOfInputA", [&](FxTime* o) { v3->startFxTimeOfInputAToTransition(o); });
}

/// Both colour matrices, entry by entry, and the primaries.
inline void askGamut(const ADNAPIAccessing* apis, Answers& answers)
{
    auto* gamut = fxAPI<FxColorGamutAPI>(apis);
    if (!gamut)
        return;
    FxTime t;
    t.frame = 0.0;
    const FxMatrix44 toYCbCr = gamut->colorMatrixFromDesiredRGBToYCbCrAtTime(t);
    const FxMatrix44 toRGB = gamut->colorMatrixFromYCbCrToDesiredRGBAtTime(t);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            answers["gamut.toYCbCr." + std::to_string(r) + std::to_string(c)] = toYCbCr.m[r][c];
            answers["gamut.toRGB." + std::to_string(r) + std::to_string(c)] = toRGB.m[r][c];
        }
    answers["gamut.primaries"] = gamut->colorPrimaries();
}

/// The keyframe queries of one parameter, channel and keyframe index, each
/// into a count or record that starts with marks showing what the host
/// left.
inline void askKeyframe(const ADNAPIAccessing* apis, std::uint32_t parmId, std::uint32_t channel,
                        std::uint32_t index, Answers& answers)
{
    auto* keyframes = fxAPI<FxKeyframeAPI>(apis);
    if (!keyframes)
        return;
    const std::string at = std::to_string(parmId) + "." + std::to_string(channel) + "." + std::to_string(index) + ".";
    auto error = [&](const std::string& prefix, bool ok, const FxError& e) {
        answers[prefix + "ok"] = ok ? 1 : 0;
        answers[prefix + "code"] = e.code;
        if (e.description)
            answers[prefix + "description=" + e.description] = 1;
    };
    FxError e{};
    std::uint64_t count = 99;
    bool ok = keyframes->channelCount(&count, parmId, &e);
    error("keyframe.channels." + at, ok, e);
    answers["keyframe.channels." + at + "count"] = double(count);
    e = FxError{};
    count = 99;
    ok = keyframes->keyframeCount(&count, parmId, channel, &e);
    error("keyframe.keyframes." + at, ok, e);
    answers["keyframe.keyframes." + at + "count"] = double(count);
    e = FxError{};
    FxKeyframeInfo info;
    info.timeKind = 1;
    info.time.frame = -123.0;
    info.value = 42.0;
    info.interpolation = FxKeyframeInfo::kBezier;
    ok = keyframes->keyframeInfo(&info, parmId, channel, index, &e);
    const std::string prefix = "keyframe.info." + at;
    error(prefix, ok, e);
    answers[prefix + "timeKind"] = double(info.timeKind);
    answers[prefix + "time"] = info.time.frame;
    answers[prefix + "value"] = info.value;
    answers[prefix + "interpolation"] = info.interpolation;
    // Null counts, records and errors are taken too.
    answers["keyframe.null." + at + "ok"] = (keyframes->channelCount(nullptr, parmId, nullptr) ? 1 : 0) +
                                            (keyframes->keyframeCount(nullptr, parmId, channel, nullptr) ? 2 : 0) +
                                            (keyframes->keyframeInfo(nullptr, parmId, channel, index, nullptr) ? 4 : 0);
}

/// The keyframe queries of parameters 1 and 77, at the first and a later
/// channel and keyframe.
inline void askKeyframes(const ADNAPIAccessing* apis, Answers& answers)
{
    for (std::uint32_t parmId : {1u, 77u})
        for (std::uint32_t channel : {0u, 3u})
            for (std::uint32_t index : {0u, 5u})
                askKeyframe(apis, parmId, channel, index, answers);
}

inline void askDuringRender(const ADNAPIAccessing* apis, FxTime renderTime, Answers& answers)
{
    askKeyframes(apis, answers);
    askLights(apis, renderTime, answers);
    askTimes(apis, answers);
    askGamut(apis, answers);
}

/// A light asked for outside a render.
inline void askOutsideRender(const ADNAPIAccessing* apis, Answers& answers)
{
    FxTime t;
    t.frame = 0.0;
    askLight(apis, "outside.", 2, 0, 2, t, answers);
}

} // namespace renderquestions
