#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVImageGenerator.h>

#include <cstdint>

/// A generator whose picture an effects plug-in draws. The plug-in is named
/// by the generator's name (a plug-in identifier or class name).
class QV_EXPORT QVFxGenerator : public QVImageGenerator {
public:
    /// `pluginVersion`: the plug-in's version when the generator was first
    /// made; `dynamicParams`: the plug-in builds its parameters itself.
    QVFxGenerator(QVFactory* factory, const KWString& name, std::uint32_t objectID, int pluginVersion,
                  bool dynamicParams);
    QVFxGenerator(const QVFxGenerator& source, std::uint32_t copyFlags);
    ~QVFxGenerator() override;

    int getPluginVersionAtCreation() const { return _pluginVersion; }
    bool getUsesDynamicParams() const { return _dynamicParams; }

private:
    int _pluginVersion;
    bool _dynamicParams;
};
