#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVAudioTrackBase.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWHash128.h>

#include <cstdint>
#include <memory>

class KWAudioBuffer;
class QVChanFootageRefWithPicker;
class QVChannelDecibel;
class QVChannelDouble;
class QVChannelEnum;
class QVChannelUint32;
class QVFootage;
class QVNBAudioPrefetchJob;

/// An audio track: plays the sound of one media item, one source track or
/// one channel of it. Made linked (fold flag 0x4000 on its root).
class QV_EXPORT QVAudioTrack : public QVAudioTrackBase {
public:
    /// Channel identifiers.
    enum : std::uint32_t {
        kLevelID = 102,
        kPanID = 103,
        kFootageID = 104,
        kTrackID = 105,
        kChannelID = 106,
        kChannelsLayoutID = 107,
    };

    QVAudioTrack(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVAudioTrack(QVAudioTrack& source, std::uint32_t copyFlags);
    ~QVAudioTrack() override;

    /// Plays the footage's sound.
    void setFootage(QVFootage* footage, const CMTime& frameDuration);
    QVFootage* getFootage() const;
    /// The identifier of the object the track plays: the one its footage
    /// reference names (0 when it names none). Two tracks with the same
    /// identifier play the same source.
    std::uint32_t getSourceObjectID() const;
    /// The source track and the source channel (0: the whole track).
    void setTrackID(std::uint32_t track);
    std::uint32_t getTrackID() const;
    void setChannelID(std::uint32_t channel);
    std::uint32_t getChannelID() const;
    /// 0 the track as it is, 1 one channel (an FLChannelsLayout).
    void setChannelsLayout(std::int32_t layout);
    std::int32_t getChannelsLayout() const;
    /// The pan at time; the pan channel's minimum is fully left, its maximum
    /// fully right.
    void setPan(double value, const CMTime& time);
    double getPan(const CMTime& time) const;
    QVChannelDouble& getPanChannel() const { return *_pan; }
    /// The level, an amplitude factor from 0 to 2 (shown in dB), through the
    /// behaviours on it.
    QVChannelDecibel& getLevelChannel() const { return *_level; }
    QVChanFootageRefWithPicker& getFootageChannel() const { return *_footage; }

    // --- Audio cache ---------------------------------------------------------------------------
    // The track's sound is cached in blocks of 4096 frames that start at a
    // multiple of 4096 (32-bit float, interleaved), in the cache manager's
    // audio cache. Blocks are read from the process's sample source
    // (QVAudioMixer::getSampleSource), which knows the track by its object
    // ID. Any thread: the track's channels are only read.

    static constexpr std::uint32_t kBlockFrames = 4096;
    /// What one prefetch caches from its position on (8 blocks).
    static constexpr std::uint32_t kPrefetchFrames = 32768;

    /// The key of a block: the track's object ID (the sample source's name
    /// for its sound), then the source track, the source channel, the
    /// block's first frame, the channel count, the rate and whether the
    /// block holds peaks, each as an element of its own.
    KWHash128 getCacheHashKey(std::uint32_t trackID, std::uint32_t channelID, std::uint64_t blockStart,
                              std::uint32_t channels, double rate, bool peaks) const;
    /// The sample block that holds frame `start`, read and cached when it is
    /// not cached yet; empty when the source has no sound for the track.
    /// On success `offset` (in samples) = channels × (start mod 4096) and
    /// `frames` = min(4096 − start mod 4096, count); both 0 otherwise.
    std::shared_ptr<KWAudioBuffer> getCacheEntry(std::uint64_t start, std::uint32_t count, std::uint32_t channels,
                                                 double rate, std::uint32_t* offset, std::uint32_t* frames);
    /// True when every block of `count` frames from `start` could be had
    /// (from the cache or the source).
    bool cacheSampleData(std::uint64_t start, std::uint32_t count, std::uint32_t channels, double rate);
    /// The work of an audio prefetch job for this track: caches 32768 frames
    /// from the job's time at the scene's audio rate and channel count.
    /// 0 when they are cached (also 0 when the job has no scene), 2 when
    /// not every block could be had.
    virtual std::int32_t prefetchAudio(QVNBAudioPrefetchJob* job);

private:
    void bindChannels();

    QVChanFootageRefWithPicker* _footage = nullptr;
    QVChannelUint32* _trackID = nullptr;
    QVChannelUint32* _channelID = nullptr;
    QVChannelEnum* _channelsLayout = nullptr;
    QVChannelDecibel* _level = nullptr;
    QVChannelDouble* _pan = nullptr;
};
