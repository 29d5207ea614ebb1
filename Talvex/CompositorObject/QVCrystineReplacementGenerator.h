#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Effects/FxFilter/QVFxGenerator.h>

#include <cstdint>

/// Stands in for a generator of the retired Crystine plug-in set, which older
/// projects name; one of our own plug-ins draws it.
class QV_EXPORT QVCrystineReplacementGenerator : public QVFxGenerator {
public:
    /// Builds the plug-in part with plug-in version 0 and dynamic parameters
    /// off.
    QVCrystineReplacementGenerator(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVCrystineReplacementGenerator(const QVCrystineReplacementGenerator& source, std::uint32_t copyFlags);
    ~QVCrystineReplacementGenerator() override;
};
