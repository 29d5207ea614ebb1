/*
 * Spreads the scene's objects out as tiles, flies them there and back, and lets the pointer pick
 * one. enable() lists the objects, lays out their tiles, builds a render graph of their pictures
 * and starts a timer. Each tick asks for a redraw, and draw() rebuilds the graph, places the
 * pictures for the clock's progress and renders them. disable() runs the flight the other way,
 * after which the viewer removes and frees the overlay. Entries hold object IDs that liveNode()
 * resolves at use, so a deleted object drops out without leaving a stale pointer.
 */
#include <Talvex/Viewer/QVExposeOverlay.h>

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVFootageLayer.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVImageNode.h>
#include <Talvex/CompositorObject/QVLight.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/DragManager/QVDragManager.h>
#include <Talvex/Document/DragManager/QVDropTargetInfo.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/GLRenderer.h>
#include <Talvex/RenderEngine/QVRenderGraphState.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/QVCanvasClassRegistry.h>
#include <Talvex/UI/QVHUDRovingTip.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Talvex/Viewer/QVGridOverlay.h>
#include <Talvex/Viewer/QVOverlayMarks.h>

#include <Vantrix/VxAASettings.h>
#include <Vantrix/VxAgent.h>
#include <Vantrix/VxCamera.h>
#include <Vantrix/VxGraphBuilder.h>
#include <Vantrix/VxNimbrel.h>
#include <Vantrix/VxRenderParameters.h>
#include <Vantrix/VxRenderer.h>
#include <Vantrix/VxSolidSource.h>

#include <cmtime/CMTime.h>
#include <handlewick/HKOnScreenControl.h>
#include <kernwell/KWBlend.h>
#include <kernwell/KWException.h>
#include <kernwell/KWMatrix44Parameters.h>
#include <kernwell/KWQuat.h>
#include <kernwell/KWRect.h>
#include <paramlink/QVChannelBase.h>
#include <paramlink/QVFactory.h>
#include <paramlink/QVFactoryBase.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <rasterine/TextureHandle.h>
#include <pictora/RSNimbrel.h>
#include <runtime/MainLoop.h>
#include <ui/Event.h>
#include <ui/Window.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

constexpr double kExposePi = 3.14159265358979323846;
/// The text layer's factory (the text framework's).
const KWUUID kTextLayerFactoryID{0x3E59CF3Au, 0x534547BCu, 0xA4EB6C6Fu, 0x794D294Eu};

// One clock for the whole process, created on first use. While it is empty, now() takes its time
// from the main loop.
QVExposeOverlay::Clock& exposeClockSlot()
{
    static QVExposeOverlay::Clock clock;
    return clock;
}

// An object that is not made by a factory, or has none set, does not count as text.
bool exposeIsTextLayer(QVObjectManipulator* manip)
{
    QVFactoryBase* base = dynamic_cast<QVFactoryBase*>(manip);
    QVFactory* factory = base ? base->getFactory() : nullptr;
    return factory && factory->isKindOfClass(kTextLayerFactoryID);
}

/// Image nodes other than footage layers, cameras and lights.
bool exposeListable(QVSceneNode* node)
{
    return node && dynamic_cast<QVImageNode*>(node) && !dynamic_cast<QVFootageLayer*>(node) &&
           !dynamic_cast<QVCamera*>(node) && !dynamic_cast<QVLight*>(node);
}

bool exposeActiveNow(QVObjectManipulator* manip, const CMTime& t) { return manip->isActiveAtTime(t, true, true, true); }

/// Bounds that can be divided by: finite, with a width and a height (a node
/// without a picture reports −1 × −1).
bool exposeUsableBounds(const KWRect<double>& r)
{
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height) &&
           r.width > 0.0 && r.height > 0.0;
}

// The fields are left, right, top, bottom with y up, so top grows by adding and bottom by
// subtracting. A negative d shrinks: {0, 10, 10, 0} grown by 4 is {-4, 14, 14, -4}, and by -4 it
// is back.
QVExposeRect exposeGrown(const QVExposeRect& r, float d) { return {r.left - d, r.right + d, r.top + d, r.bottom - d}; }

} // namespace

QVExposeOverlay::QVExposeOverlay(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                                 QVChannelBase* channel)
    : QVOverlay(host, view, object, channel)
{
    _drawInFilmSpace = false;
}

QVExposeOverlay::~QVExposeOverlay()
{
    // The timer's callback captures this, so it must be stopped before the object goes.
    stopTimer();
    clearExposeList();
}

void QVExposeOverlay::setClock(Clock clock) { exposeClockSlot() = std::move(clock); }

// Seconds from the set clock, else the main loop, else the steady clock. Only differences are
// used, so the zero point does not matter, but the start time and the progress must come from the
// same source.
double QVExposeOverlay::now()
{
    if (exposeClockSlot())
        return exposeClockSlot()();
    if (rt::MainLoop* loop = rt::MainLoop::main())
        return loop->now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

QVGLViewer* QVExposeOverlay::viewer() const { return QVOverlaySupport::viewerOf(_viewDelegate); }

// Half a sine wave from 0 to 1 that starts and ends at rest: 0.25 gives about 0.146, 0.5 gives
// 0.5, 0.75 gives about 0.854.
double QVExposeOverlay::ease(double t) { return 0.5 * std::sin(kExposePi * t - kExposePi / 2) + 0.5; }

void QVExposeOverlay::incrementNumDone()
{
    std::lock_guard<std::mutex> lock(_mutex);
    ++_numDone;
}

std::int32_t QVExposeOverlay::numDone() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _numDone;
}

void QVExposeOverlay::clearExposeList()
{
    // The selection points into the list, so both are reset together.
    _exposeObjects.reset();
    _currSelectedObject = nullptr;
}

void QVExposeOverlay::clearSelection()
{
    if (_currSelectedObject)
        _currSelectedObject->highlighted = false;
    _currSelectedObject = nullptr;
}

// ---------------------------------------------------------------------------
// Opening and closing

void QVExposeOverlay::enable(int mode, void* pasteboard, void* dropInfo)
{
    // A closing flight is not turned round: the overlay can be opened again only after it has
    // ended.
    if (_isDisabling)
        return;
    const auto word = static_cast<std::uint32_t>(mode);
    auto* board = static_cast<rt::Pasteboard*>(pasteboard);
    auto* info = static_cast<QVDropTargetInfo*>(dropInfo);
    _isDrilling = (word & kQVExposeLayers) != 0;
    _isDragging = board && info;
    // An open overlay is listed anew only with kQVExposeLayers, which is how mouseDown() drills
    // into a group. Any other call has by now updated the drag state and ends here.
    if (_isEnabled && !(word & kQVExposeLayers))
        return;
    _flags = word;
    clearExposeList();
    _anythingExposed = false;
    // A collapsed view has no shape to lay the tiles out in.
    QVGLViewer* v = viewer();
    // Written as a negated comparison so that a NaN size is refused too.
    if (!v || !(v->getPixelBounds().width >= 1.0) || !(v->getPixelBounds().height >= 1.0))
        return;
    const bool listed = _isDrilling ? buildExposeListForDrilling(word, board, info)
                                    : buildExposeList(word, board, info);
    // With nothing to list, no flight starts and _anythingExposed stays false.
    if (!listed || !_exposeObjects || _exposeObjects->empty())
        return;
    _anythingExposed = true;
    if (QVScene* scene = v->getScene())
        if (QVRenderManager* manager = scene->getRenderManager()) {
            manager->abort(true);
            manager->setExposeFlag(true);
        }
    // The order matters: buildRenderGraph() derives each tile transform from tileRect, and
    // updateRenderGraph() mixes the transforms that were built. Progress 0 puts the pictures where
    // the objects stand, so the first frame shows no jump.
    calculateNewRects();
    buildRenderGraph();
    updateRenderGraph(0.0);
    _isEnabled = true;
    _isDisabling = false;
    // A timer that is still running keeps its start time, so relisting during a flight does not
    // begin it again.
    if (!_timer) {
        _startTime = now();
        startTimer();
    }
}

