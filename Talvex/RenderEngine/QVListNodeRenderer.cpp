/*
 * Keeps one thumbnail and refreshes it through asynchronous builder jobs. A request answers with
 * the held picture or enqueues a job whose userData carries the completion. The finished result
 * enters at renderNodeFinished, moves to the main loop and ends in imageReady, which swaps the
 * picture and tells the list. The completion is a raw pointer while it travels with the job, so
 * each way out has to release it: refusal and cancellation delete it, and the finish path hands it
 * to a shared pointer.
 */
#include <Talvex/RenderEngine/QVListNodeRenderer.h>

#include <Talvex/CompositorObject/QVRenderNode.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/QVListImageCompletion.h>
#include <Talvex/RenderEngine/QVListController.h>
#include <Talvex/RenderEngine/QVNBBuilderJob.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderResult.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <cmtime/CMTimeHelpers.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorGamut.h>
#include <kernwell/KWImageAttributes.h>
#include <pictora/RSNBRenderQueue.h>
#include <rasterine/RSContext.h>
#include <runtime/MainLoop.h>

#include <algorithm>
#include <cmath>

namespace {

// Rounds halves up. The small extra keeps a product that falls just short of a half through
// rounding error from losing a pixel: 31.49999999 gives 32.
double nearest(double x) { return std::floor(x + 0.5 + 1e-7); }

/// The picture as the list shows it: an 8-bit image of the bitmap's pixels
/// (a half-float render is brought down to 8 bits first).
QVEncodedImage displayable(const std::shared_ptr<KWBitmap>& bitmap)
{
    if (bitmap->getChannelOrder() == KWPixelFormat::kRGBA8 || bitmap->getChannelOrder() == KWPixelFormat::kARGB8)
        return CreateNSImageFromKWBitmap(bitmap, 1.0);
    // The copy keeps the bitmap's own colour space, so the conversion changes only the pixel
    // format.
    auto eight = std::make_shared<KWBitmap>(bitmap->getWidth(), bitmap->getHeight(), KWPixelFormat::kRGBA8,
                                            bitmap->getColorSpace());
    copyWithColorSpaceConversion(*bitmap, *eight);
    return CreateNSImageFromKWBitmap(eight, 1.0);
}

} // namespace

QVListController::~QVListController() = default;

QVListNodeRenderer::QVListNodeRenderer(QVListController* list) : _list(list) {}

QVListNodeRenderer::~QVListNodeRenderer() = default;

QVListNodeRenderer::Size QVListNodeRenderer::thumbnailSize(double w, double h, double e)
{
    // The longer side gets the whole edge and the other follows at the same scale. For 1920 × 1080
    // at edge 56 the scale is 56 / 1920, the height 31.5, and the result 56 × 32. A square node
    // takes the second branch.
    Size size;
    double height = 0.0;
    if (w > h) {
        size.width = static_cast<int>(nearest(e));
        size.scale = e / std::ceil(w);
        height = h * size.scale;
    } else {
        size.scale = e / std::ceil(h);
        size.width = static_cast<int>(nearest(w * size.scale));
        height = e;
    }
    // A very flat node would round to nothing: 2000 × 10 at edge 56 has a height of 0.28, which
    // becomes 1.
    size.width = std::max(1, size.width);
    size.height = std::max(1, static_cast<int>(nearest(height)));
    return size;
}

