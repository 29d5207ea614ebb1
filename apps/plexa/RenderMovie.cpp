/*
 * Checks the options of a movie run, renders the frames through the movie exporter, and turns the
 * outcome into reports and an exit code. checkMovieOptions needs no document and settles a codec;
 * renderMovie takes a codec in its options along with the frame range. The effect reports are
 * switched on before the export and taken frame by frame after it. The two lists this gives go to
 * reportFailedEffects and reportDroppedEffects, which regroup them by effect. The JSON result goes
 * to standard output, while the messages printed here go to standard error.
 */
#include "RenderMovie.h"

#include "Commands.h"
#include "ErrorText.h"
#include "MediaProblems.h"
#include "OutputFolder.h"
#include "RenderCacheBudget.h"
#include "RenderInterruption.h"
#include "RenderOutput.h"

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Effects/FxFilter/QVExtendaRenderReport.h>
#include <Talvex/Transcode/QVMovieExporter.h>
#include <Talvex/Transcode/QVShareMovieExporter.h>

#include <cmtime/CMTime.h>
#include <extenda/ADNAddonry.h>
#include <kernwell/KWBitmap.h>
#include <reelbase/RBQTMovieExporter.h>
#include <reelbase/RBRenderFormat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace plexa {

namespace {

// Prints the complaint with a pointer to the help and answers 2, so a check can report and leave
// in one return statement.
int movieUsageError(const std::string& message)
{
    std::fprintf(stderr, "plexa: render: %s\n", message.c_str());
    std::fprintf(stderr, "Try 'plexa render --help'.\n");
    return 2;
}

} // namespace

// A null output answers false before the path is looked at. The container lookup alone decides,
// which is why checkMovieOptions can dereference the same lookup without testing it again.
bool isMovieOutput(const char* output)
{
    return output && FLMovieWriter::containerForPath(output).has_value();
}

// The first check that fails is the only one reported. The codec is written before the later
// refusals, so it may have changed even when 2 is returned; for an output that is no movie it is
// left untouched.
int checkMovieOptions(const char* output, const char* codecName, bool chunk, bool skipExisting, bool node, bool view,
                      bool graph, FLMovieWriter::Codec& codec)
{
    // An output that names no movie passes with -1 unless --codec was given, since the checks
    // further down concern movies only.
    if (!isMovieOutput(output)) {
        if (codecName)
            return movieUsageError("--codec goes with a .mov or .mp4 movie");
        return -1;
    }
    const FLMovieWriter::Container container = *FLMovieWriter::containerForPath(output);
    // The default follows the container, and a --codec name replaces it below.
    codec = container == FLMovieWriter::Container::MOV ? FLMovieWriter::Codec::ProRes4444 : FLMovieWriter::Codec::H264;
    if (codecName) {
        const std::optional<FLMovieWriter::Codec> named = FLMovieWriter::codecForName(codecName);
        if (!named)
            return movieUsageError(std::string("--codec wants prores4444, prores422hq, prores422, h264 or png, not \"") +
                                   codecName + "\"");
        codec = *named;
    }
    // Tested once --codec has been applied, so it judges the codec that would really be used,
    // default or named.
    if (!FLMovieWriter::containerHolds(container, codec))
        return movieUsageError(std::string("an .mp4 movie holds H.264, not ") + FLMovieWriter::nameOfCodec(codec) +
                               " (use .mov)");
    // A '%' or '#' anywhere in the path is refused, folder names included, and so is the "%%" that
    // a still pattern accepts.
    if (std::strchr(output, '%') || std::strchr(output, '#'))
        return movieUsageError(std::string("\"") + output + "\" is one movie: its name takes no frame number");
    if (chunk)
        return movieUsageError("a movie is made whole: --chunk goes with numbered frames");
    if (skipExisting)
        return movieUsageError("a movie is made whole: --skip-existing goes with numbered frames");
    if (node || view || graph)
        return movieUsageError("--node, --view, --thumbnail and --graph go with pictures, not movies");
    return -1;
}

