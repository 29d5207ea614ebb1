/*
 * Lights a plane with one point light: Shade turns the pixel into a surface point through the
 * matrix, takes direction and distance to the light from there, and feeds them to the diffuse and
 * specular parts.
 */
#include <Vantrix/VxNbLightProgramPointSurface.h>

#include <Vantrix/VxNbLightMath.h>

#include <nimbrel/core/NBTile.h>

VxNbLightProgramPointSurface::VxNbLightProgramPointSurface() : NBGeneratedNode(1, 12, 0, 0, 1)
{}

VxNbLightProgramPointSurface::~VxNbLightProgramPointSurface() = default;

const char* VxNbLightProgramPointSurface::GetGLSLText() const
{
    static const char* const text = vxNodeProgramGLSL("VxNbLightProgramPointSurface");
    return text;
}

NBVec4f VxNbLightProgramPointSurface::Shade(const NBTile&, const NBVec4f& p, const NBVec4f* in) const
{
    using namespace VxNbLightMath;
    const Vec3 P = surfacePoint(&ProgramSlot(8), p);
    const auto [L, d] = towardsLight(ProgramSlot(0), P);
    const Vec3 N = xyz(ProgramSlot(4));
    // Clamped at 0 so that a light behind the plane does not darken the input, as a dot of -0.5
    // would.
    const float nl = std::max(dot(N, L), 0.0f);
    const float att = attenuation(ProgramSlot(6), d, ProgramSlot(7).x);
    const float spec = specular(N, L, nl, ProgramSlot(5), P, ProgramSlot(3).x);
    // Attenuation is a divisor shared by both parts: a value of 4 leaves a quarter of the colour.
    const NBVec4f c = VxNodeMath::mul(ProgramSlot(1), 1.0f / att);
    const NBVec4f s = VxNodeMath::mul(VxNodeMath::mul(c, ProgramSlot(2)), spec);
    return VxNodeMath::add(VxNodeMath::add(in[0], VxNodeMath::mul(c, nl)), s);
}
