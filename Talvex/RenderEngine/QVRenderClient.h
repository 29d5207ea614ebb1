#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWShared.h>

/// An object that receives the results of renders and takes part in
/// aborts: the canvas viewer, the RAM preview, thumbnail lists. Held by
/// reference count (KWPtr). What a client does not answer keeps the default
/// here.
class QV_EXPORT QVRenderClient : public KWShared {
public:
    QVRenderClient();
    ~QVRenderClient() override;

    /// True while the client plays back.
    virtual bool isPlaying() const;
    /// Pauses playback while the scene's renders are aborted.
    virtual void pausePlaybackDuringAbort();
    /// Resumes playback paused for an abort.
    virtual void resumePlaybackAfterAbort();
};
