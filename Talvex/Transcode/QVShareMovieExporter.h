#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Transcode/QVMovieExporter.h>

#include <reelbase/RBQTMovieExporter.h>
#include <runtime/PropertyList.h>

#include <functional>
#include <optional>
#include <string>

class QVDocument;
class QVExportSettings;
class RBRenderFormat;

/// The engine's movie exporter of shares: a request of the share manager or
/// the transcoding operation opens its asset (a project file) without an
/// interface, takes the render-settings dictionary into the project's export
/// settings, and runs QVMovieExporter on it, the very export `plexa render`
/// runs for a movie: equal projects, frames, codec and sound give equal
/// files whichever road they come by.
///
/// The frames render as an export renders them (QVFillExportRenderParams
/// with the export settings, the preferences' rendering technology on the
/// GL path, the project's size, the export settings' quality). The cancel
/// flag of the progress object is polled between frames; a failure or a
/// cancel leaves no file at the output path (what was there stays).
///
/// exportMovie may run on any thread: the project is opened into a document
/// of the export's own. One export at a time per exporter.
class QV_EXPORT QVShareMovieExporter final : public RBQTMovieExporter {
public:
    /// Called with the document of each export once it is open, before any
    /// frame renders (gl: frames render on the GL path). `plexa` sizes its
    /// caches here as it does for `plexa render`. Empty: nothing.
    using DocumentPreparer = std::function<void(QVDocument& document, bool gl)>;

    /// The process's exporter.
    static QVShareMovieExporter& instance();
    /// Makes instance() the shared RBQTMovieExporter (where the engine
    /// starts without an interface).
    static void installShared();
    static void setDocumentPreparer(DocumentPreparer preparer);
    /// Whether the frames of a share render on the processor (by default on
    /// OpenGL). `plexa` chooses as it does for `plexa render`, so that the
    /// two make the same movie.
    static void setRendersOnProcessor(bool onProcessor);
    static bool rendersOnProcessor();

    /// The codec of a render format ('ap4h', 'apch', 'apcn', 'avc1', 'png ');
    /// none for a null or unknown format.
    static std::optional<FLMovieWriter::Codec> codecOf(const RBRenderFormat* format);

    /// Takes the keys of a share's render-settings dictionary into export
    /// settings: "QVResolutionMode", "QVColorMode", "QVColorSpace",
    /// "QVRenderQualityMode" (only when it differs from the settings' own, so
    /// that a dictionary made from settings gives them back unchanged), then
    /// the text quality, the three antialiasing switches, the field, motion
    /// blur, frame blending, camera, lighting, shadows, reflection and depth
    /// of field modes. Keys that are absent or not numbers (or, for the
    /// switches, booleans) leave the field alone; the colour-space code
    /// points follow from "QVColorSpace" and are not read.
    static void applyRenderSettings(const rt::PropertyList::Dictionary& renderSettings, QVExportSettings& settings);

    /// The movie export a share's request asks for (path, codec, frames,
    /// sound), rendered on the preferences' technology (GL) at the project's
    /// size with the export settings' quality, as `plexa render` renders a
    /// movie without options. None, with the reason in why, for a format no
    /// movie writer codec matches or a container that does not hold it.
    static std::optional<QVMovieExportRequest> movieRequestFor(const Request& request, std::string* why);

    Outcome exportMovie(const Request& request, Progress& progress) override;
};
