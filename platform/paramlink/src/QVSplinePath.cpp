#include <paramlink/QVSplinePath.h>

#include <paramlink/QVCurveData.h>

#include "detail/QVCurveEvaluate.h"

#include <algorithm>
#include <cmath>

// Names of their own: the library is built in unity batches.
namespace qv_spline_path {

// A piece is split into at least this many steps before refining.
constexpr int kBezierSteps = 8;
constexpr int kChordSteps = 16;
// Halving stops when the halves agree with the whole to this share.
constexpr double kTolerance = 1e-10;
// Chord steps are halved also while their halves differ in length by more
// than this share (the step's speed is not even enough to interpolate in).
constexpr double kChordEvenness = 5e-4;
constexpr int kMaxBezierDepth = 20;
constexpr int kMaxChordDepth = 12;

// 5-point Gauss–Legendre nodes and weights on [−1, 1].
constexpr double kNodes[5] = {0.0, -0.5384693101056831, 0.5384693101056831, -0.9061798459386640,
                              0.9061798459386640};
constexpr double kWeights[5] = {0.5688888888888889, 0.4786286704993665, 0.4786286704993665, 0.2369268850561891,
                                0.2369268850561891};

double cubic(const double* v, double s)
{
    const double r = 1 - s;
    return r * r * r * v[0] + 3 * r * r * s * v[1] + 3 * r * s * s * v[2] + s * s * s * v[3];
}

double cubicDerivative(const double* v, double s)
{
    const double r = 1 - s;
    return 3 * (r * r * (v[1] - v[0]) + 2 * r * s * (v[2] - v[1]) + s * s * (v[3] - v[2]));
}

// The s in [0, 1] where the time polynomial (0, x1, x2, 1) reaches u: Newton,
// bisection when Newton leaves the interval (as the curves solve it).
double solveTime(double x1, double x2, double u)
{
    const double x[4] = {0, x1, x2, 1};
    double s = u;
    for (int i = 0; i < 8; ++i) {
        const double f = cubic(x, s) - u;
        if (std::fabs(f) < 1e-12)
            return s;
        const double d = cubicDerivative(x, s);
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
        const double f = cubic(x, s) - u;
        if (std::fabs(f) < 1e-12)
            break;
        (f < 0 ? lo : hi) = s;
        s = 0.5 * (lo + hi);
    }
    return s;
}

// One coordinate over a piece: a cubic Bézier in (normalised time, value).
struct Segment {
    bool usable = false;   // false: no Bézier form for this piece
    bool constant = false; // a flat coordinate fits any time polynomial
    double x1 = 1.0 / 3, x2 = 2.0 / 3;
    double v[4] = {0, 0, 0, 0};
};

Segment flat(double value)
{
    Segment s;
    s.usable = true;
    s.constant = true;
    s.v[0] = s.v[1] = s.v[2] = s.v[3] = value;
    return s;
}

// The Bézier form of curve d over [pa, pb], a stretch between neighbouring
// key parameters of the path.
Segment segmentOf(const QVCurveData* d, double pa, double pb)
{
    if (!d)
        return flat(0);
    const std::size_t n = d->seconds.size();
    if (n == 0)
        return flat(d->clampValue(d->defaultValue));
    if (n == 1)
        return flat(d->values[0]);
    if (pb <= d->seconds.front())
        return d->extrapolation[0] == kQVExtrapolationHold ? flat(d->values.front()) : Segment{};
    if (pa >= d->seconds.back())
        return d->extrapolation[1] == kQVExtrapolationHold ? flat(d->values.back()) : Segment{};
    // The segment holding the stretch: the last key at or before pa.
    const std::size_t j =
        std::size_t(std::upper_bound(d->seconds.begin(), d->seconds.end(), pa) - d->seconds.begin()) - 1;
    if (j + 1 >= n)
        return Segment{};
    const std::uint8_t code =
        d->segmentCode != QVCurveData::kMixedCodes ? d->segmentCode : d->codes[j];
    const double a = d->values[j], b = d->values[j + 1];
    if (code == kQVInterpolationConstant)
        return flat(a);
    if (d->seconds[j] != pa || d->seconds[j + 1] != pb)
        return Segment{}; // the stretch is part of a longer segment
    const double dt = pb - pa;
    Segment s;
    s.usable = true;
    switch (code) {
    case kQVInterpolationLinear:
        s.v[0] = a;
        s.v[1] = a + (b - a) / 3;
        s.v[2] = a + 2 * (b - a) / 3;
        s.v[3] = b;
        break;
    case kQVInterpolationEaseIn:
        s.v[0] = a;
        s.v[1] = a;
        s.v[2] = a + (b - a) / 3;
        s.v[3] = b;
        break;
    case kQVInterpolationBezier: {
        const double* c = d->coefficients[j].c;
        s.x1 = c[0];
        s.x2 = c[2];
        s.v[0] = a;
        s.v[1] = c[1];
        s.v[2] = c[3];
        s.v[3] = b;
        break;
    }
    case kQVInterpolationBSpline: {
        const double* c = d->coefficients[j].c;
        s.v[0] = a;
        s.v[1] = a + c[0] * dt / 3;
        s.v[2] = b - c[1] * dt / 3;
        s.v[3] = b;
        break;
    }
    case kQVInterpolationLegacyBSpline: {
        const double* c = d->coefficients[j].c;
        s.v[0] = (c[0] + 4 * a + b) / 6;
        s.v[1] = (4 * a + 2 * b) / 6;
        s.v[2] = (2 * a + 4 * b) / 6;
        s.v[3] = (a + 4 * b + c[1]) / 6;
        break;
    }
    default:
        return Segment{}; // ease out: no polynomial form
    }
    return s;
}

} // namespace qv_spline_path

