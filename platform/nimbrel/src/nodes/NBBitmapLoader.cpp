/*
 * Serves a bitmap as a source without inputs: its rectangle is the domain, and its pixels are
 * either lent out directly or copied tile by tile. A flipped bitmap is never lent, since its rows
 * have to be read in mirrored order.
 */
#include <nimbrel/nodes/NBBitmapLoader.h>

#include <nimbrel/core/NBTile.h>

#include <cstdint>

NBBitmapLoader::NBBitmapLoader(NBBitmap* bitmap, bool flipped) : NBNode(0, 0), _bitmap(bitmap), _flipped(flipped) { OrFlags(kNBFlagPointwise); }

NBRect NBBitmapLoader::GetDOD(NBRenderer*, int input, NBRect)
{
    return input == 0 && _bitmap ? NBRectCanonical(_bitmap->GetRect()) : NBRectNull();
}

NBRect NBBitmapLoader::GetROI(NBRenderer*, int, NBRect) { return NBRectNull(); }

bool NBBitmapLoader::GetDirectPixels(NBRect* rect, const NBVec4f** pixels, int* stride)
{
    // The stride is handed out in pixels, so a row must be a whole number of float RGBA pixels and
    // the data aligned for them.
    if (!_bitmap || _flipped || _bitmap->GetFormat() != kNBFormatRGBAFloat ||
        _bitmap->GetRowBytes() % sizeof(NBVec4f) != 0 ||
        reinterpret_cast<std::uintptr_t>(_bitmap->GetData()) % alignof(NBVec4f) != 0)
        return false;
    *rect = _bitmap->GetRect();
    *pixels = static_cast<const NBVec4f*>(_bitmap->GetData());
    *stride = static_cast<int>(_bitmap->GetRowBytes() / sizeof(NBVec4f));
    return true;
}

int NBBitmapLoader::RenderTile(NBTile* tile)
{
    const NBRect r = tile->rect;
    if (r.y0 >= r.y1 || r.x0 >= r.x1 || !_bitmap)
        return 0;
    if (!_flipped) {
        _bitmap->ReadTile(r, tile->output, tile->outputStride);
        return 0;
    }
    const NBRect b = _bitmap->GetRect();
    for (int y = r.y0; y < r.y1; ++y) {
        // Mirrors y inside the bitmap: for rows 0 to 10, output row 0 reads stored row 9.
        const int stored = b.y0 + (b.y1 - 1 - y);
        _bitmap->ReadTile(NBRect{r.x0, stored, r.x1, stored + 1}, tile->OutputRow(y), tile->outputStride);
    }
    return 0;
}
