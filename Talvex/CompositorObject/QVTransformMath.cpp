/*
 * Does the matrix and angle arithmetic of transform nodes as free functions that keep no state
 * between calls. Channel values pass through qvApplyComponentMask and then qvLocalTransformMatrix,
 * whose result the two inversion helpers take back the other way. The rest serves spin, rectangle
 * selection, clipping and the camera, and works on plain matrices, boxes and points that the
 * caller supplies. Degenerate input such as zero scale, zero-length columns or a missing camera is
 * met with a fallback value.
 */
#include <Talvex/CompositorObject/QVTransformMath.h>

#include <Vantrix/VxCamera.h>
#include <Vantrix/VxSimpleCamera.h>

#include <kernwell/KWMatrix44Parameters.h>
#include <kernwell/KWVector4.h>

#include <cmath>
#include <exception>

namespace {

constexpr double kXformTolerance = 1e-7;
constexpr double kXformPi = 3.14159265358979323846;

bool xformNear(double a, double b) { return std::abs(a - b) < kXformTolerance; }

// Sine and cosine with exact values at quarter and half turns.
void xformSinCos(double a, double& s, double& c)
{
    // The special cases matter because π/2 has no exact double: std::cos(kXformPi / 2) gives about
    // 6e-17, which would leave tiny off-axis terms in a quarter-turn matrix.
    if (a == 0) {
        s = 0;
        c = 1;
    } else if (xformNear(a, kXformPi / 2) || xformNear(a, -3 * kXformPi / 2)) {
        s = 1;
        c = 0;
    } else if (xformNear(a, -kXformPi / 2) || xformNear(a, 3 * kXformPi / 2)) {
        s = -1;
        c = 0;
    } else if (xformNear(a, kXformPi) || xformNear(a, -kXformPi)) {
        s = 0;
        c = -1;
    } else {
        s = std::sin(a);
        c = std::cos(a);
    }
}

// 3x3 rotations of column vectors, row-major.
struct XformM3 {
    double m[3][3];

