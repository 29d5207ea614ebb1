#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Effects/FxFilter/QVFxFilter.h>

#include <cstdint>

/// A filter that runs one of the system's image-filter plug-ins. Besides the
/// plug-in filter's channels it has the absolute-points checkbox (10004, on):
/// point parameters stored in absolute coordinates reach the plug-in
/// relative to the filter's bounds.
class QV_EXPORT QVCIPluginEffect : public QVFxFilter {
public:
    /// `name`: the plug-in identifier. Plug-in version 0, dynamic parameters
    /// off; the absolute-points checkbox comes after the host's channels.
    QVCIPluginEffect(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// The plug-in filter's copy (the checkbox is copied, not added again).
    QVCIPluginEffect(const QVCIPluginEffect& source, std::uint32_t copyFlags);
    ~QVCIPluginEffect() override;
};
