#pragma once

#include <Talvex/Behaviors/QVSimulationBehavior.h>

/// The simulation system's conversion of animated motion into forces.
class QV_EXPORT QVSimSystemMoToFoBehavior : public QVSimulationBehavior {
public:
    /// See QVBehavior: `objectID` 0 draws the next object ID.
    QVSimSystemMoToFoBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// A copy of `source`; kQVCopyNewID in `copyFlags` gives it a new ID.
    QVSimSystemMoToFoBehavior(QVSimSystemMoToFoBehavior& source, std::uint32_t copyFlags);
    ~QVSimSystemMoToFoBehavior() override;
};
