/*
 * Scales input 0's alpha by the strength, clamps it, tints it with the glow colour and multiplies
 * the result by its own alpha.
 */
#include <Letterloom/Nodes/NbcTXGlowMix.h>

#include <Letterloom/Nodes/TXNodePrograms.h>

#include <algorithm>

NbcTXGlowMix::NbcTXGlowMix() : NBGeneratedNode(1, 2, 2, 1)
{
    KeepRaw(0, 0);
    // These two constants are the lower and upper bounds of the clamp in Shade.
    MutableConstant(0) = NBVec4f{0.0f, 0.0f, 0.0f, 0.0f};
    MutableConstant(1) = NBVec4f{1.0f, 1.0f, 1.0f, 1.0f};
}

NbcTXGlowMix::~NbcTXGlowMix() = default;

const char* NbcTXGlowMix::GetGLSLText() const
{
    static const char* const text = txNodeProgramGLSL("NbcTXGlowMix");
    return text;
}

NBVec4f NbcTXGlowMix::ProgramForm(int index, const NBVec4f& v) const
{
    return index == 0 ? NBVec4f{v.x, v.x, v.x, v.x} : v;
}

NBVec4f NbcTXGlowMix::Shade(const NBTile&, const NBVec4f&, const NBVec4f* in) const
{
    const NBVec4f& s = ProgramSlot(0);
    const NBVec4f& c = ProgramSlot(1);
    const NBVec4f& lo = ConstantSlot(0);
    const NBVec4f& hi = ConstantSlot(1);
    const float a = in[0].w;
    const NBVec4f k{std::clamp(a * s.x, lo.x, hi.x), std::clamp(a * s.y, lo.y, hi.y), std::clamp(a * s.z, lo.z, hi.z),
                    std::clamp(a * s.w, lo.w, hi.w)};
    const NBVec4f g{c.x * k.x, c.y * k.y, c.z * k.z, c.w * k.w};
    // Coverage counts twice here: alpha 0.5 with strength 1 and opaque white gives g = 0.5 and an
    // output of 0.25.
    return NBVec4f{g.x * g.w, g.y * g.w, g.z * g.w, g.w * g.w};
}
