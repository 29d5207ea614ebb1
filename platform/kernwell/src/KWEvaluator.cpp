#include <kernwell/KWEvaluator.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

constexpr double kHalfPi = std::numbers::pi / 2;
constexpr int kSteps = KWEvaluator::kSteps;

// Two-point Gauss-Legendre on [lo, hi]: exact for cubics, so with a few
// hundred steps the smooth speeds below integrate to near double precision.
template <class F>
double gauss2(F&& speed, double lo, double hi)
{
    constexpr double kNode = 0.5773502691896257; // 1/sqrt(3)
    const double mid = 0.5 * (lo + hi);
    const double half = 0.5 * (hi - lo);
    return half * (speed(mid - half * kNode) + speed(mid + half * kNode));
}

// Speed of (−a·cos θ, b·sin θ) at θ.
struct EllipseSpeed {
    double a2;
    double b2;
    double operator()(double theta) const
    {
        const double s = std::sin(theta);
        const double c = std::cos(theta);
        return std::sqrt(a2 * s * s + b2 * c * c);
    }
};

// The quarter arc from θ = 0 to π/2, as cumulative lengths at kSteps + 1
// equally spaced angles.
void quarterTable(const EllipseSpeed& speed, std::array<double, kSteps + 1>& cumulative)
{
    cumulative[0] = 0;
    const double h = kHalfPi / kSteps;
    for (int i = 0; i < kSteps; ++i) {
        cumulative[i + 1] = cumulative[i] + gauss2(speed, i * h, (i + 1) * h);
    }
}

// The angle in [0, π/2] at which the quarter arc reaches length s.
double quarterAngle(const EllipseSpeed& speed, const std::array<double, kSteps + 1>& cumulative, double s)
{
    const double quarter = cumulative[kSteps];
    if (!(s > 0)) {
        return 0;
    }
    if (s >= quarter) {
        return kHalfPi;
    }
    const auto it = std::upper_bound(cumulative.begin(), cumulative.end(), s);
    const int i = static_cast<int>(it - cumulative.begin()) - 1;
    const double h = kHalfPi / kSteps;
    double lo = i * h;
    double hi = (i + 1) * h;
    const double segment = cumulative[i + 1] - cumulative[i];
    const double want = s - cumulative[i];
    // Start from the linear guess and refine with Newton steps kept inside
    // the step (bisection when a step would leave it, e.g. at zero speed).
    double theta = segment > 0 ? lo + h * (want / segment) : lo;
    for (int iter = 0; iter < 8; ++iter) {
        const double f = gauss2(speed, i * h, theta) - want;
        if (std::fabs(f) <= 1e-13 * (quarter > 1 ? quarter : 1)) {
            break;
        }
        if (f > 0) {
            hi = theta;
        } else {
            lo = theta;
        }
        const double v = speed(theta);
        double next = v > 0 ? theta - f / v : 0.5 * (lo + hi);
        if (!(next > lo && next < hi)) {
            next = 0.5 * (lo + hi);
        }
        theta = next;
    }
    return theta;
}

struct Wave {
    double amplitude;
    double omega; // frequency · 2π
    double phase;
    double damp; // |damping|
    bool grows;  // damping < 0
    double axis; // length of the axis

    double envelope(double v) const { return amplitude * std::exp(-(grows ? 1 - v : v) * damp); }
    double displacement(double v) const { return envelope(v) * std::sin(phase + omega * v); }
    // |d/dv (v·axis, displacement(v))|
    double speed(double v) const
    {
        const double e = envelope(v);
        const double de = grows ? damp * e : -damp * e;
        const double arg = phase + omega * v;
        const double dd = de * std::sin(arg) + e * omega * std::cos(arg);
        return std::sqrt(axis * axis + dd * dd);
    }
};

Wave makeWave(double amplitude, double frequency, double phase, double damping, double ex, double ey)
{
    return Wave{amplitude, frequency * 2 * std::numbers::pi, phase, std::fabs(damping), damping < 0, std::hypot(ex, ey)};
}

