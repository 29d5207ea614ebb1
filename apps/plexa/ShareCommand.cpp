// plexa share FILE --setting NAME -o OUT: the share manager's road without
// its panels. The project is written to a temporary project, described as a
// source, and its batch (the setting, the frames) runs on the background
// queue through the transcoding operation: image sequences render here, the
// sound goes through the offline mix, movies through the movie exporter.
// plexa share --list: the settings a share offers.

#include "CommandOptions.h"
#include "Commands.h"
#include "ErrorText.h"
#include "FrameSelection.h"
#include "HeadlessSession.h"
#include "MediaProblems.h"
#include "RenderCacheBudget.h"
#include "RenderFrame.h"
#include "RenderInterruption.h"
#include "RenderJobs.h"
#include "RenderOutput.h"
#include "ScratchPreferences.h"

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVExportSettings.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/Transcode/QVShareKit.h>
#include <Talvex/Transcode/QVShareManager.h>
#include <Talvex/Transcode/QVShareMovieExporter.h>
#include <Talvex/Transcode/QVTranscodingOperation.h>

#include <Vantrix/VxRenderingTechnology.h>

#include <cmtime/CMTime.h>
#include <cmtime/KWTimeRange.h>
#include <kernwell/KWBitDepth.h>
#include <kernwell/KWBitmap.h>
#include <reelbase/RBBackgroundTask.h>
#include <reelbase/RBQTMovieExporter.h>

#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace plexa {

