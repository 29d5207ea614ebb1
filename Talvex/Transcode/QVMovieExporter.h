#pragma once

#include <Talvex/TalvexExport.h>

#include <Vantrix/VxRenderingTechnology.h>

#include <cmtime/CMTime.h>
#include <footloom/FLMovieWriter.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class KWBitmap;
class KWColorSpaceHandle;
class QVDocument;
class QVScene;

/// What a movie export is asked to make.
struct QVMovieExportRequest {
    /// The movie (".mov" or ".mp4"); replaced when it exists.
    std::string path;
    FLMovieWriter::Codec codec = FLMovieWriter::Codec::ProRes4444;
    /// The project's frames first to last, both included (0-based).
    long long firstFrame = 0;
    long long lastFrame = 0;
    /// Leave the sound out even when the project has some.
    bool noSound = false;
    /// How the frames render: the technology (bit depth, CPU or GL), the
    /// scale of the project's size and a host render quality (0 draft, 1
    /// normal, 2 best; none for the export settings' own).
    VxRenderingTechnology technology;
    double scale = 1.0;
    std::optional<int> quality;
};

/// How an export ended.
struct QVMovieExportResult {
    enum class Status { done, failed, cancelled };
    Status status = Status::failed;
    std::string error;        ///< why it failed
    long long failedFrame = -1; ///< the frame that did not render, or -1
    long long frames = 0;     ///< frames in the movie
    CMTime frameDuration = kCMTimeZero;
    std::int64_t soundSamples = 0; ///< sample frames per channel; 0 without sound
    std::uint32_t soundRate = 0;
    std::uint32_t soundChannels = 0;
    int width = 0, height = 0;
};

/// The engine's side of a movie export: renders a project's frames first to
/// last the way an export renders them (QVFillExportRenderParams, for the
/// export settings' output colour space and colour mode), mixes its sound
/// through an offline mixer of the master track when it has one, and
/// encodes both with FLMovieWriter. Everything that shares or renders a
/// project into a movie comes here, so equal projects and requests give
/// equal files.
///
/// The movie appears complete or not at all: a frame that fails, a mixing
/// or writing failure and a cancelled export leave no file (and what was at
/// the path stays).
class QV_EXPORT QVMovieExporter {
public:
    /// Renders one frame: the bitmap (first row the picture's bottom, as the
    /// renderer reads it back), or null with the reason in why.
    using FrameRenderer =
        std::function<std::shared_ptr<KWBitmap>(long long frame, const CMTime& time, std::string* why)>;
    /// Called after each frame with the frames done and the total; false
    /// cancels the export.
    using Progress = std::function<bool(long long done, long long total)>;

    explicit QVMovieExporter(QVDocument& document);
    ~QVMovieExporter();
    QVMovieExporter(const QVMovieExporter&) = delete;
    QVMovieExporter& operator=(const QVMovieExporter&) = delete;

    /// The scene renderer's frames of a document as an export renders them
    /// (QVFillExportRenderParams with the request's technology, scale and
    /// quality, into the frame space of outputColorSpace(): sRGB, as the
    /// stills, for a Rec. 709 or sRGB movie, whose stream carries those
    /// values; see FLMovieWriter::frameSpaceOf), polling abortTest while a
    /// frame renders. What exportMovie() uses unless told otherwise.
    static FrameRenderer sceneFrameRenderer(QVDocument& document, const QVMovieExportRequest& request,
                                            int (*abortTest)() = nullptr);

    /// Renders frames some other way (null: sceneFrameRenderer()).
    void setFrameRenderer(FrameRenderer renderer);
    void setProgress(Progress progress);
    /// A test the scene renderer polls while a frame renders (non-zero
    /// aborts it, and the export is cancelled).
    void setAbortTest(int (*test)());

    /// The colour space movies of the scene are encoded in and tagged with,
    /// from its export settings: 0 Rec. 709, 1 Rec. 2020, 2 sRGB, 3 the
    /// colour space of the scene's sanitised view gamut, anything else
    /// Rec. 709.
    static KWColorSpaceHandle outputColorSpace(const QVScene& scene);
    /// Whether the scene has sound to export (an audio master track).
    static bool hasSound(QVScene& scene);
    /// The first sample (at rate) of a frame: frame × frame duration × rate,
    /// rounded to nearest, as the offline mixdown counts it.
    static std::int64_t sampleOfFrame(long long frame, const CMTime& frameDuration, double rate);

    QVMovieExportResult exportMovie(const QVMovieExportRequest& request);

private:
    struct State;
    std::unique_ptr<State> _state;
};
