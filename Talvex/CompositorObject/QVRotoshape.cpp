/*
 * Joins a scene node to the shape object it holds, _shape: the node brings transform, time, scene
 * and undo, the shape brings outline, fill, stroke and an optional particle emitter. Many calls
 * turn a render state into a shape state with shapeRenderState and pass it on, or run the base
 * class first and then repeat the step for the emitter. Loading runs through parseBegin,
 * parseElement, parseEnd and didFinishLoadingIntoScene, which hand state on in members such as
 * _inLegacyLayout and _needsLoadCompletion. Where both locks are taken, the group's comes before
 * the shape's.
 */
#include <Talvex/CompositorObject/QVRotoshape.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVShapeBehavior.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVNodeCamera.h>
#include <Talvex/CompositorObject/QVParticlePaintIF.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Application/QVSceneNodeFactory.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVProjectFileScopes.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/Shapes/QVRotoshapeRender.h>
#include <Talvex/Undo/QVUndoAction.h>
#include <Talvex/UI/QVUIComponentFamilies.h>
#include <Talvex/CompositorObject/Render360GroupAsEquirectSentry.h>
#include <Talvex/RenderEngine/QVRenderGraphState.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Contourkit/QVShapeRenderState.h>
#include <Vantrix/VxGeode.h>
#include <Vantrix/VxGraphBuilder.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxMaterialProperties.h>
#include <Vantrix/VxRendererBase.h>
#include <Vantrix/VxSceneObject.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxRenderParameters.h>

#include <kernwell/KWDirectedGraph.h>
#include <kernwell/KWException.h>
#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KWStreamElement.h>
#include <kernwell/KWXMLWriteStream.h>
#include <nimbrel/core/NBNode.h>
#include <nimbrel/core/NBRef.h>

#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelGradient.h>
#include <paramlink/QVChannelGradientPositioned.h>
#include <paramlink/QVFactories.h>
#include <paramlink/QVFactory.h>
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
    // The lookup is repeated after each deletion, so several children with this ID would all go,
    // and a folder without one is left as it is.
    while (QVChannelBase* clone = folder.getChildWithID(QVYtShape::kShapeRootID))
        folder.deleteDescendant(clone);
    // Returned as a pointer so that the call can stand in the copy constructor's initialiser list,
    // where the folder has to be cleared before _shape is built in it.
    return &folder;
}

} // namespace

