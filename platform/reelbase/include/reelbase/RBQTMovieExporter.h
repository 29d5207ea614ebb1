#pragma once

#include <reelbase/RBAsset.h>
#include <reelbase/ReelbaseExport.h>

#include <runtime/PropertyList.h>

#include <cstdint>
#include <string>

class RBRenderFormat;

/// The in-process movie exporter of a movie share, as an interface: the
/// engine side implements it (it needs the renderer), the share manager and
/// the transcoding operation call it, and tests give a double.
///
/// What an implementation must do with a request:
/// - open the asset (a project file) without an interface, render its frames
///   startFrame to endFrame (both included, project frames) in order and
///   encode them in `format` into `outputPath`;
/// - take the render settings from `customData` (the share's render-settings
///   dictionary: "QVResolutionMode", "QVColorSpace", ... and the colour-space
///   keys) where they differ from the project's own export settings;
/// - mix the project's sound in unless `flags` has kFlagNoSound; ignore
///   kFlagPostProcess (no post-processing application is run here);
/// - report the fraction done through the progress object and poll its
///   cancel flag between frames;
/// - leave no file at outputPath when it fails or is cancelled.
/// exportMovie may be called on any thread; one exporter runs one export at
/// a time.
class RB_EXPORT RBQTMovieExporter {
public:
    /// Posted on the default notification centre when a modal export ends,
    /// whatever its outcome.
    static constexpr const char* kFinishedNotification = "RBQTMovieExporterFinishedNotification";

    enum : std::uint32_t {
        kFlagNoSound = 1,     ///< the setting carries no sound
        kFlagPostProcess = 2, ///< the setting asks for a post-processing application
    };

    struct Request {
        RBAsset asset;
        std::string outputPath;
        const RBRenderFormat* format = nullptr;
        std::uint32_t flags = 0;
        rt::PropertyList::Dictionary customData;
        std::int64_t startFrame = 0;
        std::int64_t endFrame = 0;
        /// The post-processing application's name (not run).
        std::string application;
    };

    struct Outcome {
        enum class Status { finished, failed, cancelled };
        Status status = Status::failed;
        /// Why it failed (empty otherwise).
        std::string error;

        static Outcome finished() { return {Status::finished, {}}; }
        static Outcome failed(std::string why) { return {Status::failed, std::move(why)}; }
        static Outcome cancelled() { return {Status::cancelled, {}}; }
    };

    /// Progress and cancel of one export.
    class RB_EXPORT Progress {
    public:
        virtual ~Progress();
        /// The fraction done, 0 to 1.
        virtual void setFraction(double fraction);
        /// True once the export should stop.
        virtual bool isCancelled() const;
    };

    virtual ~RBQTMovieExporter();

    /// Runs one export (see the class comment) and answers how it ended.
    virtual Outcome exportMovie(const Request& request, Progress& progress) = 0;

    /// The process's exporter (not owned; null: none, the default).
    static void setShared(RBQTMovieExporter* exporter);
    static RBQTMovieExporter* shared();

    /// The modal movie export of a share: runs request through the shared
    /// exporter and then posts kFinishedNotification. Without an exporter the
    /// outcome is a failure saying so (the notification is posted all the
    /// same, so that whoever waits for it ends the modal export).
    static Outcome modalExport(const Request& request);
};
