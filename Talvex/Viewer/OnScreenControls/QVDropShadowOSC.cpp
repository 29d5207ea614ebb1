/*
 * Turns drags on the canvas into new distance, angle and blur values for an element's drop shadow.
 * geometry() derives the shadow's corners and handles from the element's current values; draw()
 * and mouseDragged() both work from it, so what is drawn, picked and dragged agrees. A press takes
 * a snapshot in each active instance and opens an undo capture, each drag step goes back to the
 * snapshot and applies the whole movement since the press, and the release closes the capture.
 * snapshotState() must therefore run before revertState(), move() or blur(). draw() loads the part
 * numbers as pick names, and the mouse methods branch on the same numbers.
 */
#include <Talvex/Viewer/OnScreenControls/QVDropShadowOSC.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/UI/QVCanvasClassRegistry.h>
#include <Talvex/UI/QVToolbarSegmentObject.h>
#include <Talvex/UI/QVUIComponentFamilies.h>
#include <Talvex/Viewer/HKHostDelegate.h>
#include <Talvex/Viewer/HKViewDelegate.h>
#include <Talvex/Viewer/OnScreenControls/QVGLOSCDrawing.h>
#include <Talvex/Viewer/OnScreenControls/QVOSCObjectDelegate.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <handlewick/HKMultiResTexture.h>
#include <kernwell/KWException.h>
#include <paneline/QVUIComponents.h>
#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelFolder.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <ui/Event.h>

#include <cmath>
#include <cstdio>
#include <numbers>

QV_REGISTER_CANVAS_CLASS(QVDropShadowOSC);

// The lambda is called on the spot, so the validator is registered during static initialization;
// the bool just gives that call a place to run.
static const bool QVDropShadowOSC_ruleRegistered = [] {
    QVRegisterCanvasClassValidator("QVDropShadowOSC",
                                   [](QVChannelBase* channel, HKObjectDelegate*) { return QVDropShadowOSC::validate(channel); });
    return true;
}();

namespace {

using M44 = KWMatrix44Tmpl<double>;
using V2 = KWVector2<double>;
namespace GLenums = Rasterine::GLenums;

constexpr double kPi = std::numbers::pi;

// A vector with both components within 1e-7 of zero gets angle 0 instead of a direction made of
// rounding noise: (3e-9, -2e-9) gives 0, (0, 2) gives π/2.
double angleOf(double x, double y) { return (std::abs(x) <= 1e-7 && std::abs(y) <= 1e-7) ? 0.0 : std::atan2(y, x); }

QVOnScreenControlComponent* component()
{
    return QVUIComponents::getInstance().findByClassID<QVOnScreenControlComponent>(
        QVOSCComponentClassID("QVDropShadowOSC_UIComponent"));
}

/// The round blur handle, normal or rolled over: loaded once from the kit's
/// bundle and kept for the process. A missing image is the kit's
/// null-pointer fault.
const std::shared_ptr<HKMultiResTexture>& roundHandle(bool rollover)
{
    // Both images are loaded by the first call, whichever one it asks for. The array is static, so
    // the returned reference stays valid after the call.
    static const std::shared_ptr<HKMultiResTexture> images[2] = {
        HKMakeTextureFromAssetName("Shared_OSC_Handle_Round_Normal", handlewickBundle()),
        HKMakeTextureFromAssetName("Shared_OSC_Handle_Round_Rollover", handlewickBundle())};
    const std::shared_ptr<HKMultiResTexture>& image = images[rollover ? 1 : 0];
    if (!image)
        throw_KWNullPointerException(false);
    return image;
}

// Projects a point of the element's z = 0 plane, which is why the matrix's third column is left
// out. With w = 2 and an x row that sums to 300, the view x is 150. On false, out keeps its old
// value.
bool toView(const M44& m, const V2& p, V2& out)
{
    const double w = m(3, 0) * p.x + m(3, 1) * p.y + m(3, 3);
    // Zero or negative w means the point cannot be divided into a sensible view position. The
    // negated test also turns away NaN.
    if (!(w > 1e-12))
        return false;
    out = V2(QVOSCRoundToPixel((m(0, 0) * p.x + m(0, 1) * p.y + m(0, 3)) / w),
             QVOSCRoundToPixel((m(1, 0) * p.x + m(1, 1) * p.y + m(1, 3)) / w));
    return true;
}

} // namespace

QVDropShadowOSC::QVDropShadowOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                                 QVChannelBase* channel)
    : HKOnScreenControl(host, view, object, channel)
{
    if (QVOnScreenControlComponent* c = component()) {
        // The cast gives null for a view that is not a QVGLViewer, and that null is passed on.
        // _registered makes the destructor deregister just what was registered here.
        c->registerOSC(this, dynamic_cast<QVGLViewer*>(view));
        _registered = true;
    }
}

