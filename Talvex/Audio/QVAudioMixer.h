#pragma once

#include <Talvex/TalvexExport.h>

#include <cmtime/CMTime.h>
#include <sonavel/QXMixer.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

namespace rt {
class RunLoopTimer;
}

class QVAudioMasterTrack;
class QVAudioTrack;
class QVAudioTrackSampleSource;
class QVDocument;
class QVScene;
struct QVCurveData;
class QVChannelBase;
class KWTimeRange;

/// Reads a track's sound on any thread: `count` frames of `channels`
/// interleaved floats from sample `start` at `rate` into `dest` (silence
/// where there is none); `live`: a cache miss gives silence.
using QVAudioTrackReader = std::function<bool(float* dest, std::int64_t start, std::uint32_t count,
                                              std::uint32_t channels, double rate, bool live)>;

/// What a value supplier reads of a channel: its curve, or, when behaviours
/// act on the channel (their nodes read the scene, so no other thread may
/// run them), its values at every frame of a span, taken on the main thread.
/// Frames before and after the span read its first and last value.
struct QV_EXPORT QVAudioMixerCurve {
    std::shared_ptr<const QVCurveData> curve;
    std::shared_ptr<const std::vector<double>> frames;
    /// The first frame of `frames`, at timescale `frameScale`.
    std::int64_t firstFrame = 0;
    std::int32_t frameScale = 0;
    /// The value at a time in frames (QVAudioMixer::toFrames); `fallback`
    /// without curve and frames.
    double value(const CMTime& frameTime, double fallback) const;
    bool isSampled() const { return frames != nullptr; }
};

/// What the engine's callbacks know of one audio track: made on the main
/// thread from the track, never changed afterwards.
struct QVAudioMixerTrackSnapshot {
    std::uint32_t channels = 2;
    /// What the reader reads through (the audio cache, the footage's clip).
    std::shared_ptr<const QVAudioTrackSampleSource> source;
    QVAudioTrackReader reader;
    /// Channel curves (none: level 1, pan, mute and solo 0).
    QVAudioMixerCurve level, pan;
    std::shared_ptr<const QVCurveData> mute, solo;
    /// The track's settings window (setQXTrackSettings), in samples at the
    /// mix rate; `disableAtZero`: the window starts with a disable at 0.
    bool disableAtZero = false;
    bool enableAtStart = false;
    std::int64_t start = 0;
    std::int64_t end = 0;
    bool muted = false;
    bool soloed = false;
};

/// What the master's ramps read.
struct QVAudioMixerMasterSnapshot {
    std::uint32_t objectID = 0;
    QVAudioMixerCurve level, pan;
    std::int64_t end = 0;
};

/// The reference of one engine track's supplier and value suppliers. Its
/// fields are set when the engine track is made and never change; the
/// snapshot is replaced on the main thread (null once the track is gone).
struct QVSupplierData {
    class QVAudioMixer* mixer = nullptr;
    QVDocument* document = nullptr;
    std::uint32_t trackID = 0;
    int index = 0;
    CMTime timelineOffset = kCMTimeZero;
    CMTime localOffset = kCMTimeZero;
    CMTime loopStart = kCMTimeZero;
    double timeScale = 1.0;
    CMTime loopLength = kCMTimeZero;
    CMTime scaledLoopLength = kCMTimeZero;
    int endCondition = 0;
    std::atomic<std::shared_ptr<const QVAudioMixerTrackSnapshot>> snapshot;
};

/// The master ramps' reference.
struct QVMasterSupplierData {
    QVAudioMixer* mixer = nullptr;
    QVDocument* document = nullptr;
    std::uint32_t masterID = 0;
};

/// Levels per channel as the last observed block left them (any thread
/// reads them; a torn reading is only a meter value).
struct QV_EXPORT QVLevelData {
    explicit QVLevelData(std::uint32_t count);
    std::uint32_t channels;
    std::unique_ptr<std::atomic<float>[]> levels;
    float level(std::uint32_t channel) const;
};

