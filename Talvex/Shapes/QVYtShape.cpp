/*
 * Joins a drawn shape to the scene element that owns it and to the particle emitter that paints
 * its brush strokes. Placement is read from or written to the element, vertex edits are passed to
 * its shape behaviours, and media and token calls go to the emitter. The emitter pointers change
 * in adoptParticleNode and dropParticleNode, which keep the node, its paint interface and the
 * particle folder in step. For rendering, the parameter set is validated, the state is hashed, and
 * a stored image is reused or drawn. The image cache works under one recursive lock, which nested
 * methods take again.
 */
#include <Talvex/Shapes/QVYtShape.h>

#include <Vantrix/VxNimbrel.h>
#include <Vantrix/VxEdgeTexture.h>
#include <nimbrel/core/NBNode.h>
#include <nimbrel/core/NBRef.h>

#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Behaviors/QVShapeBehavior.h>
#include <Talvex/Behaviors/QVWriteOnBehavior.h>
#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVSceneNodeFactory.h>
#include <Talvex/CompositorObject/QVParticlePaintIF.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVNodeCamera.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxRenderParameters.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWHashWriteStream.h>
#include <nimbrel/core/NBRenderer.h>
#include <pictora/RSNimbrel.h>
#include <rasterine/Context.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <rasterine/RSInfo.h>
#include <rasterine/RSTexture.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVFactories.h>

#include <algorithm>
#include <functional>
#include <mutex>

#include <Contourkit/QVChannelShape.h>
#include <Contourkit/QVShapeContour.h>

#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVChannelScale3D.h>

namespace {

// Calls f for those behaviours of the owner that are QVShapeBehavior objects and passes over other
// kinds. With no owner it calls nothing, so the vertex notifications below need no check for an
// element.
template <class F>
void forEachShapeBehavior(const QVRotoshape* owner, F&& f)
{
    if (!owner)
        return;
    const QVBehaviorList behaviors = owner->getBehaviors();
    for (QVBehavior* behavior : behaviors) {
        if (auto* shapeBehavior = dynamic_cast<QVShapeBehavior*>(behavior))
            f(*shapeBehavior);
    }
}

} // namespace

// The owner may be null. The owner pointer and the particle folder have to be in place before
// createParticleNode runs, because adopting the emitter attaches it to the one and puts its root
// channel into the other.
QVYtShape::QVYtShape(QVRotoshape* owner, QVChannelFolder* particleFolderParent, QVChannelFolder* shapeRootParent,
                     std::uint32_t shapeRootID)
    : QVShape(shapeRootParent), _owner(owner)
{
    _particleFolder = new QVChannelFolder(nullptr, KWString("Particle Subobjects"), particleFolderParent,
                                          kParticleFolderID, kQVChannelFlagHidden);
    getRootFolder()->setID(shapeRootID);
    createParticleNode();
}

// Works in the order folder, cleanup, emitter. The particle folder is looked for in the new parent
// first, which may already hold a copied one; otherwise the source's folder is cloned. A clone
// without a parent belongs to this shape and is deleted in the destructor.
QVYtShape::QVYtShape(const QVYtShape& other, QVRotoshape* owner, QVChannelFolder* particleFolderParent,
                     QVChannelFolder* shapeRootParent, std::uint32_t shapeRootID, std::uint32_t copyFlags)
    : QVShape(other, shapeRootParent), _owner(owner), _drawnInLocalPlane(other._drawnInLocalPlane)
{
    QVChannelBase* copied = particleFolderParent ? particleFolderParent->getChildWithID(kParticleFolderID) : nullptr;
    if (auto* folder = dynamic_cast<QVChannelFolder*>(copied)) {
        _particleFolder = folder;
    } else if (other._particleFolder) {
        _particleFolder = static_cast<QVChannelFolder*>(other._particleFolder->clone());
        if (particleFolderParent)
            particleFolderParent->push_back(_particleFolder);
    }
    getRootFolder()->setID(shapeRootID);
    // The copied particle folder holds a clone of the source emitter's root
    // channel, which belongs to no node: the emitter's own root replaces it.
    if (_particleFolder && other._particleNode)
        while (QVChannelBase* clone = _particleFolder->getChildWithID(other._particleNode->getRootChannel()->getID()))
            _particleFolder->deleteDescendant(clone);
    // Of the two bits in 0x60, 0x20 alone asks for a fresh emitter, while 0, 0x40 and 0x60 copy
    // the source's. A source without an emitter also leads to createParticleNode.
    if ((copyFlags & 0x60) != 0x20 && other._particleNode) {
        // A failed copy leaves the shape without emitter.
        auto* factory = dynamic_cast<QVSceneNodeFactory*>(other._particleNode->getFactory());
        QVSceneNode* copy = nullptr;
        try {
            copy = factory ? factory->createNodeCopy(other._particleNode, copyFlags & ~1u) : nullptr;
        } catch (...) {
            copy = nullptr;
        }
        // The new root enters the folder only after the clones have been deleted. In the other
        // order the cleanup could remove this root too, if the copy kept its source's identifier.
        if (copy)
            adoptParticleNode(copy);
    } else {
        createParticleNode();
    }
}

// The folder object stays and takes over the other's contents. The emitter has three cases: with
// both present, this one is assigned from the other's through the paint interface; with only the
// other's present, a copy is adopted; with only this one present, it stays as it is. The freehand
// record is emptied, not copied.
QVYtShape& QVYtShape::operator=(const QVYtShape& other)
{
    if (this == &other)
        return *this;
    std::lock_guard<KWRecursiveMutex> lock(getLock());
    QVShape::operator=(other);
    _freehandPaintParams = FreehandPaintParams{};
    if (_particleFolder && other._particleFolder)
        _particleFolder->assign(other._particleFolder);
    if (_particleNode && _particlePaint && other._particleNode) {
        _particlePaint->assignFrom(other._particleNode);
    } else if (!_particleNode && other._particleNode) {
        auto* factory = dynamic_cast<QVSceneNodeFactory*>(other._particleNode->getFactory());
        if (QVSceneNode* copy = factory ? factory->createNodeCopy(other._particleNode, 2) : nullptr)
            adoptParticleNode(copy);
    }
    return *this;
}

// The emitter goes first, while the particle folder still exists, because dropParticleNode takes
// the emitter's root channel out of that folder.
QVYtShape::~QVYtShape()
{
    {
        std::lock_guard<KWRecursiveMutex> lock(getLock());
        dropParticleNode();
        _owner = nullptr;
    }
    _cachedTexture.reset();
    _cachedBitmap.reset();
    if (!_particleFolder)
        return;
    // A folder with a parent is deleted through it, so that the parent keeps no pointer to freed
    // memory. One without a parent is held by this shape alone.
    if (QVChannelFolder* parent = _particleFolder->getParent())
        parent->deleteDescendant(_particleFolder);
    else
        delete _particleFolder;
}