QVDropShadowOSC::~QVDropShadowOSC()
{
    if (_registered)
        if (QVOnScreenControlComponent* c = component())
            c->deregisterOSC(this);
    // A control destroyed between press and release still has its capture open, and mouseUp() will
    // not come to end it.
    if (_capturing && _delegate)
        _delegate->endCaptureModifiedChannels();
}

bool QVDropShadowOSC::validate(QVChannelBase* channel)
{
    QVOSCObjectDelegate delegate(channel, nullptr, nullptr);
    QVElement* e = delegate.getElement();
    // A mask casts no shadow of its own: it only cuts its element.
    if (!e || !e->getRootChannel() || e->isMask())
        return false;
    // A missing folder does not rule the element out; a folder that is found with flag 2 set does.
    const QVChannelBase* folder = e->getRootChannel()->getDescendant(QVElement::kDropShadowFolderID);
    return !(folder && folder->testFlag(2));
}

// The cast yields null both for no delegate and for one of another type, so callers need a single
// test.
QVOSCObjectDelegate* QVDropShadowOSC::delegate() const { return dynamic_cast<QVOSCObjectDelegate*>(_objDelegate); }

QVElement* QVDropShadowOSC::element()
{
    QVOSCObjectDelegate* d = delegate();
    return d ? d->getElement() : nullptr;
}

std::vector<QVDropShadowOSC*> QVDropShadowOSC::activeInstances()
{
    std::vector<QVDropShadowOSC*> list;
    if (QVOnScreenControlComponent* c = component(); c && _registered) {
        std::vector<HKOnScreenControl*> all;
        c->getActiveControllers(dynamic_cast<QVGLViewer*>(_viewDelegate), all);
        // The component can hand back controls of other classes, so the cast picks out the drop
        // shadow ones.
        for (HKOnScreenControl* control : all)
            if (auto* shadow = dynamic_cast<QVDropShadowOSC*>(control))
                list.push_back(shadow);
    }
    // With this fallback the list is never empty, and a drag edits at least the element it was
    // started on.
    if (list.empty())
        list.push_back(this);
    return list;
}

bool QVDropShadowOSC::geometry(std::array<V2, 4>& s, std::array<V2, 4>& h)
{
    QVElement* e = element();
    if (!e || !_delegate)
        return false;
    const CMTime t = _delegate->getTime();
    KWRect<double> r(0, 0, -1, -1);
    e->getBounds(&r, delegate()->getState());
    const double d = e->getDropShadowDistance(t), a = e->getDropShadowAngle(t), b = e->getDropShadowBlur(t);
    const V2 o(d * std::cos(a), d * std::sin(a));
    // Corners run clockwise from the top left with y pointing up. Bounds (0, 0, 100, 50) with
    // distance 10 and angle 0 give (10, 50), (110, 50), (110, 0), (10, 0).
    s = {V2(r.x + o.x, r.y + r.height + o.y), V2(r.x + r.width + o.x, r.y + r.height + o.y),
         V2(r.x + r.width + o.x, r.y + o.y), V2(r.x + o.x, r.y + o.y)};
    for (int k = 0; k < 4; ++k) {
        const V2& prev = s[(k + 3) % 4];
        // The direction from the previous corner plus 45° points out of the shadow. For the top
        // right corner the edge runs at 0°, so the handle lies at 45°; for the top left one it
        // runs at 90°, so the handle lies at 135°. A blur of 0 puts the handle on its corner.
        const double phi = angleOf(s[k].x - prev.x, s[k].y - prev.y) + kPi / 4;
        h[k] = V2(s[k].x + b * std::cos(phi), s[k].y + b * std::sin(phi));
    }
    return true;
}

void QVDropShadowOSC::snapshotState()
{
    if (QVElement* e = element()) {
        const CMTime t = _delegate->getTime();
        _startDistance = e->getDropShadowDistance(t);
        _startAngle = e->getDropShadowAngle(t);
        _startBlur = e->getDropShadowBlur(t);
    }
}

// Puts the values of the press back. mouseDragged() skips move() and blur() for a negligible
// change, and then this call alone brings the shadow back to where it started.
void QVDropShadowOSC::revertState()
{
    if (QVElement* e = element()) {
        const CMTime t = _delegate->getTime();
        e->setDropShadowDistance(_startDistance, t);
        e->setDropShadowAngle(_startAngle, t);
        e->setDropShadowBlur(_startBlur, t);
    }
}

