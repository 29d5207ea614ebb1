/*
 * Turns a frame request into an answer. On a worker the job tries the RAM image cache, then builds
 * an image graph, wraps it in a render node and enqueues a render job carrying it. A cache hit, a
 * cancel, a failed step and the hand-over compete to answer, so each first claims the one-shot
 * `_answered` flag and the loser stays silent. After a successful enqueue, `_handedOn` marks the
 * answer as the node's. Processor jobs lease a renderer from a process-wide pool, and the render
 * node keeps that lease alive; GL jobs share one renderer.
 */
#include <Talvex/RenderEngine/QVNBBuilderJob.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVRenderNode.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/GLRenderer.h>
#include <Talvex/RenderEngine/QVBitmapPool.h>
#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/RenderEngine/QVNBHMDRenderJob.h>
#include <Talvex/RenderEngine/QVNBRenderNode.h>
#include <Talvex/RenderEngine/QVRAMCacheKey.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/RenderEngine/QVRenderMetric.h>

#include <Vantrix/VxNimbrel.h>
#include <Vantrix/VxRenderingTechnology.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWException.h>
#include <kernwell/KWFramePhases.h>
#include <nimbrel/core/NBAbortTest.h>
#include <nimbrel/core/NBOptions.h>
#include <nimbrel/cpu/NBCPURenderer.h>
#include <nimbrel/gl/NBGLRenderer.h>
#include <nimbrel/nodes/NBColorConform.h>
#include <nimbrel/queue/NBRenderQueue.h>
#include <pictora/RSNBRenderQueue.h>
#include <pictora/RSNimbrel.h>
#include <rasterine/Context.h>
#include <rasterine/RSContext.h>

#include <cmath>
#include <mutex>
#include <optional>
#include <vector>

namespace builderjob_detail {

/// The calling thread's own graphics context, or null where none can be made.
Rasterine::Context* threadContext()
{
    try {
        return Rasterine::getPerThreadContext();
    } catch (const KWException&) {
        return nullptr;
    }
}

/// A frame that builds to nothing renders as an empty frame of the params'
/// output size, as a direct render does.
KWRect<int> emptyFrameROI(const QVRenderParams& params)
{
    // Rounds half up, with 1e-7 added so that a product falling a hair under .5 still rounds up: a
    // width of 1921 at resolution 0.5 gives 960.5 and so 961 pixels.
    const KWVector2<double>& r = params.getResolution();
    return KWRect<int>(0, 0, static_cast<int>(std::floor(params.getWidth() * r.x + 0.5 + 1e-7)),
                       static_cast<int>(std::floor(params.getHeight() * r.y + 0.5 + 1e-7)));
}

// Goes from origin and size to two corners: x 10 with width 100 becomes left 10 and right 110.
NBRect nbRectOf(const KWRect<int>& r)
{
    return NBRect{r.x, r.y, r.x + r.width, r.y + r.height};
}

/// Processor renderers for frames on the render queue, which renders a
/// job's nodes without its renderer's lock: two frames never render on one
/// processor renderer at once. A renderer goes back when its lease ends.
struct CPURenderers {
    std::mutex mutex;
    std::vector<NBRef<NBRenderer>> free;
};

CPURenderers& cpuRenderers()
{
    // Allocated once and never deleted, so a lease that ends during process exit still finds the
    // mutex and the list.
    static auto* renderers = new CPURenderers();
    return *renderers;
}

// Takes a free renderer or makes a new one, so the pool never blocks a caller and grows to the
// largest number of leases held at once. The returned pointer's deleter destroys nothing: it puts
// the renderer back on the free list.
std::shared_ptr<NBRenderer> leaseCPURenderer()
{
    CPURenderers& pool = cpuRenderers();
    NBRef<NBRenderer> renderer;
    {
        // The lock covers only the free list; a new renderer is made after it is released.
        std::lock_guard lock(pool.mutex);
        if (!pool.free.empty()) {
            renderer = pool.free.back();
            pool.free.pop_back();
        }
    }
    if (!renderer)
        renderer = NBMakeRef<NBCPURenderer>();
    NBRenderer* raw = renderer.get();
    // The deleter captures a counted reference, which keeps the renderer alive for as long as the
    // lease exists. The raw pointer alone would dangle once the local `renderer` goes out of
    // scope.
    return std::shared_ptr<NBRenderer>(raw, [held = renderer](NBRenderer*) {
        CPURenderers& pool = cpuRenderers();
        std::lock_guard lock(pool.mutex);
        pool.free.push_back(held);
    });
}

} // namespace builderjob_detail



