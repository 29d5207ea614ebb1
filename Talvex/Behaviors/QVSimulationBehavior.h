#pragma once

#include <Talvex/Behaviors/QVBehavior.h>

#include <atomic>
#include <cstdint>

class QVChannelObjectRoot;
class QVSimStateArray;
class QVSimulationState;
class QVTransformNode;

/// The base of the simulation behaviours, which move their object by forces
/// computed over time.
///
/// A simulator never animates a channel through a behaviour: it asks every
/// behaviour that applies to a body to add its contribution to the body's
/// state, integrates, and hands the result to the transform channels through
/// simulation curve nodes.
///
/// Simulation behaviours are complete once constructed: their factories do
/// not run finishInitializing on them.
///
/// Threads: accumForces, accumInitialValues, the affects... queries, isReflexive
/// and getReferencedNode are called on whatever thread evaluates a simulation,
/// several at once, with no lock of the simulator held. They only read
/// channels (and values published for them) and write the state given.
class QV_EXPORT QVSimulationBehavior : public QVBehavior {
public:
    /// See QVBehavior: `objectID` 0 draws the next object ID.
    QVSimulationBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// A copy of `source`; kQVCopyNewID in `copyFlags` gives it a new ID.
    QVSimulationBehavior(QVSimulationBehavior& source, std::uint32_t copyFlags);
    ~QVSimulationBehavior() override;

    QVBehavior& operator=(const QVBehavior& other) override;
    void didAddToNode(QVSceneNode* node) override;
    /// True when affectsSelf or without a node; else when the node is not a
    /// simulation group.
    bool canBake() override;
    /// As QVBehavior, and also on the second particle kind of the outside
    /// particles plug-in.
    bool canAddToSceneNode(QVSceneNode* node) override;

    // --- Added virtual operations, in slot order ---------------------------------------

    /// Adds the behaviour's force and torque to the state's accumulators
    /// (never assigns them). Nothing here.
    virtual void accumForces(QVSimulationState* state, QVTransformNode* node);
    /// The same for every body of a many-body system: here each element in
    /// order goes through the one-body form as a state of its own (the
    /// array's time, the element's fields) and gets back its position,
    /// orientation, velocities, force and torque.
    virtual void accumForces(QVSimStateArray* array, QVTransformNode* node);
    /// Adds what the behaviour gives a body once, when it becomes active.
    /// Nothing here.
    virtual void accumInitialValues(QVSimulationState* state, QVTransformNode* node);
    /// The same for the count bodies a many-body system has just added (its
    /// last elements): here those elements, from the last backwards and
    /// never past the first, go through the one-body form as above. Nothing
    /// for a count below 1.
    virtual void accumInitialValues(QVSimStateArray* array, int count, QVTransformNode* node);
    /// Whether the behaviour acts on the node that carries it. True here.
    virtual bool affectsSelf() const;
    /// The node whose changes invalidate the simulations using the
    /// behaviour: getTransformNode here.
    virtual QVTransformNode* getReferencedNode();
    virtual bool isReflexive() const;
    virtual bool affectsX() const;
    virtual bool affectsY() const;
    virtual bool affectsZ() const;
    /// False here.
    virtual bool affectsRot() const;
    /// Called on every own behaviour of a node when its simulator flushes
    /// its whole cache (main thread, simulator's cache lock held). Nothing
    /// here.
    virtual void updateCache();

    // --- Beyond the slots above ------------------------------------------------------------

    /// Told by an object root that lists the behaviour when the root is
    /// destroyed, so that a behaviour listed on other objects' roots never
    /// keeps one that is gone. Nothing here.
    virtual void objectRootWillBeDestroyed(QVChannelObjectRoot* root);

    // --- Non-virtual -------------------------------------------------------------------

    /// The node when it is a transform node, else null.
    QVTransformNode* getTransformNode() const;
    /// The scene's pixel aspect ratio; 1 for a value within ±1e-7 or
    /// without a scene.
    double getScenePixelAspectRatio() const;

    /// The object ID of the next built-in motion-to-forces behaviour: counts
    /// down from 4294967295 by one per behaviour taken, so that built-in
    /// behaviours never share the range ordinary IDs grow into.
    static std::uint32_t takeBuiltInID();
    /// Whether id lies in the range built-in behaviours have taken so far
    /// (at or above the lowest built-in ID handed out). Such IDs do not
    /// raise the ordinary ID counter when they are registered.
    static bool isBuiltInID(std::uint32_t id);
    /// Moves the next built-in ID below id, so that a built-in ID read from
    /// a file is not handed out again (never raises it).
    static void reserveBuiltInID(std::uint32_t id);

    /// The next built-in ID to hand out.
    static std::atomic<std::uint32_t> _MTF_IDGenerator;
};