// The base class is built before the member, so the root channel and the object folder exist when
// _shape is handed them.
QVRotoshape::QVRotoshape(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVLockingElement(factory, name, objectID), _shape(this, getRootChannel(), &getObjectFolder(), QVYtShape::kShapeRootID)
{
    setUpShapeChannels();
}

// By the time withoutShapeRoot runs, the base copy is complete and holds the cloned object folder.
// _shape then builds from source._shape in a folder with no child left under kShapeRootID, so the
// ID stays unique there.
QVRotoshape::QVRotoshape(const QVRotoshape& source, std::uint32_t copyFlags)
    : QVLockingElement(source, copyFlags),
      _shape(source._shape, this, getRootChannel(), withoutShapeRoot(getObjectFolder()), QVYtShape::kShapeRootID,
             copyFlags)
{
    setUpShapeChannels();
}

QVRotoshape::~QVRotoshape()
{
    // Has to happen in the body: _shape is destroyed after it, and the behaviours must let go of
    // the channels while those still exist.
    detachBehaviorsFromChannels();
}

// Gives the curve its way back to the shape that holds it. The pointer is to this node's own
// member, so both constructors must call this; a copy can't use the source's pointer.
void QVRotoshape::setUpShapeChannels()
{
    _shape.getCurve()->setShape(&_shape);
}

std::size_t QVRotoshape::getNumberOfVertices() const { return _shape.getCurve()->getNumberOfVertices(); }

QVChannelVertexFolder* QVRotoshape::getVertexFolder(std::size_t vertex, bool y) const
{
    // An index at or past the count gives null and never reaches the curve: with 4 vertices, 3 is
    // the last one accepted.
    if (vertex >= getNumberOfVertices())
        return nullptr;
    const QVVertex2D v = _shape.getCurve()->getVertex(vertex);
    return y ? v.y : v.x;
}

// Inserts at a given index, with the position set at time zero, and marks the node dirty. The
// overload that takes a time hands everything to _shape.addVertex and does no marking of its own.
void QVRotoshape::addVertex(std::size_t index, double x, double y)
{
    // The shape tells the shape behaviours (QVYtShape::didAddVertex).
    _shape.insertVertex(index, kCMTimeZero, x, y);
    setDirty(true, true);
}

void QVRotoshape::removeVertex(std::size_t index)
{
    // An index out of range ends here, before the behaviours are told, so they don't hear of a
    // removal that doesn't happen.
    if (index >= getNumberOfVertices())
        return;
    const QVBehaviorList behaviors = getBehaviors();
    // The shape behaviours hear of the removal first, while the index still names the vertex that
    // is going. Told after the deletion, they would match the index to a different vertex or to
    // none.
    for (QVBehavior* behavior : behaviors) {
        if (auto* shapeBehavior = dynamic_cast<QVShapeBehavior*>(behavior))
            shapeBehavior->willRemoveVertex(static_cast<int>(index));
    }
    _shape.deleteVertex(_shape.getCurve()->getVertex(index));
    setDirty(true, true);
}

void QVRotoshape::removeAllVertices()
{
    // The count is taken before anything is deleted. The behaviours are told the indices from 0 to
    // count - 1 with the outline still whole, so each index means the same vertex throughout the
    // loop.
    const std::size_t count = getNumberOfVertices();
    const QVBehaviorList behaviors = getBehaviors();
    for (std::size_t i = 0; i < count; ++i) {
        for (QVBehavior* behavior : behaviors) {
            if (auto* shapeBehavior = dynamic_cast<QVShapeBehavior*>(behavior))
                shapeBehavior->willRemoveVertex(static_cast<int>(i));
        }
    }
    {
        // Held just while the curve is emptied; the inner scope releases it before the shape and
        // the node are marked dirty.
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

// The index is passed on as given, without the range check that getVertexFolder makes, so a caller
// has to keep it below getNumberOfVertices().
void QVRotoshape::getVertex(std::size_t vertex, const CMTime& t, double& x, double& y) const
{
    _shape.getCurve()->getVertexValue(vertex, t, x, y);
}

double QVRotoshape::getContourLength(const CMTime& t) const
{
    // Validating evaluates channels that may read linked objects: the whole
    // group is locked, in the group's order.
    std::lock_guard<QVLockingGroupMutex> lock(const_cast<QVRotoshape*>(this)->getGroupMutex());
    const QVShapeRenderState state(t);
    // Validation comes before the measurement and under the same group lock, so no other holder of
    // that lock can change the shape between the two steps.
    _shape.validateChannels(state, _shape.getCurrentRenderParams(state), false, true);
    return _shape.getReparametrizedContourLength(state, true, nullptr);
}

void QVRotoshape::getPointOnContour(const CMTime& t, double u, double& x, double& y) const
{
    // The point is zeroed first, so an outline without vertices yields (0, 0) and not whatever the
    // caller's variables held.
    x = 0;
    y = 0;
    if (getNumberOfVertices() == 0)
        return;
    // std::clamp hands a NaN back unchanged, because its comparisons are all false, so NaN is
    // turned into 0 first. Other values go to the nearer end: 1.4 becomes 1 and -0.2 becomes 0.
    u = std::clamp(std::isnan(u) ? 0.0 : u, 0.0, 1.0);
    std::lock_guard<QVLockingGroupMutex> lock(const_cast<QVRotoshape*>(this)->getGroupMutex());
    const QVShapeRenderState state(t);
    _shape.validateChannels(state, _shape.getCurrentRenderParams(state), false, true);
    // After the point come the two tangents, the lock switch, the matrix and the
    // keep-closing-point switch. Just the point is wanted here, so the tangents and the matrix are
    // null.
    _shape.getReparametrizedPointOnContour(state, u, &x, &y, nullptr, nullptr, true, nullptr, true);
}

// Takes a parameter that counts along the outline's vertices, from 0 to getOutlineParametricRange,
// where getPointOnContour takes a fraction from 0 to 1.
void QVRotoshape::getOutlinePointAtParameter(const CMTime& t, double parameter, double& x, double& y) const
{
    x = 0;
    y = 0;
    // The vertex count is tested first, so an empty outline counts as open and its closed channel
    // isn't read.
    const bool closed = getOutlineChannel().getNumberOfVertices() > 0 &&
                        const_cast<QVRotoshape*>(this)->getClosedChannel().getValueAsInt(t) != 0;
    const double range = getOutlineParametricRange(t);
    // Infinity goes to 0 here like NaN, not to the end of the range. A finite value is clamped: on
    // a closed outline of 4 enabled vertices, 5.5 becomes 4.
    const double p = std::clamp(std::isfinite(parameter) ? parameter : 0.0, 0.0, range);
    std::lock_guard<KWRecursiveMutex> lock(_shape.getLock());
    _shape.getCurve()->getCurveValueWithParameter(t, _shape.getCurveKind(), closed, p, x, y);
}

// The range equals the number of segments between the vertices enabled at t. Four of them give 4
// when closed, as the last joins the first, and 3 when open; a single vertex gives 0 either way.
double QVRotoshape::getOutlineParametricRange(const CMTime& t) const
{
    std::lock_guard<KWRecursiveMutex> lock(_shape.getLock());
    // Counts the vertices enabled at t, so the result can be smaller than getNumberOfVertices()
    // suggests.
    const std::size_t n = _shape.getCurve()->getEnabledVerticesList(t).size();
    // Must come before the subtraction below: n is unsigned, and 0 - 1 would wrap round to a huge
    // range.
    if (n == 0)
        return 0;
    const bool closed = _shape.getClosedChannel()->getValueAsInt(t) != 0;
    return closed && n > 1 ? static_cast<double>(n) : static_cast<double>(n - 1);
}

// One list serves both setIsMask and clearIsMask, so whatever the first hides the second shows
// again. A channel added here is handled by both.
std::vector<QVChannelBase*> QVRotoshape::channelsHiddenAsMask()
{
    return {&getBlendModeChannel(),       &getDropShadowFolder(),    &getPreserveTransparencyChannel(),
            &getPositionChannel().getZ(), &getCropChannel(),         &getRotationChannel().getX(),
            &getRotationChannel().getY(), &getScaleChannel().getZ(), &getAnchorPointChannel().getZ(),
            &getLightingFolder(),         &getReflectionFolder()};
}

// May be called on a shape that already is a mask: completeLoading does so to bring the hidden
// flags and the shape's own mask state in line with the role read from the file.
void QVRotoshape::setIsMask()
{
    QVElement::setIsMask();
    for (QVChannelBase* channel : channelsHiddenAsMask())
        channel->setFlag(kQVChannelFlagHidden);
    _shape.setIsMask();
    setDirty(true, true);
}

// This also shows the drop shadow folder of a shape that paints in screen space.
// updateHiddenChannels hides it again, so it has to run after this one, as it does in
// completeLoading.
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
    // A shape that is no mask is tested for being enabled whatever checkEnabled says; that
    // argument counts for masks alone.
    if (!isMask())
        return QVElement::isActiveAtTime(t, checkAncestors, checkSolo, true);
    if (const QVSceneNode* owner = getParent(); owner && owner->testNodeFlag(kQVSceneNodeMasksOff))
        return false;
    // An open spline bounds no area to mask with, so it doesn't act as a mask at this time. The
    // closed channel is read at t, so an animated one can switch the mask on and off. Geometric
    // shapes are excused from the test.
    if (!_shape.isGeometricShape() && _shape.getClosedChannel()->getValueAsInt(t) == 0)
        return false;
    // For a mask the ancestors are not checked, even when the caller asked for it.
    return QVElement::isActiveAtTime(t, false, checkSolo, checkEnabled);
}

void QVRotoshape::enable(bool announce)
{
    // A mask stays as it is when its owner takes no shape masks, for instance a rotoshape painting
    // in screen space (see acceptsShapeMasks). A parent that is no element doesn't hold it back.
    if (isMask())
        if (auto* owner = dynamic_cast<QVElement*>(getParent()); owner && !owner->acceptsShapeMasks())
            return;
    QVElement::enable(announce);
}

// Moves a mask out of the element it masks and into the nearest group, as an ordinary shape.
// Nothing happens without a parent, without a group as parent or grandparent, or when the shape is
// no mask.
void QVRotoshape::convertToShape()
{
    QVSceneNode* parent = getParent();
    if (!parent)
        return;
    // A mask normally hangs from an element, so the group is then one level further up; when the
    // parent itself is a group, that one is taken.
    auto* group = dynamic_cast<QVGroup*>(parent);
    if (!group)
        group = dynamic_cast<QVGroup*>(parent->getParent());
    if (!group || !isMask())
        return;
    QVScene* scene = getScene();
    // Recorded while the node still has its old parent and role, which are what undo has to bring
    // back.
    if (scene)
        addToUndo(QVLocalizedString("Undo Convert to Shape"), kQVUndoPlaceAndRole);
    // Taken out before the search for the last descendant, so that `last` can't turn out to be
    // this very node. In an empty group `last` stays null.
    removeFromParent();
    QVSceneNode* last = nullptr;
    for (auto it = group->begin_descendants(); it != group->end_descendants(); ++it)
        last = *it;
    // The role goes before the node is added, so the group receives a plain shape whose hidden
    // channels are showing again.
    clearIsMask();
    group->addDescendantAfter(this, last);
    group->dirty();
    dirty();
    if (scene)
        scene->postNotification(0x30);
}

// The way back from convertToShape: the shape leaves its place and becomes the last mask of the
// element that was its parent. Nothing happens when the parent is no element or the shape is a
// mask already.
void QVRotoshape::convertToMask()
{
    auto* owner = dynamic_cast<QVElement*>(getParent());
    if (!owner || isMask())
        return;
    QVScene* scene = getScene();
    QVDocument* document = scene ? scene->getDocument() : nullptr;
    const KWString name = QVLocalizedString("Undo Convert to Mask");
    // Two undo records follow, so they are grouped under one name to be undone together. The group
    // is closed near the end under the same test for a document.
    if (document)
        document->beginUndoGroup(name);
    if (scene) {
        // The node's state is recorded as well as its place, because the transform channels are
        // reset below. convertToShape resets no channels and records just place and role.
        addToUndo(KWString(), kQVUndoState);
        addToUndo(name, kQVUndoPlaceAndRole);
    }
    removeFromParent();
    QVSceneNode* last = nullptr;
    // Runs after the removal, so the walk meets the owner's other masks alone; with none, `last`
    // stays null.
    for (auto it = owner->masks_begin(); it != owner->masks_end(); ++it)
        last = *it;
    // Of the position only z is reset, so the mask keeps its x and y. Rotation, scale, shear and
    // anchor point go back to their defaults entirely.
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

// Carries the drawn outline through the camera into the shape's space at the current edit time.
// The state is adjusted in steps and read by the calls after each step, so their order matters.
void QVRotoshape::applyMask(const VxCamera* camera, bool fromView)
{
    const CMTime t = getCurrentEditTime();
    QVRenderState state(t);
    // With a node camera the viewed node is entered in the state as own space and as flattened
    // group. A viewed node of another type leaves the matching field null, since the casts then
    // fail.
    if (const auto* nodeCamera = dynamic_cast<const QVNodeCamera*>(camera)) {
        QVSceneNode* viewed = nodeCamera->getNode();
        state.ownSpaceNode = dynamic_cast<const QVTransformNode*>(viewed);
        state.flattenGroup = dynamic_cast<QVGroup*>(viewed);
    }
    double sx = 1.0, sy = 1.0, sz = 1.0;
    getScale(&sx, &sy, &sz, state, false);
    QVChannelFolder* root = _shape.getRootFolder();
    // A scale of magnitude above 1 is kept with its sign, anything else becomes 1: 2 stays 2, -3
    // stays -3, but 0.5 and -0.5 both give 1.
    if (auto* initialX = dynamic_cast<QVChannel*>(root->getDescendant(QVShape::kInitialScaleXID)))
        initialX->setInitialValue(std::abs(sx) > 1.0 ? sx : 1.0);
    if (auto* initialY = dynamic_cast<QVChannel*>(root->getDescendant(QVShape::kInitialScaleYID)))
        initialY->setInitialValue(std::abs(sy) > 1.0 ? sy : 1.0);
    // The recentring translation is read here, before transformShape moves the points it depends
    // on.
    if (camera && fromView) {
        state.setFourCorner(false);
        setInitialTransform(camera, _shape.getRecentringTranslation(), dynamic_cast<QVTransformNode*>(getParent()),
                            state);
    }
    _shape.transformShape(camera, t);
    _shape.getCurve()->setDefaultAtCurrentTime(t);
    setDirty(true, true);
    // Made this late so that it reflects the state after setFourCorner above; shapeRenderState
    // copies the values at the moment of the call.
    const QVShapeRenderState shapeState = shapeRenderState(state);
    _shape.update(shapeState, _shape.getCurrentRenderParams(shapeState), true);
}

// One frame of the scene the node is in, or zero while it is in none.
CMTime QVRotoshape::getNaturalDuration()
{
    const QVScene* scene = getScene();
    return scene ? scene->getSettings().getFrameDuration() : kCMTimeZero;
}

std::uint32_t QVRotoshape::getNaturalDurationFlags() { return 6; }

// The shape's initial position has no depth, so it receives x and y alone, while the base class
// gets all three.
void QVRotoshape::setDefaultTranslation(double x, double y, double z)
{
    if (auto* initial = dynamic_cast<QVChannelPosition*>(_shape.getRootFolder()->getDescendant(
            QVShape::kInitialPositionID)))
        initial->setValue(kCMTimeZero, x, y);
    QVLockingElement::setDefaultTranslation(x, y, z);
}

// The object's lock is the shape's own recursive lock, so a holder also keeps other threads out of
// the methods here that lock _shape.getLock(). Each call needs a matching releaseObjectLock on the
// same thread.
void QVRotoshape::acquireObjectLock() { _shape.getLock().lock(); }

void QVRotoshape::releaseObjectLock() { _shape.getLock().unlock(); }

// Picks by role first, then by look. A mask gives 36 or 15. Otherwise 9 is left for one case, a
// stroke without a fill; a shape with a fill, or with neither, gives 35 if geometric and 14 if
// not.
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
    // The ids are those getIconID returns, with 9 falling to the default. An id added there needs
    // a case here too, or it silently gets the paint icon.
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


void QVRotoshape::setDirty(bool dirty, bool lock)
{
    // The counter goes up when the shape is marked dirty, not when it is cleared. Relaxed order is
    // enough for a bare count, but a reader can't conclude from it that other data written before
    // is visible.
    if (dirty)
        _dirtyCount.fetch_add(1, std::memory_order_relaxed);
    _shape.setDirty(dirty, lock);
}

// ---- Render ------------------------------------------------------------------------------------

QVShapeRenderState QVRotoshape::shapeRenderState(const QVRenderState& state)
{
    QVShapeRenderState s(state.time);
    // Thumbnail and preview renders draw from the shape's current parameter
    // set and pass by its image cache.
    s.alternateSet = state._isPreview;
    // Carries the four-corner switch under a plain number name, so a search for the pin's name in
    // the shape code won't find it.
    s.flag3 = state.applyFourCornerPin;
    s.scaleX = state.resolution.x;
    s.scaleY = state.resolution.y;
    // A starting value for callers that don't sample; getNimbrel replaces it with the factor it
    // works out.
    s.roundnessQuality = 1;
    return s;
}

// Builds the complete shape state for one render, then asks the shape for its cached node under
// the group lock. The renderer, colour space, gamma and sample factor are filled in here because
// shapeRenderState doesn't know the agent or the parameters.
NBRef<NBNode> QVRotoshape::getNimbrel(const QVRenderState& renderState, VxAgent& agent, bool antialias,
                                      const QVRenderParams& params)
{
    KWMatrix44Tmpl<double> a = agent.pixelTransform ? *agent.pixelTransform : KWMatrix44Tmpl<double>();
    KWMatrix44Tmpl<double> b;
    try {
        // A pixel transform that can't be inverted throws. The empty node returned then means
        // there is nothing to draw, and no lock has been taken at that point.
        b = agent.getInversePixelTransform();
    } catch (const KWDivideByZeroException&) {
        return {};
    }
    QVShapeRenderState state = shapeRenderState(renderState);
    state.renderer = agent.getNimbrelRenderer();
    // The agent may come without render parameters; the shape is then treated as not rendering on
    // the CPU.
    state.polygonFill = agent.renderParameters && agent.renderParameters->getRenderingTechnology().getIsCPU();
    state.colorSpace = params.getWorkingColorSpace();
    state.blendingGamma = params.getBlendingGamma();
    // The sample factor by quality, then by how far the render is scaled down.
    static constexpr std::int32_t kFactors[7] = {8, 2, 4, 2, 2, 2, 2};
    const QVQuality quality = params.getRenderQuality();
    // Qualities index the table from 0 to 6, and a value outside it gets 2 instead of reading past
    // the array.
    std::int32_t factor = quality >= 0 && quality < 7 ? kFactors[quality] : 2;
    // Reduced media doubles the factor and leaves the resolution out of it. Otherwise the
    // resolution decides: quality 0 starts at 8, stays 8 at full size, becomes 16 at half size and
    // 32 at a quarter.
    if (params.getReducedResolutionMedia()) {
        factor *= 2;
    } else {
        // The smaller of the two scales counts. In float, 0.3 itself still falls in the fourfold
        // step, and 1.0 or more leaves the factor alone.
        const float m = static_cast<float>(std::min(renderState.resolution.x, renderState.resolution.y));
        if (m <= 0.3f)
            factor *= 4;
        else if (m < 1.0f)
            factor *= 2;
    }
    state.roundnessQuality = factor;
    // The same space that went into state.colorSpace, so what the agent reports matches what the
    // shape was asked to draw in.
    agent.setActualColorSpace(params.getWorkingColorSpace());
    std::lock_guard<QVLockingGroupMutex> lock(getGroupMutex());
    return _shape.getCachedNimbrel(state, a, b, antialias, params, agent);
}

void QVRotoshape::getOriginalBounds(KWRect<double>& rect, const QVRenderState& renderState)
{
    std::lock_guard<QVLockingGroupMutex> lock(getGroupMutex());
    _shape.getOriginalBounds(rect, shapeRenderState(renderState));
}

// Unlike getOriginalBounds this doesn't take the group lock, and a null rectangle is ignored.
void QVRotoshape::getUIBounds(KWRect<double>* rect, const QVRenderState& renderState)
{
    if (rect)
        _shape.getUIBounds(*rect, shapeRenderState(renderState));
}

// Takes no lock, so the caller must hold the group's wherever the shape could change meanwhile.
// The shape parameters are the caller's own too, not looked up here.
void QVRotoshape::getOriginalBoundsNoLock(KWRect<double>& rect, const QVRenderState& renderState,
                                          QVShapeRenderParams& shapeParams)
{
    _shape.getShapeBounds(&rect, shapeRenderState(renderState), &shapeParams);
}

void QVRotoshape::calcHashForState(KWSerializerWriteStream& stream, const QVRenderParams& params,
                                   QVObjectList& visited, bool withEffects)
{
    // A reference cast: a stream that is no hash stream throws std::bad_cast instead of being
    // written to.
    auto& hashStream = dynamic_cast<KWHashWriteStream&>(stream);
    // The bit depth goes in ahead of the rest, so the same shape rendered at two depths gets two
    // hashes and a cached picture of one isn't taken for the other.
    hashStream.writeValue(static_cast<std::int32_t>(params.getImageAttr().bitsPerChannel));
    QVLockingElement::calcHashForState(hashStream, params, visited, withEffects);
}

void QVRotoshape::reloadResources(RSContext*) { _shape.reloadResources(); }

// Hashes the node's own look at the render time. Of the transform just the scale goes in, so
// moving or turning the shape leaves this hash as it was.
void QVRotoshape::calcHashForStateSelfOnly(KWHashWriteStream& stream, const QVRenderParams& params)
{
    const CMTime& t = params.getRenderState().time;
    getScaleChannel().calcHashForState(stream, t);
    getBlendingFolder().calcHashForState(stream, t);
    getStylesFolder().calcHashForState(stream, t);
    // One flag bit of the object folder is hashed; the others can change without changing the
    // hash.
    stream.writeValue(static_cast<std::uint32_t>(getObjectFolder().getFlags() & 0x8000));
    _shape.calcHashForState(stream, t);
    stream.setHash(stream.getHash());
}

bool QVRotoshape::areEffectsAppliedInScreenSpace() { return _shape.rendersInScreenSpace(); }

// True when something has to work on the shape as one finished picture. The pin, crop and shadow
// tests are this class's overrides, which answer no in screen space, so those three don't count
// there.
bool QVRotoshape::isPrecomposed(const CMTime& time)
{
    return getOpacityChannel().isModified(true) || hasEnabledEffects() || hasEnabledMasks() ||
           getBlendModeChannel().getValueAsInt(time) != 0 || isFourCornerPinned() || isCropped() ||
           isDropShadowEnabled();
}

// makeRenderImageSource, buildRenderGraph and doesTransformFromLocalToScreenSpace all ask this and
// must get the same answer within one render, or the graph and its transform would disagree.
bool QVRotoshape::shouldPrecompose(const QVRenderState& state)
{
    // Without an emitter there are no particles to gather with the fill.
    if (!_shape.getParticleNode() || !isPrecomposed(state.time))
        return false;
    // Fill and particles together qualify in either space, particles alone just when they paint in
    // screen space.
    return _shape.shouldDrawFillAndParticles() || (_shape.shouldDrawOnlyParticles() && _shape.rendersInScreenSpace());
}

// Painting in screen space switches the pin off without touching its channels, so the setting
// counts again once the shape leaves screen space. The crop and drop shadow tests below work the
// same way.
bool QVRotoshape::isFourCornerPinned() const { return QVElement::isFourCornerPinned() && !_shape.rendersInScreenSpace(); }

bool QVRotoshape::isCropped() const { return QVElement::isCropped() && !_shape.rendersInScreenSpace(); }

bool QVRotoshape::isDropShadowEnabled() const
{
    return QVElement::isDropShadowEnabled() && !_shape.rendersInScreenSpace();
}

bool QVRotoshape::canFourCorner() const { return QVElement::canFourCorner() && !_shape.rendersInScreenSpace(); }

// A mask can't be cropped either, in step with channelsHiddenAsMask, which hides the crop channel.
bool QVRotoshape::canCrop() const { return QVElement::canCrop() && !_shape.rendersInScreenSpace() && !isMask(); }

// Narrower than the tests above: screen space alone doesn't forbid a reflection, the shape must
// also be drawing particles.
bool QVRotoshape::canReflect()
{
    return QVElement::canReflect() && !(_shape.shouldDrawParticles() && _shape.rendersInScreenSpace());
}

namespace {

// The interface components of the three shape edit tools.
constexpr KWUUID kEditControlPointsTool{0x78D3795Bu, 0x32E611D7u, 0x98680003u, 0x9389B702u};
constexpr KWUUID kEditCircleShapeTool{0xF4A636EFu, 0x9B72469Du, 0xB001B7E0u, 0x81D8070Du};
constexpr KWUUID kEditRectangleShapeTool{0x65155018u, 0xA0B643ACu, 0xA3FCA8CDu, 0x7F737221u};

} // namespace

// Each shape is offered exactly one of the three edit tools: mode 4 gets the circle tool, mode 5
// the rectangle tool and other modes the control points. A component that is none of the three
// passes. Both filters below rely on this.
bool QVRotoshape::offersEditTool(const KWUUID& componentID) const
{
    const int mode = const_cast<QVRotoshape*>(this)->getInterpolationModeChannel().getValueAsInt(kCMTimeZero);
    if (componentID == kEditControlPointsTool)
        return mode != 4 && mode != 5;
    if (componentID == kEditCircleShapeTool)
        return mode == 4;
    if (componentID == kEditRectangleShapeTool)
        return mode == 5;
    return true;
}

void QVRotoshape::filterEditTools(std::vector<KWUUID>& components) const
{
    // The refused ids are gathered first, as erasing inside the loop would invalidate the
    // iterators it walks with. An id listed twice is harmless: the first pass removes every match
    // and the second finds nothing.
    std::vector<KWUUID> removed;
    for (const KWUUID& id : components)
        if (!offersEditTool(id))
            removed.push_back(id);
    for (const KWUUID& id : removed)
        components.erase(std::remove(components.begin(), components.end(), id), components.end());
}

void QVRotoshape::getOnScreenControls(std::vector<QVOnScreenControlComponent*>& list, bool own, bool behaviors,
                                      bool effects, bool selectedOnly, const QVUIComponents* registry)
{
    // The base class fills the list first, so its components are filtered as well. The filter goes
    // over the whole list, including entries the caller had put in before.
    QVLockingElement::getOnScreenControls(list, own, behaviors, effects, selectedOnly, registry);
    std::vector<QVOnScreenControlComponent*> removed;
    // Null entries are left in place, since they have no class to ask about.
    for (QVOnScreenControlComponent* component : list)
        if (component && !offersEditTool(component->getClassID()))
            removed.push_back(component);
    for (QVOnScreenControlComponent* component : removed)
        list.erase(std::remove(list.begin(), list.end(), component), list.end());
}

// Brings flags in line with what the shape draws now and tells whether anything changed. It has to
// run again after a change of role or of stroke, since the flags don't follow by themselves.
bool QVRotoshape::updateHiddenChannels(bool announce)
{
    bool changed = false;
    if (QVSceneNode* paint = _shape.getParticleNode()) {
        QVChannelSceneNode* root = paint->getRootChannel();
        // The emitter's root can carry a not-saved mark, and writeBody leaves out an emitter that
        // has it. Once particles are drawn the mark is dropped, with an undo record made first, so
        // the emitter goes into the file. Nothing here sets it again.
        if (root && root->testFlag(kQVChannelFlagNotSaved) && _shape.shouldDrawParticles()) {
            root->addToUndo(root, KWString());
            root->resetFlag(kQVChannelFlagNotSaved, announce);
            changed = true;
        }
    }
    // The drop shadow is no feature of a shape painting in screen space.
    QVChannelFolder& shadow = getDropShadowFolder();
    const bool hide = _shape.rendersInScreenSpace();
    // Acts just on a difference, so a second call with nothing new reports no change from this
    // step.
    if (hide != shadow.testFlag(kQVChannelFlagHidden)) {
        if (hide)
            shadow.setFlag(kQVChannelFlagHidden);
        else
            shadow.resetFlag(kQVChannelFlagHidden, announce);
        changed = true;
    }
    // The base class stands first in the expression on purpose: with `changed` in front, a true
    // value would short-circuit and skip the base's own update.
    return QVLockingElement::updateHiddenChannels(announce) || changed;
}

bool QVRotoshape::acceptsShapeMasks() { return QVElement::acceptsShapeMasks() && !_shape.rendersInScreenSpace(); }

bool QVRotoshape::restrictImageMaskToStencil() { return _shape.rendersInScreenSpace(); }

void QVRotoshape::displayMaskAlert()
{
    QVElement::displayMaskAlert(QVLocalizedString("Disabled paint masks information"));
}

// Mode 1 is the gradient fill, the value performDragOperation sets when a gradient is dropped on
// the shape. It is read at time zero, so later keyframes don't matter.
bool QVRotoshape::shouldDrawGradientOSC() const
{
    return _shape.getFillModeChannel() && _shape.getFillModeChannel()->getValueAsInt(kCMTimeZero) == 1;
}

bool QVRotoshape::pointInShape(const QVRenderState& state, double x, double y)
{
    return _shape.pointInShape(shapeRenderState(state), x, y);
}

bool QVRotoshape::pointOnStroke(const QVRenderState& state, double x, double y)
{
    return _shape.pointOnStroke(shapeRenderState(state), x, y);
}

void QVRotoshape::drawCurveOSC(const VxCamera*, const QVRenderState& state, const KWMatrix44Tmpl<double>& matrix,
                               unsigned unused, const double* rgba, bool unusedFlag)
{
    _shape.drawCurveOSC(shapeRenderState(state), matrix, unused, rgba, unusedFlag);
}

void QVRotoshape::drawCurvePick(const QVRenderState& state, const KWMatrix44Tmpl<double>& matrix, unsigned unused)
{
    _shape.drawCurvePick(shapeRenderState(state), matrix, unused);
}

bool QVRotoshape::prepareForDragOperation(QVPasteList*, QVChannelBase*, std::uint32_t, std::uint32_t) { return true; }

// An emitter that exists but isn't being drawn doesn't make the shape a simulation group.
bool QVRotoshape::isSimulationGroup()
{
    QVParticlePaintIF* paint = _shape.getParticlePaint();
    return paint && _shape.shouldDrawParticles() && paint->isSimulationGroup();
}

KWString QVRotoshape::description() const
{
    return QVLocalizedString(isMask() ? "Rotoshape Mask Short Desc" : "Rotoshape Short Desc");
}

// The emitter is shifted to the new offset but keeps its own extent, whereas setTimeExtent below
// gives it the shape's start and extent both.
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

// The curve hears of the bake last, after the base class and the emitter's folder have been baked.
void QVRotoshape::bakeChannels(const KWTimeRange& range, const CMTime& frameDuration)
{
    QVLockingElement::bakeChannels(range, frameDuration);
    if (QVChannelFolder* folder = _shape.getParticleFolder())
        folder->bake(range, frameDuration);
    _shape.getCurve()->didBake(range, frameDuration);
}

// The emitter is held through the shape, so scene changes are passed to it by hand here and in the
// two methods below.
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
    // Skipped while the scene loads, since parseElement registers the emitter itself, and when the
    // emitter's ID already has a node, which would otherwise be registered a second time.
    if (paint && scene && !scene->isLoading() && !scene->getNode(paint->getInstanceID()))
        scene->registerNode(paint);
}

void QVRotoshape::willRemoveFromScene(QVScene* scene)
{
    QVLockingElement::willRemoveFromScene(scene);
    QVSceneNode* paint = _shape.getParticleNode();
    // Compares the node as well as the ID: if another node is registered under this number, it
    // must stay in the scene.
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
    // Edges in both directions make the node and its emitter depend on each other, so neither can
    // be put in a lock group without the other. A missing emitter, or one that is no locking
    // object, adds nothing.
    if (auto* paint = dynamic_cast<QVLocking*>(_shape.getParticleNode())) {
        graph.addEdge(this, paint);
        graph.addEdge(paint, this);
    }
}

// Both parts are opened before either result is looked at, so an error in the node doesn't keep
// the emitter's media closed. The node's own non-zero result wins over the emitter's. The preroll,
// rate and token methods below follow the same pattern.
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

// The emitter's end must run even when the node's fails, because prerollBegin started both.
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

QVTokenRequestList QVRotoshape::remapTokenRequests(const QVTokenRequestList& requests)
{
    // Each entry's own time stays; the times it needs are the node's.
    QVTokenRequestList copy = requests;
    // The caller's list is const and stays as it was; just the second member of each pair in the
    // copy is remapped.
    for (QVTokenRequest& entry : copy)
        remapTokens(entry.second);
    return copy;
}

std::int64_t QVRotoshape::scheduleTokens(const QVRenderParams& params, const QVTokenRequestList& requests,
                                         FLFrameRequest& request, QVScheduleTokenList* tokens)
{
    // Remapped once, so that the node and the emitter are asked for the same times. The hint and
    // image calls below remap the same way and so refer to the same tokens as this one.
    const QVTokenRequestList remapped = remapTokenRequests(requests);
    const std::int64_t own = QVLockingElement::scheduleTokens(params, remapped, request, tokens);
    const std::int64_t paint = _shape.scheduleTokens(params, remapped, request, tokens);
    return own != 0 ? own : paint;
}

std::int64_t QVRotoshape::hintTokensWillImage(const QVRenderParams& params, const QVTokenRequestList& requests,
                                              FLFrameRequest& request)
{
    const QVTokenRequestList remapped = remapTokenRequests(requests);
    const std::int64_t own = QVLockingElement::hintTokensWillImage(params, remapped, request);
    const std::int64_t paint = _shape.hintTokensWillImage(params, remapped, request);
    return own != 0 ? own : paint;
}

std::int64_t QVRotoshape::getTokensImage(const QVRenderParams& params, const QVTokenRequestList& requests,
                                         FLFrameRequest& request)
{
    const QVTokenRequestList remapped = remapTokenRequests(requests);
    const std::int64_t own = QVLockingElement::getTokensImage(params, remapped, request);
    const std::int64_t paint = _shape.getTokensImage(params, remapped, request);
    return own != 0 ? own : paint;
}

// The node and the shape hold tokens separately, so this and the next two methods must reach both,
// or the tokens of one would stay behind.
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

void QVRotoshape::createSnapSetForCamera(const VxCamera* camera, QVSnapSet& snaps, const QVRenderState& state,
                                         bool centers, bool edges)
{
    KWMatrix44Tmpl<double> transform;
    getTransformMatrix(&transform, state);
    const QVScene* scene = getScene();
    // The product applies the right-hand matrix first: object to world by the node's transform,
    // then world to film by the camera. Without a scene there is no camera step, and the snaps
    // stay in the space the node's transform leads to.
    const KWMatrix44Tmpl<double> matrix =
        scene ? scene->calcWorldToFilmSpaceMatrixForCamera(camera) * transform : transform;
    _shape.createSnapSet(matrix, snaps, shapeRenderState(state), centers, edges, isSelected());
}

// ---- Files --------------------------------------------------------------------------------------

namespace {

// Element tags and attribute ids together, meaningful within QVRotoshapeScope; the same number in
// another scope is something else. They are what files contain, so existing values must not
// change.
enum : std::uint32_t {
    kRsSceneNode = 62,
    kRsName = 110,
    kRsID = 111,
    kRsFactoryID = 113,
    kRsCurveX = 603,
    kRsCurveY = 604,
    kRsVertex = 605,
    kRsIsShapeStyle = 607,
    kRsIndex = 504,
    kRsFlags = 502,
    kRsVertexFolder = 800,
};

/// Files before this version keep the shape's channels in the old layout.
constexpr std::uint32_t kNativeLayoutVersion = 5;

// Accepts a decimal number that fills the whole text and fits 32 bits: "42" gives 42, while "42a"
// and 4294967296 are refused. On refusal `out` keeps its value.
bool rsReadNumber(const std::string& text, std::uint32_t& out)
{
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 10);
    // Empty text needs its own test: strtoul leaves `end` at the terminating zero, so it would
    // otherwise pass as 0.
    if (text.empty() || *end != '\0' || value > 0xFFFFFFFFul)
        return false;
    out = static_cast<std::uint32_t>(value);
    return true;
}

// Visits an element before its children, depth first. The visitor gets the text itself and may
// change it: renumberedKeptEmitter does, parseEnd just reads.
template <class Visit>
void rsEachFactoryAttribute(KWStreamSubtree& tree, const Visit& visit)
{
    if (std::string* value = tree.findAttribute("factoryID"))
        visit(*value);
    for (KWStreamSubtree& child : tree.children)
        rsEachFactoryAttribute(child, visit);
}

void rsSetBool(QVChannelBase* channel, bool on)
{
    // A null channel or one of another type is passed over, so callers needn't check what
    // getChannel returned.
    if (auto* flag = dynamic_cast<QVChannelBool*>(channel))
        flag->setValue(kCMTimeZero, on ? 1 : 0);
}

} // namespace

// Call this with _keptEmitter set, as it is dereferenced at once. The numbers are changed in a
// copy, because _keptReferences is keyed by the numbers as read; changing the kept element would
// leave the next save without matches.
KWStreamSubtree QVRotoshape::renumberedKeptEmitter() const
{
    KWStreamSubtree copy = *_keptEmitter;
    const QVFactories& factories = QVFactories::getInstance();
    rsEachFactoryAttribute(copy, [&](std::string& value) {
        std::uint32_t number = 0;
        if (!rsReadNumber(value, number))
            return;
        // If the file read used 7 for a class that has 12 in the table being written, "7" becomes
        // "12". A number that isn't among the references stays as read.
        for (const auto& [read, classID] : _keptReferences)
            if (read == number) {
                value = std::to_string(factories.fileRefIDForIdentifier(classID));
                return;
            }
    });
    return copy;
}

// Writes the emitter, real or kept, then the style mark, then the body. A kept emitter goes into a
// hash with its numbers as read, so the hash doesn't depend on how a particular file numbers its
// factories.
void QVRotoshape::writeBody(KWSerializerWriteStream& stream, bool flag1, bool flag2, bool flag3)
{
    QVSceneNode* paint = _shape.getParticleNode();
    // An emitter marked not-saved is left out; updateHiddenChannels removes that mark once
    // particles are drawn. The endElement call closes the element that writeHeader opens.
    if (flag2 && paint && !paint->getRootChannel()->testFlag(kQVChannelFlagNotSaved)) {
        paint->writeHeader(stream, false);
        paint->writeBody(stream, false, true, flag3);
        stream.endElement();
    } else if (flag2 && !paint && _keptEmitter) {
        // Written back as read, with the numbers of this file's factory table.
        if (stream.isHashStream())
            _keptEmitter->write(stream);
        else
            renumberedKeptEmitter().write(stream);
    }
    // Whether the shape is written as a shape style: a style reads back as
    // one, and a style and a plain shape of the same channels hash apart.
    stream.pushScope(QVRotoshapeScope);
    stream.startElement(kRsIsShapeStyle);
    stream.writeValue(_isWritingStyle);
    stream.endElement();
    stream.popScope();
    if (writesStyleForm(stream)) {
        // A style is the look alone: the shape's channels, without where
        // the shape stands or how it blends.
        getRootChannel()->serializeSelfOnly(stream, flag1, flag2);
        // The object folder is written as one element of its own, and the return skips the base
        // class, which would add the full body.
        QVChannelFolder& object = getObjectFolder();
        object.writeHeader(stream, false);
        object.writeBody(stream, false, true, flag3);
        stream.endElement();
        return;
    }
    QVLockingElement::writeBody(stream, flag1, flag2, flag3);
}

// True for XML streams alone. A hash taken while a style is being written covers the full body,
// and the style mark in it keeps it apart from the hash of the plain shape.
bool QVRotoshape::writesStyleForm(KWSerializerWriteStream& stream) const
{
    return _isWritingStyle && dynamic_cast<KWXMLWriteStream*>(&stream) != nullptr;
}

// Has to cover what writeBody will write, so it branches on the same writesStyleForm test. In
// style form just the node's own factory and those of its channels are marked.
void QVRotoshape::markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag)
{
    if (writesStyleForm(stream)) {
        if (QVFactory* factory = getFactory())
            factory->setNeedsSaving(true);
        getRootChannel()->markChannelFactoriesForSerialization(stream);
    } else {
        QVLockingElement::markFactoriesForSerialization(stream, flag);
    }
    if (QVSceneNode* paint = _shape.getParticleNode()) {
        paint->markFactoriesForSerialization(stream, flag);
    } else if (_keptEmitter) {
        // The classes a kept emitter refers to are marked too, so that the table has entries for
        // them when renumberedKeptEmitter asks for their numbers.
        QVFactories& factories = QVFactories::getInstance();
        for (const auto& reference : _keptReferences)
            factories.markIdentifierForSaving(reference.second);
    }
}

