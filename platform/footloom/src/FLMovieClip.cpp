#include <footloom/FLMovieClip.h>
#include <footloom/FLWaveExtent.h>

#include <footloom/FLChannelsLayout.h>
#include <footloom/FLFrameRequest.h>
#include <footloom/FLResult.h>

#include <kernwell/KWRegularFile.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWException.h>
#include <kernwell/KWPixelFormat.h>

#include "FLFFmpeg.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <numeric>
#include <thread>

#include <sys/stat.h>

const char* const FLMovieClip::kFormatWhitelist =
    "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,avi,mxf,wav,aiff,caf,flac,mp3,ogg";

namespace {

constexpr unsigned kMaxStreams = 64;
/// Sound frames decoded, and dropped, before the first one a block uses
/// after a seek: decoders that overlap frames or keep a bit reservoir give
/// their exact output again from there on.
constexpr std::size_t kAudioPreroll = 4;
/// Source samples decoded past what a resampled block needs, so that the
/// converter never runs short of input before the sound's true end.
constexpr std::uint64_t kResampleTail = 4096;
/// Source samples fed before a block, so that the resampler's filter has
/// settled when the block starts; the output they make is dropped.
constexpr std::int64_t kResampleLead = 64;

std::string avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

struct AudioTrack {
    int stream = -1;
    std::string codec;
    int channels = 0;
    int sampleRate = 0;
    std::uint32_t bytesPerSample = 0;
    std::vector<std::uint32_t> positions;
    std::vector<std::string> names;
    /// Sample frames in the track, as the decoders give them (the encoder's
    /// delay dropped).
    std::uint64_t sampleCount = 0;
    /// Bytes of the track's packets in the file.
    std::uint64_t bytes = 0;
    /// Per decoded frame of the opening pass, in order: its time stamp and
    /// the index of its first sample. The sound is decoded again per block
    /// from a seek a few frames ahead of it; it is never kept whole.
    std::vector<std::int64_t> framePts;
    std::vector<std::uint64_t> frameStart;
    /// The time stamps rise strictly, so a frame decoded after a seek is
    /// found by its stamp; otherwise blocks are decoded from the start.
    bool seekable = true;
    /// The block reader's decoder (under the state's audio lock).
    AVCodecContext* decoder = nullptr;
};

/// Sample k of channel ch of a decoded frame, as a float.
float frameSample(const AVFrame* frame, int ch, int k)
{
    const AVSampleFormat f = static_cast<AVSampleFormat>(frame->format);
    const bool planar = av_sample_fmt_is_planar(f);
    const int plane = planar ? ch : 0;
    const int index = planar ? k : k * frame->ch_layout.nb_channels + ch;
    const std::uint8_t* base = frame->extended_data[plane];
    switch (av_get_packed_sample_fmt(f)) {
    case AV_SAMPLE_FMT_U8: return (base[index] - 128) / 128.0f;
    case AV_SAMPLE_FMT_S16: return reinterpret_cast<const std::int16_t*>(base)[index] / 32768.0f;
    case AV_SAMPLE_FMT_S32: return static_cast<float>(reinterpret_cast<const std::int32_t*>(base)[index] / 2147483648.0);
    case AV_SAMPLE_FMT_S64:
        return static_cast<float>(static_cast<double>(reinterpret_cast<const std::int64_t*>(base)[index]) /
                                  9223372036854775808.0);
    case AV_SAMPLE_FMT_FLT: return reinterpret_cast<const float*>(base)[index];
    case AV_SAMPLE_FMT_DBL: return static_cast<float>(reinterpret_cast<const double*>(base)[index]);
    default: return 0.0f;
    }
}

/// A decoded frame's time stamp.
std::int64_t frameStamp(const AVFrame* frame)
{
    return frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
}

/// When the reader gives up on a file: FFmpeg asks it through the
/// context's interrupt callback while it reads, and the opening pass between
/// packets. Unset (the default) never gives up.
struct OpenDeadline {
    std::atomic<bool> set{false};
    std::chrono::steady_clock::time_point at{};

    void start(double seconds)
    {
        const double bounded = std::isfinite(seconds) ? std::clamp(seconds, 0.0, 86400.0) : 86400.0;
        at = std::chrono::steady_clock::now() +
             std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(bounded));
        set.store(true);
    }
    void clear() { set.store(false); }
    bool passed() const { return set.load() && std::chrono::steady_clock::now() >= at; }
};

extern "C" int deadlinePassed(void* opaque)
{
    return static_cast<const OpenDeadline*>(opaque)->passed() ? 1 : 0;
}

/// What openUntrustedInput answers for a WAV whose tags claim to run past
/// the end of the file.
constexpr int kTagsPastTheEnd = AVERROR(EOVERFLOW);

/// Opens `path` as untrusted input: local files only, the listed
/// containers, no external references, FFmpeg's probing bounded; with a
/// deadline, every read gives up once it has passed (AVERROR_EXIT).
int openUntrustedInput(const std::string& path, const char* formats, AVFormatContext*& format,
                       OpenDeadline* deadline = nullptr)
{
    // Checked without blocking: opening a pipe would wait for a writer.
    KWRegularFile file(path);
    if (!file.isOpen())
        return AVERROR(EINVAL);
    // The "file:" prefix keeps a path with a colon from naming a protocol.
    std::string location = "file:" + path;
    std::string protocols = "file";
    // A WAV ends where its chunks do: what follows (the zeros a recorder
    // that preallocated its file leaves) is no part of it, and the demuxer
    // would walk it eight bytes at a time looking for more chunks. A LIST
    // chunk (the file's tags) that claims to run past the end of the file is
    // damaged or hostile: the demuxer allocates the size it claims (up to
    // 4 GB) before it reads a byte.
    const FLWaveExtent wave = FLFindWaveExtent(file);
    if (wave.tagsPastTheEnd)
        return kTagsPastTheEnd;
    if (wave.isWave && wave.end < file.size()) {
        location = "subfile,,start,0,end," + std::to_string(wave.end) + ",,:" + location;
        protocols = "file,subfile";
    }
    format = avformat_alloc_context();
    if (!format)
        return AVERROR(ENOMEM);
    if (deadline) {
        format->interrupt_callback.callback = deadlinePassed;
        format->interrupt_callback.opaque = deadline;
    }
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", protocols.c_str(), 0);
    av_dict_set(&options, "format_whitelist", formats, 0);
    av_dict_set(&options, "probesize", "5000000", 0);
    av_dict_set(&options, "analyzeduration", "5000000", 0);
    av_dict_set(&options, "enable_drefs", "0", 0);
    av_dict_set(&options, "use_absolute_path", "0", 0);
    const int opened = avformat_open_input(&format, location.c_str(), nullptr, &options);
    av_dict_free(&options);
    return opened;
}

std::uint32_t speakerPosition(enum AVChannel channel)
{
    switch (channel) {
    case AV_CHAN_FRONT_LEFT: return kFLSpeakerLeft;
    case AV_CHAN_FRONT_RIGHT: return kFLSpeakerRight;
    case AV_CHAN_FRONT_CENTER: return kFLSpeakerCenter;
    case AV_CHAN_LOW_FREQUENCY: return kFLSpeakerLowFrequency;
    case AV_CHAN_BACK_LEFT:
    case AV_CHAN_SIDE_LEFT: return kFLSpeakerLeftSurround;
    case AV_CHAN_BACK_RIGHT:
    case AV_CHAN_SIDE_RIGHT: return kFLSpeakerRightSurround;
    default: return kFLSpeakerUnknown;
    }
}

std::string speakerName(std::uint32_t position, enum AVChannel channel)
{
    switch (position) {
    case kFLSpeakerLeft: return "Left";
    case kFLSpeakerRight: return "Right";
    case kFLSpeakerCenter: return "Centre";
    case kFLSpeakerLowFrequency: return "LFE";
    case kFLSpeakerLeftSurround: return "Left Surround";
    case kFLSpeakerRightSurround: return "Right Surround";
    default: break;
    }
    char name[64] = {};
    if (channel != AV_CHAN_NONE && av_channel_name(name, sizeof name, channel) > 0)
        return name;
    return {};
}

/// x × num / den rounded down, exactly.
std::int64_t mulDivFloor(std::int64_t x, std::int64_t num, std::int64_t den)
{
    const __int128 p = static_cast<__int128>(x) * num;
    __int128 q = p / den;
    if ((p % den != 0) && ((p < 0) != (den < 0)))
        --q;
    return static_cast<std::int64_t>(q);
}

