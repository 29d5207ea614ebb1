/*
 * Encodes bitmaps and optional sound into a .mov or .mp4 movie through FFmpeg. `open` checks the
 * settings and builds encoders, streams and header on a locked temporary file. `writeFrame` and
 * `writeAudio` turn their input into encoder frames, and `drain` moves the finished packets on to
 * the muxer. `close` flushes the encoders, writes the trailer and renames the file to its final
 * path. The state is shared through `Impl`: its counters supply the timestamps, and once an
 * encoding error sets `failed`, further writes are refused and `close` just deletes the temporary
 * file.
 */
#include <footloom/FLMovieWriter.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorConform.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWFileWriteStream.h>
#include <kernwell/KWImageAttributes.h>
#include <kernwell/KWPixelFormat.h>

#include "FLFFmpeg.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <numeric>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string movieAVError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Stores the text if the caller asked for one and returns false in every case, so a failing method
// can report and leave with a single `return movieFail(...)`.
bool movieFail(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
    return false;
}

std::string movieLowerExtension(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    // A dot before the last slash belongs to a directory name: "/a.b/movie" has its dot at 2 and
    // its slash at 4, so it has no extension, while "/a.b/x.MOV" gives "mov".
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string ext = path.substr(dot + 1);
    // The parameter is an unsigned char because `std::tolower` is undefined for negative values,
    // which bytes of a UTF-8 name would be where char is signed.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

/// 0..1 to 0..maximum, rounded to nearest (NaN as 0).
inline unsigned movieQuantize(float v, float maximum)
{
    // Written as a negated comparison because every comparison with NaN is false; `v <= 0.0f`
    // would let NaN through to `lround`.
    if (!(v > 0.0f))
        return 0;
    if (v >= 1.0f)
        return static_cast<unsigned>(maximum);
    // 0.5 gives 127.5 and so 128 at a maximum of 255, and 32767.5 and so 32768 at 65535.
    return static_cast<unsigned>(std::lround(v * maximum));
}

// Codecs whose chroma has half the luma's width and which therefore need an even width.
// `openVideo` pads the width by this test; the height is padded for H.264 alone, since 4:2:2 keeps
// every chroma row.
bool isSubsampled(FLMovieWriter::Codec codec)
{
    return codec == FLMovieWriter::Codec::ProRes422HQ || codec == FLMovieWriter::Codec::ProRes422 ||
           codec == FLMovieWriter::Codec::H264;
}

// Codecs able to store an alpha channel. The setting `alpha` counts only together with this test;
// otherwise `convertPixels` folds the picture over black.
bool movieCarriesAlpha(FLMovieWriter::Codec codec)
{
    return codec == FLMovieWriter::Codec::ProRes4444 || codec == FLMovieWriter::Codec::PNG;
}

/// Whether libx264 takes its AVX-512 routines on this processor: it does
/// when the processor has AVX-512 F, CD, BW, DQ and VL and the system keeps
/// their registers. Those routines read memory the encoder never wrote in
/// the macroblock-tree rate control of B-frames, so what that memory held
/// before (in a busy process, whatever earlier work left there) moves the
/// quantisers, and the same frames give a different movie from run to run.
bool x264TakesAVX512()
{
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512cd") &&
           __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq") &&
           __builtin_cpu_supports("avx512vl");
#else
    return false;
#endif
}

/// The encoding a stream's R'G'B' are written in. A movie carries
/// display-referred values, as a still does: the picture as an sRGB display
/// shows it, on the stream's primaries. Rec. 709 and Rec. 2020 streams are
/// tagged with the BT.709 transfer, which players show on a BT.1886
/// display (or pass to the screen as they are), never by undoing the
/// camera curve; so their values are encoded with the sRGB curve, not with
/// the camera curve of their colour-space profiles. A Rec. 709 stream takes
/// sRGB frames as they are; a Rec. 2020 one converts frames into Rec. 2020
/// and then its curve (`recode`). Every other space is written as its
/// profile encodes it.
struct MoviePictureEncoding {
    KWColorSpaceHandle space;
    // Applied after the conversion into `space`, so a frame passes through up to two conversions
    // in that order.
    std::optional<KWColorConform> recode;
};

MoviePictureEncoding moviePictureEncodingOf(const KWColorSpaceHandle& stream)
{
    // A null handle stands for sRGB here, as it does in `codesOf`, so the pixels and the tags of a
    // stream without a colour space agree.
    const int id = stream.isNull() ? int(KWColorSpaceCache::kSRGB) : int(KWColorSpaceCache::identifyColorSpace(stream));
    switch (id) {
    case KWColorSpaceCache::kSRGB:
    case KWColorSpaceCache::kRec709:
        return {KWColorSpaceCache::sRGB(), std::nullopt};
    case KWColorSpaceCache::kRec2020:
        // Gamut 3 (Rec. 2020 primaries), BT.709 curve to sRGB curve.
        return {stream, KWColorConform::fromCodes({3, 1, 0}, {3, 13, 0})};
    default:
        return {stream, std::nullopt};
    }
}

/// An H.273 code of the colour codes, with 0 ("none given") as unspecified.
int movieTagOf(int code)
{
    return code == 0 ? 2 : code;
}

// Picks the swscale coefficients for an H.273 matrix code. Codes without a case of their own,
// among them 2 for unspecified, use BT.709. The converter must use the matrix the stream is tagged
// with, or players would decode shifted colours.
int movieSwsMatrixOf(int matrix)
{
    switch (matrix) {
    case 5: case 6: return SWS_CS_ITU601;
    case 9: case 10: return SWS_CS_BT2020;
    default: return SWS_CS_ITU709;
    }
}

} // namespace