void QVDropShadowOSC::move(double dx, double dy)
{
    QVElement* e = element();
    if (!e)
        return;
    // The polar offset becomes x and y, the drag is added, and the sum goes back to polar form.
    // Distance 10 at angle 0 dragged by (0, 10) gives (10, 10), so distance 14.14 at π/4. dx and
    // dy count from the press, not from the last step.
    const double px = _startDistance * std::cos(_startAngle) + dx, py = _startDistance * std::sin(_startAngle) + dy;
    const CMTime t = _delegate->getTime();
    e->dirty();
    e->setDropShadowDistance(std::hypot(px, py), t);
    e->setDropShadowAngle(angleOf(px, py), t);
}

void QVDropShadowOSC::blur(double amount)
{
    QVElement* e = element();
    if (!e)
        return;
    e->dirty();
    // Blur cannot go below zero: a start of 5 with an amount of -8 gives 0.
    e->setDropShadowBlur(std::max(0.0, _startBlur + amount), _delegate->getTime());
}

void QVDropShadowOSC::mouseDown(const ui::Event& e)
{
    // Cleared before the early return, so that a press which opens nothing leaves mouseUp() no
    // capture to end.
    _capturing = false;
    QVElement* el = element();
    if (!el || !_delegate)
        return;
    // Dragging reads this copy, so the part stays the pressed one even if _activePart changes
    // meanwhile.
    _dragPart = _activePart;
    const KWVector2<float> film = _delegate->filmCoords2DForEvent(&e);
    _startX = _mouseX = film.x;
    _startY = _mouseY = film.y;
    for (QVDropShadowOSC* c : activeInstances())
        c->snapshotState();
    _delegate->startCaptureModifiedChannels(QVLocalizedString(KWString(
        _dragPart == 5 ? "Drop Shadow On Screen Control Undo Position Change" : "Drop Shadow On Screen Control Undo Blur Change")));
    _capturing = true;
    // Comes after the capture has started, so that switching the shadow on falls inside the same
    // capture as the drag.
    if (!el->isDropShadowEnabled()) {
        el->setDropShadowEnable(true, _delegate->getTime());
        _delegate->notifyChangeDone();
    }
    updateInfoBar();
    _moving = true;
}

void QVDropShadowOSC::mouseDragged(const ui::Event& e)
{
    QVElement* el = element();
    if (!el || !_moving)
        return;
    // A bare modifier change is not stored, which keeps _lastDrag at the last event that carried a
    // drag position.
    if (e.type != ui::EventType::flagsChanged)
        _lastDrag = std::make_unique<ui::Event>(e);
    _delegate->abort(true);
    const KWVector2<float> film = _delegate->filmCoords2DForEvent(&e);
    _mouseX = film.x;
    _mouseY = film.y;
    // Must come before the projections and geometry(), so that the mouse points and corners are
    // measured against the element as it was at the press.
    revertState();
    QVOSCObjectDelegate* d = delegate();
    double mx = _mouseX, my = _mouseY, mz = 0, sx = _startX, sy = _startY, sz = 0;
    if (!d->projectPointToObject(&mx, &my, &mz) || !d->projectPointToObject(&sx, &sy, &sz))
        return;
    double dx = 0, dy = 0, amount = 0;
    if (_dragPart >= 1 && _dragPart <= 4) {
        std::array<V2, 4> s, h;
        if (!geometry(s, h))
            return;
        const int k = _dragPart - 1;
        const V2& prev = s[(k + 3) % 4];
        double phi = angleOf(s[k].x - prev.x, s[k].y - prev.y) + kPi / 4;
        V2 v(mx - s[k].x, my - s[k].y);
        double alpha = angleOf(v.x, v.y);
        // Both angles are brought to 0 or above, then their difference is folded to at most π:
        // 315° and 10° differ by 305°, which becomes 55°.
        while (phi < 0)
            phi += 2 * kPi;
        while (alpha < 0)
            alpha += 2 * kPi;
        double delta = std::abs(phi - alpha);
        if (delta >= kPi)
            delta = 2 * kPi - delta;
        // More than 135° away from the outward diagonal lies the shadow's own side of the corner.
        // For the top right corner, at 45°, these are the directions between 180° and 270°.
        if (delta > 3 * kPi / 4)
            v = V2(0, 0); // dragged back into the shadow
        // The distance at the press is subtracted, so pressing a handle off its centre causes no
        // jump: pressed 21 from the corner and now 30 away, the blur grows by 9.
        amount = std::hypot(v.x, v.y) - std::hypot(sx - s[k].x, sy - s[k].y);
    } else if (_dragPart == 5) {
        dx = mx - sx;
        dy = my - sy;
    }
    // The same amounts go to each instance, and each adds them to its own snapshot, so shadows
    // that started with different values keep their differences unless blur reaches 0.
    for (QVDropShadowOSC* c : activeInstances()) {
        c->revertState();
        if (std::abs(dx) > 1e-7 || std::abs(dy) > 1e-7)
            c->move(dx, dy);
        if (std::abs(amount) > 1e-7)
            c->blur(amount);
    }
    updateInfoBar();
    _delegate->notifyChangeDelta();
}