/// Turns the audio tracks of one document into sound through one engine
/// mixer (sonavel): live through the output device, or offline into
/// buffers. Every user makes its own.
///
/// Threads: every operation runs on the main thread except getSampleData
/// (and mix), which render threads call on a mixer not live (one at a time
/// per mixer: it holds the mixer's offline lock). The engine's callbacks
/// read only the immutable snapshots the main thread publishes (per engine
/// track, of the master and of the scrub state) and never touch the scene.
/// A live mixer, once started, publishes them again at every change the
/// document's notifications report (edits, undo, timing, enabling); code
/// that edits tracks without notifying calls updateSnapshots. Restarts
/// after a stop run in a one-shot timer on the main loop.
class QV_EXPORT QVAudioMixer {
public:
    /// Play flags.
    enum : std::uint32_t {
        kPlayTimeline = 1,
        kPlaySingleTrack = 2,
        kPlayExtentGate = 4,
        kPlayLoop = 8,
        kPlayAudioEditor = 16,
    };

    /// The device live mixers play through (process-wide, read by initMixer).
    enum class Device { NullManual, NullRealTime, Pulse };
    static void setDefaultDevice(Device device);
    static Device getDefaultDevice();
    /// Live mixers play through the sound server when one answers (its rate
    /// becomes the hardware rate), else through a device that keeps real
    /// time without sounding; answers whether the server answered.
    static bool useSoundServer();

    /// For `document`; `sampleRate` 0 is the hardware rate.
    QVAudioMixer(QVDocument* document, double sampleRate);
    /// For the document of `scene` (a scene without document is used as it is).
    QVAudioMixer(QVScene* scene, double sampleRate);
    virtual ~QVAudioMixer();
    QVAudioMixer(const QVAudioMixer&) = delete;
    QVAudioMixer& operator=(const QVAudioMixer&) = delete;

    bool initMixer();
    /// Opens the default device for a live mixer (start does; tests may
    /// call it first to reach the device).
    bool openOutputDevice();
    QXMixerRef getEngineMixer() const { return _engine; }
    /// The live mixer's output device (null offline or when none opened).
    QXDeviceRef getOutputDevice() const { return _device; }

    double getSampleRate() const { return _sampleRate; }
    double getHardwareSampleRate() const { return _hardwareRate; }
    std::uint32_t getMixChannelCount() const { return _mixChannels; }
    bool isLive() const { return _live; }
    void setLive(bool on);
    bool getPlaybackFlag() const { return _live; }
    void setPlaybackFlag(bool on) { setLive(on); }
    std::uint32_t getMode() const { return _flags; }
    /// The play flags as last given (getMode).
    std::uint32_t getPlayFlags() const { return _flags; }
    /// The object identifier of the track record 0 names (0 without one).
    std::uint32_t getSingleTrackID() const { return _records.empty() ? 0u : _records[0]->trackID; }
    std::uint32_t getChannelCount() const { return _mixChannels; }

    // --- Set-up, tracks and busses -----------------------------------------------------------

    bool createMixerTracks(QVAudioTrack* track, std::uint32_t flags, std::uint32_t channelCount);
    bool createQXTrack(QVAudioTrack* track, std::uint32_t index);
    void deleteMixerTracks();
    void clearSupplierData();
    std::uint32_t getNumMixerTracks() const;
    QVAudioTrack* getMixSingleTrack() const;
    bool getQXTrack(QVAudioTrack* track, QXTrackRef* out, std::uint32_t index) const;
    bool destroyQXTrack(QVAudioTrack* track, std::uint32_t index);
    QXOutputBusRef createQXOutputBus(std::uint32_t first, std::uint32_t count);
    QXOutputBusRef getQXOutputBus(std::uint32_t first, std::uint32_t count);
    bool deleteOutputBusses();
    bool setupDownmix(std::uint32_t channels);
    /// The track position the supplier reads for sample time `t` (at the
    /// mix rate) of `record`: its timeline offset taken off, and its loop
    /// (repeat, forward and back) applied.
    static std::int64_t mapTrackPosition(const QVSupplierData& record, std::int64_t t);
    /// Record k (engine track k), or null.
    const QVSupplierData* getSupplierData(std::uint32_t index) const;

    /// Publishes new snapshots of every record's track (null for a track
    /// that is gone or not an audio track) and of the master (main thread).
    void updateSnapshots();

    // --- Ramps, windows, observers ----------------------------------------------------------

