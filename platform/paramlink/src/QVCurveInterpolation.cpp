// Evaluation of a curve snapshot: interpolation between keys, extrapolation
// beyond them, limits.
//
// Notation: the enabled keys are k_0 .. k_{n-1} at times t_j with values v_j.
// A time x inside [t_j, t_{j+1}) is evaluated by key j's interpolation code
// with u = (x − t_j) / (t_{j+1} − t_j) and a = v_j, b = v_{j+1}:
//
//   0  constant      a (b from t_{j+1} on)
//   1  linear        a + (b − a)·u
//   7  ease out      a + (b − a)·(1 − e^{−4u}) / (1 − e^{−4}): an exponential
//                    approach, fast at first and slow at the end; at u = ½ it
//                    has covered 1 / (1 + e^{−2}) ≈ 88.08 % of the way.
//   8  ease in       a + (b − a)·u²: slow at first, fast at the end.
//   4  Bézier        the cubic Bézier in (time, value) through P0 = (t_j, a),
//                    P1 = P0 + key j's out tangent, P2 = P3 + key j+1's in
//                    tangent, P3 = (t_{j+1}, b). The time polynomial is solved
//                    for the curve parameter (Newton, bisection when Newton
//                    leaves [0, 1]). Tangent times are limited to the segment
//                    (the value component scaled with them) so that time stays
//                    monotone. A key without a tangent (both components 0) gets
//                    one third of the segment along its Catmull–Rom slope m_j,
//                    i.e. (±Δt/3, ±m_j·Δt/3); with both defaults the segment is
//                    exactly the code 12 segment.
//  12  B-spline      Catmull–Rom through the keys: the cubic Hermite segment
//                    with slopes m_j = (v_{j+1} − v_{j−1}) / (t_{j+1} − t_{j−1})
//                    and, at the first and last keys, the slope of their one
//                    segment.
//  10  legacy        uniform cubic B-spline with the keys' values as control
//      B-spline      points (u runs linearly in time over each segment); the
//                    curve approximates the inner keys and passes through the
//                    first and last, whose phantom neighbours are reflections
//                    (2·v_0 − v_1 and 2·v_{n−1} − v_{n−2}). Consecutive code 10
//                    segments join smoothly; next to another code the curve
//                    may jump at the key.
//  other codes (reserved) evaluate as linear.
//
// A stepped curve uses code 0 everywhere.
//
// Before t_0 (extrapolation[0]) and after t_{n−1} (extrapolation[1]):
//   0 hold                the end key's value;
//   1 linear              along the slope of the end segment at the end key
//                         (0 for constant segments and the flat end of ease
//                         curves, the tangent for Bézier, m for code 12);
//   2 repeat              the keyed span repeated;
//   3 ping-pong           the keyed span forwards, then backwards, ...;
//   4 progressive repeat  repeat plus (v_{n−1} − v_0) per cycle from the span.
// With one enabled key every code holds its value; with none the curve
// answers its default. A NaN time counts as time zero; infinite times hold
// for the cyclic codes.
//
// Results are limited to [minimum, maximum]; a Boolean curve answers 0 or 1.
//
// Layout: evaluation runs many times per edit, so everything about a segment
// that does not depend on the time evaluated (its values and length, the
// Bézier control points, the B-spline slopes, the legacy B-spline's outer
// control points) is worked out when the state is built, with the same
// arithmetic as it would be per call, so the values are exactly those of the
// direct formulas. The search runs over a dense array of key times, the
// values sit in a dense array beside it, and only segments whose code needs
// more (Bézier, both B-splines) read a 32-byte record of coefficients.

#include <paramlink/QVCurveData.h>

#include "detail/QVCurveEvaluate.h"

#include <algorithm>
#include <cmath>

