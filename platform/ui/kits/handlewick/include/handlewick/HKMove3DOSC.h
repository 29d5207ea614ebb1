#pragma once

#include <handlewick/HKOnScreenControl.h>
#include <handlewick/HKTransformInfo.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRay3.h>

#include <cstdint>

/// The 3D move gizmo: three arrows along the element's axes, two plane
/// squares and a centre disc at the anchor point.
///
/// Parts (base 100): 100 the centre (moves in the plane facing the view),
/// 101 the X, 102 the Y and 103 the Z arrow (along that axis), 104 the XY and
/// 105 the ZX square (in that plane). A drag follows the pointer's ray onto
/// the part's line or plane, from the frame taken at the press.
///
/// The kit draws, picks and follows the drag; a subclass tells it where the
/// element stands (getTransformInfo), casts the pointer's ray (getViewRay)
/// and applies the move (beginMove, moveBy, endMove).
class HK_EXPORT HKMove3DOSC : public HKOnScreenControl {
public:
    enum Part : std::int32_t {
        kPartBase = 100,
        kMoveFree = 100,
        kMoveX = 101,
        kMoveY = 102,
        kMoveZ = 103,
        kMoveXY = 104,
        kMoveZX = 105,
    };
    /// The arrows' length, in points.
    static constexpr double kArrowLength = 70.0;

    HKMove3DOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel);
    ~HKMove3DOSC() override;

    static bool isMovePart(std::int32_t part) { return part >= kMoveFree && part <= kMoveZX; }

    /// Where the element stands; NO (the base) draws and takes nothing.
    virtual bool getTransformInfo(HKTransformFrame& info);
    /// The pointer's ray in the world; NO (the base) when none can be cast.
    virtual bool getViewRay(const ui::Event& e, KWRay3<double>& ray);
    /// A drag on part begins (answer NO to refuse it), moves by a world
    /// offset from the press point, ends.
    virtual bool beginMove(std::int32_t part, const HKTransformFrame& atPress);
    virtual void moveBy(const KWVector3<double>& worldOffset, const ui::Event& e);
    virtual void endMove();

    void draw() override;
    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    bool is3DOSC() override { return true; }
    bool postRedisplayOnActivePartChange() override { return true; }

    /// Draws the parts for info, the active one highlighted (also the
    /// selection pass: each part under its number); only the arrows of the
    /// axes whose bit (1 X, 2 Y, 4 Z) is in axes, and the squares of planes
    /// both of whose axes are.
    static void drawMoveParts(const HKTransformFrame& info, std::int32_t active, unsigned axes = 7);
    /// Which axes the tool offers (all three unless told): a control that
    /// lets its element move along some axes only turns the others off
    /// before it draws.
    void enableAxes(bool x, bool y, bool z) { _enabledAxes = (x ? 1u : 0u) | (y ? 2u : 0u) | (z ? 4u : 0u); }
    unsigned enabledAxes() const { return _enabledAxes; }
    /// The tool's parts for info with the enabled axes, the drag's part
    /// highlighted while one runs, else active.
    void drawGeometry(const HKTransformFrame& info, std::int32_t active);
    /// Where ray meets part's line (the point of the axis nearest the ray)
    /// or plane, for the frame of info. NO when the ray runs along it.
    static bool dragPoint(std::int32_t part, const HKTransformFrame& info, const KWRay3<double>& ray,
                          KWVector3<double>& out);
    /// The world move of part from the pointer's ray from to its ray to:
    /// where to meets the part's line or plane less where from meets it.
    /// NO (delta untouched) when either runs along it.
    static bool calcDelta(std::int32_t part, const HKTransformFrame& info, const KWRay3<double>& from,
                          const KWRay3<double>& to, KWVector3<double>& delta);
    /// The part under view point (x, y) (GL pixels) for the frame of info,
    /// the centre before the arrows before the squares; 0 for none.
    static std::int32_t partAtViewPoint(const HKTransformFrame& info, double x, double y);

    /// A press of a control that follows the drag itself (rather than
    /// through mouseDragged) prepares calcDelta: axesToEye maps the frame
    /// the increments are measured in to the eye's space (the camera's
    /// world-to-local, times the element's transform for the element's own
    /// frame), part is the pressed part.
    void setDragDirection(const KWMatrix44Tmpl<double>& axesToEye, std::int32_t part);
    /// The increment along the arrow of the part set at the press, for the
    /// pointer's rays from and to in the frame given there: the pointer is
    /// followed on the plane through point along the arrow's axis that
    /// faces the eye best, and the increment is the move of its foot on the
    /// axis. (0, 0, 0) for any other part, or when a ray runs along that
    /// plane or the axis along the eye's view.
    KWVector3<double> calcDelta(const KWRay3<double>& from, const KWRay3<double>& to,
                                const KWVector3<double>& point) const;
    std::int32_t dragDirectionPart() const { return _directionPart; }
    bool isMoving() const { return _moving; }
    std::int32_t dragPart() const { return _dragPart; }

protected:
    unsigned _enabledAxes = 7;
    bool _moving = false;
    std::int32_t _dragPart = 0;
    HKTransformFrame _atPress;
    KWVector3<double> _startPoint;
    std::int32_t _directionPart = 0;
    /// The eye's view direction in the frame of setDragDirection.
    KWVector3<double> _viewInFrame{0.0, 0.0, -1.0};
};