void QVExposeOverlay::disable()
{
    // An overlay that never opened gets past this test as well: its timer runs for the usual time,
    // and heartbeat() then has the viewer remove it.
    if (!_isEnabled && _isDisabling)
        return;
    _isDisabling = true;
    _isDrilling = false;
    // The next drill starts from the scene's top level again.
    _rootGroup = nullptr;
    if (!_timer) {
        _startTime = now();
        startTimer();
    }
    endTip();
}

void QVExposeOverlay::startTimer()
{
    _timer = rt::RunLoopTimer::create(1.0 / 60, true, [this](rt::RunLoopTimer&) { heartbeat(); });
    // The extra modes keep the flight moving while a modal panel is open or the mouse is tracked;
    // in the default mode alone it would stand still during a drag.
    if (rt::MainLoop* loop = rt::MainLoop::main())
        loop->addTimer(_timer, rt::kDefaultMode | rt::kModalPanelMode | rt::kEventTrackingMode);
}

void QVExposeOverlay::stopTimer()
{
    // Letting go of the pointer would not stop a timer that the loop also holds, so it is
    // invalidated first.
    if (_timer)
        _timer->invalidate();
    _timer.reset();
}

double QVExposeOverlay::animationProgress() const
{
    // The closing flight uses the same clock mirrored: a quarter of _exposeTime into closing, the
    // progress is 0.75. The cap holds the tiles in place once the flight is over.
    const double progress = std::min((now() - _startTime) / _exposeTime, 1.0);
    return _isDisabling ? 1.0 - progress : progress;
}

void QVExposeOverlay::heartbeat()
{
    const double progress = (now() - _startTime) / _exposeTime;
    QVGLViewer* v = viewer();
    if (progress >= 1.0) {
        // Stopped at the end of either flight, so that _timer is null and a later disable() starts
        // a fresh one.
        stopTimer();
        if (_isDisabling) {
            _isEnabled = false;
            _isDisabling = false;
            if (v) {
                // The viewer frees this overlay: nothing of it is touched after.
                v->removeOverlay(this);
                // v is a local copy, so it can still be used once the overlay is gone.
                v->postRedisplay();
                return;
            }
        }
    }
    if (v) {
        v->postRedisplay();
        // Draws within the tick, so that a tick gives a frame instead of waiting for the loop's
        // next display pass.
        if (ui::Window* w = v->window())
            w->displayIfNeeded();
    }
}

void QVExposeOverlay::endTip()
{
    // The tip is shared by the process: one that another owner put up is left alone.
    if (QVHUDRovingTip::isTipUp() && QVHUDRovingTip::owner() == this) {
        if (ui::Window* tip = QVHUDRovingTip::tip())
            tip->setIgnoresMouseEvents(false);
        QVHUDRovingTip::endTip(this);
    }
    _tipShown = false;
}

// ---------------------------------------------------------------------------
// Listing

QVSceneNode* QVExposeOverlay::liveNode(const QVExposeObject& entry) const
{
    QVGLViewer* v = viewer();
    QVScene* scene = v ? v->getScene() : nullptr;
    if (!scene)
        return nullptr;
    auto* node = dynamic_cast<QVSceneNode*>(scene->getObject(entry.objectID));
    // An ID that now leads to something other than an image node is treated like a deleted object.
    return node && dynamic_cast<QVImageNode*>(node) ? node : nullptr;
}

// Lists the nodes that pass every filter set in the flag word and, during a drag, accept the drop.
// The result is true whenever there is a scene, even if the list is empty; enable() tests for that
// itself.
bool QVExposeOverlay::buildExposeList(std::uint32_t flags, rt::Pasteboard* board, QVDropTargetInfo* info)
{
    QVGLViewer* v = viewer();
    QVScene* scene = v ? v->getScene() : nullptr;
    _exposeObjects = std::make_unique<std::vector<std::unique_ptr<QVExposeObject>>>();
    if (!scene)
        return false;
    const QVRenderState* state = v->renderState();
    const CMTime t = state ? state->getTime() : scene->getCurrentTime();
    const bool dragging = board && info;
    int count = 0;
    std::vector<QVSceneNode*> nodes;
    // Copied first, so no iterator into the scene is held while drops are validated and bounds are
    // measured.
    for (auto it = scene->begin(); it != scene->end(); ++it)
        nodes.push_back(*it);
    for (QVSceneNode* node : nodes) {
        if (!exposeListable(node))
            continue;
        QVObjectManipulator* manip = node;
        auto* element = dynamic_cast<QVElement*>(node);
        auto* track = dynamic_cast<QVAudioTrack*>(node);
        if (!element && !track)
            continue;
        // The bits narrow the list one after the other. No groups together with layers leaves
        // nothing, since one drops the groups and the other drops the rest.
        if ((flags & kQVExposeActiveNow) && !exposeActiveNow(manip, t))
            continue;
        const bool group = dynamic_cast<QVGroup*>(node) != nullptr;
        if ((flags & kQVExposeNoGroups) && group)
            continue;
        if ((flags & kQVExposeLayers) && !group)
            continue;
        if ((flags & kQVExposeImageLayers) && !dynamic_cast<QVImageElement*>(node))
            continue;
        if ((flags & kQVExposeTextLayers) && !exposeIsTextLayer(manip))
            continue;
        if ((flags & kQVExposeAudio) && !track)
            continue;
        if (dragging) {
            // info serves as scratch: its target and parent are overwritten for each candidate,
            // and afterwards they are those of the last node tested. A track that accepts the drop
            // is listed even without kQVExposeAudio.
            info->target = manip;
            info->parent = node->canHaveDescendants() ? node : nullptr;
            if (QVDragManager::dragManager().validateDrop(*board, info) == 0)
                continue;
        } else if (track && !(flags & kQVExposeAudio)) {
            continue;
        }
        // createExposeObject() may refuse a node. The count moves on only when an entry was added,
        // so an entry's index equals its position in the list, which hit checks and mouseDown()
        // depend on.
        const std::size_t before = _exposeObjects->size();
        createExposeObject(node, count);
        if (_exposeObjects->size() > before)
            ++count;
    }
    return true;
}

