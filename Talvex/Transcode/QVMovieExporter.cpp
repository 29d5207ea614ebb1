/*
 * Turns a document's frames and sound into one movie. exportMovie() takes one bitmap at a time
 * from a frame renderer, gives it to FLMovieWriter, then mixes and writes the sound up to the
 * start of the next frame. The writer opens only when the first bitmap exists, since the picture's
 * size comes from it, and the movie counts as done only once close() succeeds. The document and
 * callbacks sit in State; the document is not owned and must outlive both the exporter and the
 * renderers made by sceneFrameRenderer().
 */
#include <Talvex/Transcode/QVMovieExporter.h>

#include <Talvex/Audio/QVAudioMixer.h>
#include <Talvex/CompositorObject/QVAudioMasterTrack.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVExportSettings.h>
#include <Talvex/RenderEngine/GLRenderer.h>
#include <Talvex/RenderEngine/QVFillExportRenderParams.h>
#include <Talvex/RenderEngine/QVProcessControl.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <kernwell/KWAudioBuffer.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorGamut.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWImage.h>
#include <kernwell/KWImageAttributes.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

namespace {

/// Sample frames mixed per step.
constexpr std::uint32_t kMixFrames = 4096;

/// The host render depth of bits per channel.
int depthCode(int bitsPerChannel)
{
    // Depths other than 8 and 16 share the last code: 32 gives 2.
    return bitsPerChannel == 8 ? 0 : bitsPerChannel == 16 ? 1 : 2;
}

} // namespace

struct QVMovieExporter::State {
    QVDocument* document = nullptr;
    // Empty means that exportMovie() builds the default renderer for each export.
    FrameRenderer renderer;
    Progress progress;
    int (*abortTest)() = nullptr;
};

QVMovieExporter::QVMovieExporter(QVDocument& document) : _state(std::make_unique<State>())
{
    _state->document = &document;
}

// Defaulted here, not in the header, because the unique_ptr can delete State only where State is a
// complete type.
QVMovieExporter::~QVMovieExporter() = default;

void QVMovieExporter::setFrameRenderer(FrameRenderer renderer)
{
    _state->renderer = std::move(renderer);
}

void QVMovieExporter::setProgress(Progress progress)
{
    _state->progress = std::move(progress);
}

void QVMovieExporter::setAbortTest(int (*test)())
{
    // The default renderer keeps the test it was given when the export began, while the check
    // between frames reads this field afresh.
    _state->abortTest = test;
}

KWColorSpaceHandle QVMovieExporter::outputColorSpace(const QVScene& scene)
{
    QVExportSettings settings;
    scene.getExportSettings(settings);
    switch (settings.getColorSpace()) {
    case 1: return KWColorSpaceCache::rec2020();
    case 2: return KWColorSpaceCache::sRGB();
    case 3: {
        const KWColorSpaceHandle space = KWGetGamutColorSpace(scene.getSanitizedViewGamut());
        // A gamut without a colour space of its own falls back to Rec. 709, so the encoder is not
        // handed a null space.
        return space.isNull() ? KWColorSpaceCache::rec709() : space;
    }
    default: return KWColorSpaceCache::rec709();
    }
}

bool QVMovieExporter::hasSound(QVScene& scene)
{
    return QVAudioMasterTrack::findInScene(&scene) != nullptr;
}

std::int64_t QVMovieExporter::sampleOfFrame(long long frame, const CMTime& frameDuration, double rate)
{
    // Counted from frame 0 rather than by adding rounded frame lengths, so rounding errors do not
    // pile up. With frames of 1001/30000 s at 48000 Hz, frames 1, 2 and 3 start at 1601.6, 3203.2
    // and 4804.8, giving 1602, 3203 and 4805: the frames hold 1602, 1601 and 1602 samples in turn.
    const double start = double(frame) * CMTimeGetSeconds(frameDuration);
    return static_cast<std::int64_t>(std::llround(start * rate));
}

