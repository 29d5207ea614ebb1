/*
 * Lets the user pan, scale and turn the content of an image element's drop zone on the canvas, and
 * shows the values in the info bar. Part numbers tie drawing to editing: draw() loads 1 to 8 for
 * the box handles and 11 for the box itself as pick names, and the event methods branch on
 * _activePart. A press takes a snapshot in each active instance and opens an undo capture,
 * mouseDragged() projects the mouse into the element's space and passes the change on, and
 * mouseUp() closes what the press opened. Pan and scale build on the current values, rotation and
 * roundness on those of the snapshot.
 */
#include <Talvex/Viewer/OnScreenControls/QVDropZonePanScanOSC.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/UI/QVCanvasClassRegistry.h>
#include <Talvex/UI/QVToolbarSegmentObject.h>
#include <Talvex/UI/QVUIComponentFamilies.h>
#include <Talvex/Viewer/HKHostDelegate.h>
#include <Talvex/Viewer/HKViewDelegate.h>
#include <Talvex/Viewer/OnScreenControls/QVOSCObjectDelegate.h>
#include <Talvex/Viewer/OnScreenControls/QVTransformOSC.h>
#include <Talvex/Viewer/OnScreenControls/detail/QVBoxHandles.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <widgetry/WGColor.h>
#include <widgetry/WGCursor.h>
#include <handlewick/HKBrush.h>
#include <handlewick/HKMultiResTexture.h>
#include <footloom/FLFrameRequest.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWException.h>
#include <kernwell/KWImageAttributes.h>
#include <paneline/QVUIComponents.h>
#include <paramlink/QVChannel2D.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <runtime/Log.h>
#include <ui/Event.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

QV_REGISTER_CANVAS_CLASS(QVDropZonePanScanOSC);

// Registration happens as a side effect of initializing this constant, before any control of the
// class is needed to exist; validate() is static for the same reason.
static const bool QVDropZonePanScanOSC_ruleRegistered = [] {
    QVRegisterCanvasClassValidator("QVDropZonePanScanOSC", [](QVChannelBase* channel, HKObjectDelegate*) {
        return QVDropZonePanScanOSC::validate(channel);
    });
    return true;
}();

namespace {

using V2 = KWVector2<double>;
using V3 = KWVector3<double>;
using M44 = KWMatrix44Tmpl<double>;
namespace GLenums = Rasterine::GLenums;

// Sizes and lengths at or below this count as zero, so that they are not used as divisors.
constexpr double kDropZoneTiny = 1e-7;

// Parts 1 to 8 run clockwise from the top left corner: 1, 3, 5 and 7 are corners, 2, 4, 6 and 8
// the middles of the sides. A corner belongs to two sides, so part 1 is both left and top.
bool dzIsLeft(std::int32_t p) { return p == 1 || p == 7 || p == 8; }
bool dzIsRight(std::int32_t p) { return p == 3 || p == 4 || p == 5; }
bool dzIsTop(std::int32_t p) { return p == 1 || p == 2 || p == 3; }
bool dzIsBottom(std::int32_t p) { return p == 5 || p == 6 || p == 7; }
bool dzIsCorner(std::int32_t p) { return p == 1 || p == 3 || p == 5 || p == 7; }
// Rounds halves up, with a nudge for values just below a half: 0.49999995 gives 1.
long dzWhole(double v) { return static_cast<long>(std::floor(v + 0.5 + 1e-7)); }

// Falls back when the lookup returns nothing or the key itself. The result serves as a printf
// format, so a translation must keep the placeholders of the fallback, in kind and order.
std::string dzFormat(const char* key, const char* fallback)
{
    const std::string text = QVLocalizedString(KWString(key)).toUTF8();
    return text.empty() || text == key ? std::string(fallback) : text;
}

// Looked up afresh on each call, and the result can be null; the constructor, the destructor and
// activeInstances() test for that.
QVOnScreenControlComponent* dzComponent()
{
    return QVUIComponents::getInstance().findByClassID<QVOnScreenControlComponent>(
        QVOSCComponentClassID("QVDropZonePanScanOSC_UIComponent"));
}

bool dzToView(const M44& m, const V2& p, V2& out)
{
    const double w = m(3, 0) * p.x + m(3, 1) * p.y + m(3, 3);
    // Points with zero, negative or NaN w are refused and out keeps its old value. The result is
    // not rounded here; callers that need whole pixels round it themselves.
    if (!(w > 1e-12))
        return false;
    out = V2((m(0, 0) * p.x + m(0, 1) * p.y + m(0, 3)) / w, (m(1, 0) * p.x + m(1, 1) * p.y + m(1, 3)) / w);
    return true;
}

/// The shared handle images, loaded by the first control made.
using DropZoneTextures = qvboxhandles::HandleTextures;
enum DropZoneTextureState {
    kDZNormal = qvboxhandles::kHandleNormal,
    kDZPressed = qvboxhandles::kHandlePressed,
    kDZDisabled = qvboxhandles::kHandleDisabled
};

const DropZoneTextures& dzTextures() { return qvboxhandles::handleTextures(); }

void dzLoadTextures() { (void)qvboxhandles::handleTextures(); }

/// A texture the control needs; a missing one is the kit's null-pointer fault.
const std::shared_ptr<HKMultiResTexture>& dzRequire(const std::shared_ptr<HKMultiResTexture>& t)
{
    if (!t)
        throw_KWNullPointerException(false);
    return t;
}

// The one-dimensional brushes of the previous-angle mark and of the pivot
// while turning, and the frame's dash pattern.
class HKPrevMarkBrush final : public HKMultiResBrush1D {
public:
    // The two bands meet at 2.25 and fill the range given to the base class: 5.5 of fill, then 1
    // of stroke.
    HKPrevMarkBrush() : HKMultiResBrush1D(-3.25, 3.25)
    {
        addBand(-3.25, 2.25, "playerOSCRotatePreviousMarkerFill");
        addBand(2.25, 3.25, "playerOSCRotatePreviousMarkerStroke");
    }
};

class HKPivotBrush final : public HKMultiResBrush1D {
public:
    // The bands are 4.8 of black, 2.2 of stroke and 1 of shadow. The colour names are parameters,
    // so the plain and the constrained pivot share the same shape.
    HKPivotBrush(const char* stroke, const char* shadow) : HKMultiResBrush1D(-4, 4)
    {
        addBand(-4, 0.8, "playerOSCBlack");
        addBand(0.8, 3, stroke);
        addBand(3, 4, shadow);
    }
};

class HKPanScanDashPattern final : public HKDashPattern {
public:
    // One repeat is 6 long, 3 of white and 3 of black, so part of the line stands out on dark
    // content and part on bright content.
    HKPanScanDashPattern()
    {
        addEntry(HKColor{1, 1, 1, 0.7f, true}, 3.0);
        addEntry(HKColor{0, 0, 0, 0.4f, true}, 3.0);
    }
};

// Made once, on first use, and kept for the process.
const HKOutlineBrush& kAnnulusBrush()
{
    static const HKOutlineBrush brush(1, 2, "playerOSCRotateTrackStroke", "playerOSCRotateTrackShadow");
    return brush;
}
const HKOutlineBrush& kRodBrush()
{
    static const HKOutlineBrush brush(1, 2, "playerOSCRotateLineStroke", "playerOSCRotateLineShadow");
    return brush;
}
// Chosen in place of kRodBrush() while isConstrained() holds; the widths are equal, so just the
// colours change.
const HKOutlineBrush& kRodBrushConstrained()
{
    static const HKOutlineBrush brush(1, 2, "playerOSCRotateLineStrokeConstrained", "playerOSCRotateLineShadowConstrained");
    return brush;
}
const HKOutlineBrush& dropZoneLineBrush()
{
    static const HKOutlineBrush brush(1, 2, "playerOSCLineStroke", "playerOSCLineShadow");
    return brush;
}
const HKPrevMarkBrush& gPrevMarkBrush()
{
    static const HKPrevMarkBrush brush;
    return brush;
}
const HKPivotBrush& gPivotBrush()
{
    static const HKPivotBrush brush("playerOSCRotateLineStroke", "playerOSCRotateLineShadow");
    return brush;
}
const HKPivotBrush& gPivotBrushConstrained()
{
    static const HKPivotBrush brush("playerOSCRotateLineStrokeConstrained", "playerOSCRotateLineShadowConstrained");
    return brush;
}
// Returned as a shared pointer because that is what draw() hands to the dashed shape; the same
// pattern serves each redraw.
std::shared_ptr<const HKPanScanDashPattern> s_panScanDashPattern()
{
    static const auto pattern = std::make_shared<const HKPanScanDashPattern>();
    return pattern;
}

// The factor from image size to view pixels. No view, or a factor of zero or less, counts as 1, so
// sizes never collapse to nothing or turn negative.
double dzBacking(HKViewDelegate* view)
{
    return view && view->backingScaleFactor() > 0 ? view->backingScaleFactor() : 1.0;
}

/// m · (x, y, z, 1) with the divide, in view pixels.
V2 dzMap(const M44& m, const V3& p)
{
    const double w = m(3, 0) * p.x + m(3, 1) * p.y + m(3, 2) * p.z + m(3, 3);
    // This mapping cannot fail, unlike dzToView(): a w too close to zero is replaced by 1, and a
    // negative w is divided by as it is. It suits callers that must have some point to work with.
    const double d = std::abs(w) > 1e-12 ? w : 1.0;
    return V2((m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2) * p.z + m(0, 3)) / d,
              (m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2) * p.z + m(1, 3)) / d);
}

} // namespace

