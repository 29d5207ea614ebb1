#pragma once

#include <Talvex/TalvexExport.h>

#include <cmtime/CMTime.h>

#include <string>
#include <vector>

/// Media that renders and mixes could not show, for a command that reports
/// frame by frame what was drawn without its media: footage whose file is
/// missing, empty or not readable as media (its offline picture was drawn),
/// a frame the media layer could not read (nothing was drawn for it), sound
/// that could not be read (it mixed as silence).
///
/// A render names the frame it builds with a FrameScope (the scene renderer
/// does, for the frame's own time); a note made on that thread meanwhile is
/// kept under the frame's time. Notes made outside any frame (the mix of the
/// sound) are kept apart. Notes are kept only while collecting is on.
///
/// Threads: any render or mixing thread notes; the reader takes.
class QV_EXPORT QVMediaRenderReport {
public:
    /// One medium and what went wrong with it.
    struct Problem {
        std::string file;   ///< the media file (a sequence's frame file when known)
        std::string name;   ///< the media item's name in the project; may be empty
        std::string reason; ///< "missing", "empty", or the media layer's words
        /// The layer that draws it, or the audio track that plays it; may be
        /// empty.
        std::string layer;
        bool operator==(const Problem& other) const
        {
            return file == other.file && reason == other.reason && layer == other.layer;
        }
    };

    /// Starts (or stops) collecting; stopping forgets what was noted.
    static void setCollecting(bool on);
    static bool isCollecting();

    /// Names the frame at `frameTime` (a scene time) as the one this thread
    /// renders, for the scope's life. Within a frame already named the outer
    /// name holds (a render nested in a frame's build belongs to the frame).
    class QV_EXPORT FrameScope {
    public:
        explicit FrameScope(const CMTime& frameTime);
        ~FrameScope();
        FrameScope(const FrameScope&) = delete;
        FrameScope& operator=(const FrameScope&) = delete;

    private:
        bool _named = false;
    };

    /// Names the layer whose picture this thread builds, for the scope's
    /// life: a note made meanwhile without a layer of its own names it.
    /// Within a layer already named the inner name holds until it ends.
    class QV_EXPORT LayerScope {
    public:
        explicit LayerScope(std::string layer);
        ~LayerScope();
        LayerScope(const LayerScope&) = delete;
        LayerScope& operator=(const LayerScope&) = delete;

    private:
        std::string _outer;
    };

    /// Notes a problem under the frame this thread renders, or outside any
    /// frame when none is named; nothing while not collecting.
    static void note(const Problem& problem);
    /// The problems noted under frames at times from `from` (included) to
    /// `to` (excluded), each once, by frame and within a frame in the order
    /// noted; they are forgotten.
    static std::vector<Problem> take(const CMTime& from, const CMTime& to);
    /// The problems noted outside any frame, each once, in the order first
    /// noted; they are forgotten.
    static std::vector<Problem> takeOutsideFrames();

    /// Why the file at `path` gives no media, in the words a report uses:
    /// "missing" when there is no such file, "empty" for a file of no bytes,
    /// "not a regular file", else the media layer's `readerReason` (without
    /// the path it may start with), "cannot be read as media" when that says
    /// nothing.
    static std::string reasonFor(const std::string& path, const std::string& readerReason);
};
