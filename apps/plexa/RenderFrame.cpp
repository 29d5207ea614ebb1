/*
 * Renders a document's scene, or one node of it, to an sRGB bitmap. The constructor stores the
 * settings in State and applies the cache budget to the document; render and renderNode then fill
 * fresh parameters from those settings on each call. Both end in renderedBitmap, which runs the
 * shared renderer and turns its result code into a bitmap or a null with a reason.
 */
#include "RenderFrame.h"

#include "Commands.h"
#include "RenderCacheBudget.h"

#include <Talvex/CompositorObject/QVRenderNode.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/GLRenderer.h>
#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/RenderEngine/QVFillExportRenderParams.h>
#include <Talvex/RenderEngine/QVProcessControl.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWImage.h>
#include <kernwell/KWImageAttributes.h>
#include <kernwell/KWRect.h>

#include <Vantrix/VxCamera.h>

#include <cmath>

namespace plexa {

namespace {

/// Renders with the scene renderer under a process control of its own and
/// hands back the rendered bitmap, or null with the reason in `why`.
template <class What>
std::shared_ptr<KWBitmap> renderedBitmap(GLRenderer& renderer, What what, QVRenderParams& params, std::string* why,
                                         int (*abortTest)())
{
    QVProcessControl control;
    control.setProgressHandler(abortTest);
    params.setProcessControl(&control);
    const std::int64_t code = renderer.render(what, params);
    // The control lives on this stack frame while params belongs to the caller, so the pointer is
    // cleared before any return can leave it dangling.
    params.setProcessControl(nullptr);
    if (code != GLRenderer::kSucceeded) {
        if (why)
            *why = code == GLRenderer::kAborted ? "the render was aborted" : "the scene renderer failed";
        return nullptr;
    }
    const std::shared_ptr<KWImage> image = params.getRenderedImage();
    std::shared_ptr<KWBitmap> bitmap = image ? image->toBitmap() : nullptr;
    // A missing image and a failed bitmap conversion both return null, but with different reasons.
    // On success why is left untouched.
    if (!bitmap && why)
        *why = image ? "the scene renderer gave no bitmap" : "the scene renderer gave no image";
    return bitmap;
}

} // namespace

struct RenderFrame::State {
    // Not owned: the document must outlive the RenderFrame.
    QVDocument* document = nullptr;
    VxRenderingTechnology technology;
    double scale = 1.0;
    std::optional<int> quality;
    // Kept across calls, so successive frames and nodes go through the same renderer.
    GLRenderer renderer;
    int (*abortTest)() = nullptr;
};

RenderFrame::RenderFrame(QVDocument& document, const VxRenderingTechnology& technology, double scale,
                         std::optional<int> quality)
    : _state(std::make_unique<State>())
{
    _state->document = &document;
    _state->technology = technology;
    _state->scale = scale;
    _state->quality = quality;
    RenderCacheBudget::applyTo(document, !technology.getIsCPU());
}

RenderFrame::~RenderFrame() = default;

void RenderFrame::setAbortTest(int (*test)())
{
    // Read when a render starts, so a new test takes effect from the next render call.
    _state->abortTest = test;
}

std::shared_ptr<KWBitmap> RenderFrame::render(const CMTime& time, std::string* why)
{
    QVScene* scene = _state->document->getScene();
    if (!scene) {
        if (why)
            *why = "the project has no scene";
        return nullptr;
    }
    // Whole frames read back as bitmaps, in sRGB.
    QVRenderParams params;
    const float scale = static_cast<float>(_state->scale);
    // An unset quality goes in as -1, which is outside the 0 to 2 range of explicit values.
    QVFillExportRenderParams(*_state->document, time, _state->quality.value_or(-1), false, scale, scale,
                             depthCode(_state->technology.getBitsPerChannel()), KWColorSpaceCache::sRGB(),
                             scene->getWorkingColorSpace(), KWImageAttributes::kImageTypeBitmap,
                             _state->technology, 0, params);
    return renderedBitmap(_state->renderer, scene, params, why, _state->abortTest);
}

std::shared_ptr<KWBitmap> RenderFrame::renderNode(QVRenderNode* node, const CMTime& time, std::string* why)
{
    QVScene* scene = _state->document->getScene();
    if (!scene || !node) {
        if (why)
            *why = scene ? "no object" : "the project has no scene";
        return nullptr;
    }
    // The export's settings, then the object alone: no scene camera, no
    // background, framed by the object's bounds.
    QVRenderParams params;
    const float scale = static_cast<float>(_state->scale);
    QVFillExportRenderParams(*_state->document, time, _state->quality.value_or(-1), false, scale, scale,
                             depthCode(_state->technology.getBitsPerChannel()), KWColorSpaceCache::sRGB(),
                             scene->getWorkingColorSpace(), KWImageAttributes::kImageTypeBitmap,
                             _state->technology, 0, params);
    params.setCamera(KWPtr<VxCamera>());
    params.setBackgroundMode(0);
    params.setMotionBlur(false);
    // Set before getBounds, which is handed this same state.
    params.state.useNodeBounds = true;

    // Starts with a negative size, so bounds that getBounds leaves unset are told apart from a
    // real but empty rectangle of size 0.
    KWRect<double> bounds(0, 0, -1, -1);
    node->getBounds(&bounds, params.state);
    const double width = std::ceil(bounds.width * _state->scale);
    const double height = std::ceil(bounds.height * _state->scale);
    // The negated comparisons also reject NaN, which would pass a plain less-than test. Sizes are
    // checked after rounding up: a scaled width of 0.3 becomes 1 and is accepted, while 0 is
    // refused. The upper limit keeps the int casts below in range for the ROI.
    if (!(bounds.width >= 0 && bounds.height >= 0) || !(width >= 1 && height >= 1) || width > 65536 ||
        height > 65536) {
        if (why)
            *why = bounds.width < 0 || bounds.height < 0 ? "the object has no bounds"
                                                          : "the object's bounds are empty or too large";
        return nullptr;
    }
    // Width and height stay in unscaled units, as the scale already went into the parameters
    // above; the ROI is in output pixels. Bounds of 100.4 by 50 at scale 0.5 give a size of 101 by
    // 50 and an ROI of 51 by 25.
    params.setWidth(static_cast<int>(std::ceil(bounds.width)));
    params.setHeight(static_cast<int>(std::ceil(bounds.height)));
    params.setROI(KWRect<int>(0, 0, static_cast<int>(width), static_cast<int>(height)));

    return renderedBitmap(_state->renderer, node, params, why, _state->abortTest);
}

} // namespace plexa
