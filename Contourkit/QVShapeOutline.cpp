// Outline polygons: the bands of quads that draw a shape's stroke, the
// anti-aliasing border of its fill and its soft edge, with the wedges that
// fill the outside of each turn.
//
// Points are homogeneous. A band is built from samples P = M·(x·a, y, 0, 1)
// (a the pixel aspect ratio, M the segment matrix) and stores them with x
// divided back by a; an offset v added to a stored point is scaled by the
// point's |w| and divided by a (and by the initial scale pair S of soft
// edges). The projected difference of two points A and B is
// (B.x·A.w − A.x·B.w, B.y·A.w − A.y·B.w) / |A.w·B.w|.
#include <Contourkit/QVShape.h>
#include <Contourkit/QVChannelShape.h>
#include <Contourkit/QVShapeEdgePolygon.h>
#include <Contourkit/QVShapeVertexArrayData.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

using Matrix = KWMatrix44Tmpl<double>;
using V4 = KWVector4<double>;

constexpr double kOutlineEps = 0.0000001;
constexpr double kTenDegrees = 0.17453292519943295;
// The smallest angle step of a rounded joint or cap, so that a huge width
// (a file may hold one) never asks for millions of pieces.
constexpr double kMinAngleStep = std::numbers::pi / 1024.0;
// How many quads next to a plain end carry its end fringe.
constexpr std::size_t kEndFringeQuads = 40;

struct D2 {
    double x = 0, y = 0;
    double length() const { return std::sqrt(x * x + y * y); }
};

D2 projectedDifference(const V4& a, const V4& b)
{
    const double d = std::fabs(a.w * b.w);
    return {(b.x * a.w - a.x * b.w) / d, (b.y * a.w - a.y * b.w) / d};
}

// The band's geometry: aspect ratio, the scale pair and the offsets.
struct Frame {
    double a = 1, sx = 1, sy = 1;

    V4 offset(const V4& p, double vx, double vy) const
    {
        const double w = std::fabs(p.w);
        return V4(p.x + w * vx / a / sx, p.y + w * vy / sy, p.z, p.w);
    }
    // D between two stored points in the band's metric (x back times a).
    D2 diff(const V4& p, const V4& q) const
    {
        D2 d = projectedDifference(p, q);
        d.x *= a;
        return d;
    }
};

QVShapeEdgePolygon quad(const V4& p0, const V4& p1, const V4& p2, const V4& p3, bool negative)
{
    QVShapeEdgePolygon q;
    q.p0 = p0;
    q.p1 = p1;
    q.p2 = p2;
    q.p3 = p3;
    q.connected = true;
    q.negativeSide = negative;
    return q;
}

// The intersection of the lines through p with direction d and through q
// with direction e, in projected coordinates; false when they are parallel.
bool lineIntersection(const D2& p, const D2& d, const D2& q, const D2& e, D2& out)
{
    const double den = d.x * e.y - d.y * e.x;
    if (std::fabs(den) < 1e-12 || !std::isfinite(den))
        return false;
    const double t = ((q.x - p.x) * e.y - (q.y - p.y) * e.x) / den;
    out = {p.x + t * d.x, p.y + t * d.y};
    return std::isfinite(out.x) && std::isfinite(out.y);
}

D2 projected(const V4& p) { return {p.x / p.w, p.y / p.w}; }

V4 unprojected(const D2& p, const V4& like) { return V4(p.x * like.w, p.y * like.w, like.z, like.w); }

// Repeated samples (coincident vertices, a rectangle walk's closing
// sample) would give zero-length segments, whose normals are not finite
// and leave a notch at the joints beside them: keep only samples more
// than 1e-7 from the previous kept one, and on a closed band drop a last
// sample equal to the first.
void dropRepeatedOutlineSamples(std::vector<double>& xs, std::vector<double>& ys, std::vector<double>& ps,
                                bool closed)
{
    std::vector<double> kx, ky, kp;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        if (!kx.empty() && std::fabs(xs[i] - kx.back()) <= kOutlineEps && std::fabs(ys[i] - ky.back()) <= kOutlineEps)
            continue;
        kx.push_back(xs[i]);
        ky.push_back(ys[i]);
        kp.push_back(i < ps.size() ? ps[i] : 0.0);
    }
    if (closed && kx.size() > 1 && std::fabs(kx.back() - kx.front()) <= kOutlineEps &&
        std::fabs(ky.back() - ky.front()) <= kOutlineEps) {
        kx.pop_back();
        ky.pop_back();
        kp.pop_back();
    }
    xs.swap(kx);
    ys.swap(ky);
    ps.swap(kp);
}

// The fringe of an outlined stroke, in output space, added after each
// sample's quads: the quads from `from` on are mapped by C and, on a closed
// antialiased band, each gets a fringe quad outside it (joined to the one
// before where the quads connect; the last sample closes the ring).
struct OutlineFringe {
    std::vector<QVShapeEdgePolygon>& out;
    QVShapeRenderParams* params;
    const Matrix& C;
    const double& fringe;
    std::size_t fringeStart;
    bool outlineStroke;
    bool closed;
    bool negative;
    bool mapped = false;