QVNBBuilderJob::QVNBBuilderJob(const QVRenderParams& params, QVScene* scene, const CMTime& time, int virtualScreen,
                               unsigned tag, KWPtr<QVRenderClient> client, KWPtr<QVRenderClient> secondClient)
    : _params(params), _scene(scene), _renderNode(scene), _time(time), _client(std::move(client)),
      _secondClient(std::move(secondClient)), _addToImageCache(true), _copyFromPool(true)
{
    setUp(virtualScreen, tag);
}

QVNBBuilderJob::QVNBBuilderJob(const QVRenderParams& params, QVScene* scene, const CMTime& time, int virtualScreen,
                               unsigned tag, const KWHash128& key, bool copyFromPool, KWPtr<QVRenderClient> client,
                               KWPtr<QVRenderClient> secondClient)
    : _params(params), _scene(scene), _renderNode(scene), _time(time), _client(std::move(client)),
      _secondClient(std::move(secondClient)), _addToImageCache(false), _cacheKey(key), _copyFromPool(copyFromPool)
{
    setUp(virtualScreen, tag);
}

// The cast makes a scene passed as a plain node take the scene path. For any other node `_scene`
// stays null, and the steps that need scene settings, the working gamut or a frame duration are
// skipped.
QVNBBuilderJob::QVNBBuilderJob(const QVRenderParams& params, QVRenderNode* node, const CMTime& time,
                               int virtualScreen, unsigned tag, KWPtr<QVRenderClient> client,
                               KWPtr<QVRenderClient> secondClient)
    : _params(params), _scene(dynamic_cast<QVScene*>(node)), _renderNode(node), _time(time),
      _client(std::move(client)), _secondClient(std::move(secondClient)), _addToImageCache(false),
      _copyFromPool(true)
{
    setUp(virtualScreen, tag);
}

QVNBBuilderJob::~QVNBBuilderJob()
{
    QVReleaseRenderClientOnMainThread(_client);
    QVReleaseRenderClientOnMainThread(_secondClient);
}

void QVNBBuilderJob::setUp(int virtualScreen, unsigned tag)
{
    // Taken at creation, not when execution begins, so the rate reported for a cache hit includes
    // the time spent waiting in the queue.
    _startTime = QVNBRenderNode::hostTicks();
    SetType(kTypeBuilder);
    SetResource(2);
    SetUserName("Graph Builder");
    SetPriority(kPriority);
    SetRenderThreadPriority(kRenderThreadPriority);
    SetUserTag(tag);
    // A screen number of 0 or more is used as it is and `kPrimaryGPU` is resolved to a real screen
    // here; other negative values, such as `kDontCare`, set nothing.
    if (virtualScreen >= 0)
        SetVirtualScreen(virtualScreen);
    else if (virtualScreen == NBRenderJob::kPrimaryGPU)
        SetVirtualScreen(RSNBRenderQueue::getPrimaryVirtualScreen());
    // Ties the params to the control that `canceled` aborts, so code that is given only the params
    // can notice a cancel.
    _params.setProcessControl(&_processControl);
    // A processor renderer of the job's own while it is in flight (GL: the
    // shared renderer, whose renders take the screen's lock); a requester
    // may give the job another before enqueueing it.
    if (_params.getRenderingTechnology().getIsCPU()) {
        _rendererLease = builderjob_detail::leaseCPURenderer();
        SetRenderer(_rendererLease.get());
    } else {
        SetRenderer(RSNimbrel::Instance().acquireRenderer(false).get());
    }
}

int QVNBBuilderJob::getVirtualScreen() const
{
    if (auto* gl = dynamic_cast<NBGLRenderer*>(GetRenderer()))
        return gl->GetVirtualScreen();
    return RSNBRenderQueue::getPrimaryVirtualScreen();
}

