/*
 * Connects a tracker to the scene, the document and the canvas that plays its source. A session
 * starts with init(), which seeks the canvas, installs a viewer delegate built on the tracker and
 * starts playback; finalize() stops it and undoes those settings, and cleanup() drops the delegate
 * and the processing state without touching playback. getImage() renders a source frame on the CPU
 * in the element's own pixels and keeps the last result. moveObject() and moveObject4Corner()
 * carry tracked points from the source's space to the object being moved.
 */
#include "QVTrackerPlexaSpecific.h"

#include <Behaviors/Tracking/QVTracker.h>
#include "QVTrackerPlexaViewerDelegate.h"

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Channels/QVChanFootageRefWithPicker.h>
#include <Talvex/Channels/QVChanSceneNodeRef.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/RenderEngine/QVProcessControl.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/Viewer/QVCanvasView.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Vantrix/VxNimbrel.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWImageAttributes.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <paramlink/QVChannelEnum.h>
#include <pictora/RSNimbrel.h>
#include <rasterine/RSContext.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// A null source, an unset reference and a node outside any scene all give null, so callers need a
// single test.
QVScene* glueSceneOf(QVChanSceneNodeRef* source)
{
    QVSceneNode* node = source ? source->getNode() : nullptr;
    return node ? node->getScene() : nullptr;
}

QVDocument* glueDocumentOf(QVChanSceneNodeRef* source)
{
    QVScene* scene = glueSceneOf(source);
    return scene ? scene->getDocument() : nullptr;
}

/// (x, y, 0, 1) through m with the perspective divide; false when the point
/// lies on the vanishing line (|w| < 1e-9).
bool glueMapPoint(const KWMatrix44Tmpl<double>& m, double x, double y, double& px, double& py)
{
    // The third column of the matrix is left out because z is 0. With a bottom row of (0.001, 0,
    // 0, 1) and an otherwise identity matrix, x = 1000 gives w = 2 and lands at 500.
    const double w = m(3, 0) * x + m(3, 1) * y + m(3, 3);
    // The finite test has to be separate: a NaN compares false with 1e-9 and would pass the second
    // test.
    if (!std::isfinite(w) || std::fabs(w) < 1e-9)
        return false;
    px = (m(0, 0) * x + m(0, 1) * y + m(0, 3)) / w;
    py = (m(1, 0) * x + m(1, 1) * y + m(1, 3)) / w;
    // px and py have been written even when this returns false, so callers must not use them
    // without checking the result.
    return std::isfinite(px) && std::isfinite(py);
}

} // namespace

QVTrackerPlexaSpecific::QVTrackerPlexaSpecific() = default;

QVTrackerPlexaSpecific::~QVTrackerPlexaSpecific() = default;

// Follows node, scene, document and window down to the first window controller's main canvas. Null
// means that some link is missing, for example a document with no window open.
QVCanvasModule* QVTrackerPlexaSpecific::canvasModuleOf(QVSceneNode* node)
{
    QVScene* scene = node ? node->getScene() : nullptr;
    QVDocument* document = scene ? scene->getDocument() : nullptr;
    QVObjCDocument* window = document ? document->getObjCDocument() : nullptr;
    if (!window)
        return nullptr;
    const auto controllers = QVProjectWindowController::controllersOfDocument(window);
    return controllers.empty() ? nullptr : controllers.front()->mainCanvasModule();
}

// Overlap of two rectangles. For x ranges 0 to 100 and 60 to 140 it gives x 60 and width 40. If
// the second starts at 150 instead, the width comes out as -50 and is raised to 0, so callers
// never see a negative size.
KWRect<double> QVTrackerPlexaSpecific::intersect(const KWRect<double>& a, const KWRect<double>& b)
{
    KWRect<double> r;
    r.x = std::max(a.x, b.x);
    r.y = std::max(a.y, b.y);
    r.width = std::min(a.x + a.width, b.x + b.width) - r.x;
    r.height = std::min(a.y + a.height, b.y + b.height) - r.y;
    if (r.width < 0)
        r.width = 0;
    if (r.height < 0)
        r.height = 0;
    return r;
}

