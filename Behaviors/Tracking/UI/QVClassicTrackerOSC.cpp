/*
 * Draws a tracker's on-screen handles and turns mouse, key and menu events into edits of its
 * tracks. The tracker is looked up from the behaviour on each use, and _selection follows the
 * tracker's own selection, its front track leading drags, tip and magnifier. drawOSC() serves both
 * painting (mode 0) and picking (mode 1), where GL names tell the track and the part. mouseDown()
 * settles the part and arms the drag, mouseDragged() opens the undo capture and applies the
 * movement, and mouseUp() closes the capture and clears the state.
 */
#include "QVClassicTrackerOSC.h"

#include "QVTrackerMotionPathOnscreenControl.h"
#include "detail/QVTrackingGL.h"

#include <Behaviors/Shape/QVShapeTrackPointsBehavior.h>
#include <Behaviors/Tracking/QVChannelTrackFolder.h>
#include <Behaviors/Tracking/QVClassicTracker.h>
#include <Behaviors/Tracking/QVMatchMoveBehavior.h>
#include <Behaviors/Tracking/QVMatchMovePositionBehavior.h>
#include <Behaviors/Tracking/QVTrack.h>
#include <Behaviors/Tracking/QVTrackPoint.h>
#include <Behaviors/Tracking/QVTracewiseTracker.h>
#include <Behaviors/Tracking/QVTrackerBehavior.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/QVHUDRovingTip.h>
#include <Talvex/Viewer/HKHostDelegate.h>
#include <Talvex/Viewer/HKViewDelegate.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <handlewick/HKOnScreenControl.h>
#include <kernwell/KWColor.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWVector2.h>
#include <kernwell/KWVector3.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVCurve.h>
#include <rasterine/GL.h>
#include <rasterine/PickRecorder.h>

#include <handlewick/HKCPUPickRecorder.h>

#include <ui/Application.h>
#include <ui/Event.h>
#include <ui/Menu.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

namespace {

using namespace qvtrackinggl;

// The control's images, drawn as flat marks of their size (our artwork;
// the names are the resources' names).
const QVClassicTrackerOSC::Asset kAssets[] = {
    {"M_OSC_Tracker-Handle", 15, 15},
    {"M_OSC_Tracker-HandleShadow", 15, 15},
    {"M_OSC_Tracker-LookAheadHandle", 11, 11},
    {"M_OSC_Tracker-LookAheadHandleShadow", 11, 11},
    {"M_OSC_Tracker-BadPoint", 11, 11},
    {"M_OSC_Tracker-GoodPointCurrent", 9, 9},
    {"M_OSC_Tracker-Failed", 32, 32},
    {"M_OSC_Tracker-ZoomWindowCenter", 9, 9},
    {"M_OSC_Tracker-ZoomWindowCenterShadow", 9, 9},
};

const QVClassicTrackerOSC::Asset& trackerAsset(int i) { return kAssets[i]; }
// Indices into kAssets, in the same order as its rows. A row added or moved there needs the same
// change here, or marks are drawn with another image's size.
enum {
    kHandle,
    kHandleShadow,
    kLookAhead,
    kLookAheadShadow,
    kBadPoint,
    kGoodPoint,
    kFailed,
    kHint,
    kHintShadow
};

// The colours of the controls, from the interface's colour table: the
// default colour of a selected track and the sweep's grid and outline.
void setInterfaceColour(Rasterine::GL& gl, const ui::Color& c)
{
    gl.color4f(float(c.red), float(c.green), float(c.blue), float(c.alpha));
}

// A linear search by pointer; it does not look into the track, so it can be asked about a pointer
// that may no longer be in the tracker.
bool listHolds(const std::vector<QVTrack*>& list, QVTrack* t)
{
    return std::find(list.begin(), list.end(), t) != list.end();
}

void removeTrackFrom(std::vector<QVTrack*>& list, QVTrack* t)
{
    list.erase(std::remove(list.begin(), list.end(), t), list.end());
}

// Tests bit 0x2 of the folder's flags. A track without a folder counts as shown. This is separate
// from isTrackEnabled(), and the drawing passes skip a track that fails either test.
bool trackIsHidden(QVTrack* track)
{
    return track->getFolder() && (track->getFolder()->getFlags() & 0x2) != 0;
}

// The fallback is used when the lookup gives an empty text or the key itself. The result is used
// as a printf format, so a localized text needs the same conversions in the same order as the
// fallback.
std::string localizedFormat(const char* key, const char* fallback)
{
    const KWString s = QVLocalizedString(KWString(key));
    const std::string text = s.toUTF8();
    return text.empty() || text == key ? std::string(fallback) : text;
}

} // namespace

// A name that is not in the table gives the first entry, so the reference returned is valid for
// whatever name is passed.
const QVClassicTrackerOSC::Asset& QVClassicTrackerOSC::assetNamed(const std::string& name)
{
    for (const Asset& a : kAssets)
        if (name == a.name)
            return a;
    return kAssets[0];
}

// Takes over the tracks that the tracker already has selected, in track order, so the earliest of
// them becomes the leading one. The menu commands capture `this`, which ties _menuTarget's use to
// the life of the control.
QVClassicTrackerOSC::QVClassicTrackerOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                                         QVChannelBase* channel)
    : QVTrackerOSCAPI(host, view, object, channel)
{
    if (QVClassicTracker* tracker = getClassicTracker())
        for (QVTrack* track : tracker->getTracks())
            if (tracker->isTrackSelected(track))
                _selection.push_back(track);
    // The context menu's items go to this control, not along the window's
    // responder chain, which knows nothing of its tracks.
    for (const char* command : {"menuHideTrack:", "menuHideOtherTrack:", "menuShowAllTracks:"})
        _menuTarget.addCommand(command, [this, name = std::string(command)](void*) { performMenuCommand(name); });
}

// If the control goes away in the middle of a centre drag, mouseUp() does not come to undo the
// cursor pushed in mouseDown(), so it is popped here to keep the cursor stack even.
QVClassicTrackerOSC::~QVClassicTrackerOSC()
{
    endRovingTip();
    if (_isDraggingCenter)
        if (ui::Application* app = ui::Application::shared())
            app->popCursor();
}

bool QVClassicTrackerOSC::showsToolInfo() const
{
    auto* viewer = dynamic_cast<QVGLViewer*>(_viewDelegate);
    return viewer && viewer->showToolInfo();
}

// The tip is shared between controls, so being up is not enough: it also has to belong to this one
// before it is updated.
bool QVClassicTrackerOSC::hasRovingTip() const
{
    return QVHUDRovingTip::isTipUp() && QVHUDRovingTip::owner() == this;
}

void QVClassicTrackerOSC::endRovingTip() { QVHUDRovingTip::endTip(this); }

double QVClassicTrackerOSC::patternHeight(QVTrack* track) const
{
    QVClassicTracker* tracker = getClassicTracker();
    return tracker && track ? tracker->getTrackPatternRect(track, now()).height : 0.0;
}

// Made on the first call that finds a classic tracker and kept from then on. The control keeps
// ownership; callers get a plain pointer, or null if none has been made yet.
QVTrackerMotionPathOnscreenControl* QVClassicTrackerOSC::motionPathOSC()
{
    if (!_motionPathOSC && getClassicTracker())
        _motionPathOSC = std::make_unique<QVTrackerMotionPathOnscreenControl>(_delegate, _viewDelegate, _objDelegate,
                                                                              nullptr);
    return _motionPathOSC.get();
}

