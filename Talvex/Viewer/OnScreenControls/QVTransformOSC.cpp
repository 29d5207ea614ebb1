/*
 * Draws a box of handles over an element in the viewer and turns drags on them into scale,
 * rotation, position, anchor point or crop values; the mode set at construction picks which of
 * these a control edits. A press stores the element's values and matrices, and the drag steps that
 * follow work from those stored values, so a step can be run again with other modifier keys.
 * mouseDown must come first, since it fills the stored values and opens the undo capture, proxy
 * rendering and snapping that mouseUp closes. Transform controls registered for one viewer share a
 * drag: the control under the pointer works out one factor, angle or film move and the others
 * apply it to their own stored values.
 */
#include <Talvex/Viewer/OnScreenControls/QVTransformOSC.h>
#include <Talvex/Viewer/OnScreenControls/detail/QVBoxHandles.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVSceneIterator.h>
#include <Talvex/UI/QVCanvasClassRegistry.h>
#include <Talvex/UI/QVToolbarSegmentObject.h>
#include <Talvex/UI/QVUIComponentFamilies.h>
#include <Talvex/Viewer/HKHostDelegate.h>
#include <Talvex/Viewer/HKViewDelegate.h>
#include <Talvex/Viewer/OnScreenControls/QVGLOSCDrawing.h>
#include <Talvex/Viewer/OnScreenControls/QVOSCObjectDelegate.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Talvex/Viewer/Tools/QVTool.h>

#include <handlewick/HKMultiResTexture.h>
#include <widgetry/WGColor.h>
#include <widgetry/WGCursor.h>
#include <paneline/QVUIComponents.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <ui/Event.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

QV_REGISTER_CANVAS_CLASS(QVTransformOSC);
QV_REGISTER_CANVAS_CLASS(HKPivot);
QV_REGISTER_CANVAS_CLASS(HKCombinedCrop);

// Every element with transform channels shown gets the control.
static const bool QVTransformOSC_ruleRegistered = [] {
    // A null delegate, one of another type, or one without an element fails the test, because
    // dynamic_cast then yields null or getElement does.
    auto elementRule = [](QVChannelBase*, HKObjectDelegate* object) {
        auto* d = dynamic_cast<QVOSCObjectDelegate*>(object);
        return d && d->getElement() != nullptr;
    };
    // The strings repeat the class names registered above, so a renamed class has to be changed in
    // both places.
    QVRegisterCanvasClassValidator("QVTransformOSC", elementRule);
    QVRegisterCanvasClassValidator("HKPivot", elementRule);
    QVRegisterCanvasClassValidator("HKCombinedCrop", elementRule);
    // The returned value merely gives the static something to be initialised with; the calls above
    // run during static initialisation.
    return true;
}();

namespace {

using M44 = KWMatrix44Tmpl<double>;
namespace GLenums = Rasterine::GLenums;
using qvboxhandles::drawHandle;
using qvboxhandles::isBottom;
using qvboxhandles::isCorner;
using qvboxhandles::isLeft;
using qvboxhandles::isRight;
using qvboxhandles::isTop;
using qvboxhandles::mapPoint;
using qvboxhandles::transformPoint;

/// The handle across the outline from part p (1 … 8).
std::int32_t opposite(std::int32_t p) { return (p + 3) % 8 + 1; }

/// floor(v + 0.5 + 1e-7) as a whole number.
long wholeOf(double v) { return static_cast<long>(std::floor(v + 0.5 + 1e-7)); }

// An empty result and an echo of the key both count as untranslated and give the fallback. Callers
// use the result as a printf format, so a translation has to keep the number, order and %ld type
// of the fallback's conversions.
std::string formatKey(const char* key, const char* fallback)
{
    const std::string text = QVLocalizedString(KWString(key)).toUTF8();
    return text.empty() || text == key ? std::string(fallback) : text;
}


/// A filled disc of radius r about (x, y) with a dark rim.
void drawDisc(Rasterine::GL& gl, double x, double y, double r, bool active)
{
    // While picking, neither the rim nor the colours are drawn, so the area that can be hit is the
    // bare radius r and not r + 1.
    const bool selecting = HKIsSelecting();
    if (!selecting) {
        gl.color4f(0.0f, 0.0f, 0.0f, 0.5f);
        QVGLArcf(x, y, r + 1, r + 1, 0.0, 2 * std::numbers::pi);
        if (active)
            gl.color4f(1.0f, 0.8f, 0.2f, 1.0f);
        else
            gl.color4f(1.0f, 1.0f, 1.0f, 1.0f);
    }
    QVGLArcf(x, y, r, r, 0.0, 2 * std::numbers::pi);
}

// The component is looked up anew on each call and callers test the result: without it the
// constructor does not register, the destructor has nothing to leave, and activeInstances finds no
// other controls.
QVOnScreenControlComponent* transformComponent()
{
    return QVUIComponents::getInstance().findByClassID<QVOnScreenControlComponent>(
        QVOSCComponentClassID("QVTransformOSC_UIComponent"));
}

/// Backing pixels per point of the view (1 without one).
double backingOf(HKViewDelegate* view)
{
    // Handle sizes and distances are multiplied by this value, so a zero or negative scale is
    // replaced by 1 to keep them from collapsing or flipping.
    const double s = view ? view->backingScaleFactor() : 1.0;
    return s > 0.0 ? s : 1.0;
}

} // namespace

QVTransformOSC::QVTransformOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                               QVChannelBase* channel)
    : QVTransformOSC(host, view, object, channel, Mode::transform)
{
}

