#pragma once

#include <Talvex/TalvexExport.h>

#include <handlewick/HKOnScreenControl.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector2.h>
#include <kernwell/KWVector3.h>

#include <cstdint>
#include <memory>

class QVOSCObjectDelegate;
class HKMove3DOSC;
class HKRotate3DOSC;
struct HKTransformFrame;
template <class T>
class KWRay3;

/// The 3D transform control of a selected transform node (an element, a
/// camera or a light): the kit's move gizmo (HKMove3DOSC, parts 100 to 105)
/// and rotation gizmo (HKRotate3DOSC, parts 200 to 204) about the node's
/// anchor point, along the node's own axes.
///
/// Move parts: 100 the centre (moves in the plane facing the view), 101 the
/// X, 102 the Y and 103 the Z arrow (along the axis), 104 the XY and 105 the
/// ZX plane square (in that plane). Rotation parts: 200 the sphere of radius
/// 90 points inside the rings (a free turn), 201 the X, 202 the Y and 203
/// the Z ring (about that axis), 204 the view ring (about the view
/// direction). Each drag is one undo capture, computed from the values at
/// the press; Shift snaps ring turns to 45°.
class QV_EXPORT QVTransform3DOSC : public HKOnScreenControl {
public:
    QVTransform3DOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel);
    ~QVTransform3DOSC() override;

    enum Part : std::int32_t {
        kMoveFree = 100,
        kMoveX = 101,
        kMoveY = 102,
        kMoveZ = 103,
        kMoveXY = 104,
        kMoveZX = 105,
        kRotateFree = 200,
        kRotateX = 201,
        kRotateY = 202,
        kRotateZ = 203,
        kRotateView = 204,
    };
    /// The arrows' length and the rings' radius, in points.
    static constexpr double kArrowLength = 70.0;
    static constexpr double kSphereRadius = 90.0;

    void draw() override;
    std::int32_t hitCheck(const ui::Event& e) override;
    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    bool is3DOSC() override { return true; }
    bool postRedisplayOnActivePartChange() override { return true; }
    bool isActivePartClosestObjectPicked() override { return false; }

    /// The anchor point's view pixel (y up) and the view pixel at the end
    /// of axis 0 (X), 1 (Y) or 2 (Z); NO when they cannot be seen.
    bool viewCentre(KWVector2<double>& out);
    bool viewAxisEnd(int axis, KWVector2<double>& out);
    bool isMoving() const { return _moving; }

    /// Where the node stands, as the kit's gizmos take it; NO without one.
    bool transformInfo(HKTransformFrame& info);
    /// The view ray through the event's pointer, in the world.
    bool viewRay(const ui::Event& e, KWRay3<double>& ray);
    /// The gizmos' edits (called by them): a drag opens one capture, moves
    /// or turns from the values at the press, and closes it.
    bool beginDrag(bool turn, const HKTransformFrame& atPress);
    void moveBy(const KWVector3<double>& worldOffset);
    void turnBy(const KWVector3<double>& worldAxis, double angle, int localAxis);
    void endDrag();

private:
    QVOSCObjectDelegate* delegate() const;
    /// The anchor point in the world and the node's unit axes there.
    bool frame(KWVector3<double>& centre, KWVector3<double> axes[3]);
    /// World units per view pixel at the anchor point.
    double worldPerPixel(const KWVector3<double>& centre);

    std::unique_ptr<HKMove3DOSC> _move;
    std::unique_ptr<HKRotate3DOSC> _rotate;
    HKOnScreenControl* _dragging = nullptr;
    bool _moving = false;
    bool _capturing = false;
    KWVector3<double> _startPosition;
    KWVector3<double> _startRotation;
    KWMatrix44Tmpl<double> _worldToParent;
};
