/*
 * Chooses for each pixel between a grey rendering of the picture and a stripe pattern computed
 * from the pixel's position. The pattern's numbers sit in two constant slots filled by the
 * constructor, so Shade depends on their lane order.
 */
#include <Talvex/RenderEngine/Nodes/NbcZebraStripe.h>

#include <Talvex/RenderEngine/Nodes/QVNodePrograms.h>

#include <algorithm>
#include <cmath>

namespace {

enum : int { kPhase = 0, kLevel = 1 };

} // namespace

NbcZebraStripe::NbcZebraStripe() : NBGeneratedNode(2, 2, 2, 0, 2)
{
    // (1/7, 7, 2/7, 12/7): the stripe phase; (0.3, 0.005, 2, 0.5): the
    // level floor, the threshold and the period of the phase.
    MutableConstant(kPhase) = NBVec4f{1.0f / 7.0f, 7.0f, 2.0f / 7.0f, 12.0f / 7.0f};
    MutableConstant(kLevel) = NBVec4f{0.3f, 0.005f, 2.0f, 0.5f};
}

NbcZebraStripe::~NbcZebraStripe() = default;

const char* NbcZebraStripe::GetGLSLText() const
{
    static const char* const text = qvNodeProgramGLSL("NbcZebraStripe");
    return text;
}

NBVec4f NbcZebraStripe::Shade(const NBTile&, const NBVec4f& p, const NBVec4f* in) const
{
    const NBVec4f& c0 = ConstantSlot(kPhase);
    const NBVec4f& c1 = ConstantSlot(kLevel);
    const float m = in[0].x;
    if (m < c1.y) {
        const NBVec4f& w = ProgramSlot(0);
        const NBVec4f& b = in[1];
        const float y = std::fmax(b.x, 0.0f) * w.x + std::fmax(b.y, 0.0f) * w.y + std::fmax(b.z, 0.0f) * w.z;
        return NBVec4f{y, y, y, 1.0f};
    }
    const float qx = p.x - c0.y * Floor(p.x * c0.x);
    const float qy = p.y - c0.y * Floor(p.y * c0.x);
    // The level is constant along diagonals. Where qy − qx jumps by 7 at a cell's edge, s moves by
    // 2, one whole period, so the stripes join up.
    const float s = (qy - qx) * c0.z + c0.w;
    const float f = s - c1.z * Floor(s * c1.w);
    const float t = std::fabs(1.0f - f);
    // At m = 0.5 v equals t; at m = 0.3 or below it is t + 0.4, cut to 1; from m = 1 it is 0 and
    // the floor colour shows.
    const float v = std::clamp(t - c1.z * std::fmax(m, c1.x) + 1.0f, 0.0f, 1.0f);
    const NBVec4f& floorColour = ProgramSlot(1);
    return NBVec4f{std::fmax(v, floorColour.x), std::fmax(v, floorColour.y), std::fmax(v, floorColour.z),
                   std::fmax(1.0f, floorColour.w)};
}