// The state of one movie. The codec contexts, frames, packets, converters and `format` are owned
// here and freed by `release`, which leaves them null; a non-null `format` is what the public
// methods take as "a movie is open".
struct FLMovieWriter::Impl {
    Settings settings;
    std::string path, temporary;
    std::unique_ptr<KWLockedTemporary> held; // the temporary file, locked while this writes it
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    // Both streams belong to `format` and are freed with it, so `release` does not touch them.
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    AVFrame* picture = nullptr;
    AVFrame* sound = nullptr;
    AVPacket* packet = nullptr;
    // The newest AAC packet, kept back until another one follows or `writeHeldSound` writes it. It
    // stays empty for PCM sound.
    AVPacket* heldSound = nullptr;
    SwsContext* sws = nullptr;
    SwsContext* directSws = nullptr; // straight 8-bit RGBA frames, read in place
    AVPixelFormat sourceFormat = AV_PIX_FMT_RGBA64LE;
    // The encoded size: the frame size plus at most one column and one row, which repeat the
    // picture's edge.
    int paddedWidth = 0, paddedHeight = 0;
    std::vector<std::uint8_t> source; // one frame, converted, padded, top row first
    MoviePictureEncoding encoding; // what the stream's R'G'B' are
    std::optional<KWColorConform> conform; // a frame's space into encoding.space
    KWColorSpaceHandle conformFrom;
    // Tells "no conversion needed" (known, with `conform` empty) from "not yet worked out". `open`
    // clears it, because the answer also depends on the new movie's `encoding`.
    bool conformKnown = false;
    std::vector<float> pendingAudio; // interleaved, not yet a whole encoder frame
    // `frames` counts pictures and is also the next picture's timestamp. `samples` counts what
    // `writeAudio` accepted, per channel, and `audioPts` what went to the encoder; they differ by
    // what waits in `pendingAudio`.
    std::int64_t frames = 0, samples = 0, audioPts = 0;
    bool failed = false;

    ~Impl()
    {
        release();
        unlockTemporary();
    }

    void unlockTemporary() { held.reset(); }

    // Frees the encoder and muxer objects but leaves the temporary file and its lock alone. Each
    // pointer ends up null, so a second call finds nothing to do; `close` relies on that, since
    // `abandon` in the destructor comes here again.
    void release()
    {
        sws_freeContext(sws);
        sws = nullptr;
        sws_freeContext(directSws);
        directSws = nullptr;
        av_frame_free(&picture);
        av_frame_free(&sound);
        av_packet_free(&packet);
        av_packet_free(&heldSound);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        if (format) {
            // The file is closed before the context that points to it is freed;
            // `avformat_free_context` does not close it. After `close` has closed it, `pb` is
            // already null.
            if (format->pb)
                avio_closep(&format->pb);
            avformat_free_context(format);
            format = nullptr;
        }
    }

    // Gives up the movie: closes the file, deletes it, then lets go of the lock. The lock goes
    // last so that the file stays held for as long as it exists under its temporary name. With an
    // empty `temporary`, as after a successful `close`, nothing is deleted.
    void removeTemporary()
    {
        release();
        if (!temporary.empty())
            ::unlink(temporary.c_str());
        temporary.clear();
        unlockTemporary();
    }

    // The steps of `open` after the muxer is made, in order; each answers
    // what went wrong (empty: done).
    std::string openVideo(AVPixelFormat& pixelFormat, AVRational& timeBase);
    std::string addTimecode();
    std::string openSound(bool aac);
    std::string makePicture(AVPixelFormat pixelFormat);
    std::string writeHeader(const AVRational& timeBase);

    // Takes every packet the encoder has ready and writes it. It has to run after each frame sent,
    // as an encoder with full output refuses further input, and once more after the flushing null
    // frame. One frame may yield no packet or several, because encoders such as libx264 look
    // ahead.
    bool drain(AVCodecContext* codec, AVStream* stream, std::string* error)
    {
        while (true) {
            const int r = avcodec_receive_packet(codec, packet);
            // EAGAIN means the encoder wants another frame first, EOF that it is fully flushed.
            // Both are the normal end of this loop.
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return true;
            if (r < 0)
                return movieFail(error, "encoding failed: " + movieAVError(r));
            if (codec == audio && codec->codec_id == AV_CODEC_ID_AAC) {
                // One packet is held back, so that the last one can be cut
                // to the samples it carries (the encoder counts whole frames).
                std::swap(packet, heldSound);
                // After the swap `packet` holds the previous sound packet. On the first round
                // there is none and its data is null, so nothing is written yet; from then on the
                // output runs one packet behind the encoder.
                if (!packet->data)
                    continue;
            }
            if (!writePacket(codec, stream, error))
                return false;
        }
    }

    bool writePacket(AVCodecContext* codec, AVStream* stream, std::string* error)
    {
        // The encoder counts in its own time base, and the muxer may have chosen another for the
        // stream when it wrote the header. The stream's value is therefore read here, at writing
        // time, instead of being remembered from `open`.
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        // The muxer orders the packets of both tracks by time and takes over the packet's
        // reference, leaving `packet` blank for the next round.
        const int w = av_interleaved_write_frame(format, packet);
        if (w < 0)
            return movieFail(error, "writing failed: " + movieAVError(w));
        return true;
    }

    /// The held-back last sound packet, lasting to the last sample written.
    bool writeHeldSound(std::string* error)
    {
        // Nothing is held for PCM sound, for a movie without sound, or when the encoder gave no
        // packet; that counts as success.
        if (!heldSound || !heldSound->data)
            return true;
        std::swap(packet, heldSound);
        // This must come before `writePacket` rescales: here `pts` and `duration` still count
        // samples, like `samples`. With 48000 samples written and a last packet of 1024 that
        // starts at 47104, 896 are left, and the duration becomes 896.
        const std::int64_t left = samples - packet->pts;
        if (left > 0 && left < packet->duration)
            packet->duration = left;
        return writePacket(audio, audioStream, error);
    }

