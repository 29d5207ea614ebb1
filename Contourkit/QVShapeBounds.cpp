// How far a shape's drawing reaches beyond its contour, the border the
// renderer allows for it, and the hash of its drawn state.
#include <Contourkit/QVShape.h>
#include <Contourkit/QVChannelShape.h>
#include <Contourkit/QVGradientGroupShader.h>

#include <kernwell/KWSerializerWriteStream.h>

#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelGradientPositioned.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelUint32.h>

#include <cmath>
#include <mutex>

namespace {

// The same tolerance is applied to direction lengths, curve parameters, scale factors and the soft
// edge radius, so changing it shifts all of those tests together.
constexpr double kBoundsEps = 0.0000001;

using Vec = KWVector2<double>;

double length(const Vec& v) { return std::sqrt(v.x * v.x + v.y * v.y); }

void grow(KWRect<double>& r, double dx, double dy)
{
    r.x -= dx;
    r.y -= dy;
    r.width += 2 * dx;
    r.height += 2 * dy;
}

// The crossing of the lines p + a·d and q + b·e; false when parallel.
bool crossLines(const Vec& p, const Vec& d, const Vec& q, const Vec& e, Vec& at)
{
    // For unit directions this is the sine of the angle between the lines, so the limit below is
    // one on the angle. The negated comparison turns away a NaN along with parallel lines.
    const double den = d.x * e.y - d.y * e.x;
    if (!(std::fabs(den) > 1e-12))
        return false;
    const double a = ((q.x - p.x) * e.y - (q.y - p.y) * e.x) / den;
    at = Vec(p.x + a * d.x, p.y + a * d.y);
    return std::isfinite(at.x) && std::isfinite(at.y);
}

} // namespace

// Samples the curve a little before and after parameter u to get the directions in and out, then
// grows rect by the outermost points a stroke of half width w reaches there. The rectangle is
// never shrunk, so the caller can run over many vertices with the same one.
void QVShape::calcIntersectionForOutlineAtPoint(const QVShapeRenderState& state, QVShapeRenderParams* P, double u,
                                                double w, KWRect<double>* rect)
{
    if (!rect)
        return;
    const std::uint32_t kind = static_cast<std::uint32_t>(getInterpolation());
    const bool closed = P->closed != 0;
    const CMTime& t = state.time;
    const double lo = _curve->getMinParametricValue(t), hi = _curve->getMaxParametricValue(t);
    const bool atStart = std::fabs(u - lo) < kBoundsEps, atEnd = std::fabs(u - hi) < kBoundsEps;
    Vec A, B, C;
    if (!_curve->getCurveValueWithParameter(t, kind, closed, u, B.x, B.y))
        return;
    // At the start of a closed curve the earlier sample comes from the closing stretch beyond hi:
    // with hi = 3 it is read at 3.975.
    _curve->getCurveValueWithParameter(t, kind, closed, atStart && closed ? hi + 0.975 : u - 0.025, A.x, A.y);
    _curve->getCurveValueWithParameter(t, kind, closed, atEnd && closed ? hi + 0.025 : u + 0.025, C.x, C.y);
    // x is multiplied by the pixel aspect ratio so that lengths and normals are true ones, and
    // `plus` divides it out again. With a ratio of 2, an offset of 4 across moves x by 2.
    const double a = getPixelAspectRatio();
    const Vec dIn(a * (B.x - A.x), B.y - A.y), dOut(a * (C.x - B.x), C.y - B.y);
    const double lIn = length(dIn), lOut = length(dOut);
    // A direction of no length (coincident samples, or the end of an open
    // curve) has no normal: what needs it adds nothing.
    const bool hasIn = lIn >= kBoundsEps, hasOut = lOut >= kBoundsEps;
    const Vec tIn = hasIn ? Vec(dIn.x / lIn, dIn.y / lIn) : Vec(0, 0);
    const Vec tOut = hasOut ? Vec(dOut.x / lOut, dOut.y / lOut) : Vec(0, 0);
    const Vec nIn(-tIn.y, tIn.x), nOut(-tOut.y, tOut.x);
    const auto plus = [a](const Vec& p, double vx, double vy) { return Vec(p.x + vx / a, p.y + vy); };
    const auto add = [rect](const Vec& p) { *rect |= p; };

    if ((P->jointType == 0 || P->jointType == 2) && hasIn && hasOut) {
        for (const double s : {1.0, -1.0}) {
            bool mitred = false;
            if (P->jointType == 0) {
                // Both borders of the stroke are offset lines, and their crossing is the mitre
                // tip. For A (-1,0), B (0,0), C (0,1) and w = 5, the first side crosses at (-5,5)
                // and the other at (5,-5).
                const Vec p1 = plus(A, s * w * nIn.x, s * w * nIn.y), q1 = plus(B, s * w * nIn.x, s * w * nIn.y);
                const Vec p2 = plus(B, s * w * nOut.x, s * w * nOut.y), q2 = plus(C, s * w * nOut.x, s * w * nOut.y);
                Vec d1(q1.x - p1.x, q1.y - p1.y), d2(q2.x - p2.x, q2.y - p2.y);
                for (Vec* d : {&d1, &d2}) {
                    const double l = length(*d);
                    if (l >= kBoundsEps)
                        *d = Vec(d->x / l, d->y / l);
                }
                Vec m;
                if (crossLines(p1, d1, p2, d2, m)) {
                    add(m);
                    mitred = true;
                }
            }
            if (mitred)
                continue;
            // Reached for joint kind 2, or for a mitre whose border lines are parallel, as on a
            // straight run. Square corners around B stand in for the tip.
            if (s > 0) {
                add(plus(B, w * tIn.x, w * tIn.y));
                add(plus(B, w * (tIn.x + nIn.x), w * (tIn.y + nIn.y)));
                add(plus(B, w * (tIn.x - nIn.x), w * (tIn.y - nIn.y)));
            } else {
                add(plus(B, w * tOut.x, w * tOut.y));
                add(plus(B, w * (tOut.x - nOut.x), w * (tOut.y - nOut.y)));
                add(plus(B, w * (tOut.x + nOut.x), w * (tOut.y + nOut.y)));
            }
        }
    }
    // The two ends are not told apart: one cap of kind 0 or 2 brings in the corners at both.
    // Outward is along the incoming direction at the end, but against the outgoing one at the
    // start, hence the negative signs there.
    const bool squareOrBevel = P->leftCap == 0 || P->leftCap == 2 || P->rightCap == 0 || P->rightCap == 2;
    if (squareOrBevel && !closed) {
        const double m = std::fabs(w);
        if (atEnd && hasIn) {
            add(plus(B, m * tIn.x, m * tIn.y));
            add(plus(B, m * (tIn.x + nIn.x), m * (tIn.y + nIn.y)));
            add(plus(B, m * (tIn.x - nIn.x), m * (tIn.y - nIn.y)));
        }
        if (atStart && hasOut) {
            add(plus(B, -m * tOut.x, -m * tOut.y));
            add(plus(B, m * (nOut.x - tOut.x), m * (nOut.y - tOut.y)));
            add(plus(B, -m * (tOut.x + nOut.x), -m * (tOut.y + nOut.y)));
        }
    }
}