bool QVRotoshape::parseBegin(KWSerializerReadStream& stream)
{
    // A negative version becomes 0, the value that stands for no version, so the cast to unsigned
    // can't turn it into a huge one.
    _loadedVersion = static_cast<std::uint32_t>(std::max(0, stream.getMajorVersion()));
    // An emitter from before the read is dropped, as the file decides whether there is one. It
    // leaves the scene first, while the pointer is still good, and resetParticlePaint comes after.
    if (QVSceneNode* paint = _shape.getParticleNode()) {
        QVScene* scene = getScene();
        if (scene && scene->getNode(paint->getInstanceID()) == paint) {
            scene->unregisterNode(paint);
            scene->removeAllDependencies(paint);
        }
        _shape.resetParticlePaint();
    }
    // Leftovers of an earlier read are cleared, so an element kept from another file can't be
    // saved with this one.
    _keptEmitter.reset();
    _keptReferences.clear();
    _keptEmitterPending = false;
    // A stream without a version (a fragment) is read as current.
    if (_loadedVersion > 0 && _loadedVersion < kNativeLayoutVersion) {
        // Done before the channels are moved, while getChannel still finds them in the current
        // layout. Moving them lets the base class find each channel where a file of version 1 to 4
        // has it; parseEnd moves them back.
        rsSetBool(_shape.getChannel(QVShape::kUseOldAntialiasingID), true);
        _shape.reparentChannels(&getObjectFolder(), true);
        _inLegacyLayout = true;
    }
    stream.pushScope(QVRotoshapeScope);
    return QVLockingElement::parseBegin(stream);
}