    XformM3 operator*(const XformM3& b) const
    {
        XformM3 r{};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                r.m[i][j] = m[i][0] * b.m[0][j] + m[i][1] * b.m[1][j] + m[i][2] * b.m[2][j];
        return r;
    }
};

// Axis 0 is x, 1 is y, and any other value is z. Positive angles turn anticlockwise seen from the
// axis tip, so z by π/2 sends (1, 0, 0) to (0, 1, 0).
XformM3 xformRotation(int axis, double a)
{
    double s, c;
    xformSinCos(a, s, c);
    switch (axis) {
    case 0:
        return XformM3{{{1, 0, 0}, {0, c, -s}, {0, s, c}}};
    case 1:
        return XformM3{{{c, 0, s}, {0, 1, 0}, {-s, 0, c}}};
    default:
        return XformM3{{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
    }
}

KWVector3<double> xformColumn(const KWMatrix44Tmpl<double>& m, int c)
{
    return KWVector3<double>(m(0, c), m(1, c), m(2, c));
}

// (a·b) / (|a|·|b|²), 0 when that divides by zero.
double xformProjectionFactor(const KWVector3<double>& a, const KWVector3<double>& b)
{
    // With a = (3, 4, 0) and b = (0, 1, 0) this is 4 / (5 · 1) = 0.8. A zero vector on either side
    // makes d zero, and the caller then subtracts nothing.
    const double d = a.length() * b.length2();
    return d == 0 ? 0.0 : a.dot(b) / d;
}

bool xformIsShort(const KWVector3<double>& v) { return v.length() < kXformTolerance; }

KWMatrix44Tmpl<double> xformWorldToFilm(const VxCamera& camera, double width, double height)
{
    // The canvas is centred on the origin, so 1920 × 1080 starts at (−960, −540). The camera's
    // world-to-film matrix acts first, the film-space matrix second.
    KWRect<double> r(-width / 2, -height / 2, width, height);
    KWMatrix44Tmpl<double> film;
    camera.calcFilmSpaceTransform(&r, &film);
    return film * camera.worldToFilmMatrix();
}

} // namespace

void qvApplyComponentMask(QVTransformComponents& c, std::uint16_t mask)
{
    if ((mask & kQVMaskAll) == kQVMaskAll)
        return;
    // A cleared component takes its neutral value, 0 or, for a scale, 1; a scale of 0 would
    // collapse the node and make its matrix singular.
    auto keep = [mask](std::uint16_t bit, double& v, double cleared) {
        if (!(mask & bit))
            v = cleared;
    };
    keep(kQVMaskAnchorX, c.anchor.x, 0);
    keep(kQVMaskAnchorY, c.anchor.y, 0);
    keep(kQVMaskAnchorZ, c.anchor.z, 0);
    keep(kQVMaskRotationX, c.rotation.x, 0);
    keep(kQVMaskRotationY, c.rotation.y, 0);
    keep(kQVMaskRotationZ, c.rotation.z, 0);
    keep(kQVMaskScaleX, c.scale.x, 1);
    keep(kQVMaskScaleY, c.scale.y, 1);
    keep(kQVMaskScaleZ, c.scale.z, 1);
    keep(kQVMaskShearX, c.shear.x, 0);
    keep(kQVMaskShearY, c.shear.y, 0);
    keep(kQVMaskPositionX, c.position.x, 0);
    keep(kQVMaskPositionY, c.position.y, 0);
    keep(kQVMaskPositionZ, c.position.z, 0);
}

KWMatrix44Tmpl<double> qvLocalTransformMatrix(const QVTransformComponents& c, double a, double own)
{
    KWVector3<double> p = c.position;
    for (int i = 0; i < 3; ++i)
        if (std::abs(p[i]) < kXformTolerance)
            p[i] = 0;
    KWMatrix44Tmpl<double> m;
    // The ratio correction goes into the x scale: a node of ratio 0.9 under a = 1.8 has its x
    // scale halved.
    m.setTransformation(p.x, p.y, p.z,
                        c.rotation.x, c.rotation.y, c.rotation.z,
                        c.scale.x * (own / a), c.scale.y, c.scale.z,
                        c.shear.x, c.shear.y,
                        c.anchor.x, c.anchor.y, c.anchor.z,
                        a, kScaleRotateTranslate, kRotationOrderZXY);
    return m;
}

bool qvInvertTransform(KWMatrix44Tmpl<double>& m)
{
    if (m.invert(m, 0.0))
        return true;
    // The fallback works on m itself, so it needs the failed invert to have left m's contents in
    // place.
    svdInvert(m);
    return false;
}

bool qvInvertForRay(const KWMatrix44Tmpl<double>& m, KWMatrix44Tmpl<double>& inv)
{
    if (inv.invert(m, 0.0))
        return true;
    KWMatrix44Tmpl<double> retry = m;
    // Only the copy is changed. A node scaled to zero in z alone becomes invertible this way,
    // while one with zero x or y scale still fails.
    retry(2, 2) = 0.1;
    return inv.invert(retry, 0.0);
}

KWVector3<double> qvComposeSpin(const KWVector3<double>& parent, const KWVector3<double>& own)
{
    const XformM3 r = xformRotation(2, parent.z) * xformRotation(0, parent.x) * xformRotation(1, parent.y);
    KWVector3<double> result;
    // Indexing r.m[row][i] reads columns, which gives the transposed product. With parent (0, 0,
    // π/2) and own (1, 0, 0) the result is (0, −1, π/2).
    for (int i = 0; i < 3; ++i)
        result[i] = parent[i] + (r.m[0][i] * own.x + r.m[1][i] * own.y + r.m[2][i] * own.z);
    return result;
}

bool qvProjectedBoxEdgesMeetRect(const KWBox<double>& box, const KWMatrix44Tmpl<double>& m,
                                 const KWRect<double>& rect)
{
    if (box.isEmpty())
        return false;
    // Corner index: bit 0 picks max x, bit 1 max y, bit 2 max z.
    KWVector2<double> corners[8];
    for (int i = 0; i < 8; ++i) {
        const KWVector4<double> p = m.transform(KWVector4<double>(
            (i & 1) ? box.maxX : box.minX, (i & 2) ? box.maxY : box.minY, (i & 4) ? box.maxZ : box.minZ, 1));
        corners[i] = KWVector2<double>(p.x / p.w, p.y / p.w);
    }
    // The faces of maximum and of minimum z, each as a loop, then the edges
    // joining them.
    static constexpr int kEdges[12][2] = {{4, 5}, {5, 7}, {7, 6}, {6, 4}, {0, 1}, {1, 3},
                                          {3, 2}, {2, 0}, {0, 4}, {1, 5}, {3, 7}, {2, 6}};
    for (const auto& e : kEdges) {
        // Copies, since three edges share each corner and it must keep its projected place
        // whatever clipLine does with its arguments.
        KWVector2<double> a = corners[e[0]], b = corners[e[1]];
        if (rect.clipLine(a, b))
            return true;
    }
    return false;
}

KWPlane<double> qvPlaneToLocal(const KWPlane<double>& world, const KWMatrix44Tmpl<double>& m)
{
    KWPlane<double> local = world;
    // A plane's equation is a row vector: for a world point M·y, the row times M·y equals (row
    // times M)·y, so no inverse is needed.
    local.setImplicit(m.transform_row(world.getEquation()));
    return local;
}

void qvCloseOutline(const KWVector2<double>* points, int count, KWVector2<double>* segments,
                    std::vector<bool>& visible)
{
    // A negative count gives an empty list, and the loop below then writes nothing.
    visible.assign(static_cast<std::size_t>(std::max(count, 0)), true);
    for (int i = 0; i < count; ++i) {
        segments[2 * i] = points[i];
        // The modulo closes the loop: with three points the last segment runs from point 2 to
        // point 0.
        segments[2 * i + 1] = points[(i + 1) % count];
    }
}

KWMatrix44Tmpl<double> qvFaceProjectionMatrix(const KWMatrix44Tmpl<double>& invEye)
{
    KWMatrix44Tmpl<double> m = invEye;
    const double w = m(3, 3);
    for (int i = 0; i < 16; ++i)
        m.data()[i] /= w;
    const KWVector3<double> c0 = xformColumn(m, 0), c1 = xformColumn(m, 1), c2 = xformColumn(m, 2);

    // A node flattened in z has no third column to follow, so the z axis stands in and the
    // division by the length is avoided.
    KWVector3<double> z = c2;
    if (xformIsShort(z))
        z = KWVector3<double>(0, 0, 1);
    else
        z /= z.length();

    KWVector3<double> y = c1 - z * xformProjectionFactor(c1, z);
    if (xformIsShort(y)) {
        // Any unit vector perpendicular to z serves.
        y = z.cross(KWVector3<double>(1, 0, 0));
        // The first cross product vanishes when z lies along x; the y axis cannot be parallel to z
        // as well.
        if (xformIsShort(y))
            y = z.cross(KWVector3<double>(0, 1, 0));
    }
    y /= y.length();

    const KWVector3<double> x1 = c0 - c1 * xformProjectionFactor(c0, c1);
    KWVector3<double> x = x1 - z * xformProjectionFactor(x1, z);
    if (xformIsShort(x))
        x = y.cross(z);
    else
        x /= x.length();

    KWMatrix44Tmpl<double> r;
    for (int i = 0; i < 3; ++i) {
        r(i, 0) = x[i];
        r(i, 1) = y[i];
        r(i, 2) = z[i];
    }
    return r;
}

KWMatrix44Tmpl<double> qvWorldToFilmSpaceMatrix(const VxCamera* camera, double width, double height,
                                                double pixelAspectRatio)
{
    try {
        if (!camera) {
            VxSimpleCamera standIn;
            standIn.setFilmback(
                KWVector2<double>(static_cast<float>(width), static_cast<float>(height)));
            standIn.setPixelAspectRatio(pixelAspectRatio);
            return xformWorldToFilm(standIn, width, height);
        }
        return xformWorldToFilm(*camera, width, height);
    } catch (const std::exception&) {
        return KWMatrix44Tmpl<double>();
    }
}