bool QVNBBuilderJob::isAborted() const
{
    return _processControl.isAborted() || IsCancelRequested();
}

// Numbers a frame by integer arithmetic, free of floating-point drift. A time of 5000/24000 with
// frames of 1001/24000 gives 120000000 / 24024000, about 4.995, and so "4". The guard also keeps
// the divisor from being zero.
std::string QVNBBuilderJob::frameName(const CMTime& time, const CMTime& frameDuration)
{
    // Exact where both are rational: value / timescale over
    // frameValue / frameScale, truncated toward zero.
    if (frameDuration.value <= 0 || frameDuration.timescale <= 0 || time.timescale <= 0)
        return "0";
    // A 64-bit value times a timescale can overflow 64 bits, hence the wider type for both
    // products.
    const __int128 numerator = static_cast<__int128>(time.value) * frameDuration.timescale;
    const __int128 denominator = static_cast<__int128>(time.timescale) * frameDuration.value;
    return std::to_string(static_cast<long long>(numerator / denominator));
}

// May be called more than once and from competing threads: only the call that wins the claim sends
// anything.
void QVNBBuilderJob::answerCancelled()
{
    if (claimAnswer())
        QVNBRenderNode::sendCancellation(_client.get(), _secondClient.get(), _time, userData);
}

void QVNBBuilderJob::canceled()
{
    // The abort comes first so that a concurrent `executing` sees it at its next check. If the
    // cancel lands after `executing` has claimed the answer but before `_handedOn` is set,
    // `answerCancelled` finds the claim taken and sends nothing.
    _processControl.abort();
    if (!handedOn())
        answerCancelled();
}

void QVNBBuilderJob::executing()
{
    const VxRenderingTechnology& technology = _params.getRenderingTechnology();
    // Previews are switched off for node-bounds renders.
    if (_params.state.useNodeBounds && technology.getDisablePreviews()) {
        answerCancelled();
        return;
    }
    // Read here and not in the constructor, because a requester may replace the renderer before
    // enqueueing the job.
    _params.setVirtualScreen(getVirtualScreen());
    const KWVector2<double>& resolution = _params.getResolution();
    const bool fullSize = resolution.x == 1.0 && resolution.y == 1.0;
    // Fields are rendered only for a scene at full resolution in both directions; a reduced frame,
    // or a node without a scene, gets mode 0.
    _params.setFieldRenderingMode(fullSize && _params.getRenderFields() && _scene
                                      ? static_cast<std::uint32_t>(_scene->getSettings().fieldRenderingMode)
                                      : 0u);
    // Belongs after the setters above and before the cache lookup, which derives its key from the
    // params.
    _params.clearHashes();
    const int imageType = _params.getImageType();
    // True means that the request is settled, either by a cached image or by a cancellation that
    // claimed the answer first, so nothing may be built or sent after it.
    if (answerFromImageCache())
        return;

    // The job's renderer (chosen before the job was enqueued: a running
    // job's renderer is read by those who cancel it).
    NBRenderer* renderer = GetRenderer();
    if (!renderer) {
        answerCancelled();
        return;
    }
    VxNimbrel::initRenderer(renderer, technology);
    GLRenderer* builder = frameBuilder();
    if (!builder) {
        answerCancelled();
        return;
    }
    std::int64_t status = 0;
    NBRef<NBNode> node = buildFrameNode(renderer, builder, status);
    // A null node with status 0 is not a failure: it passes this check and is delivered as an
    // empty frame.
    if (isAborted() || status != 0) {
        answerCancelled();
        return;
    }
    const NBFormat format = RSNimbrel::makeFormat(_params.getImagePixelFormat());
    node = deliveredFrameNode(std::move(node), imageType, format);
    // The frame renders at the depth the technology asks for, as a direct
    // render does.
    {
        // The GL renderer is shared with other jobs, so its options are changed only under its
        // mutex.
        std::lock_guard lock(renderer->GetMutex());
        renderer->SetOption(kNBOptionIntermediateFormat,
                            RSNimbrel::intermediateFormat(static_cast<int>(technology.getBitsPerChannel())));
    }
    NBRef<QVNBRenderNode> renderNode = makeRenderNode(node.get(), renderer, imageType, format);
    const std::string frame =
        _scene ? frameName(_params.state.time, _scene->getFrameDuration()) : std::string();
    NBRenderQueue* queue = GetQueue();
    if (!queue) {
        answerCancelled();
        return;
    }
    if (_params.getFlag4())
        enqueueHeadsetRender(*renderNode, node.get(), renderer, *queue, frame);
    else
        enqueuePlainRender(*renderNode, renderer, *queue, frame);
}