    void add(std::size_t from, bool last)
    {
        if (!outlineStroke)
            return;
        mapped = true;
        for (std::size_t k = from; k < out.size(); ++k)
            out[k].transformPoints(C);
        if (!(closed && params->antialias))
            return;
        std::vector<QVShapeEdgePolygon>& fr = params->antialiasFringePolygons;
        for (std::size_t k = from; k < out.size(); ++k) {
            const QVShapeEdgePolygon& q = out[k];
            const D2 d = projectedDifference(q.p3, q.p2);
            const double L = d.length();
            if (L < kOutlineEps || !std::isfinite(L))
                continue;
            const double g = q.checkWindingOrder() ? 1.0 : -1.0;
            const double vx = g * fringe / L * -d.y, vy = g * fringe / L * d.x;
            auto off = [](const V4& p, double x, double y) {
                const double w = std::fabs(p.w);
                return V4(p.x + w * x, p.y + w * y, p.z, p.w);
            };
            QVShapeEdgePolygon F = quad(q.p3, q.p2, off(q.p2, vx, vy), off(q.p3, vx, vy), q.negativeSide);
            if (k != 0 && q.connected && fr.size() > fringeStart)
                fr.push_back(quad(q.p3, q.p3, F.p3, fr.back().p2, q.negativeSide));
            fr.push_back(F);
        }
        if (last && fr.size() > fringeStart + 1) {
            const QVShapeEdgePolygon G = fr[fringeStart];
            const QVShapeEdgePolygon F = fr.back();
            fr.push_back(quad(F.p1, G.p0, G.p3, F.p2, negative));
        }
    }
};

} // namespace

void QVShape::strokeWidths(double e, double& inner, double& fringe)
{
    if (e <= 4.0) {
        fringe = 0.25 * e + 1.0;
        inner = 0.4375 * e + 0.25;
    } else {
        fringe = 2.0;
        inner = e - 2.0;
    }
}

void QVShape::transformOutlinePolygonList(std::vector<QVShapeEdgePolygon>& list, std::size_t first,
                                          const Matrix& matrix)
{
    for (std::size_t i = first; i < list.size(); ++i)
        list[i].transformPoints(matrix);
}

void QVShape::subdivideTriangle(double w, unsigned jointType, const QVShapeRenderState&, QVShapeRenderParams* params,
                                std::vector<QVShapeEdgePolygon>& out, QVShapeEdgePolygon& wedge,
                                QVShapeEdgePolygon& previous, QVShapeEdgePolygon& next, Matrix& matrix,
                                bool sidePositive, bool prepend, bool isStroke)
{
    if (!wedge.isValid())
        return;
    const double a = getPixelAspectRatio();
    double s = isStroke ? 4.0 / w : kTenDegrees;
    if (!(s <= kTenDegrees))
        s = kTenDegrees;
    s = std::max(s, kMinAngleStep);
    Frame f;
    f.a = a;
    if (params->drawOutline == 0 && std::fabs(params->softEdgeRadius) >= kOutlineEps) {
        f.sx = initialScale(false);
        f.sy = initialScale(true);
    }
    const V4& P = wedge.p0;
    const V4& A = wedge.p3;
    const V4& B = wedge.p2;
    auto metric = [&](const V4& q) {
        D2 d = projectedDifference(P, q);
        d.x *= a * f.sx;
        d.y *= f.sy;
        if (std::fabs(d.x) < kOutlineEps)
            d.x = 0;
        if (std::fabs(d.y) < kOutlineEps)
            d.y = 0;
        return d;
    };
    const D2 u = metric(A), v = metric(B);
    if (w == 0 || u.length() == 0 || v.length() == 0)
        return;
    double phi0 = std::acos(u.x / u.length());
    if (u.y < 0)
        phi0 = -phi0;
    const double cosTheta = std::clamp((u.x * v.x + u.y * v.y) / (u.length() * v.length()), -1.0, 1.0);
    const double theta = std::acos(cosTheta);
    if (!std::isfinite(phi0) || !std::isfinite(theta) || std::fabs(theta) < kOutlineEps)
        return;

    std::vector<QVShapeEdgePolygon> pieces;
    auto emit = [&](const QVShapeEdgePolygon& q) {
        QVShapeEdgePolygon piece = q;
        piece.connected = true;
        piece.negativeSide = wedge.negativeSide;
        pieces.push_back(piece);
    };
    auto finish = [&] {
        if (prepend)
            out.insert(out.begin(), pieces.begin(), pieces.end());
        else
            out.insert(out.end(), pieces.begin(), pieces.end());
    };

    const double c = u.x * v.y - u.y * v.x;
    const bool inner = std::fabs(c) >= kOutlineEps && ((!sidePositive && c < 0) || (sidePositive && c > 0));
    if (jointType != 0 && jointType != 2 && inner) {
        if (theta > s && !out.empty()) {
            out.back().sharpInnerTurn = true;
            wedge.sharpInnerTurn = true;
        }
        emit(wedge);
        finish();
        return;
    }
    const double phi1 = sidePositive ? phi0 - theta : phi0 + theta;
    const double delta = phi1 - phi0;
    auto arcPoint = [&](double phi) { return f.offset(P, w * std::cos(phi), w * std::sin(phi)); };

    auto bevel = [&] {
        if (inner) {
            emit(wedge);
            return;
        }
        const V4 R = arcPoint(phi0 + delta / 2);
        const D2 pa = projected(A), pb = projected(B), pr = projected(R);
        const D2 chord{pb.x - pa.x, pb.y - pa.y};
        const D2 pe = {projected(previous.p2).x - projected(previous.p3).x,
                       projected(previous.p2).y - projected(previous.p3).y};
        const D2 ne = {projected(next.p2).x - projected(next.p3).x, projected(next.p2).y - projected(next.p3).y};
        D2 x1, x2;
        if (!lineIntersection(pr, chord, pa, pe, x1) || !lineIntersection(pr, chord, pb, ne, x2)) {
            emit(wedge);
            return;
        }
        const V4 X1 = unprojected(x1, P), X2 = unprojected(x2, P);
        emit(quad(P, P, X1, A, false));
        emit(quad(P, P, R, X1, false));
        emit(quad(P, P, X2, R, false));
        emit(quad(P, P, B, X2, false));
    };

    if (jointType == 2 || (jointType == 0 && std::fabs(delta) <= s)) {
        bevel();
        finish();
        return;
    }
    if (jointType == 0) {
        const D2 pa = projected(A), pb = projected(B);
        const D2 pe = {projected(previous.p2).x - projected(previous.p3).x,
                       projected(previous.p2).y - projected(previous.p3).y};
        const D2 ne = {projected(next.p2).x - projected(next.p3).x, projected(next.p2).y - projected(next.p3).y};
        D2 x;
        if (lineIntersection(pa, pe, pb, ne, x)) {
            const V4 X = unprojected(x, P);
            emit(quad(P, P, X, A, false));
            emit(quad(P, P, B, X, false));
        } else {
            bevel();
        }
        finish();
        return;
    }
    // Rounded.
    if (std::fabs(delta) <= s) {
        emit(wedge);
        finish();
        return;
    }
    const double step = delta > 0 ? s : -s;
    auto mappedChord = [&](const V4& p, const V4& q) {
        const V4 mp = matrix.transform(p), mq = matrix.transform(q);
        if (std::fabs(mp.w * mq.w) < kOutlineEps)
            return 1e300;
        return projectedDifference(mp, mq).length();
    };
    std::vector<QVShapeEdgePolygon> fan;
    fan.reserve(20);
    V4 prev = A;
    for (double phi = phi0 + step;; phi += step) {
        const bool passed = delta > 0 ? phi > phi1 + kOutlineEps : phi < phi1 - kOutlineEps;
        if (passed)
            break;
        const V4 point = arcPoint(phi);
        QVShapeEdgePolygon t = quad(P, P, point, prev, wedge.negativeSide);
        if (!fan.empty() && mappedChord(fan.back().p3, point) < 1.0) {
            fan.back().p2 = point; // a chord under one pixel extends the pending piece
        } else if (t.isValid()) {
            fan.push_back(t);
        }
        prev = fan.empty() ? prev : fan.back().p2;
    }
    if (fan.empty())
        fan.push_back(quad(P, P, B, A, wedge.negativeSide));
    fan.back().p2 = B;
    if (!fan.back().isValid())
        fan.pop_back();
    if (!fan.empty() && !fan.front().isValid())
        fan.erase(fan.begin());
    for (const QVShapeEdgePolygon& q : fan)
        emit(q);
    finish();
}

