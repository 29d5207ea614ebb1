#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Effects/FxFilter/QVFxFilter.h>

#include <cstdint>

/// A filter that runs one of the system's image-filter plug-ins.
class QV_EXPORT QVCIPluginEffect : public QVFxFilter {
public:
    /// Builds the plug-in part with plug-in version 0 and dynamic parameters
    /// off.
    QVCIPluginEffect(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVCIPluginEffect(const QVCIPluginEffect& source, std::uint32_t copyFlags);
    ~QVCIPluginEffect() override;
};