    // Encodes `count` samples per channel from interleaved floats and drains the result. `count`
    // may not exceed the size the buffer was made for in `openSound`; it is smaller only for the
    // last piece, sent by `close`.
    bool encodeSound(int count, const float* interleaved, std::string* error)
    {
        const int channels = static_cast<int>(settings.audioChannels);
        sound->nb_samples = count;
        // The encoder may still hold a reference to the samples of the previous call. Writing into
        // them would change sound already sent, so the frame gets a fresh buffer in that case.
        const int r0 = av_frame_make_writable(sound);
        if (r0 < 0)
            return movieFail(error, "no sound buffer: " + movieAVError(r0));
        // The AAC encoder takes planar floats, one plane per channel, so the interleaved input is
        // split; the PCM encoder takes the samples interleaved as they come.
        if (audio->codec_id == AV_CODEC_ID_AAC) {
            for (int c = 0; c < channels; ++c) {
                auto* plane = reinterpret_cast<float*>(sound->data[c]);
                for (int i = 0; i < count; ++i)
                    plane[i] = interleaved[std::size_t(i) * channels + c];
            }
        } else {
            // 24-bit samples in the top bits of 32-bit ones, rounded to nearest
            // and held to the range, as the sound-file writer codes them.
            auto* out = reinterpret_cast<std::int32_t*>(sound->data[0]);
            const std::size_t n = std::size_t(count) * channels;
            for (std::size_t i = 0; i < n; ++i) {
                const double v = std::nearbyint(double(interleaved[i]) * 8388608.0);
                // 1.0 scales to 8388608, one more than 24 bits hold, and becomes 8388607; -1.0
                // gives -8388608, which fits.
                const auto coded = static_cast<std::int32_t>(v < -8388608.0 ? -8388608.0 : v > 8388607.0 ? 8388607.0 : v);
                // The shift is done unsigned because shifting a negative signed value left is not
                // defined in older C++ standards. 0.5 is 4194304, or 0x400000, and becomes
                // 0x40000000.
                out[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(coded) << 8);
            }
        }
        sound->pts = audioPts;
        audioPts += count;
        const int r = avcodec_send_frame(audio, sound);
        if (r < 0)
            return movieFail(error, "sound encoding failed: " + movieAVError(r));
        return drain(audio, audioStream, error);
    }

    /// Whether the converter can read the frame as it is: straight (or
    /// opaque) 8-bit RGBA already encoded as the stream's R'G'B', of the
    /// stream's size, where the alpha is kept or there is none to fold over
    /// black.
    bool isDirect(const KWBitmap& bitmap)
    {
        // With the `sws` test in `writeFrame`, which excludes PNG, these conditions leave ProRes
        // 4444 with alpha as the codec that can take this path. Premultiplied pixels need dividing
        // and `recode` needs a curve per pixel, neither of which swscale does here.
        if (bitmap.getChannelOrder() != KWPixelFormat::kRGBA8 || bitmap.isPremultiplied() ||
            paddedWidth != settings.width || paddedHeight != settings.height ||
            !(settings.alpha && movieCarriesAlpha(settings.codec)) || encoding.recode)
            return false;
        const KWColorSpaceHandle space = bitmap.getAttributes().colorSpace;
        // A frame without a colour space is taken to be in the stream's encoding already, as in
        // `convertPixels`; both paths must give the same picture.
        return space.isNull() || KWColorSpaceCache::identifyColorSpace(space) ==
                                     KWColorSpaceCache::identifyColorSpace(encoding.space);
    }

    /// The frame's pixels as the converter's source, padded.
    void convertPixels(const KWBitmap& bitmap)
    {
        const int width = settings.width, height = settings.height;
        const KWPixelFormat::ChannelOrder order = bitmap.getChannelOrder();
        const int pixelBytes = KWPixelFormat::numChannels(order) * KWPixelFormat::bitsPerChannel(order) / 8;
        const bool premultiplied = bitmap.isPremultiplied() && KWPixelFormat::hasAlpha(order);
        const bool keepAlpha = settings.alpha && movieCarriesAlpha(settings.codec);

        const KWColorSpaceHandle space = bitmap.getAttributes().colorSpace;
        // The conversion is worked out once and reused for as long as frames arrive with the same
        // colour-space object, so a run of equal frames does not identify its space each time.
        if (!conformKnown || space.getImpl() != conformFrom.getImpl()) {
            conform.reset();
            if (!space.isNull() &&
                KWColorSpaceCache::identifyColorSpace(space) != KWColorSpaceCache::identifyColorSpace(encoding.space))
                conform = KWColorConform::between(space, encoding.space);
            conformFrom = space;
            conformKnown = true;
        }

        const bool eightBit = sourceFormat == AV_PIX_FMT_RGBA || sourceFormat == AV_PIX_FMT_RGB24;
        const bool bigEndian = sourceFormat == AV_PIX_FMT_RGBA64BE || sourceFormat == AV_PIX_FMT_RGB48BE;
        const int channels = sourceFormat == AV_PIX_FMT_RGB24 || sourceFormat == AV_PIX_FMT_RGB48BE ? 3 : 4;
        const int sampleBytes = eightBit ? 1 : 2;
        const std::size_t rowBytes = std::size_t(paddedWidth) * channels * sampleBytes;
        // The size is the same for every frame of a movie, so memory is allocated for the first
        // one and reused after that.
        source.resize(rowBytes * paddedHeight);
        const float maximum = eightBit ? 255.0f : 65535.0f;
        for (int y = 0; y < height; ++y) {
            // The output runs top row first whatever the input does: for a bottom-first bitmap of
            // height 4, output row 0 reads row 3.
            const unsigned char* row = bitmap.getRowAddress(settings.bottomRowFirst ? height - 1 - y : y);
            std::uint8_t* out = source.data() + std::size_t(y) * rowBytes;
            for (int x = 0; x < width; ++x) {
                float p[4];
                KWPixelFormat::readRGBA(row + std::size_t(x) * pixelBytes, order, p);
                // `fmax` returns the other operand for NaN, so a NaN alpha becomes 0 and the
                // division below is skipped.
                const float alpha = std::fmin(std::fmax(p[3], 0.0f), 1.0f);
                float c[3] = {p[0], p[1], p[2]};
                // A stored 0.25 at alpha 0.5 is a straight 0.5. A fully transparent pixel has no
                // colour to recover and becomes black.
                if (premultiplied)
                    for (float& v : c)
                        v = alpha > 0.0f ? v / alpha : 0.0f;
                if (conform)
                    conform->apply(c[0], c[1], c[2]);
                if (encoding.recode)
                    encoding.recode->apply(c[0], c[1], c[2]);
                unsigned q[4];
                for (int i = 0; i < 3; ++i)
                    q[i] = keepAlpha ? movieQuantize(c[i], maximum)
                                     : movieQuantize(std::fmin(std::fmax(c[i], 0.0f), 1.0f) * alpha, maximum);
                // Formats of three channels drop this value, as the loop below stops at
                // `channels`.
                q[3] = keepAlpha ? movieQuantize(alpha, maximum) : static_cast<unsigned>(maximum);
                for (int i = 0; i < channels; ++i) {
                    if (eightBit) {
                        *out++ = static_cast<std::uint8_t>(q[i]);
                    } else if (bigEndian) {
                        *out++ = static_cast<std::uint8_t>(q[i] >> 8);
                        *out++ = static_cast<std::uint8_t>(q[i]);
                    } else {
                        const auto v = static_cast<std::uint16_t>(q[i]);
                        std::memcpy(out, &v, 2);
                        out += 2;
                    }
                }
            }
            // The padding column repeats the last one.
            const std::size_t pixel = std::size_t(channels) * sampleBytes;
            for (int x = width; x < paddedWidth; ++x, out += pixel)
                std::memcpy(out, out - pixel, pixel);
        }
        // Copies the row above, which already includes its padding column, so the corner is filled
        // too.
        for (int y = height; y < paddedHeight; ++y)
            std::memcpy(source.data() + std::size_t(y) * rowBytes, source.data() + std::size_t(y - 1) * rowBytes,
                        rowBytes);
    }
};

