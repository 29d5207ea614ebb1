/*
 * Serves a track's sound as interleaved float frames from fixed-size cached blocks, working from a
 * description that does not change after construction. A read is cut at block boundaries, and each
 * piece goes through getCacheEntry, which looks the block up by hash key and, unless the read is
 * live, fetches a missing one from the clip and caches it. A live read leaves holes silent, while
 * prefetch posts a job for a block further ahead. Besides the cache, the atomic start of the last
 * posted block is the one state that calls share and change.
 */
#include <Talvex/CompositorObject/QVAudioTrackSampleSource.h>

#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVMediaRenderReport.h>
#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/RenderEngine/QVNBAudioPrefetchJob.h>

#include <footloom/FLAudioRequest.h>
#include <footloom/FLClip.h>
#include <footloom/FLResult.h>
#include <kernwell/KWAudioBuffer.h>
#include <kernwell/KWHashWriteStream.h>
#include <nimbrel/core/NBRef.h>
#include <pictora/RSNBRenderQueue.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

/// The kind sample blocks are cached with.
constexpr std::uint32_t kSampleKind = 2;
constexpr std::uint32_t kBlock = QVAudioTrack::kBlockFrames;

std::uint64_t blockStartOf(std::uint64_t start) { return start - start % kBlock; }

// How much of a request the block holding start can serve. For start 5000 and count 10000 that is
// 4096 − 904 = 3192 frames; the remainder then begins exactly on the next block, at 8192.
std::uint32_t framesInBlock(std::uint64_t start, std::uint32_t count)
{
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(kBlock - start % kBlock, count));
}

/// `frames` frames of a media buffer of `sourceChannels` interleaved
/// channels as a block of `channels` channels: the first channels kept, a
/// mono source spread over every channel.
void copyIntoBlock(const std::vector<float>& source, std::uint32_t sourceChannels, KWAudioBuffer& block)
{
    float* out = block.getSamples();
    const std::uint32_t channels = block.getChannelCount();
    if (!out || sourceChannels == 0)
        return;
    // The shorter side sets the count, so a read that comes back short fills just the front of the
    // block and leaves the other frames as the buffer was made.
    const std::size_t frames = std::min<std::size_t>(source.size() / sourceChannels, block.getFrameCount());
    // Output channels past the source's last repeat that last one: a stereo source in a block of 4
    // channels gives left, right, right, right.
    for (std::size_t f = 0; f < frames; ++f)
        for (std::uint32_t c = 0; c < channels; ++c)
            out[f * channels + c] = source[f * sourceChannels + std::min(c, sourceChannels - 1)];
}

} // namespace

QVAudioTrackSampleSource::QVAudioTrackSampleSource(Description description) : _d(std::move(description)) {}

void QVAudioTrackSampleSource::noteSilence(const std::string& reason) const
{
    if (!QVMediaRenderReport::isCollecting())
        return;
    QVMediaRenderReport::Problem problem;
    problem.file = _d.path.toUTF8();
    problem.name = _d.mediaName;
    problem.reason = reason;
    problem.layer = _d.trackName;
    QVMediaRenderReport::note(problem);
}

QVAudioTrackSampleSource::~QVAudioTrackSampleSource() = default;

void QVAudioTrackSampleSource::writeCacheKey(KWHashWriteStream& stream, bool hasFootage, const KWString& path,
                                             std::uint32_t date, std::uint32_t trackID, std::uint32_t channelID,
                                             std::uint64_t blockStart, std::uint32_t channels, double rate,
                                             bool peaks)
{
    // The order of the writes and the element around each number are part of the key, so storing
    // and looking up must write it alike. The path and date keep a file changed since from
    // matching its old blocks.
    if (hasFootage) {
        stream.writeValue(path);
        stream.writeValue(date);
    }
    const auto element = [&stream](auto value) {
        stream.startElement(0);
        stream.writeValue(value);
        stream.endElement();
    };
    element(trackID);
    element(channelID);
    element(blockStart);
    element(channels);
    element(rate);
    element(peaks);
}

// Track and channel are arguments, not taken from the description, because one mono read also
// stores blocks that belong to other tracks and channels.
KWHash128 QVAudioTrackSampleSource::getCacheHashKey(std::uint32_t trackID, std::uint32_t channelID,
                                                    std::uint64_t blockStart, std::uint32_t channels,
                                                    double rate) const
{
    KWHashWriteStream stream;
    writeCacheKey(stream, _d.hasFootage, _d.path, _d.modificationDate, trackID, channelID, blockStart, channels,
                  rate, false);
    return stream.getHash();
}

