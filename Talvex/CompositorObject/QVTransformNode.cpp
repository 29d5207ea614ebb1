/*
 * Turns a node's animated position, rotation, scale, shear and anchor into matrices, and uses them
 * to carry points, rays and planes between the node, its ancestors, the world and the camera.
 * localMatrix builds one level; getTransformMatrix and getInvTransformMatrix join the levels by
 * recursing through the parents, and most of the geometry rests on these two. That recursion ends
 * at a root, at state.ownSpaceNode, or after one level when the state is local-only. Pixel aspect
 * ratio is settled level by level against the parent, then against the render state at the top.
 * The channels hang from one transform folder, which construction and copying have to keep
 * attached to the node's properties.
 */
#include <Talvex/CompositorObject/QVTransformNode.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/Factories/QVMotionToForcesBehavior_Factory.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Behaviors/QVMotionToForcesBehavior.h>
#include <Talvex/Behaviors/QVObjectSimulator.h>
#include <Talvex/Behaviors/QVSimulationBehavior.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVTransformMath.h>
#include <Talvex/Document/QVProjectFileScopes.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <Vantrix/VxCamera.h>
#include <Vantrix/VxGeometryUtil.h>
#include <Vantrix/VxSimpleCamera.h>

#include <kernwell/KWBox.h>
#include <kernwell/KWException.h>
#include <kernwell/KWMatrix44Parameters.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWPlane.h>
#include <kernwell/KWQuat.h>
#include <kernwell/KWRay3.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KWStreamElement.h>
#include <kernwell/KWVector2.h>
#include <kernwell/KWVector3.h>
#include <kernwell/KWVector4.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelRef.h>
#include <paramlink/QVCoreGlobals.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVIDGenerator.h>
#include <paramlink/QVKeyframe.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <typeinfo>

namespace {

using TnMatrix = KWMatrix44Tmpl<double>;

// Channel IDs within the node. The old single-angle rotation keeps 102 and the three-axis rotation
// has 109, so both can sit in the folder at once while parseEnd moves the first into the second.
constexpr std::uint32_t kTnTransformFolderID = 100;
constexpr std::uint32_t kTnPositionID = 101;
constexpr std::uint32_t kTnLegacyRotationID = 102;
constexpr std::uint32_t kTnVelocityID = 103;
constexpr std::uint32_t kTnScaleID = 105;
constexpr std::uint32_t kTnShearID = 106;
constexpr std::uint32_t kTnAnchorPointID = 107;
constexpr std::uint32_t kTnRotationID = 109;
constexpr std::uint32_t kTnRotationalVelocityID = 110;
// Channels of simulation: not saved (0x8), sub-channel (0x10000).
constexpr std::uint64_t kTnSimulationChannelFlags = 0x10008;
// Bézier interpolation.
constexpr std::uint32_t kTnInterpolationBezier = 4;
constexpr double kTnTolerance = 1e-7;
// Elements of the transform node's scope.
constexpr std::uint32_t kTnAspectRatioElement = 300;
constexpr std::uint32_t kTnIgnoreBehaviorsBeforeElement = 301;

// Null for a root and also for a node whose parent is not a transform node; the matrix recursions
// treat both as the top.
QVTransformNode* tnParentTransform(const QVSceneNode* node)
{
    return node ? dynamic_cast<QVTransformNode*>(node->getParent()) : nullptr;
}

// True for a 2D group and for a 3D group that is flattened. Inside such a group content is seen
// through a camera of its own, so plain matrix chains do not describe the path.
bool tnIsFlatteningGroup(const QVSceneNode* node)
{
    const auto* group = dynamic_cast<const QVGroup*>(node);
    return group && (group->getDimensionType() == QVGroup::kDimension2D || group->isFlattened());
}

// Scaling row 0 is the same as multiplying by diag(f, 1, 1, 1) on the left: it stretches the x
// that comes out of the matrix.
void tnScaleRow0(TnMatrix& m, double f)
{
    if (f != 1)
        for (int c = 0; c < 4; ++c)
            m(0, c) *= f;
}

// The counterpart for inverses: scaling column 0 multiplies on the right and stretches the x that
// goes in. A forward matrix with row 0 times f is undone by its inverse with column 0 times 1 / f.
void tnScaleColumn0(TnMatrix& m, double f)
{
    if (f != 1)
        for (int r = 0; r < 4; ++r)
            m(r, 0) *= f;
}

// Leaves out the translation column and any division by w, because a direction has no place, only
// a heading and a length.
KWVector3<double> tnDirection(const TnMatrix& m, const KWVector3<double>& v)
{
    return KWVector3<double>(m(0, 0) * v.x + m(0, 1) * v.y + m(0, 2) * v.z,
                             m(1, 0) * v.x + m(1, 1) * v.y + m(1, 2) * v.z,
                             m(2, 0) * v.x + m(2, 1) * v.y + m(2, 2) * v.z);
}

// Whether the node or one of its ancestors is a 360 group.
bool tnIsIn360Group(const QVSceneNode* node)
{
    // A node without an owner (a root, or one being taken out) is in none.
    return node != nullptr && node->isDescendantOf360Group();
}

// Works on a copy, so the caller's state keeps its own local-only setting for later calls.
QVRenderState tnLocalOnly(const QVRenderState& state)
{
    QVRenderState local = state;
    local.setLocalOnly(true);
    return local;
}

// A camera whose filmback is the scene's frame: how a flattening group shows
// its content.
void tnSetSceneFilmback(VxSimpleCamera& camera, const QVScene* scene)
{
    // Without a scene the frame falls back to 1920 × 1080.
    KWRect<double> bounds(0, 0, 1920, 1080);
    if (scene)
        scene->getSceneBounds(&bounds);
    camera.setFilmback(KWVector2<double>(bounds.width, bounds.height));
}

// Reads the three components of a triple at t.
KWVector3<double> tnValue(const QVChannel3D& channel, const CMTime& t)
{
    KWVector3<double> v;
    channel.getValue(t, v.x, v.y, v.z);
    return v;
}

} // namespace

// --- Construction ---------------------------------------------------------------------------------

