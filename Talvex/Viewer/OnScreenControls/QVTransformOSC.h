#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Viewer/QVInfoBarStatusText.h>

#include <handlewick/HKOnScreenControl.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWVector2.h>
#include <kernwell/KWVector3.h>

#include <cstdint>
#include <memory>
#include <vector>
#include <string>

class HKMultiResTexture;
class QVOSCObjectDelegate;

/// The transform control every selected element shows on the canvas: eight
/// scale handles on the element's outline, a rotation handle above its top
/// edge, the anchor point and the body.
///
/// Parts: 1 top-left, 2 top, 3 top-right, 4 right, 5 bottom-right, 6 bottom,
/// 7 bottom-left, 8 left (the left handles are 1, 7, 8, the right 3, 4, 5,
/// the top 1, 2, 3, the bottom 5, 6, 7; "top" is the larger y of the
/// element's own space), 9 rotation, 10 the anchor point (moves the
/// element), 11 the body. A press on the body goes to the current tool
/// with the element, so that the edit tool moves (and with Option
/// duplicates) the selection; its drags and release follow it there.
///
/// Scaling keeps the opposite handle in place, or the anchor point with
/// Option; corner handles scale freely and edge handles one axis, Shift
/// keeping the start aspect for both. Rotation turns about the anchor
/// point; with Shift it snaps to multiples of 45°. A drag is computed from
/// the values at the press and opens one undo capture.
class QV_EXPORT QVTransformOSC : public HKOnScreenControl {
public:
    QVTransformOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel);
    ~QVTransformOSC() override;
    /// Moving, scaling and turning an object record while playing.
    bool handleRecordWhilePlayback() override { return true; }

    enum Part : std::int32_t {
        kTopLeft = 1,
        kTop = 2,
        kTopRight = 3,
        kRight = 4,
        kBottomRight = 5,
        kBottom = 6,
        kBottomLeft = 7,
        kLeft = 8,
        kRotate = 9,
        kPivot = 10,
        kBody = 11,
    };

    /// Half the side of a scale handle, in points.
    static constexpr double kHandleHalfSize = 4.0;
    /// The rotation handle's distance above the top edge and its radius, in points.
    static constexpr double kRotationHandleDistance = 24.0;
    static constexpr double kRotationHandleRadius = 5.0;

    void draw() override;
    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    /// While a drag is going: the last step again with the new modifiers.
    bool oscFlagsChanged(const ui::Event& e) override;
    std::string getCursorWithEvent(const ui::Event& e) override;
    bool postRedisplayOnActivePartChange() override { return true; }
    bool isDependentOnBounds() override { return true; }
    bool canEnableTransformPoints() override { return true; }
    /// The edit menu's Delete (and the Delete key) while the element is
    /// selected: the canvas's selection goes, the renders stopped first.
    bool deleteInOSC() override;

    /// The element's content rectangle in its own space ((0, 0, −1, −1) without one).
    KWRect<double> getBounds();
    /// The point of part (1 … 8 the handles, 10 the anchor) in the element's own space.
    KWVector3<double> localPointOfPart(std::int32_t part);
    /// The point of part (1 … 10) in the view's pixels (y up); NO when the
    /// element cannot be seen there.
    bool viewPointOfPart(std::int32_t part, KWVector2<double>& out);
    /// The name of part for accessibility ("QVTransformOSC TopLeft" …), empty for none.
    static std::string accessibilityHandleName(std::int32_t part);
    /// The name of the active part.
    std::string accessibilityHandleName() const override { return accessibilityHandleName(_activePart); }
    bool isMoving() const { return _moving; }

    // The kit's handle images the control draws (null when the kit's bundle
    // lacks one: that handle is then drawn as a plain shape).
    /// Scale handle k (0 … 7, part k + 1): while a drag goes, pressed for
    /// the dragged handle and disabled for the others; normal otherwise.
    std::shared_ptr<HKMultiResTexture> getCurrentHandlesTexture(int k) const;
    /// The anchor: pressed while the element or its anchor is dragged,
    /// disabled while it is scaled or turned, else normal.
    std::shared_ptr<HKMultiResTexture> getCurrentPivotTexture() const;
    /// The rotation handle: while it is turned, disabled when the turn
    /// snaps to 45° and pressed otherwise; else normal.
    std::shared_ptr<HKMultiResTexture> getCurrentRotationTexture() const;

    /// "Transform OSC Position" with x and y as whole numbers.
    static std::string infoBarTextWithPosition(double x, double y);
    /// The same text for the info bar: all in the status colour, the first
    /// "px" and the last two characters in the unit colour.
    static QVInfoBarStatusText allocInfoBarTextWithPosition(const double position[2]);

