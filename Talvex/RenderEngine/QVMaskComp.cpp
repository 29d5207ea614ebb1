#include <Talvex/RenderEngine/QVMaskComp.h>

#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVImageMask.h>
#include <Talvex/CompositorObject/QVImageNode.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/RenderEngine/QVRenderGraphState.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxGraphBuilder.h>
#include <Vantrix/VxGroup.h>

#include <kernwell/KWException.h>
#include <nimbrel/core/NBNode.h>

QVMaskComp::QVMaskComp() : _params(std::make_unique<QVRenderParams>()) {}

QVMaskComp::~QVMaskComp() = default;

bool QVMaskComp::filteredEdges() { return true; }

int QVMaskComp::pixelTransformSupport(const VxRenderParameters&) { return 6; }

NBRef<NBNode> QVMaskComp::getNimbrel(VxAgent& agent) { return agent.getNimbrel(input.get()); }

std::uint64_t QVMaskComp::estimateRenderMemory(std::set<KWHash128>& counted)
{
    std::uint64_t total = VxImageFilter::estimateRenderMemory(counted);
    for (const KWPtr<VxImageSource>& image : _maskImages)
        if (image)
            total += image->estimateRenderMemory(counted);
    return total;
}

void QVMaskComp::setRenderParams(const QVRenderParams& params) { _params = std::make_unique<QVRenderParams>(params); }

void QVMaskComp::setMasks(const std::vector<QVSceneNode*>& masks, bool objectSpace)
{
    _objectSpace = objectSpace;
    const QVRenderParams& params = *_params;
    const CMTime& time = params.getTime();

    VxAASettings settings;
    params.getVxAASettings(&settings);
    VxGraphBuilder builder(KWPtr<VxGroup>(new VxGroup()), settings);
    QVRenderGraphState graphState;
    graphState.graphBuilder = &builder;

    for (QVSceneNode* mask : masks) {
        auto* node = dynamic_cast<QVImageNode*>(mask);
        if (!node)
            KW_THROW(KWAssertionException, "a mask is not an image node");
        if (!mask->isActiveAtTime(time, false, true, true))
            continue;
        // Shapes are elements: their opacity scales the mask.
        auto* shape = dynamic_cast<QVElement*>(mask);
        float opacity = 1.0f;
        if (shape) {
            const double value = shape->getOpacity(time);
            if (value > -1e-5 && value < 1e-5)
                continue;
            opacity = static_cast<float>(value);
        }
        KWPtr<VxImageSource> image = node->makeRender(params, graphState, true);
        if (!image)
            continue;
        _maskImages.push_back(image);

        MaskRecord record;
        if (auto* imageMask = dynamic_cast<QVImageMask*>(mask)) {
            record.blendMode = imageMask->getMaskBlendMode();
        } else if (shape) {
            QVRenderState local = params.getRenderState();
            local.setLocalOnly(true);
            shape->getTransformMatrix(&record.transform, local);
            record.opacity = opacity;
        }
        _records.push_back(record);
    }
}