QVTransformNode::QVTransformNode(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVSceneNode(factory, name, objectID),
      _transformFolder(nullptr, QVLocalizedString("Channel Motion"), &getPropertiesFolder(), kTnTransformFolderID, 0),
      _position(QVLocalizedString("Channel Position"), &_transformFolder, kTnPositionID, 0, 3),
      _rotation(QVLocalizedString("Channel Rotation"), &_transformFolder, kTnRotationID, 0, 4),
      _velocity(QVLocalizedString("Channel Velocity"), &_transformFolder, kTnVelocityID, kTnSimulationChannelFlags,
                3),
      _rotationalVelocity(QVLocalizedString("Channel Rotational Velocity"), &_transformFolder,
                          kTnRotationalVelocityID, kTnSimulationChannelFlags, 3),
      _scale(1, 1, 1, QVLocalizedString("Channel Scale"), &_transformFolder, kTnScaleID, 0),
      _shear(QVLocalizedString("Channel Shear"), &_transformFolder, kTnShearID, 0, 2),
      _anchorPoint(QVLocalizedString("Channel Anchor Point"), &_transformFolder, kTnAnchorPointID, 0, 3),
      _legacyRotation(QVLocalizedString("Channel Rotation"), &_transformFolder, kTnLegacyRotationID,
                      kQVChannelFlagHidden)
{
    // Only x and y are set to Bézier splines here; z keeps the interpolation its channel starts
    // with.
    _position.getX().setInterpolation(kTnInterpolationBezier);
    _position.getX().setIsSpline(true);
    _position.getY().setInterpolation(kTnInterpolationBezier);
    _position.getY().setIsSpline(true);
    // The flag goes on before the state is saved as default, so that being hidden is part of the
    // default. The same order holds for the rotational velocity below.
    _velocity.setFlag(kQVChannelFlagHidden);
    _velocity.saveStateAsDefault();
    _rotationalVelocity.setFlag(kQVChannelFlagHidden);
    _rotationalVelocity.saveStateAsDefault();
    _ignoreBehaviorsBeforeID = 0;
    addBuiltInBehavior();
}

void QVTransformNode::addBuiltInBehavior()
{
    // Every transform node carries a motion-to-forces behaviour, which owns
    // its object simulator. Its ID comes from the built-in range at the top
    // of the ID space, so it takes nothing from the ordinary counter.
    if (!theApp)
        return;
    static constexpr KWUUID kMotionToForcesClassID{0xFFA79208u, 0x7E5F11D7u, 0xAAF70003u, 0x93D68F0Au};
    const QVMotionToForcesBehavior_Factory* factory = QVMotionToForcesBehavior_Factory::_instance;
    const KWString name = factory ? factory->description() : KWString();
    // Creation can fail, and the node then simply goes without the behaviour; getObjectSimulator
    // answers null in that case.
    QVBehavior* behavior = theApp->createBehavior(kMotionToForcesClassID, name, QVSimulationBehavior::takeBuiltInID());
    if (!behavior)
        return;
    // The pointer belongs to this method until addBehavior receives it, so an object of the wrong
    // kind has to be deleted here.
    if (!dynamic_cast<QVSimulationBehavior*>(behavior)) {
        delete behavior;
        return;
    }
    addBehavior(behavior, nullptr);
}

QVTransformNode::QVTransformNode(const QVTransformNode& source, std::uint32_t copyFlags)
    : QVTransformNode(source, copyFlags, nullptr, 0)
{
}

// Every channel is copied with this node's own folder as its parent, which is why the folder comes
// before them in the list. The kept matrix in _constantLocal is not copied: localMatrix fills it
// afresh for the new node.
QVTransformNode::QVTransformNode(const QVTransformNode& source, std::uint32_t copyFlags, const std::uint32_t* ownIDs,
                                 std::size_t ownCount)
    : QVSceneNode(source, copyFlags, kTnTransformFolderID, ownIDs, ownCount),
      _transformFolder(source._transformFolder, nullptr, false),
      _position(source._position, &_transformFolder),
      _rotation(source._rotation, &_transformFolder),
      _velocity(source._velocity, &_transformFolder),
      _rotationalVelocity(source._rotationalVelocity, &_transformFolder),
      _scale(source._scale, &_transformFolder),
      _shear(source._shear, &_transformFolder),
      _anchorPoint(source._anchorPoint, &_transformFolder),
      _pixelAspectRatio(source._pixelAspectRatio),
      _ignoreBehaviorsBeforeID(source._ignoreBehaviorsBeforeID),
      _legacyRotation(source._legacyRotation, &_transformFolder)
{
    // The properties folder came with a stand-in for the source's transform
    // folder: this node's own takes its place.
    QVChannelFolder& properties = getPropertiesFolder();
    if (QVChannelBase* clone = properties.getChildWithID(kTnTransformFolderID)) {
        properties.insertDescendantBefore(&_transformFolder, clone);
        properties.deleteDescendant(clone);
    } else {
        properties.push_back(&_transformFolder);
    }
}

QVTransformNode::~QVTransformNode()
{
    // Has to happen in the body: the channels are members and are destroyed right after it, before
    // the base class destructor runs, so behaviours must have let go of them by then.
    detachBehaviorsFromChannels();
}

QVSceneNode& QVTransformNode::operator=(const QVSceneNode& other)
{
    QVSceneNode::operator=(other);
    // The source must be a transform node, as a failed reference cast throws std::bad_cast. Values
    // are assigned into the existing channels, so the folder structure stays this node's own.
    // Unlike the copy constructor, assignment leaves the pixel aspect ratio as it was.
    const auto& source = dynamic_cast<const QVTransformNode&>(other);
    _transformFolder.assign(&source._transformFolder);
    _position.assign(&source._position);
    _rotation.assign(&source._rotation);
    _velocity.assign(&source._velocity);
    _rotationalVelocity.assign(&source._rotationalVelocity);
    _scale.assign(&source._scale);
    _shear.assign(&source._shear);
    _anchorPoint.assign(&source._anchorPoint);
    _ignoreBehaviorsBeforeID = source._ignoreBehaviorsBeforeID;
    return *this;
}

// --- Scene-node operations ---------------------------------------------------------------------------

void QVTransformNode::setOwner(QVSceneNode* owner)
{
    // The base class records the owner first; the channels are then shown or hidden according to
    // the new one.
    QVSceneNode::setOwner(owner);
    hideOrShowChannelsBasedOnOwner(owner);
}

// Keeps the transform folder hidden and disabled exactly while the owner is, or lies in, a 360
// group. The hidden flag alone tells which state the folder is in, so a move between two ordinary
// groups changes nothing, and the disabled flag must always be set and cleared together with it.
void QVTransformNode::hideOrShowChannelsBasedOnOwner(QVSceneNode* owner)
{
    constexpr std::uint64_t kHiddenAndOff = kQVChannelFlagHidden | kQVChannelFlagDisabled;
    const bool in360 = tnIsIn360Group(owner);
    const bool hidden = _transformFolder.testFlag(kQVChannelFlagHidden);
    if (in360 && !hidden) {
        // The folder is told of the change before the flag is set, so that its earlier state can
        // still be recorded.
        _transformFolder.willBeModified();
        _transformFolder.setFlag(kHiddenAndOff);
    } else if (!in360 && hidden) {
        _transformFolder.resetFlag(kHiddenAndOff, true);
    }
}

void QVTransformNode::bake()
{
    QVSceneNode::bake();
    // The mark is taken only once the base class has baked. It then stays with the node: writeBody
    // saves it, and copying and assignment carry it over.
    _ignoreBehaviorsBeforeID = QVPeekIDGenerator();
}

QVObjectSimulator* QVTransformNode::getObjectSimulator()
{
    const QVBehaviorList& behaviors = getBehaviors();
    // Searched from the end, so of several motion-to-forces behaviours the last one in the list
    // that has a simulator wins.
    for (auto it = behaviors.rbegin(); it != behaviors.rend(); ++it)
        if (auto* forces = dynamic_cast<QVMotionToForcesBehavior*>(*it))
            if (QVObjectSimulator* simulator = forces->getObjectSimulator())
                return simulator;
    return nullptr;
}

// Answers for simulation first and for ordinary behaviours second. A simulator with work to do
// counts even when the node's behaviours are switched off, because the flag is tested only
// afterwards.
bool QVTransformNode::isAffectedByBehaviors()
{
    if (QVObjectSimulator* simulator = getObjectSimulator())
        if (simulator->hasAnythingToSimulate() && !simulator->isDisabledDueToInfiniteRecursion())
            return true;
    if (testNodeFlag(kQVSceneNodeBehaviorsOff))
        return false;
    // Simulation behaviours are skipped because the simulator, asked above, already speaks for
    // them; an enabled one with nothing to simulate therefore does not make the node count as
    // affected.
    for (QVBehavior* behavior : getBehaviors())
        if (behavior->isEnabled(false, true) && !dynamic_cast<QVSimulationBehavior*>(behavior))
            return true;
    return false;
}

// Follows isAffectedByBehaviors with one more condition, canBake, on the ordinary behaviours. A
// change to the simulator or flag tests in one belongs in the other too, or the two answers drift
// apart.
bool QVTransformNode::isAffectedByBakeableBehaviors()
{
    if (QVObjectSimulator* simulator = getObjectSimulator())
        if (simulator->hasAnythingToSimulate() && !simulator->isDisabledDueToInfiniteRecursion())
            return true;
    if (testNodeFlag(kQVSceneNodeBehaviorsOff))
        return false;
    for (QVBehavior* behavior : getBehaviors())
        if (behavior->isEnabled(false, true) && behavior->canBake() &&
            !dynamic_cast<QVSimulationBehavior*>(behavior))
            return true;
    return false;
}

void QVTransformNode::writeBody(KWSerializerWriteStream& stream, bool a, bool b, bool c)
{
    // The node's own elements go into a scope of their own, closed before the base class writes
    // its part; tags 300 and 301 have this meaning only inside that scope.
    stream.pushScope(QVTransformNodeScope);
    // 0 stands for the scene's ratio, and reading 0 takes the scene's: the
    // file holds the ratio reading it gives.
    double ratio = _pixelAspectRatio;
    if (ratio == 0.0)
        if (QVScene* scene = getScene())
            ratio = scene->getPixelAspectRatio();
    stream.startElement(kTnAspectRatioElement);
    stream.writeValue(ratio);
    stream.endElement();
    // Zero means no mark and is left out of the file. Reading gives the same result, since
    // parseBegin resets the field to 0 before any element arrives.
    if (_ignoreBehaviorsBeforeID != 0) {
        stream.startElement(kTnIgnoreBehaviorsBeforeElement);
        stream.writeValue(_ignoreBehaviorsBeforeID);
        stream.endElement();
    }
    stream.popScope();
    QVSceneNode::writeBody(stream, a, b, c);
}

bool QVTransformNode::parseBegin(KWSerializerReadStream& stream)
{
    _ignoreBehaviorsBeforeID = 0;
    QVSceneNode::parseBegin(stream);
    // Opened after the base class has begun, so that the elements of this node's scope are
    // recognised by parseElement.
    stream.pushScope(QVTransformNodeScope);
    return true;
}

bool QVTransformNode::parseEnd(KWSerializerReadStream& stream)
{
    // Files before version 3 kept a single rotation angle: it is the Z
    // rotation now.
    if (stream.getMajorVersion() < 3)
        static_cast<QVChannelBase&>(_rotation.getZ()) = _legacyRotation;
    // Set again at the end of reading, so the old channel ends up hidden whatever was read into
    // it.
    _legacyRotation.setFlag(kQVChannelFlagHidden);
    return QVSceneNode::parseEnd(stream);
}

bool QVTransformNode::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    // The base class sees every element first; only those from this node's scope go further. Tags
    // are plain numbers and may mean something else in another scope, so the scope test has to
    // come before the tag tests.
    QVSceneNode::parseElement(stream, element);
    if (element.getScopeTable() != QVTransformNodeScope)
        return true;
    if (element.getTag() == kTnIgnoreBehaviorsBeforeElement)
        stream.getAsUInt32(element, _ignoreBehaviorsBeforeID);
    else if (element.getTag() == kTnAspectRatioElement)
        stream.getAsDouble(element, _pixelAspectRatio);
    else
        return true;
    // Resolves a ratio of 0 at once: in a scene of ratio 1.2 it becomes 1.2, and without a scene
    // 1. Both known tags reach this step, so a node whose ratio is still unset when the other
    // element arrives is settled as well.
    if (_pixelAspectRatio == 0.0) {
        QVScene* scene = getScene();
        _pixelAspectRatio = scene ? scene->getPixelAspectRatio() : 1.0;
    }
    return true;
}
void QVTransformNode::calcStaticHash(KWSerializerWriteStream& stream, QVObjectList& visited)
{
    QVSceneNode::calcStaticHash(stream, visited);
}
void QVTransformNode::calcHashForState(KWSerializerWriteStream& stream, const QVRenderParams& params,
                                       QVObjectList& visited)
{
    QVSceneNode::calcHashForState(stream, params, visited);
}
void QVTransformNode::calcStaticHash(KWSerializerWriteStream& stream, QVObjectList& visited, bool withEffects)
{
    QVSceneNode::calcStaticHash(stream, visited, withEffects);
}
void QVTransformNode::calcHashForState(KWSerializerWriteStream& stream, const QVRenderParams& params,
                                       QVObjectList& visited, bool withEffects)
{
    QVSceneNode::calcHashForState(stream, params, visited, withEffects);
}