void QVYtShape::updateBehaviorsForVertex(const QVVertex2D& vertex)
{
    forEachShapeBehavior(_owner,
                         [&](QVShapeBehavior& behavior) { behavior.setupCurveNodesForVertex(vertex.x, vertex.y); });
}

void QVYtShape::didAddVertex(const QVVertex2D& vertex)
{
    // Every behaviour is set up for the vertex before any is told of it.
    QVShape::didAddVertex(vertex);
    // The index is looked up once the base class has dealt with the vertex, and the same index
    // goes to each shape behaviour.
    const int index = getCurve()->getVertexIndex(vertex);
    forEachShapeBehavior(_owner, [&](QVShapeBehavior& behavior) { behavior.didAddVertex(index); });
}

// The selection is resolved through the curve, so the selected vertices must still be in it when
// this runs. An item with a negative index is skipped.
void QVYtShape::didDeleteSelected(const std::vector<QVShapeOnScreenSelection>& selection)
{
    // Each vertex once (a point and its tangents may all be selected), the
    // last first: a behaviour's per-vertex records shift down as each goes,
    // and the indices counted before any deletion stay right that way.
    std::vector<int> indices;
    for (const QVShapeOnScreenSelection& item : selection) {
        const int index = getCurve()->getVertexIndex(item.vertex);
        if (index >= 0)
            indices.push_back(index);
    }
    // Selected indices 2, 5, 2 become 5, 2: sorting puts equal indices side by side, which
    // std::unique needs to drop the repeats.
    std::sort(indices.begin(), indices.end(), std::greater<int>());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    for (const int index : indices)
        forEachShapeBehavior(_owner, [&](QVShapeBehavior& behavior) { behavior.willRemoveVertex(index); });
}

void QVYtShape::didDeleteAll()
{
    const int count = static_cast<int>(getCurve()->getNumberOfVertices());
    for (int i = 0; i < count; ++i)
        forEachShapeBehavior(_owner, [&](QVShapeBehavior& behavior) { behavior.willRemoveVertex(i); });
}

bool QVYtShape::hasShapeBehaviors() const
{
    bool any = false;
    forEachShapeBehavior(_owner, [&](QVShapeBehavior&) { any = true; });
    return any;
}

// Looks for QVWriteOnBehavior itself and stops at the first one found.
bool QVYtShape::hasWriteOnBehavior() const
{
    if (!_owner)
        return false;
    for (QVBehavior* behavior : _owner->getBehaviors()) {
        if (dynamic_cast<QVWriteOnBehavior*>(behavior))
            return true;
    }
    return false;
}

double QVYtShape::getPixelAspectRatio() const
{
    // The element's own ratio; the shape's channel keeps the ratio it was
    // finished at, for a shape without an element.
    const double ratio = _owner ? _owner->getPixelAspectRatio() : 0.0;
    return ratio > 0.0 ? ratio : QVShape::getPixelAspectRatio();
}

// Stores the element's pixel aspect in the shape's channel before the base class finishes the
// curve; getPixelAspectRatio falls back on that class when there is no element. A ratio that is
// zero, negative or not a number is stored as 1.
void QVYtShape::finishCurve(const CMTime& time)
{
    if (_owner)
        if (auto* aspect = dynamic_cast<QVChannelDouble*>(getChannel(kPixelAspectRatioID))) {
            const double ratio = _owner->getPixelAspectRatio();
            aspect->setValue(kCMTimeZero, ratio > 0 ? ratio : 1.0, false);
        }
    QVShape::finishCurve(time, true);
}

// Without an owner, x and y are left as the caller set them, so they need a starting value before
// the call. getShear behaves the same way.
void QVYtShape::getScale(const QVShapeRenderState& state, double& x, double& y) const
{
    if (!_owner)
        return;
    QVChannelScale3D& scale = _owner->getScaleChannel();
    x = scale.getX().getValueAsDouble(state.time);
    y = scale.getY().getValueAsDouble(state.time);
}

void QVYtShape::getShear(const QVShapeRenderState& state, double& x, double& y) const
{
    if (_owner)
        _owner->getShear(&x, &y, state.time);
}

// The position is shifted by x and y, not set to them: two calls with x = 5 move the element by 10
// in all.
void QVYtShape::setShapeTranslation(const CMTime& t, double x, double y)
{
    if (_owner)
        _owner->getPositionChannel().offsetPosition(x, y, 0, t);
}

void QVYtShape::offsetIntrinsicPosition(const CMTime& t, double dx, double dy)
{
    if (_owner)
        _owner->getPositionChannel().offsetPosition(dx, dy, 0, t);
}

void QVYtShape::setIntrinsicRotation(const CMTime& t, double angle)
{
    if (_owner)
        _owner->setRotation(angle, t);
}

// Kernels 1 to 6 pass through with their number unchanged and all others become 0, so 7 gives 0.
int QVYtShape::shapeKernelToVxKernel(EdgeTextureKernel kernel)
{
    return kernel >= 1 && kernel <= 6 ? static_cast<int>(kernel) : 0;
}

NBRef<NBNode> QVYtShape::getEdgeTextureNimbrelNode(NBRenderer* renderer, EdgeTextureKernel kernel)
{
    return VxEdgeTexture::getNimbrelNode(renderer, shapeKernelToVxKernel(kernel));
}

// Null when there is no emitter or when the emitter does not implement QVParticlePaintIF. The
// spacing, jitter and rotation getters follow the same rule, so callers have to test the result.
QVChannelBase* QVYtShape::getStrokeWidthOSChan() const
{
    return _particlePaint ? _particlePaint->strokeWidthChannel() : nullptr;
}

QVChannelBase* QVYtShape::getStrokeSpacingOSChan() const
{
    return _particlePaint ? _particlePaint->strokeSpacingChannel() : nullptr;
}

QVChannelBase* QVYtShape::getStrokeJitterOSChan() const
{
    return _particlePaint ? _particlePaint->strokeJitterChannel() : nullptr;
}

QVChannelBase* QVYtShape::getStrokeRotationOSChan() const
{
    return _particlePaint ? _particlePaint->strokeRotationChannel() : nullptr;
}

// ---- Paint-stroke particles ---------------------------------------------------------------------

void QVYtShape::adoptParticleNode(QVSceneNode* node)
{
    // The node must not be null, and an earlier emitter has to be dropped first, since the pointer
    // is simply overwritten. _particlePaint is a second view of the same object. It is null for a
    // node without that interface; timing and token calls then still reach the node, while paint
    // calls do nothing.
    _particleNode = node;
    _particlePaint = dynamic_cast<QVParticlePaintIF*>(node);
    if (_owner)
        node->setOwner(_owner);
    if (_particleFolder)
        _particleFolder->push_front(node->getRootChannel());
}

