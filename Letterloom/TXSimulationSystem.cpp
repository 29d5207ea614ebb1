/*
 * Presents a text layer to a system simulator: which behaviours act, in what space and from which
 * frame, and one body per composed character. The behaviour queries share one walk over the
 * layer's root channel and its child objects, differing only in the filter they pass. The
 * simulator calls back into the sim methods, while the forwarding methods at the end enter it
 * under the layer's group lock. Bodies are owned here and handed out as raw pointers in the state
 * elements, so a body dropped by a shorter text is kept until destruction.
 */
#include <Letterloom/TXSimulationSystem.h>

#include <Letterloom/TXSimulationObject.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObject.h>

#include <Talvex/Behaviors/QVCollisionBehavior.h>
#include <Talvex/Behaviors/QVLinkBehavior.h>
#include <Talvex/Behaviors/QVSimulationBehavior.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/Channels/QVChannelSceneNode.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <cmtime/CMTimeHelpers.h>
#include <cmtime/KWTimeRange.h>
#include <paramlink/QVFactory.h>

#include <mutex>

namespace {

using TxLock = std::lock_guard<QVLockingGroupMutex>;

// The factory can be null, which counts as not built in.
bool txIsBuiltIn(const QVSimulationBehavior* b)
{
    return b->getFactory() && b->getFactory()->getClassID() == TXTextLayout::kMotionToForcesBehaviorID;
}

bool txIsCollision(const QVSimulationBehavior* b) { return dynamic_cast<const QVCollisionBehavior*>(b) != nullptr; }

// Whether the node or one of its ancestors is named in the set.
bool txInSet(const QVSceneNode* node, const std::set<std::uint32_t>& ids)
{
    // The walk starts at the node itself, so a node named directly also matches. The cast is there
    // because getInstanceID is called on a non-const node.
    for (; node; node = node->getParent())
        if (ids.count(const_cast<QVSceneNode*>(node)->getInstanceID()))
            return true;
    return false;
}

} // namespace

TXSimulationSystem::TXSimulationSystem(TXTextLayout* layer)
    : _layer(layer), _simulator(std::make_unique<QVSystemSimulator>(this))
{
}

TXSimulationSystem::~TXSimulationSystem()
{
    // The order matters: state elements point at the bodies without owning them, so the
    // simulator's cache is flushed before the bodies go. The simulator is destroyed next, and the
    // bodies retired by earlier shrinking are released last.
    _simulator->flushCache(true, false);
    _bodies.clear();
    _simulator.reset();
    _released.clear();
}

QVSystemSimulator* TXSimulationSystem::getSystemSimulator() { return _simulator.get(); }

// --- Behaviours ---------------------------------------------------------------------------------

template <class Visit>
bool TXSimulationSystem::forEachBehavior(Visit&& visit) const
{
    // Visits the root channel's own behaviours first, passing a null object, then those of each
    // child object, passing that child. A visitor that returns true ends the walk and makes the
    // result true; one that returns false moves on. Collectors therefore return false throughout,
    // and yes/no queries return their condition.
    const QVChannelSceneNode* root = _layer ? _layer->getRootChannel() : nullptr;
    if (!root)
        return false;
    // The snapshots keep every behaviour they list alive while it is read.
    if (const auto behaviors = root->getSimulationBehaviorSnapshot())
        for (QVSimulationBehavior* b : *behaviors)
            if (b && visit(b, static_cast<const QVChannelObjectRoot*>(nullptr)))
                return true;
    for (const QVChannelBase* child : root->getChildren()) {
        const auto* object = dynamic_cast<const QVChannelObjectRoot*>(child);
        // Children that are not channel objects, or lack this flag, are passed over with all their
        // behaviours.
        if (!object || !child->testFlag(0x20))
            continue;
        if (const auto behaviors = object->getSimulationBehaviorSnapshot())
            for (QVSimulationBehavior* b : *behaviors)
                if (b && visit(b, object))
                    return true;
    }
    return false;
}

void TXSimulationSystem::collect(std::vector<QVSimulationBehavior*>& list, const CMTime* t, int collisions)
{
    forEachBehavior([&](QVSimulationBehavior* b, const QVChannelObjectRoot*) {
        // Behaviours that affect their own object are left out of every list built here.
        if (b->affectsSelf())
            return false;
        // A null time skips the activity test, so inactive behaviours are listed too.
        if (t && !b->isActiveAtTime(*t, false, true, true))
            return false;
        // A negative value takes both sorts, 0 only the non-collision ones and 1 only collisions.
        // With 0, a collision behaviour gives true != false and is skipped.
        if (collisions >= 0 && txIsCollision(b) != (collisions != 0))
            return false;
        list.push_back(b);
        return false;
    });
}

void TXSimulationSystem::simGetForceBehaviors(std::vector<QVSimulationBehavior*>& list, const CMTime& t)
{
    collect(list, &t, 0);
}

void TXSimulationSystem::simGetCollisionBehaviors(std::vector<QVSimulationBehavior*>& list, const CMTime& t)
{
    collect(list, &t, 1);
}

