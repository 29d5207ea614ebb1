// plexa play FILE --headless: plays a project through the real playback path
// without a window: the playback session's frame queue, clock, playback and
// footage schedulers and the display timer, ticking on a main loop of its
// own. Frames are rendered with the export's render parameters, as
// `plexa render` renders them, so saved frames are the same files.

#include "CommandOptions.h"
#include "Commands.h"
#include "ErrorText.h"
#include "FrameSelection.h"
#include "HeadlessSession.h"
#include "OutputFolder.h"
#include "PlaybackFigures.h"
#include "MediaProblems.h"
#include "RenderInterruption.h"
#include "RenderJobs.h"
#include "RenderOutput.h"
#include "RenderPattern.h"

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVExportSettings.h>
#include <Talvex/RenderEngine/QVCacheDisplayManager.h>
#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/RenderEngine/QVFillExportRenderParams.h>
#include <Talvex/RenderEngine/QVPlaybackSession.h>
#include <Talvex/RenderEngine/QVRamCacheManager.h>
#include <Talvex/RenderEngine/QVRamCacheProgressController.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderResult.h>

#include <Vantrix/VxRenderingTechnology.h>

#include <cmtime/CMTime.h>
#include <cmtime/KWTimeRange.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWImage.h>
#include <kernwell/KWImageAttributes.h>
#include <kernwell/KWPtr.h>
#include <kernwell/KWURL.h>
#include <pictora/RSNBRenderQueue.h>
#include <runtime/PollLoop.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace plexa {

namespace {

/// Frames kept for playback when the preference's cache is not asked for.
constexpr std::uint64_t kPlayImageCacheBytes = std::uint64_t(64) << 20;
/// How long the end of a run waits for the renders still under way.
constexpr double kSettleSeconds = 30.0;

struct PlayOptions {
    const char* file = nullptr;
    const char* frames = nullptr;
    const char* saveFrames = nullptr;
    bool headless = false;
    bool loop = false;
    double seconds = 0.0; // 0: no limit
    bool ramPreview = false;
    bool overwrite = false;
    bool cpu = false; // --cpu, or chosen where OpenGL is a software rasterizer
    bool gl = false;  // --gl
    bool quiet = false;
    bool json = false;
};

CommandOptions playOptions(PlayOptions& o)
{
    return CommandOptions("play", {"FILE --headless [options]"},
                          "Plays a project without a window, through the same playback path as the\n"
                          "viewer: frames are rendered ahead into a small queue and shown on a\n"
                          "display timer at the project's frame rate (the \"LimitFrameRate\"\n"
                          "preference, on by default). Reports, on the display timer's clock, the\n"
                          "frames shown and the seconds from the first to the last, the rate\n"
                          "achieved, the frames missed against the project's rate (those it asked\n"
                          "for in that time that were not shown) and the frames not rendered\n"
                          "(stepped over without a picture).",
                          "Without --loop the run ends after the last frame; with --loop at the end\n"
                          "of --seconds, or at SIGINT or SIGTERM (exit status 130 or 143).\n"
                          "Frames drawn without some of their media (missing, empty or unreadable\n"
                          "files) are listed as \"plexa: MEDIA: frames A-B: REASON\" (with --json in\n"
                          "\"mediaProblems\").\n"
                          "Exit status: 0 done; 1 some frames failed or lacked media (listed); 2\n"
                          "usage error; 3 the project is unreadable; 4 a file of --save-frames\n"
                          "exists or could not be written.")
        .flag("--headless", "required: play without a window", o.headless)
        .text("--frames", "A-B", "play frames A to B (inclusive); default the\nproject's play range", o.frames)
        .flag("--loop", "start again after the last frame", o.loop)
        .custom("--seconds", "S", "stop S seconds after the first frame is shown",
                [&o](const char* text) {
                    char* end = nullptr;
                    const double seconds = std::strtod(text, &end);
                    if (end == text || *end || !std::isfinite(seconds) || seconds <= 0.0 || seconds > 86400.0)
                        return std::string("a number above 0 and at most 86400");
                    o.seconds = seconds;
                    return std::string();
                })
        .flag("--ram-preview",
              "render the frames into the RAM cache first (a\nprogress line on standard error when it is a\n"
              "terminal), then play them from memory",
              o.ramPreview)
        .text("--save-frames", "PATTERN",
              "write the frames of the first pass as PNG files,\nnamed and written as 'plexa render -o PATTERN'\n"
              "names and writes them",
              o.saveFrames)
        .flag("--overwrite", "replace existing files of --save-frames", o.overwrite)
        .flag("--cpu", "render on the processor (the default where OpenGL\nis a software rasterizer)", o.cpu)
        .flag("--gl", "render with OpenGL (the default where OpenGL runs\non a graphics processor)", o.gl)
        .flag("-q|--quiet", "no progress line", o.quiet)
        .flag("--json", "report as one JSON object", o.json)
        .operand("FILE", o.file);
}

int readPlayOptions(int argc, char** argv, PlayOptions& o)
{
    const CommandOptions options = playOptions(o);
    if (const int status = options.parse(argc, argv); status >= 0)
        return status;
    if (!o.headless)
        return options.usageError("plays without a window only: give --headless (the window is 'plexa open')");
    if (o.cpu && o.gl)
        return options.usageError("--cpu and --gl choose one renderer each: give one");
    return -1;
}

/// The RAM preview's dialog without a window: a progress line on standard
/// error when it is a terminal, nothing otherwise.
class ProgressLine : public QVRamCacheProgressView {
public:
    explicit ProgressLine(bool show) : _show(show) {}
    ~ProgressLine() override
    {
        if (_shown)
            std::fputc('\n', stderr);
    }
    void setWindowTitle(const std::string&) override {}
    void setTitle(const std::string& text) override { _title = text; }
    void setFrameText(const std::string& text) override
    {
        std::lock_guard guard(_mutex);
        _frame = text;
        print();
    }
    void setProgress(double percent) override
    {
        std::lock_guard guard(_mutex);
        _percent = percent;
    }
    void setElapsedText(const std::string&) override {}
    void setRemainingText(const std::string& text, bool failed) override
    {
        std::lock_guard guard(_mutex);
        if (failed)
            _failure = text;
    }
    void setButtonTitle(const std::string&) override {}
    void setCloseWhenDone(bool) override {}
    void setPicture(const std::shared_ptr<KWBitmap>&) override {}
    int pictureWidth() const override { return 320; }
    int pictureHeight() const override { return 240; }