// Deletes the emitter, which belongs to the shape from its adoption on. Calling it with no emitter
// does nothing, so callers need not check.
void QVYtShape::dropParticleNode()
{
    if (!_particleNode)
        return;
    // The folder lets go of the root channel before the node is deleted; otherwise it could be
    // left pointing at a channel that went with its node.
    if (_particleFolder)
        _particleFolder->removeDescendant(_particleNode->getRootChannel());
    // The exchange clears the member before the delete begins, so code reached from the node's
    // destructor finds no emitter in _particleNode.
    delete std::exchange(_particleNode, nullptr);
    _particlePaint = nullptr;
}

// Makes a default emitter, or none and without an error: when there is no application object, when
// no particle factory is registered, or when the application is hosted and evenQuiet is not set.
// completeLoading passes true once it has found that the emitter is wanted.
void QVYtShape::createParticleNode(bool evenQuiet)
{
    if (!theApp || (theApp->hosted && !evenQuiet) || !theApp->factories ||
        !theApp->factories->findFactory(kParticleFactoryID))
        return;
    // The generator is given the owner's identifier before the emitter's own is drawn from it, so
    // these two calls must keep their order.
    if (_owner)
        QVChannelBase::updateIDGenerator(_owner->getInstanceID());
    const std::uint32_t id = QVChannelBase::nextID();
    QVSceneNode* node = theApp->createSceneNode(kParticleFactoryID, QVLocalizedString("Emitter Name"), id);
    if (!node)
        return;
    adoptParticleNode(node);
    // Marks this default emitter's root as not saved. setParticlePaint leaves that flag alone on
    // the node it is given.
    node->getRootChannel()->setFlag(kQVChannelFlagNotSaved);
}

// Replaces the emitter and takes ownership of node; null just removes the current one. Passing the
// present emitter has to return early, because dropParticleNode would delete the very node that is
// to be kept; its identifier then stays unchanged. Otherwise the identifier is set before
// adoption, so the channel enters the folder under its new one.
void QVYtShape::setParticlePaint(QVSceneNode* node, std::uint32_t id)
{
    std::lock_guard<KWRecursiveMutex> lock(getLock());
    if (node == _particleNode)
        return;
    dropParticleNode();
    if (!node)
        return;
    node->getRootChannel()->setID(id);
    adoptParticleNode(node);
    node->getRootChannel()->resetFlag(kQVChannelFlagNameUnset);
}

void QVYtShape::resetParticlePaint()
{
    std::lock_guard<KWRecursiveMutex> lock(getLock());
    dropParticleNode();
}

// The extent and offset go to the emitter and to its first descendant; further descendants are
// left as they are. The iterators are compared first, so an emitter without descendants is not
// dereferenced into.
void QVYtShape::initPPaintTime(const CMTime& offset, const KWTimeRange& range)
{
    if (!_particleNode)
        return;
    _particleNode->setTimeExtent(range);
    _particleNode->setTimeOffset(offset);
    if (_particleNode->begin_descendants() != _particleNode->end_descendants()) {
        QVSceneNode* first = *_particleNode->begin_descendants();
        first->setTimeExtent(range);
        first->setTimeOffset(offset);
    }
}

// Finishes a shape that has been read: makes a missing emitter where one is wanted, gives it the
// element's time and enters it into the scene. Without an owner there is no scene, and the emitter
// gets neither.
void QVYtShape::completeLoading(std::uint32_t version)
{
    QVScene* scene = _owner ? _owner->getScene() : nullptr;
    if (!_particleNode) {
        // A quiet host makes no emitter that could never draw: the stroke
        // mode neither animated by behaviours nor published, and no
        // particles at time zero. With no emitter type registered nothing
        // is made.
        if (theApp && theApp->hosted) {
            const QVChannelBase* mode = getStrokeModeChannel();
            QVShapeRenderState start(kCMTimeZero);
            start.roundnessQuality = 1;
            const bool wanted = (mode && QVBehavior::IsChannelAffectedByBehaviors(mode, true)) ||
                                (mode && scene && scene->isChannelPublished(mode)) || shouldDrawParticles(start);
            if (!wanted)
                return;
        }
        createParticleNode(true);
        if (!_particleNode)
            return;
        // The new emitter has neither the element's time nor a place in the scene yet. Version 0
        // sends it through both version tests below, like an emitter from older data.
        version = 0;
    }
    if (version < 3 && _owner) {
        const KWTimeRange extent = _owner->getTimeExtent();
        initPPaintTime(extent.start, extent);
    }
    if (!scene)
        return;
    // An emitter read under an identifier another object of the scene holds
    // takes a fresh one, as every read object does, instead of staying out
    // of the scene.
    const bool registered = scene->getNode(_particleNode->getInstanceID()) == _particleNode;
    // The lookup may have given nothing or a different object with the same identifier; only this
    // very emitter counts as registered. Renumbering comes before registerNode, so that the
    // emitter is entered under the identifier it will keep.
    if (!registered)
        scene->renumberObjectsWithDuplicateIDs(_particleNode->getRootChannel());
    if (version < 3 || !registered) {
        scene->registerNode(_particleNode);
        scene->addAllDependencies(_particleNode);
    }
}

bool QVYtShape::rendersInScreenSpace() const { return _particlePaint && _particlePaint->rendersInScreenSpace(); }

// The media and token calls from here to pruneAllTokens go to the emitter with their arguments
// unchanged. Without an emitter they return 0 or do nothing.
std::int64_t QVYtShape::openMedia() { return _particleNode ? _particleNode->openMedia() : 0; }

std::int64_t QVYtShape::prerollBegin(const QVRenderParams& params, FLFrameRequest& request, double rate,
                                     RBPrerollSync* sync)
{
    return _particleNode ? _particleNode->prerollBegin(params, request, rate, sync) : 0;
}

std::int64_t QVYtShape::prerollEnd(const QVRenderParams& params, FLFrameRequest& request)
{
    return _particleNode ? _particleNode->prerollEnd(params, request) : 0;
}

std::int64_t QVYtShape::setRate(const QVRenderParams& params, FLFrameRequest& request, double rate)
{
    return _particleNode ? _particleNode->setRate(params, request, rate) : 0;
}

std::int64_t QVYtShape::scheduleTokens(const QVRenderParams& params, const QVTokenRequestList& requests,
                                       FLFrameRequest& request, QVScheduleTokenList* tokens)
{
    return _particleNode ? _particleNode->scheduleTokens(params, requests, request, tokens) : 0;
}

std::int64_t QVYtShape::hintTokensWillImage(const QVRenderParams& params, const QVTokenRequestList& requests,
                                            FLFrameRequest& request)
{
    return _particleNode ? _particleNode->hintTokensWillImage(params, requests, request) : 0;
}

