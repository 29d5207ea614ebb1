/*
 * Converts colours between two colour spaces by one of two routes: decoding each channel, a 3x3
 * matrix on linear light and encoding each channel, or a full lcms transform when the profiles
 * give no usable matrix and curves. between() tries the built-in pairs first, then reads both ICC
 * profiles, and last tests an ICC transform; an empty result means that no conversion was found.
 * Curves and matrix are worked out once, when the object is built, and apply() just evaluates
 * them. The curves mirror negative values through zero and do not clamp values above 1.
 */
#include <kernwell/KWColorConform.h>

#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWException.h>

#include "KWColorPrimaries.h"
#include "KWColorSpaceHandleImpl.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>

namespace {

constexpr int kTransferBT709 = 1;
constexpr int kTransferGamma22 = 4;
constexpr int kTransferLinear = 8;
constexpr int kTransferSRGB = 13;

// Primaries, transfer and matrix code. The primaries are numbered as conformPrimaries() reads
// them, 0 for Rec.709 and 3 for Rec.2020. The H.273 functions in KWColorGamut.cpp use 1 and 9
// instead, for which fromCodes() gives no result.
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
// The knee on the encoded side, about 0.08124. Deriving it from beta makes decoding and encoding
// change pieces at the same point.
constexpr double kBT709EncodedKnee = 4.5 * kBT709Beta;

constexpr KWColorPrimaries kDisplayP3Primaries = {0.680, 0.320, 0.265, 0.690, 0.150, 0.060};

double decodeMagnitude(int code, double v)
{
    switch (code) {
    case kTransferLinear:
        return v;
    case kTransferBT709:
        return v < kBT709EncodedKnee ? v / 4.5 : std::pow((v + (kBT709Alpha - 1.0)) / kBT709Alpha, 1.0 / 0.45);
    case kTransferGamma22:
        return std::pow(v, 2.2);
    case kTransferSRGB:
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    default:
        KW_THROW(KWIllegalArgumentException, KWString::ssprintf("unsupported transfer code %d", code));
    }
}

// The inverse of decodeMagnitude() for l >= 0, with the knee measured in linear light. In BT.709,
// 0.18 gives 1.0993 * 0.18^0.45 - 0.0993, about 0.409.
double encodeMagnitude(int code, double l)
{
    switch (code) {
    case kTransferLinear:
        return l;
    case kTransferBT709:
        return l < kBT709Beta ? l * 4.5 : kBT709Alpha * std::pow(l, 0.45) - (kBT709Alpha - 1.0);
    case kTransferGamma22:
        return std::pow(l, 1.0 / 2.2);
    case kTransferSRGB:
        return l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055;
    default:
        KW_THROW(KWIllegalArgumentException, KWString::ssprintf("unsupported transfer code %d", code));
    }
}

bool curveForTransferCodes(int code, KWColorConform::Curve& c);

// Calls prepare() after the parameters are set, whichever case set them. An unknown code gives
// false instead of the exception decodeMagnitude() throws, so fromCodes() can answer with nullopt.
bool curveForTransfer(int code, KWColorConform::Curve& c)
{
    const bool known = curveForTransferCodes(code, c);
    c.prepare();
    return known;
}

bool curveForTransferCodes(int code, KWColorConform::Curve& c)
{
    c = KWColorConform::Curve();
    switch (code) {
    case kTransferLinear:
        return true;
    case kTransferBT709:
        // The power piece (v + alpha - 1) / alpha rewritten as a * v + b, with v / 4.5 as the
        // linear piece below d.
        c.g = 1.0 / 0.45;
        c.a = 1.0 / kBT709Alpha;
        c.b = (kBT709Alpha - 1.0) / kBT709Alpha;
        c.c = 1.0 / 4.5;
        c.d = kBT709EncodedKnee;
        return true;
    case kTransferGamma22:
        c.g = 2.2;
        return true;
    case kTransferSRGB:
        c.g = 2.4;
        c.a = 1.0 / 1.055;
        c.b = 0.055 / 1.055;
        c.c = 1.0 / 12.92;
        c.d = 0.04045;
        return true;
    default:
        return false;
    }
}

// Row-major inverse: cofactors over the determinant. out must not be m, whose entries are still
// read after the first writes. When the result is false, out is left unwritten.
bool conformInvert3x3(const double* m, double* out)
{
    const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                       m[2] * (m[3] * m[7] - m[4] * m[6]);
    // The negated comparison refuses a NaN determinant along with a zero one.
    if (!(std::fabs(det) > 1e-300))
        return false;
    const double k = 1.0 / det;
    out[0] = (m[4] * m[8] - m[5] * m[7]) * k;
    out[1] = (m[2] * m[7] - m[1] * m[8]) * k;
    out[2] = (m[1] * m[5] - m[2] * m[4]) * k;
    out[3] = (m[5] * m[6] - m[3] * m[8]) * k;
    out[4] = (m[0] * m[8] - m[2] * m[6]) * k;
    out[5] = (m[2] * m[3] - m[0] * m[5]) * k;
    out[6] = (m[3] * m[7] - m[4] * m[6]) * k;
    out[7] = (m[1] * m[6] - m[0] * m[7]) * k;
    out[8] = (m[0] * m[4] - m[1] * m[3]) * k;
    return true;
}

// Row-major a * b, so b acts on a colour first. out must be a third array, since a and b are read
// again after the first product is stored.
void conformMultiply3x3(const double* a, const double* b, double* out)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[3 * r + c] = a[3 * r] * b[c] + a[3 * r + 1] * b[3 + c] + a[3 * r + 2] * b[6 + c];
}