    std::string failure()
    {
        std::lock_guard guard(_mutex);
        return _failure;
    }

private:
    void print()
    {
        if (!_show)
            return;
        std::fprintf(stderr, "\rplexa: RAM preview: %s (%.0f %%)   ", _frame.c_str(), _percent);
        _shown = true;
    }

    bool _show;
    bool _shown = false;
    std::mutex _mutex;
    std::string _title;
    std::string _frame;
    std::string _failure;
    double _percent = 0.0;
};

/// The player as the cache display manager's canvas: the frames the RAM
/// preview cached stay locked in the image cache through it while playing.
class PlayerCanvas : public QVCacheDisplayCanvas {
public:
    using Filler = std::function<bool(QVRenderParams*, const CMTime&)>;
    PlayerCanvas(QVScene* scene, Filler filler) : _scene(scene), _filler(std::move(filler)) {}
    QVScene* getCacheDisplayScene() override { return _scene; }
    bool isPlaying() override { return playing; }
    bool getCacheDisplayRenderParams(QVRenderParams* params, const CMTime& time) override
    {
        return _filler(params, time);
    }
    bool playing = false;

private:
    QVScene* _scene;
    Filler _filler;
};

struct SavedFrame {
    long long frame = 0;
    std::string file;
    std::string error; // empty: written
};

/// A frame rate as people write it: "30", "29.97".
/// The frames a run plays, their times and the files --save-frames names.
struct PlayFrames {
    FrameSelection::Range range;
    long long count = 0;
    CMTime startTime = kCMTimeZero;
    CMTime lastTime = kCMTimeZero;
    std::map<long long, SavedFrame> saved;
};

/// --frames and --save-frames read. -1 to go on, else the exit code
/// (reported).
int readPlaySelection(const CommandOptions& options, const PlayOptions& o,
                      std::optional<FrameSelection::Range>& range, std::optional<RenderPattern>& pattern)
{
    std::string why;
    if (o.frames) {
        if (!(range = FrameSelection::parseRange(o.frames, &why)))
            return options.usageError(why);
        if (range->step != 1)
            return options.usageError("--frames wants A-B without a step: playback shows every frame");
    }
    if (o.saveFrames && !(pattern = RenderPattern::parse(o.saveFrames, &why)))
        return options.usageError(why);
    return -1;
}

/// The frames asked for, else the project's play range, become the play
/// range. -1 to go on, else the exit code (reported).
int choosePlayFrames(const CommandOptions& options, const PlayOptions& o, QVScene& scene,
                     const std::optional<FrameSelection::Range>& asked, const std::optional<RenderPattern>& pattern,
                     PlayFrames& frames)
{
    if (asked) {
        frames.range = *asked;
    } else {
        const KWTimeRange& play = scene.getPlayRange();
        FrameSelection::Range r;
        r.first = frameAt(scene, play.start);
        r.last = frameAt(scene, CMTimeAdd(play.start, play.duration)) - 1;
        if (r.last < r.first)
            r.last = r.first;
        frames.range = r;
    }
    const FrameSelection::Range& range = frames.range;
    frames.count = range.last - range.first + 1;
    if (pattern && !pattern->hasNumber() && frames.count > 1)
        return options.usageError(std::string("\"") + o.saveFrames + "\" has no frame number (%d), so it can name one frame, not " +
                          std::to_string(frames.count));
    // Playback loops inside the play range: the chosen frames become it
    // (in memory only; the project file is never written).
    frames.startTime = scene.getTimeForFrame(static_cast<double>(range.first));
    frames.lastTime = scene.getTimeForFrame(static_cast<double>(range.last));
    const CMTime endTime = scene.getTimeForFrame(static_cast<double>(range.last + 1));
    scene.setPlayRange(KWTimeRange(frames.startTime, CMTimeSubtract(endTime, frames.startTime)));
    return -1;
}

/// Every name of --save-frames first, as `plexa render` checks them: none
/// may exist (unless --overwrite) or be a folder; their folders are made
/// and an interrupted write's temporaries removed. 0 to go on, else 4
/// (reported).
int prepareSavedFrames(const RenderPattern& pattern, bool overwrite, PlayFrames& frames)
{
    bool refused = false;
    std::vector<std::string> names;
    for (long long f = frames.range.first; f <= frames.range.last; ++f) {
        SavedFrame s;
        s.frame = f;
        s.file = pattern.fileFor(f);
        struct stat info{};
        if (::lstat(s.file.c_str(), &info) == 0 && (!overwrite || S_ISDIR(info.st_mode))) {
            std::fprintf(stderr, "plexa: %s: %s\n", s.file.c_str(),
                         S_ISDIR(info.st_mode) ? "is a folder" : "exists (use --overwrite)");
            refused = true;
        }
        names.push_back(s.file);
        frames.saved.emplace(f, std::move(s));
    }
    if (refused)
        return 4;
    std::string lastFolder;
    for (const std::string& name : names) {
        const std::string folder = std::filesystem::path(name).parent_path().string();
        if (folder != lastFolder && !OutputFolder::prepareFor(name))
            return 4;
        lastFolder = folder;
    }
    for (const std::string& removed : RenderOutput::removeStaleTemporaries(names))
        std::fprintf(stderr, "plexa: %s: removed (the temporary file of an interrupted write)\n", removed.c_str());
    return 0;
}

/// How the frames render: the preferences' technology on the processor or
/// with OpenGL, and the export settings' colour mode for saved frames.
struct PlayRendering {
    VxRenderingTechnology technology;
    unsigned colorMode = 0;
};

/// The scene's render manager and the image cache made ready for playback.
PlayRendering preparePlayRendering(QVScene& scene, const PlayOptions& o)
{
    PlayRendering rendering{QVPreferenceManager::Instance()->getRenderingTechnology(), 0};
    rendering.technology.setIsCPU(o.cpu);
    QVExportSettings exportSettings;
    scene.getExportSettings(exportSettings);
    rendering.colorMode = exportSettings.getColorMode();
    if (!scene.getRenderManager())
        scene.setRenderManager(new QVRenderManager(&scene));
    if (o.ramPreview)
        QVCacheManager::Instance()->resizeImageCache();
    else
        QVCacheManager::Instance()->setImageCache(kPlayImageCacheBytes);
    return rendering;
}

/// One run of the player on the main loop installed: the RAM preview when
/// asked for, the playback with the frames it saves, and the report.
class HeadlessPlayer {
public:
    HeadlessPlayer(QVDocument& document, QVScene& scene, rt::PollLoop& loop, const PlayOptions& o,
                   PlayFrames& frames, const PlayRendering& rendering)
        : scene_(scene), loop_(loop), o_(o), frames_(frames), colorMode_(rendering.colorMode),
          progress_(!o.quiet && !o.json && ::isatty(STDERR_FILENO)),
          // The export's render parameters, as `plexa render` fills them.
          filler_([&document, scene = &scene, technology = rendering.technology](QVRenderParams* params,
                                                                                  const CMTime& time) {
              QVFillExportRenderParams(document, time, -1, false, 1.0f, 1.0f,
                                       depthCode(technology.getBitsPerChannel()), KWColorSpaceCache::sRGB(),
                                       scene->getWorkingColorSpace(), KWImageAttributes::kImageTypeBitmap,
                                       technology, 0, *params);
              return true;
          }),
          canvas_(&scene, filler_), displays_(&canvas_)
    {
    }

