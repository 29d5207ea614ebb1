#pragma once

#include <Talvex/Behaviors/QVSimulationBehavior.h>

class QVObjectSimulator;

/// Turns the animated motion of its object into forces of the simulation.
class QV_EXPORT QVMotionToForcesBehavior : public QVSimulationBehavior {
public:
    /// See QVBehavior: `objectID` 0 draws the next object ID.
    QVMotionToForcesBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// A copy of `source`; kQVCopyNewID in `copyFlags` gives it a new ID.
    QVMotionToForcesBehavior(QVMotionToForcesBehavior& source, std::uint32_t copyFlags);
    ~QVMotionToForcesBehavior() override;

    using QVBehavior::willBake;
    /// Readies the node's simulation for a bake (the behaviour's own form:
    /// it takes no range).
    virtual void willBake();
    void didBake() override;
    /// Empty: the simulation keeps the transitive behaviours it has.
    void ignoreTransitiveBehaviorsBeforeNow();

    /// The simulator that moves this behaviour's object; null until the
    /// simulation gives it one. Not owned here.
    QVObjectSimulator* getObjectSimulator() const { return _objectSimulator; }
    void setObjectSimulator(QVObjectSimulator* simulator) { _objectSimulator = simulator; }

private:
    QVObjectSimulator* _objectSimulator = nullptr;
};
