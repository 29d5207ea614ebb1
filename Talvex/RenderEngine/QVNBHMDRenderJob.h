#pragma once

#include <Talvex/RenderEngine/QVNBRenderJobBase.h>
#include <Talvex/RenderEngine/QVRenderClient.h>
#include <Talvex/TalvexExport.h>

#include <kernwell/KWPtr.h>

/// Renders the headset's and the canvas's node of one frame in one job when
/// they need different graphics processors, and sends both results only
/// once both are rendered: the headset's first, then the canvas's.
class QV_EXPORT QVNBHMDRenderJob : public QVNBRenderJobBase {
public:
    explicit QVNBHMDRenderJob(KWPtr<QVRenderClient> client);
    /// The client is let go on the main thread.
    ~QVNBHMDRenderJob() override;

    /// Sends each render node's kept result, in the order the nodes were added.
    void finished() override;

    const KWPtr<QVRenderClient>& getClient() const { return _client; }

private:
    KWPtr<QVRenderClient> _client;
};
