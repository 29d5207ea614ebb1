/*
 * Shows the position keyframes of the selected glyphs as paths on the canvas and lets the user
 * select, drag, delete and edit them. The control owns one path object per selected glyph and
 * rebuilds them all when the glyph selection changes; presses and the menu act on the focused
 * glyph's path. A position is carried from the glyph's space to the world by the glyph's transform
 * and from there to film coordinates by the view. Before an edit, a style run shared by several
 * characters is split, which replaces the channel and makes the paths be rebuilt. The sequence
 * variant only swaps the layer and the channel.
 */
#include <Letterloom/UI/TXGlyphMotionPathOnScreenControl.h>

#include <Letterloom/TXSequenceBehavior.h>
#include <Letterloom/TXSequenceChannels.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/Undo/QVUndoAction.h>
#include <Talvex/Viewer/HKHostDelegate.h>
#include <Talvex/Viewer/HKObjectDelegate.h>
#include <Talvex/Viewer/HKViewDelegate.h>
#include <Talvex/Viewer/OnScreenControls/QVAnimationPathOSC.h>
#include <Talvex/Viewer/OnScreenControls/QVOSCObjectDelegate.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <Vantrix/VxCamera.h>

#include <handlewick/HKBrush.h>
#include <handlewick/HKDrawing.h>

#include <kernwell/KWPlane.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVCurve.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

#include <paramlink/QVKeyframe.h>

#include <ui/Event.h>
#include <ui/Menu.h>
#include <ui/Responder.h>

#include <algorithm>
#include <cmath>
#include <mutex>

const HKOutlineBrush TXGlyphMotionPathOSCBrushes::gTextPathOutlineBrush{1.0f, 2.0f, "playerOSCRed",
                                                                          "playerOSCKeyframePathShadow"};
const HKOutlineBrush TXGlyphMotionPathOSCBrushes::gDeselectedTextPathOutlineBrush{
    1.0f, 2.0f, "playerOSCDeselectedTextMotionPath", "playerOSCKeyframePathShadow"};

namespace {

constexpr std::uint32_t kTxPathShiftMask = 0x20000;
constexpr std::uint32_t kTxPathTextSelectionChanged = 0x200000;
constexpr std::uint32_t kTxPathBehaviorsOff = 0x2;
const char* const kTxPathUndoName = "Animation Path On Screen Control Undo";

using TxPathLock = std::lock_guard<QVLockingGroupMutex>;

// Works without a host too: the host's own render state is copied when it has one, else a state is
// made at the host's time, or at time zero when there is no host.
QVRenderState txPathHostState(HKHostDelegate* host)
{
    if (QVRenderState* s = host ? host->renderState() : nullptr)
        return *s;
    return QVRenderState(host ? host->getTime() : kCMTimeZero);
}

/// m applied to (x, y, z, 1), divided by w.
KWVector3<double> txPathApply(const KWMatrix44Tmpl<double>& m, double x, double y, double z)
{
    double r[4];
    for (int i = 0; i < 4; ++i)
        r[i] = m(i, 0) * x + m(i, 1) * y + m(i, 2) * z + m(i, 3);
    // A w of 1 needs no division, and a w of 0 is left undivided so that no infinity comes out.
    // With w = 2, the sums (4, 6, 0) give the point (2, 3, 0).
    if (r[3] != 0 && r[3] != 1)
        return KWVector3<double>(r[0] / r[3], r[1] / r[3], r[2] / r[3]);
    return KWVector3<double>(r[0], r[1], r[2]);
}

/// The point (x, y, z) whose image through m lies at film (fx, fy), for
/// the given z: the two projective equations solved for x and y.
bool txPathFromFilm(const KWMatrix44Tmpl<double>& m, double z, double fx, double fy, double& x, double& y)
{
    // Film x is row 0 divided by row 3, and film y is row 1 divided by row 3. Multiplying out and
    // moving the known z terms to the right leaves two linear equations in x and y, solved by
    // determinants. If row 0 scales by 2 and shifts by 10, and row 3 is (0, 0, 0, 1), then fx = 14
    // gives 2x = 4, so x = 2.
    double a[2][3];
    for (int k = 0; k < 2; ++k) {
        const int row = k;
        const double f = k == 0 ? fx : fy;
        for (int j = 0; j < 2; ++j)
            a[k][j] = m(row, j) - f * m(3, j);
        a[k][2] = -((m(row, 2) - f * m(3, 2)) * z + m(row, 3) - f * m(3, 3));
    }
    const double det = a[0][0] * a[1][1] - a[0][1] * a[1][0];
    // A determinant near zero means the plane of that z is seen edge-on and many points share one
    // film position. The test is written negated so that a NaN determinant fails as well.
    if (!(std::abs(det) > 1e-12))
        return false;
    x = (a[0][2] * a[1][1] - a[0][1] * a[1][2]) / det;
    y = (a[0][0] * a[1][2] - a[0][2] * a[1][0]) / det;
    return std::isfinite(x) && std::isfinite(y);
}

} // namespace

// --- One glyph's path -------------------------------------------------------------------------

TXGlyphAnimationPathOnScreenControl::TXGlyphAnimationPathOnScreenControl(HKHostDelegate* host,
                                                                         HKViewDelegate* view,
                                                                         HKObjectDelegate* object,
                                                                         QVChannelPosition3D* channel,
                                                                         TXGlyphMotionPathOnScreenControl* owner)
    : HKAnimationPath(host, view, object, channel), _owner(owner)
{
    _drawInFilmSpace = true;
    setChannelRef(channel);
}

TXGlyphAnimationPathOnScreenControl::~TXGlyphAnimationPathOnScreenControl() = default;

// The style is kept along with the glyph because the edited position channel belongs to it; a
// glyph without a style run leaves the style null.
void TXGlyphAnimationPathOnScreenControl::setTextObject(const std::shared_ptr<TXTextObject>& glyph)
{
    _textObject = glyph;
    _style = glyph && glyph->styleRun ? glyph->styleRun->getStyle() : nullptr;
    setDirty(true);
}

// Asks the layer for the glyph at the stored index on every call, since a new layout may have put
// other glyph objects in place. The object set last serves when the layer has none at that index.
std::shared_ptr<TXTextObject> TXGlyphAnimationPathOnScreenControl::currentGlyph() const
{
    TXTextLayout* layer = _owner ? _owner->getTextLayout() : nullptr;
    if (layer)
        if (std::shared_ptr<TXTextObject> g = layer->getTextObjectWithIndex(_glyphIndex))
            return g;
    return _textObject;
}

void TXGlyphAnimationPathOnScreenControl::setChannelRef(QVChannelPosition3D* channel)
{
    // Setting the same channel again keeps the key times and the selection. For a different
    // channel they are emptied below, because the selected keys are places in the old channel's
    // list of keyframes and would point at unrelated ones in the new.
    if (channel == _position && _pChannelRef.isValid() == (channel != nullptr))
        return;
    _position = channel;
    _pChannelRef = channel ? channel->getRef(false) : QVChannelRef();
    _times.clear();
    _starts.clear();
    _selectedKeys.clear();
    setDirty(true);
}

bool TXGlyphAnimationPathOnScreenControl::getLocalToWorld(KWMatrix44Tmpl<double>& m, const CMTime& t)
{
    const std::shared_ptr<TXTextObject> glyph = currentGlyph();
    if (!glyph || !glyph->layout)
        return false;
    // Glyph transforms read properties the layer guards with this mutex. The control's draw() may
    // already hold it on the same thread when it gets here, so it has to be a mutex that its
    // holder can take again.
    TxPathLock lock(glyph->layout->getGroupMutex());
    QVRenderParams params(txPathHostState(_delegate));
    double px = 0, py = 0, pz = 0;
    glyph->getPivot(&px, &py, &pz, t);
    // The glyph stands where it is now; only its pivot follows the time.
    m = glyph->getTransformWithParams(params, 1, 1, 1, px, py, 0, 0, 0, 0);
    return true;
}

