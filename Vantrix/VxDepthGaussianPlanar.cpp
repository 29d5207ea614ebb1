/*
 * Builds the chain from planar passes whatever the info's depth mode says, since the choice by
 * mode is made in VxDepthGaussian::buildGraph.
 */
#include <Vantrix/VxDepthGaussianPlanar.h>

#include <Vantrix/detail/VxDepthGaussianChain.h>

VxDepthGaussianPlanar::VxDepthGaussianPlanar() = default;
VxDepthGaussianPlanar::~VxDepthGaussianPlanar() = default;

NBRef<NBNode> VxDepthGaussianPlanar::buildGraph(const NBRef<NBNode>& input, const VxDofInfo& info,
                                   const KWMatrix44Tmpl<double>& screenToEye, bool)
{
    return VxDepthGaussianChain::build<VxDepthGaussianPlanar>(input, info, screenToEye);
}