QVMovieExporter::FrameRenderer QVMovieExporter::sceneFrameRenderer(QVDocument& document,
                                                                   const QVMovieExportRequest& request,
                                                                   int (*abortTest)())
{
    // Shared because a std::function must be copyable; copies of the returned function use this
    // same renderer for their frames.
    auto renderer = std::make_shared<GLRenderer>();
    const VxRenderingTechnology technology = request.technology;
    const float scale = static_cast<float>(request.scale);
    const int quality = request.quality.value_or(-1);
    // The request's values are captured by copy, so the request may go away before the function
    // runs; the document is captured by reference and may not. The frame number is ignored: the
    // time alone picks the picture.
    return [&document, renderer, technology, scale, quality, abortTest](long long, const CMTime& time,
                                                                         std::string* why) -> std::shared_ptr<KWBitmap> {
        QVScene* scene = document.getScene();
        if (!scene) {
            *why = "the project has no scene";
            return nullptr;
        }
        // The frames the movie's stream takes as they are: for a Rec. 709
        // movie the sRGB of the stills, whose display-referred values it
        // carries.
        QVRenderParams params;
        QVFillExportRenderParams(document, time, quality, false, scale, scale,
                                 depthCode(technology.getBitsPerChannel()),
                                 FLMovieWriter::frameSpaceOf(outputColorSpace(*scene)),
                                 scene->getWorkingColorSpace(), KWImageAttributes::kImageTypeBitmap, technology, 0,
                                 params);
        QVProcessControl control;
        control.setProgressHandler(abortTest);
        params.setProcessControl(&control);
        const std::int64_t code = renderer->render(scene, params);
        // Detached before control goes out of scope: params is declared first and so destroyed
        // last, and would otherwise be left holding a dangling pointer.
        params.setProcessControl(nullptr);
        if (code != GLRenderer::kSucceeded) {
            *why = code == GLRenderer::kAborted ? "the render was aborted" : "the scene renderer failed";
            return nullptr;
        }
        const std::shared_ptr<KWImage> image = params.getRenderedImage();
        std::shared_ptr<KWBitmap> bitmap = image ? image->toBitmap() : nullptr;
        if (!bitmap)
            *why = image ? "the scene renderer gave no bitmap" : "the scene renderer gave no image";
        return bitmap;
    };
}