namespace {

/// Each effect named in `perFrame` with the frames that name it, in the
/// order of their first frame.
std::vector<std::pair<std::string, std::vector<long long>>> framesByEffect(
    const std::vector<std::pair<long long, std::vector<std::string>>>& perFrame)
{
    // A vector searched from the front, rather than a map, keeps the order of first appearance.
    // Frame 1 with {A} and frame 2 with {B, A} give A: 1, 2 and then B: 2. Frames with an empty
    // list add nothing, so an empty result means no effect was named at all.
    std::vector<std::pair<std::string, std::vector<long long>>> effects;
    for (const auto& [frame, names] : perFrame)
        for (const std::string& name : names) {
            auto it = std::find_if(effects.begin(), effects.end(), [&](const auto& d) { return d.first == name; });
            if (it == effects.end())
                it = effects.insert(effects.end(), {name, {}});
            it->second.push_back(frame);
        }
    return effects;
}

/// The first eight frames, then how many there are in all.
std::string shortFrameList(const std::vector<long long>& frames)
{
    // Frames 1 to 10 give "1, 2, 3, 4, 5, 6, 7, 8, ... (10 frames)"; exactly eight frames give the
    // plain list without a count.
    std::string list;
    for (std::size_t i = 0; i < frames.size() && i < 8; ++i)
        list += (i ? ", " : "") + std::to_string(frames[i]);
    if (frames.size() > 8)
        list += ", ... (" + std::to_string(frames.size()) + " frames)";
    return list;
}

} // namespace

// Callers may pass frames with empty effect lists, as renderMovie does: they form no group, so the
// answer is true only if some effect was named.
bool reportFailedEffects(const char* file, const std::vector<std::pair<long long, std::vector<std::string>>>& failed)
{
    const auto effects = framesByEffect(failed);
    for (const auto& [name, frames] : effects) {
        const char* plural = frames.size() == 1 ? "" : "s";
        std::fprintf(stderr,
                     "plexa: %s: effect \"%s\" failed to render in frame%s %s: its plug-in's failure picture is in "
                     "the frame%s\n",
                     file, name.c_str(), plural, shortFrameList(frames).c_str(), plural);
    }
    return !effects.empty();
}

// Groups and answers as reportFailedEffects does, with one line for each effect however many
// frames it is missing from.
bool reportDroppedEffects(const char* file, const std::vector<std::pair<long long, std::vector<std::string>>>& skipped)
{
    const auto dropped = framesByEffect(skipped);
    for (const auto& [name, frames] : dropped) {
        const std::string list = shortFrameList(frames);
        // A bundle refused at discovery whose manifest offers the effect
        // is named with the reason; otherwise the plug-in may be missing,
        // refused or turned off.
        if (const auto refused = ADNAddonry::sharedAddonry().refusedBundleOffering(name))
            std::fprintf(stderr,
                         "plexa: %s: effect \"%s\" left out of frame%s %s: its plug-in's bundle %s was refused: %s\n",
                         file, name.c_str(), frames.size() == 1 ? "" : "s", list.c_str(), refused->path.c_str(),
                         refused->reason.c_str());
        else
            std::fprintf(stderr,
                         "plexa: %s: effect \"%s\" left out of frame%s %s: its plug-in is missing, "
                         "refused or turned off (`plexa plugins` lists refused bundles and why)\n",
                         file, name.c_str(), frames.size() == 1 ? "" : "s", list.c_str());
    }
    return !dropped.empty();
}