    /// The RAM preview: the frames are cached (and held) before playing.
    void ramPreview()
    {
        ProgressLine line(progress_);
        // The one manager, as the window's preview uses it.
        QVRamCacheManager& manager = QVRamCacheManager::sharedInstance();
        manager.setParamsFiller(filler_);
        manager.setProgressView(&line);
        manager.setJobSink({});
        const auto began = std::chrono::steady_clock::now();
        manager.renderScene(&scene_, &displays_, frames_.startTime, frames_.lastTime);
        previewSeconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        previewLast_ = frameAt(scene_, manager.getEndTime());
        previewFailed_ = manager.failed();
        manager.stopRamPreview();
        // Results still under way let the manager go on this loop.
        const auto settle = std::chrono::steady_clock::now();
        while (manager.answersPending() &&
               std::chrono::duration<double>(std::chrono::steady_clock::now() - settle).count() < kSettleSeconds)
            loop_.runFor(0.005);
        manager.setParamsFiller({});
        manager.setProgressView(nullptr);
        if (previewFailed_) {
            std::fprintf(stderr, "plexa: %s: RAM preview: %s\n", o_.file,
                         line.failure().empty() ? "a frame failed" : line.failure().c_str());
            exitCode_ = 1;
        }
        if (*previewLast_ < frames_.range.last)
            std::fprintf(stderr, "plexa: %s: RAM preview: the image cache holds frames %lld to %lld only\n", o_.file,
                         frames_.range.first, *previewLast_);
    }