// False when the forward matrix is unavailable or cannot be inverted, as with a glyph turned flat;
// m is of no use to the caller then.
bool TXGlyphAnimationPathOnScreenControl::getWorldToLocal(KWMatrix44Tmpl<double>& m, const CMTime& t)
{
    KWMatrix44Tmpl<double> forward;
    if (!getLocalToWorld(forward, t))
        return false;
    return m.invert(forward, 0.0);
}

bool TXGlyphAnimationPathOnScreenControl::glyphToFilm(const CMTime& t, KWMatrix44Tmpl<double>& m)
{
    KWMatrix44Tmpl<double> local, toFilm;
    if (!_viewDelegate || !getLocalToWorld(local, t))
        return false;
    _viewDelegate->getWorldToFilm(toFilm);
    // Vectors stand on the right of the matrix here, so the glyph's transform acts first and the
    // film projection second.
    m = toFilm * local;
    return true;
}

// True when a behaviour drives at least one of the three coordinates and the layer's flag does not
// switch behaviours off. The drawn path then no longer follows from the keyframes alone, and
// drawWithVertices leaves the keyframe drawing out.
bool TXGlyphAnimationPathOnScreenControl::hasActiveBehaviors() const
{
    if (!_position)
        return false;
    const bool driven = QVBehavior::IsChannelAffectedByBehaviors(&_position->getX(), true) ||
                        QVBehavior::IsChannelAffectedByBehaviors(&_position->getY(), true) ||
                        QVBehavior::IsChannelAffectedByBehaviors(&_position->getZ(), true);
    const std::shared_ptr<TXTextObject> glyph = currentGlyph();
    return driven && glyph && glyph->layout && !glyph->layout->testNodeFlag(kTxPathBehaviorsOff);
}

// The points are taken as a closed loop, with two edge points and one visibility flag per edge:
// edge i lies at 2i and 2i + 1. Points A, B, C give the edges A B, B C, C A and three flags. The
// last edge is the closing one, which callers must leave out for an open path. Without a camera
// that has a near plane, every edge counts as visible.
void TXGlyphAnimationPathOnScreenControl::clipPath(const std::vector<KWVector3<double>>& points,
                                                   std::vector<KWVector3<double>>& edges, std::vector<bool>& visible)
{
    edges.clear();
    visible.clear();
    const int n = static_cast<int>(points.size());
    const auto* viewer = dynamic_cast<QVGLViewer*>(_viewDelegate);
    const VxCamera* camera = viewer ? viewer->getCamera() : nullptr;
    KWPlane<double> plane;
    if (n > 0 && camera && camera->getNearClip(&plane)) {
        KWClipLinesToPlane3D(plane, points.data(), n, edges, visible);
        return;
    }
    visible.assign(static_cast<std::size_t>(n), true);
    for (int i = 0; i < n; ++i) {
        edges.push_back(points[static_cast<std::size_t>(i)]);
        edges.push_back(points[static_cast<std::size_t>((i + 1) % n)]);
    }
}

// Fills the samples along the path and the keyframes on it, both in film coordinates with z set to
// 0. It also refreshes _times, so that place k in keyframes, in _times and in the selection means
// the same keyframe.
bool TXGlyphAnimationPathOnScreenControl::getAnimationSamples(std::vector<KWVector3<double>>& samples,
                                                              std::vector<KWVector3<double>>& keyframes)
{
    samples.clear();
    keyframes.clear();
    if (!_position || !currentGlyph())
        return false;
    _times = QVAnimationPathOSC::keyframeTimes(*_position);
    // A single keyframe makes no path.
    if (_times.size() < 2)
        return false;
    std::vector<KWVector3<double>> world;
    // Each success adds one world point, and the caller adds one sample for it, so both lists stay
    // in step. The clipping below depends on that: it judges world points and drops the samples of
    // the same index.
    const auto filmAt = [&](const CMTime& t, KWVector3<double>& out) {
        KWMatrix44Tmpl<double> local, toFilm;
        if (!_viewDelegate || !getLocalToWorld(local, t))
            return false;
        _viewDelegate->getWorldToFilm(toFilm);
        KWVector3<double> v;
        _position->getValue(t, v.x, v.y, v.z);
        world.push_back(txPathApply(local, v.x, v.y, v.z));
        out = txPathApply(toFilm, world.back().x, world.back().y, world.back().z);
        out.z = 0.0;
        return true;
    };
    for (std::size_t k = 0; k < _times.size(); ++k) {
        KWVector3<double> key;
        if (!filmAt(_times[k], key))
            return false;
        keyframes.push_back(key);
        samples.push_back(key);
        if (k + 1 == _times.size())
            break;
        const double a = CMTimeGetSeconds(_times[k]), b = CMTimeGetSeconds(_times[k + 1]);
        const int steps = kSamplesPerSegment * samplingResolution();
        // Starts at 1 because the keyframe at step 0 is already in the list, and the one at the
        // far end is added by the next round. Between 1 s and 3 s with 4 steps, the samples in
        // between fall at 1.5, 2 and 2.5 s.
        for (int s = 1; s < steps; ++s) {
            KWVector3<double> p;
            if (filmAt(CMTimeMakeWithSeconds(a + (b - a) * s / steps, 600000), p))
                samples.push_back(p);
        }
    }
    // Behind the camera's near plane the path is not drawn: a sample on no
    // visible edge (the closing edge back to the first is not drawn) goes.
    std::vector<KWVector3<double>> edges;
    std::vector<bool> visible;
    clipPath(world, edges, visible);
    if (visible.size() == samples.size() && samples.size() > 1) {
        const std::size_t n = samples.size();
        std::vector<KWVector3<double>> kept;
        // Sample i touches edge i - 1 before it and edge i after it. With four samples and edge 0
        // hidden, sample 0 goes, while samples 1, 2 and 3 stay, since each has a visible edge. The
        // keyframes list is not thinned, which keeps its places matched to _times.
        for (std::size_t i = 0; i < n; ++i) {
            const bool before = i > 0 && visible[i - 1];
            const bool after = i + 1 < n && visible[i];
            if (before || after)
                kept.push_back(samples[i]);
        }
        samples.swap(kept);
    }
    return true;
}

// Marks the path dirty before updating so that it is sampled afresh on every draw; the layer, the
// view or the time may have changed without the path being told. Fewer than two points draw
// nothing.
void TXGlyphAnimationPathOnScreenControl::drawWithVertices(bool vertices)
{
    setDirty(true);
    update();
    if (pathPoints().size() < 2)
        return;
    if (vertices && !hasActiveBehaviors())
        HKAnimationPath::draw();
    else
        HKMotionPathBase::draw();
}

