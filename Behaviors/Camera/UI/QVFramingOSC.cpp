/*
 * Draws and edits the on-screen controls of a framing behaviour: the camera path, a marker for the
 * path's apex, a move handle and the framed rectangle on the target's face. geometry() derives the
 * shapes from the behaviour's channels for drawing, hit testing and dragging alike. hitCheck
 * stores the part under the pointer in _activePart, which draw highlights and mouseDragged uses to
 * choose the channel to change. mouseDown opens the capture of channel changes and mouseUp closes
 * it. Part 1 is the apex, 2 to 5 are the corners, 6 is the rectangle, and the move handle has
 * numbers of its own.
 */
#include <Behaviors/Camera/UI/QVFramingOSC.h>

#include <Behaviors/Camera/QVFramingBehavior.h>

#include <Behaviors/BHMain/UI/BHUIComponents.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/UI/QVUIComponentFamilies.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneCamera.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/UI/QVCanvasClassRegistry.h>
#include <Talvex/Viewer/HKHostDelegate.h>
#include <Talvex/Viewer/HKViewDelegate.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Talvex/Viewer/QVGridOverlay.h>

#include <Vantrix/VxCamera.h>

#include <cmtime/CMTime.h>
#include <handlewick/HKMove3DOSC.h>
#include <handlewick/HKTransformInfo.h>
#include <cmtime/KWTimeRange.h>
#include <kernwell/KWPlane.h>
#include <kernwell/KWRay3.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannel3D.h>
#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelEnum.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <runtime/Log.h>
#include <ui/Event.h>

#include <algorithm>
#include <cmath>

namespace {

KWVector3<double> framingoscApply(const KWMatrix44Tmpl<double>& m, const KWVector3<double>& v)
{
    const double x = m(0, 0) * v.x + m(0, 1) * v.y + m(0, 2) * v.z + m(0, 3);
    const double y = m(1, 0) * v.x + m(1, 1) * v.y + m(1, 2) * v.z + m(1, 3);
    const double z = m(2, 0) * v.x + m(2, 1) * v.y + m(2, 2) * v.z + m(2, 3);
    const double w = m(3, 0) * v.x + m(3, 1) * v.y + m(3, 2) * v.z + m(3, 3);
    // The perspective divide, needed because the world-to-view and world-to-film matrices may
    // project. A w of zero leaves the point undivided.
    const double k = w != 0 ? 1.0 / w : 1.0;
    return {x * k, y * k, z * k};
}

// Leaves out the translation column and the divide, as a direction has no position.
KWVector3<double> framingoscApplyDirection(const KWMatrix44Tmpl<double>& m, const KWVector3<double>& v)
{
    return {m(0, 0) * v.x + m(0, 1) * v.y + m(0, 2) * v.z, m(1, 0) * v.x + m(1, 1) * v.y + m(1, 2) * v.z,
            m(2, 0) * v.x + m(2, 1) * v.y + m(2, 2) * v.z};
}

void framingoscLoadMatrix(const KWMatrix44Tmpl<double>& m)
{
    double gl[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            gl[4 * c + r] = m(r, c);
    Rasterine::GL().loadMatrixd(gl);
}

/// The camera's filmback, focal distance and pixel aspect ratio at t.
struct framingoscFilm {
    double fw = 0, fh = 0, f = 0, a = 1;
};

framingoscFilm framingoscFilmOf(QVCamera& camera, const CMTime& t)
{
    framingoscFilm film;
    QVScene* scene = camera.getScene();
    // Without a scene the film stays all zero, which framingoscCanFrame rejects, so nothing is
    // framed.
    if (!scene)
        return film;
    QVSceneCamera renderer(scene, camera.getInstanceID());
    // The time is set before the reads below, so that they give the values at t.
    renderer.setTime(t);
    const KWVector2<double> back = renderer.getFilmback();
    film.fw = back.x;
    film.fh = back.y;
    film.f = renderer.getFocalDistance();
    film.a = renderer.getPixelAspectRatio();
    return film;
}

// The rectangle and resize formulas divide by the focal distance and by the filmback sizes, so
// zero, infinite and NaN values are turned away here.
bool framingoscCanFrame(double fw, double fh, double f)
{
    return std::isfinite(fw) && std::isfinite(fh) && std::isfinite(f) && fw != 0 && fh != 0 && f != 0;
}

/// The corner c (2..5) of a rectangle, at z = 0.
KWVector3<double> framingoscCornerOf(const QVFramingOSC::Rect& r, int c)
{
    // The numbers run round the outline, so a loop from 2 to 5 gives neighbouring corners in turn
    // and can be drawn as a loop or quad.
    switch (c) {
    case 2: return {r.x0, r.y0, 0};
    case 3: return {r.x1, r.y0, 0};
    case 4: return {r.x1, r.y1, 0};
    default: return {r.x0, r.y1, 0};
    }
}

} // namespace

QVFramingOSC::QVFramingOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                           QVChannelBase* channel)
    : HKAnimationPath(host, view, object, channel)
{
    // The owner's ID is kept rather than a pointer; getBehavior looks it up in the scene on each
    // call.
    if (channel)
        if (QVObjectManipulator* root = channel->getObjectManipulator())
            _objectID = root->getInstanceID();
    if (QVOnScreenControlComponent* c = BHOSCComponent("QVFramingOSC_UIComponent"))
        c->registerOSC(this, dynamic_cast<QVGLViewer*>(view));
}

