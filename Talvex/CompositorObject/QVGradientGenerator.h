#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Effects/FxFilter/QVFxGenerator.h>

#include <cstdint>

/// The gradient generator: a plug-in generator bound to the gradient plug-in.
class QV_EXPORT QVGradientGenerator : public QVFxGenerator {
public:
    /// Builds the plug-in part with plug-in version 0 and dynamic parameters
    /// off.
    QVGradientGenerator(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVGradientGenerator(const QVGradientGenerator& source, std::uint32_t copyFlags);
    ~QVGradientGenerator() override;
};
