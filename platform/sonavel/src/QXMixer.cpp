/*
 * Mixes tracks, each fed by a supplier callback, into one output, either live from a device's
 * render call or offline through QXMixerProcess. Both paths cut a request into blocks of at most
 * 512 frames for renderBlock, which pulls, fades, pans and sums the tracks and then applies the
 * overall level and balance. Positions are sample counts at the mix rate. The mixer's lock guards
 * the state both paths share and is held while suppliers and observers run; scheduled callbacks
 * and stop notifiers run after the render has let it go. Offline use needs QXMixerStartProcessing
 * before QXMixerProcess.
 */
#include <sonavel/QXMixer.h>

#include "QXDeviceImpl.h"

#include "SVLazyLibraries.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <numeric>
#include <vector>

namespace {

// Parameters are evaluated at multiples of this many samples and run in straight lines between
// them. A smaller slice follows ramps more closely but asks the value suppliers more often.
constexpr std::uint32_t kSliceFrames = 32;
// The upper limit for one renderBlock call; parameterCurve sizes its table of slice values by it.
constexpr std::uint32_t kMaxBlockFrames = 512;
constexpr std::uint32_t kMaxChannels = 64;
constexpr std::uint32_t kResampleChunk = 1024;
constexpr double kPi = 3.14159265358979323846;

enum class CallbackKind { Supplier, ValueSupplier, Observer, Scheduled, StopNotifier };

} // namespace

// The kind travels with the untyped pointer, so a handle made for one sort of callback can be
// refused where another is expected, before the pointer is cast back and called with the wrong
// signature.
struct QXCallbackImpl {
    CallbackKind kind;
    void* proc;
};

namespace {

// One posted change of a parameter. A plain event holds `value` from `time` on. With `ramp` set
// the supplier is asked instead, and `end`, if later than `time`, caps the time it is asked for.
struct ParameterEvent {
    double time = 0.0;
    std::uint64_t sequence = 0;
    bool ramp = false;
    float value = 0.0f;
    QXValueSupplierProc supplier = nullptr;
    void* ref = nullptr;
    double end = 0.0;
};

struct FadeEvent {
    double time = 0.0;
    std::uint64_t sequence = 0;
    bool enable = true;
    std::uint32_t frames = 50;
};

// Keeps the handle, not the procedure in it, and reads it at each notification. The handle
// therefore has to stay allocated until the observer or stop notifier is removed.
struct Observer {
    QXCallbackRef handle;
    void* ref;
};

// Holds a copy of the procedure, so the callback handle may be freed once the call is scheduled.
struct Scheduled {
    QXScheduledProc proc;
    void* ref;
    double time;
};

} // namespace

// `base` is the value where no event applies, `current` the one last rendered. The cache keeps two
// neighbouring slice values, so code that changes `events` must call invalidate() as well.
struct QXParameterImpl {
    explicit QXParameterImpl(float initial) : base(initial), current(initial) {}

    /// The value at a slice start `time`.
    float valueAt(double time)
    {
        // The latest event at or before `time` rules. Events are looked up at slice starts: a
        // value posted at sample 100 is first seen at 128, and the curve slides to it from the old
        // value at 96.
        const ParameterEvent* best = nullptr;
        for (const ParameterEvent& e : events)
            if (e.time <= time && (!best || e.time > best->time || (e.time == best->time && e.sequence > best->sequence)))
                best = &e;
        if (!best)
            return base;
        if (!best->ramp)
            return best->value;
        // Past the end of a ramp the supplier is still called, but with the end time, so its last
        // value holds. If the end is not after the start there is no cap and it gets the running
        // time.
        const double at = (best->end > best->time && time > best->end) ? best->end : time;
        const float v = best->supplier(best->ref, at);
        // A NaN or infinity would spread through the sums of the mix, so the base value takes its
        // place.
        return std::isfinite(v) ? v : base;
    }

    /// Values at slice starts, kept for the next slice of the same render.
    float sliceValue(double sliceStart)
    {
        if (cacheValid && sliceStart == cacheTime)
            return cacheValue;
        // While rendering moves forward, the far end of one slice is the near end of the next, so
        // this answer spares a second call to the supplier.
        if (cacheValid && sliceStart == nextCacheTime)
            return nextCacheValue;
        return valueAt(sliceStart);
    }

    void remember(double t0, float v0, double t1, float v1)
    {
        cacheValid = true;
        cacheTime = t0;
        cacheValue = v0;
        nextCacheTime = t1;
        nextCacheValue = v1;
    }

    void invalidate() { cacheValid = false; }

    QXMixerImpl* owner = nullptr;
    float base;
    float current;
    std::vector<ParameterEvent> events;
    bool cacheValid = false;
    double cacheTime = 0.0, nextCacheTime = 0.0;
    float cacheValue = 0.0f, nextCacheValue = 0.0f;
};

struct QXModuleImpl {
    QXMixerImpl* owner = nullptr;
    std::vector<QXParameterImpl*> parameters;
    std::vector<Observer> observers;
};

struct QXOutputBusImpl {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
};

// The modules point at the parameters beside them, so a track must not be copied or moved. The
// mixer keeps it behind a unique_ptr, and its address serves as the handle.
struct QXTrackImpl {
    QXTrackImpl() : level(1.0f), mute(0.0f), pan0(0.0f), pan1(0.0f)
    {
        levelModule.parameters = {&level};
        panModule.parameters = {&pan0, &pan1};
    }
    ~QXTrackImpl()
    {
        // Only a track that resampled has opened the resampler's library.
        if (swr)
            swr_free(&swr);
    }

    QXMixerImpl* mixer = nullptr;
    QXInterleavedSupplierProc supplier = nullptr;
    void* ref = nullptr;
    std::uint32_t channels = 1;
    bool limit = false;
    double supplierRate = 0.0;
    QXOutputBusRef bus = nullptr;
    QXParameterImpl level, mute, pan0, pan1;
    QXModuleImpl levelModule, panModule;
    std::vector<FadeEvent> fades;
    bool solo = false;

    // Resampling (supplier rate to mix rate).
    bool passThrough = true;
    std::int64_t inRate = 1, outRate = 1;
    SwrContext* swr = nullptr;
    // The resampler and the fifo carry on from the previous block only if this is set and the new
    // block starts at nextMixTime. Otherwise pullTrack starts them afresh.
    bool streamValid = false;
    double nextMixTime = 0.0;
    double supplierPosition = 0.0;
    std::vector<float> fifo; // interleaved
    // Counted in samples, not frames: the first one not yet used. Those before it wait to be
    // erased in bulk.
    std::size_t fifoStart = 0;
    std::vector<float> input, converted, block;
};

struct QXTransportImpl {
    QXMixerImpl* mixer = nullptr;
};

struct QXMixerImpl {
    QXMixerImpl() : overallLevel(1.0f), balance(0.0f)
    {
        levelModule.parameters = {&overallLevel};
        balanceModule.parameters = {&balance};
        overallLevel.owner = balance.owner = this;
        levelModule.owner = balanceModule.owner = this;
        transport.mixer = this;
    }

    // Recursive, so a supplier or observer, which is called with it held, can call the mixer again
    // from the same thread.
    std::recursive_mutex lock;
    std::uint32_t channels = 2;
    double rate = 44100.0;
    std::uint32_t downOutputs = 0;
    std::vector<float> downMatrix;
    std::vector<std::unique_ptr<QXTrackImpl>> tracks;
    std::vector<std::unique_ptr<QXOutputBusImpl>> busses;
    QXParameterImpl overallLevel, balance;
    QXModuleImpl levelModule, balanceModule;
    QXTransportImpl transport;
    double startTime = 0.0;
    // Zero means there is no end.
    double endTime = 0.0;
    double currentTime = 0.0;
    bool playing = false;
    std::vector<Observer> stopNotifiers;
    std::vector<Scheduled> schedules;
    // Set from QXMixerStartProcessing to QXMixerStopProcessing. Meanwhile the transport refuses to
    // start and a live render gives silence.
    bool processing = false;
    QXStreamDescription description;
    QXDeviceRef device = nullptr;
    std::uint64_t sequence = 0;

