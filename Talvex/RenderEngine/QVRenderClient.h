#pragma once

#include <Talvex/TalvexExport.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWPtr.h>
#include <kernwell/KWShared.h>

#include <cstdint>
#include <memory>
#include <optional>

class QVNBRenderNode;
class QVRenderParams;
struct QVRenderResult;

/// An object that receives the results of renders and takes part in
/// aborts: the canvas viewer, the RAM preview, thumbnail lists, the headset
/// output. Held by reference count (KWPtr); jobs hand their last reference
/// to the main thread (`QVReleaseRenderClientOnMainThread`).
///
/// Results and cancellations arrive on render-queue worker threads: a client
/// that touches interface state hops to the main thread itself. The two
/// required messages are pure; the optional ones answer an empty optional
/// (or do nothing) unless the client answers them.
class QV_EXPORT QVRenderClient : public KWShared {
public:
    QVRenderClient();
    ~QVRenderClient() override;

    /// A render finished: `node` is always null here; the result may be kept.
    virtual void renderNodeFinished(QVNBRenderNode* node, const std::shared_ptr<QVRenderResult>* result) = 0;
    /// A render ended without a result (cancelled, aborted or not built):
    /// the job's time and the requester's tag.
    virtual void renderNodeCancelled(const CMTime* time, void* userData) = 0;

    // ---- optional ----
    virtual void renderJobFinished(const std::shared_ptr<QVRenderResult>* result);
    virtual std::optional<CMTime> getCurrentTime();
    /// Fills params for a render at time; false when not answered.
    virtual bool getRenderRequestRenderParams(QVRenderParams* params, CMTime time);
    /// True while the client plays back.
    virtual std::optional<bool> isPlaying() const;
    virtual std::optional<bool> isLooping() const;
    /// Pauses playback while the scene's renders are aborted.
    virtual void pausePlaybackDuringAbort();
    /// Resumes playback paused for an abort.
    virtual void resumePlaybackAfterAbort();
    virtual std::optional<std::int32_t> currentVirtualScreen() const;
    virtual std::optional<std::int32_t> canvasVirtualScreen() const;
    /// The headset output's colour space (a combined canvas-and-headset
    /// render converts into it).
    virtual std::optional<KWColorSpaceHandle> getHMDColorSpaceGamma() const;
};

/// Drops a job's reference to its client on the main thread: posted to the
/// main loop when one is installed, else dropped at once. Null does nothing.
QV_EXPORT void QVReleaseRenderClientOnMainThread(KWPtr<QVRenderClient>& client);
