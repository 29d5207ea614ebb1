/*
 * Turns a share request into a movie file. Codec, container and asset are checked before the
 * project is opened, so a request that cannot work ends without a load. The project then goes into
 * a document local to the call, the request's dictionary is laid over the scene's export settings,
 * an optional preparer sees the document, and QVMovieExporter renders. The preparer and the
 * processor choice are process-wide, and each export reads them once, so a later change reaches
 * the next export and not the running one.
 */
#include <Talvex/Transcode/QVShareMovieExporter.h>

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVExportSettings.h>
#include <Talvex/Transcode/QVShareController.h>
#include <Talvex/Transcode/QVTranscodingOperation.h>

#include <kernwell/KWURL.h>
#include <reelbase/RBRenderFormat.h>

#include <exception>
#include <atomic>
#include <mutex>

namespace {

// Guards gPreparer, which one thread may replace while an export on another copies it.
std::mutex gPreparerMutex;
QVShareMovieExporter::DocumentPreparer gPreparer;
std::atomic<bool> gOnProcessor{false};

// Null stands for both an absent key and a value of another type. The pointer leads into the
// dictionary, so it holds only while that entry lives.
const rt::PropertyList* numberAt(const rt::PropertyList::Dictionary& d, const char* key)
{
    const auto it = d.find(key);
    return it != d.end() && it->second.isNumber() ? &it->second : nullptr;
}

// A negative number is skipped like an absent key; cast to unsigned, -1 would become 4294967295
// and reach the setter as a mode.
template <class Set>
void takeUnsigned(const rt::PropertyList::Dictionary& d, const char* key, Set set)
{
    if (const rt::PropertyList* value = numberAt(d, key); value && value->integerValue() >= 0)
        set(static_cast<std::uint32_t>(value->integerValue()));
}

template <class Set>
void takeBool(const rt::PropertyList::Dictionary& d, const char* key, Set set)
{
    const auto it = d.find(key);
    if (it == d.end())
        return;
    // A number serves as a switch too: 0 turns it off, 2 turns it on. Any other type leaves the
    // setting alone.
    if (it->second.isBool())
        set(it->second.boolValue());
    else if (it->second.isNumber())
        set(it->second.integerValue() != 0);
}

} // namespace

QVShareMovieExporter& QVShareMovieExporter::instance()
{
    static QVShareMovieExporter exporter;
    return exporter;
}

void QVShareMovieExporter::installShared()
{
    // The registered pointer leads to a function-local static, so no caller has to keep the
    // exporter alive.
    RBQTMovieExporter::setShared(&instance());
}

void QVShareMovieExporter::setDocumentPreparer(DocumentPreparer preparer)
{
    std::lock_guard lock(gPreparerMutex);
    gPreparer = std::move(preparer);
}

void QVShareMovieExporter::setRendersOnProcessor(bool onProcessor)
{
    gOnProcessor = onProcessor;
}

bool QVShareMovieExporter::rendersOnProcessor()
{
    return gOnProcessor;
}

std::optional<FLMovieWriter::Codec> QVShareMovieExporter::codecOf(const RBRenderFormat* format)
{
    if (!format)
        return std::nullopt;
    return FLMovieWriter::codecForName(format->codecName());
}

void QVShareMovieExporter::applyRenderSettings(const rt::PropertyList::Dictionary& d, QVExportSettings& s)
{
    takeUnsigned(d, QVResolutionModeKey, [&](std::uint32_t v) { s.setResolutionMode(v); });
    takeUnsigned(d, QVColorModeKey, [&](std::uint32_t v) { s.setColorMode(v); });
    takeUnsigned(d, QVColorSpaceKey, [&](std::uint32_t v) { s.setColorSpace(v); });
    // A quality level also sets the text quality and the switches; the
    // dictionary's own values of those follow and hold.
    if (const rt::PropertyList* quality = numberAt(d, QVRenderQualityModeKey))
        if (static_cast<QVExportQuality>(quality->integerValue()) != s.getRenderQuality())
            s.setRenderQuality(static_cast<QVExportQuality>(quality->integerValue()));
    // Unlike the modes read through takeUnsigned, this value is signed and a negative one is
    // passed on.
    if (const rt::PropertyList* text = numberAt(d, QVTextRenderQualityKey))
        s.setTextRenderQuality(static_cast<std::int32_t>(text->integerValue()));
    // The switches must come after the quality level. With a new level and QVShapeAntialiasing
    // false, the level first sets its own antialiasing and the false then replaces it; with the
    // key absent, the level's choice stays.
    takeBool(d, QVHighQualityResamplingKey, [&](bool v) { s.setUseHighQualityResampling(v); });
    takeBool(d, QVShapeAntialiasingKey, [&](bool v) { s.setUseShapeAntialiasing(v); });
    takeBool(d, QV3DIntersectionAntialiasingKey, [&](bool v) { s.setUse3DIntersectionAntialiasing(v); });
    takeUnsigned(d, QVFieldsModeKey, [&](std::uint32_t v) { s.setFieldRenderingMode(v); });
    takeUnsigned(d, QVMotionBlurModeKey, [&](std::uint32_t v) { s.setMotionBlurMode(v); });
    takeUnsigned(d, QVFrameBlendingModeKey, [&](std::uint32_t v) { s.setFrameBlendingMode(v); });
    takeUnsigned(d, QVCameraModeKey, [&](std::uint32_t v) { s.setCamera(v); });
    takeUnsigned(d, QVLightingModeKey, [&](std::uint32_t v) { s.setLightingMode(v); });
    takeUnsigned(d, QVShadowsModeKey, [&](std::uint32_t v) { s.setShadowsMode(v); });
    takeUnsigned(d, QVReflectionModeKey, [&](std::uint32_t v) { s.setReflectionsMode(v); });
    takeUnsigned(d, QVDepthOfFieldModeKey, [&](std::uint32_t v) { s.setDepthOfFieldMode(v); });
}

