/*
 * Averages an image down by powers of two. NBMipmapLevel is the node that does the filtering for
 * one level; NBMipmap keeps the source as its input 0 and hands out level nodes, their rectangles,
 * their count and the transform that scales a level back up. Domains shrink with their edges
 * rounded outward, so a partly covered k x k block at the border still yields a pixel.
 */
#include <nimbrel/nodes/NBMipmap.h>

#include <nimbrel/core/NBRenderer.h>
#include <nimbrel/core/NBTile.h>

#include "NBPixelLoop.h"

#include <algorithm>
#include <cmath>

namespace {

// Rounds toward minus infinity, where plain division rounds toward zero: a = -5, b = 4 gives -((5
// + 3) / 4) = -2, not -1. Needs b > 0.
long long mipFloorDiv(long long a, long long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

int mipEdgeDown(int e, int level)
{
    // Edges at or beyond the limit pass unscaled, so an unbounded side stays unbounded at every
    // level.
    if (e <= -kNBRectLimit || e >= kNBRectLimit)
        return e;
    return static_cast<int>(mipFloorDiv(e, 1LL << level));
}

int mipEdgeUp(int e, int level)
{
    if (e <= -kNBRectLimit || e >= kNBRectLimit)
        return e;
    // The ceiling is the negated floor of the negative: e = 5 at level 1 gives -floor(-5 / 2) = 3.
    return static_cast<int>(-mipFloorDiv(-static_cast<long long>(e), 1LL << level));
}

} // namespace

NBMipmapLevel::NBMipmapLevel(int level) : NBNode(1, 0), _level(std::clamp(level, 0, 30)) {}

NBRect NBMipmapLevel::GetDOD(NBRenderer*, int input, NBRect rect)
{
    if (input != 0 || NBRectIsNull(rect))
        return NBRectNull();
    return NBRectMake4i(mipEdgeDown(rect.x0, _level), mipEdgeDown(rect.y0, _level), mipEdgeUp(rect.x1, _level),
                        mipEdgeUp(rect.y1, _level));
}

NBRect NBMipmapLevel::GetROI(NBRenderer*, int input, NBRect rect)
{
    if (input != 0 || NBRectIsNull(rect))
        return NBRectNull();
    // 64 bits, because an edge times 2^30 would overflow an int before the clamp.
    const long long k = 1LL << _level;
    auto up = [&](int e) {
        return e <= -kNBRectLimit || e >= kNBRectLimit ? e : static_cast<int>(std::clamp<long long>(e * k, -kNBRectLimit, kNBRectLimit));
    };
    return NBRectMake4i(up(rect.x0), up(rect.y0), up(rect.x1), up(rect.y1));
}

int NBMipmapLevel::RenderTile(NBTile* tile)
{
    const int k = 1 << _level;
    const float inv = 1.0f / static_cast<float>(k * k);
    nbpixel::forEach(tile, [&](int x, int y, NBVec4f& out) {
        NBVec4f acc{};
        for (int j = 0; j < k; ++j)
            for (int i = 0; i < k; ++i) {
                // Output column x covers input columns x * k to x * k + k - 1; at level 2, x = -1
                // reads -4 to -1.
                const NBVec4f p = tile->InputPixel(0, x * k + i, y * k + j);
                acc = NBVec4f{acc.x + p.x, acc.y + p.y, acc.z + p.z, acc.w + p.w};
            }
        out = NBVec4f{acc.x * inv, acc.y * inv, acc.z * inv, acc.w * inv};
    });
    return 0;
}

NBMipmap::NBMipmap() : NBNode(1, 0) {}

NBRect NBMipmap::GetRect(NBRenderer* renderer, int level)
{
    NBRef<NBMipmapLevel> l = NBMakeRef<NBMipmapLevel>(level);
    NBNode* in = GetInput(0);
    return l->GetDOD(renderer, 0, in && renderer ? renderer->GetDOD(in) : NBRectNull());
}

int NBMipmap::getNumMips(NBRenderer* renderer)
{
    NBNode* in = GetInput(0);
    const NBRect r = in && renderer ? renderer->GetDOD(in) : NBRectNull();
    if (NBRectIsNull(r) || NBRectIsUnbounded(r))
        return 1;
    int n = 1;
    long long side = std::max(r.Width(), r.Height());
    while (side > 1) {
        // Halves rounding up, like the outward edges: a side of 5 goes 5, 3, 2, 1, which makes 4
        // levels.
        side = (side + 1) / 2;
        ++n;
    }
    return n;
}

long long NBMipmap::totalSize(NBRenderer* renderer)
{
    long long bytes = 0;
    for (int i = 0; i < getNumMips(renderer); ++i)
        bytes += NBRectArea(GetRect(renderer, i)) * static_cast<long long>(sizeof(NBVec4f));
    return bytes;
}

NBTransform* NBMipmap::GetTransform(int level) const
{
    const double k = std::ldexp(1.0, std::clamp(level, 0, 30));
    const double h[9] = {k, 0, 0, 0, k, 0, 0, 0, 1};
    return NBTransform::MakeFrom3x3(h);
}

float NBMipmap::GetLevelOfDetail(float scale)
{
    // Written as a negation so that NaN also gives level 0.
    if (!(scale > 0.0f))
        return 0.0f;
    // A scale of 0.25 gives level 2; magnification stays at level 0.
    return std::max(0.0f, -std::log2(scale));
}

NBRef<NBNode> NBMipmap::GetLevel(int level)
{
    NBRef<NBNode> l = NBMakeRef<NBMipmapLevel>(level);
    l->SetInput(0, GetInput(0));
    return l;
}