namespace {

// The exponent of the ease-out approach (code 7).
constexpr double kEaseOutRate = 4.0;

double easeOut(double u)
{
    return (1.0 - std::exp(-kEaseOutRate * u)) / (1.0 - std::exp(-kEaseOutRate));
}

double booleanOf(double value)
{
    return (std::isnan(value) || value >= 1e-7 || value <= -1e-7) ? 1.0 : 0.0;
}

struct Bezier {
    double x1, y1, x2, y2;  // inner control points, time normalised to [0, 1]
};

double cubic(double p0, double p1, double p2, double p3, double s)
{
    const double r = 1 - s;
    return r * r * r * p0 + 3 * r * r * s * p1 + 3 * r * s * s * p2 + s * s * s * p3;
}

double cubicDerivative(double p0, double p1, double p2, double p3, double s)
{
    const double r = 1 - s;
    return 3 * (r * r * (p1 - p0) + 2 * r * s * (p2 - p1) + s * s * (p3 - p2));
}

// The parameter s with X(s) = u, X the normalised time polynomial
// (X(0) = 0, X(1) = 1, monotone because its inner points lie in [0, 1]).
double solveParameter(const Bezier& c, double u)
{
    constexpr double kTolerance = 1e-12;
    double s = u;
    for (int i = 0; i < 8; ++i) {
        const double f = cubic(0, c.x1, c.x2, 1, s) - u;
        if (std::fabs(f) < kTolerance)
            return s;
        const double d = cubicDerivative(0, c.x1, c.x2, 1, s);
        if (!(d > 1e-9))
            break;
        const double next = s - f / d;
        if (!(next >= 0 && next <= 1))
            break;
        s = next;
    }
    double lo = 0, hi = 1;
    s = u;
    for (int i = 0; i < 100; ++i) {
        const double f = cubic(0, c.x1, c.x2, 1, s) - u;
        if (std::fabs(f) < kTolerance)
            break;
        (f < 0 ? lo : hi) = s;
        s = 0.5 * (lo + hi);
    }
    return s;
}

// Builds the evaluation layout from the keys: the enabled keys k_0 .. k_{n−1}.
class Builder {
public:
    Builder(const QVCurveData& data, const std::vector<std::uint32_t>& enabled)
        : _data(data), _enabled(enabled), _n(enabled.size())
    {
    }

    // The code segment j evaluates by: constant for stepped curves, linear
    // for the reserved codes (what the formulas do with them).
    std::uint8_t code(std::size_t j) const
    {
        switch (codeOf(j)) {
        case kQVInterpolationBezier:
            return straight(j) ? std::uint8_t(kQVInterpolationLinear) : std::uint8_t(kQVInterpolationBezier);
        case kQVInterpolationConstant:
        case kQVInterpolationEaseOut:
        case kQVInterpolationEaseIn:
        case kQVInterpolationLegacyBSpline:
        case kQVInterpolationBSpline:
            return std::uint8_t(codeOf(j));
        default:
            return kQVInterpolationLinear;
        }
    }

    static bool needsCoefficients(std::uint8_t code)
    {
        return code == kQVInterpolationBezier || code == kQVInterpolationBSpline ||
               code == kQVInterpolationLegacyBSpline;
    }

    QVCurveCoefficients coefficients(std::size_t j) const
    {
        QVCurveCoefficients k;
        if (!(time(j + 1) - time(j) > 0))
            return k;  // evaluates to the end value whatever the code
        switch (code(j)) {
        case kQVInterpolationBezier: {
            const Bezier c = bezier(j);
            k.c[0] = c.x1;
            k.c[1] = c.y1;
            k.c[2] = c.x2;
            k.c[3] = c.y2;
            break;
        }
        case kQVInterpolationBSpline:
            k.c[0] = slope(j);
            k.c[1] = slope(j + 1);
            break;
        case kQVInterpolationLegacyBSpline:
            k.c[0] = j == 0 ? 2 * val(j) - val(j + 1) : val(j - 1);
            k.c[1] = j + 2 >= _n ? 2 * val(j + 1) - val(j) : val(j + 2);
            break;
        default:
            break;
        }
        return k;
    }

    // The slope (value per second) of segment j at its start (atEnd false)
    // or end.
    double segmentSlope(std::size_t j, bool atEnd) const
    {
        const double dt = time(j + 1) - time(j);
        if (!(dt > 0))
            return 0;
        const double secant = (val(j + 1) - val(j)) / dt;
        const double e = std::exp(-kEaseOutRate);
        switch (codeOf(j)) {
        case kQVInterpolationConstant:
            return 0;
        case kQVInterpolationEaseOut:
            return secant * kEaseOutRate * (atEnd ? e : 1.0) / (1 - e);
        case kQVInterpolationEaseIn:
            return atEnd ? 2 * secant : 0;
        case kQVInterpolationBezier: {
            if (straight(j))
                return secant;
            const Bezier c = bezier(j);
            if (atEnd)
                return c.x2 < 1 ? (val(j + 1) - c.y2) / ((1 - c.x2) * dt) : secant;
            return c.x1 > 0 ? (c.y1 - val(j)) / (c.x1 * dt) : secant;
        }
        case kQVInterpolationBSpline:
            return slope(atEnd ? j + 1 : j);
        default:
            return secant;
        }
    }

