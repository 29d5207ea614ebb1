/*
 * Estimates how wide a shadow's soft edge is at each pixel. Shade stores what Width returns in
 * red; Width maps the pixel into the caster's space and then follows a directional or a positional
 * formula, chosen by slot 10.
 */
#include <Vantrix/VxNbShadowProgramPCSS.h>

#include <Vantrix/VxNbDepthMath.h>

VxNbShadowProgramPCSS::VxNbShadowProgramPCSS() : NBGeneratedNode(0, 11, 0, 0, 0) {}

VxNbShadowProgramPCSS::~VxNbShadowProgramPCSS() = default;

const char* VxNbShadowProgramPCSS::GetGLSLText() const
{
    static const char* const text = vxNodeProgramGLSL("VxNbShadowProgramPCSS");
    return text;
}

float VxNbShadowProgramPCSS::Width(const NBVec4f& s) const
{
    const NBVec4f p = VxNbDepthMath::transform(&ProgramSlot(0), s);
    const float size = ProgramSlot(8).x;
    if (ProgramSlot(10).x != 0.0f) {
        // Slot 6 is the light matrix's third column, so its z is A[2][2]. With p.z = -20, A[2][2]
        // = 1 and size 10, z is 20 and the width 0.0001 * 10 * 400 = 0.4.
        const float z = -p.z / ProgramSlot(6).z;
        return z > 0.0f ? 0.0001f * size * (z * z) : 0.0f;
    }
    const NBVec4f& l = ProgramSlot(9);
    // Solves p.z + t * (l.z - p.z) = 0 for the blocker on the caster's plane: p.z = -10 and l.z =
    // 90 give t = 0.1.
    const float t = -p.z / (l.z - p.z);
    const NBVec4f q{p.x + t * (l.x - p.x), p.y + t * (l.y - p.y), p.z + t * (l.z - p.z), p.w + t * (l.w - p.w)};
    NBVec4f aq = VxNbDepthMath::transform(&ProgramSlot(4), q);
    NBVec4f ap = VxNbDepthMath::transform(&ProgramSlot(4), p);
    aq.w = VxNodeMath::safeWeight(aq.w);
    ap.w = VxNodeMath::safeWeight(ap.w);
    const float dB = VxNbDepthMath::sphericalDistance(aq);
    const float dR = VxNbDepthMath::sphericalDistance(ap);
    // With size 20, dR = 100 and dB = 80 the width is 20 * 20 / 80 = 5.
    return dB < dR ? size * (dR - dB) / dB : 0.0f;
}

NBVec4f VxNbShadowProgramPCSS::Shade(const NBTile&, const NBVec4f& p, const NBVec4f*) const
{
    return NBVec4f{Width(p), 0.0f, 0.0f, 1.0f};
}