std::vector<TXGlyphAnimationPathOnScreenControl::KeyPointRect>
TXGlyphAnimationPathOnScreenControl::keyPointRects(const std::vector<KWVector3<double>>& samples,
                                                   const std::vector<KWVector3<double>>& drawn,
                                                   const std::vector<bool>& visible, double minUSeconds, int mode,
                                                   double pixel)
{
    std::vector<KeyPointRect> rects;
    const std::size_t n = samples.size();
    if (n < 2 || drawn.size() < n)
        return rects;
    // The first sample's time, rounded to the nearest whole number, starts the names and the
    // sample's index is added. A time of 2.5 gives 3, so sample 4 is named 7. The tiny extra term
    // keeps a value just short of a half from being rounded down by floating-point error.
    const auto first = static_cast<std::uint32_t>(std::floor(minUSeconds + 0.5 + 0.0000001));
    // Half the side of a square, in film units: pixel is the film length of one view pixel. At
    // pixel = 0.5, mode 2 gives 2.5 and the other modes 0.5, so a square keeps its size on screen
    // at whatever zoom.
    const double half = (mode == 2 ? 5.0 : 1.0) * pixel;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (i >= visible.size() || !visible[i])
            continue;
        const KWVector3<double>& a = samples[i];
        const KWVector3<double>& b = samples[i + 1];
        // Where the position stands still between two samples, the squares would pile up on one
        // spot, so only the last of such a row gets one. The comparison uses the glyph's own
        // space, not the projected points.
        if (a.x == b.x && a.y == b.y && a.z == b.z)
            continue;
        KeyPointRect r;
        r.name = first + static_cast<std::uint32_t>(i);
        r.x0 = drawn[i].x - half;
        r.y0 = drawn[i].y - half;
        r.x1 = drawn[i].x + half;
        r.y1 = drawn[i].y + half;
        rects.push_back(r);
    }
    return rects;
}

std::vector<std::pair<KWVector3<double>, KWVector3<double>>>
TXGlyphAnimationPathOnScreenControl::curveLines(const std::vector<KWVector3<double>>& edges,
                                                const std::vector<bool>& visible)
{
    std::vector<std::pair<KWVector3<double>, KWVector3<double>>> lines;
    const std::size_t n = visible.size();
    // Stopping at l + 1 < n leaves out the closing edge that clipPath adds from the last sample
    // back to the first. For four samples, edges 0 to 2 are looked at and edge 3 is not.
    for (std::size_t l = 0; l + 1 < n && 2 * l + 1 < edges.size(); ++l)
        if (visible[l] || visible[l + 1])
            lines.emplace_back(edges[2 * l], edges[2 * l + 1]);
    return lines;
}

// Draws the path of a channel as thin lines, without the base class's keyframe handles; the
// control uses it for glyphs that are not focused. The curve is sampled in the glyph's space,
// carried to the world, clipped there and only then projected through view.
void TXGlyphAnimationPathOnScreenControl::drawCurve(const QVRenderState&, const KWMatrix44Tmpl<double>& view, int mode,
                                                    bool keyPoints, QVChannelPosition3D* channel)
{
    namespace GLenums = Rasterine::GLenums;
    if (!channel)
        return;
    // The base refreshes its keyframes (what hit tests and sweeps see).
    setDirty(true);
    update();
    const std::shared_ptr<TXTextObject> glyph = currentGlyph();
    // The same test as hasActiveBehaviors, made on the channel passed in, which need not be the
    // path's own.
    const bool driven = QVBehavior::IsChannelAffectedByBehaviors(&channel->getX(), true) ||
                        QVBehavior::IsChannelAffectedByBehaviors(&channel->getY(), true) ||
                        QVBehavior::IsChannelAffectedByBehaviors(&channel->getZ(), true);
    const bool active = driven && glyph && glyph->layout && !glyph->layout->testNodeFlag(kTxPathBehaviorsOff);
    // The samples in the glyph's space, from the first keyframe to the
    // last (over the layer's time when behaviours drive a position of
    // fewer keyframes).
    std::vector<CMTime> keys = QVAnimationPathOSC::keyframeTimes(*channel);
    // A position moved by a behaviour has a path even without keyframes, so the layer's start and
    // end stand in for them. A layer that starts at 2 s and lasts 3 s is sampled from 2 s to 5 s.
    if (keys.size() < 2 && active && glyph && glyph->layout) {
        const KWTimeRange extent = glyph->layout->getTimeExtent();
        keys = {extent.start, CMTimeAdd(extent.start, extent.duration)};
    }
    if (keys.empty() || (keys.size() < 2 && !active))
        return;
    std::vector<CMTime> times;
    std::vector<KWVector3<double>> local;
    const int steps = kSamplesPerSegment * samplingResolution();
    for (std::size_t k = 0; k < keys.size(); ++k) {
        times.push_back(keys[k]);
        if (k + 1 == keys.size())
            break;
        // Each keyframe goes in with its exact time, and only the steps between two of them are
        // computed in seconds, to a scale of 600000 per second.
        const double a = CMTimeGetSeconds(keys[k]), b = CMTimeGetSeconds(keys[k + 1]);
        for (int i = 1; i < steps; ++i)
            times.push_back(CMTimeMakeWithSeconds(a + (b - a) * i / steps, 600000));
    }
    for (const CMTime& t : times) {
        KWVector3<double> v;
        channel->getValue(t, v.x, v.y, v.z);
        local.push_back(v);
    }
    const std::size_t n = local.size();
    std::vector<KWVector3<double>> world(n);
    for (std::size_t i = 0; i < n; ++i) {
        KWMatrix44Tmpl<double> m;
        // Each sample is placed by the transform of its own time, since the pivot may move. One
        // failure gives up the whole curve before any drawing state has been touched.
        if (!getLocalToWorld(m, times[i]))
            return;
        world[i] = txPathApply(m, local[i].x, local[i].y, local[i].z);
    }
    std::vector<KWVector3<double>> edges;
    std::vector<bool> visible;
    // Clipping happens in world space, where the camera's near plane is given. Projecting first
    // would divide points behind the camera by a negative or tiny w and throw them across the
    // canvas.
    clipPath(world, edges, visible);
    Rasterine::GL gl;
    // The stroke is see-through: it blends over the canvas, which draws its
    // controls with blending off; the saved groups give its state back.
    gl.pushAttrib(GLenums::kLineBit | GLenums::kColorBufferBit | GLenums::kCurrentBit);
    gl.enable(GLenums::kBlend);
    gl.blendFunc(GLenums::kSrcAlpha, GLenums::kOneMinusSrcAlpha);
    // Scaled by the backing factor so that the line looks as thick on a high-resolution display as
    // on an ordinary one.
    gl.lineWidth(static_cast<float>(HKGetBackingScaleFactor()));
    if (keyPoints && !active && n != 1) {
        std::vector<KWVector3<double>> drawn;
        for (const KWVector3<double>& w : world)
            drawn.push_back(txPathApply(view, w.x, w.y, w.z));
        double m[16];
        double pixel = 1.0;
        if (HKDrawingSpace* space = HKDrawingSpaceOf(_viewDelegate)) {
            space->filmToViewGLMatrix(m);
            // The first two entries are the film x axis as seen in the view, so their length is
            // the number of view units per film unit. A length of 2 makes one pixel 0.5 film
            // units; a collapsed axis falls back to 1.
            const double s = std::hypot(m[0], m[1]);
            pixel = s > 1e-12 ? 1.0 / s : 1.0;
        }
        for (const KeyPointRect& r : keyPointRects(local, drawn, visible, CMTimeGetSeconds(times.front()), mode, pixel)) {
            HKLoadColor(HKColorNamed("playerOSCMotionPathFrame"));
            // Two names go on the stack for each square, and the two popName calls after it must
            // match them, or later shapes would be drawn under the wrong names.
            pushName(r.name);
            pushName(4);
            gl.begin(GLenums::kQuads);
            gl.vertex2d(r.x0, r.y0);
            gl.vertex2d(r.x1, r.y0);
            gl.vertex2d(r.x1, r.y1);
            gl.vertex2d(r.x0, r.y1);
            gl.end();
            popName();
            popName();
        }
    }
    HKLoadColor(HKColorNamed("playerOSCMotionPathStroke"));
    pushName(6);
    gl.begin(GLenums::kLines);
    for (const auto& [a, b] : curveLines(edges, visible)) {
        const KWVector3<double> p = txPathApply(view, a.x, a.y, a.z), q = txPathApply(view, b.x, b.y, b.z);
        gl.vertex2d(p.x, p.y);
        gl.vertex2d(q.x, q.y);
    }
    gl.end();
    popName();
    gl.popAttrib();
}