void QVTransformNode::didAddToScene(QVScene* scene)
{
    QVSceneNode::didAddToScene(scene);
    // Only an unset ratio is filled in. A node that already has one keeps it, also when it joins a
    // scene with a different ratio.
    if (_pixelAspectRatio == 0.0 && scene)
        _pixelAspectRatio = scene->getPixelAspectRatio();
}

void QVTransformNode::didCreateCopyForCopyOnWrite()
{
    QVSceneNode::didCreateCopyForCopyOnWrite();
    // A copy keeps its behaviours' IDs; two nodes must not share the built-in
    // one's, or the scene registers only one of them.
    for (QVBehavior* behavior : getBehaviors()) {
        auto* forces = dynamic_cast<QVMotionToForcesBehavior*>(behavior);
        // Leaves ordinary behaviours alone, and motion-to-forces behaviours whose ID is not from
        // the built-in range.
        if (!forces || !QVSimulationBehavior::isBuiltInID(behavior->getInstanceID()))
            continue;
        // A copy made with a new built-in ID of its own has one already.
        if (forces->tookBuiltInIDWhenCopied())
            continue;
        // The order matters: the behaviour is unregistered under its old ID, renumbered, then
        // registered under the new one. Renumbering first would leave the scene with an entry for
        // an ID the behaviour no longer has. Outside a scene only the ID changes.
        if (QVScene* scene = getScene())
            scene->unregisterObject(behavior);
        behavior->getRootChannel()->setID(QVSimulationBehavior::takeBuiltInID());
        if (QVScene* scene = getScene())
            scene->registerObject(behavior);
    }
}

QVChannelBase* QVTransformNode::getChannelFromRefAndVersion(QVChannelRef* ref, double version)
{
    QVChannelBase* channel = QVSceneNode::getChannelFromRefAndVersion(ref, version);
    // A reference to the old single rotation angle is led to the Z rotation, so that links made to
    // it act on the channel the matrices read.
    if (channel == &_legacyRotation)
        return &_rotation.getZ();
    return channel;
}

// Freezes the source at one moment: each channel ends up without keys, holding the value the
// source had at that time. A source that is not a transform node is ignored.
void QVTransformNode::copyAtTime(QVSceneNode* source, const CMTime& time)
{
    auto* node = dynamic_cast<QVTransformNode*>(source);
    if (!node)
        return;
    auto copyTriple = [](QVChannel3D& to, const QVChannel3D& from, const CMTime& readAt, const CMTime& writeAt) {
        // The value is read before the reset, so the copy also works when source and target are
        // the same channel.
        const KWVector3<double> v = tnValue(from, readAt);
        to.reset();
        to.setValue(writeAt, v.x, v.y, v.z);
    };
    // Position, rotation, velocity and anchor are written at time zero, the remaining channels at
    // the given time.
    copyTriple(_position, node->_position, time, kCMTimeZero);
    copyTriple(_rotation, node->_rotation, time, kCMTimeZero);
    copyTriple(_velocity, node->_velocity, time, kCMTimeZero);
    copyTriple(_anchorPoint, node->_anchorPoint, time, kCMTimeZero);
    copyTriple(_rotationalVelocity, node->_rotationalVelocity, time, time);
    copyTriple(_scale, node->_scale, time, time);
    double sx = 0, sy = 0;
    node->_shear.getValue(time, sx, sy);
    _shear.reset();
    _shear.setValue(time, sx, sy);
    _pixelAspectRatio = node->_pixelAspectRatio;
}

// --- Matrices ---------------------------------------------------------------------------------------

double QVTransformNode::stretchAspect() const
{
    // The ratio this level is measured against: the parent's, else the scene's, else the node's
    // own. The answer is never 0, which qvLocalTransformMatrix needs because it divides by it. A
    // parent with an unset ratio gives 1, not the scene's ratio.
    double p;
    if (const QVTransformNode* parent = tnParentTransform(this))
        p = parent->getPixelAspectRatio();
    else if (const QVScene* scene = getScene())
        p = scene->getPixelAspectRatio();
    else
        p = getPixelAspectRatio();
    return p == 0 ? 1.0 : p;
}

// The fourteen scalar channels behind the local matrix. transformChannelsConstant decides from
// this list whether the matrix may be kept, so a channel that localMatrix starts to read has to be
// added here; otherwise its animation would not stop the matrix from being reused.
std::array<const QVChannel*, 14> QVTransformNode::transformChannels() const
{
    return {&_position.getX(), &_position.getY(), &_position.getZ(), &_rotation.getX(), &_rotation.getY(),
            &_rotation.getZ(), &_scale.getX(),    &_scale.getY(),    &_scale.getZ(),    &_shear.getX(),
            &_shear.getY(),    &_anchorPoint.getX(), &_anchorPoint.getY(), &_anchorPoint.getZ()};
}

