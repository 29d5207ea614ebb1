#include <nimbrel/nodes/NBColorConform.h>

#include "NBPixelLoop.h"

#include <kernwell/KWColorConform.h>

#include <cmath>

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
    auto conversion = KWColorConform::fromCodes({from.primaries, from.transfer, from.matrix},
                                                {to.primaries, to.transfer, to.matrix});
    if (!conversion)
        return false;
    _from = from;
    _to = to;
    _conversion = std::make_shared<const KWColorConform>(*conversion);
    ClearBits();
    return true;
}

bool NBColorConform::SetConversion(const KWColorSpaceHandle& from, const KWColorSpaceHandle& to)
{
    auto conversion = KWColorConform::between(from, to);
    if (!conversion)
        return false;
    const KWColorCodes& a = conversion->getSourceCodes();
    const KWColorCodes& b = conversion->getDestinationCodes();
    _from = NBColorGamma{a.primaries, a.transfer, a.matrix};
    _to = NBColorGamma{b.primaries, b.transfer, b.matrix};
    _conversion = std::make_shared<const KWColorConform>(*conversion);
    ClearBits();
    return true;
}

void NBColorConform::Convert(const NBColorGamma& from, const NBColorGamma& to, float rgb[3])
{
    if (auto conversion = KWColorConform::fromCodes({from.primaries, from.transfer, from.matrix},
                                                    {to.primaries, to.transfer, to.matrix}))
        conversion->apply(rgb[0], rgb[1], rgb[2]);
}

NBFormat NBColorConform::IntermediateFormat(NBFormat format)
{
    return _outputFormat > 0 ? static_cast<NBFormat>(_outputFormat) : format;
}

int NBColorConform::RenderTile(NBTile* tile)
{
    const KWColorConform* conversion = _conversion.get();
    nbpixel::map1(tile, [&](NBVec4f p) {
        float rgb[3] = {p.x, p.y, p.z};
        if (_srcPremultiplied) {
            const float k = p.w != 0.0f ? 1.0f / p.w : 0.0f;
            rgb[0] *= k;
            rgb[1] *= k;
            rgb[2] *= k;
        }
        if (conversion)
            conversion->apply(rgb[0], rgb[1], rgb[2]);
        const float k = _dstPremultiplied ? p.w : 1.0f;
        return NBVec4f{rgb[0] * k, rgb[1] * k, rgb[2] * k, p.w};
    });
    return 0;
}