// Lists one level of the hierarchy: what the group last double-clicked holds, or the scene's top
// level if there is none. The drag arguments are not used, so no drop is validated here.
bool QVExposeOverlay::buildExposeListForDrilling(std::uint32_t flags, rt::Pasteboard*, QVDropTargetInfo*)
{
    QVGLViewer* v = viewer();
    QVScene* scene = v ? v->getScene() : nullptr;
    _exposeObjects = std::make_unique<std::vector<std::unique_ptr<QVExposeObject>>>();
    if (!scene)
        return false;
    const QVRenderState* state = v->renderState();
    const CMTime t = state ? state->getTime() : scene->getCurrentTime();
    std::vector<QVSceneNode*> level;
    if (_rootGroup) {
        for (auto it = _rootGroup->begin_descendants(); it != _rootGroup->end_descendants(); ++it)
            level.push_back(*it);
    } else {
        for (auto it = scene->begin_descendants(); it != scene->end_descendants(); ++it)
            level.push_back(*it);
    }
    // Audio layers, audio tracks and the master track are not image nodes.
    auto counted = [](QVSceneNode* n) { return exposeListable(n); };
    // Found over the whole level before any filter. Where there are groups, kQVExposeLayers hides
    // everything else; where there are none, it hides nothing, or the innermost groups would open
    // empty. Two groups and three images list the two groups, three images alone list all three.
    bool hasGroup = false;
    for (QVSceneNode* n : level)
        if (counted(n) && dynamic_cast<QVGroup*>(n))
            hasGroup = true;
    int index = 0;
    for (QVSceneNode* n : level) {
        if (!counted(n))
            continue;
        auto* track = dynamic_cast<QVAudioTrack*>(n);
        if (!dynamic_cast<QVElement*>(n) && !track)
            continue;
        const bool group = dynamic_cast<QVGroup*>(n) != nullptr;
        if ((flags & kQVExposeActiveNow) && !exposeActiveNow(n, t))
            continue;
        if ((flags & kQVExposeNoGroups) && group)
            continue;
        if (hasGroup && (flags & kQVExposeLayers) && !group)
            continue;
        if (track && !(flags & kQVExposeAudio))
            continue;
        const std::size_t before = _exposeObjects->size();
        createExposeObject(n, index);
        if (_exposeObjects->size() > before)
            ++index;
    }
    return true;
}

// Finds where the object stands in view pixels: its origin goes through its transform and the
// camera, and its bounds are then scaled around that point. Rotation is not part of this
// rectangle; it travels in ownTransform.
void QVExposeOverlay::measureStartRect(QVExposeObject& entry, QVSceneNode* node)
{
    QVGLViewer* v = viewer();
    QVRenderState* state = v ? v->renderState() : nullptr;
    if (!v || !state)
        return;
    auto* image = dynamic_cast<QVImageNode*>(node);
    KWRect<double> b;
    if (image)
        image->getBounds(&b, *state);
    const float x = static_cast<float>(b.x), y = static_cast<float>(b.y);
    const float width = static_cast<float>(b.width), height = static_cast<float>(b.height);
    // An audio track keeps these values: origin zero and scale 1.
    KWVector2<float> origin(0.0f, 0.0f);
    double sx = 1.0, sy = 1.0;
    if (auto* element = dynamic_cast<QVElement*>(node)) {
        KWMatrix44Tmpl<double> m;
        element->getTransformMatrix(&m, *state);
        const KWPtr<VxCamera> camera = v->QVGLViewerBase::getCamera();
        const KWMatrix44Tmpl<double> toFilm = camera ? camera->worldToFilmMatrix() * m : m;
        const KWVector3<double> p = toFilm.transform(KWVector3<double>(0.0, 0.0, 0.0));
        origin = KWVector2<float>(static_cast<float>(p.x), static_cast<float>(p.y));
        double sz = 1.0;
        element->getScale(&sx, &sy, &sz, *state, false);
    }
    const KWVector2<float> o = v->filmToViewCoords(origin);
    const QVViewerState* viewerState = v->getViewerState();
    // When the viewer does not compensate for the pixel aspect ratio, widths are divided by it: a
    // ratio of 2 gives 0.5. Heights are left alone.
    const double f = viewerState && viewerState->getCompensateAspectRatio() ? 1.0 : 1.0 / v->getPixelAspectRatio();
    QVExposeRect r;
    // With the origin at 300, bounds from -50 and 100 wide, a scale of 2 and f = 1, left is 200
    // and right is 400.
    r.left = o.x + static_cast<float>(x * sx * f);
    r.right = r.left + static_cast<float>(width * sx * f);
    r.bottom = o.y + static_cast<float>(y * sy);
    r.top = r.bottom + static_cast<float>(height * sy);
    entry.startRect = r;
    // The layout starts from the object's own place and pushes from there, so a tile tends to end
    // up near its object.
    entry.workRect = r;
}

void QVExposeOverlay::createExposeObject(QVSceneNode* node, int index)
{
    QVGLViewer* v = viewer();
    if (!node || !_exposeObjects || !v || !v->renderState())
        return;
    KWRect<double> b;
    if (auto* image = dynamic_cast<QVImageNode*>(node))
        image->getBounds(&b, *v->renderState());
    // Empty or degenerate bounds would divide by zero in the tile's anchor
    // and scale: such objects are not listed.
    if (!exposeUsableBounds(b))
        return;
    auto entry = std::make_unique<QVExposeObject>();
    entry->objectID = node->getObjectID();
    entry->index = index;
    // The order is left, right, top, bottom, and the top edge is y + height because y points up.
    entry->boundsRect = {static_cast<float>(b.x), static_cast<float>(b.x + b.width),
                         static_cast<float>(b.y + b.height), static_cast<float>(b.y)};
    measureStartRect(*entry, node);
    _exposeObjects->push_back(std::move(entry));
}

// ---------------------------------------------------------------------------
// Layout

void QVExposeOverlay::calculateNewRects()
{
    QVGLViewer* v = viewer();
    if (!_exposeObjects || !v)
        return;
    // The layout proper takes plain pointers and a size, so it needs no viewer.
    std::vector<QVExposeObject*> entries;
    for (auto& e : *_exposeObjects)
        entries.push_back(e.get());
    const KWRect<double> pixels = v->getPixelBounds();
    calculateNewRects(entries, static_cast<float>(pixels.width), static_cast<float>(pixels.height));
}

