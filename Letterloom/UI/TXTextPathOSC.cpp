/*
 * Draws a text layer's path on the canvas and lets the pointer edit it: the line, its control
 * points and the handles of the circle, rectangle and wave shapes. The work hangs on the position
 * channel that choosePositionChannel binds for the layer's current shape. Drawing takes points
 * from layer space to film space; events come back through filmPointToLocal and end in
 * moveSelected or translatePath, which write the channels and invalidate the layout. A drag is one
 * capture, opened at its first usable move and closed in mouseUp, with the press state held in
 * members between them.
 */
#include <Letterloom/UI/TXTextPathOSC.h>

#include <Letterloom/UI/QVAutoTextInspectorController.h>
#include <Letterloom/UI/TXTextTool.h>

#include <Letterloom/TXTextLayout.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Channels/QVChanObjectRefWithPicker.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/Viewer/HKHostDelegate.h>
#include <Talvex/Viewer/HKViewDelegate.h>
#include <Talvex/Undo/QVUndoAction.h>
#include <Talvex/Viewer/OnScreenControls/QVOSCObjectDelegate.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Talvex/Viewer/QVTalvexAssetBundle.h>

#include <handlewick/HKBrush.h>

#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVKeyframe.h>
#include <paramlink/QVSplinePath.h>

#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

#include <ui/Event.h>
#include <ui/Menu.h>
#include <ui/Responder.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

constexpr double kTextPathPi = 3.14159265358979323846;
/// Curve parameters of a path channel are times of this scale (key i of a
/// path sits at parameter i).
constexpr CMTimeScale kTextPathParameterScale = 262144;
/// Half the side of a drawn handle, and of its pick square, in points.
constexpr double kTextPathHandleHalf = 4.0;
/// How far the pick square of a circle's or rectangle's handle reaches to
/// each side of it, in points.
constexpr double kTextPathShapeHandlePickHalf = 3.0;
// Notification bits. notify answers to either of the first two, and addVertexAtTime posts the
// third.
constexpr std::uint32_t kTextPathNotifyChangeDelta = 0x4;
constexpr std::uint32_t kTextPathNotifyChangeDone = 0x8;
constexpr std::uint32_t kTextPathNotifyVertexAdded = 0x1000000;
const char* const kTextPathFlipCommand = "flipPointNormal:";
const char* const kTextPathFlipCurveCommand = "flipCurveNormal:";
/// The viewer's control-mode bits: handles, and lines (paths).
constexpr std::uint32_t kTextPathModeHandles = 0x1;
constexpr std::uint32_t kTextPathModeLines = 0x4;
const char* const kTextPathDragUndoName = "Text Path On Screen Control Undo";

/// m applied to (x, y, z, 1), divided by w.
KWVector3<double> textPathApply(const KWMatrix44Tmpl<double>& m, double x, double y, double z)
{
    double r[4];
    for (int i = 0; i < 4; ++i)
        r[i] = m(i, 0) * x + m(i, 1) * y + m(i, 2) * z + m(i, 3);
    // A w of 1 needs no division and a w of 0 allows none, so both return the plain coordinates.
    // For example (6, 4, 0) with w 2 gives (3, 2, 0).
    if (r[3] != 0 && r[3] != 1)
        return KWVector3<double>(r[0] / r[3], r[1] / r[3], r[2] / r[3]);
    return KWVector3<double>(r[0], r[1], r[2]);
}

// Returns a copy, so callers can set another time on it without touching the host's own state.
// Without a render state it builds one at the host's time, and without a host at time zero.
QVRenderState textPathHostState(HKHostDelegate* host)
{
    if (QVRenderState* s = host ? host->renderState() : nullptr)
        return *s;
    return QVRenderState(host ? host->getTime() : kCMTimeZero);
}

// A missing channel, or one of another kind, reads as 0. Callers pass the result of a lookup
// straight in and rely on this.
double textPathValue(QVChannelBase* channel, const CMTime& t)
{
    auto* c = dynamic_cast<QVChannel*>(channel);
    return c ? c->getValueAsDouble(t) : 0.0;
}

// Both values are zeroed first, so a missing channel gives the pair (0, 0) and not whatever the
// caller's variables held.
void textPathPair(QVChannelBase* channel, const CMTime& t, double& x, double& y)
{
    x = y = 0.0;
    if (auto* c = dynamic_cast<QVChannel2D*>(channel))
        c->getValue(t, x, y);
}

/// The keys of one component of a path channel, in order.
std::vector<QVKeyframe> textPathKeys(const QVChannel& component)
{
    // A component without a curve gives an empty list, so loops over the keys simply do nothing.
    // The keys are copies: changes go back through the curve by each key's handle.
    const QVCurve* curve = component.getCurve();
    return curve ? curve->getKeyframes() : std::vector<QVKeyframe>();
}

/// Forwards the point menu's commands to the control that made it.
class TextPathMenuTarget final : public ui::Responder {
public:
    explicit TextPathMenuTarget(TXTextPathOSC& control) : _control(control) {}
    bool respondsToCommand(const std::string& name) const override
    {
        return name == kTextPathFlipCommand || name == kTextPathFlipCurveCommand;
    }
    bool perform(const std::string& name, void*) override { return _control.performCommand(name); }

private:
    // A reference, so the target must not outlive its control; the menu builders hand the target
    // to that control's retainObject.
    TXTextPathOSC& _control;
};

/// One flip of a path's binormal: the layer by its ID in its scene, the
/// path by its shape's channel ID, the point by the parameter it was
/// flipped at. Undoing and redoing both negate it again.
class TextPathBinormalUndo final : public QVUndoAction {
public:
    TextPathBinormalUndo(const KWString& name, QVScene* scene, std::uint32_t layerID, std::uint32_t channelID,
                         const CMTime& at)
        : QVUndoAction(name, kQVUndoState, layerID), _scene(scene), _channelID(channelID), _at(at)
    {
    }
    void Swap() override
    {
        QVUndoAction::Swap();
        // The layer and the path are looked up by ID at every swap and not kept as pointers, as
        // either may have gone or been replaced since the flip. If one is not found, nothing
        // beyond the base class's swap happens.
        QVSceneNode* node = _scene ? _scene->getNode(getObjectID()) : nullptr;
        auto* layer = dynamic_cast<TXTextLayout*>(node);
        auto* path = layer ? dynamic_cast<QVChannelPosition3D*>(layer->getObjectFolder().getDescendant(_channelID))
                           : nullptr;
        if (!path)
            return;
        double x = 0, y = 0, z = 0;
        // The abort is asked for before the binormal is written; keep that order.
        if (QVRenderManager* renders = _scene->getRenderManager())
            renders->abort(true);
        path->getBinormals(_at, x, y, z);
        path->setBinormals(_at, -x, -y, -z);
        layer->invalidateLayout();
        // The canvas and the inspector draw the turned glyphs again.
        if (QVDocument* document = _scene->getDocument())
            document->postNotification(12);
    }

private:
    QVScene* _scene;
    std::uint32_t _channelID;
    CMTime _at;
};

} // namespace

// Shared by all controls of this class and filled once by maybeInitResources. Slots 0, 3 and 4 get
// images; 1, 2 and 5 stay null, so users of getVertexAsset must test what they get.
std::array<std::shared_ptr<HKKeyframeAsset>, 6> TXTextPathOSC::_vertexAssets;
std::shared_ptr<HKMultiResTexture> TXTextPathOSC::_textPathHandlesTexture;

void TXTextPathOSC::maybeInitResources()
{
    // The images are decoded here; each GL context makes its textures of
    // them at their first draw.
    static std::once_flag once;
    // Both the constructor and getVertexAsset come through here, so either may be first; later
    // calls find the work done.
    std::call_once(once, [] {
        const HKBundle* bundle = QVTalvexAssetBundle::shared();
        const struct {
            int slot;
            const char *normal, *selected;
        } slots[] = {
            {0, "M_OSC_TextPathHandle_Normal", "M_OSC_TextPathHandle_Selected_Normal"},
            {3, "M_OSC_TextPathHandle_Inactive", "M_OSC_TextPathHandle_Selected_Inactive"},
            {4, "M_OSC_TextPathHandle_Disabled", "M_OSC_TextPathHandle_Selected_Disabled"},
        };
        for (const auto& s : slots)
            _vertexAssets[static_cast<std::size_t>(s.slot)] = HKMakeSimpleKeyframeAsset(s.normal, s.selected, bundle);
        _textPathHandlesTexture = HKMakeTextureFromAssetName("M_OSC_MotionTextPathHandles", bundle);
    });
}