void QVShape::computeOutlinePolygons(std::vector<QVShapeEdgePolygon>& out, const QVShapeContour* contour,
                                     const QVShapeRenderState& state, QVShapeRenderParams* params, Matrix& matrix,
                                     unsigned jointType, double width, bool buildLocal, bool clearFirst, int side,
                                     bool isStroke)
{
    const std::int32_t interpolation = getInterpolation();
    // The samples; an open filled band runs around the implied closing.
    std::vector<double> xs = contour->xs, ys = contour->ys, ps = contour->params;
    // A stroke drawn in part takes the drawn samples and is built as an open
    // band (no closing segment, no closed-loop fringe).
    const bool writeOn = isStroke && isWriteOnEffectEnabled(params);
    if (writeOn) {
        std::vector<double>*wx = nullptr, *wy = nullptr, *wp = nullptr;
        getWriteOnEffect(state, *params, &matrix, nullptr, nullptr, &wx, &wy, &wp);
        if (params->strokeIn >= params->strokeOut || std::fabs(params->strokeIn - params->strokeOut) < kOutlineEps ||
            !wx) {
            xs.clear();
            ys.clear();
            ps.clear();
        } else {
            xs = *wx;
            ys = *wy;
            ps = *wp;
        }
    }
    const bool closed = params->closed != 0 && !writeOn;
    if (params->fillEnabled != 0 && !closed && !isStroke && !xs.empty()) {
        const std::size_t extra = xs.size() > 2 ? 3 : 2;
        for (std::size_t k = 0; k < extra; ++k) {
            const std::size_t i = k % contour->xs.size();
            xs.push_back(contour->xs[i]);
            ys.push_back(contour->ys[i]);
            ps.push_back(contour->params.empty() ? 0.0 : contour->params[i % contour->params.size()]);
        }
    }
    dropRepeatedOutlineSamples(xs, ys, ps, closed);
    const std::size_t n = xs.size();

    // The widths.
    double fringe = 0.0;
    if (isStroke) {
        strokeWidths(width, width, fringe);
    } else if (width >= 0 && width < 2) {
        width = (params->drawOutline != 0 && params->strokeWidth < 2 && params->shapeType == 0) ? 1.0 : 2.0;
    } else if (width < 0 && width > -2) {
        width = (params->drawOutline != 0 && params->strokeWidth < 2 && params->shapeType == 0) ? -1.0 : -2.0;
    }
    // The scale pair and the matrices.
    Frame f;
    if (params->drawOutline == 0 && std::fabs(params->softEdgeRadius) >= kOutlineEps) {
        f.sx = initialScale(false);
        f.sy = initialScale(true);
    }
    Matrix M, C;
    const bool outlineStroke = isStroke && params->drawOutline != 0;
    if (outlineStroke) {
        f.a = getPixelAspectRatio();
        C = matrix;
        if (params->transformStroke) {
            // The shape's own shear (angles) and scale, as it samples under.
            Matrix K;
            scaleShearMatrix(*params, false, K);
            Matrix inverse;
            if (inverse.invert(K, 0.0)) {
                M = K;
                C = matrix * inverse;
            }
        }
    } else if (buildLocal) {
        f.a = getPixelAspectRatio();
        C = matrix;
    } else {
        f.a = 1.0;
        M = matrix;
    }
    // The output lists.
    const std::size_t firstOut = clearFirst ? 0 : out.size();
    if (clearFirst) {
        out.clear();
        if (isStroke)
            params->antialiasFringePolygons.clear();
    }
    const std::size_t fringeStart = params->antialiasFringePolygons.size();
    // An inward soft edge builds on the other side.
    if (width < 0 && params->drawOutline == 0) {
        width = -width;
        side = -side;
    }
    // An inward soft edge of an outlined shape fades in from the outline.
    if (width < 0) {
        computeInsideFeatheringPolygons(out, contour, state, params, M, -width);
        if (buildLocal && !outlineStroke && closed)
            transformOutlinePolygonList(out, firstOut, C);
        return;
    }
    if (n == 0)
        return;
    const bool negative = side < 0;
    const bool sidePositive = side > 0;
    out.reserve(out.size() + 2 * n + (n > 2 ? n - 2 : 0));

    // The joint type of a sample: rounded where the curve is smooth.
    auto jointAt = [&](std::size_t i) -> unsigned {
        if (interpolation == kBSpline)
            return 1;
        if (jointType == 1 || interpolation != 1)
            return jointType;
        const double p = i < ps.size() ? ps[i] : 0.0;
        const double r = std::floor(p + 0.5 + kOutlineEps);
        if (std::fabs(p - r) > kOutlineEps)
            return 1;
        const std::size_t count = _curve->getNumberOfVertices();
        const std::size_t vertex = static_cast<std::size_t>(std::max(0.0, r)) % std::max<std::size_t>(count, 1);
        if (!_curve->isVertexFlattened(vertex, state.time))
            return 1;
        if (!closed && (vertex == 0 || vertex + 1 >= count))
            return 1;
        return jointType;
    };
    auto point = [&](std::size_t i) {
        const V4 q = M.transform(V4(xs[i] * f.a, ys[i], 0.0, 1.0));
        return V4(q.x / f.a, q.y, q.z, q.w);
    };
    auto normal = [&](const V4& A, const V4& B) {
        const D2 d = f.diff(A, B);
        const double L = d.length();
        return D2{side * width / L * -d.y, side * width / L * d.x};
    };
    auto plus = [&](const V4& p, const D2& v) { return f.offset(p, v.x, v.y); };

    // The stroke's fringe, in output space, after each sample's quads.
    OutlineFringe outlineFringe{out, params, C, fringe, fringeStart, outlineStroke, closed, negative};

    if (!closed) {
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t before = out.size();
            const V4 Pi = point(i);
            if (i > 0) {
                const V4 Pp = point(i - 1);
                const D2 nrm = normal(Pp, Pi);
                const V4 p3 = i > 1 && !out.empty() ? out.back().p2 : plus(Pp, nrm);
                out.push_back(quad(Pp, Pi, plus(Pi, nrm), p3, negative));
                if (i + 1 < n) {
                    const V4 Pn = point(i + 1);
                    const D2 nout = normal(Pi, Pn);
                    QVShapeEdgePolygon wedge = quad(Pi, Pi, plus(Pi, nout), plus(Pi, nrm), negative);
                    QVShapeEdgePolygon nextQuad = quad(Pi, Pn, plus(Pn, nout), plus(Pi, nout), negative);
                    QVShapeEdgePolygon prevQuad = out.back();
                    subdivideTriangle(width, jointAt(i), state, params, out, wedge, prevQuad, nextQuad, C,
                                      sidePositive, false, isStroke);
                }
            }
            outlineFringe.add(before, i + 1 == n);
        }
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t before = out.size();
            const std::size_t prev = i == 0 ? n - 1 : i - 1, next = (i + 1) % n;
            const V4 Pp = point(prev), Pi = point(i), Pn = point(next);
            const D2 nin = normal(Pp, Pi), nout = normal(Pi, Pn);
            out.push_back(quad(Pp, Pi, plus(Pi, nin), plus(Pp, nin), negative));
            QVShapeEdgePolygon wedge = quad(Pi, Pi, plus(Pi, nout), plus(Pi, nin), negative);
            QVShapeEdgePolygon prevQuad = out.back();
            QVShapeEdgePolygon nextQuad = quad(Pi, Pn, plus(Pn, nout), plus(Pi, nout), negative);
            subdivideTriangle(width, jointAt(i), state, params, out, wedge, prevQuad, nextQuad, C, sidePositive,
                              false, isStroke);
            outlineFringe.add(before, i + 1 == n);
        }
    }
    // Local polygons into output space.
    if (buildLocal && !outlineFringe.mapped && closed)
        transformOutlinePolygonList(out, firstOut, C);
}