    /// Plays until the last frame (without --loop), --seconds, a signal or a
    /// failed write, then lets what still renders go.
    void play()
    {
        player_ = KWPtr<QVPlaybackSession>(new QVPlaybackSession(&scene_, filler_));
        player_->setLooping(o_.loop);
        player_->setFrameShown([this](const QVRenderResult& frame) { frameShown(frame); });

        const double began = loop_.now();
        canvas_.playing = true;
        player_->start(frames_.startTime);
        for (;;) {
            if (loop_.runFor(0.02))
                break;
            if (RenderInterruption::requested())
                break;
            // Seconds of playback: from the first frame shown.
            if (o_.seconds > 0.0 && !showings_.empty() && loop_.now() - showings_.firstSeconds() >= o_.seconds)
                break;
        }
        playSeconds_ = loop_.now() - began;
        player_->stop();
        canvas_.playing = false;
        // What is still rendering is cancelled; its results let the session go
        // on this loop.
        if (QVRenderManager* manager = scene_.getRenderManager())
            manager->abort(true);
        const auto settle = std::chrono::steady_clock::now();
        while (player_.useCount() > 1 &&
               std::chrono::duration<double>(std::chrono::steady_clock::now() - settle).count() < kSettleSeconds)
            loop_.runFor(0.005);
        if (progress_)
            std::fputc('\n', stderr);
    }