    // Scratch of one block, planar.
    std::vector<float> mix, output, gains, envelope;
    std::vector<float> scratch[5];
    std::vector<const float*> pointers;

    // The matrix has six columns, so a down-mix counts only for a six-channel mix: with
    // downOutputs at 2, a mix of 6 gives 2 outputs while a mix of 4 stays at 4.
    std::uint32_t outputChannels() const { return (downOutputs > 0 && channels == 6) ? downOutputs : channels; }
};

namespace {

template <class T>
T callbackProc(QXCallbackRef handle, CallbackKind kind)
{
    return (handle && handle->kind == kind) ? reinterpret_cast<T>(handle->proc) : nullptr;
}

// On success the caller owns the new handle and gives it back through QXCallbackFree.
QXStatus makeCallback(CallbackKind kind, void* proc, QXCallbackRef* out)
{
    if (!proc || !out)
        return kQXParamErr;
    *out = new QXCallbackImpl{kind, proc};
    return kQXNoErr;
}

bool validTime(double t) { return std::isfinite(t); }

/// An event posted at the time of an earlier one replaces it (the later
/// posting wins a tie, so the earlier could never act again).
template <class Event>
void supersede(std::vector<Event>& events, double time)
{
    // Has to run before the new event is added, which would otherwise be erased too. It also keeps
    // the list from growing when the same time is posted again and again.
    events.erase(std::remove_if(events.begin(), events.end(), [time](const Event& e) { return e.time == time; }),
                 events.end());
}

/// Whole rates in the ratio a : b, scaled by one power of ten and reduced.
void wholeRates(double a, double b, std::int64_t* outA, std::int64_t* outB)
{
    double scale = 1.0;
    for (int i = 0; i <= 6; ++i, scale *= 10.0) {
        const double sa = a * scale, sb = b * scale;
        // The tolerance grows with the scale, so it stays a millionth of the unscaled rate. 44100
        // and 48000 pass at scale 1 and are then divided by 300 to give 147 : 160; 22050.5 needs
        // scale 10.
        if (std::fabs(sa - std::round(sa)) < 1e-6 * scale && std::fabs(sb - std::round(sb)) < 1e-6 * scale)
            break;
        if (i == 6)
            scale = 1e6;
    }
    std::int64_t ia = std::max<std::int64_t>(1, std::llround(a * scale));
    std::int64_t ib = std::max<std::int64_t>(1, std::llround(b * scale));
    const std::int64_t g = std::gcd(ia, ib);
    ia /= g;
    ib /= g;
    // libswresample takes int rates; keep the ratio within them.
    while (ia > 0x7fffffff || ib > 0x7fffffff) {
        // Halving both sides keeps the ratio except for rounding, and the lower bound of 1 keeps
        // either side from reaching zero.
        ia = std::max<std::int64_t>(1, ia / 2);
        ib = std::max<std::int64_t>(1, ib / 2);
    }
    *outA = ia;
    *outB = ib;
}

void setupResampling(QXTrackImpl& track, double mixRate)
{
    // Only the old resampler is dropped here. pullTrack opens a new one when sound is needed, so a
    // track with equal rates does not load the library.
    if (track.swr)
        swr_free(&track.swr);
    track.streamValid = false;
    wholeRates(track.supplierRate, mixRate, &track.inRate, &track.outRate);
    track.passThrough = track.inRate == track.outRate;
}

/// The fade gain of a track at sample `s`.
float fadeAt(const QXTrackImpl& track, double s)
{
    const FadeEvent* best = nullptr;
    for (const FadeEvent& e : track.fades)
        if (e.time <= s && (!best || e.time > best->time || (e.time == best->time && e.sequence > best->sequence)))
            best = &e;
    // A track with no fade event at or before this sample sounds at full gain.
    if (!best)
        return 1.0f;
    // An enable at 1000 over 50 frames gives 0.5 at 1025 and stays at 1 from 1050 on; a disable
    // runs from 1 to 0. The division relies on postFade refusing zero frames.
    const double x = std::clamp((s - best->time) / double(best->frames), 0.0, 1.0);
    return static_cast<float>(best->enable ? x : 1.0 - x);
}

/// A parameter's value per sample over n samples from t0, slice by slice.
/// Answers true, with `*flat` its one value, when every slice start in reach
/// gives the same value (gains is then left alone); otherwise fills gains.
bool parameterCurve(QXParameterImpl& p, double t0, std::uint32_t n, float* gains, float* flat = nullptr)
{
    // Slices lie on multiples of 32 counted from sample 0, not from the block, so the curve does
    // not depend on how a render is cut into blocks.
    const double firstSlice = std::floor(t0 / kSliceFrames) * kSliceFrames;
    // The values at the slice starts the block touches, and the next one.
    float values[kMaxBlockFrames / kSliceFrames + 2];
    // A block of 512 touches at most 17 slice starts, and one more value closes the last slice,
    // which makes the 18 entries of the table.
    std::uint32_t count = 0;
    bool same = true;
    for (double slice = firstSlice; slice <= t0 + n; slice += kSliceFrames) {
        const float v = p.sliceValue(slice);
        // Keeps this slice start and the following one. The next pass, and the next block if it
        // follows on directly, then finds its first value without asking a supplier again.
        p.remember(slice, v, slice + kSliceFrames, p.sliceValue(slice + kSliceFrames));
        values[count++] = v;
        same = same && v == values[0];
    }
    const float last = p.sliceValue(firstSlice + double(count) * kSliceFrames);
    values[count] = last;
    same = same && last == values[0];
    if (n > 0)
        p.current = values[0];
    if (same) {
        if (flat)
            *flat = values[0];
        if (!flat)
            std::fill_n(gains, n, values[0]);
        return true;
    }
    for (std::uint32_t i = 0; i < n; ++i) {
        const double t = t0 + i;
        const auto k = static_cast<std::uint32_t>((std::floor(t / kSliceFrames) * kSliceFrames - firstSlice) / kSliceFrames);
        // With t0 = 16 and values 0 and 1 at samples 0 and 32, k is 0 and f is 0.5. The first gain
        // is 0.5 and the next 17/32.
        const double f = (t - (firstSlice + double(k) * kSliceFrames)) / kSliceFrames;
        gains[i] = static_cast<float>(values[k] + (double(values[k + 1]) - values[k]) * f);
    }
    // Needs n to be at least 1; both render loops keep to that by not passing an empty block.
    p.current = gains[n - 1];
    return false;
}

/// The track's sound for n frames at mix time t0, interleaved, into
/// track.block. False: silence.
bool pullTrack(QXMixerImpl& mixer, QXTrackImpl& track, double t0, std::uint32_t n)
{
    const std::uint32_t c = track.channels;
    // The supplier fills every sample; only a failure needs silence.
    track.block.resize(std::size_t(n) * c);
    if (!track.supplier) {
        std::fill(track.block.begin(), track.block.end(), 0.0f);
        return false;
    }
    // Equal rates reduce to 1 : 1, so `at` is t0 itself and the supplier writes straight into the
    // block.
    if (track.passThrough) {
        const double at = t0 * double(track.inRate) / double(track.outRate);
        if (track.supplier(track.ref, at, c, n, track.block.data()) != kQXNoErr) {
            std::fill(track.block.begin(), track.block.end(), 0.0f);
            return false;
        }
        return true;
    }
    // A first pull, a jump in mix time or a reset starts a new resampler. Going on with the old
    // one would blend filter history and queued samples from the earlier place into the new one.
    if (!track.streamValid || track.nextMixTime != t0) {
        if (!sv::lazy::avutil().load() || !sv::lazy::swresample().load())
            return false;
        swr_free(&track.swr);
        AVChannelLayout layout;
        av_channel_layout_default(&layout, static_cast<int>(c));
        // Both sides share one layout and one sample format, so only the rate changes. The reduced
        // rates do as well as the full ones because the ratio decides.
        if (swr_alloc_set_opts2(&track.swr, &layout, AV_SAMPLE_FMT_FLT, static_cast<int>(track.outRate), &layout,
                                AV_SAMPLE_FMT_FLT, static_cast<int>(track.inRate), 0, nullptr) < 0 ||
            swr_init(track.swr) < 0) {
            av_channel_layout_uninit(&layout);
            swr_free(&track.swr);
            return false;
        }
        av_channel_layout_uninit(&layout);
        // From 44100 to 48000 (147 : 160), a stream that starts at mix time 480 begins at supplier
        // sample 441.
        track.supplierPosition = std::floor(t0 * double(track.inRate) / double(track.outRate));
        track.fifo.clear();
        track.fifoStart = 0;
        track.streamValid = true;
    }
    (void)mixer;
    // Frames left over from one block wait in the fifo for the next, as a chunk of 1024 supplier
    // frames seldom converts to exactly n. A new resampler may hold samples back at first, so one
    // chunk need not be enough.
    while ((track.fifo.size() - track.fifoStart) / c < n) {
        track.input.assign(std::size_t(kResampleChunk) * c, 0.0f);
        // A supplier that fails may have written part of the chunk, so it is cleared again. The
        // position still moves on, which keeps later sound in time.
        if (track.supplier(track.ref, track.supplierPosition, c, kResampleChunk, track.input.data()) != kQXNoErr)
            std::fill(track.input.begin(), track.input.end(), 0.0f);
        track.supplierPosition += kResampleChunk;
        const int room = swr_get_out_samples(track.swr, kResampleChunk);
        if (room < 0)
            return false;
        // `room` is an upper bound, not the exact count. The extra frame keeps the buffer from
        // being empty when the bound is 0.
        track.converted.resize(std::size_t(room) * c + c);
        std::uint8_t* outPlanes[1] = {reinterpret_cast<std::uint8_t*>(track.converted.data())};
        const std::uint8_t* inPlanes[1] = {reinterpret_cast<const std::uint8_t*>(track.input.data())};
        const int got = swr_convert(track.swr, outPlanes, room, inPlanes, kResampleChunk);
        if (got < 0)
            return false;
        // Used samples are erased only once they make up at least half of the fifo, so the rest is
        // not shifted for every chunk.
        if (track.fifoStart > 0 && track.fifoStart >= track.fifo.size() / 2) {
            track.fifo.erase(track.fifo.begin(), track.fifo.begin() + static_cast<std::ptrdiff_t>(track.fifoStart));
            track.fifoStart = 0;
        }
        track.fifo.insert(track.fifo.end(), track.converted.begin(), track.converted.begin() + std::size_t(got) * c);
    }
    std::copy_n(track.fifo.begin() + static_cast<std::ptrdiff_t>(track.fifoStart), std::size_t(n) * c,
                track.block.begin());
    track.fifoStart += std::size_t(n) * c;
    track.nextMixTime = t0 + n;
    return true;
}

void notifyObservers(const std::vector<Observer>& observers, double t, std::uint32_t channels, std::uint32_t n,
                     const float* planar, std::vector<const float*>& pointers)
{
    if (observers.empty())
        return;
    pointers.resize(channels);
    // Channel ch starts at ch * n in planar data. The pointer array is scratch that later
    // notifications overwrite, so an observer may use it only during its call.
    for (std::uint32_t ch = 0; ch < channels; ++ch)
        pointers[ch] = planar + std::size_t(ch) * n;
    for (const Observer& o : observers)
        if (auto proc = callbackProc<QXAudioObserverProc>(o.handle, CallbackKind::Observer))
            proc(o.ref, t, channels, n, pointers.data(), 0);
}

/// The fade gains of a track over n samples from t0; true with `*flat` its
/// one value when no fade event acts inside the block.
bool fadeCurve(const QXTrackImpl& track, double t0, std::uint32_t n, float* envelope, float* flat)
{
    bool moving = false;
    // The end of a fade is exclusive: one at 1000 over 50 frames still moves a block that starts
    // at 1049, while a block at 1050 is flat at the value where the fade ended.
    for (const FadeEvent& e : track.fades)
        if (e.time < t0 + n && e.time + e.frames > t0)
            moving = true;
    if (!moving) {
        *flat = fadeAt(track, t0);
        return true;
    }
    for (std::uint32_t i = 0; i < n; ++i)
        envelope[i] = fadeAt(track, t0 + i);
    return false;
}

/// Renders n ≤ kMaxBlockFrames frames at mix time t0 into mixer.output
/// (planar, outputChannels() × n).
void renderBlock(QXMixerImpl& m, double t0, std::uint32_t n)
{
    const std::uint32_t mc = m.channels;
    // Tracks add into the mix, so it has to start at zero for each block.
    m.mix.assign(std::size_t(mc) * n, 0.0f);
    m.gains.resize(n);
    m.envelope.resize(n);
    bool anySolo = false;
    // One soloed track is enough to silence those that are not, through soloGain below. The
    // silenced tracks are still pulled, so their suppliers keep pace with the mix.
    for (const auto& t : m.tracks)
        anySolo = anySolo || t->solo;
    std::vector<float>& trackPlanar = m.scratch[0];
    std::vector<float>& levels = m.scratch[1];
    std::vector<float>& mutes = m.scratch[2];
    std::vector<float>& pan = m.scratch[3];
    std::vector<float>& pan1 = m.scratch[4];
    for (auto* v : {&levels, &mutes, &pan, &pan1})
        v->resize(n);
    for (const auto& owned : m.tracks) {
        QXTrackImpl& track = *owned;
        float envelope = 1.0f;
        const bool envelopeFlat = fadeCurve(track, t0, n, m.envelope.data(), &envelope);
        // A limited track is not pulled while its fade gain is zero for the whole block, and its
        // observers get no call. Its stream is marked stale because the gap breaks the run of
        // supplier samples.
        if (track.limit && envelopeFlat && envelope == 0.0f) {
            track.streamValid = false;
            continue;
        }
        const bool got = pullTrack(m, track, t0, n);
        float level = 0, mute = 0, p0 = 0, p1 = 0;
        const bool levelFlat = parameterCurve(track.level, t0, n, levels.data(), &level);
        const bool muteFlat = parameterCurve(track.mute, t0, n, mutes.data(), &mute);
        const bool panFlat = parameterCurve(track.pan0, t0, n, pan.data(), &p0);
        const bool pan1Flat = parameterCurve(track.pan1, t0, n, pan1.data(), &p1);
        const float soloGain = (anySolo && !track.solo) ? 0.0f : 1.0f;
        const std::uint32_t c = track.channels;
        std::uint32_t first = 0, count = mc;
        if (track.bus) {
            // The bus fitted the mix when it was made, but the mix may have fewer channels now. A
            // bus of 2 channels at 4 keeps one channel in a mix of 5; in a mix of 2 its count
            // becomes 0 and the track adds nothing.
            first = std::min(track.bus->first, mc);
            count = std::min(track.bus->count, mc - first);
        }
        float* dest = m.mix.data() + std::size_t(first) * n;
        const bool flat = envelopeFlat && levelFlat && muteFlat && panFlat && pan1Flat;
        // The short path needs flat curves and no level observer, since an observer has to be
        // given the samples with the gain already applied.
        if (flat && track.levelModule.observers.empty()) {
            // One gain per channel for the whole block.
            if (!got)
                continue;
            const float g = level * (1.0f - mute) * envelope * soloGain;
            const float* in = track.block.data();
            if (c == 1 && count >= 2) {
                // An equal-power pan for mono: -1 makes theta 0 and puts everything left, 0 makes
                // it pi/4 with about 0.707 on each side, and 1 makes it pi/2 with everything
                // right.
                const double theta = (std::clamp(double(p0), -1.0, 1.0) + 1.0) * kPi / 4.0;
                const auto gl = static_cast<float>(g * std::cos(theta)), gr = static_cast<float>(g * std::sin(theta));
                for (std::uint32_t i = 0; i < n; ++i) {
                    dest[i] += in[i] * gl;
                    dest[n + i] += in[i] * gr;
                }
            } else if (c == 2 && count >= 2) {
                // For stereo each value turns only its own side down: pan0 at 0.5 halves the left
                // and pan1 at -0.5 halves the right, while the opposite signs leave that side at
                // full gain.
                const float gl = g * std::min(1.0f, 1.0f - p0), gr = g * std::min(1.0f, 1.0f + p1);
                for (std::uint32_t i = 0; i < n; ++i) {
                    dest[i] += in[2 * i] * gl;
                    dest[n + i] += in[2 * i + 1] * gr;
                }
            } else {
                // No pan applies here. Channels map one to one, and track channels beyond the
                // target range are dropped.
                for (std::uint32_t ch = 0; ch < std::min(c, count); ++ch)
                    for (std::uint32_t i = 0; i < n; ++i)
                        dest[std::size_t(ch) * n + i] += in[std::size_t(i) * c + ch] * g;
            }
            continue;
        }
        // parameterCurve leaves its array alone when the curve is flat, so the single values are
        // spread out here before the product below reads them sample by sample.
        if (levelFlat)
            std::fill_n(levels.data(), n, level);
        if (muteFlat)
            std::fill_n(mutes.data(), n, mute);
        if (panFlat)
            std::fill_n(pan.data(), n, p0);
        if (pan1Flat)
            std::fill_n(pan1.data(), n, p1);
        if (envelopeFlat)
            std::fill_n(m.envelope.data(), n, envelope);
        for (std::uint32_t i = 0; i < n; ++i)
            m.gains[i] = levels[i] * (1.0f - mutes[i]) * m.envelope[i] * soloGain;
        // Stays at zero when the pull failed, so the observers still get a block for this stretch
        // of time. They hear the track after level, mute, fade and solo but before pan.
        trackPlanar.assign(std::size_t(c) * n, 0.0f);
        if (got)
            for (std::uint32_t i = 0; i < n; ++i)
                for (std::uint32_t ch = 0; ch < c; ++ch)
                    trackPlanar[std::size_t(ch) * n + i] = track.block[std::size_t(i) * c + ch] * m.gains[i];
        notifyObservers(track.levelModule.observers, t0, c, n, trackPlanar.data(), m.pointers);
        if (c == 1 && count >= 2) {
            for (std::uint32_t i = 0; i < n; ++i) {
                const double theta = (std::clamp(double(pan[i]), -1.0, 1.0) + 1.0) * kPi / 4.0;
                dest[i] += static_cast<float>(trackPlanar[i] * std::cos(theta));
                dest[n + i] += static_cast<float>(trackPlanar[i] * std::sin(theta));
            }
        } else if (c == 2 && count >= 2) {
            for (std::uint32_t i = 0; i < n; ++i) {
                dest[i] += trackPlanar[i] * std::min(1.0f, 1.0f - pan[i]);
                dest[n + i] += trackPlanar[n + i] * std::min(1.0f, 1.0f + pan1[i]);
            }
        } else {
            for (std::uint32_t ch = 0; ch < std::min(c, count); ++ch)
                for (std::uint32_t i = 0; i < n; ++i)
                    dest[std::size_t(ch) * n + i] += trackPlanar[std::size_t(ch) * n + i];
        }
    }
    const std::uint32_t oc = m.outputChannels();
    if (oc != mc) {
        m.output.assign(std::size_t(oc) * n, 0.0f);
        for (std::uint32_t o = 0; o < oc; ++o)
            for (std::uint32_t ch = 0; ch < 6; ++ch) {
                // Row `o` holds the weights of the six mix channels for output `o`. A zero weight
                // saves a pass over the samples.
                const float w = m.downMatrix[std::size_t(o) * 6 + ch];
                if (w != 0.0f)
                    for (std::uint32_t i = 0; i < n; ++i)
                        m.output[std::size_t(o) * n + i] += w * m.mix[std::size_t(ch) * n + i];
            }
    } else {
        // Saves a copy; the old output that lands in mix is overwritten when the next block
        // starts.
        m.output.swap(m.mix);
    }
    // The tracks are done with the scratch arrays by now, so levels and pan can carry the overall
    // curves.
    float level = 1, balance = 0;
    const bool levelFlat = parameterCurve(m.overallLevel, t0, n, levels.data(), &level);
    const bool balanceFlat = parameterCurve(m.balance, t0, n, pan.data(), &balance);
    if (levelFlat)
        std::fill_n(levels.data(), n, level);
    if (balanceFlat)
        std::fill_n(pan.data(), n, balance);
    for (std::uint32_t ch = 0; ch < oc; ++ch) {
        float* out = m.output.data() + std::size_t(ch) * n;
        if (levelFlat && balanceFlat) {
            // Balance acts on the first two outputs alone: at 0.25 the left is scaled by 0.75 and
            // the right keeps full gain. Further channels, and a mono output, get just the level.
            float g = level;
            if (oc >= 2 && ch == 0)
                g *= std::min(1.0f, 1.0f - balance);
            else if (oc >= 2 && ch == 1)
                g *= std::min(1.0f, 1.0f + balance);
            if (g != 1.0f)
                for (std::uint32_t i = 0; i < n; ++i)
                    out[i] *= g;
            continue;
        }
        for (std::uint32_t i = 0; i < n; ++i) {
            float g = levels[i];
            if (oc >= 2 && ch == 0)
                g *= std::min(1.0f, 1.0f - pan[i]);
            else if (oc >= 2 && ch == 1)
                g *= std::min(1.0f, 1.0f + pan[i]);
            out[i] *= g;
        }
    }
    // These observers hear the finished output, after the down-mix, level and balance.
    notifyObservers(m.levelModule.observers, t0, oc, n, m.output.data(), m.pointers);
}

/// Collects the schedules due before `until` (removing them).
void takeDue(QXMixerImpl& m, double until, std::vector<Scheduled>& due)
{
    // Schedules to keep move to the front, and the due ones lie from `it` on. The limit is
    // exclusive: after a render that reached 512, one at 511 is due and one at 512 waits for the
    // next.
    auto it = std::stable_partition(m.schedules.begin(), m.schedules.end(),
                                    [until](const Scheduled& s) { return s.time >= until; });
    due.insert(due.end(), it, m.schedules.end());
    m.schedules.erase(it, m.schedules.end());
    // A stable sort, so callbacks scheduled for the same time run in the order they were added.
    std::stable_sort(due.begin(), due.end(), [](const Scheduled& a, const Scheduled& b) { return a.time < b.time; });
}

void fireScheduled(QXMixerImpl& m, const std::vector<Scheduled>& due)
{
    const double host = m.device ? m.device->hostTime() : 0.0;
    // The callback gets the time it was scheduled for, not the time the render has reached, which
    // may be later by up to a whole request.
    for (const Scheduled& s : due)
        s.proc(s.ref, s.time, host, 0.0, 0.0);
}

void fireStopNotifiers(QXMixerImpl& m)
{
    std::vector<Observer> notifiers;
    {
        std::lock_guard<std::recursive_mutex> guard(m.lock);
        // Works on a copy so that a notifier can add or remove notifiers without disturbing the
        // loop, and so that the lock is free before they are called.
        notifiers = m.stopNotifiers;
    }
    for (const Observer& o : notifiers)
        if (auto proc = callbackProc<QXStopNotifierProc>(o.handle, CallbackKind::StopNotifier))
            proc(o.ref);
}

void writeInterleaved(const QXMixerImpl& m, std::uint32_t n, float* out)
{
    const std::uint32_t oc = m.outputChannels();
    for (std::uint32_t i = 0; i < n; ++i)
        for (std::uint32_t ch = 0; ch < oc; ++ch)
            out[std::size_t(i) * oc + ch] = m.output[std::size_t(ch) * n + i];
}

/// The device's render procedure.
void liveRender(void* context, float* out, std::uint32_t frames)
{
    auto& m = *static_cast<QXMixerImpl*>(context);
    std::vector<Scheduled> due;
    bool ended = false;
    {
        std::lock_guard<std::recursive_mutex> guard(m.lock);
        const std::uint32_t oc = m.outputChannels();
        // Clears the whole request first, so an early return, or an end partway through, leaves
        // silence in the rest.
        std::fill_n(out, std::size_t(frames) * oc, 0.0f);
        if (!m.playing || m.processing)
            return;
        std::uint32_t done = 0;
        while (done < frames) {
            std::uint32_t n = std::min(frames - done, kMaxBlockFrames);
            // At time 768 with the end at 1000, a block of 512 shrinks to 232 and the run ends.
            // Rounding up keeps a last fraction of a sample, and an end that already lies behind
            // gives n = 0.
            if (m.endTime > 0.0 && m.currentTime + n >= m.endTime) {
                n = static_cast<std::uint32_t>(std::max(0.0, std::ceil(m.endTime - m.currentTime)));
                ended = true;
            }
            if (n > 0) {
                renderBlock(m, m.currentTime, n);
                writeInterleaved(m, n, out + std::size_t(done) * oc);
                m.currentTime += n;
                done += n;
            }
            if (ended)
                break;
        }
        takeDue(m, m.currentTime, due);
        if (ended)
            m.playing = false;
    }
    // The lock is free from here on. At the end of a run the device is stopped from its own
    // rendering thread, where stop() only marks the stop, and the notifiers then find the
    // transport no longer playing.
    fireScheduled(m, due);
    if (ended) {
        if (m.device)
            m.device->stop();
        fireStopNotifiers(m);
    }
}

} // namespace

