/*
 * Fits a shadow camera to a light and its geometry and records the matrices for drawing the map
 * and looking it up. setupLightCamera is the entry: it places the light in the world, then
 * branches on its type. Spot lights, and point lights whose bounds fit one cone, share
 * setupSpotCamera; directional lights get an orthographic camera, other point lights a cube
 * projection. Results go into the caller's LightShadowInfo, whose bounds must already be filled
 * for a point light. The 2-D cameras are also written to the current context's uniforms.
 */
#include <Vantrix/ShadowUtility.h>

#include <Vantrix/VxLight.h>
#include <Vantrix/VxMaterial.h>
#include <Vantrix/VxSceneIterator.h>
#include <Vantrix/VxSolidUtils.h>
#include <Vantrix/Shading/YDProgram.h>

#include <kernwell/KWException.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace {

using Matrix = KWMatrix44Tmpl<double>;
using V3 = KWVector3<double>;

V3 transformPoint(const Matrix& m, const V3& p)
{
    // A w of 0 counts as 1, which gives the undivided x, y, z instead of infinities.
    const KWVector4<double> q = m.transform(KWVector4<double>(p.x, p.y, p.z, 1.0));
    const double w = q.w != 0 ? q.w : 1.0;
    return V3(q.x / w, q.y / w, q.z / w);
}

// Leaves out the translation, which must not move a direction. A scaling matrix changes the
// length, so the caller normalises afterwards.
V3 rotate(const Matrix& m, const V3& d)
{
    return V3(m(0, 0) * d.x + m(0, 1) * d.y + m(0, 2) * d.z, m(1, 0) * d.x + m(1, 1) * d.y + m(1, 2) * d.z,
              m(2, 0) * d.x + m(2, 1) * d.y + m(2, 2) * d.z);
}

double dot(const V3& a, const V3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double length(const V3& a) { return std::sqrt(dot(a, a)); }

/// Divides by the length unless it lies within 1e-7 of zero.
V3 normalised(const V3& a)
{
    const double l = length(a);
    return std::fabs(l) < 1e-7 ? a : V3(a.x / l, a.y / l, a.z / l);
}

// Bit 0 of the index picks maxX, bit 1 maxY and bit 2 maxZ: corner 5 is (maxX, minY, maxZ). The
// edge table in setupSpotCamera relies on this order.
std::array<V3, 8> corners(const KWBox<double>& b)
{
    return {V3(b.minX, b.minY, b.minZ), V3(b.maxX, b.minY, b.minZ), V3(b.minX, b.maxY, b.minZ),
            V3(b.maxX, b.maxY, b.minZ), V3(b.minX, b.minY, b.maxZ), V3(b.maxX, b.minY, b.maxZ),
            V3(b.minX, b.maxY, b.maxZ), V3(b.maxX, b.maxY, b.maxZ)};
}

Matrix lookAt(const V3& eye, const V3& target, const V3& up)
{
    Matrix m;
    m.setLookAt(eye, target, up);
    return m;
}

// The eye looks along −z, so z = −nearDepth lands on −1 and z = −farDepth on 1. The two limits of
// each pair must differ.
Matrix orthographic(double left, double right, double bottom, double top, double nearDepth, double farDepth)
{
    Matrix m;
    m(0, 0) = 2.0 / (right - left);
    m(0, 3) = -(right + left) / (right - left);
    m(1, 1) = 2.0 / (top - bottom);
    m(1, 3) = -(top + bottom) / (top - bottom);
    m(2, 2) = -2.0 / (farDepth - nearDepth);
    m(2, 3) = -(farDepth + nearDepth) / (farDepth - nearDepth);
    return m;
}

} // namespace

Matrix ShadowUtility::bias()
{
    // The offsets stand in the column multiplied by w, so the bias may be applied before the
    // perspective divide: (0.5x + 0.5w) / w is 0.5(x / w) + 0.5.
    return Matrix(0.5, 0, 0, 0.5, 0, 0.5, 0, 0.5, 0, 0, 0.5, 0.5, 0, 0, 0, 1);
}