    /// The frames not rendered, those that lacked media and a failed write
    /// on standard error, and the report on standard output. Answers the
    /// exit code.
    int report()
    {
        const double frameRate = scene_.getSettings().frameRate;
        const PlaybackFigures figures = showings_.figures(frameRate);
        for (const long long f : missed_)
            std::fprintf(stderr, "plexa: frame %lld: not rendered: the scene renderer failed\n", f);
        // The frames drawn without some of their media.
        const std::vector<FrameMediaProblems> framesLacking =
            takeFramesMediaProblems(scene_, frames_.range.first, frames_.range.last);
        printFrameMediaProblems(framesLacking);
        if (!writeError_.empty()) {
            std::fprintf(stderr, "plexa: %s\n", writeError_.c_str());
            exitCode_ = 4;
        } else if ((!missed_.empty() || !framesLacking.empty()) && exitCode_ == 0) {
            exitCode_ = 1;
        }
        const int interruptedBy = RenderInterruption::requested();
        if (o_.json)
            printJSON(figures, framesLacking, interruptedBy);
        else
            std::printf("%s\n", figures.summary(frameRate).c_str());
        if (interruptedBy && exitCode_ == 0)
            return RenderInterruption::exitCodeFor(interruptedBy);
        return exitCode_;
    }

private:
    /// Each frame the display shows: counted on the display timer's clock,
    /// and in the first pass saved when --save-frames names it.
    void frameShown(const QVRenderResult& frame)
    {
        showings_.add({loop_.now(), frame.image != nullptr});
        const bool inFirstPass = !passDone_ && frame.time.epoch == 0;
        const long long number = frameAt(scene_, CMTimeMake(frame.time.value, frame.time.timescale));
        if (!frame.image)
            missed_.push_back(number);
        if (inFirstPass) {
            ++firstPass_;
            auto it = frames_.saved.find(number);
            if (it != frames_.saved.end() && writeError_.empty())
                saveFrame(frame, it->second);
            if (progress_)
                std::fprintf(stderr, "\rplexa: playing frame %lld (%zu of %lld)   ", number, firstPass_,
                             frames_.count);
            if (firstPass_ >= static_cast<std::size_t>(frames_.count))
                passDone_ = true;
        }
        if ((passDone_ && !o_.loop) || !writeError_.empty())
            loop_.stop();
    }

    /// The shown frame written to its file, as `plexa render` writes it.
    void saveFrame(const QVRenderResult& frame, SavedFrame& saved)
    {
        if (!frame.image) {
            saved.error = "not rendered";
        } else if (std::shared_ptr<KWBitmap> bitmap = frame.image->toBitmap()) {
            try {
                RenderOutput::writeAtomically(saved.file, RenderOutput::encodeFrame(*bitmap, colorMode_));
            } catch (const std::exception& error) {
                saved.error = errorText(error);
                writeError_ = saved.file + ": " + errorText(error, saved.file);
            }
        } else {
            saved.error = "the scene renderer gave no bitmap";
        }
    }

