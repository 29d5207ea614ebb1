#pragma once

#include <Talvex/RenderEngine/QVNBRenderNodeBase.h>
#include <Talvex/RenderEngine/QVProcessControl.h>
#include <Talvex/RenderEngine/QVRenderClient.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/TalvexExport.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWHash128.h>
#include <kernwell/KWPtr.h>

#include <atomic>
#include <cstdint>
#include <memory>

class KWImage;

/// The render node of one requested frame: rendered by a render job of the
/// queue, it reads the image back (a bitmap in the params' channel order, or
/// a GL texture), stores bitmaps in the RAM image cache when asked to, and
/// sends the result to its clients.
///
/// Every request ends with exactly one answer per client: a result, or a
/// `renderNodeCancelled` (cancelled, aborted, failed). Whichever comes first
/// wins; a render that runs on within the abort grace period after a
/// cancellation sends nothing more.
class QV_EXPORT QVNBRenderNode : public QVNBRenderNodeBase {
public:
    /// Cost of a rendered frame in the RAM image cache.
    static constexpr double kImageCacheCost = 200.0;

    QVNBRenderNode(const QVRenderParams& params, const CMTime& time, const KWHash128& cacheKey, bool isPlaybackFrame,
                   bool addToImageCache, std::uint64_t startTime, KWPtr<QVRenderClient> client,
                   KWPtr<QVRenderClient> secondClient);
    /// The clients are let go on the main thread.
    ~QVNBRenderNode() override;

    void finished() override;
    /// Aborts the node's control and tells both clients, first first.
    void canceled() override;

    /// Sends the image kept by a combined canvas-and-headset render to the
    /// first client (a cancellation when the node was aborted).
    void sendDeferredResultToClient();

    bool isAborted() const { return _processControl.isAborted(); }
    /// Takes the node's one answer: true for the first caller only.
    bool claimAnswer() { return !_answered.exchange(true, std::memory_order_acq_rel); }

    const QVRenderParams& getParams() const { return _params; }
    const CMTime& getTime() const { return _time; }
    const KWHash128& getCacheKey() const { return _cacheKey; }
    const KWPtr<QVRenderClient>& getClient() const { return _client; }
    const KWPtr<QVRenderClient>& getSecondClient() const { return _secondClient; }
    QVProcessControl& getProcessControl() { return _processControl; }
    double getRenderRate() const { return _renderRate; }
    const std::shared_ptr<KWImage>& getDeferredImage() const { return _deferredImage; }

    /// The requester's tag, handed back with the answer.
    void* userData = nullptr;
    /// Keeps what the node's render needs (the job's renderer lease) until
    /// the node is gone.
    void keepAlive(std::shared_ptr<void> held) { _keepAlive = std::move(held); }

    // ---- shared by the render jobs ----
    /// A steady clock's nanoseconds (the host ticks render rates are taken from).
    static std::uint64_t hostTicks();
    /// Seconds since a hostTicks reading.
    static double secondsSince(std::uint64_t ticks);
    /// Builds one result from the image and the params and sends it to the
    /// client (nothing for a null client).
    static void sendResultToRenderClient(QVRenderClient* client, const std::shared_ptr<KWImage>& image,
                                         const CMTime& time, const QVRenderParams& params, const KWHash128& key,
                                         void* userData, bool isPlaybackFrame, double renderRate);
    /// Sends `renderNodeCancelled` to the first, then the second client.
    static void sendCancellation(QVRenderClient* first, QVRenderClient* second, const CMTime& time, void* userData);

private:
    std::shared_ptr<KWImage> readImage();

    QVRenderParams _params;
    CMTime _time;
    KWHash128 _cacheKey;
    KWPtr<QVRenderClient> _client;
    KWPtr<QVRenderClient> _secondClient;
    QVProcessControl _processControl;
    bool _isPlaybackFrame;
    bool _addToImageCache;
    std::uint64_t _startTime;
    double _renderRate = 0.0;
    std::shared_ptr<KWImage> _deferredImage;
    std::atomic<bool> _answered{false};
    std::shared_ptr<void> _keepAlive;
};