QVDropZonePanScanOSC::QVDropZonePanScanOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                                           QVChannelBase* channel)
    : HKOnScreenControl(host, view, object, channel), _playerStatusText(JXColor::playerStatusText()),
      _playerStatusTextLocked(JXColor::playerStatusTextLocked()), _playerStatusTextUnit(JXColor::playerStatusTextUnit()),
      _playerStatusTextDeltaUnmodified(JXColor::playerStatusTextDeltaUnmodified()),
      _playerStatusTextDeltaGreater(JXColor::playerStatusTextDeltaGreater()),
      _playerStatusTextDeltaGreaterUnit(JXColor::playerStatusTextDeltaGreaterUnit()),
      _playerStatusTextDeltaLess(JXColor::playerStatusTextDeltaLess()),
      _playerStatusTextDeltaLessUnit(JXColor::playerStatusTextDeltaLessUnit())
{
    // Runs before the control registers itself, so the images have been asked for by the time the
    // component knows of it.
    dzLoadTextures();
    // Without a component the control still works alone: _registered stays false and
    // activeInstances() then returns just this instance.
    if (QVOnScreenControlComponent* c = dzComponent()) {
        c->registerOSC(this, dynamic_cast<QVGLViewer*>(view));
        _registered = true;
    }
}

QVDropZonePanScanOSC::~QVDropZonePanScanOSC()
{
    if (_registered)
        if (QVOnScreenControlComponent* c = dzComponent())
            c->deregisterOSC(this);
    // The following steps close what a press may have left open when the control goes away in
    // mid-drag. mouseUp() clears both flags, so after a normal release neither is done twice.
    if (_capturing && _delegate)
        _delegate->endCaptureModifiedChannels();
    // Balances the incProxyRend() of mouseDown(), since the view outlives this drag and would
    // otherwise keep the raised count.
    if (_mouseDown && _viewDelegate)
        _viewDelegate->decProxyRend();
    if (_viewDelegate)
        _viewDelegate->hideInfoBarObjectStatus();
}

bool QVDropZonePanScanOSC::validate(QVChannelBase* channel)
{
    QVOSCObjectDelegate delegate(channel, nullptr, nullptr);
    // The cast turns both a missing element and one that is not an image into null, and null is
    // refused below.
    auto* image = dynamic_cast<QVImageElement*>(delegate.getElement());
    return image && image->isDropZone();
}

std::string QVDropZonePanScanOSC::accessibilityHandleName(std::int32_t part)
{
    static const char* const names[] = {"QVTransformOSC TopLeft",     "QVTransformOSC Top",
                                        "QVTransformOSC TopRight",    "QVTransformOSC Right",
                                        "QVTransformOSC BottomRight", "QVTransformOSC Bottom",
                                        "QVTransformOSC BottomLeft",  "QVTransformOSC Left",
                                        "QVTransformOSC Rotate",      "QVTransformOSC Pivot",
                                        "QVTransformOSC FreeMove"};
    // Part n takes entry n - 1, so part 5 gives "QVTransformOSC BottomRight". Parts outside 1 to
    // 11, such as 0 or the roundness handle 12, give an empty string.
    return part >= 1 && part <= 11 ? names[part - 1] : std::string();
}

std::string QVDropZonePanScanOSC::infoBarTextWithPosition(double x, double y)
{
    // Forwarded, so that a position reads the same here as in the transform control.
    return QVTransformOSC::infoBarTextWithPosition(x, y);
}

QVInfoBarStatusText QVDropZonePanScanOSC::allocInfoBarTextWithPosition(const double position[2])
{
    return QVTransformOSC::allocInfoBarTextWithPosition(position);
}

std::array<V2, 8> QVDropZonePanScanOSC::handlePoints(const KWRect<double>& b)
{
    const double x = b.x, y = b.y, w = b.width, h = b.height;
    // Entry k belongs to part k + 1, an order that draw(), activeHandleRect() and the pick names
    // rely on. For bounds (0, 0, 200, 100), entry 2 is (200, 100) and entry 7 is (0, 50).
    return {V2(x, y + h), V2(x + w / 2, y + h), V2(x + w, y + h), V2(x + w, y + h / 2),
            V2(x + w, y),  V2(x + w / 2, y),     V2(x, y),         V2(x, y + h / 2)};
}

// Each factor is the mouse's distance from the fixed side or pivot, divided by the dragged side's
// distance from it. With a box from 0 to 200 and the right handle at mouse x 300, the left side is
// fixed and sx is 300 / 200 = 1.5. From a pivot at 100 it is (300 - 100) / 100 = 2.
void QVDropZonePanScanOSC::scaleFactors(std::int32_t part, const KWRect<double>& b, const V3& pivot, const V3& p1,
                                        bool fromCentre, bool shift, double& sx, double& sy)
{
    // Set first, so that a part without a scale handle leaves both factors neutral.
    sx = sy = 1.0;
    if (part < 1 || part > 8)
        return;
    const double x = b.x, y = b.y, w = b.width, h = b.height;
    double ax = 0, ay = 0, width = w, height = h;
    if (fromCentre) {
        ax = pivot.x;
        ay = pivot.y;
        // Measured from the pivot to the dragged side, not across the whole box, so the side still
        // follows the mouse when the pivot is off centre.
        width = dzIsLeft(part) ? pivot.x - x : dzIsRight(part) ? x + w - pivot.x : w;
        height = dzIsTop(part) ? y + h - pivot.y : dzIsBottom(part) ? pivot.y - y : h;
    } else {
        // The side opposite the handle is the fixed one. The 0 given to an axis the handle does
        // not move is not used below.
        ax = dzIsLeft(part) ? x + w : dzIsRight(part) ? x : 0.0;
        ay = dzIsTop(part) ? y : dzIsBottom(part) ? y + h : 0.0;
    }
    // A box without width, or a pivot lying on the dragged side, would divide by zero; the factor
    // stays 1 instead.
    if (std::abs(width) > kDropZoneTiny) {
        if (dzIsLeft(part))
            sx = (ax - p1.x) / width;
        else if (dzIsRight(part))
            sx = (p1.x - ax) / width;
    }
    if (std::abs(height) > kDropZoneTiny) {
        if (dzIsTop(part))
            sy = (p1.y - ay) / height;
        else if (dzIsBottom(part))
            sy = (ay - p1.y) / height;
    }
    // Shift leaves the axes independent. Without it the code below forces one common size for
    // both.
    if (shift)
        return;
    // The factor of larger size wins, and each axis keeps its own sign so that a flip survives: sx
    // = -1.2 and sy = 0.5 become -1.2 and 1.2.
    if (dzIsCorner(part)) {
        if (std::abs(sx) < std::abs(sy))
            sx = std::copysign(std::abs(sy), sx);
        else
            sy = std::copysign(std::abs(sx), sy);
    } else if (part == 2 || part == 6) {
        // A side handle measures one axis, and the other follows it to keep the proportions.
        sx = sy;
    } else {
        sy = sx;
    }
}

// Gives the shift that holds the fixed point in place when the content is scaled about p. With a
// box from 0 to 200, p.x = 100, the right handle and a factor of 1.5, the left side would go from
// 0 to -50, so the shift is +50.
V3 QVDropZonePanScanOSC::scaleOffset(std::int32_t part, const KWRect<double>& b, const V3& p, const V3& f,
                                     bool fromCentre)
{
    // When scaling about the pivot, the fixed point is p itself and the shift comes out as zero.
    V3 a = p;
    if (!fromCentre && part >= 1 && part <= 8) {
        // On an axis the handle does not move, the middle of the box is the fixed point.
        a.x = dzIsLeft(part) ? b.x + b.width : dzIsRight(part) ? b.x : b.x + b.width / 2;
        a.y = dzIsTop(part) ? b.y : dzIsBottom(part) ? b.y + b.height : b.y + b.height / 2;
    }
    const V3 moved((a.x - p.x) * f.x + p.x, (a.y - p.y) * f.y + p.y, (a.z - p.z) * f.z + p.z);
    return V3(a.x - moved.x, a.y - moved.y, a.z - moved.z);
}