// Returning true means the element was dealt with here. Cases that break, unknown tags and
// elements of other scopes go on to the base class.
bool QVRotoshape::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    if (element.getScopeTable() == QVRotoshapeScope) {
        switch (element.getTag()) {
        case kRsSceneNode: {
            std::uint32_t number = 0;
            std::uint32_t id = 0;
            KWString name;
            // Both the factory number and the ID are needed to make the node; a missing name just
            // leaves it unnamed. With either number absent no factory is looked up, and the
            // element is kept instead.
            const bool complete = stream.getAttributeAsUInt32(element, kRsFactoryID, number) &&
                                  stream.getAttributeAsUInt32(element, kRsID, id);
            stream.getAttributeAsString(element, kRsName, name);
            auto* factory = complete ? dynamic_cast<QVSceneNodeFactory*>(QVFactories::getInstance().lookupFactory(number))
                                     : nullptr;
            // Null when the factory is unknown, makes no scene nodes or fails to create one. All
            // three lead to keeping the element below.
            QVSceneNode* node = factory ? factory->createNode(name, id) : nullptr;
            if (node) {
                // A second emitter replaces the first, which leaves the scene.
                QVScene* scene = getScene();
                if (QVSceneNode* old = _shape.getParticleNode(); old && scene && scene->getNode(old->getInstanceID()) == old) {
                    scene->unregisterNode(old);
                    scene->removeAllDependencies(old);
                }
                // A real emitter takes the place of an element kept earlier in this read, so a
                // save doesn't write both.
                _keptEmitter.reset();
                _shape.setParticlePaint(node, id);
                // Registered here because didAddToScene holds back while a scene is loading.
                if (scene) {
                    scene->registerNode(node);
                    scene->addAllDependencies(node);
                }
                // The node itself reads the rest of its element from here on.
                stream.pushHandler(node);
                return true;
            }
            // The emitter's plug-in is not here: its element is kept as read.
            _shape.resetParticlePaint();
            _keptEmitter = std::make_shared<KWStreamSubtree>();
            _keptReferences.clear();
            _keptEmitterFactory = KWUUID();
            QVFactories::getInstance().lookupFactoryUUID(number, _keptEmitterFactory);
            // The subtree is filled as the stream goes on, so its factory numbers can't be
            // gathered yet. The mark leaves that to parseEnd.
            _keptEmitterPending = true;
            stream.captureSubtree(_keptEmitter);
            return true;
        }
        case kRsCurveX:
            // Files from before the current outline layout list the x and
            // then the y coordinates of the vertices, each vertex named by
            // its index.
            _shape.getCurve()->deleteAllVertices();
            // Starts the index map afresh for this outline. The y list must not clear it, since
            // its records look up the vertices made by the x list.
            _legacyVertices.clear();
            _currentVertex = nullptr;
            _readingCurveX = true;
            _readingCurveY = false;
            break;
        case kRsCurveY:
            _readingCurveX = false;
            _readingCurveY = true;
            break;
        case kRsVertex: {
            // A record without its attributes is skipped. The index only
            // names the vertex (a y record finds the x record's), so an
            // index from a damaged file never sizes anything.
            std::uint32_t index = 0;
            std::uint32_t flags = 0;
            _currentVertex = nullptr;
            if (!stream.getAttributeAsUInt32(element, kRsIndex, index) ||
                !stream.getAttributeAsUInt32(element, kRsFlags, flags)) {
                stream.skip();
                return true;
            }
            QVChannelShape* curve = _shape.getCurve();
            QVVertex2D vertex;
            const auto known = _legacyVertices.find(index);
            // A y record takes the vertex its x record made, if the curve still has it. With x
            // records 0 and 1 followed by y records 0 and 1, two vertices result, not four.
            if (_readingCurveY && known != _legacyVertices.end() && curve->hasVertex(known->second)) {
                vertex = known->second;
            } else {
                // An x record appends a vertex even if its index was seen before, and the map then
                // points to the newer one. A y record without a partner also appends, leaving x at
                // 0.
                vertex = curve->appendVertex(kCMTimeZero, 0, 0);
                _legacyVertices[index] = vertex;
            }
            _currentVertex = _readingCurveY ? vertex.y : vertex.x;
            // The record's switches (its tangents broken or weighted) are
            // the fold flags of the coordinate's folder.
            if (_currentVertex)
                _currentVertex->setFoldFlags(flags);
            break;
        }
        case kRsVertexFolder:
            // The coordinate, its tangents (and for x the vertex's switches)
            // of the vertex just named.
            if (QVChannelVertexFolder* folder = _currentVertex) {
                // Cleared before the folder is handed over, so a second folder element in the same
                // record goes to the base class and can't overwrite the first.
                _currentVertex = nullptr;
                stream.pushHandler(folder);
                return true;
            }
            break;
        case kRsIsShapeStyle: {
            bool on = false;
            // A value that can't be read leaves _isStyle as it was.
            if (stream.getAsBool(element, on))
                _isStyle = on;
            break;
        }
        default: break;
        }
    }
    return QVLockingElement::parseElement(stream, element);
}