bool TXSimulationSystem::simAnyCollisionBehaviors()
{
    return forEachBehavior([](QVSimulationBehavior* b, const QVChannelObjectRoot*) {
        // No time is involved: an enabled collision behaviour counts even at times when it is not
        // active.
        return !b->affectsSelf() && b->isEnabled(false, true) && txIsCollision(b);
    });
}

void TXSimulationSystem::simGetAllBehaviors(std::vector<QVSimulationBehavior*>& list) { collect(list, nullptr, -1); }

bool TXSimulationSystem::simAnythingToSimulate()
{
    if (!_layer || (_layer->getFlags() & 2u))
        return false;
    return forEachBehavior([](QVSimulationBehavior* b, const QVChannelObjectRoot* child) {
        if (b->affectsSelf() || !b->isEnabledAndUseBehaviors())
            return false;
        // The built-in behaviour on the layer itself is not enough to start a simulation, but any
        // qualifying behaviour on a child object is.
        return child != nullptr || !txIsBuiltIn(b);
    });
}

void TXSimulationSystem::simGetBehaviorsAffectingLayout(std::vector<QVSimulationBehavior*>& list)
{
    forEachBehavior([&](QVSimulationBehavior* b, const QVChannelObjectRoot* child) {
        if (!b->affectsSelf() && b->isEnabledAndUseBehaviors() && (child != nullptr || !txIsBuiltIn(b)))
            list.push_back(b);
        return false;
    });
}

bool TXSimulationSystem::simDoesDependOnSceneNodes(std::set<std::uint32_t>& ids)
{
    if (!_layer || ids.empty())
        return false;
    // The layer or one of its ancestors.
    if (txInSet(_layer, ids))
        return true;
    // The source of a link behaviour on the layer or an ancestor.
    for (QVSceneNode* node = _layer; node; node = node->getParent())
        for (QVBehavior* behavior : node->getBehaviors())
            if (auto* link = dynamic_cast<QVLinkBehavior*>(behavior))
                if (QVObjectManipulator* source = link->getSourceObject())
                    if (QVSceneNode* sourceNode = source->getSceneNode();
                        sourceNode && ids.count(sourceNode->getInstanceID()))
                        return true;
    // 3 and 4. A node a simulation behaviour refers to.
    return forEachBehavior([&](QVSimulationBehavior* b, const QVChannelObjectRoot* child) {
        if (!b->isEnabledAndUseBehaviors())
            return false;
        // A behaviour on the layer itself matches only when the referenced node's own identifier
        // is in the set; a reference back to the layer does not count.
        if (!child) {
            QVTransformNode* referenced = b->getReferencedNode();
            return referenced && referenced != _layer && ids.count(referenced->getInstanceID()) != 0;
        }
        auto* owner = dynamic_cast<QVTransformNode*>(child->getManipulator());
        if (!owner || b->affectsSelf())
            return false;
        // For a child object's behaviour the referenced node's ancestors count as well, so moving
        // a group above it is noticed. A reference to the owner itself is excluded.
        QVTransformNode* referenced = b->getReferencedNode();
        return referenced && referenced != owner && txInSet(referenced, ids);
    });
}

// --- Space and clock ----------------------------------------------------------------------------

QVTransformNode* TXSimulationSystem::simGetTransformNode() { return _layer; }

void TXSimulationSystem::simGetTransformMatrix(QVSystemSimulator*, KWMatrix44Tmpl<double>* out, const CMTime& t)
{
    if (!out)
        return;
    *out = KWMatrix44Tmpl<double>();
    if (_layer)
        _layer->getTransformMatrix(out, QVRenderState(t));
}

void TXSimulationSystem::simGetInvTransformMatrix(QVSystemSimulator* simulator, KWMatrix44Tmpl<double>* out,
                                                  const CMTime& t)
{
    if (!out)
        return;
    KWMatrix44Tmpl<double> m;
    simGetTransformMatrix(simulator, &m, t);
    // A matrix that cannot be inverted within the tolerance gives the default matrix, so the
    // caller has a defined result either way.
    if (!out->invert(m, 1e-7))
        *out = KWMatrix44Tmpl<double>();
}

double TXSimulationSystem::simGetScenePixelAspectRatio()
{
    QVScene* scene = _layer ? _layer->getScene() : nullptr;
    return scene ? scene->getPixelAspectRatio() : 1.0;
}

CMTime TXSimulationSystem::simGetSceneFrameDuration()
{
    QVScene* scene = _layer ? _layer->getScene() : nullptr;
    return scene ? scene->getFrameDuration() : kCMTimeZero;
}