void QVShape::computeOutline(const QVShapeRenderState& state, QVShapeRenderParams* params,
                             const QVShapeContour* contour, Matrix& matrix, unsigned jointType, double width,
                             bool buildLocal)
{
    computeOutlinePolygons(params->outlinePolygons, contour, state, params, matrix, jointType, width / 2, buildLocal,
                           true, 1, true);
    computeOutlinePolygons(params->outlinePolygons, contour, state, params, matrix, jointType, width / 2, buildLocal,
                           false, -1, true);
}

void QVShape::computeAntialiasedBorders(const QVShapeRenderState& state, QVShapeRenderParams* params,
                                        const QVShapeContour* contour, Matrix& matrix, unsigned jointType,
                                        double width, bool clearFirst, int side)
{
    computeOutlinePolygons(params->antialiasBorderPolygons, contour, state, params, matrix, jointType, width, false,
                           clearFirst, side, false);
}

void QVShape::computeSoftEdges(const QVShapeRenderState& state, QVShapeRenderParams* params,
                               const QVShapeContour* contour, double radius, bool buildLocal, bool clearFirst, int side)
{
    Matrix identity;
    computeOutlinePolygons(params->softEdgePolygons, contour, state, params, identity, 1, radius, buildLocal,
                           clearFirst, side, false);
}

