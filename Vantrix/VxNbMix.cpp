#include <Vantrix/VxNbMix.h>

#include <nimbrel/core/NBTile.h>
#include <nimbrel/region/NBRect.h>

VxNbMix::VxNbMix() : NBNode(3, 0) {}

int VxNbMix::RenderTile(NBTile* tile)
{
    const NBRect r = tile->rect;
    for (int y = r.y0; y < r.y1; ++y) {
        NBVec4f* out = tile->OutputRow(y);
        for (int x = r.x0; x < r.x1; ++x) {
            const NBVec4f a = tile->InputPixel(0, x, y);
            const NBVec4f b = tile->InputPixel(1, x, y);
            const float t = tile->InputPixel(2, x, y).w;
            out[x - r.x0] = NBVec4f{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                                    a.w + (b.w - a.w) * t};
        }
    }
    return 0;
}

NBRect VxNbMix::GetDOD(NBRenderer*, int input, NBRect rect)
{
    // Called per input with that input's domain; the renderer unites them.
    switch (input) {
    case 0:
        return rect;
    case 1:
        return rect;
    default:
        return NBRectNull();
    }
}

NBRect VxNbMix::GetROI(NBRenderer*, int input, NBRect rect)
{
    return input >= 0 && input < 3 ? rect : NBRectNull();
}
