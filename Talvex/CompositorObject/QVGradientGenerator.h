#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Effects/FxFilter/QVFxGenerator.h>

#include <cstdint>

/// The gradient generator: a plug-in generator bound to the gradient plug-in.
/// Its parameters and its picture are the plug-in host's.
class QV_EXPORT QVGradientGenerator : public QVFxGenerator {
public:
    /// Builds the plug-in part for the gradient plug-in (whatever `name`
    /// says) with plug-in version 0 and dynamic parameters off.
    QVGradientGenerator(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVGradientGenerator(const QVGradientGenerator& source, std::uint32_t copyFlags);
    ~QVGradientGenerator() override;

    /// The identifier of the gradient plug-in (made once per process).
    static const KWString& getPluginID();
};