namespace {

// Closes the strip that began at vertex `first`: an element of the vertices
// from there on, when there are any.
void addTriangleStripSequenceToArray(QVShapeVertexArrayData& data, int first)
{
    constexpr std::uint32_t kTriangleStrip = 5;
    const int count = static_cast<int>(data.vertices.GetCount());
    if (first < count)
        data.elements.push_back({kTriangleStrip, first, count - first});
}

} // namespace

void QVShape::computeInsideFeatheringPolygons(std::vector<QVShapeEdgePolygon>& out, const QVShapeContour* contour,
                                              const QVShapeRenderState&, QVShapeRenderParams* params,
                                              const Matrix& matrix, double distance)
{
    if (!contour)
        return;
    const std::size_t n = std::min(contour->xs.size(), contour->ys.size());
    if (n == 0)
        return;
    double sx = 1.0, sy = 1.0;
    if (params->drawOutline == 0 && std::fabs(params->softEdgeRadius) >= kOutlineEps) {
        sx = initialScale(false);
        sy = initialScale(true);
    }
    const double a = getPixelAspectRatio();
    const double A2 = (a * sx) * (a * sx), B2 = sy * sy;
    std::vector<V4> Q(n), I(n);
    for (std::size_t k = 0; k < n; ++k) {
        const V4 q = matrix.transform(V4(contour->xs[k], contour->ys[k], 0.0, 1.0));
        Q[k] = V4(q.x / q.w, q.y / q.w, 0.0, 1.0);
    }
    for (std::size_t k = 0; k < n; ++k) {
        const V4& prev = Q[k == 0 ? n - 1 : k - 1];
        const V4& next = Q[(k + 1) % n];
        const double tx = next.x - prev.x, ty = next.y - prev.y;
        const double L = std::sqrt(ty * ty / A2 + tx * tx / B2);
        I[k] = V4(Q[k].x + distance * ty / (L * A2), Q[k].y - distance * tx / (L * B2), 0.0, 1.0);
    }
    // The offset curve folds over where its step runs against the curve's
    // (a feather deeper than the curve is wide there): the inner points
    // swap, so that the quad does not cross itself. Comparing the slopes'
    // signs instead would swap the inner points of any step near the
    // vertical or the horizontal whose offset tilts the other way.
    auto folded = [&](std::size_t k, std::size_t j) {
        const double ix = I[j].x - I[k].x, iy = I[j].y - I[k].y;
        const double qx = Q[j].x - Q[k].x, qy = Q[j].y - Q[k].y;
        return ix * qx + iy * qy < 0;
    };
    auto band = [&](std::size_t k, std::size_t j) {
        V4 i0 = I[k], i1 = I[j];
        if (folded(k, j))
            std::swap(i0, i1);
        out.push_back(quad(i0, i1, Q[j], Q[k], true));
    };
    out.reserve(out.size() + n);
    for (std::size_t k = 0; k + 1 < n; ++k)
        band(k, k + 1);
    const bool closed = params->closed != 0;
    if (closed && n > 1)
        band(n - 1, 0);
    // One strip: every quad starts where the one before it ends.
    for (std::size_t i = 1; i < out.size(); ++i) {
        out[i].p0 = out[i - 1].p1;
        out[i].p3 = out[i - 1].p2;
    }
    if (closed && !out.empty()) {
        out.front().p0 = out.back().p1;
        out.front().p3 = out.back().p2;
    }
}

