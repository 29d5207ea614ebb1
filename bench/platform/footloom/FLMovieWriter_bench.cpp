// 100 frames of 1080p ProRes 4444 through FLMovieWriter against a bare
// libavcodec loop writing the same frames: swscale from RGBA into the
// codec's 10-bit 4:4:4:4, prores_ks at the same profile, the mov muxer. The
// frames are random 16 x 16 blocks with random alpha, ten of them made once
// and cycled. Goal: FLMovieWriter within 1.1x of the bare loop.

#include <footloom/FLMovieWriter.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Two benchmarks each encode a whole movie per iteration, one through FLMovieWriter and one by
// driving libav by hand, so opening and finishing the file count in the time along with the
// frames. Both take their pixels from frames(), called ahead of the timed loop. Each writes its
// own scratch file again on every iteration and removes it after the loop.
constexpr int kWidth = 1920, kHeight = 1080, kFrames = 100, kDistinct = 10;

// Built by the first caller and kept for the process, so the second benchmark gets the same
// bitmaps. The fixed seed gives the same pixels in every run.
const std::vector<std::shared_ptr<KWBitmap>>& frames()
{
    static const std::vector<std::shared_ptr<KWBitmap>> made = [] {
        std::vector<std::shared_ptr<KWBitmap>> out;
        std::mt19937 random(75);
        for (int f = 0; f < kDistinct; ++f) {
            auto bitmap = KWCreateBitmap(kWidth, kHeight, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), false);
            // 1920 is exactly 120 blocks, but 1080 is 67 blocks and 8 rows, so only y needs a
            // check against the frame's edge.
            for (int by = 0; by < kHeight; by += 16)
                for (int bx = 0; bx < kWidth; bx += 16) {
                    const std::uint32_t c = random();
                    for (int y = by; y < by + 16 && y < kHeight; ++y)
                        for (int x = bx; x < bx + 16; ++x)
                            std::memcpy(bitmap->getRowAddress(y) + 4 * x, &c, 4);
                }
            out.push_back(bitmap);
        }
        return out;
    }();
    return made;
}

// The process id keeps two runs at the same time out of each other's files.
std::string scratch(const char* name)
{
    return (std::filesystem::temp_directory_path() / (std::string("plexa-bench-") + std::to_string(::getpid()) + name))
        .string();
}

void check(int r, const char* what)
{
    if (r < 0)
        throw std::runtime_error(what);
}

void BM_FLMovieWriterProRes4444(benchmark::State& state)
{
    const auto& source = frames();
    const std::string path = scratch("-writer.mov");
    for (auto _ : state) {
        FLMovieWriter writer;
        FLMovieWriter::Settings s;
        s.codec = FLMovieWriter::Codec::ProRes4444;
        s.width = kWidth;
        s.height = kHeight;
        s.frameDurationValue = 1001;
        s.frameDurationScale = 30000;
        s.colorSpace = KWColorSpaceCache::sRGB();
        std::string error;
        if (!writer.open(path, s, &error))
            state.SkipWithError(error.c_str());
        for (int f = 0; f < kFrames; ++f)
            writer.writeFrame(*source[f % kDistinct], &error);
        writer.close(&error);
    }
    std::filesystem::remove(path);
    state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_BareLibavcodecProRes4444(benchmark::State& state)
{
    const auto& source = frames();
    const std::string path = scratch("-bare.mov");
    for (auto _ : state) {
        AVFormatContext* format = nullptr;
        check(avformat_alloc_output_context2(&format, nullptr, "mov", path.c_str()), "output");
        const AVCodec* codec = avcodec_find_encoder_by_name("prores_ks");
        AVCodecContext* c = avcodec_alloc_context3(codec);
        c->width = kWidth;
        c->height = kHeight;
        c->pix_fmt = AV_PIX_FMT_YUVA444P10LE;
        c->profile = 4;
        // One tick is one frame, so pts can be the plain frame index: frame 30 stands at 30 * 1001
        // / 30000 = 1.001 s.
        c->time_base = AVRational{1001, 30000};
        c->framerate = AVRational{30000, 1001};
        check(avcodec_open2(c, codec, nullptr), "encoder");
        AVStream* stream = avformat_new_stream(format, nullptr);
        // Only a wish: avformat_write_header may put the muxer's own time base here, which is why
        // drain rescales.
        stream->time_base = c->time_base;
        // Done after avcodec_open2, since opening may fill in parts of the context that the
        // stream's parameters need.
        avcodec_parameters_from_context(stream->codecpar, c);
        check(avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE), "file");
        check(avformat_write_header(format, nullptr), "header");
        SwsContext* sws = sws_getContext(kWidth, kHeight, AV_PIX_FMT_RGBA, kWidth, kHeight, AV_PIX_FMT_YUVA444P10LE,
                                         SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
        AVFrame* frame = av_frame_alloc();
        frame->format = c->pix_fmt;
        frame->width = kWidth;
        frame->height = kHeight;
        check(av_frame_get_buffer(frame, 0), "frame");
        AVPacket* packet = av_packet_alloc();
        // Ends when the encoder wants more input or, after the flush, has nothing left.
        // av_interleaved_write_frame takes over the packet's data and leaves the packet blank for
        // the next receive. If the muxer settles on 1/30000, pts 3 becomes 3003.
        const auto drain = [&] {
            while (avcodec_receive_packet(c, packet) == 0) {
                av_packet_rescale_ts(packet, c->time_base, stream->time_base);
                packet->stream_index = 0;
                av_interleaved_write_frame(format, packet);
            }
        };
        for (int f = 0; f < kFrames; ++f) {
            const KWBitmap& b = *source[f % kDistinct];
            const std::uint8_t* planes[1] = {b.getRowAddress(0)};
            const int strides[1] = {static_cast<int>(b.getBytesPerRow())};
            // The encoder may still hold the buffer sent last time; the frame then gets another
            // one, so the scaler does not write over pixels in use.
            av_frame_make_writable(frame);
            sws_scale(sws, planes, strides, 0, kHeight, frame->data, frame->linesize);
            frame->pts = f;
            avcodec_send_frame(c, frame);
            drain();
        }
        // A null frame starts the flush. Packets the encoder held back must be out before the
        // trailer is written.
        avcodec_send_frame(c, nullptr);
        drain();
        av_write_trailer(format);
        // Before the context goes: avformat_free_context does not close the file.
        avio_closep(&format->pb);
        av_packet_free(&packet);
        av_frame_free(&frame);
        sws_freeContext(sws);
        avcodec_free_context(&c);
        avformat_free_context(format);
    }
    std::filesystem::remove(path);
    state.SetItemsProcessed(state.iterations() * kFrames);
}

} // namespace

BENCHMARK(BM_FLMovieWriterProRes4444)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_BareLibavcodecProRes4444)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_MAIN();