// Registration is limited to Mode::transform. The anchor point and crop controls keep _registered
// false, so activeInstances gives them a list holding just themselves and their drags change one
// element.
QVTransformOSC::QVTransformOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                               QVChannelBase* channel, Mode mode)
    : HKOnScreenControl(host, view, object, channel), _mode(mode)
{
    // The transform controls of one viewer drag together.
    if (_mode == Mode::transform)
        if (QVOnScreenControlComponent* c = transformComponent()) {
            c->registerOSC(this, dynamic_cast<QVGLViewer*>(view));
            _registered = true;
        }
}

HKPivot::HKPivot(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel)
    : QVTransformOSC(host, view, object, channel, Mode::anchorPoint)
{
}

HKPivot::~HKPivot() = default;

HKCombinedCrop::HKCombinedCrop(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                               QVChannelBase* channel)
    : QVTransformOSC(host, view, object, channel, Mode::crop)
{
}

HKCombinedCrop::~HKCombinedCrop() = default;

QVTransformOSC::~QVTransformOSC()
{
    // A control can be destroyed in the middle of a drag, before mouseUp. It leaves the component
    // first, so that other controls no longer find it, and then closes the capture and the proxy
    // rendering that mouseDown opened. mouseUp clears both flags, so neither is closed twice.
    if (_registered)
        if (QVOnScreenControlComponent* c = transformComponent())
            c->deregisterOSC(this);
    if (_capturing && _delegate)
        _delegate->endCaptureModifiedChannels();
    if (_moving && _viewDelegate)
        _viewDelegate->decProxyRend();
}

// Gives null when the object delegate is missing or of another type. dragStep tests this once for
// the whole step; scaleStep, anchorStep, cropStep, startLocalPoint and keepInPlace use the pointer
// without a test of their own and rely on being called after such a check.
QVOSCObjectDelegate* QVTransformOSC::delegate() const { return dynamic_cast<QVOSCObjectDelegate*>(_objDelegate); }

std::string QVTransformOSC::accessibilityHandleName(std::int32_t part)
{
    // Indexed by part number less one, so the order of the names has to follow the numbering: part
    // 1 gives "QVTransformOSC TopLeft" and part 9 "QVTransformOSC Rotate". Numbers outside 1 to 11
    // give an empty string.
    static const char* const kNames[] = {"TopLeft", "Top",        "TopRight", "Right", "BottomRight", "Bottom",
                                         "BottomLeft", "Left",   "Rotate",   "Pivot", "FreeMove"};
    if (part < 1 || part > 11)
        return {};
    return std::string("QVTransformOSC ") + kNames[part - 1];
}

// Halves round upwards: 12.5 shows as 13 and -12.5 as -12. The small 1e-7 in wholeOf lifts a value
// such as 12.49999995, which has fallen just short of the half through rounding errors, to 13 as
// well.
std::string QVTransformOSC::infoBarTextWithPosition(double x, double y)
{
    const std::string format = formatKey("Transform OSC Position", "X: %ld px  Y: %ld px");
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format.c_str(), wholeOf(x), wholeOf(y));
    return buffer;
}

QVInfoBarStatusText QVTransformOSC::allocInfoBarTextWithPosition(const double position[2])
{
    QVInfoBarStatusText text(infoBarTextWithPosition(position[0], position[1]));
    text.setColor(JXColor::playerStatusText());
    // The unit appears twice in the text. This call colours the first "px", and the next one
    // colours the last two characters, which assumes that the format ends with a two-character
    // unit.
    text.setColorOfFirst("px", JXColor::playerStatusTextUnit());
    text.setColorOfLastCharacters(2, JXColor::playerStatusTextUnit());
    return text;
}

KWRect<double> QVTransformOSC::getBounds()
{
    // The negative size stands for "no bounds"; draw tests for it and leaves, while a size of zero
    // is still drawn.
    QVOSCObjectDelegate* d = delegate();
    if (!d)
        return KWRect<double>(0, 0, -1, -1);
    if (_mode != Mode::crop)
        return d->getBounds();
    // The crop's rectangle: the original picture less each edge's crop.
    const KWRect<double> o = d->getOriginalBounds();
    double left = 0, right = 0, bottom = 0, top = 0;
    // With the crop switched off the four amounts stay zero and the rectangle is the whole
    // original picture. With crops of 100 left, 20 right, 30 bottom and 50 top, a 1920 by 1080
    // picture at the origin gives a rectangle at (100, 30) of 1800 by 1000.
    if (d->getProperties() & kHKPropertyCropped)
        d->getCropL(&left, &right, &bottom, &top);
    return KWRect<double>(o.x + left, o.y + bottom, o.width - left - right, o.height - bottom - top);
}

KWVector3<double> QVTransformOSC::localPointOfPart(std::int32_t part)
{
    // The anchor point's depth is dropped, so that it lies in the plane z = 0 like the handles.
    if (part == kPivot) {
        QVOSCObjectDelegate* d = delegate();
        const KWVector3<double> p = d ? d->getPivot() : KWVector3<double>(0, 0, 0);
        return KWVector3<double>(p.x, p.y, 0.0);
    }
    const KWRect<double> b = getBounds();
    // A part on neither side gets the middle of that axis, which places the side handles: the top
    // handle of a 100 by 50 box at the origin is at (50, 50). Y grows upwards, so the top is b.y
    // plus the height.
    const double x = isLeft(part) ? b.x : isRight(part) ? b.x + b.width : b.x + b.width / 2;
    const double y = isTop(part) ? b.y + b.height : isBottom(part) ? b.y : b.y + b.height / 2;
    return KWVector3<double>(x, y, 0.0);
}