bool QVDropShadowOSC::oscFlagsChanged(const ui::Event& e)
{
    if (!_moving)
        return false;
    // A copy is needed because mouseDragged() replaces _lastDrag while it is still reading the
    // event passed to it. Before the first drag event, e itself is replayed.
    ui::Event replay = _lastDrag ? *_lastDrag : e;
    replay.modifierFlags = e.modifierFlags;
    mouseDragged(replay);
    return true;
}

void QVDropShadowOSC::mouseUp(const ui::Event&)
{
    // Each step is tied to its flag, so a release after a press that gave up ends no capture and
    // reports no change.
    if (_capturing && _delegate)
        _delegate->endCaptureModifiedChannels();
    _capturing = false;
    if (_viewDelegate)
        _viewDelegate->hideInfoBarObjectStatus();
    if (_moving && _delegate)
        _delegate->notifyChangeDone();
    _moving = false;
    _lastDrag.reset();
}

void QVDropShadowOSC::updateInfoBar()
{
    if (!_viewDelegate)
        return;
    float d = 0, a = 0, b = 0;
    if (QVElement* e = element()) {
        const CMTime t = _delegate->getTime();
        // The values are read back from the element, so the bar shows what was stored, for example
        // a blur stopped at 0.
        d = static_cast<float>(e->getDropShadowDistance(t));
        a = static_cast<float>(e->getDropShadowAngle(t) * 180.0 / static_cast<double>(static_cast<float>(kPi)));
        b = static_cast<float>(e->getDropShadowBlur(t));
    }
    updateInfoBarWithDistance(d, a, b);
}

std::string QVDropShadowOSC::infoBarText(float distance, float angle, float blur)
{
    std::string format = QVLocalizedString(KWString("Drop Shadow OSC")).toUTF8();
    // An empty text or the key itself counts as untranslated. A translation must keep three %ld in
    // the order distance, angle, blur, since it is used as the format below.
    if (format.empty() || format == "Drop Shadow OSC")
        format = "Distance: %ld  Angle: %ld°  Blur: %ld";
    // Halves round up, and the 1e-7 also lifts values a hair below a half: 2.5 gives 3, -2.5 gives
    // -2.
    auto whole = [](float v) { return static_cast<long>(std::floor(static_cast<double>(v) + 0.5 + 1e-7)); };
    char text[256];
    std::snprintf(text, sizeof text, format.c_str(), whole(distance), whole(angle), whole(blur));
    return text;
}

void QVDropShadowOSC::updateInfoBarWithDistance(float distance, float angle, float blur)
{
    if (_viewDelegate)
        _viewDelegate->updateInfoBarObjectStatus(infoBarText(distance, angle, blur).c_str());
}

