// 300 sequential 1080p frames through FLMovieClip against a bare libavcodec
// and swscale loop decoding the same file to RGBA; and random access per
// frame. The movie is H.264 (ultrafast, a key frame every 12 frames) of
// random 16 x 16 blocks that change every frame, written once per run.

#include <footloom/FLMovieClip.h>

#include <kernwell/KWBitmap.h>

#include <support/MediaFixtures.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Compares decoding a movie through FLMovieClip with plain FFmpeg calls doing the same work.
// moviePath() writes the file on its first call, which comes before any timed loop, and all three
// benchmarks read that one file. The two sequential ones open it inside every iteration, so
// opening counts in both; the random one opens the clip once and times only the frame requests.
constexpr int kFrames = 300;

/// Writes the movie: random blocks, so no two frames and no two runs of the
/// decoder's caches see the same data.
void writeNoiseMovie(const std::string& path)
{
    using namespace mediafixtures::detail;
    AVFormatContext* format = nullptr;
    check(avformat_alloc_output_context2(&format, nullptr, "mp4", path.c_str()), "output");
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    AVStream* stream = avformat_new_stream(format, nullptr);
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->width = 1920;
    c->height = 1080;
    c->time_base = AVRational{1, 25};
    c->framerate = AVRational{25, 1};
    c->gop_size = 12;
    c->max_b_frames = 2;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    av_opt_set(c->priv_data, "preset", "ultrafast", 0);
    av_opt_set(c->priv_data, "crf", "23", 0);
    // MP4 keeps the codec's parameter sets in the file header, not in the packets. The flag must
    // be set before the encoder opens, and the parameters copied after, when they exist.
    if (format->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    check(avcodec_open2(c, codec, nullptr), "encoder");
    avcodec_parameters_from_context(stream->codecpar, c);
    stream->time_base = c->time_base;
    check(avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE), "file");
    check(avformat_write_header(format, nullptr), "header");
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    Output o{stream, c};
    std::mt19937 random(1234);
    for (int n = 0; n < kFrames; ++n) {
        // The encoder may still hold earlier frames for its B-frames, so each picture gets new
        // buffers and is not drawn over the last. The unref also clears format and size, which
        // av_frame_get_buffer needs set again.
        av_frame_unref(frame);
        frame->format = c->pix_fmt;
        frame->width = c->width;
        frame->height = c->height;
        av_frame_get_buffer(frame, 0);
        for (int plane = 0; plane < 3; ++plane) {
            // Chroma planes are half size both ways, so blocks of 8 there cover the same area as
            // 16 in luma. 1080 is no multiple of 16: the luma row at 1072 is cut to 8 lines by the
            // min.
            const int w = plane ? c->width / 2 : c->width, h = plane ? c->height / 2 : c->height;
            const int block = plane ? 8 : 16;
            for (int by = 0; by < h; by += block)
                for (int bx = 0; bx < w; bx += block) {
                    const auto v = static_cast<std::uint8_t>(random());
                    for (int y = by; y < std::min(h, by + block); ++y)
                        std::memset(frame->data[plane] + y * frame->linesize[plane] + bx, v,
                            static_cast<std::size_t>(std::min(block, w - bx)));
                }
        }
        frame->pts = n;
        avcodec_send_frame(c, frame);
        drain(format, o, packet);
    }
    // A null frame ends the stream and makes the encoder give up the frames it still delays; they
    // must be written before the trailer, which completes the file.
    avcodec_send_frame(c, nullptr);
    drain(format, o, packet);
    av_write_trailer(format);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&c);
    avio_closep(&format->pb);
    avformat_free_context(format);
}

const std::string& moviePath()
{
    static const std::string path = [] {
        const std::string p =
            (std::filesystem::temp_directory_path() / ("plexa-bench-1080p-" + std::to_string(::getpid()) + ".mp4"))
                .string();
        writeNoiseMovie(p);
        return p;
    }();
    return path;
}

