#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Effects/FxFilter/QVFxFilter.h>

#include <cstdint>

/// The real-time keyer: a plug-in filter with a factory of its own, bound
/// for good to the keying plug-in kPlugInUUID.
class QV_EXPORT QVPrimatteRT : public QVFxFilter {
public:
    /// The keying plug-in's UUID.
    static const KWString& plugInUUID();

    /// Builds the plug-in filter for the keying plug-in, at plug-in version 0
    /// with dynamic parameters off; the effect's first name is the plug-in's
    /// UUID. `name` is not used: a keyer is never bound to another plug-in.
    QVPrimatteRT(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// The plug-in filter's copy; nothing is made again.
    QVPrimatteRT(const QVPrimatteRT& source, std::uint32_t copyFlags);
    ~QVPrimatteRT() override;
};