// RGB to XYZ of chromaticities under D65 (white luminance 1).
void conformRGBToXYZ(const KWColorPrimaries& p, double* m)
{
    const double xy[3][2] = {{p.rx, p.ry}, {p.gx, p.gy}, {p.bx, p.by}};
    // Each column is the XYZ of one primary at Y = 1, which needs a nonzero y. Rec.709 red becomes
    // (0.64 / 0.33, 1, 0.03 / 0.33), about (1.939, 1, 0.091).
    double cols[9];
    for (int i = 0; i < 3; ++i) {
        cols[i] = xy[i][0] / xy[i][1];
        cols[3 + i] = 1.0;
        cols[6 + i] = (1.0 - xy[i][0] - xy[i][1]) / xy[i][1];
    }
    const double white[3] = {kKWD65x / kKWD65y, 1.0, (1.0 - kKWD65x - kKWD65y) / kKWD65y};
    double inverse[9];
    conformInvert3x3(cols, inverse);
    // The scales that make the three columns add up to the white point, so that RGB (1, 1, 1)
    // lands on white.
    double s[3];
    for (int r = 0; r < 3; ++r)
        s[r] = inverse[3 * r] * white[0] + inverse[3 * r + 1] * white[1] + inverse[3 * r + 2] * white[2];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[3 * r + c] = cols[3 * r + c] * s[c];
}

// Gives one fixed address per code, which lets fromCodes() compare pointers to learn whether the
// primaries differ; null marks an unsupported code.
const KWColorPrimaries* conformPrimaries(int code)
{
    switch (code) {
    case 0:
        return &kKWRec709Primaries;
    case 3:
        return &kKWRec2020Primaries;
    case 12:
        return &kDisplayP3Primaries;
    default:
        return nullptr;
    }
}

void conformLogOnce(std::atomic<bool>& logged, const char* message)
{
    // exchange() returns the previous value, so a single caller prints even when several threads
    // arrive together.
    if (!logged.exchange(true))
        std::fprintf(stderr, "colour conversion: %s\n", message);
}

// Interpolates between neighbouring entries, with x = 0 at the first and x = 1 at the last; needs
// at least two entries.
double conformTableAt(const std::vector<float>& t, double x)
{
    const int last = static_cast<int>(t.size()) - 1;
    const double s = x * last;
    int i = static_cast<int>(std::floor(s));
    // Clamping the segment but not f continues the end slopes outside 0 to 1. With 5 entries, x =
    // 1.25 gives s = 5, i = 3 and f = 2, so the result is t[3] + 2 * (t[4] - t[3]).
    i = std::clamp(i, 0, last - 1);
    const double f = s - i;
    return t[static_cast<std::size_t>(i)] + f * (t[static_cast<std::size_t>(i) + 1] - t[static_cast<std::size_t>(i)]);
}