// Fills m with the product that takes element coordinates to the world first and then to the view.
// On failure m is left as it was, so callers have to test the result.
bool QVTransformOSC::localToView(M44& m)
{
    QVOSCObjectDelegate* d = delegate();
    if (!d || !d->getTransformNode() || !_viewDelegate)
        return false;
    M44 worldToView, local;
    _viewDelegate->getWorldToView(worldToView);
    d->getLocalToWorld(local);
    m = worldToView * local;
    return true;
}

bool QVTransformOSC::viewPointOfPart(std::int32_t part, KWVector2<double>& out)
{
    M44 m;
    if (!localToView(m))
        return false;
    // The rotation handle has no place in the element's own space. It sits a fixed view distance
    // beyond the top edge, on the line from the centre through the top handle, so zooming or
    // scaling does not change its rod. With the centre at (100, 100), the top at (100, 200) and a
    // distance of 30, it lands at (100, 230).
    if (part == kRotate) {
        KWVector2<double> top, centre;
        const KWRect<double> b = getBounds();
        if (!mapPoint(m, localPointOfPart(kTop), top) ||
            !mapPoint(m, KWVector3<double>(b.x + b.width / 2, b.y + b.height / 2, 0), centre))
            return false;
        double dx = top.x - centre.x, dy = top.y - centre.y;
        const double len = std::hypot(dx, dy);
        // In a box seen with no height the two points coincide and give no direction; straight up
        // is used, which also avoids dividing by zero.
        if (len < 1e-7) {
            dx = 0.0;
            dy = 1.0;
        } else {
            dx /= len;
            dy /= len;
        }
        // Turned upside down (a negative y scale) the handle still sits on the "top" side.
        const double distance = kRotationHandleDistance * backingOf(_viewDelegate);
        out = KWVector2<double>(top.x + dx * distance, top.y + dy * distance);
        return true;
    }
    return mapPoint(m, localPointOfPart(part), out);
}

// Serves both display and picking. Points are mapped to view pixels first and drawn under an
// identity matrix, so handles keep their size however the element is scaled. The early returns all
// come before the GL matrix and attributes are pushed; a return added after that point would leave
// them unbalanced.
void QVTransformOSC::draw()
{
    QVOSCObjectDelegate* d = delegate();
    QVElement* element = d ? d->getElement() : nullptr;
    M44 m;
    if (!element || !localToView(m))
        return;
    const KWRect<double> b = getBounds();
    if (b.width < 0 || b.height < 0)
        return;
    const bool selecting = HKIsSelecting();
    const double scale = backingOf(_viewDelegate);
    KWVector2<double> corners[4];
    const std::int32_t cornerParts[4] = {kTopLeft, kTopRight, kBottomRight, kBottomLeft};
    // One corner that cannot be mapped to the view hides the whole control, since the body quad
    // needs all four.
    for (int i = 0; i < 4; ++i)
        if (!mapPoint(m, localPointOfPart(cornerParts[i]), corners[i]))
            return;
    Rasterine::GL gl;
    gl.matrixMode(GLenums::kModelview);
    gl.pushMatrix();
    gl.loadIdentity();
    if (selecting) {
        // The body first, so that every handle drawn after it wins.
        loadName(kBody);
        gl.begin(GLenums::kQuads);
        for (const KWVector2<double>& c : corners)
            gl.vertex2d(c.x, c.y);
        gl.end();
    } else {
        d->drawElementOutline(1.0f, 1.0f, 1.0f);
    }
    // During a drag the highlight stays with the part that was pressed, whatever _activePart has
    // become since.
    const std::int32_t active = _moving ? _dragPart : _activePart;
    KWVector2<double> p;
    // The kit's images are drawn blended over the picture, centred on their
    // points; picking keeps the plain shapes, whose areas the images cover.
    gl.pushAttrib(GLenums::kColorBufferBit | GLenums::kEnableBit);
    if (!selecting) {
        gl.enable(GLenums::kBlend);
        // This blend function adds the source colour unscaled, as images whose colours are already
        // multiplied by their alpha need it.
        gl.blendFunc(GLenums::kOne, GLenums::kOneMinusSrcAlpha);
    }
    // Each image's corner on a whole pixel, so that it is drawn sharp at
    // either backing scale.
    const double imageScale = HKGetBackingScaleFactor() > 0 ? HKGetBackingScaleFactor() : 1.0;
    // Returns false while picking or without an image, and the caller then draws the plain shape.
    // That one fallback covers both cases, so a missing image still leaves a visible handle.
    auto drawImage = [&](const std::shared_ptr<HKMultiResTexture>& image, double x, double y) {
        if (selecting || !image)
            return false;
        // The lower left corner is rounded, not the centre: an image 15 wide at scale 1 centred on
        // x = 100.3 starts at floor(100.3 - 7.5 + 0.5) = 93.
        image->draw(std::floor(x - image->width() * imageScale / 2 + 0.5),
                    std::floor(y - image->height() * imageScale / 2 + 0.5));
        return true;
    };
    // The rotation handle on its rod above the top edge.
    KWVector2<double> top;
    // The order of the tests matters: viewPointOfPart fills p and mapPoint fills top, so the block
    // runs with both ends of the rod known.
    if (_mode == Mode::transform && d->showRotationOSC() && viewPointOfPart(kRotate, p) &&
        mapPoint(m, localPointOfPart(kTop), top)) {
        if (!selecting)
            QVGLOSCLine(QVOSCRoundToPixel(top.x), QVOSCRoundToPixel(top.y), QVOSCRoundToPixel(p.x),
                        QVOSCRoundToPixel(p.y), std::nullopt, std::nullopt);
        loadName(kRotate);
        if (!drawImage(getCurrentRotationTexture(), p.x, p.y))
            drawDisc(gl, p.x, p.y, kRotationHandleRadius * scale, active == kRotate);
    }
    // Parts 1 to 8 run clockwise from the top left, and part - 1 is the index of the handle's
    // image. The mode is tested in the loop condition, so the anchor point control skips the loop
    // entirely.
    for (std::int32_t part = 1; part <= 8 && _mode != Mode::anchorPoint; ++part) {
        if (!isCorner(part) && !d->showSideScaleOSC())
            continue;
        if (!viewPointOfPart(part, p))
            continue;
        loadName(static_cast<unsigned>(part));
        if (!drawImage(getCurrentHandlesTexture(part - 1), p.x, p.y))
            drawHandle(gl, QVOSCRoundToPixel(p.x), QVOSCRoundToPixel(p.y), kHandleHalfSize * scale, active == part);
    }
    // Drawn after the handles, so that the anchor point lies on top where it meets one of them.
    // The crop control has none.
    if (_mode != Mode::crop && viewPointOfPart(kPivot, p)) {
        loadName(kPivot);
        if (!drawImage(getCurrentPivotTexture(), p.x, p.y)) {
            drawDisc(gl, p.x, p.y, 3.5 * scale, active == kPivot);
            if (!selecting) {
                const double r = 7.0 * scale;
                QVGLOSCLine(p.x - r, p.y, p.x + r, p.y, std::nullopt, std::nullopt);
                QVGLOSCLine(p.x, p.y - r, p.x, p.y + r, std::nullopt, std::nullopt);
            }
        }
    }
    gl.popAttrib();
    // Zero is no part of this control (mouseDown refuses numbers below 1), so it replaces the name
    // of the last handle drawn.
    loadName(0);
    gl.matrixMode(GLenums::kModelview);
    gl.popMatrix();
}