std::string codecDisplayName(AVCodecID id)
{
    switch (id) {
    case AV_CODEC_ID_H264: return "H.264";
    case AV_CODEC_ID_HEVC: return "HEVC";
    case AV_CODEC_ID_PRORES: return "Apple ProRes";
    case AV_CODEC_ID_PNG: return "PNG";
    case AV_CODEC_ID_FFV1: return "FFV1";
    case AV_CODEC_ID_AAC: return "AAC";
    case AV_CODEC_ID_FLAC: return "FLAC";
    case AV_CODEC_ID_MP3: return "MP3";
    default: break;
    }
    if (id >= AV_CODEC_ID_FIRST_AUDIO && id < AV_CODEC_ID_ADPCM_IMA_QT)
        return "Linear PCM";
    const AVCodecDescriptor* d = avcodec_descriptor_get(id);
    return d ? d->name : "unknown";
}

} // namespace

struct FLMovieClip::State {
    mutable std::mutex mutex;
    FLMediaLimits limits;
    std::string path;
    /// The bound on opening (unset once open); the contexts point at it.
    OpenDeadline openDeadline;
    AVFormatContext* format = nullptr;
    std::string formatName;
    // Picture.
    int videoStream = -1;
    AVCodecContext* decoder = nullptr;
    AVRational timeBase{0, 1};
    AVRational rate{0, 1};
    std::vector<std::int64_t> pts; // presentation order
    std::int64_t endPts = 0;       // end of the last frame
    /// The frames the stream's header states when the file holds fewer (a
    /// file cut short); 0 otherwise.
    std::int64_t statedFrames = 0;
    std::uint32_t width = 0, height = 0;
    std::uint32_t depth = 8;
    bool alpha = false;
    double pixelAspect = 1.0;
    std::uint32_t fieldMode = 0;
    bool spherical = false;
    std::string videoCodec;
    /// Bytes of the picture's packets in the file.
    std::uint64_t videoBytes = 0;
    std::string colourDescription;
    FLMovieClip::ColorTags colourTags;
    SwsContext* scaler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    /// The pts of the last frame the decoder gave; the next in order follows.
    std::int64_t lastPts = AV_NOPTS_VALUE;
    bool decoderDrained = false;
    std::uint64_t seeks = 0;
    std::string lastError;
    // Sound.
    std::vector<AudioTrack> tracks;
    /// The block reader's own demuxer, apart from the picture's so that
    /// reading sound never moves the picture's position; under audioMutex.
    std::mutex audioMutex;
    AVFormatContext* audioInput = nullptr;
    AVPacket* audioPacket = nullptr;
    AVFrame* audioFrame = nullptr;
    // Reading ahead, under aheadMutex (never held while decoding).
    struct Wanted {
        /// Render times whose tokens named the frame.
        std::vector<CMTime> owners;
        bool preroll = false;
        std::shared_ptr<KWBitmap> bitmap;
    };
    mutable std::mutex aheadMutex;
    mutable std::condition_variable aheadWake;
    mutable std::condition_variable aheadIdle;
    std::map<std::uint64_t, Wanted> wanted;
    std::deque<std::uint64_t> queue;
    bool aheadBusy = false;
    bool aheadStop = false;
    std::uint64_t aheadDecodes = 0;
    std::uint64_t cacheHits = 0;
    std::thread worker;

