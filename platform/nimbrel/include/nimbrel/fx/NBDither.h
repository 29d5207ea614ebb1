#pragma once

#include <nimbrel/core/NBNode.h>

/// Input 0 with an ordered dither added to its colour: pixel (x, y) gets
/// (b(x mod 4, y mod 4) + 0.5) / 16 - 0.5 eighth-bit steps (1/255) added to
/// red, green and blue, b the 4 x 4 Bayer matrix; alpha is kept and colour
/// stays within [0, alpha].
class NB_EXPORT NBDither : public NBNode {
public:
    NBDither();
    /// The dither offset at a pixel, in units of 1/255.
    static float Offset(int x, int y);
    int RenderTile(NBTile* tile) override;
    const char* GetClassName() const override { return "NBDither"; }
};
