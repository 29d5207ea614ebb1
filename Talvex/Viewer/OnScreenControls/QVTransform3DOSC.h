#pragma once

#include <Talvex/TalvexExport.h>

#include <handlewick/HKOnScreenControl.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector2.h>
#include <kernwell/KWVector3.h>

#include <cstdint>
#include <memory>

class QVOSCObjectDelegate;

/// The 3D transform control of a selected transform node (an element, a
/// camera or a light): a move gizmo and rotation rings about the node's
/// anchor point, along the node's own axes.
///
/// Move parts: 100 the centre (moves in the plane facing the view), 101 the
/// X, 102 the Y and 103 the Z arrow (along the axis), 104 the XY and 105 the
/// ZX plane square (in that plane). Rotation parts: 201 the X, 202 the Y
/// and 203 the Z ring (radius 90 points in the view; about that axis); the
/// free turn inside the sphere (200) and the view ring (204) are numbered
/// but not drawn yet. Each drag is one undo capture, computed from the
/// values at the press; Shift snaps ring turns to 45°.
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

private:
    QVOSCObjectDelegate* delegate() const;
    /// The anchor point in the world and the node's unit axes there.
    bool frame(KWVector3<double>& centre, KWVector3<double> axes[3]);
    /// World units per view pixel at the anchor point.
    double worldPerPixel(const KWVector3<double>& centre);
    /// The view ray through the event's pointer, in the world.
    bool rayOf(const ui::Event& e, KWVector3<double>& origin, KWVector3<double>& direction);
    /// Where the drag point of the part lies on its axis, plane or ring.
    bool dragPoint(const ui::Event& e, KWVector3<double>& out);

    bool _moving = false;
    bool _capturing = false;
    std::int32_t _dragPart = 0;
    KWVector3<double> _centre;
    KWVector3<double> _axes[3];
    KWVector3<double> _startPoint;
    KWVector3<double> _startPosition;
    KWVector3<double> _startRotation;
    KWMatrix44Tmpl<double> _worldToParent;
    KWVector2<double> _startFilm;
};
