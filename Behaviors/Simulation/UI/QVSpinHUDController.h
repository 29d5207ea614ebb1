#pragma once

// The Spin behaviour's heads-up display: one dial. Dragging round its ring
// sets how far (final angle) or how fast (rate, shown as the angle turned
// in ten seconds) the object spins, wound as many times as wanted; rolling
// the trackball inside the ring tilts the spin axis, Shift snapping it to
// the principal axes and diagonals. The dial shows the amount as a band
// with an arrowhead round the top, the whole turns as a count, and the axis
// as a ring in 3D drawn with GL.

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/UI/QVHUDController.h>

#include <kernwell/KWVector3.h>

#include <ui/Color.h>
#include <ui/GLView.h>
#include <ui/Geometry.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class HKMultiResStringTexture;
class QVDocument;
class QVScene;
class QVSpinBehavior;
class QVSpinHUDController;

class BH_EXPORT QVSpinHUDView : public ui::GLView {
public:
    /// The dial circle and its grid.
    static constexpr double kDialRadius = 86;
    /// The amount ring: squared distances from the centre from 74² to 98²;
    /// inside it the trackball, a sphere of radius 74.
    static constexpr double kInnerRingSquared = 5476;
    static constexpr double kOuterRingSquared = 9604;
    static constexpr double kTrackballRadius = 74;
    /// In rate mode the dial shows the angle turned in this many seconds.
    static constexpr double kTimeInterval = 10;
    /// One turn of the band, in points along the dial circle (2π × 86).
    static constexpr double kFullTurnLength = 540.3539364174444;

    QVSpinHUDView(const ui::Rect& frame, const std::vector<QVSpinBehavior*>& behaviors,
                  QVSpinHUDController* controller);
    ~QVSpinHUDView() override;

    bool isFlipped() const override { return false; }
    bool isOpaque() const override { return false; }
    bool mouseDownCanMoveWindow() const { return false; }

    /// The angle brought into [0, 2π]: 2π itself stays.
    static double normalize(double angle);

    /// The dial value in radians: the shared final angle, or the shared
    /// rate times ten seconds; 0 when the behaviours differ or there are none.
    double radAngle() const;
    /// Writes the value into every behaviour (with the dial's axis) and
    /// tells the document.
    void setRadAngle(double value);
    /// The shared axis; (0, 0, 1) when the behaviours differ or there are none.
    KWVector3<double> axisNormal() const;
    /// Writes the axis (normalised in place) into every behaviour, each
    /// keeping the dial value, and tells the document.
    void setAxisNormal(KWVector3<double>& normal);

    const std::vector<QVSpinBehavior*>& behaviors() const { return _pBehaviors; }
    ui::Point center() const { return _center; }
    double stringY() const { return _stringY; }
    double timeInterval() const { return _timeInterval; }
    bool isSettingSpeed() const { return _isSettingSpeed; }
    bool isSettingDirection() const { return _isSettingDirection; }
    bool onlySetXOrY() const { return _onlySetXOrY; }
    const KWVector3<double>& frameNormal() const { return _nor; }
    const KWVector3<double>& frameTangent() const { return _tan; }
    const KWVector3<double>& frameBiNormal() const { return _bin; }

    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;

    void prepareGL() override;
    void drawGL() override;
    void clearGLContext() override;

    // --- The dial's arithmetic, for the drawing and the gestures ---------

    /// The pointer's angle for an offset from the centre: 0 at the top,
    /// counter-clockwise positive.
    static double pointerAngle(double dx, double dy);
    /// The shortest turn from the value's direction to the pressed one, in
    /// (−π, π].
    static double pressTurn(double pressedNormalized, double value);
    /// The change of the value when the pointer goes from one normalised
    /// angle to the next: crossing the top winds on.
    static double dragTurn(double previousNormalized, double nowNormalized);
    /// The offset on the trackball, or false outside its radius.
    static bool trackballPoint(double dx, double dy, KWVector3<double>& out);
    /// The quaternion (w, s) applied to v and divided by w² + |s|².
    static KWVector3<double> rotate(const KWVector3<double>& v, double w, const KWVector3<double>& s);
    /// The whole turns the loop count shows for a value in degrees.
    static unsigned loopCount(double degrees);

