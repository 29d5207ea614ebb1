#pragma once

// Shared pieces of the renderer's generated nodes: their GLSL program texts
// (embedded at build time from the *.glsl bodies beside this header) and the
// four-float arithmetic their tile paths share. Internal to the renderer.

#include <nimbrel/core/NBTile.h>
#include <nimbrel/core/NBVec.h>

#include <algorithm>
#include <cmath>

/// The whole GLSL program text of a generated node class, or null.
const char* vxNodeProgramGLSL(const char* className);

namespace VxNodeMath {

inline NBVec4f add(const NBVec4f& a, const NBVec4f& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
inline NBVec4f mul(const NBVec4f& a, float s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
inline NBVec4f mul(const NBVec4f& a, const NBVec4f& b) { return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w}; }
inline NBVec4f vmax(const NBVec4f& a, const NBVec4f& b)
{
    return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z), std::max(a.w, b.w)};
}
inline NBVec4f mix(const NBVec4f& a, const NBVec4f& b, float t)
{
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
}
inline float dot4(const NBVec4f& a, const NBVec4f& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
inline float clamp01(float v) { return std::min(std::max(v, 0.0f), 1.0f); }
inline float mixf(float a, float b, float t) { return a + (b - a) * t; }
/// A homogeneous weight kept at least 1e-5 away from zero, its sign kept.
inline float safeWeight(float w)
{
    if (std::fabs(w) >= 1e-5f)
        return w;
    return w < 0.0f ? -1e-5f : 1e-5f;
}
/// x − floor(x), as GLSL's fract.
inline float fractf(float v) { return v - std::floor(v); }

/// The per-pixel loop of a tile path whose first `count` inputs are read at
/// the pixel itself, for nodes whose regions may be smaller than the tile:
/// each input pixel is read through `NBTile::InputPixel` (transparent outside
/// the region held). `shade(p, in)` gives the output pixel at centre p.
template <class Shade>
int renderPixelAligned(NBTile* tile, int count, Shade&& shade)
{
    const NBRect r = tile->rect;
    if (r.y0 >= r.y1)
        return 0;
    NBVec4f in[NBTile::kMaxInputs];
    const int n = std::min(std::min(count, tile->numInputs), static_cast<int>(NBTile::kMaxInputs));
    for (int i = n; i < count && i < NBTile::kMaxInputs; ++i)
        in[i] = NBVec4f{};
    for (int y = r.y0; y < r.y1; ++y) {
        NBVec4f* out = tile->OutputRow(y);
        for (int x = r.x0; x < r.x1; ++x) {
            for (int i = 0; i < n; ++i)
                in[i] = tile->InputPixel(i, x, y);
            out[x - r.x0] = shade(NBVec4f{x + 0.5f, y + 0.5f, 0.0f, 1.0f}, in);
        }
    }
    return 0;
}

} // namespace VxNodeMath
