#pragma once

#include <Talvex/Behaviors/QVBehavior.h>

/// The base of the simulation behaviours, which move their object by forces
/// computed over time.
///
/// Simulation behaviours are complete once constructed: their factories do
/// not run finishInitializing on them.
class QV_EXPORT QVSimulationBehavior : public QVBehavior {
public:
    /// See QVBehavior: `objectID` 0 draws the next object ID.
    QVSimulationBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// A copy of `source`; kQVCopyNewID in `copyFlags` gives it a new ID.
    QVSimulationBehavior(QVSimulationBehavior& source, std::uint32_t copyFlags);
    ~QVSimulationBehavior() override;
};