CMTime TXSimulationSystem::simGetFirstFrame(const CMTime&)
{
    if (!_layer)
        return kCMTimeZero;
    // Starts at the layer's own start and moves only earlier. With a layer starting at 2 s, an
    // enabled reflexive behaviour starting at 1 s gives 1 s, while one starting at 3 s, or one of
    // zero duration, changes nothing.
    CMTime first = _layer->getTimeExtent().start;
    forEachBehavior([&](QVSimulationBehavior* b, const QVChannelObjectRoot*) {
        if (b->affectsSelf() || !b->isEnabledAndUseBehaviors() || !b->isReflexive())
            return false;
        const KWTimeRange extent = b->getTimeExtent();
        if (CMTimeCompare(extent.start, first) < 0 && CMTimeCompare(extent.duration, kCMTimeZero) > 0)
            first = extent.start;
        return false;
    });
    return first;
}

// --- Bodies -------------------------------------------------------------------------------------

int TXSimulationSystem::simAddObjects(QVSystemSimulator*, QVSimStateArray& array, double)
{
    if (!_layer)
        return 0;
    // Reached from inside the simulator, whose callers hold the layer's
    // lock already; taken again so that the glyph objects read here never
    // change under the walk.
    TxLock lock(_layer->getGroupMutex());
    const bool atFirstFrame = CMTimeCompare(array.time, simGetFirstFrame(array.time)) == 0;
    const std::uint32_t n = _layer->getNumComposedCharacters();
    // A clean layout is filled only at the first frame, and only when it has characters. A dirty
    // layout is refilled at any time, even with n = 0, which empties the array.
    if (!_layer->isLayoutDirty() && (!atFirstFrame || n == 0))
        return 0;

    // Keeps body i at index i. Going from 5 characters to 3 retires bodies 4 and 3, which stay
    // alive because earlier states may still point at them; growing back to 5 makes new bodies 3
    // and 4.
    while (_bodies.size() > n) {
        _released.push_back(std::move(_bodies.back()));
        _bodies.pop_back();
    }
    while (_bodies.size() < n)
        _bodies.push_back(std::make_shared<TXSimulationObject>(static_cast<std::uint32_t>(_bodies.size())));
    array.elements.resize(n);

    KWMatrix44Tmpl<double> m;
    simGetTransformMatrix(nullptr, &m, array.time);
    const bool flat = _layer->isFlattened();
    std::uint32_t i = 0;
    for (const std::shared_ptr<TXTextObject>& object : _layer->getTextObjects()) {
        // Two glyphs may start at one composed character, or the objects
        // may be an older layout's: never past the n elements.
        if (i >= n)
            break;
        // Skipped objects do not advance i, so elements stay packed: a base, a non-base and
        // another base character fill elements 0 and 1.
        if (!object || !object->isBaseCharacter())
            continue;
        QVSimStateElement& e = array.elements[i];
        e.userObject = _bodies[i].get();
        const double x = object->basePosition.x, y = object->basePosition.y;
        const double z = flat ? 0.0 : object->basePosition.z;
        const double w = m(3, 0) * x + m(3, 1) * y + m(3, 2) * z + m(3, 3);
        // The layer's matrix may be projective, so the position is divided by w: a numerator of 10
        // with w = 2 gives 5. A w of zero divides by 1 instead, avoiding infinities.
        const double d = w != 0.0 ? w : 1.0;
        e.position = {(m(0, 0) * x + m(0, 1) * y + m(0, 2) * z + m(0, 3)) / d,
                      (m(1, 0) * x + m(1, 1) * y + m(1, 2) * z + m(1, 3)) / d,
                      (m(2, 0) * x + m(2, 1) * y + m(2, 2) * z + m(2, 3)) / d};
        ++i;
    }
    // Returns the number of composed characters the array was sized to, not the number of glyph
    // objects walked.
    return static_cast<int>(n);
}

// --- Forwarding ---------------------------------------------------------------------------------

void TXSimulationSystem::getState(const CMTime& t, QVSimStateArrayHandle* out, bool* isNew)
{
    // Taken before entering the simulator, which can call back into simAddObjects on this thread.
    // That method locks the same mutex again, so the mutex has to allow nested locking.
    TxLock lock(_layer->getGroupMutex());
    _simulator->getState(t, out, isNew);
}

void TXSimulationSystem::didAddToScene(QVScene* scene)
{
    TxLock lock(_layer->getGroupMutex());
    _simulator->didAddToScene(scene);
}

void TXSimulationSystem::willRemoveFromScene(QVScene* scene)
{
    TxLock lock(_layer->getGroupMutex());
    _simulator->willRemoveFromScene(scene);
}

void TXSimulationSystem::calcStaticHash(KWSerializerWriteStream& stream, QVObjectList& objects, QVSceneNode* node)
{
    TxLock lock(_layer->getGroupMutex());
    _simulator->calcStaticHash(stream, objects, node);
}

void TXSimulationSystem::calcHashForState(KWSerializerWriteStream& stream, const QVRenderParams& params,
                                          QVObjectList& objects, QVSceneNode* node)
{
    TxLock lock(_layer->getGroupMutex());
    _simulator->calcHashForState(stream, params, objects, node);
}

void TXSimulationSystem::notify(unsigned int flags)
{
    TxLock lock(_layer->getGroupMutex());
    _simulator->notify(flags);
}