// --- Callbacks ------------------------------------------------------------------------------------

QXStatus QXCallbackMakeSupplier(QXInterleavedSupplierProc proc, QXCallbackRef* out)
{
    // The function pointer is stored as void*, a conversion POSIX platforms support; callbackProc
    // later turns it back into the type that belongs to the kind.
    return makeCallback(CallbackKind::Supplier, reinterpret_cast<void*>(proc), out);
}
QXStatus QXCallbackMakeValueSupplier(QXValueSupplierProc proc, QXCallbackRef* out)
{
    return makeCallback(CallbackKind::ValueSupplier, reinterpret_cast<void*>(proc), out);
}
QXStatus QXCallbackMakeObserver(QXAudioObserverProc proc, QXCallbackRef* out)
{
    return makeCallback(CallbackKind::Observer, reinterpret_cast<void*>(proc), out);
}
QXStatus QXCallbackMakeScheduled(QXScheduledProc proc, QXCallbackRef* out)
{
    return makeCallback(CallbackKind::Scheduled, reinterpret_cast<void*>(proc), out);
}
QXStatus QXCallbackMakeStopNotifier(QXStopNotifierProc proc, QXCallbackRef* out)
{
    return makeCallback(CallbackKind::StopNotifier, reinterpret_cast<void*>(proc), out);
}
QXStatus QXCallbackFree(QXCallbackRef handle)
{
    if (!handle)
        return kQXParamErr;
    // Observers and stop notifiers still refer to the handle and have to be removed first. Tracks,
    // ramps and schedules took a copy of the procedure and no longer need it.
    delete handle;
    return kQXNoErr;
}

