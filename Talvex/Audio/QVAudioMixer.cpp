/*
 * Plays and renders a scene's audio tracks through the sonavel engine. Each track has a record
 * with its position mapping and an atomically swapped snapshot of curves, flags and a sample
 * reader; the engine's callbacks work from these and not from the scene's objects. start builds
 * tracks, publishes the scrub state and posts ramps before it starts the transport. When the
 * transport of a live mixer stops, a timer on the main loop clears, restarts or loops it.
 * getSampleData drives the same engine offline, one render at a time.
 */
#include <Talvex/Audio/QVAudioMixer.h>

#include <Talvex/Application/QVCPPObserver.h>
#include <Talvex/Application/QVNotificationFlags.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Audio/QVAudioHardwareSettings.h>
#include <Talvex/CompositorObject/QVAudioMasterTrack.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVAudioTrackSampleSource.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Retiming/QVRetimingUtil.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelDecibel.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVCurveData.h>

#include <runtime/MainLoop.h>
#include <sonavel/QXDevice.h>

#include <footloom/FLAudioRequest.h>
#include <footloom/FLClip.h>
#include <kernwell/KWAudioBuffer.h>
#include <kernwell/KWAudioMath.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Ids under which a track's object folder holds these channels. A lookup that finds nothing reads
// as not muted, not soloed and no output bus.
constexpr std::uint32_t kMuteChannelID = 100;
constexpr std::uint32_t kSoloChannelID = 101;
constexpr std::uint32_t kOutputBusChannelID = 108;
constexpr int kParamErr = -50;
/// The limits a time scale from a file is held to.
constexpr double kMinTimeScale = 0.001;
constexpr double kMaxTimeScale = 8.0;

std::atomic<QVAudioMixer::Device>& defaultDevice()
{
    // Starts as NullManual, so a mixer contacts no sound server unless useSoundServer or
    // setDefaultDevice has changed the choice before openOutputDevice makes the mixer's device.
    static std::atomic<QVAudioMixer::Device> device{QVAudioMixer::Device::NullManual};
    return device;
}

/// Whole rate (a timescale) of a sample rate.
CMTimeScale scaleOf(double rate)
{
    // The negated test also sends NaN to 1, so a timescale made here is at least 1. A rate of
    // 48000.5 gives 48000, and the upper limit below keeps the cast in range.
    if (!(rate >= 1.0))
        return 1;
    return static_cast<CMTimeScale>(std::min<double>(std::trunc(rate), kCMTimeMaxTimescale));
}

double heldTimeScale(double scale)
{
    // std::clamp passes NaN through, so values that are not finite become 1 first. A scale of 0 or
    // below comes out as 0.001 and 12 as 8, which keeps the supplier rate computed from it
    // positive.
    if (!std::isfinite(scale))
        return 1.0;
    return std::clamp(scale, kMinTimeScale, kMaxTimeScale);
}

std::int64_t floorDiv(std::int64_t x, std::int64_t y)
{
    // C++ division truncates toward zero, so the quotient is stepped down when the signs differ
    // and a remainder is left. -1 / 100 gives 0 and becomes -1, which makes floorMod(-1, 100) 99:
    // positions before a loop's start still land inside the loop. y must not be 0.
    std::int64_t q = x / y;
    if ((x % y != 0) && ((x < 0) != (y < 0)))
        --q;
    return q;
}

std::int64_t floorMod(std::int64_t x, std::int64_t y) { return x - floorDiv(x, y) * y; }

std::shared_ptr<const QVCurveData> curveOf(const QVChannelBase* channel)
{
    // A null channel, a folder and a channel without a curve all end in null, so callers can pass
    // the result of a lookup untested.
    const auto* c = dynamic_cast<const QVChannel*>(channel);
    return (c && c->getCurve()) ? c->getCurve()->snapshot() : nullptr;
}

double curveValue(const QVAudioMixerCurve& curve, const CMTime& t, double fallback)
{
    return curve.value(t, fallback);
}

/// Frames a sampled channel holds at most (an hour at 290 frames a second).
constexpr std::int64_t kMaxSampledFrames = std::int64_t(1) << 20;

/// The channels of an audio track as the mixer reads them: 1 in mono
/// layout; a footage's only track's own count when below 3; else 2.
std::uint32_t trackChannelCount(QVAudioTrack& track)
{
    if (track.getChannelsLayout() == 1)
        return 1;
    QVFootage* footage = track.getFootage();
    const std::shared_ptr<FLClip> clip = footage ? footage->getClip() : nullptr;
    if (clip && clip->getAudioTrackCount() == 1) {
        const std::uint32_t channels = clip->getAudioChannelCount(0);
        return channels >= 1 && channels < 3 ? channels : 2;
    }
    return 2;
}

std::uint32_t trackOutputBus(QVAudioTrack& track)
{
    // 0 means no bus; n above 0 means the bus that starts at channel n - 1, as createQXTrack asks
    // for it. Negative values are raised to 0, as the unsigned cast would turn them into a huge
    // channel number.
    const auto* c = dynamic_cast<const QVChannel*>(track.getObjectFolder().getChildWithID(kOutputBusChannelID));
    return c ? static_cast<std::uint32_t>(std::max(0, c->getValueAsInt(kCMTimeZero))) : 0u;
}

bool trackFlag(QVAudioTrack& track, std::uint32_t id)
{
    // The flag is the channel's value at time zero; what the channel does later has no effect on
    // it.
    const auto* c = dynamic_cast<const QVChannel*>(track.getObjectFolder().getChildWithID(id));
    return c && c->getValueAsDouble(kCMTimeZero) != 0.0;
}

/// The reader of a track's sound: through the track's sample source (the
/// audio cache, the footage's clip), so it keeps no pointer to the track.
/// Live, a miss is silence and the blocks ahead are prefetched.
QVAudioTrackReader makeReader(std::shared_ptr<const QVAudioTrackSampleSource> source)
{
    // The closure owns a share of the source, so a callback that has loaded a snapshot can finish
    // its read after updateSnapshots has put another in its place.
    return [source = std::move(source)](float* dest, std::int64_t start, std::uint32_t count, std::uint32_t channels,
                                        double rate, bool live) -> bool {
        if (!source->read(dest, start, count, channels, rate, live))
            return true;
        if (live)
            (void)source->prefetch(start, channels, rate);
        return true;
    };
}

QVAudioTrack* findTrack(QVScene* scene, std::uint32_t id)
{
    // Records name their track by id and look it up here each time, so a track that has left the
    // scene gives null instead of a dangling pointer. A node of another type gives null too.
    return (scene && id != 0) ? dynamic_cast<QVAudioTrack*>(scene->getNode(id)) : nullptr;
}

// --- Engine callbacks ------------------------------------------------------------------------------

QXStatus TrackExtractData(void* ref, double sampleTime, std::uint32_t channels, std::uint32_t frames, float* buffer)
{
    // Fills one block of a track's sound. The time is cut to a whole sample, moved into the scrub
    // window while scrubbing, turned into a position in the track's media by mapTrackPosition and
    // then handed to the snapshot's reader.
    auto* record = static_cast<QVSupplierData*>(ref);
    const std::size_t total = std::size_t(channels) * frames;
    if (!record || !record->mixer || record->trackID == 0) {
        std::fill_n(buffer, total, 0.0f);
        return kParamErr;
    }
    // The loaded share lasts for the whole call, so a snapshot replaced by another thread
    // meanwhile stays alive until the read is over.
    const std::shared_ptr<const QVAudioMixerTrackSnapshot> snapshot = record->snapshot.load();
    if (!snapshot || !snapshot->reader)
        return kParamErr;
    QVAudioMixer& mixer = *record->mixer;
    const CMTimeScale scale = scaleOf(mixer.getSampleRate());
    CMTime t = CMTimeMake(static_cast<CMTimeValue>(std::trunc(sampleTime)), scale);
    const std::shared_ptr<const QVAudioMixer::ScrubState> scrub = mixer.scrubState();
    const bool scrubbing = scrub && scrub->scrubbing;
    if (scrubbing)
        t = mixer.getSampleTimeForScrub(t, record->timeScale);
    const std::int64_t p = QVAudioMixer::mapTrackPosition(*record, t.value);
    // Silence before the start of the media, or when a window that does not loop has been played.
    // isScrubInvalid stands last because it updates the mixer's tracking of the window: it is
    // asked only for positions that could sound.
    if (scrubbing && (p < 0 || (!scrub->looping && mixer.isScrubInvalid(t)))) {
        std::fill_n(buffer, total, 0.0f);
        return 0;
    }
    snapshot->reader(buffer, p, frames, channels, mixer.getSampleRate(), mixer.isLive());
    return 0;
}

float SupplyTrackLevelRampValues(void* ref, double s)
{
    // Gives the engine a track's level at sample s. Each way of failing, down to a snapshot
    // without a curve, answers 1, so missing data leaves the sound at unity gain instead of muting
    // it.
    auto* record = static_cast<QVSupplierData*>(ref);
    if (!record || !record->mixer || record->trackID == 0)
        return 1.0f;
    const std::shared_ptr<const QVAudioMixerTrackSnapshot> snapshot = record->snapshot.load();
    if (!snapshot)
        return 1.0f;
    QVAudioMixer& mixer = *record->mixer;
    CMTime t = CMTimeMake(static_cast<CMTimeValue>(std::trunc(s)), scaleOf(mixer.getSampleRate()));
    const auto scrub = mixer.scrubState();
    if (scrub && scrub->scrubbing)
        t = mixer.getSampleTimeForScrub(t, record->timeScale);
    // localOffset is zero in timeline playback. Otherwise playback counts from the start of the
    // media, and the offset brings that count to the time the channel is keyed in: with an offset
    // of 4800, sample 0 reads the curve at sample 4800.
    t = CMTimeAdd(t, record->localOffset);
    return static_cast<float>(curveValue(snapshot->level, mixer.toFrames(t), 1.0));
}

