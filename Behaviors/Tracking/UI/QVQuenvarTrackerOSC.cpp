/*
 * Shows the tracker's mask on the canvas and turns mouse drags into setMask calls. Local mask
 * points go through maskToSource, then the tracker's source transform, then the view matrix; mouse
 * input takes the reverse path from film points to source points. A press records its film point
 * and the part it hit, and each drag event then either hands the point to modify or spans a new
 * rectangle from the press point. The first drag event opens the undo capture and the release
 * closes it, so the three mouse handlers depend on running in that order. All of them reach the
 * tracker through getQuenvarTracker.
 */
#include "QVQuenvarTrackerOSC.h"

#include "QVClassicTrackerOSC.h"
#include "detail/QVTrackingGL.h"

#include <Behaviors/Tracking/QVQuenvarTracker.h>
#include <Behaviors/Tracking/QVTrackerBehavior.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/Viewer/HKHostDelegate.h>
#include <Talvex/Viewer/HKViewDelegate.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <handlewick/HKOnScreenControl.h>
#include <kernwell/KWVector3.h>
#include <paramlink/QVChannelEnum.h>
#include <rasterine/GL.h>

#include <ui/Event.h>

#include <cmath>

namespace {

using namespace qvtrackinggl;

constexpr double kHalfTurnPi = 3.14159265358979323846;

KWVector2<double> throughPoint(const KWMatrix44Tmpl<double>& m, const KWVector2<double>& p)
{
    return through(m, p.x, p.y);
}

void setMaskColour(Rasterine::GL& gl, const ui::Color& c)
{
    gl.color4f(float(c.red), float(c.green), float(c.blue), float(c.alpha));
}

/// The line from a to b as the stipple pattern 0xAAAA at factor 4 draws
/// it: four pixels on, four off, from a.
void stippledLine(Rasterine::GL& gl, const KWVector2<double>& a, const KWVector2<double>& b)
{
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    // Written as a negated test so that a NaN length returns here as well as a zero one, before
    // the divisions below.
    if (!(length > 0))
        return;
    const double ux = (b.x - a.x) / length, uy = (b.y - a.y) / length;
    gl.begin(kLines);
    // With a length of 20 and a dash of 4 the dashes run 0 to 4, 8 to 12 and 16 to 20. The min
    // below cuts the last dash at b when the length ends inside it.
    for (double on = 0.0; on < length; on += 2.0 * QVQuenvarTrackerOSC::kDash) {
        const double off = std::min(length, on + QVQuenvarTrackerOSC::kDash);
        gl.vertex2d(a.x + ux * on, a.y + uy * on);
        gl.vertex2d(a.x + ux * off, a.y + uy * off);
    }
    gl.end();
}

} // namespace

QVQuenvarTrackerOSC::QVQuenvarTrackerOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                                         QVChannelBase* channel)
    : QVTrackerOSCAPI(host, view, object, channel)
{
}

QVTracker* QVQuenvarTrackerOSC::getTracker() const { return getQuenvarTracker(); }

// Gives the tracker only while the method channel reads 0 at time zero. For other methods it is
// null, and needsOSC, the drawing, the mouse handlers and deleteSelection treat that as nothing to
// do.
QVQuenvarTracker* QVQuenvarTrackerOSC::getQuenvarTracker() const
{
    QVTrackerBehavior* tb = getTrackerBehavior();
    if (!tb || !tb->getMethodChannel() || tb->getMethodChannel()->getValueAsInt(kCMTimeZero) != 0)
        return nullptr;
    return tb->getQuenvarTracker();
}

bool QVQuenvarTrackerOSC::needsOSC()
{
    QVQuenvarTracker* tracker = getQuenvarTracker();
    return tracker && tracker->isMaskEnabled();
}

CMTime QVQuenvarTrackerOSC::now() const { return _delegate ? _delegate->getTime() : kCMTimeZero; }