std::shared_ptr<HKKeyframeAsset> TXTextPathOSC::getVertexAsset(int index)
{
    maybeInitResources();
    // An index outside 0 to 5 gives null, the same answer as a slot without images.
    if (index < 0 || index >= static_cast<int>(_vertexAssets.size()))
        return nullptr;
    return _vertexAssets[static_cast<std::size_t>(index)];
}

TXTextPathOSC::TXTextPathOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                             QVChannelBase* channel)
    : HKCustomMotionPath(host, view, object, channel)
{
    // The load must come first: _textPathHandlesTexture is empty until it has run, and the next
    // line passes it on.
    maybeInitResources();
    setHandlesTexture(_textPathHandlesTexture);
    choosePositionChannel();
    const ui::Color c = motionPathOSCColor();
    setPlayerOSCMotionPathStroke(HKColor{static_cast<float>(c.red), static_cast<float>(c.green),
                                         static_cast<float>(c.blue), static_cast<float>(c.alpha), true});
    observeDocument();
}

// Takes the control off the observed document's list, so the document does not go on notifying a
// destroyed object.
TXTextPathOSC::~TXTextPathOSC()
{
    if (_isObserving && _observedDocument)
        static_cast<QVDocument*>(_observedDocument)
            ->removeObjCObserver(static_cast<QVNotificationManager::QVInterfaceObserver*>(this));
}

// A null node leaves the control on the layer it has. Otherwise the new delegate has to be in
// place before the calls after it, because both find the layer through _objDelegate.
void TXTextPathOSC::setNewObjectDelegateForSceneNode(QVSceneNode* node)
{
    if (!node)
        return;
    _objDelegate =
        retainObject(std::make_unique<QVOSCObjectDelegate>(node->getRootChannel(), _delegate, _viewDelegate));
    choosePositionChannel();
    observeDocument();
    setDirty(true);
}

// Moves the observation to the document the layer is in now. An unchanged document returns early,
// so the control is not registered twice; a layer without a scene or document ends with nothing
// observed. The old document is left before the new one is joined, since _observedDocument can
// remember only one.
void TXTextPathOSC::observeDocument()
{
    TXTextLayout* layer = getTextLayout();
    QVScene* scene = layer ? layer->getScene() : nullptr;
    QVDocument* document = scene ? scene->getDocument() : nullptr;
    if (document == _observedDocument)
        return;
    if (_isObserving && _observedDocument)
        static_cast<QVDocument*>(_observedDocument)
            ->removeObjCObserver(static_cast<QVNotificationManager::QVInterfaceObserver*>(this));
    _isObserving = false;
    _observedDocument = nullptr;
    if (document) {
        document->addObjCObserver(static_cast<QVNotificationManager::QVInterfaceObserver*>(this), 0);
        _observedDocument = document;
        _isObserving = true;
    }
}

// --- The layer and its channels ---------------------------------------------------------------

TXTextLayout* TXTextPathOSC::getTextLayout()
{
    // Resolved from the delegate at each call and not cached, so it follows
    // setNewObjectDelegateForSceneNode. It is null when the object is not a text layer.
    return _objDelegate ? dynamic_cast<TXTextLayout*>(_objDelegate->getObjectManipulator()) : nullptr;
}

// Shape 0 takes the line path and every other number the loop path. That includes the circle,
// rectangle, wave and referenced shape, whose outlines come from elsewhere, so they too have a
// position channel for getPosition to find.
QVChannelPosition3D* TXTextPathOSC::positionChannelFor(TXTextLayout& layer, int shape)
{
    const std::uint32_t id = shape == 0 ? TXTextLayout::kLinePathID : TXTextLayout::kLoopPathID;
    return dynamic_cast<QVChannelPosition3D*>(TXChannelWithID(&layer.getPathFolder(), id));
}

// Binds the position channel that belongs to the layer's shape, both as the channel reference and
// as the delegate's channel. It has to run again whenever the shape changes, which draw and notify
// see to. On an early return the reference is empty and the delegate keeps the channel it had.
void TXTextPathOSC::choosePositionChannel()
{
    _pChannelRef = QVChannelRef();
    TXTextLayout* layer = getTextLayout();
    auto* d = dynamic_cast<QVOSCObjectDelegate*>(_objDelegate);
    if (!layer || !d)
        return;
    // Read at time zero, as in getShape, so both agree on the shape at whatever time the host
    // shows.
    const int shape = static_cast<int>(textPathValue(layerChannel(TXTextLayout::kPathShapeID), kCMTimeZero));
    QVChannelPosition3D* position = positionChannelFor(*layer, shape);
    if (!position)
        return;
    _pChannelRef = QVChannelRef(position, layer->getRootChannel());
    d->setChannel(position);
}

QVChannelBase* TXTextPathOSC::layerChannel(std::uint32_t id)
{
    TXTextLayout* layer = getTextLayout();
    return layer ? TXChannelWithID(&layer->getPathFolder(), id) : nullptr;
}

QVChannelBase* TXTextPathOSC::getPosition() { return getPositionChannel(); }

QVChannelPosition3D* TXTextPathOSC::getPositionChannel()
{
    // Null means that there is no path to edit; the other methods use this as their guard before
    // touching the layer's channels.
    return _objDelegate ? dynamic_cast<QVChannelPosition3D*>(_objDelegate->getChannel()) : nullptr;
}

QVSceneNode* TXTextPathOSC::getSceneNode() { return getTextLayout(); }
QVSceneNode* TXTextPathOSC::getAssociatedSceneNode() { return getTextLayout(); }

QVObjectManipulator* TXTextPathOSC::getObjectManipulator()
{
    QVChannelBase* channel = _objDelegate ? _objDelegate->getChannel() : nullptr;
    return channel ? channel->getObjectManipulator() : nullptr;
}

CMTime TXTextPathOSC::getTimeOffset()
{
    TXTextLayout* layer = getTextLayout();
    return layer ? layer->getTimeExtent().start : kCMTimeZero;
}

double TXTextPathOSC::getPixelAspectRatio()
{
    TXTextLayout* layer = getTextLayout();
    return layer ? layer->getScenePixelAspectRatio() : 1.0;
}

// Returns false with m untouched when there is no text layer, so the result must be tested before
// the matrix is used.
bool TXTextPathOSC::getLocalToWorld(KWMatrix44Tmpl<double>& m, const CMTime& t)
{
    TXTextLayout* layer = getTextLayout();
    if (!layer)
        return false;
    QVRenderState state = textPathHostState(_delegate);
    state.setTime(t);
    layer->getTransformMatrix(&m, state);
    return true;
}

bool TXTextPathOSC::getWorldToLocal(KWMatrix44Tmpl<double>& m, const CMTime& t)
{
    TXTextLayout* layer = getTextLayout();
    if (!layer)
        return false;
    QVRenderState state = textPathHostState(_delegate);
    state.setTime(t);
    layer->getInvTransformMatrix(&m, state);
    return true;
}

// The numbers used throughout: 0 and 1 are paths made of key points, 2 the circle, 3 the
// rectangle, 4 the wave and 5 a referenced shape's outline. Without a position channel the answer
// is also 0, so code that must tell the two apart checks getPosition first.
int TXTextPathOSC::getShape()
{
    return getPosition() ? static_cast<int>(textPathValue(layerChannel(TXTextLayout::kPathShapeID), kCMTimeZero))
                         : 0;
}

// Matters for shape 5: when true the outline is used where the referenced shape stands in the
// scene, when false it is moved to the layer's origin. Without a position channel the answer is
// true.
bool TXTextPathOSC::transformPath()
{
    if (!getPosition())
        return true;
    return textPathValue(layerChannel(TXTextLayout::kPathAlignToShapeID), kCMTimeZero) != 0.0;
}

