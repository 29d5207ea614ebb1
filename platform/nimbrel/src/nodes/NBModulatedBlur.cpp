/*
 * Blurs input 0 by a radius that varies per pixel, driven by the alpha of input 1. RenderTile
 * blurs the whole tile once for each radius in _radii, then mixes the two results whose radii
 * enclose the wanted one. SetBlurList leaves that list sorted and non-empty, so its last entry is
 * the largest and decides how far GetDOD and GetROI grow.
 */
#include <nimbrel/nodes/NBModulatedBlur.h>

#include "NBGaussian.h"
#include "NBPixelLoop.h"

#include <algorithm>
#include <cmath>

NBModulatedBlur::NBModulatedBlur() : NBNode(2, 2) { InitParameter(0, 1, 0, 0, 0); }

void NBModulatedBlur::SetBlurList(const std::vector<float>& radii)
{
    _radii.clear();
    for (float r : radii)
        if (std::isfinite(r) && r >= 0.0f)
            _radii.push_back(r);
    std::sort(_radii.begin(), _radii.end());
    // GetReach and RenderTile need at least one radius.
    if (_radii.empty())
        _radii.push_back(0.0f);
    ClearBits();
}

int NBModulatedBlur::GetReach() const { return nbgauss::reach(_radii.back()); }

NBRect NBModulatedBlur::GetDOD(NBRenderer*, int input, NBRect rect)
{
    if (input != 0)
        return NBRectNull();
    const int g = GetReach();
    return NBRectGrow(rect, NBRect{-g, -g, g, g});
}

NBRect NBModulatedBlur::GetROI(NBRenderer*, int input, NBRect rect)
{
    // The modulating input is read at the output pixel alone, so its region does not grow.
    if (input == 1)
        return rect;
    if (input != 0)
        return NBRectNull();
    const int g = GetReach();
    return NBRectGrow(rect, NBRect{-g, -g, g, g});
}

int NBModulatedBlur::RenderTile(NBTile* tile)
{
    const NBRect r = tile->rect;
    if (r.y0 >= r.y1 || r.x0 >= r.x1)
        return 0;
    const int w = r.x1 - r.x0;
    const int h = r.y1 - r.y0;
    std::vector<std::vector<NBVec4f>> levels(_radii.size());
    for (std::size_t k = 0; k < _radii.size(); ++k) {
        levels[k].resize(static_cast<std::size_t>(w) * h);
        nbgauss::blur(*tile, 0, _radii[k], _radii[k], levels[k].data(), w);
    }
    const float scale = Param(0).x;
    const float offset = Param(1).x;
    nbpixel::forEach(tile, [&](int x, int y, NBVec4f& out) {
        const float rad = scale * nbpixel::same(tile, 1, x, y).w + offset;
        const std::size_t i = static_cast<std::size_t>(y - r.y0) * w + (x - r.x0);
        std::size_t k = 0;
        // With radii 0, 4, 8 and rad = 5 this stops at k = 1, and f = (5 - 4) / (8 - 4) = 0.25.
        while (k + 1 < _radii.size() && _radii[k + 1] <= rad)
            ++k;
        // Radii outside the list take its first or last blur. Past this test _radii[k + 1] > rad >
        // _radii[k], so the division below is never by zero, even with duplicates.
        if (k + 1 >= _radii.size() || rad <= _radii[k]) {
            out = levels[k][i];
            return;
        }
        const float f = (rad - _radii[k]) / (_radii[k + 1] - _radii[k]);
        const NBVec4f& a = levels[k][i];
        const NBVec4f& b = levels[k + 1][i];
        out = NBVec4f{a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f, a.w + (b.w - a.w) * f};
    });
    return 0;
}
