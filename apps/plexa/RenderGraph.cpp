/*
 * Builds the scene's render graph for one time and writes it to stdout as text or JSON, without
 * rendering a frame. The parameters are filled with sRGB output and a bitmap image type.
 */
#include "RenderGraph.h"

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVFillExportRenderParams.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/VxGraphBuilder.h>
#include <Vantrix/VxGroup.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWImageAttributes.h>

#include <cstdio>
#include <string>

namespace plexa {

int printRenderGraph(QVDocument& document, const CMTime& time, const VxRenderingTechnology& technology, double scale,
                     std::optional<int> quality, bool json)
{
    QVScene* scene = document.getScene();
    // Without a scene nothing is printed, and the caller gets 3 instead of 0.
    if (!scene)
        return 3;
    // Objects the builder does not number print as "auto", the same on
    // every run.
    VxGraphBuilder::reserveAutomaticCompositeOrders();
    const int bits = technology.getBitsPerChannel();
    QVRenderParams params;
    const float s = static_cast<float>(scale);
    // Bit depth becomes a code: 8 gives 0, 16 gives 1, and any other value gives 2. An unset
    // quality is passed as -1.
    QVFillExportRenderParams(document, time, quality.value_or(-1), false, s, s, bits == 8 ? 0 : bits == 16 ? 1 : 2,
                             KWColorSpaceCache::sRGB(), scene->getWorkingColorSpace(),
                             KWImageAttributes::kImageTypeBitmap, technology, 0, params);
    const KWPtr<VxGroup> root = scene->buildSceneRenderGraph(&params);
    const std::string text = json ? VxGraphBuilder::dumpJson(*root) : VxGraphBuilder::dump(*root);
    // Writes exactly the dumped bytes by length, adding no newline.
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}

} // namespace plexa
