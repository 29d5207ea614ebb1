/*
 * Adds a spot light's diffuse part to the input's colour. ProgramForm moves start distance and
 * exponent from x to w, where Shade reads them. Shade leaves early outside the outer cone, and
 * elsewhere folds cone factor, attenuation and N·L into one number for all three colour channels.
 */
#include <Vantrix/VxNbLightProgramSpotSurfaceDiffuse.h>

#include <Vantrix/VxNbLightMath.h>

#include <nimbrel/core/NBTile.h>

VxNbLightProgramSpotSurfaceDiffuse::VxNbLightProgramSpotSurfaceDiffuse() : NBGeneratedNode(1, 14, 0, 2, 1)
{
    KeepRaw(5, 0);
    KeepRaw(12, 1);
}

VxNbLightProgramSpotSurfaceDiffuse::~VxNbLightProgramSpotSurfaceDiffuse() = default;

const char* VxNbLightProgramSpotSurfaceDiffuse::GetGLSLText() const
{
    static const char* const text = vxNodeProgramGLSL("VxNbLightProgramSpotSurfaceDiffuse");
    return text;
}

int VxNbLightProgramSpotSurfaceDiffuse::SetParameter(int index, float x, float y, float z, float w)
{
    const int status = NBGeneratedNode::SetParameter(index, x, y, z, w);
    // The base still receives the eye; only its status is replaced, while other indices report the
    // base's own.
    return index == 3 ? 0 : status;
}

NBVec4f VxNbLightProgramSpotSurfaceDiffuse::ProgramForm(int index, const NBVec4f& v) const
{
    if (index == 5 || index == 12)
        return NBVec4f{0.0f, 0.0f, 0.0f, v.x};
    return v;
}

NBVec4f VxNbLightProgramSpotSurfaceDiffuse::Shade(const NBTile&, const NBVec4f& p, const NBVec4f* in) const
{
    using namespace VxNbLightMath;
    const Vec3 P = surfacePoint(&ProgramSlot(6), p);
    const auto [L, d] = towardsLight(ProgramSlot(0), P);
    const float nl = std::max(dot(xyz(ProgramSlot(2)), L), 0.0f);
    const float att = attenuation(ProgramSlot(4), d, ProgramSlot(5).w);
    const float cosA = -dot(L, xyz(ProgramSlot(13)));
    const float cosOuter = ProgramSlot(11).x;
    // Cosines fall as angles grow, so smaller means outside: with an outer cosine of 0.5, a pixel
    // at 0.3 keeps its input.
    if (cosA < cosOuter)
        return in[0];
    const float k = spotFactor(cosA, ProgramSlot(10).x, cosOuter, ProgramSlot(12).w) / att * nl;
    const NBVec4f& c = ProgramSlot(1);
    return NBVec4f{in[0].x + c.x * k, in[0].y + c.y * k, in[0].z + c.z * k, in[0].w};
}
