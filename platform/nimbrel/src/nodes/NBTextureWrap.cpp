/*
 * Extends input 0 beyond a crop rectangle by transparency, clamping, repeating or mirroring. The
 * rectangle is the one given to SetCropRect or, without one, the input's domain. RenderTile folds
 * each position back into it through nbwrapIndex, and GetROI asks for whatever part that folding
 * may read.
 */
#include <nimbrel/nodes/NBTextureWrap.h>

#include <nimbrel/core/NBRenderer.h>

#include "NBPixelLoop.h"

#include <algorithm>

NBTextureWrap::NBTextureWrap(int mode) : NBNode(1, 0), _mode(std::clamp(mode, 0, 3))
{
    OrFlags(kNBFlagWrapSampling);
}

void NBTextureWrap::SetMode(int mode)
{
    _mode = std::clamp(mode, 0, 3);
    ClearBits();
}

void NBTextureWrap::SetCropRect(NBRect rect)
{
    _hasCrop = true;
    _crop = NBRectCanonical(rect);
    ClearBits();
}

NBRect NBTextureWrap::GetCropRect(NBRenderer* renderer)
{
    if (_hasCrop)
        return _crop;
    NBNode* in = GetInput(0);
    return in && renderer ? renderer->GetDOD(in) : NBRectNull();
}

NBRect NBTextureWrap::GetDOD(NBRenderer* renderer, int input, NBRect rect)
{
    if (input != 0)
        return NBRectNull();
    const NBRect crop = _hasCrop ? _crop : rect;
    // A crop that misses the input's domain leaves nothing to extend, so the result stays empty.
    const NBRect inside = NBRectIntersection(rect, crop);
    (void)renderer;
    // Every mode defines the whole plane (mode 0 as transparent black), so
    // a crop over the wrap pads its input to the crop's rectangle.
    return NBRectIsNull(inside) ? inside : NBRectInfinite();
}

NBRect NBTextureWrap::GetROI(NBRenderer* renderer, int input, NBRect rect)
{
    if (input != 0)
        return NBRectNull();
    const NBRect crop = GetCropRect(renderer);
    // When folding, a small request can land anywhere in the crop, so the whole crop is needed.
    return _mode == kTransparent ? NBRectIntersection(rect, crop) : crop;
}

namespace {

int nbwrapIndex(int i, int lo, int hi, int mode)
{
    // Must be positive, as it is the divisor below; RenderTile handles a null crop before calling.
    const int n = hi - lo;
    if (i >= lo && i < hi)
        return i;
    switch (mode) {
    case NBTextureWrap::kClamp:
        return std::clamp(i, lo, hi - 1);
    case NBTextureWrap::kRepeat: {
        // A negative operand gives a negative remainder, hence the second step: with lo = 0, n =
        // 4, i = -1 this is (-1 + 4) % 4 = 3.
        const long long m = ((static_cast<long long>(i) - lo) % n + n) % n;
        return lo + static_cast<int>(m);
    }
    case NBTextureWrap::kMirror: {
        const long long period = 2LL * n;
        const long long m = ((static_cast<long long>(i) - lo) % period + period) % period;
        // The second half of the period runs backwards, so the edge pixel appears twice: n = 4, i
        // = 4 gives 8 - 1 - 4 = 3.
        return lo + static_cast<int>(m < n ? m : period - 1 - m);
    }
    default:
        return i;
    }
}

} // namespace

int NBTextureWrap::RenderTile(NBTile* tile)
{
    const NBRect crop = _hasCrop ? _crop : tile->inputDOD[0];
    nbpixel::forEach(tile, [&](int x, int y, NBVec4f& out) {
        if (NBRectIsNull(crop)) {
            out = NBVec4f{};
            return;
        }
        const bool inside = x >= crop.x0 && x < crop.x1 && y >= crop.y0 && y < crop.y1;
        if (!inside && _mode == kTransparent) {
            out = NBVec4f{};
            return;
        }
        // The axes fold independently. In transparent mode just inside positions get here, and
        // they map to themselves.
        out = tile->InputPixel(0, nbwrapIndex(x, crop.x0, crop.x1, _mode), nbwrapIndex(y, crop.y0, crop.y1, _mode));
    });
    return 0;
}