    ~State()
    {
        {
            std::lock_guard<std::mutex> lock(aheadMutex);
            aheadStop = true;
        }
        aheadWake.notify_all();
        if (worker.joinable())
            worker.join();
        for (AudioTrack& t : tracks)
            avcodec_free_context(&t.decoder);
        av_frame_free(&audioFrame);
        av_packet_free(&audioPacket);
        avformat_close_input(&audioInput);
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&decoder);
        avformat_close_input(&format);
    }

    std::int64_t start() const { return pts.empty() ? 0 : pts.front(); }

    /// Decodes frame `index` (held to the last), under the decoder's lock.
    std::int32_t readIndex(std::uint64_t index, std::shared_ptr<KWBitmap>& bitmap);

    /// Frames the cache may hold at this picture's size.
    std::size_t aheadLimit() const
    {
        const std::size_t bytes = std::size_t(width) * height * (depth > 8 ? 8 : 4);
        const std::size_t byBytes = bytes == 0 ? FLMovieClip::kReadAheadFrames : FLMovieClip::kReadAheadBytes / bytes;
        return std::clamp<std::size_t>(byBytes, 2, FLMovieClip::kReadAheadFrames);
    }

    /// Marks `index` wanted (by `owner`, or by the preroll when null) and
    /// queues it unless decoded or queued; false when the cache is full.
    /// Under aheadMutex.
    bool want(std::uint64_t index, const CMTime* owner)
    {
        auto it = wanted.find(index);
        if (it == wanted.end()) {
            if (wanted.size() >= aheadLimit())
                return false;
            it = wanted.emplace(index, Wanted{}).first;
            queue.insert(std::upper_bound(queue.begin(), queue.end(), index), index);
        }
        if (!owner)
            it->second.preroll = true;
        else if (std::none_of(it->second.owners.begin(), it->second.owners.end(),
                     [&](const CMTime& t) { return CMTimeCompare(t, *owner) == 0; }))
            it->second.owners.push_back(*owner);
        return true;
    }

    /// Drops frames nobody wants any more. Under aheadMutex.
    void dropUnwanted()
    {
        for (auto it = wanted.begin(); it != wanted.end();) {
            if (it->second.owners.empty() && !it->second.preroll) {
                queue.erase(std::remove(queue.begin(), queue.end(), it->first), queue.end());
                it = wanted.erase(it);
            } else {
                ++it;
            }
        }
        if (queue.empty() && !aheadBusy)
            aheadIdle.notify_all();
    }

    void startWorker()
    {
        if (!worker.joinable())
            worker = std::thread([this] { workLoop(); });
        aheadWake.notify_one();
    }

    void workLoop()
    {
        std::unique_lock<std::mutex> lock(aheadMutex);
        for (;;) {
            aheadWake.wait(lock, [&] { return aheadStop || !queue.empty(); });
            if (aheadStop)
                return;
            const std::uint64_t index = queue.front();
            queue.pop_front();
            aheadBusy = true;
            lock.unlock();
            std::shared_ptr<KWBitmap> bitmap;
            const std::int32_t code = readIndex(index, bitmap);
            lock.lock();
            aheadBusy = false;
            aheadDecodes += 1;
            // Pruned while decoding: the picture is dropped. A failed read
            // is forgotten, so the render reads (and reports) it itself.
            if (auto it = wanted.find(index); it != wanted.end()) {
                if (code == kFLNoErr && bitmap)
                    it->second.bitmap = std::move(bitmap);
                else
                    wanted.erase(it);
            }
            if (queue.empty())
                aheadIdle.notify_all();
        }
    }

    bool openDecoder(std::string& why)
    {
        AVStream* s = format->streams[videoStream];
        const AVCodec* codec = avcodec_find_decoder(s->codecpar->codec_id);
        if (!codec) {
            why = "no decoder for the picture's codec";
            return false;
        }
        decoder = avcodec_alloc_context3(codec);
        if (!decoder || avcodec_parameters_to_context(decoder, s->codecpar) < 0) {
            why = "cannot set up the picture's decoder";
            return false;
        }
        decoder->thread_count = 1;
        decoder->pkt_timebase = s->time_base;
        if (const int r = avcodec_open2(decoder, codec, nullptr); r < 0) {
            why = "cannot open the picture's decoder: " + avError(r);
            return false;
        }
        return true;
    }

    /// Seeks so that the next decoded frames lead up to `target`.
    bool seekTo(std::int64_t target)
    {
        ++seeks;
        if (av_seek_frame(format, videoStream, target, AVSEEK_FLAG_BACKWARD) < 0 &&
            av_seek_frame(format, videoStream, target, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0)
            return false;
        avcodec_flush_buffers(decoder);
        lastPts = AV_NOPTS_VALUE;
        decoderDrained = false;
        return true;
    }

    /// The next frame in presentation order into `frame`; false at the end or
    /// on an error (lastError says which).
    bool decodeNext()
    {
        for (;;) {
            const int r = avcodec_receive_frame(decoder, frame);
            if (r == 0) {
                std::int64_t t = frame->best_effort_timestamp;
                if (t == AV_NOPTS_VALUE)
                    t = frame->pts;
                lastPts = t;
                return true;
            }
            if (r == AVERROR_EOF) {
                lastError = path + ": the picture ends early";
                return false;
            }
            if (r != AVERROR(EAGAIN)) {
                lastError = path + ": cannot decode a frame: " + avError(r);
                return false;
            }
            if (decoderDrained) {
                lastError = path + ": the picture ends early";
                return false;
            }
            // Feed one more packet of the picture's stream.
            for (;;) {
                const int read = av_read_frame(format, packet);
                if (read < 0) {
                    avcodec_send_packet(decoder, nullptr);
                    decoderDrained = true;
                    break;
                }
                if (packet->stream_index != videoStream) {
                    av_packet_unref(packet);
                    continue;
                }
                const int sent = avcodec_send_packet(decoder, packet);
                av_packet_unref(packet);
                if (sent < 0 && sent != AVERROR(EAGAIN)) {
                    lastError = path + ": cannot decode a frame: " + avError(sent);
                    return false;
                }
                break;
            }
        }
    }

    /// Opens the block reader's demuxer afresh, and every track's decoder
    /// set up as in the opening pass. Under audioMutex.
    bool openAudioInput(bool fresh)
    {
        if (audioInput && !fresh)
            return true;
        for (AudioTrack& t : tracks)
            avcodec_free_context(&t.decoder);
        avformat_close_input(&audioInput);
        if (!audioPacket)
            audioPacket = av_packet_alloc();
        if (!audioFrame)
            audioFrame = av_frame_alloc();
        if (!audioPacket || !audioFrame || openUntrustedInput(path, kFormatWhitelist, audioInput) < 0)
            return false;
        if (audioInput->nb_streams > kMaxStreams || avformat_find_stream_info(audioInput, nullptr) < 0) {
            avformat_close_input(&audioInput);
            return false;
        }
        for (AudioTrack& t : tracks)
            if (!openTrackDecoder(t))
                return false;
        for (unsigned i = 0; i < audioInput->nb_streams; ++i) {
            AVStream* st = audioInput->streams[i];
            st->discard = st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
        }
        return true;
    }

    /// Track t's decoder, new, set up as in the opening pass.
    bool openTrackDecoder(AudioTrack& t)
    {
        avcodec_free_context(&t.decoder);
        if (!audioInput || t.stream < 0 || static_cast<unsigned>(t.stream) >= audioInput->nb_streams)
            return false;
        AVStream* st = audioInput->streams[t.stream];
        const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
        AVCodecContext* c = codec ? avcodec_alloc_context3(codec) : nullptr;
        if (!c || avcodec_parameters_to_context(c, st->codecpar) < 0 || avcodec_open2(c, codec, nullptr) < 0) {
            avcodec_free_context(&c);
            return false;
        }
        c->pkt_timebase = st->time_base;
        t.decoder = c;
        return true;
    }

    /// Decodes track t's samples [from, to) into `out`, one vector per
    /// channel. From a seek kAudioPreroll frames ahead of `from` when the
    /// frames are indexed by time stamp, else (or when that fails) from the
    /// start of the file. Under audioMutex.
    bool readSound(AudioTrack& t, std::uint64_t from, std::uint64_t to, std::vector<std::vector<float>>& out)
    {
        out.assign(static_cast<std::size_t>(t.channels), std::vector<float>(static_cast<std::size_t>(to - from), 0.0f));
        if (from >= to)
            return true;
        if (t.seekable && !t.frameStart.empty()) {
            const auto at = std::upper_bound(t.frameStart.begin(), t.frameStart.end(), from);
            const std::size_t k = static_cast<std::size_t>(at - t.frameStart.begin()) - 1;
            if (k >= kAudioPreroll && openAudioInput(false) &&
                av_seek_frame(audioInput, t.stream, t.framePts[k - kAudioPreroll], AVSEEK_FLAG_BACKWARD) >= 0) {
                // A new decoder: a flushed one may keep state of what it
                // decoded before, and a block must not depend on that.
                if (openTrackDecoder(t) && decodeInto(t, from, to, out, true))
                    return true;
            }
        }
        // The decoders' state at the very start is only a fresh one's.
        return openAudioInput(true) && decodeInto(t, from, to, out, false);
    }

    /// Reads track t's packets and copies the decoded samples that fall in
    /// [from, to); frames are placed by their time stamp (`byStamp`) or by
    /// counting from the start. False when the block is not covered whole.
    bool decodeInto(AudioTrack& t, std::uint64_t from, std::uint64_t to, std::vector<std::vector<float>>& out,
                    bool byStamp)
    {
        const std::uint64_t end = std::min(to, t.sampleCount);
        std::uint64_t next = from; // the first sample not yet filled
        std::uint64_t counted = 0; // by counting: the next frame's first sample
        bool drained = false;
        for (;;) {
            const int r = avcodec_receive_frame(t.decoder, audioFrame);
            if (r == 0) {
                const std::uint64_t n = static_cast<std::uint64_t>(std::max(audioFrame->nb_samples, 0));
                std::uint64_t start = counted;
                counted += n;
                if (byStamp) {
                    const std::int64_t stamp = frameStamp(audioFrame);
                    const auto found = std::lower_bound(t.framePts.begin(), t.framePts.end(), stamp);
                    if (found == t.framePts.end() || *found != stamp) {
                        av_frame_unref(audioFrame);
                        continue;
                    }
                    start = t.frameStart[static_cast<std::size_t>(found - t.framePts.begin())];
                }
                if (start > next && next < end) { // a gap: the block is not what the file holds
                    av_frame_unref(audioFrame);
                    return false;
                }
                if (start + n > next && next < end) {
                    const std::uint64_t stop = std::min(end, start + n);
                    const int channels = std::min(t.channels, audioFrame->ch_layout.nb_channels);
                    for (int ch = 0; ch < channels; ++ch) {
                        std::vector<float>& dest = out[static_cast<std::size_t>(ch)];
                        for (std::uint64_t i = next; i < stop; ++i)
                            dest[static_cast<std::size_t>(i - from)] =
                                frameSample(audioFrame, ch, static_cast<int>(i - start));
                    }
                    next = stop;
                }
                av_frame_unref(audioFrame);
                if (next >= end)
                    return true;
                continue;
            }
            if (r == AVERROR_EOF || drained)
                return next >= end;
            if (r != AVERROR(EAGAIN))
                return false;
            for (;;) {
                if (av_read_frame(audioInput, audioPacket) < 0) {
                    avcodec_send_packet(t.decoder, nullptr);
                    drained = true;
                    break;
                }
                if (audioPacket->stream_index != t.stream) {
                    av_packet_unref(audioPacket);
                    continue;
                }
                const int sent = avcodec_send_packet(t.decoder, audioPacket);
                av_packet_unref(audioPacket);
                if (sent < 0 && sent != AVERROR(EAGAIN))
                    continue; // a damaged packet: its samples stay missing
                break;
            }
        }
    }

    std::int32_t convert(std::shared_ptr<KWBitmap>& out)
    {
        const AVPixelFormat target = depth > 8 ? AV_PIX_FMT_RGBA64LE : AV_PIX_FMT_RGBA;
        if (frame->width != static_cast<int>(width) || frame->height != static_cast<int>(height)) {
            lastError = path + ": a frame's size differs from the stream's";
            return kFLErrBadData;
        }
        scaler = sws_getCachedContext(scaler, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
            frame->width, frame->height, target, SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr,
            nullptr, nullptr);
        if (!scaler) {
            lastError = path + ": cannot convert the frame's pixel format";
            return kFLErrBadData;
        }
        // The matrix and range the stream states; unstated: by picture height.
        int matrix = SWS_CS_ITU601;
        switch (frame->colorspace) {
        case AVCOL_SPC_BT709: matrix = SWS_CS_ITU709; break;
        case AVCOL_SPC_BT2020_NCL:
        case AVCOL_SPC_BT2020_CL: matrix = SWS_CS_BT2020; break;
        case AVCOL_SPC_SMPTE240M: matrix = SWS_CS_SMPTE240M; break;
        case AVCOL_SPC_FCC: matrix = SWS_CS_FCC; break;
        case AVCOL_SPC_BT470BG:
        case AVCOL_SPC_SMPTE170M: matrix = SWS_CS_ITU601; break;
        default: matrix = height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601; break;
        }
        const int fullRange = frame->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
        const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
        const bool rgbSource = desc && (desc->flags & AV_PIX_FMT_FLAG_RGB);
        if (!rgbSource) {
            int* inv = nullptr;
            int* table = nullptr;
            int srcRange = 0, dstRange = 0, brightness = 0, contrast = 0, saturation = 0;
            sws_getColorspaceDetails(scaler, &inv, &srcRange, &table, &dstRange, &brightness, &contrast, &saturation);
            sws_setColorspaceDetails(scaler, sws_getCoefficients(matrix), fullRange, sws_getCoefficients(matrix), 1,
                brightness, contrast, saturation);
        }
        KWColorSpaceHandle space = KWColorSpaceCache::sRGB();
        if (!rgbSource && !isDisplayReferredVideo(frame->color_primaries, frame->color_trc))
            space = KWColorSpaceCache::rec709();
        std::shared_ptr<KWBitmap> bitmap;
        try {
            bitmap = std::make_shared<KWBitmap>(static_cast<int>(width), static_cast<int>(height),
                depth > 8 ? KWPixelFormat::kRGBA16 : KWPixelFormat::kRGBA8, space, false);
        } catch (const KWException& e) {
            lastError = path + ": " + e.message().toUTF8();
            return kFLErrTooLarge;
        }
        std::uint8_t* planes[4] = {static_cast<std::uint8_t*>(bitmap->getData()), nullptr, nullptr, nullptr};
        int strides[4] = {static_cast<int>(bitmap->getBytesPerRow()), 0, 0, 0};
        if (sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides) != frame->height) {
            lastError = path + ": cannot convert the frame";
            return kFLErrBadData;
        }
        out = std::move(bitmap);
        return kFLNoErr;
    }
};