// Warms the cache ahead of localMatrix, in stages so that a caller can interleave many nodes.
// Stage 0 fetches the kept matrix and the ratio; later stages fetch the channels, and do nothing
// when the kept matrix is valid for this generation. Nothing is changed, so skipping a stage costs
// only speed.
void QVTransformNode::prefetchTransformReads(int stage, std::uint64_t generation) const
{
    if (stage == 0) {
        const char* kept = static_cast<const char*>(_constantLocal.address());
        for (std::size_t at = 0; at < sizeof(_constantLocal); at += 64)
            __builtin_prefetch(kept + at);
        __builtin_prefetch(kept + sizeof(_constantLocal) - 1);
        __builtin_prefetch(&_pixelAspectRatio);
        return;
    }
    if (_constantLocal.holds(generation))
        return;
    for (const QVChannel* channel : transformChannels())
        channel->prefetchEvaluation(stage - 1);
}

bool QVTransformNode::transformChannelsConstant() const
{
    // Keys are not the only source of change: a curve processing node can vary the value of a
    // channel without any, so both are asked.
    for (const QVChannel* channel : transformChannels())
        if (channel->isAnimated() || channel->getNumberOfCurveProcessingNodes() != 0)
            return false;
    return true;
}

// Builds the matrix from the node's space to its parent's, without the parents. The stretch it was
// built with goes out through a, which may be null; the callers need it at a root to convert to
// the state's ratio.
KWMatrix44Tmpl<double> QVTransformNode::localMatrix(const QVRenderState& state, bool readAll, double* a)
{
    const std::uint16_t mask = static_cast<std::uint16_t>(state.getComponentMask() & kQVMaskAll);
    const bool all = readAll || mask == kQVMaskAll;
    // With the ratio ignored both stay 1, and the x scale is used unchanged. Otherwise it is
    // multiplied by own / stretch: a node of ratio 1 in a parent of ratio 2 gets half its x scale.
    // An unset own ratio takes the stretch, which makes the factor 1.
    double stretch = 1.0, own = 1.0;
    if (!state.ignorePixelAspectRatio) {
        stretch = stretchAspect();
        own = getPixelAspectRatio();
        if (own == 0)
            own = stretch;
    }
    if (a)
        *a = stretch;
    // Constant channels give the matrix they gave last time, while no curve
    // or chain has changed since. An element in a 360 group takes its scale
    // from its size (QVElement::getScale), not from the channel, and the
    // node's own space reads no scale at all: those are built every time.
    const auto* group = dynamic_cast<const QVGroup*>(getParent());
    const bool keepable = all && state.ownSpaceNode != this && !(group && group->is360Group());
    std::uint64_t generation = 0;
    if (keepable) {
        // Read before the channels are. If a value changes in between, the matrix is filed under
        // the older generation and the next call builds it again.
        generation = QVChannel::valueGeneration();
        // Layout: the stretch, the own ratio, then the sixteen matrix elements. The two ratios are
        // compared as well because they are plain fields, not channels, so the generation says
        // nothing about them.
        double kept[18];
        if (_constantLocal.read(generation, kept) && kept[0] == stretch && kept[1] == own)
            return KWMatrix44Tmpl<double>(kept + 2);
    }
    // Channels are keyed in the node's local time, while the state carries global time.
    const CMTime t = globalToLocalTime(state.time);
    QVTransformComponents c;
    // The constants are groups of mask bits: 0x3800 position, 0x38 rotation, 0x1c0 scale, 0x600
    // shear, 0x7 anchor. One set bit reads the whole group and the mask step clears the rest: mask
    // 0x800 reads all of position and keeps only x. Groups with no bit set are not evaluated at
    // all.
    if (all || (mask & 0x3800))
        c.position = tnValue(_position, t);
    if (all || (mask & 0x38))
        c.rotation = tnValue(_rotation, t);
    if (all || (mask & 0x1c0))
        getScale(&c.scale.x, &c.scale.y, &c.scale.z, state, false);
    if (all || (mask & 0x600))
        _shear.getValue(t, c.shear.x, c.shear.y);
    if (all || (mask & 0x7))
        c.anchor = tnValue(_anchorPoint, t);
    qvApplyComponentMask(c, mask);
    const KWMatrix44Tmpl<double> m = qvLocalTransformMatrix(c, stretch, own);
    // Checked after the build, and only for matrices that may be kept; an animated node is never
    // stored and so is rebuilt on each call.
    if (keepable && transformChannelsConstant()) {
        double kept[18] = {stretch, own};
        std::copy(m.data(), m.data() + 16, kept + 2);
        _constantLocal.write(generation, kept);
    }
    return m;
}

// Maps the node's space to the world, or to its parent's space when the state is local-only, or to
// the space of state.ownSpaceNode when that node is an ancestor. Levels are joined by recursion,
// the parent's matrix on the left because points are column vectors.
void QVTransformNode::getTransformMatrix(KWMatrix44Tmpl<double>* matrix, const QVRenderState& state)
{
    if (!matrix)
        return;
    // The recursion ends here without reading a channel. What remains is the stretch from this
    // node's ratio to the state's: 1.5 against 1 makes x half as wide again.
    if (state.ownSpaceNode == this) {
        matrix->setIdentity();
        if (!state.ignorePixelAspectRatio) {
            // A node whose own ratio is not set yet counts as having its
            // parent's.
            const double own = getPixelAspectRatio() != 0 ? getPixelAspectRatio() : stretchAspect();
            tnScaleRow0(*matrix, own / state.pixelAspectRatio);
        }
        return;
    }
    double a = 1.0;
    *matrix = localMatrix(state, false, &a);
    if (state.applyFourCornerPin) {
        TnMatrix corners;
        getFourCornerMatrix(&corners, state);
        // On the right, so that the corner pin acts on the node's own coordinates before position,
        // rotation and scale do.
        matrix->rightMult(corners);
    }
    if (QVTransformNode* parent = tnParentTransform(this)) {
        // Tested only under a parent. A root goes on to the ratio conversion even in local-only
        // mode, so a chain of local-only matrices still includes it once, at the top.
        if (state.getLocalOnly())
            return;
        TnMatrix p;
        parent->getTransformMatrix(&p, state);
        matrix->leftMult(p);
        return;
    }
    if (!state.ignorePixelAspectRatio)
        tnScaleRow0(*matrix, a / state.pixelAspectRatio);
}

// The mirror of getTransformMatrix: each level is inverted by itself and the parent's inverse
// multiplied on the right, since the inverse of P · M is M⁻¹ · P⁻¹. Inverting level by level
// confines a singular one to its own place, where inverting the whole product would spoil the
// ancestors' part too.
void QVTransformNode::getInvTransformMatrix(KWMatrix44Tmpl<double>* matrix, const QVRenderState& state)
{
    if (!matrix)
        return;
    if (state.ownSpaceNode == this) {
        matrix->setIdentity();
        if (!state.ignorePixelAspectRatio) {
            const double own = getPixelAspectRatio() != 0 ? getPixelAspectRatio() : stretchAspect();
            // The reciprocal of the forward factor, on the column, so that x is converted before
            // anything else happens.
            tnScaleColumn0(*matrix, state.pixelAspectRatio / own);
        }
        return;
    }
    double a = 1.0;
    *matrix = localMatrix(state, true, &a);
    // A singular level (a zero scale) gets its pseudo-inverse.
    qvInvertTransform(*matrix);
    if (QVTransformNode* parent = tnParentTransform(this)) {
        if (state.getLocalOnly())
            return;
        TnMatrix p;
        parent->getInvTransformMatrix(&p, state);
        matrix->rightMult(p);
        return;
    }
    if (!state.ignorePixelAspectRatio)
        tnScaleColumn0(*matrix, state.pixelAspectRatio / a);
}

// A plain transform node does not flatten anything, hence the identity whatever the state.
void QVTransformNode::getFlattenTransformMatrix(KWMatrix44Tmpl<double>* matrix, const QVRenderState&)
{
    if (matrix)
        matrix->setIdentity();
}

// A plain transform node has no corner pin; the identity makes the multiplication in
// getTransformMatrix change nothing.
void QVTransformNode::getFourCornerMatrix(KWMatrix44Tmpl<double>* matrix, const QVRenderState&)
{
    if (matrix)
        matrix->setIdentity();
}