// Takes two opposite corners in whichever order the sweep produced them, since an outline needs no
// sorted coordinates. The saved attribute groups give the caller its blending, colour and line
// width back.
void TXGlyphAnimationPathOnScreenControl::drawSelectionRect(double x0, double y0, double x1, double y1)
{
    namespace GLenums = Rasterine::GLenums;
    Rasterine::GL gl;
    gl.pushAttrib(GLenums::kLineBit | GLenums::kColorBufferBit | GLenums::kCurrentBit);
    gl.enable(GLenums::kBlend);
    gl.blendFunc(GLenums::kSrcAlpha, GLenums::kOneMinusSrcAlpha);
    gl.color4f(0.85f, 0.85f, 0.85f, 0.9f);
    gl.lineWidth(HKGetBackingScaleFactor());
    gl.begin(GLenums::kLineLoop);
    gl.vertex2d(x0, y0);
    gl.vertex2d(x1, y0);
    gl.vertex2d(x1, y1);
    gl.vertex2d(x0, y1);
    gl.end();
    gl.popAttrib();
}

// Records where a keyframe stands at the press: its time, its value and its film position.
// moveKeyframe works from this record alone, and endKeyframeMove makes it invalid again.
void TXGlyphAnimationPathOnScreenControl::beginKeyframeMove(int index)
{
    // Start records go by keyframe place, so when the number of keyframes has changed, the whole
    // list is made anew with every record invalid.
    if (_starts.size() != _keyframes.size())
        _starts.assign(_keyframes.size(), KeyStart{});
    if (!_position || index < 0 || index >= static_cast<int>(_times.size()) ||
        index >= static_cast<int>(_starts.size()))
        return;
    KeyStart& s = _starts[static_cast<std::size_t>(index)];
    s.time = _times[static_cast<std::size_t>(index)];
    // A locked keyframe stays where it is.
    QVKeyframe key;
    // The X curve answers for the whole position. Leaving here keeps the record invalid, and
    // moveKeyframe passes over invalid ones.
    if (const QVCurve* c = _position->getX().getCurve(); c && c->getKeyframeAt(s.time, key) && key.locked)
        return;
    _position->getValue(s.time, s.value.x, s.value.y, s.value.z);
    s.filmX = _keyframes[static_cast<std::size_t>(index)].x;
    s.filmY = _keyframes[static_cast<std::size_t>(index)].y;
    s.valid = true;
}

// dx and dy are the whole film offset since the press, not a step since the last event. From film
// x 100, offsets of 10 and then 15 lead to 110 and then 115, so rounding does not build up during
// a drag.
void TXGlyphAnimationPathOnScreenControl::moveKeyframe(int index, double dx, double dy)
{
    if (!_position || index < 0 || index >= static_cast<int>(_starts.size()))
        return;
    const KeyStart& s = _starts[static_cast<std::size_t>(index)];
    KWMatrix44Tmpl<double> m;
    double x = 0, y = 0;
    // The pointer gives two coordinates only, so z is held at its value from the press, and x and
    // y are solved on that plane. If the plane is seen edge-on there is no answer and the keyframe
    // stays put.
    if (!s.valid || !glyphToFilm(s.time, m) || !txPathFromFilm(m, s.value.z, s.filmX + dx, s.filmY + dy, x, y))
        return;
    // The keyframe keeps its time: both coordinates keyed there as user edits.
    _position->getX().setValueAndIgnoreRecordOption(s.time, x, true);
    _position->getY().setValueAndIgnoreRecordOption(s.time, y, true);
    if (std::shared_ptr<TXTextObject> g = currentGlyph(); g && g->layout)
        g->layout->dirty();
}

void TXGlyphAnimationPathOnScreenControl::endKeyframeMove(int index)
{
    if (index >= 0 && index < static_cast<int>(_starts.size()))
        _starts[static_cast<std::size_t>(index)].valid = false;
}

std::vector<CMTime> TXGlyphAnimationPathOnScreenControl::selectedKeyTimes() const
{
    std::vector<CMTime> times;
    // Places beyond the list are skipped; the keyframes may have become fewer since they were
    // selected.
    for (int index : _selectedKeys)
        if (index >= 0 && index < static_cast<int>(_times.size()))
            times.push_back(_times[static_cast<std::size_t>(index)]);
    return times;
}

bool TXGlyphAnimationPathOnScreenControl::deleteSelectedKeyframes()
{
    if (!_position || _selectedKeys.empty())
        return false;
    // The times are gathered before anything is removed, because removing by time does not depend
    // on places that shift as keyframes go. The undo capture is left to the caller, as menuDelete
    // does.
    const std::vector<CMTime> times = selectedKeyTimes();
    for (const CMTime& t : times)
        for (QVChannelDouble* c : {&_position->getX(), &_position->getY(), &_position->getZ()})
            if (c->getCurve())
                c->getCurve()->removeValue(t);
    _selectedKeys.clear();
    setDirty(true);
    return !times.empty();
}

void TXGlyphAnimationPathOnScreenControl::menuAdd(void*)
{
    // The split comes first because it can replace _position with the new style's channel; the key
    // must go into that one, or every character of the old run would get it.
    _splitStyleRuns();
    if (!_position)
        return;
    const CMTime t = _delegate ? _delegate->getTime() : kCMTimeZero;
    if (_delegate)
        _delegate->startCaptureModifiedChannels(QVLocalizedString(KWString(kTxPathUndoName)));
    _position->getX().addKeypointAt(t);
    _position->getY().addKeypointAt(t);
    _position->getZ().addKeypointAt(t);
    if (_delegate) {
        _delegate->endCaptureModifiedChannels();
        _delegate->notifyChangeDone();
    }
    setDirty(true);
}

void TXGlyphAnimationPathOnScreenControl::menuDelete(void*)
{
    _splitStyleRuns();
    // A path the control has just rebuilt can carry a selection without having been sampled yet.
    // Reading the times now lets the selected places be turned into keyframe times.
    refreshKeyTimes();
    if (_selectedKeys.empty())
        return;
    if (_delegate)
        _delegate->startCaptureModifiedChannels(QVLocalizedString(KWString(kTxPathUndoName)));
    deleteSelectedKeyframes();
    if (_delegate) {
        _delegate->endCaptureModifiedChannels();
        _delegate->notifyChangeDone();
    }
}

void TXGlyphAnimationPathOnScreenControl::refreshKeyTimes()
{
    if (_position)
        _times = QVAnimationPathOSC::keyframeTimes(*_position);
}

// Applies one change to every selected keyframe in X, Y and Z, all inside one undo step. Returns
// false, with no undo step opened, when there is no channel or the selection names no existing
// keyframe.
bool TXGlyphAnimationPathOnScreenControl::editSelectedKeys(const std::function<void(QVKeyframe& key)>& edit)
{
    if (!_position || _selectedKeys.empty())
        return false;
    const std::vector<CMTime> times = selectedKeyTimes();
    if (times.empty())
        return false;
    if (_delegate) {
        _delegate->startCaptureModifiedChannels(QVLocalizedString(KWString(kTxPathUndoName)));
        _delegate->aboutToChangeChannel(_position);
    }
    for (const CMTime& t : times)
        for (QVChannelDouble* c : {&_position->getX(), &_position->getY(), &_position->getZ()}) {
            QVCurve* curve = c->getCurve();
            // The keyframe is handled as a copy: read, edited and written back with setKeyframe. A
            // coordinate with no keyframe at this time is passed over, so the edit never adds one.
            QVKeyframe key;
            if (!curve || !curve->getKeyframeAt(t, key))
                continue;
            edit(key);
            curve->setKeyframe(key);
        }
    if (std::shared_ptr<TXTextObject> g = currentGlyph(); g && g->layout)
        g->layout->dirty();
    if (_delegate) {
        _delegate->endCaptureModifiedChannels();
        _delegate->notifyChangeDone();
    }
    setDirty(true);
    return true;
}

