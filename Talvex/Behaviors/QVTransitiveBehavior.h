#pragma once

#include <Talvex/Behaviors/QVSimulationBehavior.h>

/// The base of simulation behaviours that act on other objects of the scene.
class QV_EXPORT QVTransitiveBehavior : public QVSimulationBehavior {
public:
    /// See QVBehavior: `objectID` 0 draws the next object ID.
    QVTransitiveBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// A copy of `source`; kQVCopyNewID in `copyFlags` gives it a new ID.
    QVTransitiveBehavior(QVTransitiveBehavior& source, std::uint32_t copyFlags);
    ~QVTransitiveBehavior() override;
};