// Relaxes the rectangles over several hundred passes. Each pass pushes overlapping pairs apart and
// pulls strays towards a frame of the view's shape; the pushes grow stronger as the passes go by
// while the pull fades out. The passes only move rectangles and never resize them. One common
// scale and shift at the end brings the result into the view.
void QVExposeOverlay::calculateNewRects(std::vector<QVExposeObject*>& entries, float W, float H)
{
    const int n = static_cast<int>(entries.size());
    if (n == 0 || !(W >= 1.0f) || !(H >= 1.0f))
        return;
    constexpr float kMargin = 4.0f;
    // Every rectangle carries a margin through the passes, so two that just touch leave 8 pixels
    // between their tiles, before the final scaling.
    for (QVExposeObject* e : entries)
        e->workRect = exposeGrown(e->workRect, kMargin);
    // More objects get more passes, within limits: 9 or fewer take 425, 10 take 520, and 13 or
    // more take 800. The long long keeps the square from overflowing before it is clamped.
    const long long wanted = 5LL * n * n + 20;
    const int N = static_cast<int>(std::clamp<long long>(wanted, 425, 800));
    const int E = N / 3;
    // Per pass: displacement and centre of every entry, one allocation.
    std::vector<float> scratch(4 * static_cast<std::size_t>(n));
    const float aspect = W / H;
    // The first third runs with fixed strengths, the rest blends to the final ones, and the last
    // 20 passes only push apart.
    for (int r = 0; r < N + 20; ++r) {
        float k, p, u;
        if (r < E) {
            k = 0.98f, p = 0.15f, u = 0.5f;
        } else {
            // s falls from 1 to 0 and carries on smoothly from the first third. With N = 425, E is
            // 141; at r = 283, s is 0.5, so k = 0.99, p = 0.575 and u = 0.25.
            const float s = 1.0f - static_cast<float>(r - E) / static_cast<float>(N - E);
            if (s >= 0.0f)
                k = 1.0f - 0.02f * s, p = 1.0f - 0.85f * s, u = 0.5f * s;
            else
                k = 1.0f, p = 1.0f, u = 0.0f;
        }
        // Displacements are zeroed and centres are taken before anything moves, so all pairs of a
        // pass work from the same positions and their pushes add up.
        for (int i = 0; i < n; ++i) {
            const QVExposeRect& w = entries[i]->workRect;
            scratch[4 * i + 0] = 0.0f;
            scratch[4 * i + 1] = 0.0f;
            scratch[4 * i + 2] = (w.left + w.right) * 0.5f;
            scratch[4 * i + 3] = (w.top + w.bottom) * 0.5f;
        }
        // The frame: the union of the rectangles and the view, fitted to the
        // view's shape when it is larger.
        QVExposeRect box{-kMargin, W + kMargin, H + kMargin, -kMargin};
        for (QVExposeObject* e : entries) {
            box.left = std::min(box.left, e->workRect.left);
            box.right = std::max(box.right, e->workRect.right);
            box.top = std::max(box.top, e->workRect.top);
            box.bottom = std::min(box.bottom, e->workRect.bottom);
        }
        box = exposeGrown(box, -kMargin);
        const float bw = box.width(), bh = box.height();
        float fitW = W, fitH = H;
        // The frame takes its size from the side in which the union is shorter relative to the
        // view, so the longer side is drawn in. For a 1000 × 500 view, a union of 3000 × 1000 and
        // k = 0.98, the frame becomes 1960 × 980.
        if ((bw / bh) / aspect > 1.0f) {
            if (k * bh > H)
                fitW = aspect * k * bh, fitH = k * bh;
        } else if (k * bw > W) {
            fitW = k * bw, fitH = k * bw / aspect;
        }
        if (bh > H) {
            // Centred on the view: a fitted height of 980 over 500 pixels runs from -240 to 740.
            box.bottom = (H - fitH) / 2;
            box.top = box.bottom + fitH;
        }
        if (bw > W) {
            box.left = (W - fitW) / 2;
            box.right = box.left + fitW;
        }
        const QVExposeRect frame = exposeGrown(box, kMargin);
        for (int i = 0; i < n; ++i) {
            const QVExposeRect& w = entries[i]->workRect;
            float& dx = scratch[4 * i + 0];
            // Only the share u of the distance is covered in one pass: 80 pixels outside with u =
            // 0.5 moves by 40. These are assignments, so when a rectangle sticks out on both
            // sides, the right or bottom edge decides.
            float& dy = scratch[4 * i + 1];
            if (w.left < frame.left)
                dx = (frame.left - w.left) * u;
            if (w.right > frame.right)
                dx = (frame.right - w.right) * u;
            if (w.top > frame.top)
                dy = (frame.top - w.top) * u;
            if (w.bottom < frame.bottom)
                dy = (frame.bottom - w.bottom) * u;
        }
        for (int i = 0; i < n; ++i) {
            const QVExposeRect& a = entries[i]->workRect;
            for (int j = i + 1; j < n; ++j) {
                const QVExposeRect& b = entries[j]->workRect;
                // The comparisons are strict, so rectangles that merely touch are not pushed any
                // further.
                if (!(a.right > b.left && b.right > a.left && a.top > b.bottom && b.top > a.bottom))
                    continue;
                const float Dx = scratch[4 * j + 2] - scratch[4 * i + 2];
                const float Dy = scratch[4 * j + 3] - scratch[4 * i + 3];
                // The signed vertical shift that would part the two, pointing from the first to
                // the second.
                const float oy = Dy > 0.0f ? a.top - b.bottom : Dy < 0.0f ? a.bottom - b.top : 0.0f;
                float px, py;
                // Centres in one vertical line are parted up and down. Two identical centres give
                // no direction at all, so the pair goes sideways with the earlier entry to the
                // left; otherwise exact duplicates would stay on top of each other.
                if (Dx == 0.0f) {
                    if (Dy == 0.0f)
                        px = a.right - b.left, py = 0.0f;
                    else
                        px = 0.0f, py = oy;
                } else {
                    const float ox = Dx > 0.0f ? a.right - b.left : a.left - b.right;
                    // The push follows the line between the centres and stops at the first side
                    // that comes free. For squares of 100 with corners at (0, 0) and (60, 20), ox
                    // is 40, q about 13.3 and oy 80, so the push is (40, 13.3).
                    const float q = Dy * ox / Dx;
                    if (std::fabs(oy) > std::fabs(q))
                        px = ox, py = q;
                    else if (Dy == 0.0f)
                        px = ox, py = 0.0f;
                    else
                        px = Dx * oy / Dy, py = oy;
                }
                // Each of the two takes half. At p = 1 the pair of the example just touches after
                // one pass, as the first moves left by 20 and the second right by 20; a smaller p
                // leaves some overlap for later passes.
                px *= p / 2, py *= p / 2;
                scratch[4 * i + 0] -= px;
                scratch[4 * i + 1] -= py;
                scratch[4 * j + 0] += px;
                scratch[4 * j + 1] += py;
            }
        }
        // Applied only now, when every pair has added its push.
        for (int i = 0; i < n; ++i) {
            QVExposeRect& w = entries[i]->workRect;
            w.left += scratch[4 * i + 0];
            w.right += scratch[4 * i + 0];
            w.top += scratch[4 * i + 1];
            w.bottom += scratch[4 * i + 1];
        }
    }
    QVExposeRect all{0, 0, 0, 0};
    bool first = true;
    for (QVExposeObject* e : entries) {
        // The margin comes off here, which opens the gaps between the tiles.
        e->tileRect = exposeGrown(e->workRect, -kMargin);
        const QVExposeRect& t = e->tileRect;
        if (first)
            all = t, first = false;
        else
            all = {std::min(all.left, t.left), std::max(all.right, t.right), std::max(all.top, t.top),
                   std::min(all.bottom, t.bottom)};
    }
    const float tw = all.width(), th = all.height();
    // Tiles are made smaller but never larger, and the tighter side decides: a union of 1250 ×
    // 1000 in a 1000 × 500 view gives min(0.8, 0.5) = 0.5.
    float g = 1.0f;
    if (tw > W)
        g = W / tw;
    if (th > H)
        g = std::min(g, H / th);
    const float cx = W / 2, cy = H / 2;
    // Scaling about the view's centre keeps a centred layout centred.
    auto scaled = [&](float v, float c) { return c + (v - c) * g; };
    all = {scaled(all.left, cx), scaled(all.right, cx), scaled(all.top, cy), scaled(all.bottom, cy)};
    // After scaling, the union is no larger than the view, so one shift per axis is enough. A
    // union from 100 to 1100 in a view 1000 wide moves by -100.
    float shiftX = 0.0f, shiftY = 0.0f;
    if (all.right > W)
        shiftX = W - all.right;
    else if (all.left < 0.0f)
        shiftX = -all.left;
    if (all.bottom < 0.0f)
        shiftY = -all.bottom;
    else if (all.top > H)
        shiftY = H - all.top;
    // All tiles take the same scale and shift, so their proportions and their places relative to
    // each other are kept.
    for (QVExposeObject* e : entries) {
        QVExposeRect& t = e->tileRect;
        t = {scaled(t.left, cx) + shiftX, scaled(t.right, cx) + shiftX, scaled(t.top, cy) + shiftY,
             scaled(t.bottom, cy) + shiftY};
    }
}

