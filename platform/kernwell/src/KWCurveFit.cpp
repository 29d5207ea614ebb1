/*
 * Turns a polyline into a chain of cubic Béziers, returned as one flat list: the start point, then
 * two control points and an end point for each cubic, so n cubics give 3n + 1 points. FitCurve
 * first drops repeated neighbours, then Fitter recurses over index ranges of the cleaned points.
 * Each range is parameterised by chord length, fitted, measured, perhaps refined, and otherwise
 * split in two.
 */
#include <kernwell/KWCurveFit.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

// Least-squares fitting of cubic Béziers to digitised points, splitting a
// run at its worst point until every point lies within the tolerance.
namespace {

using V = KWVector2<double>;

struct Bezier {
    V p[4];
    V at(double u) const
    {
        const double v = 1 - u;
        return p[0] * (v * v * v) + p[1] * (3 * v * v * u) + p[2] * (3 * v * u * u) + p[3] * (u * u * u);
    }
    V derivative(double u) const
    {
        const double v = 1 - u;
        return (p[1] - p[0]) * (3 * v * v) + (p[2] - p[1]) * (6 * v * u) + (p[3] - p[2]) * (3 * u * u);
    }
    V second(double u) const
    {
        return (p[2] - p[1] * 2.0 + p[0]) * (6 * (1 - u)) + (p[3] - p[2] * 2.0 + p[1]) * (6 * u);
    }
};

// A zero vector stays zero, which spares callers a division by zero.
V unit(V v)
{
    const double len = v.length();
    return len > 0 ? v / len : V();
}

// Holds the points by reference, so they must outlive the fitter. Output accumulates in _out, so
// an instance serves for one run.
class Fitter {
public:
    Fitter(const std::vector<V>& points, double tolerance) : _points(points), _tolerance(tolerance) {}

    // Needs at least two points. Both end tangents point into the run: t0 forwards from the first
    // point, t1 backwards from the last.
    std::vector<V> run()
    {
        _out.push_back(_points.front());
        const std::size_t last = _points.size() - 1;
        V t0 = unit(_points[1] - _points[0]);
        V t1 = unit(_points[last - 1] - _points[last]);
        fit(0, last, t0, t1, 0);
        return _out;
    }

private:
    void emit(const Bezier& b)
    {
        // p[0] is left out because it is already the last point in _out.
        _out.push_back(b.p[1]);
        _out.push_back(b.p[2]);
        _out.push_back(b.p[3]);
    }

    // Gives each point its share of the path length. For (0,0), (3,0), (3,1) the running lengths
    // 0, 3, 4 become 0, 0.75, 1.
    std::vector<double> chordParameters(std::size_t first, std::size_t last) const
    {
        std::vector<double> u(last - first + 1, 0.0);
        for (std::size_t i = first + 1; i <= last; ++i)
            u[i - first] = u[i - first - 1] + (_points[i] - _points[i - 1]).length();
        const double total = u.back();
        for (double& v : u)
            v = total > 0 ? v / total : 0;
        return u;
    }

    // The end points and tangent directions are fixed, so only the two handle lengths are unknown.
    // They come from a 2x2 system of normal equations, solved by Cramer's rule.
    Bezier generate(std::size_t first, std::size_t last, const std::vector<double>& u, V t0, V t1) const
    {
        double c00 = 0, c01 = 0, c11 = 0, x0 = 0, x1 = 0;
        const V p0 = _points[first];
        const V p3 = _points[last];
        for (std::size_t i = 0; i < u.size(); ++i) {
            const double s = u[i], v = 1 - s;
            const double b0 = v * v * v, b1 = 3 * s * v * v, b2 = 3 * s * s * v, b3 = s * s * s;
            const V a1 = t0 * b1;
            const V a2 = t1 * b2;
            c00 += a1.dot(a1);
            c01 += a1.dot(a2);
            c11 += a2.dot(a2);
            // What remains of the point once both handles are collapsed onto their end points; the
            // handles have to account for this.
            const V tmp = _points[first + i] - (p0 * (b0 + b1) + p3 * (b2 + b3));
            x0 += a1.dot(tmp);
            x1 += a2.dot(tmp);
        }
        const double det = c00 * c11 - c01 * c01;
        double alpha0 = 0, alpha1 = 0;
        if (det != 0) {
            alpha0 = (x0 * c11 - c01 * x1) / det;
            alpha1 = (c00 * x1 - c01 * x0) / det;
        }
        const double segment = (p3 - p0).length();
        const double epsilon = 1e-6 * segment;
        // Negative or tiny lengths would turn a handle back or flatten it, and the negated tests
        // also catch NaN. The fallback is a third of the chord, for instance 3 for a chord of 9.
        if (!(alpha0 >= epsilon) || !(alpha1 >= epsilon) || !std::isfinite(alpha0) || !std::isfinite(alpha1)) {
            alpha0 = alpha1 = segment / 3;
        }
        return {{p0, p0 + t0 * alpha0, p3 + t1 * alpha1, p3}};
    }

