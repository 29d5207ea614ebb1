#pragma once

#include <Talvex/RenderEngine/QVNBRenderJobBase.h>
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
#include <string>

class GLRenderer;
class NBNode;
class NBRenderQueue;
class NBRenderer;
class QVNBRenderNode;
class QVRenderNode;
class QVScene;
template <class T> class NBRef;
enum NBFormat : int;

/// One requested frame of a scene (or of a single render node) on the render
/// queue. On a worker it looks the frame up in the RAM image cache and hands
/// a hit straight to its clients; otherwise it has the scene renderer build
/// the frame's image graph and enqueues a render job whose render node
/// (QVNBRenderNode) reads the image back and sends the result.
///
/// Every request ends with one answer per client: a result, or a
/// `renderNodeCancelled` when the job is cancelled, aborted or cannot build
/// (no scene, no render manager, previews disabled, the graph failed). Once
/// the job has handed its render node to the queue, the answer is the node's.
///
/// A requester makes the job, sets `userData` when it needs it (and, to
/// render with a renderer of its own, `SetRenderer`), enqueues it
/// (RSNBRenderQueue::EnqueueRenderJob) and drops its reference. On the
/// processor the job starts with a renderer it alone uses until its frame
/// is answered; with GL, the process's shared renderer.
class QV_EXPORT QVNBBuilderJob : public QVNBRenderJobBase {
public:
    /// The virtual-screen argument that leaves the choice to the queue.
    static constexpr std::int32_t kDontCare = -1;
    static constexpr int kPriority = 5;
    static constexpr int kRenderThreadPriority = 3;
    static constexpr int kCombinedPriority = 10;

    /// A scene frame for display: stored in the image cache, a cache hit
    /// handed out as a pooled copy.
    QVNBBuilderJob(const QVRenderParams& params, QVScene* scene, const CMTime& time, int virtualScreen,
                   unsigned tag, KWPtr<QVRenderClient> client, KWPtr<QVRenderClient> secondClient = {});
    /// A scene frame under a given key (zero: computed while executing), not
    /// stored in the image cache.
    QVNBBuilderJob(const QVRenderParams& params, QVScene* scene, const CMTime& time, int virtualScreen,
                   unsigned tag, const KWHash128& key, bool copyFromPool, KWPtr<QVRenderClient> client,
                   KWPtr<QVRenderClient> secondClient = {});
    /// One render node (a scene renders as a scene).
    QVNBBuilderJob(const QVRenderParams& params, QVRenderNode* node, const CMTime& time, int virtualScreen,
                   unsigned tag, KWPtr<QVRenderClient> client, KWPtr<QVRenderClient> secondClient = {});
    /// The clients are let go on the main thread.
    ~QVNBBuilderJob() override;

    void executing() override;
    /// Aborts the job's control; unless the render node was handed on, tells
    /// both clients, first first.
    void canceled() override;

    /// The virtual screen of the job's GL renderer, else the primary one.
    int getVirtualScreen() const;
    /// The control is aborted, or a cancel reached the job.
    bool isAborted() const;

    const QVRenderParams& getParams() const { return _params; }
    QVScene* getScene() const { return _scene; }
    QVRenderNode* getRenderNode() const { return _renderNode; }
    QVProcessControl& getProcessControl() { return _processControl; }
    const CMTime& getTime() const { return _time; }
    const KWPtr<QVRenderClient>& getClient() const { return _client; }
    const KWPtr<QVRenderClient>& getSecondClient() const { return _secondClient; }
    const KWHash128& getCacheKey() const { return _cacheKey; }
    bool getAddToImageCache() const { return _addToImageCache; }
    bool getCopyFromPool() const { return _copyFromPool; }
    std::uint64_t getStartTime() const { return _startTime; }
    /// Whether the render node went to the queue (its answer is then its own).
    bool handedOn() const { return _handedOn.load(std::memory_order_acquire); }

    /// The name of a frame's render job: the frame number of time at the
    /// frame duration, truncated ("2" for 2.9 frames).
    static std::string frameName(const CMTime& time, const CMTime& frameDuration);

    /// The requester's tag, handed back with the answer.
    void* userData = nullptr;
    bool isPlaybackFrame = false;

private:
    void setUp(int virtualScreen, unsigned tag);
    /// Sends the cancellation to both clients unless an answer went out.
    void answerCancelled();
    bool claimAnswer() { return !_answered.exchange(true, std::memory_order_acq_rel); }

    // The steps of `executing`, in order.
    /// The frame from the RAM image cache, sent to both clients; false
    /// when it is not there (or the job was aborted).
    bool answerFromImageCache();
    /// The renderer of the scene that builds the frame (the render node's
    /// scene, else the current document's), or null.
    GLRenderer* frameBuilder() const;
    /// The frame's graph built with the job's renderer; `status` non-zero
    /// when the build failed.
    NBRef<NBNode> buildFrameNode(NBRenderer* renderer, GLRenderer* builder, std::int64_t& status);
    /// The graph as the frame is delivered: an empty frame for none,
    /// flipped when asked, conformed to the image's pixel format for a bitmap.
    NBRef<NBNode> deliveredFrameNode(NBRef<NBNode> node, int imageType, NBFormat format);
    /// The node that renders the graph and answers the clients.
    NBRef<QVNBRenderNode> makeRenderNode(NBNode* node, NBRenderer* renderer, int imageType, NBFormat format);
    /// The plain render job, enqueued.
    void enqueuePlainRender(QVNBRenderNode& renderNode, NBRenderer* renderer, NBRenderQueue& queue,
                            const std::string& frame);
    /// The combined canvas-and-headset render job (the second client is the
    /// headset output), enqueued.
    void enqueueHeadsetRender(QVNBRenderNode& renderNode, NBNode* node, NBRenderer* renderer, NBRenderQueue& queue,
                              const std::string& frame);

    QVRenderParams _params;
    QVScene* _scene = nullptr;
    QVRenderNode* _renderNode = nullptr;
    QVProcessControl _processControl;
    CMTime _time;
    KWPtr<QVRenderClient> _client;
    KWPtr<QVRenderClient> _secondClient;
    bool _addToImageCache = false;
    KWHash128 _cacheKey;
    bool _copyFromPool = true;
    std::uint64_t _startTime = 0;
    std::atomic<bool> _answered{false};
    std::atomic<bool> _handedOn{false};
    std::shared_ptr<NBRenderer> _rendererLease;
};