// Each getter made by this macro gives null without a position channel, and otherwise the channel
// with that ID in the layer's path folder. textPathPair and textPathValue read such a null as
// zero.
#define TX_TEXT_PATH_CHANNEL(selector, id)                                                                          \
    QVChannelBase* TXTextPathOSC::selector() { return getPosition() ? layerChannel(TXTextLayout::id) : nullptr; }
TX_TEXT_PATH_CHANNEL(getStartPointChan, kWaveStartID)
TX_TEXT_PATH_CHANNEL(getEndPointChan, kWaveEndID)
TX_TEXT_PATH_CHANNEL(getRadiusChan, kCircleRadiusID)
TX_TEXT_PATH_CHANNEL(getRectSizeChan, kRectSizeID)
TX_TEXT_PATH_CHANNEL(getWaveAmplitudeChan, kWaveAmplitudeID)
TX_TEXT_PATH_CHANNEL(getWaveFrequencyChan, kWaveFrequencyID)
TX_TEXT_PATH_CHANNEL(getWavePhaseChan, kWavePhaseID)
TX_TEXT_PATH_CHANNEL(getWaveDampingChan, kWaveDampingID)
TX_TEXT_PATH_CHANNEL(getGeometryChan, kShapeRefID)
#undef TX_TEXT_PATH_CHANNEL

QVRotoshape* TXTextPathOSC::referencedShape()
{
    // Null when the channel is no object reference, when it refers to nothing, or when the node it
    // refers to is not a rotoshape.
    auto* ref = dynamic_cast<QVChanObjectRefWithPicker*>(getGeometryChan());
    return ref ? dynamic_cast<QVRotoshape*>(ref->getNode()) : nullptr;
}

int TXTextPathOSC::getShapeSamplesX(std::vector<double>& x, std::vector<double>& y, std::vector<double>& z,
                                    std::vector<double>&)
{
    QVRotoshape* shape = referencedShape();
    if (!shape)
        return 0;
    const QVRenderState state = textPathHostState(_delegate);
    KWMatrix44Tmpl<double> m;
    shape->getTransformMatrix(&m, state);
    if (transformPath())
        shape->getTransformedSamples(state, x, y, z, m);
    else
        shape->getSamples(state, x, y);
    // A closed outline counts one more than the samples stored: 12 samples give 13. Do not take
    // the result for the vectors' size.
    const int closed = shape->getClosedChannel().getValueAsInt(kCMTimeZero) != 0 ? 1 : 0;
    return static_cast<int>(x.size()) + closed;
}

// --- Geometry ---------------------------------------------------------------------------------

bool TXTextPathOSC::localSamples(const CMTime& t, std::vector<KWVector3<double>>& samples)
{
    // Fills samples with the path in the layer's own space at time t. The result is not a success
    // flag: the circle, rectangle and wave return false with their samples filled in. For shapes 0
    // and 1 it is the kit's answer, and for a referenced outline it says whether that outline is
    // closed.
    samples.clear();
    if (!getPosition())
        return false;
    const int shape = getShape();
    if (shape == 0 || shape == 1)
        return HKMotionPath::buildPathSamples(samples);
    if (shape == 2) {
        // The ellipse starts and ends at its left edge, which is the layer's origin, with its
        // centre at (rx, 0). With rx 100 and ry 50, step 0 is (0, 0), step 90 is (100, 50), step
        // 180 is (200, 0) and step 270 is (100, -50). handlesAt places its handles by the same
        // rule.
        double rx = 0, ry = 0;
        textPathPair(getRadiusChan(), t, rx, ry);
        for (int i = 0; i <= 360; ++i) {
            const double a = i * kTextPathPi / 180.0;
            samples.emplace_back(rx - rx * std::cos(a), ry * std::sin(a), 0.0);
        }
        return false;
    }
    if (shape == 3) {
        double w = 0, h = 0;
        textPathPair(getRectSizeChan(), t, w, h);
        // The outline starts and ends at the middle of the left edge. A width of 200 and a height
        // of 100 run (0, 0), (0, 50), (200, 50), (200, -50), (0, -50) and back to (0, 0).
        for (const auto& [x, y] : {std::pair{0.0, 0.0}, {0.0, h / 2}, {w, h / 2}, {w, -h / 2}, {0.0, -h / 2}, {0.0, 0.0}})
            samples.emplace_back(x, y, 0.0);
        return false;
    }
    if (shape == 4) {
        double sx = 0, sy = 0, ex = 0, ey = 0;
        textPathPair(getStartPointChan(), t, sx, sy);
        textPathPair(getEndPointChan(), t, ex, ey);
        const double A = textPathValue(getWaveAmplitudeChan(), t), F = textPathValue(getWaveFrequencyChan(), t);
        const double P = textPathValue(getWavePhaseChan(), t), D = textPathValue(getWaveDampingChan(), t);
        const double dx = ex - sx, dy = ey - sy, L = std::sqrt(dx * dx + dy * dy);
        // Ends that coincide have no direction, and the next line divides by L. The negated test
        // also turns away a length that is not a number.
        if (!(L > 0.0))
            return false;
        const double nx = -dy / L, ny = dx / L;
        for (int i = 0; i <= 360; ++i) {
            // u goes from 0 to 1 between the ends while a makes one full turn, so a frequency of 3
            // gives three waves, and the phase is in radians. Positive damping fades the wave
            // towards its end and negative towards its start: with D 1 the height falls from A to
            // about 0.37 A, with D -1 it grows from 0.37 A to A.
            const double a = i * kTextPathPi / 180.0, u = a / (2.0 * kTextPathPi);
            const double envelope = D < 0 ? A * std::exp(-(1.0 - u) * std::fabs(D)) : A * std::exp(-std::fabs(D) * u);
            const double w = envelope * std::sin(F * a + P);
            samples.emplace_back(sx + dx * u + nx * w, sy + dy * u + ny * w, 0.0);
        }
        return false;
    }
    // Only the outline moved to the layer is built here. One that follows its shape's transform is
    // left to getCustomSamples, and this method gives no samples for it.
    if (shape == 5 && !transformPath()) {
        QVRotoshape* s = referencedShape();
        if (!s)
            return false;
        QVRenderState state = textPathHostState(_delegate);
        state.setTime(t);
        std::vector<double> xs, ys;
        s->getSamples(state, xs, ys);
        const std::size_t n = std::min(xs.size(), ys.size());
        const double p = s->getScenePixelAspectRatio();
        // Everything is taken relative to the first sample, which lands on the layer's origin.
        // With an aspect ratio of 1, a first sample of (30, 10) turns (50, 15) into (20, 5). An
        // empty outline skips the loop, so xs[0] is not read.
        for (std::size_t i = 0; i < n; ++i)
            samples.emplace_back((xs[i] - xs[0]) * p, ys[i] - ys[0], 0.0);
        return n > 0 && s->getClosedChannel().getValueAsInt(kCMTimeZero) != 0;
    }
    return false;
}

bool TXTextPathOSC::getCustomSamples(std::vector<KWVector3<double>>& samples)
{
    // A shape outline that follows the shape's own transform is already in
    // the scene's space; everything else is in the layer's.
    if (getShape() == 5 && transformPath())
        return HKMotionPath::buildPathSamples(samples);
    return localSamples(hostTime(), samples);
}

// Takes one sample to film space in place. Its test for world-space samples must stay the same as
// the one in getCustomSamples; otherwise the layer's transform would be applied to points that are
// already in the scene's space. When no matrix can be had, the point is left as it came.
void TXTextPathOSC::applyObjectTransform(double* x, double* y, double* z)
{
    if (!x || !y || !z)
        return;
    KWMatrix44Tmpl<double> m;
    const bool world = getShape() == 5 && transformPath();
    if (world) {
        if (!_viewDelegate)
            return;
        _viewDelegate->getWorldToFilm(m);
    } else if (!localToFilm(hostTime(), m)) {
        return;
    }
    const KWVector3<double> p = textPathApply(m, *x, *y, *z);
    *x = p.x;
    *y = p.y;
    *z = 0.0;
}

