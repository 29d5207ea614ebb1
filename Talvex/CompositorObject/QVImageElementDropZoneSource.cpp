// The drop zone's source area: where the zone's footage lies in the
// element's plane, the hit test over it, and whether the zone is always
// cropped to its bounds.

#include <Talvex/CompositorObject/QVImageElement.h>

#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <kernwell/KWBox.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWPlane.h>
#include <kernwell/KWRay3.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWVector2.h>
#include <kernwell/KWVector3.h>

namespace {

/// Even-odd crossings of a horizontal ray from (x, y) over a closed polygon.
bool iezsInside(const KWVector2<double>* polygon, int count, double x, double y)
{
    bool inside = false;
    // `j` trails `i` by one and starts at the last corner, so the edge that closes the polygon is
    // tested too.
    for (int i = 0, j = count - 1; i < count; j = i++) {
        const KWVector2<double>& p = polygon[j];
        const KWVector2<double>& q = polygon[i];
        // An edge counts only when its ends lie on different sides of y, which skips level edges
        // and keeps the divisor below from being zero. For a square from 0 to 10 and the point (5,
        // 5), only the edge at x = 10 flips the result, giving inside.
        if ((q.y > y) != (p.y > y)) {
            const double atY = q.x + (y - q.y) * (p.x - q.x) / (p.y - q.y);
            if (x < atY)
                inside = !inside;
        }
    }
    return inside;
}

} // namespace

// True does not promise an area: without footage the result is true with a negative size, so
// callers test the size as well. On false `rect` is left as it was.
bool QVImageElement::getDropZoneSourceBounds(KWRect<double>& rect, const QVRenderParams& params, bool exact)
{
    KWRect<double> footage(0.0, 0.0, -1.0, -1.0);
    getFootageBounds(&footage, params, exact);
    if (footage.width < 0.0 || footage.height < 0.0) {
        rect = footage;
        return true;
    }
    KWRect<double> out;
    if (!getDropZoneTransform(params).transformRect(footage, out))
        return false;
    rect = out;
    return true;
}

QVSceneNode* QVImageElement::hitCheckForDropZoneSource(const KWVector2<float>& point, const QVRenderState& state,
                                                        const VxCamera* camera, KWVector3<double>& hit,
                                                        std::uint32_t flags)
{
    // Each flag narrows the hit test: 0x4 passes over a selected element, 0x2 one that is inactive
    // at the state's time.
    if ((flags & 0x4) && isSelected())
        return nullptr;
    if ((flags & 0x2) && !isActiveAtTime(state.time, true, true, true))
        return nullptr;
    const QVRenderParams params(state);
    KWRect<double> source(0.0, 0.0, -1.0, -1.0);
    if (!getDropZoneSourceBounds(source, params, false) || source.width < 0.0 || source.height < 0.0)
        return nullptr;
    const KWVector2<double> corners[4] = {
        KWVector2<double>(source.x, source.y),
        KWVector2<double>(source.x + source.width, source.y),
        KWVector2<double>(source.x + source.width, source.y + source.height),
        KWVector2<double>(source.x, source.y + source.height),
    };
    KWMatrix44Tmpl<double> transform;
    getTransformMatrix(&transform, state);
    const KWRay3<double> ray = computeRay(KWVector3<double>(point.x, point.y, 0), camera, state, nullptr);
    const KWVector3<double>& d = ray.direction;
    // This is the squared length, so a direction shorter than about 0.0003 is given up as no
    // usable ray.
    if (d.x * d.x + d.y * d.y + d.z * d.z < 1e-7)
        return nullptr;
    const KWPlane<double> plane(KWVector3<double>(0, 0, 0), KWVector3<double>(0, 0, -1));
    KWVector3<double> at;
    if (KWIntersectRayWithPlane(ray, plane, at)) {
        // Corners and intersection both lie in the element's own plane z = 0, so they compare
        // without the transform.
        if (!iezsInside(corners, 4, at.x, at.y))
            return nullptr;
    } else {
        // Seen edge-on: a thin box about the plane.
        KWBox<double> box;
        box.minX = source.x;
        box.maxX = source.x + source.width;
        box.minY = source.y;
        box.maxY = source.y + source.height;
        // Sixteen units of depth give a ray that runs along the plane something to hit.
        box.minZ = -8;
        box.maxZ = 8;
        if (!KWRayIntersectsBox(ray, box, at))
            return nullptr;
    }
    // The element's matrix is applied only to the reported point; the tests above work in element
    // coordinates.
    hit = transform.transform(at);
    return this;
}

bool QVImageElement::evaluateAlwaysCrop(const QVRenderParams& params)
{
    if (!isDropZone())
        return false;
    KWRect<double> source(0.0, 0.0, -1.0, -1.0);
    if (!getDropZoneSourceBounds(source, params, false) || source.width < 0.0 || source.height < 0.0)
        return false;
    KWRect<double> bounds(0.0, 0.0, -1.0, -1.0);
    getBounds(&bounds, params.state);
    // Without valid bounds nothing can contain the source, so cropping is chosen.
    if (bounds.width < 0.0 || bounds.height < 0.0)
        return true;
    // Touching edges still count as contained. With bounds from -50 to 50 and a source from -60 to
    // 60 across, -50 <= -60 fails and the zone is cropped.
    const bool contained = bounds.x <= source.x && bounds.x + bounds.width >= source.x + source.width &&
                           bounds.y <= source.y && bounds.y + bounds.height >= source.y + source.height;
    return !contained;
}

bool QVImageElement::alwaysCrop(const QVRenderParams& params) { return evaluateAlwaysCrop(params); }
