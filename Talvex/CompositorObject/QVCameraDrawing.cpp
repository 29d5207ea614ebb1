// The camera in the canvas: its icon, frustum and depth-of-field planes,
// its pick box and hit tests, and the drag of a camera.

#include <Talvex/CompositorObject/QVCamera.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneCamera.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Vantrix/VxOverlayDrawing.h>
#include <Vantrix/VxTriangle3.h>

#include <kernwell/KWBox.h>
#include <kernwell/KWException.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWPlane.h>
#include <kernwell/KWRay3.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWVector2.h>
#include <kernwell/KWVector3.h>
#include <kernwell/KWVector4.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace GLe = Rasterine::GLenums;

namespace {

// Open bound on both sides: 1e-7 itself no longer counts as zero. It guards the divisions by a
// filmback or scene height and marks a view without an angle in contains.
constexpr double kCameraNearZero = 1e-7;
// Distance from the eye at which the drawn frustum starts, the same depth as the tip of the lens
// cone in drawCameraBody (z = −30).
constexpr double kCameraDrawnNear = 30.0;

bool cameraNearZero(double v)
{
    return v > -kCameraNearZero && v < kCameraNearZero;
}

// The eye point's offset along +Z: the focal distance for the frame model.
double eyeOffset(const VxCamera& camera)
{
    // drawCamera moves the icon by this same amount. The two must agree, or the pick box and the
    // pick frustum would no longer lie on the drawn camera.
    return camera.getCameraModel() == kCameraModelFrame ? camera.getFocalDistance() : 0.0;
}

// Treats `p` as a column vector with w = 1, so the translation sits in the matrix's fourth column,
// and divides by the resulting w.
KWVector3<double> project(const KWMatrix44Tmpl<double>& m, const KWVector3<double>& p)
{
    double out[4];
    for (int r = 0; r < 4; ++r)
        out[r] = m(r, 0) * p.x + m(r, 1) * p.y + m(r, 2) * p.z + m(r, 3);
    // A w of 0 is replaced by 1 to keep the division finite. For example (4, 6, 8) with w = 2
    // becomes (2, 3, 4).
    const double w = out[3] != 0 ? out[3] : 1.0;
    return KWVector3<double>(out[0] / w, out[1] / w, out[2] / w);
}

struct RayHit {
    KWVector3<double> point;
    // Position along the ray as VxTriangle3 reports it; smaller values sort first in
    // rayIntersectsFrustum.
    double t = 0;
};

struct RayHitCmp {
    bool operator()(const RayHit& a, const RayHit& b) const { return a.t < b.t; }
};

// Corners (−,−), (+,−), (+,+), (−,+) of the rectangle at z with the half
// sizes of a frustum at `distance`.
void frustumRectangle(double t, double aspect, double distance, double z, KWVector3<double>* corners)
{
    // `t` is the tangent of half the horizontal angle, so the aspect shrinks the height only: t =
    // 1, aspect 2 and distance 100 give half sizes of 100 × 50. The aspect must not be 0.
    const double w = t * distance, h = w / aspect;
    corners[0] = KWVector3<double>(-w, -h, z);
    corners[1] = KWVector3<double>(w, -h, z);
    corners[2] = KWVector3<double>(w, h, z);
    corners[3] = KWVector3<double>(-w, h, z);
}

// The twelve triangles of the closed solid between two rectangles, two for
// each face: near, far, left, right, top, bottom.
constexpr int kFrustumTriangles[12][3] = {
    {0, 1, 2}, {0, 2, 3},  // near
    {4, 6, 5}, {4, 7, 6},  // far
    {0, 3, 7}, {0, 7, 4},  // left
    {1, 5, 6}, {1, 6, 2},  // right
    {3, 2, 6}, {3, 6, 7},  // top
    {0, 4, 5}, {0, 5, 1},  // bottom
};

// Fills points 0–3 with the near corners and 4–7 with the far ones, the numbering
// kFrustumTriangles relies on. The z values come apart from the distances because the eye need not
// be at the origin: distances set the size, z values the place.
void frustumSolid(double angleOfView, double aspect, double nearZ, double nearDistance, double farZ,
                  double farDistance, KWVector3<double>* points)
{
    // Half the angle, from degrees to radians: 90 degrees gives tan(45°) = 1, so the half width
    // equals the distance.
    const double t = std::tan(angleOfView * 0.5 * std::numbers::pi / 180.0);
    frustumRectangle(t, aspect, nearDistance, nearZ, points);
    frustumRectangle(t, aspect, farDistance, farZ, points + 4);
}

} // namespace

