/*
 * Evaluates Bezier curves of any degree and samples them adaptively. `sample` hands curves with
 * more than two control points to a recursion that halves a piece while `maxDeviation` finds it
 * too far from its chord, then adds the final end point itself.
 */
#include <kernwell/KWBezier.h>

#include <kernwell/KWException.h>

#include <cmath>

namespace KWBezier {

int Bezier_binomial(int n, int k)
{
    if (k < 0 || k > n)
        return 0;
    // C(n, k) equals C(n, n − k), so the shorter loop serves: C(5, 3) runs with k = 2 and goes 4,
    // then 4 · 5 / 2 = 10.
    if (k > n - k)
        k = n - k;
    // Each partial product C(n − k + i, i) is an integer; the division is exact.
    long long result = 1;
    for (int i = 1; i <= k; ++i)
        result = result * (n - k + i) / i;
    return static_cast<int>(result);
}

KWVector2<double> evaluate(const KWVector2<double>* points, int count, double t)
{
    if (count <= 0)
        return {};
    if (count == 1)
        return points[0];
    // De Casteljau on a stack row for the common degrees.
    KWVector2<double> local[8];
    std::vector<KWVector2<double>> heap;
    KWVector2<double>* row = local;
    if (count > 8) {
        heap.assign(points, points + count);
        row = heap.data();
    } else {
        for (int i = 0; i < count; ++i)
            row[i] = points[i];
    }
    const double s = 1 - t;
    // Each level blends neighbours in place; going upwards is safe because row[i + 1] still holds
    // the previous level's value.
    for (int level = count - 1; level > 0; --level)
        for (int i = 0; i < level; ++i)
            row[i] = row[i] * s + row[i + 1] * t;
    return row[0];
}

// Checks the curve at t = 1/6 to 5/6 only, so the distance is an estimate. `t` is written only
// when some distance exceeds 0; callers set it beforehand.
void maxDeviation(const KWVector2<double>* points, int count, double& distance, double& t)
{
    distance = 0;
    if (count < 2)
        return;
    const KWVector2<double> start = points[0];
    KWVector2<double> dir = points[count - 1] - start;
    const double len = dir.length();
    if (!(std::fabs(len) <= 1e-7))
        dir /= len;
    for (int k = 1; k <= 5; ++k) {
        const double tk = k / 6.0;
        const KWVector2<double> v = evaluate(points, count, tk) - start;
        // Removing the part along the chord leaves the perpendicular offset. When the ends nearly
        // coincide, `dir` stays almost zero and this is roughly the distance from the start.
        const double d = (v - dir * v.dot(dir)).length();
        if (d > distance) {
            distance = d;
            t = tk;
        }
    }
}

SampledContour::SampledContour(int type, double tolerance) : _type(type), _tolerance(tolerance)
{
    if (type != 2)
        KW_THROW(KWUnsupportedOperationException, "not implemented yet");
    // Written so that a NaN tolerance is rejected too.
    if (!(tolerance > 0))
        KW_THROW(KWIllegalArgumentException, "tolerance");
}

namespace {

// Appends the samples of the piece over [t0, t1] of the whole curve, without
// its end point.
void samplePiece(const std::vector<KWVector2<double>>& piece, double t0, double t1, double tolerance, int depth,
                 std::vector<KWVector2<double>>* outPoints, std::vector<double>* outParams, int& added)
{
    double dev = 0, split = 0.5;
    maxDeviation(piece.data(), static_cast<int>(piece.size()), dev, split);
    // The depth limit ends the recursion even for a tolerance that is never met.
    if (depth < 16 && dev > tolerance) {
        // Halve with de Casteljau: left gets the first, right the last of
        // each level.
        const int n = static_cast<int>(piece.size());
        std::vector<KWVector2<double>> left(n), right(n), row(piece);
        left[0] = row[0];
        right[n - 1] = row[n - 1];
        for (int level = 1; level < n; ++level) {
            for (int i = 0; i < n - level; ++i)
                row[i] = (row[i] + row[i + 1]) * 0.5;
            left[level] = row[0];
            right[n - 1 - level] = row[n - 1 - level];
        }
        const double tm = (t0 + t1) / 2;
        samplePiece(left, t0, tm, tolerance, depth + 1, outPoints, outParams, added);
        samplePiece(right, tm, t1, tolerance, depth + 1, outPoints, outParams, added);
        return;
    }
    if (outPoints)
        outPoints->push_back(piece.front());
    if (outParams)
        outParams->push_back(t0);
    ++added;
}

} // namespace

// Appends to whichever vectors are given and returns the number of samples, counting both ends; a
// two-point line gives 2. Fewer than two points give 0 and append nothing.
int SampledContour::sample(const KWVector2<double>* points, int count, std::vector<KWVector2<double>>* outPoints,
                           std::vector<double>* outParams) const
{
    if (count < 2)
        return 0;
    int added = 0;
    if (count > 2) {
        const std::vector<KWVector2<double>> curve(points, points + count);
        samplePiece(curve, 0, 1, _tolerance, 0, outPoints, outParams, added);
    } else {
        if (outPoints)
            outPoints->push_back(points[0]);
        if (outParams)
            outParams->push_back(0);
        ++added;
    }
    // Pieces omit their end points so that joints are not doubled, which leaves the curve's end at
    // t = 1 to be added once here.
    if (outPoints)
        outPoints->push_back(points[count - 1]);
    if (outParams)
        outParams->push_back(1);
    return added + 1;
}

} // namespace KWBezier