// Ends the read in a fixed order: base class, channels back in the current layout, then the mends
// for old versions, which look channels up by ID. The base's result is kept and returned at the
// end, so the mends run even after a failure.
bool QVRotoshape::parseEnd(KWSerializerReadStream& stream)
{
    const bool ok = QVLockingElement::parseEnd(stream);
    // The mends below find the channels in their own layout.
    if (_inLegacyLayout) {
        _shape.reparentChannels(&getObjectFolder(), false);
        _inLegacyLayout = false;
    }
    _readingCurveX = false;
    _readingCurveY = false;
    _currentVertex = nullptr;
    _legacyVertices.clear();
    // What may depend on other objects waits for didFinishLoadingIntoScene, when the scene has
    // been read.
    _needsLoadCompletion = true;
    if (_keptEmitterPending) {
        // The factory numbers inside the kept element, while this file's
        // table is known.
        _keptEmitterPending = false;
        QVFactories& factories = QVFactories::getInstance();
        rsEachFactoryAttribute(*_keptEmitter, [&](std::string& value) {
            std::uint32_t number = 0;
            KWUUID classID;
            // Text that is no number, or a number this file's table doesn't know, gets no
            // reference and is later written back as read.
            if (!rsReadNumber(value, number) || !factories.lookupFactoryUUID(number, classID))
                return;
            // A number used several times in the element is noted once; one entry serves all its
            // uses.
            for (const auto& reference : _keptReferences)
                if (reference.first == number)
                    return;
            _keptReferences.emplace_back(number, classID);
        });
    }
    // Versions 1 and 2 have the joint setting stand for the caps too, so its value at time zero is
    // copied to both. A stream without a version is taken as current and skipped, as in the other
    // version tests.
    if (_loadedVersion > 0 && _loadedVersion <= 2) {
        const auto* joint = dynamic_cast<QVChannel*>(_shape.getChannel(QVShape::kStrokeJointID));
        for (std::uint32_t cap : {QVShape::kLeftCapID, QVShape::kRightCapID})
            if (auto* channel = dynamic_cast<QVChannel*>(_shape.getChannel(cap)); channel && joint)
                channel->setValue(kCMTimeZero, joint->getValueAsInt(kCMTimeZero));
        if (_shape.getInterpolation() == QVShape::kBSpline)
            rsSetBool(_shape.getUseOldBSplineChannel(), true);
    }
    // A filled shape keeps no particle stroke.
    QVChannelEnum* mode = _shape.getStrokeModeChannel();
    // A missing mode channel counts as 0, which also keeps the assignments below from going
    // through a null pointer.
    const std::int32_t strokeMode = mode ? mode->getValueAsInt(kCMTimeZero) : 0;
    if ((strokeMode == 1 || strokeMode == 2) && _shape.getFillFolder() && _shape.getFillFolder()->isEnabled()) {
        // The default is changed along with the value, so a later reset doesn't bring the particle
        // stroke back.
        mode->setDefaultValue(0);
        mode->setValue(kCMTimeZero, 0);
    }
    if (QVSceneNode* paint = _shape.getParticleNode()) {
        const KWTimeRange own = getTimeExtent();
        const KWTimeRange its = paint->getTimeExtent();
        // The emitter is retimed just when its start or duration differs from the node's, so one
        // read with matching times isn't touched.
        if (!(its.start == own.start) || !(its.duration == own.duration))
            _shape.initPPaintTime(own.start, own);
    }
    // Files up to version 3 placed the gradient in the element's pixels: its
    // end points come back to square units.
    if (getScene() && _loadedVersion > 0 && _loadedVersion <= 3) {
        // With a ratio of 2, an end point at x = 100 comes to 50, and y is left alone. A ratio of
        // 1 needs no change, and zero or less is skipped because of the division.
        const double ratio = getPixelAspectRatio();
        if (ratio > 0 && ratio != 1.0)
            if (QVChannelGradientPositioned* gradient = _shape.getGradientChannel()) {
                gradient->getStartChannel().getX().scaleChannel(1.0 / ratio);
                gradient->getEndChannel().getX().scaleChannel(1.0 / ratio);
            }
    }
    if (auto* aspect = dynamic_cast<QVChannel*>(_shape.getChannel(QVShape::kPixelAspectRatioID)))
        aspect->setValue(kCMTimeZero, getPixelAspectRatio());
    rsSetBool(_shape.getIsMaskChannel(), isMask());
    // The curve draws by the interpolation read (an old B-spline by the old
    // model).
    _shape.getCurve()->setCurveKind(_shape.getCurveKind());
    _shape.syncCurveClosed();
    return ok;
}

