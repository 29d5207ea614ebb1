#pragma once

#include <Talvex/TalvexExport.h>

#include <cmtime/CMTime.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class QVAudioSampleSource;
class QVAudioTrack;
class QVDocument;
class QVScene;

/// A mixer of a document's audio tracks: the tracks it holds ("mixer
/// tracks") are summed into the buffers asked of it. Offline only for now:
/// the samples come from the process-wide sample source; the preview
/// transport keeps its state (playing, range, mode) for the callers that
/// drive it.
///
/// Threads: the main thread creates and deletes mixer tracks and drives the
/// transport; `mix` runs on render-queue threads and takes the mixer's lock
/// only to copy the track list.
class QV_EXPORT QVAudioMixer {
public:
    /// The default sample rate, used when 0 is asked.
    static constexpr double kDefaultSampleRate = 48000.0;

    /// For `document` (may be null: then only an explicit track can be
    /// mixed); `sampleRate` 0 selects the default.
    QVAudioMixer(QVDocument* document, double sampleRate);
    /// For the document of `scene`, whose tracks it mixes.
    QVAudioMixer(QVScene* scene, double sampleRate);
    ~QVAudioMixer();
    QVAudioMixer(const QVAudioMixer&) = delete;
    QVAudioMixer& operator=(const QVAudioMixer&) = delete;

    /// The process-wide sample source (null: every mix is silence).
    static void setSampleSource(std::shared_ptr<QVAudioSampleSource> source);
    static std::shared_ptr<QVAudioSampleSource> getSampleSource();

    double getSampleRate() const { return _sampleRate; }
    /// True after construction: a playing mixer installs its transport
    /// notifiers. Analysis mixers clear it.
    bool getPlaybackFlag() const { return _playback; }
    void setPlaybackFlag(bool on) { _playback = on; }

    /// With a track: mixer tracks for that track only; without: for every
    /// enabled ordinary audio track of the document's scene. Replaces the
    /// tracks held. `mode` bits 1 and 2 are kept for the engine's options;
    /// `channelCount` 0 takes the scene's channel count.
    void createMixerTracks(QVAudioTrack* track, std::uint32_t mode, std::uint32_t channelCount);
    std::uint32_t getNumMixerTracks() const;
    void deleteMixerTracks();
    /// Stops and forgets every track.
    void clear(bool flag);
    std::uint32_t getMode() const { return _mode.load(); }
    std::uint32_t getChannelCount() const { return _channelCount.load(); }

    // --- Preview transport ---------------------------------------------------------

    bool isPlaying() const { return _playing.load(); }
    void stop(bool flag1, bool flag2);
    /// Plays from `from` to `to` with `mode` for `track` (none: every track).
    void restart(const CMTime& from, const CMTime& to, bool flag, std::uint32_t mode, QVAudioTrack* track);
    CMTime getPlayStart() const;
    CMTime getPlayEnd() const;
    /// The transport's current frame time with its loop epoch (the pass
    /// count). Without an output device it is the time last set.
    CMTime getFrameTimeWithEpoch() const
    {
        std::lock_guard<std::mutex> guard(_mutex);
        return _frameTime;
    }
    void setFrameTimeWithEpoch(const CMTime& time)
    {
        std::lock_guard<std::mutex> guard(_mutex);
        _frameTime = time;
    }

    // --- Offline mixing (any thread) ---------------------------------------------------

    /// Adds the mix of the held tracks to `out` (`count` frames of
    /// `channelCount` interleaved channels from sample `firstSample`).
    void mix(std::int64_t firstSample, std::uint32_t count, std::uint32_t channelCount, double sampleRate,
             float* out) const;

private:
    QVDocument* _document;
    QVScene* _scene = nullptr;
    double _sampleRate;
    bool _playback = true;
    mutable std::mutex _mutex;
    std::vector<std::uint32_t> _trackIDs;
    std::atomic<std::uint32_t> _mode{0};
    std::atomic<std::uint32_t> _channelCount{0};
    std::atomic<bool> _playing{false};
    CMTime _playStart = kCMTimeZero;
    CMTime _playEnd = kCMTimeZero;
    CMTime _frameTime = kCMTimeZero;
};