bool FLMovieClip::isDisplayReferredVideo(int primaries, int transfer)
{
    if (transfer == AVCOL_TRC_IEC61966_2_1)
        return true;
    const bool videoTransfer = transfer == AVCOL_TRC_BT709 || transfer == AVCOL_TRC_UNSPECIFIED ||
                               transfer == AVCOL_TRC_SMPTE170M || transfer == AVCOL_TRC_BT2020_10 ||
                               transfer == AVCOL_TRC_BT2020_12;
    const bool videoPrimaries = primaries == AVCOL_PRI_BT709 || primaries == AVCOL_PRI_UNSPECIFIED ||
                                primaries == AVCOL_PRI_BT470BG || primaries == AVCOL_PRI_SMPTE170M;
    return videoTransfer && videoPrimaries;
}

bool FLMovieClip::isMovieData(const void* data, std::size_t size)
{
    const auto* b = static_cast<const unsigned char*>(data);
    if (!b || size < 12)
        return false;
    auto is = [&](std::size_t at, const char* tag) { return size >= at + 4 && std::memcmp(b + at, tag, 4) == 0; };
    return is(4, "ftyp") || is(4, "moov") || is(4, "mdat") || is(4, "wide") || is(4, "free") || is(4, "skip") ||
           (b[0] == 0x1A && b[1] == 0x45 && b[2] == 0xDF && b[3] == 0xA3) || (is(0, "RIFF") && (is(8, "AVI ") || is(8, "WAVE"))) ||
           (is(0, "FORM") && (is(8, "AIFF") || is(8, "AIFC"))) || is(0, "caff") || is(0, "fLaC") || is(0, "OggS") ||
           is(0, "ID3\x03") || is(0, "ID3\x04") || (b[0] == 0xFF && (b[1] & 0xE0) == 0xE0) ||
           (b[0] == 0x06 && b[1] == 0x0E && b[2] == 0x2B && b[3] == 0x34);
}

