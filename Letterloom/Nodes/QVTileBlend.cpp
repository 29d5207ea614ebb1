/*
 * Blends a tinted second input into the first on the CPU and writes the result to the tile's
 * output rows.
 */
#include <Letterloom/Nodes/QVTileBlend.h>

void QVTileBlend::renderTile(NBTile* tile, const NBVec4f& color, int choice, NBNode*)
{
    if (!tile || (choice != kOver && choice != kAdd) || tile->numInputs < 2)
        return;
    for (int y = tile->rect.y0; y < tile->rect.y1; ++y) {
        NBVec4f* out = tile->OutputRow(y);
        for (int x = tile->rect.x0; x < tile->rect.x1; ++x) {
            const NBVec4f a = tile->InputPixel(0, x, y);
            const NBVec4f b = tile->InputPixel(1, x, y);
            const NBVec4f t{b.x * color.x, b.y * color.y, b.z * color.z, b.w * color.w};
            // The output row starts at the tile's left edge, so x is made relative to it.
            NBVec4f& o = out[x - tile->rect.x0];
            if (choice == kOver) {
                const float k = 1.0f - t.w;
                o = NBVec4f{k * a.x + t.x, k * a.y + t.y, k * a.z + t.z, k * a.w + t.w};
            } else {
                // Colours add without a clamp, but alphas of 0.5 and 0.5 give 0.75, not 1.
                o = NBVec4f{a.x + t.x, a.y + t.y, a.z + t.z, a.w + t.w - t.w * a.w};
            }
        }
    }
}