// The output is checked before anything is rendered, and the reports are taken before the outcome
// is examined, so a cancelled or failed run still lists its media problems. The effect lists are
// printed only once a movie has been written. A document without a scene answers 3.
int renderMovie(const MovieOptions& o, QVDocument& document)
{
    QVScene* scene = document.getScene();
    if (!scene)
        return 3;
    const std::string& out = o.output;
    // A stop request from here on, the checks included, ends the run with
    // its report.
    RenderInterruption interruption;
    interruption.testPoint(o.first, RenderInterruption::Stage::checking);
    struct stat info{};
    // lstat looks at the name itself, so a symbolic link counts as existing even when its target
    // is gone. A folder is refused even with --overwrite.
    if (::lstat(out.c_str(), &info) == 0 && (!o.overwrite || S_ISDIR(info.st_mode))) {
        std::fprintf(stderr, "plexa: %s: %s\n", out.c_str(),
                     S_ISDIR(info.st_mode) ? "is a folder" : "exists (use --overwrite)");
        return 4;
    }
    if (!OutputFolder::prepareFor(out))
        return 4;
    // Comes after the refusals above, so a run that is turned away removes nothing.
    RenderOutput::removeStaleTemporaries({out}, true);

    RenderCacheBudget::applyTo(document, !o.technology.getIsCPU());
    // The counter rewrites its own line with a carriage return, which only makes sense on a
    // terminal.
    const bool progress = !o.quiet && ::isatty(STDERR_FILENO);
    QVMovieExporter exporter(document);
    // A stop request can reach the export by three ways: this test, the answer of the progress
    // callback, and the test given to the frame renderer below.
    exporter.setAbortTest(&RenderInterruption::abortTest);
    // Borrows progress and interruption by reference, so both must outlive the export. Answering
    // false asks the exporter to stop. The frame number takes done as counting from 1: with first
    // = 100, the third frame done is 100 + 3 - 1 = 102.
    exporter.setProgress([&](long long done, long long total) {
        if (progress)
            std::fprintf(stderr, "\rplexa: rendered frame %lld of %lld", done, total);
        interruption.testPoint(o.first + done - 1, RenderInterruption::Stage::written);
        return RenderInterruption::requested() == 0;
    });
    // The export a movie share of these frames asks for, rendered as the
    // options say: one road for `plexa render` and `plexa share`.
    RBQTMovieExporter::Request share;
    share.outputPath = out;
    share.format = RBRenderFormat::formatForCodecType(FLMovieWriter::fourCharCodeOf(o.codec));
    share.flags = o.noAudio ? RBQTMovieExporter::kFlagNoSound : 0u;
    share.startFrame = o.first;
    share.endFrame = o.last;
    std::string why;
    // A refusal comes back empty with its reason in why, and ends the run before any frame is
    // rendered.
    std::optional<QVMovieExportRequest> asked = QVShareMovieExporter::movieRequestFor(share, &why);
    if (!asked) {
        std::fprintf(stderr, "plexa: %s\n", why.c_str());
        return 4;
    }
    QVMovieExportRequest& request = *asked;
    // These are set on the finished request, so the options win over what movieRequestFor put
    // there. They must be in place before sceneFrameRenderer is given the request.
    request.technology = o.technology;
    request.scale = o.scale;
    request.quality = o.quality;
    QVMovieExporter::FrameRenderer frames =
        QVMovieExporter::sceneFrameRenderer(document, request, &RenderInterruption::abortTest);
    // A test asks frame K to fail (PLEXA_TEST_MOVIE_FAILING_FRAME=K).
    if (const char* failing = std::getenv("PLEXA_TEST_MOVIE_FAILING_FRAME")) {
        // atoll gives 0 for text that is no number, so such a value picks frame 0.
        const long long k = std::atoll(failing);
        // Copies the renderer it wraps: captured by reference, frames would name the wrapper
        // itself after the assignment, and the call would never end. A null bitmap with a reason
        // in why is how a frame reports failure.
        frames = [frames, k](long long frame, const CMTime& time, std::string* why) -> std::shared_ptr<KWBitmap> {
            if (frame == k) {
                *why = "failed on request (PLEXA_TEST_MOVIE_FAILING_FRAME)";
                return nullptr;
            }
            return frames(frame, time, why);
        };
    }
    exporter.setFrameRenderer(frames);
    // What each frame's effects did, to list the ones drawn without.
    QVExtendaRenderReport::setCollecting(true);
    // Lives to the end of the function, so it spans both the export and the taking of the media
    // problems below.
    const MediaProblemCollection mediaReport;
    const QVMovieExportResult result = exporter.exportMovie(request);
    std::vector<std::pair<long long, std::vector<std::string>>> skipped, failed;
    // Walks the whole range asked for, last frame included, even if the export stopped early. Each
    // frame is looked up by the span from its start to one frame duration later, and gets an entry
    // in both lists even when nothing went wrong.
    for (long long frame = o.first; frame <= o.last; ++frame) {
        const CMTime time = scene->getTimeForFrame(static_cast<double>(frame));
        const CMTime end = CMTimeAdd(time, scene->getFrameDuration());
        skipped.emplace_back(frame, QVExtendaRenderReport::take(time, end, QVExtendaRenderReport::kSkipped));
        failed.emplace_back(frame, QVExtendaRenderReport::take(time, end, QVExtendaRenderReport::kFailed));
    }
    QVExtendaRenderReport::setCollecting(false);
    // Ends the counter's line, so the reports below start on a fresh one.
    if (progress)
        std::fputc('\n', stderr);
    // The frames drawn without some of their media, and the sound mixed
    // without some: listed whether the movie was written or not.
    const std::vector<FrameMediaProblems> framesLacking = takeFramesMediaProblems(*scene, o.first, o.last);
    const std::vector<MediaProblem> soundLacking = QVMediaRenderReport::takeOutsideFrames();
    printFrameMediaProblems(framesLacking);
    printSoundProblems(soundLacking);
    // The signal is 0 when the exporter was cancelled without one; the message then says "a
    // request" and the exit code is 1.
    if (result.status == QVMovieExportResult::Status::cancelled) {
        const int signal = RenderInterruption::requested();
        std::fprintf(stderr, "plexa: render: stopped by %s: no movie written\n",
                     signal ? RenderInterruption::nameOf(signal) : "a request");
        return signal ? RenderInterruption::exitCodeFor(signal) : 1;
    }
    if (result.status == QVMovieExportResult::Status::failed) {
        // A failedFrame of 0 or more puts the blame on that frame and answers 1. A negative one is
        // treated as trouble with the output file, so the message names the file and the answer is
        // 4.
        if (result.failedFrame >= 0) {
            std::fprintf(stderr, "plexa: frame %lld: not rendered: %s; no movie written\n", result.failedFrame,
                         result.error.c_str());
            return 1;
        }
        std::fprintf(stderr, "plexa: %s: %s\n", out.c_str(), errorText(result.error, out).c_str());
        return 4;
    }
    // For example, 48 frames of 1001/24000 s last 2.002 seconds.
    const double seconds = double(result.frames) * CMTimeGetSeconds(result.frameDuration);
    // The rate as the movie keeps it: frames per second, a reduced fraction.
    const long long divisor = std::gcd(static_cast<long long>(result.frameDuration.value),
                                       static_cast<long long>(result.frameDuration.timescale));
    char rate[64];
    // The rate is the duration turned upside down: 1001/24000 prints "24000/1001", and 100/2400,
    // with divisor 100, prints "24/1".
    std::snprintf(rate, sizeof rate, "%lld/%lld", result.frameDuration.timescale / divisor,
                  static_cast<long long>(result.frameDuration.value) / divisor);
    // JSON is printed even with quiet, which silences the summary line and the counter but not the
    // problem reports.
    if (o.json) {
        std::printf("{\n  \"file\": %s,\n  \"codec\": %s,\n  \"width\": %d,\n  \"height\": %d,\n"
                    "  \"frames\": %lld,\n  \"rate\": %s,\n  \"duration\": %s,\n",
                    jsonText(out).c_str(), jsonText(FLMovieWriter::nameOfCodec(o.codec)).c_str(), result.width,
                    result.height, result.frames, jsonText(rate).c_str(), jsonExactNumber(seconds).c_str());
        // The "sound" key is written either way, as null when the movie has no sound channels.
        if (result.soundChannels)
            std::printf("  \"sound\": {\"samples\": %lld, \"rate\": %u, \"channels\": %u},\n",
                        static_cast<long long>(result.soundSamples), result.soundRate, result.soundChannels);
        else
            std::printf("  \"sound\": null,\n");
        std::printf("  \"mediaProblems\": %s\n}\n", problemMediaJSON(framesLacking, soundLacking).c_str());
    } else if (!o.quiet) {
        std::fprintf(stderr, "plexa: %s: %lld frames, %s, %s%s\n", out.c_str(), result.frames,
                     FLMovieWriter::nameOfCodec(o.codec), rate,
                     result.soundChannels ? ", with sound" : "");
    }
    // Both reports are called before their answers are combined: inside the || below, a failed
    // effect would keep the dropped ones from being listed.
    const bool effectsFailed = reportFailedEffects(o.file.c_str(), failed);
    const bool effectsDropped = reportDroppedEffects(o.file.c_str(), skipped);
    const bool mediaLacking = !framesLacking.empty() || !soundLacking.empty();
    // allowMissingMedia forgives missing media only; a failed or dropped effect still gives 1,
    // although the movie has been written.
    return effectsFailed || effectsDropped || (mediaLacking && !o.allowMissingMedia) ? 1 : 0;
}

} // namespace plexa
