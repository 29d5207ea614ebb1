/*
 * Supplies a host clip's image to the renderer. `getBoundary` and `getNimbrel` each go through
 * `getRBImage`, which converts the parameters' time with `globalToMediaRefTime` and asks the
 * channel for a new image. No image is kept between calls, so each query costs a host request. The
 * channel and the layout are plain pointers and must outlive this source and its clones.
 */
#include <Talvex/RenderEngine/QVRBMediaRefRender.h>

#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Retiming/QVRetimingUtil.h>

#include <Vantrix/VxAgent.h>

#include <reelbase/HostBridge.h>
#include <reelbase/RBImage.h>
#include <reelbase/RBMediaRefChannel.h>
#include <reelbase/RBSVContext.h>

#include <kernwell/KWHash128.h>
#include <kernwell/KWRect.h>

#include <cmtime/CMTimeHelpers.h>
#include <cmtime/KWTimeRange.h>

#include <nimbrel/core/NBNode.h>

namespace {

// Request settings when the parameters carry no host video context.
constexpr int kMediaRefDefaultPriority = 6;
constexpr int kMediaRefDefaultSpatialQuality = 10;
constexpr int kMediaRefDefaultTemporalQuality = 10;

} // namespace

QVRBMediaRefRender::QVRBMediaRefRender(RBMediaRefChannel* channel, const QVRenderParams& params,
                                       QVSceneNode* textLayout)
    : _channel(channel), _params(params), _textLayout(textLayout)
{
}

QVRBMediaRefRender::~QVRBMediaRefRender() = default;

KWPtr<VxImageSource> QVRBMediaRefRender::clone() const
{
    // The clone gets its own copy of the parameters but shares the channel and layout pointers.
    return KWPtr<VxImageSource>(new QVRBMediaRefRender(_channel, _params, _textLayout));
}

CMTime QVRBMediaRefRender::globalToMediaRefTime(const CMTime& time) const
{
    if (!_channel || !_channel->anchoredObject())
        return time;
    // The root stays null without a layout or when its root channel is of another type.
    auto* root = _textLayout ? dynamic_cast<QVChannelObjectRoot*>(_textLayout->getRootChannel()) : nullptr;
    CMTime t = QVRetimingUtil::RemapTimeValue(root, time);
    // The clip may have gone meanwhile: a zero range then.
    const RBAnchoredObject* anchored = _channel->anchoredObject();
    const KWTimeRange range = anchored ? anchored->clippedRange() : KWTimeRange();
    const CMTime end = range.getEnd();
    // The lower bound is zero, not the start of the clip's range.
    if (CMTimeCompare(t, kCMTimeZero) < 0) {
        t = kCMTimeZero;
    } else if (CMTimeCompare(t, end) >= 0) {
        QVScene* scene = _textLayout ? _textLayout->getScene() : nullptr;
        const CMTime frame = scene ? scene->getSettings().getFrameDuration() : QVSceneSettings().getFrameDuration();
        // The end is exclusive, so the last frame that can be shown starts one frame earlier. With
        // a range ending at 10 s and frames of 1/30 s, a time of 12 s becomes 299/30 s. Without a
        // scene, default settings supply the frame length.
        t = KW_CMTimeSaferSubtract(end, frame);
    }
    return t;
}

std::shared_ptr<RBImage> QVRBMediaRefRender::getRBImage() const
{
    if (!_channel)
        return {};
    const CMTime t = globalToMediaRefTime(_params.getTime());
    // The CPU renderer has no virtual screen, so -1 is passed as its location.
    const int location = _params.getRenderingTechnology().getIsCPU() ? -1 : _params.getVirtualScreen();
    int priority = kMediaRefDefaultPriority;
    int spatialQuality = kMediaRefDefaultSpatialQuality;
    int temporalQuality = kMediaRefDefaultTemporalQuality;
    int workingSpace = 0;
    // A context replaces all four settings together; the host is asked for a working space only
    // when there is no context.
    if (const RBSVContext* context = _params.getRBInputContext()) {
        priority = context->priority;
        spatialQuality = context->spatialQuality;
        temporalQuality = context->temporalQuality;
        workingSpace = context->workingSpace;
    } else {
        workingSpace = HostBridge::current()->getPreferredWorkingSpaceForColorSpace(_params.getWorkingColorSpace());
    }
    RBGraphBuildInformation info;
    return _channel->newImageAtTime(t, location, priority, spatialQuality, temporalQuality, &info, workingSpace);
}

bool QVRBMediaRefRender::getBoundary(VxAgent&, KWRect<double>* out)
{
    std::shared_ptr<RBImage> image = getRBImage();
    if (!image)
        return false;
    const KWRect<double> bounds = image->pixelSpaceBounds();
    // The origin is dropped: bounds at (-5, 10) sized 1920 by 1080 are reported as (0, 0, 1920,
    // 1080). A null `out` just asks whether there is an image.
    if (out)
        *out = KWRect<double>(0, 0, bounds.width, bounds.height);
    return true;
}

int QVRBMediaRefRender::pixelTransformSupport(const VxRenderParameters&)
{
    return 0;
}

NBRef<NBNode> QVRBMediaRefRender::getNimbrel(VxAgent& agent)
{
    std::shared_ptr<RBImage> image = getRBImage();
    if (!image)
        return NBRef<NBNode>();
    KWColorSpaceHandle space = agent.getRequestedColorSpace();
    // The chosen space goes into both the output format and the agent, so the space reported is
    // the one the node was requested in. Without an image the early return leaves the agent's
    // actual space as it was.
    if (!space)
        space = image->colorSpace();
    const RBImageAbsoluteOutputFormat format(RBPixelFormat::kRGBA8, space);
    NBRef<NBNode> node = image->newUnscaledNBNodeInFormat(format);
    agent.setActualColorSpace(space);
    return node;
}

uint64_t QVRBMediaRefRender::estimateRenderMemory(std::set<KWHash128>&)
{
    // Nothing is added to the set either, so the host image does not appear in the estimate.
    return 0;
}