// Takes an index from 0 to 7, which is the part number less one. While part 3 is dragged, index 2
// gets the pressed image and the others the disabled one; during a rotation or an anchor point
// drag all eight are disabled. An index out of range gives null, and draw falls back to the plain
// shape.
std::shared_ptr<HKMultiResTexture> QVTransformOSC::getCurrentHandlesTexture(int k) const
{
    const qvboxhandles::HandleTextures& t = qvboxhandles::handleTextures();
    if (k < 0 || k > 7)
        return nullptr;
    if (_moving)
        return t.scale[_dragPart == k + 1 ? qvboxhandles::kHandlePressed : qvboxhandles::kHandleDisabled];
    return t.scale[qvboxhandles::kHandleNormal];
}

std::shared_ptr<HKMultiResTexture> QVTransformOSC::getCurrentPivotTexture() const
{
    const qvboxhandles::HandleTextures& t = qvboxhandles::handleTextures();
    if (!_moving)
        return t.pivot[qvboxhandles::kHandleNormal];
    if (_dragPart == kPivot || _dragPart == kBody)
        return t.pivot[qvboxhandles::kHandlePressed];
    return t.pivot[qvboxhandles::kHandleDisabled];
}

// Unlike the other handles, this one keeps its normal image while another part is dragged. In a
// rotation the disabled image marks that Shift is snapping the angle.
std::shared_ptr<HKMultiResTexture> QVTransformOSC::getCurrentRotationTexture() const
{
    const qvboxhandles::HandleTextures& t = qvboxhandles::handleTextures();
    if (_moving && _dragPart == kRotate)
        return t.rotate[_rotationSnapped ? qvboxhandles::kHandleDisabled : qvboxhandles::kHandlePressed];
    return t.rotate[qvboxhandles::kHandleNormal];
}

bool QVTransformOSC::deleteInOSC()
{
    auto* delegate = dynamic_cast<QVOSCObjectDelegate*>(_objDelegate);
    QVElement* element = delegate ? delegate->getElement() : nullptr;
    // The element itself, not one of its effects or behaviours.
    if (!element || !QVObject::isSelectedObject(element))
        return false;
    // The call takes no argument and works on the selection, so the check that this element is
    // itself selected has to come first.
    delegate->deleteSelectedObjects();
    return true;
}

std::string QVTransformOSC::getCursorWithEvent(const ui::Event&)
{
    switch (_activePart) {
    case kRotate:
        return WGCursor::JXCursorWithName(JXCursorSpecialSelect);
    case kPivot:
        return WGCursor::JXCursorWithName(JXCursorMove);
    default:
        return qvboxhandles::resizeCursor(_activePart);
    }
}

