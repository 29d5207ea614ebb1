/*
 * Picks the depth measure for the blur chain: mode 0 builds passes of this class and other modes
 * build planar ones, both through the same chain template.
 */
#include <Vantrix/VxDepthGaussian.h>

#include <Vantrix/VxDepthGaussianPlanar.h>
#include <Vantrix/detail/VxDepthGaussianChain.h>

VxDepthGaussian::VxDepthGaussian() = default;
VxDepthGaussian::~VxDepthGaussian() = default;

NBRef<NBNode> VxDepthGaussian::buildGraph(const NBRef<NBNode>& input, const VxDofInfo& info,
                                   const KWMatrix44Tmpl<double>& screenToEye, bool)
{
    if (info.depthMode != 0)
        return VxDepthGaussianChain::build<VxDepthGaussianPlanar>(input, info, screenToEye);
    return VxDepthGaussianChain::build<VxDepthGaussian>(input, info, screenToEye);
}