using namespace qv_spline_path;

// A stretch of the path between neighbouring key parameters, measured over
// its own variable w in [0, 1]: p = p0 + (p1 − p0) · X(w) with the time
// polynomial X = (0, x1, x2, 1). Bézier pieces: w is the Bézier parameter
// of the spatial Bézier v. Chord pieces: X is the smooth step 3w² − 2w³,
// which keeps the speed finite where a coordinate's key has a vertical
// tangent (time component 0).
struct QVSplinePath::Piece {
    double p0 = 0, p1 = 0;
    bool bezier = false;
    double x1 = 0, x2 = 1;
    double v[3][4] = {};
    std::size_t firstRow = 0;
};

struct QVSplinePath::Row {
    std::uint32_t piece;
    double w0, w1;
    double length0;
};

QVSplinePath::QVSplinePath(std::shared_ptr<const QVCurveData> x, std::shared_ptr<const QVCurveData> y,
                           std::shared_ptr<const QVCurveData> z)
    : _x(std::move(x)), _y(std::move(y)), _z(std::move(z))
{
    measure();
}

QVSplinePath::~QVSplinePath() = default;

std::size_t QVSplinePath::getTableSize() const { return _rows.size(); }

double QVSplinePath::coordinate(int axis, double p) const
{
    const QVCurveData* d = axis == 0 ? _x.get() : (axis == 1 ? _y.get() : _z.get());
    return d ? qv_detail::evaluateCurve(*d, p) : 0.0;
}

void QVSplinePath::getPoint(double p, double& x, double& y, double& z) const
{
    x = coordinate(0, p);
    y = coordinate(1, p);
    z = coordinate(2, p);
}