void QVQuenvarTrackerOSC::sinCos(double angle, double& s, double& c)
{
    // Quarter turns are exact: a rounded sine would tilt a mask turned by
    // a right angle.
    for (int k = -6; k <= 6; ++k)
        if (std::fabs(angle - k * kHalfTurnPi / 2.0) < 1e-7) {
            // Indexed by quarter turns modulo 4. The remainder of a negative k is negative in C++,
            // hence the added 4 below: k = -1 gives index 3, so sine -1 and cosine 0. The loop
            // covers -3 pi to 3 pi, more than the range atan2 returns in modify.
            static const double sines[4] = {0.0, 1.0, 0.0, -1.0};
            static const double cosines[4] = {1.0, 0.0, -1.0, 0.0};
            const int q = ((k % 4) + 4) % 4;
            s = sines[q];
            c = cosines[q];
            return;
        }
    s = std::sin(angle);
    c = std::cos(angle);
}

// Rotates the local point by the angle, then adds the centre. With centre (100, 50) and a quarter
// turn, the local point (10, 0) lands on (100, 60). modify carries out the opposite rotation, so
// the two must keep the same sign convention.
KWVector2<double> QVQuenvarTrackerOSC::maskToSource(const KWVector2<double>& centre, double angle, double x, double y)
{
    double s = 0.0, c = 1.0;
    sinCos(angle, s, c);
    return KWVector2<double>(centre.x + x * c - y * s, centre.y + x * s + y * c);
}

void QVQuenvarTrackerOSC::draw()
{
    Rasterine::GL gl;
    // Saves the enable, line, colour and blend state that drawOSC changes and does not wholly put
    // back; popAttrib below restores it.
    gl.pushAttrib(kEnableBit | kLineBit | kCurrentBit | kColorBufferBit);
    plainDrawingState(gl);
    const int w = _viewDelegate ? _viewDelegate->drawingPixelWidth() : 0;
    const int h = _viewDelegate ? _viewDelegate->drawingPixelHeight() : 0;
    inViewPixels(gl, w, h, [&] { drawOSC(renderState(), worldToView(), 0); });
    gl.popAttrib();
}

