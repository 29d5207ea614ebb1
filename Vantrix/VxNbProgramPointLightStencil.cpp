/*
 * Masks a pixel by the side of the surface the light is on: Shade maps the pixel centre to a
 * surface point, takes the direction from there to the light and tests it against the surface
 * normal.
 */
#include <Vantrix/VxNbProgramPointLightStencil.h>

#include <Vantrix/VxNbLightMath.h>

#include <nimbrel/core/NBTile.h>

VxNbProgramPointLightStencil::VxNbProgramPointLightStencil() : NBGeneratedNode(1, 6, 0, 0, 1) {}

VxNbProgramPointLightStencil::~VxNbProgramPointLightStencil() = default;

const char* VxNbProgramPointLightStencil::GetGLSLText() const
{
    static const char* const text = vxNodeProgramGLSL("VxNbProgramPointLightStencil");
    return text;
}

NBVec4f VxNbProgramPointLightStencil::Shade(const NBTile&, const NBVec4f& p, const NBVec4f* in) const
{
    using namespace VxNbLightMath;
    const Vec3 L = normalizeOrZero(sub(xyz(ProgramSlot(0)), surfacePoint(&ProgramSlot(2), p)));
    // A dot product of exactly 0, with the light in the surface's own plane, still keeps the
    // pixel.
    return dot(L, xyz(ProgramSlot(1))) >= 0.0f ? in[0] : NBVec4f{};
}