std::optional<FLMovieWriter::Container> FLMovieWriter::containerForPath(const std::string& path)
{
    const std::string ext = movieLowerExtension(path);
    if (ext == "mov")
        return Container::MOV;
    if (ext == "mp4")
        return Container::MP4;
    return std::nullopt;
}

// QuickTime takes every codec here, MP4 just H.264. `open` refuses any other pairing before it
// creates a file.
bool FLMovieWriter::containerHolds(Container container, Codec codec)
{
    return container == Container::MOV || codec == Codec::H264;
}

// The match is exact and case-sensitive. The names are those `nameOfCodec` returns, so a new codec
// needs an entry in both, and in `fourCharCodeOf`.
std::optional<FLMovieWriter::Codec> FLMovieWriter::codecForName(const std::string& name)
{
    static const struct {
        const char* name;
        Codec codec;
    } names[] = {{"prores4444", Codec::ProRes4444}, {"prores422hq", Codec::ProRes422HQ},
                 {"prores422", Codec::ProRes422},   {"h264", Codec::H264},
                 {"png", Codec::PNG}};
    for (const auto& n : names)
        if (name == n.name)
            return n.codec;
    return std::nullopt;
}

const char* FLMovieWriter::nameOfCodec(Codec codec)
{
    switch (codec) {
    case Codec::ProRes4444: return "prores4444";
    case Codec::ProRes422HQ: return "prores422hq";
    case Codec::ProRes422: return "prores422";
    case Codec::H264: return "h264";
    case Codec::PNG: return "png";
    }
    return "";
}

std::uint32_t FLMovieWriter::fourCharCodeOf(Codec codec)
{
    // The array of five is four letters and the closing zero, so a code of another length does not
    // compile. The first letter goes into the top byte: "avc1" gives 0x61766331. Going through
    // uint8_t keeps a negative char from spreading its sign bits.
    const auto code = [](const char (&c)[5]) {
        return std::uint32_t(std::uint8_t(c[0])) << 24 | std::uint32_t(std::uint8_t(c[1])) << 16 |
               std::uint32_t(std::uint8_t(c[2])) << 8 | std::uint32_t(std::uint8_t(c[3]));
    };
    switch (codec) {
    case Codec::ProRes4444: return code("ap4h");
    case Codec::ProRes422HQ: return code("apch");
    case Codec::ProRes422: return code("apcn");
    case Codec::H264: return code("avc1");
    case Codec::PNG: return code("png ");
    }
    return 0;
}

// The codes the stream is tagged with. A null space, or one that gets no positive identifier, is
// tagged as sRGB. `openVideo` writes the tags from these codes and `makePicture` takes the
// conversion matrix from them, so the two stay in step.
KWColorCodes FLMovieWriter::codesOf(const KWColorSpaceHandle& space)
{
    if (space.isNull())
        return KWColorSpaceCache::getH273Codes(KWColorSpaceCache::kSRGB);
    const int id = KWColorSpaceCache::identifyColorSpace(space);
    KWColorCodes codes = KWColorSpaceCache::getH273Codes(id > 0 ? id : KWColorSpaceCache::kSRGB);
    return codes;
}

// The space a caller can render frames in to spare `convertPixels` its first conversion; for a
// Rec. 709 stream that is sRGB.
KWColorSpaceHandle FLMovieWriter::frameSpaceOf(const KWColorSpaceHandle& space)
{
    return moviePictureEncodingOf(space).space;
}

FLMovieWriter::FLMovieWriter() : _impl(std::make_unique<Impl>()) {}

FLMovieWriter::~FLMovieWriter()
{
    abandon();
}

// Deletes an unfinished movie and leaves the writer ready for another `open`. After a successful
// `close` it changes nothing on disk, because `temporary` is empty by then.
void FLMovieWriter::abandon()
{
    _impl->removeTemporary();
}

std::int64_t FLMovieWriter::framesWritten() const
{
    return _impl->frames;
}

std::int64_t FLMovieWriter::samplesWritten() const
{
    return _impl->samples;
}

const std::string& FLMovieWriter::temporaryPath() const
{
    return _impl->temporary;
}