void QVShape::fillEdgeVertexArray(const std::vector<QVShapeEdgePolygon>& quads, const Matrix* matrix,
                                  QVShapeVertexArrayData& data, bool solid, bool projective)
{
    auto close = [&](int first) { addTriangleStripSequenceToArray(data, first); };
    auto finite = [](const V4& p) {
        return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::isfinite(p.w);
    };
    auto same = [](const V4& a, const V4& b) {
        return static_cast<float>(a.x) == static_cast<float>(b.x) && static_cast<float>(a.y) == static_cast<float>(b.y) &&
               static_cast<float>(a.z) == static_cast<float>(b.z) && static_cast<float>(a.w) == static_cast<float>(b.w);
    };
    const float ramp = QVShapeVertexArrayData::kInsideTexCoord;
    auto append = [&](const V4& p, bool innerPoint) {
        const V4 q = matrix ? matrix->transform(p) : p;
        data.vertices.Append(NBVec4f{static_cast<float>(q.x), static_cast<float>(q.y), static_cast<float>(q.z),
                                  static_cast<float>(q.w)});
        const float t = innerPoint || solid ? ramp : 0.0f;
        const float w = projective ? static_cast<float>(q.w) : 1.0f;
        data.texCoords.Append(NBVec4f{ramp * w, t * w, 0.0f, w});
    };
    int first = static_cast<int>(data.vertices.GetCount());
    const QVShapeEdgePolygon* last = nullptr;
    for (const QVShapeEdgePolygon& q : quads) {
        if (!finite(q.p0) || !finite(q.p1) || !finite(q.p2) || !finite(q.p3))
            continue;
        if (!last || !same(q.p0, last->p1) || !same(q.p3, last->p2)) {
            close(first);
            first = static_cast<int>(data.vertices.GetCount());
            append(q.p0, true);
            append(q.p3, false);
        }
        append(q.p1, true);
        append(q.p2, false);
        last = &q;
    }
    close(first);
}

// ---- Open strokes and their caps ----------------------------------------------------------------

namespace {

QVShapeEdgePolygon reversed(const QVShapeEdgePolygon& q)
{
    QVShapeEdgePolygon r = q;
    std::swap(r.p0, r.p1);
    std::swap(r.p2, r.p3);
    return r;
}

V4 along(const V4& p, const D2& d, double k)
{
    const double w = std::fabs(p.w);
    return V4(p.x + w * d.x * k, p.y + w * d.y * k, p.z, p.w);
}

// One side's end as a cap sees it, described at the end of the curve: the
// end quad (reversed at the start), the curve's end point E on it, the
// side's corner and the unit direction out of the stroke.
struct CapEnd {
    QVShapeEdgePolygon q;
    V4 E, corner;
    D2 t{0, 0};
};

bool capEnd(const QVShapeEdgePolygon& first, const QVShapeEdgePolygon& last, bool atStart, CapEnd& end)
{
    end.q = atStart ? reversed(first) : last;
    end.E = end.q.p1;
    end.corner = end.q.p2;
    const D2 t = projectedDifference(end.q.p0, end.q.p1);
    const double L = t.length();
    if (!(L > 0) || !std::isfinite(L))
        return false;
    end.t = {t.x / L, t.y / L};
    return true;
}

QVShapeEdgePolygon capPiece(const V4& a, const V4& b, const V4& c, const V4& d, bool negative)
{
    QVShapeEdgePolygon p = quad(a, b, c, d, negative);
    p.roundConnection = true;
    return p;
}

// The quad a cap attaches to: the list's last at the end, its first at the
// start.
void markAttached(std::vector<QVShapeEdgePolygon>& list, bool atStart)
{
    if (!list.empty())
        (atStart ? list.front() : list.back()).roundConnection = true;
}

// The pieces go after the list at the end; at the start each is reversed
// and put in front in turn, so that the list begins with the last of them
// and the band runs on unbroken from the cap's tip into the side.
void addCapPieces(std::vector<QVShapeEdgePolygon>& list, std::vector<QVShapeEdgePolygon>& pieces, bool atStart)
{
    if (!atStart) {
        list.insert(list.end(), pieces.begin(), pieces.end());
        return;
    }
    for (QVShapeEdgePolygon& p : pieces)
        p = reversed(p);
    list.insert(list.begin(), pieces.rbegin(), pieces.rend());
}

} // namespace

void QVShape::computeRoundCaps(std::vector<QVShapeEdgePolygon>& outer, std::vector<QVShapeEdgePolygon>& inner,
                               double h, const QVShapeRenderState& state, QVShapeRenderParams* params,
                               const QVShapeEdgePolygon& firstOuter, const QVShapeEdgePolygon& lastOuter,
                               const QVShapeEdgePolygon& firstInner, const QVShapeEdgePolygon& lastInner,
                               KWMatrix44Tmpl<double>& finalMatrix, bool atStart)
{
    const double aspect = getPixelAspectRatio();
    for (const bool negative : {false, true}) {
        std::vector<QVShapeEdgePolygon>& list = negative ? inner : outer;
        CapEnd c;
        if (!capEnd(negative ? firstInner : firstOuter, negative ? lastInner : lastOuter, atStart, c))
            continue;
        // A quarter disc from the corner to the tip h beyond the end.
        const double w = std::fabs(c.E.w);
        const V4 X(c.E.x + w * h * c.t.x / aspect, c.E.y + w * h * c.t.y, c.E.z, c.E.w);
        QVShapeEdgePolygon wedge = capPiece(c.E, c.E, X, c.corner, negative);
        if (atStart)
            wedge = reversed(wedge);
        QVShapeEdgePolygon previous = c.q, next = c.q;
        std::vector<QVShapeEdgePolygon> fan;
        subdivideTriangle(h, 1, state, params, fan, wedge, previous, next, finalMatrix, !negative, false, true);
        for (QVShapeEdgePolygon& p : fan)
            p.roundConnection = true;
        list.insert(atStart ? list.begin() : list.end(), fan.begin(), fan.end());
    }
}