// Mode 0 is the display pass, which adds the body's colour, blending, outline and the failure
// badge. Other modes draw the same handles and body under their part names, so what can be hit
// matches what is seen.
void QVQuenvarTrackerOSC::drawOSC(QVRenderState* state, const KWMatrix44Tmpl<double>& worldToView, int mode)
{
    QVQuenvarTracker* tracker = getQuenvarTracker();
    if (!tracker)
        return;
    // The render state's time wins over the host's, so the mask is read for the frame being drawn.
    const CMTime t = state ? state->getTime() : now();
    Rasterine::GL gl;
    gl.matrixMode(kModelview);
    gl.pushMatrix();
    gl.loadIdentity();
    KWMatrix44Tmpl<double> local;
    if (state)
        getTransformMatrix(local, *state);
    const KWMatrix44Tmpl<double> m = worldToView * local;
    if (tracker->isValidMask(t)) {
        KWVector2<double> centre, size;
        double angle = 0.0;
        tracker->getMask(t, centre, size, angle);
        const double w = size.x, h = size.y;
        const auto at = [&](double x, double y) { return throughPoint(m, maskToSource(centre, angle, x, y)); };
        setMaskColour(gl, ContextSpecificAdditions::qvQuenvarTrackerMaskColor());
        float width = 1.0f;
        gl.getFloatv(kLineWidth, &width);
        // The line is at least 1 wide before the backing scale is applied. The width read above is
        // put back after the mask is drawn.
        gl.lineWidth(std::max(1.0f, width) * HKGetBackingScaleFactor());
        // Half a handle in whole view pixels: a handle size of 7 gives 3, so squares 6 across. The
        // offset is added after the transform to the view, so handles neither grow with zoom nor
        // turn with the mask.
        const int s = getTrackerHandleSize() / 2;
        const KWVector2<double> p = at(0, 0);
        gl.begin(kLines);
        gl.vertex2d(p.x - s, p.y);
        gl.vertex2d(p.x + s, p.y);
        gl.vertex2d(p.x, p.y - s);
        gl.vertex2d(p.x, p.y + s);
        gl.end();
        // Joins the centre to the rotation handle, which sits a fifth of the mask's width along
        // its local x axis: 40 units out for a width of 200. The first entry of the table below
        // must use the same point.
        stippledLine(gl, p, at(0.2 * w, 0));
        const struct {
            std::uint32_t part;
            double x, y;
        } handles[] = {{kRotation, 0.2 * w, 0},   {kTop, 0, h / 2},          {kRight, w / 2, 0},
                       {kBottom, 0, -h / 2},      {kLeft, -w / 2, 0},        {kTopLeft, -w / 2, h / 2},
                       {kTopRight, w / 2, h / 2}, {kBottomRight, w / 2, -h / 2}, {kBottomLeft, -w / 2, -h / 2}};
        for (const auto& handle : handles) {
            gl.loadName(handle.part);
            const KWVector2<double> q = at(handle.x, handle.y);
            gl.begin(kQuads);
            gl.vertex2d(q.x - s, q.y - s);
            gl.vertex2d(q.x + s, q.y - s);
            gl.vertex2d(q.x + s, q.y + s);
            gl.vertex2d(q.x - s, q.y + s);
            gl.end();
        }
        // A name level of its own puts kBody above the last handle's name, which stays beneath it
        // until popName.
        gl.pushName(0);
        gl.loadName(kBody);
        // The corners go round the rectangle: top left, top right, bottom right, bottom left.
        // Another order would make the quad cross itself, and the edge list below relies on
        // neighbours being adjacent.
        const KWVector2<double> c6 = at(-w / 2, h / 2), c7 = at(w / 2, h / 2), c8 = at(w / 2, -h / 2),
                                c9 = at(-w / 2, -h / 2);
        if (mode == 0) {
            setMaskColour(gl, ContextSpecificAdditions::qvQuenvarTrackerRenderColor());
            gl.enable(kBlend);
            gl.blendFunc(Rasterine::GLenums::kSrcAlpha, kOneMinusSrcAlpha);
        }
        gl.begin(kQuads);
        for (const KWVector2<double>& q : {c6, c7, c8, c9})
            gl.vertex2d(q.x, q.y);
        gl.end();
        if (mode == 0) {
            gl.begin(kLines);
            const KWVector2<double> edges[8] = {c6, c7, c7, c8, c8, c9, c9, c6};
            for (const KWVector2<double>& q : edges)
                gl.vertex2d(q.x, q.y);
            gl.end();
        }
        gl.popName();
        gl.lineWidth(width);
    }
    // The frame-failure badge: the analysis found no dominant motion at
    // this frame. Drawn at the scene's lower-right corner, as the point
    // tracker's control draws its own.
    gl.color4f(1.0f, 1.0f, 1.0f, 1.0f);
    auto* viewer = dynamic_cast<QVGLViewer*>(_viewDelegate);
    const bool playing = viewer && viewer->isPlaying();
    if (mode == 0 && !playing && !tracker->frameSucceeded(t)) {
        gl.loadIdentity();
        const double sw = _delegate ? _delegate->getSceneWidth() : 0.0;
        const double sh = _delegate ? _delegate->getSceneHeight() : 0.0;
        KWMatrix44Tmpl<double> filmToView;
        if (_viewDelegate)
            _viewDelegate->getFilmToView(filmToView);
        // Film coordinates have their origin at the scene's centre, so a 1920 by 1080 scene gives
        // (960, -540). The badge ends at that x and starts at that y.
        const KWVector2<double> corner = through(filmToView, sw / 2.0, -sh / 2.0);
        const QVClassicTrackerOSC::Asset& badge = QVClassicTrackerOSC::assetNamed("M_OSC_Tracker-Failed");
        _badge = KWRect<double>(corner.x - badge.width, corner.y, badge.width, badge.height);
        gl.begin(kQuads);
        gl.vertex2d(_badge.x, _badge.y);
        gl.vertex2d(_badge.x + _badge.width, _badge.y);
        gl.vertex2d(_badge.x + _badge.width, _badge.y + _badge.height);
        gl.vertex2d(_badge.x, _badge.y + _badge.height);
        gl.end();
    } else if (mode == 0) {
        // A display pass without a badge stores a negative size as the empty rectangle. Passes in
        // other modes leave the stored rectangle alone.
        _badge = KWRect<double>(0, 0, -1, -1);
    }
    gl.popMatrix();
}

