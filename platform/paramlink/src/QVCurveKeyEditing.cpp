// Key edits of QVCurve built on its key operations: tangents, closing a
// parametric curve, and the key reducer (simplify).

#include <paramlink/QVCurve.h>

#include <paramlink/QVCurveData.h>

#include <cmtime/CMTimeHelpers.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

// Names of their own: the library is built in unity batches.
namespace qv_curve_key_editing {

// Tangents are offsets from their key: the incoming one points back (time <= 0), the outgoing one
// forward (time >= 0). Zero is allowed on either side, NaN and infinity are not.
bool tangentsValid(double inTime, double inValue, double outTime, double outValue)
{
    return std::isfinite(inTime) && std::isfinite(inValue) && std::isfinite(outTime) && std::isfinite(outValue) &&
           inTime <= 0 && outTime >= 0;
}

// Ramer–Douglas–Peucker over (s, v) by the vertical distance to the chord;
// marks the samples kept.
void reduce(const std::vector<double>& s, const std::vector<double>& v, double tolerance, std::vector<char>& kept)
{
    // Needs at least one sample, since front() and back() of an empty vector are undefined. A
    // single sample is kept, and its span {0, 0} is dropped by the loop.
    const std::size_t n = s.size();
    kept.assign(n, 0);
    kept.front() = 1;
    kept.back() = 1;
    std::vector<std::pair<std::size_t, std::size_t>> stack{{0, n - 1}};
    while (!stack.empty()) {
        const auto [a, b] = stack.back();
        stack.pop_back();
        if (b <= a + 1)
            continue;
        const double ds = s[b] - s[a];
        double worst = -1;
        std::size_t at = a;
        for (std::size_t i = a + 1; i < b; ++i) {
            // Chord value at s[i]: between (0, 0) and (4, 8) the line at s = 1 is 2, so a sample
            // of 5 there has error 3. Ends at the same s would divide by zero, hence the flat line
            // at v[a].
            const double line = ds > 0 ? v[a] + (v[b] - v[a]) * ((s[i] - s[a]) / ds) : v[a];
            const double e = std::fabs(v[i] - line);
            if (e > worst) {
                worst = e;
                at = i;
            }
        }
        if (worst > tolerance) {
            kept[at] = 1;
            // `at` lies strictly between a and b, so both halves are shorter than the span and the
            // loop ends.
            stack.push_back({a, at});
            stack.push_back({at, b});
        }
    }
}

// Slopes at the kept samples: Catmull–Rom, or with `monotone` the
// harmonic mean of the neighbouring secants (0 at a turn), then limited so
// that every segment's Bézier values stay in order for the given weight.
std::vector<double> slopes(const std::vector<double>& s, const std::vector<double>& v, double weight,
                           bool monotone)
{
    const std::size_t n = s.size();
    // The initial 0 is what a turn keeps under `monotone` and what a single sample returns.
    std::vector<double> m(n, 0.0);
    if (n < 2)
        return m;
    // s must rise strictly, or a secant divides by zero.
    std::vector<double> secant(n - 1);
    for (std::size_t k = 0; k + 1 < n; ++k)
        secant[k] = (v[k + 1] - v[k]) / (s[k + 1] - s[k]);
    m[0] = secant.front();
    m[n - 1] = secant.back();
    for (std::size_t k = 1; k + 1 < n; ++k) {
        if (!monotone) {
            m[k] = (v[k + 1] - v[k - 1]) / (s[k + 1] - s[k - 1]);
        } else if (secant[k - 1] * secant[k] > 0) {
            // Leans towards the flatter side: secants 1 and 3 give 2 / (1 + 1/3) = 1.5, where
            // evenly spaced samples without `monotone` give 2.
            m[k] = 2 / (1 / secant[k - 1] + 1 / secant[k]);
        }
    }
    if (monotone && weight > 0) {
        for (std::size_t k = 0; k + 1 < n; ++k) {
            if (secant[k] == 0) {
                // A flat segment stays flat only with both slopes at 0; leaving here also avoids
                // dividing by the zero secant.
                m[k] = m[k + 1] = 0;
                continue;
            }
            const double alpha = m[k] / secant[k];
            const double beta = m[k + 1] / secant[k];
            // The segment's values in Bézier form stay in order while
            // (α + β)·weight ≤ 3.
            const double sum = (alpha + beta) * weight;
            if (sum > 3) {
                // With α = β = 1 and weight 3 the sum is 6, so both slopes are halved. Slopes only
                // shrink here and keep their sign, so scaling m[k] cannot upset the segment
                // already handled on its left.
                m[k] *= 3 / sum;
                m[k + 1] *= 3 / sum;
            }
        }
    }
    return m;
}

} // namespace qv_curve_key_editing

