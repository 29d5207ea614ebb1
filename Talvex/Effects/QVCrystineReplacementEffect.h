#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Effects/FxFilter/QVFxFilter.h>

#include <cstdint>

/// Stands in for a filter of the retired Crystine plug-in set, which older
/// projects name; one of our own plug-ins does its work.
class QV_EXPORT QVCrystineReplacementEffect : public QVFxFilter {
public:
    /// Builds the plug-in part with `pluginVersion` and dynamic parameters
    /// off.
    QVCrystineReplacementEffect(QVFactory* factory, const KWString& name, std::uint32_t objectID,
                                int pluginVersion);
    QVCrystineReplacementEffect(const QVCrystineReplacementEffect& source, std::uint32_t copyFlags);
    ~QVCrystineReplacementEffect() override;
};