std::int64_t QVYtShape::getTokensImage(const QVRenderParams& params, const QVTokenRequestList& requests,
                                       FLFrameRequest& request)
{
    return _particleNode ? _particleNode->getTokensImage(params, requests, request) : 0;
}

void QVYtShape::pruneTokensAtTime(const CMTime& time, const char* tag)
{
    if (_particleNode)
        _particleNode->pruneTokensAtTime(time, tag);
}

void QVYtShape::pruneTokensExceptAtTime(const CMTime& time, const char* tag)
{
    if (_particleNode)
        _particleNode->pruneTokensExceptAtTime(time, tag);
}

void QVYtShape::pruneAllTokens(const char* tag)
{
    if (_particleNode)
        _particleNode->pruneAllTokens(tag);
}

// Stores one freehand stroke as a set of lists. They are copied to a local under the caller's
// lock, if one is given, and then moved in under the shape's lock. This method does not hold both
// at once, so it sets up no locking order between them, and the caller's lock is held just for the
// copying.
void QVYtShape::setFreehandPaintParams(const std::vector<KWVector2<double>>& vertices,
                                       const std::vector<double>& lengthAccums, const std::vector<double>& pressures,
                                       const std::vector<KWVector2<double>>& tilts, const std::vector<double>& times,
                                       KWMutex* lock)
{
    FreehandPaintParams copy;
    {
        std::unique_lock<KWMutex> recorder;
        if (lock)
            recorder = std::unique_lock<KWMutex>(*lock);
        copy.vertices = vertices;
        copy.lengthAccums = lengthAccums;
        copy.pressures = pressures;
        copy.tilts = tilts;
        copy.times = times;
    }
    std::lock_guard<KWRecursiveMutex> guard(getLock());
    _freehandPaintParams = std::move(copy);
}

// Returns a copy made under the lock, so the caller can go through the lists while a newer stroke
// is being stored.
QVYtShape::FreehandPaintParams QVYtShape::getFreehandPaintParams() const
{
    std::lock_guard<KWRecursiveMutex> guard(getLock());
    return _freehandPaintParams;
}

// Pen data counts as present once a pressure, tilt or speed curve has more than one keyframe; a
// single keyframe describes no change over time. Tilt is tested as a whole and through its X and Y
// channels. A missing channel passes the cast as null and counts as not keyed.
bool QVYtShape::getHasPenPropertyInfo() const
{
    const auto keyed = [](QVChannelBase* base) {
        auto* channel = dynamic_cast<QVChannel*>(base);
        QVCurve* curve = channel ? channel->getCurve() : nullptr;
        return curve && curve->getNumberOfKeyframes() > 1;
    };
    auto* tilt = dynamic_cast<QVChannel2D*>(getChannel(kTiltID));
    return keyed(getChannel(kPressureID)) || keyed(tilt) || keyed(getChannel(kPenSpeedID)) ||
           (tilt && (keyed(&tilt->getX()) || keyed(&tilt->getY())));
}

void QVYtShape::beginInteractive()
{
    if (_particlePaint)
        _particlePaint->beginInteractive();
}

void QVYtShape::endInteractive()
{
    if (_particlePaint)
        _particlePaint->endInteractive();
}

// ---- Image cache --------------------------------------------------------------------------------

namespace {

// Limit for each side on the CPU path of getCachedNimbrel: an image of 2047 by 2047 is stored, one
// of 2048 by 10 is not.
constexpr int kLargestCachedBitmap = 2047;

void writeMatrix(KWHashWriteStream& stream, const KWMatrix44Tmpl<double>& m)
{
    for (int i = 0; i < 16; ++i)
        stream.writeValue(m.data()[i]);
}

} // namespace

// With store set, the element's four-corner state is copied into the parameter set first, and a
// change marks the set dirty before the base class validates it. Without store, a difference is
// left as it is.
void QVYtShape::validateChannels(const QVShapeRenderState& state, QVShapeRenderParams& params, bool update,
                                 bool store)
{
    if (store && _owner) {
        const bool pinned = _owner->isFourCornerPinned();
        if (pinned != params.fourCornerPinned) {
            std::lock_guard<KWRecursiveMutex> lock(getLock());
            params.fourCornerPinned = pinned;
            params.setDirty(true);
        }
    }
    QVShape::validateChannels(state, params, update, store);
}

// The emitter's channels are added only while particles are drawn, so that editing them adds
// nothing to the hash of a shape that shows none.
void QVYtShape::calcHashForState(KWSerializerWriteStream& stream, const CMTime& time)
{
    QVShape::calcHashForState(stream, time);
    if (shouldDrawParticles() && _particleFolder)
        _particleFolder->calcHashForState(stream, time);
}

// Builds the key by which getCachedNimbrel decides whether a stored image still fits. A setting
// that changes the picture has to reach this stream, or an outdated image would be shown. A
// default-constructed hash is returned when the emitter opts out of the image cache.
KWHash128 QVYtShape::calcHashkey(const QVShapeRenderState& state, const QVRenderParams& params, const VxAgent& agent)
{
    std::lock_guard<KWRecursiveMutex> lock(getLock());
    const bool particles = shouldDrawParticles();
    if (particles && _particlePaint && _particlePaint->skipsImageCache(state))
        return KWHash128{};
    // The key reads the drawing flags of the parameter set: validated first,
    // so that a new shape's first two requests agree.
    QVShapeRenderParams& shapeParams = getCurrentRenderParams(state);
    validateChannels(state, shapeParams, false, true);
    KWHashWriteStream stream;
    stream.writeValue(static_cast<std::int32_t>(params.getRenderQuality()));
    stream.writeValue(state.scaleX);
    stream.writeValue(state.scaleY);
    stream.writeValue(getPixelAspectRatio());
    const KWImageAttributes& image = params.getImageAttr();
    stream.writeValue(static_cast<std::uint32_t>(image.width));
    stream.writeValue(static_cast<std::uint32_t>(image.height));
    stream.writeValue(static_cast<std::uint32_t>(image.bitsPerChannel));
    stream.writeValue(static_cast<std::int32_t>(image.imageType));
    stream.writeValue(static_cast<std::uint32_t>(image.channels));
    stream.writeValue(static_cast<std::int32_t>(image.channelOrder));
    stream.writeValue(static_cast<std::uint32_t>(image.textureTarget));
    stream.writeValue(static_cast<std::int32_t>(image.storageHint));
    stream.writeValue(params.getDoShapeAntialiasing());
    stream.writeValue(static_cast<std::int32_t>(0));
    stream.writeValue(shouldDrawSecondPassGradientInNimbrel(state, &shapeParams));
    stream.writeValue(shouldDrawSecondPassOutline(&shapeParams));
    stream.writeValue(shouldDrawAntialiasingOnFill(&shapeParams));
    stream.writeValue(shouldDrawSoftEdges(&shapeParams));
    stream.writeValue(shapeParams.fourCornerPinned);
    stream.writeValue(state.colorSpace.getMD5());
    // A transform the agent does not supply is written as a default-constructed matrix, so sixteen
    // values enter the stream in both cases.
    writeMatrix(stream, agent.pixelTransform ? *agent.pixelTransform : KWMatrix44Tmpl<double>());
    if (_owner)
        _owner->calcHashForStateSelfOnly(stream, params);
    if (particles && _particlePaint) {
        // The camera matrices are written only for an emitter that draws in screen space. For
        // others they are left out here, so that a camera move does not by itself force a redraw.
        if (_particlePaint->rendersInScreenSpace()) {
            const KWMatrix44Tmpl<double> imageToWorld =
                agent.imageToWorld ? *agent.imageToWorld : KWMatrix44Tmpl<double>();
            const KWMatrix44Tmpl<double> worldToFilm = agent.worldToFilm ? *agent.worldToFilm : KWMatrix44Tmpl<double>();
            writeMatrix(stream, worldToFilm * imageToWorld);
        }
        _particlePaint->writeHash(stream, params);
    }
    return stream.getHash();
}

