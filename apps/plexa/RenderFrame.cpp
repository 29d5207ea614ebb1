#include "RenderFrame.h"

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

namespace plexa {

namespace {

/// No frame is shown twice: the image cache only has to hold a frame's own
/// intermediate images.
constexpr std::uint64_t kImageCacheBytes = std::uint64_t(64) << 20;

/// The host render depth of bits per channel.
int depthCode(int bitsPerChannel)
{
    return bitsPerChannel == 8 ? 0 : bitsPerChannel == 16 ? 1 : 2;
}

} // namespace

struct RenderFrame::State {
    QVDocument* document = nullptr;
    VxRenderingTechnology technology;
    double scale = 1.0;
    std::optional<int> quality;
    GLRenderer renderer;
};

RenderFrame::RenderFrame(QVDocument& document, const VxRenderingTechnology& technology, double scale,
                         std::optional<int> quality)
    : _state(std::make_unique<State>())
{
    _state->document = &document;
    _state->technology = technology;
    _state->scale = scale;
    _state->quality = quality;
    QVCacheManager::Instance()->setImageCache(kImageCacheBytes);
}

RenderFrame::~RenderFrame() = default;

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
    QVFillExportRenderParams(*_state->document, time, _state->quality.value_or(-1), false, scale, scale,
                             depthCode(_state->technology.getBitsPerChannel()), KWColorSpaceCache::sRGB(),
                             scene->getWorkingColorSpace(), KWImageAttributes::kImageTypeBitmap,
                             _state->technology, 0, params);
    QVProcessControl control;
    params.setProcessControl(&control);
    const std::int64_t code = _state->renderer.render(scene, params);
    params.setProcessControl(nullptr);
    if (code != GLRenderer::kSucceeded) {
        if (why)
            *why = code == GLRenderer::kAborted ? "the render was aborted" : "the scene renderer failed";
        return nullptr;
    }
    const std::shared_ptr<KWImage> image = params.getRenderedImage();
    std::shared_ptr<KWBitmap> bitmap = image ? image->toBitmap() : nullptr;
    if (!bitmap && why)
        *why = image ? "the scene renderer gave no bitmap" : "the scene renderer gave no image";
    return bitmap;
}

} // namespace plexa