std::uint64_t QVAudioTrackSampleSource::getEndSample(double rate) const
{
    if (!(_d.sampleRate > 0.0) || !(rate > 0.0))
        return 0;
    // The small addition keeps a quotient that should be whole from dropping to the frame below
    // through rounding: 44100 frames at 44100 give 48000 at a rate of 48000, not 47999.
    const double frames = std::floor(static_cast<double>(_d.sampleCount) * rate / _d.sampleRate + 1e-7);
    return frames > 0.0 ? static_cast<std::uint64_t>(frames) : 0;
}

QVAudioRef QVAudioTrackSampleSource::getCacheEntry(std::uint64_t start, std::uint32_t count, std::uint32_t channels,
                                                   double rate, bool live, std::uint32_t* offset,
                                                   std::uint32_t* frames) const
{
    // Both results are cleared first, so each early return with null also reports no offset and no
    // frames.
    if (offset)
        *offset = 0;
    if (frames)
        *frames = 0;
    if (channels == 0 || !(rate > 0.0))
        return nullptr;
    const std::uint64_t blockStart = blockStartOf(start);
    QVCacheManager* cache = QVCacheManager::Instance();
    QVAudioRef block = cache->getAudioForKey(getCacheHashKey(_d.trackID, _d.channelID, blockStart, channels, rate));
    if (!block) {
        // During playback nothing is read here: a miss is silence, and the
        // prefetch ahead fills the cache for the next pass.
        if (live || !_d.hasFootage)
            return nullptr;
        if (!_d.clip) {
            noteSilence(_d.missingReason.empty() ? "missing" : _d.missingReason);
            return nullptr;
        }
        FLAudioRequest request;
        request.track = _d.trackID;
        request.layout = _d.mono ? FLAudioRequest::kSplitAllTracks : FLAudioRequest::kInterleaved;
        request.sampleRate = rate;
        std::vector<std::vector<float>> read;
        // Read outside any lock: two threads may read one block, which only
        // costs time.
        if (_d.clip->getAudio(blockStart, kBlock, request, read) != kFLNoErr || read.empty()) {
            noteSilence(QVMediaRenderReport::reasonFor(_d.path.toUTF8(), _d.clip->getLastError()));
            return nullptr;
        }
        if (_d.mono) {
            // One buffer per channel of every track, in order; a track that
            // reports no channels still counts as one, holding silence.
            std::size_t next = 0;
            // Channel numbers run on across the tracks from 1, since 0 stands for a whole
            // interleaved track. With track channels 2, 0, 1 the (track, channel) keys are (0, 1),
            // (0, 2), (1, 3) and (2, 4); the silent third one takes no read buffer, so the last
            // gets read[2].
            std::uint32_t running = 0;
            for (std::size_t t = 0; t < _d.trackChannels.size(); ++t) {
                const std::uint32_t real = _d.trackChannels[t];
                const std::uint32_t n = std::max<std::uint32_t>(real, 1);
                for (std::uint32_t c = 0; c < n; ++c) {
                    ++running;
                    auto stored = std::make_shared<KWAudioBuffer>(kBlock, channels, 4, true, rate);
                    if (c < real && next < read.size())
                        copyIntoBlock(read[next++], 1, *stored);
                    cache->addAudio(stored,
                                    getCacheHashKey(static_cast<std::uint32_t>(t), running, blockStart, channels, rate),
                                    kSampleKind, blockStart);
                    if (running == _d.channelID)
                        block = stored;
                }
            }
        } else {
            auto stored = std::make_shared<KWAudioBuffer>(kBlock, channels, 4, true, rate);
            const std::uint32_t have =
                _d.trackID < _d.trackChannels.size() ? _d.trackChannels[_d.trackID] : 0;
            copyIntoBlock(read.front(), std::max<std::uint32_t>(have, 1), *stored);
            cache->addAudio(stored, getCacheHashKey(_d.trackID, 0, blockStart, channels, rate), kSampleKind,
                            blockStart);
            if (_d.channelID == 0)
                block = stored;
        }
        if (!block)
            return nullptr;
    }
    // The offset counts floats, not frames: frame 5000 of a stereo block is at 2 × 904 = 1808.
    if (offset)
        *offset = static_cast<std::uint32_t>(channels * (start % kBlock));
    if (frames)
        *frames = framesInBlock(start, count);
    return block;
}

