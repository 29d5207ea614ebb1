#pragma once

// Arithmetic shared by the tile paths of the depth nodes, step for step as
// their programs compute it (the GLSL twin is
// NodePrograms/include/VxNbDepthFocus.glsl). Internal to the renderer.

#include <Vantrix/NodePrograms/VxNodePrograms.h>

#include <nimbrel/core/NBGeneratedNode.h>
#include <nimbrel/core/NBTile.h>

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
#include <xmmintrin.h>
#define VX_DEPTH_MATH_SSE 1
#endif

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

/// Input i of a tile read at pixel position (u, v) as the frame reads inputs
/// at computed positions: the texel at floor(u, v) (nearest), or the four
/// texels around (u − ½, v − ½) interpolated along x, then y (linear). Reads
/// inside the rows held go straight to them; others through the tile
/// (transparent outside).
/// floor(v) as an integer, for positions well inside the integer range.
inline int floorInt(float v)
{
    const int i = static_cast<int>(v);
    return v < static_cast<float>(i) ? i - 1 : i;
}

inline NBVec4f sampleTile(const NBTile& t, int i, float u, float v, bool linear)
{
    const NBRect& held = t.inputRect[i];
    const NBVec4f* base = t.input[i];
    const long stride = t.inputStride[i];
    if (!linear) {
        const int x = floorInt(u);
        const int y = floorInt(v);
        if (base && x >= held.x0 && x < held.x1 && y >= held.y0 && y < held.y1)
            return base[static_cast<long>(y - t.rect.y0) * stride + (x - t.rect.x0)];
        return t.InputPixel(i, x, y);
    }
    const float a = u - 0.5f, b = v - 0.5f;
    const int x = floorInt(a), y = floorInt(b);
    const float fa = static_cast<float>(x), fb = static_cast<float>(y);
    const float fx = a - fa, fy = b - fb;
    if (base && x >= held.x0 && x + 1 < held.x1 && y >= held.y0 && y + 1 < held.y1) {
        const NBVec4f* p = base + static_cast<long>(y - t.rect.y0) * stride + (x - t.rect.x0);
#ifdef VX_DEPTH_MATH_SSE
        const __m128 p00 = _mm_loadu_ps(&p[0].x), p10 = _mm_loadu_ps(&p[1].x);
        const __m128 p01 = _mm_loadu_ps(&p[stride].x), p11 = _mm_loadu_ps(&p[stride + 1].x);
        const __m128 kx = _mm_set1_ps(fx), ky = _mm_set1_ps(fy);
        const __m128 top = _mm_add_ps(p00, _mm_mul_ps(_mm_sub_ps(p10, p00), kx));
        const __m128 bottom = _mm_add_ps(p01, _mm_mul_ps(_mm_sub_ps(p11, p01), kx));
        NBVec4f out;
        _mm_storeu_ps(&out.x, _mm_add_ps(top, _mm_mul_ps(_mm_sub_ps(bottom, top), ky)));
        return out;
#else
        return VxNodeMath::mix(VxNodeMath::mix(p[0], p[1], fx), VxNodeMath::mix(p[stride], p[stride + 1], fx), fy);
#endif
    }
    return VxNodeMath::mix(VxNodeMath::mix(t.InputPixel(i, x, y), t.InputPixel(i, x + 1, y), fx),
                           VxNodeMath::mix(t.InputPixel(i, x, y + 1), t.InputPixel(i, x + 1, y + 1), fx), fy);
}

} // namespace VxNbDepthMath