void QVDropShadowOSC::draw()
{
    QVOSCObjectDelegate* d = delegate();
    QVElement* e = element();
    if (!d || !e || !_viewDelegate)
        return;
    auto* viewer = dynamic_cast<QVGLViewer*>(_viewDelegate);
    const std::uint32_t mode = viewer ? viewer->oscMode() : 4u;
    const bool selecting = HKIsSelecting();
    // Mode 4 shows just the element's outline, and a view that is not a QVGLViewer lands here too.
    // Mode 5 gives handles and shadow outline; without bit 4 the handles come without the outline.
    if ((mode & 5) == 4) {
        // Outline only: the element's own outline, nothing to pick.
        if (!selecting)
            d->drawElementOutline(1.0f, 1.0f, 1.0f);
        return;
    }
    std::array<V2, 4> s, h;
    if (!geometry(s, h))
        return;
    // The shadow's outline cut at the camera's near plane, one bit per
    // corner, and one bit per blur handle.
    KWVector2<double> edges[8];
    std::vector<bool> cornerSeen;
    // Edge k runs from corner k to the next one, and its kept part goes to edges[2k] and edges[2k
    // + 1].
    d->clipOutline(s.data(), 4, edges, cornerSeen);
    std::vector<bool> handleSeen;
    d->clipPoints({KWVector3<double>(h[0].x, h[0].y, 0), KWVector3<double>(h[1].x, h[1].y, 0),
                   KWVector3<double>(h[2].x, h[2].y, 0), KWVector3<double>(h[3].x, h[3].y, 0)},
                  handleSeen);
    M44 worldToView, local;
    _viewDelegate->getWorldToView(worldToView);
    d->getLocalToWorld(local);
    const M44 m = worldToView * local;
    std::array<V2, 4> sv{}, hv{};
    std::array<bool, 4> seen{};
    for (std::size_t k = 0; k < 4; ++k) {
        const bool corner = toView(m, s[k], sv[k]);
        const bool handle = toView(m, h[k], hv[k]);
        // A handle is drawn with a line to its corner, so both ends must be in view and
        // projectable.
        seen[k] = corner && handle && cornerSeen[k] && handleSeen[k];
    }
    for (V2& end : edges)
        toView(m, V2(end), end);
    // Fetched before any GL state is pushed, so the exception for a missing image leaves the
    // matrix stack balanced.
    const std::shared_ptr<HKMultiResTexture>& normal = roundHandle(false);
    const std::shared_ptr<HKMultiResTexture>& rollover = roundHandle(true);
    const double backing = _viewDelegate->backingScaleFactor() > 0 ? _viewDelegate->backingScaleFactor() : 1.0;
    const double tw = normal->width() * backing, th = normal->height() * backing;
    Rasterine::GL gl;
    gl.matrixMode(GLenums::kModelview);
    gl.pushMatrix();
    gl.loadIdentity();
    if (selecting) {
        loadName(5);
        gl.begin(GLenums::kQuads);
        for (const V2& p : sv)
            gl.vertex2d(p.x, p.y);
        gl.end();
        for (std::size_t k = 0; k < 4; ++k)
            if (seen[k]) {
                loadName(static_cast<unsigned>(k + 1));
                gl.begin(GLenums::kQuads);
                // The pick area lies two pixels inside the image on each side. An image 12 wide
                // spans -5.5 to 6.5 around the handle, the pick area -3.5 to 4.5.
                gl.vertex2d(hv[k].x - (tw - 1) / 2 + 2, hv[k].y - (th - 1) / 2 + 2);
                gl.vertex2d(hv[k].x + (tw - 1) / 2 - 1, hv[k].y - (th - 1) / 2 + 2);
                gl.vertex2d(hv[k].x + (tw - 1) / 2 - 1, hv[k].y + (th - 1) / 2 - 1);
                gl.vertex2d(hv[k].x - (tw - 1) / 2 + 2, hv[k].y + (th - 1) / 2 - 1);
                gl.end();
            }
        loadName(0);
    } else {
        // The lines from the corners to their blur handles, then the handles.
        if (std::abs(e->getDropShadowBlur(_delegate->getTime())) > 1e-7) {
            std::vector<QVOSCSegment> rods;
            for (std::size_t k = 0; k < 4; ++k)
                if (seen[k])
                    rods.emplace_back(sv[k], hv[k]);
            QVGLOSCLines(rods, std::nullopt);
        }
        gl.pushAttrib(GLenums::kColorBufferBit | GLenums::kEnableBit);
        gl.enable(GLenums::kBlend);
        gl.blendFunc(GLenums::kOne, GLenums::kOneMinusSrcAlpha);
        for (std::size_t k = 0; k < 4; ++k)
            if (seen[k])
                (_activePart == static_cast<std::int32_t>(k + 1) ? rollover : normal)
                    ->draw(hv[k].x - (tw - 1) / 2, hv[k].y - (th - 1) / 2);
        gl.popAttrib();
        // The shadow's outline, each end drawn back from its corner by the
        // handle's half size so that the handle shows whole.
        if (mode & 4) {
            std::vector<QVOSCSegment> outline;
            for (std::size_t k = 0; k < 4; ++k) {
                // An edge is left out when both of its corners are hidden; with one in view, its
                // clipped part is drawn.
                if (!cornerSeen[k] && !cornerSeen[(k + 1) % 4])
                    continue;
                const V2 a = edges[2 * k], b = edges[2 * k + 1];
                const double angle = angleOf(b.x - a.x, b.y - a.y);
                // For an image 11 wide the inset is 6, so a level edge from 0 to 100 is drawn from
                // 6 to 94.
                const V2 in(((tw - 1) / 2 + 1) * std::cos(angle), ((th - 1) / 2 + 1) * std::sin(angle));
                outline.emplace_back(V2(a.x + in.x, a.y + in.y), V2(b.x - in.x, b.y - in.y));
            }
            QVGLOSCLines(outline, std::nullopt);
        }
    }
    gl.matrixMode(GLenums::kModelview);
    gl.popMatrix();
}
