// Row loops of the processor path, compiled once per instruction set: this
// file includes itself through Highway's foreach_target, once for each
// target, and the calls at the end dispatch to the widest one the processor
// has. It is compiled without contracting multiplies and adds (see
// CMakeLists.txt) so that every target gives the bytes of the plain twins.
#undef HWY_TARGET_INCLUDE
// foreach_target.h includes this path again for each target, so it must match the file's place
// under an include directory.
#define HWY_TARGET_INCLUDE "core/NBLanes.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include <nimbrel/core/NBLanes.h>
#include <nimbrel/core/NBOptions.h>
#include <nimbrel/nodes/NBBlendOperators.h>

#include "nodes/NBSampling.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

HWY_BEFORE_NAMESPACE();
#if defined(__GNUC__) && !defined(__clang__)
// The targets' own options would bring contraction back.
#pragma GCC optimize("fp-contract=off")
#endif
namespace nblanes {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Bilinear taps for the columns [x0, x1) of row y, out addressing column x0.
// The positions and their fractions go along double lanes (as the general
// sampler computes them); each pixel's four taps are mixed on four float
// lanes, one per channel, where all four lie in the region held, and through
// the general sampler where they do not (the span's edges).
void BilinearSpan(const NBTile& t, int input, const double* m, int y, int x0, int x1, NBVec4f* out)
{
    // The map gives u = m[0] * cx + m[1] * cy + m[2] and v = m[3] * cx + m[4] * cy + m[5]. The cy
    // products are constant along a row and are computed once.
    const double cy = y + 0.5;
    const double mu = m[1] * cy;
    const double mv = m[4] * cy;
#if HWY_TARGET == HWY_SCALAR
    for (int x = x0; x < x1; ++x) {
        const double cx = x + 0.5;
        out[x - x0] = nbsample::bilinear(t, input, m[0] * cx + mu + m[2], m[3] * cx + mv + m[5]);
    }
#else
    const NBRect& held = t.inputRect[input];
    const hn::ScalableTag<double> dd;
    const hn::Rebind<int32_t, decltype(dd)> di;
    const hn::Rebind<float, decltype(dd)> df;
    const hn::FixedTag<float, 4> d4;
    const int n = static_cast<int>(hn::Lanes(dd));
    // The lane count may be known only at run time, so the arrays are sized for the widest vector
    // the target allows.
    constexpr int kMax = HWY_MAX_BYTES / sizeof(double);
    alignas(HWY_MAX_BYTES) int32_t ii[kMax];
    alignas(HWY_MAX_BYTES) int32_t jj[kMax];
    alignas(HWY_MAX_BYTES) float fxs[kMax];
    alignas(HWY_MAX_BYTES) float fys[kMax];
    const auto m0 = hn::Set(dd, m[0]);
    const auto m3 = hn::Set(dd, m[3]);
    const auto vu = hn::Set(dd, mu);
    const auto vv = hn::Set(dd, mv);
    const auto m2 = hn::Set(dd, m[2]);
    const auto m5 = hn::Set(dd, m[5]);
    const auto half = hn::Set(dd, 0.5);
    const long stride = t.inputStride[input];
    const NBVec4f* base = t.input[input];
    for (int x = x0; x < x1; x += n) {
        const auto cx = hn::Iota(dd, x + 0.5);
        // The additions follow the order of the scalar expression, since another grouping could
        // round differently. With u = 10.25, a is 9.75, which gives column 9 and fraction 0.75.
        const auto a = hn::Sub(hn::Add(hn::Add(hn::Mul(m0, cx), vu), m2), half);
        const auto b = hn::Sub(hn::Add(hn::Add(hn::Mul(m3, cx), vv), m5), half);
        const auto fa = hn::Floor(a);
        const auto fb = hn::Floor(b);
        hn::Store(hn::DemoteTo(di, fa), di, ii);
        hn::Store(hn::DemoteTo(di, fb), di, jj);
        hn::Store(hn::DemoteTo(df, hn::Sub(a, fa)), df, fxs);
        hn::Store(hn::DemoteTo(df, hn::Sub(b, fb)), df, fys);
        // The last step still computes a full vector, but only the columns before x1 are written.
        const int count = std::min(n, x1 - x);
        for (int k = 0; k < count; ++k) {
            const int i = ii[k];
            const int j = jj[k];
            NBVec4f* o = out + (x + k - x0);
            // Both i and i + 1 must lie in the half-open region, and rows alike. With columns 0 to
            // 100 held, i = 98 takes the fast path and i = 99 goes to the general sampler.
            if (i < held.x0 || i + 1 >= held.x1 || j < held.y0 || j + 1 >= held.y1) {
                const double c = x + k + 0.5;
                *o = nbsample::bilinear(t, input, m[0] * c + mu + m[2], m[3] * c + mv + m[5]);
                continue;
            }
            const float fx = fxs[k];
            const float fy = fys[k];
            const float wx0 = 1.0f - fx;
            const float wy0 = 1.0f - fy;
            // Pixels are addressed from the corner of the tile's rectangle, not from the corner of
            // the held region; the stride counts pixels.
            const NBVec4f* r0 = base + static_cast<long>(j - t.rect.y0) * stride + (i - t.rect.x0);
            const NBVec4f* r1 = r0 + stride;
            // For fx = 0.25 and fy = 0.5 the four weights are 0.375, 0.125, 0.375 and 0.125, which
            // add up to 1. Load needs each pixel aligned to 16 bytes.
            auto acc = hn::Mul(hn::Load(d4, &r0[0].x), hn::Set(d4, wx0 * wy0));
            acc = hn::Add(acc, hn::Mul(hn::Load(d4, &r0[1].x), hn::Set(d4, fx * wy0)));
            acc = hn::Add(acc, hn::Mul(hn::Load(d4, &r1[0].x), hn::Set(d4, wx0 * fy)));
            acc = hn::Add(acc, hn::Mul(hn::Load(d4, &r1[1].x), hn::Set(d4, fx * fy)));
            hn::Store(acc, d4, &o->x);
        }
    }
#endif
}

// A tone table read on double lanes; lanes outside the table are set
// through the curve itself afterwards (`exact` below).
template <class D, class V>
V ToneLanes(D dd, const ToneTable& t, V v, uint64_t* outside)
{
    // The table has two evenly spaced parts, lowSteps intervals from lowFrom to mid and highSteps
    // from mid to 1. The lookup uses the magnitude and puts the sign back at the end.
    const hn::Rebind<int32_t, D> di;
    const hn::Rebind<float, D> df;
    const auto y0 = hn::Abs(v);
    // A NaN fails both comparisons and so counts as outside.
    const auto inside = hn::And(hn::Ge(y0, hn::Set(dd, t.lowFrom)), hn::Le(y0, hn::Set(dd, 1.0)));
    // Lanes outside read at mid, which keeps their gather index within the table; the caller
    // replaces their results.
    const auto y = hn::IfThenElse(inside, y0, hn::Set(dd, t.mid));
    const auto low = hn::Lt(y, hn::Set(dd, t.mid));
    const double lowScale = t.lowSteps / (t.mid - t.lowFrom);
    const double highScale = t.highSteps / (1.0 - t.mid);
    const auto pos = hn::IfThenElse(low, hn::Mul(hn::Sub(y, hn::Set(dd, t.lowFrom)), hn::Set(dd, lowScale)),
                                    hn::Mul(hn::Sub(y, hn::Set(dd, t.mid)), hn::Set(dd, highScale)));
    // At y = 1 the position equals highSteps. Holding the interval at highSteps - 1 makes the
    // fraction 1, so the last sample is returned and nothing past it is read.
    const auto last = hn::IfThenElse(low, hn::Set(dd, t.lowSteps - 1.0), hn::Set(dd, t.highSteps - 1.0));
    const auto whole = hn::Min(hn::Floor(pos), last);
    const auto f = hn::Sub(pos, whole);
    // The low part owns lowSteps + 1 samples, both ends included. With lowSteps = 4 it fills
    // indices 0 to 4 and the high part starts at 5.
    const auto first = hn::Add(hn::DemoteTo(di, whole),
                               hn::DemoteTo(di, hn::IfThenZeroElse(low, hn::Set(dd, t.lowSteps + 1.0))));
    const auto a = hn::PromoteTo(dd, hn::GatherIndex(df, t.samples, first));
    const auto b = hn::PromoteTo(dd, hn::GatherIndex(df, t.samples + 1, first));
    const auto x = hn::Add(hn::Mul(a, hn::Sub(hn::Set(dd, 1.0), f)), hn::Mul(b, f));
    // Starting from zero leaves the bits above the lane count clear, so bit k stands for lane k
    // and a zero word means no lane needs the curve.
    uint8_t bits[8] = {};
    hn::StoreMaskBits(dd, hn::Not(inside), bits);
    std::memcpy(outside, bits, sizeof *outside);
    return hn::IfThenElse(hn::Lt(v, hn::Zero(dd)), hn::Neg(x), x);
}

void ConvertSpan(const ConversionTables& c, const NBVec4f* in, NBVec4f* out, int n)
{
#if HWY_TARGET == HWY_SCALAR
    ConvertRowPlain(c, in, out, n);
#else
    const hn::ScalableTag<double> dd;
    const int lanes = static_cast<int>(hn::Lanes(dd));
    constexpr int kMax = HWY_MAX_BYTES / sizeof(double);
    alignas(HWY_MAX_BYTES) double ch[4][kMax];
    alignas(HWY_MAX_BYTES) double lin[3][kMax];
    alignas(HWY_MAX_BYTES) double enc[3][kMax];
    const double* m = c.matrix;
    for (int x = 0; x < n; x += lanes) {
        const int count = std::min(lanes, n - x);
        for (int k = 0; k < lanes; ++k) {
            // Lanes past the end get a zero pixel, so a short last group does not read beyond the
            // input.
            const NBVec4f p = k < count ? in[x + k] : NBVec4f{};
            ch[0][k] = p.x;
            ch[1][k] = p.y;
            ch[2][k] = p.z;
            ch[3][k] = p.w;
        }
        auto r = hn::Load(dd, ch[0]);
        auto g = hn::Load(dd, ch[1]);
        auto b = hn::Load(dd, ch[2]);
        if (c.sourcePremultiplied) {
            const auto w = hn::Load(dd, ch[3]);
            const auto nonzero = hn::Ne(w, hn::Zero(dd));
            // Zero alpha is divided as 1 and the factor then cleared, so such a pixel becomes
            // black without a division by zero.
            const auto k = hn::IfThenElseZero(nonzero, hn::Div(hn::Set(dd, 1.0), hn::IfThenElse(nonzero, w, hn::Set(dd, 1.0))));
            r = hn::Mul(r, k);
            g = hn::Mul(g, k);
            b = hn::Mul(b, k);
            // The divided colours go back into ch because the exact curve below reads its
            // arguments from there.
            hn::Store(r, dd, ch[0]);
            hn::Store(g, dd, ch[1]);
            hn::Store(b, dd, ch[2]);
        }
        uint64_t outside[3];
        const auto l0 = ToneLanes(dd, c.decode[0], r, &outside[0]);
        const auto l1 = ToneLanes(dd, c.decode[1], g, &outside[1]);
        const auto l2 = ToneLanes(dd, c.decode[2], b, &outside[2]);
        hn::Store(l0, dd, lin[0]);
        hn::Store(l1, dd, lin[1]);
        hn::Store(l2, dd, lin[2]);
        for (int ci = 0; ci < 3; ++ci)
            for (int k = 0; k < count; ++k)
                if ((outside[ci] >> k) & 1u)
                    lin[ci][k] = c.decode[ci].exact(c.decode[ci].curve, ch[ci][k]);
        const auto v0 = hn::Load(dd, lin[0]);
        const auto v1 = hn::Load(dd, lin[1]);
        const auto v2 = hn::Load(dd, lin[2]);
        for (int ri = 0; ri < 3; ++ri) {
            // The matrix is stored row by row: entries 3 * ri to 3 * ri + 2 weigh the three linear
            // channels for output ri.
            const auto mixed = hn::Add(hn::Add(hn::Mul(hn::Set(dd, m[3 * ri]), v0), hn::Mul(hn::Set(dd, m[3 * ri + 1]), v1)),
                                       hn::Mul(hn::Set(dd, m[3 * ri + 2]), v2));
            uint64_t off;
            hn::Store(ToneLanes(dd, c.encode[ri], mixed, &off), dd, enc[ri]);
            // Mixing can push a value below the table or above 1 even when the inputs were inside,
            // so the encoding side needs its own pass through the exact curve.
            if (off) {
                alignas(HWY_MAX_BYTES) double mx[kMax];
                hn::Store(mixed, dd, mx);
                for (int k = 0; k < count; ++k)
                    if ((off >> k) & 1u)
                        enc[ri][k] = c.encode[ri].exact(c.encode[ri].curve, mx[k]);
            }
        }
        for (int k = 0; k < count; ++k) {
            // Alpha skips the curves and the matrix; a float widened to double and narrowed again
            // keeps its value.
            const float w = static_cast<float>(ch[3][k]);
            const float s = c.destinationPremultiplied ? w : 1.0f;
            out[x + k] = NBVec4f{static_cast<float>(enc[0][k]) * s, static_cast<float>(enc[1][k]) * s,
                                 static_cast<float>(enc[2][k]) * s, w};
        }
    }
#endif
}

// The normal blend: a pixel's four channels on four lanes, as many pixels a
// vector as it holds.
void OverSpan(NBVec4f* acc, const NBVec4f* fg, float opacity, int n)
{
#if HWY_TARGET == HWY_SCALAR
    OverRowPlain(acc, fg, opacity, n);
#else
    const hn::ScalableTag<float> d;
    // Eight float lanes hold two pixels. A vector of fewer than four lanes gives 0, and the test
    // below then skips the wide loop, whose step would never advance.
    const int per = static_cast<int>(hn::Lanes(d)) / 4;
    const auto o = hn::Set(d, opacity);
    const auto one = hn::Set(d, 1.0f);
    int k = 0;
    if (per > 0)
        for (; k + per <= n; k += per) {
            // Opacity scales colour and alpha together, and each pixel's own scaled alpha sets how
            // much of acc stays. With alpha 0.5 and opacity 0.5, s has alpha 0.25 and keep is
            // 0.75. The unaligned load is needed because a row may start at a pixel that is not on
            // a full vector boundary.
            const auto s = hn::Mul(hn::LoadU(d, &fg[k].x), o);
            const auto keep = hn::Sub(one, hn::Broadcast<3>(s));
            hn::StoreU(hn::Add(s, hn::Mul(hn::LoadU(d, &acc[k].x), keep)), d, &acc[k].x);
        }
    const hn::FixedTag<float, 4> d4;
    // Pixels left over from the wide loop go one at a time through the same arithmetic.
    for (; k < n; ++k) {
        const auto s = hn::Mul(hn::Load(d4, &fg[k].x), hn::Set(d4, opacity));
        const auto keep = hn::Sub(hn::Set(d4, 1.0f), hn::Broadcast<3>(s));
        hn::Store(hn::Add(s, hn::Mul(hn::Load(d4, &acc[k].x), keep)), d4, &acc[k].x);
    }
#endif
}

int64_t Target() { return HWY_TARGET; }

} // namespace HWY_NAMESPACE
} // namespace nblanes
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace nblanes {

// HWY_EXPORT builds the table of per-target functions that HWY_DYNAMIC_DISPATCH picks from. It
// stands under HWY_ONCE so that the table is defined in a single pass.
HWY_EXPORT(BilinearSpan);
HWY_EXPORT(Target);
HWY_EXPORT(ConvertSpan);
HWY_EXPORT(OverSpan);

// Finds the columns [*first, *last) of the row that can receive anything from the input. Both
// results equal x0 when there are none, and they stay within x0 and x1 otherwise.
void SampledSpan(const NBTile& tile, int input, const AffineMap& map, int y, int x0, int x1, int* first, int* last)
{
    *first = *last = x0;
    if (x0 >= x1 || input < 0 || input >= tile.numInputs || !tile.input[input])
        return;
    NBRect r = tile.inputRect[input];
    const NBRect& dod = tile.inputDOD[input];
    // A null or unbounded domain puts no limit on the held region.
    if (!NBRectIsNull(dod) && !NBRectIsUnbounded(dod))
        r = NBRectIntersection(r, dod);
    if (NBRectIsNull(r) || r.x0 >= r.x1 || r.y0 >= r.y1)
        return;
    // A tap reaches column i only if i = floor(u - 0.5) + {0, 1} lies in
    // [r.x0, r.x1): u in [r.x0 - 0.5, r.x1 + 0.5); rows alike. Solved for the
    // pixel centre cx on this row, then widened by a pixel for rounding.
    const double m[6] = {map.m[0], map.m[1], map.m[2], map.m[3], map.m[4], map.m[5]};
    const double cy = y + 0.5;
    // Both bounds are pixel centres and inclusive, so columns 0 to 99 start as 0.5 to 99.5.
    double lo = x0 + 0.5;
    double hi = x1 - 0.5;
    // Narrows lo and hi to the centres c where a * c + b lies between from and to. With a = 2, b =
    // 0 and limits -0.5 and 10.5, c runs from -0.25 to 5.25. A negative a reverses the ends, hence
    // the swap.
    const auto clip = [&](double a, double b, double from, double to) {
        if (a == 0.0) {
            // With a = 0 the coordinate is the same along the row, so the row is kept whole or
            // emptied by putting hi below lo. The negated test also rejects NaN.
            if (!(b >= from && b < to))
                hi = lo - 1.0;
            return;
        }
        double c0 = (from - b) / a;
        double c1 = (to - b) / a;
        if (a < 0.0)
            std::swap(c0, c1);
        if (!(c0 <= c1)) { // not a number
            hi = lo - 1.0;
            return;
        }
        lo = std::max(lo, c0);
        hi = std::min(hi, c1);
    };
    clip(m[0], m[1] * cy + m[2], r.x0 - 0.5, r.x1 + 0.5);
    clip(m[3], m[4] * cy + m[5], r.y0 - 0.5, r.y1 + 0.5);
    if (!(lo <= hi))
        return;
    // Clamping happens while the values are still doubles, since casting one beyond the int range
    // is undefined. For lo = 10.5 and hi = 20.5 the span is columns 9 to 21, with l = 22 as the
    // exclusive end.
    const double f = std::clamp(std::floor(lo - 0.5) - 1.0, static_cast<double>(x0), static_cast<double>(x1));
    const double l = std::clamp(std::ceil(hi - 0.5) + 2.0, static_cast<double>(x0), static_cast<double>(x1));
    *first = static_cast<int>(f);
    *last = std::max(*first, static_cast<int>(l));
}

// Writes all columns from x0 to x1, clearing those SampledSpan rules out. For columns 0 to 100 and
// a span of 9 to 22, it clears 9 pixels, samples 13 and clears 78.
void SampleBilinearRow(const NBTile& tile, int input, const AffineMap& map, int y, int x0, int x1, NBVec4f* out)
{
    if (x0 >= x1)
        return;
    int first, last;
    SampledSpan(tile, input, map, y, x0, x1, &first, &last);
    std::memset(static_cast<void*>(out), 0, sizeof(NBVec4f) * static_cast<std::size_t>(first - x0));
    if (first < last)
        HWY_DYNAMIC_DISPATCH(BilinearSpan)(tile, input, map.m, y, first, last, out + (first - x0));
    std::memset(static_cast<void*>(out + (last - x0)), 0, sizeof(NBVec4f) * static_cast<std::size_t>(x1 - last));
}

// Sends every column to the general sampler, with no span search and no lanes, which makes it the
// reference for SampleBilinearRow.
void SampleBilinearRowPlain(const NBTile& tile, int input, const AffineMap& map, int y, int x0, int x1, NBVec4f* out)
{
    const double* m = map.m;
    const double cy = y + 0.5;
    for (int x = x0; x < x1; ++x) {
        const double cx = x + 0.5;
        out[x - x0] = nbsample::bilinear(tile, input, m[0] * cx + m[1] * cy + m[2], m[3] * cx + m[4] * cy + m[5]);
    }
}

namespace {

// Scalar twin of ToneLanes: a change to the interval choice or the interpolation in one must be
// made in the other, or the two paths stop agreeing.
double toneAt(const ToneTable& t, double v)
{
    const double y = std::fabs(v);
    // Written as a negated comparison so that NaN also goes to the exact curve.
    if (!(y >= t.lowFrom) || y > 1.0)
        return t.exact(t.curve, v);
    double pos;
    int first, last;
    if (y < t.mid) {
        pos = (y - t.lowFrom) * (t.lowSteps / (t.mid - t.lowFrom));
        first = 0;
        last = t.lowSteps;
    } else {
        pos = (y - t.mid) * (t.highSteps / (1.0 - t.mid));
        first = t.lowSteps + 1;
        last = t.highSteps;
    }
    // Here last counts intervals, so the clamp lets y = 1 use the final interval with fraction 1.
    const int i = std::min(static_cast<int>(pos), last - 1);
    const double f = pos - i;
    const float* s = t.samples + first;
    const double x = s[i] * (1.0 - f) + s[i + 1] * f;
    return v < 0.0 ? -x : x;
}

} // namespace

// Takes one pixel at a time through the steps of ConvertSpan: divide by alpha if premultiplied,
// decode, mix through the matrix, encode, multiply by alpha if asked. Scalar targets use it
// directly.
void ConvertRowPlain(const ConversionTables& c, const NBVec4f* in, NBVec4f* out, int n)
{
    const double* m = c.matrix;
    for (int x = 0; x < n; ++x) {
        const NBVec4f p = in[x];
        double rgb[3] = {p.x, p.y, p.z};
        if (c.sourcePremultiplied) {
            const double k = p.w != 0.0f ? 1.0 / p.w : 0.0;
            rgb[0] *= k;
            rgb[1] *= k;
            rgb[2] *= k;
        }
        const double lin[3] = {toneAt(c.decode[0], rgb[0]), toneAt(c.decode[1], rgb[1]), toneAt(c.decode[2], rgb[2])};
        float o[3];
        for (int r = 0; r < 3; ++r)
            o[r] = static_cast<float>(toneAt(c.encode[r], m[3 * r] * lin[0] + m[3 * r + 1] * lin[1] + m[3 * r + 2] * lin[2]));
        const float k = c.destinationPremultiplied ? p.w : 1.0f;
        out[x] = NBVec4f{o[0] * k, o[1] * k, o[2] * k, p.w};
    }
}

void ConvertRow(const ConversionTables& c, const NBVec4f* in, NBVec4f* out, int n)
{
    // A pixel converts alone, whatever its lanes' neighbours: a run of one
    // pixel (a flat background, a transparent margin) is converted once.
    constexpr int kRun = 16;
    // Comparing bytes is stricter than comparing floats: 0.0 and -0.0 differ, while NaNs with
    // equal bits match. Pixels in a run therefore have identical input and can share one result.
    auto same = [](const NBVec4f& a, const NBVec4f& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    int pending = 0; // the first pixel not yet converted
    for (int x = 0; x < n;) {
        int end = x + 1;
        while (end < n && same(in[end], in[x]))
            ++end;
        // A shorter run stays pending and joins its neighbours in one call. If pixels 5 to 39 are
        // equal, 0 to 4 are converted first, then pixel 5, whose result fills 6 to 39, and pending
        // becomes 40.
        if (end - x >= kRun) {
            if (x > pending)
                HWY_DYNAMIC_DISPATCH(ConvertSpan)(c, in + pending, out + pending, x - pending);
            HWY_DYNAMIC_DISPATCH(ConvertSpan)(c, in + x, out + x, 1);
            std::fill(out + x + 1, out + end, out[x]);
            pending = end;
        }
        x = end;
    }
    // Converts what follows the last long run, or the whole row if there was none.
    if (n > pending)
        HWY_DYNAMIC_DISPATCH(ConvertSpan)(c, in + pending, out + pending, n - pending);
}

// Blends fg over acc in place; a count of zero or less leaves acc untouched.
void OverRow(NBVec4f* acc, const NBVec4f* fg, float opacity, int n)
{
    if (n > 0)
        HWY_DYNAMIC_DISPATCH(OverSpan)(acc, fg, opacity, n);
}

// Goes through NBBlendPixel for each pixel, so OverSpan must keep giving the same result as that
// function's over mode.
void OverRowPlain(NBVec4f* acc, const NBVec4f* fg, float opacity, int n)
{
    for (int k = 0; k < n; ++k)
        acc[k] = NBBlendPixel(kNBBlendOver, acc[k], fg[k], opacity, 1.0f);
}

const char* TargetName() { return hwy::TargetName(HWY_DYNAMIC_DISPATCH(Target)()); }

std::vector<std::string> Targets()
{
    // Passing 0 lifts a restriction set earlier, so the list covers all usable targets. As a side
    // effect, it also cancels the choice made by UseTarget.
    hwy::SetSupportedTargetsForTest(0);
    std::vector<std::string> names;
    for (int64_t target : hwy::SupportedAndGeneratedTargets())
        names.emplace_back(hwy::TargetName(target));
    return names;
}

// Limits later dispatch to the named target, for the whole process. An empty name restores the
// normal choice; an unknown or unsupported name returns false and also leaves the normal choice in
// force, because the restriction is lifted first.
bool UseTarget(const std::string& name)
{
    hwy::SetSupportedTargetsForTest(0);
    if (name.empty())
        return true;
    for (int64_t target : hwy::SupportedAndGeneratedTargets())
        if (name == hwy::TargetName(target)) {
            hwy::SetSupportedTargetsForTest(target);
            return true;
        }
    return false;
}

} // namespace nblanes
#endif // HWY_ONCE