    // Measures each point against the curve at that point's own parameter, not at the nearest
    // place on the curve. The end points are skipped because the curve starts and ends on them.
    double maxError(std::size_t first, std::size_t last, const Bezier& b, const std::vector<double>& u,
                    std::size_t& split) const
    {
        double worst = 0;
        split = (first + last) / 2;
        for (std::size_t i = first + 1; i < last; ++i) {
            const double d = (b.at(u[i - first]) - _points[i]).length();
            if (d >= worst) {
                worst = d;
                split = i;
            }
        }
        return worst;
    }

    void reparameterize(std::size_t first, const Bezier& b, std::vector<double>& u) const
    {
        // One Newton step per point towards the parameter where the curve is closest. A zero or
        // non-finite denominator leaves the parameter as it was.
        for (std::size_t i = 0; i < u.size(); ++i) {
            const V d = b.at(u[i]) - _points[first + i];
            const V d1 = b.derivative(u[i]);
            const V d2 = b.second(u[i]);
            const double numerator = d.dot(d1);
            const double denominator = d1.dot(d1) + d.dot(d2);
            if (denominator != 0 && std::isfinite(denominator))
                u[i] = std::clamp(u[i] - numerator / denominator, 0.0, 1.0);
        }
    }

    void fit(std::size_t first, std::size_t last, V t0, V t1, int depth)
    {
        // Two points end the recursion: a cubic through both always exists, so no error needs
        // checking.
        if (last - first == 1) {
            const double d = (_points[last] - _points[first]).length() / 3;
            emit({{_points[first], _points[first] + t0 * d, _points[last] + t1 * d, _points[last]}});
            return;
        }
        std::vector<double> u = chordParameters(first, last);
        Bezier b = generate(first, last, u, t0, t1);
        std::size_t split = 0;
        double error = maxError(first, last, b, u, split);
        if (error <= _tolerance) {
            emit(b);
            return;
        }
        // Refinement is tried only for a near miss: with a tolerance of 0.5, an error below 2.
        // With tolerance 0 this is never true and the run is split directly. The depth limit stops
        // refinement, not splitting.
        if (error < _tolerance * 4 && depth < 64) {
            for (int i = 0; i < 8; ++i) {
                reparameterize(first, b, u);
                b = generate(first, last, u, t0, t1);
                error = maxError(first, last, b, u, split);
                if (error <= _tolerance) {
                    emit(b);
                    return;
                }
            }
        }
        // Keeps the split inside the run, so both halves are shorter and the recursion ends.
        split = std::clamp(split, first + 1, last - 1);
        V centre = unit(_points[split - 1] - _points[split + 1]);
        // The neighbours coincide when the path doubles back, as in A, B, A. The single chord is
        // then used, which is non-zero because repeated neighbours were dropped.
        if (centre == V())
            centre = unit(_points[split - 1] - _points[split]);
        // The left half goes first so that curves are emitted in path order. Both halves use the
        // same tangent line with opposite signs, which keeps the joint smooth.
        fit(first, split, t0, centre, depth + 1);
        fit(split, last, -centre, t1, depth + 1);
    }

    const std::vector<V>& _points;
    double _tolerance;
    std::vector<V> _out;
};

} // namespace

std::vector<KWVector2<double>> KWCurveFit::FitCurve(const std::vector<KWVector2<double>>& points, double tolerance)
{
    std::vector<V> clean;
    clean.reserve(points.size());
    for (const V& p : points) {
        // Only neighbours are compared, so a path may return to an earlier point.
        if (clean.empty() || clean.back() != p)
            clean.push_back(p);
    }
    if (clean.size() < 2)
        return clean;
    // Negative values and NaN become 0, which accepts only exact fits and otherwise splits down to
    // pairs of points.
    if (!(tolerance > 0))
        tolerance = 0;
    return Fitter(clean, tolerance).run();
}