namespace {

/// Why a movie could not be opened: the error code and the reason.
struct FLMovieOpenFailure {
    std::int32_t code;
    std::string why;
};
using FLMovieOpenCheck = std::optional<FLMovieOpenFailure>;

/// An audio stream's decoder while the clip opens, and its track.
struct FLMovieAudioDecoding {
    AVCodecContext* context = nullptr;
    std::size_t track = 0;
};

/// The picture: the best stream that is not cover art, its size within
/// the limits, rate, depth, aspect, fields, colour tags and decoder. Other
/// streams but sound are discarded.
FLMovieOpenCheck flMovieTakePicture(FLMovieClip::State& state, const FLMediaLimits& limits)
{
    AVFormatContext* format = state.format;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        AVStream* s = format->streams[i];
        if (s->codecpar->codec_type != AVMEDIA_TYPE_VIDEO || (s->disposition & AV_DISPOSITION_ATTACHED_PIC))
            s->discard = s->codecpar->codec_type == AVMEDIA_TYPE_AUDIO ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
    const int best = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (best >= 0 && !(format->streams[best]->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
        state.videoStream = best;
        AVStream* s = format->streams[best];
        const AVCodecParameters* p = s->codecpar;
        if (p->width <= 0 || p->height <= 0)
            return FLMovieOpenFailure{kFLErrBadData, "the picture has no size"};
        const auto w = static_cast<std::uint32_t>(p->width);
        const auto h = static_cast<std::uint32_t>(p->height);
        if (w > limits.maxSide || h > limits.maxSide || std::uint64_t(w) * h > limits.maxPixels)
            return FLMovieOpenFailure{kFLErrTooLarge, "the picture (" + std::to_string(w) + " x " + std::to_string(h) +
                                                          ") exceeds the size limit"};
        state.width = w;
        state.height = h;
        state.timeBase = s->time_base;
        AVRational rate = s->avg_frame_rate.num > 0 && s->avg_frame_rate.den > 0 ? s->avg_frame_rate : s->r_frame_rate;
        if (rate.num <= 0 || rate.den <= 0)
            rate = AVRational{30, 1};
        av_reduce(&rate.num, &rate.den, rate.num, rate.den, INT32_MAX);
        state.rate = rate;
        const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(p->format));
        if (desc) {
            state.alpha = (desc->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
            state.depth = desc->comp[0].depth > 8 ? 16 : 8;
        }
        if (p->bits_per_raw_sample > 8)
            state.depth = 16;
        const AVRational sar = s->sample_aspect_ratio.num > 0 ? s->sample_aspect_ratio : p->sample_aspect_ratio;
        state.pixelAspect = sar.num > 0 && sar.den > 0 ? av_q2d(sar) : 1.0;
        switch (p->field_order) {
        case AV_FIELD_TT:
        case AV_FIELD_TB: state.fieldMode = 1; break;
        case AV_FIELD_BB:
        case AV_FIELD_BT: state.fieldMode = 2; break;
        default: state.fieldMode = 0; break;
        }
        for (int k = 0; k < s->nb_side_data; ++k)
            if (s->side_data[k].type == AV_PKT_DATA_SPHERICAL)
                state.spherical = true;
        state.videoCodec = codecDisplayName(p->codec_id);
        const char* matrix = av_color_space_name(p->color_space);
        state.colourDescription = p->color_space == AVCOL_SPC_UNSPECIFIED || !matrix
            ? std::string(h >= 720 ? "bt709 (assumed)" : "smpte170m (assumed)")
            : std::string(matrix);
        const auto nameOr = [](const char* name) { return std::string(name ? name : "unknown"); };
        FLMovieClip::ColorTags& tags = state.colourTags;
        tags.primaries = static_cast<int>(p->color_primaries);
        tags.transfer = static_cast<int>(p->color_trc);
        tags.matrix = static_cast<int>(p->color_space);
        tags.primariesName = nameOr(av_color_primaries_name(p->color_primaries));
        tags.transferName = nameOr(av_color_transfer_name(p->color_trc));
        tags.matrixName = nameOr(av_color_space_name(p->color_space));
        tags.rangeName = nameOr(av_color_range_name(p->color_range));
        std::string why;
        if (!state.openDecoder(why))
            return FLMovieOpenFailure{kFLErrUnsupportedFormat, why};
    }

    return std::nullopt;
}

/// Audio decoders, one per track the reader can decode; the tracks'
/// channels, layout and sample sizes.
std::vector<FLMovieAudioDecoding> flMovieOpenAudio(FLMovieClip::State& state)
{
    AVFormatContext* format = state.format;
    std::vector<FLMovieAudioDecoding> audio(format->nb_streams);
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        AVStream* s = format->streams[i];
        if (s->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        const AVCodec* codec = avcodec_find_decoder(s->codecpar->codec_id);
        if (!codec)
            continue;
        AVCodecContext* c = avcodec_alloc_context3(codec);
        if (!c || avcodec_parameters_to_context(c, s->codecpar) < 0 || avcodec_open2(c, codec, nullptr) < 0 ||
            c->ch_layout.nb_channels <= 0 || c->ch_layout.nb_channels > 64 || c->sample_rate <= 0) {
            avcodec_free_context(&c);
            continue;
        }
        c->pkt_timebase = s->time_base;
        AudioTrack t;
        t.stream = static_cast<int>(i);
        t.codec = codecDisplayName(s->codecpar->codec_id);
        t.channels = c->ch_layout.nb_channels;
        t.sampleRate = c->sample_rate;
        t.bytesPerSample = static_cast<std::uint32_t>(
            s->codecpar->bits_per_raw_sample > 0 ? (s->codecpar->bits_per_raw_sample + 7) / 8
                                                 : av_get_bytes_per_sample(c->sample_fmt));
        // A file that names no layout (a WAV without a channel mask) has the
        // usual layout of its channel count, as players take it.
        AVChannelLayout layout{};
        if (c->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&layout, t.channels);
        else
            av_channel_layout_copy(&layout, &c->ch_layout);
        for (int ch = 0; ch < t.channels; ++ch) {
            const AVChannel id = av_channel_layout_channel_from_index(&layout, static_cast<unsigned>(ch));
            const std::uint32_t position = speakerPosition(id);
            t.positions.push_back(position);
            t.names.push_back(speakerName(position, id));
        }
        av_channel_layout_uninit(&layout);
        audio[i] = {c, state.tracks.size()};
        state.tracks.push_back(std::move(t));
    }

    return audio;
}

/// One pass over the packets: the picture's frame times, and the sound
/// decoded once to count its samples exactly (the decoders drop the
/// encoder's delay themselves) and to index its frames. Stops at the
/// opening's deadline; the audio decoders are freed.
void flMovieIndexPackets(FLMovieClip::State& state, std::vector<FLMovieAudioDecoding>& audio)
{
    AVFormatContext* format = state.format;
    AVPacket* packet = av_packet_alloc();
    AVFrame* decoded = av_frame_alloc();
    auto drain = [&](FLMovieAudioDecoding& d) {
        AudioTrack& t = state.tracks[d.track];
        while (avcodec_receive_frame(d.context, decoded) == 0) {
            const std::int64_t stamp = frameStamp(decoded);
            if (stamp == AV_NOPTS_VALUE || (!t.framePts.empty() && stamp <= t.framePts.back()))
                t.seekable = false;
            t.framePts.push_back(stamp);
            t.frameStart.push_back(t.sampleCount);
            t.sampleCount += static_cast<std::uint64_t>(std::max(decoded->nb_samples, 0));
            av_frame_unref(decoded);
        }
    };
    while (!state.openDeadline.passed() && av_read_frame(format, packet) >= 0) {
        const int si = packet->stream_index;
        if (si == state.videoStream) {
            // Packets an edit list cuts away decode but are never shown.
            state.videoBytes += static_cast<std::uint64_t>(std::max(packet->size, 0));
            if (packet->pts != AV_NOPTS_VALUE && !(packet->flags & AV_PKT_FLAG_DISCARD)) {
                state.pts.push_back(packet->pts);
                state.endPts = std::max(state.endPts, packet->pts + std::max<std::int64_t>(packet->duration, 0));
            }
        } else if (si >= 0 && static_cast<unsigned>(si) < audio.size() && audio[static_cast<std::size_t>(si)].context) {
            FLMovieAudioDecoding& d = audio[static_cast<std::size_t>(si)];
            state.tracks[d.track].bytes += static_cast<std::uint64_t>(std::max(packet->size, 0));
            if (avcodec_send_packet(d.context, packet) >= 0)
                drain(d);
        }
        av_packet_unref(packet);
    }
    for (FLMovieAudioDecoding& d : audio)
        if (d.context) {
            avcodec_send_packet(d.context, nullptr);
            drain(d);
            avcodec_free_context(&d.context);
        }
    av_frame_free(&decoded);
    av_packet_free(&packet);
}

/// The picture's frames in order, the exact rate of frames at one constant
/// step, the end of the last frame, the stated frame count, and the reader
/// at the first frame.
FLMovieOpenCheck flMovieFinishPicture(FLMovieClip::State& state)
{
    std::sort(state.pts.begin(), state.pts.end());
    state.pts.erase(std::unique(state.pts.begin(), state.pts.end()), state.pts.end());
    if (state.pts.empty())
        return FLMovieOpenFailure{kFLErrBadData, "the picture has no frames"};
    // Frames at one constant step give the exact rate, whatever the
    // container's average says.
    if (state.pts.size() >= 2) {
        const std::int64_t step = state.pts[1] - state.pts[0];
        bool constant = step > 0;
        for (std::size_t k = 2; constant && k < state.pts.size(); ++k)
            constant = state.pts[k] - state.pts[k - 1] == step;
        if (constant) {
            AVRational exact{0, 1};
            if (av_reduce(&exact.num, &exact.den, state.timeBase.den, std::int64_t(state.timeBase.num) * step,
                    INT32_MAX) &&
                exact.num > 0 && exact.den > 0)
                state.rate = exact;
        }
    }
    // The last frame lasts one frame at the stream's rate when its packet
    // states no duration.
    const std::int64_t oneFrame = std::max<std::int64_t>(1,
        mulDivFloor(1, std::int64_t(state.rate.den) * state.timeBase.den,
            std::int64_t(state.rate.num) * state.timeBase.num));
    state.endPts = std::max(state.endPts, state.pts.back() + oneFrame);
    if (const std::int64_t stated = state.format->streams[state.videoStream]->nb_frames;
        stated > static_cast<std::int64_t>(state.pts.size()))
        state.statedFrames = stated;
    state.packet = av_packet_alloc();
    state.frame = av_frame_alloc();
    if (!state.packet || !state.frame)
        return FLMovieOpenFailure{kFLErrTooLarge, "out of memory"};
    state.seekTo(state.pts.front());
    state.seeks = 0;
    return std::nullopt;
}

} // namespace

std::int32_t FLMovieClip::open(const KWURL& url, const FLMediaLimits& limits, std::shared_ptr<FLMovieClip>& clip,
                               std::string* reason)
{
    clip.reset();
    auto state = std::make_unique<State>();
    state->limits = limits;
    state->path = url.getPath().toUTF8();
    const std::string& path = state->path;
    auto fail = [&](std::int32_t code, const std::string& why) {
        if (reason)
            *reason = path + ": " + why;
        return code;
    };
    // Checked without blocking: opening a pipe would wait for a writer.
    if (const KWRegularFile file(path); !file.isOpen())
        return fail(kFLErrFileNotFound, file.reason());

    if (std::string why; !fl::ffmpeg::load(&why))
        return fail(kFLErrUnsupportedFormat, "movies cannot be read: " + why);
    av_log_set_level(AV_LOG_QUIET);
    // However the file is made, opening it ends in bounded time.
    state->openDeadline.start(limits.maxOpenSeconds);
    const auto tooSlow = [&] {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%g", limits.maxOpenSeconds);
        return fail(kFLErrTooLarge, std::string("refused: opening it takes longer than the limit of ") + seconds +
                                        " s (the file is damaged, or padded past its media)");
    };
    // An AIFF that claims 2^31 sample frames or more would reach the
    // demuxer's error codes ("Device or resource busy" for 2^32 - 16): it
    // is named for what it is.
    if (KWRegularFile file(path); file.isOpen()) {
        if (const FLAiffFrames aiff = FLReadAiffFrames(file); aiff.isAiff && aiff.claimBeyondReader())
            return fail(kFLErrBadData, "damaged: it claims " + std::to_string(aiff.claimed) + " sample frames but " +
                                           (aiff.heldKnown ? "holds " + std::to_string(aiff.held)
                                                           : std::string("no reader counts that many")));
    }
    const int opened = openUntrustedInput(path, kFormatWhitelist, state->format, &state->openDeadline);
    if (opened < 0 && state->openDeadline.passed())
        return tooSlow();
    if (opened == kTagsPastTheEnd)
        return fail(kFLErrBadData, "damaged: its tags claim to run past the end of the file");
    if (opened < 0)
        return fail(opened == AVERROR_INVALIDDATA ? kFLErrUnsupportedFormat : kFLErrBadData,
            "not a movie or audio file this reader knows (" + avError(opened) + ")");
    AVFormatContext* format = state->format;
    if (format->nb_streams > kMaxStreams)
        return fail(kFLErrTooLarge, "more than " + std::to_string(kMaxStreams) + " streams");
    if (const int r = avformat_find_stream_info(format, nullptr); r < 0)
        return state->openDeadline.passed() ? tooSlow() : fail(kFLErrBadData, "cannot read the streams: " + avError(r));
    if (format->nb_streams > kMaxStreams)
        return fail(kFLErrTooLarge, "more than " + std::to_string(kMaxStreams) + " streams");
    state->formatName = format->iformat && format->iformat->long_name ? format->iformat->long_name : "movie";

    if (const FLMovieOpenCheck failed = flMovieTakePicture(*state, limits))
        return fail(failed->code, failed->why);
    std::vector<FLMovieAudioDecoding> audio = flMovieOpenAudio(*state);
    flMovieIndexPackets(*state, audio);
    if (state->openDeadline.passed())
        return tooSlow();
    // Open: reads from now on (frames, sound) are not bounded by it.
    state->openDeadline.clear();

    if (state->videoStream >= 0) {
        if (const FLMovieOpenCheck failed = flMovieFinishPicture(*state))
            return fail(failed->code, failed->why);
    } else if (state->tracks.empty()) {
        return fail(kFLErrUnsupportedFormat, "neither picture nor sound this reader can decode");
    }
    clip.reset(new FLMovieClip(url, std::move(state)));
    if (reason)
        reason->clear();
    return kFLNoErr;
}

FLMovieClip::FLMovieClip(const KWURL& url, std::unique_ptr<State> state) : FLClip(url), _state(std::move(state)) {}

FLMovieClip::~FLMovieClip() = default;

std::string FLMovieClip::getFormatName() const { return _state->formatName; }

std::string FLMovieClip::getCodecName() const
{
    return _state->videoStream >= 0 ? _state->videoCodec : std::string();
}

std::uint32_t FLMovieClip::getComponentDepth() const { return _state->videoStream >= 0 ? _state->depth : 0; }

std::int32_t FLMovieClip::getAlphaType() const { return _state->alpha ? kFLAlphaTypeStraight : kFLAlphaTypeNone; }

bool FLMovieClip::is360() const { return _state->spherical; }

std::string FLMovieClip::getColorSpaceDescription() const { return _state->colourDescription; }

FLMovieClip::ColorTags FLMovieClip::getColorTags() const { return _state->colourTags; }

std::int32_t FLMovieClip::getVideoDescription(FLVideoDescription& description) const
{
    if (_state->videoStream < 0)
        return kFLErrNoSuchItem;
    description = FLVideoDescription{};
    description.width = _state->width;
    description.height = _state->height;
    description.layerCount = 1;
    description.frameCount = _state->pts.size();
    description.displayFrameRate = av_q2d(_state->rate);
    description.pixelAspectRatio = _state->pixelAspect;
    description.fieldRenderingMode = _state->fieldMode;
    description.duration = _state->pts.size();
    return kFLNoErr;
}

std::int32_t FLMovieClip::getLayerDescription(std::int32_t layer, FLLayerDescription& description) const
{
    if (_state->videoStream < 0 || (layer != 0 && layer != 1))
        return kFLErrNoSuchItem;
    description = FLLayerDescription{};
    description.width = _state->width;
    description.height = _state->height;
    // Frames are converted to RGBA at 8 or 16 bits, as the decoder's depth.
    description.channelOrder = _state->depth > 8 ? KWPixelFormat::kRGBA16 : KWPixelFormat::kRGBA8;
    if (layer == 1)
        description.name = getShortName().toUTF8();
    return kFLNoErr;
}

CMTime FLMovieClip::getFrameDuration() const
{
    if (_state->videoStream < 0)
        return CMTimeMake(1, 30);
    return CMTimeMake(_state->rate.den, _state->rate.num);
}

std::int64_t FLMovieClip::getFrameRateNumerator() const { return _state->videoStream >= 0 ? _state->rate.num : 0; }

std::int64_t FLMovieClip::getFrameRateDenominator() const { return _state->videoStream >= 0 ? _state->rate.den : 1; }

CMTime FLMovieClip::getDuration() const
{
    const State& s = *_state;
    if (s.videoStream >= 0) {
        // In the stream's time base, at most 2^31 ticks a second.
        const std::int64_t ticks = s.endPts - s.start();
        if (s.timeBase.num == 1 && s.timeBase.den > 0)
            return CMTimeMake(ticks, s.timeBase.den);
        return CMTimeMakeWithSeconds(static_cast<double>(ticks) * av_q2d(s.timeBase), 600000);
    }
    if (!s.tracks.empty())
        return CMTimeMake(static_cast<std::int64_t>(s.tracks[0].sampleCount),
            s.tracks[0].sampleRate);
    return kCMTimeZero;
}

std::uint64_t FLMovieClip::frameIndexAt(CMTime time) const
{
    const State& s = *_state;
    if (s.pts.empty() || time.timescale <= 0 || !(time.flags & kCMTimeFlags_Valid))
        return 0;
    // time in the stream's ticks, rounded down, exactly.
    const std::int64_t ticks = mulDivFloor(time.value, s.timeBase.den, std::int64_t(time.timescale) * s.timeBase.num);
    const std::int64_t at = s.start() + ticks;
    const auto it = std::upper_bound(s.pts.begin(), s.pts.end(), at);
    if (it == s.pts.begin())
        return 0;
    return static_cast<std::uint64_t>(it - s.pts.begin() - 1);
}

std::int32_t FLMovieClip::getFrameAsBitmap(CMTime time, const FLFrameRequest&, std::shared_ptr<KWBitmap>& bitmap)
{
    if (_state->videoStream < 0) {
        std::lock_guard<std::mutex> lock(_state->mutex);
        _state->lastError = _state->path + ": the file has no picture";
        return kFLErrNoSuchItem;
    }
    // A file cut short (its header states more frames than it holds) has
    // no picture for the times past what it holds.
    if (const State& s = *_state; s.statedFrames > 0 && time.timescale > 0 && (time.flags & kCMTimeFlags_Valid)) {
        const std::int64_t at =
            s.start() + mulDivFloor(time.value, s.timeBase.den, std::int64_t(time.timescale) * s.timeBase.num);
        if (at >= s.endPts) {
            std::lock_guard<std::mutex> lock(_state->mutex);
            _state->lastError = _state->path + ": cut short: it holds " + std::to_string(s.pts.size()) + " of its " +
                                std::to_string(s.statedFrames) + " frames";
            return kFLErrBadData;
        }
    }
    return getFrameAtIndex(frameIndexAt(time), bitmap);
}

std::int32_t FLMovieClip::getFrameAtIndex(std::uint64_t index, std::shared_ptr<KWBitmap>& bitmap)
{
    State& s = *_state;
    if (s.videoStream >= 0) {
        index = std::min<std::uint64_t>(index, s.pts.size() - 1);
        std::lock_guard<std::mutex> lock(s.aheadMutex);
        if (auto it = s.wanted.find(index); it != s.wanted.end() && it->second.bitmap) {
            bitmap = it->second.bitmap;
            s.cacheHits += 1;
            return kFLNoErr;
        }
    }
    return s.readIndex(index, bitmap);
}

std::int32_t FLMovieClip::State::readIndex(std::uint64_t index, std::shared_ptr<KWBitmap>& bitmap)
{
    State& s = *this;
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.videoStream < 0) {
        s.lastError = s.path + ": the file has no picture";
        return kFLErrNoSuchItem;
    }
    index = std::min<std::uint64_t>(index, s.pts.size() - 1);
    const std::int64_t target = s.pts[index];
    // In order when the target lies after the last decoded frame and no
    // further than the next few frames; otherwise seek.
    const bool ahead = s.lastPts != AV_NOPTS_VALUE && target > s.lastPts &&
                       (std::lower_bound(s.pts.begin(), s.pts.end(), s.lastPts) - s.pts.begin()) + 16 >=
                           static_cast<std::ptrdiff_t>(index);
    const bool fresh = s.lastPts == AV_NOPTS_VALUE && s.seeks == 0 && index < 16;
    if (!ahead && !fresh) {
        if (!s.seekTo(target)) {
            s.lastError = s.path + ": cannot seek to frame " + std::to_string(index);
            return kFLErrBadData;
        }
    }
    for (int tries = 0;; ++tries) {
        if (!s.decodeNext()) {
            // Force a clean state for the next request.
            s.lastPts = AV_NOPTS_VALUE;
            s.seeks += 1;
            s.seekTo(s.pts.front());
            return kFLErrBadData;
        }
        if (s.lastPts >= target) {
            const std::int32_t code = s.convert(bitmap);
            if (code == kFLNoErr)
                s.lastError.clear();
            return code;
        }
        if (tries > 100000) {
            s.lastError = s.path + ": frame " + std::to_string(index) + " not found";
            return kFLErrBadData;
        }
    }
}

