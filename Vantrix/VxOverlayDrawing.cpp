/*
 * Draws overlay shapes in immediate-mode GL: boxes, frusta, circles and a glowing band around a
 * closed outline. The box and frustum functions emit fixed corner orders, and the two circle
 * functions differ only in the primitive they pass on. vxLocalToDevice combines the current
 * viewport and matrices into one matrix to window coordinates. vxHighlightOutline takes
 * homogeneous points, draws one strip per edge and then fills the gap on the outside of each turn
 * through join. Drawing needs a current GL context.
 */
#include <Vantrix/VxOverlayDrawing.h>

#include <kernwell/KWArray.h>
#include <kernwell/KWManagedColorTemplate.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector2.h>
#include <kernwell/KWVector4.h>

#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace GLe = Rasterine::GLenums;

namespace {

struct Corner {
    double a, b;
};

// The unit cube's faces: +z, −z, −x, +x, +y, −y, each with its corners in
// drawing order, given in the face's two free coordinates.
struct Face {
    int axis;     // 0 x, 1 y, 2 z: the fixed coordinate
    double value; // its value, ±1
    Corner corners[4];
};

// Seen from outside the cube, all six faces run counter-clockwise, which is GL's default front
// side. Keep that order when editing a row, or back-face culling drops the face. The fixed axis
// also decides which two coordinates the corners hold, as the notes on the right show.
constexpr Face kFaces[6] = {
    {2, 1.0, {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}},   // (x, y)
    {2, -1.0, {{1, -1}, {-1, -1}, {-1, 1}, {1, 1}}},  // (x, y)
    {0, -1.0, {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}}},  // (y, z)
    {0, 1.0, {{-1, 1}, {-1, -1}, {1, -1}, {1, 1}}},   // (y, z)
    {1, 1.0, {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}}},   // (x, z)
    {1, -1.0, {{-1, 1}, {-1, -1}, {1, -1}, {1, 1}}},  // (x, z)
};

void faceVertex(const Rasterine::GL& gl, const Face& face, const Corner& c)
{
    switch (face.axis) {
    case 0:
        gl.vertex3d(face.value, c.a, c.b);
        break;
    case 1:
        gl.vertex3d(c.a, face.value, c.b);
        break;
    default:
        gl.vertex3d(c.a, c.b, face.value);
        break;
    }
}

double nonZero(double v)
{
    return v == 0.0 ? 1.0 : v;
}

struct FrustumCorners {
    // near and far rectangles, corners (−,−), (+,−), (+,+), (−,+)
    double nw, nh, nz, fw, fh, fz;
};

// The angle is in degrees and spans the width; the height follows by dividing by aspect. The eye
// sits at the origin looking down -z, hence the negated distances. For 90 degrees, aspect 2 and
// near 1, the tangent is 1 and the near rectangle has half width 1, half height 0.5 and z -1.
FrustumCorners frustum(double angleOfView, double aspect, double nearDistance, double farDistance)
{
    const double t = std::tan(angleOfView * 0.5 * std::numbers::pi / 180.0);
    return {t * nearDistance, t * nearDistance / aspect, -nearDistance,
            t * farDistance,  t * farDistance / aspect,  -farDistance};
}

// Detail counts vertices per radian whatever the radius: 1 gives ceil(6.28) = 7 vertices. They
// start at the top and run counter-clockwise with y up. The first vertex is not repeated, since
// both primitives passed in close themselves. A detail of zero or less emits no vertices.
void circle(unsigned primitive, const KWVector2<double>& center, double radius, double detail)
{
    Rasterine::GL gl;
    const double count = std::ceil(2.0 * std::numbers::pi * detail);
    const int n = count > 0.0 ? static_cast<int>(count) : 0;
    gl.begin(primitive);
    for (int k = 0; k < n; ++k) {
        const double angle = 2.0 * std::numbers::pi * k / n;
        gl.vertex2d(center.x - std::sin(angle) * radius, center.y + std::cos(angle) * radius);
    }
    gl.end();
}

// The transparent variant keeps red, green and blue and zeroes only alpha, so a blend between the
// two variants fades without shifting the hue.
void color(const Rasterine::GL& gl, const KWManagedColorTemplate<0>& c, bool transparent)
{
    gl.color4f(c.red, c.green, c.blue, transparent ? 0.0f : c.alpha);
}

