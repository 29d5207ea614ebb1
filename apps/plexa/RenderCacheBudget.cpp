#include "RenderCacheBudget.h"

#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVCacheManager.h>

#include <footloom/FLClip.h>
#include <footloom/FLVideoDescription.h>

#include <algorithm>
#include <unistd.h>

namespace plexa {

std::uint64_t RenderCacheBudget::stillBytesOf(QVDocument& document)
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
        const std::uint64_t channelBytes = std::max<std::uint32_t>(8, clip->getComponentDepth()) / 8;
        bytes += std::uint64_t(video.width) * video.height * 4 * channelBytes;
    }
    return bytes;
}

void RenderCacheBudget::applyTo(QVDocument& document)
{
    const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
    const std::uint64_t physical =
        pages > 0 && pageSize > 0 ? std::uint64_t(pages) * std::uint64_t(pageSize) : 0;
    QVCacheManager::Instance()->setImageCache(limitFor(stillBytesOf(document), physical));
}

} // namespace plexa