    double val(std::size_t j) const { return key(j).value; }

    // A Bézier segment whose inner points lie on the chord at its thirds is
    // the straight line between its keys (two smoothed keys make one): it
    // is evaluated as a linear segment, to the last bit what linear keys
    // give, instead of through the parameter solve and the cubic, which
    // land a few units in the last place apart.
    bool straight(std::size_t j) const
    {
        if (!(time(j + 1) - time(j) > 0))
            return false;
        const Bezier c = bezier(j);
        const double a = val(j), b = val(j + 1);
        constexpr double kTime = 1e-9;
        const double tolerance = 1e-9 * std::max({1.0, std::fabs(a), std::fabs(b)});
        return std::fabs(c.x1 - 1.0 / 3.0) <= kTime && std::fabs(c.x2 - 2.0 / 3.0) <= kTime &&
               std::fabs(c.y1 - (a + (b - a) / 3.0)) <= tolerance &&
               std::fabs(c.y2 - (a + 2.0 * (b - a) / 3.0)) <= tolerance;
    }

private:
    const QVKeyframe& key(std::size_t j) const { return _data.keys[_enabled[j]]; }
    double time(std::size_t j) const { return _data.seconds[j]; }

    std::uint32_t codeOf(std::size_t j) const { return _data.stepped ? kQVInterpolationConstant : key(j).interpolation; }

    double slope(std::size_t j) const
    {
        std::size_t lo = j == 0 ? 0 : j - 1;
        std::size_t hi = j + 1 >= _n ? _n - 1 : j + 1;
        const double dt = time(hi) - time(lo);
        return dt > 0 ? (val(hi) - val(lo)) / dt : 0.0;
    }

    // The inner control points of segment j; times as fractions of Δt,
    // values absolute.
    Bezier bezier(std::size_t j) const
    {
        const QVKeyframe& a = key(j);
        const QVKeyframe& b = key(j + 1);
        const double dt = time(j + 1) - time(j);
        double ot = a.outTangentTime, ov = a.outTangentValue;
        if (ot == 0 && ov == 0) {
            ot = dt / 3;
            ov = slope(j) * dt / 3;
        } else if (!(ot >= 0)) {
            ot = 0;
        } else if (ot > dt) {
            ov *= dt / ot;
            ot = dt;
        }
        double it = b.inTangentTime, iv = b.inTangentValue;
        if (it == 0 && iv == 0) {
            it = -dt / 3;
            iv = -slope(j + 1) * dt / 3;
        } else if (!(it <= 0)) {
            it = 0;
        } else if (it < -dt) {
            iv *= -dt / it;
            it = -dt;
        }
        return {ot / dt, a.value + ov, 1 + it / dt, b.value + iv};
    }

    const QVCurveData& _data;
    const std::vector<std::uint32_t>& _enabled;
    std::size_t _n;
};

// Up to this many keys a search counts instead of halving.
constexpr std::size_t kCountedKeys = 16;

// Evaluation over the layout of one snapshot.
class Evaluator {
public:
    explicit Evaluator(const QVCurveData& data) : _data(data), _n(data.seconds.size()) {}

    double value(double x) const
    {
        if (std::isnan(x))
            x = 0;
        if (_n == 0)
            return _data.defaultValue;
        if (_n == 1)
            return val(0);
        if (x < time(0))
            return extrapolate(0, x);
        if (x > time(_n - 1))
            return extrapolate(1, x);
        return inside(x);
    }

private:
    double time(std::size_t j) const { return _data.seconds[j]; }
    double val(std::size_t j) const { return _data.values[j]; }

    // The index of the first time after x (std::upper_bound), without
    // branches on the comparisons: evaluation times are as good as random,
    // so a branching search mispredicts about every other step. Each step
    // keeps the half that can hold the answer with a conditional move, and
    // prefetches the two places the next steps can look at.
    static std::size_t firstAfter(const double* first, std::size_t n, double x)
    {
        if (n <= kCountedKeys) {
            // Few keys: count those not after x, comparisons that do not
            // wait on each other.
            std::size_t count = 0;
            for (std::size_t i = 0; i < n; ++i)
                count += x < first[i] ? 0 : 1;
            return count;
        }
        const double* base = first;
        std::size_t len = n;
        while (len > 1) {
            const std::size_t half = len / 2;
            __builtin_prefetch(base + half / 2);
            __builtin_prefetch(base + half + half / 2);
            base = x < base[half] ? base : base + half;
            len -= half;
        }
        return std::size_t(base - first) + (x < *base ? 0 : 1);
    }