void QVShape::computeBevelCaps(std::vector<QVShapeEdgePolygon>& outer, std::vector<QVShapeEdgePolygon>& inner,
                               double h, const QVShapeRenderState&, const QVShapeEdgePolygon& firstOuter,
                               const QVShapeEdgePolygon& lastOuter, const QVShapeEdgePolygon& firstInner,
                               const QVShapeEdgePolygon& lastInner, bool atStart)
{
    for (const bool negative : {false, true}) {
        std::vector<QVShapeEdgePolygon>& list = negative ? inner : outer;
        CapEnd c;
        if (!capEnd(negative ? firstInner : firstOuter, negative ? lastInner : lastOuter, atStart, c))
            continue;
        // The two sides meet on the centre line h beyond the end.
        markAttached(list, atStart);
        std::vector<QVShapeEdgePolygon> pieces{capPiece(c.E, c.E, along(c.E, c.t, h), c.corner, negative)};
        addCapPieces(list, pieces, atStart);
    }
}

void QVShape::computeArrowCaps(std::vector<QVShapeEdgePolygon>& outer, std::vector<QVShapeEdgePolygon>& inner,
                               double h, const QVShapeRenderState&, QVShapeRenderParams* params,
                               const QVShapeEdgePolygon& firstOuter, const QVShapeEdgePolygon& lastOuter,
                               const QVShapeEdgePolygon& firstInner, const QVShapeEdgePolygon& lastInner,
                               bool atStart)
{
    const double length = params->arrowLength, width = params->arrowWidth;
    for (const bool negative : {false, true}) {
        std::vector<QVShapeEdgePolygon>& list = negative ? inner : outer;
        CapEnd c;
        if (!capEnd(negative ? firstInner : firstOuter, negative ? lastInner : lastOuter, atStart, c))
            continue;
        const V4 Z = along(c.E, c.t, (length + 1) * h);
        std::vector<QVShapeEdgePolygon> pieces;
        if (std::fabs(width) < kOutlineEps) {
            markAttached(list, atStart);
            pieces.push_back(capPiece(c.E, c.E, Z, c.corner, negative));
        } else {
            // The head's base (1 + width) half-widths out, its tip
            // (length + 1)·h beyond the end.
            const D2 offset = projectedDifference(c.q.p1, c.q.p2);
            const V4 B = along(c.E, offset, 1 + width);
            const V4 M = along(c.E, c.t, (length + 1) * h / 2);
            pieces.push_back(capPiece(c.E, M, B, c.corner, negative));
            pieces.push_back(capPiece(M, M, Z, B, negative));
        }
        addCapPieces(list, pieces, atStart);
    }
}

void QVShape::computeNormalCaps(std::vector<QVShapeEdgePolygon>& outer, std::vector<QVShapeEdgePolygon>& inner,
                                double extension, const QVShapeRenderState&, const QVShapeEdgePolygon& firstOuter,
                                const QVShapeEdgePolygon& lastOuter, const QVShapeEdgePolygon& firstInner,
                                const QVShapeEdgePolygon& lastInner, bool atStart, bool markEndFringe)
{
    for (const bool negative : {false, true}) {
        std::vector<QVShapeEdgePolygon>& list = negative ? inner : outer;
        CapEnd c;
        if (!capEnd(negative ? firstInner : firstOuter, negative ? lastInner : lastOuter, atStart, c))
            continue;
        if (markEndFringe) {
            // The quads nearest a plain end get a fringe across their end
            // edges once the stroke is in output space.
            const std::size_t n = std::min<std::size_t>(list.size(), kEndFringeQuads);
            for (std::size_t i = 0; i < n; ++i)
                (atStart ? list[i] : list[list.size() - 1 - i]).endFringe = true;
        }
        markAttached(list, atStart);
        const V4 tip = along(c.corner, c.t, extension);
        std::vector<QVShapeEdgePolygon> pieces{capPiece(c.E, c.E, tip, c.corner, negative),
                                               capPiece(c.E, c.E, along(c.E, c.t, extension), tip, negative)};
        addCapPieces(list, pieces, atStart);
    }
}