// Resolves a saved reference by where the channel stands. The current layout is tried first; only
// a failed lookup for a version below 5 tries the old one, and a version of 0 counts as old here.
QVChannelBase* QVRotoshape::getChannelFromRefAndVersion(QVChannelRef* ref, double version)
{
    QVChannelBase* channel = QVLockingElement::getChannelFromRefAndVersion(ref, version);
    if (channel || version >= kNativeLayoutVersion || _inLegacyLayout)
        return channel;
    // The channels are moved into the old layout for one lookup and straight back. Moving them
    // keeps the same channel objects, so the one found can be returned after the restore. While
    // parseBegin's move is in force this is skipped, as it would undo that move too early.
    _shape.reparentChannels(&getObjectFolder(), true);
    channel = QVLockingElement::getChannelFromRefAndVersion(ref, version);
    _shape.reparentChannels(&getObjectFolder(), false);
    return channel;
}

// Completes a read once: the flag parseEnd set is cleared at the end, so a node that was not read,
// or a second call, does nothing more. The shape's own completion for the file's version comes
// before the node's.
void QVRotoshape::didFinishLoadingIntoScene()
{
    QVLockingElement::didFinishLoadingIntoScene();
    if (!_needsLoadCompletion)
        return;
    _shape.completeLoading(_loadedVersion);
    completeLoading();
    _needsLoadCompletion = false;
}

// ---- Curve editing through the node ----------------------------------------------------------

CMTime QVRotoshape::getCurrentEditTime() const
{
    // Zero stands in when the node is in no scene, so edits then land at the start.
    const QVScene* scene = getScene();
    return scene ? scene->getCurrentTime() : kCMTimeZero;
}

QVVertex2D QVRotoshape::addVertex(const CMTime& t, double x, double y) { return _shape.addVertex(t, x, y); }

void QVRotoshape::addVertices(const CMTime& t, const std::vector<KWVector2<double>>& points)
{
    _shape.addVertices(t, points);
}

void QVRotoshape::closeCurve() { _shape.closeCurve(getCurrentEditTime()); }

void QVRotoshape::openCurve(const QVShapeOnScreenSelection* selection) { _shape.openCurve(selection); }

void QVRotoshape::finishCurve() { _shape.finishCurve(getCurrentEditTime()); }

void QVRotoshape::continueCurve() { _shape.continueCurve(); }

void QVRotoshape::completeCurve() { _shape.completeCurve(); }

void QVRotoshape::setInterpolation(std::int32_t value) { _shape.setInterpolation(value); }

void QVRotoshape::didSetInterpolation() { _shape.didSetInterpolation(); }

bool QVRotoshape::useTangents() const { return _shape.useTangents(); }

bool QVRotoshape::useControlPolygon() const { return _shape.getInterpolation() == QVShape::kBSpline; }

void QVRotoshape::deleteAll() { _shape.deleteAll(); }

bool QVRotoshape::checkWindingOrder(const QVRenderState& state, const QVShapeRenderParams& params,
                                    const KWMatrix44Tmpl<double>* matrix, bool fix)
{
    return _shape.checkWindingOrder(shapeRenderState(state), params, matrix, fix);
}

// Unlike getContourLength this neither takes the group lock nor validates the channels. A caller
// needs both done for the same state beforehand.
double QVRotoshape::getReparametrizedContourLength(const QVRenderState& state, bool lock,
                                                   const KWMatrix44Tmpl<double>* matrix)
{
    return _shape.getReparametrizedContourLength(shapeRenderState(state), lock, matrix);
}

void QVRotoshape::getReparametrizedPointOnContour(const QVRenderState& state, double position, double* x, double* y,
                                                  double* tangentX, double* tangentY, bool lock,
                                                  const KWMatrix44Tmpl<double>* matrix, bool keepClosingPoint)
{
    _shape.getReparametrizedPointOnContour(shapeRenderState(state), position, x, y, tangentX, tangentY, lock, matrix,
                                           keepClosingPoint);
}

void QVRotoshape::getSamples(const QVRenderState& state, std::vector<double>& xs, std::vector<double>& ys)
{
    _shape.getSamples(shapeRenderState(state), xs, ys);
}

void QVRotoshape::getTransformedSamples(const QVRenderState& state, std::vector<double>& xs, std::vector<double>& ys,
                                        std::vector<double>& zs, KWMatrix44Tmpl<double> matrix)
{
    _shape.getTransformedSamples(shapeRenderState(state), xs, ys, zs, matrix);
}

bool QVRotoshape::windingIsRelied(const CMTime& t) const
{
    // Behaviours of the shape address its vertices by their index, and a
    // write-on or a stroke drawn in part runs along their order: turning the
    // outline round under them would change what the saved project draws.
    if (_shape.hasShapeBehaviors() || _shape.hasWriteOnBehavior())
        return true;
    // True when the channel has keyframes or differs from its resting value at t. The resting
    // values 0, 1 and 0 describe a stroke drawn in full, so a stroke-out of 0.5 counts as relied
    // on. A missing channel doesn't count.
    const auto away = [&](std::uint32_t id, double rest) {
        const auto* channel = dynamic_cast<const QVChannel*>(_shape.getChannel(id));
        return channel && (channel->getNumberOfKeyframes() > 0 || channel->getValueAsDouble(t) != rest);
    };
    return away(QVShape::kStrokeInID, 0) || away(QVShape::kStrokeOutID, 1) || away(QVShape::kStrokeOffsetID, 0);
}

