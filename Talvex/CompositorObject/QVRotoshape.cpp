#include <Talvex/CompositorObject/QVRotoshape.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVShapeBehavior.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Undo/QVShapeRoleUndo.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/Shapes/QVRotoshapeRender.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxRenderParameters.h>

#include <kernwell/KWException.h>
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
      _shape(source._shape, this, getRootChannel(), withoutShapeRoot(getObjectFolder()), QVYtShape::kShapeRootID)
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
    return _shape.QVShape::getNimbrel(state, a, b, antialias);
}

void QVRotoshape::getOriginalBounds(KWRect<double>& rect, const QVRenderState& renderState)
{
    const QVShapeRenderState state = shapeRenderState(renderState);
    std::lock_guard<KWRecursiveMutex> lock(_shape.getLock());
    _shape.getShapeBounds(&rect, state, &_shape.getCurrentRenderParams(state));
}
