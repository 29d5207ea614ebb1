/*
 * Encodes interleaved sound samples through FFmpeg and writes them to a WAV, AIFF or FLAC file.
 * open builds the muxer, encoder and one reusable frame, and keeps them only once the header is
 * written. write fills that frame across calls and hands it to the encoder whenever it is full,
 * and each resulting packet goes straight to the muxer. close must come last: it sends the partly
 * filled frame, empties the encoder and writes the trailer, none of which destruction does.
 */
#include <footloom/FLAudioWriter.h>

#include "FLFFmpeg.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace {

std::string lowerExtension(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    // A dot before the last slash belongs to a folder, so "/a.b/take" has no extension, while
    // "/a.b/Take.WAV" gives "wav".
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string ext = path.substr(dot + 1);
    // Going through unsigned char matters because tolower is undefined for negative values, which
    // bytes above 127 can be.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

std::string averror(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Always returns false, so a caller can store the reason and fail in one statement; a null error
// drops the text.
bool fail(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

// Owns the FFmpeg objects of one file. Any of them may still be null, since open drops a
// half-built Impl when a step fails.
struct FLAudioWriter::Impl {
    ~Impl()
    {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        // Freeing the format context does not close its file, so that comes first. After close the
        // pointer is already null and is skipped. The stream belongs to the context and goes with
        // it.
        if (format) {
            if (format->pb && !(format->oformat->flags & AVFMT_NOFILE))
                avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    bool drain(std::string* error)
    {
        while (true) {
            const int r = avcodec_receive_packet(codec, packet);
            // EAGAIN means the encoder wants more input, EOF that it is empty after a flush; both
            // end the loop as success.
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return true;
            if (r < 0)
                return fail(error, "encoding failed: " + averror(r));
            // The muxer may replace the stream's time base while writing the header, so timestamps
            // are converted from the encoder's units here.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            const int w = av_interleaved_write_frame(format, packet);
            if (w < 0)
                return fail(error, "writing failed: " + averror(w));
        }
    }

    bool sendFrame(std::string* error)
    {
        frame->nb_samples = static_cast<int>(pending);
        // Timestamps count sample frames, as the time base is 1/rate: with frames of 4096 the
        // first gets 0, the second 4096.
        frame->pts = pts;
        pts += pending;
        const int r = avcodec_send_frame(codec, frame);
        pending = 0;
        if (r < 0)
            return fail(error, "encoding failed: " + averror(r));
        return drain(error);
    }

    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    Format sampleFormat = Format::S16;
    std::uint32_t channels = 0;
    // Capacity of the frame in sample frames; this default stays for encoders that set no fixed
    // size.
    std::uint32_t frameSize = 4096;
    // Sample frames already in the frame but not yet sent; below frameSize between calls.
    std::uint32_t pending = 0;
    std::int64_t pts = 0;
    bool headerWritten = false;
};

std::string FLAudioWriter::containerForPath(const std::string& path)
{
    const std::string ext = lowerExtension(path);
    if (ext == "wav")
        return "wav";
    if (ext == "aif" || ext == "aiff")
        return "aiff";
    if (ext == "flac")
        return "flac";
    return {};
}

FLAudioWriter::FLAudioWriter() = default;
FLAudioWriter::~FLAudioWriter() = default;

bool FLAudioWriter::open(const std::string& path, std::uint32_t channels, std::uint32_t rate, Format format,
                         const std::string& container, std::string* error)
{
    // Releases any file still open without finishing it, and leaves the writer closed if a later
    // step fails.
    _impl.reset();
    const std::string kind = container.empty() ? containerForPath(path) : container;
    if (kind.empty())
        return fail(error, "writes .wav, .aif, .aiff and .flac files only");
    if (channels == 0 || channels > 8 || rate == 0 || rate > 768000)
        return fail(error, "unsupported channel count or rate");
    AVCodecID codecID = AV_CODEC_ID_NONE;
    AVSampleFormat sampleFormat = AV_SAMPLE_FMT_S16;
    // AIFF takes big-endian PCM and WAV little-endian; FLAC uses its one codec for both integer
    // formats.
    const bool big = kind == "aiff";
    switch (format) {
    case Format::S16:
        codecID = kind == "flac" ? AV_CODEC_ID_FLAC : big ? AV_CODEC_ID_PCM_S16BE : AV_CODEC_ID_PCM_S16LE;
        sampleFormat = AV_SAMPLE_FMT_S16;
        break;
    case Format::S24:
        codecID = kind == "flac" ? AV_CODEC_ID_FLAC : big ? AV_CODEC_ID_PCM_S24BE : AV_CODEC_ID_PCM_S24LE;
        sampleFormat = AV_SAMPLE_FMT_S32;
        break;
    case Format::F32:
        if (kind == "flac")
            return fail(error, "FLAC holds integer samples only: use s16 or s24");
        codecID = big ? AV_CODEC_ID_PCM_F32BE : AV_CODEC_ID_PCM_F32LE;
        sampleFormat = AV_SAMPLE_FMT_FLT;
        break;
    }
    // Must succeed before the first FFmpeg call below, including the one that words error codes.
    if (std::string why; !fl::ffmpeg::load(&why))
        return fail(error, "sound files cannot be written: " + why);
    auto impl = std::make_unique<Impl>();
    impl->sampleFormat = format;
    impl->channels = channels;
    if (avformat_alloc_output_context2(&impl->format, nullptr, kind.c_str(), path.c_str()) < 0 || !impl->format)
        return fail(error, "cannot make a " + kind + " file");
    const AVCodec* encoder = avcodec_find_encoder(codecID);
    if (!encoder)
        return fail(error, "no encoder for " + kind);
    impl->stream = avformat_new_stream(impl->format, nullptr);
    impl->codec = avcodec_alloc_context3(encoder);
    if (!impl->stream || !impl->codec)
        return fail(error, "out of memory");
    impl->codec->sample_fmt = sampleFormat;
    impl->codec->sample_rate = static_cast<int>(rate);
    av_channel_layout_default(&impl->codec->ch_layout, static_cast<int>(channels));
    impl->codec->time_base = AVRational{1, static_cast<int>(rate)};
    if (format == Format::S24)
        impl->codec->bits_per_raw_sample = 24;
    // Has to be set before the encoder is opened, as does every codec field above.
    if (impl->format->oformat->flags & AVFMT_GLOBALHEADER)
        impl->codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int r = avcodec_open2(impl->codec, encoder, nullptr);
    if (r < 0)
        return fail(error, "cannot open the encoder: " + averror(r));
    // Copied after opening, when the encoder has filled in its own parameters and header data.
    r = avcodec_parameters_from_context(impl->stream->codecpar, impl->codec);
    if (r < 0)
        return fail(error, averror(r));
    impl->stream->time_base = impl->codec->time_base;
    if (impl->codec->frame_size > 0 && !(encoder->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE))
        impl->frameSize = static_cast<std::uint32_t>(impl->codec->frame_size);
    impl->frame = av_frame_alloc();
    impl->packet = av_packet_alloc();
    if (!impl->frame || !impl->packet)
        return fail(error, "out of memory");
    impl->frame->format = sampleFormat;
    impl->frame->sample_rate = static_cast<int>(rate);
    av_channel_layout_copy(&impl->frame->ch_layout, &impl->codec->ch_layout);
    // The buffer's size follows from sample count, format and layout, so all three are set before
    // it is allocated.
    impl->frame->nb_samples = static_cast<int>(impl->frameSize);
    r = av_frame_get_buffer(impl->frame, 0);
    if (r < 0)
        return fail(error, averror(r));
    // The file is created only now, so a refused format or missing encoder leaves nothing on disk.
    r = avio_open(&impl->format->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (r < 0)
        return fail(error, "cannot create the file: " + averror(r));
    r = avformat_write_header(impl->format, nullptr);
    if (r < 0)
        return fail(error, "cannot write the header: " + averror(r));
    impl->headerWritten = true;
    // A set _impl therefore means the header is written, which is all write and close test for.
    _impl = std::move(impl);
    return true;
}

bool FLAudioWriter::write(const void* samples, std::uint32_t frames, std::string* error)
{
    if (!_impl)
        return fail(error, "not open");
    Impl& w = *_impl;
    // Bytes per sample in the caller's buffer: S24 arrives as 32-bit integers, so only S16 takes
    // 2.
    const std::size_t in = w.sampleFormat == Format::S16 ? 2 : 4;
    const auto* bytes = static_cast<const std::uint8_t*>(samples);
    std::uint32_t done = 0;
    while (done < frames) {
        // The encoder may still hold a reference to the frame just sent; this gives the frame its
        // own buffer, keeping samples already in it.
        if (av_frame_make_writable(w.frame) < 0)
            return fail(error, "out of memory");
        // With a frameSize of 4096, writing 5000 frames sends 4096 and leaves 904 pending; the
        // next call first fills the remaining 3192.
        const std::uint32_t n = std::min(frames - done, w.frameSize - w.pending);
        std::uint8_t* dest = w.frame->data[0] + std::size_t(w.pending) * w.channels * in;
        const std::uint8_t* src = bytes + std::size_t(done) * w.channels * in;
        if (w.sampleFormat == Format::S24) {
            // The encoders take 24-bit samples in the top bits of 32.
            const std::size_t count = std::size_t(n) * w.channels;
            for (std::size_t i = 0; i < count; ++i) {
                std::int32_t v;
                std::memcpy(&v, src + i * 4, 4);
                // Out-of-range values are held to the 24-bit limits so the shift cannot wrap them:
                // 9000000 becomes 8388607, then 2147483392. The shift is done unsigned because v
                // may be negative; -1 gives -256.
                v = std::clamp(v, -8388608, 8388607);
                const std::int32_t shifted = static_cast<std::int32_t>(static_cast<std::uint32_t>(v) << 8);
                std::memcpy(dest + i * 4, &shifted, 4);
            }
        } else {
            std::memcpy(dest, src, std::size_t(n) * w.channels * in);
        }
        w.pending += n;
        done += n;
        if (w.pending == w.frameSize && !w.sendFrame(error))
            return false;
    }
    return true;
}

bool FLAudioWriter::close(std::string* error)
{
    if (!_impl)
        return fail(error, "not open");
    Impl& w = *_impl;
    bool ok = true;
    // The only place a short frame is sent, so the frame keeps its full size for as long as write
    // is used.
    if (w.pending > 0)
        ok = w.sendFrame(error);
    if (ok) {
        // A null frame tells the encoder that input has ended; drain then collects what it held
        // back, which must reach the file before the trailer.
        const int r = avcodec_send_frame(w.codec, nullptr);
        ok = r >= 0 ? w.drain(error) : fail(error, averror(r));
    }
    if (ok) {
        const int r = av_write_trailer(w.format);
        if (r < 0)
            ok = fail(error, "cannot finish the file: " + averror(r));
    }
    if (w.format->pb) {
        // Closing runs even after an earlier failure, but its own error is reported only if
        // nothing failed before.
        if (avio_closep(&w.format->pb) < 0 && ok)
            ok = fail(error, "cannot close the file");
    }
    _impl.reset();
    return ok;
}
