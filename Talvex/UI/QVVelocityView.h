#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWVector3.h>

#include <ui/GLView.h>

/// What a velocity dial reports to: the heads-up display that owns it turns
/// the values into channel changes. A gesture is one begin/end pair around
/// its values, so that it is one undo step.
class QV_EXPORT QVVelocityController {
public:
    virtual ~QVVelocityController() = default;
    /// The velocity in value units; isOnce false while a drag goes on, true
    /// for the last value of a gesture or a one-step change.
    virtual void setVelocity(const KWVector3<double>* velocity, bool isOnce) = 0;
    virtual void beginChanges() = 0;
    virtual void endChanges() = 0;
};

/// A velocity dial: an arrow over a round grid. In 2D the user drags the
/// arrow's tip (Option keeps the direction, Command the length, Shift snaps
/// to the axes and diagonals); in 3D the arrow is a solid turned with a
/// virtual trackball (Shift snaps). The view keeps no model object: every
/// change goes to its controller. Its y axis grows upwards.
class QV_EXPORT QVVelocityView : public ui::GLView {
public:
    explicit QVVelocityView(const ui::Rect& frame = ui::Rect());
    ~QVVelocityView() override;

    bool isFlipped() const override { return false; }
    bool isOpaque() const override { return false; }
    bool mouseDownCanMoveWindow() const { return false; }

    void setController(QVVelocityController* controller) { _pController = controller; }
    QVVelocityController* controller() const { return _pController; }

    /// Shows a velocity (null: speed 0, direction kept); never tells the
    /// controller.
    void setVelocity(const KWVector3<double>* velocity);
    double maxValue() const { return _maxValue; }
    /// The speed drawn at the full radius. A value that is not positive and
    /// finite is ignored (drawing and editing divide by it).
    void setMaxValue(double value);
    /// A new speed, the direction kept; never tells the controller.
    void setVelocityFromSpeed(double speed);
    double threeDSpeed() const { return _magnitude; }
    bool is3D() const { return _is3D; }
    /// Switches between the flat and the solid arrow; a change of mode is
    /// reported to the controller as one change.
    void set3D(bool on);

    const KWVector3<double>& direction() const { return _direction; }
    bool isSettingSpeed() const { return _isSettingSpeed; }
    bool isSettingDirection() const { return _isSettingDirection; }

    /// Bounds origin plus half the size.
    ui::Point centerPoint() const;
    /// The grid's radius in points (an integer; may be 0 or less for a
    /// view too small to draw in).
    double radius() const;
    /// Whether the dial can be drawn and edited: a positive maximum and a
    /// positive radius.
    bool canEdit() const;

    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;

    void prepareGL() override;
    void drawGL() override;

    /// Draws the round grid (current GL context, coordinates in points with
    /// the origin at the bounds' origin).
    static void drawRadialGridInBounds(const ui::Rect& bounds, double radius);
    /// The solids of the 3D dials, tessellated as the usual quadrics: a
    /// cylinder or cone along +z (`slices` round, `stacks` along, outward
    /// normals) and a sphere's outline of circles and meridians.
    static void drawCylinder(double base, double top, double height, int slices, int stacks);
    static void drawSphereSilhouette(double radius, int slices, int stacks);

    /// The 2D axis snap of screen vector s, judged on the pointer offset d.
    static void snap2D(double& sx, double& sy, double dx, double dy);
    /// The 3D snap of a direction (to an axis, a face diagonal or a cube
    /// diagonal), normalised.
    static KWVector3<double> snap3D(const KWVector3<double>& v);

protected:
    void drawBackground();
    void drawArrow() { draw2DArrow(); }
    void draw2DArrow();
    void draw3DArrow();

    void mouseDown2D(const ui::Event& e);
    void mouseDragged2D(const ui::Event& e);
    void mouseUp2D(const ui::Event& e);
    void mouseDown3D(const ui::Event& e);
    void mouseDragged3D(const ui::Event& e);
    void mouseUp3D(const ui::Event& e);

private:
    ui::Point pointOf(const ui::Event& e) const;
    void readModifiers(const ui::Event& e);
    void takeVelocity(const KWVector3<double>& v);
    void send(const KWVector3<double>& v, bool isOnce);
    void begin();
    void end();

    KWVector3<double> _direction{0, 0, 1};
    KWVector3<double> _startDirection;
    ui::Point _origPoint;
    double _magnitude = 0;
    bool _isSettingDirection = false;
    double _origSpeedX = 0, _origSpeedY = 0;
    double _origMagnitude = 0;
    bool _isSettingSpeed = false;
    bool _onlySetDirection = false;
    bool _onlySetMagnitude = false;
    double _maxValue = 0;
    bool _is3D = false;
    bool _onlySetXOrY = false;
    QVVelocityController* _pController = nullptr;
};

/// Snaps v in place: the component of largest magnitude (abs holds the
/// magnitudes) keeps its value, the middle one becomes ± that magnitude
/// when it is more than half of it (else 0), the smallest 0. Answers the
/// index of the component set last.
QV_EXPORT int processXorYVector(const KWVector3<double>& abs, KWVector3<double>& v);