// ---------------------------------------------------------------------------
// Animation and drawing

void QVExposeOverlay::buildRenderGraph()
{
    // Gives each live entry a picture freed of the object's own placement, and the two transforms
    // between which updateRenderGraph() moves it. draw() calls this for every frame, so changes to
    // the time or to the objects show up in the tiles.
    QVGLViewer* v = viewer();
    QVScene* scene = v ? v->getScene() : nullptr;
    const QVRenderState* hostState = v ? v->renderState() : nullptr;
    if (!_exposeObjects || !scene || !hostState)
        return;
    // A copy, so the flatten setting changes for these pictures and not for the viewer's own
    // state.
    QVRenderState state(*hostState);
    state.applyFlattenTransform = false;
    // The graphs read these parameters when they render: they live with the
    // world, until the next build.
    auto built = std::make_unique<QVRenderParams>(state);
    QVRenderParams& params = *built;
    v->getRenderParams(params, false, state.getTime(), true, false, false);
    if (QVRenderManager* manager = scene->getRenderManager())
        params.setSceneRenderer(manager->getGLRenderer());
    // A cheap render: the tiles are small and redrawn 60 times a second.
    params.setRenderQuality(2);
    params.setTextRenderQuality(2);
    params.setDoHighQualityResampling(false);
    params.setDoShapeAntialiasing(false);
    params.setDo3DIntersectionAntialiasing(false);
    params.clearHashes();
    // Kept for drawPictures(), which needs the same transform for rendering and for finding the
    // texture coordinates.
    _pixelTransform = params.getPixelTransform();
    KWMatrix44Tmpl<double> V;
    v->getViewToImageTransform(V);
    _world = KWPtr<VxGroup>(new VxGroup());
    // The old world was replaced on the line before, so the parameters its graphs read are
    // released after it and not ahead of it.
    _graphParams = std::move(built);
    // The objects are composited in listing order, as layers are.
    _world->setLayerOrder(true);
    const double a = v->getPixelAspectRatio();
    const QVViewerState* viewerState = v->getViewerState();
    const bool compensates = viewerState && viewerState->getCompensateAspectRatio();
    const KWPtr<VxCamera> camera = v->QVGLViewerBase::getCamera();
    VxAASettings aa;
    params.getVxAASettings(&aa);
    for (auto& entry : *_exposeObjects) {
        // Cleared first: an entry whose object is gone then has no picture, and
        // updateRenderGraph() skips it.
        entry->sceneObject = KWPtr<VxSceneObject>();
        QVSceneNode* node = liveNode(*entry);
        auto* element = dynamic_cast<QVElement*>(node);
        auto* track = dynamic_cast<QVAudioTrack*>(node);
        if (!element && !track)
            continue;
        KWPtr<VxGroup> root(new VxGroup());
        root->setLayerOrder(true);
        VxGraphBuilder builder(root, aa);
        QVRenderGraphState graphState;
        graphState.graphBuilder = &builder;
        // A negative size marks bounds that were not filled in; the tile's scale then falls back
        // to the size measured at listing.
        KWRect<double> b(0, 0, -1, -1);
        if (element) {
            // Each picture is built in normal blending: its own mode would
            // blend it with the other tiles (a stencil would cut them all
            // away) or with nothing. The element itself is left as it is
            // (setting its mode would key an animated one at this time).
            const QVElement::NormalBlendScope normal(element);
            // The element's own placement is undone here: the entry's scene
            // object places it (where it stands, or in its tile).
            KWPtr<VxGroup> placed(new VxGroup());
            placed->setLayerOrder(true);
            element->setVantrixTransform(*placed, params);
            KWMatrix44Tmpl<double> inverse;
            inverse.invert(placed->transform, 0.0);
            placed->transform = inverse;
            builder.addGroupAndMakeCurrent(placed);
            element->buildRenderGraph(params, builder, graphState);
            // Closes the group made current above, so nothing added later lands inside the undone
            // placement.
            builder.endInsertingIntoGroup();
            KWMatrix44Tmpl<double> own;
            element->getTransformMatrix(&own, params.getRenderState());
            // Multiplying the whole first row stretches the result in x, translation included, so
            // the start place follows the pixel aspect ratio too.
            if (a != 1.0)
                for (int c = 0; c < 4; ++c)
                    own[0][c] *= a;
            entry->ownTransform = own;
            element->getBounds(&b, params.getRenderState());
        } else {
            track->buildRenderGraph(params, builder, graphState);
            KWMatrix44Tmpl<double> own;
            // A track has no transform of its own, so the matrix changes only when the viewer
            // compensates for the pixel aspect ratio.
            if (a != 1.0 && compensates)
                for (int c = 0; c < 4; ++c)
                    own[0][c] *= a;
            entry->ownTransform = own;
            track->getBounds(&b, params.getRenderState());
        }
        entry->sceneObject = KWPtr<VxSceneObject>(builder.worldRoot());
        _world->addChild(entry->sceneObject);

        // The tile: the point of it where the object's origin falls, through
        // the camera onto its focal plane, facing the camera.
        const QVExposeRect& tile = entry->tileRect;
        const QVExposeRect& bounds = entry->boundsRect;
        double ax = (tile.left + tile.right) * 0.5, ay = (tile.top + tile.bottom) * 0.5;
        if (element) {
            // The object's origin need not lie at its centre or even inside its bounds. With
            // bounds from -50 and 100 wide, a tile from 200 to 250 has its anchor at 200 - 50 ×
            // (-0.5) = 225. The division holds because createExposeObject() lists no bounds
            // without a width or height.
            ax = tile.left - tile.width() * (bounds.left / bounds.width());
            ay = tile.bottom - tile.height() * (bounds.bottom / bounds.height());
        }
        const KWVector4<double> p4 = V.transform(KWVector4<double>(ax, ay, 0.0, 1.0));
        // Back from homogeneous coordinates; a w of zero is replaced so that the point stays
        // finite.
        const double w4 = p4.w != 0.0 ? p4.w : 1.0;
        const KWVector3<double> P0(p4.x / w4, p4.y / w4, 0.0);
        // The size at the current time is preferred, so an object whose bounds have changed since
        // it was listed still fills its tile.
        const double bw = b.width > 0 ? b.width : bounds.width();
        const double bh = b.height > 0 ? b.height : bounds.height();
        const double sy = tile.height() / bh;
        // Tile size over object size: a tile 50 wide for an object 200 wide gives 0.25 before the
        // aspect ratio is applied.
        double sx = tile.width() / bw * a;
        if (element && !compensates)
            sx *= a;
        KWVector3<double> position = P0, rotation(0.0, 0.0, 0.0);
        scene->getAlignToCameraTransform(camera.get(), P0, &position, &rotation);
        KWMatrix44Tmpl<double> tileTransform;
        // Each step multiplies from the right, so a point is scaled first, then turned about Z, X
        // and Y, and moved last.
        tileTransform.rightTranslate(position.x, position.y, position.z);
        tileTransform.rightRotate(rotation.y, KWMatrix44Tmpl<double>::kYAxis);
        tileTransform.rightRotate(rotation.x, KWMatrix44Tmpl<double>::kXAxis);
        tileTransform.rightRotate(rotation.z, KWMatrix44Tmpl<double>::kZAxis);
        tileTransform.rightScale(sx, sy, 1.0);
        entry->tileTransform = tileTransform;
    }
}