void QVTransformOSC::mouseDown(const ui::Event& e)
{
    QVOSCObjectDelegate* d = delegate();
    if (!d || !d->getTransformNode() || !_delegate || !_viewDelegate)
        return;
    // From here the whole gesture belongs to the tool. The flag makes mouseDragged and mouseUp
    // forward to the viewer's current tool until mouseUp clears it; _moving stays false and no
    // capture is opened here.
    if (_activePart == kBody) {
        // The body belongs to the tool: the edit tool selects, moves and duplicates.
        _handedToTool = true;
        d->passMouseDownAndObjectToToolWithEvent(e);
        return;
    }
    if (e.clickCount > 1 || _activePart < 1 || _activePart > kPivot)
        return;
    // The three modes share one numbering of parts, so each refuses those it does not edit: the
    // anchor point control takes just kPivot, the crop control just the eight handles.
    if ((_mode == Mode::anchorPoint && _activePart != kPivot) || (_mode == Mode::crop && _activePart > kLeft))
        return;
    _dragPart = _activePart;
    _dragConstraint = 0;
    // Nothing has been opened yet, so leaving here when the matrix cannot be inverted needs no
    // cleaning up.
    if (!snapshot())
        return;
    // The other controls need their own starting values before the first step, because applyScale,
    // applyRotation and applyOffset compute from them.
    for (QVTransformOSC* other : activeInstances())
        if (other != this)
            other->snapshot();
    const KWVector2<float> film = _delegate->filmCoords2DForEvent(&e);
    _startFilm = _lastFilm = KWVector2<double>(film.x, film.y);
    if (_dragPart == kRotate) {
        M44 m;
        KWVector2<double> pivot;
        if (!localToView(m) || !mapPoint(m, localPointOfPart(kPivot), pivot))
            return;
        // The centre is kept in view pixels for the whole drag, so later angles are measured about
        // the same point as the starting angle.
        _pivotView = pivot;
        const KWVector2<float> v = _delegate->viewCoords2DForEvent(&e);
        _startAngle = std::atan2(v.y - pivot.y, v.x - pivot.x);
    }
    // The drag counts as begun from here on. Earlier returns leave _moving false, so mouseDragged
    // and mouseUp then do nothing.
    _moving = true;
    _rotationSnapped = false;
    _viewDelegate->incProxyRend();
    if (_dragPart == kPivot && _mode == Mode::transform) {
        M44 worldToFilm;
        _viewDelegate->getWorldToFilm(worldToFilm);
        const KWVector3<double> anchor =
            transformPoint(worldToFilm, transformPoint(_startLocalToWorld, localPointOfPart(kPivot)));
        // Snapping has to test where the anchor point would land, not the pointer, which may have
        // pressed slightly beside it. Hence its film position at the press is kept apart from
        // _startFilm.
        _startAnchorFilm = KWVector2<double>(anchor.x, anchor.y);
        _viewDelegate->startSnappingWithSelectedOnly(true);
    }
    // The mode is tested before the part, because the anchor point control also drags kPivot but
    // has its own undo name.
    const char* undo = _mode == Mode::crop          ? "Crop On Screen Control Undo"
                       : _mode == Mode::anchorPoint ? "Anchor Point On Screen Control Undo"
                       : _dragPart == kRotate       ? "Transform On Screen Control Undo Rotation Change"
                       : _dragPart == kPivot        ? "Transform On Screen Control Undo Offset Change"
                                                    : "Transform On Screen Control Undo Scale Change";
    _delegate->startCaptureModifiedChannels(QVLocalizedString(KWString(undo)));
    _capturing = true;
    updateInfoBar();
    if (auto* viewer = dynamic_cast<QVGLViewer*>(_viewDelegate))
        viewer->postRedisplay(false);
}

// Stores the values that drag steps start from, together with the local-to-world matrix and its
// inverse. Returns false without a transform node or when no inverse can be found, and mouseDown
// then drops the press.
bool QVTransformOSC::snapshot()
{
    QVOSCObjectDelegate* d = delegate();
    if (!d || !d->getTransformNode())
        return false;
    _startPosition = d->getPosition();
    _startScale = d->getScale();
    _startRotation = d->getRotation();
    _startPivot = d->getPivot();
    if (_mode == Mode::crop) {
        const bool cropped = (d->getProperties() & kHKPropertyCropped) != 0;
        // The amounts are zeroed first, so an element whose crop is switched off starts from the
        // full picture.
        _startCrop[0] = _startCrop[1] = _startCrop[2] = _startCrop[3] = 0.0;
        if (cropped)
            d->getCropL(&_startCrop[0], &_startCrop[1], &_startCrop[2], &_startCrop[3]);
    }
    d->getLocalToWorld(_startLocalToWorld);
    if (!_startWorldToLocal.invert(_startLocalToWorld, 0.0)) {
        // A flat element (no depth in a 2D group): give its z a unit depth.
        M44 deep = _startLocalToWorld;
        // A zero depth makes the matrix singular although x and y are still well defined. With 1
        // in its place they map as before: a diagonal of (2, 3, 0, 1) becomes (2, 3, 1, 1), which
        // can be inverted. An element with no width either still fails.
        deep(2, 2) = 1.0;
        if (!_startWorldToLocal.invert(deep, 0.0))
            return false;
    }
    return true;
}

// The control itself comes first and is included without conditions. Another control is left out
// when a parent of its element is selected, because the element follows that parent: turning both
// by 30° would turn the child by 60°.
std::vector<QVTransformOSC*> QVTransformOSC::activeInstances()
{
    std::vector<QVTransformOSC*> list{this};
    if (!_registered)
        return list;
    QVOnScreenControlComponent* c = transformComponent();
    std::vector<HKOnScreenControl*> all;
    if (c)
        c->getActiveControllers(dynamic_cast<QVGLViewer*>(_viewDelegate), all);
    for (HKOnScreenControl* control : all) {
        auto* other = dynamic_cast<QVTransformOSC*>(control);
        QVElement* e = other && other != this && other->delegate() ? other->delegate()->getElement() : nullptr;
        if (e && !e->isAnyParentSelected())
            list.push_back(other);
    }
    return list;
}