    // The same over all enabled keys, through the search index when there
    // is one: the index's search leaves x in the stride [8b, 8b + 8), whose
    // first time is at most x and whose successor's is after it.
    std::size_t firstAfter(double x) const
    {
        const double* first = _data.seconds.data();
        const std::vector<double>& index = _data.searchIndex;
        if (index.empty())
            return firstAfter(first, _n, x);
        const std::size_t b = firstAfter(index.data(), index.size(), x);
        if (b == 0)
            return 0;
        const std::size_t start = (b - 1) * QVCurveData::kSearchStride;
        const std::size_t len = std::min(QVCurveData::kSearchStride, _n - start);
        // Ask for the whole stride of times, and of values, at once: the
        // search within it then waits for memory once, not at every step.
        const double* values = _data.values.data() + start;
        for (std::size_t i = 0; i < len; i += 8) {
            __builtin_prefetch(first + start + i);
            __builtin_prefetch(values + i);
        }
        return start + firstAfter(first + start, len, x);
    }

    // Value at x within [t_0, t_{n−1}].
    double inside(double x) const
    {
        std::size_t j = firstAfter(x);
        if (j == 0)
            return val(0);
        --j;
        if (j >= _n - 1)
            return val(_n - 1);
        return segment(j, x);
    }

    double segment(std::size_t j, double x) const
    {
        const double a = val(j), b = val(j + 1);
        const double dt = time(j + 1) - time(j);
        if (!(dt > 0))
            return b;
        const double u = (x - time(j)) / dt;
        const std::uint8_t code = _data.segmentCode != QVCurveData::kMixedCodes ? _data.segmentCode : _data.codes[j];
        if (code == kQVInterpolationLinear)
            return a + (b - a) * u;
        if (code == kQVInterpolationBezier) {
            const double* k = _data.coefficients[j].c;
            const Bezier c{k[0], k[1], k[2], k[3]};
            return cubic(a, c.y1, c.y2, b, solveParameter(c, u));
        }
        return curved(code, j, a, b, dt, u);
    }

    // The segments other than linear and Bézier ones.
    __attribute__((noinline)) double curved(std::uint8_t code, std::size_t j, double a, double b, double dt,
                                            double u) const
    {
        switch (code) {
        case kQVInterpolationConstant:
            return a;
        case kQVInterpolationEaseOut:
            return a + (b - a) * easeOut(u);
        case kQVInterpolationEaseIn:
            return a + (b - a) * u * u;
        case kQVInterpolationBezier: {
            const double* k = _data.coefficients[j].c;
            const Bezier c{k[0], k[1], k[2], k[3]};
            return cubic(a, c.y1, c.y2, b, solveParameter(c, u));
        }
        case kQVInterpolationBSpline: {
            const double u2 = u * u, u3 = u2 * u;
            const double h00 = 2 * u3 - 3 * u2 + 1, h10 = u3 - 2 * u2 + u;
            const double h01 = -2 * u3 + 3 * u2, h11 = u3 - u2;
            const double* k = _data.coefficients[j].c;
            return h00 * a + h10 * dt * k[0] + h01 * b + h11 * dt * k[1];
        }
        case kQVInterpolationLegacyBSpline: {
            const double p0 = _data.coefficients[j].c[0];
            const double p3 = _data.coefficients[j].c[1];
            const double u2 = u * u, u3 = u2 * u, r = 1 - u;
            return (r * r * r * p0 + (3 * u3 - 6 * u2 + 4) * a + (-3 * u3 + 3 * u2 + 3 * u + 1) * b + u3 * p3) / 6;
        }
        default:
            return a + (b - a) * u;
        }
    }

