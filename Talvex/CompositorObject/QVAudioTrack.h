#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Channels/QVChannelRetimeFrame.h>
#include <Talvex/CompositorObject/QVAudioTrackBase.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWHash128.h>

#include <cstdint>
#include <memory>

class KWAudioBuffer;
class KWURL;
class QVChanFootageRefWithPicker;
class QVChannel;
class QVChannelBool;
class QVImageElement;
class QVAudioMixer;
class QVChannelDecibel;
class QVChannelDouble;
class QVChannelEnum;
class QVChannelUint32;
class QVFootage;
class QVNBAudioPrefetchJob;
class QVAudioTrackSampleSource;

/// An audio track: plays the sound of one media item, one source track or
/// one channel of it. Made linked (fold flag 0x4000 on its root), tied to
/// the image layer of the same media.
///
/// Threads: the channel setters and the footage operations run on the main
/// thread; the format answers, the counts, isActiveAtSample and the cache
/// operations are also called from the audio engine and from render-queue
/// jobs, and only read channels at fixed times.
class QV_EXPORT QVAudioTrack : public QVAudioTrackBase {
public:
    /// Channel identifiers.
    enum : std::uint32_t {
        kMuteID = 100,
        kSoloID = 101,
        kLevelID = 102,
        kPanID = 103,
        kFootageID = 104,
        kTrackID = 105,
        kChannelID = 106,
        kChannelsLayoutID = 107,
        kOutputBusID = 108,
        kRetimeFrameID = 109,
        kRetimeFrameCacheID = 110,
        kTimeScaleID = 111,
        kTimeRemapID = 112,
        kEndConditionID = 113,
        kLoopDurationID = 114,
        kTimingGroupID = 115,
    };
    /// The channels layout that splits the media into mono channels.
    static constexpr std::int32_t kMonoLayout = 1;

