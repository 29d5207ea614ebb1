#pragma once

#include <Talvex/Behaviors/QVSimulationBehavior.h>

/// The base of simulation behaviours that act on their own object.
class QV_EXPORT QVReflexiveBehavior : public QVSimulationBehavior {
public:
    /// See QVBehavior: `objectID` 0 draws the next object ID.
    QVReflexiveBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// A copy of `source`; kQVCopyNewID in `copyFlags` gives it a new ID.
    QVReflexiveBehavior(QVReflexiveBehavior& source, std::uint32_t copyFlags);
    ~QVReflexiveBehavior() override;
};
