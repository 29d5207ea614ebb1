#pragma once

// The mix engine: a mixer sums tracks fed by supplier callbacks into one
// mix, with busses, per-track level, mute, pan and solo, an overall level
// and balance, observers, a transport that plays through an output device
// (QXDevice.h), and offline processing into buffers. Every call returns a
// status, 0 for success.
//
// Inside, everything is float32, processed in blocks; positions are sample
// frames at the mix rate, as doubles.
//
// Rules that rendered sound depends on (frozen: projects and renders must
// sound the same after any change here):
// - Parameter ramps (QXParameterPostComplexRamp) are asked for their value
//   at the first sample of every 32-frame slice, slices aligned to multiples
//   of 32 of the mix time; inside a slice the value is interpolated linearly
//   toward the next slice's. A ramp is asked from its start to its end and
//   holds its end value afterwards; a ramp whose end is not after its start
//   is asked at every slice from its start on. QXParameterPostValueAtTime
//   holds a value from its time. Of the events posted on a parameter, the one
//   with the latest time at or before a slice's start gives its value (a
//   later posting wins a tie); before any, the parameter's default.
// - QXTrackEnable/QXTrackDisable (1, 50, t): the track fades in (out)
//   linearly over 50 samples from t: at t the gain is 0 (1), at t + 50 it
//   is 1 (0). The latest event at or before a sample decides; before any the
//   track sounds.
// - Level parameters are amplitude factors; mute is 0 (sounds) or 1 (muted);
//   a track sounds with level × (1 − mute) × its fade, and while any track of
//   the mixer is soloed only soloed tracks sound.
// - Pan (the pan module's parameters 0 and 1, each −1 … 1): a mono track
//   into two or more channels goes to the first two channels of its bus with
//   L = cos θ, R = sin θ, θ = (p + 1)π/4, p = parameter 0. A stereo track is
//   balanced: L × min(1, 1 − p0), R × min(1, 1 + p1). Other tracks go channel
//   by channel into their bus (channels beyond the bus are dropped) unpanned.
// - The overall level multiplies the mix; the overall balance (parameter 0
//   of the balance module) acts on its first two channels as the stereo
//   balance above.
// - A track's supplier is resampled from its supplier rate to the mix rate at
//   a fixed ratio; both rates are scaled by one common power of ten until
//   whole (at most 10^6) and reduced, so 48000 × 0.333 against 48000 does not
//   drift. Equal rates pass through untouched.
// - With the track's boolean option on, its supplier is asked only for
//   blocks that lie at least partly in its enable windows; outside them the
//   track is silent and its resampler starts again when it sounds again.
// - Integer outputs code a float x as round-to-nearest of x × 32768 (16 bits)
//   or x × 8388608 (24 bits, 3 bytes little-endian), clipped to the range.
// - The downmix (QXMixerSetDownMix) maps the mix's six channels to its
//   outputs by the given rows; the overall level and balance apply after it.
//
// Threads: control calls may come from any thread; the engine serialises
// them with its own lock. Suppliers, value suppliers and observers run on
// the rendering thread (the device's, or the caller of QXMixerProcess) while
// that lock is held: they must not call the engine. Scheduled callbacks and
// stop notifiers run without the lock and may call the engine.

#include <sonavel/SonavelExport.h>

#include <cmath>
#include <cstdint>

using QXStatus = std::int32_t;

inline constexpr QXStatus kQXNoErr = 0;
inline constexpr QXStatus kQXParamErr = -50;
inline constexpr QXStatus kQXEndOfData = -39;
inline constexpr QXStatus kQXNotProcessing = -60;
inline constexpr QXStatus kQXDeviceErr = -61;
inline constexpr QXStatus kQXResamplerErr = -62;

struct QXMixerImpl;
struct QXTrackImpl;
struct QXOutputBusImpl;
struct QXParameterImpl;
struct QXModuleImpl;
struct QXTransportImpl;
struct QXCallbackImpl;
struct QXDeviceImpl;

