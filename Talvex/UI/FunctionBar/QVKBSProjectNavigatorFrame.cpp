// A navigator thumbnail: its render job, and the hand-back of the bitmap
// on the main loop, matched to the frame by generation.

#include <Talvex/UI/FunctionBar/QVKBSProjectNavigatorFrame.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVNBBuilderJob.h>
#include <Talvex/RenderEngine/QVRenderClient.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderResult.h>
#include <Talvex/UI/FunctionBar/QVKBSIdentifier.h>
#include <Talvex/UI/FunctionBar/QVKBSProjectNavigatorFrameViewController.h>
#include <Talvex/UI/KWImageForResource.h>
#include <Talvex/UI/state/QVCanvasState.h>
#include <Talvex/UI/state/QVViewerState.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorGamut.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWImageAttributes.h>
#include <runtime/Log.h>
#include <nimbrel/core/NBRef.h>
#include <pictora/RSNBRenderQueue.h>
#include <runtime/MainLoop.h>

#include <cmath>

namespace {

std::function<int(QVNBBuilderJob&)>& kbsFrameEnqueueHook()
{
    static std::function<int(QVNBBuilderJob&)> hook;
    return hook;
}

/// The render's bitmap as an interface image: 8-bit straight alpha in sRGB.
ui::Image kbsFrameThumbnailImage(const std::shared_ptr<KWImage>& rendered)
{
    auto bitmap = std::dynamic_pointer_cast<KWBitmap>(rendered);
    if (!bitmap || bitmap->getWidth() <= 0 || bitmap->getHeight() <= 0)
        return ui::Image();
    KWBitmap eight(bitmap->getWidth(), bitmap->getHeight(), KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), false);
    copyWithColorSpaceConversion(*bitmap, eight);
    return KWImageFromBitmap(eight);
}

/// The render jobs' client: holds its frame weakly, so that a result that
/// comes back after the frame went is dropped. Its calls come on a render
/// worker; the frame hears of them only on the main loop.
class KBSNavigatorFrameClient : public QVRenderClient {
public:
    KBSNavigatorFrameClient(std::weak_ptr<QVKBSProjectNavigatorFrame> frame, std::uint64_t generation)
        : _frame(std::move(frame)), _generation(generation)
    {
    }
    void renderNodeFinished(QVNBRenderNode*, const std::shared_ptr<QVRenderResult>* result) override
    {
        if (!result || !*result)
            return;
        const ui::Image picture = kbsFrameThumbnailImage((*result)->image);
        if (picture.isNull())
            return;
        post([frame = _frame, generation = _generation, picture] {
            if (auto f = frame.lock())
                f->deliverResult(generation, picture);
        });
    }
    void renderNodeCancelled(const CMTime*, void*) override
    {
        post([frame = _frame, generation = _generation] {
            if (auto f = frame.lock())
                f->deliverCancelled(generation);
        });
    }

private:
    /// The frame lives on the main thread: the answer goes there or nowhere.
    /// postToMain holds the loop while it posts, so that a loop being removed
    /// (a window or the program tearing down) is never posted into after it
    /// went; without a loop the answer is dropped here, on the worker, and
    /// never touches the frame beside the main thread.
    static void post(std::function<void()> work) { (void)rt::MainLoop::postToMain(std::move(work)); }
    std::weak_ptr<QVKBSProjectNavigatorFrame> _frame;
    std::uint64_t _generation;
};

} // namespace

QVKBSProjectNavigatorFrame::QVKBSProjectNavigatorFrame(QVDocument* document) : _document(document) {}

std::shared_ptr<QVKBSProjectNavigatorFrame> QVKBSProjectNavigatorFrame::copy() const
{
    auto frame = std::make_shared<QVKBSProjectNavigatorFrame>(_document);
    frame->timeRange = timeRange;
    frame->size = size;
    frame->renderSizePoints = renderSizePoints;
    frame->renderSizePixels = renderSizePixels;
    // A copy continues the numbering, so that no result of this frame's
    // renders can pass for one of the copy's.
    frame->_generation = _generation;
    return frame;
}

void QVKBSProjectNavigatorFrame::setEnqueueHook(std::function<int(QVNBBuilderJob&)> hook)
{
    kbsFrameEnqueueHook() = std::move(hook);
}