// t is 0 at the object's own place and 1 in the tile. The caller has already mirrored it for
// closing, so nothing here depends on the direction.
void QVExposeOverlay::updateRenderGraph(double t)
{
    if (!_exposeObjects)
        return;
    const double e = ease(t);
    for (auto& entry : *_exposeObjects) {
        // Where the tiles are on their way (the layout's scratch rectangle).
        const QVExposeRect& s = entry->startRect;
        const QVExposeRect& d = entry->tileRect;
        entry->workRect = {static_cast<float>(s.left + (d.left - s.left) * e),
                           static_cast<float>(s.right + (d.right - s.right) * e),
                           static_cast<float>(s.top + (d.top - s.top) * e),
                           static_cast<float>(s.bottom + (d.bottom - s.bottom) * e)};
        if (!entry->sceneObject)
            continue;
        if (!liveNode(*entry)) {
            // An object deleted since the graph was built still has its picture in the world, so
            // it is made invisible.
            entry->sceneObject->opacity = 0.0;
            continue;
        }
        // The matrices are taken apart and their translation, angles and scale mixed separately.
        // Mixing the entries directly would distort a turning picture: halfway to a half turn it
        // would collapse to nothing.
        KWMatrix44Parameters<double> own, tile;
        own.rotationOrder = kRotationOrderZXY;
        tile.rotationOrder = kRotationOrderZXY;
        _kwCheckGetTransformation(entry->ownTransform.getTransformation(own), "Talvex/Viewer/QVExposeOverlay",
                                  __LINE__);
        _kwCheckGetTransformation(entry->tileTransform.getTransformation(tile), "Talvex/Viewer/QVExposeOverlay",
                                  __LINE__);
        // Each turn the short way round: the tile's angle within π of the own.
        auto near = [](double from, double to) {
            // From 3.0 to -3.0 the difference is -6.0, which becomes about 0.283; the picture
            // turns that little bit on to 3.283 and does not sweep back through nearly a full
            // circle.
            double d = std::fmod(to - from, 2 * kExposePi);
            if (d > kExposePi)
                d -= 2 * kExposePi;
            else if (d < -kExposePi)
                d += 2 * kExposePi;
            return from + d;
        };
        tile.rotationX = near(own.rotationX, tile.rotationX);
        tile.rotationY = near(own.rotationY, tile.rotationY);
        tile.rotationZ = near(own.rotationZ, tile.rotationZ);
        auto mix = [e](double x, double y) { return x + (y - x) * e; };
        KWQuat<double> q;
        q.setEulerAngles(mix(own.rotationX, tile.rotationX), mix(own.rotationY, tile.rotationY),
                         mix(own.rotationZ, tile.rotationZ), kRotationOrderZXY);
        KWMatrix44Tmpl<double> m;
        m.setTransformation(mix(own.translationX, tile.translationX), mix(own.translationY, tile.translationY),
                            mix(own.translationZ, tile.translationZ), q, mix(own.scaleX, tile.scaleX),
                            mix(own.scaleY, tile.scaleY), mix(own.scaleZ, tile.scaleZ), 0.0, 0.0, 0.0, 0.0, 0.0,
                            1.0, kScaleRotateTranslate);
        entry->sceneObject->transform = m;
    }
}

