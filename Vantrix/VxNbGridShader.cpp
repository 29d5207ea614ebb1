/*
 * Draws a perspective grid by mapping a pixel to plane coordinates (u, v), estimating how much of
 * the plane the pixel spans, and turning the distance to the nearest lines into coverage. Shade
 * calls vxGridLine for both spacings in both directions, then layers major lines over minor ones
 * and applies gamma.
 */
#include <Vantrix/VxNbGridShader.h>

#include <Vantrix/NodePrograms/VxNodePrograms.h>

#include <nimbrel/core/NBTile.h>

namespace {

// Coverage of the lines of spacing s at plane coordinate x with footprint f.
float vxGridLine(float x, float f, float s, float one, bool minor)
{
    using namespace VxNodeMath;
    // Distance to the nearest multiple of s: for s = 1, both x = 3.1 and x = 3.9 give 0.1.
    const float d = s * (0.5f - std::fabs(fractf(x / s) - 0.5f));
    float c = minor ? clamp01(one - d / (f * (2.0f * f / s + 1.0f))) : clamp01(one - d / f);
    // As f / s goes from 0.25 to 1 the lines merge into full coverage, while the next factor dims
    // them once f passes 0.15 s; f = 0.3 s halves them.
    c = mixf(c, 1.0f, clamp01((f / s - 0.25f) * 1.3333334f));
    return c * clamp01(0.15f * s / f);
}

} // namespace

VxNbGridShader::VxNbGridShader() : NBGeneratedNode(0, 11, 0, 0, 0) {}

VxNbGridShader::~VxNbGridShader() = default;

const char* VxNbGridShader::GetGLSLText() const
{
    static const char* const text = vxNodeProgramGLSL("VxNbGridShader");
    return text;
}

NBVec4f VxNbGridShader::Shade(const NBTile&, const NBVec4f& p, const NBVec4f*) const
{
    using namespace VxNodeMath;
    const NBVec4f& row0 = ProgramSlot(6);
    const NBVec4f& row1 = ProgramSlot(7);
    const NBVec4f& row3 = ProgramSlot(8);
    const float w = dot4(p, row3);
    const float ws = safeWeight(w);
    const float u = dot4(p, row0) / ws;
    const float v = dot4(p, row1) / ws;
    // Quotient rule: the change of u per pixel step in x and in y, as absolute values summed. It
    // needs u already divided by the weight.
    const float fu = std::fabs((row0.x - u * row3.x) / ws) + std::fabs((row0.y - u * row3.y) / ws);
    const float fv = std::fabs((row1.x - v * row3.x) / ws) + std::fabs((row1.y - v * row3.y) / ws);
    const float major = ProgramSlot(0).x;
    const float minor = ProgramSlot(1).x;
    const float one = ProgramSlot(9).x;
    float minorCoverage = std::max(vxGridLine(u, fu, minor, one, true), vxGridLine(v, fv, minor, one, true));
    const float cu = std::max(vxGridLine(u, fu, major, one, false), 0.0f);
    const float cv = std::max(vxGridLine(v, fv, major, one, false), 0.0f);
    const float majorCoverage = std::max(cu, cv);
    // Minor lines vanish where major coverage reaches 0.5, so they don't thicken a major line's
    // edge.
    minorCoverage = std::max(minorCoverage - 2.0f * majorCoverage, 0.0f);
    // The axis colour holds up to |u| = 0.25 major and has gone by 0.75, so the line at u = major
    // has the plain major colour.
    const float a = clamp01(2.0f * (std::fabs(u) / major - 0.25f));
    const float b = clamp01(2.0f * (std::fabs(v) / major - 0.25f));
    const NBVec4f colU = mul(mix(ProgramSlot(5), ProgramSlot(2), a), cu);
    const NBVec4f colV = mul(mix(ProgramSlot(4), ProgramSlot(2), b), cv);
    NBVec4f c = add(mul(ProgramSlot(3), minorCoverage * (1.0f - majorCoverage)), vmax(colU, colV));
    const NBVec4f& gamma = ProgramSlot(10);
    c.x = std::pow(c.x, gamma.x);
    c.y = std::pow(c.y, gamma.y);
    c.z = std::pow(c.z, gamma.z);
    // Negative weights yield transparent black, hiding the mirrored image of the plane.
    return w >= 0.0f ? c : NBVec4f{};
}
