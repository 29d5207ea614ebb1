/*
 * Synthesises small movies and sound files whose content can be computed again, so a test can
 * compare what it reads with what was written. writeMovie turns a MovieSpec into one encoder per
 * stream, writes the container header, then feeds the whole picture and after it each sound track
 * through detail::drain. The header needs the parameters of all opened encoders, and the trailer
 * needs all encoders flushed, so that order is fixed. framePixel and frameNumber are a pair: the
 * second reads back the block row that the first paints.
 */
#pragma once

// Movie and sound fixtures written at test time through libavcodec and
// libavformat. Frame n of a picture carries n in binary as a row of sixteen
// 16 x 16 blocks (white for a one, bit 0 leftmost), which survives lossy
// coding; below the row a fixed gradient. Channel c of a sound track is a
// sine of 220 + 110 c Hz at half scale.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/spherical.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <functional>
#include <string>
#include <vector>

namespace mediafixtures {

struct AudioTrackSpec {
    /// "stereo", "mono", "5.1(side)", "5.1".
    std::string layout = "stereo";
    int sampleRate = 48000;
    /// "pcm_s16le", "pcm_s24le", "pcm_f32le", "flac", "aac".
    std::string codec = "pcm_s16le";
    /// Sample frames written.
    int samples = 48000;
};

struct MovieSpec {
    /// Container short name: "mov", "matroska", "wav", "flac", "mp4".
    std::string container = "mov";
    /// Picture codec ("png", "ffv1", "libx264", "prores_ks"); empty: no picture.
    std::string codec = "png";
    // frameNumber samples up to x = 248 on row 8, so a narrower or flatter picture cannot carry
    // the whole number.
    int width = 256;
    int height = 64;
    AVRational rate{24, 1};
    int frames = 12;
    // Selects an alpha pixel format for png and ffv1 only; prores_ks gets one either way, and the
    // remaining codecs get none.
    bool alpha = false;
    /// 0 progressive, 1 upper field first, 2 lower field first, stated in
    /// the container.
    int fieldOrder = 0;
    /// Tags the picture as an equirectangular 360° one (the container's
    /// spherical-video metadata, which the Matroska writer stores).
    bool spherical = false;
    /// The picture's pixel aspect ratio as the stream states it; {0, 1}:
    /// none stated.
    AVRational pixelAspect{0, 1};
    // One stream for each entry, in this order, after the picture if there is one.
    std::vector<AudioTrackSpec> audio;
    /// MOV and MP4: the index before the media ("faststart"), so that a
    /// file cut short still opens with its stated length.
    bool indexFirst = false;
    /// RGBA of frame n at (x, y) in place of framePixel (when set).
    std::function<void(int n, int x, int y, std::uint8_t out[4])> pixel;
};

/// RGBA of frame n at (x, y).
inline void framePixel(int n, int x, int y, bool alpha, std::uint8_t out[4])
{
    if (y < 16 && x < 256) {
        // Frame 5 is binary 101, so the blocks at x 0 to 15 and 32 to 47 are white and the rest
        // black.
        const std::uint8_t v = (n >> (x / 16)) & 1 ? 255 : 0;
        out[0] = out[1] = out[2] = v;
    } else {
        // The ramps reach 255 at x = 320 and y = 256; the cast keeps the low eight bits, so larger
        // pictures start the ramp again.
        out[0] = static_cast<std::uint8_t>(x * 255 / 320);
        out[1] = static_cast<std::uint8_t>(y * 255 / 256);
        out[2] = 128;
    }
    // The block row stays opaque so that the number is readable; below it alpha runs from 64 to
    // 191 and repeats after 128 columns.
    out[3] = alpha ? static_cast<std::uint8_t>(y < 16 ? 255 : 64 + (x % 128)) : 255;
}

/// The frame number read back from the block row of an RGBA picture.
inline int frameNumber(const std::uint8_t* rgba, std::size_t bytesPerRow, int bytesPerSample)
{
    int n = 0;
    for (int bit = 0; bit < 16; ++bit) {
        // Takes the centre of each block, farthest from edges that lossy coding smears: bit 3 is
        // read at x = 56, byte 224 of row 8 in an 8-bit picture.
        const std::uint8_t* p = rgba + 8 * bytesPerRow + static_cast<std::size_t>((bit * 16 + 8) * 4 * bytesPerSample);
        const int v = bytesPerSample == 2 ? p[1] : p[0]; // high byte of little-endian 16 bits
        if (v > 128)
            n |= 1 << bit;
    }
    return n;
}

// k counts from the start of the track, not of a block, so that consecutive blocks join without a
// jump in phase.
inline float sineSample(int channel, long k, int rate)
{
    return 0.5f * static_cast<float>(std::sin(2.0 * M_PI * (220.0 + 110.0 * channel) * static_cast<double>(k) / rate));
}

namespace detail {

inline void check(int r, const char* what)
{
    // FFmpeg reports failure as a negative number; zero and positive results pass.
    if (r < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(r, text, sizeof text);
        throw std::runtime_error(std::string(what) + ": " + text);
    }
}

// Copies share the same two pointers. The stream belongs to the format context, while writeMovie
// frees the codec context itself.
struct Output {
    AVStream* stream = nullptr;
    AVCodecContext* codec = nullptr;
};

inline void drain(AVFormatContext* format, Output& o, AVPacket* packet)
{
    // One frame sent may yield no packet or several. The loop stops when the encoder wants more
    // input or, after a flush, has reached its end.
    while (avcodec_receive_packet(o.codec, packet) == 0) {
        // Writing the header may have replaced the stream's time base. With a stream base of
        // 1/1000, frame 3 at 1/24 becomes 125.
        av_packet_rescale_ts(packet, o.codec->time_base, o.stream->time_base);
        packet->stream_index = o.stream->index;
        // The muxer takes over the packet's data and leaves the packet blank, so the caller can
        // use the same one again.
        check(av_interleaved_write_frame(format, packet), "write packet");
    }
}

} // namespace detail

/// Writes the movie or sound file; throws std::runtime_error naming what
/// failed (a missing encoder among them).
inline void writeMovie(const std::string& path, const MovieSpec& spec)
{
    using namespace detail;
    // This setting is process-wide and stays in force after the call.
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* format = nullptr;
    check(avformat_alloc_output_context2(&format, nullptr, spec.container.c_str(), path.c_str()), "output");
    std::vector<Output> outputs;
    Output video;
    if (!spec.codec.empty()) {
        const AVCodec* codec = avcodec_find_encoder_by_name(spec.codec.c_str());
        if (!codec)
            throw std::runtime_error("no encoder " + spec.codec);
        video.stream = avformat_new_stream(format, nullptr);
        video.codec = avcodec_alloc_context3(codec);
        AVCodecContext* c = video.codec;
        c->width = spec.width;
        c->height = spec.height;
        // One tick lasts one frame (24/1 gives 1/24), which lets the frame number serve as the
        // timestamp below.
        c->time_base = AVRational{spec.rate.den, spec.rate.num};
        c->framerate = spec.rate;
        c->gop_size = 4;
        c->max_b_frames = spec.codec == "libx264" ? 2 : 0;
        if (spec.codec == "png")
            c->pix_fmt = spec.alpha ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB24;
        else if (spec.codec == "ffv1")
            c->pix_fmt = spec.alpha ? AV_PIX_FMT_YUVA444P : AV_PIX_FMT_YUV444P;
        else if (spec.codec == "prores_ks") {
            c->pix_fmt = AV_PIX_FMT_YUVA444P10LE;
            av_opt_set(c->priv_data, "profile", "4444", 0);
        } else {
            c->pix_fmt = AV_PIX_FMT_YUV420P;
            av_opt_set(c->priv_data, "preset", "ultrafast", 0);
            av_opt_set(c->priv_data, "crf", "18", 0);
        }
        // Such containers store the codec headers once, outside the packets. The flag has to be
        // set before the encoder opens, as that is when it produces them.
        if (format->oformat->flags & AVFMT_GLOBALHEADER)
            c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (spec.pixelAspect.num > 0)
            c->sample_aspect_ratio = spec.pixelAspect;
        check(avcodec_open2(c, codec, nullptr), "open video encoder");
        // Must follow the opening, which fills in the codec headers copied here.
        check(avcodec_parameters_from_context(video.stream->codecpar, c), "video parameters");
        video.stream->time_base = c->time_base;
        video.stream->avg_frame_rate = spec.rate;
        if (spec.pixelAspect.num > 0)
            video.stream->sample_aspect_ratio = spec.pixelAspect;
        // Set after the copy above, which would overwrite it. It is only a label: the frames are
        // not encoded as interlaced.
        video.stream->codecpar->field_order =
            spec.fieldOrder == 1 ? AV_FIELD_TT : spec.fieldOrder == 2 ? AV_FIELD_BB : AV_FIELD_PROGRESSIVE;
        if (spec.spherical) {
            std::size_t size = 0;
            AVSphericalMapping* mapping = av_spherical_alloc(&size);
            if (!mapping)
                throw std::runtime_error("spherical metadata");
            mapping->projection = AV_SPHERICAL_EQUIRECTANGULAR;
            // On success the stream owns the mapping, and it is freed with the format context.
            check(av_stream_add_side_data(video.stream, AV_PKT_DATA_SPHERICAL, reinterpret_cast<std::uint8_t*>(mapping),
                                          size),
                  "spherical side data");
        }
    }
    for (const AudioTrackSpec& a : spec.audio) {
        const AVCodec* codec = avcodec_find_encoder_by_name(a.codec.c_str());
        if (!codec)
            throw std::runtime_error("no encoder " + a.codec);
        Output o;
        o.stream = avformat_new_stream(format, nullptr);
        o.codec = avcodec_alloc_context3(codec);
        AVCodecContext* c = o.codec;
        c->sample_rate = a.sampleRate;
        check(av_channel_layout_from_string(&c->ch_layout, a.layout.c_str()), "layout");
        // The encoder's first listed format decides which branch fills the samples below;
        // pcm_s24le, for instance, takes 32-bit integers and aac planar floats.
        c->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
        if (a.codec == "flac")
            c->sample_fmt = AV_SAMPLE_FMT_S16;
        c->time_base = AVRational{1, a.sampleRate};
        c->bit_rate = 128000;
        if (format->oformat->flags & AVFMT_GLOBALHEADER)
            c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        check(avcodec_open2(c, codec, nullptr), "open audio encoder");
        check(avcodec_parameters_from_context(o.stream->codecpar, c), "audio parameters");
        o.stream->time_base = c->time_base;
        outputs.push_back(o);
    }
    if (!(format->oformat->flags & AVFMT_NOFILE))
        check(avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE), "open file");
    AVDictionary* muxerOptions = nullptr;
    // The muxer removes the options it knows from the dictionary; those left over raise no error
    // and are freed after the header.
    if (spec.indexFirst)
        av_dict_set(&muxerOptions, "movflags", "faststart", 0);
    check(avformat_write_header(format, &muxerOptions), "header");
    av_dict_free(&muxerOptions);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();