void QVExposeOverlay::drawPictures(double W, double H)
{
    // Renders the world into a texture of the view's size and lays that over the view as a single
    // quad. It depends on _world and _pixelTransform from the last buildRenderGraph().
    QVGLViewer* v = viewer();
    QVScene* scene = v ? v->getScene() : nullptr;
    if (!v || !scene || !_world || W < 1 || H < 1)
        return;
    QVRenderParams params;
    v->getRenderParams(params, false, v->getCurrentTime(), true, false, false);
    const KWPtr<VxCamera> camera = params.getCamera() ? params.getCamera() : v->QVGLViewerBase::getCamera();
    if (!camera)
        return;
    KWPtr<VxRenderer> renderer(new VxRenderer());
    renderer->setScene(KWPtr<VxSceneObject>(_world));
    renderer->setCamera(camera);
    // A fully transparent background leaves what is already in the view visible between the tiles.
    renderer->setBackground(KWPtr<VxImageSource>(new VxSolidSource(KWWorkingColorVector(0, 0, 0, 0))));

    const VxRenderingTechnology technology = QVPreferenceManager::Instance()->getCanvasRenderingTechnology();
    NBRef<NBRenderer> graphRenderer = RSNimbrel::Instance().acquireRenderer(technology);
    if (!graphRenderer)
        return;
    Rasterine::TextureHandle texture;
    try {
        VxRenderParameters vp(params.getWorkingColorSpace(), params.getBlendingGamma());
        vp.camera = camera.get();
        vp.desperationMode = GLRenderer::inDesperationMode();
        vp.setNimbrelRenderer(graphRenderer.get());
        vp.setRenderingTechnology(technology);
        // Pictures of 8 bits a channel are enough for tiles.
        vp.pixelFormat = static_cast<std::int32_t>(KWPixelFormat::kRGBA8);
        VxAgent agent(vp, &_pixelTransform, true);
        const KWRect<int> region(0, 0, static_cast<int>(W), static_cast<int>(H));
        agent.setInputROI(region);
        NBRef<NBNode> node = agent.getNimbrel(renderer.get());
        // Converts to the output colour space within the graph, so the pixels arrive ready for
        // display.
        node = VxNimbrel::createColorConformNode(node, agent.getActualColorSpace(), true,
                                                 params.getOutputColorSpace(), true);
        // A graphics-processor render stays in its texture; the processor's
        // bitmap is uploaded into a rectangle texture.
        texture =
            VxNimbrel::renderNodeToTexture(graphRenderer.get(), node, region, KWPixelFormat::kARGB8,
                                           params.getOutputColorSpace(), technology);
    } catch (const KWException& error) {
        error.report();
        // A failed render leaves a null texture: this frame goes without pictures, and draw()
        // carries on with the outlines.
        texture = Rasterine::TextureHandle();
    }
    // Reached after a good render and after a caught exception alike, so the renderer acquired
    // above is given back in both cases. It therefore has to come before the test for a null
    // texture.
    RSNimbrel::Instance().releaseRenderer(graphRenderer);
    if (texture.isNull())
        return;

    // Texture coordinates from view points: the render's pixels of the view.
    KWMatrix44Tmpl<double> V;
    v->getViewToImageTransform(V);
    KWMatrix44Tmpl<double> M = _pixelTransform * V;
    const unsigned target = texture.getTarget();
    // Rectangle textures are addressed in pixels, other targets from 0 to 1, so the two rows are
    // divided by the texture's size: pixel 256 of 512 becomes 0.5.
    if (target != Rasterine::GLenums::kTextureRectangle) {
        const double tw = texture.getWidth() > 0 ? texture.getWidth() : W;
        const double th = texture.getHeight() > 0 ? texture.getHeight() : H;
        for (int c = 0; c < 4; ++c) {
            M[0][c] /= tw;
            M[1][c] /= th;
        }
    }
    Rasterine::GL gl;
    // Generated texture coordinates belong to the fixed-function pipeline and have no effect while
    // a program is bound.
    gl.useProgram(0);
    gl.matrixMode(Rasterine::GLenums::kProjection);
    gl.pushMatrix();
    gl.loadIdentity();
    gl.ortho(0, W, 0, H, -1, 1);
    gl.matrixMode(Rasterine::GLenums::kModelview);
    gl.pushMatrix();
    gl.loadIdentity();
    gl.enable(Rasterine::GLenums::kBlend);
    // The source factor 1 takes the render's colours as already multiplied by alpha.
    gl.blendFunc(1u, Rasterine::GLenums::kOneMinusSrcAlpha);
    gl.activeTexture(Rasterine::GLenums::kTexture0);
    gl.enable(target);
    gl.bindTexture(target, texture.getName());
    gl.texParameteri(target, Rasterine::GLenums::kTextureMinFilter, Rasterine::GLenums::kNearest);
    gl.texParameteri(target, Rasterine::GLenums::kTextureMagFilter, Rasterine::GLenums::kNearest);
    const unsigned coords[2] = {Rasterine::GLenums::kS, Rasterine::GLenums::kT};
    const unsigned enables[2] = {Rasterine::GLenums::kTextureGenS, Rasterine::GLenums::kTextureGenT};
    // OpenGL computes each coordinate as the vertex times one row of M, the first row for s and
    // the second for t. The quad can then be given in plain view pixels without texture
    // coordinates.
    for (int i = 0; i < 2; ++i) {
        const double plane[4] = {M[i][0], M[i][1], M[i][2], M[i][3]};
        gl.texGeni(coords[i], Rasterine::GLenums::kTextureGenMode, Rasterine::GLenums::kObjectLinear);
        gl.texGendv(coords[i], Rasterine::GLenums::kObjectPlane, plane);
        gl.enable(enables[i]);
    }
    gl.color4f(1, 1, 1, 1);
    gl.begin(Rasterine::GLenums::kQuads);
    gl.vertex2d(0, 0);
    gl.vertex2d(W, 0);
    gl.vertex2d(W, H);
    gl.vertex2d(0, H);
    gl.end();
    // This state would outlast the call and put the texture on whatever is drawn next, so all of
    // it is switched off.
    for (unsigned e : enables)
        gl.disable(e);
    gl.bindTexture(target, 0);
    gl.disable(target);
    gl.disable(Rasterine::GLenums::kBlend);
    gl.matrixMode(Rasterine::GLenums::kProjection);
    gl.popMatrix();
    gl.matrixMode(Rasterine::GLenums::kModelview);
    gl.popMatrix();
    _picturesDrawn = true;
}

void QVExposeOverlay::draw()
{
    _outlinesDrawn = false;
    _picturesDrawn = false;
    _dropZoneHighlights = 0;
    if (!_isEnabled || !_exposeObjects || _exposeObjects->empty())
        return;
    // Done even while the tiles stand still, because the pictures follow the current state of the
    // objects. It must come before updateRenderGraph(), which needs the new scene objects.
    buildRenderGraph();
    QVGLViewer* v = viewer();
    const KWRect<double> pixels = v ? v->getPixelBounds() : KWRect<double>();
    const double W = pixels.width, H = pixels.height;
    const double progress = std::min((now() - _startTime) / _exposeTime, 1.0);
    updateRenderGraph(_isDisabling ? 1.0 - progress : progress);
    // Picking draws the tiles' parts only.
    Rasterine::GL gl;
    if (!HKIsSelecting())
        drawPictures(W, H);
    // The corners run round the rectangle, so the same four vertices serve as a line loop and as a
    // filled quad.
    auto quad = [&](const QVExposeRect& r, unsigned mode) {
        gl.begin(mode);
        gl.vertex2f(r.left, r.bottom);
        gl.vertex2f(r.right, r.bottom);
        gl.vertex2f(r.right, r.top);
        gl.vertex2f(r.left, r.top);
        gl.end();
    };
    // Premultiplied colours: the view's alpha is covered as its colour is.
    auto premultiplied = [&gl](const ui::Color& c) {
        // White at alpha 0.5 is sent as (0.5, 0.5, 0.5, 0.5), which suits the blend function set
        // below.
        gl.color4f(static_cast<float>(c.red * c.alpha), static_cast<float>(c.green * c.alpha),
                   static_cast<float>(c.blue * c.alpha), static_cast<float>(c.alpha));
    };
    // Outlines belong to the finished layout: during either flight the pictures are not in their
    // tiles.
    if (progress >= 1.0 && !_isDisabling) {
        gl.enable(Rasterine::GLenums::kBlend);
        gl.blendFunc(1u, Rasterine::GLenums::kOneMinusSrcAlpha);
        // Drawn from the back of the list, so where tiles overlap the earliest entry is on top,
        // which is also the one hitCheckPoint() finds first.
        for (auto it = _exposeObjects->rbegin(); it != _exposeObjects->rend(); ++it) {
            QVExposeObject& entry = **it;
            QVSceneNode* node = liveNode(entry);
            if (!node)
                continue;
            premultiplied(ContextSpecificAdditions::qvExposeOverlayOutlineColor());
            quad(entry.tileRect, Rasterine::GLenums::kLineLoop);
            if (!entry.highlighted)
                continue;
            premultiplied(ContextSpecificAdditions::qvExposeOverlaySelectionColor());
            quad(entry.tileRect, Rasterine::GLenums::kQuads);
            auto* image = dynamic_cast<QVImageElement*>(node);
            if (image && image->isDropZone() && _isDragging) {
                // The renderer's soft highlight around the tile.
                const QVExposeRect& t = entry.tileRect;
                const KWVector2<double> corners[4] = {{t.left, t.bottom}, {t.left, t.top}, {t.right, t.top},
                                                      {t.right, t.bottom}};
                QVOverlayMarks::drawHighlightOutline(corners, ContextSpecificAdditions::qvExposeOverlayHighlightColor());
                // Set again, so the remaining tiles do not depend on the state the highlight left
                // behind.
                gl.enable(Rasterine::GLenums::kBlend);
                gl.blendFunc(1u, Rasterine::GLenums::kOneMinusSrcAlpha);
                ++_dropZoneHighlights;
            }
        }
        _outlinesDrawn = true;
    }
    gl.disable(Rasterine::GLenums::kBlend);
}

// ---------------------------------------------------------------------------
// Pointing and picking