// --- Mixer ----------------------------------------------------------------------------------------

QXStatus QXMixerCreate(std::uint32_t kind, QXMixerRef* out)
{
    if (!out || kind != kQXMixerKindStandard)
        return kQXParamErr;
    *out = new QXMixerImpl;
    return kQXNoErr;
}

QXStatus QXMixerDestroy(QXMixerRef mixer)
{
    if (!mixer)
        return kQXParamErr;
    // The device was given a raw pointer to the mixer as its render context, so rendering has to
    // end before the delete. The device itself is not destroyed.
    if (mixer->device)
        mixer->device->stop();
    delete mixer;
    return kQXNoErr;
}

QXStatus QXMixerSetMixFormat(QXMixerRef mixer, std::uint32_t channels, double sampleRate)
{
    if (!mixer || channels == 0 || channels > kMaxChannels || !std::isfinite(sampleRate) || sampleRate <= 0.0)
        return kQXParamErr;
    std::lock_guard<std::recursive_mutex> guard(mixer->lock);
    // An offline run checked its channel count against the description when it started, so the
    // format must not change under it.
    if (mixer->processing)
        return kQXParamErr;
    mixer->channels = channels;
    // Setting the same rate again leaves running streams undisturbed. A new rate changes each
    // track's ratio, but posted event times are sample counts and are not rescaled.
    if (sampleRate != mixer->rate) {
        mixer->rate = sampleRate;
        for (auto& t : mixer->tracks)
            setupResampling(*t, sampleRate);
    }
    return kQXNoErr;
}