// Opens the picture encoder and adds its stream. It also sets the padded size, `sourceFormat`,
// `pixelFormat` and `timeBase`, on which the later steps of `open` depend, so it has to run first.
// What it allocated before an error is freed by `failOpen` through `release`.
std::string FLMovieWriter::Impl::openVideo(AVPixelFormat& pixelFormat, AVRational& timeBase)
{
    int r = 0;
    const Codec codec = settings.codec;
    const char* encoderName = codec == Codec::H264 ? "libx264" : codec == Codec::PNG ? "png" : "prores_ks";
    const AVCodec* encoder = avcodec_find_encoder_by_name(encoderName);
    if (!encoder)
        return std::string("no ") + encoderName + " encoder in this FFmpeg";
    video = avcodec_alloc_context3(encoder);
    packet = av_packet_alloc();
    picture = av_frame_alloc();
    if (!video || !packet || !picture)
        return "out of memory";
    const bool keepAlpha = settings.alpha && movieCarriesAlpha(codec);
    paddedWidth = settings.width + (isSubsampled(codec) ? (settings.width & 1) : 0);
    paddedHeight = settings.height + (codec == Codec::H264 ? (settings.height & 1) : 0);
    pixelFormat = AV_PIX_FMT_NONE;
    switch (codec) {
    case Codec::ProRes4444:
        pixelFormat = keepAlpha ? AV_PIX_FMT_YUVA444P10LE : AV_PIX_FMT_YUV444P10LE;
        video->profile = 4;
        break;
    case Codec::ProRes422HQ:
        pixelFormat = AV_PIX_FMT_YUV422P10LE;
        video->profile = 3;
        break;
    case Codec::ProRes422:
        pixelFormat = AV_PIX_FMT_YUV422P10LE;
        video->profile = 2;
        break;
    case Codec::H264:
        pixelFormat = AV_PIX_FMT_YUV420P;
        break;
    case Codec::PNG:
        // Any value of `pngBits` other than 16 gives 8 bits per channel. The 16-bit formats are
        // big-endian because PNG stores its samples that way.
        pixelFormat = settings.pngBits == 16 ? (keepAlpha ? AV_PIX_FMT_RGBA64BE : AV_PIX_FMT_RGB48BE)
                                             : (keepAlpha ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB24);
        break;
    }
    // 16 bits per channel into the converter (alpha at its maximum when
    // the codec keeps none), or the PNG codec's own format.
    sourceFormat = codec == Codec::PNG ? pixelFormat : AV_PIX_FMT_RGBA64LE;

    const AVRational frameDuration =
        av_make_q(static_cast<int>(std::min<std::int64_t>(settings.frameDurationValue, INT32_MAX)),
                  settings.frameDurationScale);
    timeBase = AVRational{};
    // The time base is one frame's duration in lowest terms, so a timestamp is simply the frame's
    // number: 1000/24000 becomes 1/24, while 1001/30000 stays as it is.
    av_reduce(&timeBase.num, &timeBase.den, frameDuration.num, frameDuration.den, INT32_MAX);
    video->width = paddedWidth;
    video->height = paddedHeight;
    video->pix_fmt = pixelFormat;
    video->time_base = timeBase;
    video->framerate = av_inv_q(timeBase);
    video->sample_aspect_ratio = av_make_q(1, 1);
    video->gop_size = codec == Codec::H264 ? 12 : 1;
    // The tags, in the codec's own header (its colour description, the
    // PNG chunks), the stream and the container's 'colr' atom alike.
    const KWColorCodes codes = codesOf(settings.colorSpace);
    video->color_primaries = static_cast<AVColorPrimaries>(movieTagOf(codes.primaries));
    video->color_trc = static_cast<AVColorTransferCharacteristic>(movieTagOf(codes.transfer));
    // PNG stores R'G'B' in full range with no matrix; the other codecs hold Y'CbCr in video range,
    // matching the converter set up in `makePicture`.
    video->colorspace = codec == Codec::PNG ? AVCOL_SPC_RGB : static_cast<AVColorSpace>(movieTagOf(codes.matrix));
    video->color_range = codec == Codec::PNG ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    // MOV and MP4 keep the decoder's setup data in the file header, so the encoder has to hand it
    // over separately instead of repeating it in the packets.
    if (format->oformat->flags & AVFMT_GLOBALHEADER)
        video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    video->flags |= AV_CODEC_FLAG_BITEXACT;
    AVDictionary* options = nullptr;
    if (codec == Codec::H264) {
        av_dict_set(&options, "preset", "medium", 0);
        av_dict_set(&options, "crf", "16", 0);
        // The same frames make the same bytes: the encoder keeps to its
        // AVX2 routines (as on a processor without AVX-512), whose results
        // depend on the frames alone.
        if (x264TakesAVX512())
            av_dict_set(&options, "x264-params", "asm=AVX2", 0);
    } else if (codec != Codec::PNG) {
        // The encoder's own profile option: it would otherwise choose by the
        // pixel format.
        av_dict_set(&options, "profile",
                    codec == Codec::ProRes4444 ? "4444" : codec == Codec::ProRes422HQ ? "hq" : "standard", 0);
    }
    r = avcodec_open2(video, encoder, &options);
    // The encoder leaves the options it did not use in the dictionary, which is freed before the
    // result is looked at so that the error path does not leak it.
    av_dict_free(&options);
    if (r < 0)
        return std::string("the ") + encoderName + " encoder does not open: " + movieAVError(r);
    videoStream = avformat_new_stream(format, nullptr);
    if (!videoStream)
        return "out of memory";
    videoStream->time_base = timeBase;
    videoStream->avg_frame_rate = video->framerate;
    videoStream->r_frame_rate = video->framerate;
    // Has to follow `avcodec_open2`, which fills in the setup data that is copied to the stream
    // here.
    avcodec_parameters_from_context(videoStream->codecpar, video);
    return {};
}