void QVTransformOSC::mouseDragged(const ui::Event& e)
{
    if (_handedToTool) {
        auto* viewer = dynamic_cast<QVGLViewer*>(_viewDelegate);
        if (QVTool* tool = viewer ? viewer->currentTool() : nullptr)
            tool->mouseDragged(e);
        return;
    }
    if (!_moving)
        return;
    // The event is copied so that oscFlagsChanged can run the step again after the caller's event
    // is gone.
    _lastDrag = std::make_unique<ui::Event>(e);
    dragStep(e);
}

// Makes a modifier key take effect at once while the pointer rests, by repeating the last drag
// step with the new flags. Since steps start from the press values, repeating one does not add to
// the change. Returns false outside a drag or before its first movement.
bool QVTransformOSC::oscFlagsChanged(const ui::Event& e)
{
    if (!_moving || !_lastDrag)
        return false;
    ui::Event replay = *_lastDrag;
    replay.modifierFlags = e.modifierFlags;
    dragStep(replay);
    return true;
}

void QVTransformOSC::dragStep(const ui::Event& e)
{
    QVOSCObjectDelegate* d = delegate();
    if (!d || !d->getTransformNode())
        return;
    _delegate->abort(false);
    // The mode has to be tested before the part: an anchor point drag also has kPivot as its part
    // and would otherwise move the element, and a crop drag would scale it.
    if (_mode == Mode::crop)
        cropStep(e);
    else if (_mode == Mode::anchorPoint)
        anchorStep(e);
    else if (_dragPart == kRotate)
        rotateStep(e);
    else if (_dragPart == kPivot)
        moveStep(e);
    else
        scaleStep(e);
    d->dirty();
    updateInfoBar();
    _delegate->notifyChangeDelta();
}

// Gives the pointer's place in the element's space as it was at the press. Measured in the current
// space, a scale would feed back into itself. For a box 100 wide already doubled about its left
// edge at the origin, the pointer on the right edge is at 100 now but at 200 in the press space,
// which again gives a factor of 2. Returns false when the pointer cannot be projected, and the
// step then changes nothing.
bool QVTransformOSC::startLocalPoint(const ui::Event& e, KWVector3<double>& out)
{
    QVOSCObjectDelegate* d = delegate();
    const KWVector2<float> film = _delegate->filmCoords2DForEvent(&e);
    KWVector3<double> p(film.x, film.y, 0.0);
    // Onto the element's plane as it is now, then into its space at the press.
    if (!d->projectPoint(p, 5))
        return false;
    M44 now;
    d->getLocalToWorld(now);
    out = transformPoint(_startWorldToLocal, transformPoint(now, p));
    return true;
}

void QVTransformOSC::scaleStep(const ui::Event& e)
{
    QVOSCObjectDelegate* d = delegate();
    KWVector3<double> m;
    if (!startLocalPoint(e, m))
        return;
    const bool shift = (e.modifierFlags & ui::kShiftKeyMask) != 0;
    const bool option = (e.modifierFlags & ui::kOptionKeyMask) != 0;
    const KWVector3<double> handle = localPointOfPart(_dragPart);
    // The point that stays still is the handle across the box, or the anchor point with Option.
    // Part 3 (top right) gives (3 + 3) % 8 + 1 = 7, the bottom left, and part 8 (left) gives 4,
    // the right.
    const KWVector3<double> anchor =
        option ? KWVector3<double>(_startPivot.x, _startPivot.y, 0.0) : localPointOfPart(opposite(_dragPart));
    double fx = 1.0, fy = 1.0;
    const bool horizontal = isLeft(_dragPart) || isRight(_dragPart);
    const bool vertical = isTop(_dragPart) || isBottom(_dragPart);
    // The factor is the pointer's distance from the fixed point over the handle's. With the fixed
    // edge at 0 and the handle at 200, a pointer at 300 gives 1.5 and one at -100 gives -0.5,
    // which mirrors the element. When both points share the coordinate there is no distance to
    // divide by and the factor stays 1.
    if (horizontal && std::abs(handle.x - anchor.x) > 1e-7)
        fx = (m.x - anchor.x) / (handle.x - anchor.x);
    if (vertical && std::abs(handle.y - anchor.y) > 1e-7)
        fy = (m.y - anchor.y) / (handle.y - anchor.y);
    // Shift keeps the proportions. A side handle hands its factor to the other axis; a corner uses
    // the larger magnitude for both while each axis keeps its sign, so 1.5 and -1.2 become 1.5 and
    // -1.5.
    if (shift) {
        if (!vertical)
            fy = fx;
        else if (!horizontal)
            fx = fy;
        else if (std::abs(fx) >= std::abs(fy))
            fy = std::copysign(std::abs(fx), fy);
        else
            fx = std::copysign(std::abs(fy), fx);
    }
    (void)d;
    // Factors are passed on, not distances, so elements of different sizes grow in the same
    // proportion, each about its own fixed point.
    for (QVTransformOSC* c : activeInstances())
        c->applyScale(fx, fy, _dragPart, option);
}