QXStatus QXMixerGetMixFormat(QXMixerRef mixer, std::uint32_t* channels, double* sampleRate)
{
    if (!mixer)
        return kQXParamErr;
    std::lock_guard<std::recursive_mutex> guard(mixer->lock);
    if (channels)
        *channels = mixer->channels;
    if (sampleRate)
        *sampleRate = mixer->rate;
    return kQXNoErr;
}

QXStatus QXMixerGetOutputChannels(QXMixerRef mixer, std::uint32_t* channels)
{
    if (!mixer || !channels)
        return kQXParamErr;
    std::lock_guard<std::recursive_mutex> guard(mixer->lock);
    *channels = mixer->outputChannels();
    return kQXNoErr;
}

QXStatus QXMixerSetDownMix(QXMixerRef mixer, std::uint32_t outputs, const float* matrix)
{
    if (!mixer || outputs > kMaxChannels)
        return kQXParamErr;
    std::lock_guard<std::recursive_mutex> guard(mixer->lock);
    // Zero outputs or a null matrix turns the down-mix off. Otherwise `matrix` has to hold outputs
    // * 6 floats, which are copied.
    if (outputs == 0 || !matrix) {
        mixer->downOutputs = 0;
        mixer->downMatrix.clear();
        return kQXNoErr;
    }
    mixer->downOutputs = outputs;
    mixer->downMatrix.assign(matrix, matrix + std::size_t(outputs) * 6);
    return kQXNoErr;
}

QXStatus QXMixerReset(QXMixerRef mixer)
{
    if (!mixer)
        return kQXParamErr;
    std::lock_guard<std::recursive_mutex> guard(mixer->lock);
    // Takes the value last rendered as the new base, so dropping the events makes no jump in the
    // sound. The cached slices came from those events and go with them.
    const auto clearParameter = [](QXParameterImpl& p) {
        p.events.clear();
        p.base = p.current;
        p.invalidate();
    };
    clearParameter(mixer->overallLevel);
    clearParameter(mixer->balance);
    for (auto& t : mixer->tracks) {
        clearParameter(t->level);
        clearParameter(t->mute);
        clearParameter(t->pan0);
        clearParameter(t->pan1);
        // With no fade events left a track is at full gain, even if it had been disabled. Solo
        // states, observers and the transport's times stay as they are.
        t->fades.clear();
        t->streamValid = false;
    }
    mixer->schedules.clear();
    return kQXNoErr;
}