// Turns the starting frame number into a timecode text on the video stream. The muxer reads it
// when the header is written, so this has to come after `openVideo` and before `writeHeader`.
std::string FLMovieWriter::Impl::addTimecode()
{
    const AVRational rate = video->framerate;
    const int nominal = static_cast<int>(std::lround(av_q2d(rate)));
    // Drop-frame counting applies at 30000/1001 and 60000/1001, which round to 30 and 60. At other
    // rates the setting is ignored.
    const bool drop = settings.dropFrame && (nominal == 30 || nominal == 60) && rate.den == 1001;
    // A day of frames; the timecode wraps at 24 hours.
    const std::int64_t day = drop ? (nominal == 30 ? 2589408 : 5178816) : std::int64_t(nominal) * 86400;
    std::int64_t start = *settings.timecodeStart % day;
    // The remainder of a negative number is negative in C++. At 24 frames per second a start of -1
    // becomes 2073599, which reads 23:59:59:23.
    if (start < 0)
        start += day;
    AVTimecode tc{};
    const int r = av_timecode_init(&tc, rate, drop ? AV_TIMECODE_FLAG_DROPFRAME : 0, static_cast<int>(start), nullptr);
    if (r < 0)
        return "no timecode at this rate: " + movieAVError(r);
    char text[AV_TIMECODE_STR_SIZE] = {};
    av_timecode_make_string(&tc, text, 0);
    av_dict_set(&videoStream->metadata, "timecode", text, 0);
    return {};
}

// Opens the sound encoder, AAC for MP4 and 24-bit PCM for MOV, and adds its stream. Both streams
// must exist before `writeHeader`, since the header lists the tracks.
std::string FLMovieWriter::Impl::openSound(bool aac)
{
    const AVCodec* soundEncoder = avcodec_find_encoder(aac ? AV_CODEC_ID_AAC : AV_CODEC_ID_PCM_S24LE);
    if (!soundEncoder)
        return "no sound encoder in this FFmpeg";
    audio = avcodec_alloc_context3(soundEncoder);
    sound = av_frame_alloc();
    heldSound = av_packet_alloc();
    if (!audio || !sound || !heldSound)
        return "out of memory";
    audio->sample_rate = static_cast<int>(settings.audioRate);
    audio->sample_fmt = aac ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_S32;
    av_channel_layout_default(&audio->ch_layout, static_cast<int>(settings.audioChannels));
    // One tick per sample, so `audioPts` can be used as the timestamp directly.
    audio->time_base = av_make_q(1, static_cast<int>(settings.audioRate));
    if (aac)
        audio->bit_rate = 256000;
    else
        audio->bits_per_raw_sample = 24;
    if (format->oformat->flags & AVFMT_GLOBALHEADER)
        audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    audio->flags |= AV_CODEC_FLAG_BITEXACT;
    int r = avcodec_open2(audio, soundEncoder, nullptr);
    if (r < 0)
        return "the sound encoder does not open: " + movieAVError(r);
    audioStream = avformat_new_stream(format, nullptr);
    if (!audioStream)
        return "out of memory";
    audioStream->time_base = audio->time_base;
    avcodec_parameters_from_context(audioStream->codecpar, audio);
    sound->format = audio->sample_fmt;
    av_channel_layout_copy(&sound->ch_layout, &audio->ch_layout);
    sound->sample_rate = audio->sample_rate;
    // AAC dictates its frame size, known once the encoder is open. PCM takes any size, and 4096
    // must match the step in `writeAudio`, which fills this buffer.
    sound->nb_samples = aac ? audio->frame_size : 4096;
    r = av_frame_get_buffer(sound, 0);
    if (r < 0)
        return "no sound buffer: " + movieAVError(r);
    return {};
}

// Allocates the picture handed to the encoder and the converter into its format. PNG needs no
// converter, because `convertPixels` already writes its format; a null `sws` is how `writeFrame`
// knows this.
std::string FLMovieWriter::Impl::makePicture(AVPixelFormat pixelFormat)
{
    picture->format = pixelFormat;
    picture->width = paddedWidth;
    picture->height = paddedHeight;
    const int r = av_frame_get_buffer(picture, 0);
    if (r < 0)
        return "no picture buffer: " + movieAVError(r);
    if (settings.codec != Codec::PNG) {
        sws = sws_getContext(paddedWidth, paddedHeight, sourceFormat, paddedWidth, paddedHeight, pixelFormat, SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_BITEXACT,
                             nullptr, nullptr, nullptr);
        if (!sws)
            return "no pixel converter into the codec's format";
        const int* coefficients = sws_getCoefficients(movieSwsMatrixOf(codesOf(settings.colorSpace).matrix));
        // The 1 and the 0 after the coefficients say that the source is full range and the output
        // video range. The last three values are neutral: no brightness offset, and contrast and
        // saturation of 1.0 in 16.16 fixed point.
        sws_setColorspaceDetails(sws, coefficients, 1, coefficients, 0, 0, 1 << 16, 1 << 16);
    }
    return {};
}

std::string FLMovieWriter::Impl::writeHeader(const AVRational& timeBase)
{
    int r = avio_open(&format->pb, temporary.c_str(), AVIO_FLAG_WRITE);
    if (r < 0)
        return "cannot be written: " + movieAVError(r);
    AVDictionary* muxOptions = nullptr;
    av_dict_set(&muxOptions, "movflags", "+write_colr", 0);
    // Edit lists count in the movie's time scale: one that both tracks'
    // scales divide keeps the frame and the sample counts exact.
    std::int64_t movieScale = timeBase.den;
    if (audio) {
        // A time base of 1001/30000 with sound at 48000 gives 240000, which both scales divide. If
        // the common multiple does not fit 32 bits, the sound rate alone is used.
        const std::int64_t both = std::lcm(movieScale, std::int64_t(settings.audioRate));
        movieScale = both <= INT32_MAX ? both : std::int64_t(settings.audioRate);
    }
    av_dict_set_int(&muxOptions, "movie_timescale", movieScale, 0);
    r = avformat_write_header(format, &muxOptions);
    av_dict_free(&muxOptions);
    if (r < 0)
        return "the movie's header cannot be written: " + movieAVError(r);
    return {};
}

