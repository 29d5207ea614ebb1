#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Effects/FxFilter/QVFxFilter.h>

#include <cstdint>

/// The real-time keyer: a plug-in filter with a factory of its own.
class QV_EXPORT QVPrimatteRT : public QVFxFilter {
public:
    /// Builds the plug-in part with plug-in version 0 and dynamic parameters
    /// off.
    QVPrimatteRT(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVPrimatteRT(const QVPrimatteRT& source, std::uint32_t copyFlags);
    ~QVPrimatteRT() override;
};