float SupplyTrackPanRampValues(void* ref, double s)
{
    auto* record = static_cast<QVSupplierData*>(ref);
    if (!record || !record->mixer || record->trackID == 0)
        return 0.0f;
    const std::shared_ptr<const QVAudioMixerTrackSnapshot> snapshot = record->snapshot.load();
    if (!snapshot)
        return 0.0f;
    CMTime t = CMTimeMake(static_cast<CMTimeValue>(std::trunc(s)), scaleOf(record->mixer->getSampleRate()));
    t = CMTimeAdd(t, record->localOffset);
    // The channel holds percent and the engine takes a fraction: 50 becomes 0.5, and no curve
    // gives 0.
    return static_cast<float>(curveValue(snapshot->pan, record->mixer->toFrames(t), 0.0) / 100.0);
}

float SupplyLevelRampValues(void* ref, double s)
{
    auto* data = static_cast<QVMasterSupplierData*>(ref);
    if (!data || !data->mixer || data->masterID == 0)
        return 1.0f;
    const auto master = data->mixer->masterSnapshot();
    // masterID was stored when the ramp was posted, while publishMaster may since have stored the
    // snapshot of another master track. On a mismatch the level is 1 instead of a value from the
    // wrong curve.
    if (!master || master->objectID != data->masterID)
        return 1.0f;
    CMTime t = CMTimeMake(static_cast<CMTimeValue>(std::trunc(s)), scaleOf(data->mixer->getSampleRate()));
    const auto scrub = data->mixer->scrubState();
    // The master has no time scale of its own, so the scrub window is applied at its full length.
    if (scrub && scrub->scrubbing)
        t = data->mixer->getSampleTimeForScrub(t, 1.0);
    return static_cast<float>(curveValue(master->level, data->mixer->toFrames(t), 1.0));
}

float SupplyPanRampValues(void* ref, double s)
{
    auto* data = static_cast<QVMasterSupplierData*>(ref);
    if (!data || !data->mixer || data->masterID == 0)
        return 0.0f;
    const auto master = data->mixer->masterSnapshot();
    if (!master || master->objectID != data->masterID)
        return 0.0f;
    const CMTime t = CMTimeMake(static_cast<CMTimeValue>(std::trunc(s)), scaleOf(data->mixer->getSampleRate()));
    return static_cast<float>(curveValue(master->pan, data->mixer->toFrames(t), 0.0) / 100.0);
}

void levelObserverProc(void* ref, double, std::uint32_t channels, std::uint32_t frames, const float* const* buffers,
                       std::uint32_t flag)
{
    auto* data = static_cast<QVLevelData*>(ref);
    if (!data || !data->levels || channels == 0 || flag != 0)
        return;
    // The array keeps the size it had when it was made, while the engine reports the channels of
    // the moment; the smaller count keeps the writes inside it.
    for (std::uint32_t c = 0; c < std::min(channels, data->channels); ++c) {
        if (!buffers[c])
            continue;
        // A slot holds the maximum of the latest block, not a running peak. Relaxed order is
        // enough because each value is read on its own.
        data->levels[c].store(KWAudioMathMaxFloat(buffers[c], frames), std::memory_order_relaxed);
    }
}

void stopNotifierProc(void* ref)
{
    if (auto* mixer = static_cast<QVAudioMixer*>(ref))
        mixer->transportStopped();
}

void endPlayRangeNotifierProc(void* ref, double, double, double, double)
{
    if (auto* mixer = static_cast<QVAudioMixer*>(ref))
        mixer->playRangeEnded();
}

/// One handle per callback kind for every mixer (never freed).
QXCallbackRef supplierHandle()
{
    static QXCallbackRef handle = [] {
        QXCallbackRef h = nullptr;
        QXCallbackMakeSupplier(&TrackExtractData, &h);
        return h;
    }();
    return handle;
}

QXCallbackRef valueHandle(QXValueSupplierProc proc)
{
    // All four handles are made on the first call, whichever function is asked for. A function not
    // tested below falls through to the track pan handle, so another supplier needs its own static
    // and its own test here.
    static QXCallbackRef level = [] {
        QXCallbackRef h = nullptr;
        QXCallbackMakeValueSupplier(&SupplyLevelRampValues, &h);
        return h;
    }();
    static QXCallbackRef pan = [] {
        QXCallbackRef h = nullptr;
        QXCallbackMakeValueSupplier(&SupplyPanRampValues, &h);
        return h;
    }();
    static QXCallbackRef trackLevel = [] {
        QXCallbackRef h = nullptr;
        QXCallbackMakeValueSupplier(&SupplyTrackLevelRampValues, &h);
        return h;
    }();
    static QXCallbackRef trackPan = [] {
        QXCallbackRef h = nullptr;
        QXCallbackMakeValueSupplier(&SupplyTrackPanRampValues, &h);
        return h;
    }();
    if (proc == &SupplyLevelRampValues)
        return level;
    if (proc == &SupplyPanRampValues)
        return pan;
    if (proc == &SupplyTrackLevelRampValues)
        return trackLevel;
    return trackPan;
}

} // namespace

QVLevelData::QVLevelData(std::uint32_t count) : channels(count), levels(new std::atomic<float>[count])
{
    // Before C++20 a default-constructed atomic has no defined value, so each slot is set before
    // an observer can be given the array.
    for (std::uint32_t i = 0; i < count; ++i)
        levels[i].store(0.0f);
}

float QVLevelData::level(std::uint32_t channel) const
{
    return channel < channels ? levels[channel].load(std::memory_order_relaxed) : 0.0f;
}

std::int64_t QVAudioMixer::mapTrackPosition(const QVSupplierData& record, std::int64_t t)
{
    // Turns a supplier position into a position in the track's media, both in samples at the
    // supplier's rate. Without a loop this is only the subtraction of the timeline offset, and the
    // result is negative before the track begins.
    std::int64_t p = t - record.timelineOffset.value;
    const std::int64_t length = record.scaledLoopLength.value;
    // A scaled length not above 0 is no loop (nothing to divide by).
    if (record.loopLength.value > 0 && length > 0) {
        const std::int64_t q = t - record.loopStart.value;
        const std::int64_t offset = record.timelineOffset.value, loopStart = record.loopStart.value;
        if (record.endCondition == 1) {
            // Repeat. With offset 0, loopStart 1000 and length 400, t = 2300 gives q = 1300, which
            // wraps to 100, so p = 1100.
            p = floorMod(q, length) - offset + loopStart;
        } else if (record.endCondition == 2) {
            // Back and forth: the first half of each double length runs forward and the second
            // backward. With offset 0, loopStart 1000 and length 400, t = 1900 gives q = 900,
            // which is 100 within 800, so p = 1100. t = 2300 gives 500 within 800, the backward
            // half, with m = 100, so p = 1400 - 100 = 1300.
            const std::int64_t m = floorMod(q, length);
            p = floorMod(q, 2 * length) < length ? m - offset + loopStart : (length - offset + loopStart) - m;
        } else {
            p = q;
        }
    }
    return p;
}

double QVAudioMixerCurve::value(const CMTime& frameTime, double fallback) const
{
    // Sampled frames win over the curve, because they exist only where behaviours change the
    // channel and the bare curve would miss their effect. With neither, the caller's fallback is
    // the answer.
    if (frames && !frames->empty()) {
        const CMTime at = frameScale > 0 && frameTime.timescale != frameScale
                              ? CMTimeConvertScale(frameTime, frameScale, kCMTimeRoundingMethod_RoundAwayFromZero)
                              : frameTime;
        const std::int64_t last = static_cast<std::int64_t>(frames->size()) - 1;
        // Times outside the sampled span take the nearest end value, and a time that is not
        // numeric takes the first. With firstFrame 10 and 5 frames, frame 12 reads index 2 and
        // frame 40 reads index 4.
        const std::int64_t k = CMTIME_IS_NUMERIC(at) ? std::clamp<std::int64_t>(at.value - firstFrame, 0, last) : 0;
        return (*frames)[static_cast<std::size_t>(k)];
    }
    return curve ? QVCurve::evaluate(*curve, frameTime) : fallback;
}

/// Delivers the document's change notifications to a live mixer.
class QVAudioMixer::ChangeObserver : public QVCPPObserver {
public:
    ChangeObserver(QVAudioMixer& mixer, QVNotificationManager& manager) : _mixer(mixer), _manager(manager)
    {
        _manager.addCPPObserver(this, 0);
    }
    // The registration lasts exactly as long as this object. The mixer's destructor resets it
    // first, so a change to the document does not reach a mixer that is being taken apart.
    ~ChangeObserver() override { _manager.removeCPPObserver(this); }
    void notify(unsigned int flags) override
    {
        constexpr std::uint32_t kChanges = kQVNotifyChangeDelta | kQVNotifyChangeDone | kQVNotifySceneChange |
                                           kQVNotifyObjectChange | kQVNotifyTimingChange |
                                           kQVNotifySceneSettingsChange | kQVNotifyEnableChange |
                                           kQVNotifyCurveSetChange | kQVNotifyAudioLinkChange |
                                           kQVNotifyRecordChange | kQVNotifyChannelReset | kQVNotifyChannelUndo;
        // Without records no track callback has a snapshot to refresh, and createQXTrack makes new
        // ones when playback builds its tracks, so the notification can be dropped.
        if ((flags & kChanges) != 0 && !_mixer._records.empty())
            _mixer.updateSnapshots();
    }

private:
    QVAudioMixer& _mixer;
    QVNotificationManager& _manager;
};

void QVAudioMixer::observeChanges()
{
    // Called at each live start but registers once. Without a document or a manager nothing is
    // registered, and the next live start tries again.
    if (_changeObserver || !_document)
        return;
    if (QVNotificationManager* manager = _document->getNotificationManager())
        _changeObserver = std::make_unique<ChangeObserver>(*this, *manager);
}

