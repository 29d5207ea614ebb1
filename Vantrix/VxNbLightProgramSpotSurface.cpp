/*
 * Lights a plane with one spot light, diffuse and specular. Three scalars arrive in x, and
 * ProgramForm moves each to the component that Shade reads. Shade goes from pixel to surface point
 * to light direction, then scales the colour by the cone factor over the attenuation before either
 * part is added.
 */
#include <Vantrix/VxNbLightProgramSpotSurface.h>

#include <Vantrix/VxNbLightMath.h>

#include <nimbrel/core/NBTile.h>

VxNbLightProgramSpotSurface::VxNbLightProgramSpotSurface() : NBGeneratedNode(1, 16, 0, 3, 1)
{
    // These calls cover the same parameters that ProgramForm rearranges, and their number matches
    // the 3 passed to the base.
    KeepRaw(3, 0);
    KeepRaw(7, 1);
    KeepRaw(14, 2);
}

VxNbLightProgramSpotSurface::~VxNbLightProgramSpotSurface() = default;

const char* VxNbLightProgramSpotSurface::GetGLSLText() const
{
    static const char* const text = vxNodeProgramGLSL("VxNbLightProgramSpotSurface");
    return text;
}

NBVec4f VxNbLightProgramSpotSurface::ProgramForm(int index, const NBVec4f& v) const
{
    switch (index) {
    case 3: return NBVec4f{0.0f, 0.0f, v.x, 0.0f};
    case 7: return NBVec4f{0.0f, 0.0f, 0.0f, v.x};
    case 14: return NBVec4f{0.0f, v.x, 0.0f, 0.0f};
    default: return v;
    }
}

NBVec4f VxNbLightProgramSpotSurface::Shade(const NBTile&, const NBVec4f& p, const NBVec4f* in) const
{
    using namespace VxNbLightMath;
    const Vec3 P = surfacePoint(&ProgramSlot(8), p);
    const auto [L, d] = towardsLight(ProgramSlot(0), P);
    const Vec3 N = xyz(ProgramSlot(4));
    const float nl = std::max(dot(N, L), 0.0f);
    const float att = attenuation(ProgramSlot(6), d, ProgramSlot(7).w);
    const float spec = specular(N, L, nl, ProgramSlot(5), P, ProgramSlot(3).z);
    // L points to the light and slot 15 away from it, so the sign is turned to give 1 on the axis
    // for unit vectors.
    const float cosA = -dot(L, xyz(ProgramSlot(15)));
    const float spot = spotFactor(cosA, ProgramSlot(12).x, ProgramSlot(13).x, ProgramSlot(14).y);
    const Vec3 c = scale(xyz(ProgramSlot(1)), spot / att);
    const Vec3 sc = xyz(ProgramSlot(2));
    return NBVec4f{in[0].x + c.x * nl + c.x * spec * sc.x, in[0].y + c.y * nl + c.y * spec * sc.y,
                   in[0].z + c.z * nl + c.z * spec * sc.z, in[0].w};
}
