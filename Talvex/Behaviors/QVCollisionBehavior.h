#pragma once

#include <Talvex/Behaviors/QVReflexiveBehavior.h>

class QVSimStateArray;
class QVSimulationState;
class QVTransformNode;

/// Makes its object collide with the other objects of the simulation.
class QV_EXPORT QVCollisionBehavior : public QVReflexiveBehavior {
public:
    /// See QVBehavior: `objectID` 0 draws the next object ID.
    QVCollisionBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// A copy of `source`; kQVCopyNewID in `copyFlags` gives it a new ID.
    QVCollisionBehavior(QVCollisionBehavior& source, std::uint32_t copyFlags);
    ~QVCollisionBehavior() override;

    /// That of the reflexive base.
    QVBehavior& operator=(const QVBehavior& other) override;

    /// Corrects `next`, the state stepped from `previous`, for a collision
    /// of node's body; sets *collided when the simulator is to offer the
    /// step to no further collision behaviour. Here: *collided false,
    /// nothing changed.
    virtual void handleCollisions(QVTransformNode* node, QVSimulationState* previous, QVSimulationState* next,
                                  bool flag, bool* collided);
    /// The same for every body of a many-body system, element by element
    /// through the one-body form (each element a state at its array's
    /// time); next's elements get the corrected states back, previous is
    /// only read. Every call writes *collided, so it holds the last one's.
    virtual void handleCollisions(QVTransformNode* node, QVSimStateArray* previous, QVSimStateArray* next, bool flag,
                                  bool* collided);
};
