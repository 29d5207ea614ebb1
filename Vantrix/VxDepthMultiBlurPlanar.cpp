/*
 * Builds the level blur from the planar class without testing the depth mode, so calling it
 * directly forces planar depth.
 */
#include <Vantrix/VxDepthMultiBlurPlanar.h>

VxDepthMultiBlurPlanar::VxDepthMultiBlurPlanar() = default;
VxDepthMultiBlurPlanar::~VxDepthMultiBlurPlanar() = default;

NBRef<NBNode> VxDepthMultiBlurPlanar::buildGraph(const NBRef<NBNode>& input, const VxDofInfo& info,
                                                 const KWMatrix44Tmpl<double>& screenToEye)
{
    return buildMultiBlurGraph<VxDepthMultiBlurPlanar>(input, info, screenToEye);
}