/// The bare loop: demux, decode, convert to RGBA into one buffer.
void BM_BareDecodeAndConvert(benchmark::State& state)
{
    const std::string path = moviePath();
    for (auto _ : state) {
        AVFormatContext* format = nullptr;
        avformat_open_input(&format, path.c_str(), nullptr, nullptr);
        avformat_find_stream_info(format, nullptr);
        const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        AVStream* s = format->streams[index];
        const AVCodec* codec = avcodec_find_decoder(s->codecpar->codec_id);
        AVCodecContext* c = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(c, s->codecpar);
        // One thread, so the baseline gains nothing from frames or slices decoded in parallel.
        c->thread_count = 1;
        avcodec_open2(c, codec, nullptr);
        SwsContext* sws = nullptr;
        std::vector<std::uint8_t> rgba(1920 * 1080 * 4);
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        int frames = 0;
        auto receive = [&] {
            // A packet need not yield exactly one frame: with B-frames the decoder holds some back
            // and hands them out later, so this takes whatever is ready.
            while (avcodec_receive_frame(c, frame) == 0) {
                // Made at the first frame, then reused while size and format stay the same.
                sws = sws_getCachedContext(sws, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                    frame->width, frame->height, AV_PIX_FMT_RGBA, SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT,
                    nullptr, nullptr, nullptr);
                std::uint8_t* planes[4] = {rgba.data(), nullptr, nullptr, nullptr};
                int strides[4] = {1920 * 4, 0, 0, 0};
                sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, strides);
                benchmark::DoNotOptimize(rgba.data());
                ++frames;
            }
        };
        while (av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == index) {
                avcodec_send_packet(c, packet);
                receive();
            }
            av_packet_unref(packet);
        }
        // A null packet flushes the frames held for reordering; without it the last ones would be
        // missing from the count.
        avcodec_send_packet(c, nullptr);
        receive();
        state.counters["frames"] = frames;
        av_frame_free(&frame);
        av_packet_free(&packet);
        sws_freeContext(sws);
        avcodec_free_context(&c);
        avformat_close_input(&format);
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

/// The same frames through the clip, opened once per iteration as the bare
/// loop opens its file.
void BM_MovieClipSequential(benchmark::State& state)
{
    const std::string path = moviePath();
    for (auto _ : state) {
        std::shared_ptr<FLMovieClip> clip;
        FLMovieClip::open(KWURL(KWString::fromUTF8(path)), FLMediaLimits{}, clip);
        if (!clip) {
            state.SkipWithError("the clip did not open");
            return;
        }
        for (std::uint64_t n = 0; n < kFrames; ++n) {
            std::shared_ptr<KWBitmap> bitmap;
            // Zero is success; any other result ends the benchmark with an error, not with a time
            // for fewer frames.
            if (clip->getFrameAtIndex(n, bitmap) != 0) {
                state.SkipWithError("a frame failed");
                return;
            }
            benchmark::DoNotOptimize(bitmap->getData());
        }
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

/// Frames in a random order: each seeks to its key frame and decodes on.
void BM_MovieClipRandomAccess(benchmark::State& state)
{
    std::shared_ptr<FLMovieClip> clip;
    FLMovieClip::open(KWURL(KWString::fromUTF8(moviePath())), FLMediaLimits{}, clip);
    if (!clip) {
        state.SkipWithError("the clip did not open");
        return;
    }
    // The fixed seed asks for the same frames in every run. The cost varies with the distance to
    // the key frame: with one at 120, frame 131 lies 11 further on, frame 120 none.
    std::mt19937 random(99);
    for (auto _ : state) {
        std::shared_ptr<KWBitmap> bitmap;
        clip->getFrameAtIndex(random() % kFrames, bitmap);
        benchmark::DoNotOptimize(bitmap.get());
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

// Fixed counts, as one sequential iteration is already 300 frames; divide its time by 300 to set
// it beside the random one, where an iteration is one frame.
BENCHMARK(BM_BareDecodeAndConvert)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_MovieClipSequential)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_MovieClipRandomAccess)->Unit(benchmark::kMillisecond)->Iterations(40);