std::string FLMovieClip::getLastError() const
{
    std::lock_guard<std::mutex> lock(_state->mutex);
    return _state->lastError;
}

void FLMovieClip::makeIdle()
{
    std::lock_guard<std::mutex> lock(_state->mutex);
    sws_freeContext(_state->scaler);
    _state->scaler = nullptr;
}

std::uint64_t FLMovieClip::getSeekCount() const
{
    std::lock_guard<std::mutex> lock(_state->mutex);
    return _state->seeks;
}

namespace {

/// The frames `count` frames from `first` in the direction of `rate` (only
/// the first at rate 0), held to the picture.
std::vector<std::uint64_t> prerollFrames(std::uint64_t first, double rate, std::uint64_t frames)
{
    std::vector<std::uint64_t> out;
    if (frames == 0)
        return out;
    first = std::min(first, frames - 1);
    const std::uint64_t count = rate == 0.0 || !std::isfinite(rate) ? 1 : FLMovieClip::kPrerollFrames;
    for (std::uint64_t k = 0; k < count; ++k) {
        if (rate < 0.0) {
            if (k > first)
                break;
            out.push_back(first - k);
        } else {
            if (first + k >= frames)
                break;
            out.push_back(first + k);
        }
    }
    return out;
}

} // namespace

std::int32_t FLMovieClip::prerollBegin(CMTime time, const FLFrameRequest&, double rate, RBPrerollSync*)
{
    State& s = *_state;
    if (s.videoStream < 0)
        return kFLNoErr;
    std::lock_guard<std::mutex> lock(s.aheadMutex);
    for (auto& [index, w] : s.wanted)
        w.preroll = false;
    s.dropUnwanted();
    for (std::uint64_t index : prerollFrames(frameIndexAt(time), rate, s.pts.size()))
        if (!s.want(index, nullptr))
            break;
    if (!s.queue.empty())
        s.startWorker();
    return kFLNoErr;
}