// Maps the node's space to the camera's, or to the world when there is no camera. Each level adds
// its local-only matrix and the top adds the camera. Unlike getTransformMatrix this does not stop
// at state.ownSpaceNode: that node merely counts as unmoved, and its ancestors still take part.
void QVTransformNode::getEyeMatrix(KWMatrix44Tmpl<double>* matrix, const QVRenderParams& params)
{
    if (!matrix)
        return;
    getTransformMatrix(matrix, tnLocalOnly(params.state));
    if (QVTransformNode* parent = tnParentTransform(this)) {
        TnMatrix p;
        parent->getEyeMatrix(&p, params);
        matrix->leftMult(p);
    } else if (const KWPtr<VxCamera>& camera = params.getCamera()) {
        matrix->leftMult(camera->worldToLocalMatrix());
    }
}

// Follows getEyeMatrix in reverse: the inverses line up from this node to the root, and the
// camera's local-to-world matrix comes last on the right, so it is the first to act on a point.
void QVTransformNode::getInvEyeMatrix(KWMatrix44Tmpl<double>* matrix, const QVRenderParams& params)
{
    if (!matrix)
        return;
    getInvTransformMatrix(matrix, tnLocalOnly(params.state));
    if (QVTransformNode* parent = tnParentTransform(this)) {
        TnMatrix p;
        parent->getInvEyeMatrix(&p, params);
        matrix->rightMult(p);
    } else if (const KWPtr<VxCamera>& camera = params.getCamera()) {
        matrix->rightMult(camera->localToWorldMatrix());
    }
}

// Goes through the inverse eye matrix because its columns are the camera's axes expressed in the
// node's space, the directions the node has to turn to.
void QVTransformNode::getFaceProjectionMatrix(KWMatrix44Tmpl<double>* matrix, const QVRenderParams& params)
{
    if (!matrix)
        return;
    TnMatrix inverseEye;
    getInvEyeMatrix(&inverseEye, params);
    *matrix = qvFaceProjectionMatrix(inverseEye);
}

// --- Point transforms ---------------------------------------------------------------------------------

void QVTransformNode::transform(double* x, double* y, const QVRenderState& state)
{
    TnMatrix m;
    getTransformMatrix(&m, state);
    // Treats the point as lying in the node's z = 0 plane and drops the resulting z. The division
    // by w matters once a perspective matrix, such as a corner pin, is in the chain.
    const KWVector4<double> p = m.transform(KWVector4<double>(*x, *y, 0, 1));
    *x = p.x / p.w;
    *y = p.y / p.w;
}

void QVTransformNode::invTransform(double* x, double* y, const QVRenderState& state)
{
    TnMatrix m;
    getInvTransformMatrix(&m, state);
    // Again starts from z = 0, so this undoes the forward version only while the forward result
    // itself had z = 0; for a node turned in depth use the three-component form.
    const KWVector4<double> p = m.transform(KWVector4<double>(*x, *y, 0, 1));
    *x = p.x / p.w;
    *y = p.y / p.w;
}

void QVTransformNode::transform(double* x, double* y, double* z, const QVRenderState& state)
{
    KWVector3<double> p(*x, *y, *z);
    transform(p, state);
    *x = p.x;
    *y = p.y;
    *z = p.z;
}

void QVTransformNode::transform(KWVector3<double>& point, const QVRenderState& state)
{
    TnMatrix m;
    getTransformMatrix(&m, state);
    point = m.transform(point);
}

void QVTransformNode::invTransform(double* x, double* y, double* z, const QVRenderState& state)
{
    KWVector3<double> p(*x, *y, *z);
    invTransform(p, state);
    *x = p.x;
    *y = p.y;
    *z = p.z;
}

void QVTransformNode::invTransform(KWVector3<double>& point, const QVRenderState& state)
{
    TnMatrix m;
    getInvTransformMatrix(&m, state);
    point = m.transform(point);
}

// --- Scale and pixel aspect ---------------------------------------------------------------------------

void QVTransformNode::getScale(double* x, double* y, double* z, const QVRenderState& state, bool cumulative)
{
    // The default of 1 is also the answer for state.ownSpaceNode, which ends a cumulative walk
    // there. Cumulative scales multiply component by component, so 2 inside 3 gives 6; rotations
    // between the levels are not taken into account. Each output pointer may be null.
    KWVector3<double> s(1, 1, 1);
    if (state.ownSpaceNode != this) {
        s = tnValue(_scale, globalToLocalTime(state.time));
        if (cumulative) {
            if (QVTransformNode* parent = tnParentTransform(this)) {
                KWVector3<double> p;
                parent->getScale(&p.x, &p.y, &p.z, state, true);
                s = KWVector3<double>(s.x * p.x, s.y * p.y, s.z * p.z);
            }
        }
    }
    if (x)
        *x = s.x;
    if (y)
        *y = s.y;
    if (z)
        *z = s.z;
}

void QVTransformNode::getScale(KWVector3<double>& scale, const QVRenderState& state, bool cumulative)
{
    getScale(&scale.x, &scale.y, &scale.z, state, cumulative);
}

// The raw field, where 0 means not set yet. Code that divides by it has to deal with 0 first, as
// stretchAspect and its callers do.
double QVTransformNode::getPixelAspectRatio() const { return _pixelAspectRatio; }
void QVTransformNode::setPixelAspectRatio(double ratio) { _pixelAspectRatio = ratio; }

// The same choice as stretchAspect, except that a state which ignores pixel aspect gets 1.
double QVTransformNode::getParentPixelAspectRatio(const QVRenderState& state) const
{
    if (state.ignorePixelAspectRatio)
        return 1.0;
    double p;
    if (const QVTransformNode* parent = tnParentTransform(this))
        p = parent->getPixelAspectRatio();
    else if (const QVScene* scene = getScene())
        p = scene->getPixelAspectRatio();
    else
        p = getPixelAspectRatio();
    return p == 0 ? 1.0 : p;
}

void QVTransformNode::setDefaultTranslation(double x, double y, double z) { _position.setDefaultValue(x, y, z); }

// Gathers the spin from the root down: the parent's total is worked out first, then qvComposeSpin
// turns this node's own angles by it and adds them. A root's spin is just its own rotation.
KWVector3<double> QVTransformNode::computeSpin(const CMTime& time)
{
    const KWVector3<double> own = _rotation.getValueAsEulerAngles(time, 0);
    if (QVTransformNode* parent = tnParentTransform(this))
        return qvComposeSpin(parent->computeSpin(time), own);
    return own;
}

// --- Geometry ---------------------------------------------------------------------------------------------

void QVTransformNode::getLocalVolume(KWBox<double>&, const QVRenderState&) {}

// Answering false leaves the coordinates untouched, and setInitialTransform relies on that when it
// goes on with the point it passed in.
bool QVTransformNode::projectPointToObject(const VxCamera*, double*, double*, double*, const QVRenderState&,
                                           KWMatrix44Tmpl<double>*)
{
    // Objects that can be hit by geometry intersect it with their own.
    return false;
}

// Just the difference of the two points; camera and state play no part at this level.
KWVector3<double> QVTransformNode::calcTranslationRelativeToCamera(const KWVector3<double>& a,
                                                                   const KWVector3<double>& b, const VxCamera*,
                                                                   const QVRenderState&)
{
    return b - a;
}

// Flag 0x4 passes over selected nodes and 0x2 nodes not active at the state's time. The film point
// becomes a ray carried into the node's space, where it is tested against the untransformed local
// box, so hitPoint is in local coordinates too.
QVSceneNode* QVTransformNode::hitCheck(const KWVector2<float>& point, const QVRenderState& state,
                                       const VxCamera* camera, KWVector3<double>& hitPoint, std::uint32_t flags)
{
    if ((flags & 0x4) && isSelected())
        return nullptr;
    if ((flags & 0x2) && !isActiveAtTime(state.time, true, true, true))
        return nullptr;
    if (!camera)
        return nullptr;
    const KWRay3<double> ray = computeRay(KWVector3<double>(point.x, point.y, 0), camera, state, nullptr);
    KWBox<double> box;
    getLocalVolume(box, state);
    return KWRayIntersectsBox(ray, box, hitPoint) ? this : nullptr;
}

