/*
 * Draws line icons for the lights of a workspace's scene and picks the light nearest to an event.
 * Drawing and picking walk the scene in the same way: the view's world-to-display matrix is
 * combined with each light's scene transform, and the light's position is projected through the
 * product. Picking is done afresh by a LightIconEvent on each query, so the distance query and the
 * event handler share no cached result. Drawing sends either finished 2-D display points, for
 * which the light must be in front of the eye, or undivided homogeneous points that are left to
 * clipping. The workspace must be set before any of this, or the calls throw.
 */
#include <Vantrix/VxLightIcons.h>

#include <Vantrix/VxBaseView.h>
#include <Vantrix/VxEvent.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxLight.h>
#include <Vantrix/VxSceneInstance.h>
#include <Vantrix/VxSceneIterator.h>
#include <Vantrix/VxView.h>
#include <Vantrix/VxWorkspace.h>

#include <kernwell/KWException.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector4.h>

#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace vxlighticons_detail {

using M44 = KWMatrix44Tmpl<double>;
using V3 = KWVector3<double>;
using LightWalk = VxSceneIterator<VxLight, VxSceneIteratorAlways>;

constexpr double kTolerance = 1.0000000116860974e-7;
constexpr double kSpotLength = 700;
// The first and last vertices coincide, so 21 vertices give 20 sides of 18 degrees each.
constexpr int kCircleVertices = 21;
constexpr float kSpotPointSize = 5;

KWVector4<double> map(const M44& w, const V3& p) { return w.transform(KWVector4<double>(p.x, p.y, p.z, 1)); }

/// The display point of p; false behind the eye (w not above 0).
bool display(const M44& w, const V3& p, KWVector2<double>& out)
{
    const KWVector4<double> q = map(w, p);
    // Written as a negation so that a NaN w is rejected together with zero and negative values.
    if (!(q.w > 0))
        return false;
    out = KWVector2<double>(q.x / q.w, q.y / q.w);
    // A tiny positive w can still overflow the division, so callers may use out only when this
    // returns true.
    return std::isfinite(out.x) && std::isfinite(out.y);
}

/// The homogeneous display point of p (drawn as it is; the line clips it).
void vertex(const Rasterine::GL& gl, const M44& w, const V3& p)
{
    const KWVector4<double> q = map(w, p);
    // Leaving out the division by w lets a segment that crosses the eye plane be clipped
    // correctly; divided points from behind the eye would land mirrored. Depth is fixed at 0,
    // since the icons are flat overlays.
    gl.vertex4d(q.x, q.y, 0, q.w);
}