// Reaches the scene through the object that owns the channel and not through the node it refers
// to, so it still works when the reference no longer leads to a node. finalize() needs that node.
void QVTrackerPlexaSpecific::cleanup(QVTracker*, QVChanSceneNodeRef* source)
{
    QVObjectManipulator* owner = source ? source->getObjectManipulator() : nullptr;
    auto* scene = owner ? dynamic_cast<QVScene*>(owner->getScene()) : nullptr;
    QVDocument* document = scene ? scene->getDocument() : nullptr;
    QVObjCDocument* window = document ? document->getObjCDocument() : nullptr;
    if (!window)
        return;
    const auto controllers = QVProjectWindowController::controllersOfDocument(window);
    QVCanvasModule* canvas = controllers.empty() ? nullptr : controllers.front()->mainCanvasModule();
    // The delegate installed by init() was built on the tracker pointer, so it must be off the
    // view before the tracker goes away.
    if (canvas && canvas->canvasView())
        canvas->canvasView()->setViewerDelegate(nullptr);
    // Cleared even if no canvas was found, since init() sets this state before it looks for one.
    window->setIsProcessing(false);
}

void QVTrackerPlexaSpecific::notify(QVChanSceneNodeRef* source, bool flag)
{
    if (QVDocument* document = glueDocumentOf(source))
        document->postNotification(flag ? 0x2C : 0x0C);
}

KWRect<double> QVTrackerPlexaSpecific::getImageBounds(const CMTime& time, QVChanSceneNodeRef* source)
{
    auto* element = dynamic_cast<QVElement*>(source ? source->getNode() : nullptr);
    // A size of -1 tells a missing element apart from one whose bounds are merely empty.
    if (!element)
        return KWRect<double>(0, 0, -1, -1);
    KWRect<double> bounds;
    element->getBounds(&bounds, QVRenderState(time));
    // Truncation goes towards zero and not down: an x of -10.7 becomes -10 and a width of 1920.5
    // becomes 1920. getImage() rounds the same way, so the two agree on the bounds.
    return KWRect<double>(std::trunc(bounds.x), std::trunc(bounds.y), std::trunc(bounds.width),
                          std::trunc(bounds.height));
}