std::int32_t QVExposeOverlay::hitCheckPoint(const KWVector2<float>& p)
{
    if (!_exposeObjects)
        return 0;
    // The old highlight goes first, so at most one entry is highlighted after any hit check.
    clearSelection();
    for (auto& entry : *_exposeObjects) {
        if (!liveNode(*entry))
            continue;
        if (entry->tileRect.contains(p.x, p.y)) {
            highlightObject(entry.get());
            // 0 is kept for a miss, so the first tile reports 1. Tile edges count as inside, and
            // on an edge shared by two tiles the earlier entry wins.
            return entry->index + 1;
        }
    }
    endTip();
    return 0;
}

std::int32_t QVExposeOverlay::hitCheck(const ui::Event& e)
{
    // The tiles are laid out in view pixels, so the event is converted to view coordinates and not
    // to film coordinates.
    const KWVector2<float> p = _delegate ? _delegate->viewCoords2DForEvent(&e) : KWVector2<float>(0.0f, 0.0f);
    return hitCheckPoint(p);
}

QVObjectManipulator* QVExposeOverlay::hitCheckNode(const KWVector2<float>& p)
{
    // The hit check sets _currSelectedObject as a side effect, and the node is taken from there.
    const std::int32_t part = hitCheckPoint(p);
    if (part == 0 || !_currSelectedObject)
        return nullptr;
    return liveNode(*_currSelectedObject);
}

void QVExposeOverlay::highlightObject(QVExposeObject* entry)
{
    if (!entry)
        return;
    entry->highlighted = true;
    _currSelectedObject = entry;
    QVGLViewer* v = viewer();
    // While closing, the entry is still marked but no tip is shown, since its tile is already
    // being left.
    if (!_isDisabling && v) {
        if (QVSceneNode* node = liveNode(*entry)) {
            if (!QVHUDRovingTip::isTipUp()) {
                QVHUDRovingTip::startTip(QVHUDRovingTip::kFollowsPointer, this);
                // Over the tile under the pointer: the pointer goes through it.
                if (ui::Window* tip = QVHUDRovingTip::tip())
                    tip->setIgnoresMouseEvents(true);
            }
            const std::string name = node->getName().toUTF8();
            const ui::Size size = QVHUDRovingTip::tipSize(name);
            // Tile centre (view pixels, y up) less half the tip, in points of
            // the screen (y down).
            const double scale = v->backingScaleFactor() > 0 ? v->backingScaleFactor() : 1.0;
            const double cx = (entry->tileRect.left + entry->tileRect.right) * 0.5 / scale;
            const double cy = (entry->tileRect.top + entry->tileRect.bottom) * 0.5 / scale;
            const ui::Rect b = v->bounds();
            // At scale 2 in a view 400 points high, a tile from 100 to 300 pixels has its centre
            // 100 points up, which is 300 points down from the top.
            ui::Point inWindow = v->convertToWindow(ui::Point{b.minX() + cx, b.minY() + b.height() - cy});
            // convertToWindow() gives window coordinates; the frame's origin makes them screen
            // coordinates.
            if (const ui::Window* w = v->window())
                inWindow = ui::Point{inWindow.x + w->frame().minX(), inWindow.y + w->frame().minY()};
            QVHUDRovingTip::updateTip(
                name, ui::Rect(inWindow.x - size.width / 2, inWindow.y - size.height / 2, size.width, size.height));
            _tipShown = true;
        }
    }
    if (v)
        v->postRedisplay();
}

void QVExposeOverlay::highlightObjectWithID(std::uint32_t id)
{
    // Asking for the entry that is already selected changes nothing, not even a redraw. An ID not
    // in the list clears the selection and ends the tip.
    if (_currSelectedObject && _currSelectedObject->objectID == id)
        return;
    clearSelection();
    if (_exposeObjects)
        for (auto& entry : *_exposeObjects)
            if (entry->objectID == id) {
                highlightObject(entry.get());
                return;
            }
    endTip();
}

void QVExposeOverlay::mouseDown(const ui::Event& e)
{
    // Checked anew from this event, so the click does not rely on where the pointer was last seen.
    const std::int32_t part = hitCheck(e);
    const bool layersMode = (_flags & kQVExposeLayers) != 0;
    if (part == 0) {
        // A click beside the tiles closes the overlay, except in layers mode, where it stays open.
        if (!layersMode)
            disable();
        return;
    }
    if (!_exposeObjects || part - 1 >= static_cast<std::int32_t>(_exposeObjects->size()))
        return;
    QVExposeObject* entry = nullptr;
    for (auto& candidate : *_exposeObjects)
        if (candidate->index == part - 1)
            entry = candidate.get();
    QVSceneNode* node = entry ? liveNode(*entry) : nullptr;
    QVGLViewer* v = viewer();
    QVScene* scene = v ? v->getScene() : nullptr;
    if (!node || !scene)
        return;
    if (e.clickCount == 2) {
        // Any double click sets the root, and one on something other than a group sets it to null.
        _rootGroup = dynamic_cast<QVGroup*>(node);
        if (_rootGroup) {
            _isDrilling = false;
            // With kQVExposeLayers in the flags this lists the contents of the group in place of
            // the current tiles. Without it, enable() keeps the open list, and the overlay closes
            // just below.
            enable(static_cast<int>(_flags), nullptr, nullptr);
            if (!layersMode)
                disable();
        } else if (!layersMode) {
            disable();
        }
        return;
    }
    _isDrilling = false;
    scene->selectObject(node, false, false);
    if (QVChannelBase* root = node->getRootChannel())
        root->setFlag(0x10000000);
    // Without this flag the list can hold objects that are not active now, so the time moves to
    // the middle of the chosen one: a start of 2 s and a duration of 4 s lead to 4 s.
    if (!(_flags & kQVExposeActiveNow)) {
        const KWTimeRange extent = node->getTimeExtent();
        const CMTime middle = CMTimeAdd(extent.start, CMTimeMultiplyByFloat64(extent.duration, 0.5));
        v->setCurrentTime(middle);
        // The closing flight returns to the places at the new time.
        QVRenderState* state = v->renderState();
        // The measurements below read this state, so it must have the new time before the loop
        // starts.
        if (state)
            state->setTime(middle);
        for (auto& other : *_exposeObjects) {
            QVSceneNode* n = liveNode(*other);
            auto* image = dynamic_cast<QVImageNode*>(n);
            if (!image || !state)
                continue;
            KWRect<double> b;
            image->getBounds(&b, *state);
            // The top left corner, as y points up; the rectangle below is therefore built by
            // adding the width and subtracting the height.
            KWVector3<double> corner(b.x, b.y + b.height, 0.0);
            if (auto* element = dynamic_cast<QVElement*>(n)) {
                KWMatrix44Tmpl<double> m;
                element->getTransformMatrix(&m, *state);
                corner = m.transformAffine(corner);
            }
            const KWVector2<float> p =
                v->filmToViewCoords(KWVector2<float>(static_cast<float>(corner.x), static_cast<float>(corner.y)));
            other->startRect = {p.x, p.x + static_cast<float>(b.width), p.y, p.y - static_cast<float>(b.height)};
            other->workRect = other->startRect;
        }
    }
    v->QVGLViewerOSC::postNotification(2, false);
    // Comes last, so the closing flight starts with the new time and the new start places already
    // set.
    disable();
}

QV_REGISTER_CANVAS_CLASS(QVExposeOverlay);