QVAudioMixerCurve QVAudioMixer::channelCurve(const QVChannelBase* channel, const KWTimeRange& span) const
{
    QVAudioMixerCurve out;
    const auto* c = dynamic_cast<const QVChannel*>(channel);
    if (!c)
        return out;
    // With no behaviour on the channel its curve is the whole answer at any time, so the sampling
    // of each frame below is not needed.
    if (c->getNumberOfCurveProcessingNodes() == 0) {
        out.curve = c->getCurve() ? c->getCurve()->snapshot() : nullptr;
        return out;
    }
    // Behaviours act on the channel: its values at every frame of the span,
    // one frame either side.
    const CMTimeScale scale = scaleOf(_frameRate);
    // Both ends are rounded outward, so a span that begins or ends inside a frame still includes
    // that frame.
    const CMTime first = CMTimeConvertScale(span.start, scale, kCMTimeRoundingMethod_RoundTowardNegativeInfinity);
    const CMTime last = CMTimeConvertScale(CMTimeAdd(span.start, span.duration), scale,
                                           kCMTimeRoundingMethod_RoundTowardPositiveInfinity);
    if (!CMTIME_IS_NUMERIC(first) || !CMTIME_IS_NUMERIC(last))
        return out;
    const std::int64_t from = first.value - 1;
    // Counts both margin frames. At 30 frames a second a span from 1 s to 2 s has first 30 and
    // last 60, so from is 29 and the count is 61 - 29 + 1 = 33. The clamp bounds the memory; past
    // the last sample QVAudioMixerCurve::value goes on answering that sample.
    const std::int64_t count = std::clamp<std::int64_t>(last.value + 1 - from + 1, 1, kMaxSampledFrames);
    auto values = std::make_shared<std::vector<double>>(static_cast<std::size_t>(count));
    for (std::int64_t k = 0; k < count; ++k)
        (*values)[static_cast<std::size_t>(k)] = c->getValueAsDouble(CMTimeMake(from + k, scale));
    out.frames = std::move(values);
    out.firstFrame = from;
    out.frameScale = scale;
    return out;
}

// --- Construction ------------------------------------------------------------------------------

void QVAudioMixer::setDefaultDevice(Device device) { defaultDevice().store(device); }
QVAudioMixer::Device QVAudioMixer::getDefaultDevice() { return defaultDevice().load(); }

bool QVAudioMixer::useSoundServer()
{
    // Only playback asks the server for its rate.
    QXDeviceRef probe = nullptr;
    // The probe only shows that the server answers and gives its rate; openOutputDevice makes the
    // device that plays. On failure the default becomes the real-time null device, so mixers that
    // open a device later do not try the server.
    if (QXDeviceCreatePulse(nullptr, "Plexa", &probe) != kQXNoErr) {
        setDefaultDevice(Device::NullRealTime);
        return false;
    }
    double serverRate = 0;
    QXDeviceGetNominalSampleRate(probe, &serverRate);
    QXDeviceDestroy(probe);
    // construct copies this rate once, so mixers made earlier keep the one they have. If the query
    // leaves 0, setSampleRate refuses it and the former rate stays.
    QVAudioHardwareSettings::getInstance().setSampleRate(serverRate);
    setDefaultDevice(Device::Pulse);
    return true;
}

QVAudioMixer::QVAudioMixer(QVDocument* document, double sampleRate) : _document(document) { construct(sampleRate); }

QVAudioMixer::QVAudioMixer(QVScene* scene, double sampleRate)
    : _document(scene ? scene->getDocument() : nullptr), _sceneOnly(scene)
{
    construct(sampleRate);
}

void QVAudioMixer::construct(double sampleRate)
{
    _scrub.store(std::make_shared<const ScrubState>());
    const QVAudioHardwareSettings& hardware = QVAudioHardwareSettings::getInstance();
    _mixChannels = hardware.getNumChannels();
    _hardwareRate = hardware.getSampleRate();
    // The two rates have different uses: transport and scrub times are converted with
    // _hardwareRate, track windows, loops and ramps with _sampleRate. A requested rate that is
    // zero, negative or not finite falls back to the hardware's.
    _sampleRate = (std::isfinite(sampleRate) && sampleRate > 0.0) ? sampleRate : _hardwareRate;
    if (QVScene* scene = getScene())
        _frameRate = scene->getSettings().frameRate;
    initMixer();
}

QVAudioMixer::~QVAudioMixer()
{
    // The order matters. Change notifications end first, then an armed stop timer goes. The stop
    // notifier is removed before the transport is stopped, so this stop does not arm another timer
    // through transportStopped. The level observer is taken off while the array it writes to still
    // exists.
    _changeObserver.reset();
    removeTimers();
    if (_engine) {
        QXTransportRef transport = nullptr;
        QXMixerGetTransport(_engine, &transport);
        if (_notifierInstalled)
            QXTransportRemoveStopNotifier(transport, _stopNotifier, this);
        QXTransportStop(transport);
        if (_masterObserved) {
            QXModuleRef module = nullptr;
            QXMixerGetOverallLevelModule(_engine, &module);
            QXModuleRemoveAudioObserver(module, _masterObserver, _masterLevels.get());
        }
        // The engine lets go of the device and is destroyed before the device is, so it does not
        // hold a device that is gone.
        QXMixerSetOutputDevice(_engine, nullptr);
        QXMixerDestroy(_engine);
    }
    if (_device)
        QXDeviceDestroy(_device);
    // The stop timer may still be queued: it finds the mixer gone.
    removeTimers();
    // The handles are freed last, once no engine is left that could call through them.
    for (QXCallbackRef h : {_masterObserver, _trackObserver, _stopNotifier, _endPlayRange})
        if (h)
            QXCallbackFree(h);
}

QVScene* QVAudioMixer::getScene() const
{
    // A mixer made for a scene stays with it. One made for a document asks for the current scene
    // at each call, so it follows when the document changes scenes.
    if (_sceneOnly)
        return _sceneOnly;
    return _document ? _document->getScene() : nullptr;
}

bool QVAudioMixer::initMixer()
{
    // A second call keeps the engine and only sets the format again. If creation fails _engine
    // stays null, which the playback methods test for, so the mixer still exists but does not
    // play.
    if (!_engine && QXMixerCreate(kQXMixerKindStandard, &_engine) != kQXNoErr) {
        _engine = nullptr;
        return false;
    }
    if (QXMixerSetMixFormat(_engine, _mixChannels, _sampleRate) != kQXNoErr)
        return false;
    if (_live)
        addStopNotifier();
    return true;
}

bool QVAudioMixer::openOutputDevice()
{
    if (!_engine || !_live)
        return false;
    // The device is made once and kept: a later setDefaultDevice does not change a mixer that has
    // opened one. setLive(false) only detaches it, and the next live start attaches the same
    // device again.
    if (!_device) {
        const Device kind = getDefaultDevice();
        const QXStatus status = kind == Device::Pulse ? QXDeviceCreatePulse(nullptr, "Plexa", &_device)
                                                      : QXDeviceCreateNull(kind == Device::NullRealTime, &_device);
        if (status != kQXNoErr) {
            _device = nullptr;
            return false;
        }
    }
    return QXMixerSetOutputDevice(_engine, _device) == kQXNoErr;
}

void QVAudioMixer::setLive(bool on)
{
    if (_live == on)
        return;
    _live = on;
    if (!_engine)
        return;
    if (on) {
        addStopNotifier();
    } else {
        removeStopNotifier();
        QXMixerSetOutputDevice(_engine, nullptr);
    }
}

// --- Times ---------------------------------------------------------------------------------------

CMTime QVAudioMixer::toSamples(const CMTime& t, double rate, bool towardZero) const
{
    // Rounding away from zero counts a partial sample as a whole one. 1001/30000 s at 48000 is
    // 1601.6 samples and gives 1602; with towardZero it gives 1601.
    return CMTimeConvertScale(t, scaleOf(rate),
                              towardZero ? kCMTimeRoundingMethod_RoundTowardZero : kCMTimeRoundingMethod_RoundAwayFromZero);
}

CMTime QVAudioMixer::toFrames(const CMTime& t) const
{
    return CMTimeConvertScale(t, scaleOf(_frameRate), kCMTimeRoundingMethod_RoundAwayFromZero);
}

std::int64_t QVAudioMixer::sampleValue(const CMTime& t) const
{
    const CMTime s = toSamples(t, _sampleRate);
    // The value field of an invalid, indefinite or infinite time means nothing, so such times
    // count as sample 0.
    return CMTIME_IS_NUMERIC(s) ? s.value : 0;
}

// --- Tracks ---------------------------------------------------------------------------------------

std::int64_t QVAudioMixer::mixedDurationSamples(QVAudioTrack& track) const
{
    const CMTime d = track.getMixedDuration(_sampleRate, true);
    return CMTIME_IS_NUMERIC(d) ? d.value : 0;
}

std::shared_ptr<const QVAudioMixerTrackSnapshot> QVAudioMixer::makeSnapshot(QVAudioTrack* track) const
{
    if (!track)
        return nullptr;
    // Filled completely before anyone else sees it and shared as const afterwards, so a callback
    // gets either the whole old state of the track or the whole new one.
    auto s = std::make_shared<QVAudioMixerTrackSnapshot>();
    s->channels = trackChannelCount(*track);
    s->source = track->makeSampleSource();
    s->reader = makeReader(s->source);
    // The span the ramps ask: the extent on the timeline, or from the time
    // offset in the track's own time.
    const KWTimeRange extent = track->getTimeExtent();
    const CMTime offset = track->getRootChannel()->getTimeOffset();
    // Ramps may ask in timeline time or in the track's own time, so the span covers both. An
    // extent from 2 s to 5 s with an offset of 1 s spans 1 s to 5 s: the own time would run from 1
    // s to 4 s.
    const CMTime spanStart = CMTimeMinimum(extent.start, offset);
    const CMTime spanEnd = CMTimeMaximum(CMTimeAdd(extent.start, extent.duration), CMTimeAdd(offset, extent.duration));
    const KWTimeRange span(spanStart, CMTimeSubtract(spanEnd, spanStart));
    s->level = channelCurve(&track->getLevelChannel(), span);
    s->pan = channelCurve(&track->getPanChannel(), span);
    s->mute = curveOf(track->getObjectFolder().getChildWithID(kMuteChannelID));
    s->solo = curveOf(track->getObjectFolder().getChildWithID(kSoloChannelID));
    s->muted = trackFlag(*track, kMuteChannelID);
    // Either the track's channel or its own solo state is enough to solo it.
    s->soloed = trackFlag(*track, kSoloChannelID) || track->getSolo();
    // The settings window.
    QVScene* scene = getScene();
    if (_timeline || _extentGate) {
        CMTime enable = extent.start;
        CMTime endTime = CMTimeAdd(extent.start, extent.duration);
        // Live gated playback of the timeline narrows the window to the play range. An extent from
        // 2 s to 10 s with a play range from 4 s to 6 s is enabled at 4 s and disabled at 6 s; in
        // the other cases of this branch the whole extent sounds.
        if (_live && _timeline && _extentGate && scene) {
            const KWTimeRange& play = scene->getPlayRange();
            enable = CMTimeMaximum(enable, play.start);
            endTime = CMTimeMinimum(endTime, CMTimeAdd(play.start, play.duration));
        }
        s->disableAtZero = true;
        s->enableAtStart = true;
        s->start = sampleValue(enable);
        s->end = sampleValue(endTime);
    } else {
        // Its media's own length at the mix rate, played at its time scale
        // (the extent does not gate it then).
        s->end = mixedDurationSamples(*track);
    }
    return s;
}

