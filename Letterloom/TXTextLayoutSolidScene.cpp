#include <Letterloom/TXSolidScene.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObject.h>

#include <Talvex/CompositorObject/QV3DExtrusionProperties.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>
#include <Talvex/CompositorObject/QVMaterialStatistics.h>

#include <Vantrix/Shading/VxLayeredMaterial.h>

#include <utility>

void getBevelSize(double* width, double* depth, unsigned side, const QV3DExtrusionProperties& properties, unsigned,
                  TXSequenceChannels&, const CMTime& time)
{
    const std::pair<double, double> size =
        side == 0 ? properties.getFrontCornerSize(time) : properties.getBackCornerSize(time);
    if (width)
        *width = size.first;
    if (depth)
        *depth = size.second;
}

void TXTextLayout::buildSolidScene(const QVRenderParams&, VxGraphBuilder*, const QVRenderGraphState&) {}

void TXTextLayout::buildSolidRenderGraph(const QVRenderParams& params, VxGraphBuilder* builder,
                                         const QVRenderGraphState& state)
{
    buildSolidScene(params, builder, state);
}

KWPtr<VxLayeredMaterial> TXTextLayout::makeLayeredMaterial(const QVRenderParams&, const QVRenderGraphState&,
                                                           const QVLayeredMaterial*, const CMTime&,
                                                           const KWMatrix44Tmpl<double>&,
                                                           const KWMatrix44Tmpl<double>&, const TXTextObject&,
                                                           const VxMaterialAlpha&, QVMaterialStatistics&)
{
    return KWPtr<VxLayeredMaterial>();
}