// Boxes the contour's samples and then adds one margin, the first that applies: wide stroke, soft
// edge, or a thin border of two units at render scale. The early returns keep the margins from
// adding up.
void QVShape::getShapeBounds(KWRect<double>* out, const QVShapeRenderState& state, QVShapeRenderParams* P)
{
    if (!out || !P)
        return;
    validateChannels(state, *P, false, true);
    const QVShapeContour* contour = getContour(state, *P);
    KWRect<double> r;
    for (std::size_t i = 0; contour && i < contour->size(); ++i)
        r |= Vec(contour->xs[i], contour->ys[i]);
    *out = r;
    // A rectangle of negative size goes out unpadded, because padding could make it look real: a
    // width of -1 grown by 2 on both sides becomes 3.
    if (r.width < 0 || r.height < 0)
        return;
    const bool outline = P->drawOutline == 1, fill = P->fillEnabled == 1;
    const double w = P->strokeWidth;
    const double feather = P->softEdgeRadius;
    if (outline && w > 2) {
        double e = static_cast<float>(w / 2);
        // An arrow cap reaches further than half the stroke. With w = 10, length 3 and width 2, e
        // becomes 5 + max(15, 10) = 20.
        if (P->leftCap == 3 || P->rightCap == 3)
            e += std::max(w * P->arrowLength / 2, w * P->arrowWidth / 2);
        double ex = e, ey = e;
        // The margin is divided by the shape's scale: 20 at a scale of 2 becomes 10. A scale of
        // zero gives no margin on that axis instead of a division by zero.
        if (P->transformStroke) {
            double sx = 1, sy = 1;
            getScale(state, sx, sy);
            ex = std::fabs(sx) < kBoundsEps ? 0 : e / std::fabs(sx);
            ey = std::fabs(sy) < kBoundsEps ? 0 : e / std::fabs(sy);
        }
        grow(*out, ex / getPixelAspectRatio(), ey);
        const auto sharp = [](std::int32_t v) { return v == 0 || v == 2; };
        // Even growth is enough unless a joint or cap is of kind 0 or 2; those can reach past it
        // and are measured vertex by vertex.
        if (!sharp(P->jointType) && !sharp(P->leftCap) && !sharp(P->rightCap))
            return;
        const std::size_t n = _curve->getNumberOfVertices();
        for (std::size_t i = 0; i < n; ++i)
            calcIntersectionForOutlineAtPoint(state, P, _curve->getVertexParametricValue(i, state.time),
                                              std::max(ex, ey), out);
        return;
    }
    // Unlike the stroke above, an initial scale of zero leaves the radius undivided here rather
    // than dropping the margin.
    if (feather > 0 && fill) {
        const double ix = initialScale(false), iy = initialScale(true);
        grow(*out, ix == 0 ? feather : feather / std::fabs(ix), iy == 0 ? feather : feather / std::fabs(iy));
        return;
    }
    if (feather < 0 && fill)
        return;
    if (!((fill && std::fabs(feather) < kBoundsEps) || (outline && w <= 2)))
        return;
    // Two units at render scale, brought back through the scales: a state scale of 0.5 gives 4,
    // and a parameter scale of 2 then halves it to 2. Zero scales are skipped.
    double hx = static_cast<float>(2 / state.scaleX), hy = static_cast<float>(2 / state.scaleY);
    if (P->scaleX != 0)
        hx /= std::fabs(P->scaleX);
    if (P->scaleY != 0)
        hy /= std::fabs(P->scaleY);
    if (fill && feather <= 0) {
        const double ix = initialScale(false), iy = initialScale(true);
        if (ix != 0)
            hx /= std::fabs(ix);
        if (iy != 0)
            hy /= std::fabs(iy);
    }
    grow(*out, hx, hy);
}