// --- Free drawing and picking functions -------------------------------------------------------------

void drawCircle(double radius, unsigned primitive)
{
    Rasterine::GL gl;
    gl.begin(primitive);
    const bool fan = primitive == GLe::kTriangleFan;
    // A fan needs its centre as the first vertex; in a line loop the same vertex would draw a
    // spoke.
    if (fan)
        gl.vertex3d(0, 0, 0);
    // Steps of π/16, or 11.25 degrees: i = 8 lies at (0, radius), and i = 31 is one step short of
    // the full turn.
    for (int i = 0; i < 32; ++i) {
        const double angle = i * std::numbers::pi / 16.0;
        gl.vertex3d(radius * std::cos(angle), radius * std::sin(angle), 0);
    }
    // A fan does not close by itself, so the vertex of i = 0 is repeated. A line loop joins its
    // ends without help.
    if (fan)
        gl.vertex3d(radius, 0, 0);
    gl.end();
}

void drawDOFNearFarPlanes(double angleOfView, double aspect, double nearDistance, double farDistance)
{
    Rasterine::GL gl;
    const double t = std::tan(angleOfView * 0.5 * std::numbers::pi / 180.0);
    KWVector3<double> nearCorners[4], farCorners[4];
    // The distances are positive, but the camera looks along −Z, hence the negated z.
    frustumRectangle(t, aspect, nearDistance, -nearDistance, nearCorners);
    frustumRectangle(t, aspect, farDistance, -farDistance, farCorners);
    for (const KWVector3<double>* rectangle : {farCorners, nearCorners}) {
        gl.begin(GLe::kLineLoop);
        for (int i = 0; i < 4; ++i)
            gl.vertex3d(rectangle[i].x, rectangle[i].y, rectangle[i].z);
        gl.end();
    }
    // The width has to be set outside begin and end. The two loops above are therefore drawn at
    // the caller's width, and only the joining lines at 2.
    gl.lineWidth(2);
    gl.begin(GLe::kLines);
    for (int i = 0; i < 4; ++i) {
        gl.vertex3d(nearCorners[i].x, nearCorners[i].y, nearCorners[i].z);
        gl.vertex3d(farCorners[i].x, farCorners[i].y, farCorners[i].z);
    }
    gl.end();
    // Sets 1 rather than the width found on entry, so a caller that uses another width has to set
    // it again.
    gl.lineWidth(1);
}

void drawSolidFrustum(double angleOfView, double aspect, double nearDistance, double farDistance)
{
    Rasterine::GL gl;
    KWVector3<double> points[8];
    frustumSolid(angleOfView, aspect, -nearDistance, nearDistance, -farDistance, farDistance, points);
    for (int i = 0; i < 12; ++i) {
        // Blue reaches 1.0 at i = 3 (3 / 6 + 0.5) and is above the range from there on, so red and
        // green, rising by 1/12, tell the later triangles apart.
        gl.color4f(static_cast<float>(i / 12.0), static_cast<float>(i / 12.0), static_cast<float>(i / 6.0 + 0.5),
                   0.5f);
        gl.begin(GLe::kTriangles);
        for (int corner : kFrustumTriangles[i])
            gl.vertex3d(points[corner].x, points[corner].y, points[corner].z);
        gl.end();
    }
}

bool rayIntersectsGeometry(const KWRay3<double>& ray, const KWBox<double>& box, KWVector3<double>& point)
{
    // A plane has no edges, so any point on it will do: the two zero coordinates may lie outside
    // the box.
    const KWPlane<double> faces[6] = {
        {KWVector3<double>(0, 0, box.maxZ), KWVector3<double>(0, 0, 1)},
        {KWVector3<double>(0, 0, box.minZ), KWVector3<double>(0, 0, 1)},
        {KWVector3<double>(0, box.maxY, 0), KWVector3<double>(0, 1, 0)},
        {KWVector3<double>(0, box.minY, 0), KWVector3<double>(0, 1, 0)},
        {KWVector3<double>(box.minX, 0, 0), KWVector3<double>(1, 0, 0)},
        {KWVector3<double>(box.maxX, 0, 0), KWVector3<double>(1, 0, 0)},
    };
    // The order decides which point is reported: a ray running along +z through the whole box
    // gives the point on the maxZ face, although it passes minZ first.
    for (const KWPlane<double>& face : faces) {
        KWVector3<double> hit;
        if (!KWIntersectRayWithPlane(ray, face, hit))
            continue;
        // Bounds included; the face's own axis is on the plane already.
        const bool inside = hit.x >= box.minX - 1e-9 && hit.x <= box.maxX + 1e-9 && hit.y >= box.minY - 1e-9 &&
                            hit.y <= box.maxY + 1e-9 && hit.z >= box.minZ - 1e-9 && hit.z <= box.maxZ + 1e-9;
        if (inside) {
            point = hit;
            return true;
        }
    }
    // `point` is written on a hit only and keeps its old value here.
    return false;
}