bool FLMovieWriter::open(const std::string& path, const Settings& settings, std::string* error)
{
    Impl& w = *_impl;
    // An open movie has to be finished with `close` or dropped with `abandon` first; opening over
    // it would lose its encoders and its file.
    if (w.format || !w.temporary.empty())
        return movieFail(error, "the writer is already writing a movie");
    const std::optional<Container> container = containerForPath(path);
    if (!container)
        return movieFail(error, "writes .mov and .mp4 movies");
    if (!containerHolds(*container, settings.codec))
        return movieFail(error, std::string(".mp4 movies hold H.264, not ") + nameOfCodec(settings.codec));
    if (settings.width <= 0 || settings.height <= 0 || settings.width > 16384 || settings.height > 16384)
        return movieFail(error, "the frame size is not one a movie holds");
    if (settings.frameDurationValue <= 0 || settings.frameDurationScale <= 0)
        return movieFail(error, "the frame duration is not positive");
    // No channels means no sound track, and the rate is then not looked at.
    if (settings.audioChannels > 8 || (settings.audioChannels && (settings.audioRate < 8000 || settings.audioRate > 192000)))
        return movieFail(error, "the sound format is not one a movie holds");
    // The checks above return without changing anything, so a refused call leaves the writer as it
    // was. From here on its state belongs to the new movie.
    w.settings = settings;
    w.path = path;
    w.frames = w.samples = w.audioPts = 0;
    w.failed = false;
    w.conformKnown = false;
    w.encoding = moviePictureEncodingOf(settings.colorSpace);
    w.pendingAudio.clear();

    // A hidden temporary file beside path (".NAME.XXXXXX"), held locked
    // while this writes it so that a later run's clean-up leaves it.
    w.held = std::make_unique<KWLockedTemporary>(path);
    w.temporary = w.held->path();
    if (w.temporary.empty())
        return movieFail(error, std::string("cannot be written: ") + std::strerror(errno));
    // Undoes whatever the steps so far have built, including the temporary file, so that a failed
    // `open` can be followed by another.
    const auto failOpen = [&](const std::string& text) {
        w.removeTemporary();
        return movieFail(error, text);
    };

    if (std::string why; !fl::ffmpeg::load(&why))
        return failOpen("movies cannot be written: " + why);
    // Errors come back as text; the libraries' own log stays quiet.
    av_log_set_level(AV_LOG_QUIET);
    const char* formatName = *container == Container::MOV ? "mov" : "mp4";
    // The muxer is named outright because the temporary name ends in random letters, from which
    // FFmpeg could not tell the format.
    int r = avformat_alloc_output_context2(&w.format, nullptr, formatName, w.temporary.c_str());
    if (r < 0 || !w.format)
        return failOpen("no movie muxer: " + movieAVError(r));
    // No encoder version or creation time: equal frames give equal files.
    w.format->flags |= AVFMT_FLAG_BITEXACT;

    AVPixelFormat pixelFormat = AV_PIX_FMT_NONE;
    AVRational timeBase{};
    // Each step runs only if the ones before it succeeded, so `failure` keeps the text of the
    // first error.
    std::string failure = w.openVideo(pixelFormat, timeBase);
    if (failure.empty() && settings.timecodeStart)
        failure = w.addTimecode();
    if (failure.empty() && settings.audioChannels)
        failure = w.openSound(*container == Container::MP4);
    if (failure.empty())
        failure = w.makePicture(pixelFormat);
    if (failure.empty())
        failure = w.writeHeader(timeBase);
    if (!failure.empty())
        return failOpen(failure);
    return true;
}

// Encodes one picture of exactly the movie's size. A frame of another size is refused without harm
// to the movie, and the caller may go on with the next; an error from the encoder or the muxer
// ends it through `failed`.
bool FLMovieWriter::writeFrame(const KWBitmap& frame, std::string* error)
{
    Impl& w = *_impl;
    if (!w.format || w.failed)
        return movieFail(error, "no movie is being written");
    if (frame.getWidth() != w.settings.width || frame.getHeight() != w.settings.height)
        return movieFail(error, "the frame is " + std::to_string(frame.getWidth()) + "x" +
                               std::to_string(frame.getHeight()) + ", the movie " +
                               std::to_string(w.settings.width) + "x" + std::to_string(w.settings.height));
    // The encoder may still refer to the last picture sent, for instance while it looks ahead; a
    // new buffer is then made so that the earlier picture is not overwritten.
    int r = av_frame_make_writable(w.picture);
    if (r < 0)
        return movieFail(error, "no picture buffer: " + movieAVError(r));
    if (w.sws && w.isDirect(frame)) {
        // Straight 8-bit RGBA in the stream's space, nothing to pad: the
        // converter reads the bitmap itself (bottom row first through a
        // negative stride).
        if (!w.directSws) {
            w.directSws = sws_getContext(w.paddedWidth, w.paddedHeight, AV_PIX_FMT_RGBA, w.paddedWidth,
                                         w.paddedHeight, w.video->pix_fmt,
                                         SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_BITEXACT, nullptr,
                                         nullptr, nullptr);
            if (!w.directSws)
                return movieFail(error, "no pixel converter into the codec's format");
            const int* coefficients = sws_getCoefficients(movieSwsMatrixOf(w.video->colorspace));
            sws_setColorspaceDetails(w.directSws, coefficients, 1, coefficients, 0, 0, 1 << 16, 1 << 16);
        }
        const int stride = static_cast<int>(frame.getBytesPerRow());
        const std::uint8_t* planes[1] = {
            frame.getRowAddress(w.settings.bottomRowFirst ? w.settings.height - 1 : 0)};
        const int strides[1] = {w.settings.bottomRowFirst ? -stride : stride};
        sws_scale(w.directSws, planes, strides, 0, w.paddedHeight, w.picture->data, w.picture->linesize);
    } else {
        w.convertPixels(frame);
        const int channels = w.sourceFormat == AV_PIX_FMT_RGB24 || w.sourceFormat == AV_PIX_FMT_RGB48BE ? 3 : 4;
        const int sampleBytes = w.sourceFormat == AV_PIX_FMT_RGBA || w.sourceFormat == AV_PIX_FMT_RGB24 ? 1 : 2;
        const int rowBytes = w.paddedWidth * channels * sampleBytes;
        if (w.sws) {
            const std::uint8_t* planes[1] = {w.source.data()};
            const int strides[1] = {rowBytes};
            sws_scale(w.sws, planes, strides, 0, w.paddedHeight, w.picture->data, w.picture->linesize);
        } else {
            // Rows are copied one by one because FFmpeg may align its rows, making `linesize`
            // longer than the pixels in them.
            for (int y = 0; y < w.paddedHeight; ++y)
                std::memcpy(w.picture->data[0] + std::size_t(y) * w.picture->linesize[0],
                            w.source.data() + std::size_t(y) * rowBytes, std::size_t(rowBytes));
        }
    }
    w.picture->pts = w.frames;
    // Some encoders take the colour tags from the picture and not from their context, so both
    // carry the same ones.
    w.picture->color_primaries = w.video->color_primaries;
    w.picture->color_trc = w.video->color_trc;
    w.picture->colorspace = w.video->colorspace;
    w.picture->color_range = w.video->color_range;
    r = avcodec_send_frame(w.video, w.picture);
    if (r < 0) {
        w.failed = true;
        return movieFail(error, "encoding failed: " + movieAVError(r));
    }
    if (!w.drain(w.video, w.videoStream, error)) {
        w.failed = true;
        return false;
    }
    // Counted after success alone. The number is also the next timestamp, so it must grow by
    // exactly one for each picture the encoder accepted.
    ++w.frames;
    return true;
}