const QVEncodedImage* QVListNodeRenderer::imageFor(QVSceneNode* node, const CMTime* time, QVScene* scene,
                                                   const KWColorSpaceHandle& viewSpace)
{
    if (!node)
        return nullptr;
    // A picture being refreshed is returned as it is, so repeated redraws do not enqueue a second
    // job for the same change.
    if (_image && (!_outOfDate || _processing))
        return _image.get();
    auto* renderNode = dynamic_cast<QVRenderNode*>(node);
    if (!renderNode)
        return nullptr;

    // No time means zero. The time is then held inside the node's extent, whose last frame starts
    // one frame before its end: an extent from 0 lasting 10 s at 1/30 s stops at 299/30.
    CMTime t = time ? *time : kCMTimeZero;
    const KWTimeRange extent = node->getTimeExtent();
    if (CMTimeCompare(t, extent.start) < 0)
        t = extent.start;
    const CMTime frame = scene ? scene->getSettings().getFrameDuration() : CMTimeMake(1, 30);
    const CMTime end = KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(extent.start, extent.duration), frame);
    if (CMTimeCompare(t, end) > 0)
        t = end;

    // The bounds are measured at the clamped time and with node bounds on, the same state the
    // render uses below, so size and framing agree.
    QVRenderState boundsState;
    boundsState.time = t;
    boundsState.setUseNodeBounds(true);
    KWRect<double> bounds(0, 0, -1, -1);
    renderNode->getBounds(&bounds, boundsState);
    // Written as a negation so that NaN sizes are refused too; the preset of -1 counts as empty if
    // getBounds leaves it alone.
    if (!(bounds.width > 0 && bounds.height > 0))
        return nullptr;

    const double e = _list ? _list->imageSize() : 56.0;
    const Size size = thumbnailSize(bounds.width, bounds.height, e);
    KWImageAttributes attributes;
    attributes.imageType = KWImageAttributes::kImageTypeBitmap;
    attributes.width = size.width;
    attributes.height = size.height;
    attributes.bitsPerChannel = 16;
    attributes.channels = 4;
    attributes.channelOrder = KWPixelFormat::kRGBAHalf;
    attributes.imageContext = RSGetPerThreadContext();

    // A null scene gives a null manager and returns here, so the scene can be dereferenced further
    // down.
    QVRenderManager* manager = scene ? scene->getRenderManager() : nullptr;
    if (!manager)
        return nullptr;

    QVRenderParams params;
    params.state.time = t;
    params.clearHashes();
    params.setResolution(KWVector2<double>(size.scale, size.scale));
    params.setImageAttr(attributes);
    params.state.setUseNodeBounds(true);
    params.setDisplay3DGrid(false);
    params.setFlipVertically(true);
    params.setWorkingColorSpace(node->getWorkingColorSpace());
    params.setOutputColorSpace(viewSpace);
    params.setGamutClipColorSpace(KWGetGamutColorSpace(scene->getSanitizedViewGamut()));
    params.setBlendingGamma(static_cast<float>(node->getBlendingGamma()));
    if (_technology)
        params.setRenderingTechnology(*_technology);

    NBRef<QVNBBuilderJob> job(new QVNBBuilderJob(params, renderNode, t, QVNBBuilderJob::kDontCare,
                                                 manager->getJobTag(), KWPtr<QVRenderClient>(this)));
    job->SetPriority(0);
    // The completion is filled in completely before the enqueue, because a worker may pick the job
    // up at once.
    auto* completion = new QVListImageCompletion();
    completion->renderNodeID = node->getObjectID();
    completion->pixelAspectRatio = renderNode->getPixelAspectRatioRN();
    completion->setTime(t);
    completion->setListController(_list);
    job->userData = completion;
    if (RSNBRenderQueue::EnqueueRenderJob(job.get()) != 0) {
        // Refused: the job never runs, so nothing answers for it.
        job->userData = nullptr;
        delete completion;
    }
    job = NBRef<QVNBBuilderJob>();

    // Without a picture the flags stay untouched, so the next request gets past the early return
    // and tries again.
    if (_image) {
        _outOfDate = false;
        _processing = true;
        return _image.get();
    }
    return nullptr;
}

void QVListNodeRenderer::dirty()
{
    // Clearing the processing flag lets the next request enqueue a job even while an earlier one
    // is still under way.
    _outOfDate = true;
    _processing = false;
}

void QVListNodeRenderer::renderNodeFinished(QVNBRenderNode*, const std::shared_ptr<QVRenderResult>* result)
{
    if (!result || !*result || !(*result)->userData)
        return;
    // Takes over the raw pointer from the job; the completion is freed when the last copy of the
    // lambda below goes.
    std::shared_ptr<QVListImageCompletion> completion(static_cast<QVListImageCompletion*>((*result)->userData));
    completion->imageRef = (*result)->image;
    KWPtr<QVListNodeRenderer> self(this);
    auto take = [self, completion] { self->imageReady(*completion); };
    // Posted under the loop's install lock, so a loop being removed meanwhile
    // is never posted into; without a loop the answer is taken here.
    if (!rt::MainLoop::postToMain(take))
        take();
}

void QVListNodeRenderer::renderNodeCancelled(const CMTime*, void* userData)
{
    delete static_cast<QVListImageCompletion*>(userData);
}

void QVListNodeRenderer::imageReady(QVListImageCompletion& completion)
{
    std::unique_ptr<QVEncodedImage> picture;
    // An image that is missing, is no bitmap or cannot be encoded leaves the picture null. The old
    // picture is then dropped, and the generation still goes up.
    if (auto bitmap = std::dynamic_pointer_cast<KWBitmap>(completion.imageRef)) {
        QVEncodedImage image = displayable(bitmap);
        if (!image.isNull())
            picture = std::make_unique<QVEncodedImage>(std::move(image));
    }
    _image = std::move(picture);
    _outOfDate = false;
    _processing = false;
    ++_generation;
    // Only the shown width is stretched, not the pixels: 56 pixels at an aspect ratio of 2 are
    // shown 112 wide.
    if (_image)
        _image->width = completion.pixelAspectRatio * _image->pixelWidth;
    // A renderer whose list has gone keeps the picture and tells no one.
    if (!_list)
        return;
    if (QVListController* list = completion.listController())
        list->imageReady(completion.renderNodeID);
}