// Does not create the path control: until motionPathOSC() has made one, the answer is null.
HKOnScreenControl* QVClassicTrackerOSC::getAssociatedOSC()
{
    return _motionPathOSC ? _motionPathOSC->getAssociatedOSC() : nullptr;
}

QVTracker* QVClassicTrackerOSC::getTracker() const { return getClassicTracker(); }

// The kind of behaviour decides where the tracker is found. A tracker behaviour gives one only
// while its method channel reads 1 at time zero, and otherwise null without trying the later
// cases. As the answer can change with that setting, callers fetch it anew and test it.
QVClassicTracker* QVClassicTrackerOSC::getClassicTracker() const
{
    QVBehavior* behavior = getBehavior();
    if (auto* tb = dynamic_cast<QVTrackerBehavior*>(behavior)) {
        if (tb->getMethodChannel() && tb->getMethodChannel()->getValueAsInt(kCMTimeZero) == 1)
            return tb->getTracewiseTracker();
        return nullptr;
    }
    if (auto* mmp = dynamic_cast<QVMatchMovePositionBehavior*>(behavior))
        return mmp->getOwnTracker();
    if (auto* points = dynamic_cast<QVShapeTrackPointsBehavior*>(behavior))
        return points->getOwnTracker();
    return nullptr;
}

bool QVClassicTrackerOSC::canRemoveTracks() const
{
    QVTrackerBehavior* tb = getTrackerBehavior();
    return tb && tb->canRemoveTracks();
}

// Drops tracks that have left the tracker or were deselected elsewhere. Membership is tested
// first, so a pointer to a removed track is not handed to isTrackSelected(). The order of the rest
// is kept, and with it the leading track.
void QVClassicTrackerOSC::refreshSelection()
{
    QVClassicTracker* tracker = getClassicTracker();
    if (!tracker) {
        _selection.clear();
        return;
    }
    const std::vector<QVTrack*>& tracks = tracker->getTracks();
    _selection.erase(std::remove_if(_selection.begin(), _selection.end(),
                                    [&](QVTrack* t) { return !listHolds(tracks, t) || !tracker->isTrackSelected(t); }),
                     _selection.end());
}

CMTime QVClassicTrackerOSC::now() const { return _delegate ? _delegate->getTime() : kCMTimeZero; }

// Without a view, a thirtieth of a second stands in for the frame length.
CMTime QVClassicTrackerOSC::frameDuration() const
{
    return _viewDelegate ? _viewDelegate->getFrameDuration() : CMTimeMake(1, 30);
}

bool QVClassicTrackerOSC::isPlaying() const
{
    auto* viewer = dynamic_cast<QVGLViewer*>(_viewDelegate);
    return viewer && viewer->isPlaying();
}

// The right-hand factor acts first: a point goes from the source's space to the world, then to
// view pixels. drawOSC(), drawHints() and drawZoomedBox() use this same matrix, so their marks
// line up.
KWMatrix44Tmpl<double> QVClassicTrackerOSC::drawingMatrix(QVRenderState* state,
                                                          const KWMatrix44Tmpl<double>& worldToView) const
{
    KWMatrix44Tmpl<double> local;
    if (state)
        getTransformMatrix(local, *state);
    return worldToView * local;
}

bool QVClassicTrackerOSC::projectToSource(double fx, double fy, double& x, double& y) const
{
    // The source's plane z = 0 maps to film coordinates by a plane
    // projective map (columns x, y and w of world-to-film · local-to-world);
    // its inverse takes the film point back onto the plane.
    KWMatrix44Tmpl<double> local;
    if (QVRenderState* state = renderState())
        getTransformMatrix(local, *state);
    KWMatrix44Tmpl<double> toFilm;
    if (_viewDelegate)
        _viewDelegate->getWorldToFilm(toFilm);
    // On success x and y are in the source's own space, the one track positions are kept in. On
    // false the caller in mouseDragged() leaves the tracks alone.
    return fromPlane(toFilm * local, fx, fy, x, y);
}

// Selected tracks share one interface colour, the others show their own. `ownAlpha` takes the
// alpha stored with that colour and ignores `alpha`. For an unselected track the tracker is used
// without a test, so call this only where one has been found.
void QVClassicTrackerOSC::setTrackColour(Rasterine::GL& gl, QVTrack* track, float alpha, bool ownAlpha)
{
    if (listHolds(_selection, track)) {
        const ui::Color c = ContextSpecificAdditions::qvClassicTrackerDefaultColor();
        gl.color4f(float(c.red), float(c.green), float(c.blue), ownAlpha ? float(c.alpha) : alpha);
        return;
    }
    const KWColor c = getClassicTracker()->getTrackColor(track);
    gl.color4f(c.getRed(), c.getGreen(), c.getBlue(), ownAlpha ? c.getAlpha() : alpha);
}

void QVClassicTrackerOSC::drawAsset(Rasterine::GL& gl, const Asset& image, double x, double y, int mode, QVTrack* track)
{
    // The record is kept for painted marks only; a pick pass leaves _drawn as the last painting
    // made it. The point (x, y) is the quad's corner, not its centre, so callers subtract half the
    // size.
    if (mode == 0)
        _drawn.push_back(Drawn{image.name, x, y, track});
    gl.begin(kQuads);
    gl.vertex2d(x, y);
    gl.vertex2d(x + image.width, y);
    gl.vertex2d(x + image.width, y + image.height);
    gl.vertex2d(x, y + image.height);
    gl.end();
}

void QVClassicTrackerOSC::drawAssetWithShadow(Rasterine::GL& gl, const Asset& image, const Asset& shadow, double x,
                                              double y, int mode, QVTrack* track)
{
    // Centres the image on the point and rounds down to whole pixels. A 15 pixel wide image at x =
    // 100 starts at floor(92.5) = 92, and its shadow, one pixel to the right, at 93.
    const double px = std::floor(x - image.width / 2.0), py = std::floor(y - image.height / 2.0);
    if (mode == 0) {
        // Drawing the shadow changes the current colour, so it is read first and put back for the
        // image. The shadow takes half of its alpha. The pushed attributes confine the blending to
        // these two quads.
        gl.pushAttrib(kColorBufferBit | kCurrentBit);
        float colour[4] = {1, 1, 1, 1};
        gl.getFloatv(kCurrentColor, colour); // the current colour, for the image over its shadow
        gl.enable(kBlend);
        gl.blendFunc(kOne, kOneMinusSrcAlpha);
        gl.color4f(0.0f, 0.0f, 0.0f, 0.5f * colour[3]);
        drawAsset(gl, shadow, px + 1.0, py - 1.0, mode, track);
        gl.color4f(colour[0], colour[1], colour[2], colour[3]);
        drawAsset(gl, image, px, py, mode, track);
        gl.popAttrib();
    } else {
        // While picking, colour and blending have no effect on the hits, so just the two shapes
        // are issued.
        drawAsset(gl, shadow, px + 1.0, py - 1.0, mode, track);
        drawAsset(gl, image, px, py, mode, track);
    }
}