void QVTransformOSC::applyScale(double fx, double fy, std::int32_t part, bool aboutAnchor)
{
    QVOSCObjectDelegate* d = delegate();
    if (!d)
        return;
    const KWVector3<double> anchor =
        aboutAnchor ? KWVector3<double>(_startPivot.x, _startPivot.y, 0.0) : localPointOfPart(opposite(part));
    d->setScale(KWVector3<double>(_startScale.x * fx, _startScale.y * fy, _startScale.z));
    // The starting position is restored before keepInPlace, which corrects the current position;
    // it has to run after setScale, because it measures where the new scale has put the fixed
    // point.
    d->setPosition(_startPosition);
    keepInPlace(anchor);
    d->dirty();
}

// Shifts the element so that its local point a returns to the world position it had at the press.
// If a box from 0 to 100 is doubled about its middle, its left edge lands at -50; with a on that
// edge the difference is 50, which is added to the position. The difference is taken in the
// parent's space, where positions are expressed.
void QVTransformOSC::keepInPlace(const KWVector3<double>& a)
{
    QVOSCObjectDelegate* d = delegate();
    const KWVector3<double> wanted = transformPoint(_startLocalToWorld, a);
    // Twice: the second step takes up what a pixel aspect between the
    // element and its parent leaves of the first.
    for (int i = 0; i < 2; ++i) {
        M44 now, worldToParent;
        d->getLocalToWorld(now);
        d->getWorldToParent(worldToParent);
        const KWVector3<double> is = transformPoint(now, a);
        const KWVector3<double> w = transformPoint(worldToParent, wanted);
        const KWVector3<double> h = transformPoint(worldToParent, is);
        const KWVector3<double> delta(w.x - h.x, w.y - h.y, w.z - h.z);
        // Stops as soon as the point is back in place, so the position is not set again for a
        // negligible difference.
        if (std::abs(delta.x) < 1e-9 && std::abs(delta.y) < 1e-9 && std::abs(delta.z) < 1e-9)
            break;
        const KWVector3<double> p = d->getPosition();
        d->setPosition(KWVector3<double>(p.x + delta.x, p.y + delta.y, p.z + delta.z));
    }
}

void QVTransformOSC::rotateStep(const ui::Event& e)
{
    const KWVector2<float> v = _delegate->viewCoords2DForEvent(&e);
    const double dx = v.x - _pivotView.x, dy = v.y - _pivotView.y;
    // A pointer right on the centre has no direction, so the element keeps the angle of the
    // previous step.
    if (std::abs(dx) < 1e-7 && std::abs(dy) < 1e-7)
        return;
    const double delta = std::atan2(dy, dx) - _startAngle;
    const bool snap = (e.modifierFlags & ui::kShiftKeyMask) != 0;
    _rotationSnapped = snap;
    for (QVTransformOSC* c : activeInstances())
        c->applyRotation(delta, snap);
}

void QVTransformOSC::applyRotation(double delta, bool snap)
{
    QVOSCObjectDelegate* d = delegate();
    if (!d)
        return;
    // A mirrored element turns the other way in its own space.
    if ((_startScale.x < 0) != (_startScale.y < 0))
        delta = -delta;
    // The angle is in radians and counted from the rotation at the press.
    double rotation = _startRotation.z + delta;
    if (snap) {
        const double step = std::numbers::pi / 4;
        // The resulting angle is snapped, not the change: from 10°, a turn of 40° gives 50° and
        // snaps to 45°. Several elements dragged together therefore each end on a multiple of 45°,
        // whatever angles they started from.
        rotation = std::floor(rotation / step + 0.5 + 1e-7) * step;
    }
    d->setRotationZ(rotation);
    d->dirty();
}

void QVTransformOSC::moveStep(const ui::Event& e)
{
    const KWVector2<float> film = _delegate->filmCoords2DForEvent(&e);
    double dx = film.x - _startFilm.x, dy = film.y - _startFilm.y;
    // The axis is chosen at the first step with Shift held and kept until mouseUp, so the element
    // does not jump between axes when the pointer wavers. The value 1 means horizontal, 2 vertical
    // and 0 not chosen yet; for a move of 30 by 12 it becomes 1 and dy is dropped. Equal distances
    // count as horizontal.
    if (e.modifierFlags & ui::kShiftKeyMask) {
        if (_dragConstraint == 0)
            _dragConstraint = std::abs(dx) >= std::abs(dy) ? 1 : 2;
        if (_dragConstraint == 1)
            dy = 0;
        else
            dx = 0;
    }
    // The anchor point snaps where it would go; Command moves freely.
    if (e.modifierFlags & ui::kCommandKeyMask) {
        _viewDelegate->dismissSnaps();
    } else {
        double sx = 0, sy = 0;
        // The results are corrections to the move: if the anchor point started at x = 400, dx is
        // 97 and sx comes back as 3, the move becomes 100.
        _viewDelegate->checkSnapsForX(_startAnchorFilm.x + dx, _startAnchorFilm.y + dy, sx, sy, false);
        dx += sx;
        dy += sy;
    }
    const KWVector2<double> to(_startFilm.x + dx, _startFilm.y + dy);
    for (QVTransformOSC* c : activeInstances())
        c->applyOffset(_startFilm, to);
    _lastFilm = KWVector2<double>(film.x, film.y);
}

void QVTransformOSC::applyOffset(const KWVector2<double>& from, const KWVector2<double>& to)
{
    QVOSCObjectDelegate* d = delegate();
    if (!d)
        return;
    // Each element's own share of the film move, from where it started.
    const KWVector3<double> delta = d->calcDragFrom(KWVector3<double>(from.x, from.y, 0), KWVector3<double>(to.x, to.y, 0));
    // The offset covers the whole drag, so it is added to the position at the press; adding it to
    // the current position would count earlier steps again.
    d->setPosition(KWVector3<double>(_startPosition.x + delta.x, _startPosition.y + delta.y, _startPosition.z + delta.z));
    d->dirty();
}