// Measures how far a point lies from the top left corner along the diagonal that runs down to the
// right. A point 30 to the right and 10 below gives (30 + 10) / √2 = 28.3.
double QVDropZonePanScanOSC::roundnessMeasure(const KWRect<double>& b, double px, double py, double outsideValue)
{
    const double dx = px - b.x, dy = py - (b.y + b.height), length = std::hypot(dx, dy);
    const double r = std::sqrt(0.5);
    // A point on the corner gets angle 0 instead of a division by zero, and the clamp keeps
    // rounding from pushing the cosine outside the range acos accepts.
    const double a = std::abs(length) < 1e-7 ? 0.0 : std::acos(std::clamp((dx * r - dy * r) / length, -1.0, 1.0));
    // For a point left of or above the corner, a negative outsideValue asks for the plain
    // distance, and any other value is returned as it is. mouseDown() passes -1, mouseDragged() 0.
    return dx >= 0 && dy <= 0 ? length * std::cos(a) : outsideValue < 0 ? length : outsideValue;
}

// Pulls an angle to the nearest multiple of 45° when it is within 9° of it. 50° becomes 45° and
// 85° becomes 90°, while 20° is left alone: the result is false and out is not written.
bool QVDropZonePanScanOSC::snapRotation(double angle, double& out)
{
    const double quarter = std::numbers::pi / 2, window = std::numbers::pi / 20;
    // The detour over a full turn brings negative angles into the range from 0 to 90°. For -85°
    // this gives 5 with a base of -90°, so the angle snaps to -90°.
    const double a = std::fmod(std::fmod(angle, quarter) + 2 * std::numbers::pi, quarter);
    const double base = std::floor(angle / quarter) * quarter;
    // The quarter itself is a target too, as an angle just below it belongs to the next quarter's
    // start.
    for (double target : {0.0, quarter / 2, quarter}) {
        if (std::abs(a - target) <= window) {
            out = base + target;
            return true;
        }
    }
    return false;
}

bool QVDropZonePanScanOSC::shouldSnapRotation(double angle, double& out)
{
    return _viewDelegate && _viewDelegate->isSnapping() && snapRotation(angle, out);
}

QVOSCObjectDelegate* QVDropZonePanScanOSC::delegate() const
{
    return dynamic_cast<QVOSCObjectDelegate*>(_objDelegate);
}

QVElement* QVDropZonePanScanOSC::getElement()
{
    QVOSCObjectDelegate* d = delegate();
    return d ? d->getElement() : nullptr;
}

QVImageElement* QVDropZonePanScanOSC::getImageElement() { return dynamic_cast<QVImageElement*>(getElement()); }

bool QVDropZonePanScanOSC::isEditable()
{
    QVImageElement* image = getImageElement();
    return image && image->isDropZone();
}

// The position is the drop zone's pan, read at the delegate's time. It is flat, so z is 0.
V3 QVDropZonePanScanOSC::getPosition()
{
    QVImageElement* image = getImageElement();
    if (!image)
        return V3();
    double x = 0, y = 0;
    image->getDropPanChannel().getValue(delegate()->getTime(), x, y);
    return V3(x, y, 0);
}

V3 QVDropZonePanScanOSC::getScale()
{
    QVImageElement* image = getImageElement();
    if (!image)
        return V3();
    double x = 0, y = 0;
    image->getDropScaleChannel().getValue(delegate()->getTime(), x, y);
    // The third factor is 1 because the channel scales in two directions and depth must stay as it
    // is.
    return V3(x, y, 1);
}

KWRect<double> QVDropZonePanScanOSC::getBounds()
{
    QVImageElement* image = getImageElement();
    // A negative size stands for "no bounds". draw() and acceptPassiveEvent() test for it before
    // they use the rectangle.
    KWRect<double> r(0, 0, -1, -1);
    if (!image)
        return r;
    const QVRenderParams params(delegate()->getState());
    // The rectangle is reset on failure, so that values written halfway cannot pass for real
    // bounds.
    if (!image->getDropZoneSourceBounds(r, params, false))
        r = KWRect<double>(0, 0, -1, -1);
    return r;
}

KWMatrix44Tmpl<double> QVDropZonePanScanOSC::dropZoneTransform()
{
    QVImageElement* image = getImageElement();
    if (!image)
        return KWMatrix44Tmpl<double>();
    return image->getDropZoneTransform(QVRenderParams(delegate()->getState()));
}

KWRect<double> QVDropZonePanScanOSC::getDropZoneBounds()
{
    QVOSCObjectDelegate* d = delegate();
    std::vector<V2> corners;
    if (d)
        d->getCorners(corners, true);
    if (corners.empty())
        return KWRect<double>(0, 0, -1, -1);
    // The corners need not form an upright rectangle, so their smallest and largest coordinates
    // give the box around them. Starting from the first corner is possible because an empty list
    // has already returned.
    double x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (const V2& c : corners) {
        x0 = std::min(x0, c.x), x1 = std::max(x1, c.x);
        y0 = std::min(y0, c.y), y1 = std::max(y1, c.y);
    }
    return KWRect<double>(x0, y0, x1 - x0, y1 - y0);
}

bool QVDropZonePanScanOSC::canUseRoundness()
{
    QVOSCObjectDelegate* d = delegate();
    return d && (d->getProperties() & kHKPropertyCurvedShape);
}

double QVDropZonePanScanOSC::getRoundness()
{
    QVOSCObjectDelegate* d = delegate();
    return d ? d->getRoundness() : 0.0;
}

// The radius grows from 10 at roundness 0 to 35 at 50 and stays there: roundness 20 gives 20, and
// 80 gives 35 like 50 does.
double QVDropZonePanScanOSC::getRoundnessRadius() { return std::min(getRoundness(), 50.0) / 100.0 * 50.0 + 10.0; }

bool QVDropZonePanScanOSC::isBeingTranslated()
{
    // True in two cases: this control's own part 10 is being dragged, or the element is being
    // dragged by something else, which acceptPassiveEvent() notes in _elementBeingDragged.
    return (_mouseDown && _activePart == 10) || (!_mouseDown && _elementBeingDragged);
}

bool QVDropZonePanScanOSC::projectPoint(V3& p, int space)
{
    QVOSCObjectDelegate* d = delegate();
    return d && d->projectPoint(p, space);
}

V3 QVDropZonePanScanOSC::calcDragFrom(const V3& from, const V3& to)
{
    // Each end is projected before the two are subtracted, because under perspective the same
    // mouse movement covers different distances at different places. If either fails, a default
    // vector is returned.
    V3 a = from, b = to;
    if (!getElement() || !projectPoint(a, 7) || !projectPoint(b, 7))
        return V3();
    return V3(b.x - a.x, b.y - a.y, b.z - a.z);
}

std::vector<QVDropZonePanScanOSC*> QVDropZonePanScanOSC::activeInstances()
{
    std::vector<QVDropZonePanScanOSC*> list;
    if (QVOnScreenControlComponent* c = dzComponent(); c && _registered) {
        std::vector<HKOnScreenControl*> all;
        c->getActiveControllers(dynamic_cast<QVGLViewer*>(_viewDelegate), all);
        for (HKOnScreenControl* control : all)
            if (auto* zone = dynamic_cast<QVDropZonePanScanOSC*>(control))
                list.push_back(zone);
    }
    // This instance is added when the component does not list it, and just then, so the dragged
    // element is edited once per step and not twice.
    if (std::find(list.begin(), list.end(), this) == list.end())
        list.push_back(this);
    return list;
}

// ---- edits ----

void QVDropZonePanScanOSC::snapshotState()
{
    // The values the drag is measured from; mouseDown() calls this on each active instance before
    // anything changes.
    _startRot = getRotation();
    _startScale = getScale();
    _startPivot = getPivot();
    _startOffset = getPosition();
    if (QVOSCObjectDelegate* d = delegate())
        _startShear = d->getShear();
    // Roundness is read just for shapes that have the property; for others the old value stays in
    // _startRoundness.
    if (canUseRoundness())
        _startRoundness = getRoundness();
}

// Adds to the pan already stored, so repeated calls add up. The read and the write use the same
// time, which makes the sum consistent.
void QVDropZonePanScanOSC::offsetPosition(double dx, double dy)
{
    if (!isEditable())
        return;
    QVChannel2D& pan = getImageElement()->getDropPanChannel();
    double x = 0, y = 0;
    pan.getValue(kCMTimeZero, x, y);
    pan.setValue(kCMTimeZero, x + dx, y + dy);
}

void QVDropZonePanScanOSC::setScale(double sx, double sy)
{
    if (isEditable())
        getImageElement()->getDropScaleChannel().setValue(kCMTimeZero, sx, sy);
}

