/*
 * Adds a point light's diffuse part to the input. Callers give the start distance in x,
 * ProgramForm moves it to w and Shade reads it there, so those two methods have to agree on the
 * component.
 */
#include <Vantrix/VxNbLightProgramPointSurfaceDiffuse.h>

#include <Vantrix/VxNbLightMath.h>

#include <nimbrel/core/NBTile.h>

VxNbLightProgramPointSurfaceDiffuse::VxNbLightProgramPointSurfaceDiffuse() : NBGeneratedNode(1, 9, 0, 1, 1)
{
    // The 1 passed as the base's fourth argument matches this single call, which covers the
    // parameter that ProgramForm rearranges.
    KeepRaw(4, 0);
}

VxNbLightProgramPointSurfaceDiffuse::~VxNbLightProgramPointSurfaceDiffuse() = default;

const char* VxNbLightProgramPointSurfaceDiffuse::GetGLSLText() const
{
    static const char* const text = vxNodeProgramGLSL("VxNbLightProgramPointSurfaceDiffuse");
    return text;
}

NBVec4f VxNbLightProgramPointSurfaceDiffuse::ProgramForm(int index, const NBVec4f& v) const
{
    // A start distance of 50, given as (50, 0, 0, 0), becomes (0, 0, 0, 50).
    if (index == 4)
        return NBVec4f{0.0f, 0.0f, 0.0f, v.x};
    return v;
}

NBVec4f VxNbLightProgramPointSurfaceDiffuse::Shade(const NBTile&, const NBVec4f& p, const NBVec4f* in) const
{
    using namespace VxNbLightMath;
    const Vec3 P = surfacePoint(&ProgramSlot(5), p);
    const auto [L, d] = towardsLight(ProgramSlot(0), P);
    const float nl = std::max(dot(xyz(ProgramSlot(2)), L), 0.0f);
    const float att = attenuation(ProgramSlot(3), d, ProgramSlot(4).w);
    return VxNodeMath::add(in[0], VxNodeMath::mul(VxNodeMath::mul(ProgramSlot(1), 1.0f / att), nl));
}