void QVQuenvarTrackerOSC::mouseDown(const ui::Event& e)
{
    if (!getQuenvarTracker())
        return;
    hitCheck(e);
    if (_delegate) {
        const KWVector2<float> f = _delegate->filmCoords2DForEvent(&e);
        _mouseOrigin[0] = _lastMouse[0] = f.x;
        _mouseOrigin[1] = _lastMouse[1] = f.y;
    }
    // Decides what the whole drag does: true edits the part that was hit, false draws a new mask
    // from the press point.
    _hit = _numHits > 0 && _activePart != 0;
    _startDrag = true;
    _isModifyingTracker = false;
    _currentSelection.clear();
}

void QVQuenvarTrackerOSC::mouseDragged(const ui::Event& e)
{
    QVQuenvarTracker* tracker = getQuenvarTracker();
    if (!tracker)
        return;
    // The capture opens with the first drag event and not with the press, so a plain click leaves
    // nothing to undo.
    if (_startDrag) {
        if (_delegate)
            _delegate->startCaptureModifiedChannels(QVLocalizedString(KWString("Undo Tracker Set Track Region")));
        _isModifyingTracker = true;
    }
    KWVector2<float> b(0.0f, 0.0f);
    if (_delegate)
        b = _delegate->filmCoords2DForEvent(&e);
    // Film points stand for source points on a source without a transform;
    // the tracker's source transform is taken out otherwise.
    const auto toSource = [&](double fx, double fy, double& x, double& y) {
        KWMatrix44Tmpl<double> inv;
        if (QVRenderState* state = renderState())
            getInvTransformMatrix(inv, *state);
        const KWVector3<double> q = inv.transform(KWVector3<double>(fx, fy, 0.0));
        x = q.x;
        y = q.y;
        // A transform that cannot be inverted may give infinite or NaN coordinates. The callers
        // then leave the mask as it is for this event.
        return std::isfinite(x) && std::isfinite(y);
    };
    if (_hit) {
        double px = 0, py = 0, x = 0, y = 0;
        if (toSource(_lastMouse[0], _lastMouse[1], px, py) && toSource(b.x, b.y, x, y)) {
            // For the length of the modify call _lastMouse holds a source point, because the body
            // case there subtracts it from x and y, which are source points too. Afterwards it
            // goes back to the film point, which the next event converts afresh.
            _lastMouse[0] = px;
            _lastMouse[1] = py;
            modify(e, x, y);
        }
        _lastMouse[0] = b.x;
        _lastMouse[1] = b.y;
    } else if (tracker->isMaskEnabled()) {
        // The rectangle is rebuilt from the fixed press point on each event, so the drag may go in
        // any direction. From (10, 20) to (50, -10) the centre is (30, 5) and the size 40 by 30,
        // with no rotation.
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        if (toSource(_mouseOrigin[0], _mouseOrigin[1], x0, y0) && toSource(b.x, b.y, x1, y1))
            tracker->setMask(now(), KWVector2<double>((x0 + x1) / 2.0, (y0 + y1) / 2.0),
                             KWVector2<double>(std::fabs(x1 - x0), std::fabs(y1 - y0)), 0.0);
        _lastMouse[0] = b.x;
        _lastMouse[1] = b.y;
    } else {
        _lastMouse[0] = b.x;
        _lastMouse[1] = b.y;
    }
    if (_delegate)
        _delegate->notifyChangeDelta();
    _startDrag = false;
}