// Multiplies the current scale by f and moves the content so that the side opposite the handle
// stays put. Factors of successive calls multiply: 1.5 and then 2 make 3 times the scale.
void QVDropZonePanScanOSC::updateScale(const V3& f, bool fromCentre, std::int32_t part)
{
    if (!isEditable())
        return;
    // A wrong part is logged but not refused. It is then scaled about the pivot, with no shift.
    if (part < 1 || part > 8)
        rt::Log::error("QVDropZonePanScanOSC: updateScale called for wrong handle " + std::to_string(part));
    getImageElement()->dirty();
    const V3 s = getScale();
    // Worked out before the pan or the scale is written, so the bounds and the pivot are those
    // from before the change.
    const V3 offset = scaleOffset(part, getBounds(), getPivot(), f, fromCentre || part < 1 || part > 8);
    offsetPosition(offset.x, offset.y);
    setScale(s.x * f.x, s.y * f.y);
    if (_delegate)
        _delegate->notifyChangeDelta();
}

void QVDropZonePanScanOSC::scale(const V3& f)
{
    QVImageElement* image = getImageElement();
    // An element with a selected parent is left as it is; move() keeps the same rule.
    if (!isEditable() || image->isAnyParentSelected())
        return;
    if (_delegate)
        _delegate->abort(true);
    image->dirty();
    const V3 s = getScale();
    setScale(s.x * f.x, s.y * f.y);
    if (_delegate)
        _delegate->notifyChangeDelta();
}

void QVDropZonePanScanOSC::move(V3 delta)
{
    QVImageElement* image = getImageElement();
    if (!isEditable() || image->isAnyParentSelected())
        return;
    if (_delegate)
        _delegate->abort(true);
    image->dirty();
    QVOSCObjectDelegate* d = delegate();
    // For a node with this property x is given in square units, so it is divided by the pixel
    // aspect ratio: 10 at a ratio of 2 becomes 5. The test for a positive ratio also keeps zero
    // out of the divisor.
    if (d && (d->getProperties() & kHKPropertyNoParent) && _delegate && _delegate->pixelAspectRatio() > 0)
        delta.x /= _delegate->pixelAspectRatio();
    offsetPosition(delta.x, delta.y);
    if (_delegate)
        _delegate->notifyChangeDelta();
}

// delta counts from the rotation at the press, so calling this again with the same delta changes
// nothing more. The turns about x and y keep their starting values.
void QVDropZonePanScanOSC::rotate(double delta)
{
    QVOSCObjectDelegate* d = delegate();
    if (!d || d->isIsolatedNode())
        return;
    d->dirty();
    // Remembered because mouseDragged() adds the next measured angle to it.
    _draggingRotZ = _startRot.z + delta;
    const KWVector3<double> rotation(_startRot.x, _startRot.y, _draggingRotZ);
    // The motion path gets the rotation first; the channel is set directly just when
    // updateMotionPath() reports false.
    if (!d->updateMotionPath(KWVector3<double>(0.0, 0.0, 0.0), rotation, d->getScale(), d->getPivot()))
        d->setRotationZ(_draggingRotZ);
}

void QVDropZonePanScanOSC::setRoundness(double roundness)
{
    // The range 0 to 50 matches the cap in getRoundnessRadius() and the value shown in the info
    // bar.
    if (QVOSCObjectDelegate* d = delegate())
        d->setRoundness(std::clamp(roundness, 0.0, 50.0));
}

// ---- events ----

void QVDropZonePanScanOSC::mouseDown(const ui::Event& e)
{
    // The second press of a double click opens nothing, and as _mouseDown stays false, its release
    // closes nothing.
    if (e.clickCount > 1 || !_delegate || !_viewDelegate)
        return;
    // Taken before the element turns: drawRotationAtPos() uses it to mark the angle the drag
    // started from.
    _priorRotHandlePos = getRotHandlePos();
    const KWVector2<float> film = _delegate->filmCoords2DForEvent(&e);
    _startX = _mouseX = film.x;
    _startY = _mouseY = film.y;
    // 0 means free, 1 sideways movement, 2 up and down movement. mouseDragged() chooses the value.
    _dragConstraint = 0;
    // This flag and the raised proxy count belong together: whoever clears the flag must lower the
    // count as well.
    _mouseDown = true;
    _viewDelegate->incProxyRend();
    // Comes before the capture and before any edit, so that each instance holds untouched values.
    for (QVDropZonePanScanOSC* c : activeInstances())
        c->snapshotState();
    if (_activePart == 12) {
        double px = _startX, py = _startY, pz = 0;
        QVOSCObjectDelegate* d = delegate();
        if (!d || !d->projectPointToObject(&px, &py, &pz)) {
            // Nothing was opened: take back the press so that mouse-up has
            // nothing to close.
            _viewDelegate->decProxyRend();
            _mouseDown = false;
            return;
        }
        // The point must be in the element's own space, where the bounds are given. The -1 makes a
        // press outside the corner count with its plain distance.
        _startDragRoundness = roundnessMeasure(getBounds(), px, py, -1.0);
    }
    // Set after the last early return, since mouseDragged() acts on any event while this is true.
    _moving = true;
    updateInfoBarWithScale(_startScale, _startRot.z, 0.0, _startRoundness);
    _delegate->startCaptureModifiedChannels(QVLocalizedString(KWString(
        _activePart == 9    ? "Transform On Screen Control Undo Rotation Change"
        : _activePart == 11 ? "Transform On Screen Control Undo Offset Change"
                            : "Transform On Screen Control Undo Scale Change")));
    // Set once the capture is open, so that mouseUp() and the destructor end no capture that was
    // not started.
    _capturing = true;
    // The handles show pressed at once.
    if (auto* viewer = dynamic_cast<QVGLViewer*>(_viewDelegate))
        viewer->postRedisplay(false);
}

// Works out the change for the pressed part from the last and the present mouse position, then
// applies it. The results for parts that are not being dragged stay neutral.
void QVDropZonePanScanOSC::mouseDragged(const ui::Event& e)
{
    if (!_moving || !isEditable())
        return;
    _delegate->abort(false);
    // Must be read before _mouseX and _mouseY are overwritten: panning goes from event to event,
    // not from the press.
    const V3 p0(_mouseX, _mouseY, 0);
    // A modifier change keeps the last mouse position, so for panning the movement is zero and
    // just the modifiers count.
    if (e.type != ui::EventType::flagsChanged) {
        _lastDrag = std::make_unique<ui::Event>(e);
        const KWVector2<float> film = _delegate->filmCoords2DForEvent(&e);
        _mouseX = film.x;
        _mouseY = film.y;
    }
    V3 a = p0, p1(_mouseX, _mouseY, 0);
    V3 delta;
    const std::int32_t part = _activePart;
    // Panning needs the difference of two projected points, the other parts the points themselves.
    // A step whose points cannot be projected is dropped, except for panning, where it counts as
    // no movement.
    if (part == 10 || part == 11) {
        delta = calcDragFrom(a, p1);
    } else if (!projectPoint(a, 7) || !projectPoint(p1, 7)) {
        return;
    }
    const KWRect<double> b = getBounds();
    const V3 s0 = getScale();
    const bool option = (e.modifierFlags & ui::kOptionKeyMask) != 0;
    const bool shift = (e.modifierFlags & ui::kShiftKeyMask) != 0;
    // The meaning of Option depends on the host: where isPlexa() is true, holding it scales about
    // the pivot; elsewhere scaling about the pivot is the default and Option switches to the
    // opposite side.
    const bool fromCentre = option != !_delegate->isPlexa();
    double sx = 1, sy = 1;
    scaleFactors(part, b, _startPivot, p1, fromCentre, shift, sx, sy);
    if ((part == 10 || part == 11) && (shift || _dragConstraint != 0)) {
        // The first real movement under Shift picks the direction, and a tie goes sideways: (5,
        // -3) gives 1 and drops y. The choice then holds until the release, even if Shift is let
        // go.
        if (_dragConstraint == 0 && (std::abs(delta.x) > 0 || std::abs(delta.y) > 0))
            _dragConstraint = std::abs(delta.x) >= std::abs(delta.y) ? 1 : 2;
        if (_dragConstraint == 1)
            delta.y = 0;
        else if (_dragConstraint == 2)
            delta.x = 0;
    }
    double roundness = 0;
    if (part == 12)
        roundness = roundnessMeasure(b, p1.x, p1.y, 0.0) - _startDragRoundness + _startRoundness;
    double angle = 0;
    if (part == 9) {
        _rotationSnapped = shift;
        V3 m(_mouseX, _mouseY, 0);
        if (!projectPoint(m, 6))
            return;
        // The vector from the pivot to the mouse is stretched by the pixel aspect ratio and the
        // starting scale, so that the angle is taken from true proportions.
        double vx = (m.x - _startPivot.x) * _delegate->pixelAspectRatio(), vy = m.y - _startPivot.y;
        if (_startScale.x > 0)
            vx *= _startScale.x;
        if (_startScale.y > 0)
            vy *= _startScale.y;
        // With the mouse right on the pivot there is no direction to read, so the angle is 0.
        angle = std::abs(vx) <= 1e-7 && std::abs(vy) <= 1e-7 ? 0.0 : std::atan2(vy, vx);
        // Mirroring one axis reverses the sense of turning. Mirroring both reverses it twice,
        // which cancels out.
        if (_startScale.x < 0)
            angle = -angle;
        if (_startScale.y < 0)
            angle = -angle;
    }
    double newRot = angle + _draggingRotZ;
    if (shift && part == 9) {
        const double step = std::numbers::pi / 4;
        // Shift turns in steps of 45°. With Control the steps count from the starting rotation,
        // without it from zero: starting at 10° and now at 60°, the result is 55° or 45°.
        if (e.modifierFlags & ui::kControlKeyMask)
            newRot = _startRot.z + std::floor((newRot - _startRot.z) / step + 0.5 + 1e-7) * step;
        else
            newRot = std::floor(newRot / step + 0.5 + 1e-7) * step;
    }
    const double rotDelta = newRot - _startRot.z;
    // A turn goes to this element alone, while the other edits go to all active instances.
    if (part == 9) {
        rotate(rotDelta);
    } else {
        // Factors within 1e-7 of 1 on both axes are skipped, so a mouse at rest writes no new
        // scale.
        for (QVDropZonePanScanOSC* c : activeInstances()) {
            if (part == 10 || part == 11)
                c->move(delta);
            else if (part == 12)
                c->setRoundness(roundness);
            else if (part >= 1 && part <= 8 && (std::abs(sx - 1) >= 1e-7 || std::abs(sy - 1) >= 1e-7))
                c->updateScale(V3(sx, sy, 1), fromCentre, part);
        }
    }
    updateInfoBarWithScale(s0, newRot, rotDelta, roundness);
    _delegate->notifyChangeDelta();
}