// Lists the handles of the current shape in layer space, each with the part and index that picking
// and moveSelected use. For a circle with radii 100 and 50, index 8 is at (100, 50), 4 at (200,
// 50), 7 at (200, 0), 5 at (200, -50) and 9 at (100, -50). The left side has none, as the path is
// fixed to the origin there. Shape 5 has no handles.
std::vector<TXTextPathOSC::Handle> TXTextPathOSC::handlesAt(const CMTime& t)
{
    std::vector<Handle> handles;
    QVChannelPosition3D* position = getPositionChannel();
    if (!position)
        return handles;
    switch (getShape()) {
    case 0:
    case 1: {
        // The x and y keys are paired by position in their lists, and that position becomes the
        // handle's index, by which moveSelected and flipPointNormal find the key again.
        const std::vector<QVKeyframe> xs = textPathKeys(position->getX()), ys = textPathKeys(position->getY());
        for (std::size_t i = 0; i < xs.size() && i < ys.size(); ++i)
            handles.push_back({kControlPointPart, static_cast<int>(i), xs[i].value, ys[i].value});
        break;
    }
    case 2: {
        double rx = 0, ry = 0;
        textPathPair(getRadiusChan(), t, rx, ry);
        handles = {{kCircleHandlePart, 8, rx, ry},
                   {kCircleHandlePart, 4, 2 * rx, ry},
                   {kCircleHandlePart, 7, 2 * rx, 0.0},
                   {kCircleHandlePart, 5, 2 * rx, -ry},
                   {kCircleHandlePart, 9, rx, -ry}};
        break;
    }
    case 3: {
        double w = 0, h = 0;
        textPathPair(getRectSizeChan(), t, w, h);
        handles = {{kRectHandlePart, 8, w / 2, h / 2},
                   {kRectHandlePart, 4, w, h / 2},
                   {kRectHandlePart, 7, w, 0.0},
                   {kRectHandlePart, 5, w, -h / 2},
                   {kRectHandlePart, 9, w / 2, -h / 2}};
        break;
    }
    case 4: {
        double sx = 0, sy = 0, ex = 0, ey = 0;
        textPathPair(getStartPointChan(), t, sx, sy);
        textPathPair(getEndPointChan(), t, ex, ey);
        // The channels keep x times the pixel aspect ratio.
        double z = 0.0;
        // moveSelected applies convertPoint before it writes an end back. The two conversions form
        // a pair and must change together, or a dragged end would not stay with the pointer.
        inverseConvertPoint(&sx, &sy, &z);
        inverseConvertPoint(&ex, &ey, &z);
        handles = {{kWaveStartPart, 0, sx, sy}, {kWaveEndPart, 1, ex, ey}};
        break;
    }
    default: break;
    }
    return handles;
}

// The layer's matrix is on the right, so it is applied first and the viewer's second. Without a
// view delegate or a layer the result is false and m is untouched.
bool TXTextPathOSC::localToFilm(const CMTime& t, KWMatrix44Tmpl<double>& m)
{
    KWMatrix44Tmpl<double> local, toFilm;
    if (!_viewDelegate || !getLocalToWorld(local, t))
        return false;
    _viewDelegate->getWorldToFilm(toFilm);
    m = toFilm * local;
    return true;
}

bool TXTextPathOSC::filmToLocal(const ui::Event& e, double& x, double& y)
{
    x = y = 0.0;
    if (!_delegate)
        return false;
    const KWVector2<float> f = _delegate->filmCoords2DForEvent(&e);
    return filmPointToLocal(f.x, f.y, x, y);
}

// Finds the point of the layer's plane that is seen at a film point. It works for layers turned in
// perspective too, and returns false when no such point can be computed; x and y must not be used
// then, although they were set.
bool TXTextPathOSC::filmPointToLocal(double fx, double fy, double& x, double& y)
{
    x = y = 0.0;
    const struct {
        double x, y;
    } f{fx, fy};
    KWMatrix44Tmpl<double> m;
    if (!localToFilm(hostTime(), m))
        return false;
    // The layer's plane z = 0 maps to the film by the homography of the
    // matrix's x, y and translation columns (rows x, y and w); the point
    // is its inverse applied to the film point.
    const double h[3][3] = {{m(0, 0), m(0, 1), m(0, 3)}, {m(1, 0), m(1, 1), m(1, 3)}, {m(3, 0), m(3, 1), m(3, 3)}};
    // The nine values form the adjugate, which is the inverse times the determinant. That factor
    // cancels when u and v are divided by w, so it is not divided out. With a scale of 2 and a
    // translation of (10, 20), film point (30, 40) gives u 40, v 40, w 4, and so (10, 10).
    const double c00 = h[1][1] * h[2][2] - h[1][2] * h[2][1], c01 = h[0][2] * h[2][1] - h[0][1] * h[2][2],
                 c02 = h[0][1] * h[1][2] - h[0][2] * h[1][1];
    const double c10 = h[1][2] * h[2][0] - h[1][0] * h[2][2], c11 = h[0][0] * h[2][2] - h[0][2] * h[2][0],
                 c12 = h[0][2] * h[1][0] - h[0][0] * h[1][2];
    const double c20 = h[1][0] * h[2][1] - h[1][1] * h[2][0], c21 = h[0][1] * h[2][0] - h[0][0] * h[2][1],
                 c22 = h[0][0] * h[1][1] - h[0][1] * h[1][0];
    const double det = h[0][0] * c00 + h[0][1] * c10 + h[0][2] * c20;
    // A plane seen edge-on has a determinant of about 0 and no inverse. Written as a negation, the
    // test also refuses a determinant that is not a number.
    if (!(std::fabs(det) > 1e-12) || !std::isfinite(det))
        return false;
    const double u = c00 * f.x + c01 * f.y + c02, v = c10 * f.x + c11 * f.y + c12, w = c20 * f.x + c21 * f.y + c22;
    // A w near 0 is a film point on the horizon of a tilted plane, which corresponds to no finite
    // point of the layer.
    if (!(std::fabs(w) > 1e-12))
        return false;
    x = u / w;
    y = v / w;
    return std::isfinite(x) && std::isfinite(y);
}

CMTime TXTextPathOSC::hostTime() const { return _delegate ? _delegate->getTime() : kCMTimeZero; }

// --- Drawing ----------------------------------------------------------------------------------

void TXTextPathOSC::draw()
{
    if (!getTextLayout())
        return;
    // A shape changed elsewhere is followed at the next draw.
    choosePositionChannel();
    if (!getPosition())
        return;
    setDirty(true);
    KWMatrix44Tmpl<double> V;
    if (_viewDelegate)
        _viewDelegate->getWorldToFilm(V);
    // The viewer's control mode: the path with the lines bit, the handles
    // with the handles bit (both without a viewer).
    const auto* viewer = dynamic_cast<QVGLViewer*>(_viewDelegate);
    const std::uint32_t mode = viewer ? viewer->oscMode() : (kTextPathModeHandles | kTextPathModeLines);
    // Any value other than 0 means a picking pass to drawVertices, which then draws named squares
    // in place of the visible handles.
    const int pass = HKIsSelecting() ? 2 : 0;
    // The path, its control polygon, the wave's dotted line and the plain
    // handles are see-through: they blend over the canvas, which draws its
    // controls with blending off; the saved group gives its state back,
    // the line state too (the kit's path leaves the line width at the
    // backing scale).
    Rasterine::GL gl;
    // Paired with the popAttrib at the end of the method; a return added between the two would
    // leave the attribute stack unbalanced.
    gl.pushAttrib(Rasterine::GLenums::kColorBufferBit | Rasterine::GLenums::kCurrentBit |
                  Rasterine::GLenums::kLineBit);
    gl.enable(Rasterine::GLenums::kBlend);
    gl.blendFunc(Rasterine::GLenums::kSrcAlpha, Rasterine::GLenums::kOneMinusSrcAlpha);
    if (mode & kTextPathModeLines)
        drawCurve(V, pass, false);
    // The ellipse's and the rectangle's handles go with their outline.
    const int shape = getShape();
    // The conditional chooses the bit and the mode is then tested against it. With only the lines
    // bit set, a circle shows its handles but a path of key points does not. When no handles are
    // drawn the list is emptied, so it does not keep those of an earlier draw.
    if (mode & (shape == 2 || shape == 3 ? kTextPathModeLines : kTextPathModeHandles))
        drawVertices(V, pass);
    else
        _handles.clear();
    gl.popAttrib();
}