void QVQuenvarTrackerOSC::modify(const ui::Event& e, double x, double y)
{
    QVQuenvarTracker* tracker = getQuenvarTracker();
    if (!tracker)
        return;
    const CMTime t = now();
    KWVector2<double> centre, size;
    double angle = 0.0;
    tracker->getMask(t, centre, size, angle);
    double s = 0.0, c = 1.0;
    sinCos(angle, s, c);
    const double dx = x - centre.x, dy = y - centre.y;
    // Rotates the offset from the centre by minus the angle, into the mask's own frame, where the
    // edges are parallel to the axes. At a quarter turn, a point 10 above the centre becomes (10,
    // 0).
    const double qx = dx * c + dy * s, qy = -dx * s + dy * c;
    // Edges relative to the old centre. The cases replace those being dragged; with Option the
    // opposite ones are mirrored, which keeps the centre still.
    double l = -size.x / 2, r = size.x / 2, b = -size.y / 2, u = size.y / 2;
    const bool option = (e.modifierFlags & kOption) != 0;
    switch (_activePart) {
    case kLeft: l = qx; if (option) r = -qx; break;
    case kRight: r = qx; if (option) l = -qx; break;
    case kTop: u = qy; if (option) b = -qy; break;
    case kBottom: b = qy; if (option) u = -qy; break;
    case kTopLeft: l = qx; u = qy; if (option) { r = -qx; b = -qy; } break;
    case kTopRight: r = qx; u = qy; if (option) { l = -qx; b = -qy; } break;
    case kBottomRight: r = qx; b = qy; if (option) { l = -qx; u = -qy; } break;
    case kBottomLeft: l = qx; b = qy; if (option) { r = -qx; u = -qy; } break;
    case kRotation:
        // The handle lies on the local x axis, so the direction from centre to pointer is itself
        // the new angle. It does not build on the old one.
        tracker->setMask(t, centre, size, std::atan2(y - centre.y, x - centre.x));
        return;
    case kBody:
        tracker->setMask(t, KWVector2<double>(centre.x + x - _lastMouse[0], centre.y + y - _lastMouse[1]), size, angle);
        return;
    default: return;
    }
    // Without Option the opposite edge stays put and the centre moves by half the change. For a
    // width of 100, dragging the right edge from 50 to 70 gives mx = 10 and width 120; with Option
    // mx is 0 and the width 140. The shift is in the mask's frame, so it is rotated back before
    // being added.
    const double mx = (l + r) / 2.0, my = (b + u) / 2.0;
    const KWVector2<double> moved(centre.x + mx * c - my * s, centre.y + mx * s + my * c);
    tracker->setMask(t, moved, KWVector2<double>(r - l, u - b), angle);
}

void QVQuenvarTrackerOSC::mouseUp(const ui::Event&)
{
    _numHits = 0;
    // Closes only a capture that a drag has opened. The change-done notice below goes out after a
    // plain click as well.
    if (_isModifyingTracker && _delegate)
        _delegate->endCaptureModifiedChannels();
    _isModifyingTracker = false;
    if (_delegate)
        _delegate->notifyChangeDone();
}

// False tells the caller that there was no mask to remove; nothing is reset or notified then.
bool QVQuenvarTrackerOSC::deleteSelection()
{
    QVQuenvarTracker* tracker = getQuenvarTracker();
    if (!tracker || !tracker->isValidMask(kCMTimeZero))
        return false;
    tracker->resetMask();
    if (_delegate)
        _delegate->notifyChangeDone();
    return true;
}