bool QVNBBuilderJob::answerFromImageCache()
{
    // A key given to the constructor is kept; a zero key is computed from the params and the scene
    // or node. The result stays in `_cacheKey`, since the render node is given the same key later.
    if (_cacheKey.isZero()) {
        if (_scene)
            _cacheKey = QVGetRAMCacheKey(_params, _scene);
        else if (_renderNode)
            _cacheKey = QVGetRAMCacheKey(_params, _renderNode);
    }
    std::shared_ptr<KWBitmap> cached;
    if (!_cacheKey.isZero())
        cached = QVCacheManager::Instance()->getImageForKey(_cacheKey);
    // Returning false on an abort does not lose the request: `executing` checks again after the
    // build and sends the cancellation there.
    if (!cached || isAborted())
        return false;
    // Without `_copyFromPool` the clients receive the very bitmap the cache holds, not a copy of
    // it.
    std::shared_ptr<KWBitmap> image = _copyFromPool ? QVBitmapPool::instance().getBitmap(cached) : cached;
    // Frames per second since the request: 0.02 s gives 50. The lower bound keeps an almost
    // instant hit from dividing by zero.
    const double rate = 1.0 / std::max(QVNBRenderNode::secondsSince(_startTime), 1e-9);
    if (!claimAnswer())
        return true;
    QVNBRenderNode::sendResultToRenderClient(_client.get(), image, _time, _params, _cacheKey, userData,
                                             isPlaybackFrame, rate);
    if (_secondClient)
        QVNBRenderNode::sendResultToRenderClient(_secondClient.get(), image, _time, _params, _cacheKey, userData,
                                                 isPlaybackFrame, rate);
    return true;
}

GLRenderer* QVNBBuilderJob::frameBuilder() const
{
    QVScene* owner = nullptr;
    // A scene node that belongs to no scene is not rejected here; it falls through to the later
    // cases and may be built by the current document's scene renderer.
    if (auto* sceneNode = dynamic_cast<QVSceneNode*>(_renderNode); sceneNode && sceneNode->getScene())
        owner = sceneNode->getScene();
    else if (auto* scene = dynamic_cast<QVScene*>(_renderNode))
        owner = scene;
    else if (theApp)
        if (QVDocument* doc = theApp->getCurrentDoc())
            owner = doc->getScene();
    QVRenderManager* manager = owner ? owner->getRenderManager() : nullptr;
    return manager ? manager->getGLRenderer() : nullptr;
}

NBRef<NBNode> QVNBBuilderJob::buildFrameNode(NBRenderer* renderer, GLRenderer* builder, std::int64_t& status)
{
    // The renders the build asks for itself stop with the job's outside
    // abort test (no queue job of theirs is cancelled).
    const NBAbortTestScope abortScope(_processControl.getProgressHandler() ? _processControl.getProgressHandler()
                                                                           : NBAbortTestScope::current());
    const bool gl = dynamic_cast<NBGLRenderer*>(renderer) != nullptr;
    std::optional<Rasterine::CurrentContextSentry> context;
    // The sentry lives in an optional declared outside this block, so the context stays in place
    // for the whole build. When no context can be had, or it cannot be made current, the build
    // goes on without one.
    if (gl) {
        if (Rasterine::Context* own = builderjob_detail::threadContext()) {
            try {
                context.emplace(own);
            } catch (const KWException&) {
            }
        }
    }
    if (_scene) {
        _params.setWorkingGamut(_scene->getWorkingGamut());
        const std::uint64_t start = QVNBRenderNode::hostTicks();
        const KWFramePhases::Scope building(KWFramePhases::kBuild);
        NBRef<NBNode> node = builder->getFrameNode(_scene, _params, renderer, &status);
        // Only scene builds are counted in the build metric; builds of single nodes return further
        // down without adding a sample.
        QVRenderMetric::build().addSample(QVNBRenderNode::secondsSince(start));
        return node;
    }
    // Null when the node is not an element, because the cast then fails.
    _params.state.ownSpaceNode = dynamic_cast<QVElement*>(_renderNode);
    const KWFramePhases::Scope building(KWFramePhases::kBuild);
    return builder->getFrameNode(_renderNode, _params, renderer, &status);
}