void QVYtShape::reloadResources()
{
    std::lock_guard<KWRecursiveMutex> lock(getLock());
    // The key stays: the next request of it draws the image again.
    _cachedTexture.reset();
    _cachedBitmap.reset();
    QVShape::reloadResources();
}

// ---- Bounds ------------------------------------------------------------------------------------

void QVYtShape::particleBounds(KWRect<double>& rect, const QVShapeRenderState& state) const
{
    if (!_particlePaint) {
        // The negative size marks the absence of bounds; a size of 0 would still stand for a point
        // at the origin.
        rect = KWRect<double>(0, 0, -1, -1);
        return;
    }
    // Carries the shape's state over to the form the emitter takes. flag3 becomes the four-corner
    // switch, so the caller decides by the state it passes whether the distortion is included.
    QVRenderState renderState;
    renderState.time = state.time;
    renderState._isPreview = state.alternateSet;
    renderState.applyFourCornerPin = state.flag3;
    renderState.resolution = KWVector2<double>(state.scaleX, state.scaleY);
    _particlePaint->boundsForState(rect, renderState);
}

// Draws the contour as line segments with matrix as the whole modelview transform: it is loaded,
// not multiplied onto the current one, and popMatrix brings the former one back. The lock is kept
// to the end because the contour is read through a pointer while drawing.
void QVYtShape::drawCurveOSC(const QVShapeRenderState& state, const KWMatrix44Tmpl<double>& matrix, unsigned,
                             const double* rgba, bool)
{
    namespace GLe = Rasterine::GLenums;
    std::lock_guard<KWRecursiveMutex> lock(getLock());
    QVShapeRenderParams& P = getCurrentRenderParams(state);
    const QVShapeContour* O = getOSCContour(state, P, &matrix);
    if (!O || O->xs.empty() || O->ys.empty() || O->params.empty() || !rgba)
        return;
    // The three lists may differ in length, and the shortest limits how many points are used.
    const std::size_t n = std::min({O->xs.size(), O->ys.size(), O->params.size()});
    // GL takes its matrices column by column: the row-major matrix transposed.
    double columns[16];
    // The translation in matrix(0, 3), for example, lands in columns[12].
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            columns[4 * c + r] = matrix(r, c);
    Rasterine::GL gl;
    gl.pushAttrib(GLe::kCurrentBit | GLe::kLineBit);
    float width = 1.0f;
    gl.getFloatv(GLe::kLineWidth, &width);
    // Widens the current line by the backing scale, so a width of 1 becomes 2 at scale 2.
    // popAttrib restores the old width.
    gl.lineWidth(width * Rasterine::drawingBackingScale());
    gl.color4d(rgba[0], rgba[1], rgba[2], rgba[3]);
    gl.matrixMode(GLe::kModelview);
    gl.pushMatrix();
    gl.loadMatrixd(columns);
    gl.begin(GLe::kLines);
    const auto segment = [&](std::size_t a, std::size_t b) {
        gl.vertex2d(O->xs[a], O->ys[a]);
        gl.vertex2d(O->xs[b], O->ys[b]);
    };
    // Three points give the segments 0-1 and 1-2; a closed contour adds 2-0 below.
    for (std::size_t k = 1; k < n; ++k)
        segment(k - 1, k);
    if (P.closed != 0 && n > 1)
        segment(n - 1, 0);
    gl.end();
    gl.popMatrix();
    gl.popAttrib();
}

// A brush stroke without fill takes its bounds from the emitter, other shapes take theirs from the
// base class. Both flags come from the parameter set, so it is validated before they are read. A
// null out or params returns with nothing written.
void QVYtShape::getShapeBounds(KWRect<double>* out, const QVShapeRenderState& state, QVShapeRenderParams* params)
{
    if (!out || !params)
        return;
    validateChannels(state, *params, false, true);
    if (params->brushStroke && params->fillEnabled == 0) {
        particleBounds(*out, state);
        return;
    }
    QVShape::getShapeBounds(out, state, params);
}

// Makes the same choice as getShapeBounds, but early enough to release the lock before the emitter
// is asked. The lock is recursive and unlock gives up just the level taken here, so a caller that
// already holds it keeps holding it over the emitter.
void QVYtShape::boundsForState(KWRect<double>& rect, const QVShapeRenderState& state)
{
    std::unique_lock<KWRecursiveMutex> lock(getLock());
    QVShapeRenderParams& params = getCurrentRenderParams(state);
    validateChannels(state, params, false, true);
    if (params.brushStroke && params.fillEnabled == 0) {
        // The emitter may lock what it reads; the shape's lock is not held
        // over it.
        lock.unlock();
        particleBounds(rect, state);
        return;
    }
    getShapeBounds(&rect, state, &params);
}

// The image's own bounds leave the element's four-corner distortion out of
// the geometry; particles are measured for the state as it is.
void QVYtShape::getOriginalBounds(KWRect<double>& rect, const QVShapeRenderState& state)
{
    // The switch is turned off in a copy, because the particle branch below still needs the state
    // as it was passed.
    QVShapeRenderState unpinned = state;
    unpinned.flag3 = false;
    std::unique_lock<KWRecursiveMutex> lock(getLock());
    QVShapeRenderParams& params = getCurrentRenderParams(state);
    validateChannels(unpinned, params, false, true);
    if (params.brushStroke && params.fillEnabled == 0) {
        lock.unlock();
        particleBounds(rect, state);
        return;
    }
    getShapeBounds(&rect, unpinned, &params);
}

