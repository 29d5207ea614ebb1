#include <Talvex/CompositorObject/QVRotoshape.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVShapeBehavior.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVParticlePaintIF.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Undo/QVShapeRoleUndo.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/Shapes/QVRotoshapeRender.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxRenderParameters.h>

#include <kernwell/KWDirectedGraph.h>
#include <kernwell/KWException.h>
#include <kernwell/KWHashWriteStream.h>
#include <nimbrel/core/NBNode.h>
#include <nimbrel/core/NBRef.h>

#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelVertexFolder.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The copied object folder without the clone of the shape's root (the copy
// makes its shape from the source's instead).
QVChannelFolder* withoutShapeRoot(QVChannelFolder& folder)
{
    while (QVChannelBase* clone = folder.getChildWithID(QVYtShape::kShapeRootID))
        folder.deleteDescendant(clone);
    return &folder;
}

} // namespace

QVRotoshape::QVRotoshape(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVLockingElement(factory, name, objectID), _shape(this, getRootChannel(), &getObjectFolder(), QVYtShape::kShapeRootID)
{
    setUpShapeChannels();
}

QVRotoshape::QVRotoshape(const QVRotoshape& source, std::uint32_t copyFlags)
    : QVLockingElement(source, copyFlags),
      _shape(source._shape, this, getRootChannel(), withoutShapeRoot(getObjectFolder()), QVYtShape::kShapeRootID,
             copyFlags)
{
    setUpShapeChannels();
}

QVRotoshape::~QVRotoshape()
{
    detachBehaviorsFromChannels();
}

void QVRotoshape::setUpShapeChannels()
{
    _shape.getCurve()->setShape(&_shape);
}

std::size_t QVRotoshape::getNumberOfVertices() const { return _shape.getCurve()->getNumberOfVertices(); }

QVChannelVertexFolder* QVRotoshape::getVertexFolder(std::size_t vertex, bool y) const
{
    if (vertex >= getNumberOfVertices())
        return nullptr;
    const QVVertex2D v = _shape.getCurve()->getVertex(vertex);
    return y ? v.y : v.x;
}

void QVRotoshape::addVertex(std::size_t index, double x, double y)
{
    // The shape tells the shape behaviours (QVYtShape::didAddVertex).
    _shape.insertVertex(index, kCMTimeZero, x, y);
    setDirty(true, true);
}

void QVRotoshape::removeVertex(std::size_t index)
{
    if (index >= getNumberOfVertices())
        return;
    const QVBehaviorList behaviors = getBehaviors();
    for (QVBehavior* behavior : behaviors) {
        if (auto* shapeBehavior = dynamic_cast<QVShapeBehavior*>(behavior))
            shapeBehavior->willRemoveVertex(static_cast<int>(index));
    }
    _shape.deleteVertex(_shape.getCurve()->getVertex(index));
    setDirty(true, true);
}

void QVRotoshape::removeAllVertices()
{
    const std::size_t count = getNumberOfVertices();
    const QVBehaviorList behaviors = getBehaviors();
    for (std::size_t i = 0; i < count; ++i) {
        for (QVBehavior* behavior : behaviors) {
            if (auto* shapeBehavior = dynamic_cast<QVShapeBehavior*>(behavior))
                shapeBehavior->willRemoveVertex(static_cast<int>(i));
        }
    }
    {
        std::lock_guard<KWRecursiveMutex> lock(_shape.getLock());
        _shape.getCurve()->deleteAllVertices();
    }
    _shape.setDirty(true, true);
    setDirty(true, true);
}

int QVRotoshape::getVertexIndexForChannel(const QVChannelBase* channel) const
{
    return _shape.getCurve()->getVertexIndexForChannel(channel);
}

void QVRotoshape::getVertex(std::size_t vertex, const CMTime& t, double& x, double& y) const
{
    _shape.getCurve()->getVertexValue(vertex, t, x, y);
}

double QVRotoshape::getContourLength(const CMTime& t) const
{
    std::lock_guard<KWRecursiveMutex> lock(_shape.getLock());
    const QVShapeRenderState state(t);
    _shape.validateChannels(state, _shape.getCurrentRenderParams(state), false, true);
    return _shape.getReparametrizedContourLength(state, true, nullptr);
}

void QVRotoshape::getPointOnContour(const CMTime& t, double u, double& x, double& y) const
{
    x = 0;
    y = 0;
    if (getNumberOfVertices() == 0)
        return;
    u = std::clamp(std::isnan(u) ? 0.0 : u, 0.0, 1.0);
    std::lock_guard<KWRecursiveMutex> lock(_shape.getLock());
    const QVShapeRenderState state(t);
    _shape.validateChannels(state, _shape.getCurrentRenderParams(state), false, true);
    _shape.getReparametrizedPointOnContour(state, u, &x, &y, nullptr, nullptr, true, nullptr, false);
}

void QVRotoshape::getOutlinePointAtParameter(const CMTime& t, double parameter, double& x, double& y) const
{
    x = 0;
    y = 0;
    const bool closed = getOutlineChannel().getNumberOfVertices() > 0 &&
                        const_cast<QVRotoshape*>(this)->getClosedChannel().getValueAsInt(t) != 0;
    const double range = getOutlineParametricRange(t);
    const double p = std::clamp(std::isfinite(parameter) ? parameter : 0.0, 0.0, range);
    std::lock_guard<KWRecursiveMutex> lock(_shape.getLock());
    _shape.getCurve()->getCurveValueWithParameter(t, _shape.getCurveKind(), closed, p, x, y);
}

double QVRotoshape::getOutlineParametricRange(const CMTime& t) const
{
    std::lock_guard<KWRecursiveMutex> lock(_shape.getLock());
    const std::size_t n = _shape.getCurve()->getEnabledVerticesList(t).size();
    if (n == 0)
        return 0;
    const bool closed = _shape.getClosedChannel()->getValueAsInt(t) != 0;
    return closed && n > 1 ? static_cast<double>(n) : static_cast<double>(n - 1);
}

std::vector<QVChannelBase*> QVRotoshape::channelsHiddenAsMask()
{
    return {&getBlendModeChannel(),       &getDropShadowFolder(),    &getPreserveTransparencyChannel(),
            &getPositionChannel().getZ(), &getCropChannel(),         &getRotationChannel().getX(),
            &getRotationChannel().getY(), &getScaleChannel().getZ(), &getAnchorPointChannel().getZ(),
            &getLightingFolder(),         &getReflectionFolder()};
}

void QVRotoshape::setIsMask()
{
    QVElement::setIsMask();
    for (QVChannelBase* channel : channelsHiddenAsMask())
        channel->setFlag(kQVChannelFlagHidden);
    _shape.setIsMask();
    setDirty(true, true);
}

void QVRotoshape::clearIsMask()
{
    QVElement::clearIsMask();
    for (QVChannelBase* channel : channelsHiddenAsMask())
        channel->resetFlag(kQVChannelFlagHidden);
    _shape.clearIsMask();
    setDirty(true, true);
}

bool QVRotoshape::isActiveAtTime(const CMTime& t, bool checkAncestors, bool checkSolo, bool checkEnabled) const
{
    if (!isMask())
        return QVElement::isActiveAtTime(t, checkAncestors, checkSolo, true);
    if (const QVSceneNode* owner = getParent(); owner && owner->testNodeFlag(kQVSceneNodeMasksOff))
        return false;
    if (!_shape.isGeometricShape() && _shape.getClosedChannel()->getValueAsInt(t) == 0)
        return false;
    return QVElement::isActiveAtTime(t, false, checkSolo, checkEnabled);
}

void QVRotoshape::convertToShape()
{
    QVSceneNode* parent = getParent();
    if (!parent)
        return;
    auto* group = dynamic_cast<QVGroup*>(parent);
    if (!group)
        group = dynamic_cast<QVGroup*>(parent->getParent());
    if (!group || !isMask())
        return;
    QVScene* scene = getScene();
    if (scene)
        addToUndo(QVLocalizedString("Undo Convert to Shape"), kQVUndoPlaceAndRole);
    removeFromParent();
    QVSceneNode* last = nullptr;
    for (auto it = group->begin_descendants(); it != group->end_descendants(); ++it)
        last = *it;
    clearIsMask();
    group->addDescendantAfter(this, last);
    group->dirty();
    dirty();
    if (scene)
        scene->postNotification(0x30);
}

void QVRotoshape::convertToMask()
{
    auto* owner = dynamic_cast<QVElement*>(getParent());
    if (!owner || isMask())
        return;
    QVScene* scene = getScene();
    QVDocument* document = scene ? scene->getDocument() : nullptr;
    const KWString name = QVLocalizedString("Undo Convert to Mask");
    if (document)
        document->beginUndoGroup(name);
    if (scene) {
        addToUndo(KWString(), kQVUndoState);
        addToUndo(name, kQVUndoPlaceAndRole);
    }
    removeFromParent();
    QVSceneNode* last = nullptr;
    for (auto it = owner->masks_begin(); it != owner->masks_end(); ++it)
        last = *it;
    getPositionChannel().getZ().reset();
    getRotationChannel().reset();
    getScaleChannel().reset();
    getShearChannel().reset();
    getAnchorPointChannel().reset();
    owner->addMaskAfter(this, last);
    dirty();
    if (document)
        document->endUndoGroup();
    if (scene)
        scene->postNotification(0x30);
}

CMTime QVRotoshape::getNaturalDuration()
{
    const QVScene* scene = getScene();
    return scene ? scene->getSettings().getFrameDuration() : kCMTimeZero;
}

std::uint32_t QVRotoshape::getNaturalDurationFlags() { return 6; }

void QVRotoshape::setDefaultTranslation(double x, double y, double z)
{
    if (auto* initial = dynamic_cast<QVChannelPosition*>(_shape.getRootFolder()->getDescendant(
            QVShape::kInitialPositionID)))
        initial->setValue(kCMTimeZero, x, y);
    QVLockingElement::setDefaultTranslation(x, y, z);
}

void QVRotoshape::acquireObjectLock() { _shape.getLock().lock(); }

void QVRotoshape::releaseObjectLock() { _shape.getLock().unlock(); }

void QVRotoshape::addToUndo(const KWString& name, int kind)
{
    if (kind != kQVUndoPlaceAndRole) {
        QVElement::addToUndo(name, kind);
        return;
    }
    QVScene* scene = getScene();
    if (QVDocument* document = scene ? scene->getDocument() : nullptr)
        document->addToUndo(new QVShapeRoleUndo(name, *this), name);
}

std::uint32_t QVRotoshape::getIconID() const
{
    const bool geometric = _shape.isGeometricShape();
    if (isMask())
        return geometric ? 36 : 15;
    const bool fillOn = _shape.getFillFolder() && _shape.getFillFolder()->isEnabled();
    const bool strokeOff = !_shape.getStrokeFolder() || !_shape.getStrokeFolder()->isEnabled();
    if (fillOn || strokeOff)
        return geometric ? 35 : 14;
    return 9;
}

namespace {

const char* iconSuffix(std::uint32_t id)
{
    switch (id) {
    case 36: return "ShapeMask";
    case 15: return "SplineShapeMask";
    case 35: return "Shape";
    case 14: return "SplineShape";
    default: return "PaintShape";
    }
}

} // namespace

KWString QVRotoshape::getIconName() const
{
    return KWString(std::string("M_LayersList_ObjectIconColor-") + iconSuffix(getIconID()));
}

KWString QVRotoshape::getIconNameBW() const
{
    return KWString(std::string("M_LayersList_ObjectIconGrey-") + iconSuffix(getIconID()));
}

bool QVRotoshape::parseEnd(KWSerializerReadStream& stream)
{
    const bool ok = QVElement::parseEnd(stream);
    _shape.syncCurveClosed();
    return ok;
}

void QVRotoshape::setDirty(bool dirty, bool /*propagate*/)
{
    if (dirty) {
        _dirtyCount.fetch_add(1, std::memory_order_relaxed);
        _shape.setDirty(true, true);
    }
}

// ---- Render ------------------------------------------------------------------------------------

QVShapeRenderState QVRotoshape::shapeRenderState(const QVRenderState& state)
{
    QVShapeRenderState s(state.time);
    s.scaleX = state.resolution.x;
    s.scaleY = state.resolution.y;
    s.roundnessQuality = 1;
    return s;
}

KWPtr<VxImageSource> QVRotoshape::makeRenderImageSource(const QVRenderParams& params, QVRenderGraphState&, bool)
{
    return KWPtr<VxImageSource>(new QVRotoshapeRender(this, params));
}

NBRef<NBNode> QVRotoshape::getNimbrel(const QVRenderState& renderState, VxAgent& agent, bool antialias,
                                      const QVRenderParams& params)
{
    KWMatrix44Tmpl<double> a = agent.pixelTransform ? *agent.pixelTransform : KWMatrix44Tmpl<double>();
    KWMatrix44Tmpl<double> b;
    try {
        b = agent.getInversePixelTransform();
    } catch (const KWDivideByZeroException&) {
        return {};
    }
    QVShapeRenderState state = shapeRenderState(renderState);
    state.renderer = agent.getNimbrelRenderer();
    state.polygonFill = agent.renderParameters && agent.renderParameters->getRenderingTechnology().getIsCPU();
    state.colorSpace = params.getWorkingColorSpace();
    state.blendingGamma = params.getBlendingGamma();
    // The sample factor by quality, then by how far the render is scaled down.
    static constexpr std::int32_t kFactors[7] = {8, 2, 4, 2, 2, 2, 2};
    const QVQuality quality = params.getRenderQuality();
    std::int32_t factor = quality >= 0 && quality < 7 ? kFactors[quality] : 2;
    if (params.getReducedResolutionMedia()) {
        factor *= 2;
    } else {
        const float m = static_cast<float>(std::min(renderState.resolution.x, renderState.resolution.y));
        if (m <= 0.3f)
            factor *= 4;
        else if (m < 1.0f)
            factor *= 2;
    }
    state.roundnessQuality = factor;
    agent.setActualColorSpace(params.getWorkingColorSpace());
    return _shape.getCachedNimbrel(state, a, b, antialias, params, agent);
}

void QVRotoshape::getOriginalBounds(KWRect<double>& rect, const QVRenderState& renderState)
{
    const QVShapeRenderState state = shapeRenderState(renderState);
    std::lock_guard<KWRecursiveMutex> lock(_shape.getLock());
    _shape.getShapeBounds(&rect, state, &_shape.getCurrentRenderParams(state));
}

void QVRotoshape::calcHashForStateSelfOnly(KWHashWriteStream& stream, const QVRenderParams& params)
{
    const CMTime& t = params.getRenderState().time;
    getScaleChannel().calcHashForState(stream, t);
    getBlendingFolder().calcHashForState(stream, t);
    stream.writeValue(static_cast<std::uint32_t>(getObjectFolder().getFlags() & 0x8000));
    _shape.calcHashForState(stream, t);
}

bool QVRotoshape::areEffectsAppliedInScreenSpace() { return _shape.rendersInScreenSpace(); }

bool QVRotoshape::isPrecomposed(const CMTime& time)
{
    return getOpacityChannel().isModified(true) || hasEnabledEffects() || hasEnabledMasks() ||
           getBlendModeChannel().getValueAsInt(time) != 0 || isFourCornerPinned() || isCropped() ||
           isDropShadowEnabled();
}

bool QVRotoshape::shouldPrecompose(const QVRenderState& state)
{
    // Without an emitter there are no particles to gather with the fill.
    if (!_shape.getParticleNode() || !isPrecomposed(state.time))
        return false;
    return _shape.drawsFillAndParticles() || (_shape.drawsOnlyParticles() && _shape.rendersInScreenSpace());
}

bool QVRotoshape::isFourCornerPinned() const { return QVElement::isFourCornerPinned() && !_shape.rendersInScreenSpace(); }

bool QVRotoshape::isCropped() const { return QVElement::isCropped() && !_shape.rendersInScreenSpace(); }

bool QVRotoshape::isDropShadowEnabled() const
{
    return QVElement::isDropShadowEnabled() && !_shape.rendersInScreenSpace();
}

bool QVRotoshape::canFourCorner() { return QVElement::canFourCorner() && !_shape.rendersInScreenSpace(); }

bool QVRotoshape::canCrop() { return QVElement::canCrop() && !_shape.rendersInScreenSpace() && !isMask(); }

bool QVRotoshape::canReflect()
{
    return QVElement::canReflect() && !(_shape.drawsParticles() && _shape.rendersInScreenSpace());
}

bool QVRotoshape::acceptsShapeMasks() { return QVElement::acceptsShapeMasks() && !_shape.rendersInScreenSpace(); }

bool QVRotoshape::isSimulationGroup()
{
    QVParticlePaintIF* paint = _shape.getParticlePaint();
    return paint && _shape.drawsParticles() && paint->isSimulationGroup();
}

KWString QVRotoshape::description() const
{
    return QVLocalizedString(isMask() ? "Rotoshape Mask Short Desc" : "Rotoshape Short Desc");
}

void QVRotoshape::setTimeOffset(const CMTime& offset, bool noAnnounce)
{
    QVLockingElement::setTimeOffset(offset, noAnnounce);
    if (QVSceneNode* paint = _shape.getParticleNode())
        _shape.initPPaintTime(offset, paint->getTimeExtent());
}

void QVRotoshape::setTimeExtent(const KWTimeRange& extent, bool noAnnounce)
{
    QVLockingElement::setTimeExtent(extent, noAnnounce);
    if (_shape.getParticleNode())
        _shape.initPPaintTime(extent.start, extent);
}

void QVRotoshape::bakeChannels(const KWTimeRange& range, const CMTime& frameDuration)
{
    QVLockingElement::bakeChannels(range, frameDuration);
    if (QVChannelFolder* folder = _shape.getParticleFolder())
        folder->bake(range, frameDuration);
    _shape.getCurve()->didBake(range, frameDuration);
}

void QVRotoshape::setScene(QVScene* scene)
{
    QVLockingElement::setScene(scene);
    if (QVSceneNode* paint = _shape.getParticleNode())
        paint->setScene(scene);
}

void QVRotoshape::didAddToScene(QVScene* scene)
{
    QVLockingElement::didAddToScene(scene);
    QVSceneNode* paint = _shape.getParticleNode();
    if (paint && scene && !scene->isLoading() && !scene->getNode(paint->getInstanceID()))
        scene->registerNode(paint);
}

void QVRotoshape::willRemoveFromScene(QVScene* scene)
{
    QVLockingElement::willRemoveFromScene(scene);
    QVSceneNode* paint = _shape.getParticleNode();
    if (paint && scene && scene->getNode(paint->getInstanceID()) == paint) {
        scene->unregisterNode(paint);
        scene->removeAllDependencies(paint);
    }
}

void QVRotoshape::didCreateCopyForCopyOnWrite()
{
    QVLockingElement::didCreateCopyForCopyOnWrite();
    if (QVSceneNode* paint = _shape.getParticleNode())
        paint->didCreateCopyForCopyOnWrite();
}

void QVRotoshape::getLockDependencies(QVLocking* source, Graph& graph, PathSet& path)
{
    QVLockingElement::getLockDependencies(source, graph, path);
    if (auto* paint = dynamic_cast<QVLocking*>(_shape.getParticleNode())) {
        graph.addEdge(this, paint);
        graph.addEdge(paint, this);
    }
}

std::int64_t QVRotoshape::openMedia()
{
    const std::int64_t own = QVLockingElement::openMedia();
    const std::int64_t paint = _shape.openMedia();
    return own != 0 ? own : paint;
}

std::int64_t QVRotoshape::prerollBegin(const QVRenderParams& params, FLFrameRequest& request, double rate,
                                       RBPrerollSync* sync)
{
    const std::int64_t own = QVLockingElement::prerollBegin(params, request, rate, sync);
    const std::int64_t paint = _shape.prerollBegin(params, request, rate, sync);
    return own != 0 ? own : paint;
}

std::int64_t QVRotoshape::prerollEnd(const QVRenderParams& params, FLFrameRequest& request)
{
    const std::int64_t own = QVLockingElement::prerollEnd(params, request);
    const std::int64_t paint = _shape.prerollEnd(params, request);
    return own != 0 ? own : paint;
}

std::int64_t QVRotoshape::setRate(const QVRenderParams& params, FLFrameRequest& request, double rate)
{
    const std::int64_t own = QVLockingElement::setRate(params, request, rate);
    const std::int64_t paint = _shape.setRate(params, request, rate);
    return own != 0 ? own : paint;
}

std::int64_t QVRotoshape::scheduleTokens(const QVRenderParams& params, const QVTokenRequestList& requests,
                                         FLFrameRequest& request, QVScheduleTokenList* tokens)
{
    const std::int64_t own = QVLockingElement::scheduleTokens(params, requests, request, tokens);
    const std::int64_t paint = _shape.scheduleTokens(params, requests, request, tokens);
    return own != 0 ? own : paint;
}

std::int64_t QVRotoshape::hintTokensWillImage(const QVRenderParams& params, const QVTokenRequestList& requests,
                                              FLFrameRequest& request)
{
    const std::int64_t own = QVLockingElement::hintTokensWillImage(params, requests, request);
    const std::int64_t paint = _shape.hintTokensWillImage(params, requests, request);
    return own != 0 ? own : paint;
}

std::int64_t QVRotoshape::getTokensImage(const QVRenderParams& params, const QVTokenRequestList& requests,
                                         FLFrameRequest& request)
{
    const std::int64_t own = QVLockingElement::getTokensImage(params, requests, request);
    const std::int64_t paint = _shape.getTokensImage(params, requests, request);
    return own != 0 ? own : paint;
}

void QVRotoshape::pruneTokensAtTime(const CMTime& time, const char* reason)
{
    QVLockingElement::pruneTokensAtTime(time, reason);
    _shape.pruneTokensAtTime(time, reason);
}

void QVRotoshape::pruneTokensExceptAtTime(const CMTime& time, const char* reason)
{
    QVLockingElement::pruneTokensExceptAtTime(time, reason);
    _shape.pruneTokensExceptAtTime(time, reason);
}

void QVRotoshape::pruneAllTokens(const char* reason)
{
    QVLockingElement::pruneAllTokens(reason);
    _shape.pruneAllTokens(reason);
}