void waveTable(const Wave& wave, std::array<double, kSteps + 1>& cumulative)
{
    cumulative[0] = 0;
    const double h = 1.0 / kSteps;
    auto speed = [&wave](double v) { return wave.speed(v); };
    for (int i = 0; i < kSteps; ++i) {
        cumulative[i + 1] = cumulative[i] + gauss2(speed, i * h, (i + 1) * h);
    }
}

} // namespace

double KWEvaluator::findLengthOfEllipse(double a, double b, double /*cx*/, double /*cy*/) const
{
    a = std::fabs(a);
    b = std::fabs(b);
    if (!std::isfinite(a) || !std::isfinite(b)) {
        return std::nan("");
    }
    if (a == 0 || b == 0) {
        return 4 * (a > b ? a : b);
    }
    const EllipseSpeed speed{a * a, b * b};
    std::array<double, kSteps + 1> cumulative;
    quarterTable(speed, cumulative);
    return 4 * cumulative[kSteps];
}

void KWEvaluator::findPointOnEllipse(double u, double a, double b, double cx, double cy, double& x, double& y) const
{
    a = std::fabs(a);
    b = std::fabs(b);
    u = std::fmod(u, 1.0);
    if (u < 0) {
        u += 1;
    }
    if (!std::isfinite(u) || !std::isfinite(a) || !std::isfinite(b)) {
        x = std::nan("");
        y = std::nan("");
        return;
    }
    double theta = 0;
    if (a == 0 && b == 0) {
        theta = 0;
    } else {
        const EllipseSpeed speed{a * a, b * b};
        std::array<double, kSteps + 1> cumulative;
        quarterTable(speed, cumulative);
        const double quarter = cumulative[kSteps];
        const double s = u * 4 * quarter;
        int q = static_cast<int>(s / quarter);
        if (q > 3) {
            q = 3;
        }
        const double r = s - q * quarter;
        // The speed is symmetric about π/2 and has period π: odd quarters
        // are the first quarter run backwards.
        const double local = (q % 2 == 0) ? quarterAngle(speed, cumulative, r)
                                          : kHalfPi - quarterAngle(speed, cumulative, quarter - r);
        theta = q * kHalfPi + local;
    }
    x = cx - a * std::cos(theta);
    y = cy + b * std::sin(theta);
}

double KWEvaluator::findLengthOfSineWave(double amplitude, double frequency, double phase, double damping, double ex,
                                         double ey) const
{
    const Wave wave = makeWave(amplitude, frequency, phase, damping, ex, ey);
    std::array<double, kSteps + 1> cumulative;
    waveTable(wave, cumulative);
    return cumulative[kSteps];
}

void KWEvaluator::findPointOnSineWave(double u, double amplitude, double frequency, double phase, double damping,
                                      double ex, double ey, int /*frames*/, double& along, double& across) const
{
    if (!(u > 0)) {
        u = 0;
    } else if (u > 1) {
        u = 1;
    }
    const Wave wave = makeWave(amplitude, frequency, phase, damping, ex, ey);
    if (!(wave.axis > 0)) {
        along = u;
        across = wave.displacement(u);
        return;
    }
    std::array<double, kSteps + 1> cumulative;
    waveTable(wave, cumulative);
    const double total = cumulative[kSteps];
    const double s = u * total;
    double v;
    if (u >= 1) {
        v = 1;
    } else {
        const auto it = std::upper_bound(cumulative.begin(), cumulative.end(), s);
        const int i = std::clamp(static_cast<int>(it - cumulative.begin()) - 1, 0, kSteps - 1);
        const double h = 1.0 / kSteps;
        const double segment = cumulative[i + 1] - cumulative[i];
        v = i * h + (segment > 0 ? h * (s - cumulative[i]) / segment : 0);
        // One Newton step on the arc length within the step (the speed is
        // at least the axis length, never 0 here).
        auto speed = [&wave](double w) { return wave.speed(w); };
        const double f = gauss2(speed, i * h, v) - (s - cumulative[i]);
        const double next = v - f / wave.speed(v);
        if (next >= i * h && next <= (i + 1) * h) {
            v = next;
        }
    }
    along = v;
    across = wave.displacement(v);
}
