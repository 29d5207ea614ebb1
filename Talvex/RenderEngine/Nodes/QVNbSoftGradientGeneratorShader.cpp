/*
 * Shades a pixel by projecting it into the spot's plane, measuring its distance from the centre
 * and fading the colour with that distance. ProgramForm prepares the slots that Shade reads, so
 * the two must agree on lane order and sign.
 */
#include <Talvex/RenderEngine/Nodes/QVNbSoftGradientGeneratorShader.h>

#include <Talvex/RenderEngine/Nodes/QVNodePrograms.h>

#include <algorithm>

namespace {

constexpr int kSgParameters = 5;
constexpr int kSgRaw = 4;
constexpr int kSgFalloff = 4;
// Keeps the argument of the reciprocal square root above zero at the centre, where s2 is 0 and d
// then comes out as 0.
constexpr float kSgCentreBias = 0.000001f;

} // namespace

QVNbSoftGradientGeneratorShader::QVNbSoftGradientGeneratorShader() : NBGeneratedNode(0, kSgParameters, 0, kSgRaw, 0)
{
    for (int i = 0; i < 3; ++i)
        KeepRaw(i, i);
    // The fall-off takes raw slot 3 because the colour, parameter 3, is used exactly as set and
    // needs none.
    KeepRaw(kSgFalloff, 3);
}

QVNbSoftGradientGeneratorShader::~QVNbSoftGradientGeneratorShader() = default;

const char* QVNbSoftGradientGeneratorShader::GetGLSLText() const
{
    static const char* const text = qvNodeProgramGLSL("QVNbSoftGradientGeneratorShader");
    return text;
}

int QVNbSoftGradientGeneratorShader::BindTexture(NBHandler*, int) { return -1; }

NBVec4f QVNbSoftGradientGeneratorShader::ProgramForm(int index, const NBVec4f& v) const
{
    if (index <= 2)
        return NBVec4f{v.x, v.y, v.w, 0.0f};
    if (index == kSgFalloff)
        return NBVec4f{-v.x, -v.x, -v.x, -v.x};
    return v;
}

NBVec4f QVNbSoftGradientGeneratorShader::Shade(const NBTile&, const NBVec4f& p, const NBVec4f*) const
{
    const NBVec4f& h0 = ProgramSlot(0);
    const NBVec4f& h1 = ProgramSlot(1);
    const NBVec4f& h2 = ProgramSlot(2);
    const float hx = h0.x * p.x + h0.y * p.y + h0.z;
    const float hy = h1.x * p.x + h1.y * p.y + h1.z;
    const float hw = h2.x * p.x + h2.y * p.y + h2.z;
    // The program divides by the estimate without refining it.
    const float q = ReciprocalEstimate(hw);
    const float u = hx * q;
    const float v = hy * q;
    const float s2 = u * u + v * v;
    const float d = s2 * ReciprocalSqrtEstimate(s2 + kSgCentreBias);
    // The slot already holds −k, hence the addition. With k = 0.01 and d = 75, t is 0.25 and s is
    // 0.0625 · 2.5 = 0.15625.
    const float t = std::clamp(1.0f + d * ProgramSlot(kSgFalloff).x, 0.0f, 1.0f);
    const float s = t * t * (3.0f - 2.0f * t);
    const NBVec4f& c = ProgramSlot(3);
    return NBVec4f{c.x * s, c.y * s, c.z * s, c.w * s};
}
