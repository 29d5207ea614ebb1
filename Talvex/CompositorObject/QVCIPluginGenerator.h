#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Effects/FxFilter/QVFxGenerator.h>

#include <cstdint>

/// A generator that runs one of the system's image-filter plug-ins. Besides
/// the plug-in generator's channels it has the absolute-points checkbox
/// (10004, on): point parameters stored in absolute coordinates reach the
/// plug-in relative to the generator's bounds.
class QV_EXPORT QVCIPluginGenerator : public QVFxGenerator {
public:
    /// `name`: the plug-in identifier. Plug-in version 0, dynamic parameters
    /// off; the absolute-points checkbox comes after the flip checkbox.
    QVCIPluginGenerator(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// The plug-in generator's copy (the checkbox is copied, not added again).
    QVCIPluginGenerator(const QVCIPluginGenerator& source, std::uint32_t copyFlags);
    ~QVCIPluginGenerator() override;
};