QVMovieExportResult QVMovieExporter::exportMovie(const QVMovieExportRequest& request)
{
    // The status starts as failed, so the early returns below only have to fill in the error.
    QVMovieExportResult result;
    QVDocument& document = *_state->document;
    QVScene* scene = document.getScene();
    if (!scene) {
        result.error = "the project has no scene";
        return result;
    }
    // Equal first and last frames pass and make a movie of one frame.
    if (request.lastFrame < request.firstFrame || request.firstFrame < 0) {
        result.error = "no frames to export";
        return result;
    }
    const QVSceneSettings& sceneSettings = scene->getSettings();
    const CMTime frameDuration = scene->getFrameDuration();
    result.frameDuration = frameDuration;
    if (!(frameDuration.value > 0 && frameDuration.timescale > 0)) {
        result.error = "the project's frame duration is not positive";
        return result;
    }
    QVExportSettings exportSettings;
    scene->getExportSettings(exportSettings);
    const KWColorSpaceHandle outputSpace = outputColorSpace(*scene);

    FrameRenderer render = _state->renderer ? _state->renderer
                                            : sceneFrameRenderer(document, request, _state->abortTest);

    // The sound: the master track's mix of the frames' span.
    QVAudioMasterTrack* master = request.noSound ? nullptr : QVAudioMasterTrack::findInScene(scene);
    const double rate = sceneSettings.audioSampleRate;
    std::unique_ptr<QVAudioMixer> mixer;
    std::uint32_t channels = 0;
    std::int64_t firstSample = 0;
    if (master) {
        // Written as a negated range so that NaN is refused too. The rate must be whole because it
        // is stored as an integer below: 44100.5 would lose its fraction there.
        if (!(rate >= 8000.0 && rate <= 192000.0) || rate != std::floor(rate)) {
            result.error = "the project's sample rate is not one a movie holds";
            return result;
        }
        // Six channels stay six; any other count, mono included, is mixed as stereo.
        channels = sceneSettings.audioChannels == 6 ? 6u : 2u;
        mixer = std::make_unique<QVAudioMixer>(scene, rate);
        mixer->setLive(false);
        mixer->createMixerTracks(nullptr, QVAudioMixer::kPlayTimeline, channels);
        // Sample positions are the project's, not the movie's: starting at frame 30 with 1/25 s
        // frames at 48000 Hz, the first one is 57600.
        firstSample = sampleOfFrame(request.firstFrame, frameDuration, rate);
        result.soundRate = static_cast<std::uint32_t>(rate);
        result.soundChannels = channels;
    }
    // The next sample to mix; those from firstSample up to it are already written. Without sound
    // it stays 0.
    std::int64_t mixedTo = firstSample;

    FLMovieWriter writer;
    // Both ends count: frames 10 to 19 make 10.
    const long long total = request.lastFrame - request.firstFrame + 1;
    for (long long frame = request.firstFrame; frame <= request.lastFrame; ++frame) {
        std::string why;
        std::shared_ptr<KWBitmap> bitmap;
        // A renderer that throws a std::exception is treated like one that returns null: the
        // bitmap stays empty and the message becomes the reason.
        try {
            bitmap = render(frame, scene->getTimeForFrame(static_cast<double>(frame)), &why);
        } catch (const std::exception& error) {
            why = error.what();
        }
        // Tested before the bitmap, because an aborted render also returns null and would
        // otherwise be reported as a failed frame.
        if (_state->abortTest && _state->abortTest()) {
            writer.abandon();
            result.status = QVMovieExportResult::Status::cancelled;
            return result;
        }
        if (!bitmap) {
            writer.abandon();
            result.failedFrame = frame;
            result.error = why.empty() ? "nothing was rendered" : why;
            return result;
        }
        // The size is read from the bitmap itself, so it already includes the request's scale or
        // whatever size a custom renderer chose.
        if (frame == request.firstFrame) {
            FLMovieWriter::Settings settings;
            settings.codec = request.codec;
            settings.width = bitmap->getWidth();
            settings.height = bitmap->getHeight();
            settings.frameDurationValue = frameDuration.value;
            settings.frameDurationScale = frameDuration.timescale;
            settings.colorSpace = outputSpace;
            // Colour mode 0 is the only one written without alpha.
            settings.alpha = exportSettings.getColorMode() != 0;
            // Matches the row order FrameRenderer promises; a custom renderer that delivers the
            // top row first would give an upside-down movie.
            settings.bottomRowFirst = true;
            // PNG movies hold what `plexa render` writes in PNG files.
            settings.pngBits = 8;
            settings.audioChannels = channels;
            // A silent movie has a soundRate of 0, so the writer gets 48000 together with 0
            // channels.
            settings.audioRate = result.soundRate ? result.soundRate : 48000;
            // Narrowed to a signed 32-bit number before it is widened, so the bits 0xFFFFFFFF
            // count as -1 and not 4294967295. The first frame is then added: a start of 100 and a
            // first frame of 24 give 124.
            settings.timecodeStart = static_cast<std::int64_t>(static_cast<std::int32_t>(sceneSettings.startTimecode)) +
                                     request.firstFrame;
            settings.dropFrame = sceneSettings.ntsc;
            if (!writer.open(request.path, settings, &why)) {
                result.error = why;
                return result;
            }
            result.width = settings.width;
            result.height = settings.height;
        }
        if (!writer.writeFrame(*bitmap, &why)) {
            writer.abandon();
            result.error = why;
            return result;
        }
        if (mixer) {
            // The sound follows its picture frame by frame. A frame of 1/25 s at 48000 Hz needs
            // 1920 samples, a single block; a frame of one second needs 48000, which is eleven
            // blocks of 4096 and one of 2944.
            const std::int64_t until = sampleOfFrame(frame + 1, frameDuration, rate);
            while (mixedTo < until) {
                const auto n = static_cast<std::uint32_t>(std::min<std::int64_t>(kMixFrames, until - mixedTo));
                // master cannot be null here, since the mixer is made only when a master track was
                // found.
                std::shared_ptr<KWAudioBuffer> block =
                    master->getSampleData(static_cast<std::uint64_t>(mixedTo), n, channels, rate, 4, mixer.get(), false);
                const float* samples = block ? block->getSamples() : nullptr;
                if (!samples) {
                    writer.abandon();
                    result.error = "mixing failed at sample " + std::to_string(mixedTo);
                    return result;
                }
                if (!writer.writeAudio(samples, n, &why)) {
                    writer.abandon();
                    result.error = why;
                    return result;
                }
                mixedTo += n;
            }
        }
        // Counted before the callback, so the first call reports 1. Cancelling on the last frame
        // still discards the movie, because the writer is not closed yet.
        ++result.frames;
        if (_state->progress && !_state->progress(result.frames, total)) {
            writer.abandon();
            result.status = QVMovieExportResult::Status::cancelled;
            return result;
        }
    }
    std::string why;
    if (!writer.close(&why)) {
        result.error = why;
        return result;
    }
    // The difference removes the project offset, leaving the length of the movie's own sound.
    result.soundSamples = mixedTo - firstSample;
    result.status = QVMovieExportResult::Status::done;
    return result;
}