// Renders the source's whole frame, or hands back the last one if nothing it depends on here has
// changed. The returned bitmap is the cached object itself, so writing to its pixels would alter
// what the next call returns. Null means that there is no image element, the size is empty, or a
// step of the render failed; in the first case bounds and visible are left as they were.
std::shared_ptr<KWBitmap> QVTrackerPlexaSpecific::getImage(const CMTime& time, QVChanSceneNodeRef* source,
                                                           KWRect<double>& bounds, const KWRect<double>& region,
                                                           KWRect<double>& visible,
                                                           KWPixelFormat::ChannelOrder order,
                                                           const KWColorSpaceHandle& space)
{
    RSPerThreadSetCurrentContextSentry contextSentry;
    QVRenderState state(time);
    QVProcessControl control;
    KWImageAttributes attributes;
    attributes.bitsPerChannel = 8;
    attributes.channels = 4;
    attributes.channelOrder = KWPixelFormat::kARGB8;

    auto* element = dynamic_cast<QVImageElement*>(source ? source->getNode() : nullptr);
    // The cache is dropped as well, so the last frame is not kept alive once the source has
    // stopped being an image.
    if (!element) {
        _cachedBitmap.reset();
        return nullptr;
    }
    const bool dropZone = element->isDropZone();
    const bool dropZoneReplaced = element->isDropZoneReplaced();
    const std::int32_t fitMode = element->getDropFitModeChannel().getValueAsInt(kCMTimeZero);
    const std::int32_t footageID = std::int32_t(element->getFootageChannel().getObjectID());
    // The same element can show another picture after its drop zone, fit mode or footage is
    // changed. Element and time alone would not reveal that, so these four values are compared
    // too.
    const bool changed = dropZone != _cachedDropZone || dropZoneReplaced != _cachedDropZoneReplaced ||
                         fitMode != _cachedDropFitMode || footageID != _cachedFootageID;

    KWRect<double> raw;
    element->getBounds(&raw, state);
    // Whole numbers from here on, so the conversions to int for the attributes and the render
    // rectangle lose nothing.
    bounds = KWRect<double>(std::trunc(raw.x), std::trunc(raw.y), std::trunc(raw.width), std::trunc(raw.height));
    attributes.width = int(bounds.width);
    attributes.height = int(bounds.height);
    // region affects just this reported rectangle: the render below covers the full bounds. It is
    // set before the cache test so that a cached frame also comes with the right visible part.
    visible = intersect(bounds, region);

    if (_cachedBitmap && _cachedSource == element && CMTimeCompare(_cachedTime, time) == 0 && !changed)
        return _cachedBitmap;
    // The new keys are stored before the render. If the render fails, _cachedBitmap is still null,
    // so the next call with the same keys tries again and does not take the failure for a cached
    // result.
    _cachedTime = time;
    _cachedSource = element;
    _cachedDropZone = dropZone;
    _cachedDropZoneReplaced = dropZoneReplaced;
    _cachedDropFitMode = fitMode;
    _cachedFootageID = footageID;

    QVRenderParams params(state);
    params.setImageAttr(attributes);
    params.setTime(time);
    params.setProcessControl(&control);
    params.setWorkingColorSpace(element->getWorkingColorSpace());
    params.setBlendingGamma(float(element->getBlendingGamma()));
    // While the canvas plays, an interlaced source is read as whole frames
    // (the override's empty value, 0: no field order), as the optical-flow
    // analyser reads its sources; 1 would force one field order on every
    // interlaced source, lower field first ones included.
    static std::int32_t overrideOn = 0;
    if (QVCanvasModule* canvas = canvasModuleOf(element)) {
        QVGLViewer* viewer = canvas->activeView();
        // setParameter() is given an address, and the value behind it is static, so the address
        // stays valid after this function returns.
        if (viewer && viewer->isPlaying() && _supportInterlaced)
            params.setParameter(QVFootage::kFieldOrderOverride, &overrideOn);
        // The frame is made for the screen the canvas shows it on.
        if (viewer)
            params.setVirtualScreen(viewer->currentVirtualScreen());
    }

    // Dropped ahead of the returns below, so a failed render cannot leave an old picture stored
    // under the new keys.
    _cachedBitmap.reset();
    if (attributes.width < 1 || attributes.height < 1)
        return nullptr;
    // The CPU setting goes on a copy, and both the graph and the final render use that technology.
    QVRenderParams copy(params);
    VxRenderingTechnology technology = copy.getRenderingTechnology();
    technology.setIsCPU(true);
    copy.setRenderingTechnology(technology);
    NBRef<NBRenderer> renderer = RSNimbrel::Instance().acquireRenderer(true);
    if (!renderer)
        return nullptr;
    // Starts as the caller's colour space. The same variable then goes to the graph, the render
    // and the output bitmap, which keeps the three in agreement.
    KWColorSpaceHandle graphSpace = space;
    KWMatrix44Tmpl<double> matrix;
    NBRef<NBNode> node;
    try {
        // matrix receives the graph's placement, which is undone further down. A standard
        // exception from building the graph is turned into an empty node and so into a null
        // result.
        node = element->getNimbrelGraph(copy, renderer.get(), graphSpace, matrix);
    } catch (const std::exception&) {
        node.reset();
    }
    if (!node)
        return nullptr;
    // The element's bounds and the graph's placement are both in the
    // element's own pixels; non-square pixels are widened only where the
    // scene is drawn (the image node's render). Widening the placement here
    // as well would squeeze an anamorphic frame into the middle of its
    // bounds and leave the rest transparent, so the trackers would analyse
    // half-width pictures: the placement is undone as it is.
    // The x, y, w part of the placement, undone so that the bitmap holds the
    // element's own pixels.
    const int idx[3] = {0, 1, 3};
    // The picture is flat at z = 0, so the third row and column do not matter. Dropping them
    // leaves a 3x3 matrix that can be inverted directly, perspective terms included.
    double m[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[r][c] = matrix(idx[r], idx[c]);
    // Expansion along the first row. A zero determinant means that the placement has no inverse,
    // and the node is then rendered as it stands.
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    if (det != 0.0) {
        double inv[3][3];
        // Adjugate over determinant. For a scale of 2 and an x offset of 10, det is 4, inv[0][0]
        // is 2/4 = 0.5 and inv[0][2] is -20/4 = -5. A placed x of 30 goes back to 0.5 * 30 - 5 =
        // 10, and 10 * 2 + 10 is 30 again.
        inv[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
        inv[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
        inv[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
        inv[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
        inv[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
        inv[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
        inv[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
        inv[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
        inv[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
        KWMatrix44Tmpl<double> inverse;
        // Every entry is cleared first because the loop after this one fills just nine of the
        // sixteen. The z row and column stay zero.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                inverse(r, c) = 0.0;
        // idx puts the 3x3 result back in rows and columns 0, 1 and 3, the reverse of how m was
        // read.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                inverse(idx[r], idx[c]) = inv[r][c];
        node = VxNimbrel::createTransformNode(inverse, node, true, false, KWVector2<float>(1.0f, 1.0f), false);
        if (!node)
            return nullptr;
    }
    // The rectangle starts at the corner of the bounds and not at zero, because with the placement
    // undone the node is in the element's own coordinates.
    const KWRect<int> rect(int(bounds.x), int(bounds.y), int(bounds.width), int(bounds.height));
    std::shared_ptr<KWBitmap> rendered =
        RSNimbrel::renderNodeToBitmap(renderer.get(), node.get(), rect, KWPixelFormat::kARGB8, graphSpace, technology);
    RSNimbrel::Instance().releaseRenderer(renderer);
    if (!rendered)
        return nullptr;
    // The render is in ARGB byte order, so a second bitmap is made in the order the caller asked
    // for.
    auto bitmap = std::make_shared<KWBitmap>(rendered->getWidth(), rendered->getHeight(), order, graphSpace);
    const int w = rendered->getWidth();
    for (int y = 0; y < rendered->getHeight(); ++y) {
        // Addresses are fetched row by row, so the two bitmaps may pad their rows differently. The
        // copy covers the w * 4 bytes of pixels and leaves padding alone.
        const unsigned char* in = rendered->getRowAddress(y);
        unsigned char* out = bitmap->getRowAddress(y);
        if (order == KWPixelFormat::kARGB8) {
            std::memcpy(out, in, std::size_t(w) * 4);
        } else if (order == KWPixelFormat::kRGBA8) {
            // Alpha moves from first to last: the bytes 255, 10, 20, 30 become 10, 20, 30, 255.
            for (int x = 0; x < w; ++x) {
                out[x * 4 + 0] = in[x * 4 + 1];
                out[x * 4 + 1] = in[x * 4 + 2];
                out[x * 4 + 2] = in[x * 4 + 3];
                out[x * 4 + 3] = in[x * 4 + 0];
            }
        } else if (order == KWPixelFormat::kABGR8) {
            // Alpha stays first and the colours are reversed: the bytes 255, 10, 20, 30 become
            // 255, 30, 20, 10.
            for (int x = 0; x < w; ++x) {
                out[x * 4 + 0] = in[x * 4 + 0];
                out[x * 4 + 1] = in[x * 4 + 3];
                out[x * 4 + 2] = in[x * 4 + 2];
                out[x * 4 + 3] = in[x * 4 + 1];
            }
        }
    }
    _cachedBitmap = bitmap;
    return _cachedBitmap;
}

std::shared_ptr<KWBitmap> QVTrackerPlexaSpecific::getSubImage(const CMTime&, QVChanSceneNodeRef*, KWRect<double>&,
                                                              const KWRect<double>&, KWRect<double>&,
                                                              KWPixelFormat::ChannelOrder, const KWColorSpaceHandle&)
{
    return nullptr;
}

bool QVTrackerPlexaSpecific::isImageFlipped() { return true; }

// Read from the footage behind the element at time zero. A source without footage reports 0.
std::int32_t QVTrackerPlexaSpecific::getSourceFieldDominance(QVChanSceneNodeRef* source)
{
    auto* element = dynamic_cast<QVImageElement*>(source ? source->getNode() : nullptr);
    QVFootage* footage = element ? element->getFootage() : nullptr;
    return footage ? std::int32_t(footage->getFieldDominance(kCMTimeZero)) : 0;
}

// Read by getImage(), and there it matters just while the canvas's active viewer is playing.
void QVTrackerPlexaSpecific::setSupportInterlacedTracking(bool on) { _supportInterlaced = on; }

double QVTrackerPlexaSpecific::getSourceAspectRatio(QVChanSceneNodeRef* source)
{
    auto* element = dynamic_cast<QVImageElement*>(source ? source->getNode() : nullptr);
    // A source that is not an image counts as having square pixels.
    return element ? element->getPixelAspectRatio() : 1.0;
}

// source points to a pointer, so both levels are tested. Unlike setToTime(), this leaves playback
// running.
void QVTrackerPlexaSpecific::update(QVChanSceneNodeRef** source, const CMTime& time)
{
    auto* element = dynamic_cast<QVElement*>(source && *source ? (*source)->getNode() : nullptr);
    QVScene* scene = element ? element->getScene() : nullptr;
    if (!scene)
        return;
    // The scene's time is moved before the canvas is asked to redraw, since the redraw is for the
    // current frame.
    scene->setCurrentTime(time);
    if (QVCanvasModule* canvas = canvasModuleOf(element))
        canvas->updateDisplayAtCurrentFrame();
}

void QVTrackerPlexaSpecific::setToTime(QVChanSceneNodeRef* source, CMTime& time)
{
    QVScene* scene = glueSceneOf(source);
    if (!scene)
        return;
    // Playback is stopped first so that it does not carry the scene on from the time set below.
    // source cannot be null here, because glueSceneOf() found a scene through it.
    if (QVCanvasModule* canvas = canvasModuleOf(source->getNode()))
        canvas->stopPause();
    scene->setCurrentTime(time);
    if (QVDocument* document = scene->getDocument())
        document->postNotification(0x02);
}

// Opens a tracking session, to be closed by finalize(). The order matters: the canvas is stopped,
// pending renders are aborted and the start time is set before the delegate goes in, and playback
// begins last.
void QVTrackerPlexaSpecific::init(QVTracker* tracker, QVChanSceneNodeRef* source, const CMTime& time, bool forward)
{
    auto* element = dynamic_cast<QVImageElement*>(source ? source->getNode() : nullptr);
    QVScene* scene = element ? element->getScene() : nullptr;
    QVDocument* document = scene ? scene->getDocument() : nullptr;
    QVObjCDocument* window = document ? document->getObjCDocument() : nullptr;
    if (window)
        window->setIsProcessing(true);
    // Tracks taken from here on are on the clip's frames as it is timed now.
    if (element)
        element->resetRetimingHashToCurrent();
    QVCanvasModule* canvas = window ? canvasModuleOf(element) : nullptr;
    if (!canvas)
        return;
    if (canvas->isPlaying())
        canvas->stopPause();
    // Renders still under way belong to the earlier position, so they are aborted before the
    // canvas moves to the start time.
    if (QVRenderManager* manager = canvas->activeView() ? canvas->activeView()->getRenderManager() : nullptr)
        manager->abort(true);
    canvas->setCurrentTime(time);
    // The view now holds a delegate built on this tracker. The tracker must outlive it, and both
    // finalize() and cleanup() take it off.
    if (canvas->canvasView())
        canvas->canvasView()->setViewerDelegate(std::make_shared<QVTrackerPlexaViewerDelegate>(tracker));
    QVPreferenceManager* prefs = QVPreferenceManager::Instance();
    // The mode has to be read before it is overwritten. It is an application preference and not
    // part of the canvas, so the 0 set here would outlast the session. If it was 1, finalize()
    // puts 1 back; if it was 0, there is nothing to restore.
    _loopWasOn = prefs->getPlayMode() == 1;
    prefs->setPlayMode(0);
    // The canvas plays in the session's direction: a backward session from
    // its last frame down, a forward one forwards even on a canvas that was
    // set to play backwards (its frames would not follow one another).
    canvas->setPlayForward(forward);
    // Started after the delegate, play mode and direction are in place, so that they hold from the
    // first frame played.
    canvas->play(canvas);
}

// Closes the session opened by init(). Playback stops first, so the preference, the direction and
// the delegate are not changed under a running canvas.
void QVTrackerPlexaSpecific::finalize(QVTracker*, QVChanSceneNodeRef* source)
{
    QVSceneNode* node = source ? source->getNode() : nullptr;
    QVCanvasModule* canvas = canvasModuleOf(node);
    if (!canvas)
        return;
    canvas->stopPause();
    if (_loopWasOn)
        QVPreferenceManager::Instance()->setPlayMode(1);
    // The direction is not remembered the way the play mode is: the canvas is left playing forward
    // after a session in either direction.
    canvas->setPlayForward(true);
    if (canvas->canvasView())
        canvas->canvasView()->setViewerDelegate(nullptr);
    // No null tests on node or its scene are needed: canvasModuleOf() could not have found a
    // canvas without both.
    QVDocument* document = node->getScene()->getDocument();
    if (QVObjCDocument* window = document ? document->getObjCDocument() : nullptr)
        window->setIsProcessing(false);
}

// The point (x, y) is in the source's own pixels. It goes through the source's transform and then
// the inverse transform of the target's parent, because a translation is expressed in the parent's
// space.
void QVTrackerPlexaSpecific::moveObject(QVChannelFolder* folder, QVChanSceneNodeRef* source, const CMTime& time,
                                        double x, double y)
{
    auto* sourceElement = dynamic_cast<QVElement*>(source ? source->getNode() : nullptr);
    // The folder leads to the behaviour that owns it, and the object moved is the one that
    // behaviour is applied to, not the tracked source.
    auto* behavior = dynamic_cast<QVBehavior*>(folder ? folder->getObjectManipulator() : nullptr);
    auto* target = dynamic_cast<QVElement*>(behavior ? behavior->getSceneNode() : nullptr);
    if (!sourceElement || !target)
        return;
    const QVRenderState state(time);
    KWMatrix44Tmpl<double> m, n;
    sourceElement->getTransformMatrix(&m, state);
    // A parent that is not a transform node leaves n as it was constructed.
    if (auto* parent = dynamic_cast<QVTransformNode*>(target->getParent()))
        parent->getInvTransformMatrix(&n, state);
    // If the source is offset by (100, 50) and the parent by (20, 0), the point (10, 10) maps to
    // (110, 60) and then to (90, 60). The second mapping is not tried if the first fails, so px
    // and py are not read without a valid result.
    double px, py, qx, qy;
    // A point on the vanishing line has no place: the target stays.
    if (glueMapPoint(m, x, y, px, py) && glueMapPoint(n, px, py, qx, qy))
        target->setTranslation(qx, qy, time);
    // Posted even if the point could not be mapped and the target stayed where it was.
    if (QVDocument* document = glueDocumentOf(source))
        document->postNotification(0x0C);
}

// Moves one corner of the target to a tracked point. The point goes through the source's transform
// alone; the parent is not undone as in moveObject(), and the corner setters receive the canvas
// camera together with the mapped point.
void QVTrackerPlexaSpecific::moveObject4Corner(QVChannelFolder* folder, QVChanSceneNodeRef* source,
                                               const CMTime& time, int corner, double x, double y)
{
    auto* sourceElement = dynamic_cast<QVElement*>(source ? source->getNode() : nullptr);
    auto* behavior = dynamic_cast<QVBehavior*>(folder ? folder->getObjectManipulator() : nullptr);
    auto* target = dynamic_cast<QVElement*>(behavior ? behavior->getSceneNode() : nullptr);
    if (!sourceElement || !target)
        return;
    QVCanvasModule* canvas = canvasModuleOf(sourceElement);
    // No corner is moved without a canvas, and no notification is posted either.
    if (!canvas)
        return;
    const QVRenderState state(time);
    KWMatrix44Tmpl<double> m;
    sourceElement->getTransformMatrix(&m, state);
    double px, py;
    if (glueMapPoint(m, x, y, px, py)) {
        // Null when the canvas has no active view, and passed on to the setters as it is.
        const VxCamera* camera = canvas->activeView() ? canvas->activeView()->getCamera() : nullptr;
        // The numbers 2 to 5 run anticlockwise from the bottom left corner. Another number moves
        // nothing, though the notification below is still posted.
        switch (corner) {
        case 2:
            target->setFourCornerBottomLeft(camera, state, px, py);
            break;
        case 3:
            target->setFourCornerBottomRight(camera, state, px, py);
            break;
        case 4:
            target->setFourCornerTopRight(camera, state, px, py);
            break;
        case 5:
            target->setFourCornerTopLeft(camera, state, px, py);
            break;
        default:
            break;
        }
    }
    if (QVDocument* document = glueDocumentOf(source))
        document->postNotification(0x0C);
}

void QVTrackerPlexaSpecific::dumpImage(const std::shared_ptr<KWBitmap>&) {}
