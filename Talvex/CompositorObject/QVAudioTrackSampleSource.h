#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVAudioTrackBase.h>

#include <kernwell/KWHash128.h>
#include <kernwell/KWString.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class FLClip;
class KWHashWriteStream;

/// What an audio track reads, taken from the track on the main thread
/// (QVAudioTrack::makeSampleSource) and never changed afterwards, so that
/// any thread can read the track's sound through the audio cache without
/// touching the scene: the footage's clip handle, the media's path and
/// date, the source track and channel, the layout and the media's channel
/// counts.
///
/// Blocks, keys and the mono-layout split are those QVAudioTrack documents
/// (4096 frames from multiples of 4096, one read storing a block for every
/// channel of every track in mono layout). A live read never reads the
/// media: a miss is silence, and a prefetch of the blocks ahead is posted
/// to the render queue's prefetch queue, which caches through this source.
class QV_EXPORT QVAudioTrackSampleSource : public std::enable_shared_from_this<QVAudioTrackSampleSource> {
public:
    struct Description {
        /// The track's object identifier (0 for none).
        std::uint32_t objectID = 0;
        /// Whether the track has a footage item (the key then starts with
        /// the media's path and date).
        bool hasFootage = false;
        KWString path;
        std::uint32_t modificationDate = 0;
        /// The clip read (null: silence).
        std::shared_ptr<FLClip> clip;
        /// The footage item's name, and why its file does not open (empty
        /// while it does): what the render report says of silence read.
        std::string mediaName;
        std::string missingReason;
        /// The audio track's name, for the same report.
        std::string trackName;
        std::uint32_t trackID = 0;
        std::uint32_t channelID = 0;
        /// Mono layout over media of two or more channels in all.
        bool mono = false;
        /// The media's channels per track as it reports them (0 for a track
        /// without channels).
        std::vector<std::uint32_t> trackChannels;
        /// The source track's frames and rate (the end of the media).
        std::uint64_t sampleCount = 0;
        double sampleRate = 44100.0;
        /// The channel count the track answers (QVAudioTrack::getChannelCount).
        std::uint32_t channels = 2;
    };

    explicit QVAudioTrackSampleSource(Description description);
    ~QVAudioTrackSampleSource();
    QVAudioTrackSampleSource(const QVAudioTrackSampleSource&) = delete;
    QVAudioTrackSampleSource& operator=(const QVAudioTrackSampleSource&) = delete;

    const Description& getDescription() const { return _d; }

    /// Writes the elements of a block's key to `stream`: the media's path
    /// and date when there is footage, then track, channel, block start,
    /// channel count, rate and the peak flag, each an element of its own.
    static void writeCacheKey(KWHashWriteStream& stream, bool hasFootage, const KWString& path, std::uint32_t date,
                              std::uint32_t trackID, std::uint32_t channelID, std::uint64_t blockStart,
                              std::uint32_t channels, double rate, bool peaks);
    /// The key of a sample block of this source.
    KWHash128 getCacheHashKey(std::uint32_t trackID, std::uint32_t channelID, std::uint64_t blockStart,
                              std::uint32_t channels, double rate) const;

    /// The end of the media at `rate`: floor(S × rate / r + 1e−7).
    std::uint64_t getEndSample(double rate) const;
    /// The sample block holding frame `start` (QVAudioTrack::getCacheEntry);
    /// `live`: a miss gives null without reading.
    QVAudioRef getCacheEntry(std::uint64_t start, std::uint32_t count, std::uint32_t channels, double rate,
                             bool live, std::uint32_t* offset, std::uint32_t* frames) const;
    /// True when every block of `count` frames from `start` is cached
    /// afterwards; false from past the end of the media.
    bool cacheSampleData(std::uint64_t start, std::uint32_t count, std::uint32_t channels, double rate) const;
    /// `count` frames of `channels` interleaved floats from `start` (which
    /// may be negative: frames before 0 are silence) at `rate` into `dest`,
    /// silence where there is none. False from past the end of the media.
    bool read(float* dest, std::int64_t start, std::uint32_t count, std::uint32_t channels, double rate,
              bool live) const;
    /// While playing: when the block `kPrefetchFrames` ahead of `position`
    /// is within the media and not cached, posts one prefetch job for it
    /// (not again for the same block while that job is pending). False past
    /// the end of the media.
    bool prefetch(std::int64_t position, std::uint32_t channels, double rate) const;

private:
    /// Notes for the render report that the media's sound reads as silence
    /// (QVMediaRenderReport), with the reason.
    void noteSilence(const std::string& reason) const;

    Description _d;
    /// The block start of the last prefetch posted (−1: none), so that one
    /// engine block after another does not post the same block again.
    mutable std::atomic<std::int64_t> _posted{-1};
};