void ShadowUtility::getOrthogonalAxes(const V3& d, V3& u, V3& v)
{
    // Drops the smaller of d.x and d.y, so u cannot vanish for a nonzero d. With d = (0, 0, 1) the
    // second form gives u = (1, 0, 0) and v = (0, 1, 0). v takes the length of d and is unit only
    // if d is.
    u = std::fabs(d.x) < std::fabs(d.y) ? V3(0, d.z, -d.y) : V3(d.z, 0, -d.x);
    u.normalize(1e-7);
    v = V3(d.y * u.z - d.z * u.y, d.z * u.x - d.x * u.z, d.x * u.y - d.y * u.x);
}

Matrix ShadowUtility::getLightToWorldTransform(VxSceneObject* scene, const VxLight& light)
{
    // Counts the lights passed, not the nodes. The match is by address, so a copy of a light is
    // not found.
    int seen = 0;
    for (VxSceneIterator<VxLight, VxSceneIteratorAlways> it(scene); it && seen < 8; ++it, ++seen)
        if (it.get() == &light)
            // The light's position and direction hold its own placement
            // already: only the groups above it move them.
            return it.parentTransform();
    return Matrix();
}

void ShadowUtility::setupProjectionModelView(const Matrix& projection, const Matrix& view)
{
    Tintwork::UniformData& data = Tintwork::UniformData::getCurrentContextUniformData();
    Matrix inverse;
    inverse.invert(view, 0.0);
    data.set(VxMaterial::projectionMatrix(), projection);
    data.set(VxMaterial::viewMatrix(), view);
    data.set(VxMaterial::inverseViewMatrix(), inverse);
}

