#pragma once

#include <nimbrel/core/NBTile.h>

#include <vector>

// Separable Gaussian filtering of a tile's input, shared by the blur nodes.
namespace nbgauss {

/// Reach of a Gaussian of standard deviation sigma: ceil(3 sigma) (0 for
/// sigma below 0.01, which filters nothing).
int reach(float sigma);
/// Normalised weights w[-r..r] (stored from index 0).
std::vector<float> weights(float sigma);

/// Filters input `input` of the tile with Gaussians of sigmas (sx, sy) into
/// `out` (rect.w x rect.h pixels, `stride` a row). Pixels outside the region
/// held for the input count as transparent. Uses per-thread scratch memory.
void blur(const NBTile& tile, int input, float sx, float sy, NBVec4f* out, int stride);

/// Box minimum (max false) or maximum (max true) over (2 rx + 1) x (2 ry + 1)
/// pixels, per channel.
void minMax(const NBTile& tile, int input, int rx, int ry, bool max, NBVec4f* out, int stride);

} // namespace nbgauss