void QVShape::computeOpenStroke(const QVShapeRenderState& state, QVShapeRenderParams* params,
                                const QVShapeContour* contour, Matrix& matrix, unsigned jointType, double width,
                                bool buildLocal)
{
    const double e = width / 2;
    double h = 0, f = 0;
    strokeWidths(e, h, f);
    std::vector<QVShapeEdgePolygon>& out = params->outlinePolygons;
    if (contour->xs.empty()) {
        out.clear();
        return;
    }
    // Matrices.
    Matrix T = matrix, sides;
    if (params->transformStroke) {
        // The shape's own shear (angles) and scale, as it samples under.
        Matrix K;
        scaleShearMatrix(*params, false, K);
        Matrix inverse;
        if (inverse.invert(K, 0.0)) {
            T = matrix * inverse;
            sides = K;
        }
    }
    // Both sides, built in the stroke's own space.
    std::vector<QVShapeEdgePolygon> inner;
    computeOutlinePolygons(out, contour, state, params, sides, jointType, e, buildLocal, true, 1, true);
    computeOutlinePolygons(inner, contour, state, params, sides, jointType, e, buildLocal, true, -1, true);
    params->antialiasFringePolygons.clear();
    if (out.empty() || inner.empty())
        return;

    // The caps, right before left for each kind, from the four end quads
    // as they were before any cap.
    const QVShapeEdgePolygon firstOuter = out.front(), lastOuter = out.back();
    const QVShapeEdgePolygon firstInner = inner.front(), lastInner = inner.back();
    const int right = params->rightCap, left = params->leftCap;
    for (const bool atStart : {false, true}) {
        if ((atStart ? left : right) == 1)
            computeRoundCaps(out, inner, h, state, params, firstOuter, lastOuter, firstInner, lastInner, T, atStart);
    }
    for (const bool atStart : {false, true}) {
        if ((atStart ? left : right) == 2)
            computeBevelCaps(out, inner, h, state, firstOuter, lastOuter, firstInner, lastInner, atStart);
    }
    for (const bool atStart : {false, true}) {
        if ((atStart ? left : right) == 3)
            computeArrowCaps(out, inner, h, state, params, firstOuter, lastOuter, firstInner, lastInner, atStart);
    }
    for (const bool atStart : {false, true}) {
        if ((atStart ? left : right) == 0)
            computeNormalCaps(out, inner, h, state, firstOuter, lastOuter, firstInner, lastInner, atStart, false);
    }
    for (const bool atStart : {false, true}) {
        if ((atStart ? left : right) == 4)
            computeNormalCaps(out, inner, 0.05, state, firstOuter, lastOuter, firstInner, lastInner, atStart, true);
    }
    // The inner side follows the outer one.
    inner.front().connected = false;
    out.insert(out.end(), inner.begin(), inner.end());

    // 7, 8: to output space, with the fringe around the whole stroke.
    std::vector<QVShapeEdgePolygon>& fr = params->antialiasFringePolygons;
    std::size_t innerFringe = 0;
    for (std::size_t k = 0; k < out.size(); ++k) {
        QVShapeEdgePolygon& q = out[k];
        q.transformPoints(T);
        if (!params->antialias)
            continue;
        const D2 d = projectedDifference(q.p3, q.p2);
        const double L = d.length();
        if (!(L > 0) || !std::isfinite(L))
            continue;
        const double g = q.checkWindingOrder() ? 1.0 : -1.0;
        const D2 v{g * f / L * -d.y, g * f / L * d.x};
        QVShapeEdgePolygon F = quad(q.p3, q.p2, along(q.p2, v, 1), along(q.p3, v, 1), q.negativeSide);
        F.sharpInnerTurn = q.sharpInnerTurn;
        if (k > 0 && q.connected && !fr.empty()) {
            QVShapeEdgePolygon connector = quad(F.p0, F.p0, F.p3, fr.back().p2, q.negativeSide);
            if (q.roundConnection) {
                QVShapeEdgePolygon last = fr.back();
                subdivideTriangle(f, 1, state, params, fr, connector, last, F, T, !q.negativeSide, false, true);
            } else {
                fr.push_back(connector);
            }
        }
        if (!q.connected && k > 0)
            innerFringe = fr.size();
        fr.push_back(F);
    }
    if (innerFringe != 0 && !fr.empty()) {
        const QVShapeEdgePolygon F0 = fr.front(), Fi = fr[innerFringe], Fe = fr[innerFringe - 1], Fl = fr.back();
        QVShapeEdgePolygon a = quad(F0.p0, F0.p0, F0.p3, Fi.p3, false);
        QVShapeEdgePolygon b = quad(Fe.p1, Fe.p1, Fl.p2, Fe.p2, false);
        fr.push_back(a);
        fr.push_back(b);
    }
    // The fringe across the end edges of the quads a plain cap marked,
    // left end first.
    if (!params->antialias)
        return;
    for (const bool atLeft : {true, false}) {
        if ((atLeft ? left : right) != 4)
            continue;
        for (const QVShapeEdgePolygon& q : out) {
            if (!q.endFringe)
                continue;
            const D2 d = atLeft ? projectedDifference(q.p0, q.p3) : projectedDifference(q.p1, q.p2);
            const double L = d.length();
            if (!(L > 0) || !std::isfinite(L))
                continue;
            const D2 u = atLeft ? D2{f * d.y / L, -f * d.x / L} : D2{-f * d.y / L, f * d.x / L};
            for (const double k : {1.0, -1.0}) {
                if (k < 0 && !q.sharpInnerTurn)
                    break;
                QVShapeEdgePolygon F = atLeft ? quad(q.p0, q.p3, along(q.p3, u, k), along(q.p0, u, k), false)
                                              : quad(q.p2, q.p1, along(q.p1, u, k), along(q.p2, u, k), false);
                F.sharpInnerTurn = q.sharpInnerTurn;
                fr.push_back(F);
            }
        }
    }
}