void QVYtShape::getUIBounds(KWRect<double>& rect, const QVShapeRenderState& state) { boundsForState(rect, state); }

KWHash128 QVYtShape::getCacheKey() const
{
    std::lock_guard<KWRecursiveMutex> lock(getLock());
    return _cacheKey;
}

bool QVYtShape::hasCachedBitmap() const
{
    std::lock_guard<KWRecursiveMutex> lock(getLock());
    return _cachedBitmap != nullptr;
}

bool QVYtShape::hasCachedTexture() const
{
    std::lock_guard<KWRecursiveMutex> lock(getLock());
    return _cachedTexture != nullptr;
}

// Gives the shape as a node, from a stored image where one fits. A new key is only recorded and
// the live node is returned; the second request in a row with that key draws and stores the image,
// and later ones reuse it. A shape whose key changes with every request therefore never pays for
// an image that would be used once.
NBRef<NBNode> QVYtShape::getCachedNimbrel(const QVShapeRenderState& state, KWMatrix44Tmpl<double>& geometryMatrix,
                                          KWMatrix44Tmpl<double>& gradientMatrix, bool antialias,
                                          const QVRenderParams& params, const VxAgent& agent)
{
    std::lock_guard<KWRecursiveMutex> lock(getLock());
    const KWHash128 key = calcHashkey(state, params, agent);
    // Requests for the alternate set bypass the cache and leave its key and images untouched.
    if (state.alternateSet)
        return QVShape::getNimbrel(state, geometryMatrix, gradientMatrix, antialias);
    // Bitmap and texture are stored separately under one key, so when one exists, a request for
    // the other kind still draws its own.
    const bool cpu = state.polygonFill;
    // The place of the stored image, used by the two branches that return one. A newly drawn image
    // takes its place from at instead.
    const KWVector2<int> origin{_cachedRect.x, _cachedRect.y};
    // A new key throws out both images, since they belong to the old one. The default-constructed
    // key takes this branch on every request, so nothing is stored for it.
    if (key == KWHash128{} || !(key == _cacheKey)) {
        _cacheKey = key;
        _cachedTexture.reset();
        _cachedBitmap.reset();
        return QVShape::getNimbrel(state, geometryMatrix, gradientMatrix, antialias);
    }
    if (cpu && _cachedBitmap)
        return RSNimbrel::createBitmapNode(_cachedBitmap, origin, false);
    // A texture the renderer drew holds its bottom row first.
    if (!cpu && _cachedTexture)
        return RSNimbrel::createTextureNode(_cachedTexture->getHandle(), state.renderer, origin, true);

    // The key matches here but the wanted kind of image is absent. The early returns below hand
    // back the live node and keep the key, so the next request with it tries again.
    NBRef<NBNode> node = QVShape::getNimbrel(state, geometryMatrix, gradientMatrix, antialias);
    if (!node || !state.renderer)
        return node;
    // A null domain leaves both sizes at -1, which the tests for at least 1 reject, so no image is
    // drawn for it.
    KWRect<int> rect(0, 0, -1, -1);
    const NBRect dod = state.renderer->GetDOD(node.get());
    if (!NBRectIsNull(dod)) {
        rect = VxNimbrel::convertNBRect(dod);
    }
    const KWVector2<int> at{rect.x, rect.y};
    if (cpu) {
        if (rect.width < 1 || rect.height < 1 || rect.width > kLargestCachedBitmap || rect.height > kLargestCachedBitmap)
            return node;
        std::shared_ptr<KWBitmap> bitmap = RSNimbrel::renderNodeToBitmap(
            state.renderer, node.get(), rect, params.getImagePixelFormat(), params.getWorkingColorSpace(),
            params.getRenderingTechnology());
        if (!bitmap)
            return node;
        _cachedBitmap = bitmap;
        _cachedRect = rect;
        return RSNimbrel::createBitmapNode(_cachedBitmap, at, false);
    }
    const int largest = RSInfo::getMaxTextureSize(params.getVirtualScreen(), params.getDepth());
    // Both sides must stay below the limit: if it is 16384, a side of 16383 is accepted and one of
    // 16384 is not.
    if (rect.width < 1 || rect.height < 1 || rect.width >= largest || rect.height >= largest)
        return node;
    const Rasterine::TextureHandle handle = RSNimbrel::renderNodeToTexture(
        state.renderer, node.get(), rect, params.getImagePixelFormat(), params.getRenderingTechnology());
    if (handle.isNull())
        return node;
    _cachedTexture = RSTexture::make(handle);
    const float coords[4] = {static_cast<float>(rect.x), static_cast<float>(rect.y), static_cast<float>(rect.width),
                             static_cast<float>(rect.height)};
    // Records the image's position and size with the texture. _cachedRect keeps the same
    // rectangle, from which later requests take their origin.
    _cachedTexture->setTexCoords(coords);
    _cachedRect = rect;
    return RSNimbrel::createTextureNode(_cachedTexture->getHandle(), state.renderer, at, true);
}

// ---- Legacy layout ------------------------------------------------------------------------------

namespace {

// A legacy identifier is the native one plus 200, so 117 becomes 317. The identifiers listed in
// this section run from 100 to 152, so their shifted range, 300 to 352, does not overlap them.
constexpr std::uint32_t kLegacyOffset = 200;
constexpr std::uint64_t kCurveLegacyFlag = 0x40000000;

// Children that are renumbered together with their folder; children not listed keep their
// identifiers.
const std::vector<std::uint32_t> kFillChildren = {114, 111, 141, 104};
const std::vector<std::uint32_t> kStrokeChildren = {139, 107, 142, 105, 123, 112, 119, 134, 132, 133,
                                                    106, 126, 127, 135, 128, 131, 136, 137, 138};

// The native identifier is passed in because the channel may be carrying either form on arrival.
// Children are looked up by the identifier they have before the change, and missing ones are
// skipped.
void renumber(QVChannelBase* channel, std::uint32_t nativeID, bool toLegacy)
{
    channel->setID(toLegacy ? nativeID + kLegacyOffset : nativeID);
    const std::vector<std::uint32_t>* children = nativeID == QVShape::kFillFolderID     ? &kFillChildren
                                                 : nativeID == QVShape::kStrokeFolderID ? &kStrokeChildren
                                                                                        : nullptr;
    auto* folder = dynamic_cast<QVChannelFolder*>(channel);
    if (!children || !folder)
        return;
    for (std::uint32_t id : *children)
        if (QVChannelBase* child = folder->getChildWithID(toLegacy ? id : id + kLegacyOffset))
            child->setID(toLegacy ? id + kLegacyOffset : id);
}

} // namespace