// A point with w = 0 has no finite position and is returned unchanged.
KWVector4<double> dehomogenise(const KWVector4<double>& p)
{
    return p.w != 0.0 ? KWVector4<double>(p.x / p.w, p.y / p.w, p.z / p.w, 1.0) : p;
}

// An offset measured in window pixels, applied to a homogeneous point.
void emitOffset(const Rasterine::GL& gl, const KWVector4<double>& p, const KWVector4<double>& direction, double amount)
{
    // Multiplying by w cancels the later perspective divide. For p = (20, 10, 0, 2), direction (1,
    // 0) and amount 0.5 this emits x = 21, which lands at 10.5, half a unit from the point's own
    // 10.
    gl.vertex4d(p.x + direction.x * amount * p.w, p.y + direction.y * amount * p.w, p.z, p.w);
}

long roundHalfAway(double v)
{
    return std::lround(v);
}

// A rounded join at corner p from normal `from` turning by `turn` radians,
// `segments` steps, from radius 0.5 to `outer`, the directions flipped by
// `sign`.
void join(const Rasterine::GL& gl, const KWVector4<double>& p, const KWVector4<double>& from, double turn,
          long segments, double sign, double outer, const KWManagedColorTemplate<0>& c)
{
    std::vector<KWVector4<double>> directions;
    const double start = std::atan2(from.y, from.x);
    // The normals rotate counter-clockwise for a negative signed angle.
    const double step = -turn / static_cast<double>(segments);
    // Both ends are included, giving segments + 1 directions, the last being the normal of the
    // next edge. From (1, 0) with a turn of -90 degrees in 3 segments, the angles are 0, 30, 60
    // and 90 degrees.
    for (long i = 0; i <= segments; ++i) {
        const double a = start + step * static_cast<double>(i);
        directions.emplace_back(sign * std::cos(a), sign * std::sin(a), 0.0, 0.0);
    }
    color(gl, c, false);
    gl.begin(GLe::kTriangleFan);
    gl.vertex4d(p.x, p.y, p.z, p.w);
    for (const auto& d : directions)
        emitOffset(gl, p, d, 0.5);
    gl.end();
    gl.begin(GLe::kQuadStrip);
    for (const auto& d : directions) {
        color(gl, c, false);
        emitOffset(gl, p, d, 0.5);
        color(gl, c, true);
        emitOffset(gl, p, d, outer);
    }
    gl.end();
}

} // namespace

// The sizes are half extents, because the cube being scaled runs from -1 to 1: x = 2 draws a box 4
// wide, centred on the local origin.
void vxDrawOutlineBox(double x, double y, double z)
{
    Rasterine::GL gl;
    gl.pushMatrix();
    gl.scaled(x, y, z);
    for (const Face& face : kFaces) {
        gl.begin(GLe::kLineLoop);
        for (const Corner& c : face.corners)
            faceVertex(gl, face, c);
        gl.end();
    }
    gl.popMatrix();
}

void vxDrawFilledBox(double x, double y, double z)
{
    Rasterine::GL gl;
    gl.pushMatrix();
    gl.scaled(x, y, z);
    const double inverse[3] = {1.0 / nonZero(x), 1.0 / nonZero(y), 1.0 / nonZero(z)};
    gl.begin(GLe::kQuads);
    for (const Face& face : kFaces) {
        double normal[3] = {0.0, 0.0, 0.0};
        normal[face.axis] = face.value * inverse[face.axis];
        // GL applies the current normal to the vertices that follow, so it is set ahead of the
        // face's corners.
        gl.normal3d(normal[0], normal[1], normal[2]);
        for (const Corner& c : face.corners)
            faceVertex(gl, face, c);
    }
    gl.end();
    gl.popMatrix();
}

void vxDrawOutlineFrustum(double angleOfView, double aspect, double nearDistance, double farDistance)
{
    Rasterine::GL gl;
    const FrustumCorners f = frustum(angleOfView, aspect, nearDistance, farDistance);
    const double signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    gl.begin(GLe::kLineLoop);
    for (const auto& s : signs)
        gl.vertex3d(s[0] * f.fw, s[1] * f.fh, f.fz);
    gl.end();
    gl.begin(GLe::kLineLoop);
    for (const auto& s : signs)
        gl.vertex3d(s[0] * f.nw, s[1] * f.nh, f.nz);
    gl.end();
    // Each pair of vertices is one line, joining a near corner to the far corner with the same
    // signs.
    gl.begin(GLe::kLines);
    for (const auto& s : signs) {
        gl.vertex3d(s[0] * f.nw, s[1] * f.nh, f.nz);
        gl.vertex3d(s[0] * f.fw, s[1] * f.fh, f.fz);
    }
    gl.end();
}