void QVClassicTrackerOSC::draw()
{
    // Emptied at the start so that _drawn describes this pass alone.
    _drawn.clear();
    Rasterine::GL gl;
    gl.pushAttrib(kEnableBit | kLineBit | kCurrentBit | kColorBufferBit);
    plainDrawingState(gl);
    float width = 1.0f;
    gl.getFloatv(kLineWidth, &width);
    gl.lineWidth(std::max(1.0f, width) * HKGetBackingScaleFactor());
    // The paths first, under the tracks, in film space.
    if (QVTrackerMotionPathOnscreenControl* paths = getClassicTracker() ? motionPathOSC() : nullptr)
        paths->draw();
    QVRenderState* state = renderState();
    const KWMatrix44Tmpl<double> v = worldToView();
    const int w = _viewDelegate ? _viewDelegate->drawingPixelWidth() : 0;
    const int h = _viewDelegate ? _viewDelegate->drawingPixelHeight() : 0;
    // Everything inside the lambda is placed in view pixels. The order sets what covers what:
    // magnifier box first, then hints, then tracks, and the sweep rectangle on top.
    inViewPixels(gl, w, h, [&] {
        if (_magnify)
            drawZoomedBox(state, v);
        if (_displayHints)
            drawHints(state, v);
        drawOSC(state, v, 0);
        drawSelectionRect();
    });
    gl.popAttrib();
}

// Painting and picking run through the same code so that a handle is grabbed where it is seen. In
// mode 1 the badge and the arrow's line are left out, since neither is something to grab.
void QVClassicTrackerOSC::drawOSC(QVRenderState* state, const KWMatrix44Tmpl<double>& worldToView, int mode)
{
    QVClassicTracker* tracker = getClassicTracker();
    if (!tracker)
        return;
    // Done before the colours are chosen, as setTrackColour() decides by _selection.
    refreshSelection();
    std::lock_guard<KWMutex> lock(tracker->getMutex());
    const CMTime t = state ? state->getTime() : now();
    const KWMatrix44Tmpl<double> m = drawingMatrix(state, worldToView);
    // The track curves are asked for keypoints in time measured from the tracker's root offset. At
    // t = 5 s with an offset of 2 s, the keypoint looked for is at 3 s.
    const CMTime local = CMTimeSubtract(t, tracker->getRootOffset());
    const double handle = getTrackerHandleSize();
    Rasterine::GL gl;
    gl.matrixMode(kModelview);

    for (QVTrack* track : tracker->getTracks()) {
        if (trackIsHidden(track) || !tracker->isTrackEnabled(track))
            continue;
        setTrackColour(gl, track, 1.0f, true);
        const KWRect<double> r = tracker->getTrackPatternRect(track, t);
        const KWVector2<double> dv = tracker->getTrackMotionVector(track, t);
        const double cx = r.x + r.width / 2.0, cy = r.y + r.height / 2.0;
        gl.pushMatrix();
        gl.loadIdentity();
        // loadName() replaces the top name with the track's, and the pushName() calls below put
        // the part above it, so a hit reads as track, then part. Each push needs its pop, or the
        // next track's name would replace a part.
        gl.loadName(createGLNameForObject(track));
        QVChannelPosition3D* result = tracker->getTrackResultChan(track);
        // The result mark appears only on times where tracking left a keypoint, not on values
        // interpolated between two of them.
        if (result && result->getX().hasKeypointAt(local)) {
            gl.pushAttrib(kColorBufferBit | kCurrentBit);
            gl.enable(kBlend);
            gl.blendFunc(kOne, kOneMinusSrcAlpha);
            gl.color4f(1, 1, 1, 1);
            gl.pushName(kPartResult);
            const KWVector2<double> rp =
                through(m, result->getX().getValueAsDouble(t), result->getY().getValueAsDouble(t));
            const Asset& good = trackerAsset(kGoodPoint);
            drawAsset(gl, good, std::floor(rp.x - good.width / 2.0), std::floor(rp.y - good.height / 2.0), mode,
                      track);
            gl.popName();
            gl.popAttrib();
        }
        gl.pushName(kPartCenter);
        setTrackColour(gl, track, 1.0f, false);
        const KWVector2<double> p = through(m, cx, cy);
        // During a centre drag a thin cross, four pixels to each side, replaces the handle so that
        // the image beneath stays visible.
        if (_isDraggingCenter) {
            gl.begin(kLines);
            gl.vertex2d(p.x - 4, p.y);
            gl.vertex2d(p.x + 4, p.y);
            gl.vertex2d(p.x, p.y - 4);
            gl.vertex2d(p.x, p.y + 4);
            gl.end();
        } else {
            drawAssetWithShadow(gl, trackerAsset(kHandle), trackerAsset(kHandleShadow), p.x, p.y, mode, track);
        }
        gl.popName();
        const KWVector2<double> q = through(m, cx + dv.x, cy + dv.y);
        const double d = std::hypot(q.x - p.x, q.y - p.y);
        // Alpha drops to 0 while the look-ahead point lies within the centre handle's reach. For a
        // handle size of 15 the limit is 17: a distance of 16 gives 0, one of 17 gives 1.
        setTrackColour(gl, track, d < handle + 2.0 ? 0.0f : 1.0f, false);
        if (_shouldDrawArrow) {
            if (mode == 0) {
                gl.enable(kBlend);
                gl.begin(kLines);
                gl.vertex2d(p.x, p.y);
                gl.vertex2d(q.x, q.y);
                gl.end();
            }
            // A zero motion vector puts both points in the same place; no look-ahead handle is
            // issued then, so it cannot take the pick from the centre.
            if (d >= 1e-7) {
                gl.pushName(kPartLookAhead);
                drawAssetWithShadow(gl, trackerAsset(kLookAhead), trackerAsset(kLookAheadShadow), q.x, q.y, mode, track);
                gl.popName();
            }
        }
        gl.popMatrix();
    }

    const bool playing = isPlaying();
    // Shown on a still frame for which the tracker reports no success. It has no pick name of its
    // own and is skipped while picking.
    if (mode == 0 && !playing && !tracker->timeSucceeded(t)) {
        gl.pushMatrix();
        gl.loadIdentity();
        const double w = _delegate ? _delegate->getSceneWidth() : 0.0;
        const double h = _delegate ? _delegate->getSceneHeight() : 0.0;
        KWMatrix44Tmpl<double> filmToView;
        if (_viewDelegate)
            _viewDelegate->getFilmToView(filmToView);
        // Film space has its origin in the middle of the scene: 1920 by 1080 gives the corner
        // (960, -540). The badge is moved left by its own width below, so it ends at that corner.
        const KWVector2<double> corner = through(filmToView, w / 2.0, -h / 2.0);
        gl.color4f(1, 1, 1, 1);
        const Asset& badge = trackerAsset(kFailed);
        drawAsset(gl, badge, corner.x - badge.width, corner.y, mode, nullptr);
        gl.popMatrix();
    }
    // A second loop, so that the fail marks lie above the handles of all tracks. It also runs
    // while picking, which lets mouseDown() find kPartFailPoint. Tracks in state 0 or without a
    // stored fail point are skipped.
    if (!playing) {
        for (QVTrack* track : tracker->getTracks()) {
            if (trackIsHidden(track) || !tracker->isTrackEnabled(track) || tracker->getTrackState(track) == 0)
                continue;
            CMTime ft;
            double fx = 0.0, fy = 0.0;
            if (!tracker->getTrackFailPoint(track, &ft, &fx, &fy))
                continue;
            gl.pushMatrix();
            gl.loadIdentity();
            gl.loadName(createGLNameForObject(track));
            gl.pushName(kPartFailPoint);
            const KWVector2<double> f = through(m, fx, fy);
            const Asset& bad = trackerAsset(kBadPoint);
            drawAsset(gl, bad, std::floor(f.x - bad.width / 2.0), std::floor(f.y - bad.height / 2.0), mode, track);
            gl.popName();
            gl.popMatrix();
        }
    }
}

