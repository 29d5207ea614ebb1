/*
 * Multiplies input 0 by a mask read from input 1: its luma when GetChannel() is 1, otherwise its
 * alpha. The strength blends between leaving the image alone (0) and masking it fully (1), and the
 * domain shrinks to the cutter's at full strength.
 */
#include <nimbrel/nodes/NBStencil.h>

#include <nimbrel/core/NBRenderer.h>
#include <nimbrel/nodes/NBBlendOperators.h>

#include "NBPixelLoop.h"

NBStencil::NBStencil() : NBNode(2, 2) { OrFlags(kNBFlagPointwise); InitParameter(1, 1, 0, 0, 0); }

NBRect NBStencil::GetDOD(NBRenderer* renderer, int input, NBRect rect)
{
    if (input != 0)
        return NBRectNull();
    // At full strength nothing survives outside the cutter's domain.
    if (GetStrength() >= 1.0f && renderer) {
        NBNode* cutter = GetInput(1);
        // Without a cutter the mask reads as zero, so nothing is left.
        return NBRectIntersection(rect, cutter ? renderer->GetDOD(cutter) : NBRectNull());
    }
    return rect;
}

NBRect NBStencil::GetROI(NBRenderer*, int input, NBRect rect)
{
    return input == 0 || input == 1 ? rect : NBRectNull();
}

int NBStencil::RenderTile(NBTile* tile)
{
    const float s = GetStrength();
    const bool luma = GetChannel() == 1;
    nbpixel::forEach(tile, [&](int x, int y, NBVec4f& out) {
        const NBVec4f p = nbpixel::same(tile, 0, x, y);
        const NBVec4f c = nbpixel::same(tile, 1, x, y);
        // At strength 0.25 a mask of 0 still leaves 0.75 of the pixel.
        const float k = 1.0f - s + s * (luma ? NBLuma(c) : c.w);
        out = NBVec4f{p.x * k, p.y * k, p.z * k, p.w * k};
    });
    return 0;
}