// Settles a shape that has been read: outline finished, origin set, winding put right, shown
// channels matched to the role. The order matters, as each step works on what the ones before have
// left.
void QVRotoshape::completeLoading()
{
    const QVScene* scene = getScene();
    const CMTime t = scene ? scene->getCurrentTime() : kCMTimeZero;
    const QVShapeRenderState state(t);
    // Validating evaluates channels that may read linked objects (a link to
    // another shape's size takes that shape's group lock): the whole group is
    // locked here, in the group's order, never this shape's lock alone first.
    std::lock_guard<QVLockingGroupMutex> lock(getGroupMutex());
    std::lock_guard<KWRecursiveMutex> shapeLock(_shape.getLock());
    _shape.syncCurveClosed();
    // A read outline is a finished one, placed where the file has it, its
    // interpolation on the curve, wound as a closed outline is.
    _shape.completeCurve();
    // Read after completeCurve, so that it belongs to the finished outline.
    const KWVector2<double> origin = _shape.getRecentringTranslation();
    _shape.setOrigin(origin.x, origin.y);
    _shape.didSetInterpolation();
    if (!windingIsRelied(t)) {
        _shape.checkWindingOrder(state, _shape.getCurrentRenderParams(state), nullptr, true);
        if (_shape.getClosedChannel()->getValueAsInt(t) != 0)
            _shape.closeCurve(t);
    }
    // The channels shown follow the role read and the features the node
    // has where it now stands (files may come from before either).
    if (isMask())
        setIsMask();
    else
        clearIsMask();
    // Must follow the role step: clearIsMask shows the drop shadow folder, and this hides it again
    // for a shape that paints in screen space.
    updateHiddenChannels(true);
    // Last, so that the validated channels reflect the winding, origin and role set above.
    _shape.validateChannels(state, _shape.getCurrentRenderParams(state), false, true);
}

// ---- Style, drops and the style preview -------------------------------------------------------

namespace {

/// The rotoshape factory's class identifier.
constexpr KWUUID kRotoshapeClassID{0x712462A4, 0x323911D7, 0x8F840003, 0x9389B702};
// An operation carrying this bit passes by both of the shape's own cases in performDragOperation
// and goes to the base class.
constexpr std::uint32_t kDropNoUndo = 0x10;

} // namespace

// Takes over another shape's role and look. The receiver becomes an ordinary shape even when the
// source is a style, so _isStyle is cleared, not copied.
void QVRotoshape::applyStyle(const QVRotoshape& other)
{
    if (&other == this)
        return;
    if (other.isMask())
        setIsMask();
    else
        clearIsMask();
    _shape.applyStyle(other._shape);
    _readingCurveX = false;
    _readingCurveY = false;
    // A style that was read but not yet completed hands that state on, and the receiver is then
    // finished in didFinishLoadingIntoScene.
    _needsLoadCompletion = other._needsLoadCompletion;
    _isWritingStyle = other._isWritingStyle;
    _isStyle = false;
    setDirty(true, true);
}

// Answers whether a drop is possible, with the result in `operation`; true alone doesn't mean it
// is. The result starts as 0, so a branch that sets nothing refuses the drop.
bool QVRotoshape::allowDrag(QVFactoryBase* source, QVChannelBase* target, std::uint32_t allowed,
                            std::uint32_t* operation, std::uint32_t* position, std::uint32_t itemCount)
{
    if (operation)
        *operation = 0;
    // A gradient dragged from elsewhere: onto any other gradient channel
    // of the shape, or onto the shape (its fill).
    if (auto* gradient = dynamic_cast<QVChannelGradient*>(source);
        gradient && itemCount == 1 && gradient != _shape.getGradientChannel()) {
        // A gradient dropped on itself gives 0, otherwise the lowest bit of `allowed` decides.
        // True is returned either way, so the base class isn't asked.
        if (operation)
            *operation = gradient == target ? 0 : (allowed & 1u);
        return true;
    }
    auto* dragged = dynamic_cast<QVRotoshape*>(source);
    if (dragged && dragged != this && dragged->getFactory() == getFactory() && getFactory()) {
        // Only a style may be dropped, and neither side may be a mask. Any other rotoshape of the
        // same factory still returns true, with the operation left at 0. performDragOperation
        // doesn't test for a style again, so it depends on this answer.
        if (!isMask() && !dragged->isMask() && dragged->isStyle()) {
            if (operation)
                *operation = allowed & 1u;
            if (position)
                *position = 1;
        }
        return true;
    }
    return QVLockingElement::allowDrag(source, target, allowed, operation, position, itemCount);
}

bool QVRotoshape::performDragOperation(QVFactoryBase* source, QVChannelBase* target, std::uint32_t op1,
                                       std::uint32_t position, std::uint32_t op3, std::uint32_t operation,
                                       const CMTime& t)
{
    auto* dragged = dynamic_cast<QVRotoshape*>(source);
    if (dragged && dragged != this && !dragged->isMask() && !isMask() && (operation & kDropNoUndo) == 0) {
        // The undo record holds the state before applyStyle changes it; without a scene the style
        // is applied with no record.
        if (getScene())
            addToUndo(QVLocalizedString("Undo Drop"), kQVUndoState);
        applyStyle(*dragged);
        return true;
    }
    if (auto* gradient = dynamic_cast<QVChannelGradient*>(source); gradient && op3 == 1 && (operation & kDropNoUndo) == 0) {
        // The gradient's stops and settings; the receiving channel keeps
        // whether it is folded open.
        const auto assign = [gradient](QVChannelGradient& to) {
            // Copying a gradient onto itself is skipped, so the lambda can be used without
            // comparing first.
            if (&to == gradient)
                return;
            const std::uint32_t fold = to.getFoldFlags();
            to.copy(gradient, false);
            to.setFoldFlags(fold);
        };
        QVScene* scene = getScene();
        QVDocument* document = scene ? scene->getDocument() : nullptr;
        // Changes to channels are gathered between this and endCaptureModifiedChannels, so there
        // must be no return in between.
        if (document)
            document->startCaptureModifiedChannels(QVLocalizedString("Undo Gradient Change"));
        QVChannelGradient* fill = _shape.getGradientChannel();
        auto* onto = dynamic_cast<QVChannelGradient*>(target);
        // Dropped on another gradient of the shape, just that one changes. Dropped on the shape or
        // on the fill's gradient, the fill receives it and the fill mode has to follow, or the new
        // gradient wouldn't show.
        if (onto && onto != fill) {
            assign(*onto);
        } else if (fill) {
            QVChannelEnum* mode = _shape.getFillModeChannel();
            if (QVChannelSceneNode* root = getRootChannel()) {
                // Both records are made before the gradient and the mode are changed, since they
                // must hold the old values.
                root->addToUndo(fill, KWString());
                if (mode)
                    root->addToUndo(mode, KWString());
            }
            assign(*fill);
            if (mode)
                mode->setValue(getCurrentEditTime(), 1);
            setDirty(true, true);
        }
        if (document)
            document->endCaptureModifiedChannels();
        // Also true when there was no gradient to receive the drop; the base class is not tried in
        // that case.
        return true;
    }
    return QVLockingElement::performDragOperation(source, target, op1, position, op3, operation, t);
}

// Builds a sample shape, an S-shaped stroke, to show a style on. Ordinary shapes give null. A new
// node is made on each call and nothing here keeps hold of it, so it is up to the caller.
QVRotoshape* QVRotoshape::getPreviewSceneNode()
{
    if (!_isStyle && !_isWritingStyle)
        return nullptr;
    QVRotoshape* node = nullptr;
    const std::uint32_t id = QVChannelBase::nextID();
    if (theApp && theApp->factories)
        node = dynamic_cast<QVRotoshape*>(theApp->createSceneNode(kRotoshapeClassID, KWString("Preview Rotoshape"), id));
    // Used when there is no application or no factories, or when the node created is of another
    // type.
    if (!node)
        node = new QVRotoshape(getFactory(), KWString("Preview Rotoshape"), id);
    QVYtShape& s = node->getShape();
    // The default is raised first, so that the reset after it lands on 15 and not on the old
    // default.
    s.getStrokeWidthChannel()->setDefaultValue(15);
    s.getStrokeWidthChannel()->reset();
    s.setInterpolation(QVShape::kBezier);
    // Two seconds at a timescale of 0x40000 (262144) is a duration of 524288 units.
    const KWTimeRange extent(kCMTimeZero, CMTimeMakeWithSeconds(2.0, 0x40000));
    node->setTimeExtent(extent, false);
    s.initPPaintTime(kCMTimeZero, extent);
    struct Point {
        double x, y, inX, inY, outX, outY;
    };
    // Tangents are offsets from their vertex. The first one's outgoing (17.5, 12.5) is half the
    // way from (-70, 0) to (-35, 25), and the last one's incoming mirrors it, so the curve is
    // symmetrical about the origin.
    static constexpr Point kCurve[] = {{-70, 0, 0, 0, 17.5, 12.5},
                                       {-35, 25, -15, 0, 15, 0},
                                       {35, -25, -15, 0, 15, 0},
                                       {70, 0, -17.5, -12.5, 0, 0}};
    QVChannelShape& curve = node->getOutlineChannel();
    for (std::size_t i = 0; i < 4; ++i) {
        // The vertex has to be there before its tangents, which are set by index.
        node->addVertex(i, kCurve[i].x, kCurve[i].y);
        curve.setInputTangent(i, kCMTimeZero, kCurve[i].inX, kCurve[i].inY);
        curve.setOutputTangent(i, kCMTimeZero, kCurve[i].outX, kCurve[i].outY);
    }
    s.finishCurve(kCMTimeZero);
    return node;
}