void vxDrawFilledFrustum(double angleOfView, double aspect, double nearDistance, double farDistance)
{
    Rasterine::GL gl;
    const FrustumCorners f = frustum(angleOfView, aspect, nearDistance, farDistance);
    auto nearCorner = [&](double sx, double sy) { gl.vertex3d(sx * f.nw, sy * f.nh, f.nz); };
    auto farCorner = [&](double sx, double sy) { gl.vertex3d(sx * f.fw, sy * f.fh, f.fz); };
    // With positive distances, every face winds counter-clockwise seen from outside the frustum,
    // so the far face runs opposite to the near one. No normals are issued.
    gl.begin(GLe::kQuads);
    // far face
    farCorner(-1, -1), farCorner(-1, 1), farCorner(1, 1), farCorner(1, -1);
    // near face
    nearCorner(-1, -1), nearCorner(1, -1), nearCorner(1, 1), nearCorner(-1, 1);
    // left
    farCorner(-1, -1), nearCorner(-1, -1), nearCorner(-1, 1), farCorner(-1, 1);
    // right
    nearCorner(1, -1), farCorner(1, -1), farCorner(1, 1), nearCorner(1, 1);
    // top
    nearCorner(-1, 1), nearCorner(1, 1), farCorner(1, 1), farCorner(-1, 1);
    // bottom
    nearCorner(-1, -1), farCorner(-1, -1), farCorner(1, -1), nearCorner(1, -1);
    gl.end();
}

void vxFillCircle(const KWVector2<double>& center, double radius, double detail)
{
    circle(GLe::kPolygon, center, radius, detail);
}

void vxStrokeCircle(const KWVector2<double>& center, double radius, double detail)
{
    circle(GLe::kLineLoop, center, radius, detail);
}

void vxLocalToDevice(KWMatrix44Tmpl<double>& out)
{
    Rasterine::GL gl;
    // This value and the identity matrices below are what the calculation uses if a GL query
    // writes nothing.
    int viewport[4] = {0, 0, -1, -1};
    gl.getIntegerv(GLe::kViewport, viewport);
    const double x = viewport[0], y = viewport[1], w = viewport[2], h = viewport[3];
    // Maps normalised device coordinates to the viewport: with x = 10 and w = 200, -1 goes to 10
    // and 1 goes to 210. Depth is reversed and shifted, so -1 becomes 6 and 1 becomes 4.
    const KWMatrix44Tmpl<double> v(w / 2.0, 0.0, 0.0, x + w / 2.0,  //
                                   0.0, h / 2.0, 0.0, y + h / 2.0,  //
                                   0.0, 0.0, -1.0, 5.0,             //
                                   0.0, 0.0, 0.0, 1.0);
    float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float modelview[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    gl.getFloatv(GLe::kProjectionMatrix, projection);
    gl.getFloatv(GLe::kModelviewMatrix, modelview);
    // GL keeps columns; ours are rows.
    KWMatrix44Tmpl<double> p, m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            p(r, c) = projection[4 * c + r];
            m(r, c) = modelview[4 * c + r];
        }
    // The rightmost matrix acts first: modelview, projection, then viewport. There is no
    // perspective divide here, so a transformed point still has to be divided by its w.
    out = v * p * m;
}

// The result is in radians, negative when b lies counter-clockwise from a and positive otherwise:
// from (1, 0) to (0, 1) it is -π/2. Opposite vectors give +π. A zero-length vector counts as a
// right angle. The clamp matters because rounding can push the cosine just past 1, where acos
// returns NaN.
double signedAngle(const KWVector4<double>& a, const KWVector4<double>& b)
{
    const double lengths = std::sqrt(a.length2() * b.length2());
    const double angle = lengths == 0.0 ? std::acos(0.0) : std::acos(std::clamp(a.dot(b) / lengths, -1.0, 1.0));
    return a.x * b.y - a.y * b.x > 0.0 ? -angle : angle;
}