// Rectangle selection. The box's edges are projected to film space and tested there, so rect has
// to be given in film coordinates, with the origin at the centre of the frame.
bool QVTransformNode::hitCheck(const KWRect<double>& rect, const QVRenderState& state, const VxCamera* camera)
{
    // The scene's film space: its frame centred on the origin.
    TnMatrix m;
    if (const QVScene* scene = getScene()) {
        m = scene->calcWorldToFilmSpaceMatrixForCamera(camera);
    } else if (camera) {
        const KWRect<double> frame = camera->getFilmbackRect();
        // Without a scene the camera's own filmback serves as the frame; with neither there is no
        // film space and nothing can be hit.
        m = qvWorldToFilmSpaceMatrix(camera, frame.width, frame.height, camera->getPixelAspectRatio());
    } else {
        return false;
    }
    TnMatrix own;
    getTransformMatrix(&own, state);
    // The node's matrix goes on the right: local to world first, then world to film.
    m.rightMult(own);
    KWBox<double> box;
    getLocalVolume(box, state);
    return qvProjectedBoxEdgesMeetRect(box, m, rect);
}

// Carries a ray one step into the node. When no inverse exists the direction becomes zero, which
// is the signal computeRay looks for; the origin is left as it was.
void QVTransformNode::invTransformRay(KWRay3<double>& ray, const QVRenderState& state)
{
    TnMatrix m, inverse;
    getTransformMatrix(&m, state);
    if (!qvInvertForRay(m, inverse)) {
        ray.direction = KWVector3<double>();
        return;
    }
    ray.transform(inverse);
}

// Takes a film point to a ray in this node's space. The chain runs from this node up to, but not
// including, state.ownSpaceNode and is then walked from the top down, one local-only inverse per
// level. Without a camera the result is a default ray.
KWRay3<double> QVTransformNode::computeRay(const KWVector3<double>& filmPoint, const VxCamera* camera,
                                           const QVRenderState& state, KWMatrix44Tmpl<double>* ownMatrix)
{
    if (!camera)
        return KWRay3<double>();
    KWRay3<double> ray = camera->ray(filmPoint);
    const QVRenderState local = tnLocalOnly(state);
    std::vector<QVTransformNode*> chain;
    for (QVTransformNode* n = this; n && n != state.ownSpaceNode; n = tnParentTransform(n))
        chain.push_back(n);
    if (const QVTransformNode* origin = state.ownSpaceNode) {
        const double own = origin->getPixelAspectRatio();
        // The ray starts in the space of ownSpaceNode, whose x still has to go from the state's
        // ratio to the node's: 2 against 1 doubles x. This is the inverse of what
        // getTransformMatrix does at that node. When ownSpaceNode is this node, the chain is empty
        // and this is the only step.
        const double a = own != 0 ? state.pixelAspectRatio / own : 1.0;
        if (a != 1) {
            TnMatrix stretch;
            stretch(0, 0) = a;
            ray.transform(stretch);
        }
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        QVTransformNode* n = *it;
        // A caller may supply the matrix of the last level, to be used in place of this node's
        // own; the ancestors always use theirs.
        if (n == this && ownMatrix) {
            TnMatrix inverse;
            if (qvInvertForRay(*ownMatrix, inverse))
                ray.transform(inverse);
            else
                ray.direction = KWVector3<double>();
        } else {
            n->invTransformRay(ray, local);
        }
        // The squared length is compared, so a direction shorter than about 3.2e-4 counts as gone.
        // Further levels could not bring it back, and the walk stops with the ray as it stands.
        if (ray.direction.length2() < kTnTolerance)
            break;
    }
    return ray;
}

// Places an object under the given film point, facing the camera. The rotation is written first,
// because the projection and the matrix further down read the channels; the position follows, by
// one of two ways. The parent is passed in and used for the parent-space steps, and may be null.
void QVTransformNode::setInitialTransform(const VxCamera* camera, const KWVector2<double>& point,
                                          const QVTransformNode* parent, const QVRenderState& state)
{
    if (!camera)
        return;
    const CMTime t = globalToLocalTime(state.time);
    // The matrix getters are not const; nothing in this method writes to the parent.
    auto* mutableParent = const_cast<QVTransformNode*>(parent);

    KWVector3<double> angles;
    // Stays the identity without a parent, so the focal point computed below is then left in world
    // space.
    TnMatrix parentInverse;
    if (mutableParent) {
        mutableParent->getInvTransformMatrix(&parentInverse, state);
        // Under a parent that partitions the world the angles stay zero, since the camera's
        // orientation belongs to a different world.
        if (!mutableParent->partitionsWorld()) {
            TnMatrix decomposed = parentInverse;
            KWMatrix44Parameters<double> params;
            params.rotationOrder = kRotationOrderZXY;
            KWQuat<double> q, c;
            // Only the rotation part of the parent's inverse is wanted. Combined with the camera's
            // rotation it gives the camera's orientation as seen from inside the parent, so the
            // parent's own turn is cancelled.
            vxSafeGetTransformation(decomposed, params, q);
            camera->getRotation(&c);
            (q * c).getEulerAngles(&angles.x, &angles.y, &angles.z, kRotationOrderZXY);
        }
    } else {
        angles = camera->getEulerRotation();
    }
    _rotation.getX().setValue(t, angles.x);
    _rotation.getY().setValue(t, angles.y);
    _rotation.getZ().setValue(t, angles.z);

    const auto* group = dynamic_cast<const QVGroup*>(parent);
    // In a group locked to the camera, film coordinates already are positions in the group, so
    // neither focal point nor depth is needed.
    if (group && group->shouldLockToCamera(state.fullViewRender)) {
        double x = point.x, y = point.y, z = 0;
        // Only a point the object could project onto itself counts.
        if (!projectPointToObject(camera, &x, &y, &z, state, nullptr)) {
            x = point.x;
            y = point.y;
            z = 0;
        }
        const double parentAspect = group->getPixelAspectRatio() != 0 ? group->getPixelAspectRatio() : 1.0;
        // The x is brought to the parent's ratio: a film x of 300 under a ratio of 1.5 is stored
        // as 200.
        _position.setPosition(t, x / parentAspect, y, z);
        return;
    }

    KWVector3<double> focal;
    try {
        // A camera that cannot give a focal point throws, and its own position is used instead.
        focal = camera->getFocalPoint();
    } catch (const KWException&) {
        camera->getTranslation(&focal);
    }
    // Two steps: out of the space the camera sits in to the world, then from the world into the
    // new parent.
    focal = camera->getParentTransform().transform(focal);
    focal = parentInverse.transform(focal);
    // A provisional position at the depth of the camera's focus. The projection that follows meets
    // the object there, so leaving this write out would make it meet the object wherever it stood
    // before.
    _position.setPosition(t, focal.x, focal.y, focal.z);

    // The object projects the film point onto itself (whether it could is
    // not asked: an object that cannot leaves the point as it was); the
    // point it gives, through the node's own matrix, places it.
    double px = point.x, py = point.y, pz = 0;
    projectPointToObject(camera, &px, &py, &pz, state, nullptr);
    TnMatrix local;
    // Local-only, because under a parent the position channel is measured in the parent's space
    // and the world matrix would count the ancestors twice.
    getTransformMatrix(&local, tnLocalOnly(state));
    const KWVector3<double> placed = local.transform(KWVector3<double>(px, py, pz));
    _position.setPosition(t, placed.x, placed.y, placed.z);
}

void QVTransformNode::clipOutline(const VxCamera* camera, const QVRenderState& state,
                                  const KWVector2<double>* points, int count, KWVector2<double>* segments,
                                  std::vector<bool>& visible)
{
    KWPlane<double> nearPlane;
    // With no camera, or one without a near plane, the outline is closed and left whole.
    if (!camera || !camera->getNearClip(&nearPlane)) {
        qvCloseOutline(points, count, segments, visible);
        return;
    }
    // The plane is moved into the node's space, and not the points into the world, so one
    // transformation serves the whole outline and the results stay in the coordinates the caller
    // gave.
    TnMatrix m;
    getTransformMatrix(&m, state);
    const KWPlane<double> plane = qvPlaneToLocal(nearPlane, m);
    std::vector<KWVector2<double>> clipped;
    KWClipLinesToPlane2D(plane, points, count, clipped, visible);
    // The storage belongs to the caller and needs room for 2 · count points, the number the
    // unclipped path writes.
    std::copy(clipped.begin(), clipped.end(), segments);
}

