#pragma once

#include <Talvex/TalvexExport.h>

#include <handlewick/HKOnScreenControl.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector2.h>
#include <kernwell/KWVector3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QVOSCObjectDelegate;
class QVRotoshape;

/// The control of a geometric shape (a rectangle or an ellipse): the
/// shape's outline, eight size handles on its box, the centre and one
/// handle of the shape's own (the rectangle's roundness, the ellipse's
/// curvature). Everything is measured in the shape's own space, where its
/// centre is the origin and its box runs from -half to +half.
///
/// Parts: 1 top-left, 2 top, 3 top-right, 4 right, 5 bottom-right, 6
/// bottom, 7 bottom-left, 8 left ("top" is the larger y of the shape's
/// space), 10 the centre (moves the shape), 12 the shape's own handle.
///
/// A size drag keeps the opposite handle in place, or the centre with
/// Option; Shift on a corner keeps the box's proportions. Every drag is
/// computed from the values at the press and is one undo step.
class QV_EXPORT QVShapeOSC : public HKOnScreenControl {
public:
    enum Part : std::int32_t {
        kTopLeft = 1,
        kTop = 2,
        kTopRight = 3,
        kRight = 4,
        kBottomRight = 5,
        kBottom = 6,
        kBottomLeft = 7,
        kLeft = 8,
        kCentre = 10,
        kShapeHandle = 12,
    };
    /// Half the side of a size handle, in points.
    static constexpr double kHandleHalfSize = 4.0;

    QVShapeOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel);
    ~QVShapeOSC() override;

    QVRotoshape* getRotoshape();
    void setRotoshape(QVRotoshape* shape);
    /// The shape to use, asked before each use: the shape itself here; the
    /// canvas's controls answer null for a shape no longer in their scene.
    virtual QVRotoshape* validate(QVRotoshape* shape) { return shape; }

    /// Half the box of the shape at t, in its own space.
    virtual KWVector2<double> getHalfSize(const CMTime& t) = 0;
    /// Local point of part (1 … 8, 10, 12); NO for a part the shape lacks.
    virtual bool localPointOfPart(std::int32_t part, KWVector3<double>& out);
    /// The point of part in the view's pixels (y up); NO when it cannot be seen.
    bool viewPointOfPart(std::int32_t part, KWVector2<double>& out);
    bool isDragging() const { return _dragging; }

    void draw() override;
    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    std::string getCursorWithEvent(const ui::Event& e) override;
    bool postRedisplayOnActivePartChange() override { return true; }

protected:
    /// Writes half the box at t (both halves at least 0).
    virtual void setHalfSize(const CMTime& t, double hx, double hy) = 0;
    /// The drag of the shape's own handle to local point p.
    virtual void dragShapeHandle(const CMTime& t, const KWVector3<double>& p) = 0;
    /// The outline in the shape's own space, for drawing.
    virtual void outlinePoints(const CMTime& t, std::vector<KWVector2<double>>& points) = 0;
    /// Draws the shape's own handle at view point p (the name is loaded).
    virtual void drawShapeHandle(double x, double y, bool active);
    /// The undo name of a drag of part.
    virtual const char* undoNameOfPart(std::int32_t part) const;

    QVOSCObjectDelegate* delegate() const;
    bool localToView(KWMatrix44Tmpl<double>& m);
    CMTime editTime() const;
    /// The event's pointer in the shape's space as it was at the press.
    bool startLocalPoint(const ui::Event& e, KWVector3<double>& out);

    QVRotoshape* _shape = nullptr;
    bool _dragging = false;
    std::int32_t _dragPart = 0;
    KWVector2<double> _startHalf;
    KWVector3<double> _startPosition;
    KWMatrix44Tmpl<double> _startLocalToWorld;
    KWMatrix44Tmpl<double> _startWorldToLocal;
    KWVector2<double> _startFilm;

private:
    void sizeStep(const ui::Event& e);
    void moveStep(const ui::Event& e);
    /// Moves the shape so that its origin lies where local point c of the
    /// space at the press lay then.
    void moveOriginTo(const KWVector3<double>& c);
};

/// The control of ellipse shapes: the size handles set the radii, the
/// handle on the box's top-right diagonal sets the curvature (from the
/// box's corner at 0 to the ellipse at 1).
class QV_EXPORT QVSuperEllipseOSC : public QVShapeOSC {
public:
    using QVShapeOSC::QVShapeOSC;
    ~QVSuperEllipseOSC() override;

    KWVector2<double> getHalfSize(const CMTime& t) override;
    bool localPointOfPart(std::int32_t part, KWVector3<double>& out) override;
    /// The curvature whose diagonal point lies where p projects onto the
    /// diagonal through (hx, hy), in [0, 1].
    static double curvatureForPoint(double hx, double hy, double px, double py);

protected:
    void setHalfSize(const CMTime& t, double hx, double hy) override;
    void dragShapeHandle(const CMTime& t, const KWVector3<double>& p) override;
    void outlinePoints(const CMTime& t, std::vector<KWVector2<double>>& points) override;
    const char* undoNameOfPart(std::int32_t part) const override;
};

/// The control of rectangle shapes: the size handles set the rectangle's
/// size, the corner-radius handle on the top edge its roundness (the
/// handle's distance from the top-left corner, a whole number from 0 to
/// half the shorter side).
class QV_EXPORT QVRectangleOSC : public QVShapeOSC {
public:
    using QVShapeOSC::QVShapeOSC;
    ~QVRectangleOSC() override;

    KWVector2<double> getHalfSize(const CMTime& t) override;
    bool localPointOfPart(std::int32_t part, KWVector3<double>& out) override;
    /// The roundness the handle at local x sets on a box of halves hx, hy.
    static double roundnessForPoint(double hx, double hy, double px);

protected:
    void setHalfSize(const CMTime& t, double hx, double hy) override;
    void dragShapeHandle(const CMTime& t, const KWVector3<double>& p) override;
    void outlinePoints(const CMTime& t, std::vector<KWVector2<double>>& points) override;
    void drawShapeHandle(double x, double y, bool active) override;
    const char* undoNameOfPart(std::int32_t part) const override;
};