std::int32_t FLMovieClip::setRate(CMTime time, const FLFrameRequest& request, double rate)
{
    return prerollBegin(time, request, rate, nullptr);
}

std::int32_t FLMovieClip::prerollEnd(CMTime, const FLFrameRequest&)
{
    State& s = *_state;
    std::lock_guard<std::mutex> lock(s.aheadMutex);
    for (auto& [index, w] : s.wanted)
        w.preroll = false;
    s.dropUnwanted();
    return kFLNoErr;
}

std::int32_t FLMovieClip::hintTokensWillImage(CMTime, const TokenTimes& times, const FLFrameRequest&)
{
    State& s = *_state;
    if (s.videoStream < 0)
        return kFLNoErr;
    std::lock_guard<std::mutex> lock(s.aheadMutex);
    for (const auto& [renderTime, mediaTimes] : times)
        for (const CMTime& t : mediaTimes)
            s.want(frameIndexAt(t), &renderTime);
    if (!s.queue.empty())
        s.startWorker();
    return kFLNoErr;
}

std::int32_t FLMovieClip::getTokensImage(CMTime, const TokenTimes& times, const FLFrameRequest&)
{
    State& s = *_state;
    if (s.videoStream < 0)
        return kFLNoErr;
    std::vector<std::uint64_t> now;
    {
        std::lock_guard<std::mutex> lock(s.aheadMutex);
        for (const auto& [renderTime, mediaTimes] : times)
            for (const CMTime& t : mediaTimes) {
                const std::uint64_t index = frameIndexAt(t);
                if (!s.want(index, &renderTime))
                    continue;
                // Decoded here rather than by the worker.
                s.queue.erase(std::remove(s.queue.begin(), s.queue.end(), index), s.queue.end());
                if (!s.wanted[index].bitmap)
                    now.push_back(index);
            }
        std::sort(now.begin(), now.end());
        now.erase(std::unique(now.begin(), now.end()), now.end());
        if (s.queue.empty() && !s.aheadBusy)
            s.aheadIdle.notify_all();
    }
    std::int32_t result = kFLNoErr;
    for (std::uint64_t index : now) {
        std::shared_ptr<KWBitmap> bitmap;
        const std::int32_t code = s.readIndex(index, bitmap);
        std::lock_guard<std::mutex> lock(s.aheadMutex);
        s.aheadDecodes += 1;
        auto it = s.wanted.find(index);
        if (code != kFLNoErr || !bitmap) {
            result = code != kFLNoErr ? code : kFLErrBadData;
            if (it != s.wanted.end())
                s.wanted.erase(it);
        } else if (it != s.wanted.end() && !it->second.bitmap) {
            it->second.bitmap = std::move(bitmap);
        }
    }
    return result;
}

void FLMovieClip::pruneTokensAtTime(CMTime time, const char*)
{
    State& s = *_state;
    std::lock_guard<std::mutex> lock(s.aheadMutex);
    for (auto& [index, w] : s.wanted)
        std::erase_if(w.owners, [&](const CMTime& t) { return CMTimeCompare(t, time) == 0; });
    s.dropUnwanted();
}

void FLMovieClip::pruneTokensExceptAtTime(CMTime time, const char*)
{
    State& s = *_state;
    std::lock_guard<std::mutex> lock(s.aheadMutex);
    for (auto& [index, w] : s.wanted)
        std::erase_if(w.owners, [&](const CMTime& t) { return CMTimeCompare(t, time) != 0; });
    s.dropUnwanted();
}

void FLMovieClip::pruneAllTokens(const char*)
{
    State& s = *_state;
    std::lock_guard<std::mutex> lock(s.aheadMutex);
    for (auto& [index, w] : s.wanted)
        w.owners.clear();
    s.dropUnwanted();
}

void FLMovieClip::waitForReadAhead() const
{
    State& s = *_state;
    std::unique_lock<std::mutex> lock(s.aheadMutex);
    s.aheadIdle.wait(lock, [&] { return s.queue.empty() && !s.aheadBusy; });
}

std::vector<std::uint64_t> FLMovieClip::getReadAheadFrames() const
{
    std::lock_guard<std::mutex> lock(_state->aheadMutex);
    std::vector<std::uint64_t> out;
    for (const auto& [index, w] : _state->wanted)
        out.push_back(index);
    return out;
}

bool FLMovieClip::isFrameCached(std::uint64_t index) const
{
    std::lock_guard<std::mutex> lock(_state->aheadMutex);
    const auto it = _state->wanted.find(index);
    return it != _state->wanted.end() && it->second.bitmap != nullptr;
}

std::uint64_t FLMovieClip::getReadAheadDecodeCount() const
{
    std::lock_guard<std::mutex> lock(_state->aheadMutex);
    return _state->aheadDecodes;
}

std::uint64_t FLMovieClip::getCacheHitCount() const
{
    std::lock_guard<std::mutex> lock(_state->aheadMutex);
    return _state->cacheHits;
}

std::uint32_t FLMovieClip::getAudioTrackCount() const { return static_cast<std::uint32_t>(_state->tracks.size()); }

double FLMovieClip::getVideoDataRate() const
{
    const State& s = *_state;
    if (s.videoStream < 0)
        return 0.0;
    const double seconds = static_cast<double>(s.endPts - s.start()) * av_q2d(s.timeBase);
    return seconds > 0 ? static_cast<double>(s.videoBytes) / seconds : 0.0;
}

double FLMovieClip::getAudioDataRate(std::uint32_t track) const
{
    if (track >= _state->tracks.size())
        return 0.0;
    const AudioTrack& t = _state->tracks[track];
    if (t.sampleRate <= 0 || t.sampleCount == 0)
        return 0.0;
    return static_cast<double>(t.bytes) * t.sampleRate / static_cast<double>(t.sampleCount);
}

