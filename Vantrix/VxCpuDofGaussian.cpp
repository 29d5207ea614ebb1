#include <Vantrix/VxCpuDofGaussian.h>

#include <kernwell/KWVector4.h>

#include <nimbrel/core/NBTile.h>

#include <algorithm>
#include <cmath>

namespace {

bool measurableRect(const NBRect& r) { return !NBRectIsNull(r) && !NBRectIsUnbounded(r); }

/// A radius as a whole number of pixels for growing a rectangle: 0 for one
/// that is not finite or not positive, and never past what an int holds.
int reach(float radius)
{
    if (!(radius > 0.0f))
        return 0;
    return static_cast<int>(std::ceil(std::min(radius, 1.0e6f)));
}

} // namespace

VxCpuDofGaussian::VxCpuDofGaussian() : NBNode(1, 0) {}
VxCpuDofGaussian::~VxCpuDofGaussian() = default;

NBRect VxCpuDofGaussian::grown(const NBRect& rect, float radius) const
{
    const int r = reach(radius);
    return horizontal ? NBRectGrow(rect, NBRect{-r, 0, r, 0}) : NBRectGrow(rect, NBRect{0, -r, 0, r});
}

NBRect VxCpuDofGaussian::GetDOD(NBRenderer*, int input, NBRect rect)
{
    if (input != 0)
        return NBRectNull();
    float out[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (measurableRect(rect)) {
        dofInfo.calcExtent(rect, regionMatrix, out);
        farthestDepth = out[1];
        largestRadius = 1.25f * out[3];
    }
    return grown(rect, largestRadius);
}

NBRect VxCpuDofGaussian::GetROI(NBRenderer*, int input, NBRect rect)
{
    if (input != 0)
        return NBRectNull();
    const float largest = measurableRect(rect) ? dofInfo.calcMaxRadius(rect, regionMatrix) : 128.0f;
    return grown(rect, 1.25f * std::ceil(largest));
}

int VxCpuDofGaussian::radiusAt(double x, double y, int usable) const
{
    const KWVector4<double> e = screenToEye.transform(KWVector4<double>(x, y, 0.0, 1.0));
    const double w = std::max(e.w, 1e-5);
    double d = planar ? std::fabs(e.z / w)
                      : std::sqrt((e.x / w) * (e.x / w) + (e.y / w) * (e.y / w) + (e.z / w) * (e.z / w) + 1.0);
    d = std::min(std::max(d, 1.0), static_cast<double>(farthestDepth));
    const double r = std::max({double(dofInfo.focalDistanceNear) - d, d - double(dofInfo.focalDistanceFar), 0.0}) *
                     (double(dofInfo.aperture) / d) * 1.25;
    // A radius that is not a number (a focus or aperture that is not finite)
    // leaves the pixel as it is.
    if (!(r >= 1.0))
        return 1;
    return std::max(static_cast<int>(std::floor(std::min(r, double(usable)))), 1);
}

int VxCpuDofGaussian::RenderTile(NBTile* tile)
{
    const NBRect& rect = tile->rect;
    const NBRect& held = tile->inputRect[0];
    const int extra = horizontal ? held.Width() - rect.Width() : held.Height() - rect.Height();
    // What the region held reaches on each side, no further than the
    // largest radius.
    const int largest = largestRadius > 0.0f ? static_cast<int>(std::floor(std::min(largestRadius, 1.0e6f))) : 0;
    const int usable = std::min(std::max(extra, 0) / 2, largest);
    for (int y = rect.y0; y < rect.y1; ++y) {
        NBVec4f* row = tile->OutputRow(y);
        for (int x = rect.x0; x < rect.x1; ++x) {
            NBVec4f& o = row[x - rect.x0];
            const int r = usable < 1 ? 1 : radiusAt(x, y, usable);
            if (r <= 1) {
                o = tile->InputPixel(0, x, y);
                continue;
            }
            // The parabolic window 1 − k²/r² over both sides; the centre is
            // counted on each.
            const NBVec4f c = tile->InputPixel(0, x, y);
            NBVec4f sum{2.0f * c.x, 2.0f * c.y, 2.0f * c.z, 2.0f * c.w};
            float total = 2.0f;
            const float r2 = static_cast<float>(r) * static_cast<float>(r);
            for (int k = 1; k <= r; ++k) {
                const float wk = 1.0f - static_cast<float>(k * k) / r2;
                if (wk <= 0.0f)
                    continue;
                const NBVec4f a = horizontal ? tile->InputPixel(0, x - k, y) : tile->InputPixel(0, x, y - k);
                const NBVec4f b = horizontal ? tile->InputPixel(0, x + k, y) : tile->InputPixel(0, x, y + k);
                sum.x += wk * (a.x + b.x);
                sum.y += wk * (a.y + b.y);
                sum.z += wk * (a.z + b.z);
                sum.w += wk * (a.w + b.w);
                total += 2.0f * wk;
            }
            o = NBVec4f{sum.x / total, sum.y / total, sum.z / total, sum.w / total};
        }
    }
    return 0;
}