// The order matters: reparentChannels puts other channels after rows 5, 8 and 15, which are 129,
// 102 and 143. Adding or moving an entry before those rows shifts these places as well.
const std::vector<std::uint32_t>& QVYtShape::legacyLayoutIDs()
{
    static const std::vector<std::uint32_t> ids = {117, 100, 116, 144, 152, 129, 113, 108, 102, 103, 115,
                                                   120, 121, 130, 145, 143, 146, 147, 148, 149, 150, 151};
    return ids;
}

// Moves the listed channels between the shape's root folder and the object's folder and renumbers
// them on the way. Each is appended to its new folder, so the order of the steps becomes the order
// of the channels. Absent channels are skipped, and a null folder changes nothing.
void QVYtShape::reparentChannels(QVChannelFolder* objectFolder, bool toLegacy)
{
    QVChannelFolder* root = getRootFolder();
    if (!objectFolder || !root)
        return;
    std::lock_guard<KWRecursiveMutex> lock(getLock());
    const std::vector<std::uint32_t>& ids = legacyLayoutIDs();
    // A channel is taken out of the folder that holds it before it goes into
    // another, so that no channel is ever held twice.
    auto take = [](QVChannelFolder* from, std::uint32_t id) -> QVChannelBase* {
        QVChannelBase* channel = from->getChildWithID(id);
        if (channel)
            from->removeDescendant(channel);
        return channel;
    };
    if (toLegacy) {
        for (std::size_t row = 0; row < ids.size(); ++row) {
            if (QVChannelBase* channel = take(root, ids[row])) {
                renumber(channel, ids[row], true);
                objectFolder->push_back(channel);
            }
            // The mask channel follows row 8 and keeps its identifier without the offset, which is
            // why the way back can look for kIsMaskID in either folder.
            if (row == 8)
                if (QVChannelBase* isMask = take(root, kIsMaskID))
                    objectFolder->push_back(isMask);
        }
        return;
    }
    QVChannelBase* isMask = take(root, kIsMaskID);
    if (!isMask)
        isMask = take(objectFolder, kIsMaskID);
    // These two are not moved by the legacy branch. They are taken out of the root here so that
    // they can be appended again at their places among the returning channels.
    QVChannelBase* aspect = take(root, kPixelAspectRatioID);
    QVChannelBase* completed = take(root, kDrawingCompletedID);
    for (std::size_t row = 0; row < ids.size(); ++row) {
        if (QVChannelBase* channel = take(objectFolder, ids[row] + kLegacyOffset)) {
            renumber(channel, ids[row], false);
            root->push_back(channel);
        }
        // The place depends on the row alone, so the channel is put back even if row 5 itself was
        // absent.
        if (row == 5 && aspect)
            root->push_back(std::exchange(aspect, nullptr));
        if (row == 8 && isMask)
            root->push_back(std::exchange(isMask, nullptr));
        if (row == 15 && completed)
            root->push_back(std::exchange(completed, nullptr));
    }
    if (QVChannelBase* curve = root->getChildWithID(kCurveID))
        curve->resetFlag(kCurveLegacyFlag);
}

// ---- Snapping -----------------------------------------------------------------------------------

namespace {

/// (x, y, 0) through the matrix, divided by the fourth row.
KWVector2<double> projectPoint(const KWMatrix44Tmpl<double>& m, double x, double y)
{
    // With z at 0 the third column contributes nothing and is left out. A fourth row of 0, 0, 0, 2
    // halves both results.
    const double px = m[0][0] * x + m[0][1] * y + m[0][3];
    const double py = m[1][0] * x + m[1][1] * y + m[1][3];
    const double pw = m[3][0] * x + m[3][1] * y + m[3][3];
    return {px / pw, py / pw};
}

} // namespace

// Adds snap lines in the space the matrix leads to. While _snappingVertex is false they come from
// the shape's box, as centre and edges ask; while it is true they come from the vertices, and
// centre and edges have no effect.
void QVYtShape::createSnapSet(const KWMatrix44Tmpl<double>& matrix, std::set<QVSnap>& snaps,
                              const QVShapeRenderState& state, bool centre, bool edges, bool vertices)
{
    std::lock_guard<KWRecursiveMutex> lock(getLock());
    QVShapeRenderParams& params = getCurrentRenderParams(state);
    validateChannels(state, params, false, true);
    const QVShapeContour* contour = getContour(state, params);
    if (!contour)
        return;
    const KWRect<double> r = contour->bounds;
    if (r.width < 0 || r.height < 0)
        return;
    const std::int32_t kind = getInterpolation();
    // Fewer than four enabled vertices give no snaps, except for the two kinds named here, which
    // are let through whatever their vertex count.
    if (getCurve()->getEnabledVerticesList(state.time).size() < 4 && kind != kEllipse && kind != kRectangle)
        return;
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    // The projected corners are enclosed in an upright box, because a turned rectangle no longer
    // lies along the axes: a unit square turned by 45 degrees gives a box about 1.41 wide. The
    // flag lets the first corner replace the starting zeros, which would otherwise stretch the box
    // to the origin.
    bool first = true;
    for (const auto& [cx, cy] : {std::pair{r.x, r.y}, {r.x + r.width, r.y}, {r.x, r.y + r.height},
                                 {r.x + r.width, r.y + r.height}}) {
        const KWVector2<double> p = projectPoint(matrix, cx, cy);
        minX = first ? p.x : std::min(minX, p.x);
        maxX = first ? p.x : std::max(maxX, p.x);
        minY = first ? p.y : std::min(minY, p.y);
        maxY = first ? p.y : std::max(maxY, p.y);
        first = false;
    }
    if (!_snappingVertex) {
        if (centre) {
            snaps.insert(QVSnap(kQVSnapCenterX, (minX + maxX) / 2, minY, maxY));
            snaps.insert(QVSnap(kQVSnapCenterY, (minY + maxY) / 2, minX, maxX));
        }
        if (edges) {
            snaps.insert(QVSnap(kQVSnapLeft, minX, minY, maxY));
            snaps.insert(QVSnap(kQVSnapRight, maxX, minY, maxY));
            snaps.insert(QVSnap(kQVSnapBottom, minY, minX, maxX));
            snaps.insert(QVSnap(kQVSnapTop, maxY, minX, maxX));
        }
        return;
    }
    if (!vertices)
        return;
    const QVChannelShape* curve = getCurve();
    for (std::size_t index : curve->getEnabledVerticesList(state.time)) {
        const QVVertex2D v = curve->getVertex(index);
        if (v.x == _excludedVertex.x || v.y == _excludedVertex.y)
            continue;
        double x = 0, y = 0;
        curve->getVertexValue(index, state.time, x, y);
        const KWVector2<double> p = projectPoint(matrix, x, y);
        // Each vertex gives a line at its x and a line at its y, both spanning the shape's whole
        // box.
        snaps.insert(QVSnap(kQVSnapCenterX, p.x, minY, maxY));
        snaps.insert(QVSnap(kQVSnapCenterY, p.y, minX, maxX));
    }
}

