/*
 * Converts pixels between two colour descriptions with a KWColorConform, removing and reapplying
 * premultiplication as two flags ask. The setters store the conversion, and RenderTile chooses a
 * path: fused processor renders with purely parametric curves go row by row through sampled
 * tables, the rest pixel by pixel through the conversion itself. The tables are shared by the
 * whole process. With no conversion set, just the premultiplication steps apply.
 */
#include <nimbrel/nodes/NBColorConform.h>

#include "NBPixelLoop.h"

#include <nimbrel/core/NBLanes.h>
#include <nimbrel/cpu/NBCPURenderer.h>

#include <kernwell/KWColorConform.h>

#include <algorithm>
#include <cmath>
#include <cstring>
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
    // The low piece spends 2048 steps on values below 1/64, about 30 times finer than the high
    // piece, because power curves bend most sharply near black.
    static constexpr double kLow = 1.0 / 65536.0, kMid = 1.0 / 64.0;
    std::vector<float> samples; ///< the low piece, then the high one
    KWColorConform::Curve curve;
    bool encode = false;
    nblanes::ToneTable table;

    double exact(double v) const { return encode ? curve.encode(v) : curve.decode(v); }

    void build()
    {
        // Each piece stores both of its ends, so the value at kMid is held twice and either piece
        // can interpolate up to its edge without touching the other.
        samples.resize(kLowSteps + 1 + kHighSteps + 1);
        for (int i = 0; i <= kLowSteps; ++i)
            samples[static_cast<std::size_t>(i)] = static_cast<float>(exact(kLow + (kMid - kLow) * i / kLowSteps));
        for (int i = 0; i <= kHighSteps; ++i)
            samples[static_cast<std::size_t>(kLowSteps + 1 + i)] =
                static_cast<float>(exact(kMid + (1.0 - kMid) * i / kHighSteps));
        // The table points into samples and back at this object, so the object must not be copied
        // or moved once built.
        table.samples = samples.data();
        table.lowSteps = kLowSteps;
        table.highSteps = kHighSteps;
        table.lowFrom = kLow;
        table.mid = kMid;
        table.exact = [](const void* self, double v) { return static_cast<const NBCCCurveTable*>(self)->exact(v); };
        table.curve = this;
    }
};

/// Tables by curve, made once per process (a few hundred at most).
std::shared_ptr<const NBCCCurveTable> nbccTableFor(const KWColorConform::Curve& c, bool encode)
{
    using Key = std::tuple<bool, double, double, double, double, double, double, double>;
    static std::mutex mutex;
    static std::map<Key, std::shared_ptr<const NBCCCurveTable>> tables;
    // The direction is part of the key because decode and encode samples of one curve differ. Only
    // the parametric numbers are compared, so callers must keep out curves that have a table or
    // are inverse.
    const Key key{encode, c.g, c.a, c.b, c.c, c.d, c.e, c.f};
    // Held during the build as well, so threads wanting the same new curve build it once.
    std::lock_guard lock(mutex);
    if (auto it = tables.find(key); it != tables.end())
        return it->second;
    // Clearing drops only the cache's references; a tile still using a table keeps it alive
    // through its own shared_ptr.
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
    // On failure the previous conversion and codes stay in force.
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
    // The caller passed handles, so the codes are taken from the conversion that was made.
    _from = NBColorGamma{a.primaries, a.transfer, a.matrix};
    _to = NBColorGamma{b.primaries, b.transfer, b.matrix};
    _conversion = std::make_shared<const KWColorConform>(*conversion);
    ClearBits();
    return true;
}

// Leaves rgb untouched when no conversion can be made. The conversion is built anew on each call,
// which makes this a poor fit for loops over pixels.
void NBColorConform::Convert(const NBColorGamma& from, const NBColorGamma& to, float rgb[3])
{
    if (auto conversion = KWColorConform::fromCodes({from.primaries, from.transfer, from.matrix},
                                                    {to.primaries, to.transfer, to.matrix}))
        conversion->apply(rgb[0], rgb[1], rgb[2]);
}

NBFormat NBColorConform::IntermediateFormat(NBFormat format)
{
    // Zero or a negative output format means keeping the format offered.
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
        // The first channel with a sampled or inverse curve ends the loop and sends the whole tile
        // down the per-pixel path.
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
            nblanes::ConversionTables tables;
            for (int ch = 0; ch < 3; ++ch) {
                // Copies raw pointers; the shared_ptrs in decode and encode keep the samples valid
                // until the rows are done, even if another thread clears the cache.
                tables.decode[ch] = decode[ch]->table;
                tables.encode[ch] = encode[ch]->table;
            }
            tables.matrix = conversion->getMatrix();
            tables.sourcePremultiplied = _srcPremultiplied;
            tables.destinationPremultiplied = _dstPremultiplied;
            const NBRect r = tile->rect;
            const int width = r.x1 - r.x0;
            const bool has = tile->numInputs > 0 && tile->input[0];
            // A missing input is read as one zero row, reused for each y. The max keeps a negative
            // width from becoming a huge size.
            const std::vector<NBVec4f> none(has ? 0 : static_cast<std::size_t>(std::max(width, 0)));
            for (int y = r.y0; y < r.y1 && width > 0; ++y)
                nblanes::ConvertRow(tables, has ? tile->InputRow(0, y) : none.data(), tile->OutputRow(y), width);
            return 0;
        }
    }
    // A pixel the same as the one before it (a flat area) takes its result.
    NBVec4f lastIn{}, lastOut{};
    // Stays false until a pixel has been converted; otherwise a leading all-zero pixel would match
    // lastIn and take a result never computed.
    bool last = false;
    nbpixel::map1(tile, [&](NBVec4f p) {
        // Comparing bytes lets identical NaNs match; 0 and -0 differ, which merely costs another
        // conversion.
        if (last && std::memcmp(&p, &lastIn, sizeof p) == 0)
            return lastOut;
        float rgb[3] = {p.x, p.y, p.z};
        if (_srcPremultiplied) {
            // Zero alpha yields zero colour instead of infinity.
            const float k = p.w != 0.0f ? 1.0f / p.w : 0.0f;
            rgb[0] *= k;
            rgb[1] *= k;
            rgb[2] *= k;
        }
        if (conversion)
            conversion->apply(rgb[0], rgb[1], rgb[2]);
        // Alpha itself is never converted. With both flags set, a stored 0.25 at alpha 0.5 is
        // converted as 0.5, and the result is halved again.
        const float k = _dstPremultiplied ? p.w : 1.0f;
        lastIn = p;
        lastOut = NBVec4f{rgb[0] * k, rgb[1] * k, rgb[2] * k, p.w};
        last = true;
        return lastOut;
    });
    return 0;
}
