/*
 * Weights a pixel by its place in a spot light's cone: Shade finds the direction from the surface
 * point to the light, compares angles by their cosines and multiplies the cone factor by a
 * front-facing test of 0 or 1.
 */
#include <Vantrix/VxNbProgramSpotLightStencil.h>

#include <Vantrix/VxNbLightMath.h>

#include <nimbrel/core/NBTile.h>

VxNbProgramSpotLightStencil::VxNbProgramSpotLightStencil() : NBGeneratedNode(1, 9, 0, 0, 1) {}

VxNbProgramSpotLightStencil::~VxNbProgramSpotLightStencil() = default;

const char* VxNbProgramSpotLightStencil::GetGLSLText() const
{
    static const char* const text = vxNodeProgramGLSL("VxNbProgramSpotLightStencil");
    return text;
}

NBVec4f VxNbProgramSpotLightStencil::Shade(const NBTile&, const NBVec4f& p, const NBVec4f* in) const
{
    using namespace VxNbLightMath;
    const Vec3 L = normalizeOrZero(sub(xyz(ProgramSlot(0)), surfacePoint(&ProgramSlot(5), p)));
    const float front = dot(L, xyz(ProgramSlot(1))) >= 0.0f ? 1.0f : 0.0f;
    // L points towards the light and slot 2 away from it, hence the minus sign.
    const float cosA = -dot(L, xyz(ProgramSlot(2)));
    const float cosInner = ProgramSlot(3).x;
    const float cosOuter = ProgramSlot(4).x;
    float factor = 0.0f;
    // A larger cosine is a smaller angle. spotFactor is reached only with cosOuter <= cosA <
    // cosInner, so equal cones give a hard edge without it.
    if (cosA >= cosOuter)
        factor = cosA >= cosInner ? 1.0f : spotFactor(cosA, cosInner, cosOuter, 0.0f);
    return VxNodeMath::mul(in[0], factor * front);
}
