#pragma once

#include <nimbrel/core/NBTile.h>

#include <cmath>

// Sampling of a tile's input at computed positions. Positions are in pixel
// units with pixel (i, j) covering [i, i + 1) x [j, j + 1); samples outside
// the region held for the input read as transparent.
namespace nbsample {

inline NBVec4f nearest(const NBTile& t, int input, double u, double v)
{
    return t.InputPixel(input, static_cast<int>(std::floor(u)), static_cast<int>(std::floor(v)));
}

inline void addScaled(NBVec4f& acc, const NBVec4f& p, float w)
{
    acc.x += p.x * w;
    acc.y += p.y * w;
    acc.z += p.z * w;
    acc.w += p.w * w;
}

/// The four pixels around (u, v) mixed by the fraction of (u, v) - 0.5,
/// along x first, then along y; taps of weight 0 are not read.
inline NBVec4f bilinear(const NBTile& t, int input, double u, double v)
{
    const double a = u - 0.5;
    const double b = v - 0.5;
    const double fa = std::floor(a);
    const double fb = std::floor(b);
    const int i = static_cast<int>(fa);
    const int j = static_cast<int>(fb);
    const float fx = static_cast<float>(a - fa);
    const float fy = static_cast<float>(b - fb);
    NBVec4f acc{};
    const float wx[2] = {1.0f - fx, fx};
    const float wy[2] = {1.0f - fy, fy};
    if (input >= 0 && input < t.numInputs && t.input[input]) {
        // All four pixels held (most samples): read them without a check
        // each, in the same order with the same weights.
        const NBRect& r = t.inputRect[input];
        if (i >= r.x0 && i + 1 < r.x1 && j >= r.y0 && j + 1 < r.y1) {
            const NBVec4f* row[2];
            row[0] = t.InputRow(input, j) + (i - t.rect.x0);
            row[1] = t.InputRow(input, j + 1) + (i - t.rect.x0);
            for (int dy = 0; dy < 2; ++dy) {
                if (wy[dy] == 0.0f)
                    continue;
                for (int dx = 0; dx < 2; ++dx) {
                    if (wx[dx] == 0.0f)
                        continue;
                    addScaled(acc, row[dy][dx], wx[dx] * wy[dy]);
                }
            }
            return acc;
        }
    }
    for (int dy = 0; dy < 2; ++dy) {
        if (wy[dy] == 0.0f)
            continue;
        for (int dx = 0; dx < 2; ++dx) {
            if (wx[dx] == 0.0f)
                continue;
            addScaled(acc, t.InputPixel(input, i + dx, j + dy), wx[dx] * wy[dy]);
        }
    }
    return acc;
}

inline NBVec4f sample(const NBTile& t, int input, double u, double v, bool linear)
{
    return linear ? bilinear(t, input, u, v) : nearest(t, input, u, v);
}

} // namespace nbsample