    double extrapolate(int side, double x) const
    {
        const double t0 = time(0), tn = time(_n - 1);
        const double v0 = val(0), vn = val(_n - 1);
        const double span = tn - t0;
        const double held = side == 0 ? v0 : vn;
        switch (_data.extrapolation[side]) {
        case kQVExtrapolationLinear: {
            const double m = _data.endSlopes[side];
            if (m == 0 || std::isnan(m))
                return held;
            return side == 0 ? v0 + m * (x - t0) : vn + m * (x - tn);
        }
        case kQVExtrapolationRepeat:
        case kQVExtrapolationPingPong:
        case kQVExtrapolationProgressiveRepeat: {
            if (!std::isfinite(x) || !(span > 0))
                return held;
            const double cycle = std::floor((x - t0) / span);
            const double local = std::clamp((x - t0) - cycle * span, 0.0, span);
            const std::uint32_t code = _data.extrapolation[side];
            if (code == kQVExtrapolationPingPong) {
                const bool backwards = std::fmod(std::fabs(cycle), 2.0) == 1.0;
                return inside(backwards ? tn - local : t0 + local);
            }
            const double v = inside(t0 + local);
            return code == kQVExtrapolationProgressiveRepeat ? v + cycle * (vn - v0) : v;
        }
        default:
            return held;
        }
    }

    const QVCurveData& _data;
    std::size_t _n;
};

}  // namespace

void QVCurveData::rebuildCache()
{
    hashEncoding.clear();
    std::vector<std::uint32_t> enabled;
    enabled.reserve(keys.size());
    seconds.clear();
    values.clear();
    seconds.reserve(keys.size());
    values.reserve(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (!keys[i].enabled)
            continue;
        seconds.push_back(CMTimeGetSeconds(keys[i].time));
        values.push_back(keys[i].value);
        enabled.push_back(std::uint32_t(i));
    }
    const std::size_t n = enabled.size();
    const std::size_t segmentCount = n > 1 ? n - 1 : 0;
    // Below this the times fit the first cache levels and one search is
    // as good as two.
    constexpr std::size_t kIndexedKeys = 4096;
    searchIndex.clear();
    searchIndex.shrink_to_fit();
    if (n >= kIndexedKeys) {
        searchIndex.reserve(n / kSearchStride + 1);
        for (std::size_t i = 0; i < n; i += kSearchStride)
            searchIndex.push_back(seconds[i]);
    }
    const Builder builder(*this, enabled);

    codes.clear();
    codes.shrink_to_fit();
    coefficients.clear();
    coefficients.shrink_to_fit();
    segmentCode = kQVInterpolationLinear;
    bool curved = false;
    for (std::size_t j = 0; j < segmentCount; ++j) {
        const std::uint8_t code = builder.code(j);
        curved = curved || Builder::needsCoefficients(code);
        if (j == 0)
            segmentCode = code;
        else if (code != segmentCode)
            segmentCode = kMixedCodes;
    }
    if (segmentCode == kMixedCodes) {
        codes.reserve(segmentCount);
        for (std::size_t j = 0; j < segmentCount; ++j)
            codes.push_back(builder.code(j));
    }
    if (curved) {
        coefficients.reserve(segmentCount);
        for (std::size_t j = 0; j < segmentCount; ++j)
            coefficients.push_back(builder.coefficients(j));
    }
    endSlopes[0] = n > 1 ? builder.segmentSlope(0, false) : 0;
    endSlopes[1] = n > 1 ? builder.segmentSlope(n - 2, true) : 0;
}

std::size_t QVCurveData::footprint() const
{
    return sizeof(QVCurveData) + keys.capacity() * sizeof(QVKeyframe) +
           (seconds.capacity() + values.capacity() + searchIndex.capacity()) * sizeof(double) + codes.capacity() +
           coefficients.capacity() * sizeof(QVCurveCoefficients) + hashEncoding.footprint();
}

namespace {

// clampValue, here where the evaluation can inline it (the exported member
// could be interposed, so calls to it stay calls).
double clamped(const QVCurveData& d, double value)
{
    if (d.boolean)
        value = booleanOf(value);
    if (value < d.minimum)
        return d.minimum;
    if (value > d.maximum)
        return d.maximum;
    return value;
}

}  // namespace

double QVCurveData::clampValue(double value) const { return clamped(*this, value); }

double qv_detail::evaluateCurve(const QVCurveData& data, double seconds)
{
    return clamped(data, Evaluator(data).value(seconds));
}

double QVCurveData::valueAtSeconds(double t) const { return qv_detail::evaluateCurve(*this, t); }

double QVCurveData::valueAt(const CMTime& t) const { return qv_detail::evaluateCurve(*this, qv_detail::secondsOf(t)); }