bool QVDropZonePanScanOSC::oscFlagsChanged(const ui::Event& e)
{
    if (!_moving)
        return false;
    // The copy is marked as a modifier change so that mouseDragged() keeps the mouse where it was.
    // Pressing Shift in mid-drag thus takes effect without moving the mouse.
    ui::Event replay = e;
    replay.type = ui::EventType::flagsChanged;
    mouseDragged(replay);
    return true;
}

QFDropZonePanScanOSC::Effect::~Effect() = default;
QFDropZonePanScanOSC::~QFDropZonePanScanOSC() = default;

CMTime QVDropZonePanScanOSC::previewTime() const
{
    // The host is held weakly, and locking it keeps it alive during the call. Its own time comes
    // first, then the delegate's, and zero when there is neither.
    if (const std::shared_ptr<QFDropZonePanScanOSC> host = _qfDropZonePanScanOSC.lock())
        if (const std::optional<CMTime> t = host->componentTime())
            return *t;
    return _delegate ? _delegate->getTime() : kCMTimeZero;
}

void QVDropZonePanScanOSC::mouseUp(const ui::Event& e)
{
    // Leaves at once when the press opened nothing, as after a double click or a roundness press
    // that could not be projected.
    if (!_mouseDown)
        return;
    _draggingRotZ = _startRot.z;
    if (_viewDelegate)
        _viewDelegate->endSnapping();
    if (_capturing && _delegate) {
        // Cleared along with the capture, so the destructor does not end it again. The capture is
        // closed before the change is reported as done.
        _capturing = false;
        _delegate->endCaptureModifiedChannels();
        _delegate->notifyChangeDone();
    }
    if (_viewDelegate) {
        _viewDelegate->hideInfoBarObjectStatus();
        _viewDelegate->decProxyRend();
    }
    // The drag's state is cleared before the base class handles the release, so anything it calls
    // back into sees a finished drag.
    _moving = false;
    _mouseDown = false;
    _dragConstraint = 0;
    _lastDrag.reset();
    // Inside an editing host its effect is read-locked while the kit sees
    // the release.
    const std::shared_ptr<QFDropZonePanScanOSC> host = _qfDropZonePanScanOSC.lock();
    // The local shared pointer holds the host until the method returns, which covers the whole
    // stretch between readLock() and readUnlock().
    QFDropZonePanScanOSC::Effect* effect = host ? host->plexaEffect() : nullptr;
    if (effect)
        effect->readLock();
    HKOnScreenControl::mouseUp(e);
    if (effect)
        effect->readUnlock();
}

// Follows a drag that this control did not start, to show the position and dim the handles
// meanwhile. The result tells whether a press or drag lies inside the content's bounds.
bool QVDropZonePanScanOSC::acceptPassiveEvent(const ui::Event& e)
{
    if (e.type == ui::EventType::leftMouseDown || e.type == ui::EventType::leftMouseDragged) {
        // Set before the info bar is updated, because updateInfoBarWithPosition() shows nothing
        // unless isBeingTranslated() sees this flag.
        _elementBeingDragged = true;
        if (!_delegate)
            return false;
        const KWVector2<float> film = _delegate->filmCoords2DForEvent(&e);
        V3 p(film.x, film.y, 0);
        const KWRect<double> b = getBounds();
        // Missing bounds are ruled out before the projection. Points on the border count as
        // inside.
        if (b.width >= 0 && b.height >= 0 && projectPoint(p, 7) && p.x >= b.x && p.x <= b.x + b.width &&
            p.y >= b.y && p.y <= b.y + b.height) {
            updateInfoBarWithPosition();
            return true;
        }
        return false;
    }
    if (e.type == ui::EventType::leftMouseUp) {
        _elementBeingDragged = false;
        if (_viewDelegate)
            _viewDelegate->hideInfoBarObjectStatus();
        return true;
    }
    return false;
}

std::string QVDropZonePanScanOSC::getCursorWithEvent(const ui::Event& e)
{
    // Opposite handles share a cursor, because they stretch along the same line.
    switch (_activePart) {
    case 1:
    case 5: return WGCursor::resizeTopLeftCursor();
    case 2:
    case 6: return WGCursor::resizeUpDownCursor();
    case 3:
    case 7: return WGCursor::resizeTopRightCursor();
    case 4:
    case 8: return WGCursor::resizeLeftRightCursor();
    case 9: return WGCursor::JXCursorWithName(JXCursorSpecialSelect);
    case 10:
    case 11: return (e.modifierFlags & ui::kOptionKeyMask) ? WGCursor::JXCursorWithName(JXCursorMove) : WGCursor::openHandCursor();
    default: return getDefaultCursor();
    }
}

void QVDropZonePanScanOSC::updateInfoBarWithPosition()
{
    // Outside a translation the bar may be showing something else, so it is left as it is.
    if (!_viewDelegate || !isBeingTranslated())
        return;
    const V3 p = getPosition();
    const double position[2] = {p.x, p.y};
    _viewDelegate->updateInfoBarObjectStatusText(QVTransformOSC::allocInfoBarTextWithPosition(position));
}

void QVDropZonePanScanOSC::updateInfoBarWithScale(const V3& s, double rotation, double delta, double roundness)
{
    if (!_viewDelegate)
        return;
    if (_activePart == 10) {
        updateInfoBarWithPosition();
        return;
    }
    QVInfoBarStatusText text = infoBarTextWithScale(s, rotation, delta, roundness);
    // An empty text means there is nothing to say about the active part, and the bar keeps its
    // content.
    if (!text.text.empty())
        _viewDelegate->updateInfoBarObjectStatusText(text);
}