bool rayIntersectsFrustum(const KWRay3<double>& ray, double eyeZ, double angleOfView, double aspect,
                          double nearDistance, double farDistance, KWVector3<double>& point)
{
    KWVector3<double> points[8];
    // With the eye at z = 1000 and a near distance of 100, the near rectangle lies at z = 900 but
    // has the size that belongs to distance 100.
    frustumSolid(angleOfView, aspect, eyeZ - nearDistance, nearDistance, eyeZ - farDistance, farDistance, points);
    // All hits are gathered first, because a ray through the solid meets an entry and an exit face
    // and the triangle order says nothing about which is nearer.
    std::vector<RayHit> hits;
    for (const auto& triangle : kFrustumTriangles) {
        const VxTriangle3<double> t(&points[triangle[0]], &points[triangle[1]], &points[triangle[2]]);
        RayHit hit;
        if (t.intersects(ray, hit.point, hit.t))
            hits.push_back(hit);
    }
    if (hits.empty())
        return false;
    // A ray through an edge shared by two triangles can give two hits of equal `t`; they mark the
    // same point, so their order does not matter.
    std::sort(hits.begin(), hits.end(), RayHitCmp());
    point = hits.front().point;
    return true;
}

// --- Drawing ------------------------------------------------------------------------------------------

void QVCamera::drawGeometry(bool filled, const QVRenderState& state, const KWMatrix44Tmpl<double>&)
{
    // The temporary adaptor lives until the end of this statement, so the reference stays valid
    // throughout drawCamera.
    drawCamera(*cameraAtTime(state.getTime()), filled);
}

void QVCamera::drawCamera(const VxCamera& camera, bool filled)
{
    Rasterine::GL gl;
    const VxCameraModel model = camera.getCameraModel();
    // Tested before the matrix is touched, so another model leaves the canvas state as it was.
    if (model != kCameraModelViewpoint && model != kCameraModelFrame)
        return;
    // Body and frustum both build on this shift. It is not undone here, so a caller that draws on
    // needs its own push and pop.
    if (model == kCameraModelFrame)
        gl.translated(0, 0, camera.getFocalDistance());
    drawCameraBody(camera, filled);
    if (isSelected())
        drawCameraFrustum(camera, filled);
}

// The camera argument is unused: the icon has a fixed size, whatever the lens values are.
void QVCamera::drawCameraBody(const VxCamera&, bool filled)
{
    Rasterine::GL gl;
    if (filled)
        vxDrawFilledBox(10, 20, 30);
    else
        vxDrawOutlineBox(10, 20, 30);
    // The corners go round the square, so the same list serves as one quad and as a line loop.
    // This winding faces −Z, out of the lens.
    const double lens[4][3] = {{-15, -15, -45}, {-15, 15, -45}, {15, 15, -45}, {15, -15, -45}};
    gl.begin(filled ? GLe::kQuads : GLe::kLineLoop);
    for (const auto& c : lens)
        gl.vertex3d(c[0], c[1], c[2]);
    gl.end();
    if (filled) {
        // Runs the other way round than `lens`, so that the cone's sides face outwards, and
        // repeats the first corner to close the fan.
        const double fan[5][3] = {{-15, -15, -45}, {15, -15, -45}, {15, 15, -45}, {-15, 15, -45}, {-15, -15, -45}};
        gl.begin(GLe::kTriangleFan);
        gl.vertex3d(0, 0, -30);
        for (const auto& c : fan)
            gl.vertex3d(c[0], c[1], c[2]);
        gl.end();
    } else {
        gl.begin(GLe::kLines);
        for (const auto& c : lens) {
            gl.vertex3d(0, 0, -30);
            gl.vertex3d(c[0], c[1], c[2]);
        }
        gl.end();
    }
    for (double z : {15.0, -15.0}) {
        gl.pushMatrix();
        // Moving before turning keeps the offset in the camera's own axes. The turn then puts the
        // circle into the YZ plane, where it spans y 20..50 and, for the two values of z, 0..30
        // and −30..0.
        gl.translated(0, 35, z);
        gl.rotated(90, 0, 1, 0);
        drawCircle(15, filled ? GLe::kTriangleFan : GLe::kLineLoop);
        gl.popMatrix();
    }
}