void QVAudioMixer::updateSnapshots()
{
    QVScene* scene = getScene();
    // Only the snapshots are swapped and the records stay where they are, because the engine holds
    // raw pointers to them. A track no longer in the scene gets a null snapshot.
    for (auto& record : _records)
        record->snapshot.store(makeSnapshot(findTrack(scene, record->trackID)));
    publishMaster(nullptr);
}

void QVAudioMixer::publishMaster(QVAudioTrack* track)
{
    QVAudioMasterTrack* master = QVAudioMasterTrack::findInScene(getScene());
    if (!master) {
        // With no master track the suppliers answer level 1 and pan 0, and applyMasterSettings
        // returns false without posting.
        _master.store(nullptr);
        return;
    }
    auto s = std::make_shared<QVAudioMixerMasterSnapshot>();
    s->objectID = master->getObjectID();
    const KWTimeRange extent = master->getTimeExtent();
    s->level = channelCurve(&master->getLevelChannel(), extent);
    s->pan = channelCurve(&master->getPanChannel(), extent);
    // The end bounds the master's ramps. While scrubbing it is 0, as a window that jumps about has
    // no end to run to. A track played alone outside the timeline ends with its own media, and
    // otherwise the master's natural duration counts.
    if (_scrubbing)
        s->end = 0;
    else if (track && !_timeline)
        s->end = mixedDurationSamples(*track);
    else
        s->end = sampleValue(master->getNaturalDuration());
    _master.store(std::move(s));
}

bool QVAudioMixer::createMixerTracks(QVAudioTrack* track, std::uint32_t flags, std::uint32_t channelCount)
{
    if (!_engine)
        return false;
    _singleTrack = (flags & kPlaySingleTrack) != 0;
    _extentGate = (flags & kPlayExtentGate) != 0;
    QVScene* scene = getScene();
    // Without a count the mix takes the master track's layout (six channels
    // for surround, else two); a scene without one leaves the count as it was.
    if (channelCount != 0)
        _mixChannels = channelCount;
    else if (const QVAudioMasterTrack* master = QVAudioMasterTrack::findInScene(scene))
        _mixChannels = master->getNumChannels();
    std::uint32_t count = 0;
    QXMixerCountOutputBusses(_engine, &count);
    // Counted downward, so that destroying a bus does not shift the indices still to be visited.
    for (std::uint32_t i = count; i-- > 0;) {
        QXOutputBusRef bus = nullptr;
        if (QXMixerGetIndexedOutputBus(_engine, i, &bus) == kQXNoErr)
            QXMixerDestroyOutputBus(_engine, bus);
    }
    if (QXMixerSetMixFormat(_engine, _mixChannels, _sampleRate) != kQXNoErr)
        return false;
    publishMaster(track);
    if (track) {
        prefetchTrackStart(*track);
        return createQXTrack(track, 0);
    }
    if (!scene)
        return false;
    for (auto it = scene->begin_t<QVAudioTrack>(); it != scene->end_t<QVAudioTrack>(); ++it) {
        QVAudioTrack* each = *it;
        if (!each || !each->isEnabled(true, true))
            continue;
        prefetchTrackStart(*each);
        // The current size as index appends the record. When the engine track cannot be made,
        // createQXTrack takes its record out again, so record i and engine track i keep belonging
        // together. One failing track does not end the loop.
        createQXTrack(each, static_cast<std::uint32_t>(_records.size()));
    }
    return !_records.empty();
}

void QVAudioMixer::prefetchTrackStart(QVAudioTrack& track)
{
    // Live, the render queue reads the first blocks of the track's own time
    // before playback asks for them.
    if (!_live || !track.getScene())
        return;
    // An extent that starts at 5 s with a time offset of 2 s asks for the track's own time of 3 s.
    const CMTime local = CMTimeSubtract(track.getTimeExtent().start, track.getRootChannel()->getTimeOffset());
    const CMTime at = toSamples(local, _hardwareRate);
    if (CMTIME_IS_NUMERIC(at))
        track.postAudioPrefetchInstruction(at);
}

bool QVAudioMixer::createQXTrack(QVAudioTrack* track, std::uint32_t index)
{
    if (!track || !_engine)
        return false;
    auto record = std::make_unique<QVSupplierData>();
    record->mixer = this;
    record->document = _document;
    record->trackID = track->getObjectID();
    record->index = static_cast<int>(index);
    const CMTimeScale scale = scaleOf(_sampleRate);
    double supplierRate = _sampleRate;
    QVChannelObjectRoot* root = track->getRootChannel();
    if (QVRetimingUtil::CanRetimeSimple(track)) {
        const double timeScale = heldTimeScale(QVRetimingUtil::GetEffectiveTimeScale(root));
        record->timeScale = timeScale;
        // The time scale works through the supplier's rate. At 48000 and scale 2 the supplier
        // delivers 96000 samples for each second of the mix, so the media runs at double speed.
        supplierRate = _sampleRate * timeScale;
        // The end condition is taken only when there is no time remapping.
        if (QVRetimingUtil::GetTimeRemap(root) == 0)
            record->endCondition = QVRetimingUtil::GetEndCondition(root);
        if (record->endCondition != 0 && record->endCondition != 3) {
            const CMTime extentStart = toSamples(track->getTimeExtent().start, _sampleRate);
            // Loop values are scaled because supplier positions count at the supplier's rate. At
            // 48000 with scale 2, an extent start of 1 s gives loopStart 96000, and a loop of 0.5
            // s gives loopLength 24000 and a scaled length of 48000, the one mapTrackPosition
            // divides by.
            record->loopStart = CMTimeMake(static_cast<CMTimeValue>(std::trunc(double(extentStart.value) * timeScale)), scale);
            record->loopLength = toSamples(QVRetimingUtil::GetLoopOffset(root), _sampleRate);
            record->scaledLoopLength =
                CMTimeMake(static_cast<CMTimeValue>(std::trunc(double(record->loopLength.value) * timeScale)), scale);
            // A scaled length that truncates to nothing is no loop.
            if (record->scaledLoopLength.value <= 0) {
                record->loopLength = CMTimeMake(0, scale);
                record->scaledLoopLength = CMTimeMake(0, scale);
            }
        }
    }
    const CMTime offsetSamples = toSamples(track->getRootChannel()->getTimeOffset(), _sampleRate);
    const CMTime offset =
        CMTimeMake(static_cast<CMTimeValue>(std::trunc(double(offsetSamples.value) * record->timeScale)), scale);
    // At most one of the two offsets is not zero. On the timeline the supplier subtracts it to get
    // from timeline to media; outside it playback begins at the media's start, and the track's
    // ramps add it to reach the channel's time.
    record->timelineOffset = _timeline ? offset : CMTimeMake(0, scale);
    record->localOffset = _timeline ? CMTimeMake(0, scale) : offset;
    record->snapshot.store(makeSnapshot(track));
    const std::uint32_t channels = trackChannelCount(*track);
    // The engine keeps this address as the callback's reference. The record sits behind a
    // unique_ptr, so inserting it, or growing the vector later, does not move it.
    QVSupplierData* raw = record.get();
    // Held to the list's size so that the insert position is valid; a larger index appends.
    index = std::min<std::uint32_t>(index, static_cast<std::uint32_t>(_records.size()));
    _records.insert(_records.begin() + index, std::move(record));
    const std::uint32_t bus = trackOutputBus(*track);
    // getQXOutputBus answers null when other busses occupy the channels, and the track is then
    // created with no bus given.
    QXOutputBusRef busRef = bus > 0 ? getQXOutputBus(bus - 1, channels) : nullptr;
    QXTrackRef engineTrack = nullptr;
    if (QXMixerCreateTrackInterleavedSupplier(_engine, supplierHandle(), raw, channels, _extentGate && !_scrubbing,
                                              kQXTrackOptionsStandard, supplierRate, busRef,
                                              &engineTrack) != kQXNoErr) {
        _records.erase(_records.begin() + index);
        return false;
    }
    return setQXTrackSettings(track, engineTrack, index);
}

void QVAudioMixer::deleteMixerTracks()
{
    if (_engine) {
        std::uint32_t count = 0;
        QXMixerCountTracks(_engine, &count);
        for (std::uint32_t i = 0; i < count; ++i) {
            QXTrackRef track = nullptr;
            // Index 0 each time, because the next track moves to the front when one is destroyed.
            // The count taken beforehand bounds the loop, and an error ends it.
            if (QXMixerGetIndexedTrack(_engine, 0, &track) != kQXNoErr || QXMixerDestroyTrack(_engine, track) != kQXNoErr)
                break;
        }
        if (_trackObserved) {
            // The observed module went with its track, so only the marks are cleared and the
            // engine is not asked to remove anything.
            _trackObserved = false;
            _observedModule = nullptr;
        }
    }
    // Records go after the engine tracks, whose suppliers hold pointers into them; the other order
    // would let a callback use freed memory.
    clearSupplierData();
}