// Gives 0 where getShapeBounds adds a stroke or soft edge margin of its own or the soft edge is
// negative, and 2 for a hard fill or thin outline. With neither fill nor outline nothing is
// written, so callers must set x and y beforehand.
void QVShape::getBorderSize(const QVShapeRenderState& state, double* x, double* y)
{
    std::lock_guard<KWRecursiveMutex> lock(_lock);
    const QVShapeRenderParams& P = getCurrentRenderParams(state);
    const bool outline = P.drawOutline == 1, fill = P.fillEnabled == 1;
    double v;
    if ((outline && P.strokeWidth > 2) || (fill && P.softEdgeRadius > 0) || (fill && P.softEdgeRadius < 0))
        v = 0;
    else if ((fill && std::fabs(P.softEdgeRadius) < kBoundsEps) || (outline && P.strokeWidth <= 2))
        v = 2;
    else
        return;
    if (x)
        *x = v;
    if (y)
        *y = v;
}

void QVShape::prepareForRender(const QVShapeRenderState& state)
{
    std::lock_guard<KWRecursiveMutex> lock(_lock);
    validateChannels(state, getCurrentRenderParams(state), false, true);
}

void QVShape::reloadResources()
{
    std::lock_guard<KWRecursiveMutex> lock(_lock);
    clearCaches();
    _gradientShader.reset();
    setDirty(true, false);
}

void QVShape::deleteGradientShader() { _gradientShader.reset(); }

bool QVShape::hasGradientShader() const
{
    std::lock_guard<KWRecursiveMutex> lock(_lock);
    return _gradientShader != nullptr;
}

// Feeds the stream the channels that affect the drawing, in a fixed order. Settings of a disabled
// fill, or of a shape that is not a mask, are left out, so editing them does not change the hash.
void QVShape::calcHashForState(KWSerializerWriteStream& stream, const CMTime& time)
{
    const auto hash = [&](QVChannelBase* c) {
        if (c)
            c->calcHashForState(stream, time);
    };
    hash(_curve);
    hash(_interpolation);
    hash(_closed);
    hash(_roundness);
    hash(_preserveScale);
    const bool fill = _fillFolder && _fillFolder->isEnabled();
    // The flag itself is written, so switching the fill on or off changes the hash even before its
    // channels are counted.
    stream.writeValue(fill);
    if (fill) {
        hash(_fillFolder);
        hash(_fillMode);
        if (_fillMode && _fillMode->getValueAsInt(kCMTimeZero) != 0) {
            hash(_gradient);
        } else {
            hash(_fillColor);
            hash(_fillOpacity);
        }
    }
    const bool stroke = _strokeFolder && _strokeFolder->isEnabled();
    stream.writeValue(stroke);
    if (stroke)
        hash(_strokeFolder);
    hash(_softEdgeRadius);
    hash(_softEdgeFalloff);
    if (_isMask && _isMask->getValueAsInt(kCMTimeZero) != 0) {
        hash(_maskBlendMode);
        hash(_invertMask);
    }
    const std::int32_t kind = getInterpolation();
    if (kind == kEllipse) {
        hash(_ellipseCurvature);
        hash(_ellipseRadius);
    } else if (kind == kRectangle) {
        hash(_ellipseRadius);
    }
}