    if (video.codec) {
        AVCodecContext* c = video.codec;
        SwsContext* sws = sws_getContext(spec.width, spec.height, AV_PIX_FMT_RGBA, spec.width, spec.height, c->pix_fmt,
            SWS_POINT, nullptr, nullptr, nullptr);
        // The matrix follows the picture height: 720 rows and up use BT.709, smaller pictures
        // BT.601.
        const int* coefficients = sws_getCoefficients(spec.height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601);
        // Full-range RGB in, limited-range YUV out, with brightness 0 and contrast and saturation
        // at 1.0 in 16.16 fixed point.
        sws_setColorspaceDetails(sws, coefficients, 1, coefficients, 0, 0, 1 << 16, 1 << 16);
        std::vector<std::uint8_t> rgba(static_cast<std::size_t>(spec.width * spec.height * 4));
        for (int n = 0; n < spec.frames; ++n) {
            for (int y = 0; y < spec.height; ++y)
                for (int x = 0; x < spec.width; ++x)
                    if (spec.pixel)
                        spec.pixel(n, x, y, &rgba[static_cast<std::size_t>((y * spec.width + x) * 4)]);
                    else
                        framePixel(n, x, y, spec.alpha, &rgba[static_cast<std::size_t>((y * spec.width + x) * 4)]);
            // An encoder may still hold the previous frame, as with B-frames, so each picture gets
            // a new buffer. Unreferencing also clears the fields, which is why they are set again.
            av_frame_unref(frame);
            frame->format = c->pix_fmt;
            frame->width = spec.width;
            frame->height = spec.height;
            check(av_frame_get_buffer(frame, 0), "frame buffer");
            const std::uint8_t* src[1] = {rgba.data()};
            const int srcStride[1] = {spec.width * 4};
            sws_scale(sws, src, srcStride, 0, spec.height, frame->data, frame->linesize);
            frame->pts = n;
            check(avcodec_send_frame(c, frame), "encode frame");
            drain(format, video, packet);
        }
        // A null frame starts the flush; without it, frames the encoder is still holding would be
        // missing from the file.
        avcodec_send_frame(c, nullptr);
        drain(format, video, packet);
        sws_freeContext(sws);
    }
    for (std::size_t t = 0; t < outputs.size(); ++t) {
        Output& o = outputs[t];
        AVCodecContext* c = o.codec;
        // PCM encoders accept blocks of any length and report 0, hence the 1024.
        const int block = c->frame_size > 0 ? c->frame_size : 1024;
        const int channels = c->ch_layout.nb_channels;
        for (int at = 0; at < spec.audio[t].samples; at += block) {
            // The last block may be short: 48000 samples in blocks of 1024 make 46 full ones and
            // one of 896.
            const int n = std::min(block, spec.audio[t].samples - at);
            av_frame_unref(frame);
            frame->format = c->sample_fmt;
            frame->nb_samples = n;
            frame->sample_rate = c->sample_rate;
            check(av_channel_layout_copy(&frame->ch_layout, &c->ch_layout), "frame layout");
            check(av_frame_get_buffer(frame, 0), "audio buffer");
            const bool planar = av_sample_fmt_is_planar(c->sample_fmt);
            for (int ch = 0; ch < channels; ++ch)
                for (int k = 0; k < n; ++k) {
                    const float v = sineSample(ch, at + k, c->sample_rate);
                    // Planar formats keep each channel in its own buffer, packed ones interleave
                    // them: in stereo, sample 3 of channel 1 is at index 7.
                    const int index = planar ? k : k * channels + ch;
                    std::uint8_t* base = frame->extended_data[planar ? ch : 0];
                    // Asking for the packed counterpart lets planar and packed variants share a
                    // case.
                    switch (av_get_packed_sample_fmt(c->sample_fmt)) {
                    case AV_SAMPLE_FMT_S16:
                        reinterpret_cast<std::int16_t*>(base)[index] = static_cast<std::int16_t>(std::lround(v * 32767));
                        break;
                    case AV_SAMPLE_FMT_S32:
                        // A 24-bit value moved into the upper three bytes, so an encoder that
                        // keeps only 24 bits loses nothing.
                        reinterpret_cast<std::int32_t*>(base)[index] =
                            static_cast<std::int32_t>(std::lround(v * 8388607)) * 256;
                        break;
                    case AV_SAMPLE_FMT_FLT: reinterpret_cast<float*>(base)[index] = v; break;
                    default: throw std::runtime_error("unexpected sample format");
                    }
                }
            // Counted in samples, matching the time base of 1/sampleRate.
            frame->pts = at;
            check(avcodec_send_frame(c, frame), "encode audio");
            drain(format, o, packet);
        }
        avcodec_send_frame(c, nullptr);
        drain(format, o, packet);
    }
    // Writes out packets still queued for interleaving and completes the container, so the file
    // must still be open.
    check(av_write_trailer(format), "trailer");
    av_frame_free(&frame);
    av_packet_free(&packet);
    if (video.codec)
        avcodec_free_context(&video.codec);
    for (Output& o : outputs)
        avcodec_free_context(&o.codec);
    // Closed before the format context is freed, because that context holds the file handle.
    if (!(format->oformat->flags & AVFMT_NOFILE))
        avio_closep(&format->pb);
    avformat_free_context(format);
}

} // namespace mediafixtures