void QVClassicTrackerOSC::drawHints(QVRenderState* state, const KWMatrix44Tmpl<double>& worldToView)
{
    QVClassicTracker* tracker = getClassicTracker();
    if (!tracker)
        return;
    const CMTime t = state ? state->getTime() : now();
    const KWMatrix44Tmpl<double> m = drawingMatrix(state, worldToView);
    Rasterine::GL gl;
    if (!_selection.empty())
        setTrackColour(gl, _selection.front(), 1.0f, true);
    // The hint list may be replaced from a menu command: read it under the
    // tracker's lock, as the track pass does.
    std::vector<QVTrackPoint> hints;
    // Default-made and filled below only if a track is selected; the later uses test the selection
    // too.
    KWRect<double> r;
    {
        std::lock_guard<KWMutex> lock(tracker->getMutex());
        hints = tracker->getTrackerHints(t);
        if (!_selection.empty())
            r = tracker->getTrackPatternRect(_selection.front(), t);
    }
    KWVector2<double> b;
    double hw = 0.0, hh = 0.0;
    if (_magnify && !_selection.empty()) {
        b = through(m, r.x + r.width / 2.0 + _magnifyPosX, r.y + r.height / 2.0 + _magnifyPosY);
        hw = r.width * _magnifyVal / 2.0;
        hh = r.height * _magnifyVal / 2.0;
    }
    gl.pushMatrix();
    gl.loadIdentity();
    for (const QVTrackPoint& hint : hints) {
        KWVector2<double> h = through(m, hint.position.x, hint.position.y);
        // A hint under the magnifier box moves away from the box's centre by the magnification.
        // With centre 100, half width 40 and factor 4, a hint at 105 is drawn at 120; one at 112
        // would land on 148, outside the box, and is left out.
        if (_magnify && !_selection.empty() && std::fabs(h.x - b.x) < hw && std::fabs(h.y - b.y) < hh) {
            h = KWVector2<double>(b.x + _magnifyVal * (h.x - b.x), b.y + _magnifyVal * (h.y - b.y));
            if (!(std::fabs(h.x - b.x) < hw && std::fabs(h.y - b.y) < hh))
                continue;
        }
        drawAssetWithShadow(gl, trackerAsset(kHint), trackerAsset(kHintShadow), h.x, h.y, 0, nullptr);
    }
    gl.popMatrix();
}

void QVClassicTrackerOSC::drawZoomedBox(QVRenderState* state, const KWMatrix44Tmpl<double>& worldToView)
{
    QVClassicTracker* tracker = getClassicTracker();
    if (!tracker || _selection.empty())
        return;
    // The box belongs to the leading track, at the time and offset that willMagnify() or modify()
    // last stored, which for a look-ahead drag is not the current time.
    QVTrack* track = _selection.front();
    const std::shared_ptr<KWBitmap> bitmap =
        tracker->getTrackPatternBitmap(track, _magnifyTime, _magnifyPosX, _magnifyPosY);
    const KWRect<double> r = tracker->getTrackPatternRect(track, _magnifyTime);
    if (!bitmap)
        return;
    const KWMatrix44Tmpl<double> m = drawingMatrix(state, worldToView);
    // The box is centred on the pattern's centre plus the stored offset, and its half sides are
    // scaled by the factor: a pattern 20 wide at factor 4 gives a half width of 40. The corners
    // are listed around the box, as the line loop needs.
    const double bx = r.x + r.width / 2.0 + _magnifyPosX, by = r.y + r.height / 2.0 + _magnifyPosY;
    const double hw = r.width * _magnifyVal / 2.0, hh = r.height * _magnifyVal / 2.0;
    const KWVector2<double> c[4] = {through(m, bx - hw, by + hh), through(m, bx + hw, by + hh),
                                    through(m, bx + hw, by - hh), through(m, bx - hw, by - hh)};
    // The magnified pattern is drawn by the canvas's texture path when a
    // context is current; its outline marks the box in the track's colour.
    Rasterine::GL gl;
    gl.pushMatrix();
    gl.loadIdentity();
    gl.enable(kBlend);
    setTrackColour(gl, track, 1.0f, true);
    gl.begin(kLineLoop);
    for (const KWVector2<double>& p : c)
        gl.vertex2d(p.x, p.y);
    gl.end();
    gl.popMatrix();
    _texName = 0;
}

void QVClassicTrackerOSC::drawSelectionRect()
{
    if (!_selecting)
        return;
    // The four values are x, y, width and height in view pixels, as mouseDragged() stores them:
    // corner and size, not two corners.
    const double x = _selectionViewVolume[0], y = _selectionViewVolume[1];
    const double w = _selectionViewVolume[2], h = _selectionViewVolume[3];
    Rasterine::GL gl;
    gl.enable(kBlend);
    setInterfaceColour(gl, ContextSpecificAdditions::qvClassicTrackerSelectionGridColor());
    gl.begin(kQuads);
    gl.vertex2d(x, y);
    gl.vertex2d(x + w, y);
    gl.vertex2d(x + w, y + h);
    gl.vertex2d(x, y + h);
    gl.end();
    setInterfaceColour(gl, ContextSpecificAdditions::qvClassicTrackerSelectionCurveColor());
    gl.begin(kLineLoop);
    gl.vertex2d(x, y);
    gl.vertex2d(x + w, y);
    gl.vertex2d(x + w, y + h);
    gl.vertex2d(x, y + h);
    gl.end();
    gl.disable(kBlend);
}

// --- Editing --------------------------------------------------------------------------------

std::int32_t QVClassicTrackerOSC::hitCheck(const ui::Event& e)
{
    // Tries three things in turn and stops at the first hit: the handles through the base class,
    // the motion paths, then the object a Match Move moves. It leaves its answer in _activePart
    // and _currentSelection, and the caller has to empty the latter before the next event.
    _modifiers = e.modifierFlags;
    const std::int32_t hits = QVTrackerOSCAPI::hitCheck(e);
    if (_activePart != 0)
        return hits;
    // Nothing of the tracks: a track's path.
    QVClassicTracker* tracker = getClassicTracker();
    QVTrackerMotionPathOnscreenControl* paths = tracker ? motionPathOSC() : nullptr;
    const std::int32_t path = paths ? paths->hitCheck(e) : -1;
    // The path control answers with an index that is used as the track's index; -1 stands for no
    // path, and the upper bound keeps getTrack() within the list.
    if (path >= 0 && path < tracker->getNumberOfTracks()) {
        _currentSelection.push_back(tracker->getTrack(path));
        _activePart = kPartPath;
        return 1;
    }
    // Nor a path: the object a Match Move moves, under the pointer.
    QVElement* element = movedObject();
    QVRenderState* state = renderState();
    if (element && state && _delegate) {
        const KWVector2<float> film = _delegate->filmCoords2DForEvent(&e);
        auto* viewer = dynamic_cast<QVGLViewer*>(_viewDelegate);
        KWVector3<double> at(0.0, 0.0, 0.0);
        // Here no track is added to _currentSelection, so mouseDown() treats the press as one
        // outside the tracks and, without Shift, clears the selection. That is what lets
        // mouseDragged() reach its branch for the moved object.
        if (element->hitCheck(film, *state, viewer ? viewer->getCamera() : nullptr, at, 0)) {
            _activePart = kPartMovedObject;
            return 1;
        }
    }
    return hits;
}