namespace {

struct ShareArguments {
    const char* file = nullptr;
    const char* setting = nullptr;
    const char* output = nullptr;
    const char* frames = nullptr;
    bool list = false;
    bool json = false;
    bool overwrite = false;
};

CommandOptions shareOptions(ShareArguments& a)
{
    return CommandOptions(
               "share", {"FILE --setting NAME -o OUT [--frames A-B] [--overwrite] [--json]", "--list [--json]"},
               "Exports a project the way the Share commands do: the project is written to a\n"
               "temporary project, and the setting's export runs on the background queue.\n"
               "Movies and sound go to OUT (the setting's extension is added when missing);\n"
               "an image sequence writes OUT.NNNN.EXT, one file per frame.",
               "SIGTERM or SIGINT stops the export: the frame in flight is abandoned, nothing\n"
               "unfinished is left, and what was written is said on standard error.\n"
               "\n"
               "Frames drawn without some of their media (missing, empty or unreadable\n"
               "files) are listed as \"plexa: MEDIA: frames A-B: REASON\", sound mixed as\n"
               "silence for the same reasons as \"plexa: MEDIA: REASON (its sound mixed as\n"
               "silence)\" (with --json in \"mediaProblems\"); the export is kept.\n"
               "\n"
               "Exit codes: 0 exported; 1 the export failed, was cancelled or a frame did not\n"
               "render (nothing of it is left), or it lacked media (listed); 2 usage error; 3\n"
               "the project cannot be read; 4 an output exists; 130/143 stopped by\n"
               "SIGINT/SIGTERM.")
        .text("--setting", "NAME", "the export setting ('plexa share --list' names them)", a.setting)
        .text("-o|--output", "OUT", "where the export goes", a.output)
        .text("--frames", "A-B", "project frames A to B (default: the play range)", a.frames)
        .flag("--overwrite", "replace files that exist", a.overwrite)
        .flag("--json", "report the files written as JSON", a.json)
        .flag("--list", "list the settings: name, kind, codec, extension, sound", a.list)
        .operand("FILE", a.file, false);
}

/// The checks that need the whole command line, after the table read it.
int checkShareArguments(const CommandOptions& options, const ShareArguments& o)
{
    if (o.list) {
        if (o.file || o.setting || o.output || o.frames || o.overwrite)
            return options.usageError("--list takes no project, setting or output");
        return -1;
    }
    if (!o.file)
        return options.usageError("no project file given");
    if (!o.setting)
        return options.usageError("no setting given (--setting NAME; 'plexa share --list' names them)");
    if (!o.output)
        return options.usageError("no output given (-o OUT)");
    return -1;
}

int listSettings(bool json)
{
    const std::vector<QVShareSetting>& settings = QVShareSettings::all();
    if (json) {
        std::string out = "[";
        for (std::size_t i = 0; i < settings.size(); ++i) {
            const QVShareSetting& s = settings[i];
            out += std::string(i ? ", " : "") + "{\"name\": " + jsonText(s.name) +
                   ", \"kind\": " + jsonText(QVShareSetting::kindName(s.kind)) +
                   ", \"codec\": " + jsonText(s.videoCodecType) + ", \"extension\": " + jsonText(s.extension) +
                   ", \"sound\": " + (s.supportsAudio ? "true" : "false") + "}";
        }
        std::printf("%s]\n", out.c_str());
        return 0;
    }
    for (const QVShareSetting& s : settings)
        std::printf("%-18s %-14s %-5s .%-4s %s\n", s.name.c_str(), QVShareSetting::kindName(s.kind),
                    s.videoCodecType.empty() ? "-" : s.videoCodecType.c_str(), s.extension.c_str(),
                    s.supportsAudio ? "sound" : "no sound");
    return 0;
}

/// The one place that says how a sequence's frames are written: the still
/// writer `plexa render` writes files of the extension with, at the format's
/// default depth (8-bit PNG and TIFF, half OpenEXR); none for an extension
/// no still writer takes.
std::optional<RenderOutput::Encoding> stillFormatWritten(const std::string& extension)
{
    return RenderOutput::encodingFor("frame." + extension, std::nullopt, nullptr);
}

/// Runs the export work of the share on this (the main) thread: the
/// background task hands it over and waits, the main thread runs it.
class MainThreadWork {
public:
    /// Given to the transcoding operation: called on the task's thread.
    void run(const std::function<void()>& work)
    {
        std::unique_lock lock(_mutex);
        _work = &work;
        _changed.notify_all();
        _changed.wait(lock, [this] { return _work == nullptr; });
    }
    /// The main thread: runs what arrives until finish is called.
    void serve()
    {
        std::unique_lock lock(_mutex);
        for (;;) {
            _changed.wait(lock, [this] { return _work != nullptr || _finished; });
            if (_work) {
                const std::function<void()>* work = _work;
                lock.unlock();
                (*work)();
                lock.lock();
                _work = nullptr;
                _changed.notify_all();
                continue;
            }
            return;
        }
    }
    void finish()
    {
        std::lock_guard lock(_mutex);
        _finished = true;
        _changed.notify_all();
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    const std::function<void()>* _work = nullptr;
    bool _finished = false;
};

/// Image sequences of `plexa share`: the frames rendered as `plexa render`
/// renders them (the export's render parameters, the project's export
/// colour mode), each file written whole.
class CommandSequenceExporter final : public QVShareSequenceExporter {
public:
    RBQTMovieExporter::Outcome exportSequence(const Request& request, RBQTMovieExporter::Progress& progress) override
    {
        using Outcome = RBQTMovieExporter::Outcome;
        const std::optional<RenderOutput::Encoding> encoding = stillFormatWritten(request.target.setting.extension);
        if (!encoding)
            return Outcome::failed("\"" + request.target.setting.name + "\": no still format writes ." +
                                   request.target.setting.extension);
        QVDocument document(false);
        QVScene* scene = openProjectScene(request.asset.path().c_str(), document);
        if (!scene)
            return Outcome::failed(request.asset.path() + ": the temporary project cannot be read");
        QVShareMovieExporter::applyRenderSettings(request.target.userInfo, scene->getExportSettingsRef());
        // As `plexa render` renders frames for files of the format.
        VxRenderingTechnology technology = QVPreferenceManager::Instance()->getRenderingTechnology();
        technology.setIsCPU(QVShareMovieExporter::rendersOnProcessor());
        if (const int needed = RenderOutput::renderBitsFor(*encoding); needed > technology.getBitsPerChannel())
            technology.setBitDepth(needed == 16 ? KWBitDepth::k16Bit : KWBitDepth::k32Bit);
        RenderFrame renderer(document, technology, 1.0, std::nullopt);
        // A frame in flight stops while it draws once the share is given up.
        renderer.setAbortTest(QVTranscodingOperation::abortTest());
        QVExportSettings exportSettings;
        scene->getExportSettings(exportSettings);
        const unsigned colorMode = exportSettings.getColorMode();
        const std::int64_t count = request.endFrame - request.startFrame + 1;
        for (std::int64_t frame = request.startFrame; frame <= request.endFrame; ++frame) {
            if (progress.isCancelled())
                return Outcome::cancelled();
            std::string why;
            std::shared_ptr<KWBitmap> image = renderer.render(scene->getTimeForFrame(double(frame)), &why);
            // The frame in flight is abandoned, rendered or not.
            if (progress.isCancelled())
                return Outcome::cancelled();
            if (!image)
                return Outcome::failed("frame " + std::to_string(frame) + ": not rendered: " + why);
            try {
                const bool whole = RenderOutput::writeAtomically(
                    request.target.frameFile(frame), RenderOutput::encodeFrame(*image, colorMode, *encoding),
                    [&] { return !progress.isCancelled(); });
                if (!whole)
                    return Outcome::cancelled();
            } catch (const std::exception& error) {
                return Outcome::failed(request.target.frameFile(frame) + ": " + errorText(error, request.target.frameFile(frame)));
            }
            written.push_back(request.target.frameFile(frame));
            progress.setFraction(double(frame - request.startFrame + 1) / double(count));
        }
        return Outcome::finished();
    }

