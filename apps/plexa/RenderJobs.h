#pragma once

// `plexa render --jobs N`: N frames in flight at once as builder jobs on the
// render queue, each finished frame written as a still file on the worker that
// rendered it and followed by the next frame.

#include "RenderOutput.h"

#include <Vantrix/VxRenderingTechnology.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWFramePhases.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QVDocument;

namespace plexa {

class RenderInterruption;

/// One frame of a run and how it ended.
struct JobFrame {
    long long frame = 0;
    CMTime time = kCMTimeZero;
    std::string file;
    bool skipped = false;     // not to be rendered (its file exists)
    bool written = false;
    bool notRendered = false; // the run stopped before it was written
    std::string error;        // the frame failed: nothing written
    std::string writeError;   // writing its file failed: the run stops
    double seconds = 0.0;     // from its request to its file
    KWFramePhases phases;     // where its time went
    // Out-of-process plug-ins: the losses counted when the frame was asked
    // for; the plug-ins whose process was lost meanwhile (the frame failed)
    // and those rendered without, being misbehaving.
    std::uint64_t lossesBefore = 0;
    std::vector<std::string> lostPlugIns;
    std::vector<std::string> skippedPlugIns;
};

/// Renders the frames of one document with up to `jobs` frames in flight.
/// On the processor every frame in flight has its own renderer, and the
/// renderers share one pool of the C threads the process may use (a frame
/// that encodes its file leaves its threads to the others); with OpenGL
/// the frames build at once and take turns rendering. Any number of jobs
/// writes the same bytes.
class RenderJobs {
public:
    /// The processors this process may use (its CPU affinity), 1 when that
    /// cannot be read.
    static int defaultJobCount();
    /// Frames in flight by default with GL: two at most. GL frames take
    /// turns drawing, so a second frame builds, reads back and encodes
    /// while one draws; more would only add each one's pages and context.
    static int defaultGLJobCount();
    /// Frames in flight by default on the processor: with fused tiles two
    /// at most, as with GL (each frame's tiles run on its share of the
    /// threads, and every frame in flight holds its own output); with the
    /// executor of whole results one per processor (defaultJobCount).
    static int defaultCPUJobCount();
    /// A whole number from 1 to 1024, or none.
    static std::optional<int> parseJobCount(const char* text);

    RenderJobs(QVDocument& document, const VxRenderingTechnology& technology, double scale,
               std::optional<int> quality, unsigned colorMode, int jobs);

    /// How the frames' PNG files are compressed (fast unless set).
    void setCompression(RenderOutput::Compression compression);
    /// The frames' file format, depth and compression (8-bit PNG unless set).
    void setEncoding(const RenderOutput::Encoding& encoding);
    ~RenderJobs();
    RenderJobs(const RenderJobs&) = delete;
    RenderJobs& operator=(const RenderJobs&) = delete;

    /// Renders the frames not skipped, in order, keeping `jobs` in flight.
    /// A stop request or a failed write aborts the frames in flight (their
    /// files are never left partial) and renders no more; `progress` is
    /// called on this thread after each frame ends. Answers false when a
    /// write failed (the frame with `writeError` says which).
    bool run(std::vector<JobFrame>& frames, RenderInterruption& interruption,
             const std::function<void(const JobFrame&)>& progress);

    /// The most tile threads a frame renders with on the processor (the
    /// pool the frames in flight share).
    int getTileThreads() const;

    /// What the run and its writer on the workers share.
    struct State;

private:
    std::unique_ptr<State> _state;
};

/// Whether a command renders on the processor: --cpu says so, --gl says
/// OpenGL, and with neither the processor where this machine's OpenGL is a
/// software rasterizer (llvmpipe, softpipe, swrast), which is slower than
/// the processor path for every scene we measured, else OpenGL.
bool renderOnProcessor(bool cpu, bool gl);
/// "cpu" or "gl", as --json and --stats name the renderer that ran.
inline const char* rendererName(bool cpu) { return cpu ? "cpu" : "gl"; }

} // namespace plexa