    QVAudioTrack(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVAudioTrack(QVAudioTrack& source, std::uint32_t copyFlags);
    ~QVAudioTrack() override;

    /// The base's assignment, then every channel and the timing folder;
    /// other must be an audio track (std::bad_cast otherwise).
    QVSceneNode& operator=(const QVSceneNode& other) override;

    /// The scene node's, and the master track's too: the master's hashes
    /// hold every track's.
    void invalidateStaticHash() override;
    /// The scene node's; the master's stored hashes are invalidated too
    /// (they hold every track's).
    void didAddToScene(QVScene* scene) override;
    void willRemoveFromScene(QVScene* scene) override;

    // --- Footage and source ---------------------------------------------------------------

    /// Plays the footage's sound: a first footage sets the extent to its
    /// natural duration from 0 with the default retiming; a later one keeps
    /// the start (as the new time offset) and takes its duration.
    void setFootage(QVFootage* footage, const CMTime& frameDuration);
    QVFootage* getFootage() const;
    /// Plays other media, keeping the track's time offset and extent: the
    /// given footage, or (null) a footage item made for `url` and added to
    /// the scene under `undoName` (the localised "Undo Footage Replace" when
    /// empty) with `addFlags`. The audio and prefetch queues' jobs are
    /// cancelled before and after. False, with the track unchanged, without
    /// a scene or when the url gives no clip or no footage item.
    bool replaceFootage(QVFootage* footage, const KWURL& url, const KWString& undoName, std::uint32_t addFlags);
    /// The identifier of the object the track plays: the one its footage
    /// reference names (0 when it names none). Two tracks with the same
    /// identifier play the same source.
    std::uint32_t getSourceObjectID() const;
    /// After the footage changed: a track ID past the footage's tracks goes
    /// to 0; a channel ID past its channels sets channel, bus and layout to
    /// 0; a changed track ID alone resets the layout.
    void resetFootageInfo();
    /// The source track and the source channel (0: the whole track), at
    /// time zero. Setting the channel also sets the output bus to it.
    void setTrackID(std::uint32_t track);
    std::uint32_t getTrackID() const;
    void setChannelID(std::uint32_t channel);
    std::uint32_t getChannelID() const;
    /// 0 the track as it is, 1 one channel (an FLChannelsLayout).
    void setChannelsLayout(std::int32_t layout);
    std::int32_t getChannelsLayout() const;
    /// The output bus (a QVAudioTrackOutput), at time zero.
    void setOutputBus(std::int32_t bus);
    std::int32_t getOutputBus() const;
    /// The media's name of the source channel; empty for a whole track or
    /// without footage.
    KWString getChannelName() const;
    /// Every channel of every track of the footage; 2 without footage.
    std::uint32_t getFootageChannels() const;
    std::int64_t openMedia() override;
    /// The first linked object of the track that is in the scene, unlocked,
    /// linked itself and an image layer; null when the track is not linked.
    QVImageElement* getLinkedImageElement() const;

    // --- Format ---------------------------------------------------------------------------

    /// 2 without footage or sound; 1 in mono layout; of footage with one
    /// track that track's count when below 3, else 2.
    std::uint32_t getChannelCount() const override;
    /// The source track's rate; 44100 without footage.
    double getSampleRate() const override;
    /// The source track's frame count; 0 without footage.
    std::uint64_t getSampleCount() const;
    /// The frames the track plays at `rate`: floor(samples × rate / r),
    /// r the track's rate; with `retimed` divided by the effective time
    /// scale (a track at half speed plays twice as long).
    std::uint64_t getMixedSampleCount(double rate, bool retimed) const;
    /// The same as a time: value trunc(samples × rate / r) (divided by the
    /// time scale when retimed), timescale trunc(rate).
    CMTime getMixedDuration(double rate, bool retimed) const;
    /// Whether sample `s` at the scene's rate (times the time scale when the
    /// track is retimed) falls inside the extent, its last frame excluded.
    bool isActiveAtSample(std::uint64_t s) const;
    CMTime getNaturalDuration() const override;
    using QVAudioTrackBase::getNaturalDuration;
    /// With footage the retiming flags with bit 0x1; 6 without.
    std::uint32_t getNaturalDurationFlags() override;

    // --- Mute, solo, level, pan ------------------------------------------------------------

    bool getMute() const;
    void setMute(bool on);
    bool getMute(bool* out, const CMTime& time) const;
    void setMute(bool on, const CMTime& time);
    bool getSolo() const override;
    void setSolo(bool on) override;
    bool getSolo(bool* out, const CMTime& time) const;
    void setSolo(bool on, const CMTime& time);
    bool getVolume(double* out, const CMTime& time) const;
    void setVolume(double value, const CMTime& time);
    bool getPan(double* out, const CMTime& time) const;
    /// The pan at time; the pan channel's minimum is fully left, its maximum
    /// fully right.
    void setPan(double value, const CMTime& time);
    double getPan(const CMTime& time) const;
    QVChannelDouble& getPanChannel() const { return *_pan; }
    /// The level, an amplitude factor from 0 to 2 (shown in dB), through the
    /// behaviours on it.
    QVChannelDecibel& getLevelChannel() const { return *_level; }
    QVChanFootageRefWithPicker& getFootageChannel() const { return *_footage; }
    QVChannelBool& getMuteChannel() const { return *_mute; }
    QVChannelBool& getSoloChannel() const { return *_solo; }

    // --- Picture ------------------------------------------------------------------------------

    /// 140 × 101 placed by the source channel's speaker position (mono
    /// layout with opened media only), else centred a little above the
    /// middle.
    void getBounds(KWRect<double>* rect, const QVRenderState& state) override;
    /// The waveform with opened sound; no graph for thumbnails; the
    /// footage's placeholder for a missing file; the error pattern without
    /// footage, clip or sound.
    NBRef<NBNode> getNimbrelGraph(const QVRenderParams& params, NBRenderer* renderer, KWColorSpaceHandle& colorSpace,
                                  KWMatrix44Tmpl<double>& pixelTransform) override;
    bool canBeExported() override;
    bool canHaveDescendants() const override { return false; }
    bool hasDescendants() const override { return false; }
    std::uint32_t numberOfDescendants() const override { return 0; }

    // --- Retiming channels (the retiming examiner's answers) -----------------------------------

    QVChannelFolder& getTimingFolder() const { return *_timingGroup; }
    QVChannelDouble* getTimeScale() const { return _timeScale; }
    QVChannel* getTimeReverse() const { return nullptr; }
    QVChannelEnum* getTimeRemap() const { return _timeRemap; }
    QVChannelRetimeFrame* getRetimeFrame() const { return _retimeFrame; }
    QVChannelDouble* getRetimeFrameCache() const { return _retimeFrameCache; }
    QVChannelEnum* getEndCondition() const { return _endCondition; }
    QVChannelDouble* getLoopDuration() const { return _loopDuration; }
    QVChannel* getDurationCache() const { return nullptr; }

    // --- Audio cache ---------------------------------------------------------------------------
    // The track's sound is read from its footage in blocks of 4096 frames
    // that start at a multiple of 4096 (32-bit float, interleaved, at the
    // rate asked) and kept in the cache manager's audio cache; each block's
    // 1024 peaks are cached too. The media's path and modification date are
    // part of every key, so a changed file never hits old blocks.

    static constexpr std::uint32_t kBlockFrames = 4096;
    /// What one prefetch caches from its position on (8 blocks), and how far
    /// ahead of the play head the mixer's prefetch looks.
    static constexpr std::uint32_t kPrefetchFrames = 32768;

    /// What the track reads, for any thread: the footage's clip, the media's
    /// identity, source track and channel and layout as they are now (main
    /// thread, or at fixed times like every cache operation here). The
    /// engine's live reader and the cache operations below go through it.
    std::shared_ptr<const QVAudioTrackSampleSource> makeSampleSource() const;
    /// The end of the media at `rate`: floor(S × rate / r), S the source
    /// track's frames and r its rate.
    std::uint64_t getEndSample(double rate) const;
    /// The key of a block: the media's path and date, then the source track,
    /// the source channel, the block's first frame, the channel count, the
    /// rate and whether the block holds peaks, each as an element of its
    /// own; for peaks of a simply retimed track also the time scale and,
    /// without remapping, the end condition and loop offset.
    KWHash128 getCacheHashKey(std::uint32_t trackID, std::uint32_t channelID, std::uint64_t blockStart,
                              std::uint32_t channels, double rate, bool peaks) const;
    /// The sample block that holds frame `start`, read and cached when it is
    /// not cached yet (not during live playback: a miss there is silence).
    /// On success `offset` (in samples) = channels × (start mod 4096) and
    /// `frames` = min(4096 − start mod 4096, count); both 0 otherwise. In
    /// mono layout one read stores a block for every channel of every track
    /// of the media.
    QVAudioRef getCacheEntry(std::uint64_t start, std::uint32_t count, std::uint32_t channels, double rate,
                             QVAudioMixer* mixer, bool flag, std::uint32_t* offset, std::uint32_t* frames);
    /// True when every block of `count` frames from `start` is cached
    /// afterwards; false from past the end of the media.
    bool cacheSampleData(std::uint64_t start, std::uint32_t count, std::uint32_t channels, double rate);
    /// `count` interleaved float frames from `start`, silence where the
    /// media has none.
    QVAudioRef getSampleData(std::uint64_t start, std::uint32_t count, std::uint32_t channels, double rate,
                             QVAudioMixer* mixer);
    /// The same into `destination` (count × channels floats); false for a
    /// null destination, from past the end of the media, or when a scrubbing
    /// mixer of the timeline or extent gate finds the track inactive there.
    bool getSampleData(float* destination, std::uint64_t start, std::uint32_t count, std::uint32_t channels,
                       double rate, QVAudioMixer* mixer);
    /// The peak block that holds frame `start`, computed from its sample
    /// block when not cached. On success `offset` = channels × (start mod
    /// 4096) and `frames` = floor(min(4096 − start mod 4096, count) / 4).
    QVAudioRef getPeakCacheEntry(std::uint64_t start, std::uint32_t count, std::uint32_t channels, double rate,
                                 QVAudioMixer* mixer, std::uint32_t* offset, std::uint32_t* frames);
    /// Peaks of the range from the cached peak blocks, 128 where none.
    QVAudioRef getPeakData(std::uint64_t start, std::uint32_t count, std::uint32_t channels, double rate,
                           std::uint32_t sampleSize, QVAudioMixer* mixer) override;
    /// The work of an audio prefetch job for this track: caches 32768 frames
    /// from the job's time at the scene's audio rate and the track's channel
    /// count. 0 when they are cached (also 0 when the job has no scene), 2
    /// when not every block could be had.
    virtual std::int32_t prefetchAudio(QVNBAudioPrefetchJob* job);
    /// From the mixer's callback while it plays: posts a prefetch job for
    /// the block 32768 frames ahead of `time` when that block is not cached.
    /// False when it lies past the end of the media.
    bool prefetchAudio(const CMTime& time, std::uint32_t channels, double rate);
    /// Enqueues a prefetch job for this track at a sample time.
    void postAudioPrefetchInstruction(const CMTime& time);

private:
    void bindChannels();
    /// The media's channel count over all tracks, each track counted as at
    /// least one channel.
    std::uint32_t countedFootageChannels(const QVFootage& footage) const;

    QVChanFootageRefWithPicker* _footage = nullptr;
    QVChannelUint32* _trackID = nullptr;
    QVChannelUint32* _channelID = nullptr;
    QVChannelEnum* _channelsLayout = nullptr;
    QVChannelBool* _mute = nullptr;
    QVChannelBool* _solo = nullptr;
    QVChannelDecibel* _level = nullptr;
    QVChannelDouble* _pan = nullptr;
    QVChannelEnum* _outputBus = nullptr;
    QVChannelFolder* _timingGroup = nullptr;
    QVChannelRetimeFrame* _retimeFrame = nullptr;
    QVChannelDouble* _retimeFrameCache = nullptr;
    QVChannelDouble* _timeScale = nullptr;
    QVChannelEnum* _timeRemap = nullptr;
    QVChannelEnum* _endCondition = nullptr;
    QVChannelDouble* _loopDuration = nullptr;
};