using namespace qv_curve_key_editing;

bool QVCurve::setKeyframeTangents(std::uint64_t handle, double inTime, double inValue, double outTime,
                                  double outValue)
{
    QVKeyframe key;
    if (!tangentsValid(inTime, inValue, outTime, outValue) || !getKeyframe(handle, key))
        return false;
    // Works on a copy of the key, so that everything but the four tangent fields goes back
    // unchanged.
    key.inTangentTime = inTime;
    key.inTangentValue = inValue;
    key.outTangentTime = outTime;
    key.outTangentValue = outValue;
    return setKeyframe(key);
}

bool QVCurve::setKeyframeTangentsAt(const CMTime& t, double inTime, double inValue, double outTime, double outValue)
{
    QVKeyframe key;
    if (!getKeyframeAt(t, key))
        return false;
    return setKeyframeTangents(key.handle, inTime, inValue, outTime, outValue);
}

bool QVCurve::getKeyframeTangents(std::uint64_t handle, double& inTime, double& inValue, double& outTime,
                                  double& outValue) const
{
    // The four outputs are written only when the key exists; on false they keep the caller's
    // values.
    QVKeyframe key;
    if (!getKeyframe(handle, key))
        return false;
    inTime = key.inTangentTime;
    inValue = key.inTangentValue;
    outTime = key.outTangentTime;
    outValue = key.outTangentValue;
    return true;
}

bool QVCurve::closeParametricCurve()
{
    const std::vector<QVKeyframe> keys = getKeyframes();
    if (keys.size() < 2)
        return false;
    // The closing key sits one second after the last: keys at 0, 2 and 5 s close at 6 s. A sum
    // that is not numeric ends the call before any key is touched.
    const CMTime next = KW_CMTimeSaferAdd(keys.back().time, CMTimeMake(1, 1));
    if (!CMTIME_IS_NUMERIC(next))
        return false;
    QVKeyframe closing = keys.front();
    closing.time = next;
    // The first call creates the key and yields its handle; the second overwrites that key with
    // the whole copy of the first one, tangents and interpolation included. Without the new handle
    // the copy would still name the first key.
    closing.handle = setKeyframe(next, keys.front().value);
    return setKeyframe(closing);
}

