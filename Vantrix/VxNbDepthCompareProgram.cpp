/*
 * Projects each pixel's point onto the plane z = 0, takes both points through A and keeps the
 * input's alpha where the comparison comes out negative.
 */
#include <Vantrix/VxNbDepthCompareProgram.h>

#include <Vantrix/VxNbDepthMath.h>

VxNbDepthCompareProgram::VxNbDepthCompareProgram() : NBGeneratedNode(1, 10, 0, 1, 1) { KeepRaw(9, 0); }

VxNbDepthCompareProgram::~VxNbDepthCompareProgram() = default;

const char* VxNbDepthCompareProgram::GetGLSLText() const
{
    static const char* const text = vxNodeProgramGLSL("VxNbDepthCompareProgram");
    return text;
}

NBVec4f VxNbDepthCompareProgram::ProgramForm(int index, const NBVec4f& v) const
{
    // Shade tests x only against zero, so the changed sign does not alter the mode.
    if (index == 9)
        return NBVec4f{-std::fabs(v.x), 0.0f, 0.0f, 0.0f};
    return v;
}

NBVec4f VxNbDepthCompareProgram::Shade(const NBTile&, const NBVec4f& p, const NBVec4f* in) const
{
    using VxNodeMath::safeWeight;
    const NBVec4f q = VxNbDepthMath::transform(&ProgramSlot(0), p);
    const NBVec4f& E = ProgramSlot(8);
    NBVec4f s;
    if (ProgramSlot(9).x == 0.0f) {
        // t is where the line from q to E crosses z = 0: q.z = -2 and E.z = 8 give t = 0.2.
        const float t = -q.z / (E.z - q.z);
        s = NBVec4f{q.x + t * (E.x - q.x), q.y + t * (E.y - q.y), q.z + t * (E.z - q.z), q.w + t * (E.w - q.w)};
    } else {
        // The z components of A's columns form its depth row, the direction of this projection.
        const NBVec4f a{ProgramSlot(4).z, ProgramSlot(5).z, ProgramSlot(6).z, 0.0f};
        const float f = q.z / a.z;
        s = NBVec4f{q.x - f * a.x, q.y - f * a.y, q.z - f * a.z, q.w};
    }
    NBVec4f qe = VxNbDepthMath::transform(&ProgramSlot(4), q);
    NBVec4f se = VxNbDepthMath::transform(&ProgramSlot(4), s);
    qe.w = safeWeight(qe.w);
    se.w = safeWeight(se.w);
    float delta;
    if (ProgramSlot(9).x == 0.0f)
        delta = VxNbDepthMath::sphericalDistance(se) - VxNbDepthMath::sphericalDistance(qe);
    else
        delta = qe.z / qe.w - se.z / se.w;
    // The test is strict, so equal distances or depths give 0.
    const float v = delta < 0.0f ? in[0].w : 0.0f;
    return NBVec4f{v, v, v, v};
}