void QVCamera::drawCameraFrustum(const VxCamera& camera, bool filled)
{
    double focus = camera.getFocalDistance();
    const double angle = camera.getAngleOfView();
    const KWVector2<double> filmback = camera.getFilmback();
    // A filmback without height counts as square. The second test below catches a zero width or
    // pixel aspect ratio, since the frustum height is found by dividing by the aspect.
    double aspect = cameraNearZero(filmback.y) ? 1.0 : filmback.x / filmback.y;
    aspect *= camera.getPixelAspectRatio();
    if (cameraNearZero(aspect))
        aspect = 1.0;
    const double aperture = camera.getAperture();
    const double dofNear = camera.getDOFNear();
    const double dofFar = camera.getDOFFar();
    const bool farInfinite = camera.getDOFFarInfinite();
    // The offset counts only with an open aperture. The floor of 45 keeps the focus plane from
    // falling behind the lens front: focus 100 with offset −80 gives 45, not 20.
    if (aperture > 0)
        focus = std::max(45.0, focus + camera.getDOFOffset());
    if (filled)
        vxDrawFilledFrustum(angle, aspect, kCameraDrawnNear, focus);
    else
        vxDrawOutlineFrustum(angle, aspect, kCameraDrawnNear, focus);
    if (aperture > 0 && (dofNear > 0 || dofFar > 0 || farInfinite)) {
        // Capped at the focus so that the near plane cannot pass behind the eye: focus 45 and a
        // near range of 60 give 0, and the rectangle shrinks to a point.
        const double nearDistance = focus - std::min(dofNear, focus);
        // An infinite range is drawn at a finite million times the focus, since the corners need
        // real coordinates.
        const double farDistance = farInfinite ? focus / 1e-6 : focus + dofFar;
        drawDOFNearFarPlanes(angle, aspect, nearDistance, farDistance);
    }
}

// --- Picking ------------------------------------------------------------------------------------------

void QVCamera::getLocalVolume(KWBox<double>& box, const QVRenderState& state)
{
    const double z0 = eyeOffset(*cameraAtTime(state.getTime()));
    // Reaches from the lens front (−45) to the back of the circles (+30) and up to their top (50).
    // A frame model with focal distance 1000 gives z 955..1030.
    box = KWBox<double>(-10, 10, -20, 50, z0 - 45, z0 + 30);
}

namespace {

bool looksThrough(const QVCamera& node, const VxCamera* camera)
{
    // Compares node IDs, not pointers, because cameraAtTime makes a new adaptor on each call. A
    // null camera or one of another class gives false.
    const auto* adaptor = dynamic_cast<const QVSceneCamera*>(camera);
    return adaptor && adaptor->getNodeID() == node.getInstanceID();
}

} // namespace

QVSceneNode* QVCamera::hitCheck(const KWVector2<float>& point, const QVRenderState& state, const VxCamera* camera,
                                KWVector3<double>& hitPoint, std::uint32_t flags)
{
    // Bit 0x4 leaves out selected nodes, bit 0x2 those not active at the state's time.
    if ((flags & 0x4) && isSelected())
        return nullptr;
    if ((flags & 0x2) && !isActiveAtTime(state.getTime(), true, true, true))
        return nullptr;
    // Both tests accept a null camera and answer false; the next check then turns it away before a
    // ray is needed.
    if (looksThrough(*this, camera) || contains(camera, state))
        return nullptr;
    if (!camera)
        return nullptr;
    const KWRay3<double> ray = computeRay(KWVector3<double>(point.x, point.y, 0), camera, state, nullptr);
    KWBox<double> box;
    getLocalVolume(box, state);
    return rayIntersectsGeometry(ray, box, hitPoint) ? this : nullptr;
}

bool QVCamera::hitCheck(const KWRect<double>& rect, const QVRenderState& state, const VxCamera* camera)
{
    // Unlike the point test, a null camera is passed on to the base class here.
    if (looksThrough(*this, camera) || contains(camera, state))
        return false;
    return QVTransformNode::hitCheck(rect, state, camera);
}

