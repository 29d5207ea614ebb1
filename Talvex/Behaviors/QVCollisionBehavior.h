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
};
