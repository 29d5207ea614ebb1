/*
 * Runs simulation behaviours on single bodies and on arrays of bodies, and hands out the IDs of
 * built-in behaviours. The array forms of accumForces and accumInitialValues wrap each element in
 * a temporary state and pass it to the virtual one-body form, so a subclass that overrides just
 * the one-body form also works for many-body systems. The built-in IDs come from one atomic
 * counter shared by all behaviours, which takeBuiltInID and reserveBuiltInID only move downwards
 * and isBuiltInID compares against.
 */
#include <Talvex/Behaviors/QVSimulationBehavior.h>

#include <Talvex/Behaviors/QVSimStateArray.h>
#include <Talvex/Behaviors/QVSimulationState.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/CompositorObject/QVTransformNode.h>

#include <paramlink/QVFactory.h>

namespace {

// The second particle kind of the outside particles plug-in: simulation
// behaviours may sit on it although no node of ours has that kind.
constexpr KWUUID kSbParticleKindClassID{0x8B8DF2B5u, 0xB33D11D7u, 0xAB890003u, 0x9366FB58u};

} // namespace

QVSimulationBehavior::QVSimulationBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVBehavior(factory, name, objectID)
{
}

QVSimulationBehavior::QVSimulationBehavior(QVSimulationBehavior& source, std::uint32_t copyFlags)
    : QVBehavior(source, copyFlags)
{
}

QVSimulationBehavior::~QVSimulationBehavior() = default;

QVBehavior& QVSimulationBehavior::operator=(const QVBehavior& other) { return QVBehavior::operator=(other); }

void QVSimulationBehavior::didAddToNode(QVSceneNode* node) { QVBehavior::didAddToNode(node); }

bool QVSimulationBehavior::canBake()
{
    QVSceneNode* node = getSceneNode();
    if (affectsSelf() || !node)
        return true;
    return !node->isSimulationGroup();
}

bool QVSimulationBehavior::canAddToSceneNode(QVSceneNode* node)
{
    // The base class decides first, even for a null node; the factory's class ID can only widen
    // its answer, never narrow it.
    if (QVBehavior::canAddToSceneNode(node))
        return true;
    if (!node)
        return false;
    const QVFactory* factory = node->getFactory();
    return factory && factory->getClassID() == kSbParticleKindClassID;
}

void QVSimulationBehavior::accumForces(QVSimulationState*, QVTransformNode*) {}

void QVSimulationBehavior::accumInitialValues(QVSimulationState*, QVTransformNode*) {}

namespace {

/// Runs one element of array through a one-body operation as a state of its
/// own and copies back what a behaviour may change.
template <class Call>
void throughState(QVSimStateArray& array, QVSimStateElement& e, Call call)
{
    // The state starts from the element's present force and torque, so contributions of earlier
    // behaviours survive the copy back. localPosition and time go in but are not copied back:
    // changes a behaviour makes to them are lost.
    QVSimulationState s;
    s.position = e.position;
    s.orientation = e.orientation;
    s.velocity = e.velocity;
    s.rotationalVelocity = e.rotationalVelocity;
    s.angularVelocity = e.angularVelocity;
    s.force = e.force;
    s.torque = e.torque;
    s.localPosition = e.localPosition;
    s.time = array.time;
    call(&s);
    e.position = s.position;
    e.orientation = s.orientation;
    e.velocity = s.velocity;
    e.rotationalVelocity = s.rotationalVelocity;
    e.angularVelocity = s.angularVelocity;
    e.force = s.force;
    e.torque = s.torque;
}

} // namespace

void QVSimulationBehavior::accumForces(QVSimStateArray* array, QVTransformNode* node)
{
    if (!array)
        return;
    for (QVSimStateElement& e : array->elements)
        throughState(*array, e, [&](QVSimulationState* s) { accumForces(s, node); });
}

void QVSimulationBehavior::accumInitialValues(QVSimStateArray* array, int count, QVTransformNode* node)
{
    if (!array || count < 1)
        return;
    // Counts down from the end because new bodies are appended. With 5 elements and a count of 2,
    // elements 4 and 3 are visited; with a count of 9 the walk stops after element 0.
    std::size_t left = static_cast<std::size_t>(count);
    for (std::size_t i = array->elements.size(); i > 0 && left > 0; --i, --left)
        throughState(*array, array->elements[i - 1], [&](QVSimulationState* s) { accumInitialValues(s, node); });
}

bool QVSimulationBehavior::affectsSelf() const { return true; }

QVTransformNode* QVSimulationBehavior::getReferencedNode() { return getTransformNode(); }

bool QVSimulationBehavior::isReflexive() const { return true; }

bool QVSimulationBehavior::affectsX() const { return true; }

bool QVSimulationBehavior::affectsY() const { return true; }

bool QVSimulationBehavior::affectsZ() const { return true; }

bool QVSimulationBehavior::affectsRot() const { return false; }

void QVSimulationBehavior::updateCache() {}

void QVSimulationBehavior::objectRootWillBeDestroyed(QVChannelObjectRoot*) {}

QVTransformNode* QVSimulationBehavior::getTransformNode() const
{
    return dynamic_cast<QVTransformNode*>(getOwner());
}

double QVSimulationBehavior::getScenePixelAspectRatio() const
{
    QVScene* scene = getOwnerScene();
    if (!scene)
        return 1.0;
    // A ratio this close to zero counts as not set; 1 keeps the result usable as a divisor.
    const double ratio = scene->getSettings().pixelAspectRatio;
    if (ratio > -1e-7 && ratio < 1e-7)
        return 1.0;
    return ratio;
}

std::atomic<std::uint32_t> QVSimulationBehavior::_MTF_IDGenerator{0xFFFFFFFFu};

std::uint32_t QVSimulationBehavior::takeBuiltInID() { return _MTF_IDGenerator.fetch_sub(1); }

// The counter holds the next ID, not the last one taken, hence the strict comparison. Before the
// first take no ID qualifies; after it the counter is 0xFFFFFFFE and just 0xFFFFFFFF does.
bool QVSimulationBehavior::isBuiltInID(std::uint32_t id) { return id > _MTF_IDGenerator.load(); }

void QVSimulationBehavior::reserveBuiltInID(std::uint32_t id)
{
    // For 0, id - 1 would wrap to 0xFFFFFFFF.
    if (id == 0)
        return;
    // A failed exchange reloads next, so the loop ends as soon as this or another thread has
    // brought the counter below id. Reserving 0xFFFFFFF0 on a fresh counter leaves 0xFFFFFFEF.
    // Pass built-in IDs only: everything above the new counter value counts as built in from then
    // on.
    std::uint32_t next = _MTF_IDGenerator.load();
    while (next >= id && !_MTF_IDGenerator.compare_exchange_weak(next, id - 1)) {
    }
}
