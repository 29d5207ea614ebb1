#pragma once

#include <Talvex/TalvexExport.h>

#include <handlewick/HKOnScreenControl.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector2.h>
#include <kernwell/KWVector3.h>

#include <cstdint>
#include <memory>
#include <vector>
#include <widgetry/WGCursor.h>

class QVChannelPosition3D;
class QVChannelRef;
class QVOSCObjectDelegate;
class QVTransformNode;

/// One 3D move gizmo for each shown 3D position parameter of a behaviour,
/// effect or generator: arrows along the world's X, Y and Z, a square in
/// the XY plane and a centre that moves in the plane facing the view.
///
/// Position i owns the parts 6i to 6i + 5: 6i + 1 the X, 6i + 2 the Y and
/// 6i + 3 the Z arrow, 6i + 4 the XY square, 6i + 5 the centre (6i itself
/// names nothing). A drag is one undo capture ("Position OSC Change"),
/// snapped unless Command is held, with the position and its offset in the
/// roving tip (number 289) when the viewer shows tool info. Without a
/// camera to look through a press is not taken and opens nothing.
class QV_EXPORT QVChannelPosition3DOSC : public HKOnScreenControl {
public:
    QVChannelPosition3DOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                           QVChannelBase* channel);
    ~QVChannelPosition3DOSC() override;

    /// Whether the object of the root channel shows a 3D position (its
    /// onscreen-control switch on, hidden or not).
    static bool validate(QVChannelBase* channel);
    /// The shown 3D positions under folder, depth first: not hidden, switch on.
    static void findChannelPositions(QVChannelBase* folder, std::vector<QVChannelPosition3D*>& out);

    void draw() override;
    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    bool oscFlagsChanged(const ui::Event& e) override;
    std::string getDefaultCursor() override { return WGCursor::JXCursorWithName(JXCursorSpecialSelect); }
    bool postRedisplayOnActivePartChange() override { return true; }
    bool is3DOSC() override { return true; }

    std::size_t positionCount() const { return _positions.size(); }
    /// Position i's gizmo centre and the ends of its arrows (axis 0 … 2) in
    /// view pixels; NO when it cannot be seen.
    bool viewPoints(std::size_t i, KWVector2<double>& centre, KWVector2<double> ends[3]);
    bool isMoving() const { return _moving; }
    /// Sets what a drag of part follows, from the world-to-camera matrix of
    /// the view's camera: an arrow its world axis, the XY square the plane
    /// of normal Z, the centre the plane facing the camera (its view axis,
    /// the third row of the matrix's turn, made unit). Taken at the press
    /// and kept for the whole drag.
    void setDragDirection(const KWMatrix44Tmpl<double>& worldToCamera, std::int32_t part);
    /// The line's direction or the plane's normal set by setDragDirection.
    const KWVector3<double>& dragDirection() const { return _dragDirection; }

    static constexpr double kArrowLength = 60.0;

    /// The tip's text: the position and its offset from where the drag began.
    static std::string tipText(const KWVector3<double>& position, const KWVector3<double>& offset);

protected:
    /// Shows the positions found under folder, references taken from the
    /// control's object root; those shown before are dropped.
    void setPositionsFrom(QVChannelBase* folder);

private:
    QVOSCObjectDelegate* delegate() const;
    QVChannelPosition3D* positionAt(std::size_t i) const;
    /// The object's scene node, when it is a transform node.
    QVTransformNode* transformNode() const;
    /// The matrix that places the channel's values in the world: identity
    /// for a channel of world coordinates, else the node's transform under
    /// the host's render state (for a drag with groups' flattening off).
    /// NO without a transform node.
    bool objectMatrix(QVChannelPosition3D* channel, bool forDrag, KWMatrix44Tmpl<double>& out);
    bool worldPoint(std::size_t i, KWVector3<double>& out);
    bool dragPoint(const KWVector2<float>& film, KWVector3<double>& out);

    std::vector<std::unique_ptr<QVChannelRef>> _positions;
    bool _moving = false;
    bool _capturing = false;
    bool _tipUp = false;
    std::int32_t _dragPart = 0;
    double _mouseX = 0.0, _mouseY = 0.0, _mouseZ = 0.0;
    std::unique_ptr<KWVector3<double>> _pStartPos;
    KWVector3<double> _centre;
    KWVector3<double> _startPoint;
    KWVector3<double> _dragDirection{0.0, 0.0, 1.0};
    KWMatrix44Tmpl<double> _worldToObject;
    std::unique_ptr<ui::Event> _lastDrag;
};

/// The 3D positions of an image generator's own parameters (not those of
/// its behaviours or effects).
class QV_EXPORT QVChannelPosition3DGeneratorOSC : public QVChannelPosition3DOSC {
public:
    QVChannelPosition3DGeneratorOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                                    QVChannelBase* channel);

    /// The channel's object is an image generator whose parameter folder
    /// shows a 3D position.
    static bool validate(QVChannelBase* channel);
};
