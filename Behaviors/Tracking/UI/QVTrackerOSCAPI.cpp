/*
 * Supplies picking, name bookkeeping and do-nothing event handlers to the tracker canvas controls.
 * hitCheck redraws the control in GL selection mode through the virtual drawOSC, where objects can
 * be given names from createGLNameForObject, and processHits turns the resulting records back into
 * an active part and a list of tracks. The name map is valid only during one pick: beginPick
 * empties it before drawing and processHits empties it after the names are resolved.
 */
#include "QVTrackerOSCAPI.h"

#include "detail/QVTrackingGL.h"

#include <Behaviors/Tracking/QVTracker.h>
#include <Behaviors/Tracking/QVTrackerBehavior.h>

#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/Viewer/HKHostDelegate.h>
#include <Talvex/Viewer/HKObjectDelegate.h>
#include <Talvex/Viewer/HKViewDelegate.h>

#include <handlewick/HKCPUPickRecorder.h>
#include <handlewick/HKOnScreenControl.h>
#include <rasterine/GL.h>
#include <rasterine/PickRecorder.h>

#include <ui/Event.h>
#include <ui/Menu.h>

using namespace qvtrackinggl;

QVTrackerOSCAPI::QVTrackerOSCAPI(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                                 QVChannelBase*)
    : _viewDelegate(view), _delegate(host), _objDelegate(object)
{
}

QVTrackerOSCAPI::~QVTrackerOSCAPI() = default;

QVBehavior* QVTrackerOSCAPI::getBehavior() const
{
    return _objDelegate ? dynamic_cast<QVBehavior*>(_objDelegate->getObjectManipulator()) : nullptr;
}

QVTrackerBehavior* QVTrackerOSCAPI::getTrackerBehavior() const
{
    return dynamic_cast<QVTrackerBehavior*>(getBehavior());
}

// Derived controls override this. With the null given here, getTransformMatrix and
// getInvTransformMatrix leave their matrix unchanged.
QVTracker* QVTrackerOSCAPI::getTracker() const { return nullptr; }

KWMatrix44Tmpl<double> QVTrackerOSCAPI::worldToView() const
{
    KWMatrix44Tmpl<double> m;
    if (_viewDelegate)
        _viewDelegate->getWorldToView(m);
    return m;
}

QVRenderState* QVTrackerOSCAPI::renderState() const { return _delegate ? _delegate->renderState() : nullptr; }

std::unique_ptr<HKCPUPickRecorder> QVTrackerOSCAPI::beginPick()
{
    // The map starts empty for every pick; the names themselves go on
    // growing (see createGLNameForObject).
    clearGLNamesForObjects();
    // With a current context real GL selection is used and no recorder is made. Otherwise the
    // recorder takes the size of the drawing area in pixels, or 0 by 0 without a view delegate.
    if (Rasterine::currentContext())
        return nullptr;
    const int w = _viewDelegate ? _viewDelegate->drawingPixelWidth() : 0;
    const int h = _viewDelegate ? _viewDelegate->drawingPixelHeight() : 0;
    return std::make_unique<HKCPUPickRecorder>(w, h);
}

std::int32_t QVTrackerOSCAPI::hitCheck(const ui::Event& e)
{
    double x = 0.0, y = 0.0;
    if (_delegate) {
        const KWVector2<float> p = _delegate->viewCoords2DForEvent(&e);
        x = p.x;
        y = p.y;
    }
    // Nothing reads this variable, yet it must live until the hits are collected: without a GL
    // context the recorder stands in for selection only while it exists.
    const std::unique_ptr<HKCPUPickRecorder> recorder = beginPick();
    Rasterine::GL gl;
    // GL requires the selection buffer to be set before selection mode is entered, and the name
    // stack calls below are ignored outside that mode.
    gl.selectBuffer(kBufferSize, _buffer);
    gl.renderMode(kSelect);
    gl.initNames();
    gl.pushName(kPickBaseName);
    int viewport[4] = {0, 0, 0, 0};
    gl.getIntegerv(kViewport, viewport);
    gl.matrixMode(kProjection);
    gl.pushMatrix();
    gl.loadIdentity();
    // The pick matrix goes onto the identity before the projection, so it narrows the finished
    // view to 3 by 3 pixels around the pointer. The ortho call then maps one unit to one pixel: an
    // 800 by 600 viewport spans 0 to 800 and 0 to 600.
    Rasterine::PickRecorder::pickMatrix(gl, x, y, 3.0, 3.0, viewport);
    gl.ortho(0.0, viewport[2], 0.0, viewport[3], -1000.0, 1000.0);
    gl.matrixMode(kModelview);
    drawOSC(renderState(), worldToView(), 1);
    gl.matrixMode(kProjection);
    gl.popMatrix();
    gl.matrixMode(kModelview);
    // Leaving selection mode is what returns the number of hit records, so this has to follow the
    // drawing and precede processHits.
    _numHits = gl.renderMode(kRender);
    if (_numHits < 0)
        _numHits = 0; // an overflowing buffer: nothing usable
    processHits();
    return _numHits;
}