// Takes any number of samples per channel, interleaved, and encodes as many whole encoder frames
// as have gathered. The rest waits in `pendingAudio` for the next call or for `close`. With AAC
// frames of 1024, a first call of 3000 samples encodes 2048 and keeps 952.
bool FLMovieWriter::writeAudio(const float* samples, std::uint32_t frames, std::string* error)
{
    Impl& w = *_impl;
    if (!w.format || w.failed)
        return movieFail(error, "no movie is being written");
    if (!w.audio)
        return movieFail(error, "the movie has no sound track");
    const std::size_t channels = w.settings.audioChannels;
    const int step = w.audio->codec_id == AV_CODEC_ID_AAC ? w.audio->frame_size : 4096;
    w.pendingAudio.insert(w.pendingAudio.end(), samples, samples + std::size_t(frames) * channels);
    std::size_t at = 0;
    const std::size_t whole = w.pendingAudio.size() / channels;
    while (whole - at >= std::size_t(step)) {
        if (!w.encodeSound(step, w.pendingAudio.data() + at * channels, error)) {
            w.failed = true;
            return false;
        }
        at += std::size_t(step);
    }
    // The encoded part is removed once, after the loop, so the waiting samples are moved a single
    // time per call.
    w.pendingAudio.erase(w.pendingAudio.begin(), w.pendingAudio.begin() + static_cast<std::ptrdiff_t>(at * channels));
    w.samples += frames;
    return true;
}

// Finishes the movie and puts it at its path. The order is fixed: waiting sound, sound encoder,
// picture encoder, trailer, file, rename. An error at any step deletes the temporary file, so a
// partial movie does not appear under the final name.
bool FLMovieWriter::close(std::string* error)
{
    Impl& w = *_impl;
    // After a failed write this is where the temporary file is removed; the call still reports
    // failure.
    if (!w.format || w.failed) {
        w.removeTemporary();
        return movieFail(error, "no movie is being written");
    }
    const auto failClose = [&](std::string*) {
        w.removeTemporary();
        return false;
    };
    if (w.audio) {
        const std::size_t channels = w.settings.audioChannels;
        const std::size_t left = w.pendingAudio.size() / channels;
        if (left && !w.encodeSound(static_cast<int>(left), w.pendingAudio.data(), error))
            return failClose(error);
        w.pendingAudio.clear();
        // A null frame tells the encoder that no more input follows, so that it gives out what it
        // holds back. EOF in reply means that it was flushed already, which is no error.
        int r = avcodec_send_frame(w.audio, nullptr);
        if (r < 0 && r != AVERROR_EOF) {
            movieFail(error, "sound encoding failed: " + movieAVError(r));
            return failClose(error);
        }
        // The held packet can be written only after the flush, when it is sure to be the last one.
        if (!w.drain(w.audio, w.audioStream, error) || !w.writeHeldSound(error))
            return failClose(error);
    }
    int r = avcodec_send_frame(w.video, nullptr);
    if (r < 0 && r != AVERROR_EOF) {
        movieFail(error, "encoding failed: " + movieAVError(r));
        return failClose(error);
    }
    if (!w.drain(w.video, w.videoStream, error))
        return failClose(error);
    r = av_write_trailer(w.format);
    if (r < 0) {
        movieFail(error, "the movie cannot be finished: " + movieAVError(r));
        return failClose(error);
    }
    // Closed here and not left to `release`, because buffered data is written at this point and a
    // full disk may show up only now; `release` ignores the result.
    r = avio_closep(&w.format->pb);
    if (r < 0) {
        movieFail(error, "the movie cannot be written: " + movieAVError(r));
        return failClose(error);
    }
    w.release();
    // The temporary file lies beside the path, so this stays within one file system and replaces
    // an existing movie in one step.
    if (std::rename(w.temporary.c_str(), w.path.c_str()) != 0) {
        // The text is built before `failClose` runs, since its clean-up calls could change
        // `errno`.
        movieFail(error, std::string("cannot be renamed into place: ") + std::strerror(errno));
        return failClose(error);
    }
    // The file now has its final name; clearing this keeps `abandon` from trying to delete it and
    // lets `open` accept a new movie.
    w.temporary.clear();
    w.unlockTemporary();
    return true;
}
