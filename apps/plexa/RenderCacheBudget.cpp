/*
 * Sums the pixel memory of a document's still images and turns the sums into cache limits for a
 * render. One walk over the scene's footage serves both sums, at each clip's own depth or at four
 * bytes a channel. applyTo passes them with the machine's memory through limitFor, setting the
 * shared image cache first and then one page cache, the GL renderer's or the processor's.
 */
#include "RenderCacheBudget.h"

#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVCacheManager.h>

#include <footloom/FLClip.h>
#include <footloom/FLVideoDescription.h>

#include <nimbrel/cpu/NBCPURenderer.h>
#include <nimbrel/gl/NBGLRenderer.h>
#include <pictora/RSNimbrel.h>

#include <algorithm>
#include <unistd.h>

namespace plexa {

namespace {

/// The stills' pixels, each at `channelBytes` a channel (0: the clip's depth).
std::uint64_t stillBytes(QVDocument& document, std::uint32_t channelBytes)
{
    QVScene* scene = document.getScene();
    if (!scene)
        return 0;
    std::uint64_t bytes = 0;
    for (auto it = scene->begin_t<QVFootage>(); it != scene->end_t<QVFootage>(); ++it) {
        if (!*it)
            continue;
        const std::shared_ptr<FLClip>& clip = (*it)->getClip();
        FLVideoDescription video;
        if (!clip || !clip->hasVideo() || clip->getVideoDescription(video) != 0 || video.frameCount != 1)
            continue;
        const std::uint64_t each =
            channelBytes ? channelBytes : std::max<std::uint32_t>(8, clip->getComponentDepth()) / 8;
        // The cast makes the product 64 bits wide: 40000 x 30000 pixels at 8 bits come to
        // 4,800,000,000 bytes, more than 32 bits hold.
        bytes += std::uint64_t(video.width) * video.height * 4 * each;
    }
    return bytes;
}

} // namespace

std::uint64_t RenderCacheBudget::stillBytesOf(QVDocument& document)
{
    return stillBytes(document, 0);
}

std::uint64_t RenderCacheBudget::stillPageBytesOf(QVDocument& document)
{
    return stillBytes(document, sizeof(float));
}

void RenderCacheBudget::applyTo(QVDocument& document, bool gl)
{
    const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
    // If either query fails, 0 stands for unknown memory and limitFor applies its fixed ceiling
    // alone.
    const std::uint64_t physical =
        pages > 0 && pageSize > 0 ? std::uint64_t(pages) * std::uint64_t(pageSize) : 0;
    QVCacheManager::Instance()->setImageCache(limitFor(stillBytesOf(document), physical));
    if (!gl) {
        NBCPURenderer::SetPageCacheLimit(static_cast<std::size_t>(limitFor(stillPageBytesOf(document), physical)));
        return;
    }
    NBRef<NBRenderer> renderer = RSNimbrel::Instance().acquireRenderer(false);
    if (auto* glRenderer = dynamic_cast<NBGLRenderer*>(renderer.get()))
        glRenderer->SetPageCacheLimit(static_cast<std::size_t>(limitFor(stillPageBytesOf(document), physical)));
    // Given back even when it is no GL renderer and no limit was set.
    RSNimbrel::Instance().releaseRenderer(renderer);
}

} // namespace plexa