void QVTransformNode::clipPoints(const VxCamera* camera, const QVRenderState& state,
                                 const std::vector<KWVector3<double>>& points, std::vector<bool>& visible)
{
    // Sized before any early return, so visible has one entry per point on every path, and all
    // points count as visible when there is nothing to clip against.
    visible.assign(points.size(), true);
    KWPlane<double> nearPlane;
    if (!camera || !camera->getNearClip(&nearPlane))
        return;
    TnMatrix m;
    getTransformMatrix(&m, state);
    const KWPlane<double> plane = qvPlaneToLocal(nearPlane, m);
    for (std::size_t i = 0; i < points.size(); ++i)
        visible[i] = KWClipPointToPlane(plane, points[i]);
}

// An ordinary node shares its parent's world. The world queries below look for ancestors that
// answer true here.
bool QVTransformNode::partitionsWorld() const { return false; }

// --- Accessors --------------------------------------------------------------------------------------------

void QVTransformNode::getTranslation(double* x, double* y, const CMTime& time) const
{
    if (x)
        *x = _position.getX().getValueAsDouble(time);
    if (y)
        *y = _position.getY().getValueAsDouble(time);
}

void QVTransformNode::getTranslation(double* x, double* y, double* z, const CMTime& time) const
{
    getTranslation(x, y, time);
    if (z)
        *z = _position.getZ().getValueAsDouble(time);
}

void QVTransformNode::getTranslation(KWVector3<double>* translation, const CMTime& time) const
{
    if (translation)
        *translation = tnValue(_position, time);
}

void QVTransformNode::setTranslation(double x, double y, const CMTime& time)
{
    // Writes x and y only; a z position or its keys stay as they are.
    _position.getX().setValue(time, x);
    _position.getY().setValue(time, y);
}

void QVTransformNode::setTranslation(double x, double y, double z, const CMTime& time)
{
    _position.setValue(time, x, y, z);
}

void QVTransformNode::offsetTranslation(double dx, double dy, const CMTime& time)
{
    // Always the position at the given time; only the three-component form can move a whole path.
    _position.offsetPosition(dx, dy, 0, time);
}

void QVTransformNode::offsetTranslation(double dx, double dy, double dz, const CMTime& time, bool allKeyframes)
{
    // While the record switch is on the offset keys the position at the
    // time instead (a drag while recording keys every frame it goes
    // through); otherwise every key moves, so the whole path is offset.
    if (allKeyframes && _position.hasKeypoints() && !QVCoreGlobals::shouldRecord()) {
        const double d[] = {dx, dy, dz};
        QVChannel* components[] = {&_position.getX(), &_position.getY(), &_position.getZ()};
        // A component with zero offset is skipped, so its curve is not touched. A path moved by
        // (10, 0, 0) has only its x keys changed.
        for (int i = 0; i < 3; ++i)
            if (d[i] != 0)
                components[i]->offsetChannel(kCMTimeZero, d[i]);
        return;
    }
    _position.offsetPosition(dx, dy, dz, time);
}

// The single-angle forms stand for the rotation about Z, the same axis that parseEnd gives to the
// angle of older files.
double QVTransformNode::getRotation(const CMTime& time) const { return getRotationZ(time); }

void QVTransformNode::getRotation(KWVector3<double>* rotation, const CMTime& time) const
{
    if (rotation)
        *rotation = tnValue(_rotation, time);
}

double QVTransformNode::getRotationX(const CMTime& time) const { return _rotation.getX().getValueAsDouble(time); }
double QVTransformNode::getRotationY(const CMTime& time) const { return _rotation.getY().getValueAsDouble(time); }
double QVTransformNode::getRotationZ(const CMTime& time) const { return _rotation.getZ().getValueAsDouble(time); }
void QVTransformNode::setRotation(double z, const CMTime& time) { setRotationZ(z, time); }
void QVTransformNode::setRotation(double x, double y, double z, const CMTime& time)
{
    _rotation.setValue(time, x, y, z);
}
void QVTransformNode::setRotation(const KWVector3<double>& rotation, const CMTime& time)
{
    _rotation.setValue(time, rotation.x, rotation.y, rotation.z);
}
void QVTransformNode::setRotationX(double x, const CMTime& time) { _rotation.getX().setValue(time, x); }
void QVTransformNode::setRotationY(double y, const CMTime& time) { _rotation.getY().setValue(time, y); }
void QVTransformNode::setRotationZ(double z, const CMTime& time) { _rotation.getZ().setValue(time, z); }

void QVTransformNode::getShear(double* x, double* y, const CMTime& time) const
{
    if (x)
        *x = _shear.getX().getValueAsDouble(time);
    if (y)
        *y = _shear.getY().getValueAsDouble(time);
}

void QVTransformNode::setShear(double x, double y, const CMTime& time) { _shear.setValue(time, x, y); }

void QVTransformNode::getPivot(double* x, double* y, double* z, const CMTime& time) const
{
    // The pivot is the anchor point channel, the point about which rotation, shear and scale act.
    const KWVector3<double> p = tnValue(_anchorPoint, time);
    if (x)
        *x = p.x;
    if (y)
        *y = p.y;
    if (z)
        *z = p.z;
}

void QVTransformNode::getPivot(KWVector3<double>* pivot, const CMTime& time) const
{
    if (pivot)
        *pivot = tnValue(_anchorPoint, time);
}

void QVTransformNode::setPivot(double x, double y, double z, const CMTime& time)
{
    _anchorPoint.setValue(time, x, y, z);
}

void QVTransformNode::setScale(double x, double y, double z, const CMTime& time) { _scale.setValue(time, x, y, z); }

bool QVTransformNode::hasScaleKeyframes() const { return _scale.hasKeypoints(); }
bool QVTransformNode::hasTranslationKeyframes() const { return _position.hasKeypoints(); }

// Gives the position a key wherever the scale has one inside the node's time extent. The set
// merges the three scale components, so a time keyed on x, y and z is handled once.
void QVTransformNode::setTranslationKeyframesFromScale()
{
    std::set<CMTime> times;
    for (const QVChannel* component : {&_scale.getX(), &_scale.getY(), &_scale.getZ()})
        if (const QVCurve* curve = component->getCurve())
            for (const QVKeyframe& key : curve->getKeyframes())
                times.insert(key.time);
    const KWTimeRange extent = getTimeExtent();
    const CMTime end = CMTimeAdd(extent.start, extent.duration);
    for (const CMTime& t : times) {
        // Keys are in local time and the extent in global time, hence the conversion for the test
        // only. The range excludes its end: an extent starting at 10 s and lasting 5 s takes a key
        // at 10 s but not one at 15 s.
        const CMTime global = localToGlobalTime(t);
        if (CMTimeCompare(global, extent.start) < 0 || CMTimeCompare(global, end) >= 0)
            continue;
        // A position key that is already there keeps its value and its tangents.
        if (_position.hasKeypointAt(t))
            continue;
        _position.addKeypointAt(t);
        // The key has to exist before its shape can be set, so adding comes first.
        _position.flattenAtTime(t);
        _position.setLinearAtTime(t);
    }
}

// The walk begins with the node itself, so a flattening group counts as being inside one.
bool QVTransformNode::isInsideFlattenedGroup() const
{
    for (const QVSceneNode* n = this; n; n = n->getParent())
        if (tnIsFlatteningGroup(n))
            return true;
    return false;
}

// The walk begins with the parent: a node that partitions the world is still a member of the world
// outside it. Ancestors that are not transform nodes are stepped over.
bool QVTransformNode::isInRootWorld() const
{
    for (const QVSceneNode* n = getParent(); n; n = n->getParent()) {
        const auto* t = dynamic_cast<const QVTransformNode*>(n);
        if (t && t->partitionsWorld())
            return false;
    }
    return true;
}