double QVSplinePath::chord(double p0, double p1) const
{
    double a[3], b[3];
    getPoint(p0, a[0], a[1], a[2]);
    getPoint(p1, b[0], b[1], b[2]);
    const double dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

double QVSplinePath::pieceParameter(const Piece& piece, double w) const
{
    const double x[4] = {0, piece.x1, piece.x2, 1};
    return piece.p0 + (piece.p1 - piece.p0) * cubic(x, w);
}

double QVSplinePath::speed(const Piece& piece, double s) const
{
    const double dx = cubicDerivative(piece.v[0], s);
    const double dy = cubicDerivative(piece.v[1], s);
    const double dz = cubicDerivative(piece.v[2], s);
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

double QVSplinePath::pieceLength(const Piece& piece, double s0, double s1) const
{
    const double half = 0.5 * (s1 - s0);
    const double mid = 0.5 * (s0 + s1);
    double sum = 0;
    for (int i = 0; i < 5; ++i)
        sum += kWeights[i] * speed(piece, mid + half * kNodes[i]);
    return sum * half;
}

void QVSplinePath::measure()
{
    if (!_x || _x->seconds.size() < 2)
        return;
    _start = _x->seconds.front();
    _end = _x->seconds.back();
    if (!(_end > _start) || !std::isfinite(_end - _start))
        return;

    // Every key parameter of the three curves inside the range.
    std::vector<double> breaks{_start, _end};
    for (const QVCurveData* d : {_x.get(), _y.get(), _z.get()})
        if (d)
            for (double t : d->seconds)
                if (t > _start && t < _end)
                    breaks.push_back(t);
    std::sort(breaks.begin(), breaks.end());
    breaks.erase(std::unique(breaks.begin(), breaks.end()), breaks.end());

    for (std::size_t i = 0; i + 1 < breaks.size(); ++i) {
        Piece piece;
        piece.p0 = breaks[i];
        piece.p1 = breaks[i + 1];
        const Segment s[3] = {segmentOf(_x.get(), piece.p0, piece.p1), segmentOf(_y.get(), piece.p0, piece.p1),
                              segmentOf(_z.get(), piece.p0, piece.p1)};
        bool bezier = s[0].usable && s[1].usable && s[2].usable;
        // The time polynomial the non-flat coordinates share.
        const Segment* shape = nullptr;
        for (const Segment& c : s) {
            if (!bezier || c.constant)
                continue;
            if (!shape)
                shape = &c;
            else if (c.x1 != shape->x1 || c.x2 != shape->x2)
                bezier = false;
        }
        piece.bezier = bezier;
        if (bezier) {
            piece.x1 = shape ? shape->x1 : 1.0 / 3;
            piece.x2 = shape ? shape->x2 : 2.0 / 3;
            for (int a = 0; a < 3; ++a)
                std::copy(std::begin(s[a].v), std::end(s[a].v), piece.v[a]);
        } else {
            piece.x1 = 0;
            piece.x2 = 1;
        }
        piece.firstRow = _rows.size();
        _pieces.push_back(piece);
        const std::size_t index = _pieces.size() - 1;
        if (bezier) {
            for (int k = 0; k < kBezierSteps; ++k) {
                const double w0 = double(k) / kBezierSteps, w1 = double(k + 1) / kBezierSteps;
                measureBezierPiece(index, w0, w1, pieceLength(_pieces[index], w0, w1), 0);
            }
        } else {
            for (int k = 0; k < kChordSteps; ++k) {
                const double w0 = double(k) / kChordSteps, w1 = double(k + 1) / kChordSteps;
                measureChordPiece(index, w0, w1, chord(pieceParameter(piece, w0), pieceParameter(piece, w1)), 0);
            }
        }
    }
}

void QVSplinePath::measureBezierPiece(std::size_t index, double s0, double s1, double whole, int depth)
{
    const Piece& piece = _pieces[index];
    const double mid = 0.5 * (s0 + s1);
    const double left = pieceLength(piece, s0, mid);
    const double right = pieceLength(piece, mid, s1);
    const double halves = left + right;
    if (depth >= kMaxBezierDepth || std::fabs(halves - whole) <= kTolerance * std::max(halves, 1e-300)) {
        _rows.push_back({std::uint32_t(index), s0, s1, _length});
        _length += halves;
        return;
    }
    measureBezierPiece(index, s0, mid, left, depth + 1);
    measureBezierPiece(index, mid, s1, right, depth + 1);
}

void QVSplinePath::measureChordPiece(std::size_t index, double w0, double w1, double whole, int depth)
{
    const Piece& piece = _pieces[index];
    const double mid = 0.5 * (w0 + w1);
    const double pa = pieceParameter(piece, w0), pm = pieceParameter(piece, mid), pb = pieceParameter(piece, w1);
    const double left = chord(pa, pm);
    const double right = chord(pm, pb);
    const double halves = left + right;
    const bool agrees = std::fabs(halves - whole) <= kTolerance * std::max(halves, 1e-300);
    const bool even = std::fabs(left - right) <= kChordEvenness * halves;
    if (depth >= kMaxChordDepth || (agrees && even) || !(halves > 0)) {
        _rows.push_back({std::uint32_t(index), w0, w1, _length});
        // Richardson's step: chords fall short of the arc by a share that
        // shrinks with the square of the step.
        _length += halves + (halves - whole) / 3;
        return;
    }
    measureChordPiece(index, w0, mid, left, depth + 1);
    measureChordPiece(index, mid, w1, right, depth + 1);
}

double QVSplinePath::getParameterAtLength(double distance) const
{
    const Piece* piece = nullptr;
    double w = 0;
    return locate(distance, piece, w);
}

double QVSplinePath::locate(double distance, const Piece*& found, double& w) const
{
    found = nullptr;
    w = 0;
    if (_rows.empty() || !(distance > 0)) {
        if (!_rows.empty())
            found = &_pieces[_rows.front().piece], w = _rows.front().w0;
        return _start;
    }
    if (distance >= _length) {
        found = &_pieces[_rows.back().piece], w = _rows.back().w1;
        return _end;
    }
    const auto it = std::upper_bound(_rows.begin(), _rows.end(), distance,
                                     [](double d, const Row& r) { return d < r.length0; });
    const Row& row = *(it - 1);
    const double rowEnd = it == _rows.end() ? _length : it->length0;
    const double rowLength = rowEnd - row.length0;
    const double target = distance - row.length0;
    const Piece& piece = _pieces[row.piece];
    found = &piece;
    if (!(rowLength > 0)) {
        w = row.w0;
        return pieceParameter(piece, row.w0);
    }
    w = row.w0 + (row.w1 - row.w0) * (target / rowLength);
    if (piece.bezier) {
        // Newton on the arc length from the row's start, kept inside the row.
        double lo = row.w0, hi = row.w1;
        for (int i = 0; i < 12; ++i) {
            const double f = pieceLength(piece, row.w0, w) - target;
            if (std::fabs(f) <= 1e-12 * std::max(1.0, _length))
                break;
            (f < 0 ? lo : hi) = w;
            const double d = speed(piece, w);
            double next = d > 0 ? w - f / d : 0.5 * (lo + hi);
            if (!(next > lo && next < hi))
                next = 0.5 * (lo + hi);
            w = next;
        }
    }
    return pieceParameter(piece, w);
}

bool QVSplinePath::getPointAtLength(double distance, double& parameter, double point[3], double direction[3]) const
{
    const Piece* piece = nullptr;
    double w = 0;
    parameter = locate(distance, piece, w);
    direction[0] = direction[1] = direction[2] = 0;
    if (!piece || !piece->bezier) {
        getPoint(parameter, point[0], point[1], point[2]);
        return false;
    }
    // Within a spatial Bézier piece the point and its direction come from
    // the piece's own polynomials, at the Bézier parameter already found.
    // At the ends the curves' own values (the end keys), inside the piece's.
    const bool inside = distance > 0 && distance < _length;
    if (!inside)
        getPoint(parameter, point[0], point[1], point[2]);
    for (int axis = 0; axis < 3; ++axis) {
        if (inside)
            point[axis] = cubic(piece->v[axis], w);
        direction[axis] = cubicDerivative(piece->v[axis], w);
    }
    return direction[0] != 0 || direction[1] != 0 || direction[2] != 0;
}

double QVSplinePath::getLengthAtParameter(double p) const
{
    if (_pieces.empty() || !(p > _start))
        return 0;
    if (p >= _end)
        return _length;
    const auto pit = std::upper_bound(_pieces.begin(), _pieces.end(), p,
                                      [](double q, const Piece& piece) { return q < piece.p0; });
    const std::size_t index = std::size_t(pit - _pieces.begin()) - 1;
    const Piece& piece = _pieces[index];
    const double u = std::clamp((p - piece.p0) / (piece.p1 - piece.p0), 0.0, 1.0);
    const double w = solveTime(piece.x1, piece.x2, u);
    const std::size_t lastRow = index + 1 < _pieces.size() ? _pieces[index + 1].firstRow : _rows.size();
    const auto rit = std::upper_bound(_rows.begin() + std::ptrdiff_t(piece.firstRow),
                                      _rows.begin() + std::ptrdiff_t(lastRow), w,
                                      [](double q, const Row& r) { return q < r.w0; });
    const Row& row = *(rit - 1);
    if (piece.bezier)
        return row.length0 + pieceLength(piece, row.w0, w);
    const double rowEnd = std::size_t(rit - _rows.begin()) < _rows.size() ? rit->length0 : _length;
    return row.length0 + (rowEnd - row.length0) * ((w - row.w0) / (row.w1 - row.w0));
}