NBRef<NBNode> QVNBBuilderJob::deliveredFrameNode(NBRef<NBNode> node, int imageType, NBFormat format)
{
    // The empty frame's region is set before `roi` is read below, so that the flip and the render
    // node both work with the new size.
    if (!node) {
        node = NBMakeRef<NBNode>();
        _params.setROI(builderjob_detail::emptyFrameROI(_params));
    }
    const KWRect<int> roi = _params.getROI();
    if (_params.getFlipVertically()) {
        NBRef<NBNode> flip = RSNimbrel::createVerticalFlipNode(roi);
        flip->SetInput(0, node.get());
        node = flip;
    }
    // The conversion is wrapped around the flip, which makes it the last step before the bitmap is
    // written. Textures skip it and keep the graph's own format.
    if (imageType == KWImageAttributes::kImageTypeBitmap) {
        NBRef<NBColorConform> conform(new NBColorConform());
        conform->SetOutputPixelFormat(format, 0);
        conform->SetInput(0, node.get());
        node = conform;
    }
    return node;
}

NBRef<QVNBRenderNode> QVNBBuilderJob::makeRenderNode(NBNode* node, NBRenderer* renderer, int imageType,
                                                     NBFormat format)
{
    // In a combined render the second client is answered by the headset's own render node. Passing
    // it here as well would give it two answers.
    const bool combined = _params.getFlag4();
    NBRef<QVNBRenderNode> renderNode(new QVNBRenderNode(_params, _time, _cacheKey, isPlaybackFrame, _addToImageCache,
                                                        _startTime, _client,
                                                        combined ? KWPtr<QVRenderClient>() : _secondClient));
    // This job may be released as soon as `executing` returns, while the render is still queued.
    // Without the extra hold the renderer would go back to the pool and another job could lease it
    // in the middle of the frame. A renderer chosen by the requester is not the leased one and
    // gets no such hold.
    if (renderer == _rendererLease.get())
        renderNode->keepAlive(_rendererLease);
    renderNode->SetNode(node);
    renderNode->SetFormat(format);
    if (imageType == KWImageAttributes::kImageTypeBitmap) {
        renderNode->SetDestination(NBRenderNode::kDestinationBitmap);
    } else {
        Rasterine::Context* context = builderjob_detail::threadContext();
        // The context is moved to the client's screen before it becomes the destination; a client
        // that reports no screen leaves it as it is.
        if (context && _client)
            if (const std::optional<std::int32_t> screen = _client->currentVirtualScreen())
                RSContext::setVirtualScreen(context, *screen);
        renderNode->SetDestination(NBRenderNode::kDestinationTexture, context);
    }
    renderNode->SetROI(builderjob_detail::nbRectOf(_params.getROI()), true);
    renderNode->SetUserName("Render Node");
    return renderNode;
}

void QVNBBuilderJob::enqueuePlainRender(QVNBRenderNode& renderNode, NBRenderer* renderer, NBRenderQueue& queue,
                                        const std::string& frame)
{
    if (userData)
        renderNode.userData = userData;
    NBRef<NBRenderJob> job(new NBRenderJob());
    job->SetType(kTypeRender);
    job->AddRenderNode(&renderNode);
    job->SetResource(2);
    job->SetRenderer(renderer);
    if (_scene)
        job->SetUserName(frame);
    job->SetPriority(kPriority);
    job->SetRenderThreadPriority(kRenderThreadPriority);
    job->SetUserTag(GetUserTag());
    job->SetFramePhases(GetFramePhases());
    // An abort seen here leaves the claim free, so `answerCancelled` takes it and tells the
    // clients. If the claim itself was lost, a cancellation has already gone out and the call does
    // nothing.
    if (isAborted() || !claimAnswer()) {
        answerCancelled();
        return;
    }
    // From here the render node answers: the job's own flag is taken.
    if (queue.EnqueueRenderJob(job.get()) == 0) {
        // Set only once the queue has accepted the job. On refusal the claim is already spent and
        // `answerCancelled` would stay silent, so the cancellation is sent directly.
        _handedOn.store(true, std::memory_order_release);
        return;
    }
    // Refused (the queue shuts down): the node will never be told.
    QVNBRenderNode::sendCancellation(_client.get(), _secondClient.get(), _time, userData);
}

