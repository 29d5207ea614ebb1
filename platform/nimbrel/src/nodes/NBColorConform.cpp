#include <nimbrel/nodes/NBColorConform.h>

#include "NBPixelLoop.h"

#include <nimbrel/cpu/NBCPURenderer.h>

#include <kernwell/KWColorConform.h>

#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

namespace {

/// A parametric tone curve (decode or encode) sampled over [2^-16, 1] in two
/// uniform pieces and read by linear interpolation: within 1e-4 of the curve
/// for the usual transfer curves, pure powers included. Values outside the
/// range (and their sign) go through the curve itself.
struct NBCCCurveTable {
    static constexpr int kLowSteps = 2048, kHighSteps = 4096;
    static constexpr double kLow = 1.0 / 65536.0, kMid = 1.0 / 64.0;
    std::vector<float> low, high;
    KWColorConform::Curve curve;
    bool encode = false;

    double exact(double v) const { return encode ? curve.encode(v) : curve.decode(v); }

    void build()
    {
        low.resize(kLowSteps + 1);
        high.resize(kHighSteps + 1);
        for (int i = 0; i <= kLowSteps; ++i)
            low[static_cast<std::size_t>(i)] = static_cast<float>(exact(kLow + (kMid - kLow) * i / kLowSteps));
        for (int i = 0; i <= kHighSteps; ++i)
            high[static_cast<std::size_t>(i)] = static_cast<float>(exact(kMid + (1.0 - kMid) * i / kHighSteps));
    }

    double at(double v) const
    {
        const double y = std::fabs(v);
        if (!(y >= kLow) || y > 1.0)
            return exact(v);
        double t;
        const std::vector<float>* samples;
        if (y < kMid) {
            t = (y - kLow) * (kLowSteps / (kMid - kLow));
            samples = &low;
        } else {
            t = (y - kMid) * (kHighSteps / (1.0 - kMid));
            samples = &high;
        }
        const int last = static_cast<int>(samples->size()) - 1;
        const int i = std::min(static_cast<int>(t), last - 1);
        const double f = t - i;
        const double x = (*samples)[static_cast<std::size_t>(i)] * (1.0 - f) + (*samples)[static_cast<std::size_t>(i) + 1] * f;
        return v < 0.0 ? -x : x;
    }
};

/// Tables by curve, made once per process (a few hundred at most).
std::shared_ptr<const NBCCCurveTable> nbccTableFor(const KWColorConform::Curve& c, bool encode)
{
    using Key = std::tuple<bool, double, double, double, double, double, double, double>;
    static std::mutex mutex;
    static std::map<Key, std::shared_ptr<const NBCCCurveTable>> tables;
    const Key key{encode, c.g, c.a, c.b, c.c, c.d, c.e, c.f};
    std::lock_guard lock(mutex);
    if (auto it = tables.find(key); it != tables.end())
        return it->second;
    if (tables.size() >= 512)
        tables.clear();
    auto t = std::make_shared<NBCCCurveTable>();
    t->curve = c;
    t->encode = encode;
    t->build();
    tables.emplace(key, t);
    return t;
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
    // Fused processor renders read parametric curves from tables instead of
    // evaluating powers per pixel (within the golden tolerance).
    const auto* cpu = dynamic_cast<const NBCPURenderer*>(tile->renderer);
    if (conversion && cpu && cpu->FusedTiles() && !conversion->usesProfileTransform()) {
        std::shared_ptr<const NBCCCurveTable> decode[3], encode[3];
        bool tabled = true;
        for (int ch = 0; ch < 3 && tabled; ++ch) {
            const KWColorConform::Curve& in = conversion->getSourceCurve(ch);
            const KWColorConform::Curve& out = conversion->getDestinationCurve(ch);
            tabled = !in.table && !in.inverse && !out.table && !out.inverse;
            if (tabled) {
                decode[ch] = nbccTableFor(in, false);
                encode[ch] = nbccTableFor(out, true);
            }
        }
        if (tabled) {
            const double* m = conversion->getMatrix();
            nbpixel::map1(tile, [&](NBVec4f p) {
                double rgb[3] = {p.x, p.y, p.z};
                if (_srcPremultiplied) {
                    const double k = p.w != 0.0f ? 1.0 / p.w : 0.0;
                    rgb[0] *= k;
                    rgb[1] *= k;
                    rgb[2] *= k;
                }
                const double lin[3] = {decode[0]->at(rgb[0]), decode[1]->at(rgb[1]), decode[2]->at(rgb[2])};
                float out[3];
                for (int r = 0; r < 3; ++r)
                    out[r] = static_cast<float>(encode[r]->at(m[3 * r] * lin[0] + m[3 * r + 1] * lin[1] + m[3 * r + 2] * lin[2]));
                const float k = _dstPremultiplied ? p.w : 1.0f;
                return NBVec4f{out[0] * k, out[1] * k, out[2] * k, p.w};
            });
            return 0;
        }
    }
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
