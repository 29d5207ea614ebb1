#pragma once

#include <Talvex/Behaviors/QVReflexiveBehavior.h>

/// Makes its object collide with the other objects of the simulation.
class QV_EXPORT QVCollisionBehavior : public QVReflexiveBehavior {
public:
    /// See QVBehavior: `objectID` 0 draws the next object ID.
    QVCollisionBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// A copy of `source`; kQVCopyNewID in `copyFlags` gives it a new ID.
    QVCollisionBehavior(QVCollisionBehavior& source, std::uint32_t copyFlags);
    ~QVCollisionBehavior() override;

    /// Corrects `next`, the state stepped from `previous`, for a collision
    /// of node's body; sets *collided when it made one. Nothing here.
    virtual void handleCollisions(QVTransformNode* node, QVSimulationState* previous, QVSimulationState* next,
                                  bool flag, bool* collided);
};