QVElement* QVClassicTrackerOSC::movedObject() const
{
    auto* matchMove = dynamic_cast<QVMatchMoveBehavior*>(getBehavior());
    return matchMove ? dynamic_cast<QVElement*>(matchMove->getSceneNode()) : nullptr;
}

// Puts the track at the front, where drags, tip and magnifier look. If it was selected, the others
// stay: [A, B, C] with B becomes [B, A, C]. If it was not, it replaces them: [A, B] with D becomes
// [D]. The tracker's own flags are changed in step.
void QVClassicTrackerOSC::makeFirstTrack(QVTrack* track)
{
    QVClassicTracker* tracker = getClassicTracker();
    if (!listHolds(_selection, track)) {
        tracker->selectAllTracks(false);
        _selection.clear();
    } else {
        removeTrackFrom(_selection, track);
    }
    tracker->selectTrack(track, true);
    _selection.insert(_selection.begin(), track);
}

// Opens one undo step for the channel changes that follow. Each call needs a later endCapture(); a
// drag notes the open capture in _isModifyingTracker.
void QVClassicTrackerOSC::beginCapture(const char* undoName)
{
    if (_delegate)
        _delegate->startCaptureModifiedChannels(QVLocalizedString(KWString(undoName)));
}

void QVClassicTrackerOSC::endCapture()
{
    if (_delegate)
        _delegate->endCaptureModifiedChannels();
}

void QVClassicTrackerOSC::mouseMoved(const ui::Event& e)
{
    if (!getClassicTracker())
        return;
    // Run for its effect on _activePart and _currentSelection, which is emptied again at the end
    // so that hits do not pile up from one move to the next.
    hitCheck(e);
    QVTrack* hit = _currentSelection.empty() ? nullptr : _currentSelection.front();
    if (_activePart == kPartCenter) {
        // Over a track's centre the tip names the track and where it is.
        if (!hasRovingTip() && showsToolInfo())
            QVHUDRovingTip::startTip(kTipPlacement, int(patternHeight(hit) / 2.0), this);
        if (showsToolInfo() && hasRovingTip())
            QVHUDRovingTip::updateTip(tipForTracker(hit, e));
    } else {
        endRovingTip();
    }
    _currentSelection.clear();
}

// The order matters: the hit decides the selection, the selection decides the leading track, and
// that track decides what is dragged, magnified and named in the tip. No undo capture is opened
// here, so a plain click leaves no position step behind.
void QVClassicTrackerOSC::mouseDown(const ui::Event& e)
{
    QVClassicTracker* tracker = getClassicTracker();
    if (!tracker)
        return;
    const std::uint32_t flags = e.modifierFlags;
    endRovingTip();
    hitCheck(e);
    if (_delegate) {
        const KWVector2<float> v = _delegate->viewCoords2DForEvent(&e);
        const KWVector2<float> f = _delegate->filmCoords2DForEvent(&e);
        // The sweep is measured from a fixed start in view pixels, while drags work from the last
        // point in film space, so the two are kept apart.
        _mouseOrigin[0] = v.x;
        _mouseOrigin[1] = v.y;
        _lastMouse[0] = f.x;
        _lastMouse[1] = f.y;
    }
    QVTrack* hit = _currentSelection.empty() ? nullptr : _currentSelection.front();
    if (_activePart == 0 || !hit) {
        // Shift on empty ground starts a sweep and keeps the selection; without it the press
        // deselects everything.
        if (flags & kShift) {
            _selecting = true;
        } else {
            tracker->selectAllTracks(false);
            _selection.clear();
        }
    } else {
        // Shift toggles the track under the pointer. One that is added goes to the front and so
        // becomes the leading track.
        if (flags & kShift) {
            if (listHolds(_selection, hit)) {
                tracker->selectTrack(hit, false);
                removeTrackFrom(_selection, hit);
            } else {
                tracker->selectTrack(hit, true);
                _selection.insert(_selection.begin(), hit);
            }
        } else {
            makeFirstTrack(hit);
        }
        if (flags & kOption)
            _displayHints = true;
    }
    const CMTime t = now();
    // A Shift-click that took the last track out leaves nothing to move.
    QVTrack* first = _selection.empty() ? nullptr : _selection.front();
    if (first && _activePart == kPartFailPoint) {
        CMTime ft;
        double fx = 0.0, fy = 0.0;
        // Pressing a fail mark sets the track to that point at the time it failed, with no
        // look-ahead. The part then becomes the centre, so the block below goes on with an
        // ordinary centre drag.
        if (tracker->getTrackFailPoint(first, &ft, &fx, &fy)) {
            KWVector2<double> p(fx, fy);
            tracker->setTrackPosition(first, ft, p, false, false);
            tracker->setTrackMotionVector(first, ft, KWVector2<double>(0.0, 0.0));
        }
        _activePart = kPartCenter;
    }
    if (first && _activePart == kPartCenter) {
        const KWVector2<double> v = tracker->getTrackMotionVector(first, t);
        // Command on a centre with a look-ahead clears it for the whole selection. As the vector
        // is then zero, continuing the drag with Command held makes modify() pull out a new one.
        if ((flags & kCommand) && std::hypot(v.x, v.y) >= 1e-7)
            for (QVTrack* track : _selection)
                tracker->setTrackMotionVector(track, t, KWVector2<double>(0.0, 0.0));
        tracker->setTrackFlag(first, 1);
        _isDraggingCenter = true;
        // The pointer hides while the centre follows it.
        if (ui::Application* app = ui::Application::shared())
            app->pushCursor("none");
    }
    if (first && _activePart == kPartResult)
        tracker->resetTrackFlag(first, 1);
    // A press on a path: its keyframes are the path control's to select
    // and move; the track itself does not move.
    _isDraggingPath = _activePart == kPartPath && _motionPathOSC;
    if (_isDraggingPath)
        _motionPathOSC->mouseDown(e);
    if (first && willMagnify(e)) {
        // Settings 1, 2 and 3 give magnifications of 2, 4 and 8; with other values the magnifier
        // stays off.
        const int zoom = tracker->getTrackerAutozoom();
        if (zoom >= 1 && zoom <= 3) {
            _magnify = true;
            _magnifyVal = double(1 << zoom);
        }
    }
    // The tip over a grabbed centre or look-ahead handle, above the
    // magnifier while it shows.
    if (first && (_activePart == kPartCenter || _activePart == kPartLookAhead) && showsToolInfo()) {
        // The tip is raised by half the height of the magnified pattern and 10 more. At factor 4 a
        // pattern 20 high gives 4 * 20 / 2 + 10 = 50.
        if (_magnify)
            QVHUDRovingTip::startTip(kTipPlacement, int(_magnifyVal * patternHeight(first) / 2.0) + 10, this);
        else
            QVHUDRovingTip::startTip(kTipPlacement, this);
        QVHUDRovingTip::updateTip(tipForTracker(first, e));
    }
    if (_delegate)
        _delegate->notifyChangeDone();
    // Tells the first mouseDragged() call to open the undo capture.
    _startDrag = true;
    _isModifyingTracker = false;
    _currentSelection.clear();
}

