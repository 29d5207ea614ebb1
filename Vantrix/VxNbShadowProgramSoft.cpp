/*
 * Darkens and tints a light's contribution by a shadow amount in Shade, or gives the tinted shadow
 * alone when slot 1 is set.
 */
#include <Vantrix/VxNbShadowProgramSoft.h>

#include <Vantrix/NodePrograms/VxNodePrograms.h>

VxNbShadowProgramSoft::VxNbShadowProgramSoft() : NBGeneratedNode(2, 2, 0, 0, -1) {}

VxNbShadowProgramSoft::~VxNbShadowProgramSoft() = default;

const char* VxNbShadowProgramSoft::GetGLSLText() const
{
    static const char* const text = vxNodeProgramGLSL("VxNbShadowProgramSoft");
    return text;
}

NBVec4f VxNbShadowProgramSoft::Shade(const NBTile&, const NBVec4f&, const NBVec4f* in) const
{
    const NBVec4f& c = in[0];
    const NBVec4f& k = ProgramSlot(0);
    const float m = (c.x + c.y + c.z) * (1.0f / 3.0f);
    const float s = in[1].x * k.w;
    // The clamp holds the tint to the shadow colour under a bright light: a contribution of (3, 3,
    // 3) has m = 3 but tints like 1. The shadow-only alpha takes m unclamped.
    const float sm = s * std::min(m, 1.0f);
    const NBVec4f t{sm * k.x, sm * k.y, sm * k.z, 0.0f};
    if (ProgramSlot(1).x != 0.0f)
        return NBVec4f{t.x, t.y, t.z, s * k.w * m};
    return NBVec4f{(1.0f - s) * c.x + t.x, (1.0f - s) * c.y + t.y, (1.0f - s) * c.z + t.z, c.w};
}
