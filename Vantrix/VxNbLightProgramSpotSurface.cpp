#include <Vantrix/VxNbLightProgramSpotSurface.h>

#include <Vantrix/VxNbLightMath.h>

#include <nimbrel/core/NBTile.h>

VxNbLightProgramSpotSurface::VxNbLightProgramSpotSurface() : NBGeneratedNode(1, 16, 0, 3, 1)
{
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
    const float t = std::max(d - ProgramSlot(7).w, 0.0f);
    const float att = std::max(a.x + a.y * t + a.z * t * t, 0.00001f);
    const float spec = nl > 0.0001f ? power(nh, ProgramSlot(3).z) : 0.0f;
    const float cosA = -dot(L, xyz(ProgramSlot(15)));
    const float spot = spotFactor(cosA, ProgramSlot(12).x, ProgramSlot(13).x, ProgramSlot(14).y);
    const Vec3 c = scale(xyz(ProgramSlot(1)), spot / att);
    const Vec3 sc = xyz(ProgramSlot(2));
    return NBVec4f{in[0].x + c.x * nl + c.x * spec * sc.x, in[0].y + c.y * nl + c.y * spec * sc.y,
                   in[0].z + c.z * nl + c.z * spec * sc.z, in[0].w};
}