// Besides answering, this stores the time and offset that the magnifier shows, and modify() calls
// it for that effect alone. With Shift held or nothing selected it answers false and stores
// nothing.
bool QVClassicTrackerOSC::willMagnify(const ui::Event& e)
{
    QVClassicTracker* tracker = getClassicTracker();
    if (!tracker || (e.modifierFlags & kShift) || _selection.empty())
        return false;
    QVTrack* first = _selection.front();
    const CMTime t = now();
    switch (_activePart) {
    case kPartCenter:
        _magnifyTime = t;
        _magnifyPosX = _magnifyPosY = 0.0;
        return true;
    case kPartLookAhead: {
        // Turns the offset into a multiple of the frame length: 0.25 s at 30 frames a second is
        // 7.5 frames. The lower bound on the divisor avoids a division by zero. The result is
        // added or subtracted with the tracking direction.
        const CMTime step = CMTimeMultiplyByFloat64(frameDuration(), CMTimeGetSeconds(tracker->getTrackerAutozoomTimeOffset()) /
                                                                       std::max(1e-9, CMTimeGetSeconds(frameDuration())));
        _magnifyTime = tracker->isForward() ? CMTimeAdd(t, step) : CMTimeSubtract(t, step);
        const KWVector2<double> v = tracker->getTrackMotionVector(first, t);
        _magnifyPosX = v.x;
        _magnifyPosY = v.y;
        return true;
    }
    case kPartResult: {
        _magnifyTime = t;
        QVChannelPosition3D* result = tracker->getTrackResultChan(first);
        const KWRect<double> r = tracker->getTrackPatternRect(first, t);
        // The offset runs from the pattern's centre to the result point, rounded down to whole
        // units: 12.7 becomes 12 and -0.3 becomes -1.
        _magnifyPosX = std::floor(result->getX().getValueAsDouble(t) - (r.x + r.width / 2.0));
        _magnifyPosY = std::floor(result->getY().getValueAsDouble(t) - (r.y + r.height / 2.0));
        return true;
    }
    default: return false;
    }
}

// A drag goes to one of four receivers, tested in this order: the path control, the selected
// tracks, the moved object, or the selection sweep. What mouseDown() stored decides which, so the
// receiver normally stays the same until the button is released.
void QVClassicTrackerOSC::mouseDragged(const ui::Event& e)
{
    QVClassicTracker* tracker = getClassicTracker();
    if (!tracker)
        return;
    const std::uint32_t flags = e.modifierFlags;
    _modifiers = flags;
    KWVector2<float> film(0.0f, 0.0f), view(0.0f, 0.0f);
    if (_delegate) {
        film = _delegate->filmCoords2DForEvent(&e);
        view = _delegate->viewCoords2DForEvent(&e);
    }
    if (_isDraggingPath) {
        _motionPathOSC->mouseDragged(e);
    } else if (!_selection.empty() && !_selecting) {
        // The capture opens with the first movement, and the later events of the drag fall into
        // the same undo step. _isModifyingTracker makes mouseUp() close it.
        if (_startDrag) {
            beginCapture("Undo Tracker Set Position");
            _isModifyingTracker = true;
        }
        // Option is read on each event, so pressing or releasing it during the drag turns the
        // hints, and with them the snapping, on or off.
        _displayHints = (flags & kOption) != 0;
        double x = 0.0, y = 0.0;
        if (projectToSource(film.x, film.y, x, y))
            modify(e, x, y);
        // After the move, so that the tip reads where the track now is.
        if (hasRovingTip())
            QVHUDRovingTip::updateTip(tipForTracker(_selection.front(), e));
    } else if (_activePart == kPartMovedObject && movedObject()) {
        // The moved object follows the pointer on its own plane, in one undo
        // step as the edit tool's moves are.
        QVElement* element = movedObject();
        QVRenderState* state = renderState();
        auto* viewer = dynamic_cast<QVGLViewer*>(_viewDelegate);
        const VxCamera* camera = viewer ? viewer->getCamera() : nullptr;
        // Both the previous and the current pointer are projected onto the object, and the
        // difference is the distance to move. If either projection fails, this event moves
        // nothing.
        double x0 = _lastMouse[0], y0 = _lastMouse[1], z0 = 0.0;
        double x1 = film.x, y1 = film.y, z1 = 0.0;
        if (state && element->projectPointToObject(camera, &x0, &y0, &z0, *state, nullptr) &&
            element->projectPointToObject(camera, &x1, &y1, &z1, *state, nullptr)) {
            if (_startDrag) {
                beginCapture("Undo Edit Tool Move");
                _isModifyingTracker = true;
            }
            element->offsetTranslation(x1 - x0, y1 - y0, z1 - z0, now(), true);
        }
    } else {
        _selecting = true;
        // The smaller coordinates become the corner, so a sweep works in any direction. From (50,
        // 40) to (20, 90) the rectangle is x 20, y 40, width 30, height 50.
        const double x0 = std::min<double>(_mouseOrigin[0], view.x), y0 = std::min<double>(_mouseOrigin[1], view.y);
        _selectionViewVolume[0] = x0;
        _selectionViewVolume[1] = y0;
        _selectionViewVolume[2] = std::fabs(view.x - _mouseOrigin[0]);
        _selectionViewVolume[3] = std::fabs(view.y - _mouseOrigin[1]);
        // One side reaching the minimum is enough, so a long flat sweep counts, while a slight
        // shake of the pointer selects nothing.
        if (_selectionViewVolume[2] >= kMinimumSweep || _selectionViewVolume[3] >= kMinimumSweep) {
            select();
            std::vector<QVTrack*> hits;
            // A track can be hit by several of its parts, such as centre and result, so repeats
            // are dropped. The hits are read from last to first, which also sets the order they
            // enter the selection in.
            for (auto it = _currentSelection.rbegin(); it != _currentSelection.rend(); ++it)
                if (*it && !listHolds(hits, *it))
                    hits.push_back(*it);
            // With Shift or Command the swept tracks are added and stay even if the rectangle
            // shrinks again. Without them the selection is rebuilt on each event and follows the
            // rectangle.
            if (flags & (kShift | kCommand)) {
                for (QVTrack* t : hits)
                    if (!listHolds(_selection, t)) {
                        _selection.push_back(t);
                        tracker->selectTrack(t, true);
                    }
            } else {
                _selection.clear();
                tracker->selectAllTracks(false);
                for (QVTrack* t : hits) {
                    _selection.push_back(t);
                    tracker->selectTrack(t, true);
                }
            }
        }
        _currentSelection.clear();
    }
    // Stored last, because the moved object's branch above still needs the previous point.
    _lastMouse[0] = film.x;
    _lastMouse[1] = film.y;
    if (_delegate)
        _delegate->notifyChangeDelta();
    _startDrag = false;
}