V3 cross(const V3& a, const V3& b) { return V3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x); }
double length(const V3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

/// The world point of c (a point of the circle's own frame) under the 3×3 of
/// r (rows are the frame's axes) transposed, moved to origin.
V3 fromFrame(const M44& r, const V3& c, const V3& origin)
{
    return V3(origin.x + r(0, 0) * c.x + r(1, 0) * c.y + r(2, 0) * c.z,
              origin.y + r(0, 1) * c.x + r(1, 1) * c.y + r(2, 1) * c.z,
              origin.z + r(0, 2) * c.x + r(1, 2) * c.y + r(2, 2) * c.z);
}

V3 circlePoint(int k, double radius)
{
    const double a = 2 * std::numbers::pi * k / (kCircleVertices - 1);
    return V3(radius * std::cos(a), radius * std::sin(a), 0);
}

/// Rows: the frame whose z axis is z (unit), x and y completing it.
M44 frameWithZ(const V3& z)
{
    // The rotation taking (0, 0, 1) onto z, about their common normal.
    V3 axis = cross(V3(0, 0, 1), z);
    // For unit z, the cross product's length is the sine of the angle to (0, 0, 1), and z.z is its
    // cosine.
    const double s = length(axis), c = z.z;
    M44 r; // rows are images of the x, y, z axes
    // Parallel vectors have no common normal, and dividing by s would fail. When z already points
    // up, r is returned untouched, which relies on a new M44 being the identity. When z points
    // down, negating y and z makes a half turn about x, which keeps the frame right-handed.
    if (s <= kTolerance) {
        if (c < 0) {
            r(1, 1) = -1;
            r(2, 2) = -1;
        }
        return r;
    }
    axis = V3(axis.x / s, axis.y / s, axis.z / s);
    const double t = 1 - c;
    // Rodrigues: R = c·I + s·[axis]× + t·axis·axisᵀ; rows of the result are
    // R's columns, the images of the axes.
    const double x = axis.x, y = axis.y, zz = axis.z;
    // For z = (1, 0, 0) the axis is (0, 1, 0) with s = 1, c = 0 and t = 1, so the third column of
    // rm is (1, 0, 0). The transposing copy below makes it row 2 of r, the frame's z axis, which
    // is the layout fromFrame reads.
    const double rm[3][3] = {{c + t * x * x, t * x * y - s * zz, t * x * zz + s * y},
                             {t * x * y + s * zz, c + t * y * y, t * y * zz - s * x},
                             {t * x * zz - s * y, t * y * zz + s * x, c + t * zz * zz}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r(i, j) = rm[j][i];
    return r;
}

VxWorkspace& need(const KWPtr<VxWorkspace>& w)
{
    if (!w)
        throw KWNullPointerException("VxLightIcons: no workspace");
    return *w;
}

} // namespace vxlighticons_detail

// Both pointers are checked before the scene is looked at, so a missing view throws even when
// there is no scene. With no scene the members keep their no-hit defaults.
LightIconEvent::LightIconEvent(VxEvent* event, VxWorkspace* workspace)
{
    namespace d = vxlighticons_detail;
    if (workspace == nullptr)
        throw KWNullPointerException("LightIconEvent: no workspace");
    if (event == nullptr || event->view() == nullptr)
        throw KWNullPointerException("LightIconEvent: no view");
    const KWPtr<VxSceneObject> scene = workspace->scene();
    if (!scene)
        return;
    d::M44 m;
    event->view()->worldDisplayMatrix(m);
    const KWVector2<double> at = event->displayLocation();
    for (d::LightWalk it(scene); it; ++it) {
        // One matrix takes a point from the light's own space straight to the display, so
        // it->position needs no separate world step.
        const d::M44 w = m * it.transform();
        KWVector2<double> q;
        if (!d::display(w, it->position, q))
            continue; // behind the eye: mirrored, nothing is there
        const double e = std::hypot(q.x - at.x, q.y - at.y);
        if (!std::isfinite(e))
            continue;
        // The negative start value means that nothing has been found yet, so the first finite
        // distance is taken whatever its size. The strict comparison keeps the earlier light on a
        // tie: distances 7, 3, 3 select the second light.
        if (distance < 0 || e < distance) {
            distance = e;
            instance = it.instance();
        }
    }
}

VxLightIcons::~VxLightIcons() = default;

void VxLightIcons::setWorkspace(VxWorkspace* workspace) { _workspace = KWPtr<VxWorkspace>(workspace); }

KWPtr<VxWorkspace> VxLightIcons::workspace() const { return _workspace; }

double VxLightIcons::distanceFromEvent(VxEvent* event)
{
    const LightIconEvent hit(event, &vxlighticons_detail::need(_workspace));
    return hit.found() ? hit.distance : std::numeric_limits<double>::max();
}

bool VxLightIcons::handleEvent(VxEvent* event)
{
    VxWorkspace& w = vxlighticons_detail::need(_workspace);
    const KWPtr<VxWorkspace> hold = _workspace; // setSubjects may reach code that drops it
    const LightIconEvent hit(event, &w);
    // found() has to be tested as well, because the no-hit distance of −1 would pass the 0.5 test.
    // The limit is exclusive: 0.49 selects, 0.5 does not.
    if (!hit.found() || !(hit.distance < 0.5))
        return false;
    VxWorkspace::SubjectList only(1, 1);
    only[0] = hit.instance;
    w.setSubjects(only);
    return true;
}

void VxLightIcons::render(VxView* view)
{
    namespace d = vxlighticons_detail;
    namespace GLe = Rasterine::GLenums;
    VxWorkspace& workspace = d::need(_workspace);
    if (view == nullptr)
        throw KWNullPointerException("VxLightIcons::render: no view");
    Rasterine::GL gl;
    gl.enable(GLe::kBlend);
    gl.blendFunc(GLe::kSrcAlpha, GLe::kOneMinusSrcAlpha);
    gl.color4f(1, 1, 1, 1);
    // The vertices below are already in display coordinates, so the view's display transform must
    // be loaded before any of them is sent.
    view->loadDisplay();
    d::M44 m;
    view->worldDisplayMatrix(m);
    const KWPtr<VxSceneObject> scene = workspace.scene();
    if (!scene)
        return;
    for (d::LightWalk it(scene); it; ++it) {
        const VxLight& light = *it;
        // Other types are dropped here, so the last branch below can treat whatever remains as a
        // spot light.
        if (light.type != VxLight::kDirectional && light.type != VxLight::kPoint && light.type != VxLight::kSpot)
            continue;
        const d::M44 w = m * it.transform();
        const d::V3 p = light.position;
        KWVector2<double> q;
        // q is meaningful only while visible is true, and each use of it below is guarded by that
        // flag.
        const bool visible = d::display(w, p, q);
        const d::M44 j = w.jacobianPost(d::map(w, p));
        double s2 = 0;
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c)
                s2 += j(r, c) * j(r, c);
        // s combines the six display-by-world derivatives at the light into one scale, by which
        // sizes in display units are turned into scene units. With s = 0.01, the circle radius 0.4
        // / s is 40 units and the line length 2 / s is 200, so the icon stays about the same size
        // on the display at any zoom.
        const double s = std::sqrt(s2);
        d::V3 dir = light.direction;
        const double len = d::length(dir);
        // A direction too short to normalise is left as it is, which avoids a division by zero.
        if (std::fabs(len) > d::kTolerance)
            dir = d::V3(dir.x / len, dir.y / len, dir.z / len);

        if (light.type == VxLight::kDirectional) {
            // The circle faces the direction; straight up or down has no side
            // vector against (0, 1, 0), so z is up there.
            d::V3 up(0, 1, 0);
            if (d::length(d::cross(dir, up)) <= d::kTolerance)
                up = d::V3(0, 0, 1);
            d::M44 look;
            look.setLookAt(d::V3(0, 0, 0), d::V3(-dir.x, -dir.y, -dir.z), up);
            // Both sizes divide by s, so a zero or non-finite scale draws no directional icon.
            if (std::isfinite(s) && s > 0) {
                gl.begin(GLe::kLineLoop);
                for (int k = 0; k < d::kCircleVertices; ++k)
                    d::vertex(gl, w, d::fromFrame(look, d::circlePoint(k, 0.4 / s), p));
                gl.end();
                KWVector2<double> q2;
                const d::V3 back(p.x - 2 / s * dir.x, p.y - 2 / s * dir.y, p.z - 2 / s * dir.z);
                // These end points are divided by w before drawing, so both must lie in front of
                // the eye. The circle above goes through vertex() and needs no such test.
                if (visible && d::display(w, back, q2)) {
                    gl.begin(GLe::kLines);
                    gl.vertex2d(q.x, q.y);
                    gl.vertex2d(q2.x, q2.y);
                    gl.end();
                }
            }
        } else if (light.type == VxLight::kPoint) {
            if (visible) {
                gl.begin(GLe::kLineLoop);
                for (int k = 0; k < d::kCircleVertices; ++k) {
                    // This circle is built directly around the display point, so its radius is 0.4
                    // display units at any distance and it does not tilt with the view.
                    const d::V3 c = d::circlePoint(k, 0.4);
                    gl.vertex2d(q.x + c.x, q.y + c.y);
                }
                gl.end();
            }
        } else {
            if (visible) {
                // The spot itself is a dot 5 pixels across; the size it
                // replaces is put back for whatever draws next.
                float previousSize = 1;
                gl.getFloatv(GLe::kPointSize, &previousSize);
                gl.pointSize(d::kSpotPointSize);
                gl.begin(GLe::kPoints);
                gl.vertex2d(q.x, q.y);
                gl.end();
                gl.pointSize(previousSize);
            }
            // The cone's base is centred 700 units from the light against dir, and the frame's z
            // axis also points against dir. The frame point (0, 0, −700) therefore maps back
            // exactly to the light's position p, the apex of the cone.
            const d::V3 z(-dir.x, -dir.y, -dir.z);
            const d::V3 origin(p.x - d::kSpotLength * dir.x, p.y - d::kSpotLength * dir.y,
                               p.z - d::kSpotLength * dir.z);
            const d::M44 frame = d::frameWithZ(z);
            // Half of the combined angle, in radians, spans axis to rim. A sum of π/2 gives
            // tan(π/4) = 1 and a base radius of 700.
            const double r = d::kSpotLength * std::tan((light.spotAngle + light.spotPenumbraAngle) / 2);
            gl.begin(GLe::kLineLoop);
            for (int k = 0; k < d::kCircleVertices; ++k)
                d::vertex(gl, w, d::fromFrame(frame, d::circlePoint(k, r), origin));
            gl.end();
            gl.begin(GLe::kLines);
            // Two opposite rim points are each joined to the apex, giving the cone its outline.
            for (double x : {r, -r}) {
                d::vertex(gl, w, d::fromFrame(frame, d::V3(x, 0, 0), origin));
                d::vertex(gl, w, d::fromFrame(frame, d::V3(0, 0, -d::kSpotLength), origin));
            }
            gl.end();
        }
    }
}