// The inverse of a rising table, sampled at the same positions; values the
// table does not reach continue with its last slope.
std::vector<float> conformInvertTable(const std::vector<float>& t)
{
    const int n = static_cast<int>(t.size());
    std::vector<float> out(t.size());
    // y rises with j, so seg only moves forward and one pass is enough; stopping at n - 2 keeps
    // seg + 1 in range. For t = {0, 0.25, 1} and y = 0.5, seg is 1 and x = (1 + 0.25 / 0.75) / 2,
    // about 0.667.
    int seg = 0;
    for (int j = 0; j < n; ++j) {
        const double y = static_cast<double>(j) / (n - 1);
        while (seg < n - 2 && t[static_cast<std::size_t>(seg) + 1] < y)
            ++seg;
        const double y0 = t[static_cast<std::size_t>(seg)], y1 = t[static_cast<std::size_t>(seg) + 1];
        // A flat segment has no slope to divide by, so its end position is taken.
        double x;
        if (y <= t[0])
            x = 0.0;
        else if (y1 > y0)
            x = (seg + (y - y0) / (y1 - y0)) / (n - 1);
        else
            x = static_cast<double>(seg + 1) / (n - 1);
        out[static_cast<std::size_t>(j)] = static_cast<float>(x);
    }
    return out;
}

// One channel's curve from a profile's tone curve.
KWColorConform::Curve conformReadCurveParts(const cmsToneCurve* tone);

KWColorConform::Curve conformReadCurve(const cmsToneCurve* tone)
{
    KWColorConform::Curve c = conformReadCurveParts(tone);
    c.prepare();
    return c;
}

KWColorConform::Curve conformReadCurveParts(const cmsToneCurve* tone)
{
    KWColorConform::Curve c;
    const int type = cmsGetToneCurveParametricType(tone);
    // lcms reports type 0 for a sampled curve and a negative type for an inverted one. Both become
    // a table below, as does a positive type the switch does not list.
    const cmsFloat64Number* p = type > 0 ? cmsGetToneCurveParams(tone) : nullptr;
    if (p) {
        switch (type) {
        case 1:
            c.g = p[0];
            return c;
        case 2:
            // Below x = -b / a the power's base would be negative, so the curve is flat there (c =
            // 0). With a = 1 and b = -0.1, d is 0.1.
            c.g = p[0], c.a = p[1], c.b = p[2], c.c = 0, c.d = -p[2] / p[1];
            return c;
        case 3:
            // The offset goes into both e and f, so the flat piece and the power piece meet at d.
            c.g = p[0], c.a = p[1], c.b = p[2], c.c = 0, c.d = -p[2] / p[1], c.e = p[3], c.f = p[3];
            return c;
        case 4:
            c.g = p[0], c.a = p[1], c.b = p[2], c.c = p[3], c.d = p[4];
            return c;
        case 5:
            c.g = p[0], c.a = p[1], c.b = p[2], c.c = p[3], c.d = p[4], c.e = p[5], c.f = p[6];
            return c;
        default:
            break;
        }
    }
    // table and inverse must be set together: decode() tests the one and encode() the other, and a
    // lone table would leave encode() on the parameters.
    auto table = std::make_shared<std::vector<float>>(KWColorConform::kTableSize);
    for (int i = 0; i < KWColorConform::kTableSize; ++i)
        (*table)[static_cast<std::size_t>(i)] =
            cmsEvalToneCurveFloat(tone, static_cast<cmsFloat32Number>(i) / (KWColorConform::kTableSize - 1));
    c.inverse = std::make_shared<const std::vector<float>>(conformInvertTable(*table));
    c.table = std::move(table);
    return c;
}

