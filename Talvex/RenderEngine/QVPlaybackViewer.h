#pragma once

#include <Talvex/TalvexExport.h>

struct QVRenderResult;

/// What a display driver needs of the viewer it shows frames in: the canvas
/// viewer, or the headless playback session.
class QV_EXPORT QVPlaybackViewer {
public:
    virtual ~QVPlaybackViewer();
    /// One frame of the scene, in seconds (0 when unknown).
    virtual double frameDuration() const = 0;
    /// Shows a pulled frame; the driver holds it during the call.
    virtual void updateDisplayFromDisplayLink(QVRenderResult* frame) = 0;
    /// Resumes playback that was paused while renders were aborted.
    virtual void resumePlaybackAfterAbort() = 0;
};