QVInfoBarStatusText QVDropZonePanScanOSC::infoBarTextWithScale(const V3& s, double rotation, double delta,
                                                               double roundness)
{
    char buffer[256];
    QVInfoBarStatusText text;
    if (isBeingScaled()) {
        // Equal factors are shown as one number. The comparison is exact, so the smallest
        // difference brings up width and height.
        if (s.x != s.y) {
            const std::string format = dzFormat("Transform OSC Scale", "Width: %ld%%  Height: %ld%%");
            // The cast drops the fraction instead of rounding it: 1.509 shows as 150.
            std::snprintf(buffer, sizeof buffer, format.c_str(), static_cast<long>(s.x * 100),
                          static_cast<long>(s.y * 100));
            text.text = buffer;
            text.setColor(_playerStatusText);
            // A handle that scales one way only shows the other way locked.
            const std::string width = QVLocalizedString(KWString("Transform OSC Scale Width")).toUTF8();
            const std::string height = QVLocalizedString(KWString("Transform OSC Scale Height")).toUTF8();
            // The labels are looked for in the finished text, since a translation can put them
            // anywhere. If one needed for colouring is missing, that step is skipped. w < h is
            // required because h - w is unsigned and would wrap around.
            const std::size_t w = text.text.find(width), h = text.text.find(height);
            if ((_activePart == 2 || _activePart == 6) && w != std::string::npos && h != std::string::npos && w < h)
                text.setColor(w, h - w, _playerStatusTextLocked);
            else if ((_activePart == 4 || _activePart == 8) && h != std::string::npos)
                text.setColor(h, text.text.size() - h, _playerStatusTextLocked);
            text.setColorOfFirst("%", _playerStatusTextUnit);
            text.setColorOfLastCharacters(1, _playerStatusTextUnit);
        } else {
            const std::string format = dzFormat("Transform OSC Uniform Scale", "Scale: %ld%%");
            std::snprintf(buffer, sizeof buffer, format.c_str(), static_cast<long>(s.x * 100));
            text.text = buffer;
            text.setColor(_playerStatusText);
        }
    } else if (isBeingRotated()) {
        const std::string format = dzFormat("Transform OSC Rotation", "Rotation: %ld° (%ld°)");
        // Shows the total rotation and, in brackets, the change since the press, both in degrees:
        // π/4 appears as 45.
        std::snprintf(buffer, sizeof buffer, format.c_str(), dzWhole(rotation * 180 / std::numbers::pi),
                      dzWhole(delta * 180 / std::numbers::pi));
        text.text = buffer;
        text.setColor(_playerStatusText);
        text.setColorOfFirst("°", _playerStatusTextUnit);
    } else if (_activePart == 12) {
        const std::string format = dzFormat("Transform OSC Roundness", "Roundness: %ld");
        // Held to the same range that setRoundness() stores, so dragging beyond it still shows 0
        // or 50.
        std::snprintf(buffer, sizeof buffer, format.c_str(), static_cast<long>(std::clamp(roundness, 0.0, 50.0)));
        text.text = buffer;
    }
    return text;
}

// ---------------------------------------------------------------------------------------------
// Handle images, the rotation rod and the pivot
// ---------------------------------------------------------------------------------------------

std::shared_ptr<HKMultiResTexture> QVDropZonePanScanOSC::getCurrentHandlesTexture(int k)
{
    const DropZoneTextures& t = dzTextures();
    // During a press the active handle looks pressed and the others disabled. Otherwise all look
    // normal, or disabled while the element is dragged by something else.
    if (_mouseDown)
        return dzRequire(t.scale[isActiveHandle(k) ? kDZPressed : kDZDisabled]);
    return dzRequire(t.scale[_elementBeingDragged ? kDZDisabled : kDZNormal]);
}

std::shared_ptr<HKMultiResTexture> QVDropZonePanScanOSC::getCurrentPivotTexture()
{
    const DropZoneTextures& t = dzTextures();
    // Moving comes first, as it also covers a drag started elsewhere. While scaling or turning,
    // the pivot takes no part and looks disabled.
    if (isBeingTranslated())
        return dzRequire(t.pivot[kDZPressed]);
    return dzRequire(t.pivot[isBeingScaled() || isBeingRotated() ? kDZDisabled : kDZNormal]);
}

std::shared_ptr<HKMultiResTexture> QVDropZonePanScanOSC::getCurrentRotationTexture()
{
    const DropZoneTextures& t = dzTextures();
    // A turn held to steps by Shift shows the disabled image instead of the pressed one.
    if (_activePart == 9 && _moving)
        return dzRequire(t.rotate[_rotationSnapped ? kDZDisabled : kDZPressed]);
    return dzRequire(t.rotate[kDZNormal]);
}

std::shared_ptr<HKMultiResTexture> QVDropZonePanScanOSC::roundnessTexture()
{
    dzLoadTextures();
    return dzRequire(dzTextures().roundness);
}

QVDropZonePanScanOSC::V2 QVDropZonePanScanOSC::getPivotSize()
{
    // While turning, the pivot is a drawn circle and not an image, so the connector gets no gap
    // and starts at the centre.
    if (isBeingRotated())
        return V2(0, 0);
    const std::shared_ptr<HKMultiResTexture> t = getCurrentRotationTexture();
    return V2(t->width() - 4, t->height() - 4);
}

KWRect<double> QVDropZonePanScanOSC::activeHandleRect()
{
    const double s = dzBacking(_viewDelegate);
    auto centred = [&](const HKMultiResTexture& t, const V2& at) {
        // Subtracting 1 before halving centres on a pixel: an image 11 wide at x = 100 starts at
        // 95 and ends with pixel 105.
        const double w = t.width() * s, h = t.height() * s;
        return KWRect<double>(at.x - (w - 1) / 2, at.y - (h - 1) / 2, w, h);
    };
    if (isActivePartScaleHandle()) {
        const V2 p = _corners[static_cast<std::size_t>(_activePart - 1)];
        // Rounded and moved down by one pixel; draw() places the scale handles with the same shift
        // of 1.
        return centred(*dzRequire(dzTextures().scale[kDZNormal]), V2(std::round(p.x), std::round(p.y) - 1));
    }
    if (_activePart == 9)
        return centred(*getCurrentRotationTexture(), V2(std::round(_handle[1].x), std::round(_handle[1].y)));
    if (_activePart == 10)
        return centred(*getCurrentPivotTexture(), _handle[0]);
    return KWRect<double>(0, 0, 0, 0);
}

QVDropZonePanScanOSC::V2 QVDropZonePanScanOSC::getHandleDirection()
{
    const V2 d(_handle[1].x - _handle[0].x, _handle[1].y - _handle[0].y);
    double l = std::hypot(d.x, d.y);
    // When handle and pivot coincide, dividing by 1 gives a zero direction instead of a division
    // by zero.
    if (std::abs(l) <= kDropZoneTiny)
        l = 1.0;
    return V2(d.x / l, d.y / l);
}

bool QVDropZonePanScanOSC::getPivotToView(M44& m)
{
    QVOSCObjectDelegate* d = delegate();
    if (!d || !_viewDelegate)
        return false;
    M44 worldToView, local;
    _viewDelegate->getWorldToView(worldToView);
    d->getLocalToWorld(local);
    // Points go from local to world to view, so the local matrix stands on the right. Without a
    // delegate or a view, m is not written.
    m = worldToView * local;
    return true;
}

void QVDropZonePanScanOSC::getViewTransformation(M44& m)
{
    if (_viewDelegate)
        _viewDelegate->getWorldToView(m);
}

