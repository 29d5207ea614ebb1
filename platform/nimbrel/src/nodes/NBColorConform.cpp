#include <nimbrel/nodes/NBColorConform.h>

#include "NBPixelLoop.h"

#include <cmath>

namespace {

bool conformKnown(const NBColorGamma& g)
{
    return (g.primaries == 0 || g.primaries == 3 || g.primaries == 9) && (g.transfer == 1 || g.transfer == 2 || g.transfer == 8) &&
           g.matrix == 0;
}

float conformDecode(int transfer, float v)
{
    const float a = std::fabs(v);
    float l;
    if (transfer == 8)
        l = a <= 0.04045f ? a / 12.92f : std::pow((a + 0.055f) / 1.055f, 2.4f);
    else if (transfer == 2)
        l = std::pow(a, 2.2f);
    else
        l = a;
    return std::copysign(l, v);
}

float conformEncode(int transfer, float v)
{
    const float a = std::fabs(v);
    float e;
    if (transfer == 8)
        e = a <= 0.0031308f ? a * 12.92f : 1.055f * std::pow(a, 1.0f / 2.4f) - 0.055f;
    else if (transfer == 2)
        e = std::pow(a, 1.0f / 2.2f);
    else
        e = a;
    return std::copysign(e, v);
}

// Linear primaries conversions (D65).
const float kP3ToRec709[9] = {1.2249401f, -0.2249404f, 0.0f, -0.0420569f, 1.0420571f, 0.0000001f,
                              -0.0196376f, -0.0786361f, 1.0982735f};
const float kRec709ToP3[9] = {0.8224621f, 0.1775380f, 0.0f, 0.0331941f, 0.9668058f, 0.0f,
                              0.0170827f, 0.0723974f, 0.9105199f};
// ITU-R BT.2087.
const float kRec2020ToRec709[9] = {1.6604910f, -0.5876411f, -0.0728499f, -0.1245505f, 1.1328999f, -0.0083494f,
                                   -0.0181508f, -0.1005789f, 1.1187297f};
const float kRec709ToRec2020[9] = {0.6274040f, 0.3292820f, 0.0433136f, 0.0690970f, 0.9195400f, 0.0113612f,
                                   0.0163916f, 0.0880132f, 0.8955950f};

void multiply(const float* m, float rgb[3])
{
    const float r = rgb[0], g = rgb[1], b = rgb[2];
    rgb[0] = m[0] * r + m[1] * g + m[2] * b;
    rgb[1] = m[3] * r + m[4] * g + m[5] * b;
    rgb[2] = m[6] * r + m[7] * g + m[8] * b;
}

const float* toRec709(int primaries)
{
    return primaries == 3 ? kP3ToRec709 : primaries == 9 ? kRec2020ToRec709 : nullptr;
}

const float* fromRec709(int primaries)
{
    return primaries == 3 ? kRec709ToP3 : primaries == 9 ? kRec709ToRec2020 : nullptr;
}

} // namespace

NBColorConform::NBColorConform() : NBNode(1, 0) { OrFlags(kNBFlagPointwise); }

void NBColorConform::SetPremultiplyState(bool sourcePremultiplied, bool destinationPremultiplied)
{
    _srcPremultiplied = sourcePremultiplied;
    _dstPremultiplied = destinationPremultiplied;
    ClearBits();
}

void NBColorConform::SetOutputPixelFormat(int format, int yCbCrMode)
{
    _outputFormat = format;
    _yCbCrMode = yCbCrMode;
    ClearBits();
}

bool NBColorConform::SetConversion(const NBColorGamma& from, const NBColorGamma& to)
{
    if (!conformKnown(from) || !conformKnown(to))
        return false;
    _from = from;
    _to = to;
    _hasConversion = true;
    ClearBits();
    return true;
}

void NBColorConform::Convert(const NBColorGamma& from, const NBColorGamma& to, float rgb[3])
{
    for (int i = 0; i < 3; ++i)
        rgb[i] = conformDecode(from.transfer, rgb[i]);
    // Other primaries pass through Rec. 709's.
    if (from.primaries != to.primaries) {
        if (const float* m = toRec709(from.primaries))
            multiply(m, rgb);
        if (const float* m = fromRec709(to.primaries))
            multiply(m, rgb);
    }
    for (int i = 0; i < 3; ++i)
        rgb[i] = conformEncode(to.transfer, rgb[i]);
}

NBFormat NBColorConform::IntermediateFormat(NBFormat format)
{
    return _outputFormat > 0 ? static_cast<NBFormat>(_outputFormat) : format;
}

int NBColorConform::RenderTile(NBTile* tile)
{
    nbpixel::map1(tile, [&](NBVec4f p) {
        float rgb[3] = {p.x, p.y, p.z};
        if (_srcPremultiplied) {
            const float k = p.w != 0.0f ? 1.0f / p.w : 0.0f;
            rgb[0] *= k;
            rgb[1] *= k;
            rgb[2] *= k;
        }
        if (_hasConversion)
            Convert(_from, _to, rgb);
        const float k = _dstPremultiplied ? p.w : 1.0f;
        return NBVec4f{rgb[0] * k, rgb[1] * k, rgb[2] * k, p.w};
    });
    return 0;
}
