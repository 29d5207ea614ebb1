/*
 * Chooses the node class of the level blur by depth mode, 0 for this class and other values for
 * the planar one, with one shared graph template.
 */
#include <Vantrix/VxDepthMultiBlur.h>

#include <Vantrix/VxDepthMultiBlurPlanar.h>

VxDepthMultiBlur::VxDepthMultiBlur() = default;
VxDepthMultiBlur::~VxDepthMultiBlur() = default;

NBRef<NBNode> VxDepthMultiBlur::buildGraph(const NBRef<NBNode>& input, const VxDofInfo& info,
                                           const KWMatrix44Tmpl<double>& screenToEye)
{
    if (info.depthMode != 0)
        return buildMultiBlurGraph<VxDepthMultiBlurPlanar>(input, info, screenToEye);
    return buildMultiBlurGraph<VxDepthMultiBlur>(input, info, screenToEye);
}
