#pragma once

#include <nimbrel/core/NBBitmap.h>

/// Float pixels (format 27) owned over a rectangle: scratch images of
/// nodes that render in steps. `ReadTile` and `WriteTile` are the bitmap's;
/// `Pixel` addresses one pixel (null outside).
class NB_EXPORT NBBuffer : public NBBitmap {
public:
    explicit NBBuffer(NBRect rect) : NBBitmap(rect, kNBFormatRGBAFloat) {}
    NBVec4f* Pixel(int x, int y) const
    {
        const NBRect r = GetRect();
        if (x < r.x0 || x >= r.x1 || y < r.y0 || y >= r.y1)
            return nullptr;
        return static_cast<NBVec4f*>(GetData()) + static_cast<long>(y - r.y0) * (r.x1 - r.x0) + (x - r.x0);
    }
};
