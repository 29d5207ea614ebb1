#pragma once

// A plug-in's questions about time: where its effect, its input and its
// image parameters start and how long they last, the timeline's rate, in
// and out points, conversions between input, image and timeline times,
// field order, frame and sample durations. Stand-alone the answers come
// from the scene; hosted inside the editing application (the instance has
// a hosted effect) many come from the application's timeline objects, and
// the rate falls back to 2400/100 where it shows none.

#include <Talvex/Effects/FxFilter/QVExtendaAPIObject.h>

#include <cmtime/CMTime.h>
#include <cmtime/KWTimeRange.h>

#include <optional>
#include <string>

class QVExtendaSharedBase;
class RBAnchoredObject;
class RBSequence;
class QVScene;
class QVSceneNode;
class QVSceneSettings;

class QV_EXPORT QVExtendaTimingAPI : public QVExtendaAPIObject, public FxTimingAPI, public FxTimingAPI_v2,
                                     public FxTimingAPI_v3 {
public:
    explicit QVExtendaTimingAPI(QVExtendaSharedBase* plugin = nullptr) : _plugin(plugin) {}
    void* interfaceForProtocol(const char* name) override
    {
        return qvExtendaInterface<FxTimingAPI, FxTimingAPI_v2, FxTimingAPI_v3>(this, name);
    }
    /// The first protocol, whatever the version.
    bool conformsToProtocol(const char* name, unsigned) const override { return qvExtendaSpeaks<FxTimingAPI>(name); }

    // --- Helpers ---
    /// Delivers an FxTime result: for a plug-in on rational time the CMTime
    /// `from` points at is copied into the one `to` points at; otherwise the
    /// value itself.
    void copyFxTime(FxTime from, FxTime* to) const;
    /// -1 (frame time) or the invalid time; 0 or the zero time.
    FxTime invalidTime() const;
    FxTime zeroTime() const;
    QVScene* scene() const;
    const QVSceneSettings* sceneSettings() const;
    bool isHosted() const;
    /// The editing application's sequence the hosted effect lies in; null,
    /// after logging that it found none, when the effect stack's object has
    /// no sequence, and (without a log) when not hosted.
    RBSequence* _plexaEffectSequence() const;

    // --- Frame numbers ---
    double startTimeForEffect() override;
    double durationForEffect() override;
    double startTimeOfInputToFilter() override;
    double durationOfInputToFilter() override;
    double startTimeOfImageParm(std::uint32_t parmId) override;
    double durationOfImageParm(std::uint32_t parmId) override;
    double inPointOfTimelineForEffect() override;
    /// The start of the play range's last frame.
    double outPointOfTimelineForEffect() override;
    double timelineDurationForEffect();
    double timelineTimeFromInputTime(double time) override;
    double inputTimeFromTimelineTime(double time) override;
    double timelineTimeFromImageTime(double time, std::uint32_t parmId) override;
    double imageTimeFromTimelineTime(std::uint32_t parmId, double time) override;
    double startTimeOfInputAToTransition() override { return -1.0; }
    double startTimeOfInputBToTransition() override { return -1.0; }
    double durationOfInputAToTransition() override { return -1.0; }
    double durationOfInputBToTransition() override { return -1.0; }
    double timelineTimeFromInputATime(double) override { return -1.0; }
    double timelineTimeFromInputBTime(double) override { return -1.0; }
    double inputATimeForTransition(double) override { return -1.0; }
    double inputBTimeForTransition(double) override { return -1.0; }
    double transitionTimeFractionAtTime(double) override { return 0.0; }

    /// Hosted: the sequence's frame duration as timescale / value, 2400/100
    /// without one. Stand-alone, from the scene's rate r: NTSC gives
    /// ceil(r·1000)/1001, otherwise r·600/600.
    std::uint64_t timelineFpsNumeratorForEffect() override;
    std::uint64_t timelineFpsDenominatorForEffect() override;
    std::uint32_t fieldOrderForInputToFilter() override;
    std::uint32_t fieldOrderForImageParm(std::uint32_t parmId) override;
    std::uint32_t fieldOrderForInputAToTransition() override { return 0; }
    std::uint32_t fieldOrderForInputBToTransition() override { return 0; }

    // --- FxTime forms ---
    void frameDuration(FxTime* duration) override;
    void sampleDuration(FxTime* duration) override;
    void startFxTimeForEffect(FxTime* time) override;
    void durationFxTimeForEffect(FxTime* time) override;
    void startFxTimeOfInputToFilter(FxTime* time) override;
    void durationFxTimeOfInputToFilter(FxTime* time) override;
    void startFxTime(FxTime* time, std::uint32_t parmId) override;
    void durationFxTime(FxTime* time, std::uint32_t parmId) override;
    void inPointFxTimeOfTimelineForEffect(FxTime* time) override;
    /// The play range's end itself: one frame later than the frame-number
    /// form.
    void outPointFxTimeOfTimelineForEffect(FxTime* time) override;
    void timelineFxTime(FxTime* timelineTime, FxTime inputTime) override;
    void inputFxTime(FxTime* inputTime, FxTime timelineTime) override;
    void timelineFxTimeFromImageTime(FxTime* timelineTime, FxTime imageTime, std::uint32_t parmId) override;
    void imageFxTime(FxTime* imageTime, std::uint32_t parmId, FxTime timelineTime) override;
    /// No transitions here: the conversions store the invalid time itself
    /// (for a plug-in on rational time the time then refers to the shared
    /// invalid time), the start and duration forms write nothing.
    void startFxTimeOfInputAToTransition(FxTime*) override {}
    void startFxTimeOfInputBToTransition(FxTime*) override {}
    void durationFxTimeOfInputAToTransition(FxTime*) override {}
    void durationFxTimeOfInputBToTransition(FxTime*) override {}
    void timelineFxTimeFromInputATime(FxTime* timelineTime, FxTime) override { storeInvalid(timelineTime); }
    void timelineFxTimeFromInputBTime(FxTime* timelineTime, FxTime) override { storeInvalid(timelineTime); }
    void inputAFxTime(FxTime* inputTime, FxTime) override { storeInvalid(inputTime); }
    void inputBFxTime(FxTime* inputTime, FxTime) override { storeInvalid(inputTime); }

private:
    void storeInvalid(FxTime* out) const
    {
        if (out)
            *out = invalidTime();
    }
    /// True, after logging that the plug-in asked a frame-number question,
    /// for a plug-in on rational time.
    bool refusesFrameNumbers(const char* method) const;
    bool rational() const;
    double frameOf(const CMTime& t) const;
    CMTime mediaTime(FxTime t) const;
    /// Writes `t` as the plug-in's time into `out`.
    void deliver(const CMTime& t, FxTime* out) const;
    /// Unconverted: the CMTime itself for a plug-in on rational time (a
    /// frame-time plug-in gets the frame number).
    void writeRaw(const CMTime& t, FxTime* out) const;
    /// The effect's own node (a generator) or the node a filter is applied to.
    QVSceneNode* effectNode() const;
    bool isFilter() const;
    KWTimeRange effectExtent() const;
    /// The scene node of image parameter `parmId`'s reference; false when
    /// the parameter is no element-or-footage reference with an image node
    /// that reports a scene node.
    bool imageSourceExtent(std::uint32_t parmId, KWTimeRange& extent) const;
    /// The timeline object the hosted effect's stack is applied to (null
    /// when not hosted or none), and its container for time conversion.
    RBAnchoredObject* hostedAnchoredObject() const;
    RBAnchoredObject* hostedContainer() const;
    /// Hosted: the range of the input (the object's range in its container
    /// with its transitions, else its untimed unclipped range) and the
    /// sample duration of the grid it lies on (zero without properties).
    KWTimeRange hostedInputRange() const;
    CMTime hostedInputSampleDuration() const;
    /// Hosted: the range of the timeline object that fills a background
    /// drop zone of image parameter `parmId`; false when the parameter's
    /// node is no background drop zone. `range` is unset when the drop zone
    /// holds no object.
    bool hostedDropZoneRange(std::uint32_t parmId, std::optional<KWTimeRange>& range) const;

    QVExtendaSharedBase* _plugin;
};