namespace {

/// Whether every selected keyframe of the position's X curve answers test.
bool txPathAllKeys(QVChannelPosition3D* position, const std::vector<int>& selected, const std::vector<CMTime>& times,
                   bool (*test)(const QVKeyframe&))
{
    const QVCurve* curve = position ? position->getX().getCurve() : nullptr;
    bool all = curve != nullptr;
    for (int index : selected) {
        QVKeyframe key;
        if (index < 0 || index >= static_cast<int>(times.size()) ||
            !curve->getKeyframeAt(times[static_cast<std::size_t>(index)], key))
            continue;
        // Selected places without a keyframe are skipped above and do not weigh against the
        // answer. Only X is asked, as the edits write all three coordinates alike.
        all = all && test(key);
    }
    return all;
}

} // namespace

void TXGlyphAnimationPathOnScreenControl::menuSetInterpolation(void* sender)
{
    _splitStyleRuns();
    refreshKeyTimes();
    const auto* item = static_cast<const ui::MenuItem*>(sender);
    if (!item)
        return;
    // The chosen item carries the interpolation code in its tag, where menuForEvent put it.
    const auto code = static_cast<std::uint32_t>(item->tag());
    editSelectedKeys([code](QVKeyframe& key) { key.interpolation = code; });
}

void TXGlyphAnimationPathOnScreenControl::menuLock(void*)
{
    _splitStyleRuns();
    refreshKeyTimes();
    // Works as a switch for the whole selection: one locked and one unlocked keyframe both become
    // locked, and only when all are locked are they all unlocked. The test must come before the
    // edit and use fresh times.
    const bool lock = !txPathAllKeys(_position, _selectedKeys, _times, [](const QVKeyframe& k) { return k.locked; });
    editSelectedKeys([lock](QVKeyframe& key) { key.locked = lock; });
}

void TXGlyphAnimationPathOnScreenControl::menuDisable(void*)
{
    _splitStyleRuns();
    refreshKeyTimes();
    // The same switch for the enabled state: unless all the selected keyframes are enabled, all
    // become enabled; otherwise all are disabled.
    const bool enable = !txPathAllKeys(_position, _selectedKeys, _times, [](const QVKeyframe& k) { return k.enabled; });
    editSelectedKeys([enable](QVKeyframe& key) { key.enabled = enable; });
}

void TXGlyphAnimationPathOnScreenControl::menuBreakTangent(void*)
{
    _splitStyleRuns();
    refreshKeyTimes();
    editSelectedKeys([](QVKeyframe& key) { key.flags |= kBrokenTangentFlag; });
}

void TXGlyphAnimationPathOnScreenControl::menuAlignTangents(void*)
{
    _splitStyleRuns();
    refreshKeyTimes();
    // The incoming tangent is made the mirror of the outgoing one, so the curve passes straight
    // through the point. An outgoing tangent of (0.5, 2) gives an incoming one of (-0.5, -2). The
    // outgoing side is kept.
    editSelectedKeys([](QVKeyframe& key) {
        key.flags &= ~kBrokenTangentFlag;
        key.inTangentTime = -key.outTangentTime;
        key.inTangentValue = -key.outTangentValue;
    });
}

std::shared_ptr<ui::Menu> TXGlyphAnimationPathOnScreenControl::menuForEvent(const ui::Event&)
{
    ui::Responder* target = _owner ? _owner->menuTarget() : nullptr;
    if (!target)
        return nullptr;
    // The keyframe under the pointer is the one the actions edit.
    const int index = _activePart - kKeyframePartBase;
    if (index >= 0 && index < static_cast<int>(_keyframes.size()) &&
        std::find(_selectedKeys.begin(), _selectedKeys.end(), index) == _selectedKeys.end())
        _selectedKeys.assign(1, index);
    const auto text = [](const char* key) { return QVLocalizedString(KWString(key)).toUTF8(); };
    auto menu = std::make_shared<ui::Menu>(std::string());
    // Read after the selection has been settled above, so a menu opened on an unselected keyframe
    // has its editing items enabled. Only adding a point needs no selection.
    const bool keys = !_selectedKeys.empty();
    menu->addItem(text("Animation Path OSC Menu Add Point"), "menuAdd:").setTarget(target);
    ui::MenuItem& del = menu->addItem(text("Animation Path OSC Menu Delete Point"), "menuDelete:");
    del.setTarget(target);
    del.setEnabled(keys);
    auto interpolation = std::make_shared<ui::Menu>(text("Animation Path OSC Menu Interpolation"));
    const std::pair<const char*, std::uint32_t> codes[] = {
        {"Animation Path OSC Menu Constant", kQVInterpolationConstant},
        {"Animation Path OSC Menu Linear", kQVInterpolationLinear},
        {"Animation Path OSC Menu Bezier", kQVInterpolationBezier},
        {"Animation Path OSC Menu Ease In", kQVInterpolationEaseIn},
        {"Animation Path OSC Menu Ease Out", kQVInterpolationEaseOut},
    };
    for (const auto& [name, code] : codes) {
        ui::MenuItem& item = interpolation->addItem(text(name), "menuSetInterpolation:");
        item.setTarget(target);
        item.setTag(static_cast<long>(code));
        item.setEnabled(keys);
    }
    ui::MenuItem& sub = menu->addItem(text("Animation Path OSC Menu Interpolation"), std::string());
    sub.setSubmenu(interpolation);
    sub.setEnabled(keys);
    const std::pair<const char*, const char*> rest[] = {
        {"Animation Path OSC Menu Lock Point", "menuLock:"},
        {"Animation Path OSC Menu Disable Point", "menuDisable:"},
        {"Animation Path OSC Menu Break Tangents", "menuBreakTangent:"},
        {"Animation Path OSC Menu Align Tangents", "menuAlignTangents:"},
    };
    for (const auto& [name, command] : rest) {
        ui::MenuItem& item = menu->addItem(text(name), command);
        item.setTarget(target);
        item.setEnabled(keys);
    }
    return menu;
}

// Keeps the release point, in the glyph's own space, and ends the move of the selected keyframes.
void TXGlyphAnimationPathOnScreenControl::mouseUpWithGlyphCoords(double x, double y)
{
    _release = KWVector3<double>(x, y, 0.0);
    endSelectionMove();
}

