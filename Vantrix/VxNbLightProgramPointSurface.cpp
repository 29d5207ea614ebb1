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
    const Vec3 lv = sub(xyz(ProgramSlot(0)), P);
    const float d = length(lv);
    const Vec3 L = d > 0.0f ? scale(lv, 1.0f / d) : Vec3{};
    const NBVec4f& eye = ProgramSlot(5);
    const Vec3 V = normalizeOrZero(sub(xyz(eye), scale(P, eye.w)));
    const Vec3 H = normalizeOrZero(add(V, L));
    const Vec3 N = xyz(ProgramSlot(4));
    const float nl = std::max(dot(N, L), 0.0f);
    const float nh = std::max(dot(N, H), 0.0f);
    const NBVec4f& a = ProgramSlot(6);
    const float t = std::max(d - ProgramSlot(7).x, 0.0f);
    const float att = std::max(a.x + a.y * t + a.z * t * t, 0.00001f);
    const float spec = nl > 0.0001f ? power(nh, ProgramSlot(3).x) : 0.0f;
    const NBVec4f c = VxNodeMath::mul(ProgramSlot(1), 1.0f / att);
    const NBVec4f s = VxNodeMath::mul(VxNodeMath::mul(c, ProgramSlot(2)), spec);
    return VxNodeMath::add(VxNodeMath::add(in[0], VxNodeMath::mul(c, nl)), s);
}
