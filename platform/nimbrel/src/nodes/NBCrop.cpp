/*
 * Crops input 0 to the rectangle in parameter 0, whose edges may be fractional. The domain and
 * read region use the rectangle rounded outwards, and RenderTile weights each pixel by the share
 * of it inside, so cut edges are antialiased.
 */
#include <nimbrel/nodes/NBCrop.h>

#include "NBPixelLoop.h"

#include <algorithm>
#include <cmath>

NBCrop::NBCrop() : NBNode(1, 1) { OrFlags(kNBFlagPointwise); }

NBCrop::NBCrop(int x0, int y0, int x1, int y1) : NBNode(1, 1)
{
    OrFlags(kNBFlagPointwise);
    InitParameter(0, static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1), static_cast<float>(y1));
}

NBCrop::NBCrop(float x0, float y0, float x1, float y1) : NBNode(1, 1) { OrFlags(kNBFlagPointwise); InitParameter(0, x0, y0, x1, y1); }

namespace {

int cropEdge(double v)
{
    // Clamped while still a double, since converting a value beyond the int range is undefined.
    return static_cast<int>(std::clamp(v, -static_cast<double>(kNBRectLimit), static_cast<double>(kNBRectLimit)));
}

// Part of [i, i + 1) inside [a, b).
float cropCover(int i, float a, float b)
{
    // With a = 2.25 and b = 5, pixel 2 gets 0.75, pixels 3 and 4 get 1, and pixel 5 gets 0.
    return std::clamp(std::min(b, i + 1.0f) - std::max(a, static_cast<float>(i)), 0.0f, 1.0f);
}

} // namespace

NBRect NBCrop::GetCropPixels() const
{
    const NBVec4f c = Param(0);
    return NBRectMake4i(cropEdge(std::floor(c.x)), cropEdge(std::floor(c.y)), cropEdge(std::ceil(c.z)),
                        cropEdge(std::ceil(c.w)));
}

NBRect NBCrop::GetDOD(NBRenderer*, int input, NBRect rect)
{
    return input == 0 ? NBRectIntersection(rect, GetCropPixels()) : NBRectNull();
}

NBRect NBCrop::GetROI(NBRenderer*, int input, NBRect rect)
{
    return input == 0 ? NBRectIntersection(rect, GetCropPixels()) : NBRectNull();
}

int NBCrop::RenderTile(NBTile* tile)
{
    const NBVec4f c = Param(0);
    nbpixel::forEach(tile, [&](int x, int y, NBVec4f& out) {
        const float k = cropCover(x, c.x, c.z) * cropCover(y, c.y, c.w);
        // Returns before reading the input, because GetROI doesn't request pixels outside the
        // crop.
        if (k == 0.0f) {
            out = NBVec4f{};
            return;
        }
        const NBVec4f p = nbpixel::same(tile, 0, x, y);
        out = k == 1.0f ? p : NBVec4f{p.x * k, p.y * k, p.z * k, p.w * k};
    });
    return 0;
}