QXStatus QXMixerCreateTrackInterleavedSupplier(QXMixerRef mixer, QXCallbackRef supplier, void* ref,
                                               std::uint32_t channels, bool limitToEnableWindows, std::uint32_t,
                                               double supplierRate, QXOutputBusRef bus, QXTrackRef* out)
{
    auto proc = callbackProc<QXInterleavedSupplierProc>(supplier, CallbackKind::Supplier);
    if (!mixer || !proc || !out || channels == 0 || channels > kMaxChannels || !std::isfinite(supplierRate) ||
        supplierRate <= 0.0)
        return kQXParamErr;
    std::lock_guard<std::recursive_mutex> guard(mixer->lock);
    // The bus has to be one of this mixer's. It is looked up by address, so a foreign handle is
    // refused without being read.
    if (bus && std::none_of(mixer->busses.begin(), mixer->busses.end(),
                            [bus](const auto& b) { return b.get() == bus; }))
        return kQXParamErr;
    auto track = std::make_unique<QXTrackImpl>();
    track->mixer = mixer;
    // Calls on a parameter or module find the mixer's lock through its owner and are refused while
    // there is none.
    for (QXParameterImpl* p : {&track->level, &track->mute, &track->pan0, &track->pan1})
        p->owner = mixer;
    track->levelModule.owner = mixer;
    track->panModule.owner = mixer;
    track->supplier = proc;
    track->ref = ref;
    track->channels = channels;
    track->limit = limitToEnableWindows;
    track->supplierRate = supplierRate;
    track->bus = bus;
    setupResampling(*track, mixer->rate);
    *out = track.get();
    mixer->tracks.push_back(std::move(track));
    return kQXNoErr;
}

namespace {

// Names one of the mixer's lists as a pointer to member, so the same two helpers serve tracks and
// busses.
template <class Item>
using MixerList = std::vector<std::unique_ptr<Item>> QXMixerImpl::*;

/// How many items one of the mixer's lists holds.
template <class Item>
QXStatus countOf(QXMixerRef mixer, MixerList<Item> list, std::uint32_t* count)
{
    if (!mixer || !count)
        return kQXParamErr;
    std::lock_guard<std::recursive_mutex> guard(mixer->lock);
    *count = static_cast<std::uint32_t>((mixer->*list).size());
    return kQXNoErr;
}

/// The item at INDEX of one of the mixer's lists; refused past its end.
template <class Item>
QXStatus indexedOf(QXMixerRef mixer, MixerList<Item> list, std::uint32_t index, Item** out)
{
    if (!mixer || !out)
        return kQXParamErr;
    std::lock_guard<std::recursive_mutex> guard(mixer->lock);
    if (index >= (mixer->*list).size())
        return kQXParamErr;
    *out = (mixer->*list)[index].get();
    return kQXNoErr;
}

} // namespace

QXStatus QXMixerCountTracks(QXMixerRef mixer, std::uint32_t* count)
{
    return countOf(mixer, &QXMixerImpl::tracks, count);
}

QXStatus QXMixerGetIndexedTrack(QXMixerRef mixer, std::uint32_t index, QXTrackRef* out)
{
    return indexedOf(mixer, &QXMixerImpl::tracks, index, out);
}

QXStatus QXMixerDestroyTrack(QXMixerRef mixer, QXTrackRef track)
{
    if (!mixer || !track)
        return kQXParamErr;
    std::lock_guard<std::recursive_mutex> guard(mixer->lock);
    // Searches by address, so a track of another mixer is refused. Erasing destroys the track with
    // its parameters and modules, and handles taken from them end with it.
    auto it = std::find_if(mixer->tracks.begin(), mixer->tracks.end(),
                           [track](const auto& t) { return t.get() == track; });
    if (it == mixer->tracks.end())
        return kQXParamErr;
    mixer->tracks.erase(it);
    return kQXNoErr;
}

QXStatus QXMixerCreateOutputBus(QXMixerRef mixer, std::uint32_t firstChannel, std::uint32_t count,
                                QXOutputBusRef* out)
{
    if (!mixer || !out || count == 0)
        return kQXParamErr;
    std::lock_guard<std::recursive_mutex> guard(mixer->lock);
    // Summed in 64 bits: in 32 bits 4294967295 + 1 would wrap to 0 and pass the test.
    if (std::uint64_t(firstChannel) + count > mixer->channels)
        return kQXParamErr;
    auto bus = std::make_unique<QXOutputBusImpl>();
    bus->first = firstChannel;
    bus->count = count;
    *out = bus.get();
    mixer->busses.push_back(std::move(bus));
    return kQXNoErr;
}

QXStatus QXMixerCountOutputBusses(QXMixerRef mixer, std::uint32_t* count)
{
    return countOf(mixer, &QXMixerImpl::busses, count);
}

QXStatus QXMixerGetIndexedOutputBus(QXMixerRef mixer, std::uint32_t index, QXOutputBusRef* out)
{
    return indexedOf(mixer, &QXMixerImpl::busses, index, out);
}

QXStatus QXMixerGetOutputBusInfo(QXMixerRef mixer, QXOutputBusRef bus, std::uint32_t* firstChannel,
                                 std::uint32_t* count)
{
    if (!mixer || !bus)
        return kQXParamErr;
    std::lock_guard<std::recursive_mutex> guard(mixer->lock);
    if (std::none_of(mixer->busses.begin(), mixer->busses.end(), [bus](const auto& b) { return b.get() == bus; }))
        return kQXParamErr;
    if (firstChannel)
        *firstChannel = bus->first;
    if (count)
        *count = bus->count;
    return kQXNoErr;
}

QXStatus QXMixerDestroyOutputBus(QXMixerRef mixer, QXOutputBusRef bus)
{
    if (!mixer || !bus)
        return kQXParamErr;
    std::lock_guard<std::recursive_mutex> guard(mixer->lock);
    auto it = std::find_if(mixer->busses.begin(), mixer->busses.end(), [bus](const auto& b) { return b.get() == bus; });
    if (it == mixer->busses.end())
        return kQXParamErr;
    // Tracks have to let go of the bus before it is destroyed. Without one they play into the mix
    // from channel 0.
    for (auto& t : mixer->tracks)
        if (t->bus == bus)
            t->bus = nullptr;
    mixer->busses.erase(it);
    return kQXNoErr;
}

// --- Units ------------------------------------------------------------------------------------

namespace {

/// Hands out the address of one of an object's units: refused without the object or a place to put it.
template <class Owner, class Unit>
QXStatus handOut(Owner* owner, Unit** out, Unit Owner::*member)
{
    // The answer points into the owner, so it is valid only as long as the owner lives and is not
    // freed by the caller. Its address does not change, so no lock is taken.
    if (!owner || !out)
        return kQXParamErr;
    *out = &(owner->*member);
    return kQXNoErr;
}

} // namespace

QXStatus QXMixerGetOverallLevelParameter(QXMixerRef mixer, QXParameterRef* out)
{
    return handOut(mixer, out, &QXMixerImpl::overallLevel);
}
QXStatus QXMixerGetOverallLevelModule(QXMixerRef mixer, QXModuleRef* out)
{
    return handOut(mixer, out, &QXMixerImpl::levelModule);
}
QXStatus QXMixerGetOverallBalanceModule(QXMixerRef mixer, QXModuleRef* out)
{
    return handOut(mixer, out, &QXMixerImpl::balanceModule);
}
QXStatus QXTrackGetLevelParameter(QXTrackRef track, QXParameterRef* out)
{
    return handOut(track, out, &QXTrackImpl::level);
}
QXStatus QXTrackGetMuteParameter(QXTrackRef track, QXParameterRef* out)
{
    return handOut(track, out, &QXTrackImpl::mute);
}
QXStatus QXTrackGetLevelModule(QXTrackRef track, QXModuleRef* out)
{
    return handOut(track, out, &QXTrackImpl::levelModule);
}
QXStatus QXTrackGetPanModule(QXTrackRef track, QXModuleRef* out)
{
    return handOut(track, out, &QXTrackImpl::panModule);
}
QXStatus QXModuleGetIndexedParameter(QXModuleRef module, std::uint32_t index, QXParameterRef* out)
{
    // The list is filled when the owning track or mixer is built. A pan module has pan0 at index 0
    // and pan1 at 1; a level module has only index 0.
    if (!module || !out || index >= module->parameters.size())
        return kQXParamErr;
    *out = module->parameters[index];
    return kQXNoErr;
}

namespace {

QXMixerImpl* ownerOf(QXParameterImpl* p) { return p->owner; }
QXMixerImpl* ownerOfModule(QXModuleImpl* module) { return module->owner; }

} // namespace