bool QVCurve::simplify(const CMTime& start, const CMTime& end, const CMTime& step, double tolerance,
                       std::uint32_t smoothing, double tangentWeight, bool monotone)
{
    // The comparisons need numeric times, and a step of zero or less would never reach `end`.
    // start == end is allowed: it gives one sample, and so a single key without tangents.
    if (!CMTIME_IS_NUMERIC(start) || !CMTIME_IS_NUMERIC(end) || !CMTIME_IS_NUMERIC(step) ||
        CMTimeCompare(step, kCMTimeZero) <= 0 || CMTimeCompare(end, start) < 0 || !std::isfinite(tolerance) ||
        tolerance < 0 || !std::isfinite(tangentWeight) || tangentWeight < 0)
        return false;
    const CMTime span = KW_CMTimeSaferSubtract(end, start);
    if (!CMTIME_IS_NUMERIC(span))
        return false;
    const std::int64_t steps = KW_CMTimeDivideTruncating(span, step);
    // `steps` counts intervals, so the grid has at most kMaxBakedKeys samples. The check must come
    // before the reserve, which trusts the number.
    if (steps < 0 || std::uint64_t(steps) >= kMaxBakedKeys)
        return false;

    // Samples.
    const std::shared_ptr<const QVCurveData> data = snapshot();
    // A range of 0 to 1 s in steps of 0.3 s gives steps = 3 and the grid 0, 0.3, 0.6, 0.9; `end`
    // is then added as a fifth sample. Hence the reserve of steps + 2.
    std::vector<CMTime> times;
    times.reserve(std::size_t(steps) + 2);
    CMTime t = start;
    for (std::int64_t i = 0; i <= steps; ++i) {
        times.push_back(t);
        t = KW_CMTimeSaferAdd(t, step);
    }
    if (CMTimeCompare(times.back(), end) < 0)
        times.push_back(end);
    const std::size_t n = times.size();
    std::vector<double> s(n), v(n);
    for (std::size_t i = 0; i < n; ++i) {
        s[i] = CMTimeGetSeconds(times[i]);
        v[i] = evaluate(*data, times[i]);
    }
    // Capped at the sample count, which bounds the work for a huge `smoothing`.
    const std::uint32_t passes = std::uint32_t(std::min<std::size_t>(smoothing, n));
    std::vector<double> previous;
    for (std::uint32_t pass = 0; pass < passes && n > 2; ++pass) {
        // Each pass averages the values of the pass before, so it reads from a copy: 0, 3, 0
        // becomes 0, 1, 0. The first and last samples never change, which keeps the curve's values
        // at both ends of the range.
        previous = v;
        for (std::size_t i = 1; i + 1 < n; ++i)
            v[i] = (previous[i - 1] + previous[i] + previous[i + 1]) / 3;
    }
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    // Differences at the level of rounding (a straight line evaluated
    // between its keys) count as none.
    const double rounding = 1e-10 * std::max({1.0, std::fabs(*lo), std::fabs(*hi)});
    // `tolerance` is a percentage of the value range after smoothing: 2 over values from 0 to 50
    // allows 1. A constant curve has range 0 and falls back to `rounding`.
    const double allowed = std::max(tolerance / 100 * (*hi - *lo), rounding);

    std::vector<char> kept;
    reduce(s, v, allowed, kept);

    // The keys outside the range stay as they are.
    std::vector<QVKeyframe> outside;
    for (const QVKeyframe& k : data->keys)
        if (CMTimeCompare(k.time, start) < 0 || CMTimeCompare(k.time, end) > 0)
            outside.push_back(k);

    std::vector<QVKeyframe> keys;
    for (;;) {
        // Slopes are rebuilt in each round, as a new key changes its neighbours' slopes too. Every
        // further round has at least one more sample kept, so the loop ends at the latest when all
        // n are keys.
        std::vector<std::size_t> index;
        std::vector<double> ks, kv;
        for (std::size_t i = 0; i < n; ++i)
            if (kept[i]) {
                index.push_back(i);
                ks.push_back(s[i]);
                kv.push_back(v[i]);
            }
        const std::vector<double> m = slopes(ks, kv, tangentWeight, monotone);
        keys = outside;
        for (std::size_t k = 0; k < index.size(); ++k) {
            QVKeyframe key;
            key.time = times[index[k]];
            key.value = kv[k];
            key.interpolation = tangentWeight > 0 ? kQVInterpolationBezier : kQVInterpolationLinear;
            if (tangentWeight > 0) {
                if (k > 0) {
                    // A tangent reaches weight / 3 of the way to the neighbour: with weight 1,
                    // keys 3 s apart and slope 2, dt is 1 s and the value offset 2.
                    const double dt = tangentWeight * (ks[k] - ks[k - 1]) / 3;
                    key.inTangentTime = -dt;
                    key.inTangentValue = -m[k] * dt;
                }
                if (k + 1 < index.size()) {
                    const double dt = tangentWeight * (ks[k + 1] - ks[k]) / 3;
                    key.outTangentTime = dt;
                    key.outTangentValue = m[k] * dt;
                }
            }
            keys.push_back(key);
        }
        // `outside` can hold keys from both sides of the range and the new ones are appended
        // behind them, so time order has to be restored.
        std::sort(keys.begin(), keys.end(),
                  [](const QVKeyframe& a, const QVKeyframe& b) { return CMTimeCompare(a.time, b.time) < 0; });

        // Check the fitted curve at every sample; the farthest sample of
        // each segment that strays beyond the tolerance becomes a key.
        QVCurveData fitted = *data;
        fitted.keys = keys;
        // The copy was made with the old keys, so its cache must be rebuilt before valueAtSeconds
        // is asked.
        fitted.rebuildCache();
        bool added = false;
        for (std::size_t k = 0; k + 1 < index.size(); ++k) {
            // Starts at the limit, so only samples beyond it count. at == 0 means none was found,
            // as an inner sample's index is at least 1.
            double worst = allowed + rounding;
            std::size_t at = 0;
            for (std::size_t i = index[k] + 1; i < index[k + 1]; ++i) {
                const double e = std::fabs(fitted.valueAtSeconds(s[i]) - v[i]);
                if (e > worst) {
                    worst = e;
                    at = i;
                }
            }
            if (at != 0) {
                kept[at] = 1;
                added = true;
            }
        }
        if (!added)
            break;
    }
    // The curve itself changes only here; the early returns above leave it as it was.
    setKeyframes(std::move(keys));
    return true;
}
