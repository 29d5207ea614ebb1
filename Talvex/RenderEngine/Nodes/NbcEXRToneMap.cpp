/*
 * Compresses bright colours with a knee and a display gamma, working on unpremultiplied
 * components. Shade does this per pixel in single precision, while curve repeats the steps in
 * double; a change to one must be made in the other.
 */
#include <Talvex/RenderEngine/Nodes/NbcEXRToneMap.h>

#include <Talvex/RenderEngine/Nodes/QVNodePrograms.h>

#include <cmath>

NbcEXRToneMap::NbcEXRToneMap() : NBGeneratedNode(1, 1, 0, 0)
{
    InitProgramSlot(0, 0.0f, 0.0f, 0.0f, 5.0f);
}

NbcEXRToneMap::~NbcEXRToneMap() = default;

const char* NbcEXRToneMap::GetGLSLText() const
{
    static const char* const text = qvNodeProgramGLSL("NbcEXRToneMap");
    return text;
}

double NbcEXRToneMap::curve(double c, double exposure, double defog, double kneeLow, double kneeHigh)
{
    c = std::fmax(c - defog, 0.0) * std::exp2(exposure);
    const double lo = std::exp2(kneeLow), hi = std::exp2(kneeHigh);
    // With the default knees lo = 1 and hi = 32, so c = 33 becomes 1 + 31 · (1 − 1/e), about 20.6.
    if (hi > lo && c > lo)
        c = lo + (hi - lo) * (1.0 - std::exp(-(c - lo) / (hi - lo)));
    return std::pow(c, 1.0 / kDisplayGamma);
}

NBVec4f NbcEXRToneMap::Shade(const NBTile&, const NBVec4f&, const NBVec4f* in) const
{
    const NBVec4f& p = in[0];
    // Written as a negation so that a NaN alpha also ends here, before the division.
    if (!(p.w > 0.0f))
        return NBVec4f{0.0f, 0.0f, 0.0f, 0.0f};
    const NBVec4f& s = ProgramSlot(0);
    const float k = 1.0f / p.w;
    const float scale = std::exp2(s.x);
    const float lo = std::exp2(s.z), hi = std::exp2(s.w);
    auto tone = [&](float c) {
        // The floor at 0 also keeps pow from returning NaN for a negative base.
        c = std::fmax(c * k - s.y, 0.0f) * scale;
        if (hi > lo && c > lo)
            c = lo + (hi - lo) * (1.0f - std::exp(-(c - lo) / (hi - lo)));
        return std::pow(c, static_cast<float>(1.0 / kDisplayGamma)) * p.w;
    };
    return NBVec4f{tone(p.x), tone(p.y), tone(p.z), p.w};
}