// The matrix and curves of a matrix-and-curves profile: colorants at D50 as
// columns (RGB) and one curve per channel (grey: its curve three times).
bool readMatrixShaper(const KWColorSpaceHandleImpl& impl, double colorants[9], KWColorConform::Curve curves[3])
{
    // Held while tags are read, since what cmsReadTag() returns belongs to the profile; the values
    // are copied out before the lock ends. between() reads one space after the other, so it never
    // holds two of these locks at once, even if both handles share a profile.
    std::lock_guard<std::mutex> guard(impl.profileLock());
    cmsHPROFILE profile = impl.profile();
    if (impl.model() == KWColorSpaceHandle::kModelGray) {
        const auto* tone = static_cast<const cmsToneCurve*>(cmsReadTag(profile, cmsSigGrayTRCTag));
        if (!tone)
            return false;
        // Grey leaves colorants unwritten, so the caller must check the model before using them.
        curves[0] = conformReadCurve(tone);
        curves[1] = curves[2] = curves[0];
        return true;
    }
    if (impl.model() != KWColorSpaceHandle::kModelRGB)
        return false;
    const cmsTagSignature colorantTags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
    const cmsTagSignature curveTags[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    for (int i = 0; i < 3; ++i) {
        const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, colorantTags[i]));
        const auto* tone = static_cast<const cmsToneCurve*>(cmsReadTag(profile, curveTags[i]));
        if (!xyz || !tone)
            return false;
        colorants[i] = xyz->X;
        colorants[3 + i] = xyz->Y;
        colorants[6 + i] = xyz->Z;
        curves[i] = conformReadCurve(tone);
    }
    return true;
}

std::atomic<bool> gLoggedUnconvertible{false};
std::atomic<bool> gLoggedProfileTransform{false};

} // namespace

double KWColorConform::Curve::decode(double value) const
{
    // Works on the magnitude and puts the sign back, so -0.5 decodes to minus the value of 0.5.
    const double x = std::fabs(value);
    double y;
    if (table)
        y = conformTableAt(*table, x);
    else
        y = x >= d ? std::pow(a * x + b, g) + e : c * x + f;
    return value < 0.0 ? -y : y;
}

double KWColorConform::Curve::encode(double linear) const
{
    const double y = std::fabs(linear);
    double x;
    if (inverse) {
        x = conformTableAt(*inverse, y);
    } else {
        // With d <= 0 there is no linear piece, as magnitudes are never below 0. max() keeps pow()
        // from a negative base when y is under the offset e. With c = 0 the lower piece is flat
        // and has no inverse, so its end d stands for all of it.
        if (y >= knee || d <= 0.0)
            x = (std::pow(std::max(y - e, 0.0), 1.0 / g) - b) / a;
        else
            x = c != 0.0 ? (y - f) / c : d;
    }
    return linear < 0.0 ? -x : x;
}

KWColorConform::KWColorConform(const KWColorCodes& source, const KWColorCodes& destination)
    : _source(source), _destination(destination)
{
}

// Looks at the curves alone, not at whether apply() goes through an ICC transform.
bool KWColorConform::hasTables() const
{
    for (int i = 0; i < 3; ++i)
        if (_decode[i].table || _encode[i].table)
            return true;
    return false;
}

// Each listed pair changes only the curve and keeps the primaries. Other pairs, equal IDs
// included, give nullopt, and between() then turns to the profiles.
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
            return fromCodes(pair.fromCodes, pair.toCodes);
    }
    return std::nullopt;
}

std::optional<KWColorConform> KWColorConform::find(const KWColorSpaceHandle& source, const KWColorSpaceHandle& destination)
{
    return find(KWColorSpaceCache::identifyColorSpace(source), KWColorSpaceCache::identifyColorSpace(destination));
}

std::optional<KWColorConform> KWColorConform::fromCodes(const KWColorCodes& source, const KWColorCodes& destination)
{
    const KWColorPrimaries* ps = conformPrimaries(source.primaries);
    const KWColorPrimaries* pd = conformPrimaries(destination.primaries);
    KWColorConform result(source, destination);
    if (!ps || !pd || source.matrix != 0 || destination.matrix != 0 ||
        !curveForTransfer(source.transfer, result._decode[0]) ||
        !curveForTransfer(destination.transfer, result._encode[0]))
        return std::nullopt;
    result._decode[1] = result._decode[2] = result._decode[0];
    result._encode[1] = result._encode[2] = result._encode[0];
    // Equal primaries leave the matrix at its initial value. Otherwise source RGB goes to XYZ and
    // through the destination's inverse; both sides use D65, so white stays white without
    // adaptation.
    if (ps != pd) {
        double s[9], d[9], inverse[9];
        conformRGBToXYZ(*ps, s);
        conformRGBToXYZ(*pd, d);
        conformInvert3x3(d, inverse);
        conformMultiply3x3(inverse, s, result._matrix);
    }
    return result;
}