void QVDropZonePanScanOSC::getLocalToEyeRot(M44& m)
{
    m = M44();
    QVOSCObjectDelegate* d = delegate();
    if (!d || !_viewDelegate)
        return;
    M44 local, worldToEye;
    d->getLocalToWorldWithFlattening(local, false, true);
    _viewDelegate->getWorldToEye(worldToEye);
    // This matrix may still hold scale and shear, which the steps below remove, so that just the
    // directions of the axes remain.
    const M44 e = worldToEye * local;
    // Gram-Schmidt over the columns; the translation dropped.
    V3 c[3];
    for (int k = 0; k < 3; ++k)
        c[k] = V3(e(0, k), e(1, k), e(2, k));
    auto dot = [](const V3& a, const V3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    auto unit = [&](const V3& v) {
        const double l = std::sqrt(dot(v, v));
        // A column squeezed to nothing becomes a zero vector, as it has no direction to keep.
        return l > 1e-12 ? V3(v.x / l, v.y / l, v.z / l) : V3(0, 0, 0);
    };
    c[0] = unit(c[0]);
    // The part of the second column that lies along the first is taken away, which makes the two
    // perpendicular even for a sheared element.
    c[1] = unit(V3(c[1].x - c[0].x * dot(c[0], c[1]), c[1].y - c[0].y * dot(c[0], c[1]), c[1].z - c[0].z * dot(c[0], c[1])));
    // The cross product completes a right-handed set, so a mirrored element still yields a pure
    // rotation.
    c[2] = V3(c[0].y * c[1].z - c[0].z * c[1].y, c[0].z * c[1].x - c[0].x * c[1].z, c[0].x * c[1].y - c[0].y * c[1].x);
    for (int k = 0; k < 3; ++k) {
        m(0, k) = c[k].x;
        m(1, k) = c[k].y;
        m(2, k) = c[k].z;
    }
}

double QVDropZonePanScanOSC::getRotHandleDistance()
{
    M44 m;
    if (!getPivotToView(m))
        return 0.0;
    // The length is measured in view pixels, from the projected pivot to the rotation handle.
    const V2 p = dzMap(m, getPivot());
    return std::hypot(_handle[1].x - p.x, _handle[1].y - p.y);
}

QVDropZonePanScanOSC::V2 QVDropZonePanScanOSC::getRotHandlePosAtDist(double distance)
{
    M44 m, rot;
    if (!getPivotToView(m))
        return V2(0, 0);
    getLocalToEyeRot(rot);
    const V2 p = dzMap(m, getPivot());
    // The upward vector is turned but not scaled, so the handle keeps its distance at any zoom of
    // the element and appears closer just when the element is tilted away.
    const V2 up = dzMap(rot, V3(0, distance, 0));
    return V2(p.x + up.x, p.y + up.y);
}

QVDropZonePanScanOSC::V2 QVDropZonePanScanOSC::getRotHandlePos() { return getRotHandlePosAtDist(getRotHandleDistance()); }

void QVDropZonePanScanOSC::drawPivotHandleConnectorAtPos(const V2& p)
{
    const V2 dir = getHandleDirection();
    const V2 size = getPivotSize();
    const double s = dzBacking(_viewDelegate);
    // The line starts half the pivot's size away from the centre, so it does not run across the
    // image.
    const double lead = std::max(size.x, size.y) * s / 2;
    const V2 from(p.x + dir.x * lead, p.y + dir.y * lead);
    V2 to = _handle[1];
    // During a turn the line starts at the centre, and its end is recomputed so that it keeps the
    // full length between pivot and handle.
    if (isBeingRotated()) {
        const double rod = std::hypot(_handle[1].x - _handle[0].x, _handle[1].y - _handle[0].y);
        to = V2(from.x + dir.x * rod, from.y + dir.y * rod);
    }
    HKGLOSCLine(from.x, from.y, to.x, to.y, HKColor{1, 1, 1, 1, true}, isConstrained() ? &kRodBrushConstrained() : &kRodBrush());
}

void QVDropZonePanScanOSC::drawRotationAtPos(const V2& p, const M44& m)
{
    Rasterine::GL gl;
    gl.pushAttrib(GLenums::kColorBufferBit | GLenums::kEnableBit);
    gl.enable(GLenums::kBlend);
    gl.blendFunc(GLenums::kOne, GLenums::kOneMinusSrcAlpha);
    const V2 c = dzMap(m, V3(p.x, p.y, 0));
    if (_activePart == 9 && isBeingRotated()) {
        // The track is a full circle about the pivot that runs through the handle.
        const double r = getRotHandleDistance();
        HKGLSmoothArc(c.x, c.y, r, 0.0, 2 * std::numbers::pi, kAnnulusBrush(), HKColor{1, 1, 1, 1, true});
        const double dx = _priorRotHandlePos.x - c.x, dy = _priorRotHandlePos.y - c.y, l = std::hypot(dx, dy);
        // The starting position is moved along its direction onto the track: an offset of (30, 40)
        // with radius 100 becomes (60, 80).
        if (l > kDropZoneTiny)
            HKGLSmoothFilledCircle(c.x + dx / l * r, c.y + dy / l * r, gPrevMarkBrush(), HKColor{1, 1, 1, 1, true});
    }
    // While the content is moved or scaled, the rotation handle is hidden.
    if (!isBeingTranslated() && !isBeingScaled()) {
        const V2 at = getRotHandlePos();
        getCurrentRotationTexture()->drawCentred(at.x, at.y);
    }
    gl.popAttrib();
}

void QVDropZonePanScanOSC::drawPivotAtPos(const V2& p, const M44& m)
{
    const V2 c = dzMap(m, V3(p.x, p.y, 0));
    if (isBeingRotated()) {
        HKGLSmoothFilledCircle(c.x, c.y, isConstrained() ? static_cast<const HKMultiResBrush1D&>(gPivotBrushConstrained()) : gPivotBrush(), HKColor{1, 1, 1, 1, true});
        return;
    }
    const double s = dzBacking(_viewDelegate);
    // _pivotHalf is set by draw() from the current pivot image, so draw() must have run before
    // this is called.
    getCurrentPivotTexture()->draw(c.x - _pivotHalf.x * s, c.y - _pivotHalf.y * s);
}

void QVDropZonePanScanOSC::drawRoundnessHandleWithMatrix(const M44& m, const V2& handle, const V2& edge, bool renderMode,
                                               const V2& texOffset, const std::vector<bool>& visible)
{
    (void)m;
    const std::shared_ptr<HKMultiResTexture> t = roundnessTexture();
    const double s = dzBacking(_viewDelegate);
    const double half = std::max(t->width(), t->height()) * s / 2;
    // Name 0 keeps the connecting line from being picked as the handle.
    loadName(0);
    const double dx = edge.x - handle.x, dy = edge.y - handle.y, l = std::hypot(dx, dy);
    // The line is drawn when there is room for it between the two images; closer together, it
    // would run backwards.
    if (renderMode && l > std::max(texOffset.x, texOffset.y) + half && l > kDropZoneTiny) {
        const double ux = dx / l, uy = dy / l, lead = half - 2, back = std::max(texOffset.x, texOffset.y);
        HKGLOSCLine(handle.x + ux * lead, handle.y + uy * lead + 1, edge.x - ux * back, edge.y - uy * back + 1,
                    HKColor{1, 1, 1, 1, true}, &dropZoneLineBrush());
    }
    // The second entry decides whether the handle shows, so a shorter list counts as hidden.
    if (visible.size() < 2 || !visible[1])
        return;
    if (!renderMode) {
        // In the pick pass a circle stands in for the image, under the part number that
        // mouseDown() and mouseDragged() treat as roundness.
        loadName(12);
        HKGLArcf(std::round(handle.x), std::round(handle.y), half, 0.0, 2 * std::numbers::pi);
        loadName(0);
    } else {
        t->draw(handle.x - t->width() * s / 2, handle.y - t->height() * s / 2);
    }
}

void QVDropZonePanScanOSC::drawContentPreview(const M44& contentToView)
{
    QVImageElement* image = getImageElement();
    QVFootage* footage = image ? image->getFootage() : nullptr;
    QVOSCObjectDelegate* d = delegate();
    if (!footage || !d)
        return;
    const KWRect<double> b = getBounds();
    // Written as negated comparisons so that empty, negative and NaN sizes all end here.
    if (!(b.width > 0) || !(b.height > 0))
        return;
    // The footage's frame at the preview's time, as the zone places it.
    QVRenderState state = d->getState();
    // The time is changed on a local copy, so the delegate's own state keeps its time.
    state.setTime(previewTime());
    QVRenderParams params(state);
    params.setImageType(KWImageAttributes::kImageTypeBitmap);
    FLFrameRequest request;
    std::int32_t result = 0;
    const std::shared_ptr<KWImage> frame = footage->getKWImage(params, request, KWColorSpaceCache::sRGB(), result);
    auto* bitmap = dynamic_cast<KWBitmap*>(frame.get());
    // The upload below reads four bytes per pixel from memory, so any other kind of image or pixel
    // order is left out, as is a failed or empty frame.
    if (result != 0 || !bitmap || bitmap->getChannelOrder() != KWPixelFormat::kRGBA8 || bitmap->getWidth() <= 0 ||
        bitmap->getHeight() <= 0)
        return;
    Rasterine::GL gl;
    int maxSize = 0;
    gl.getIntegerv(GLenums::kMaxTextureSize, &maxSize);
    // OpenGL refuses textures above this size, so a larger frame gets no preview.
    if (maxSize > 0 && (bitmap->getWidth() > maxSize || bitmap->getHeight() > maxSize))
        return;
    const V2 corners[4] = {dzMap(contentToView, V3(b.x, b.y, 0)), dzMap(contentToView, V3(b.x + b.width, b.y, 0)),
                           dzMap(contentToView, V3(b.x + b.width, b.y + b.height, 0)),
                           dzMap(contentToView, V3(b.x, b.y + b.height, 0))};
    // Rows top first: the image's top is the content's larger y.
    const float tex[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    // Saves the blend, texture and colour state changed below, and the matching pop at the end
    // brings it back.
    gl.pushAttrib(GLenums::kEnableBit | GLenums::kColorBufferBit | GLenums::kTextureBit | GLenums::kCurrentBit);
    unsigned name = 0;
    gl.genTextures(1, &name);
    gl.bindTexture(GLenums::kTexture2D, name);
    gl.pixelStorei(GLenums::kUnpackAlignment, 1);
    // Rows can be padded, and OpenGL wants their length in pixels: 448 bytes per row make 112,
    // even if the picture is 100 wide.
    gl.pixelStorei(GLenums::kUnpackRowLength, static_cast<int>(bitmap->getBytesPerRow() / 4));
    gl.texParameteri(GLenums::kTexture2D, GLenums::kTextureMinFilter, static_cast<int>(GLenums::kLinear));
    gl.texParameteri(GLenums::kTexture2D, GLenums::kTextureMagFilter, static_cast<int>(GLenums::kLinear));
    gl.texParameteri(GLenums::kTexture2D, GLenums::kTextureWrapS, static_cast<int>(GLenums::kClampToEdge));
    gl.texParameteri(GLenums::kTexture2D, GLenums::kTextureWrapT, static_cast<int>(GLenums::kClampToEdge));
    gl.texImage2D(GLenums::kTexture2D, 0, static_cast<int>(GLenums::kRGBA8), bitmap->getWidth(), bitmap->getHeight(), 0,
                  GLenums::kRGBA, GLenums::kUnsignedByte, bitmap->getData());
    // Pixel store settings are not covered by pushAttrib(), so the row length must be put back by
    // hand or later uploads would read with it.
    gl.pixelStorei(GLenums::kUnpackRowLength, 0);
    gl.enable(GLenums::kTexture2D);
    gl.enable(GLenums::kBlend);
    // Premultiplied pixels already carry their alpha and must not be multiplied by it again.
    gl.blendFunc(bitmap->isPremultiplied() ? GLenums::kOne : GLenums::kSrcAlpha, GLenums::kOneMinusSrcAlpha);
    gl.color4f(1.0f, 1.0f, 1.0f, 1.0f);
    gl.begin(GLenums::kQuads);
    for (int k = 0; k < 4; ++k) {
        gl.texCoord2f(tex[k][0], tex[k][1]);
        gl.vertex2d(corners[k].x, corners[k].y);
    }
    gl.end();
    gl.bindTexture(GLenums::kTexture2D, 0);
    // The texture lives for this one call; the frame is uploaded anew on each redraw.
    gl.deleteTextures(1, &name);
    // With texturing left on, the white quad would take its colour from a texture lookup instead
    // of the plain colour.
    gl.disable(GLenums::kTexture2D);
    // Under half-transparent white: the content shows, also where the frame cuts it off.
    gl.blendFunc(GLenums::kSrcAlpha, GLenums::kOneMinusSrcAlpha);
    gl.color4f(1.0f, 1.0f, 1.0f, 0.5f);
    gl.begin(GLenums::kQuads);
    for (const V2& c : corners)
        gl.vertex2d(c.x, c.y);
    gl.end();
    gl.popAttrib();
}

void QVDropZonePanScanOSC::draw()
{
    try {
        // The pivot's size is refreshed on each pass because the image changes with the state of
        // the drag. A missing image ends the method here, before any GL state is touched.
        const std::shared_ptr<HKMultiResTexture> pivot = getCurrentPivotTexture();
        _pivotWidth = pivot->width();
        _pivotHeight = pivot->height();
        _pivotHalf = V2((_pivotWidth - 1) / 2.0, (_pivotHeight - 1) / 2.0);
    } catch (const KWException&) {
        return;
    }
    QVOSCObjectDelegate* d = delegate();
    QVImageElement* image = getImageElement();
    if (!d || !image || !image->isDropZone() || !_viewDelegate)
        return;
    const KWRect<double> b = getBounds();
    // Refuses the negative size by which getBounds() reports that there are none.
    if (b.width < 0 || b.height < 0)
        return;
    const std::array<V2, 8> points = handlePoints(b);
    const KWRect<double> f = getDropZoneBounds();
    const std::array<V2, 4> frame = {V2(f.x, f.y + f.height), V2(f.x + f.width, f.y + f.height), V2(f.x + f.width, f.y),
                                     V2(f.x, f.y)};
    // The outline cut at the near plane: the kept part of each edge, and
    // which of the eight points can be seen.
    std::array<V2, 16> edges{};
    d->clipOutline(points.data(), 8, edges.data(), _visible);
    // With all eight points out of sight there is nothing to draw or pick.
    if (std::none_of(_visible.begin(), _visible.end(), [](bool v) { return v; }))
        return;
    M44 worldToView, local;
    _viewDelegate->getWorldToView(worldToView);
    d->getLocalToWorld(local);
    const M44 m = worldToView * local;
    // Kept in a member because activeHandleRect() later reads the positions from it.
    for (int k = 0; k < 8; ++k)
        dzToView(m, points[static_cast<std::size_t>(k)], _corners[static_cast<std::size_t>(k)]);
    std::array<V2, 4> frameView{};
    for (int k = 0; k < 4; ++k)
        dzToView(m, frame[static_cast<std::size_t>(k)], frameView[static_cast<std::size_t>(k)]);
    // V2(e) makes a copy, so the source point is not the same object the result is written to.
    for (V2& e : edges)
        dzToView(m, V2(e), e);
    const bool selecting = HKIsSelecting();
    auto* viewer = dynamic_cast<QVGLViewer*>(_viewDelegate);
    const std::uint32_t mode = viewer ? viewer->oscMode() : 4u;
    Rasterine::GL gl;
    gl.matrixMode(GLenums::kModelview);
    // Pushed outside the try block, and popped after the catch, so the stack is balanced even when
    // an image is missing. The points are already in view pixels, hence the identity.
    gl.pushMatrix();
    gl.loadIdentity();
    try {
        // The preview belongs to the visible pass; in the pick pass it would add shapes that stand
        // for no part.
        if (!selecting && image->isActiveAtTime(_delegate ? _delegate->getTime() : kCMTimeZero, true, true, true))
            drawContentPreview(m);
        if (selecting) {
            // The whole box is pickable as part 11, so a drag that starts between the handles pans
            // the content.
            loadName(11);
            gl.begin(GLenums::kPolygon);
            for (const V2& p : _corners)
                gl.vertex2d(p.x, p.y);
            gl.end();
        } else if (mode & 4) {
            // Each two points make one line. Line k joins point k to the next, and it is kept when
            // at least one of its ends is visible.
            std::vector<HKPath::Point> pairs;
            for (std::size_t k = 0; k < 8; ++k)
                if (_visible[k] || _visible[(k + 1) % 8]) {
                    pairs.push_back(HKPath::Point{edges[2 * k].x, edges[2 * k].y});
                    pairs.push_back(HKPath::Point{edges[2 * k + 1].x, edges[2 * k + 1].y});
                }
            HKGLOSCLines(pairs, HKColor{1, 1, 1, 1, true}, kHKGLOSCLineShadow, 1, -1, 1);
            // The dashed outline is the drop zone's own frame, the solid one above the content's
            // box, so the two can be told apart when the content is larger.
            HKShape dashed;
            dashed.moveTo(frameView[0].x, frameView[0].y);
            for (int k = 1; k < 4; ++k)
                dashed.lineTo(frameView[static_cast<std::size_t>(k)].x, frameView[static_cast<std::size_t>(k)].y);
            dashed.close();
            dashed.setLineWidth(1);
            dashed.setJoinStyle(0);
            dashed.setDashPattern(s_panScanDashPattern());
            dashed.stroke();
        }
        const double s = dzBacking(_viewDelegate);
        const std::shared_ptr<HKMultiResTexture> normal = dzRequire(dzTextures().scale[kDZNormal]);
        const double tw = normal->width() * s, th = normal->height() * s;
        std::array<std::shared_ptr<HKMultiResTexture>, 8> images;
        // All images are fetched before pushAttrib(), so the exception for a missing one cannot
        // skip the matching popAttrib().
        for (std::size_t k = 0; k < 8; ++k)
            images[k] = getCurrentHandlesTexture(static_cast<int>(k));
        gl.pushAttrib(GLenums::kColorBufferBit | GLenums::kEnableBit);
        gl.enable(GLenums::kBlend);
        gl.blendFunc(GLenums::kOne, GLenums::kOneMinusSrcAlpha);
        for (std::size_t k = 0; k < 8; ++k) {
            if (!_visible[k])
                continue;
            const double cx = _corners[k].x, cy = _corners[k].y - 1;
            if (selecting) {
                loadName(static_cast<unsigned>(k + 1));
                gl.begin(GLenums::kQuads);
                // The pick square is half as wide as the handle's reach: an image 13 wide gives 3
                // pixels to each side of the centre.
                gl.vertex2d(cx - (tw - 1) / 4, cy - (th - 1) / 4);
                gl.vertex2d(cx + (tw - 1) / 4, cy - (th - 1) / 4);
                gl.vertex2d(cx + (tw - 1) / 4, cy + (th - 1) / 4);
                gl.vertex2d(cx - (tw - 1) / 4, cy + (th - 1) / 4);
                gl.end();
            } else {
                images[k]->draw(cx - (tw - 1) / 2, cy - (th - 1) / 2);
            }
        }
        gl.popAttrib();
    } catch (const KWException&) {
        // A missing image ends the pass.
    }
    // Reached after a caught exception as well, so neither the pick name nor the pushed matrix
    // carries over into what is drawn next.
    loadName(0);
    gl.matrixMode(GLenums::kModelview);
    gl.popMatrix();
}