std::int32_t FLMovieClip::getAudioDescription(std::uint32_t track, FLAudioDescription& description) const
{
    if (track >= _state->tracks.size())
        return kFLErrNoSuchItem;
    const AudioTrack& t = _state->tracks[track];
    description = FLAudioDescription{};
    description.channels = static_cast<std::uint32_t>(t.channels);
    description.sampleRate = t.sampleRate;
    description.bytesPerSample = t.bytesPerSample;
    description.sampleCount = t.sampleCount;
    return kFLNoErr;
}

std::string FLMovieClip::getAudioChannelName(std::uint32_t track, std::uint32_t channel) const
{
    if (track >= _state->tracks.size() || channel >= _state->tracks[track].names.size())
        return {};
    return _state->tracks[track].names[channel];
}

std::uint32_t FLMovieClip::getAudioChannelSpeakerPosition(std::uint32_t track, std::uint32_t channel) const
{
    if (track >= _state->tracks.size() || channel >= _state->tracks[track].positions.size())
        return kFLSpeakerUnknown;
    return _state->tracks[track].positions[channel];
}

std::string FLMovieClip::getAudioCodecName(std::uint32_t track) const
{
    return track < _state->tracks.size() ? _state->tracks[track].codec : std::string();
}

namespace {

/// Where the converter starts for output samples [first, ...): a source
/// sample that falls on an output sample, at least kResampleLead samples
/// before the block (or at 0), so the block depends only on its bounds.
struct ResampleStart {
    std::int64_t source = 0; // first source sample fed
    std::int64_t drop = 0;   // outputs made before `first`, dropped
};

ResampleStart resampleStart(int inRate, int outRate, std::uint64_t first)
{
    const std::int64_t g = std::gcd(inRate, outRate);
    const std::int64_t outStep = outRate / g; // outputs per whole-sample alignment
    const std::int64_t inStep = inRate / g;
    const std::int64_t leadOut = mulDivFloor(kResampleLead, outRate, inRate) + 1;
    std::int64_t o0 = static_cast<std::int64_t>(first) - leadOut;
    o0 = o0 <= 0 ? 0 : (o0 / outStep) * outStep;
    return {o0 / outStep * inStep, static_cast<std::int64_t>(first) - o0};
}

/// Samples [first, first + count) of one channel at `outRate`, resampled
/// through libswresample from the source samples in `in`, which start at
/// source sample `inStart` (from resampleStart, or before it) and reach the
/// sound's end or well past what the block needs.
bool resampleChannel(const std::vector<float>& in, std::uint64_t inStart, int inRate, int outRate,
                     std::uint64_t first, std::uint64_t count, std::vector<float>& out)
{
    out.assign(count, 0.0f);
    if (count == 0)
        return true;
    if (inRate == outRate) {
        for (std::uint64_t k = 0; k < count; ++k)
            if (first + k >= inStart && first + k - inStart < in.size())
                out[k] = in[static_cast<std::size_t>(first + k - inStart)];
        return true;
    }
    const ResampleStart at = resampleStart(inRate, outRate, first);
    SwrContext* swr = nullptr;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    if (swr_alloc_set_opts2(&swr, &mono, AV_SAMPLE_FMT_FLT, outRate, &mono, AV_SAMPLE_FMT_FLT, inRate, 0, nullptr) <
            0 ||
        swr_init(swr) < 0) {
        swr_free(&swr);
        return false;
    }
    const std::int64_t wanted = at.drop + static_cast<std::int64_t>(count);
    std::vector<float> produced;
    produced.reserve(static_cast<std::size_t>(wanted) + 64);
    std::vector<float> buffer(8192);
    std::int64_t pos = at.source - static_cast<std::int64_t>(inStart);
    if (pos < 0) {
        swr_free(&swr);
        return false;
    }
    const std::int64_t total = static_cast<std::int64_t>(in.size());
    bool flushed = false;
    while (static_cast<std::int64_t>(produced.size()) < wanted && !flushed) {
        const std::uint8_t* inData = nullptr;
        int inCount = 0;
        if (pos < total) {
            inCount = static_cast<int>(std::min<std::int64_t>(2048, total - pos));
            inData = reinterpret_cast<const std::uint8_t*>(in.data() + pos);
            pos += inCount;
        } else {
            flushed = true;
        }
        std::uint8_t* outData = reinterpret_cast<std::uint8_t*>(buffer.data());
        const int n = swr_convert(swr, &outData, static_cast<int>(buffer.size()), inData ? &inData : nullptr, inCount);
        if (n < 0) {
            swr_free(&swr);
            return false;
        }
        produced.insert(produced.end(), buffer.begin(), buffer.begin() + n);
    }
    swr_free(&swr);
    for (std::uint64_t k = 0; k < count; ++k) {
        const std::size_t index = static_cast<std::size_t>(at.drop) + k;
        if (index < produced.size())
            out[k] = produced[index];
    }
    return true;
}

} // namespace

std::int32_t FLMovieClip::getAudio(std::uint64_t first, std::uint64_t count, const FLAudioRequest& request,
                                   std::vector<std::vector<float>>& buffers)
{
    State& s = *_state;
    if (s.tracks.empty())
        return kFLErrNoSuchItem;
    std::vector<AudioTrack*> tracks;
    if (request.layout == FLAudioRequest::kSplitAllTracks) {
        for (AudioTrack& t : s.tracks)
            tracks.push_back(&t);
    } else {
        if (request.track >= s.tracks.size())
            return kFLErrNoSuchItem;
        tracks.push_back(&s.tracks[request.track]);
    }
    std::vector<std::vector<float>> result;
    for (AudioTrack* t : tracks) {
        const int outRate = request.sampleRate > 0 && std::isfinite(request.sampleRate) && request.sampleRate < 1e7
                                ? static_cast<int>(std::lround(request.sampleRate))
                                : t->sampleRate;
        const std::uint64_t sourceCount = t->sampleCount;
        // E = floor(S × out / in + 1e-7) samples in all.
        const std::uint64_t total = static_cast<std::uint64_t>(std::floor(
            static_cast<double>(sourceCount) * outRate / t->sampleRate + 1e-7));
        const std::uint64_t n = first >= total ? 0 : std::min(count, total - first);
        // The source samples the block needs, decoded for this block alone.
        std::uint64_t from = first, to = first + n;
        if (outRate != t->sampleRate && n > 0) {
            const ResampleStart at = resampleStart(t->sampleRate, outRate, first);
            from = static_cast<std::uint64_t>(at.source);
            const double needed = std::ceil(static_cast<double>(at.drop + static_cast<std::int64_t>(n)) *
                                            t->sampleRate / outRate);
            to = from + static_cast<std::uint64_t>(needed) + kResampleTail;
        }
        to = std::min(to, sourceCount);
        from = std::min(from, to);
        std::vector<std::vector<float>> source;
        {
            std::lock_guard<std::mutex> lock(s.audioMutex);
            if (!s.readSound(*t, from, to, source)) {
                std::lock_guard<std::mutex> stateLock(s.mutex);
                s.lastError = s.path + ": cannot decode the sound";
                return kFLErrBadData;
            }
        }
        std::vector<std::vector<float>> channels(static_cast<std::size_t>(t->channels));
        for (int ch = 0; ch < t->channels; ++ch)
            if (!resampleChannel(source[static_cast<std::size_t>(ch)], from, t->sampleRate, outRate, first, n,
                    channels[static_cast<std::size_t>(ch)])) {
                std::lock_guard<std::mutex> lock(s.mutex);
                s.lastError = s.path + ": cannot resample the sound";
                return kFLErrBadData;
            }
        if (request.layout == FLAudioRequest::kSplitAllTracks) {
            for (auto& c : channels)
                result.push_back(std::move(c));
        } else {
            std::vector<float> interleaved(n * static_cast<std::size_t>(t->channels));
            for (std::uint64_t k = 0; k < n; ++k)
                for (int ch = 0; ch < t->channels; ++ch)
                    interleaved[k * static_cast<std::size_t>(t->channels) + static_cast<std::size_t>(ch)] =
                        channels[static_cast<std::size_t>(ch)][k];
            result.push_back(std::move(interleaved));
        }
    }
    buffers = std::move(result);
    return kFLNoErr;
}