    void printJSON(const PlaybackFigures& figures, const std::vector<FrameMediaProblems>& framesLacking,
                   int interruptedBy) const
    {
        const FrameSelection::Range& range = frames_.range;
        std::printf("{\n  \"file\": %s,\n  \"renderer\": \"%s\",\n  \"first\": %lld,\n  \"last\": %lld,\n  \"loop\": %s,\n",
                    jsonText(o_.file).c_str(), rendererName(o_.cpu), range.first, range.last, o_.loop ? "true" : "false");
        std::printf("  \"limitFrameRate\": %s,\n  \"frameRate\": %s,\n",
                    QVPreferenceManager::Instance()->getLimitFrameRate() ? "true" : "false",
                    jsonExactNumber(scene_.getSettings().frameRate).c_str());
        // "missed" keeps its first meaning, the frames stepped over without
        // a picture (also "notRendered"); "missedAgainstRate" counts the
        // frames the project's rate asked for that were not shown in time.
        std::printf("  \"shown\": %llu,\n  \"missed\": %llu,\n  \"notRendered\": %llu,\n"
                    "  \"missedAgainstRate\": %llu,\n  \"seconds\": %.6f,\n  \"span\": %.6f,\n  \"rate\": %.6f,\n",
                    static_cast<unsigned long long>(figures.shown),
                    static_cast<unsigned long long>(figures.notRendered),
                    static_cast<unsigned long long>(figures.notRendered),
                    static_cast<unsigned long long>(figures.missed), playSeconds_, figures.span, figures.rate);
        if (o_.ramPreview)
            std::printf("  \"ramPreview\": {\"last\": %lld, \"seconds\": %.6f, \"failed\": %s},\n", *previewLast_,
                        previewSeconds_, previewFailed_ ? "true" : "false");
        else
            std::printf("  \"ramPreview\": null,\n");
        std::printf("  \"interrupted\": %s,\n",
                    interruptedBy ? jsonText(RenderInterruption::nameOf(interruptedBy)).c_str() : "null");
        std::printf("  \"missedFrames\": [");
        for (std::size_t i = 0; i < missed_.size(); ++i)
            std::printf("%s{\"frame\": %lld, \"time\": %s}", i ? ", " : "", missed_[i],
                        jsonTime(scene_.getTimeForFrame(static_cast<double>(missed_[i]))).c_str());
        std::printf("],\n  \"saved\": [");
        bool first = true;
        for (const auto& [frame, s] : frames_.saved) {
            if (!s.error.empty() || frame >= range.first + static_cast<long long>(firstPass_))
                continue;
            std::printf("%s\n    {\"frame\": %lld, \"file\": %s}", first ? "" : ",", frame, jsonText(s.file).c_str());
            first = false;
        }
        std::printf("%s],\n  \"mediaProblems\": %s\n}\n", first ? "" : "\n  ", problemMediaJSON(framesLacking).c_str());
    }

    QVScene& scene_;
    rt::PollLoop& loop_;
    const PlayOptions& o_;
    PlayFrames& frames_;
    const unsigned colorMode_;
    RenderInterruption interruption_;
    const MediaProblemCollection mediaReport_;
    const bool progress_;
    const PlayerCanvas::Filler filler_;
    int exitCode_ = 0;
    std::optional<long long> previewLast_;
    double previewSeconds_ = 0.0;
    bool previewFailed_ = false;
    PlayerCanvas canvas_;
    QVCacheDisplayManager displays_;
    KWPtr<QVPlaybackSession> player_;
    std::size_t firstPass_ = 0;
    bool passDone_ = false;
    std::vector<long long> missed_;
    std::string writeError_;
    // Every showing on the display timer's own clock, the main loop's: the
    // figures reported are worked out from these alone.
    PlaybackTally showings_;
    double playSeconds_ = 0.0;
};

} // namespace

void playUsage()
{
    PlayOptions o;
    playOptions(o).printUsage();
}

int playCommand(int argc, char** argv)
{
    PlayOptions o;
    if (const int code = readPlayOptions(argc, argv, o); code >= 0)
        return code;
    const CommandOptions options = playOptions(o);
    std::optional<FrameSelection::Range> asked;
    std::optional<RenderPattern> pattern;
    if (const int code = readPlaySelection(options, o, asked, pattern); code >= 0)
        return code;

    HeadlessSession session(HeadlessSession::Application::headless);
    o.cpu = renderOnProcessor(o.cpu, o.gl);
    QVDocument document(false);
    QVScene* scene = openProjectScene(o.file, document);
    if (!scene)
        return 3;
    PlayFrames frames;
    if (const int code = choosePlayFrames(options, o, *scene, asked, pattern, frames); code >= 0)
        return code;
    if (pattern)
        if (const int refused = prepareSavedFrames(*pattern, o.overwrite, frames))
            return refused;
    const PlayRendering rendering = preparePlayRendering(*scene, o);

    rt::PollLoop loop;
    rt::MainLoop::install(&loop);
    HeadlessPlayer player(document, *scene, loop, o, frames, rendering);
    if (o.ramPreview)
        player.ramPreview();
    player.play();
    const int exitCode = player.report();
    rt::MainLoop::install(nullptr);
    return exitCode;
}

} // namespace plexa