QXStatus QXParameterPostComplexRamp(QXParameterRef parameter, QXCallbackRef valueSupplier, void* ref,
                                    double startSample, double endSample)
{
    // Gives null for a missing handle and for one of another kind, so the test below covers both.
    // The procedure is copied, while `ref` is handed over at render time and has to stay usable as
    // long as the ramp is in force.
    auto proc = callbackProc<QXValueSupplierProc>(valueSupplier, CallbackKind::ValueSupplier);
    if (!parameter || !proc || !validTime(startSample) || !validTime(endSample))
        return kQXParamErr;
    QXMixerImpl* m = ownerOf(parameter);
    if (!m)
        return kQXParamErr;
    std::lock_guard<std::recursive_mutex> guard(m->lock);
    ParameterEvent e;
    e.time = startSample;
    e.sequence = ++m->sequence;
    e.ramp = true;
    e.supplier = proc;
    e.ref = ref;
    e.end = endSample;
    supersede(parameter->events, startSample);
    parameter->events.push_back(e);
    // The cache may already hold the value of a coming slice, worked out before this event
    // existed.
    parameter->invalidate();
    return kQXNoErr;
}

QXStatus QXParameterPostValueAtTime(QXParameterRef parameter, float value, double sampleTime)
{
    if (!parameter || !std::isfinite(value) || !validTime(sampleTime))
        return kQXParamErr;
    QXMixerImpl* m = ownerOf(parameter);
    if (!m)
        return kQXParamErr;
    std::lock_guard<std::recursive_mutex> guard(m->lock);
    ParameterEvent e;
    e.time = sampleTime;
    e.sequence = ++m->sequence;
    // `ramp` stays false, so the value holds from sampleTime until a later event takes over.
    e.value = value;
    supersede(parameter->events, sampleTime);
    parameter->events.push_back(e);
    parameter->invalidate();
    return kQXNoErr;
}

QXStatus QXParameterGetCurrentValue(QXParameterRef parameter, float* value)
{
    if (!parameter || !value)
        return kQXParamErr;
    QXMixerImpl* m = ownerOf(parameter);
    if (!m)
        return kQXParamErr;
    // The value comes from rendering, not from posting: one just posted shows up only after a
    // block has reached its time. Before the first block it is the initial value.
    std::lock_guard<std::recursive_mutex> guard(m->lock);
    *value = parameter->current;
    return kQXNoErr;
}

namespace {

QXStatus postFade(QXTrackRef track, std::uint32_t curve, std::uint32_t frames, double t, bool enable)
{
    // Curve 1 is the only one accepted. Zero frames are refused because fadeAt divides by them.
    if (!track || curve != 1 || frames == 0 || !validTime(t))
        return kQXParamErr;
    std::lock_guard<std::recursive_mutex> guard(track->mixer->lock);
    supersede(track->fades, t);
    track->fades.push_back(FadeEvent{t, ++track->mixer->sequence, enable, frames});
    return kQXNoErr;
}

} // namespace

QXStatus QXTrackEnable(QXTrackRef track, std::uint32_t curve, std::uint32_t fadeFrames, double sampleTime)
{
    return postFade(track, curve, fadeFrames, sampleTime, true);
}
QXStatus QXTrackDisable(QXTrackRef track, std::uint32_t curve, std::uint32_t fadeFrames, double sampleTime)
{
    return postFade(track, curve, fadeFrames, sampleTime, false);
}
QXStatus QXTrackSetSoloState(QXTrackRef track, bool solo)
{
    if (!track)
        return kQXParamErr;
    std::lock_guard<std::recursive_mutex> guard(track->mixer->lock);
    // renderBlock reads the flag for a whole block at a time, so a change takes effect, without a
    // fade, at the next block.
    track->solo = solo;
    return kQXNoErr;
}

QXStatus QXModuleAddAudioObserver(QXModuleRef module, QXCallbackRef observer, void* ref)
{
    if (!module || !callbackProc<QXAudioObserverProc>(observer, CallbackKind::Observer))
        return kQXParamErr;
    QXMixerImpl* m = ownerOfModule(module);
    if (!m)
        return kQXParamErr;
    std::lock_guard<std::recursive_mutex> guard(m->lock);
    // Duplicates are not filtered out: a pair added twice is called twice per block, and each
    // removal takes off one.
    module->observers.push_back(Observer{observer, ref});
    return kQXNoErr;
}

QXStatus QXModuleRemoveAudioObserver(QXModuleRef module, QXCallbackRef observer, void* ref)
{
    if (!module || !observer)
        return kQXParamErr;
    QXMixerImpl* m = ownerOfModule(module);
    if (!m)
        return kQXParamErr;
    std::lock_guard<std::recursive_mutex> guard(m->lock);
    auto& list = module->observers;
    auto it = std::find_if(list.begin(), list.end(),
                           [&](const Observer& o) { return o.handle == observer && o.ref == ref; });
    if (it == list.end())
        return kQXParamErr;
    list.erase(it);
    return kQXNoErr;
}

// --- Transport ---------------------------------------------------------------------------------

QXStatus QXMixerGetTransport(QXMixerRef mixer, QXTransportRef* out)
{
    return handOut(mixer, out, &QXMixerImpl::transport);
}

QXStatus QXTransportSetStartTime(QXTransportRef transport, double sampleTime)
{
    if (!transport || !validTime(sampleTime))
        return kQXParamErr;
    QXMixerImpl& m = *transport->mixer;
    std::lock_guard<std::recursive_mutex> guard(m.lock);
    m.startTime = sampleTime;
    // An offline run counts as not playing, so a new start time there also moves the place where
    // the next QXMixerProcess goes on. During live playback it waits for the next start.
    if (!m.playing)
        m.currentTime = sampleTime;
    return kQXNoErr;
}

QXStatus QXTransportSetEndTime(QXTransportRef transport, double sampleTime)
{
    if (!transport || !validTime(sampleTime) || sampleTime < 0.0)
        return kQXParamErr;
    QXMixerImpl& m = *transport->mixer;
    std::lock_guard<std::recursive_mutex> guard(m.lock);
    m.endTime = sampleTime;
    return kQXNoErr;
}

QXStatus QXTransportStart(QXTransportRef transport)
{
    if (!transport)
        return kQXParamErr;
    QXMixerImpl& m = *transport->mixer;
    QXDeviceRef device = nullptr;
    std::uint32_t channels = 0;
    double rate = 0.0;
    {
        std::lock_guard<std::recursive_mutex> guard(m.lock);
        if (m.playing || m.processing)
            return kQXParamErr;
        // Set before the device starts, because a render that finds `playing` false gives silence.
        // The streams are marked stale since time goes back to startTime.
        m.playing = true;
        m.currentTime = m.startTime;
        for (auto& t : m.tracks)
            t->streamValid = false;
        device = m.device;
        channels = m.outputChannels();
        rate = m.rate;
    }
    if (device) {
        // Called without the lock: start() may first have to wait for an earlier render, and that
        // render needs the mixer's lock. On failure `playing` is taken back, or the next attempt
        // would be refused.
        const QXStatus status = device->start(channels, rate, &liveRender, &m);
        if (status != kQXNoErr) {
            std::lock_guard<std::recursive_mutex> guard(m.lock);
            m.playing = false;
            return status;
        }
    }
    return kQXNoErr;
}

QXStatus QXTransportStop(QXTransportRef transport)
{
    if (!transport)
        return kQXParamErr;
    QXMixerImpl& m = *transport->mixer;
    QXDeviceRef device = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(m.lock);
        // Cleared first, so a render that begins before the device has stopped gives silence. The
        // device is stopped after the lock is released, because stop() may wait for a render that
        // is itself waiting for this lock.
        m.playing = false;
        device = m.device;
    }
    if (device)
        device->stop();
    // Notifiers run on the caller's thread, and also when nothing was playing.
    fireStopNotifiers(m);
    return kQXNoErr;
}

