/*
 * Blends input 1 as foreground with input 0 as background, pixel by pixel, through NBBlendPixel.
 * Parameter 0 picks the operator, which also decides whether the foreground can enlarge the
 * domain.
 */
#include <nimbrel/nodes/NBBlend.h>

#include <nimbrel/core/NBOptions.h>
#include <nimbrel/nodes/NBBlendOperators.h>
#include <nimbrel/nodes/NBGLBlend.h>

#include "NBPixelLoop.h"

NBBlend::NBBlend() : NBNode(2, 2) { OrFlags(kNBFlagPointwise); InitParameter(1, 1, 0, 0, 0); }

int NBBlend::GetOperator() const
{
    const float k = Param(0).x;
    if (k == 0.0f)
        return kNBBlendOver;
    if (k == 1.0f)
        return kNBBlendAdd;
    // Has to be settled here, since NBBlendOperatorForMode would turn 8 into 15.
    if (k == 8.0f)
        return kNBBlendReplace;
    return NBBlendOperatorForMode(static_cast<int>(k));
}

NBRect NBBlend::GetDOD(NBRenderer*, int input, NBRect rect)
{
    if (input == 0)
        return rect;
    if (input == 1)
        return NBBlendKeepsBackgroundDomain(GetOperator()) ? NBRectNull() : rect;
    return NBRectNull();
}

NBRect NBBlend::GetROI(NBRenderer*, int input, NBRect rect)
{
    return input == 0 || input == 1 ? rect : NBRectNull();
}

int NBBlend::RenderTile(NBTile* tile)
{
    const int op = GetOperator();
    const float mix = GetMix();
    nbpixel::forEach(tile, [&](int x, int y, NBVec4f& out) {
        // The final 1 is the gamma, so stored values are blended without conversion.
        out = NBBlendPixel(op, nbpixel::same(tile, 0, x, y), nbpixel::same(tile, 1, x, y), mix, 1.0f);
    });
    return 0;
}