void TXTextPathOSC::drawCurve(const KWMatrix44Tmpl<double>& V, int mode, bool)
{
    // Every shape's samples reach the film through applyObjectTransform,
    // which takes the same world-to-film transform from the view delegate;
    // the kit draws and picks the line (part 1). The key points are the
    // handles (drawVertices).
    drawPath();
    KWMatrix44Tmpl<double> local;
    if (getLocalToWorld(local, hostTime()))
        drawControlPolygon(V * local, mode);
}

void TXTextPathOSC::drawPath()
{
    setPathBrush(&gHKLineBrush);
    // The base class is named on purpose: a plain call to draw would start again at this class's
    // own draw, which leads back here without end.
    HKCustomMotionPath::draw();
}

// Rebuilds _handles for the host's time, takes them to film space and draws them, as named pick
// squares or as images. film[i] belongs to _handles[i], so an entry that cannot be drawn is
// skipped in the loop and not removed from one list.
void TXTextPathOSC::drawVertices(const KWMatrix44Tmpl<double>& V, int mode)
{
    namespace GLenums = Rasterine::GLenums;
    Rasterine::GL gl;
    KWMatrix44Tmpl<double> local;
    if (!getLocalToWorld(local, hostTime())) {
        _handles.clear();
        return;
    }
    const KWMatrix44Tmpl<double> toFilm = V * local;
    _handles = handlesAt(hostTime());
    const bool picking = mode != 0;
    const float backing = HKGetBackingScaleFactor();
    // The handles are squares of a fixed size on screen: their half side
    // in film units from the film-to-view scale.
    double half = kTextPathHandleHalf;
    if (HKDrawingSpace* space = HKDrawingSpaceOf(_viewDelegate)) {
        double m[16];
        space->filmToViewGLMatrix(m);
        // The length of the matrix's first column is the scale even when the view is rotated. With
        // a backing scale of 2 and 0.5 pixels a film unit, half becomes 4 * 2 / 0.5 = 16 film
        // units, which is 8 pixels. A scale that is zero or not finite leaves the 4 as it is.
        const double pixelsPerUnit = std::hypot(m[0], m[1]);
        if (pixelsPerUnit > 1e-12 && std::isfinite(pixelsPerUnit))
            half = kTextPathHandleHalf * backing / pixelsPerUnit;
    }
    std::vector<KWVector3<double>> film;
    film.reserve(_handles.size());
    for (const Handle& h : _handles)
        film.push_back(textPathApply(toFilm, h.x, h.y, 0.0));
    // The wave's start and end are joined by a dotted line.
    if (!picking && getShape() == 4 && film.size() == 2) {
        HKLoadColor(HKColorNamed("playerOSCTextPathStroke"));
        gl.lineWidth(backing);
        const double dx = film[1].x - film[0].x, dy = film[1].y - film[0].y;
        // half stands for 4 points on screen, so a dash comes to 2 points at any zoom.
        const double length = std::hypot(dx, dy), dash = 2.0 * half / kTextPathHandleHalf;
        if (length > 0 && dash > 0) {
            // The cap bounds the number of vertices when the ends are very far apart on screen.
            const int count = static_cast<int>(std::min(4096.0, length / dash));
            gl.begin(GLenums::kLines);
            // Every second step is drawn and the one after it is the gap. A length of 20 with a
            // dash of 2 gives ten steps, and lines at 0-2, 4-6, 8-10, 12-14 and 16-18.
            for (int i = 0; i + 1 <= count; i += 2) {
                const double a = i * dash / length, b = std::min(1.0, (i + 1) * dash / length);
                gl.vertex2d(film[0].x + dx * a, film[0].y + dy * a);
                gl.vertex2d(film[0].x + dx * b, film[0].y + dy * b);
            }
            gl.end();
        }
    }
    const std::shared_ptr<HKKeyframeAsset> pointImages = getVertexAsset(0);
    for (std::size_t i = 0; i < _handles.size(); ++i) {
        const Handle& h = _handles[i];
        const KWVector3<double>& p = film[i];
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            continue;
        // The wave's ends are turned along the path where it starts and
        // ends; every other handle sits square.
        KWVector3<double> d(1.0, 0.0, 0.0);
        if (h.part == kWaveStartPart || h.part == kWaveEndPart)
            d = directionAtStartOrEndOfPath(h.part == kWaveEndPart);
        // Builds a square around p with half side s from d and its perpendicular. d has to be of
        // unit length, or the square's size would change with it.
        const auto square = [&](double s) {
            const double ax = s * d.x, ay = s * d.y, bx = -s * d.y, by = s * d.x;
            gl.begin(GLenums::kQuads);
            gl.vertex2d(p.x - ax - bx, p.y - ay - by);
            gl.vertex2d(p.x + ax - bx, p.y + ay - by);
            gl.vertex2d(p.x + ax + bx, p.y + ay + by);
            gl.vertex2d(p.x - ax + bx, p.y - ay + by);
            gl.end();
        };
        if (picking) {
            // The name is loaded before the square is drawn, so a hit on that square reports this
            // handle; itemOfPickName turns the name back into part and index.
            loadName(pickName(h.part, h.index));
            const bool shapeHandle = h.part == kCircleHandlePart || h.part == kRectHandlePart;
            // Circle and rectangle handles are picked within 3 points of their centre, the others
            // within 4.
            square(shapeHandle ? half * kTextPathShapeHandlePickHalf / kTextPathHandleHalf : half);
            continue;
        }
        const bool selected = std::find(_selection.begin(), _selection.end(), Item{h.part, h.index}) != _selection.end();
        // The points' images (slot 0), the shapes' handle texture; squares
        // where an image is missing.
        const bool point = h.part == kControlPointPart || h.part == kWaveStartPart || h.part == kWaveEndPart;
        const HKMultiResTexture* image = point ? (pointImages ? pointImages->image(selected) : nullptr)
                                               : _handlesTexture.get();
        if (image) {
            gl.color4f(1.0f, 1.0f, 1.0f, 1.0f);
            gl.matrixMode(GLenums::kModelview);
            gl.pushMatrix();
            gl.translated(p.x, p.y, 0.0);
            // The rotation takes degrees, hence the conversion from the radians of atan2. The
            // translation has already put the origin on the handle, so the image is drawn at zero
            // with an identity matrix.
            gl.rotated(std::atan2(d.y, d.x) * 180.0 / kTextPathPi, 0.0, 0.0, 1.0);
            drawVertexHandleInViewCoords(KWMatrix44Tmpl<double>(), 0.0, 0.0, 0.0, image);
            gl.popMatrix();
            continue;
        }
        gl.color4f(0.0f, 0.0f, 0.0f, 0.8f);
        square(half);
        if (selected)
            gl.color4f(1.0f, 0.85f, 0.2f, 1.0f);
        else
            gl.color4f(_pathColour[0], _pathColour[1], _pathColour[2], 1.0f);
        // The smaller square covers the middle of the dark one and leaves a rim: with a half side
        // of 4 it reaches 2.4, so the rim is 1.6 wide.
        square(half * 0.6);
    }
    // Resets the name, so that nothing drawn later in the picking pass is taken for the last
    // handle.
    if (picking)
        loadName(0);
}

// --- Events -----------------------------------------------------------------------------------

