#pragma once

#include <Letterloom/LetterloomExport.h>

#include <nimbrel/core/NBTile.h>

class NBNode;

/// The processor's blend of a tile's input 1, tinted by a colour, into its
/// input 0, pixel by pixel over the tile (premultiplied pixels).
class TX_EXPORT QVTileBlend {
public:
    enum BlendChoice {
        /// t = in1 · colour; out = (1 − t.alpha) · in0 + t.
        kOver = 0,
        /// t = in1 · colour; colours in0 + t, alpha in0.a + t.a − t.a · in0.a.
        kAdd = 1,
    };
    /// Any other choice writes nothing. The node is not read.
    static void renderTile(NBTile* tile, const NBVec4f& color, int choice, NBNode* node);
};
