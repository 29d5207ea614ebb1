#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Effects/FxFilter/QVFxGenerator.h>

#include <cstdint>

/// A generator that runs one of the system's image-filter plug-ins.
class QV_EXPORT QVCIPluginGenerator : public QVFxGenerator {
public:
    /// Builds the plug-in part with plug-in version 0 and dynamic parameters
    /// off.
    QVCIPluginGenerator(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVCIPluginGenerator(const QVCIPluginGenerator& source, std::uint32_t copyFlags);
    ~QVCIPluginGenerator() override;
};