    std::vector<std::string> written;
};

/// The setting and frames asked for. -1 with `setting` set to go on, else
/// the exit code (reported); a setting no writer here takes is refused
/// before anything is opened.
int readShareSetting(const CommandOptions& options, const ShareArguments& o, const QVShareSetting*& setting,
                     std::optional<FrameSelection::Range>& range)
{
    setting = QVShareSettings::named(o.setting);
    if (!setting) {
        std::string names;
        for (const QVShareSetting& s : QVShareSettings::all())
            names += (names.empty() ? "\"" : ", \"") + s.name + "\"";
        return options.usageError(std::string("no setting \"") + o.setting + "\"; the settings are " + names);
    }
    std::string why;
    if (o.frames) {
        if (!(range = FrameSelection::parseRange(o.frames, &why)))
            return options.usageError(why);
        if (range->step != 1)
            return options.usageError("--frames wants A-B without a step");
    }
    if (setting->kind == QVShareSetting::Kind::imageSequence && !stillFormatWritten(setting->extension)) {
        std::fprintf(stderr, "plexa: share: \"%s\": no still format writes .%s\n", setting->name.c_str(),
                     setting->extension.c_str());
        return 1;
    }
    return -1;
}

/// The files the share writes: a sequence's frames, else one file. -1 to
/// go on, else 4 when one is a folder, exists (without --overwrite) or its
/// folder does not (reported). What a killed run left beside them is
/// removed.
int checkShareOutputs(const std::vector<std::string>& outputs, bool overwrite)
{
    for (const std::string& file : outputs) {
        std::error_code error;
        if (std::filesystem::is_directory(file, error)) {
            std::fprintf(stderr, "plexa: %s: is a folder\n", file.c_str());
            return 4;
        }
        if (!overwrite && std::filesystem::exists(file, error)) {
            std::fprintf(stderr, "plexa: %s: exists (use --overwrite)\n", file.c_str());
            return 4;
        }
    }
    const std::filesystem::path folder = std::filesystem::path(outputs.front()).parent_path();
    if (!folder.empty() && !std::filesystem::is_directory(folder)) {
        std::fprintf(stderr, "plexa: %s: no such folder\n", folder.string().c_str());
        return 4;
    }
    // What a killed run left beside these outputs (its private folder goes
    // when the export makes its own).
    RenderOutput::removeStaleTemporaries(outputs, true);
    return -1;
}

/// A started export run to its end: its work served on this thread until
/// its task and the queue are done. Answers the exit code (a stop, a
/// cancel or the transcoder's error reported).
int finishShareExport(QVShareManager& manager, MainThreadWork& mainThread, const CommandSequenceExporter& sequences,
                      const std::optional<QVShareNotice>& outcome, const QVShareSetting& setting,
                      const std::vector<std::string>& outputs)
{
    std::shared_ptr<RBBackgroundTask> task = manager.backgroundTask();
    std::thread watcher([&] {
        if (task)
            task->waitUntilFinished();
        RBBackgroundTaskQueue::sharedInstance().waitUntilAllTasksAreFinished();
        mainThread.finish();
    });
    mainThread.serve();
    watcher.join();
    const auto error = outcome ? outcome->userInfo.find(QVShareManager::kTranscodingErrorKey)
                               : rt::PropertyList::Dictionary::const_iterator();
    if (const int signal = RenderInterruption::requested()) {
        // What was written: the whole frames of a sequence; a movie or
        // a sound file only when it was complete before the stop.
        const std::size_t whole = setting.kind == QVShareSetting::Kind::imageSequence ? sequences.written.size()
                                  : outcome && error == outcome->userInfo.end()         ? outputs.size()
                                                                                         : 0;
        std::fprintf(stderr, "plexa: share: stopped by %s: %zu file%s written, %zu not written\n",
                     RenderInterruption::nameOf(signal), whole, whole == 1 ? "" : "s", outputs.size() - whole);
        return RenderInterruption::exitCodeFor(signal);
    }
    if (!outcome) {
        std::fprintf(stderr, "plexa: share: the export was cancelled\n");
        return 1;
    }
    if (error != outcome->userInfo.end()) {
        std::fprintf(stderr, "plexa: share: %s\n", error->second.string().c_str());
        return 1;
    }
    return 0;
}

/// The export's hooks of this command taken back.
void releaseShareHooks()
{
    QVShareManager::setNoticeObserver({});
    QVTranscodingOperation::setAbortTest(nullptr);
    QVTranscodingOperation::setWorkRunner({});
    QVShareSequenceExporter::setShared(nullptr);
    QVShareMovieExporter::setDocumentPreparer({});
    QVShareMovieExporter::setRendersOnProcessor(false);
}

/// What was written on standard output, as text or one JSON object.
void printShareReport(bool json, const QVShareSetting& setting, long long first, long long last,
                      const std::vector<std::string>& outputs, const std::vector<FrameMediaProblems>& framesLacking,
                      const std::vector<MediaProblem>& soundLacking)
{
    if (json) {
        std::string files;
        for (const std::string& file : outputs)
            files += (files.empty() ? "" : ", ") + jsonText(file);
        std::printf("{\"setting\": %s, \"kind\": %s, \"codec\": %s, \"extension\": %s, "
                    "\"frames\": {\"first\": %lld, \"last\": %lld}, \"files\": [%s], \"mediaProblems\": %s}\n",
                    jsonText(setting.name).c_str(), jsonText(QVShareSetting::kindName(setting.kind)).c_str(),
                    setting.videoCodecType.empty() ? "null" : jsonText(setting.videoCodecType).c_str(),
                    jsonText(setting.extension).c_str(), first, last, files.c_str(),
                    problemMediaJSON(framesLacking, soundLacking).c_str());
    } else {
        std::printf("%s: %zu file%s written (frames %lld-%lld)\n", setting.name.c_str(), outputs.size(),
                    outputs.size() == 1 ? "" : "s", first, last);
    }
}

} // namespace

void shareUsage()
{
    ShareArguments a;
    shareOptions(a).printUsage();
}

int shareCommand(int argc, char** argv)
{
    ShareArguments o;
    const CommandOptions options = shareOptions(o);
    if (const int code = options.parse(argc, argv); code >= 0)
        return code;
    if (const int code = checkShareArguments(options, o); code >= 0)
        return code;
    if (o.list)
        return listSettings(o.json);
    const QVShareSetting* setting = nullptr;
    std::optional<FrameSelection::Range> range;
    if (const int code = readShareSetting(options, o, setting, range); code >= 0)
        return code;

    HeadlessSession session(HeadlessSession::Application::headless);
    auto core = std::make_unique<QVDocument>(false);
    QVScene* scene = openProjectScene(o.file, *core);
    if (!scene)
        return 3;
    QVObjCDocument window(std::move(core));
    window.setFileURL(std::filesystem::absolute(o.file).lexically_normal().string());

    // The frames: the given ones, else the play range.
    long long first = 0, last = 0;
    if (range) {
        first = range->first;
        last = range->last;
    } else {
        const KWTimeRange& play = scene->getPlayRange();
        first = frameAt(*scene, play.start);
        last = frameAt(*scene, CMTimeAdd(play.start, play.duration)) - 1;
        if (last < first)
            last = first;
    }
    QVShareTarget target;
    target.setting = *setting;
    target.setExplicitDestinationURL(o.output);
    std::vector<std::string> outputs;
    if (setting->kind == QVShareSetting::Kind::imageSequence)
        for (long long frame = first; frame <= last; ++frame)
            outputs.push_back(target.frameFile(frame));
    else
        outputs.push_back(target.outputURL());
    if (const int refused = checkShareOutputs(outputs, o.overwrite); refused >= 0)
        return refused;

    // The export work runs here on the main thread; the background task
    // waits for it.
    MainThreadWork mainThread;
    // Movies size the caches as `plexa render` does for its movies, and
    // every share renders where `plexa render` renders by default (on the
    // processor where OpenGL is a software rasterizer), so that the two
    // write the same bytes.
    QVShareMovieExporter::setDocumentPreparer(
        [](QVDocument& document, bool gl) { RenderCacheBudget::applyTo(document, gl); });
    QVShareMovieExporter::setRendersOnProcessor(renderOnProcessor(false, false));
    CommandSequenceExporter sequences;
    QVShareSequenceExporter::setShared(&sequences);
    QVTranscodingOperation::setWorkRunner([&](const std::function<void()>& work) { mainThread.run(work); });
    std::optional<QVShareNotice> outcome;
    QVShareManager::setNoticeObserver([&](const QVShareNotice& notice) { outcome = notice; });

    // From here SIGTERM and SIGINT give the export up: the frame in flight
    // stops while it draws, and what is not whole (the export's temporary
    // project among it) is removed.
    RenderInterruption interruption;
    interruption.stopFileWrites();
    QVTranscodingOperation::setAbortTest(&RenderInterruption::abortTest);
    std::shared_ptr<QVShareManager> manager = QVShareManager::shareManagerWithDocument(&window);
    const CMTime inTime = scene->getTimeForFrame(double(first));
    const CMTime outTime = scene->getTimeForFrame(double(last));
    // What the export drew or mixed without: listed, exit status 1.
    const MediaProblemCollection mediaReport;
    int code = 0;
    const bool started = manager->exportSequence(o.output, *setting, inTime, outTime);
    if (!started && RenderInterruption::requested()) {
        // Stopped while the temporary project was written: nothing exported.
        std::fprintf(stderr, "plexa: share: stopped by %s: 0 files written, %zu not written\n",
                     RenderInterruption::nameOf(RenderInterruption::requested()), outputs.size());
        code = RenderInterruption::exitCodeFor(RenderInterruption::requested());
    } else if (!started) {
        std::fprintf(stderr, "plexa: share: %s: nothing was exported: the temporary project could not be written\n",
                     o.file);
        code = 1;
    } else {
        code = finishShareExport(*manager, mainThread, sequences, outcome, *setting, outputs);
    }
    const std::vector<FrameMediaProblems> framesLacking = takeFramesMediaProblems(*scene, first, last);
    const std::vector<MediaProblem> soundLacking = QVMediaRenderReport::takeOutsideFrames();
    printFrameMediaProblems(framesLacking);
    printSoundProblems(soundLacking);
    releaseShareHooks();
    if (code != 0)
        return code;
    printShareReport(o.json, *setting, first, last, outputs, framesLacking, soundLacking);
    return framesLacking.empty() && soundLacking.empty() ? 0 : 1;
}

} // namespace plexa
