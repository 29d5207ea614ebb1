/*
 * Draws a picture over a checkerboard inside a rectangle and dimmed over a solid colour outside
 * it. Shade works out both treatments for each pixel and then mixes them by the distance to the
 * rectangle's edge. It reads its parameters through ProgramSlot, where ProgramForm has spread the
 * single period and opacity values over several lanes.
 */
#include <Talvex/RenderEngine/Nodes/NbcCanvas.h>

#include <Talvex/RenderEngine/Nodes/QVNodePrograms.h>

#include <algorithm>
#include <cmath>

namespace {

enum : int { kC0 = 0, kC1 = 1, kOutside = 2, kSize = 3, kRect = 4, kEdge = 5, kOpacity = 6 };

// Exactly 0.5 gives 0, so a sample on the line between two squares gets the average of both
// colours.
float checkerSign(float f) { return f > 0.5f ? 1.0f : (f < 0.5f ? -1.0f : 0.0f); }

} // namespace

NbcCanvas::NbcCanvas() : NBGeneratedNode(1, 7, 0, 2, 1)
{
    KeepRaw(kSize, 0);
    KeepRaw(kOpacity, 1);
}

NbcCanvas::~NbcCanvas() = default;

const char* NbcCanvas::GetGLSLText() const
{
    static const char* const text = qvNodeProgramGLSL("NbcCanvas");
    return text;
}

NBVec4f NbcCanvas::ProgramForm(int index, const NBVec4f& v) const
{
    if (index == kSize)
        return NBVec4f{v.x, v.x, 0.0f, 0.0f};
    if (index == kOpacity)
        return NBVec4f{v.x, v.x, v.x, v.x};
    return v;
}

NBVec4f NbcCanvas::Shade(const NBTile&, const NBVec4f& p, const NBVec4f* in) const
{
    const NBVec4f& c0 = ProgramSlot(kC0);
    const NBVec4f& c1 = ProgramSlot(kC1);
    const NBVec4f& out = ProgramSlot(kOutside);
    const NBVec4f& size = ProgramSlot(kSize);
    const NBVec4f& r = ProgramSlot(kRect);
    const float e = ProgramSlot(kEdge).x;
    const NBVec4f& o = ProgramSlot(kOpacity);
    const NBVec4f& a = in[0];

    const float fx = Fract((p.x - r.x) * Reciprocal(size.x));
    const float fy = Fract((p.y - r.y) * Reciprocal(size.y));
    // Equal signs give 1 and pick C1, opposite signs give 0 and pick C0: fx = fy = 0.25 gives (−1
    // · −1 + 1) / 2 = 1.
    const float half = (checkerSign(fx) * checkerSign(fy) + 1.0f) * 0.5f;
    const auto checker = [&](float u, float v) { return u + half * (v - u); };
    const float ia = 1.0f - a.w;
    const NBVec4f inside{a.x + checker(c0.x, c1.x) * ia, a.y + checker(c0.y, c1.y) * ia,
                         a.z + checker(c0.z, c1.z) * ia, a.w + checker(c0.w, c1.w) * ia};

    const NBVec4f dim{a.x * o.x, a.y * o.y, a.z * o.z, a.w * o.w};
    const float da = 1.0f - dim.w;
    const NBVec4f solid{out.x, out.y, out.z, 1.0f};
    const NBVec4f o1{dim.x + solid.x * da, dim.y + solid.y * da, dim.z + solid.z * da, dim.w + solid.w * da};
    // At k = 0 the dimmed picture shows over the solid colour; at k = 1 only the solid colour is
    // left.
    const float k = out.w;
    const NBVec4f outside{o1.x + k * (solid.x - o1.x), o1.y + k * (solid.y - o1.y), o1.z + k * (solid.z - o1.z),
                          o1.w + k * (solid.w - o1.w)};

    // Signed distance to the nearest side, positive inside the rectangle.
    const float d = std::fmin(std::fmin(p.x - r.x, r.z - p.x), std::fmin(p.y - r.y, r.w - p.y));
    // The ramp is centred on the side: d = 0.5 gives 0, d = 0 gives 0.5 and d = −0.5 gives 1, each
    // then scaled by e.
    const float w = std::clamp(0.5f - d, 0.0f, 1.0f) * e;
    return NBVec4f{inside.x + w * (outside.x - inside.x), inside.y + w * (outside.y - inside.y),
                   inside.z + w * (outside.z - inside.z), inside.w + w * (outside.w - inside.w)};
}