bool QVAudioTrackSampleSource::cacheSampleData(std::uint64_t start, std::uint32_t count, std::uint32_t channels,
                                               double rate) const
{
    if (getEndSample(rate) < start)
        return false;
    // A part block counts as a whole one: 10000 frames from 0 need 2 + 1 = 3 blocks. The first
    // block that cannot be had ends the loop, with those before it already cached.
    const std::uint32_t blocks = count / kBlock + (count % kBlock != 0 ? 1 : 0);
    for (std::uint32_t i = 0; i < blocks; ++i)
        if (!getCacheEntry(start + std::uint64_t(kBlock) * i, kBlock, channels, rate, false, nullptr, nullptr))
            return false;
    return true;
}

bool QVAudioTrackSampleSource::read(float* dest, std::int64_t start, std::uint32_t count, std::uint32_t channels,
                                    double rate, bool live) const
{
    if (!dest)
        return false;
    const std::size_t total = std::size_t(count) * channels;
    // Clearing the whole destination first means that every later exit leaves silence wherever no
    // block was copied.
    std::fill(dest, dest + total, 0.0f);
    // Frames before the media's first are silence.
    std::uint64_t skip = 0;
    if (start < 0) {
        // Adding 1 before negating keeps the lowest 64-bit value from overflowing. Start −100 with
        // count 512 skips 100 frames and reads 412 from frame 0; start −1000 skips all 512, and
        // the loop below does not run.
        skip = std::min<std::uint64_t>(static_cast<std::uint64_t>(-(start + 1)) + 1, count);
        start = 0;
    }
    const auto first = static_cast<std::uint64_t>(start);
    if (getEndSample(rate) < first)
        return false;
    const std::uint64_t wanted = count - skip;
    float* out = dest + std::size_t(skip) * channels;
    std::uint64_t done = 0;
    while (done < wanted) {
        std::uint32_t offset = 0, frames = 0;
        QVAudioRef block = getCacheEntry(first + done, static_cast<std::uint32_t>(wanted - done), channels, rate, live,
                                         &offset, &frames);
        if (!block || !block->getSamples() || frames == 0) {
            // When not live, a block that cannot be read ends the copy; what follows stays silent
            // and the call still returns true.
            if (!live)
                break;
            // A live miss: this block is silence, the next one may be cached.
            const std::uint32_t step = framesInBlock(first + done, static_cast<std::uint32_t>(wanted - done));
            done += step;
            continue;
        }
        std::memcpy(out + std::size_t(done) * channels, block->getSamples() + offset,
                    std::size_t(frames) * channels * sizeof(float));
        done += frames;
    }
    return true;
}

bool QVAudioTrackSampleSource::prefetch(std::int64_t position, std::uint32_t channels, double rate) const
{
    // The rate becomes a CMTime timescale below, a 32-bit integer, so it must lie between 1 and
    // the largest timescale; a NaN fails the first test.
    if (!(rate >= 1.0) || rate > static_cast<double>(kCMTimeMaxTimescale) || channels == 0)
        return false;
    const std::int64_t ahead = std::max<std::int64_t>(position, 0) + QVAudioTrack::kPrefetchFrames;
    if (static_cast<std::uint64_t>(ahead) > getEndSample(rate))
        return false;
    const auto blockStart = static_cast<std::int64_t>(blockStartOf(static_cast<std::uint64_t>(ahead)));
    // Successive calls often land in the same block ahead, and this cheap test spares them the
    // hash and the cache lookup.
    if (_posted.load() == blockStart)
        return true;
    if (QVCacheManager::Instance()->getAudioForKey(
            getCacheHashKey(_d.trackID, _d.channelID, static_cast<std::uint64_t>(blockStart), channels, rate)))
        return true;
    _posted.store(blockStart);
    const auto scale = static_cast<CMTimeScale>(std::trunc(rate));
    // shared_from_this hands the job an owning reference, so the source must already be held by a
    // shared_ptr; otherwise the call throws.
    NBRef<QVNBAudioPrefetchJob> job(
        new QVNBAudioPrefetchJob(CMTimeMake(blockStart, scale), shared_from_this(), channels, rate));
    RSNBRenderQueue::EnqueueUserJob(job.get(), RSNBRenderQueue::_prefetchQueueID);
    return true;
}
