#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/Shading/YDNode.h>
#include <Vantrix/Shading/YDTexture.h>

/// Calls of the depth-peel functions of the "shadow" snippet.
class VX_EXPORT VxDepthPeelHelper {
public:
    /// depthPeel(coordinate, depthMap): 1 where the fragment at the screen
    /// coordinate (a vec3 in [−1, 1]) lies beyond the peeled layer, else 0.
    static Tintwork::VarT<Tintwork::Node> getPeel(const Tintwork::VarT<Tintwork::Node>& coordinate,
                                                  const Tintwork::Sampler& depthMap);
    /// depthPeelDepth(keep): the fragment's window depth where `keep` is 1,
    /// else 1 (the far plane, refused by a depth test against a cleared
    /// buffer), so that a peeled fragment writes nothing.
    static Tintwork::VarT<Tintwork::Node> getPeelDepth(const Tintwork::VarT<Tintwork::Node>& keep);
    /// screenFragCoord(): the fragment's window position (a vec2).
    static Tintwork::VarT<Tintwork::Node> getScreenFragCoord();
};