void QVAudioMixer::clearSupplierData() { _records.clear(); }

std::uint32_t QVAudioMixer::getNumMixerTracks() const
{
    std::uint32_t count = 0;
    if (!_engine || QXMixerCountTracks(_engine, &count) != kQXNoErr)
        return 0;
    return count;
}

QVAudioTrack* QVAudioMixer::getMixSingleTrack() const
{
    QXTrackRef track = nullptr;
    if (!_engine || _records.empty() || QXMixerGetIndexedTrack(_engine, 0, &track) != kQXNoErr)
        return nullptr;
    // The record supplies the id and the scene the object, so the answer is null when the track
    // has since left the scene.
    return findTrack(getScene(), _records[0]->trackID);
}

const QVSupplierData* QVAudioMixer::getSupplierData(std::uint32_t index) const
{
    return index < _records.size() ? _records[index].get() : nullptr;
}

bool QVAudioMixer::getQXTrack(QVAudioTrack*, QXTrackRef* out, std::uint32_t index) const
{
    return _engine && out && QXMixerGetIndexedTrack(_engine, index, out) == kQXNoErr;
}

bool QVAudioMixer::destroyQXTrack(QVAudioTrack* track, std::uint32_t index)
{
    QXTrackRef engineTrack = nullptr;
    if (!track || !getQXTrack(track, &engineTrack, index))
        return false;
    if (engineTrack && _trackObserved) {
        QXModuleRef module = nullptr;
        QXTrackGetLevelModule(engineTrack, &module);
        // When the metered track goes, its mark goes too; otherwise addTrackLevelObserver would
        // believe a meter is in place and attach none.
        if (module == _observedModule) {
            _trackObserved = false;
            _observedModule = nullptr;
        }
    }
    if (QXMixerDestroyTrack(_engine, engineTrack) != kQXNoErr)
        return false;
    if (index < _records.size())
        _records.erase(_records.begin() + index);
    return true;
}

QXOutputBusRef QVAudioMixer::createQXOutputBus(std::uint32_t first, std::uint32_t count)
{
    if (!_engine)
        return nullptr;
    QXOutputBusRef bus = nullptr;
    // The sum is made in 64 bits, since a large first plus count could wrap in 32 bits and appear
    // to fit the mix.
    if (std::uint64_t(first) + count <= _mixChannels) {
        if (QXMixerCreateOutputBus(_engine, first, count, &bus) != kQXNoErr)
            return nullptr;
        return bus;
    }
    // A six-channel bus asked of a stereo mix becomes a bus on the first two channels, with
    // setupDownmix folding the six into them.
    if (first == 0 && count == 6 && _mixChannels == 2) {
        if (QXMixerCreateOutputBus(_engine, 0, 2, &bus) != kQXNoErr)
            return nullptr;
        setupDownmix(2);
        return bus;
    }
    return nullptr;
}

QXOutputBusRef QVAudioMixer::getQXOutputBus(std::uint32_t first, std::uint32_t count)
{
    if (!_engine)
        return nullptr;
    // The width is reduced before the search, so a six-channel request on a stereo mix finds an
    // existing stereo bus instead of making another.
    const std::uint32_t effective = (_mixChannels == 2 && count == 6) ? 2 : count;
    std::uint32_t busses = 0;
    QXMixerCountOutputBusses(_engine, &busses);
    bool ruledOut = false;
    for (std::uint32_t i = busses; i-- > 0;) {
        QXOutputBusRef bus = nullptr;
        std::uint32_t f = 0, c = 0;
        if (QXMixerGetIndexedOutputBus(_engine, i, &bus) != kQXNoErr ||
            QXMixerGetOutputBusInfo(_engine, bus, &f, &c) != kQXNoErr)
            continue;
        if (f == first && c == effective)
            return bus;
        // A bus with the same first channel but another width, or one that covers the wanted
        // range, rules out a new bus. With a bus on channels 0 to 5, a request for 2 channels from
        // 2 meets 0 < 2 and 6 >= 4. The scan goes on, as an exact match may still follow.
        if (f == first || (f < first && f + c >= first + effective))
            ruledOut = true;
    }
    return ruledOut ? nullptr : createQXOutputBus(first, effective);
}

bool QVAudioMixer::deleteOutputBusses()
{
    if (!_engine)
        return false;
    std::uint32_t count = 0;
    QXStatus status = QXMixerCountOutputBusses(_engine, &count);
    for (std::uint32_t i = count; i-- > 0;) {
        QXOutputBusRef bus = nullptr;
        status = QXMixerGetIndexedOutputBus(_engine, i, &bus);
        if (status == kQXNoErr)
            status = QXMixerDestroyOutputBus(_engine, bus);
    }
    return status == kQXNoErr;
}

bool QVAudioMixer::setupDownmix(std::uint32_t channels)
{
    std::uint32_t current = 0;
    double rate = 0;
    if (!_engine || QXMixerGetMixFormat(_engine, &current, &rate) != kQXNoErr)
        return false;
    if (current == 0)
        return true;
    // Six channels out need no folding, so the down mix is taken away.
    if (channels == 6)
        return QXMixerSetDownMix(_engine, 0, nullptr) == kQXNoErr;
    // Six input gains for each of the two outputs. A value of 1 on input channel 2 adds 0.25 to
    // both, while input channel 0 reaches only the first output, at full gain.
    static const float rows[12] = {1.0f, 0.0f, 0.25f, 0.25f, 0.5f, 0.0f, 0.0f, 1.0f, 0.25f, 0.25f, 0.0f, 0.5f};
    return QXMixerSetMixFormat(_engine, 6, rate) == kQXNoErr && QXMixerSetDownMix(_engine, 2, rows) == kQXNoErr;
}

// --- Ramps and windows ---------------------------------------------------------------------------

bool QVAudioMixer::setQXMasterSettings(QVAudioTrack* track)
{
    if (!_engine)
        return false;
    // Publishing comes first because applyMasterSettings reads the stored snapshot. A loop's next
    // pass calls applyMasterSettings alone and reuses the snapshot already there.
    publishMaster(track);
    return applyMasterSettings();
}

bool QVAudioMixer::applyMasterSettings()
{
    const std::shared_ptr<const QVAudioMixerMasterSnapshot> master = _master.load();
    if (!_engine || !master)
        return false;
    // Made once and kept, because posted ramps hold its address; later calls only refresh the
    // fields.
    if (!_masterRef)
        _masterRef = std::make_unique<QVMasterSupplierData>();
    _masterRef->mixer = this;
    _masterRef->document = _document;
    _masterRef->masterID = master->objectID;
    const CMTimeScale scale = scaleOf(_sampleRate);
    const CMTime start = CMTimeMake(0, scale), end = CMTimeMake(master->end, scale);
    // Both ramps are posted before the results are combined, so a failure of the level does not
    // keep the pan from being set.
    const bool level = postMasterLevelRamp(start, end);
    const bool pan = postMasterPanRamp(start, end);
    return level && pan;
}

bool QVAudioMixer::postMasterLevelRamp(const CMTime& start, const CMTime& end)
{
    QXParameterRef parameter = nullptr;
    if (!_engine || !_masterRef || QXMixerGetOverallLevelParameter(_engine, &parameter) != kQXNoErr)
        return false;
    // What is posted is a function and a span, not values. The engine calls the supplier, which
    // reads the snapshot of the moment, so a changed master curve needs no new ramp.
    return QXParameterPostComplexRamp(parameter, valueHandle(&SupplyLevelRampValues), _masterRef.get(),
                                      double(start.value), double(end.value)) == kQXNoErr;
}

bool QVAudioMixer::postMasterPanRamp(const CMTime& start, const CMTime& end)
{
    QXModuleRef module = nullptr;
    QXParameterRef parameter = nullptr;
    if (!_engine || !_masterRef || QXMixerGetOverallBalanceModule(_engine, &module) != kQXNoErr ||
        QXModuleGetIndexedParameter(module, 0, &parameter) != kQXNoErr)
        return false;
    return QXParameterPostComplexRamp(parameter, valueHandle(&SupplyPanRampValues), _masterRef.get(),
                                      double(start.value), double(end.value)) == kQXNoErr;
}

bool QVAudioMixer::setQXTrackSettings(QVAudioTrack* track, QXTrackRef engineTrack, std::uint32_t index)
{
    if (!_engine || !track || !engineTrack)
        return false;
    if (index < _records.size())
        _records[index]->snapshot.store(makeSnapshot(track));
    // Outside the timeline the meter sits on a track; in timeline playback start puts it on the
    // master instead.
    return applyTrackSettings(engineTrack, index, !_timeline);
}

bool QVAudioMixer::applyTrackSettings(QXTrackRef engineTrack, std::uint32_t index, bool observeTrack)
{
    if (!_engine || !engineTrack || index >= _records.size())
        return false;
    const std::shared_ptr<const QVAudioMixerTrackSnapshot> s = _records[index]->snapshot.load();
    if (!s)
        return false;
    const CMTimeScale scale = scaleOf(_sampleRate);
    CMTime start = CMTimeMake(0, scale), end = CMTimeMake(0, scale);
    // A scrubbed position jumps back and forth, so events tied to one sample time do not fit it.
    // No window is posted then, and the ramps get a span from 0 to 0.
    if (!_scrubbing) {
        // For a window from sample 96000 to 240000 the track is off at 0, on at 96000 and off
        // again at 240000. Without the first event it could sound before its start.
        if (s->disableAtZero && QXTrackDisable(engineTrack, 1, 50, 0.0) != kQXNoErr)
            return false;
        if (s->enableAtStart) {
            start = CMTimeMake(s->start, scale);
            if (QXTrackEnable(engineTrack, 1, 50, double(s->start)) != kQXNoErr)
                return false;
        }
        end = CMTimeMake(s->end, scale);
        if (QXTrackDisable(engineTrack, 1, 50, double(s->end)) != kQXNoErr)
            return false;
    }
    // The results of the ramps are not checked: a parameter that cannot be reached leaves the
    // track playing with its window set.
    postTrackMuteRamp(engineTrack, index, start, end);
    postTrackSoloRamp(engineTrack, index);
    postTrackLevelRamp(engineTrack, index, start, end);
    postTrackPanRamp(engineTrack, index, start, end);
    if (observeTrack)
        addTrackLevelObserver(engineTrack);
    return true;
}

