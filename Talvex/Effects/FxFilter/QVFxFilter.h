#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Effects/QVEffect.h>

#include <cstdint>

/// A filter whose image an effects plug-in computes. The plug-in is named by
/// the filter's name (a plug-in identifier or class name).
class QV_EXPORT QVFxFilter : public QVEffect {
public:
    /// `pluginVersion`: the plug-in's version when the filter was first made;
    /// `dynamicParams`: the plug-in builds its parameters itself.
    QVFxFilter(QVFactory* factory, const KWString& name, std::uint32_t objectID, int pluginVersion,
               bool dynamicParams);
    QVFxFilter(const QVFxFilter& source, std::uint32_t copyFlags);
    ~QVFxFilter() override;

    int getPluginVersionAtCreation() const { return _pluginVersion; }
    bool getUsesDynamicParams() const { return _dynamicParams; }

private:
    int _pluginVersion;
    bool _dynamicParams;
};