void TXTextPathOSC::mouseDown(const ui::Event& e)
{
    // Cleared before anything can return, so a press that hits nothing does not let mouseDragged
    // carry on with an earlier drag.
    _mouseIsDown = false;
    // With points of the path selected, a press leaves the text's
    // selection: the canvas's text tool selects none.
    if (!_selection.empty())
        if (auto* viewer = dynamic_cast<QVGLViewer*>(_viewDelegate))
            if (auto* tool = dynamic_cast<TXTextTool*>(viewer->currentTool()))
                tool->selectNone();
    if (!getPosition())
        return;
    _translatePath = false;
    _constrainMove = 0;
    const std::int32_t name = hitCheck(e);
    const Item hit = itemOfPickName(static_cast<unsigned>(name));
    _currentSelection.clear();
    const int shape = getShape();
    // Only shapes 0 and 1 are drawn from key points that can be shifted together.
    if (name == kPathPart && (shape == 0 || shape == 1)) {
        // The path's line: the drag moves the whole path.
        QVChannelPosition3D* position = getPositionChannel();
        const std::vector<QVKeyframe> xs = textPathKeys(position->getX()), ys = textPathKeys(position->getY());
        const KWVector2<float> film = _delegate ? _delegate->filmCoords2DForEvent(&e) : KWVector2<float>(0, 0);
        _selection.clear();
        // The keys' values at the press are kept, because translatePath sets each key to its start
        // plus the whole move so far. A path without keys starts no drag.
        _translateStart.clear();
        for (std::size_t i = 0; i < xs.size() && i < ys.size(); ++i)
            _translateStart.emplace_back(xs[i].value, ys[i].value);
        _pressFilm[0] = film.x;
        _pressFilm[1] = film.y;
        _translatePath = !_translateStart.empty();
        _mouseIsDown = _translatePath;
        return;
    }
    // The range test relies on the order of the part constants: a part placed between
    // kWaveStartPart and kRectHandlePart is treated as a draggable handle here.
    if (hit.part == kControlPointPart ||
        (hit.part >= kWaveStartPart && hit.part <= kRectHandlePart)) {
        const bool shift = (e.modifierFlags & ui::kShiftKeyMask) != 0;
        // Shift adds a control point to the selection or takes it out; any other press leaves just
        // the pressed handle selected. With two points selected a drag moves neither, since
        // mouseDragged wants exactly one, but flipPointNormal works on both.
        if (hit.part == kControlPointPart && shift) {
            auto it = std::find(_selection.begin(), _selection.end(), hit);
            if (it == _selection.end())
                _selection.push_back(hit);
            else
                _selection.erase(it);
        } else {
            _selection = {hit};
        }
        _mouseIsDown = true;
        // The handle follows the pointer's move from the press, snapped to
        // the selected objects' snap points.
        const KWVector2<float> film = _delegate ? _delegate->filmCoords2DForEvent(&e) : KWVector2<float>(0, 0);
        _pressFilm[0] = film.x;
        _pressFilm[1] = film.y;
        // Keeps where the handle itself is, apart from where the pointer went down, so it does not
        // jump at the first move. A handle at film x 100 pressed at 103 and dragged to 113 goes to
        // 110.
        _hasHandleStart = handleFilmPoint(hit, _handleStartFilm[0], _handleStartFilm[1]);
        if (_viewDelegate && _hasHandleStart) {
            _viewDelegate->startSnappingWithSelectedOnly(true);
            _snapping = true;
        }
        return;
    }
    _selection.clear();
}

// Computes the handles afresh and does not use _handles, which holds what the last draw found.
// Returns false with x and y untouched when the handle no longer exists or has no finite film
// position.
bool TXTextPathOSC::handleFilmPoint(const Item& item, double& x, double& y)
{
    KWMatrix44Tmpl<double> toFilm;
    if (!localToFilm(hostTime(), toFilm))
        return false;
    for (const Handle& h : handlesAt(hostTime()))
        if (h.part == item.part && h.index == item.index) {
            const KWVector3<double> p = textPathApply(toFilm, h.x, h.y, 0.0);
            if (!std::isfinite(p.x) || !std::isfinite(p.y))
                return false;
            x = p.x;
            y = p.y;
            return true;
        }
    return false;
}

void TXTextPathOSC::mouseDragged(const ui::Event& e)
{
    TXTextLayout* layer = getTextLayout();
    const bool shift = (e.modifierFlags & ui::kShiftKeyMask) != 0;
    if (_mouseIsDown && layer && _translatePath && _delegate) {
        const KWVector2<float> film = _delegate->filmCoords2DForEvent(&e);
        double dx = film.x - _pressFilm[0], dy = film.y - _pressFilm[1];
        constrainMove(dx, dy, shift);
        double ax = 0, ay = 0, bx = 0, by = 0;
        // Both points are converted and then subtracted. On a layer seen in perspective the same
        // film distance covers different lengths at different places, so the move alone could not
        // be converted.
        if (!filmPointToLocal(_pressFilm[0], _pressFilm[1], ax, ay) ||
            !filmPointToLocal(_pressFilm[0] + dx, _pressFilm[1] + dy, bx, by))
            return;
        // The capture opens at the first move that can be applied and not at the press, so a plain
        // click opens none. It has to be open before the channels are written.
        if (!_capturing) {
            _delegate->startCaptureModifiedChannels(QVLocalizedString(KWString(kTextPathDragUndoName)));
            _capturing = true;
        }
        layer->dirty();
        translatePath(bx - ax, by - ay);
        return;
    }
    if (!_mouseIsDown || !layer || _selection.size() != 1)
        return;
    double x = 0, y = 0;
    // With a recorded start the handle keeps its offset from the pointer; without one it goes to
    // the pointer's own position.
    if (_hasHandleStart && _delegate) {
        const KWVector2<float> film = _delegate->filmCoords2DForEvent(&e);
        double dx = film.x - _pressFilm[0], dy = film.y - _pressFilm[1];
        constrainMove(dx, dy, shift);
        // Snapping comes after constrainMove and so starts from the constrained move. Holding
        // Command drops the snaps for this step.
        if (_snapping && _viewDelegate) {
            if (e.modifierFlags & ui::kCommandKeyMask)
                _viewDelegate->dismissSnaps();
            else
                _viewDelegate->checkSnapsForX(_handleStartFilm[0] + dx, _handleStartFilm[1] + dy, dx, dy, false);
        }
        if (!filmPointToLocal(_handleStartFilm[0] + dx, _handleStartFilm[1] + dy, x, y))
            return;
    } else if (!filmToLocal(e, x, y)) {
        return;
    }
    if (!_capturing && _delegate) {
        _delegate->startCaptureModifiedChannels(QVLocalizedString(KWString(kTextPathDragUndoName)));
        _capturing = true;
    }
    layer->dirty();
    moveSelected(_selection.front(), x, y, 0.0);
}

void TXTextPathOSC::mouseUp(const ui::Event&)
{
    // Every release on the path counts as an edit of it: the layer keeps
    // its control points when its layout method changes.
    TXTextLayout* layer = getTextLayout();
    if (layer)
        layer->setTextPathModified(true);
    // _capturing is set only by a drag that got as far as a write, so a click without a move skips
    // this. The change is announced as done while the capture is still open.
    if (_capturing && _delegate) {
        _delegate->notifyChangeDone();
        _delegate->endCaptureModifiedChannels();
    }
    if (_snapping && _viewDelegate)
        _viewDelegate->endSnapping();
    // The drag state is reset whether or not anything moved, so nothing of this drag reaches the
    // next one.
    _snapping = false;
    _hasHandleStart = false;
    _capturing = false;
    _mouseIsDown = false;
    _translatePath = false;
    _constrainMove = 0;
    _translateStart.clear();
}

// dx and dy are the whole move since the press, in layer space, and not the step since the last
// event. A key that started at 10 goes to 15 for a move of 5 and then to 18 for a move of 8, not
// to 23.
void TXTextPathOSC::translatePath(double dx, double dy)
{
    QVChannelPosition3D* position = getPositionChannel();
    TXTextLayout* layer = getTextLayout();
    if (!position || !layer)
        return;
    // The channel is told before its curves are written and reparametrized after the last write;
    // moveSelected and addVertexAtTime keep the same order for key points.
    position->willBeModified(1);
    QVChannel* components[2] = {&position->getX(), &position->getY()};
    for (int c = 0; c < 2; ++c) {
        QVCurve* curve = components[c]->getCurve();
        const std::vector<QVKeyframe> keys = textPathKeys(*components[c]);
        // Bounded by both lists, in case the number of keys is no longer what it was at the press.
        for (std::size_t i = 0; curve && i < keys.size() && i < _translateStart.size(); ++i)
            curve->setKeyframeValue(keys[i].handle, c == 0 ? _translateStart[i].first + dx : _translateStart[i].second + dy);
    }
    position->reparametrizeChannel();
    layer->invalidateLayout();
    setDirty(true);
    if (_delegate)
        _delegate->notifyChangeDelta();
}