protected:
    /// What the control edits: the whole transform; the anchor point alone
    /// (its handle moves the anchor, the picture staying in place); or the
    /// crop (the eight handles move the crop's edges).
    enum class Mode { transform, anchorPoint, crop };
    QVTransformOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel,
                   Mode mode);
    Mode mode() const { return _mode; }

private:
    QVOSCObjectDelegate* delegate() const;
    /// The element's local-to-view matrix (view pixels, y up).
    bool localToView(KWMatrix44Tmpl<double>& m);
    /// The event's pointer in the element's own space as it was at the
    /// press; NO when it cannot be projected.
    bool startLocalPoint(const ui::Event& e, KWVector3<double>& out);
    void dragStep(const ui::Event& e);
    /// The live transform controls of this viewer that edit with this one:
    /// this first, then the others whose element has no selected ancestor.
    std::vector<QVTransformOSC*> activeInstances();
    /// The values and matrices a drag starts from; NO without an element.
    bool snapshot();
    void applyScale(double fx, double fy, std::int32_t part, bool aboutAnchor);
    void applyRotation(double delta, bool snap);
    void applyOffset(const KWVector2<double>& from, const KWVector2<double>& to);
    void scaleStep(const ui::Event& e);
    void rotateStep(const ui::Event& e);
    void moveStep(const ui::Event& e);
    void anchorStep(const ui::Event& e);
    void cropStep(const ui::Event& e);
    /// Moves the element so that the local point a lies where it lay at the press.
    void keepInPlace(const KWVector3<double>& a);
    void updateInfoBar();

    Mode _mode = Mode::transform;
    bool _registered = false;
    bool _moving = false;
    /// The turn of the drag snaps to 45° steps (Shift).
    bool _rotationSnapped = false;
    bool _handedToTool = false;
    bool _capturing = false;
    std::int32_t _dragPart = 0;
    int _dragConstraint = 0;
    KWVector3<double> _startPosition;
    KWVector3<double> _startScale;
    KWVector3<double> _startRotation;
    KWVector3<double> _startPivot;
    double _startCrop[4] = {0, 0, 0, 0}; // left, right, bottom, top
    KWMatrix44Tmpl<double> _startLocalToWorld;
    KWMatrix44Tmpl<double> _startWorldToLocal;
    KWVector2<double> _startFilm;
    KWVector2<double> _lastFilm;
    /// The anchor point's film position at the press: what the position
    /// handle's move snaps.
    KWVector2<double> _startAnchorFilm;
    KWVector2<double> _pivotView;
    double _startAngle = 0.0;
    std::unique_ptr<ui::Event> _lastDrag;
};

/// The anchor-point control: the outline and the anchor point, whose drag
/// moves the anchor point in the element's own space while the picture
/// stays where it is.
class QV_EXPORT HKPivot : public QVTransformOSC {
public:
    HKPivot(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel);
    ~HKPivot() override;
};

/// The crop control: the eight handles on the cropped outline move its
/// edges (the corners two at a time) in the element's own space; the crop
/// is switched on by the first drag.
class QV_EXPORT HKCombinedCrop : public QVTransformOSC {
public:
    HKCombinedCrop(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel);
    ~HKCombinedCrop() override;
};