Matrix ShadowUtility::cropFor(double x0, double width, double y0, double height)
{
    // Cut to the picture: −1 … 1 on both axes.
    const double x1 = std::min(x0 + width, 1.0), y1 = std::min(y0 + height, 1.0);
    // The far edges had to be taken first: x0 = −3 with width 2.5 ends at −0.5, but adding the
    // width to the clamped −1 would give 1.5.
    x0 = std::max(x0, -1.0);
    y0 = std::max(y0, -1.0);
    // Negative when the extent lies wholly outside the picture, which the test below turns into no
    // crop.
    width = x1 - x0;
    height = y1 - y0;
    // An extent without area (no edge of the bounds inside the cone) would
    // scale by 2/0: the picture stays uncropped.
    if (!(width > 1e-12) || !(height > 1e-12) || !std::isfinite(width) || !std::isfinite(height))
        return Matrix();
    // The centre moves to 0 before scaling. An extent of 0 … 1 has its centre at 0.5 and scale 2,
    // so 0 goes to −1 and 1 stays 1.
    Matrix scale(2.0 / width, 0, 0, 0, 0, 2.0 / height, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    Matrix move(1, 0, 0, -(x0 + width / 2), 0, 1, 0, -(y0 + height / 2), 0, 0, 1, 0, 0, 0, 0, 1);
    return scale * move;
}

void ShadowUtility::setupSpotCamera(Rasterine::GL&, VxSceneObject* scene, const VxLight&, double halfAngle,
                                    const V3& eye, const V3& direction, LightShadowInfo& info)
{
    V3 u, v;
    getOrthogonalAxes(direction, u, v);
    const Matrix view = lookAt(eye, eye + direction, v);
    const KWBox<double> b = VxSolidUtils::getBoundsOfGeometry(scene, view);
    // View space looks along −z, so maxZ is the nearest side. Bounds from z = −500 to −100 give 98
    // and 510; the 2% margins keep the geometry off the clip planes.
    const double nearDepth = std::max(-b.maxZ, 10.0) * 0.98;
    const double farDepth = std::min(-b.minZ, 1000000.0) * 1.02;
    const double t = 1.0 / std::tan(halfAngle);
    Matrix p;
    p(0, 0) = p(1, 1) = t;
    p(2, 2) = -(farDepth + nearDepth) / (farDepth - nearDepth);
    p(2, 3) = -2.0 * farDepth * nearDepth / (farDepth - nearDepth);
    p(3, 2) = -1.0;
    p(3, 3) = 0.0;

    // The box's edges clipped to the cone's square frustum; every edge with
    // an end inside one of its planes widens the extent.
    const double c = std::cos(halfAngle), s = std::sin(halfAngle);
    // For the four side planes a value of 0 or less is inside: at a half angle of 45° the point
    // (1, 0, −2) gives about −0.71 for plane 0.
    auto planes = [&](const V3& q, int k) {
        switch (k) {
        case 0: return q.x * c + q.z * s;
        case 1: return -q.x * c + q.z * s;
        case 2: return q.y * c + q.z * s;
        case 3: return -q.y * c + q.z * s;
        default: return q.z - nearDepth;
        }
    };
    const std::array<V3, 8> k = corners(b);
    static const int edges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                     {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
    bool any = false;
    if (!b.isEmpty()) {
        for (const auto& e : edges) {
            V3 a = k[static_cast<std::size_t>(e[0])], z = k[static_cast<std::size_t>(e[1])];
            bool inside = false;
            for (int plane = 0; plane < 5; ++plane) {
                const double fa = planes(a, plane), fz = planes(z, plane);
                if (fa <= 0 || fz <= 0)
                    inside = true;
                if ((fa > 0) != (fz > 0)) {
                    // The signs differ, so the divisor is not 0. With fa = 3 and fz = −1 the cut
                    // lies 0.75 of the way from a to z and replaces the end with the positive
                    // value.
                    const double r = fa / (fa - fz);
                    const V3 cut = a + (z - a) * r;
                    if (fa > 0)
                        a = cut;
                    else
                        z = cut;
                }
            }
            if (!inside)
                continue;
            for (const V3& q : {a, z}) {
                const KWVector4<double> h = p.transform(KWVector4<double>(q.x, q.y, q.z, 1.0));
                if (!(std::fabs(h.w) > 1e-12))
                    continue;
                const double x = h.x / h.w, y = h.y / h.w;
                if (!std::isfinite(x) || !std::isfinite(y))
                    continue;
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
                any = true;
            }
        }
    }
    // Multiplied from the left, the crop acts on the projected picture and leaves depth alone.
    const Matrix crop = any ? cropFor(minX, maxX - minX, minY, maxY - minY) : Matrix();
    const Matrix cropped = crop * p;
    // The lookup matrix carries the bias to reach texture range; the drawing matrix below must
    // stay without it.
    info.lightProjectionMatrix = bias() * cropped;
    info.lightViewMatrix = view;
    info.cameraProjection = cropped;
    info.cameraView = view;
    setupProjectionModelView(cropped, view);
}

void ShadowUtility::setupLightCamera(Rasterine::GL& gl, VxSceneObject* scene, const VxLight& light,
                                     LightShadowInfo& info)
{
    const Matrix M = getLightToWorldTransform(scene, light);
    const V3 P = transformPoint(M, light.position);
    switch (light.type) {
    case VxLight::kDirectional: {
        const V3 w = normalised(V3(-light.direction.x, -light.direction.y, -light.direction.z));
        V3 u, v;
        getOrthogonalAxes(w, u, v);
        const Matrix frame(u.x, u.y, u.z, 0, v.x, v.y, v.z, 0, w.x, w.y, w.z, 0, 0, 0, 0, 1);
        const KWBox<double> b = VxSolidUtils::getBoundsOfGeometry(scene, frame);
        // Middle of the bounds across the light and their lowest end along w, in frame
        // coordinates; the next line turns this back into a world position. Centring lets equal
        // half extents on both sides cover everything.
        const V3 e((b.minX + b.maxX) / 2, (b.minY + b.maxY) / 2, b.minZ);
        const V3 eye = u * e.x + v * e.y + w * e.z;
        // The extra 1 keeps the depth range from collapsing for flat geometry: a depth of 20 gives
        // a far plane of 21, a depth of 0 gives 1.
        const Matrix projection = orthographic(-(b.maxX - b.minX) / 2, (b.maxX - b.minX) / 2,
                                               -(b.maxY - b.minY) / 2, (b.maxY - b.minY) / 2, 0.001,
                                               b.maxZ - b.minZ + 1);
        // Looking along w with v up keeps the picture's axes those the
        // bounds were measured on (with a fixed up of +y the extent would be
        // turned about w against the geometry and leave parts of it out).
        const Matrix view = lookAt(eye, eye + w, v);
        // The whole lookup product goes into lightViewMatrix, so the projection must be the
        // identity or it would be applied twice.
        info.lightProjectionMatrix = Matrix();
        info.lightViewMatrix = bias() * projection * view;
        info.cameraProjection = projection;
        info.cameraView = view;
        setupProjectionModelView(projection, view);
        return;
    }
    case VxLight::kSpot: {
        // Includes the penumbra so that the map covers the fading rim. In radians, and it must
        // stay below a right angle for the tangent to be usable.
        const double half = light.spotAngle + light.spotPenumbraAngle;
        const V3 d = rotate(M, light.direction);
        const V3 direction = normalised(V3(-d.x, -d.y, -d.z));
        setupSpotCamera(gl, scene, light, half, P, direction, info);
        return;
    }
    case VxLight::kPoint: {
        const KWBox<double>& b = info.bounds;
        const bool inside = P.x >= b.minX && P.x <= b.maxX && P.y >= b.minY && P.y <= b.maxY && P.z >= b.minZ &&
                            P.z <= b.maxZ;
        const std::array<V3, 8> k = corners(b);
        if (!inside) {
            V3 a(0, 0, 0);
            std::array<V3, 8> toCorner;
            for (std::size_t i = 0; i < 8; ++i) {
                // Unit vectors give each corner the same weight in the mean, however far away it
                // is.
                toCorner[i] = normalised(k[i] - P);
                a = a + toCorner[i];
            }
            a = normalised(a);
            double spread = 0;
            for (const V3& c : toCorner)
                spread = std::max(spread, std::acos(std::clamp(dot(a, c), -1.0, 1.0)));
            // For bounds of −1 … 1 on each axis, a light at (10, 0, 0) has a spread of about 9°
            // and takes one map; at (1.1, 0, 0) it is about 86° and needs the cube.
            if (spread <= kSingleMapSpread) {
                info.singleMap = true;
                // The widest corner angle serves as the half angle, so the cone about a reaches
                // all eight corners.
                setupSpotCamera(gl, scene, light, spread, P, a, info);
                return;
            }
        }
        info.singleMap = false;
        double farDepth = 0, nearest = 1e12;
        for (const V3& c : k) {
            farDepth = std::max(farDepth, length(c - P));
            nearest = std::min(nearest, length(c - P));
        }
        const double nearDepth = inside ? 1.0 : 0.75 * nearest;
        Matrix projection;
        // A right angle at aspect 1 makes six faces meet edge to edge around the light.
        projection.rightPerspective(90.0, 1.0, nearDepth, farDepth);
        info.lightProjectionMatrix = projection;
        // Only moves the light to the origin, as a cube lookup goes by direction. The turn towards
        // a face comes from cubeFaceView; this branch writes no camera matrices or uniforms.
        info.lightViewMatrix = Matrix(1, 0, 0, -P.x, 0, 1, 0, -P.y, 0, 0, 1, -P.z, 0, 0, 0, 1);
        return;
    }
    default: throw KWUnsupportedOperationException("not implemented yet", "ShadowUtility", 1);
    }
}

Matrix ShadowUtility::cubeFaceView(const V3& position, int face)
{
    // Each row holds the viewing direction, then the up vector. The y faces take ±z as up because
    // an up along y would be parallel to their view.
    static const double table[6][6] = {{1, 0, 0, 0, -1, 0}, {-1, 0, 0, 0, -1, 0}, {0, 1, 0, 0, 0, 1},
                                       {0, -1, 0, 0, 0, -1}, {0, 0, 1, 0, -1, 0}, {0, 0, -1, 0, -1, 0}};
    // Faces out of range are clamped: 7 is treated as 5.
    const double* t = table[std::clamp(face, 0, 5)];
    return lookAt(position, position + V3(t[0], t[1], t[2]), V3(t[3], t[4], t[5]));
}

bool ShadowUtility::keepsShadowMaps()
{
    static const bool kept = [] {
        const char* value = std::getenv("PLEXA_KEEP_SHADOW_MAPS");
        // Only the exact text "0" turns keeping off; an unset variable or "false" leaves it on.
        return !(value && std::string_view(value) == "0");
    }();
    return kept;
}