// The leading track sets the distance, and for centres and look-ahead handles the other selected
// tracks move by the same amount, which keeps their arrangement. x and y are in the source's
// space, from projectToSource().
void QVClassicTrackerOSC::modify(const ui::Event& e, double x, double y)
{
    QVClassicTracker* tracker = getClassicTracker();
    if (!tracker || _selection.empty())
        return;
    QVTrack* first = _selection.front();
    const CMTime t = now();
    const KWVector2<double> p = tracker->getTrackPosition(first, t);
    const KWVector2<double> v = tracker->getTrackMotionVector(first, t);
    if (_activePart == kPartLookAhead) {
        // The distance is rounded down to whole units and the vector keeps its fraction: from
        // 10.5, a pointer 2.7 further on gives 12.5.
        const KWVector2<double> d(std::floor(x - (p.x + v.x)), std::floor(y - (p.y + v.y)));
        const KWVector2<double> nv(v.x + d.x, v.y + d.y);
        tracker->setTrackMotionVector(first, t, nv);
        // Keeps the magnifier centred on the handle being dragged.
        _magnifyPosX = nv.x;
        _magnifyPosY = nv.y;
        for (QVTrack* track : _selection)
            if (track != first) {
                const KWVector2<double> o = tracker->getTrackMotionVector(track, t);
                tracker->setTrackMotionVector(track, t, KWVector2<double>(o.x + d.x, o.y + d.y));
            }
    } else if (_activePart == kPartResult) {
        // Moves the result of the leading track alone; the rest of the selection stays where it
        // is.
        KWVector2<double> r(x, y);
        tracker->setTrackResultPosition(first, t, r, false);
        const KWRect<double> rect = tracker->getTrackPatternRect(first, t);
        _magnifyPosX = std::floor(x - (rect.x + rect.width / 2.0));
        _magnifyPosY = std::floor(y - (rect.y + rect.height / 2.0));
    } else if (_activePart == kPartCenter || _activePart == kPartFailPoint) {
        // Command on a centre without a look-ahead changes the drag into one of the look-ahead
        // handle. This event just switches the part and the magnifier's time and offset; the next
        // one moves the handle.
        if ((e.modifierFlags & kCommand) && std::hypot(v.x, v.y) < 1e-7) {
            _activePart = kPartLookAhead;
            _shouldDrawArrow = true;
            willMagnify(e);
            return;
        }
        // Holding Command turns snapping off. Snapping changes x and y before the distance is
        // taken, so the other selected tracks move by the snapped distance as well.
        if (!(e.modifierFlags & kCommand))
            snapToHints(renderState(), x, y);
        const KWVector2<double> d(std::floor(x - p.x), std::floor(y - p.y));
        KWVector2<double> np(p.x + d.x, p.y + d.y);
        tracker->setTrackPosition(first, t, np, false, false);
        for (QVTrack* track : _selection)
            if (track != first) {
                const KWVector2<double> o = tracker->getTrackPosition(track, t);
                KWVector2<double> moved(o.x + d.x, o.y + d.y);
                tracker->setTrackPosition(track, t, moved, false, false);
            }
    }
}

// Works only while the hints are shown. Distances are measured from the point passed in, not from
// a hint already chosen, and if several lie within kSnapDistance the last in the list is taken,
// not the nearest. With none in reach x and y stay as they are.
void QVClassicTrackerOSC::snapToHints(QVRenderState* state, double& x, double& y)
{
    QVClassicTracker* tracker = getClassicTracker();
    if (!_displayHints || !tracker)
        return;
    const CMTime t = state ? state->getTime() : now();
    // A menu command may set the tracks up from the hints (and replace the
    // list) while the drag goes on: read it under the tracker's lock.
    std::vector<QVTrackPoint> hints;
    {
        std::lock_guard<KWMutex> lock(tracker->getMutex());
        hints = tracker->getTrackerHints(t);
    }
    double cx = x, cy = y;
    for (const QVTrackPoint& h : hints)
        if (std::hypot(h.position.x - x, h.position.y - y) < kSnapDistance) {
            cx = h.position.x;
            cy = h.position.y;
        }
    x = cx;
    y = cy;
}

void QVClassicTrackerOSC::select()
{
    // Held until the function ends, so that it lives through the whole pick pass and the reading
    // of the hits.
    const std::unique_ptr<HKCPUPickRecorder> recorder = beginPick();
    Rasterine::GL gl;
    // GL wants the selection buffer set before select mode is entered. The name pushed next gives
    // drawOSC() an entry for loadName() to replace, as that call is an error on an empty stack.
    gl.selectBuffer(kBufferSize, _buffer);
    gl.renderMode(kSelect);
    gl.initNames();
    gl.pushName(0);
    gl.matrixMode(kProjection);
    gl.pushMatrix();
    gl.loadIdentity();
    // The projection covers just the swept rectangle, so whatever drawOSC() places inside it
    // counts as a hit. Drawing needs the modelview matrix current again, and the pushed projection
    // is put back afterwards.
    gl.ortho(_selectionViewVolume[0], _selectionViewVolume[0] + _selectionViewVolume[2], _selectionViewVolume[1],
             _selectionViewVolume[1] + _selectionViewVolume[3], -1.0, 1.0);
    gl.matrixMode(kModelview);
    drawOSC(renderState(), worldToView(), 1);
    gl.matrixMode(kProjection);
    gl.popMatrix();
    gl.matrixMode(kModelview);
    // Going back to render mode returns the number of hits, or a negative number if the buffer
    // overflowed; an overflow is taken as no hits.
    _numHits = std::max(0, gl.renderMode(kRender));
    processHits();
}

// Ends whichever drag was running and puts its state back. Each closing step depends on the flag
// of its opening step: the cursor is popped only after a centre drag, and the capture is closed
// only if a movement opened it.
void QVClassicTrackerOSC::mouseUp(const ui::Event& e)
{
    if (_isDraggingPath && _motionPathOSC)
        _motionPathOSC->mouseUp(e);
    _isDraggingPath = false;
    _numHits = 0;
    _magnify = false;
    _magnifyVal = 1.0;
    if (_isDraggingCenter)
        if (ui::Application* app = ui::Application::shared())
            app->popCursor();
    _isDraggingCenter = false;
    if (_isModifyingTracker)
        endCapture();
    for (double& v : _selectionViewVolume)
        v = 0.0;
    _currentSelection.clear();
    _selecting = false;
    _isModifyingTracker = false;
    _displayHints = false;
    _shouldDrawArrow = false;
    endRovingTip();
    if (_delegate)
        _delegate->notifyChangeDone();
}

// The text depends on _activePart, so a hit check or a press has to come first. Parts other than
// the centre and the look-ahead handle give an empty text, as does a missing track. Longer texts
// are cut to fit the buffer.
std::string QVClassicTrackerOSC::tipForTracker(QVTrack* track, const ui::Event&)
{
    QVClassicTracker* tracker = getClassicTracker();
    if (!tracker || !track)
        return {};
    const CMTime t = now();
    char text[256];
    if (_activePart == kPartLookAhead) {
        std::snprintf(text, sizeof text, localizedFormat("Tracker On Screen Control Frame Offset", "%s: %.2f s").c_str(),
                      tracker->getTrackName(track).toUTF8().c_str(),
                      CMTimeGetSeconds(tracker->getTrackerAutozoomTimeOffset()));
        return text;
    }
    if (_activePart == kPartCenter) {
        const double fd = CMTimeGetSeconds(frameDuration());
        const double start = track->startTime() ? track->startTime()->getValueAsDouble(kCMTimeZero) : 0.0;
        // Rounds the track's start to the nearest frame and counts from 1: 2 s at 30 frames a
        // second is frame 60 from zero, shown as 61. The small addition keeps a value just below a
        // half from rounding down, and a zero frame length is replaced by 1.
        const int frameNumber = int(std::floor(start / (fd > 0 ? fd : 1.0) + 0.5 + 1e-7)) + 1;
        const KWRect<double> r = tracker->getTrackPatternRect(track, t);
        std::snprintf(text, sizeof text, localizedFormat("Tracker On Screen Control Position", "%s (%d): %.1f, %.1f").c_str(),
                      tracker->getTrackName(track).toUTF8().c_str(), frameNumber, r.x + r.width / 2.0,
                      r.y + r.height / 2.0);
        return text;
    }
    return {};
}