// Gives the focused glyph a style of its own before it is edited. With one run over characters 0
// to 4 and the focus on 2, character 2 gets its own run, and moving its keyframes leaves the
// others where they are. Afterwards the path edits the new style's channel, and the flag tells the
// control to rebuild its paths.
void TXGlyphAnimationPathOnScreenControl::_splitStyleRuns()
{
    TXTextLayout* layer = _owner ? _owner->getTextLayout() : nullptr;
    const std::shared_ptr<TXTextObject> glyph = currentGlyph();
    if (!layer || !glyph)
        return;
    const TXTextStyleRun* run = layer->getStyleRunAtCharOffset(glyph->charIndex);
    // A run of one character shares its style with no neighbour in the run, so there is nothing to
    // split.
    if (!run || run->getLength() < 2)
        return;
    const std::shared_ptr<TXTextObject> focused =
        layer->getTextObjectWithIndex(static_cast<unsigned>(layer->getFocusedGlyph()));
    if (!focused)
        return;
    // The runs as they were go into one undo step with the split, so that
    // undoing it joins them again and the layer is as before.
    if (_delegate)
        _delegate->startCaptureModifiedChannels(QVLocalizedString(KWString(kTxPathUndoName)));
    layer->addToUndo(KWString(), kQVUndoState);
    // A glyph may stand for several characters, and its whole range is split off: two characters
    // from 3 give the range 3, length 2. A count of 0 is raised to 1 so that the range is not
    // empty.
    layer->splitStyleRunsInRange(KWRange{focused->charIndex, std::max<std::uint32_t>(focused->charCount, 1)});
    layer->doLayout(txPathHostState(_delegate));
    // Looked up after the split and the new layout, since before them this offset would still give
    // the shared style.
    const std::shared_ptr<TXTextStyle> style = layer->getStyleAtCharOffset(glyph->charIndex);
    QVChannelPosition3D* channel = _owner->getOffsetChannel(style);
    // The path holds the style whose channel it edits: an undo that joins
    // the runs again drops the new style from the layer, not from here.
    _style = style;
    setChannelRef(channel);
    if (_delegate) {
        if (channel)
            _delegate->aboutToChangeChannel(channel);
        _delegate->endCaptureModifiedChannels();
    }
    _didSplitStyleRun = true;
}

// --- The selected glyphs' paths ---------------------------------------------------------------

const KWUUID& TXGlyphMotionPathOnScreenControl::getClassID()
{
    // The identifier the canvas asks for the glyph paths by.
    static const KWUUID id{0xC6551BE9u, 0xBF4C45D6u, 0xAF1F7E02u, 0x801C18AEu};
    return id;
}

TXGlyphMotionPathOnScreenControl::TXGlyphMotionPathOnScreenControl(HKHostDelegate* host, HKViewDelegate* view,
                                                                   HKObjectDelegate* object,
                                                                   QVChannelBase* channel)
    : HKOnScreenControl(host, view, object, channel)
{
    _drawInFilmSpace = true;
    // A chosen item goes to the focused glyph's path as the paths stand
    // then (the menu's request may have rebuilt them).
    _menuTarget = std::make_unique<ui::Responder>();
    using Action = void (TXGlyphAnimationPathOnScreenControl::*)(void*);
    const std::pair<const char*, Action> actions[] = {
        {"menuAdd:", &TXGlyphAnimationPathOnScreenControl::menuAdd},
        {"menuDelete:", &TXGlyphAnimationPathOnScreenControl::menuDelete},
        {"menuSetInterpolation:", &TXGlyphAnimationPathOnScreenControl::menuSetInterpolation},
        {"menuLock:", &TXGlyphAnimationPathOnScreenControl::menuLock},
        {"menuDisable:", &TXGlyphAnimationPathOnScreenControl::menuDisable},
        {"menuBreakTangent:", &TXGlyphAnimationPathOnScreenControl::menuBreakTangent},
        {"menuAlignTangents:", &TXGlyphAnimationPathOnScreenControl::menuAlignTangents},
    };
    for (const auto& entry : actions) {
        const Action action = entry.second;
        // The command looks for the focused path when it runs and holds no pointer to one, because
        // refreshMotionPaths destroys the path objects. It returns right after the action and does
        // not go on through a list that the action may have affected.
        _menuTarget->addCommand(entry.first, [this, action](void* sender) {
            for (const auto& p : _paths)
                if (isFocusedPath(*p)) {
                    ((*p).*action)(sender);
                    return;
                }
        });
    }
    // During construction this calls the class's own hooks, not a subclass's, so a subclass that
    // overrides them has to refresh again in its own constructor.
    refreshMotionPaths();
}

TXGlyphMotionPathOnScreenControl::~TXGlyphMotionPathOnScreenControl()
{
    // A press opens the undo capture and the release closes it. If the control goes away in
    // between, the capture is closed here so that later edits do not fall into it.
    if (_capturing && _delegate)
        _delegate->endCaptureModifiedChannels();
    // Last first.
    while (!_paths.empty())
        _paths.pop_back();
}

void TXGlyphMotionPathOnScreenControl::notify(std::uint32_t flags)
{
    if (flags & kTxPathTextSelectionChanged)
        refreshMotionPaths();
}

TXTextLayout* TXGlyphMotionPathOnScreenControl::getTextLayout() const
{
    return _objDelegate ? dynamic_cast<TXTextLayout*>(_objDelegate->getObjectManipulator()) : nullptr;
}

QVChannelPosition3D* TXGlyphMotionPathOnScreenControl::getOffsetChannel(const std::shared_ptr<TXTextStyle>& style)
{
    return style ? &style->getOffsetChannel() : nullptr;
}

// Throws every path away and makes one for each selected glyph that the layer can find. Pointers
// to the old paths are dead after this, so callers must let go of theirs, and keyframe selections
// are lost unless the caller carries them over. Without a layer nothing changes.
void TXGlyphMotionPathOnScreenControl::refreshMotionPaths()
{
    TXTextLayout* layer = getTextLayout();
    if (!layer)
        return;
    while (!_paths.empty())
        _paths.pop_back();
    // Both lists hold plain pointers into _paths and must be emptied together with it.
    _selectedPaths.clear();
    _currentSelectedPaths.clear();
    _glyphSelection = layer->getGlyphSelection();
    for (std::uint32_t index : _glyphSelection) {
        std::shared_ptr<TXTextObject> glyph = layer->getTextObjectWithIndex(index);
        if (!glyph)
            continue;
        const std::shared_ptr<TXTextStyle> style = glyph->styleRun ? glyph->styleRun->getStyle() : nullptr;
        // A glyph without a style gives a null channel; its path is still made and simply has
        // nothing to draw.
        std::unique_ptr<TXGlyphAnimationPathOnScreenControl> path = makePath(getOffsetChannel(style));
        path->setViewerView(viewerView());
        path->setAllowsSweepSelection(true);
        path->setGlyphIndex(index);
        path->setTextObject(glyph);
        _paths.push_back(std::move(path));
    }
}

std::unique_ptr<TXGlyphAnimationPathOnScreenControl>
TXGlyphMotionPathOnScreenControl::makePath(QVChannelPosition3D* channel)
{
    return std::make_unique<TXGlyphAnimationPathOnScreenControl>(_delegate, _viewDelegate, _objDelegate, channel,
                                                                 this);
}

bool TXGlyphMotionPathOnScreenControl::isFocusedPath(const TXGlyphAnimationPathOnScreenControl& path) const
{
    TXTextLayout* layer = getTextLayout();
    return layer && path.getGlyphIndex() == layer->getFocusedGlyph();
}

void TXGlyphMotionPathOnScreenControl::getTransformMatrix(KWMatrix44Tmpl<double>& m, const TXTextObject* glyph,
                                                          const QVRenderState& state)
{
    if (glyph) {
        const QVRenderParams params(state);
        if (glyph->layout) {
            // The lock is taken only for a glyph that belongs to a layer; one without has no mutex
            // to take and is asked directly. With no glyph at all, the layer's own transform is
            // the answer.
            TxPathLock lock(glyph->layout->getGroupMutex());
            glyph->getTransformMatrix(m, params, true, true, 0.0, 0.0, nullptr);
        } else {
            glyph->getTransformMatrix(m, params, true, true, 0.0, 0.0, nullptr);
        }
        return;
    }
    if (TXTextLayout* layer = getTextLayout())
        layer->getTransformMatrix(&m, state);
}