// Renders one graph for two outputs in a single job: `renderNode` serves the first client, and a
// second render node, with a conversion of its own over the same `node`, serves the headset.
void QVNBBuilderJob::enqueueHeadsetRender(QVNBRenderNode& renderNode, NBNode* node, NBRenderer* renderer,
                                          NBRenderQueue& queue, const std::string& frame)
{
    const KWColorSpaceHandle headsetSpace =
        _secondClient ? _secondClient->getHMDColorSpaceGamma().value_or(KWColorSpaceHandle()) : KWColorSpaceHandle();
    NBRef<NBColorConform> headsetConform(new NBColorConform());
    headsetConform->SetOutputPixelFormat(22, 0);
    // Without a headset colour space the node only converts the pixel format and the colours stay
    // in the working space.
    if (headsetSpace)
        headsetConform->SetConversion(_params.getWorkingColorSpace(), headsetSpace);
    headsetConform->SetInput(0, node);

    // Fresh params, not a copy of the job's: only the image type, the colour space and the flag
    // are set. The region is taken from the job's params further down, so both outputs cover the
    // same area.
    QVRenderParams headsetParams;
    KWImageAttributes attributes;
    attributes.imageType = KWImageAttributes::kImageTypeTexture;
    headsetParams.setImageAttr(attributes);
    if (headsetSpace)
        headsetParams.setOutputColorSpace(headsetSpace);
    headsetParams.setFlag4(true);

    NBRef<NBRenderer> headsetRenderer = RSNimbrel::Instance().acquireRenderer(false);
    auto* headsetGL = dynamic_cast<NBGLRenderer*>(headsetRenderer.get());
    // Checked before the claim is taken, so `answerCancelled` can still reach the clients.
    if (!headsetGL || !_secondClient) {
        answerCancelled();
        return;
    }
    // The second client is passed as this node's first and only client, matching `makeRenderNode`,
    // which leaves it out of the other node.
    NBRef<QVNBRenderNode> headsetNode(new QVNBRenderNode(headsetParams, _time, _cacheKey, isPlaybackFrame,
                                                         _addToImageCache, _startTime, _secondClient, {}));
    headsetNode->SetNode(headsetConform.get());
    headsetNode->SetFormat(22);
    headsetNode->SetDestination(NBRenderNode::kDestinationTexture, headsetGL->GetCurrentContext());
    headsetNode->SetROI(builderjob_detail::nbRectOf(_params.getROI()), true);
    headsetNode->SetUserName("Canvas and HMD Render Node");
    headsetNode->userData = userData;
    renderNode.userData = userData;

    NBRef<QVNBHMDRenderJob> job(new QVNBHMDRenderJob(_client));
    if (const std::optional<std::int32_t> screen = _secondClient->canvasVirtualScreen())
        job->SetVirtualScreen(*screen);
    job->AddRenderNode(headsetNode.get());
    job->AddRenderNode(&renderNode);
    job->SetRenderer(renderer);
    job->SetUserName(_scene ? "Canvas/HMD " + frame : std::string("Canvas/HMD"));
    // Combined jobs run at priority 10, where plain renders use 5.
    job->SetPriority(kCombinedPriority);
    job->SetRenderThreadPriority(kRenderThreadPriority);
    job->SetUserTag(GetUserTag());
    if (isAborted() || !claimAnswer()) {
        answerCancelled();
        return;
    }
    if (queue.EnqueueRenderJob(job.get()) == 0) {
        _handedOn.store(true, std::memory_order_release);
        return;
    }
    // The claim was taken above, so both clients are told directly; neither render node will run
    // to do it.
    QVNBRenderNode::sendCancellation(_client.get(), _secondClient.get(), _time, userData);
}
