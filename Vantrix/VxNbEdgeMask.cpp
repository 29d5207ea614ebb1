/*
 * Generates the coverage of an outline without reading any image, using the same Lines arithmetic
 * as VxNbEdge. RenderTile classifies the lines for the tile, fills each row with a constant, and
 * recomputes pixels only when a soft or crossing edge is active. The domain is the outline's box,
 * infinite for fewer than three lines.
 */
#include <Vantrix/VxNbEdgeMask.h>

#include <nimbrel/core/NBTile.h>
#include <nimbrel/core/NBVec.h>

#include <algorithm>

VxNbEdgeMask::VxNbEdgeMask() : NBNode(0, 0) {}

int VxNbEdgeMask::RenderTile(NBTile* tile)
{
    const NBRect r = tile->rect;
    std::vector<vxedge::ActiveLine> active;
    const bool inside = _e.classify(r, active);
    const NBVec4f one{1.0f, 1.0f, 1.0f, 1.0f};
    for (int y = r.y0; y < r.y1; ++y) {
        NBVec4f* out = tile->OutputRow(y);
        const int w = r.Width();
        std::fill(out, out + w, inside ? one : NBVec4f{});
        // With no active line the constant fill is already the answer.
        if (!inside || active.empty())
            continue;
        const float cy = float(y) + 0.5f;
        for (int x = 0; x < w; ++x) {
            float v = 1.0f;
            const float cx = float(r.x0 + x) + 0.5f;
            for (const vxedge::ActiveLine& l : active) {
                const float d = l.a * cx + l.b * cy + l.c;
                if (d > l.t)
                    continue;
                if (d < -l.t) {
                    // One line that excludes the pixel settles it, whatever the others say.
                    v = 0.0f;
                    break;
                }
                v *= _e.profile(l, d);
            }
            out[x] = NBVec4f{v, v, v, v};
        }
    }
    return 0;
}

NBRect VxNbEdgeMask::GetDOD(NBRenderer*, int, NBRect)
{
    return _e.box();
}

NBRect VxNbEdgeMask::GetROI(NBRenderer*, int, NBRect)
{
    // There are no inputs to request an area from.
    return NBRectNull();
}