bool QVAudioMixer::enableQXTracks()
{
    std::uint32_t count = 0;
    if (!_engine || QXMixerCountTracks(_engine, &count) != kQXNoErr)
        return false;
    // Posts windows and ramps again from the stored snapshots, which is needed after an engine
    // reset. It relies on record i belonging to engine track i, and the smaller of the two counts
    // bounds the loop.
    for (std::uint32_t i = 0; i < count && i < _records.size(); ++i) {
        QXTrackRef track = nullptr;
        if (QXMixerGetIndexedTrack(_engine, i, &track) != kQXNoErr)
            break;
        applyTrackSettings(track, i, !_timeline);
    }
    return true;
}

bool QVAudioMixer::postTrackMuteRamp(QXTrackRef engineTrack, std::uint32_t index, const CMTime& start, const CMTime&)
{
    QXParameterRef mute = nullptr;
    if (!_engine || QXTrackGetMuteParameter(engineTrack, &mute) != kQXNoErr)
        return false;
    const auto s = index < _records.size() ? _records[index]->snapshot.load() : nullptr;
    if (!s)
        return true;
    // One value posted at the start of the window, not a ramp: the mute state is the flag held in
    // the snapshot.
    return QXParameterPostValueAtTime(mute, s->muted ? 1.0f : 0.0f, double(start.value)) == kQXNoErr;
}

bool QVAudioMixer::postTrackSoloRamp(QXTrackRef engineTrack, std::uint32_t index)
{
    const auto s = index < _records.size() ? _records[index]->snapshot.load() : nullptr;
    if (!_engine || !engineTrack)
        return false;
    return QXTrackSetSoloState(engineTrack, s && s->soloed) == kQXNoErr;
}

bool QVAudioMixer::postTrackLevelRamp(QXTrackRef engineTrack, std::uint32_t index, const CMTime& start,
                                      const CMTime& end)
{
    QXParameterRef level = nullptr;
    if (!_engine || index >= _records.size() || QXTrackGetLevelParameter(engineTrack, &level) != kQXNoErr)
        return false;
    return QXParameterPostComplexRamp(level, valueHandle(&SupplyTrackLevelRampValues), _records[index].get(),
                                      double(start.value), double(end.value)) == kQXNoErr;
}

bool QVAudioMixer::postTrackPanRamp(QXTrackRef engineTrack, std::uint32_t index, const CMTime& start,
                                    const CMTime& end)
{
    QXModuleRef module = nullptr;
    QXParameterRef p0 = nullptr, p1 = nullptr;
    if (!_engine || index >= _records.size() || QXTrackGetPanModule(engineTrack, &module) != kQXNoErr ||
        QXModuleGetIndexedParameter(module, 0, &p0) != kQXNoErr ||
        QXModuleGetIndexedParameter(module, 1, &p1) != kQXNoErr)
        return false;
    QXCallbackRef handle = valueHandle(&SupplyTrackPanRampValues);
    // Both parameters of the pan module get the same supplier, and the second is posted even when
    // the first fails.
    const bool a = QXParameterPostComplexRamp(p0, handle, _records[index].get(), double(start.value),
                                              double(end.value)) == kQXNoErr;
    const bool b = QXParameterPostComplexRamp(p1, handle, _records[index].get(), double(start.value),
                                              double(end.value)) == kQXNoErr;
    return a && b;
}

// --- Observers ---------------------------------------------------------------------------------------

bool QVAudioMixer::addMasterLevelObserver()
{
    if (!_engine)
        return false;
    if (_masterObserved)
        return true;
    QXModuleRef module = nullptr;
    if (QXMixerGetOverallLevelModule(_engine, &module) != kQXNoErr)
        return false;
    // Sized by the mix's channel count when first needed. clear drops it once no observer is
    // marked as installed, so playback with another count gets a new array.
    if (!_masterLevels)
        _masterLevels = std::make_unique<QVLevelData>(_mixChannels);
    if (!_masterObserver)
        QXCallbackMakeObserver(&levelObserverProc, &_masterObserver);
    _masterObserved = QXModuleAddAudioObserver(module, _masterObserver, _masterLevels.get()) == kQXNoErr;
    return _masterObserved;
}

bool QVAudioMixer::removeMasterLevelObserver()
{
    if (!_engine)
        return false;
    if (!_masterObserved)
        return true;
    QXModuleRef module = nullptr;
    QXMixerGetOverallLevelModule(_engine, &module);
    _masterObserved = false;
    return QXModuleRemoveAudioObserver(module, _masterObserver, _masterLevels.get()) == kQXNoErr;
}

bool QVAudioMixer::addTrackLevelObserver(QXTrackRef engineTrack)
{
    if (!_engine)
        return false;
    // One track at a time is metered, the first that asks. Later tracks get true without an
    // observer of their own until the mark is cleared.
    if (_trackObserved)
        return true;
    QXModuleRef module = nullptr;
    if (QXTrackGetLevelModule(engineTrack, &module) != kQXNoErr)
        return false;
    if (!_trackLevels)
        _trackLevels = std::make_unique<QVLevelData>(_mixChannels);
    if (!_trackObserver)
        QXCallbackMakeObserver(&levelObserverProc, &_trackObserver);
    _trackObserved = QXModuleAddAudioObserver(module, _trackObserver, _trackLevels.get()) == kQXNoErr;
    // Remembered so that destroyQXTrack can tell whether the track being destroyed is the metered
    // one, and so that the removal can name the module.
    if (_trackObserved)
        _observedModule = module;
    return _trackObserved;
}

bool QVAudioMixer::removeTrackLevelObserver()
{
    if (!_engine)
        return false;
    if (!_trackObserved)
        return true;
    _trackObserved = false;
    const bool removed = QXModuleRemoveAudioObserver(_observedModule, _trackObserver, _trackLevels.get()) == kQXNoErr;
    _observedModule = nullptr;
    return removed;
}

bool QVAudioMixer::getMasterLevel(float* value) const
{
    QXParameterRef p = nullptr;
    // This is the gain the engine applies at the moment. How loud the sound is comes from the
    // observer's QVLevelData.
    return _engine && value && QXMixerGetOverallLevelParameter(_engine, &p) == kQXNoErr &&
           QXParameterGetCurrentValue(p, value) == kQXNoErr;
}

bool QVAudioMixer::getTrackLevel(QXTrackRef engineTrack, float* value) const
{
    QXParameterRef p = nullptr;
    return _engine && value && QXTrackGetLevelParameter(engineTrack, &p) == kQXNoErr &&
           QXParameterGetCurrentValue(p, value) == kQXNoErr;
}

bool QVAudioMixer::getTrackPan(QXTrackRef engineTrack, float* value) const
{
    QXModuleRef module = nullptr;
    QXParameterRef p = nullptr;
    return _engine && value && QXTrackGetPanModule(engineTrack, &module) == kQXNoErr &&
           QXModuleGetIndexedParameter(module, 0, &p) == kQXNoErr && QXParameterGetCurrentValue(p, value) == kQXNoErr;
}

// --- Transport -----------------------------------------------------------------------------------

namespace {

QXTransportRef transportOf(QXMixerRef engine)
{
    QXTransportRef transport = nullptr;
    if (!engine || QXMixerGetTransport(engine, &transport) != kQXNoErr)
        return nullptr;
    return transport;
}

} // namespace

CMTime QVAudioMixer::loopEnd(const CMTime& from, const CMTime& to) const
{
    // When from lies after to, the pass runs to the last frame of the play range. A range of 10 s
    // from 0 at 25 frames a second ends at 10 s - 0.04 s = 9.96 s.
    if (CMTimeCompare(from, to) <= 0)
        return to;
    QVScene* scene = getScene();
    if (!scene)
        return to;
    const KWTimeRange& play = scene->getPlayRange();
    return CMTimeSubtract(CMTimeAdd(play.start, play.duration), scene->getSettings().getFrameDuration());
}

bool QVAudioMixer::start(const CMTime& from, const CMTime& to, bool rebuild, std::uint32_t flags, QVAudioTrack* track)
{
    QXTransportRef transport = transportOf(_engine);
    bool playing = false;
    // Nothing is changed when the transport already plays or clear is at work, so a refused start
    // leaves flags and saved range as they were.
    if (!transport || QXTransportIsPlaying(transport, &playing) != kQXNoErr || playing || _clearing)
        return false;
    _flags = flags;
    _timeline = (flags & kPlayTimeline) != 0;
    _singleTrack = (flags & kPlaySingleTrack) != 0;
    _extentGate = (flags & kPlayExtentGate) != 0;
    _loop = (flags & kPlayLoop) != 0;
    _audioEditor = (flags & kPlayAudioEditor) != 0;
    _restartPending = false;
    _savedStart = from;
    _savedEnd = to;
    _stopQuietly = false;
    _stoppedQuietly = false;
    QXTransportSetStartTime(transport, double(toSamples(from, _hardwareRate).value));
    QXTransportSetEndTime(transport, 0.0);
    if (rebuild) {
        // Old tracks go first, because createMixerTracks adds to the records it finds.
        if (getNumMixerTracks() > 0)
            clear(true);
        if (!createMixerTracks(track, flags, 0))
            return false;
        _rebuildOnStop = false;
    }
    // Suppliers can be called as soon as the transport runs, so the scrub state and the master's
    // ramps are in place before QXTransportStart at the end.
    publishScrub();
    setQXMasterSettings(track);
    if (_timeline)
        addMasterLevelObserver();
    if (_loop && _live)
        addEndPlayRangeNotifier(loopEnd(from, to));
    if (_live) {
        observeChanges();
        openOutputDevice();
        // What plays first is in the cache before the engine asks.
        const std::int64_t first = sampleValue(from);
        for (const auto& record : _records)
            if (const auto snapshot = record->snapshot.load(); snapshot && snapshot->source) {
                // A track that begins later on the timeline has a negative position here. An
                // offset of 48000 with a start at 0 gives -48000, and the cache is then filled
                // from sample 0, the first one it will need.
                const std::int64_t p = mapTrackPosition(*record, first);
                (void)snapshot->source->cacheSampleData(static_cast<std::uint64_t>(std::max<std::int64_t>(p, 0)),
                                                        QVAudioTrack::kPrefetchFrames, snapshot->channels,
                                                        _sampleRate);
            }
    }
    return QXTransportStart(transport) == kQXNoErr;
}