    bool setQXMasterSettings(QVAudioTrack* track);
    bool postMasterLevelRamp(const CMTime& start, const CMTime& end);
    bool postMasterPanRamp(const CMTime& start, const CMTime& end);
    bool setQXTrackSettings(QVAudioTrack* track, QXTrackRef engineTrack, std::uint32_t index);
    bool enableQXTracks();
    bool postTrackMuteRamp(QXTrackRef engineTrack, std::uint32_t index, const CMTime& start, const CMTime& end);
    bool postTrackLevelRamp(QXTrackRef engineTrack, std::uint32_t index, const CMTime& start, const CMTime& end);
    bool postTrackPanRamp(QXTrackRef engineTrack, std::uint32_t index, const CMTime& start, const CMTime& end);
    bool postTrackSoloRamp(QXTrackRef engineTrack, std::uint32_t index);
    bool addMasterLevelObserver();
    bool removeMasterLevelObserver();
    bool addTrackLevelObserver(QXTrackRef engineTrack);
    bool removeTrackLevelObserver();
    bool getMasterLevel(float* value) const;
    bool getTrackLevel(QXTrackRef engineTrack, float* value) const;
    bool getTrackPan(QXTrackRef engineTrack, float* value) const;
    const QVLevelData* getMasterLevelData() const { return _masterLevels.get(); }
    /// Whether the master's level observer is installed on the engine.
    bool isMasterLevelObserved() const { return _masterObserved; }
    const QVLevelData* getTrackLevelData() const { return _trackLevels.get(); }

    // --- Transport, looping, scrubbing, offline -----------------------------------------------

    /// Live, every track's first 32768 frames from `from` are cached first
    /// (playback itself reads only cached blocks and prefetches ahead).
    bool start(const CMTime& from, const CMTime& to, bool rebuild, std::uint32_t flags, QVAudioTrack* track);
    bool restart(const CMTime& from, const CMTime& to, bool rebuild, std::uint32_t flags, QVAudioTrack* track);
    bool stop(bool rebuild, bool quiet);
    bool isPlaying() const;
    bool setTransportTime(double startSample, double endSample);
    bool clear(bool deleteTracks);
    bool addStopNotifier();
    bool removeStopNotifier();
    bool addEndPlayRangeNotifier(const CMTime& time);
    void removeEndPlayRangeNotifier();
    void removeTimers();
    bool endLoop();
    bool restartLoop();
    bool restartPlayback();
    /// Drops the one-shot timer that ran the work after a stop (invalidated
    /// and released), unless another timer has replaced it since.
    void releaseStopTimer(rt::RunLoopTimer& timer);
    bool scrub(const CMTime& time, const CMTime& end, bool rebuild, std::uint32_t flags, QVAudioTrack* track,
               double rate);
    void resetScrubTime(const CMTime& time);
    bool stopScrub(bool stopTransport, bool rebuild);
    bool isScrubbing() const;
    bool isScrubLooping() const;
    /// Scrub positions for sample time t (t's time scale kept).
    CMTime getSampleTimeForScrub(const CMTime& t, double scale) const;
    /// The engine thread's test of a scrub window (its state is the mixer's own).
    bool isScrubInvalid(const CMTime& t);
    CMTime getSampleTime() const;
    CMTime getFrameTime() const;
    CMTime getFrameTimeWithEpoch() const;
    /// For clocks under test: getFrameTimeWithEpoch answers `time` until
    /// cleared with an invalid time.
    void setFrameTimeWithEpoch(const CMTime& time);
    bool resetSampleTime(const CMTime& start, const CMTime& end);
    bool resetFrameTime(const CMTime& start, const CMTime& end);
    int getLoopEpoch() const { return _loopEpoch; }
    /// The loop count from which the next start counts (playback sets 0).
    void setLoopEpoch(int epoch) { _loopEpoch = epoch; }
    bool getStoppedQuietly() const { return _stoppedQuietly; }
    CMTime getSavedStart() const { return _savedStart; }
    CMTime getSavedEnd() const { return _savedEnd; }
    bool isRestartPending() const { return _restartPending; }

    /// Offline: `frames` frames of `channels` channels from `startSample` at
    /// `rate`, `bytesPerSample` 2, 3 or 4 (integer, integer, float), into
    /// `buffer`. Floats are held to −1 … 0.99.
    bool getSampleData(std::uint64_t startSample, std::uint32_t frames, std::uint32_t channels, double rate,
                       std::uint32_t bytesPerSample, void* buffer, bool enableTracks);
    /// The same with the size before the buffer and the rate after it (the
    /// order the master track's cache calls it in).
    bool getSampleData(std::uint64_t startSample, std::uint32_t frames, std::uint32_t channels,
                       std::uint32_t bytesPerSample, void* buffer, double rate, bool enableTracks)
    {
        return getSampleData(startSample, frames, channels, rate, bytesPerSample, buffer, enableTracks);
    }
    /// Adds the float mix of the tracks held to `out` (getSampleData).
    void mix(std::int64_t firstSample, std::uint32_t count, std::uint32_t channelCount, double sampleRate,
             float* out) const;

