#include <kernwell/KWColorConform.h>

#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWException.h>

#include <cmath>

namespace {

constexpr int kTransferBT709 = 1;
constexpr int kTransferLinear = 8;
constexpr int kTransferSRGB = 13;

constexpr KWColorCodes kLinearRec709Codes = {0, kTransferLinear, 0};
constexpr KWColorCodes kRec709Codes = {0, kTransferBT709, 0};
constexpr KWColorCodes kRec2020Codes = {3, kTransferBT709, 0};
constexpr KWColorCodes kLinearRec2020Codes = {3, kTransferLinear, 0};

// The curve constants are those of the cache's ICC profiles, so a built-in
// conversion and the ICC one agree. BT.709 uses the unrounded constants of
// BT.2020 (alpha 1.0992968..., beta 0.0180539...), with which the linear and
// the power piece meet exactly; the rounded 1.099 and 0.018 leave a step at
// the knee, where the curve would have no inverse.
constexpr double kBT709Alpha = 1.09929682680944;
constexpr double kBT709Beta = 0.018053968510807;
constexpr double kBT709EncodedKnee = 4.5 * kBT709Beta;

double decodeMagnitude(int code, double v)
{
    switch (code) {
    case kTransferLinear:
        return v;
    case kTransferBT709:
        return v < kBT709EncodedKnee ? v / 4.5 : std::pow((v + (kBT709Alpha - 1.0)) / kBT709Alpha, 1.0 / 0.45);
    case kTransferSRGB:
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    default:
        KW_THROW(KWIllegalArgumentException, KWString::ssprintf("unsupported transfer code %d", code));
    }
}

double encodeMagnitude(int code, double l)
{
    switch (code) {
    case kTransferLinear:
        return l;
    case kTransferBT709:
        return l < kBT709Beta ? l * 4.5 : kBT709Alpha * std::pow(l, 0.45) - (kBT709Alpha - 1.0);
    case kTransferSRGB:
        return l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055;
    default:
        KW_THROW(KWIllegalArgumentException, KWString::ssprintf("unsupported transfer code %d", code));
    }
}

} // namespace

KWColorConform::KWColorConform(const KWColorCodes& source, const KWColorCodes& destination)
    : _source(source), _destination(destination), _matrix{1, 0, 0, 0, 1, 0, 0, 0, 1}
{
}

std::optional<KWColorConform> KWColorConform::find(int sourceID, int destinationID)
{
    struct Pair {
        int from, to;
        KWColorCodes fromCodes, toCodes;
    };
    static constexpr Pair kPairs[] = {
        {KWColorSpaceCache::kLinearRec709, KWColorSpaceCache::kRec709, kLinearRec709Codes, kRec709Codes},
        {KWColorSpaceCache::kRec709, KWColorSpaceCache::kLinearRec709, kRec709Codes, kLinearRec709Codes},
        {KWColorSpaceCache::kRec2020, KWColorSpaceCache::kLinearRec2020, kRec2020Codes, kLinearRec2020Codes},
        {KWColorSpaceCache::kLinearRec2020, KWColorSpaceCache::kRec2020, kLinearRec2020Codes, kRec2020Codes},
    };
    for (const Pair& pair : kPairs) {
        if (pair.from == sourceID && pair.to == destinationID)
            return KWColorConform(pair.fromCodes, pair.toCodes);
    }
    return std::nullopt;
}

std::optional<KWColorConform> KWColorConform::find(const KWColorSpaceHandle& source, const KWColorSpaceHandle& destination)
{
    return find(KWColorSpaceCache::identifyColorSpace(source), KWColorSpaceCache::identifyColorSpace(destination));
}

double KWColorConform::decode(int transferCode, double value)
{
    return value < 0.0 ? -decodeMagnitude(transferCode, -value) : decodeMagnitude(transferCode, value);
}

double KWColorConform::encode(int transferCode, double linear)
{
    return linear < 0.0 ? -encodeMagnitude(transferCode, -linear) : encodeMagnitude(transferCode, linear);
}

void KWColorConform::apply(double& red, double& green, double& blue) const
{
    const double in[3] = {decode(_source.transfer, red), decode(_source.transfer, green),
        decode(_source.transfer, blue)};
    double out[3];
    for (int r = 0; r < 3; ++r)
        out[r] = _matrix[3 * r] * in[0] + _matrix[3 * r + 1] * in[1] + _matrix[3 * r + 2] * in[2];
    red = encode(_destination.transfer, out[0]);
    green = encode(_destination.transfer, out[1]);
    blue = encode(_destination.transfer, out[2]);
}

void KWColorConform::apply(float& red, float& green, float& blue) const
{
    double r = red, g = green, b = blue;
    apply(r, g, b);
    red = static_cast<float>(r);
    green = static_cast<float>(g);
    blue = static_cast<float>(b);
}