bool QVAudioMixer::restart(const CMTime& from, const CMTime& to, bool rebuild, std::uint32_t flags,
                           QVAudioTrack* track)
{
    _flags = flags;
    _timeline = (flags & kPlayTimeline) != 0;
    _singleTrack = (flags & kPlaySingleTrack) != 0;
    _extentGate = (flags & kPlayExtentGate) != 0;
    _loop = (flags & kPlayLoop) != 0;
    _audioEditor = (flags & kPlayAudioEditor) != 0;
    // A restart is ordinary playback, so scrubbing ends. Publishing at once makes callbacks that
    // are still running leave the window.
    _scrubbing = false;
    _scrubLooping = false;
    publishScrub();
    QXTransportRef transport = transportOf(_engine);
    bool playing = false;
    // With nothing playing there is no stop to wait for, so playback starts directly.
    if (!transport || QXTransportIsPlaying(transport, &playing) != kQXNoErr || !playing)
        return start(from, to, rebuild, flags, track);
    // While playing, the range is only saved and the transport stopped. The stop arms the
    // main-loop timer, and handleStop, after clearing, sees this mark and starts again from the
    // saved range and flags.
    _restartPending = true;
    _savedStart = from;
    _savedEnd = to;
    return stop(rebuild, false);
}

bool QVAudioMixer::stop(bool rebuild, bool quiet)
{
    _stopQuietly = quiet;
    QXTransportRef transport = transportOf(_engine);
    if (!transport)
        return false;
    // Only set here and not cleared, so a later stop without rebuild does not cancel an earlier
    // request; a start that has rebuilt the tracks clears it.
    if (rebuild)
        _rebuildOnStop = true;
    {
        // A stop timer already armed is superseded by this stop's own.
        std::lock_guard<std::mutex> guard(_timerLock);
        if (_stopTimer) {
            _stopTimer->invalidate();
            _stopTimer.reset();
        }
    }
    if (QXTransportStop(transport) != kQXNoErr)
        return false;
    removeEndPlayRangeNotifier();
    return true;
}

bool QVAudioMixer::isPlaying() const
{
    QXTransportRef transport = transportOf(_engine);
    bool playing = false;
    return transport && QXTransportIsPlaying(transport, &playing) == kQXNoErr && playing;
}

bool QVAudioMixer::setTransportTime(double startSample, double endSample)
{
    QXTransportRef transport = transportOf(_engine);
    return transport && QXTransportSetStartTime(transport, startSample) == kQXNoErr &&
           QXTransportSetEndTime(transport, endSample) == kQXNoErr;
}

bool QVAudioMixer::clear(bool deleteTracks)
{
    // While this is set start refuses, so playback cannot begin on tracks that are being taken
    // apart.
    _clearing = true;
    if (deleteTracks)
        deleteMixerTracks();
    const bool reset = _engine && QXMixerReset(_engine) == kQXNoErr;
    if (_timeline)
        removeMasterLevelObserver();
    else
        removeTrackLevelObserver();
    // An installed observer writes into the array, so it is freed only when none is marked as
    // installed.
    if (!_masterObserved)
        _masterLevels.reset();
    if (!_trackObserved)
        _trackLevels.reset();
    _clearing = false;
    return reset;
}

bool QVAudioMixer::addStopNotifier()
{
    if (!_live || !_engine)
        return false;
    // initMixer and setLive both come here; the mark keeps one stop from being reported twice.
    if (_notifierInstalled)
        return true;
    if (!_stopNotifier)
        QXCallbackMakeStopNotifier(&stopNotifierProc, &_stopNotifier);
    _notifierInstalled = QXTransportAddStopNotifier(transportOf(_engine), _stopNotifier, this) == kQXNoErr;
    return _notifierInstalled;
}

bool QVAudioMixer::removeStopNotifier()
{
    if (!_notifierInstalled)
        return true;
    _notifierInstalled = false;
    return QXTransportRemoveStopNotifier(transportOf(_engine), _stopNotifier, this) == kQXNoErr;
}

bool QVAudioMixer::addEndPlayRangeNotifier(const CMTime& time)
{
    if (!_live || !_engine)
        return false;
    if (!_endPlayRange)
        QXCallbackMakeScheduled(&endPlayRangeNotifierProc, &_endPlayRange);
    // The time is given in samples at the hardware rate, the unit start uses for the transport's
    // start time.
    return QXMixerScheduleCallback(_engine, _endPlayRange, this, 0, double(toSamples(time, _hardwareRate).value)) ==
           kQXNoErr;
}

void QVAudioMixer::removeEndPlayRangeNotifier()
{
    // Schedules go with an engine reset; the handle stays for the next one.
}

void QVAudioMixer::removeTimers()
{
    std::lock_guard<std::mutex> guard(_timerLock);
    if (_stopTimer) {
        _stopTimer->invalidate();
        _stopTimer.reset();
    }
}

void QVAudioMixer::transportStopped()
{
    // Any thread (the engine's when the transport ends there): only arm the
    // timer; the work runs on the main loop.
    rt::MainLoop* loop = rt::MainLoop::main();
    if (!loop)
        return;
    std::lock_guard<std::mutex> guard(_timerLock);
    // A timer that is already armed serves this stop as well, so stops in quick succession cause
    // one round of work.
    if (_stopTimer)
        return;
    _stopTimer = rt::RunLoopTimer::create(0.0, false, [this](rt::RunLoopTimer& timer) {
        {
            std::lock_guard<std::mutex> inner(_timerLock);
            // stop and removeTimers may have dropped this timer after it became due, and then it
            // does nothing. The inner lock ends before handleStop, because releaseStopTimer takes
            // the same mutex, which is not recursive.
            if (_stopTimer.get() != &timer)
                return;
        }
        handleStop(timer);
    });
    loop->addTimer(_stopTimer, rt::kCommonModes);
}

namespace {

/// The timer work after a stop: playback started again from the saved range
/// and flags (a restart asked for while the transport played), or the next
/// pass of a loop.
void restartPlaybackTimerProc(rt::RunLoopTimer& timer, QVAudioMixer* mixer)
{
    mixer->restartPlayback();
    mixer->releaseStopTimer(timer);
}

void restartLoopTimerProc(rt::RunLoopTimer& timer, QVAudioMixer* mixer)
{
    mixer->restartLoop();
    mixer->releaseStopTimer(timer);
}

} // namespace

void QVAudioMixer::handleStop(rt::RunLoopTimer& timer)
{
    // Playback that does not loop, or that has a rebuild requested, ends here and its tracks are
    // cleared. A quiet stop is only recorded and wins over a pending restart. A plain loop keeps
    // its tracks and goes on to the next pass.
    if (_rebuildOnStop || !_loop) {
        clear(true);
        if (_stopQuietly)
            _stoppedQuietly = true;
        else if (_restartPending) {
            restartPlaybackTimerProc(timer, this);
            return;
        }
        releaseStopTimer(timer);
        return;
    }
    restartLoopTimerProc(timer, this);
}

void QVAudioMixer::releaseStopTimer(rt::RunLoopTimer& timer)
{
    std::lock_guard<std::mutex> guard(_timerLock);
    // The work may have dropped this timer through stop, and another may be armed by now; only the
    // timer that was passed in may be released.
    if (_stopTimer.get() != &timer)
        return;
    timer.invalidate();
    _stopTimer.reset();
}


void QVAudioMixer::playRangeEnded()
{
    if (_loop)
        endLoop();
}

bool QVAudioMixer::endLoop()
{
    QXTransportRef transport = transportOf(_engine);
    // Stops the transport without the other effects of stop: no rebuild is requested and an armed
    // timer stays, so handleStop can go on to the next pass.
    if (!transport || QXTransportStop(transport) != kQXNoErr)
        return false;
    // The next pass installs the master's observer again.
    if (_timeline && _masterObserved)
        removeMasterLevelObserver();
    return true;
}

bool QVAudioMixer::restartLoop()
{
    QXTransportRef transport = transportOf(_engine);
    if (!transport)
        return false;
    QVScene* scene = getScene();
    const KWTimeRange play = scene ? scene->getPlayRange() : KWTimeRange{};
    // The reset drops what was scheduled, so the tracks' windows and ramps are posted again before
    // the transport gets its start time.
    if (QXMixerReset(_engine) == kQXNoErr) {
        enableQXTracks();
        QXTransportSetStartTime(transport, double(toSamples(play.start, _hardwareRate).value));
        QXTransportSetEndTime(transport, 0.0);
    }
    applyMasterSettings();
    if (_timeline)
        addMasterLevelObserver();
    if (_loop) {
        CMTime end = _savedEnd;
        // A saved end above zero is used as it is. Otherwise the pass ends at the last frame of
        // the play range.
        if (!(CMTimeCompare(end, kCMTimeZero) > 0) && scene)
            end = CMTimeSubtract(CMTimeAdd(play.start, play.duration), scene->getSettings().getFrameDuration());
        if (_live)
            addEndPlayRangeNotifier(end);
    }
    if (QXTransportStart(transport) != kQXNoErr)
        return false;
    // Counted only once the transport has started. The number becomes the epoch of the frame time,
    // and CMTimeCompare puts a later epoch after an earlier one: frame 10 of the second pass comes
    // after frame 100 of the first.
    ++_loopEpoch;
    return true;
}