void QVKBSProjectNavigatorFrame::render()
{
    if (!renderDelegate || !_document || !_document->getScene())
        return;
    renderScene(_document->getScene(), timeRange.start);
}

bool QVKBSProjectNavigatorFrame::renderScene(QVScene* scene, const CMTime& time)
{
    // The job carries the scene's render manager's tag, by which the scene,
    // going away, cancels its renders and waits for them: without a manager
    // nothing would stop a job building from the scene after it went.
    QVRenderManager* manager = scene ? scene->getRenderManager() : nullptr;
    if (!manager)
        return false;
    QVRenderParams params;
    params.setOutputColorSpace(KWColorSpaceCache::sRGB());
    params.setWorkingColorSpace(scene->getWorkingColorSpace());
    params.setGamutClipColorSpace(KWGetGamutColorSpace(scene->getSanitizedViewGamut()));
    params.setBlendingGamma(static_cast<float>(scene->getBlendingGamma()));
    params.setTime(time);
    params.clearHashes();
    params.state._isPreview = true;
    params.setDisplay3DGrid(false);
    params.setFlipVertically(true);
    // The canvas's quality settings, as the viewer's own renders take them;
    // never its reduced resolution nor its fields.
    const QVCanvasState* canvas = _document->getCanvasState();
    if (const QVViewerState* viewer = _document->getViewerState(canvas ? canvas->getActiveView() : 0)) {
        params.copyFromViewerState(*viewer);
        params.setReducedResolutionMedia(false);
        params.setRenderFields(false);
        const QVSceneSettings& settings = scene->getSettings();
        params.setMotionBlurSamples(static_cast<int>(settings.motionBlurSamples));
        params.setMotionBlurDuration(settings.motionBlurDuration);
        params.setSharpScaling(settings.sharpScaling);
        params.setShowDepthOfField(viewer->getShowDepthOfField() && scene->isDepthOfFieldSupported());
    }
    KWImageAttributes attributes;
    attributes.imageType = KWImageAttributes::kImageTypeBitmap;
    attributes.bitsPerChannel = 16;
    attributes.channels = 4;
    attributes.channelOrder = KWPixelFormat::kRGBAHalf;
    params.setImageAttr(attributes);
    const int w = static_cast<int>(renderSizePixels.width);
    const int h = static_cast<int>(renderSizePixels.height);
    if (w < 1 || h < 1 || !layoutElementAtSize(params, scene, w, h)) {
        rt::Log::error("KBS: Navigator Frame: Failed to layoutElementAtSize");
        return false;
    }
    const std::uint64_t generation = ++_generation;
    KWPtr<QVRenderClient> client(new KBSNavigatorFrameClient(weak_from_this(), generation));
    NBRef<QVNBBuilderJob> job(new QVNBBuilderJob(params, scene, time, QVNBBuilderJob::kDontCare,
                                                 manager->getJobTag(), client));
    job->SetPriority(0);
    const int refused = kbsFrameEnqueueHook() ? kbsFrameEnqueueHook()(*job) : RSNBRenderQueue::EnqueueRenderJob(job.get());
    if (refused != 0) {
        rt::Log::writef(rt::LogLevel::Error, "KBS: Navigator Frame: Render Enqueue Error in Navigator Panel %d", refused);
        return false;
    }
    return true;
}

void QVKBSProjectNavigatorFrame::deliverResult(std::uint64_t generation, const ui::Image& picture)
{
    if (!renderDelegate || generation != _generation)
        return;
    renderCompletedAtAbsTime = QVKBSAbsoluteTime();
    image = picture;
    renderDelegate->imagePreviewRenderComplete(*this);
}

void QVKBSProjectNavigatorFrame::deliverCancelled(std::uint64_t generation)
{
    if (!renderDelegate || generation != _generation)
        return;
    image = ui::Image();
    renderDelegate->imagePreviewRenderCancelled(*this);
}

bool layoutElementAtSize(QVRenderParams& params, QVRenderNode* node, int pixelWidth, int pixelHeight)
{
    return params.layoutElementAtSize(node, KWVector2<int>(pixelWidth, pixelHeight));
}