bool TXGlyphMotionPathOnScreenControl::getInvTransformMatrix(KWMatrix44Tmpl<double>& m, const TXTextObject* glyph,
                                                             const QVRenderState& state)
{
    KWMatrix44Tmpl<double> forward;
    getTransformMatrix(forward, glyph, state);
    return m.invert(forward, 0.0);
}

bool TXGlyphMotionPathOnScreenControl::filmPoint(const ui::Event& e, double& x, double& y)
{
    x = y = 0.0;
    if (!_delegate)
        return false;
    const KWVector2<float> f = _delegate->filmCoords2DForEvent(&e);
    x = f.x;
    y = f.y;
    return true;
}

// Returns the place of the hit path counted from 1, so that 0 can mean nothing was hit; the third
// path gives 3. The first path in list order wins. The hit path is also left in
// _currentSelectedPaths, where the mouse and menu methods pick it up.
std::int32_t TXGlyphMotionPathOnScreenControl::hitCheck(const ui::Event& e)
{
    if (!getTextLayout())
        return _activePart = 0;
    _currentSelectedPaths.clear();
    for (std::size_t i = 0; i < _paths.size(); ++i) {
        TXGlyphAnimationPathOnScreenControl& p = *_paths[i];
        p.setViewerView(viewerView());
        if (p.hitCheck(e) != 0) {
            _currentSelectedPaths.push_back(&p);
            return _activePart = static_cast<std::int32_t>(i) + 1;
        }
    }
    // Nothing under the pointer: the canvas passes the event on.
    return _activePart = 0;
}

std::string TXGlyphMotionPathOnScreenControl::getCursorWithEvent(const ui::Event& e)
{
    if (hitCheck(e) <= 0 || _currentSelectedPaths.empty())
        return {};
    return _currentSelectedPaths.front()->getCursorWithEvent(e);
}

void TXGlyphMotionPathOnScreenControl::draw()
{
    TXTextLayout* layer = getTextLayout();
    if (!layer)
        return;
    // Glyph transforms read the layer's per-time glyph properties.
    TxPathLock lock(layer->getGroupMutex());
    const QVRenderState state = txPathHostState(_delegate);
    // The control draws in film space: the paths are carried from the
    // world to the film.
    KWMatrix44Tmpl<double> worldToFilm;
    if (_viewDelegate)
        _viewDelegate->getWorldToFilm(worldToFilm);
    // The paths' colours are see-through: they blend over the canvas, which
    // draws its controls with blending off. The saved groups give the
    // canvas its current colour, switches, texture state, line width and
    // both matrices back.
    namespace GLenums = Rasterine::GLenums;
    Rasterine::GL gl;
    gl.pushAttrib(GLenums::kCurrentBit | GLenums::kEnableBit | GLenums::kTextureBit | GLenums::kColorBufferBit |
                  GLenums::kLineBit);
    gl.enable(GLenums::kBlend);
    gl.blendFunc(GLenums::kSrcAlpha, GLenums::kOneMinusSrcAlpha);
    gl.matrixMode(GLenums::kTexture);
    gl.pushMatrix();
    gl.matrixMode(GLenums::kModelview);
    gl.pushMatrix();
    for (const auto& p : _paths) {
        // The focused path is drawn in full with its keyframes, as it is the one that can be
        // edited. The others get the plain curve with the resolution set to 0 and no key points.
        if (isFocusedPath(*p)) {
            p->setPathBrush(&TXGlyphMotionPathOSCBrushes::gTextPathOutlineBrush);
            p->setSamplingResolution(1);
            p->drawWithVertices(true);
        } else {
            p->setPathBrush(&TXGlyphMotionPathOSCBrushes::gDeselectedTextPathOutlineBrush);
            p->setSamplingResolution(0);
            p->drawCurve(state, worldToFilm, 0, false, getOffsetChannel(p->getStyle()));
        }
    }
    if (_selecting && !_selectedPaths.empty())
        _selectedPaths.front()->drawSelectionRect(_pressX, _pressY, _sweepX, _sweepY);
    // Each matrix is popped under the mode it was pushed in, the texture matrix first. The
    // modelview matrix comes last and so remains the current one when the method returns.
    gl.matrixMode(GLenums::kTexture);
    gl.popMatrix();
    gl.matrixMode(GLenums::kModelview);
    gl.popMatrix();
    gl.popAttrib();
}

// The paths drop their selected keyframes before they are forgotten here; clearing the list alone
// would leave those keyframes selected.
void TXGlyphMotionPathOnScreenControl::clearSelectedPaths()
{
    for (TXGlyphAnimationPathOnScreenControl* p : _selectedPaths)
        p->clearSelection();
    _selectedPaths.clear();
}

void TXGlyphMotionPathOnScreenControl::mouseDown(const ui::Event& e)
{
    hitCheck(e);
    TXGlyphAnimationPathOnScreenControl* hit = _currentSelectedPaths.empty() ? nullptr : _currentSelectedPaths[0];
    // Only the focused glyph's path takes presses.
    if (hit && !isFocusedPath(*hit))
        return;
    if (hit) {
        hit->_splitStyleRuns();
        const bool split = hit->didSplitStyleRun();
        // Reset before the refresh below, while hit still points at a living path.
        hit->resetDidSplitStyleRun();
        if (split) {
            // The paths are new: the press goes on as one on empty canvas.
            refreshMotionPaths();
            hit = nullptr;
        }
    }
    const bool shift = (e.modifierFlags & kTxPathShiftMask) != 0;
    if (!hit) {
        clearSelectedPaths();
    } else {
        // The path pressed last stands first in the list. With shift it joins the others; without
        // shift a path that is already selected keeps the group, so that several paths can be
        // dragged together, and an unselected one replaces the group.
        const auto at = std::find(_selectedPaths.begin(), _selectedPaths.end(), hit);
        if (shift) {
            if (at == _selectedPaths.end())
                _selectedPaths.insert(_selectedPaths.begin(), hit);
        } else if (at != _selectedPaths.end()) {
            _selectedPaths.erase(at);
            _selectedPaths.insert(_selectedPaths.begin(), hit);
        } else {
            clearSelectedPaths();
            _selectedPaths.push_back(hit);
        }
        hit->selectKeyframeAtPart(hit->getActivePart(), shift);
    }
    filmPoint(e, _pressX, _pressY);
    _sweepX = _pressX;
    _sweepY = _pressY;
    bool moving = false;
    // Every selected path records its starting positions now, before the first drag event, because
    // the drag measures from the press.
    for (TXGlyphAnimationPathOnScreenControl* p : _selectedPaths) {
        p->beginSelectionMove();
        moving = moving || p->isMovingSelection();
    }
    // An undo step is opened only when a keyframe is really about to move, so a click on empty
    // canvas leaves none. It stays open through the whole drag, which makes the drag one step, and
    // mouseUp closes it.
    if (moving && _delegate && !_capturing) {
        _delegate->startCaptureModifiedChannels(QVLocalizedString(KWString(kTxPathUndoName)));
        _capturing = true;
        for (TXGlyphAnimationPathOnScreenControl* p : _selectedPaths)
            if (p->isMovingSelection() && p->getPosition())
                _delegate->aboutToChangeChannel(p->getPosition());
    }
    _currentSelectedPaths.clear();
    _startDrag = true;
}