void vxHighlightOutline(const KWArray<KWVector4<double>, KWArray_Traits<KWVector4<double>>>& points,
                        const KWManagedColorTemplate<0>& c)
{
    Rasterine::GL gl;
    // Blending is set up before the empty check and stays on after the return, so it is changed
    // for the caller even when there are no points.
    gl.enable(GLe::kBlend);
    gl.blendFunc(GLe::kSrcAlpha, GLe::kOneMinusSrcAlpha);
    const int count = points.count();
    if (count == 0)
        return;
    // Wraps the index in both directions, which closes the outline. The added count is needed
    // because % keeps the sign: with 4 points, -1 gives -1 + 4 = 3, the last point.
    auto point = [&](int i) { return points[((i % count) + count) % count]; };
    auto normalOf = [&](int i) {
        // the normal of the edge from point i to point i + 1
        const KWVector4<double> p = dehomogenise(point(i)), q = dehomogenise(point(i + 1));
        KWVector4<double> d(q.x - p.x, q.y - p.y, 0.0, 0.0);
        const double length = std::sqrt(d.x * d.x + d.y * d.y);
        // Coinciding points leave d at zero, so that edge's normal is the zero vector rather than
        // NaN.
        if (length != 0.0)
            d /= length;
        return KWVector4<double>(-d.y, d.x, 0.0, 0.0);
    };
    struct CornerOffsets {
        KWVector4<double> outer, inner;
    };
    // offsets at the corner `at` for the edge whose own normal is `own`
    auto offsetsAt = [&](int at, const KWVector4<double>& own) {
        const KWVector4<double> in = normalOf(at - 1), out = normalOf(at);
        const double theta = signedAngle(in, out);
        // This is the length of the sum of two unit normals at angle theta, so the division yields
        // a unit bisector: at 90 degrees it is √2. When the edge doubles back the sum vanishes,
        // and the edge's own normal is used instead.
        const double denominator = std::sqrt(2.0 * (1.0 + std::cos(theta)));
        const KWVector4<double> bisector = denominator != 0.0 ? (in + out) / denominator : own;
        // On the inside of the turn both edges share the bisector, so their strips meet there. On
        // the outside each keeps its own normal, which leaves a wedge for join to fill. A negative
        // theta puts the inside on the positive normal side.
        return theta < 0.0 ? CornerOffsets{bisector, own} : CornerOffsets{own, bisector};
    };
    for (int i = -2; i < count; ++i) {
        // the edge from point i to point i + 1 is drawn once per point, the
        // walk starting two points early only to settle the first corners
        if (i < 0)
            continue;
        const KWVector4<double> p = point(i), q = point(i + 1);
        const KWVector4<double> own = normalOf(i);
        const CornerOffsets atP = offsetsAt(i, own), atQ = offsetsAt(i + 1, own);
        // The strip runs across the edge in five rows of two vertices: transparent at 10.5, opaque
        // from 0.5 through the centre line to -0.5, transparent again at -2.5. The glow is thus 10
        // units wide on the normal's side and 2 on the other.
        gl.begin(GLe::kQuadStrip);
        color(gl, c, true);
        emitOffset(gl, p, atP.outer, 10.5), emitOffset(gl, q, atQ.outer, 10.5);
        color(gl, c, false);
        emitOffset(gl, p, atP.outer, 0.5), emitOffset(gl, q, atQ.outer, 0.5);
        gl.vertex4d(p.x, p.y, p.z, p.w), gl.vertex4d(q.x, q.y, q.z, q.w);
        emitOffset(gl, p, atP.inner, -0.5), emitOffset(gl, q, atQ.inner, -0.5);
        color(gl, c, true);
        emitOffset(gl, p, atP.inner, -2.5), emitOffset(gl, q, atQ.inner, -2.5);
        gl.end();
    }
    for (int i = 0; i < count; ++i) {
        const KWVector4<double> in = normalOf(i - 1), out = normalOf(i);
        const double theta = signedAngle(in, out);
        // Joins go on the outside of the turn and reach as far as the strips on that side: 10.5
        // along the normals, or 2.5 against them with the sign flipped. A right angle takes 16
        // segments on the wide side and 3 on the narrow one. The minimum of 1 keeps join from
        // dividing by zero on slight turns, and a straight corner needs no join.
        if (theta > 0.0) {
            join(gl, point(i), in, theta, std::max(roundHalfAway(10.0 * theta), 1L), 1.0, 10.5, c);
        } else if (theta < 0.0) {
            join(gl, point(i), in, theta, std::max(roundHalfAway(-2.0 * theta), 1L), -1.0, 2.5, c);
        }
    }
}