std::optional<KWColorConform> KWColorConform::between(const KWColorSpaceHandle& source,
                                                      const KWColorSpaceHandle& destination)
{
    if (!source || !destination)
        return std::nullopt;
    if (auto fixed = find(source, destination))
        return fixed;
    const KWColorSpaceHandleImpl& si = *source.getImpl();
    const KWColorSpaceHandleImpl& di = *destination.getImpl();
    KWColorConform result;
    double sc[9], dc[9];
    if (readMatrixShaper(si, sc, result._decode) && readMatrixShaper(di, dc, result._encode)) {
        const bool greyFrom = si.model() == KWColorSpaceHandle::kModelGray;
        const bool greyTo = di.model() == KWColorSpaceHandle::kModelGray;
        // All three rows get the source's luminance weights, so each output is the same Y: with
        // weights 0.2126, 0.7152 and 0.0722, linear (1, 0, 0) gives 0.2126 three times. If there
        // are no weights, the ICC transform below is tried.
        if (greyTo && !greyFrom) {
            double y[3];
            if (si.colorantLuminance(y)) {
                for (int r = 0; r < 3; ++r)
                    for (int c = 0; c < 3; ++c)
                        result._matrix[3 * r + c] = y[c];
                return result;
            }
        } else if (greyFrom || greyTo) {
            // A grey source needs the curves alone. The colorants of a grey side were not written
            // and must not be read here.
            return result;
        } else {
            // Both sets of colorants are relative to D50, so their product needs no white
            // adaptation.
            double inverse[9];
            if (conformInvert3x3(dc, inverse)) {
                conformMultiply3x3(inverse, sc, result._matrix);
                return result;
            }
        }
    }
    // Not matrix and curves: a full ICC transform, if lcms can build one.
    if ((si.model() == KWColorSpaceHandle::kModelRGB || si.model() == KWColorSpaceHandle::kModelGray) &&
        (di.model() == KWColorSpaceHandle::kModelRGB || di.model() == KWColorSpaceHandle::kModelGray)) {
        // A trial conversion whose output is dropped: a KWException from it means the pair counts
        // as unconvertible.
        try {
            float in[3] = {0.5f, 0.5f, 0.5f}, out[3];
            si.convert(in, out, di);
            // A fresh object, because the attempt above may have left curves in result.
            KWColorConform transform;
            transform._transformSource = source;
            transform._transformDestination = destination;
            conformLogOnce(gLoggedProfileTransform, "a colour space without matrix and curves is converted by a full ICC transform");
            return transform;
        } catch (const KWException&) {
        }
    }
    conformLogOnce(gLoggedUnconvertible, "no conversion between two colour spaces; colours pass unconverted");
    return std::nullopt;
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
    if (_transformSource.getImpl()) {
        // between() sets both handles together, so a present source implies a present destination.
        const KWColorSpaceHandleImpl& si = *_transformSource.getImpl();
        const KWColorSpaceHandleImpl& di = *_transformDestination.getImpl();
        float in[3] = {static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue)};
        float out[3] = {0, 0, 0};
        si.convert(in, out, di);
        // A grey destination yields one value; copying it gives the caller a neutral colour.
        if (di.model() == KWColorSpaceHandle::kModelGray)
            out[1] = out[2] = out[0];
        red = out[0];
        green = out[1];
        blue = out[2];
        return;
    }
    // All channels are decoded before any is overwritten, as each output mixes all three inputs.
    const double in[3] = {_decode[0].decode(red), _decode[1].decode(green), _decode[2].decode(blue)};
    double out[3];
    for (int r = 0; r < 3; ++r)
        out[r] = _matrix[3 * r] * in[0] + _matrix[3 * r + 1] * in[1] + _matrix[3 * r + 2] * in[2];
    red = _encode[0].encode(out[0]);
    green = _encode[1].encode(out[1]);
    blue = _encode[2].encode(out[2]);
}

void KWColorConform::apply(float& red, float& green, float& blue) const
{
    double r = red, g = green, b = blue;
    apply(r, g, b);
    red = static_cast<float>(r);
    green = static_cast<float>(g);
    blue = static_cast<float>(b);
}