using QXMixerRef = QXMixerImpl*;
using QXTrackRef = QXTrackImpl*;
using QXOutputBusRef = QXOutputBusImpl*;
using QXParameterRef = QXParameterImpl*;
using QXModuleRef = QXModuleImpl*;
using QXTransportRef = QXTransportImpl*;
using QXCallbackRef = QXCallbackImpl*;
using QXDeviceRef = QXDeviceImpl*;

/// The only mixer kind there is.
inline constexpr std::uint32_t kQXMixerKindStandard = 5;
/// The option word tracks are made with.
inline constexpr std::uint32_t kQXTrackOptionsStandard = 28;

// --- Callbacks ----------------------------------------------------------------------------------

/// Fills `frames` frames of `channels` interleaved floats from supplier
/// sample `sampleTime`. A non-zero status makes the block silent.
using QXInterleavedSupplierProc = QXStatus (*)(void* ref, double sampleTime, std::uint32_t channels,
                                               std::uint32_t frames, float* interleaved);
/// A ramp's value at a mix sample time.
using QXValueSupplierProc = float (*)(void* ref, double sampleTime);
/// A block as it passed a module: one buffer of `frames` floats per channel.
/// `flag` is 0.
using QXAudioObserverProc = void (*)(void* ref, double sampleTime, std::uint32_t channels, std::uint32_t frames,
                                     const float* const* buffers, std::uint32_t flag);
/// A scheduled call: the sample time it was due at, the device's host time
/// in seconds, then two zeros.
using QXScheduledProc = void (*)(void* ref, double sampleTime, double hostTime, double zero1, double zero2);
/// Called at every stop of the transport.
using QXStopNotifierProc = void (*)(void* ref);

/// Engine handles wrapping one callback each (one kind per maker).
SV_EXPORT QXStatus QXCallbackMakeSupplier(QXInterleavedSupplierProc proc, QXCallbackRef* out);
SV_EXPORT QXStatus QXCallbackMakeValueSupplier(QXValueSupplierProc proc, QXCallbackRef* out);
SV_EXPORT QXStatus QXCallbackMakeObserver(QXAudioObserverProc proc, QXCallbackRef* out);
SV_EXPORT QXStatus QXCallbackMakeScheduled(QXScheduledProc proc, QXCallbackRef* out);
SV_EXPORT QXStatus QXCallbackMakeStopNotifier(QXStopNotifierProc proc, QXCallbackRef* out);
/// Frees a handle; the caller makes sure no mixer still uses it.
SV_EXPORT QXStatus QXCallbackFree(QXCallbackRef handle);

// --- Mixer ----------------------------------------------------------------------------------------

SV_EXPORT QXStatus QXMixerCreate(std::uint32_t kind, QXMixerRef* out);
SV_EXPORT QXStatus QXMixerDestroy(QXMixerRef mixer);
/// Channels 1 to 64, rate finite and above 0.
SV_EXPORT QXStatus QXMixerSetMixFormat(QXMixerRef mixer, std::uint32_t channels, double sampleRate);
SV_EXPORT QXStatus QXMixerGetMixFormat(QXMixerRef mixer, std::uint32_t* channels, double* sampleRate);
/// `outputs` rows of 6 floats (row-major); 0 outputs or a null matrix switch
/// the downmix off. Needs a 6-channel mix to act.
SV_EXPORT QXStatus QXMixerSetDownMix(QXMixerRef mixer, std::uint32_t outputs, const float* matrix);
/// Drops posted ramps, values, enable events and schedules; keeps tracks,
/// busses, solo states and observers. Parameters hold their current values.
SV_EXPORT QXStatus QXMixerReset(QXMixerRef mixer);

/// A track fed by `supplier` (called with `ref`) with `channels` channels
/// at `supplierRate`, into `bus` (null: the main output).
SV_EXPORT QXStatus QXMixerCreateTrackInterleavedSupplier(QXMixerRef mixer, QXCallbackRef supplier, void* ref,
                                                          std::uint32_t channels, bool limitToEnableWindows,
                                                          std::uint32_t options, double supplierRate,
                                                          QXOutputBusRef bus, QXTrackRef* out);