std::string TXTextPathOSC::getCursorWithEvent(const ui::Event& e)
{
    const Item hit = itemOfPickName(static_cast<unsigned>(hitCheck(e)));
    return hit.part != 0 ? "SpecialSelect" : std::string();
}

// Writes one handle's new place, given in layer space, to the channel behind it: an end point of
// the wave, the x and y keys of a control point, or the size of the circle or rectangle. An item
// that cannot be applied returns before the layout is invalidated and before the change is
// announced.
void TXTextPathOSC::moveSelected(const Item& item, double x, double y, double z, bool ignoreFirstVertex)
{
    QVChannelPosition3D* position = getPositionChannel();
    TXTextLayout* layer = getTextLayout();
    if (!position || !layer)
        return;
    const CMTime t = hostTime();
    if (item.part == kWaveStartPart || item.part == kWaveEndPart) {
        auto* point = dynamic_cast<QVChannel2D*>(item.part == kWaveStartPart ? getStartPointChan() : getEndPointChan());
        if (!point)
            return;
        convertPoint(&x, &y, &z);
        point->willBeModified(1);
        point->setValue(t, x, y, true);
    } else if (item.part == kControlPointPart) {
        if (ignoreFirstVertex && item.index == 0)
            return;
        QVChannel* components[3] = {&position->getX(), &position->getY(), &position->getZ()};
        const double values[3] = {x, y, z};
        position->willBeModified(1);
        // z is the layer's plane: only x and y follow the pointer.
        for (int c = 0; c < 2; ++c) {
            QVCurve* curve = components[c]->getCurve();
            const std::vector<QVKeyframe> keys = textPathKeys(*components[c]);
            // The index comes from the selection, which may be older than the present keys, so it
            // is checked against them.
            if (curve && item.index >= 0 && static_cast<std::size_t>(item.index) < keys.size())
                curve->setKeyframeValue(keys[static_cast<std::size_t>(item.index)].handle, values[c]);
        }
        position->reparametrizeChannel();
    } else if (item.part == kCircleHandlePart || item.part == kRectHandlePart) {
        const bool circle = item.part == kCircleHandlePart;
        auto* size = dynamic_cast<QVChannel2D*>(circle ? getRadiusChan() : getRectSizeChan());
        if (!size)
            return;
        // Both values are read first, so a handle that sets only one of them writes the other back
        // unchanged.
        double a = 0, b = 0;
        size->getValue(t, a, b);
        // The handles sit at the ellipse's right half and the rectangle's
        // right edge: x sets the width (twice the radius), y the height.
        const double across = circle ? x / 2 : x, up = circle ? std::fabs(y) : 2 * std::fabs(y);
        // Indices as in handlesAt: 8 and 9 set the height, 7 the width, 4 and 5 both. Dragging
        // handle 5 to (200, -50) gives a circle radii of 100 and 50, and a rectangle a width of
        // 200 and a height of 100.
        switch (item.index) {
        case 8:
        case 9: b = up; break;
        case 7: a = across; break;
        case 4:
        case 5:
            a = across;
            b = up;
            break;
        default: return;
        }
        size->willBeModified(1);
        size->setValue(t, a, b, true);
    } else {
        return;
    }
    layer->invalidateLayout();
    setDirty(true);
    if (_delegate)
        _delegate->notifyChangeDelta();
}

void TXTextPathOSC::addVertexAtTime(const CMTime& t, double x, double y, double z, std::uint64_t* handleX,
                                    std::uint64_t* handleY, std::uint64_t* handleZ)
{
    std::uint64_t* handles[3] = {handleX, handleY, handleZ};
    // Null is allowed for a handle the caller does not want. The others read 0 unless a key is
    // inserted below.
    for (std::uint64_t* h : handles)
        if (h)
            *h = 0;
    QVChannelPosition3D* position = getPositionChannel();
    TXTextLayout* layer = getTextLayout();
    if (!position || !layer)
        return;
    position->willBeModified(1);
    QVChannel* components[3] = {&position->getX(), &position->getY(), &position->getZ()};
    const double normals[3] = {0.0, 1.0, 0.0};
    if (CMTimeCompare(t, kCMTimeZero) != 0) {
        // A point on the curve at t (the points after it move up one
        // parameter), its keys with the normal (0, 1, 0).
        const int index = position->insertBezierPoint(t, x, y, z);
        // A negative index skips the loop and leaves the handles at 0. The keys are read after the
        // insertion, so the index finds the new point among them.
        for (int c = 0; c < 3 && index >= 0; ++c) {
            QVCurve* curve = components[c]->getCurve();
            const std::vector<QVKeyframe> keys = textPathKeys(*components[c]);
            if (curve && static_cast<std::size_t>(index) < keys.size()) {
                curve->setKeyframeNormal(keys[static_cast<std::size_t>(index)].handle, normals[c]);
                if (handles[c])
                    *handles[c] = keys[static_cast<std::size_t>(index)].handle;
            }
        }
        position->reparametrizeChannel();
    } else {
        // The path's first point: the layer moves so that it lies at the
        // point clicked; no key is added.
        double v[3] = {0, 0, 0};
        for (int c = 0; c < 3; ++c) {
            QVCurve* curve = components[c]->getCurve();
            QVKeyframe key;
            // v becomes the first point's place in the layer, from its key at time zero or,
            // without one, from the channel's value there.
            if (curve && curve->getKeyframeAt(kCMTimeZero, key)) {
                v[c] = key.value;
                curve->setKeyframeNormal(key.handle, normals[c]);
            } else {
                v[c] = components[c]->getValueAsDouble(kCMTimeZero);
            }
        }
        const CMTime start = layer->getTimeExtent().start;
        double tx = 0, ty = 0, tz = 0;
        layer->getTranslation(&tx, &ty, &tz, start);
        // Shifts the layer by the distance from its first point to the given one. With the point
        // at x 10, a click at x 60 and a translation of 100, the new translation is 60 - 10 + 100
        // = 150.
        layer->setTranslation(x - v[0] + tx, y - v[1] + ty, z - v[2] + tz, start);
    }
    if (_delegate)
        _delegate->postNotification(kTextPathNotifyVertexAdded);
    setDirty(true);
}

void TXTextPathOSC::flipPointNormal()
{
    QVChannelPosition3D* position = getPositionChannel();
    TXTextLayout* layer = getTextLayout();
    if (!position || !layer)
        return;
    // The undo entry is opened before the first normal is changed and closed after the last, so
    // all the selected points flip in one step.
    layer->addToUndo(QVLocalizedString(KWString("Text Path Flip Normal")), 0);
    QVChannel* components[3] = {&position->getX(), &position->getY(), &position->getZ()};
    for (const Item& item : _selection) {
        if (item.part != kControlPointPart || item.index < 0)
            continue;
        for (QVChannel* component : components) {
            QVCurve* curve = component->getCurve();
            const std::vector<QVKeyframe> keys = textPathKeys(*component);
            // Each component's part of the normal is negated on its own curve, so (0, 1, 0)
            // becomes (0, -1, 0). An index beyond the keys is passed over.
            if (curve && static_cast<std::size_t>(item.index) < keys.size())
                curve->setKeyframeNormal(keys[static_cast<std::size_t>(item.index)].handle,
                                         -keys[static_cast<std::size_t>(item.index)].normal);
        }
    }
    layer->endUndo();
    if (_delegate)
        _delegate->notifyChangeDone();
    layer->invalidateLayout();
}

// Flips the path at the place where the menu was opened, which menuForEvent stored, as the pointer
// has moved on by the time the command arrives. If no path parameter is found there, nothing is
// changed and no undo step is added.
void TXTextPathOSC::flipCurveNormal()
{
    QVChannelPosition3D* position = getPositionChannel();
    TXTextLayout* layer = getTextLayout();
    if (!position || !layer)
        return;
    double u = 0.0;
    if (!getParameterU(_menuFilmCoords[0], _menuFilmCoords[1], u))
        return;
    // A parameter is written as a time: 1.5 becomes 393216 at the scale of 262144, halfway between
    // keys 1 and 2.
    const CMTime at = CMTimeMakeWithSeconds(u, kTextPathParameterScale);
    const KWString name = QVLocalizedString(KWString("Undo Add Rotoshape Vertex"));
    double x = 0, y = 0, z = 0;
    // The flip is done here, before the undo step is added. That step stores only the place and no
    // vector, and negates the binormal again when it is swapped.
    position->getBinormals(at, x, y, z);
    position->setBinormals(at, -x, -y, -z);
    QVScene* scene = layer->getScene();
    if (QVDocument* document = scene ? scene->getDocument() : nullptr) {
        document->addToUndo(new TextPathBinormalUndo(name, scene, layer->getObjectID(), position->getID(), at), name);
        // The step is named after the flip even inside the menu's event.
        document->setUndoDescription(name);
    }
    if (_delegate)
        _delegate->notifyChangeDone();
    layer->invalidateLayout();
}

