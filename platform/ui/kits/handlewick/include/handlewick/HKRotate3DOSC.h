#pragma once

#include <handlewick/HKOnScreenControl.h>
#include <handlewick/HKTransformInfo.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWQuat.h>
#include <kernwell/KWRay3.h>

#include <cstdint>

/// The 3D rotation gizmo: a sphere of radius 90 points about the anchor
/// point with a ring about each of the element's axes and one facing the
/// view.
///
/// Parts (base 200): 200 the sphere inside the rings (a free turn, as a
/// ball rolled under the pointer), 201 the X, 202 the Y and 203 the Z ring
/// (a turn about that axis of the element), 204 the view ring just outside
/// the sphere (a turn about the view direction). The rings are picked where
/// they are drawn; the sphere by the pointer's ray meeting it
/// (KWIntersectRayWithSphere), so a press inside the silhouette that hits no
/// ring takes part 200. Shift snaps ring turns to 45°.
///
/// A subclass tells the kit where the element stands (getTransformInfo),
/// casts the pointer's ray (getViewRay) and applies the turn (beginRotate,
/// rotateBy, endRotate); the turn is always from the values at the press.
class HK_EXPORT HKRotate3DOSC : public HKOnScreenControl {
public:
    enum Part : std::int32_t {
        kPartBase = 200,
        kRotateFree = 200,
        kRotateX = 201,
        kRotateY = 202,
        kRotateZ = 203,
        kRotateView = 204,
    };
    /// The sphere's radius, in points; the view ring lies 12 % further out.
    static constexpr double kSphereRadius = 90.0;
    static constexpr double kViewRingFactor = 1.12;

    HKRotate3DOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel);
    ~HKRotate3DOSC() override;

    static bool isRotatePart(std::int32_t part) { return part >= kRotateFree && part <= kRotateView; }

    virtual bool getTransformInfo(HKTransformFrame& info);
    virtual bool getViewRay(const ui::Event& e, KWRay3<double>& ray);
    virtual bool beginRotate(std::int32_t part, const HKTransformFrame& atPress);
    /// A turn by angle (radians, right-handed) about the world axis; for the
    /// three rings localAxis names the element's own axis (0, 1, 2), else -1.
    virtual void rotateBy(const KWVector3<double>& worldAxis, double angle, int localAxis, const ui::Event& e);
    virtual void endRotate();

    void draw() override;
    /// The drawn rings first; else the sphere under the pointer (200).
    std::int32_t hitCheck(const ui::Event& e) override;
    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    bool is3DOSC() override { return true; }
    bool postRedisplayOnActivePartChange() override { return true; }

    /// The rings of the axes whose bit (1 X, 2 Y, 4 Z) is in axes, the view
    /// ring and the sphere's silhouette; the active part highlighted.
    static void drawRotateParts(const HKTransformFrame& info, std::int32_t active, unsigned axes = 7);
    /// Which axes' rings the tool offers (all three unless told).
    void enableAxes(bool x, bool y, bool z) { _enabledAxes = (x ? 1u : 0u) | (y ? 2u : 0u) | (z ? 4u : 0u); }
    unsigned enabledAxes() const { return _enabledAxes; }
    /// The tool's parts for info with the enabled axes, the drag's part
    /// highlighted while one runs, else active.
    void drawGeometry(const HKTransformFrame& info, std::int32_t active);
    /// The same for a control that follows the drag itself: while rotating
    /// (a ring pressed) only the active ring and the view circle are drawn,
    /// so that what turns stays in sight, unless showAll.
    void drawGeometry(const HKTransformFrame& info, bool showAll, bool rotating, std::int32_t active);
    /// Whether ray meets the sphere of info (radius kSphereRadius points).
    static bool hitsSphere(const HKTransformFrame& info, const KWRay3<double>& ray, KWVector3<double>* point = nullptr);
    /// Where ray meets the part: a ring's plane through the centre, the
    /// view plane for 204, the sphere (or its silhouette) for 200.
    static bool dragPoint(std::int32_t part, const HKTransformFrame& info, const KWRay3<double>& ray,
                          KWVector3<double>& out);
    /// The turn from start to now about the part's axis: the world axis and
    /// signed angle; Shift-snapped to 45° when snap (never for 200).
    static bool turnBetween(std::int32_t part, const HKTransformFrame& info, const KWVector3<double>& start,
                            const KWVector3<double>& now, bool snap, KWVector3<double>& axis, double& angle);

    /// A press of a control that follows the drag itself (rather than
    /// through mouseDragged) prepares calcDelta: start is the press point,
    /// spherePoint the world point where the pointer's ray met the tool's
    /// sphere (or the ring's plane). Two zero points end the turn.
    void reset(const KWVector3<double>& start, const KWVector3<double>& spherePoint);
    /// The turn of part since the previous call (since reset for the
    /// first), for the pointer's world ray: the angle about the ring's axis
    /// (info.axes for the X, Y and Z rings, the view direction for the view
    /// ring) between the last point and where the ray meets the ring's
    /// plane, snapped with snap to 45° over the whole turn since the press.
    /// c is that turn as a quaternion in the element's own frame, where
    /// localToAxes maps the element's frame into the tool's axes (an
    /// orthonormal rotation). NO, and c the identity, for another part or
    /// a ray that meets no ring plane.
    bool calcDelta(const KWRay3<double>& ray, const HKTransformFrame& info, const KWMatrix44Tmpl<double>& localToAxes,
                   bool snap, std::int32_t part, KWQuat<double>& c);
    /// The same for an element described by info: the pointer's ray is
    /// info's ray through the canvas point taken into the world (through
    /// the inverse of info's world-to-local transform), the tool stands at
    /// info's pivot in the world, and its axes are the element's own
    /// (info's local-to-world, orthonormalised) turned by the inverse of
    /// localToAxes, so that localToAxes maps the element's frame into them.
    bool calcDelta(const KWVector3<double>& point, const HKTransformInfo& info,
                   const KWMatrix44Tmpl<double>& localToAxes, bool snap, std::int32_t part, KWQuat<double>& c);
    /// The frame calcDelta takes for info and localToAxes.
    static HKTransformFrame toolFrame(const HKTransformInfo& info, const KWMatrix44Tmpl<double>& localToAxes);
    const KWVector3<double>& resetStart() const { return _resetStart; }
    const KWVector3<double>& resetPoint() const { return _resetPoint; }
    bool isRotating() const { return _rotating; }
    std::int32_t dragPart() const { return _dragPart; }

protected:
    unsigned _enabledAxes = 7;
    bool _rotating = false;
    std::int32_t _dragPart = 0;
    HKTransformFrame _atPress;
    KWVector3<double> _startPoint;
    KWVector3<double> _resetStart, _resetPoint, _lastPoint;
    bool _turning = false;
    double _turned = 0.0;  ///< since the reset, unsnapped
    double _applied = 0.0; ///< the part of it calcDelta has answered
};