SV_EXPORT QXStatus QXMixerCountTracks(QXMixerRef mixer, std::uint32_t* count);
SV_EXPORT QXStatus QXMixerGetIndexedTrack(QXMixerRef mixer, std::uint32_t index, QXTrackRef* out);
/// Later tracks move down by one.
SV_EXPORT QXStatus QXMixerDestroyTrack(QXMixerRef mixer, QXTrackRef track);

SV_EXPORT QXStatus QXMixerCreateOutputBus(QXMixerRef mixer, std::uint32_t firstChannel, std::uint32_t count,
                                          QXOutputBusRef* out);
SV_EXPORT QXStatus QXMixerCountOutputBusses(QXMixerRef mixer, std::uint32_t* count);
SV_EXPORT QXStatus QXMixerGetIndexedOutputBus(QXMixerRef mixer, std::uint32_t index, QXOutputBusRef* out);
SV_EXPORT QXStatus QXMixerGetOutputBusInfo(QXMixerRef mixer, QXOutputBusRef bus, std::uint32_t* firstChannel,
                                           std::uint32_t* count);
/// Tracks on the bus go to the main output.
SV_EXPORT QXStatus QXMixerDestroyOutputBus(QXMixerRef mixer, QXOutputBusRef bus);

// --- Units ------------------------------------------------------------------------------------

SV_EXPORT QXStatus QXMixerGetOverallLevelParameter(QXMixerRef mixer, QXParameterRef* out);
SV_EXPORT QXStatus QXMixerGetOverallLevelModule(QXMixerRef mixer, QXModuleRef* out);
SV_EXPORT QXStatus QXMixerGetOverallBalanceModule(QXMixerRef mixer, QXModuleRef* out);
SV_EXPORT QXStatus QXTrackGetLevelParameter(QXTrackRef track, QXParameterRef* out);
SV_EXPORT QXStatus QXTrackGetMuteParameter(QXTrackRef track, QXParameterRef* out);
SV_EXPORT QXStatus QXTrackGetLevelModule(QXTrackRef track, QXModuleRef* out);
SV_EXPORT QXStatus QXTrackGetPanModule(QXTrackRef track, QXModuleRef* out);
/// Level modules have parameter 0 (the level), pan modules 0 and 1, the
/// balance module 0.
SV_EXPORT QXStatus QXModuleGetIndexedParameter(QXModuleRef module, std::uint32_t index, QXParameterRef* out);

SV_EXPORT QXStatus QXParameterPostComplexRamp(QXParameterRef parameter, QXCallbackRef valueSupplier, void* ref,
                                              double startSample, double endSample);
SV_EXPORT QXStatus QXParameterPostValueAtTime(QXParameterRef parameter, float value, double sampleTime);
/// The value last rendered (the default before any rendering).
SV_EXPORT QXStatus QXParameterGetCurrentValue(QXParameterRef parameter, float* value);

/// `curve` must be 1 (linear) and `fadeFrames` above 0.
SV_EXPORT QXStatus QXTrackEnable(QXTrackRef track, std::uint32_t curve, std::uint32_t fadeFrames, double sampleTime);
SV_EXPORT QXStatus QXTrackDisable(QXTrackRef track, std::uint32_t curve, std::uint32_t fadeFrames,
                                  double sampleTime);
SV_EXPORT QXStatus QXTrackSetSoloState(QXTrackRef track, bool solo);

/// Observers see the module's output: a level module the block after level,
/// mute and fade (the track's channels, or the mix after the overall level
/// and balance).
SV_EXPORT QXStatus QXModuleAddAudioObserver(QXModuleRef module, QXCallbackRef observer, void* ref);
SV_EXPORT QXStatus QXModuleRemoveAudioObserver(QXModuleRef module, QXCallbackRef observer, void* ref);