void TXGlyphMotionPathOnScreenControl::mouseDragged(const ui::Event& e)
{
    // Only the first drag event after a press does this: with shift held, the path under the
    // pointer joins the selected ones.
    if (_startDrag) {
        hitCheck(e);
        if ((e.modifierFlags & kTxPathShiftMask) && !_currentSelectedPaths.empty() &&
            std::find(_selectedPaths.begin(), _selectedPaths.end(), _currentSelectedPaths[0]) == _selectedPaths.end())
            _selectedPaths.insert(_selectedPaths.begin(), _currentSelectedPaths[0]);
        _currentSelectedPaths.clear();
        _startDrag = false;
    }
    double x = 0.0, y = 0.0;
    if (!filmPoint(e, x, y))
        return;
    // A drag with no selected path begins a sweep. _selecting keeps it a sweep afterwards, when
    // the rectangle has caught keyframes and the list is no longer empty; without it, the next
    // event would start moving them.
    if (_selectedPaths.empty() || _selecting) {
        // A sweep over every path: the paths with keyframes inside the
        // rectangle become the selected paths, in path order.
        _selecting = true;
        _sweepX = x;
        _sweepY = y;
        _selectedPaths.clear();
        for (const auto& p : _paths) {
            // Brings the path's keyframe positions up to date first, as the rectangle is tested
            // against them.
            p->update();
            if (p->selectKeyframesInRect(_pressX, _pressY, x, y) != 0)
                _selectedPaths.push_back(p.get());
        }
        return;
    }
    // Each selected path moves its keyframes once per event by the
    // pointer's film offset since the press.
    for (TXGlyphAnimationPathOnScreenControl* p : _selectedPaths)
        p->moveSelectionBy(x - _pressX, y - _pressY);
    // Reports a change still under way; the final notice follows in mouseUp, once the capture has
    // been closed.
    if (_delegate)
        _delegate->notifyChangeDelta();
}

void TXGlyphMotionPathOnScreenControl::mouseUp(const ui::Event& e)
{
    double x = 0.0, y = 0.0;
    filmPoint(e, x, y);
    const QVRenderState state = txPathHostState(_delegate);
    // Each path is released at the point in its own glyph's space.
    for (const auto& p : _paths) {
        KWMatrix44Tmpl<double> inverse;
        const std::shared_ptr<TXTextObject> glyph = p->getTextObject();
        KWVector3<double> at(x, y, 0.0);
        if (getInvTransformMatrix(inverse, glyph.get(), state)) {
            at = txPathApply(inverse, x, y, 0.0);
        } else {
            // A flat glyph matrix has no inverse: the point of the glyph's
            // plane that it takes to the release point.
            KWMatrix44Tmpl<double> forward;
            getTransformMatrix(forward, glyph.get(), state);
            double gx = x, gy = y;
            if (txPathFromFilm(forward, 0.0, x, y, gx, gy))
                at = KWVector3<double>(gx, gy, 0.0);
        }
        p->mouseUpWithGlyphCoords(at.x, at.y);
    }
    // Closed in this order so that the undo step is complete before anyone hears that the change
    // is done.
    if (_capturing && _delegate) {
        _capturing = false;
        _delegate->endCaptureModifiedChannels();
        _delegate->notifyChangeDone();
    }
    _capturing = false;
    _startDrag = false;
    _selecting = false;
}

std::shared_ptr<ui::Menu> TXGlyphMotionPathOnScreenControl::menuForEvent(const ui::Event& e)
{
    // The list is filled by a hit check, such as the one for the cursor, and emptied by a press,
    // so a menu is offered only when the pointer was last found over a path. The check below then
    // looks again at the event's own position.
    if (_currentSelectedPaths.empty())
        return nullptr;
    hitCheck(e);
    TXGlyphAnimationPathOnScreenControl* hit = _currentSelectedPaths.empty() ? nullptr : _currentSelectedPaths[0];
    if (!hit || !isFocusedPath(*hit))
        return nullptr;
    // Split before the menu is built, so that the chosen action works on the focused glyph's own
    // channel.
    hit->_splitStyleRuns();
    std::shared_ptr<ui::Menu> menu = hit->menuForEvent(e);
    if (hit->didSplitStyleRun()) {
        hit->resetDidSplitStyleRun();
        // The glyph's new path keeps the keyframes the menu acts on.
        const std::vector<int> keys = hit->getSelection();
        // This destroys hit, which is why its selection was copied first. The menu outlives it,
        // since its items point at the control's responder and not at the path.
        refreshMotionPaths();
        for (const auto& p : _paths)
            if (isFocusedPath(*p))
                p->setSelection(keys);
    }
    return menu;
}

bool TXGlyphMotionPathOnScreenControl::deleteSelection()
{
    bool any = false;
    // The deletion stands on the left of the or: the other way round, the first success would stop
    // the remaining paths from deleting theirs.
    for (const auto& p : _paths)
        any = p->deleteSelectedKeyframes() || any;
    if (any) {
        if (TXTextLayout* layer = getTextLayout())
            layer->dirty();
        if (_delegate)
            _delegate->notifyChangeDone();
    }
    return any;
}

HKOnScreenControl* TXGlyphMotionPathOnScreenControl::getAssociatedOSC()
{
    return _paths.empty() ? nullptr : _paths.front().get();
}

void turnOnDebugObjects() {}

// --- A sequence behaviour's paths -------------------------------------------------------------

const KWUUID& TXSequenceMotionPathOSC::getClassID()
{
    static const KWUUID id{0x7F3A2C91u, 0x0E5B4D87u, 0xA62C19F4u, 0x3D8E5B70u};
    return id;
}

TXSequenceMotionPathOSC::TXSequenceMotionPathOSC(HKHostDelegate* host, HKViewDelegate* view,
                                                 HKObjectDelegate* object, QVChannelBase* channel)
    : TXGlyphMotionPathOnScreenControl(host, view, object, channel)
{
    TXTextLayout* layer = getTextLayout();
    if (!layer)
        return;
    const auto focused = static_cast<std::uint32_t>(layer->getFocusedGlyph());
    const std::vector<std::uint32_t>& selection = layer->getGlyphSelection();
    // Paths are made for selected glyphs only, and only the focused one can be edited. When the
    // focused glyph is not selected, the selection is therefore replaced by that glyph alone, so
    // that there is a path to work on.
    if (std::find(selection.begin(), selection.end(), focused) == selection.end()) {
        layer->clearGlyphSelection();
        layer->addToGlyphSelection(focused);
    }
    // The base built its paths before this control's hooks were in place.
    refreshMotionPaths();
}

TXSequenceMotionPathOSC::~TXSequenceMotionPathOSC() = default;

TXSequenceBehavior* TXSequenceMotionPathOSC::getSequenceBehavior() const
{
    return _objDelegate ? dynamic_cast<TXSequenceBehavior*>(_objDelegate->getObjectManipulator()) : nullptr;
}

// The control's object here is the behaviour and not the layer, so the layer is reached through
// it. The base class's methods then work unchanged.
TXTextLayout* TXSequenceMotionPathOSC::getTextLayout() const
{
    TXSequenceBehavior* b = getSequenceBehavior();
    return b ? b->getTextLayout() : nullptr;
}

// The style is ignored: every glyph's path edits the one position channel of the sequence. Two
// selected glyphs show the same keyframes, each placed by its own transform.
QVChannelPosition3D* TXSequenceMotionPathOSC::getOffsetChannel(const std::shared_ptr<TXTextStyle>&)
{
    TXSequenceBehavior* b = getSequenceBehavior();
    return b ? dynamic_cast<QVChannelPosition3D*>(
                   b->getSequenceChannels().findChannel(TXSequenceChannels::kPositionID, 0, 0))
             : nullptr;
}

void TXSequenceMotionPathOSC::draw()
{
    TXSequenceBehavior* b = getSequenceBehavior();
    // The paths are drawn only in the custom sequencing mode; in other modes the control stays
    // blank.
    if (!b || b->getSequencingMode() != TXSequenceBehavior::kCustom)
        return;
    TXGlyphMotionPathOnScreenControl::draw();
}