// Moves the anchor point under the pointer while the picture stays where it is. Changing the
// anchor point alone can shift a scaled or rotated element, so the starting position is put back
// and keepInPlace then corrects it until the old anchor point is where it was in the world. The
// anchor point's depth is kept.
void QVTransformOSC::anchorStep(const ui::Event& e)
{
    QVOSCObjectDelegate* d = delegate();
    KWVector3<double> m;
    if (!startLocalPoint(e, m))
        return;
    // A fixed point of the picture (the old anchor) keeps its place.
    d->setPivot(KWVector3<double>(m.x, m.y, _startPivot.z));
    d->setPosition(_startPosition);
    keepInPlace(KWVector3<double>(_startPivot.x, _startPivot.y, 0.0));
}

void QVTransformOSC::cropStep(const ui::Event& e)
{
    QVOSCObjectDelegate* d = delegate();
    KWVector3<double> m;
    if (!startLocalPoint(e, m))
        return;
    const KWRect<double> o = d->getOriginalBounds();
    // The order is left, right, bottom, top. Edges that are not dragged keep their amounts from
    // the press, and a corner changes two.
    double c[4] = {_startCrop[0], _startCrop[1], _startCrop[2], _startCrop[3]};
    // Each edge stays inside the picture and short of the opposite one.
    if (isLeft(_dragPart))
        c[0] = std::clamp(m.x - o.x, 0.0, std::max(0.0, o.width - c[1]));
    // In a picture 200 wide with 50 cropped on the left, a pointer at x = 30 asks for 170 on the
    // right and gets 150. The inner max keeps the upper limit from falling below the lower one,
    // which std::clamp requires.
    if (isRight(_dragPart))
        c[1] = std::clamp(o.x + o.width - m.x, 0.0, std::max(0.0, o.width - c[0]));
    if (isBottom(_dragPart))
        c[2] = std::clamp(m.y - o.y, 0.0, std::max(0.0, o.height - c[3]));
    if (isTop(_dragPart))
        c[3] = std::clamp(o.y + o.height - m.y, 0.0, std::max(0.0, o.height - c[2]));
    // The crop is switched on along with the first change; the edges not dragged are written too,
    // as zero if it was off at the press.
    d->enableCrop(true);
    d->setCropL(c[0], c[1], c[2], c[3]);
}

void QVTransformOSC::mouseUp(const ui::Event& e)
{
    if (_handedToTool) {
        _handedToTool = false;
        auto* viewer = dynamic_cast<QVGLViewer*>(_viewDelegate);
        if (QVTool* tool = viewer ? viewer->currentTool() : nullptr)
            tool->mouseUp(e);
        return;
    }
    if (!_moving)
        return;
    _moving = false;
    _rotationSnapped = false;
    _lastDrag.reset();
    // Has to match the condition under which mouseDown started snapping, so _dragPart may be reset
    // only after this test.
    if (_dragPart == kPivot && _mode == Mode::transform)
        _viewDelegate->endSnapping();
    if (_capturing) {
        // Cleared so that the destructor does not close the capture a second time.
        _capturing = false;
        _delegate->endCaptureModifiedChannels();
    }
    _delegate->notifyChangeDone();
    _viewDelegate->hideInfoBarObjectStatus();
    _viewDelegate->decProxyRend();
    _dragPart = 0;
    _dragConstraint = 0;
}

void QVTransformOSC::updateInfoBar()
{
    QVOSCObjectDelegate* d = delegate();
    if (!d || !_viewDelegate)
        return;
    char buffer[256];
    // An anchor point drag shows the element's position, in the transform mode and in the anchor
    // point mode alike.
    if (_dragPart == kPivot) {
        const KWVector3<double> p = d->getPosition();
        const double position[2] = {p.x, p.y};
        _viewDelegate->updateInfoBarObjectStatusText(allocInfoBarTextWithPosition(position));
        return;
    }
    if (_dragPart == kRotate) {
        const double deg = d->getRotation().z * 180.0 / std::numbers::pi;
        // The change is taken from the unrounded angles: from 10° to 55.4° the fallback format
        // shows "Rotation: 55° (45°)".
        const double change = deg - _startRotation.z * 180.0 / std::numbers::pi;
        const std::string format = formatKey("Transform OSC Rotation", "Rotation: %ld° (%ld°)");
        std::snprintf(buffer, sizeof buffer, format.c_str(), wholeOf(deg), wholeOf(change));
        _viewDelegate->updateInfoBarObjectStatus(buffer);
        return;
    }
    const KWVector3<double> s = d->getScale();
    // The cast cuts off the fraction, so 1.251 and 1.259 both give 125 and are shown as one
    // uniform scale. The comparison uses these whole percentages and not the exact factors.
    const long sx = static_cast<long>(s.x * 100), sy = static_cast<long>(s.y * 100);
    if (sx == sy) {
        const std::string format = formatKey("Transform OSC Uniform Scale", "Scale: %ld%%");
        std::snprintf(buffer, sizeof buffer, format.c_str(), sx);
    } else {
        const std::string format = formatKey("Transform OSC Scale", "Width: %ld%%  Height: %ld%%");
        std::snprintf(buffer, sizeof buffer, format.c_str(), sx, sy);
    }
    _viewDelegate->updateInfoBarObjectStatus(buffer);
}