// ---- Projection ---------------------------------------------------------------------------------

void QVYtShape::transformShape(const VxCamera* camera, const CMTime& time)
{
    if (!_owner)
        return;
    // Four-corner distortion is left out of the projection, and the camera's eye matrix is applied
    // for masks only.
    QVRenderState state(time);
    state.setFourCorner(false);
    if (camera && isMask())
        state.setEyeMatrix(camera);
    // A camera that looks at a node passes that node on to the projection. Each cast gives null
    // where the node is of another type.
    if (const auto* nodeCamera = dynamic_cast<const QVNodeCamera*>(camera)) {
        QVSceneNode* viewed = nodeCamera->getNode();
        state.ownSpaceNode = dynamic_cast<const QVTransformNode*>(viewed);
        state.flattenGroup = dynamic_cast<QVGroup*>(viewed);
    }
    // Writes x and y only on success, so a point that cannot be projected keeps its coordinates.
    auto project = [&](double& x, double& y) {
        double px = x, py = y, pz = 0;
        if (!_owner->projectPointToObject(camera, &px, &py, &pz, state, nullptr))
            return false;
        x = px;
        y = py;
        return true;
    };
    std::lock_guard<KWRecursiveMutex> lock(getLock());
    const std::int32_t kind = getInterpolation();
    if (kind == 4 || kind == 5) {
        double rx = 0, ry = 0;
        getEllipseRadiusChannel()->getValue(time, rx, ry);
        // These kinds have radii in place of moved vertices, so three corners of their box are
        // projected and the radii measured between them. Radii 10 and 5 under a doubling give the
        // corners (20, 10), (-20, 10) and (-20, -10), hence 40 / 2 = 20 and 20 / 2 = 10.
        double p1x = rx, p1y = ry, p2x = -rx, p2y = ry, p3x = -rx, p3y = -ry;
        project(p1x, p1y);
        project(p2x, p2y);
        project(p3x, p3y);
        setGeometricShapeRadius(time, (p1x - p2x) / 2, (p1y - p3y) / 2);
        return;
    }
    QVChannelShape* curve = getCurve();
    const KWVector2<double> origin = getRecentringTranslation();
    for (std::size_t i = 0, n = curve->getNumberOfVertices(); i < n; ++i) {
        double x = 0, y = 0, inX = 0, inY = 0, outX = 0, outY = 0;
        curve->getVertexValue(i, time, x, y);
        curve->getInputTangent(i, time, inX, inY);
        curve->getOutputTangent(i, time, outX, outY);
        x += origin.x;
        y += origin.y;
        // Tangents are stored relative to their vertex, so their end points are projected and the
        // difference is taken again afterwards. A vertex at x = 10 with an output tangent of 5
        // under a doubling gives 20 and 30, so a tangent of 10 is stored.
        double px = x, py = y, ix = x + inX, iy = y + inY, ox = x + outX, oy = y + outY;
        project(px, py);
        project(ix, iy);
        project(ox, oy);
        curve->setVertexValue(i, time, px, py);
        curve->setInputTangent(i, time, ix - px, iy - py);
        curve->setOutputTangent(i, time, ox - px, oy - py);
    }
    setDirty(true, true);
}

// ---- Style --------------------------------------------------------------------------------------

void QVYtShape::applyStyle(const QVYtShape& other)
{
    // Without this test the shape would drop its emitter and then have none left to copy.
    if (&other == this)
        return;
    {
        std::lock_guard<KWRecursiveMutex> lock(getLock());
        std::lock_guard<KWRecursiveMutex> theirs(other.getLock());
        // The gradient shader was made from the gradient being replaced.
        deleteGradientShader();
        getMainRenderParams() = other.getMainRenderParams();
        getAlternateRenderParams() = other.getAlternateRenderParams();
        // The channels that make up the style. The curve is not among them, so the shape keeps its
        // own vertices. A channel missing on either side is skipped.
        static constexpr std::uint32_t kTaken[] = {
            kFillFolderID, kStrokeModeID,  kTransformStrokeID, kStrokeJointID,    kLeftCapID,
            kRightCapID,   kArrowLengthID, kArrowWidthID,      kShapeTypeID,      kStrokeInID,
            kStrokeOutID,  kStrokeNaturalID, kStrokeOffsetID,  kSoftEdgeRadiusID, kSoftEdgeFalloffID,
            kDrawingCompletedID};
        for (std::uint32_t id : kTaken)
            if (QVChannelBase* mine = getChannel(id))
                if (const QVChannelBase* theirsChannel = other.getChannel(id))
                    mine->assign(theirsChannel);
        setDirty(true, true);
    }
    // The emitter is replaced by a copy of the other's.
    const QVBehaviorList behaviors = _owner ? _owner->getBehaviors() : QVBehaviorList();
    QVScene* scene = _owner ? _owner->getScene() : nullptr;
    const bool replaced = _particleNode != nullptr;
    if (_particleNode) {
        // The behaviours are told while the old emitter still exists and is still registered.
        for (QVBehavior* behavior : behaviors)
            behavior->willRemove();
        // Unregisters only if the scene holds this very emitter under its identifier; an entry
        // that belongs to another object is left alone.
        if (scene && scene->getNode(_particleNode->getInstanceID()) == _particleNode) {
            scene->unregisterNode(_particleNode);
            scene->removeAllDependencies(_particleNode);
        }
        // The lock is taken just for the change of the emitter and is not held by this method over
        // the calls to the scene and the behaviours.
        std::lock_guard<KWRecursiveMutex> lock(getLock());
        dropParticleNode();
    }
    if (!other._particleNode)
        return;
    auto* factory = dynamic_cast<QVSceneNodeFactory*>(other._particleNode->getFactory());
    QVSceneNode* copy = factory ? factory->createNodeCopy(other._particleNode, 2) : nullptr;
    if (!copy)
        return;
    {
        std::lock_guard<KWRecursiveMutex> lock(getLock());
        adoptParticleNode(copy);
    }
    // Only behaviours that were told of a removal are told of the addition; a shape that had no
    // emitter before sends neither call.
    if (replaced)
        for (QVBehavior* behavior : behaviors)
            behavior->didAddToNode(_owner);
    // The copy comes with the other shape's settings, so it is given this element's time and pixel
    // aspect before it is registered with the scene.
    if (_owner) {
        const KWTimeRange extent = _owner->getTimeExtent();
        initPPaintTime(extent.start, extent);
        if (auto* placed = dynamic_cast<QVTransformNode*>(copy))
            placed->setPixelAspectRatio(_owner->getPixelAspectRatio());
    }
    if (_particlePaint)
        _particlePaint->styleDidChange();
    if (scene) {
        scene->registerNode(copy);
        scene->postNotification(0x80000);
    }
}