// --- Transport ---------------------------------------------------------------------------------

SV_EXPORT QXStatus QXMixerGetTransport(QXMixerRef mixer, QXTransportRef* out);
/// While stopped the current time follows the start time.
SV_EXPORT QXStatus QXTransportSetStartTime(QXTransportRef transport, double sampleTime);
/// 0 is open: the transport plays until stopped.
SV_EXPORT QXStatus QXTransportSetEndTime(QXTransportRef transport, double sampleTime);
/// Plays through the mixer's device from the start time; without a device
/// the transport plays but its time stands still.
SV_EXPORT QXStatus QXTransportStart(QXTransportRef transport);
/// Stops (also when already stopped) and calls every stop notifier.
SV_EXPORT QXStatus QXTransportStop(QXTransportRef transport);
SV_EXPORT QXStatus QXTransportIsPlaying(QXTransportRef transport, bool* playing);
/// The start time plus what the device has played since the start.
SV_EXPORT QXStatus QXTransportGetCurrentTime(QXTransportRef transport, double* sampleTime);
SV_EXPORT QXStatus QXTransportAddStopNotifier(QXTransportRef transport, QXCallbackRef notifier, void* ref);
SV_EXPORT QXStatus QXTransportRemoveStopNotifier(QXTransportRef transport, QXCallbackRef notifier, void* ref);
/// One call once rendering passes `sampleTime` (`options` must be 0).
SV_EXPORT QXStatus QXMixerScheduleCallback(QXMixerRef mixer, QXCallbackRef callback, void* ref,
                                           std::uint32_t options, double sampleTime);

// --- Offline ----------------------------------------------------------------------------------

/// An interleaved stream format.
struct QXStreamDescription {
    std::uint32_t channels = 0;
    bool integer = false;
    std::uint32_t bits = 32;
    double sampleRate = 0.0;
};

/// `integer` with 16 or 24 bits, or float with 32; `reserved` 0 and
/// `interleaved` 1.
SV_EXPORT QXStatus QXStreamFormatBuildDescription(std::uint32_t channels, bool integer, std::uint32_t reserved,
                                                  std::uint32_t interleaved, std::uint32_t bits,
                                                  QXStreamDescription* out, double sampleRate);
/// Renders from the transport's start time into buffers of `description`
/// (its channels must equal the mixer's output channels: the mix's, or the
/// downmix's outputs). The device stays silent meanwhile.
SV_EXPORT QXStatus QXMixerStartProcessing(QXMixerRef mixer, const QXStreamDescription* description,
                                          std::uint32_t options);
/// Fills up to *frames frames; *frames becomes what was rendered and
/// *reachedTime the time after it. kQXEndOfData once the transport's end
/// time (when not 0) is reached.
SV_EXPORT QXStatus QXMixerProcess(QXMixerRef mixer, void* buffer, std::uint32_t* frames, double* reachedTime);
SV_EXPORT QXStatus QXMixerStopProcessing(QXMixerRef mixer);

/// The integer coding of offline outputs: round to nearest (ties to even)
/// of x × 2^(bits − 1), clipped to the range of `bits` (16 or 24).
inline std::int32_t QXCodeIntegerSample(float x, std::uint32_t bits)
{
    const double scale = bits == 24 ? 8388608.0 : 32768.0;
    const double v = std::nearbyint(double(x) * scale);
    return static_cast<std::int32_t>(v < -scale ? -scale : v > scale - 1 ? scale - 1 : v);
}

/// The output channel count: the downmix's outputs when one is set on a
/// 6-channel mix, else the mix's channels.
SV_EXPORT QXStatus QXMixerGetOutputChannels(QXMixerRef mixer, std::uint32_t* channels);
/// The device the transport plays through (null: none). The mixer does not
/// own it; a device serves one mixer at a time.
SV_EXPORT QXStatus QXMixerSetOutputDevice(QXMixerRef mixer, QXDeviceRef device);
