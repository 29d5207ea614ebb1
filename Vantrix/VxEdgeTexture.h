#pragma once

#include <Vantrix/VantrixExport.h>

#include <nimbrel/core/NBArray.h>
#include <nimbrel/core/NBNode.h>
#include <nimbrel/core/NBRef.h>

class NBRenderer;

/// Edge-falloff kernels: profiles that are 1 inside an edge and fall to 0
/// over a radius (2 in the kernel's units).
class VX_EXPORT VxEdgeTexture {
public:
    enum Kernel { linear = 0, gaussian, sine, erfc_filter, inverseSine, inverseSineMirrored, smoothStep };

    static int getDefaultResolution() { return 64; }
    /// Falloff of kernel at distance d for radius r; throws
    /// KWIllegalArgumentException for an unknown kernel.
    static double eval(double d, double r, int kernel);
    /// n samples (64 when n is 0) from outside (0) to inside (1): element i
    /// is eval((n − 2 − i)·2/(n − 3), 2, kernel). n must exceed 3.
    static NBRef<NBArray<float>> createArray(int n, int kernel);
    /// The edge-falloff texture of kernel as a node: 64 × 64 texels at
    /// (0, 0), texel (s, t) holding falloff s times falloff t (the samples of
    /// createArray) in all four channels. One node per kernel per process;
    /// the renderer is not consulted. Throws KWIllegalArgumentException for an
    /// unknown kernel.
    static NBRef<NBNode> getNimbrelNode(NBRenderer* renderer, int kernel);
};