    /// The band, its strokes and the arrowhead of a value in degrees.
    struct Arc {
        bool drawsArc = false;          ///< false: the plus sign instead
        double length = 0;              ///< L, points along the dial circle
        double scale = 1;               ///< k
        double headAngle = 0;           ///< α in degrees
        double halfWidth = 0;           ///< w
        double bandFrom = 0, bandTo = 0; ///< the band's ends, degrees from the top
        bool clockwise = false;
        double strokesLength = 0;       ///< o
        int strokeCount = 0;
        double offset = 0;              ///< t, degrees
        /// Stroke i: its angle from the top in degrees and its place in
        /// the gradient (0 dark, 1 light).
        double strokeAngle(int i) const;
        double strokeLocation(int i) const;
        double degrees = 0;
        /// The arrowhead's corners: tip, then the two of its base.
        std::array<ui::Point, 3> head(ui::Point center) const;
    };
    static Arc arcFor(double degrees);

private:
    ui::Point pointOf(const ui::Event& e) const;
    QVScene* scene() const;
    void abortRenders();
    void postNotification(std::uint32_t flags);
    /// Shift: snaps the normal and rebuilds the tangent and binormal round it.
    void snapFrame(KWVector3<double> before);

    void draw2DBackground();
    void draw2DArrow();
    void draw3D();
    void drawText(HKMultiResStringTexture* shadow, HKMultiResStringTexture* text, double x, double y);
    HKMultiResStringTexture& texture(std::unique_ptr<HKMultiResStringTexture>& slot, const std::string& text,
                                     const ui::Color& color);

    KWVector3<double> _nor{0, 0, 1};
    KWVector3<double> _tan{1, 0, 0};
    KWVector3<double> _bin{0, 1, 0};
    KWVector3<double> _startNormal{0, 0, 1};
    KWVector3<double> _startTangent{1, 0, 0};
    KWVector3<double> _startBiNormal{0, 1, 0};
    ui::Point _startPoint{0, 0};
    std::vector<QVSpinBehavior*> _pBehaviors;
    QVDocument* _pDocument = nullptr;
    QVScene* _pScene = nullptr;
    double _timeInterval = kTimeInterval;
    double _prevNormalizedAngle = 0;
    bool _isSettingSpeed = false;
    bool _isSettingDirection = false;
    bool _onlySetXOrY = false;
    ui::Point _center;
    double _stringY = 0;

    // The texts, each drawn twice (shadow, then text) as textures.
    std::unique_ptr<HKMultiResStringTexture> _line1Shadow, _line1, _line2Shadow, _line2, _loopShadow, _loop;
};

class BH_EXPORT QVSpinHUDController : public QVHUDController {
public:
    /// Keeps the objects of the list that are spin behaviours, in order.
    explicit QVSpinHUDController(const std::vector<QVObjectManipulator*>& objects);
    ~QVSpinHUDController() override;
    const char* moduleClassName() const override { return "QVSpinHUDController"; }

    const std::vector<QVSpinBehavior*>& behaviors() const { return _pBehaviors; }
    /// The dial once loaded (null before).
    QVSpinHUDView* spinView() const { return _pSpinView.get(); }
    /// Redraws the dial when a pass that may have changed the behaviours
    /// changed its value or axis.
    void notify(std::uint32_t flags) override;
    double prevRadAngle() const { return _prevRadAngle; }
    const KWVector3<double>& prevAxis() const { return _prevAxis; }

protected:
    std::shared_ptr<ui::View> loadView() override;

private:
    std::vector<QVSpinBehavior*> _pBehaviors;
    double _prevRadAngle = 0;
    KWVector3<double> _prevAxis{0, 0, 1};
    std::shared_ptr<QVSpinHUDView> _pSpinView;
};