    // Engine callbacks reach these.
    QVDocument* getDocument() const { return _document; }
    QVScene* getScene() const;
    struct ScrubState {
        bool scrubbing = false;
        bool looping = false;
        std::int64_t previous = 0, current = 0, window = 1536;
        std::uint64_t generation = 0;
    };
    std::shared_ptr<const ScrubState> scrubState() const { return _scrub.load(); }
    std::shared_ptr<const QVAudioMixerMasterSnapshot> masterSnapshot() const { return _master.load(); }
    /// A time in frames of the scene's frame rate (as read at construction),
    /// rounded away from zero: where channels are read.
    CMTime toFrames(const CMTime& t) const;
    /// The stop notification (any thread): arms the stop timer.
    void transportStopped();
    /// The end-of-play-range call (engine thread).
    void playRangeEnded();

private:
    void construct(double sampleRate);
    /// Registers the change observer with the document (live, main thread).
    void observeChanges();
    QVAudioMixerCurve channelCurve(const QVChannelBase* channel, const KWTimeRange& span) const;
    std::shared_ptr<const QVAudioMixerTrackSnapshot> makeSnapshot(QVAudioTrack* track) const;
    /// Live: posts the audio prefetch of the block at the start of the
    /// track's own time (samples at the hardware rate).
    void prefetchTrackStart(QVAudioTrack& track);
    /// The track's mixed duration (retimed) in samples at the mix rate.
    std::int64_t mixedDurationSamples(QVAudioTrack& track) const;
    void publishMaster(QVAudioTrack* track);
    bool applyTrackSettings(QXTrackRef engineTrack, std::uint32_t index, bool observeTrack);
    bool applyMasterSettings();
    void setScrubPosition(const CMTime& time);
    void publishScrub();
    void handleStop(rt::RunLoopTimer& timer);
    CMTime loopEnd(const CMTime& from, const CMTime& to) const;
    CMTime toSamples(const CMTime& t, double rate, bool towardZero = false) const;
    std::int64_t sampleValue(const CMTime& t) const;

    QVDocument* _document = nullptr;
    QVScene* _sceneOnly = nullptr;
    QXMixerRef _engine = nullptr;
    QXDeviceRef _device = nullptr;
    QXCallbackRef _masterObserver = nullptr, _trackObserver = nullptr, _stopNotifier = nullptr,
                  _endPlayRange = nullptr;
    std::unique_ptr<QVLevelData> _masterLevels, _trackLevels;
    QXModuleRef _observedModule = nullptr;
    bool _masterObserved = false, _trackObserved = false;
    std::unique_ptr<QVMasterSupplierData> _masterRef;
    std::vector<std::unique_ptr<QVSupplierData>> _records;
    std::mutex _timerLock;
    std::shared_ptr<rt::RunLoopTimer> _stopTimer;
    std::uint32_t _flags = kPlayTimeline | kPlayExtentGate;
    bool _timeline = true, _singleTrack = false, _extentGate = true, _loop = false, _audioEditor = false;
    bool _rebuildOnStop = false, _clearing = false, _restartPending = false, _stopQuietly = false,
         _stoppedQuietly = false;
    CMTime _savedStart = kCMTimeZero, _savedEnd = kCMTimeZero;
    int _loopEpoch = 0;
    bool _notifierInstalled = false;
    // Scrub state (main thread) and its published copy.
    bool _scrubbing = false, _scrubLooping = false;
    double _scrubRate = 5.0;
    std::int64_t _scrubPrevious = 0, _scrubCurrent = 0, _scrubWindow = 1536;
    std::uint64_t _scrubGeneration = 0;
    std::atomic<std::shared_ptr<const ScrubState>> _scrub;
    // isScrubInvalid's own state (engine thread).
    std::uint64_t _seenGeneration = 0;
    bool _newPosition = false, _exhausted = false;
    double _lastSeen = -std::numeric_limits<double>::infinity();
    std::atomic<std::shared_ptr<const QVAudioMixerMasterSnapshot>> _master;
    std::uint32_t _mixChannels = 2;
    double _sampleRate = 44100.0;
    double _hardwareRate = 44100.0;
    double _frameRate = 30.0;
    bool _live = true;
    std::mutex _offlineLock;
    class ChangeObserver;
    std::unique_ptr<ChangeObserver> _changeObserver;
    mutable std::mutex _clockLock;
    CMTime _clockOverride = kCMTimeInvalid;
};
