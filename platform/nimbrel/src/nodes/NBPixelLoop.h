#pragma once

#include <nimbrel/core/NBTile.h>

#include <cstring>

namespace nbpixel {

/// Calls f(x, y, out) for every pixel of the tile.
template <class F>
void forEach(NBTile* t, F&& f)
{
    const NBRect r = t->rect;
    if (r.y0 >= r.y1 || r.x0 >= r.x1)
        return;
    for (int y = r.y0; y < r.y1; ++y) {
        NBVec4f* out = t->OutputRow(y);
        for (int x = r.x0; x < r.x1; ++x)
            f(x, y, out[x - r.x0]);
    }
}

/// Input i's pixel at the same position (transparent without the input).
inline NBVec4f same(const NBTile* t, int i, int x, int y)
{
    if (i >= t->numInputs || !t->input[i])
        return NBVec4f{};
    return t->input[i][static_cast<long>(y - t->rect.y0) * t->inputStride[i] + (x - t->rect.x0)];
}

/// Calls f(in, out) with input 0's pixel at each position.
template <class F>
void map1(NBTile* t, F&& f)
{
    const NBRect r = t->rect;
    if (r.y0 >= r.y1 || r.x0 >= r.x1)
        return;
    const bool has = t->numInputs > 0 && t->input[0];
    for (int y = r.y0; y < r.y1; ++y) {
        NBVec4f* out = t->OutputRow(y);
        const NBVec4f* in = has ? t->InputRow(0, y) : nullptr;
        for (int x = 0; x < r.x1 - r.x0; ++x)
            out[x] = f(has ? in[x] : NBVec4f{});
    }
}

} // namespace nbpixel