// Only translates the request; no project is opened. The reason is written on failure alone, and
// why may be null.
std::optional<QVMovieExportRequest> QVShareMovieExporter::movieRequestFor(const Request& request, std::string* why)
{
    const std::optional<FLMovieWriter::Codec> codec = codecOf(request.format);
    if (!codec) {
        if (why)
            *why = request.format ? "no movie writer writes the format " + request.format->name()
                                  : std::string("no movie format was given");
        return std::nullopt;
    }
    const std::optional<FLMovieWriter::Container> container = FLMovieWriter::containerForPath(request.outputPath);
    if (!container) {
        if (why)
            *why = request.outputPath + ": a movie is written as .mov or .mp4";
        return std::nullopt;
    }
    // Codec and container come from different parts of the request, so each can be known and the
    // pair still not fit: a ProRes format with an .mp4 path ends here.
    if (!FLMovieWriter::containerHolds(*container, *codec)) {
        if (why)
            *why = request.outputPath + ": an .mp4 movie holds H.264, not " + FLMovieWriter::nameOfCodec(*codec);
        return std::nullopt;
    }
    QVMovieExportRequest movie;
    movie.path = request.outputPath;
    movie.codec = *codec;
    movie.firstFrame = request.startFrame;
    movie.lastFrame = request.endFrame;
    movie.noSound = (request.flags & kFlagNoSound) != 0;
    // kFlagPostProcess: no post-processing application is run here.
    movie.technology = QVPreferenceManager::Instance()->getRenderingTechnology();
    // Replaces whatever processor choice the preferences hold; the rest of their technology stays.
    movie.technology.setIsCPU(gOnProcessor);
    movie.scale = 1.0;
    movie.quality = std::nullopt;
    return movie;
}

RBQTMovieExporter::Outcome QVShareMovieExporter::exportMovie(const Request& request, Progress& progress)
{
    if (progress.isCancelled())
        return Outcome::cancelled();
    std::string why;
    const std::optional<QVMovieExportRequest> movie = movieRequestFor(request, &why);
    if (!movie)
        return Outcome::failed(why);
    if (!request.asset.isValid())
        return Outcome::failed("no project to export");

    QVDocument document(false);
    document.setLocalizesContent(false);
    // A project can fail to open by an exception or by a false return; both become a failed
    // outcome that names its path.
    bool opened = false;
    try {
        opened = document.open(KWURL(KWString(request.asset.path())));
    } catch (const std::exception& error) {
        return Outcome::failed(request.asset.path() + ": " + error.what());
    }
    if (!opened)
        return Outcome::failed(request.asset.path() + ": the project cannot be read: " +
                               document.getReadError().toUTF8());
    QVScene* scene = document.getScene();
    if (!scene)
        return Outcome::failed(request.asset.path() + ": the project has no scene");
    applyRenderSettings(request.customData, scene->getExportSettingsRef());

    // The preparer is copied under the lock and called after it is released, so a slow one does
    // not hold up setDocumentPreparer, and one that calls it does not deadlock.
    DocumentPreparer prepare;
    {
        std::lock_guard lock(gPreparerMutex);
        prepare = gPreparer;
    }
    if (prepare)
        prepare(document, !movie->technology.getIsCPU());

    QVMovieExporter exporter(document);
    // The frames' renders stop while they draw when the outside abort test
    // says so; between frames the progress asks.
    exporter.setAbortTest(QVTranscodingOperation::abortTest());
    // Serves both directions: 30 of 120 frames reports 0.25, and returning false asks the exporter
    // to stop. A total of 0 reports 1.0 instead of dividing by zero.
    exporter.setProgress([&progress](long long done, long long total) {
        progress.setFraction(total > 0 ? double(done) / double(total) : 1.0);
        return !progress.isCancelled();
    });
    const QVMovieExportResult result = exporter.exportMovie(*movie);
    switch (result.status) {
    case QVMovieExportResult::Status::done: return Outcome::finished();
    case QVMovieExportResult::Status::cancelled: return Outcome::cancelled();
    case QVMovieExportResult::Status::failed: break;
    }
    // A negative failedFrame means that the failure belongs to no single frame, so the message
    // names the output path instead.
    if (result.failedFrame >= 0)
        return Outcome::failed("frame " + std::to_string(result.failedFrame) + ": not rendered: " + result.error);
    return Outcome::failed(request.outputPath + ": " + result.error);
}