bool QVTransformNode::isInSameWorld(const QVTransformNode* other) const
{
    // Finds the nearest ancestor that partitions the world, which identifies the world a node is
    // in. Null stands for the root world, and also for a null node or a chain broken by an
    // ancestor that is not a transform node; two nulls compare as the same world.
    auto world = [](const QVTransformNode* node) -> const QVSceneNode* {
        if (!node)
            return nullptr;
        for (const QVSceneNode* n = node->getParent(); n; n = n->getParent()) {
            const auto* t = dynamic_cast<const QVTransformNode*>(n);
            if (!t)
                return nullptr;
            if (t->partitionsWorld())
                return t;
        }
        return nullptr;
    };
    return world(this) == world(other);
}

// --- Relating nodes ----------------------------------------------------------------------------------------

bool QVTransformNode::getCommonAncestorTransforms(QVTransformNode* other, const QVRenderState& state,
                                                  KWMatrix44Tmpl<double>* toAncestor,
                                                  KWMatrix44Tmpl<double>* fromAncestor)
{
    // Builds the two halves of a path from this node to other: toAncestor leads up to the common
    // ancestor and fromAncestor down from it, so fromAncestor · toAncestor takes a point from one
    // to the other. Either pointer may be null. The answer is false when a half that was asked for
    // touches a flattening group, although the matrices are still filled in.
    QVSceneNode* ancestor = getCommonAncestor(other, true);
    const QVRenderState local = tnLocalOnly(state);
    const QVScene* scene = getScene();
    const double r = scene ? scene->getPixelAspectRatio() : 1.0;
    // A path that enters a flattening group (or runs inside one) is not a
    // plain chain of matrices.
    auto crossesFlattening = [](const QVSceneNode* n) {
        return tnIsFlatteningGroup(n) || tnIsFlatteningGroup(n->getParent());
    };
    bool flat = false;
    if (toAncestor) {
        toAncestor->setIdentity();
        for (QVSceneNode* n = this; n && n != ancestor; n = n->getParent()) {
            auto* t = dynamic_cast<QVTransformNode*>(n);
            if (!t)
                break;
            TnMatrix m;
            t->getTransformMatrix(&m, local);
            // Each higher level goes on the left, as it acts after the ones below.
            toAncestor->leftMult(m);
            flat = flat || crossesFlattening(n);
        }
        // The walk stopped short of the ancestor, so no root has converted x; the scene's ratio is
        // applied here. The other half applies the reciprocal, and with r = 1.5 the factors 1.5
        // and 1 / 1.5 cancel when the two are joined.
        if (ancestor && r != 1)
            tnScaleRow0(*toAncestor, r);
        if (!fromAncestor)
            return !flat;
    }
    if (!fromAncestor)
        return true;
    fromAncestor->setIdentity();
    for (QVSceneNode* n = other; n && n != ancestor; n = n->getParent()) {
        auto* t = dynamic_cast<QVTransformNode*>(n);
        if (!t)
            break;
        TnMatrix m;
        t->getInvTransformMatrix(&m, local);
        // Going up from other, each level's inverse is added on the right, so the level nearest
        // the ancestor acts first on a point coming down.
        fromAncestor->rightMult(m);
        flat = flat || crossesFlattening(n);
    }
    if (ancestor && r != 0 && 1 / r != 1)
        tnScaleColumn0(*fromAncestor, 1 / r);
    return !flat;
}

// Brings a point of object into this node's space, also through flattening groups. It goes to the
// world first, and a null object means it is there already. With no flattening group on the way
// one inverse matrix finishes the job; otherwise the levels are walked from the top down,
// switching between a point and a ray.
KWVector3<double> QVTransformNode::projectPointToLocalFromObject(QVElement* object, const KWVector3<double>& point,
                                                                 const QVRenderState& state)
{
    KWVector3<double> p = point;
    if (object) {
        const QVRenderState copy = state;
        TnMatrix m;
        object->getTransformMatrix(&m, copy);
        p = m.transform(p);
    }
    // A zero direction stands for a plain point. It becomes a true ray once a flattening group has
    // been entered, since only the line of sight is then known; rayMode tells which of the two
    // applies.
    KWRay3<double> ray(p, KWVector3<double>());
    bool rayMode = false;

    std::vector<QVTransformNode*> chain;
    bool flattened = false;
    for (QVTransformNode* n = this; n; n = tnParentTransform(n)) {
        chain.push_back(n);
        flattened = flattened || tnIsFlatteningGroup(n);
    }
    if (!flattened) {
        TnMatrix inverse;
        getInvTransformMatrix(&inverse, state);
        return inverse.transform(p);
    }

    const QVRenderState local = tnLocalOnly(state);
    QVRenderState localUnflattened = local;
    // Needed to reach a flattening group's true place in space, as opposed to its flattened one.
    localUnflattened.applyFlattenTransform = false;
    // Does two things: it sets the passed camera's filmback to the scene's frame, and returns that
    // camera's focal plane. The callers go on using the prepared camera for rays.
    auto focalPlane = [this](VxSimpleCamera& camera) {
        tnSetSceneFilmback(camera, getScene());
        return camera.getPlaneAtDistance(camera.getFocalDistance());
    };

    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        QVTransformNode* n = *it;
        if (tnIsFlatteningGroup(n)) {
            VxSimpleCamera camera;
            const KWPlane<double> plane = focalPlane(camera);
            if (!rayMode) {
                // Coming from outside as a point, the position is taken as a film point of the
                // group's camera, and the line of sight through it is what goes on to the content.
                ray = camera.ray(ray.origin);
                rayMode = true;
                continue;
            }
            TnMatrix l;
            n->getTransformMatrix(&l, localUnflattened);
            KWPlane<double> mapped;
            KWVector3<double> hit;
            // Already on a ray, so this is a flattened group inside another. Its picture lies on
            // the focal plane: the plane is carried out through the group's matrix, and where the
            // ray meets it is the point seen. If they do not meet, the origin reached so far is
            // the answer.
            if (!transformPlane(l, plane, mapped) || !KWIntersectRayWithPlane(ray, mapped, hit))
                return ray.origin;
            TnMatrix inverse;
            // A group flattened in depth has no full inverse, so the planar one is tried before
            // giving up.
            if (!inverse.invert(l, 0.0) && !inverse.planarInverseZ(l, 0.0)) {
                std::printf("invert and inverse2D failed\n");
                return ray.origin;
            }
            // Back in the group's own coordinates the hit is again a film point, and a new line of
            // sight starts from there.
            ray = camera.ray(inverse.transform(hit));
            continue;
        }
        TnMatrix m;
        n->getTransformMatrix(&m, local);
        qvInvertTransform(m);
        ray.origin = m.transform(ray.origin);
        // The direction goes through the matrix without its translation, which would otherwise
        // bend the ray by the node's position.
        ray.direction = tnDirection(m, ray.direction);
        // An ordinary object lies in its own z = 0 plane, so the ray can be settled to a point
        // there; groups have no such surface and pass the ray on. When the ray misses the plane
        // its origin is kept.
        if (rayMode && !dynamic_cast<QVGroup*>(n)) {
            const KWPlane<double> z0(KWVector3<double>(0, 0, 0), KWVector3<double>(0, 0, -1));
            KWVector3<double> hit;
            if (KWIntersectRayWithPlane(ray, z0, hit))
                ray.origin = hit;
            rayMode = false;
        }
    }

    // Still a ray after the last level, which happens when only groups followed the flattening
    // one. A group has no surface to hit, so the focal plane of the scene-sized camera takes its
    // place.
    if (rayMode && dynamic_cast<QVGroup*>(this)) {
        VxSimpleCamera camera;
        const KWPlane<double> plane = focalPlane(camera);
        TnMatrix l;
        chain.back()->getTransformMatrix(&l, localUnflattened);
        TnMatrix inverse;
        if (qvInvertForRay(l, inverse))
            ray.transform(inverse);
        KWVector3<double> hit;
        if (KWIntersectRayWithPlane(ray, plane, hit))
            return hit;
    }
    // Holds the point itself when no ray is pending, and otherwise the origin of a ray that met no
    // plane.
    return ray.origin;
}
