#include <Contourkit/QVShapeEdgePolygon.h>

#include <cmath>

namespace {

KWVector4<double> transformEdgePoint(const KWMatrix44Tmpl<double>& m, const KWVector4<double>& p)
{
    KWVector4<double> r;
    for (int row = 0; row < 4; ++row)
        r[row] = m(row, 0) * p.x + m(row, 1) * p.y + m(row, 2) * p.z + m(row, 3) * p.w;
    return r;
}

bool sameEdgePoint(const KWVector4<double>& a, const KWVector4<double>& b)
{
    for (int i = 0; i < 4; ++i) {
        if (!(std::fabs(a[i] - b[i]) < 1e-7))
            return false;
    }
    return true;
}

} // namespace

void QVShapeEdgePolygon::transformPoints(const KWMatrix44Tmpl<double>& matrix)
{
    p0 = transformEdgePoint(matrix, p0);
    p1 = transformEdgePoint(matrix, p1);
    p2 = transformEdgePoint(matrix, p2);
    p3 = transformEdgePoint(matrix, p3);
}

bool QVShapeEdgePolygon::isValid() const { return !(sameEdgePoint(p2, p3) && sameEdgePoint(p0, p1)); }

bool QVShapeEdgePolygon::checkWindingOrder() const
{
    const KWVector4<double> loop[5] = {p0, p1, p2, p3, p0};
    double x[5], y[5];
    for (int i = 0; i < 5; ++i) {
        if (!(loop[i].w > 0))
            return true;
        x[i] = loop[i].x;
        y[i] = loop[i].y;
        if (std::fabs(loop[i].w) >= 1e-7) {
            x[i] /= loop[i].w;
            y[i] /= loop[i].w;
        }
    }
    double area = 0;
    for (int i = 1; i < 5; ++i)
        area += 0.5 * (x[i - 1] * y[i] - y[i - 1] * x[i]);
    return area > 0;
}
