#pragma once

// Arithmetic shared by the tile paths of the depth nodes, step for step as
// their programs compute it (the GLSL twin is
// NodePrograms/include/VxNbDepthFocus.glsl). Internal to the renderer.

#include <Vantrix/NodePrograms/VxNodePrograms.h>

#include <algorithm>
#include <cmath>

namespace VxNbDepthMath {

/// M·p for a matrix given as four column slots and the pixel centre p.
inline NBVec4f transform(const NBVec4f* c, const NBVec4f& p)
{
    return NBVec4f{c[0].x * p.x + c[1].x * p.y + c[2].x * p.z + c[3].x * p.w,
                   c[0].y * p.x + c[1].y * p.y + c[2].y * p.z + c[3].y * p.w,
                   c[0].z * p.x + c[1].z * p.y + c[2].z * p.z + c[3].z * p.w,
                   c[0].w * p.x + c[1].w * p.y + c[2].w * p.z + c[3].w * p.w};
}

/// |e.xyz / e.w|.
inline float sphericalDistance(const NBVec4f& e)
{
    const float x = e.x / e.w, y = e.y / e.w, z = e.z / e.w;
    return std::sqrt(x * x + y * y + z * z);
}

/// The blur of a distance d under the focus quadruple f = (near, far, gain,
/// ·): zero inside [near, far], growing outside it, scaled by gain / d.
inline float focusBlur(float d, const NBVec4f& f)
{
    return std::max(std::max(f.x - d, 0.0f), d - f.y) * f.z / d;
}

/// The pair of blur levels a blur amount b falls between: levels k and
/// k + 1 mixed by f, for thresholds t[0..7]. Below t1 it is levels 0 and 1;
/// at or above t7 level 7 alone (k = 7, f = 0).
struct Levels {
    int k;
    float f;
};
inline Levels resampleLevels(float b, const float* t)
{
    if (b >= t[7])
        return {7, 0.0f};
    int k = 0;
    while (k < 6 && b >= t[k + 1])
        ++k;
    return {k, VxNodeMath::clamp01((b - t[k]) / (t[k + 1] - t[k]))};
}

} // namespace VxNbDepthMath