bool TXTextPathOSC::getParameterU(double fx, double fy, double& u)
{
    QVChannelPosition3D* position = getPositionChannel();
    const int shape = getShape();
    // A curve parameter needs at least two keys and a shape that has one: 0, 1, or 5 when it
    // follows its shape's transform. The circle, rectangle and wave are refused.
    if (!position || position->getX().getNumberOfKeyframes() < 2 || (shape != 0 && shape != 1 && !(shape == 5 && transformPath())))
        return false;
    double lx = 0, ly = 0;
    if (!filmPointToLocal(fx, fy, lx, ly))
        return false;
    const std::shared_ptr<const QVSplinePath> spline = position->getSplinePath();
    const double start = spline->getStartParameter(), end = spline->getEndParameter();
    // Refuses an empty or endless range before it is divided into steps.
    if (!(end > start) || !std::isfinite(end - start))
        return false;
    // The squared distance orders the points just as the distance does, without a root. z is left
    // out because the pointer was converted to the layer's plane.
    const auto distance = [&](double p) {
        double x = 0, y = 0, z = 0;
        spline->getPoint(p, x, y, z);
        return (x - lx) * (x - lx) + (y - ly) * (y - ly);
    };
    // The nearest of 64 samples a segment, then narrowed between its
    // neighbours.
    const int count = static_cast<int>(std::min(65536.0, std::ceil((end - start) * 64.0)));
    const double step = (end - start) / count;
    int best = 0;
    double bestDistance = distance(start);
    for (int i = 1; i <= count; ++i) {
        const double d = distance(start + i * step);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    // The true nearest point lies within a step of the best sample, so the search goes one step to
    // each side. At the path's ends the bracket is cut to the range: a best sample of 0 searches
    // from start to start + step.
    double a = std::max(start, start + (best - 1) * step), b = std::min(end, start + (best + 1) * step);
    // Each pass drops a third of the bracket, so 60 passes shrink it to about 3e-11 of its width.
    // This needs a single minimum inside, which is why the samples come first.
    for (int i = 0; i < 60; ++i) {
        const double m1 = a + (b - a) / 3.0, m2 = b - (b - a) / 3.0;
        if (distance(m1) < distance(m2))
            b = m2;
        else
            a = m1;
    }
    u = (a + b) / 2.0;
    return std::isfinite(u);
}

std::shared_ptr<ui::Menu> TXTextPathOSC::buildPointMenu()
{
    auto menu = std::make_shared<ui::Menu>();
    // The menu item is given only a pointer to its target, so the control retains the target for
    // it.
    auto* target = retainObject(std::make_unique<TextPathMenuTarget>(*this));
    menu->addItem(ui::MenuItem::separator());
    ui::MenuItem& flip = menu->addItem(QVLocalizedString(KWString("Text Path Flip Normal")).toUTF8(), kTextPathFlipCommand);
    flip.setTarget(target);
    flip.setEnabled(true);
    return menu;
}

// Carries the same title as the point menu but another command, by which performCommand tells the
// two flips apart.
std::shared_ptr<ui::Menu> TXTextPathOSC::buildCurveMenu()
{
    auto menu = std::make_shared<ui::Menu>();
    auto* target = retainObject(std::make_unique<TextPathMenuTarget>(*this));
    menu->addItem(ui::MenuItem::separator());
    ui::MenuItem& flip =
        menu->addItem(QVLocalizedString(KWString("Text Path Flip Normal")).toUTF8(), kTextPathFlipCurveCommand);
    flip.setTarget(target);
    flip.setEnabled(true);
    return menu;
}

std::shared_ptr<ui::Menu> TXTextPathOSC::returnPointMenu(std::shared_ptr<ui::Menu> menu)
{
    // The item is found by its command and not by its place in the menu. A null menu is passed
    // through.
    if (menu)
        for (const auto& item : menu->items())
            if (item && item->command() == kTextPathFlipCommand)
                item->setEnabled(true);
    return menu;
}

std::shared_ptr<ui::Menu> TXTextPathOSC::returnCurveMenu(std::shared_ptr<ui::Menu> menu)
{
    if (menu)
        for (const auto& item : menu->items())
            if (item && item->command() == kTextPathFlipCurveCommand)
                item->setEnabled(true);
    return menu;
}

ui::Color TXTextPathOSC::motionPathOSCColor() { return ContextSpecificAdditions::qvTextMotionPathOSCColor(); }

ui::Color TXTextPathOSC::motionPathLockedColor() { return ContextSpecificAdditions::qvTextMotionPathLockedColor(); }

std::shared_ptr<ui::Menu> TXTextPathOSC::menuForEvent(const ui::Event& e)
{
    if (!getPosition())
        return nullptr;
    const std::int32_t name = hitCheck(e);
    if (name == kPathPart) {
        // The path itself: the curve menu, for the point it was opened at.
        const KWVector2<float> film = _delegate ? _delegate->filmCoords2DForEvent(&e) : KWVector2<float>(0, 0);
        // Stored before the menu is handed out, because flipCurveNormal reads it only when the
        // command is chosen.
        setMenuFilmCoords(film.x, film.y);
        double u = 0.0;
        // The parameter itself is not kept; the call only checks that there is one, so no menu is
        // offered where the flip would do nothing.
        return getParameterU(film.x, film.y, u) ? buildCurveMenu() : nullptr;
    }
    const Item hit = itemOfPickName(static_cast<unsigned>(name));
    if (hit.part != kControlPointPart)
        return nullptr;
    // Opening the menu on an unselected point selects that point alone. On a selected one the
    // whole selection stays, and the flip applies to all of it.
    if (std::find(_selection.begin(), _selection.end(), hit) == _selection.end())
        _selection = {hit};
    return buildPointMenu();
}

bool TXTextPathOSC::performCommand(const std::string& command)
{
    // True means that the command was handled here, even if the flip found nothing to change; an
    // unknown command returns false.
    if (command == kTextPathFlipCurveCommand) {
        flipCurveNormal();
        return true;
    }
    if (command != kTextPathFlipCommand)
        return false;
    flipPointNormal();
    return true;
}

void TXTextPathOSC::notify(std::uint32_t flags)
{
    QVChannelPosition3D* position = getPositionChannel();
    QVObjectManipulator* owner = getObjectManipulator();
    TXTextLayout* layer = getTextLayout();
    QVScene* scene = layer ? layer->getScene() : nullptr;
    QVDocument* document = scene ? scene->getDocument() : nullptr;
    // Flags are tested as bits, so 12, which carries both, passes, while
    // kTextPathNotifyVertexAdded alone does not.
    if (!position || !owner || !document || !(flags & (kTextPathNotifyChangeDelta | kTextPathNotifyChangeDone)))
        return;
    QVNotificationManager* manager = document->getNotificationManager();
    if (!manager)
        return;
    QVChannelBase* shapeChannel = layerChannel(TXTextLayout::kPathShapeID);
    // The components are asked about separately from the channel that holds them. The shape
    // channel may be null, which the loop allows for.
    const QVChannelBase* watched[] = {position, &position->getX(), &position->getY(), &position->getZ(), shapeChannel};
    bool modified = false;
    for (const QVChannelBase* channel : watched)
        if (channel && manager->wasChannelModified(channel))
            modified = true;
    if (modified)
        setDirty(true);
    // Rebinding comes last, because the list above was made from the channel bound until now.
    if (shapeChannel && manager->wasChannelModified(shapeChannel))
        choosePositionChannel();
}