QVFramingOSC::~QVFramingOSC()
{
    if (QVOnScreenControlComponent* c = BHOSCComponent("QVFramingOSC_UIComponent"))
        c->deregisterOSC(this);
}

QVGLViewer* QVFramingOSC::viewer() const { return QVOverlaySupport::viewerOf(_viewDelegate); }

QVFramingBehavior* QVFramingOSC::getBehavior() const
{
    const QVGLViewer* v = viewer();
    QVScene* scene = v ? v->getScene() : nullptr;
    // With a scene and an ID the lookup decides alone, and a miss gives null. The channel's own
    // manipulator serves when either is absent.
    if (scene && _objectID)
        return dynamic_cast<QVFramingBehavior*>(scene->getObject(_objectID));
    return channel() ? dynamic_cast<QVFramingBehavior*>(channel()->getObjectManipulator()) : nullptr;
}

QVCamera* QVFramingOSC::getCamera() const
{
    QVFramingBehavior* b = getBehavior();
    return b ? dynamic_cast<QVCamera*>(b->getSceneNode()) : nullptr;
}

KWMatrix44Tmpl<double> QVFramingOSC::faceRotation(int face)
{
    // Each inner triple is one column of the result: where the X, Y and Z axes go. For face 0 the
    // Z axis goes to (1, 0, 0), so a rectangle at z = 0 faces along +X; face 4 is the identity.
    static const double axes[6][3][3] = {
        {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},  {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}, {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},  {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
    };
    // Clamping keeps the index inside the table: -1 reads face 0 and 9 reads face 5.
    const auto& a = axes[std::clamp(face, 0, 5)];
    KWMatrix44Tmpl<double> m;
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            m(r, c) = a[c][r];
    return m;
}

std::optional<QVFramingOSC::Rect> QVFramingOSC::framedRectangle(const KWVector3<double>& o, double fw, double fh,
                                                                double f, double a, double sx, double sy)
{
    // A camera read from a file may have no focal distance or an empty
    // filmback: it frames nothing.
    if (!framingoscCanFrame(fw, fh, f))
        return std::nullopt;
    // The framed area grows in proportion to the distance o.z + f. With a 1920 × 1080 filmback, f
    // = 1000, a = 1 and o.z = 500, the half sizes are 1440 and 810.
    const double hw = (o.z + f) * a * fw * 0.5 / f, hh = (o.z + f) * fh * 0.5 / f;
    Rect r{o.x - hw, o.y - hh, o.x + hw, o.y + hh};
    // The rectangle is drawn through the target's matrix, which applies the scale again, so it is
    // divided out here, centre included. With sx = 2, a half width of 1440 becomes 720. A zero
    // scale is taken as 1.
    const double kx = sx != 0 ? sx : 1, ky = sy != 0 ? sy : 1;
    r.x0 /= kx;
    r.x1 /= kx;
    r.y0 /= ky;
    r.y1 /= ky;
    return r;
}

std::optional<KWVector3<double>> QVFramingOSC::resizedOffset(int corner, double dx, double dy,
                                                             const KWVector3<double>& o, double fw, double fh,
                                                             double f, double a)
{
    if (!framingoscCanFrame(fw, fh, f) || corner < 2 || corner > 5)
        return std::nullopt;
    double ex, ey;
    // One pointer axis leads and the other follows from the filmback's proportions, so the frame
    // keeps its shape. Corners 2 and 4 follow dx; 3 and 5 follow dy.
    if (corner == 2 || corner == 4) {
        ex = dx;
        ey = (fh / fw) * dx;
    } else {
        ey = dy;
        ex = (fw / fh) * dy;
    }
    // Half the framed size per unit of distance; dividing a half size by it gives the distance
    // back.
    const double kh = fh * 0.5 / f, kw = a * fw * 0.5 / f;
    const double hh = (o.z + f) * kh, hw = (o.z + f) * kw;
    double d = 0, X = 0;
    // Finds the distance that gives the new size, and moves the centre by half the drag so the
    // opposite corner stays put. With a 1920 × 1080 filmback, f = 1000, a = 1 and a zero offset,
    // dragging corner 4 by dx = 96 gives ey = 54, d = 1008 / 0.96 = 1050 and the offset (48, 27,
    // 50). The left edge is then 48 - 1008 = -960, as before.
    switch (corner) {
    case 2: d = (2 * hw - ex) * 0.5 / kw; X = o.x + ex / 2; break;
    case 3: d = (2 * hh - ey) * 0.5 / kh; X = o.x - ex / 2; break;
    case 4: d = (2 * hw + ex) * 0.5 / kw; X = o.x + ex / 2; break;
    default: d = (2 * hh + ey) * 0.5 / kh; X = o.x - ex / 2; break;
    }
    return KWVector3<double>(X, o.y + ey / 2, d - f);
}

// Projects the pointer onto the line from start to end and returns its place along it. From (0, 0)
// to (10, 0), a pointer at (4, 7) gives 0.4. Values are not clamped, so a pointer beyond an end
// falls below 0 or above 1.
double QVFramingOSC::apexParameter(double sx, double sy, double ex, double ey, double mx, double my)
{
    const double lx = ex - sx, ly = ey - sy, l2 = lx * lx + ly * ly;
    if (l2 == 0)
        return -1; // no line: outside [0, 1]
    return ((mx - sx) * lx + (my - sy) * ly) / l2;
}

std::optional<QVFramingOSC::Geometry> QVFramingOSC::geometry(const CMTime& t, const QVRenderState& state) const
{
    QVFramingBehavior* b = getBehavior();
    QVCamera* camera = getCamera();
    QVScene* scene = camera ? camera->getScene() : nullptr;
    if (!b || !camera || !scene)
        return std::nullopt;
    Geometry g;
    const KWTimeRange extent = b->getTimeExtent();
    const CMTime start = extent.start;
    // The extent's end is exclusive, so the last frame starts one frame earlier: 5 s from 0 with
    // frames of 0.5 s gives 4.5 s.
    const CMTime last = CMTimeSubtract(CMTimeAdd(extent.start, extent.duration), scene->getFrameDuration());
    g.start = CMTimeGetSeconds(start);
    g.last = CMTimeGetSeconds(last);
    const double s = b->getPathApexChannel() ? b->getPathApexChannel()->getValueAsDouble(t) : 0;
    const double pt = b->getPositionTransitionChannel() ? b->getPositionTransitionChannel()->getValueAsDouble(t) : 1;
    // The apex share applies to the part of the span used by the position transition. From 0 to 10
    // s with s = 0.5 and pt = 0.8, the apex falls at 4 s.
    g.apexTime = g.start + (g.last - g.start) * s * pt;
    KWVector3<double> p;
    // The position channels hold parent-space values, so each end goes to world space through the
    // parent's matrix at that same time; a moving parent would otherwise shift the ends.
    camera->getPositionChannel().getValue(start, p.x, p.y, p.z);
    g.ps = framingoscApply(QVCameraBehavior::getParentMatrix(camera, start), p);
    camera->getPositionChannel().getValue(last, p.x, p.y, p.z);
    g.pe = framingoscApply(QVCameraBehavior::getParentMatrix(camera, last), p);
    // The marker lies on the straight line between the two ends; the path offset is not part of
    // it.
    g.apex = KWVector3<double>(g.ps.x + s * (g.pe.x - g.ps.x), g.ps.y + s * (g.pe.y - g.ps.y),
                               g.ps.z + s * (g.pe.z - g.ps.z));
    KWMatrix44Tmpl<double> target;
    b->getTargetTransform(&target, state);
    const int face = b->getTargetFaceChannel() ? b->getTargetFaceChannel()->getValueAsInt(kCMTimeZero) : 4;
    // The face rotation applies first and the target's transform second, so rectangle corners at z
    // = 0 land on the chosen face in world space.
    g.face = target * faceRotation(face);
    KWVector3<double> o;
    if (b->getFramingOffsetChannel())
        b->getFramingOffsetChannel()->getValue(t, o.x, o.y, o.z);
    const framingoscFilm film = framingoscFilmOf(*camera, state.getTime());
    double sx = 1, sy = 1, sz = 1;
    if (QVTransformNode* node = b->getTargetObject()) {
        QVRenderState copy = state;
        node->getScale(&sx, &sy, &sz, copy, false);
    }
    // The rectangle may be empty while the rest is valid, so the path line and apex can still be
    // drawn for a camera that cannot frame.
    g.rect = framedRectangle(o, film.fw, film.fh, film.f, film.a, sx, sy);
    return g;
}

HKTransformFrame QVFramingOSC::moveHandleFrame(const KWMatrix44Tmpl<double>& M, const KWMatrix44Tmpl<double>& W,
                                              const KWMatrix44Tmpl<double>& eyeToWorld, double backingScale)
{
    HKTransformFrame info;
    info.centre = KWVector3<double>(M(0, 3), M(1, 3), M(2, 3));
    for (int k = 0; k < 3; ++k) {
        KWVector3<double> axis(M(0, k), M(1, k), M(2, k));
        // A collapsed axis is left as it is, since normalizing it would divide by almost nothing.
        if (axis.length() > 1e-12)
            axis.normalize();
        info.axes[k] = axis;
        KWVector3<double> eye(eyeToWorld(0, k), eyeToWorld(1, k), eyeToWorld(2, k));
        if (eye.length() > 1e-12)
            eye.normalize();
        info.eyeAxes[k] = eye;
    }
    // Stored before the toView calls below, which work on this same struct.
    info.worldToView = W;
    info.backingScale = backingScale > 0 ? backingScale : 1.0;
    // World units per view pixel at the centre, along the eye's right axis.
    KWVector2<double> a, b;
    if (info.toView(info.centre, a) && info.toView(info.centre + info.eyeAxes[0], b)) {
        // One world unit along the eye's right axis covers l pixels, so a pixel is 1 / l units: 4
        // pixels give 0.25. A length near zero falls back to 1.
        const double l = std::hypot(b.x - a.x, b.y - a.y);
        info.pixelSize = l > 1e-9 ? 1.0 / l : 1.0;
    }
    return info;
}

KWVector3<double> QVFramingOSC::pathOffsetDelta(const KWMatrix44Tmpl<double>& M, const KWVector3<double>& d)
{
    // Onto the camera's unit axes: the offset turns with the camera where
    // it is applied, its scale plays no part.
    KWVector3<double> out;
    double* o[3] = {&out.x, &out.y, &out.z};
    for (int k = 0; k < 3; ++k) {
        // For a camera whose X axis points along world -Z, a world move of (0, 0, -5) becomes 5 on
        // X. Doubling the camera's scale changes nothing, as the axis is made unit length first.
        KWVector3<double> axis(M(0, k), M(1, k), M(2, k));
        if (axis.length() > 1e-12)
            axis.normalize();
        *o[k] = axis.dot(d);
    }
    return out;
}

bool QVFramingOSC::moveHandleInfo(const QVRenderState& state, double apexTime, HKTransformFrame& info)
{
    QVCamera* camera = getCamera();
    if (!camera || !_viewDelegate)
        return false;
    // A copy of the state is moved to the apex time, so the handle sits where the camera is at the
    // apex, whatever time is on display.
    QVRenderState at = state;
    // A time with no usable timescale falls back to 600 units a second.
    at.setTime(CMTimeMakeWithSeconds(apexTime, state.getTime().timescale > 0 ? state.getTime().timescale : 600));
    KWMatrix44Tmpl<double> M, W, E;
    camera->getTransformMatrix(&M, at);
    _viewDelegate->getWorldToView(W);
    _viewDelegate->getEyeToWorld(E);
    info = moveHandleFrame(M, W, E, _viewDelegate->backingScaleFactor());
    return true;
}

bool QVFramingOSC::getAnimationSamples(std::vector<KWVector3<double>>& samples,
                                       std::vector<KWVector3<double>>& keyframes)
{
    samples.clear();
    keyframes.clear();
    QVFramingBehavior* b = getBehavior();
    QVCamera* camera = getCamera();
    QVScene* scene = camera ? camera->getScene() : nullptr;
    const QVGLViewer* v = viewer();
    // Returning true with both lists cleared means an empty path. The keyframe list stays empty on
    // the other returns as well.
    if (!b || !camera || !scene || !v || !_delegate || !_delegate->renderState())
        return true;
    const KWTimeRange extent = b->getTimeExtent();
    const double start = CMTimeGetSeconds(extent.start);
    const double frame = CMTimeGetSeconds(scene->getFrameDuration());
    const double last = start + CMTimeGetSeconds(extent.duration) - frame;
    // Written as negated comparisons so that NaN, which CMTimeGetSeconds gives for an invalid
    // time, is also stopped before it reaches the sample count.
    if (!(frame > 0) || !(last >= start))
        return true;
    // One sample a frame, at most 120 along the path.
    const int count = std::min(120, static_cast<int>(std::floor((last - start) / frame)) + 1);
    KWMatrix44Tmpl<double> F;
    v->getWorldToFilmTransform(F);
    QVRenderState at = *_delegate->renderState();
    const CMTimeScale scale = at.getTime().timescale > 0 ? at.getTime().timescale : 600;
    for (int i = 0; i < count; ++i) {
        // Samples are spread evenly with both ends included. With start 0, last 4.5 and frame 0.5
        // there are 10 of them, 0.5 s apart. A single sample takes the start, avoiding a division
        // by zero.
        const double t = count > 1 ? start + (last - start) * i / (count - 1) : start;
        at.setTime(CMTimeMakeWithSeconds(t, scale));
        KWMatrix44Tmpl<double> M;
        camera->getTransformMatrix(&M, at);
        // The matrix's last column is the camera's world position, here taken on to film
        // coordinates.
        samples.push_back(framingoscApply(F, KWVector3<double>(M(0, 3), M(1, 3), M(2, 3))));
    }
    return true;
}

// Draws an 8 × 8 square around p, which must already be in view coordinates under an identity
// modelview matrix. The fill is opaque while selecting, half transparent when the apex is active
// and invisible otherwise, leaving the outline.
void QVFramingOSC::drawHandle(bool selecting, const KWVector3<double>& p)
{
    Rasterine::GL gl;
    gl.color4f(1, 1, 1, 1);
    gl.begin(Rasterine::GLenums::kLineLoop);
    gl.vertex3d(p.x - 4, p.y - 4, p.z);
    gl.vertex3d(p.x + 4, p.y - 4, p.z);
    gl.vertex3d(p.x + 4, p.y + 4, p.z);
    gl.vertex3d(p.x - 4, p.y + 4, p.z);
    gl.end();
    if (selecting)
        gl.color4f(1, 1, 1, 1);
    else if (_activePart == 1)
        gl.color4f(1, 1, 1, 0.5f);
    else
        gl.color4f(0, 0, 0, 0);
    gl.begin(Rasterine::GLenums::kQuads);
    gl.vertex3d(p.x - 4, p.y - 4, p.z);
    gl.vertex3d(p.x + 4, p.y - 4, p.z);
    gl.vertex3d(p.x + 4, p.y + 4, p.z);
    gl.vertex3d(p.x - 4, p.y + 4, p.z);
    gl.end();
}

void QVFramingOSC::drawCornerHandle(bool selecting, const KWVector3<double>& p, int n,
                                    const KWMatrix44Tmpl<double>& V)
{
    const KWVector3<double> v = framingoscApply(V, p);
    // Projecting a unit step along each rectangle axis and normalizing it gives the edge
    // directions on screen, so the bracket follows the edges yet keeps its size in view units.
    KWVector3<double> cx = framingoscApply(V, KWVector3<double>(p.x + 1, p.y, p.z)) - v;
    KWVector3<double> cy = framingoscApply(V, KWVector3<double>(p.x, p.y + 1, p.z)) - v;
    cx.normalize();
    cy.normalize();
    // The signs make both arms point into the rectangle: corner 2 (x0, y0) takes +1 and +1, corner
    // 4 (x1, y1) takes -1 and -1.
    const double sx = n == 2 || n == 5 ? 1 : -1, sy = n == 2 || n == 3 ? 1 : -1;
    // The bracket starts 3 units outside the corner, and its bars are 3 thick towards the inside,
    // so they end flush with the rectangle's edges.
    const KWVector3<double> o = v - cx * (3 * sx) - cy * (3 * sy);
    const KWVector3<double> ax = cx * (17 * sx), ay = cy * (17 * sy);
    const KWVector3<double> tx = cy * (3 * sy), ty = cx * (3 * sx); // the bars' thickness
    // Part 6 lights the four brackets together, as dragging it moves the whole rectangle.
    const bool lit = selecting || n == _activePart || _activePart == 6;
    Rasterine::GL gl;
    // The pick name is the part number itself, the same value that partAt returns.
    loadName(static_cast<unsigned>(n));
    gl.color4f(1, 1, 1, lit ? 0.75f : 0.43f);
    gl.begin(Rasterine::GLenums::kQuads);
    for (const auto& [along, across] : {std::pair{ax, tx}, std::pair{ay, ty}}) {
        gl.vertex3d(o.x, o.y, o.z);
        gl.vertex3d(o.x + along.x, o.y + along.y, o.z + along.z);
        gl.vertex3d(o.x + along.x + across.x, o.y + along.y + across.y, o.z + along.z + across.z);
        gl.vertex3d(o.x + across.x, o.y + across.y, o.z + across.z);
    }
    gl.end();
    gl.lineWidth(lit ? 2.0f : 1.0f);
    gl.color4f(1, 1, 1, 1);
    gl.begin(Rasterine::GLenums::kLineStrip);
    gl.vertex3d(o.x + ax.x, o.y + ax.y, o.z + ax.z);
    gl.vertex3d(o.x, o.y, o.z);
    gl.vertex3d(o.x + ay.x, o.y + ay.y, o.z + ay.z);
    gl.end();
    gl.lineWidth(1.0f);
}

void QVFramingOSC::draw()
{
    // The path follows every edit of the behaviour and the view.
    setDirty(true);
    HKAnimationPath::draw();
    if (!_delegate || !_delegate->renderState() || !_viewDelegate)
        return;
    const QVRenderState& state = *_delegate->renderState();
    const std::optional<Geometry> g = geometry(state.getTime(), state);
    if (!g)
        return;
    const bool selecting = HKIsSelecting();
    KWMatrix44Tmpl<double> W;
    _viewDelegate->getWorldToView(W);
    Rasterine::GL gl;
    HKTransformFrame handle;
    if (moveHandleInfo(state, g->apexTime, handle)) {
        gl.matrixMode(Rasterine::GLenums::kModelview);
        gl.pushMatrix();
        // The handle frame carries its own world-to-view matrix, so the parts are drawn under an
        // identity modelview matrix.
        gl.loadIdentity();
        HKMove3DOSC::drawMoveParts(handle, _activePart);
        gl.popMatrix();
    }
    // Saves the blend settings changed below; popAttrib at the end restores them.
    gl.pushAttrib(Rasterine::GLenums::kColorBufferBit);
    gl.enable(Rasterine::GLenums::kBlend);
    gl.blendFunc(Rasterine::GLenums::kSrcAlpha, Rasterine::GLenums::kOneMinusSrcAlpha);
    gl.matrixMode(Rasterine::GLenums::kModelview);
    gl.pushMatrix();
    framingoscLoadMatrix(W);
    gl.color4f(1, 1, 1, 0.5f);
    gl.begin(Rasterine::GLenums::kLines);
    gl.vertex3d(g->ps.x, g->ps.y, g->ps.z);
    gl.vertex3d(g->pe.x, g->pe.y, g->pe.z);
    gl.end();
    if (g->rect) {
        framingoscLoadMatrix(W * g->face);
        loadName(6);
        gl.color4f(1, 1, 1, 1);
        // Filled while selecting, so that the interior counts as a hit and not just the outline.
        gl.begin(selecting ? Rasterine::GLenums::kQuads : Rasterine::GLenums::kLineLoop);
        for (int c = 2; c <= 5; ++c) {
            const KWVector3<double> p = framingoscCornerOf(*g->rect, c);
            gl.vertex3d(p.x, p.y, 0);
        }
        gl.end();
    }
    // From here the points are put through the view matrix by hand, so the modelview matrix must
    // be the identity or they would be transformed twice.
    gl.loadIdentity();
    loadName(1);
    drawHandle(selecting, framingoscApply(W, g->apex));
    // Name 0 stands for no part, so later drawing is not taken for the apex.
    loadName(0);
    if (g->rect)
        for (int c = 2; c <= 5; ++c)
            drawCornerHandle(selecting, framingoscCornerOf(*g->rect, c), c, W * g->face);
    loadName(0);
    gl.popMatrix();
    gl.popAttrib();
}

std::int32_t QVFramingOSC::partAt(double x, double y)
{
    if (!_delegate || !_delegate->renderState() || !_viewDelegate)
        return 0;
    const QVRenderState& state = *_delegate->renderState();
    const std::optional<Geometry> g = geometry(state.getTime(), state);
    if (!g)
        return 0;
    KWMatrix44Tmpl<double> W;
    _viewDelegate->getWorldToView(W);
    // An 8 × 8 pick region: 4 pixels around the pointer.
    const KWVector3<double> apex = framingoscApply(W, g->apex);
    // Half the handle's width, 4, plus the pick margin of 4. The apex is tested first, so it wins
    // where it overlaps a corner or the rectangle.
    if (std::fabs(x - apex.x) <= 8 && std::fabs(y - apex.y) <= 8)
        return 1;
    if (!g->rect)
        return 0;
    const KWMatrix44Tmpl<double> V = W * g->face;
    for (int c = 2; c <= 5; ++c) {
        const KWVector3<double> v = framingoscApply(V, framingoscCornerOf(*g->rect, c));
        // The bracket's arm length plus the same margin, measured as a circle around the corner.
        if (std::hypot(x - v.x, y - v.y) <= 17 + 4)
            return c;
    }
    HKTransformFrame handle;
    // Tested before the interior, as the rectangle would otherwise take clicks on a handle lying
    // over it.
    if (moveHandleInfo(state, g->apexTime, handle))
        if (const std::int32_t part = HKMove3DOSC::partAtViewPoint(handle, x, y))
            return part;
    // Inside the projected rectangle.
    KWVector3<double> q[4];
    for (int c = 2; c <= 5; ++c)
        q[c - 2] = framingoscApply(V, framingoscCornerOf(*g->rect, c));
    // The point is inside a convex outline if it lies on the same side of its four edges. Either
    // winding works, so a rectangle seen from behind is hit too, and a zero, on an edge's line,
    // rules nothing out. For a square from (0, 0) to (10, 10), the point (15, 5) gives 50 and then
    // -50, hence outside.
    int sign = 0;
    for (int i = 0; i < 4; ++i) {
        const KWVector3<double>& a = q[i];
        const KWVector3<double>& b = q[(i + 1) % 4];
        const double cross = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
        const int s = cross > 0 ? 1 : (cross < 0 ? -1 : 0);
        if (s != 0 && sign != 0 && s != sign)
            return 0;
        if (s != 0)
            sign = s;
    }
    return 6;
}

std::int32_t QVFramingOSC::hitCheck(const ui::Event& e)
{
    const KWVector2<float> p = _delegate ? _delegate->viewCoords2DForEvent(&e) : KWVector2<float>(0.0f, 0.0f);
    // Works in view coordinates, while the drag methods use film coordinates; the two must not be
    // mixed.
    return _activePart = partAt(p.x, p.y);
}

void QVFramingOSC::mouseDown(const ui::Event& e)
{
    if (!_delegate)
        return;
    _delegate->startCaptureModifiedChannels(QVLocalizedString(KWString("Framing Behavior OSC Change")));
    const KWVector2<float> p = _delegate->filmCoords2DForEvent(&e);
    // The starting point for the first drag step, which measures its movement from here.
    _mouseX = p.x;
    _mouseY = p.y;
    _delegate->notifyChangeDone();
    _moving = true;
}

void QVFramingOSC::mouseDragged(const ui::Event& e)
{
    QVFramingBehavior* b = getBehavior();
    QVCamera* camera = getCamera();
    auto* target = b ? dynamic_cast<QVElement*>(b->getTargetObject()) : nullptr;
    QVGLViewer* v = viewer();
    if (!b || !camera || !target || !_delegate || !v || !_delegate->renderState())
        return;
    const KWVector3<double> from(_mouseX, _mouseY, 0);
    const KWVector2<float> p = _delegate->filmCoords2DForEvent(&e);
    const KWVector3<double> to(p.x, p.y, 0);
    // Each event measures from the one before it. The point is stored ahead of the early returns
    // below, so a step that is dropped is not made up by the next one.
    _mouseX = p.x;
    _mouseY = p.y;
    const CMTime t = _delegate->getTime();
    const KWPtr<VxCamera> viewCamera = v->QVGLViewerBase::getCamera();
    QVRenderState& state = *_delegate->renderState();
    if (_activePart >= 2 && _activePart <= 6) {
        const KWRay3<double> r0 = target->computeRay(from, viewCamera.get(), state, nullptr);
        const KWRay3<double> r1 = target->computeRay(to, viewCamera.get(), state, nullptr);
        // A direction of no length means there is no ray to intersect.
        if (std::fabs(r0.direction.length2()) <= 1e-7 || std::fabs(r1.direction.length2()) <= 1e-7)
            return;
        // Into the face frame: turned by the face's own rotation.
        const int face = b->getTargetFaceChannel() ? b->getTargetFaceChannel()->getValueAsInt(kCMTimeZero) : 4;
        const KWMatrix44Tmpl<double> R = faceRotation(face);
        const KWRay3<double> f0(framingoscApplyDirection(R, r0.origin), framingoscApplyDirection(R, r0.direction));
        const KWRay3<double> f1(framingoscApplyDirection(R, r1.origin), framingoscApplyDirection(R, r1.direction));
        const KWPlane<double> plane(KWVector3<double>(0, 0, 0), KWVector3<double>(0, 0, -1));
        KWVector3<double> h0, h1;
        // A ray that misses the plane gives no point to measure from, so the step is skipped.
        if (!KWIntersectRayWithPlane(f0, plane, h0) || !KWIntersectRayWithPlane(f1, plane, h1))
            return;
        const KWVector3<double> d = h1 - h0;
        KWVector3<double> o;
        b->getFramingOffsetChannel()->getValue(t, o.x, o.y, o.z);
        if (_activePart == 6) {
            b->getFramingOffsetChannel()->setValue(t, o.x + d.x, o.y + d.y, o.z + d.z);
        } else {
            const framingoscFilm film = framingoscFilmOf(*camera, t);
            // A camera that cannot frame has corners that do not drag.
            if (const std::optional<KWVector3<double>> n =
                    resizedOffset(_activePart, d.x, d.y, o, film.fw, film.fh, film.f, film.a))
                b->getFramingOffsetChannel()->setValue(t, n->x, n->y, n->z);
        }
    } else if (_activePart == 1) {
        const std::optional<Geometry> g = geometry(t, state);
        if (!g)
            return;
        KWMatrix44Tmpl<double> F;
        v->getWorldToFilmTransform(F);
        // The ends are taken to film coordinates because the pointer is in them. The apex follows
        // the pointer's absolute place, not the step since the last event.
        const KWVector3<double> s = framingoscApply(F, g->ps), en = framingoscApply(F, g->pe);
        const double c = apexParameter(s.x, s.y, en.x, en.y, to.x, to.y);
        // A pointer beyond either end leaves the apex at its last value.
        if (c >= 0 && c <= 1 && b->getPathApexChannel())
            b->getPathApexChannel()->setValue(t, c);
    } else if (HKMove3DOSC::isMovePart(_activePart)) {
        const std::optional<Geometry> g = geometry(t, state);
        HKTransformFrame handle;
        if (!g || !moveHandleInfo(state, g->apexTime, handle) || !b->getPathOffsetChannel())
            return;
        const HKRay h0 = _viewDelegate->computeRay(from), h1 = _viewDelegate->computeRay(to);
        KWVector3<double> worldDelta;
        if (!HKMove3DOSC::calcDelta(_activePart, handle, KWRay3<double>(h0.origin, h0.direction),
                                    KWRay3<double>(h1.origin, h1.direction), worldDelta))
            return;
        KWMatrix44Tmpl<double> M;
        QVRenderState at = state;
        // The same apex time as in moveHandleInfo, so the movement is split along the axes of the
        // handle on screen. The offset itself is read and written at the current time t.
        at.setTime(CMTimeMakeWithSeconds(g->apexTime, t.timescale > 0 ? t.timescale : 600));
        camera->getTransformMatrix(&M, at);
        const KWVector3<double> d = pathOffsetDelta(M, worldDelta);
        KWVector3<double> o;
        b->getPathOffsetChannel()->getValue(t, o.x, o.y, o.z);
        b->getPathOffsetChannel()->setValue(t, o.x + d.x, o.y + d.y, o.z + d.z);
    } else {
        rt::Log::error("FramingOSC: Unknown handle");
    }
    _delegate->notifyChangeDelta();
}

void QVFramingOSC::mouseUp(const ui::Event&)
{
    // Cleared before the delegate check, so that a missing delegate cannot leave a drag marked as
    // running.
    _moving = false;
    if (!_delegate)
        return;
    _delegate->endCaptureModifiedChannels();
    _delegate->notifyChangeDone();
}

bool QVFramingOSC::oscFlagsChanged(const ui::Event& e)
{
    if (!_moving)
        return false;
    // A modifier key pressed in mid-drag runs a drag step at once. With the pointer still, the
    // corner, rectangle and move parts see no movement.
    mouseDragged(e);
    return true;
}

QV_REGISTER_CANVAS_CLASS(QVFramingOSC);