bool QVAudioMixer::restartPlayback() { return start(_savedStart, _savedEnd, true, _flags, nullptr); }

// --- Scrubbing -----------------------------------------------------------------------------------

void QVAudioMixer::publishScrub()
{
    // Callbacks read this state from other threads. Swapping in a new object as a whole keeps them
    // from seeing the previous position of one move with the current one of another, so a change
    // to these fields takes effect only through this call.
    auto s = std::make_shared<ScrubState>();
    s->scrubbing = _scrubbing;
    s->looping = _scrubLooping;
    s->previous = _scrubPrevious;
    s->current = _scrubCurrent;
    s->window = _scrubWindow;
    s->generation = _scrubGeneration;
    _scrub.store(std::move(s));
}

void QVAudioMixer::setScrubPosition(const CMTime& time)
{
    _scrubPrevious = _scrubCurrent;
    const CMTime s = toSamples(time, _hardwareRate);
    _scrubCurrent = CMTIME_IS_NUMERIC(s) ? s.value : 0;
    // The window is in samples: at 48000 it lasts 32 ms, or 128 ms when looping.
    _scrubWindow = _scrubLooping ? 6144 : 1536;
    // The count tells isScrubInvalid that a move was made, even one to the same time.
    ++_scrubGeneration;
    publishScrub();
}

bool QVAudioMixer::scrub(const CMTime& time, const CMTime& end, bool rebuild, std::uint32_t flags,
                         QVAudioTrack* track, double rate)
{
    const bool playing = isPlaying();
    const bool wasScrubbing = _scrubbing;
    const bool oldGate = _extentGate;
    _scrubbing = true;
    QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    _scrubLooping = preferences && preferences->getAudioScrubLooping();
    _extentGate = (flags & kPlayExtentGate) != 0;
    _scrubRate = rate;
    const CMTime s = toSamples(time, _hardwareRate);
    // A fresh scrub has no earlier position, so both start at the same sample.
    _scrubCurrent = _scrubPrevious = CMTIME_IS_NUMERIC(s) ? s.value : 0;
    _scrubWindow = _scrubLooping ? 6144 : 1536;
    ++_scrubGeneration;
    publishScrub();
    if (playing && !wasScrubbing) {
        // The gate is fixed when an engine track is created, so a changed gate needs a stop and a
        // restart. With the same gate it is enough to move the window while the transport runs on.
        if (_extentGate != oldGate) {
            _restartPending = true;
            _savedStart = time;
            return stop(rebuild, false);
        }
        setScrubPosition(time);
        return true;
    }
    return start(time, end, rebuild, flags, track);
}

void QVAudioMixer::resetScrubTime(const CMTime& time) { setScrubPosition(time); }

bool QVAudioMixer::stopScrub(bool stopTransport, bool rebuild)
{
    _scrubbing = false;
    _scrubLooping = false;
    publishScrub();
    // The scrub state is already switched off here, so a transport left running continues with
    // plain times.
    return stopTransport ? stop(rebuild, false) : true;
}

bool QVAudioMixer::isScrubbing() const { return _scrubbing && isPlaying(); }
bool QVAudioMixer::isScrubLooping() const { return _scrubLooping; }

CMTime QVAudioMixer::getSampleTimeForScrub(const CMTime& t, double scale) const
{
    const std::shared_ptr<const ScrubState> s = _scrub.load();
    if (!s)
        return t;
    const auto scaled = [scale](std::int64_t v) { return static_cast<std::int64_t>(std::trunc(double(v) * scale)); };
    // Positions and window are scaled to the supplier's samples: at scale 2 a window of 1536
    // covers 3072. The window is at least 1 because the remainder below divides by it.
    const std::int64_t p = scaled(s->previous), c = scaled(s->current), w = std::max<std::int64_t>(1, scaled(s->window));
    CMTime result = t;
    // Time since the previous position is folded into the window at the current one. With p =
    // 1000, c = 5000 and w = 1536, t = 3000 is 2000 past p, which leaves 464 and gives 5464; t =
    // 900 lies 100 before p and gives 4900.
    result.value = t.value > p ? c + (t.value - p) % w : c - (p - t.value) % w;
    return result;
}

bool QVAudioMixer::isScrubInvalid(const CMTime& t)
{
    const std::shared_ptr<const ScrubState> s = _scrub.load();
    if (!s)
        return false;
    // A move starts the tracking afresh: blocks stay silent until one begins exactly at the
    // current position, which opens the window.
    if (s->generation != _seenGeneration) {
        _seenGeneration = s->generation;
        _newPosition = true;
        _exhausted = false;
    }
    const std::int64_t d = s->current - t.value;
    if (_newPosition && d != 0)
        return true;
    if (_newPosition)
        _newPosition = false;
    else if (d == 0 && double(t.value) != _lastSeen)
        _exhausted = true;
    _lastSeen = double(t.value);
    return _exhausted;
}

// --- Time queries ----------------------------------------------------------------------------------

CMTime QVAudioMixer::getSampleTime() const
{
    QXTransportRef transport = transportOf(_engine);
    double now = 0;
    if (!transport || QXTransportGetCurrentTime(transport, &now) != kQXNoErr)
        return kCMTimeZero;
    // Without an engine the time is zero; otherwise the transport's time is cut to a whole sample
    // of the hardware rate.
    return CMTimeMake(static_cast<CMTimeValue>(std::trunc(now)), scaleOf(_hardwareRate));
}

CMTime QVAudioMixer::getFrameTime() const { return toFrames(getSampleTime()); }

CMTime QVAudioMixer::getFrameTimeWithEpoch() const
{
    {
        std::lock_guard<std::mutex> guard(_clockLock);
        // A valid time set through setFrameTimeWithEpoch replaces the engine's clock, and setting
        // an invalid one gives the clock back.
        if (CMTIME_IS_VALID(_clockOverride))
            return _clockOverride;
    }
    CMTime t = getFrameTime();
    t.epoch = _loopEpoch;
    return t;
}

void QVAudioMixer::setFrameTimeWithEpoch(const CMTime& time)
{
    std::lock_guard<std::mutex> guard(_clockLock);
    _clockOverride = time;
}

bool QVAudioMixer::resetSampleTime(const CMTime& start, const CMTime& end)
{
    if (!_engine || QXMixerReset(_engine) != kQXNoErr)
        return false;
    // The reset has dropped the scheduled windows and ramps, so they are posted again before the
    // transport gets its new times.
    enableQXTracks();
    return setTransportTime(double(start.value), double(end.value));
}

bool QVAudioMixer::resetFrameTime(const CMTime& start, const CMTime& end)
{
    return resetSampleTime(toSamples(start, _hardwareRate), toSamples(end, _hardwareRate));
}

// --- Offline ---------------------------------------------------------------------------------------

bool QVAudioMixer::getSampleData(std::uint64_t startSample, std::uint32_t frames, std::uint32_t channels, double rate,
                                 std::uint32_t bytesPerSample, void* buffer, bool enableTracks)
{
    // The negated comparison refuses a rate of NaN as well as zero and negative ones.
    if (!_engine || !buffer || frames == 0 || channels == 0 || !(rate > 0.0) ||
        (bytesPerSample != 2 && bytesPerSample != 3 && bytesPerSample != 4))
        return false;
    // Transport times, mix format and processing state belong to the one engine, so two renders at
    // once would overwrite each other's settings.
    std::lock_guard<std::mutex> guard(_offlineLock);
    if (enableTracks)
        enableQXTracks();
    applyMasterSettings();
    QXTransportRef transport = transportOf(_engine);
    if (!transport)
        return false;
    QXTransportSetStartTime(transport, double(startSample));
    QXTransportSetEndTime(transport, double(startSample) + frames);
    if (QXMixerSetMixFormat(_engine, channels, rate) != kQXNoErr)
        return false;
    QXStreamDescription description;
    // Four bytes per sample mean floats and two or three mean integers; only the floats are
    // limited at the end.
    if (QXStreamFormatBuildDescription(channels, bytesPerSample != 4, 0, 1, bytesPerSample * 8, &description, rate) !=
            kQXNoErr ||
        QXMixerStartProcessing(_engine, &description, 0) != kQXNoErr)
        return false;
    std::uint32_t done = frames;
    double reached = 0;
    const QXStatus status = QXMixerProcess(_engine, buffer, &done, &reached);
    // End of data still counts as success when the whole range was reached: 512 frames from sample
    // 48000 need a reached time of at least 48512.
    const bool processed = status == kQXNoErr || (status == kQXEndOfData && reached >= double(startSample) + frames);
    // Processing is ended even when the render failed, so the engine is not left in that state for
    // the next call.
    const bool stopped = QXMixerStopProcessing(_engine) == kQXNoErr;
    if (!processed || !stopped)
        return false;
    if (bytesPerSample == 4) {
        float* f = static_cast<float*>(buffer);
        // Float output is held to -1.0 and 0.99: 1.3 becomes 0.99 and -1.3 becomes -1.0.
        for (std::size_t i = 0, n = std::size_t(frames) * channels; i < n; ++i)
            f[i] = std::clamp(f[i], -1.0f, 0.99f);
    }
    return true;
}

void QVAudioMixer::mix(std::int64_t firstSample, std::uint32_t count, std::uint32_t channelCount, double sampleRate,
                       float* out) const
{
    if (!out || count == 0 || channelCount == 0 || firstSample < 0)
        return;
    // The render goes to a buffer of its own and is then added to out. The caller therefore
    // provides the starting contents, and a failed render leaves them untouched.
    std::vector<float> mixed(std::size_t(count) * channelCount, 0.0f);
    auto* self = const_cast<QVAudioMixer*>(this);
    // A sample rate of 0 or below means the mixer's own rate.
    if (!self->getSampleData(static_cast<std::uint64_t>(firstSample), count, channelCount,
                             sampleRate > 0.0 ? sampleRate : _sampleRate, 4, mixed.data(), true))
        return;
    for (std::size_t i = 0; i < mixed.size(); ++i)
        out[i] += mixed[i];
}