bool QVClassicTrackerOSC::keyDownOSC(const ui::Event& e)
{
    QVClassicTracker* tracker = getClassicTracker();
    if (!tracker || e.characters.empty())
        return false;
    const unsigned char c = static_cast<unsigned char>(e.characters[0]);
    // Escape stops the tracking under way.
    if (c == 27) {
        tracker->stop();
        if (_delegate) {
            _delegate->notifyInspectorContentsChanged();
            _delegate->notifyChangeDone();
        }
        return true;
    }
    // Delete removes what tracking stored at the current time for the selected tracks, then steps
    // one frame against the tracking direction. Pressed repeatedly, it walks back over a bad
    // stretch.
    if (c == 127) {
        const CMTime t = now();
        const CMTime local = CMTimeSubtract(t, tracker->getRootOffset());
        const bool forward = tracker->isForward();
        bool another = false;
        for (QVTrack* track : tracker->getSelectedTracks()) {
            QVChannelPosition3D* result = tracker->getTrackResultChan(track);
            if (!result)
                continue;
            result->getX().getCurve()->removeValue(local);
            result->getY().getCurve()->removeValue(local);
            if (QVChannelDouble* score = tracker->getTrackResultScoreChan(track))
                score->getCurve()->removeValue(local);
            CMTime k = local;
            // Looks for a keypoint on the side that tracking came from. After forward tracking to
            // frame 10, the one at 10 goes and the view steps to 9, provided an earlier keypoint
            // is left on some selected track.
            if (forward ? result->getX().getCurve()->previousKeypoint(k) : result->getX().getCurve()->nextKeypoint(k))
                another = true;
        }
        if (another && _viewDelegate)
            _viewDelegate->jogFrameBy(forward ? -1 : 1);
        if (_delegate)
            _delegate->notifyChangeDone();
        return true;
    }
    return false;
}

bool QVClassicTrackerOSC::keyUpOSC(const ui::Event&) { return false; }

// With one track selected, its result at the current time is removed, if there is a keypoint. With
// several, nothing is removed. The answer is true in both cases and false only without a tracker
// or a selection.
bool QVClassicTrackerOSC::deleteSelection()
{
    QVClassicTracker* tracker = getClassicTracker();
    if (!tracker)
        return false;
    const std::vector<QVTrack*> selected = tracker->getSelectedTracks();
    if (selected.empty())
        return false;
    if (selected.size() == 1) {
        const CMTime local = CMTimeSubtract(now(), tracker->getRootOffset());
        QVChannelPosition3D* result = tracker->getTrackResultChan(selected.front());
        if (result && result->getX().hasKeypointAt(local)) {
            result->getX().getCurve()->removeValue(local);
            result->getY().getCurve()->removeValue(local);
            if (_delegate)
                _delegate->notifyChangeDone();
        }
    }
    return true;
}

// Goes through the tracker's whole list, tracks that are hidden or disabled included. The first in
// the list becomes the leading track.
bool QVClassicTrackerOSC::selectAll()
{
    QVClassicTracker* tracker = getClassicTracker();
    if (!tracker)
        return false;
    _selection.clear();
    for (QVTrack* track : tracker->getTracks()) {
        _selection.push_back(track);
        tracker->selectTrack(track, true);
    }
    if (_delegate) {
        _delegate->notifyInspectorContentsChanged();
        _delegate->notifyChangeDone();
    }
    return true;
}

// Offers a menu only over a track's centre. That track is made the leading one first, so the
// commands, which act on _selection, include it, and the wording below counts it.
std::shared_ptr<ui::Menu> QVClassicTrackerOSC::menuForEvent(const ui::Event& e)
{
    QVClassicTracker* tracker = getClassicTracker();
    if (!tracker)
        return nullptr;
    hitCheck(e);
    if (_activePart != kPartCenter || _currentSelection.empty() || !_currentSelection.front())
        return nullptr;
    makeFirstTrack(_currentSelection.front());
    _currentSelection.clear();
    if (_viewDelegate)
        if (auto* viewer = dynamic_cast<QVGLViewer*>(_viewDelegate))
            viewer->postRedisplay(false);
    auto menu = std::make_shared<ui::Menu>();
    const std::size_t s = _selection.size();
    const int n = tracker->getNumberOfTracks();
    const auto item = [&](const char* key, const char* command) {
        menu->addItem(QVLocalizedString(KWString(key)).toUTF8(), command).setTarget(&_menuTarget);
    };
    item(s == 1 ? "Tracker On Screen Control Hide Track" : "Tracker On Screen Control Hide Tracks", "menuHideTrack:");
    // The others are offered only if some track is not selected. The difference picks the wording:
    // 3 tracks with 2 selected leave one, so the singular is used; 4 with 2 selected take the
    // plural.
    if (n > 0 && std::size_t(n) != s)
        item(std::abs(n - int(s)) < 2 ? "Tracker On Screen Control Hide Other Track"
                                      : "Tracker On Screen Control Hide Other Tracks",
             "menuHideOtherTrack:");
    bool anyHidden = false;
    // Hidden here means disabled in the tracker, the state that the hide commands set; the folder
    // flag read by trackIsHidden() does not count.
    for (QVTrack* track : tracker->getTracks())
        anyHidden = anyHidden || !tracker->isTrackEnabled(track);
    if (anyHidden)
        item("Tracker On Screen Control Show All Tracks", "menuShowAllTracks:");
    return menu;
}

void QVClassicTrackerOSC::menuHideTrack()
{
    QVClassicTracker* tracker = getClassicTracker();
    if (!tracker)
        return;
    // One capture around the loop makes hiding several tracks a single undo step.
    beginCapture(_selection.size() == 1 ? "Undo Tracker Hide Track" : "Undo Tracker Hide Tracks");
    for (QVTrack* track : _selection)
        tracker->enableTrack(track, false);
    endCapture();
    if (_delegate)
        _delegate->notifyChangeDone();
}

void QVClassicTrackerOSC::menuHideOtherTrack()
{
    QVClassicTracker* tracker = getClassicTracker();
    if (!tracker)
        return;
    const int n = tracker->getNumberOfTracks();
    beginCapture(std::abs(n - int(_selection.size())) < 2 ? "Undo Tracker Hide Other Track"
                                                           : "Undo Tracker Hide Other Tracks");
    // Only tracks outside the selection are touched; a selected one that was disabled stays so.
    for (QVTrack* track : tracker->getTracks())
        if (!listHolds(_selection, track))
            tracker->enableTrack(track, false);
    endCapture();
    if (_delegate)
        _delegate->notifyChangeDone();
}

void QVClassicTrackerOSC::menuShowAllTracks()
{
    QVClassicTracker* tracker = getClassicTracker();
    if (!tracker)
        return;
    beginCapture("Undo Tracker Show All Tracks");
    // Enables every track in the list, selected or not. One whose folder is flagged hidden is
    // still not drawn.
    for (QVTrack* track : tracker->getTracks())
        tracker->enableTrack(track, true);
    endCapture();
    if (_delegate)
        _delegate->notifyChangeDone();
}

// The names have to match those registered in the constructor and those given to the items in
// menuForEvent(). One that matches none changes nothing and gives false.
bool QVClassicTrackerOSC::performMenuCommand(const std::string& command)
{
    if (command == "menuHideTrack:")
        menuHideTrack();
    else if (command == "menuHideOtherTrack:")
        menuHideOtherTrack();
    else if (command == "menuShowAllTracks:")
        menuShowAllTracks();
    else
        return false;
    return true;
}