void QVTrackerOSCAPI::processHits()
{
    _currentSelection.clear();
    _activePart = 0;
    int at = 0;
    for (int i = 0; i < _numHits && at < kBufferSize; ++i) {
        // A record is a name count, two depth values and then the names, bottom of the stack
        // first. With count 3 and names 1000, 7, 2 at position 0, names is 3, the part is 2, the
        // track is looked up under 7, and the next record starts at 6.
        const std::uint32_t count = _buffer[at];
        const int names = at + 3;
        // Stops at a record with no names or one reaching past the buffer: at position 508 the
        // names start at 511, and a count of 2 would end at 513, over the 512 entries.
        if (count == 0 || names + int(count) > kBufferSize)
            break;
        const std::uint32_t part = _buffer[names + int(count) - 1];
        if (count >= 2)
            _currentSelection.push_back(static_cast<QVTrack*>(objectForGLName(_buffer[names + int(count) - 2])));
        else
            _currentSelection.push_back(nullptr);
        // The active part comes from the first record in buffer order; the depth values play no
        // role. It stays 0 when there are no hits.
        if (i == 0)
            _activePart = part;
        at = names + int(count);
    }
    clearGLNamesForObjects();
}

// Each call hands out a new name, even for an object that already has one. processHits casts the
// stored void pointer straight to QVTrack, so a name that sits second from the top of the stack
// must have been made from a QVTrack pointer.
unsigned QVTrackerOSCAPI::createGLNameForObject(void* object)
{
    // Names are not reused while the control lives; past 2^32 − 1 the
    // counter comes round to 1, never to 0, the sweep pick's base name.
    if (_nextGLName == 0)
        _nextGLName = 1;
    const unsigned name = _nextGLName++;
    _GLNames[name] = object;
    return name;
}

void* QVTrackerOSCAPI::objectForGLName(unsigned name) const
{
    const auto it = _GLNames.find(name);
    return it == _GLNames.end() ? nullptr : it->second;
}

void QVTrackerOSCAPI::clearGLNamesForObjects()
{
    // Only the map is emptied. _nextGLName keeps its value, so after a pick that used names 1 to 3
    // the next one begins at 4.
    _GLNames.clear();
}

void QVTrackerOSCAPI::drawOSC(QVRenderState*, const KWMatrix44Tmpl<double>&, int) {}
void QVTrackerOSCAPI::draw() {}
void QVTrackerOSCAPI::mouseDown(const ui::Event&) {}
void QVTrackerOSCAPI::mouseDragged(const ui::Event&) {}
void QVTrackerOSCAPI::mouseUp(const ui::Event&) {}
void QVTrackerOSCAPI::mouseMoved(const ui::Event&) {}
bool QVTrackerOSCAPI::keyDownOSC(const ui::Event&) { return false; }
bool QVTrackerOSCAPI::keyUpOSC(const ui::Event&) { return false; }
bool QVTrackerOSCAPI::deleteSelection() { return false; }
bool QVTrackerOSCAPI::selectAll() { return false; }
std::shared_ptr<ui::Menu> QVTrackerOSCAPI::menuForEvent(const ui::Event&) { return nullptr; }
bool QVTrackerOSCAPI::needsOSC() { return true; }

void QVTrackerOSCAPI::getTransformMatrix(KWMatrix44Tmpl<double>& m, const QVRenderState& state) const
{
    QVTracker* tracker = getTracker();
    if (auto* node = tracker ? dynamic_cast<QVTransformNode*>(tracker->getTrackerSource()) : nullptr)
        node->getTransformMatrix(&m, state);
}

void QVTrackerOSCAPI::getInvTransformMatrix(KWMatrix44Tmpl<double>& m, const QVRenderState& state) const
{
    QVTracker* tracker = getTracker();
    if (auto* node = tracker ? dynamic_cast<QVTransformNode*>(tracker->getTrackerSource()) : nullptr)
        node->getInvTransformMatrix(&m, state);
}

// The product is truncated, not rounded: a scale of 2 gives 12 pixels, while 1.25 gives 7.5 and so
// 7.
int QVTrackerOSCAPI::getTrackerHandleSize() { return int(HKGetBackingScaleFactor() * 6.0f); }
