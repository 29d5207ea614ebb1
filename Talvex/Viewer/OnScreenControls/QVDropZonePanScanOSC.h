#pragma once

#include <Talvex/Viewer/QVInfoBarStatusText.h>
#include <Talvex/TalvexExport.h>

#include <handlewick/HKOnScreenControl.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWVector2.h>
#include <kernwell/KWVector3.h>

#include <ui/Color.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include <widgetry/WGCursor.h>

#include <cmtime/CMTime.h>

#include <optional>

class HKMultiResTexture;
class QVElement;
class QVImageElement;
class QVOSCObjectDelegate;

/// The canvas control that frames a drop zone's content: the drop zone's
/// frame dashed, the content's outline and eight square handles on the
/// content's bounds. Dragging inside the content pans it (the drop pan),
/// a handle scales it (the drop scale), uniformly unless Shift, about the
/// opposite edge or, with Option (the other way round outside the host), about
/// the pan position. Every edit is written at time zero and goes to every
/// selected drop zone of the viewer, in one undo capture per drag.
///
/// Parts: 1 top-left, 2 top, 3 top-right, 4 right, 5 bottom-right, 6
/// bottom, 7 bottom-left, 8 left handle; 9 rotation, 10 pivot, 11 the
/// content (free move), 12 roundness. The draw pass offers 1 to 8 and 11.
/// The drop-zone control of an editing application hosting the canvas, set
/// on the canvas's control when it runs inside that host.
class QV_EXPORT QFDropZonePanScanOSC {
public:
    /// The host's effect object standing for the drop zone's layer.
    class Effect {
    public:
        virtual ~Effect();
        virtual void readLock() = 0;
        virtual void readUnlock() = 0;
    };

    virtual ~QFDropZonePanScanOSC();
    /// The effect whose read lock the control holds while its release
    /// reaches the kit (none: the release runs unlocked).
    virtual Effect* plexaEffect() = 0;
    /// The host's time of the component, at which the content preview is
    /// drawn; none: the canvas's time.
    virtual std::optional<CMTime> componentTime() { return std::nullopt; }
};

class QV_EXPORT QVDropZonePanScanOSC : public HKOnScreenControl {
public:
    using V2 = KWVector2<double>;
    using V3 = KWVector3<double>;

    QVDropZonePanScanOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel);
    ~QVDropZonePanScanOSC() override;

    /// An object root of an image element that is a drop zone.
    static bool validate(QVChannelBase* channel);

    /// The hosting application's own control (held weakly: the host owns it).
    std::shared_ptr<QFDropZonePanScanOSC> qfDropZonePanScanOSC() const { return _qfDropZonePanScanOSC.lock(); }
    void setQfDropZonePanScanOSC(const std::shared_ptr<QFDropZonePanScanOSC>& host) { _qfDropZonePanScanOSC = host; }
    /// The time the content preview shows: the host's component time when a
    /// host control gives one, else the canvas's.
    CMTime previewTime() const;
    static std::string accessibilityHandleName(std::int32_t part);
    /// The name of the active part.
    std::string accessibilityHandleName() const override { return accessibilityHandleName(_activePart); }
    /// The position text of the info bar (the transform control's).
    static std::string infoBarTextWithPosition(double x, double y);
    /// The position text with its colours, as the transform control makes it.
    static QVInfoBarStatusText allocInfoBarTextWithPosition(const double position[2]);
    /// The info bar's text of a scale, rotation or roundness step (no text:
    /// nothing to show), with its colours.
    QVInfoBarStatusText infoBarTextWithScale(const KWVector3<double>& scale, double rotation, double delta,
                                             double roundness);

    // ---- geometry (no GL) ----
    /// The eight handle points of bounds b, entry k for part k + 1.
    static std::array<V2, 8> handlePoints(const KWRect<double>& b);
    /// The scale factors of a drag of part (1 … 8) to p1, from the bounds b
    /// and the pivot; Shift leaves them free, else the aspect is kept.
    static void scaleFactors(std::int32_t part, const KWRect<double>& b, const V3& pivot, const V3& p1,
                             bool fromCentre, bool shift, double& sx, double& sy);
    /// The pan offset that keeps the anchor of a scale by f in place.
    static V3 scaleOffset(std::int32_t part, const KWRect<double>& b, const V3& pivot, const V3& f, bool fromCentre);
    /// The roundness measure of point (px, py) against b's top-left corner;
    /// outsideValue where it does not lie below and right of it.
    static double roundnessMeasure(const KWRect<double>& b, double px, double py, double outsideValue);
    /// The angle snapped to the nearest of 0, 45° and 90° of its quarter
    /// turn when within 9° of it.
    static bool snapRotation(double angle, double& out);

    // ---- queries ----
    QVElement* getElement();
    QVImageElement* getImageElement();
    /// The drop pan (x, y, 0), the drop scale (x, y, 1); zeros without a drop zone.
    V3 getPosition();
    V3 getPivot() { return getPosition(); }
    V3 getRotation() { return V3(); }
    V3 getScale();
    /// The content bounds; (0, 0, −1, −1) without an image element.
    KWRect<double> getBounds();
    /// The drop zone's placement of its content (identity without an image element).
    KWMatrix44Tmpl<double> dropZoneTransform();
    /// The frame: the box around the element's four corners.
    KWRect<double> getDropZoneBounds();
    bool canUseRoundness();
    double getRoundness();
    double getRoundnessRadius();
    bool isActiveHandle(int k) { return _activePart == k + 1; }
    bool isActivePartScaleHandle() { return _activePart >= 1 && _activePart <= 8; }
    bool isConstrained() { return _moving && _rotationSnapped; }
    /// The info bar's colours, taken from the interface's colour set when
    /// the control is made: the text, its locked share and its units.
    const ui::Color& playerStatusText() const { return _playerStatusText; }
    const ui::Color& playerStatusTextLocked() const { return _playerStatusTextLocked; }
    const ui::Color& playerStatusTextUnit() const { return _playerStatusTextUnit; }
    bool isBeingTranslated();
    bool isBeingRotated() { return _activePart == 9 && _moving; }
    bool isBeingScaled() { return isActivePartScaleHandle() && _mouseDown; }
    bool shouldSnapRotation(double angle, double& out);
    /// to − from, both projected onto the element's plane; zero on failure.
    V3 calcDragFrom(const V3& from, const V3& to);
    bool projectPoint(V3& p, int space);
    int dragConstraint() const { return _dragConstraint; }
    bool isMoving() const { return _moving; }

    // ---- edits (sent to every active instance) ----
    void snapshotState();
    void offsetPosition(double dx, double dy);
    void setScale(double sx, double sy);
    void scale(const V3& f);
    void updateScale(const V3& f, bool fromCentre, std::int32_t part);
    void move(V3 delta);
    void rotate(double delta);
    void setRoundness(double roundness);

    void draw() override;
    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    bool oscFlagsChanged(const ui::Event& e) override;
    bool acceptPassiveEvent(const ui::Event& e) override;
    std::string getDefaultCursor() override { return WGCursor::arrowCursor(); }
    std::string getCursorWithEvent(const ui::Event& e) override;
    bool isDependentOnBounds() override { return true; }
    bool postRedisplayOnActivePartChange() override { return true; }

    /// The info-bar texts.
    void updateInfoBarWithPosition();
    void updateInfoBarWithScale(const V3& scale, double rotation, double delta, double roundness);

    // ---- handle images and the rotation rod ----
    using M44 = KWMatrix44Tmpl<double>;
    /// The handle image of handle k (0 … 7) for the state: pressed for the
    /// pressed handle, disabled for the others while pressed or while the
    /// element is dragged, else normal.
    std::shared_ptr<HKMultiResTexture> getCurrentHandlesTexture(int k);
    std::shared_ptr<HKMultiResTexture> getCurrentPivotTexture();
    std::shared_ptr<HKMultiResTexture> getCurrentRotationTexture();
    /// The roundness handle's image.
    static std::shared_ptr<HKMultiResTexture> roundnessTexture();
    /// (0, 0) while rotated, else the rotation image's size less 4, in points.
    V2 getPivotSize();
    /// The active handle's rectangle in view pixels (y up) for accessibility:
    /// a scale handle's image about its point, the rotation image about the
    /// rod's end, the pivot image about its start; empty for other parts.
    KWRect<double> activeHandleRect() override;
    /// The handle points of the last draw in view pixels, and their visibility.
    const std::array<V2, 8>& viewCorners() const { return _corners; }
    const std::vector<bool>& visibleCorners() const { return _visible; }
    /// The rotation rod's two view points (pivot end, handle end).
    const std::array<V2, 2>& rod() const { return _handle; }

    V2 getHandleDirection();
    double getRotHandleDistance();
    V2 getRotHandlePosAtDist(double d);
    V2 getRotHandlePos();
    /// World to view times the element's transform.
    bool getPivotToView(M44& m);
    void getViewTransformation(M44& m);
    /// The element's local-to-eye rotation (ortho-normalised, no translation).
    void getLocalToEyeRot(M44& m);
    void drawPivotHandleConnectorAtPos(const V2& p);
    void drawRotationAtPos(const V2& p, const M44& m);
    void drawPivotAtPos(const V2& p, const M44& m);
    /// The content's preview: the footage's frame over the content bounds
    /// (also beyond the frame) under half-transparent white.
    void drawContentPreview(const M44& contentToView);
    /// The roundness handle at handle (with a rod to edge when they lie
    /// apart), picked as part 12 when visible[1] is set.
    void drawRoundnessHandleWithMatrix(const M44& m, const V2& handle, const V2& edge, bool renderMode, const V2& texOffset,
                             const std::vector<bool>& visible);

private:
    std::weak_ptr<QFDropZonePanScanOSC> _qfDropZonePanScanOSC;
    QVOSCObjectDelegate* delegate() const;
    std::vector<QVDropZonePanScanOSC*> activeInstances();
    bool isEditable();

    double _startX = 0, _startY = 0, _mouseX = 0, _mouseY = 0;
    double _draggingRotZ = 0;
    double _startRoundness = 0, _startDragRoundness = 0;
    V3 _startScale, _startRot, _startPivot, _startOffset;
    V2 _startShear;
    std::array<V2, 8> _corners{};
    std::vector<bool> _visible;
    std::array<V2, 2> _handle{};
    V2 _priorRotHandlePos;
    V2 _pivotHalf;
    int _pivotWidth = 0, _pivotHeight = 0;
    bool _moving = false;
    int _dragConstraint = 0;
    bool _mouseDown = false;
    bool _elementBeingDragged = false;
    bool _rotationSnapped = false;
    ui::Color _playerStatusText, _playerStatusTextLocked, _playerStatusTextUnit, _playerStatusTextDeltaUnmodified,
        _playerStatusTextDeltaGreater, _playerStatusTextDeltaGreaterUnit, _playerStatusTextDeltaLess,
        _playerStatusTextDeltaLessUnit;
    bool _capturing = false;
    bool _registered = false;
    std::unique_ptr<ui::Event> _lastDrag;
};