// Returns the node hit or null, and writes `hitPoint` only on a hit by the outline test below.
// Flag 4 passes over a selected shape, flag 2 one that isn't active at the state's time.
QVSceneNode* QVRotoshape::hitCheck(const KWVector2<float>& point, const QVRenderState& state, const VxCamera* camera,
                                   KWVector3<double>& hitPoint, std::uint32_t flags)
{
    if ((flags & 4) && isSelected())
        return nullptr;
    if ((flags & 2) && !isActiveAtTime(state.time, true, true, true))
        return nullptr;
    QVChannelFolder* fill = _shape.getFillFolder();
    // Effects, a pin or a fill make more than the bare outline count, so the base class decides
    // then.
    if (hasEnabledEffects() || isFourCornerPinned() || (fill && fill->isEnabled()))
        return QVLockingElement::hitCheck(point, state, camera, hitPoint, flags);
    // An outline-only shape: only its outline counts.
    double x = point.x, y = point.y, z = 0;
    // Turns the point into the object's own coordinates, which the outline test needs. A point
    // that can't be projected counts as a miss.
    if (!projectPointToObject(camera, &x, &y, &z, state, nullptr))
        return nullptr;
    if (!_shape.hitCheck(shapeRenderState(state), x, y))
        return nullptr;
    KWMatrix44Tmpl<double> m;
    getTransformMatrix(&m, state);
    // The point goes back through the node's transform, and dividing by w allows for perspective.
    // For a plain affine matrix the last row is 0, 0, 0, 1, so w is 1 and the division changes
    // nothing.
    const double w = m[3][0] * x + m[3][1] * y + m[3][2] * z + m[3][3];
    hitPoint = KWVector3<double>((m[0][0] * x + m[0][1] * y + m[0][2] * z + m[0][3]) / w,
                                 (m[1][0] * x + m[1][1] * y + m[1][2] * z + m[1][3]) / w,
                                 (m[2][0] * x + m[2][1] * y + m[2][2] * z + m[2][3]) / w);
    return this;
}

// ---- The shape in the renderer's graph ---------------------------------------------------------
//
// Its image source (the shape alone, or a private graph gathering the fill
// with the emitter's particles), partitions, transform, bounds, lighting and
// materials.

namespace {

/// The emitter as the element it is (emitters are elements of a plug-in).
QVElement* emitterElement(const QVYtShape& shape) { return dynamic_cast<QVElement*>(shape.getParticleNode()); }

} // namespace

// Gives either the shape's own source or the render of a private graph. The caller's graph state
// is copied before anything is changed, and the fill source inside uses QVRotoshapeRender
// directly, so this method isn't entered again for it.
KWPtr<VxImageSource> QVRotoshape::makeRenderImageSource(const QVRenderParams& params, QVRenderGraphState& graphState,
                                                        bool)
{
    QVElement* emitter = emitterElement(_shape);
    // Without an emitter nothing is precomposed (shouldPrecompose says so):
    // the shape's own source draws whatever there is.
    if (!emitter || !shouldPrecompose(params.getRenderState()))
        return KWPtr<VxImageSource>(new QVRotoshapeRender(this, params));

    VxAASettings settings;
    params.getVxAASettings(&settings);
    VxGraphBuilder builder(KWPtr<VxGroup>(new VxGroup()), settings);
    QVRenderGraphState copy(graphState);
    // Points to the builder on this stack frame, so the copy must not be kept beyond this call.
    copy.graphBuilder = &builder;

    KWPtr<VxGroup> own(new VxGroup());
    own->elementID[0] = getInstanceID();
    // With layer order on, the order in which things are added decides how they stack, which the
    // shape type test further down relies on.
    own->setLayerOrder(true);
    QVRenderState local(params.getRenderState());
    // Local only, so the matrix covers this node alone; the parents' part is already in
    // graphState.transform and would otherwise count twice.
    local.setLocalOnly(true);
    KWMatrix44Tmpl<double> matrix;
    getTransformMatrix(&matrix, local);
    own->setTransform(graphState.transform * matrix);

    modifyGraphState(params, &copy);
    // Set after modifyGraphState, so it holds whatever that call did to the copy.
    // buildRenderGraph, by contrast, turns clipping off for particles in screen space.
    copy.depthClip = true;
    builder.addGroupAndMakeCurrent(own);
    {
        // The sentry gets a copy of the parameters, so what it may change for the emitter ends
        // with this block and doesn't reach the caller.
        QVRenderParams emitterParams(params);
        Render360GroupAsEquirectSentry equirect(static_cast<QVImageNode*>(emitter), emitterParams);
        if (_shape.shouldDrawFillAndParticles()) {
            KWPtr<VxGeode> geode(new VxGeode(KWPtr<VxImageSource>(new QVRotoshapeRender(this, emitterParams))));
            emitter->buildLighting(*geode, graphState.shadowLights, emitterParams);
            auto* type = dynamic_cast<QVChannelEnum*>(_shape.getChannel(QVShape::kShapeTypeID));
            // For a non-zero shape type the fill goes in before the particles, otherwise after
            // them. A missing type channel counts as zero.
            if (type && type->getValueAsInt(kCMTimeZero) != 0) {
                builder.add2d(geode);
                emitter->buildRenderGraph(emitterParams, builder, copy);
            } else {
                emitter->buildRenderGraph(emitterParams, builder, copy);
                builder.add2d(geode);
            }
        } else {
            emitter->buildRenderGraph(emitterParams, builder, copy);
        }
    }
    // Closes the group opened by addGroupAndMakeCurrent, and must come before the graph is
    // rendered.
    builder.endInsertingIntoGroup();
    return KWPtr<VxImageSource>(builder.render());
}

void QVRotoshape::buildRenderGraph(const QVRenderParams& params, VxGraphBuilder& builder, QVRenderGraphState& state)
{
    // Particles alone in screen space are fenced off even when nothing asks for precomposing.
    const bool screenParticles = _shape.shouldDrawOnlyParticles() && _shape.rendersInScreenSpace();
    // Worked out once and kept, so the partitions before and after the shape come as a pair even
    // if building changes something the tests read.
    const bool partitioned = screenParticles || shouldPrecompose(params.getRenderState());
    if (partitioned)
        builder.partitionWorld();
    QVRenderGraphState copy(state);
    // The copy carries the builder's full transform, which makeRenderImageSource multiplies with
    // the node's local matrix.
    copy.transform = builder.getCurrentLocalToWorld();
    if (screenParticles)
        copy.depthClip = false;
    QVLockingElement::buildRenderGraph(params, builder, copy);
    if (partitioned)
        builder.partitionWorld();
}

void QVRotoshape::setVantrixTransform(VxSceneObject& object, const QVRenderParams& params)
{
    QVLockingElement::setVantrixTransform(object, params);
    QVElement* emitter = emitterElement(_shape);
    if (!emitter || !_shape.shouldDrawOnlyParticles())
        return;
    // Saved because the emitter's call overwrites the object's transform. The product then applies
    // the emitter's transform first and the node's second.
    const KWMatrix44Tmpl<double> own = object.transform;
    emitter->setVantrixTransform(object, params);
    object.setTransform(own * object.transform);
}

// When particles are all the shape draws, their spread sets the bounds and not the outline, so the
// emitter is asked.
bool QVRotoshape::getProjectedBounds(KWRect<double>* rect, const KWMatrix44Tmpl<double>& matrix,
                                     const QVRenderState& state)
{
    if (!_shape.shouldDrawOnlyParticles())
        return QVLockingElement::getProjectedBounds(rect, matrix, state);
    if (!rect)
        return false;
    QVParticlePaintIF* paint = _shape.getParticlePaint();
    if (!paint) {
        // A paint-only stroke without its emitter draws nothing.
        *rect = KWRect<double>(0, 0, -1, -1);
        return false;
    }
    KWMatrix44Tmpl<double> m;
    getTransformMatrix(&m, state);
    // Puts the caller's matrix on the left, so that it applies after the node's own transform.
    m.leftMult(matrix);
    return paint->projectedBoundsForState(*rect, m, state);
}

void QVRotoshape::buildLighting(VxGeode& geode, const VxLightSet& lights, const QVRenderParams& params)
{
    // Particles in screen space get no lighting from the node; the geode is left as it came.
    if (_shape.shouldDrawParticles() && _shape.rendersInScreenSpace())
        return;
    QVLockingElement::buildLighting(geode, lights, params);
}

VxMaterialProperties QVRotoshape::buildMaterials(const QVRenderParams& params, const VxLightSet& lights,
                                                 VxGeode& geode)
{
    VxMaterialProperties properties = QVLockingElement::buildMaterials(params, lights, geode);
    // Set for shadow casters alone; for others the base class's value stays.
    if (properties.castsShadows)
        properties.filterCastShadows = params.getRenderQuality() == 6;
    return properties;
}

// Limits the shadow's scale to 1 unless the shape is precomposed, in which case the base class
// decides.
double QVRotoshape::castShadowMaxScale(const QVRenderParams& params)
{
    return isPrecomposed(params.getTime()) ? QVLockingElement::castShadowMaxScale(params) : 1.0;
}

// The precomposed case comes first, matching makeRenderImageSource. With particles alone the
// emitter answers for the shape, and without an emitter the answer is false.
bool QVRotoshape::doesTransformFromLocalToScreenSpace(const QVRenderParams& params)
{
    if (shouldPrecompose(params.getRenderState()))
        return true;
    if (_shape.shouldDrawOnlyParticles()) {
        QVElement* emitter = emitterElement(_shape);
        return emitter && emitter->doesTransformFromLocalToScreenSpace(params);
    }
    return QVLockingElement::doesTransformFromLocalToScreenSpace(params);
}

void QVRotoshape::setGeodeProperties3D(const QVRenderParams& params, const QVRenderGraphState& state, VxGeode& geode)
{
    QVLockingElement::setGeodeProperties3D(params, state, geode);
    QVParticlePaintIF* paint = _shape.getParticlePaint();
    // Assigned after the base call, so it replaces whatever that left; without an emitter it is
    // false.
    geode.uniformDepthBlur = paint && paint->rendersInScreenSpace() && paint->depthBlurFlag();
}

void QVRotoshape::getBorderSize(const QVRenderState& state, double* x, double* y)
{
    _shape.getBorderSize(shapeRenderState(state), x, y);
}

void QVRotoshape::prepareForRender(const QVRenderParams& params)
{
    // Preparing may evaluate channels linked to other objects, so the whole group is locked, as in
    // getContourLength.
    std::lock_guard<QVLockingGroupMutex> lock(getGroupMutex());
    _shape.prepareForRender(shapeRenderState(params.getRenderState()));
}