bool QVCamera::contains(const VxCamera* camera, const QVRenderState& state)
{
    // An angle of practically zero stands for an orthographic view, which has no eye point that
    // could be inside.
    if (!camera || cameraNearZero(camera->getAngleOfView()))
        return false;
    KWVector3<double> eye;
    KWVector3<double> local;
    try {
        // The eye goes through the viewing camera's parent transform first and then through this
        // camera's inverse, because getLocalVolume gives the box in this camera's own space.
        eye = project(camera->getParentTransform(), camera->getCenterOfProjection());
        local = project(cameraAtTime(state.getTime())->worldToLocalMatrix(), eye);
    } catch (const KWException&) {
        // No centre of projection, or a camera without an inverse: nothing
        // to be inside of.
        return false;
    }
    KWBox<double> box;
    getLocalVolume(box, state);
    return local.x >= box.minX && local.x <= box.maxX && local.y >= box.minY && local.y <= box.maxY &&
           local.z >= box.minZ && local.z <= box.maxZ;
}

namespace {

double sceneAspect(const QVScene* scene)
{
    // The callers' divisions by the aspect need a usable value, so a missing scene or a height of
    // zero counts as square; 1920 × 1080 gives about 1.78.
    if (!scene)
        return 1.0;
    const double width = static_cast<float>(scene->getSettings().width);
    const double height = static_cast<float>(scene->getSettings().height);
    return cameraNearZero(height) ? 1.0 : width / height;
}

} // namespace

bool QVCamera::projectPointToObject(const VxCamera* camera, double* x, double* y, double* z,
                                    const QVRenderState& state, KWMatrix44Tmpl<double>* matrix)
{
    if (!x || !y || !z)
        return false;
    // One adaptor serves both the eye offset and the focal distance, so the two belong to the same
    // time.
    KWPtr<QVSceneCamera> adaptor = cameraAtTime(state.getTime());
    const double z0 = eyeOffset(*adaptor);
    const KWRay3<double> ray = computeRay(KWVector3<double>(*x, *y, *z), camera, state, matrix);
    KWBox<double> box;
    getLocalVolume(box, state);
    KWVector3<double> hit;
    // The frustum is tried only when the box is missed, so the body wins even where the frustum is
    // nearer along the ray. The caller's coordinates change only on a hit.
    if (!rayIntersectsGeometry(ray, box, hit) &&
        !rayIntersectsFrustum(ray, z0, _angleOfView.getValueAsDouble(state.getTime()), sceneAspect(getScene()),
                              _nearPlane.getValueAsDouble(state.getTime()), adaptor->getFocalDistance(), hit))
        return false;
    *x = hit.x, *y = hit.y, *z = hit.z;
    return true;
}

KWVector3<double> QVCamera::calcTranslationRelativeToCamera(const KWVector3<double>& start,
                                                            const KWVector3<double>& current,
                                                            const VxCamera* camera, const QVRenderState& state)
{
    KWVector3<double> translation(0, 0, 0);
    if (!camera)
        return translation;
    KWMatrix44Tmpl<double> own;
    getTransformMatrix(&own, state);
    KWMatrix44Tmpl<double> parentInverse;
    if (auto* parent = dynamic_cast<QVTransformNode*>(getParent()))
        parent->getInvTransformMatrix(&parentInverse, state);
    // Copies, because projectPointToObject overwrites its input with the grabbed point in this
    // camera's own space.
    double gx = start.x, gy = start.y, gz = start.z;
    if (!projectPointToObject(camera, &gx, &gy, &gz, state, nullptr))
        return translation;
    KWVector3<double> normal;
    try {
        // The third row is the viewing camera's depth axis. A plane with this normal faces the
        // viewer, so the drag keeps the grabbed point at its depth.
        const KWMatrix44Tmpl<double> view = camera->worldToLocalMatrix();
        normal = KWVector3<double>(view(2, 0), view(2, 1), view(2, 2));
    } catch (const KWException&) {
        return translation;
    }
    // A vector of almost no length is left as it is, since normalizing would divide by nearly
    // zero.
    if (static_cast<float>(normal.length()) >= 1e-7f)
        normal.normalize(0);
    const KWRay3<double> ray = camera->ray(current);
    const KWVector3<double> grabbed = project(own, KWVector3<double>(gx, gy, gz));
    // Starts at the grabbed point, so the translation is zero if the plane test writes no result.
    KWVector3<double> moved = grabbed;
    KWIntersectRayWithPlane(ray, KWPlane<double>(grabbed, normal), moved);
    // Both points are taken into the parent's space before subtracting, which cancels the parent's
    // own translation and leaves its rotation and scale accounted for.
    translation = project(parentInverse, moved) - project(parentInverse, grabbed);
    const QVScene* scene = getScene();
    const double ratio = scene ? scene->getSettings().pixelAspectRatio : 1.0;
    // Only x is measured in pixel widths: with a ratio of 2, a move of 10 becomes 5. A ratio of 0
    // leaves x unchanged.
    if (ratio != 0)
        translation.x /= ratio;
    return translation;
}