QXStatus QXTransportIsPlaying(QXTransportRef transport, bool* playing)
{
    if (!transport || !playing)
        return kQXParamErr;
    std::lock_guard<std::recursive_mutex> guard(transport->mixer->lock);
    *playing = transport->mixer->playing;
    return kQXNoErr;
}

QXStatus QXTransportGetCurrentTime(QXTransportRef transport, double* sampleTime)
{
    if (!transport || !sampleTime)
        return kQXParamErr;
    std::lock_guard<std::recursive_mutex> guard(transport->mixer->lock);
    *sampleTime = transport->mixer->currentTime;
    return kQXNoErr;
}

QXStatus QXTransportAddStopNotifier(QXTransportRef transport, QXCallbackRef notifier, void* ref)
{
    if (!transport || !callbackProc<QXStopNotifierProc>(notifier, CallbackKind::StopNotifier))
        return kQXParamErr;
    std::lock_guard<std::recursive_mutex> guard(transport->mixer->lock);
    transport->mixer->stopNotifiers.push_back(Observer{notifier, ref});
    return kQXNoErr;
}

QXStatus QXTransportRemoveStopNotifier(QXTransportRef transport, QXCallbackRef notifier, void* ref)
{
    if (!transport || !notifier)
        return kQXParamErr;
    std::lock_guard<std::recursive_mutex> guard(transport->mixer->lock);
    auto& list = transport->mixer->stopNotifiers;
    // Handle and ref both have to match, so one callback registered for several refs can be
    // removed for just one of them.
    auto it = std::find_if(list.begin(), list.end(),
                           [&](const Observer& o) { return o.handle == notifier && o.ref == ref; });
    if (it == list.end())
        return kQXParamErr;
    list.erase(it);
    return kQXNoErr;
}

QXStatus QXMixerScheduleCallback(QXMixerRef mixer, QXCallbackRef callback, void* ref, std::uint32_t options,
                                 double sampleTime)
{
    auto proc = callbackProc<QXScheduledProc>(callback, CallbackKind::Scheduled);
    if (!mixer || !proc || options != 0 || !validTime(sampleTime))
        return kQXParamErr;
    std::lock_guard<std::recursive_mutex> guard(mixer->lock);
    // A time that has already passed is accepted and fires after the next render. A schedule fires
    // once, since takeDue removes it.
    mixer->schedules.push_back(Scheduled{proc, ref, sampleTime});
    return kQXNoErr;
}

// --- Offline ----------------------------------------------------------------------------------

QXStatus QXStreamFormatBuildDescription(std::uint32_t channels, bool integer, std::uint32_t reserved,
                                        std::uint32_t interleaved, std::uint32_t bits, QXStreamDescription* out,
                                        double sampleRate)
{
    if (!out || channels == 0 || channels > kMaxChannels || reserved != 0 || interleaved != 1 ||
        !std::isfinite(sampleRate) || sampleRate <= 0.0)
        return kQXParamErr;
    // Integer samples may have 16 or 24 bits and floating-point samples 32, the three layouts
    // QXMixerProcess can write.
    if (integer ? (bits != 16 && bits != 24) : bits != 32)
        return kQXParamErr;
    out->channels = channels;
    out->integer = integer;
    out->bits = bits;
    out->sampleRate = sampleRate;
    return kQXNoErr;
}

QXStatus QXMixerStartProcessing(QXMixerRef mixer, const QXStreamDescription* description, std::uint32_t)
{
    if (!mixer || !description || description->channels == 0)
        return kQXParamErr;
    std::lock_guard<std::recursive_mutex> guard(mixer->lock);
    // The caller sizes its buffer by the description while the renderer writes outputChannels()
    // samples per frame, so the two have to agree. With a down-mix from 6 to 2 the description has
    // to say 2.
    if (mixer->processing || description->channels != mixer->outputChannels())
        return kQXParamErr;
    mixer->processing = true;
    mixer->description = *description;
    mixer->currentTime = mixer->startTime;
    for (auto& t : mixer->tracks)
        t->streamValid = false;
    return kQXNoErr;
}

QXStatus QXMixerProcess(QXMixerRef mixer, void* buffer, std::uint32_t* frames, double* reachedTime)
{
    if (!mixer || !buffer || !frames)
        return kQXParamErr;
    std::vector<Scheduled> due;
    QXStatus status = kQXNoErr;
    {
        std::lock_guard<std::recursive_mutex> guard(mixer->lock);
        if (!mixer->processing)
            return kQXNotProcessing;
        QXMixerImpl& m = *mixer;
        const std::uint32_t oc = m.outputChannels();
        const QXStreamDescription& d = m.description;
        const std::uint32_t want = *frames;
        std::uint32_t done = 0;
        std::vector<float> interleaved;
        while (done < want) {
            std::uint32_t n = std::min(want - done, kMaxBlockFrames);
            if (m.endTime > 0.0) {
                // With the end at 1000 and requests of 600 from time 0, the first call gives 600
                // frames, the second 400 with kQXEndOfData, and a third 0 with the same status.
                const double left = std::ceil(m.endTime - m.currentTime);
                if (left <= 0.0) {
                    status = kQXEndOfData;
                    break;
                }
                n = static_cast<std::uint32_t>(std::min<double>(n, left));
            }
            renderBlock(m, m.currentTime, n);
            interleaved.resize(std::size_t(n) * oc);
            writeInterleaved(m, n, interleaved.data());
            const std::size_t base = std::size_t(done) * oc;
            if (!d.integer) {
                std::memcpy(static_cast<float*>(buffer) + base, interleaved.data(), interleaved.size() * sizeof(float));
            } else if (d.bits == 16) {
                auto* out = static_cast<std::int16_t*>(buffer) + base;
                for (std::size_t i = 0; i < interleaved.size(); ++i)
                    out[i] = static_cast<std::int16_t>(QXCodeIntegerSample(interleaved[i], 16));
            } else {
                auto* out = static_cast<std::uint8_t*>(buffer) + base * 3;
                for (std::size_t i = 0; i < interleaved.size(); ++i) {
                    const std::int32_t v = QXCodeIntegerSample(interleaved[i], 24);
                    // 24-bit samples are packed into three bytes, lowest first: 0x123456 is
                    // written as 0x56, 0x34, 0x12.
                    out[i * 3] = static_cast<std::uint8_t>(v & 0xff);
                    out[i * 3 + 1] = static_cast<std::uint8_t>((v >> 8) & 0xff);
                    out[i * 3 + 2] = static_cast<std::uint8_t>((v >> 16) & 0xff);
                }
            }
            m.currentTime += n;
            done += n;
        }
        // Covers a request that stops exactly at the end time. The status can thus come along with
        // valid frames, so a caller has to use the returned count before it acts on the status.
        if (status == kQXNoErr && m.endTime > 0.0 && m.currentTime >= m.endTime)
            status = kQXEndOfData;
        *frames = done;
        if (reachedTime)
            *reachedTime = m.currentTime;
        takeDue(m, m.currentTime, due);
    }
    // Called after the lock is released, with the request already rendered and the time moved on.
    fireScheduled(*mixer, due);
    return status;
}

QXStatus QXMixerStopProcessing(QXMixerRef mixer)
{
    if (!mixer)
        return kQXParamErr;
    std::lock_guard<std::recursive_mutex> guard(mixer->lock);
    if (!mixer->processing)
        return kQXNotProcessing;
    mixer->processing = false;
    return kQXNoErr;
}

QXStatus QXMixerSetOutputDevice(QXMixerRef mixer, QXDeviceRef device)
{
    if (!mixer)
        return kQXParamErr;
    QXDeviceRef old = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(mixer->lock);
        if (mixer->playing)
            return kQXParamErr;
        old = mixer->device;
        mixer->device = device;
    }
    // Stopped after the lock is released, since stop() may wait for a render that wants it. The
    // old device is not destroyed, and a null `device` just detaches it.
    if (old && old != device)
        old->stop();
    return kQXNoErr;
}
