/*
 * Reads input pixels by absolute position, giving an empty pixel where the input is unset or holds
 * nothing.
 */
#include <nimbrel/core/NBTile.h>

bool NBTile::HasInputPixel(int i, int x, int y) const
{
    if (i < 0 || i >= numInputs || !input[i])
        return false;
    const NBRect& r = inputRect[i];
    return x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1;
}

NBVec4f NBTile::InputPixel(int i, int x, int y) const
{
    if (!HasInputPixel(i, x, y))
        return NBVec4f{};
    // input[i] points at the tile's origin, not at the corner of inputRect, so offsets may be
    // negative: with rect.x0 at 64, x = 60 reads 4 pixels before it, which the check above has
    // allowed.
    return input[i][static_cast<long>(y - rect.y0) * inputStride[i] + (x - rect.x0)];
}
